/*
 * Turns a user and password into the exact form body the group server reads, then sends it over
 * loopback with a fresh libcurl easy handle per call. logonDocument escapes the attributes,
 * formBody form-encodes the document, and http or post returns the status, body, content type or
 * error text in one HttpResponse.
 */
#pragma once

// What the program's client sends the group server, built here from the
// protocol's rules rather than from the client's code, and a libcurl client
// that speaks HTTP/1.0 as the program does.

#include <QByteArray>
#include <QString>

#include <curl/curl.h>

#include <string>

namespace tools_test {

// ASCII letters, digits and * - . _ stay; a space is "+"; all else %XX of
// the UTF-8 bytes, upper-case hex.
inline QByteArray formEncode(const QString &text)
{
    QByteArray out;
    for (const char ch : text.toUtf8()) {
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_')
            out += static_cast<char>(c);
        else if (c == ' ')
            out += '+';
        else
            out += '%' + QByteArray::number(c, 16).rightJustified(2, '0').toUpper();
    }
    return out;
}

// The document as one form field, split at its first "=".
inline QByteArray formBody(const QString &document)
{
    // Without "=", the whole text becomes the field name with an empty value. Example:
    // "<ryn><version /></ryn>" gives "%3Cryn%3E%3Cversion+%2F%3E%3C%2Fryn%3E=". With "=", the name
    // is the text before the first "=" and any later "=" is encoded as %3D.
    const qsizetype eq = document.indexOf(QLatin1Char('='));
    if (eq < 0)
        return formEncode(document) + '=';
    return formEncode(document.left(eq)) + '=' + formEncode(document.mid(eq + 1));
}

// Escapes the five XML special characters for a double-quoted attribute. Everything else,
// including non-ASCII characters, passes unchanged.
inline QString attribute(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

inline QString logonDocument(const QString &user, const QString &password)
{
    // A two-argument arg replaces both markers in one pass, so a "%1" or "%2" inside the user name
    // is not substituted again.
    return QStringLiteral("<ryn><login username=\"%1\" password=\"%2\"></login></ryn>")
        .arg(attribute(user), attribute(password));
}

struct HttpResponse
{
    long status = 0; // 0: no answer
    std::string body;
    std::string contentType;
    std::string error;
};

inline size_t collect(char *data, size_t size, size_t count, void *target)
{
    // Returning the full byte count tells libcurl everything was taken. Any other value would
    // abort the transfer.
    static_cast<std::string *>(target)->append(data, size * count);
    return size * count;
}

// A GET, or a POST when `postBody` is given.
inline HttpResponse http(int port, const std::string &path, const QByteArray *postBody = nullptr,
                         const char *contentType = "application/x-www-form-urlencoded")
{
    // The static runs curl_global_init once per process. If that failed, every later call reports
    // an error instead of using libcurl.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    HttpResponse response;
    CURL *curl = initialised ? curl_easy_init() : nullptr;
    if (!curl) {
        response.error = "libcurl could not start";
        return response;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + path;
    curl_slist *headers = nullptr;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");   // loopback only, whatever the environment says
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &response.body);
    if (postBody) {
        curl_easy_setopt(curl, CURLOPT_POST, 1L);
        // An explicit size lets bodies containing NUL bytes go out whole. libcurl reads postBody
        // during curl_easy_perform, which returns before this function does.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
        headers = curl_slist_append(headers, (std::string("Content-Type: ") + contentType).c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    }
    const CURLcode result = curl_easy_perform(curl);
    // An HTTP error status still gives CURLE_OK here, because failing on errors is not enabled.
    // Status and content type are read only when a transfer completed.
    if (result == CURLE_OK) {
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &response.status);
        const char *type = nullptr;
        curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type);
        response.contentType = type ? type : "";
    } else {
        response.error = curl_easy_strerror(result);
    }
    // For a GET, headers stays null and freeing it does nothing.
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    return response;
}

inline HttpResponse post(int port, const QByteArray &body,
                         const char *contentType = "application/x-www-form-urlencoded")
{
    return http(port, "/", &body, contentType);
}

} // namespace tools_test
