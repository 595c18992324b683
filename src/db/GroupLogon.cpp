/*
 * Builds the group server's logon request and checks its answer. The user name and password are
 * escaped into a small XML document, and that document is form-encoded as a single field. It is
 * posted over HTTP/1.0 with a connect limit and an overall time limit, and the answer's body is
 * accepted only when it is wrapped in braces. No state is kept between calls.
 */
#include "GroupLogon.h"

#include "platform/HttpClient.h"
#include "platform/Messages.h"

#include <stdexcept>

namespace grouplogon {

namespace {

QString attributeValue(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    // Each character of the original text is replaced once, so the & of an entity just written is
    // never escaped again: a"b becomes a&quot;b, not a&amp;quot;b.
    for (QChar c : text) {
        switch (c.unicode()) {
        case '&':
            escaped += QStringLiteral("&amp;");
            break;
        case '"':
            escaped += QStringLiteral("&quot;");
            break;
        case '<':
            escaped += QStringLiteral("&lt;");
            break;
        case '>':
            escaped += QStringLiteral("&gt;");
            break;
        case '\'':
            escaped += QStringLiteral("&apos;");
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

} // namespace

QString LogonDocument(const QString &userName, const QString &password)
{
    // The two-argument arg fills %1 and %2 in one pass, so a user name that contains "%2" is not
    // itself replaced by the password.
    return QStringLiteral("<ryn><login username=\"%1\" password=\"%2\"></login></ryn>")
        .arg(attributeValue(userName), attributeValue(password));
}

QByteArray FormEncode(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray encoded;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            encoded += static_cast<char>(c);
        } else if (c == ' ') {
            encoded += '+';
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0x0F];
        }
    }
    return encoded;
}

QByteArray FormBody(const QString &document)
{
    const qsizetype eq = document.indexOf(QLatin1Char('='));
    if (eq < 0)
        return FormEncode(document) + '=';
    // Only the first "=" stays raw. For a logon document that is the one after username, so the
    // field name is "%3Cryn%3E%3Clogin+username". Every later "=" and quote in the value is sent
    // as %3D or %22.
    return FormEncode(document.left(eq)) + '=' + FormEncode(document.mid(eq + 1));
}

QString PostDocument(const QString &host, int port, const QString &document, const Limits &limits)
{
    platform::HttpClient client;
    client.setHttp10(true);
    client.setConnectTimeoutMs(limits.connectTimeoutMs);
    client.setTimeoutMs(limits.timeoutMs);
    const QString url = QStringLiteral("http://%1:%2/").arg(host).arg(port);
    return QString::fromUtf8(client.post(url, "application/x-www-form-urlencoded", FormBody(document)));
}

bool IsDatabaseName(const QString &body)
{
    // "{}" passes, but "{" alone and an empty body do not.
    return body.startsWith(QLatin1Char('{')) && body.endsWith(QLatin1Char('}'));
}

QString RequestDatabaseName(const QString &host, int port, const QString &userName, const QString &password,
                            const Limits &limits)
{
    const QString body = PostDocument(host, port, LogonDocument(userName, password), limits);
    if (!IsDatabaseName(body))
        throw std::runtime_error(platform::shortenedForDisplay(body, MaxAnswerInMessage).toStdString());
    return body;
}

bool IsRefusal(int httpStatus)
{
    // 401 and 403: the user name or password was not accepted; 429: too many
    // such attempts in a row.
    return httpStatus == 401 || httpStatus == 403 || httpStatus == 429;
}

} // namespace grouplogon
