#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <stdexcept>

// A plain HTTP client (libcurl): one request per object, nothing kept
// between requests. Failures (no connection, time-out, a status other than
// 2xx) raise HttpError with a message that says what happened.
namespace platform {

class HttpError : public std::runtime_error
{
public:
    HttpError(const std::string &message, int status = 0)
        : std::runtime_error(message)
        , m_status(status)
    {
    }
    int status() const { return m_status; } // 0 when no response came

private:
    int m_status;
};

class HttpClient
{
public:
    // Called with bytes received and bytes expected (0 when unknown).
    using Progress = std::function<void(qint64 received, qint64 total)>;

    void setHttp10(bool on) { m_http10 = on; }
    void setConnectTimeoutMs(long ms) { m_connectTimeoutMs = ms; }
    // The whole request, connection included; 0: no limit.
    void setTimeoutMs(long ms) { m_timeoutMs = ms; }
    // Gives up when no byte arrives for this long (whole seconds, rounded
    // up); 0: no limit.
    void setStallTimeoutMs(long ms) { m_stallTimeoutMs = ms; }
    void setProgress(Progress progress) { m_progress = std::move(progress); }

    QByteArray post(const QString &url, const QByteArray &contentType, const QByteArray &body);
    QByteArray get(const QString &url);

private:
    QByteArray perform(const QString &url, const QByteArray *postBody, const QByteArray &contentType);

    bool m_http10 = false;
    long m_connectTimeoutMs = 0;
    long m_timeoutMs = 0;
    long m_stallTimeoutMs = 0;
    Progress m_progress;
};

} // namespace platform
