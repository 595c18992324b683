/*
 * Implements HttpClient on libcurl's easy interface: each get or post creates a fresh handle,
 * applies the client's settings, collects the body and the last status line through callbacks into
 * a Transfer on the stack, and turns a curl failure or a non-2xx status into HttpError. The
 * library's global start-up runs once per process, even when first calls race.
 */
#include "HttpClient.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {

namespace {

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per-request state the callbacks reach through their user pointer.
struct Transfer
{
    QByteArray body;
    QByteArray statusLine;
    HttpClient::Progress progress;
};

size_t onData(char *data, size_t size, size_t count, void *user)
{
    static_cast<Transfer *>(user)->body.append(data, static_cast<qsizetype>(size * count));
    // Returning the full byte count tells libcurl the data was taken; any other value aborts the
    // transfer.
    return size * count;
}

size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(size * count)).trimmed();
    // Keep the last status line: redirects and 100-continue bring more than one.
    if (line.startsWith("HTTP/"))
        transfer->statusLine = line;
    return size * count;
}

int onProgress(void *user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    auto *transfer = static_cast<Transfer *>(user);
    if (transfer->progress)
        transfer->progress(static_cast<qint64>(received), static_cast<qint64>(total));
    return 0;
}

} // namespace

QByteArray HttpClient::post(const QString &url, const QByteArray &contentType, const QByteArray &body)
{
    return perform(url, &body, contentType);
}

QByteArray HttpClient::get(const QString &url)
{
    return perform(url, nullptr, {});
}

QByteArray HttpClient::perform(const QString &url, const QByteArray *postBody, const QByteArray &contentType)
{
    initialiseOnce();
    // Freed on every exit path, the throws below included.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl)
        throw HttpError("Unable to start an HTTP request");
    Transfer transfer;
    transfer.progress = m_progress;
    // libcurl writes its detailed error text here; zero-filled so that an empty first byte means
    // none was written.
    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray address = url.toUtf8();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, address.constData());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, onData);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
    // Keeps libcurl from using signals for its time-outs, as multi-threaded programs require.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L); // a redirection counts as a failure
    if (m_http10)
        curl_easy_setopt(c, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    if (m_connectTimeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, m_connectTimeoutMs);
    if (m_timeoutMs > 0)
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, m_timeoutMs);
    if (m_stallTimeoutMs > 0) {
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Aborts when under 1 byte per second for the time in seconds, rounded up: 1500 ms gives
        // (1500 + 999) / 1000 = 2 s.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, (m_stallTimeoutMs + 999) / 1000);
    }
    if (m_progress) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    }
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, curl_slist_free_all);
    if (postBody) {
        curl_easy_setopt(c, CURLOPT_POST, 1L);
        // POSTFIELDS keeps a pointer rather than a copy; the body is the caller's argument and
        // outlives curl_easy_perform.
        curl_easy_setopt(c, CURLOPT_POSTFIELDS, postBody->constData());
        curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(postBody->size()));
        const QByteArray header = "Content-Type: " + contentType;
        curl_slist *list = curl_slist_append(nullptr, header.constData());
        // An empty Expect header stops libcurl from sending Expect: 100-continue and waiting for
        // the server's answer.
        list = curl_slist_append(list, "Expect:");
        // The header list must stay alive through the perform, so it is owned here until return.
        headers.reset(list);
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list);
    }

    const CURLcode result = curl_easy_perform(c);
    if (result != CURLE_OK)
        throw HttpError(errorText[0] ? errorText : curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Any status outside 200 to 299 fails, a 3xx included since redirects are not followed.
    if (status < 200 || status > 299) {
        // Without a captured status line, status 503 for example gives "HTTP error 503".
        const QByteArray line = transfer.statusLine.isEmpty() ? "HTTP error " + QByteArray::number(status)
                                                              : transfer.statusLine;
        throw HttpError(line.toStdString(), static_cast<int>(status));
    }
    return transfer.body;
}

} // namespace platform
