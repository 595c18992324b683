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

// How long an exchange may take. A server that accepts and never answers
// must not hold the logon page for ever.
struct Limits
{
    long connectTimeoutMs = 5000;
    long timeoutMs = 20000; // the whole exchange, connection included
};

// Posts `document` (HTTP/1.0, form-encoded) to the group server and returns
// the answer's body. Throws platform::HttpError when no success came back.
QString PostDocument(const QString &host, int port, const QString &document, const Limits &limits = {});

// The longest part of an unexpected answer that goes into a message.
constexpr qsizetype MaxAnswerInMessage = 300;

// Asks the group server for the user's group database. Returns the name in
// braces; throws std::runtime_error with the failure's message otherwise
// (an answer not in braces is itself the message, cut to
// MaxAnswerInMessage characters), platform::HttpError when the server did
// not answer with success.
QString RequestDatabaseName(const QString &host, int port, const QString &userName, const QString &password,
                            const Limits &limits = {});

// Whether an HTTP status from the group server means it refused this user's
// logon (as opposed to not being reachable or not working).
bool IsRefusal(int httpStatus);

// The group server's answer is accepted when it starts with "{" and ends with "}".
bool IsDatabaseName(const QString &body);

} // namespace grouplogon
