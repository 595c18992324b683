#pragma once

#include <QByteArray>
#include <QString>

// The logon exchange with the group server: the request document, its form
// encoding, and the checks on the answer. No window here; the logon page
// drives it.
namespace grouplogon {

// `<ryn><login username="U" password="P"></login></ryn>`, with U and P
// written as XML attribute values (& " < > ' escaped), so that nothing a
// user types can change the document.
QString LogonDocument(const QString &userName, const QString &password);

// Form encoding: ASCII letters, digits and * - . _ stay, a space becomes "+",
// anything else its UTF-8 bytes as %XX (upper-case hex).
QByteArray FormEncode(const QString &text);

// The request body: the document as one form field, split at its first "=".
QByteArray FormBody(const QString &document);

// Posts `document` (HTTP/1.0, form-encoded) to the group server and returns
// the answer's body. Throws platform::HttpError when no success came back.
QString PostDocument(const QString &host, int port, const QString &document);

// Asks the group server for the user's group database. Returns the name in
// braces; throws std::runtime_error with the failure's message otherwise
// (an answer not in braces is itself the message).
QString RequestDatabaseName(const QString &host, int port, const QString &userName, const QString &password);

// The group server's answer is accepted when it starts with "{" and ends with "}".
bool IsDatabaseName(const QString &body);

} // namespace grouplogon
