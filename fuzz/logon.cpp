// The logon exchange with the group server. The input is taken once as the
// server's answer (what the logon makes of any body) and once as a user
// name and password (what the form encoding and the request document make
// of anything typed).

#include "FuzzSupport.h"

#include "db/GroupLogon.h"
#include "platform/Messages.h"

#include <QXmlStreamReader>

#include <stdexcept>

namespace {

// The group server's side of the form encoding.
QByteArray formDecode(const QByteArray &text)
{
    QByteArray out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%') {
            fuzz::expect(i + 2 < text.size(), "a % code has two digits");
            bool ok = false;
            out += char(text.mid(i + 1, 2).toInt(&ok, 16));
            fuzz::expect(ok, "a % code is hex");
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool isPlainFormCharacter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
        || c == '.' || c == '_' || c == '%' || c == '+';
}

// Characters an XML attribute keeps as they are: no control characters
// (white space is normalised in attribute values), no surrogates or
// non-characters.
bool keptInAttribute(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() < 0x20 || c.isSurrogate() || c.unicode() >= 0xFFFE)
            return false;
    return true;
}

void checkAnswer(const QByteArray &body)
{
    // As RequestDatabaseName reads the body.
    const QString answer = QString::fromUtf8(body);
    if (grouplogon::IsDatabaseName(answer)) {
        fuzz::expect(answer.startsWith(u'{') && answer.endsWith(u'}'), "a database name is in braces");
        return;
    }
    const QString message = platform::shortenedForDisplay(answer, grouplogon::MaxAnswerInMessage);
    fuzz::expect(message.size() <= grouplogon::MaxAnswerInMessage, "an answer in a message is cut");
    const std::runtime_error error(message.toStdString());
    fuzz::expect(QString::fromUtf8(error.what()).size() <= grouplogon::MaxAnswerInMessage + 1,
                 "a cut answer stays cut in the message");
}

void checkRequest(const QString &userName, const QString &password)
{
    const QString document = grouplogon::LogonDocument(userName, password);
    const QByteArray body = grouplogon::FormBody(document);
    for (char c : body)
        fuzz::expect(c == '=' || isPlainFormCharacter(c), "the form body holds only form characters");
    const qsizetype eq = body.indexOf('=');
    fuzz::expect(eq >= 0, "the form body has its field");
    const QByteArray decoded = formDecode(body.left(eq)) + '=' + formDecode(body.mid(eq + 1));
    fuzz::expect(decoded == document.toUtf8(), "the form encoding carries the document unchanged");

    if (!keptInAttribute(userName) || !keptInAttribute(password))
        return;
    // Nothing typed changes the document: one login element, with exactly
    // what was typed.
    QXmlStreamReader xml(document);
    int logins = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("login")) {
            ++logins;
            fuzz::expect(xml.attributes().size() == 2, "the login element has its two attributes");
            fuzz::expect(xml.attributes().value(QLatin1String("username")) == userName,
                         "the user name arrives as typed");
            fuzz::expect(xml.attributes().value(QLatin1String("password")) == password,
                         "the password arrives as typed");
        }
    }
    fuzz::expect(!xml.hasError(), "the logon document is well-formed");
    fuzz::expect(logins == 1, "the logon document has one login element");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input = fuzz::bytes(data, size);
    checkAnswer(input);

    // Up to the first NUL the user name, after it the password.
    const QString text = QString::fromUtf8(input);
    const qsizetype nul = text.indexOf(QChar(0));
    checkRequest(text.left(nul < 0 ? text.size() : nul), nul < 0 ? QString() : text.mid(nul + 1));
    return 0;
}
