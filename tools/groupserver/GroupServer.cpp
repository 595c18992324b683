/*
 * Runs an HTTP server on its own thread that answers three kinds of request. A POST to "/" carries
 * a small XML document as one form field and asks either to log on, which returns the user's
 * database name, or for the program version. A GET of the configured download path returns the
 * program file or its ".sig" beside it, and a PUT of the same paths by the upload user, under
 * Basic authentication, replaces that file whole. A pre-routing handler refuses oversized bodies,
 * and each handler leaves a note in a per-thread string that the logger appends to the request's
 * single log line. Failed logons are counted per user name in a mutex-guarded map that drives
 * doubling lockouts; start binds and waits for the listener, and stop or the destructor ends it.
 */
#include "GroupServer.h"

#include "PasswordHash.h"
#include "app/shell/Version.h"

#include <httplib.h>

#include <QDateTime>
#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace groupserver {

namespace {

// The documents are a few hundred bytes; anything much larger is not ours.
constexpr size_t MaxBodyBytes = 64 * 1024;

// Content type of every plain-text answer, from setText and from the error handler.
const char *const TextPlain = "text/plain; charset=utf-8";

// What the request asked for and how it went, for its log line. The logger
// runs on the worker thread of the request, after the handler.
thread_local QString t_note;

// Thrown by the form and XML parsing functions and caught in handlePost, which logs logReason and
// sends detail back with status 400.
struct BadRequest
{
    QString logReason; // a fixed text: the log must not echo request bytes
    QString detail;    // for the client, who sent the bytes anyway
};

// kind is only meaningful after parseDocument; the user name and password are filled for any
// request element but are used only for a logon.
struct ParsedRequest
{
    enum class Kind { Logon, Version } kind = Kind::Version;
    QString userName;
    QString password;
};

// Value of one hex digit in either case, for example 'b' gives 11; -1 for any other character,
// which formDecode treats as a bad escape.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Decodes one form-urlencoded part to raw bytes: '+' becomes a space and "%XX" becomes the byte
// 0xXX, so "a+b%2Bc" gives "a b+c". The result is bytes, not text; documentFromForm checks that
// they are UTF-8.
QByteArray formDecode(std::string_view text)
{
    QByteArray out;
    out.reserve(static_cast<qsizetype>(text.size()));
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both digits must exist before either is read: a trailing "%" or "%4" gives -1 here
            // and throws, with no read past the end.
            const int high = i + 2 < text.size() ? hexDigit(text[i + 1]) : -1;
            const int low = high >= 0 ? hexDigit(text[i + 2]) : -1;
            if (low < 0)
                throw BadRequest{QStringLiteral("bad %-escape"), QStringLiteral("a %-escape is not followed by two hex digits")};
            out += static_cast<char>(high * 16 + low);
            // Skips the two digits; the loop's own increment then moves past the last one.
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// The client sends the document as one form field, split at its first "=".
// A document without "=" (the version request) may come with or without
// an empty value.
QString documentFromForm(const httplib::Request &req)
{
    // The media type is compared without parameters, trailing spaces or case, so
    // "Application/X-WWW-Form-Urlencoded; charset=utf-8" is accepted.
    const std::string header = req.get_header_value("Content-Type");
    std::string_view type = header;
    type = type.substr(0, type.find(';'));
    while (!type.empty() && type.back() == ' ')
        type.remove_suffix(1);
    if (QByteArray(type.data(), static_cast<qsizetype>(type.size())).toLower() != "application/x-www-form-urlencoded")
        throw BadRequest{QStringLiteral("not a form"), QStringLiteral("expected application/x-www-form-urlencoded")};
    const std::string_view body = req.body;
    if (body.empty())
        throw BadRequest{QStringLiteral("empty body"), QStringLiteral("the body is empty")};
    // Checked on the raw body, so an '&' inside the document, sent as "%26", does not count as a
    // separator.
    if (body.find('&') != std::string_view::npos)
        throw BadRequest{QStringLiteral("several form fields"), QStringLiteral("expected one form field")};
    // Reassembles the document around its first "=": body "x=y" gives "x=y", while "x=" and "x"
    // both give "x". With no "=", substr(0, npos) takes the whole body.
    const size_t equals = body.find('=');
    QByteArray document = formDecode(body.substr(0, equals));
    if (equals != std::string_view::npos && equals + 1 < body.size())
        document += '=' + formDecode(body.substr(equals + 1));

    // Stateless, so the whole document is decoded in one call and hasError reports any invalid
    // sequence in it.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(document);
    if (utf8.hasError())
        throw BadRequest{QStringLiteral("not UTF-8"), QStringLiteral("the document is not UTF-8")};
    return text;
}

// Tracks element depth: the root must be ryn, exactly one child at depth 2 names the request, and
// deeper elements, non-whitespace text, DTDs and entity references throw. For example, <ryn><login
// username="a" password="b"/></ryn> is a logon, and an empty <ryn/> leaves requestName empty and
// ends as an unknown request.
ParsedRequest parseDocument(const QString &document)
{
    QXmlStreamReader xml(document);
    ParsedRequest request;
    QString requestName;
    int depth = 0;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            ++depth;
            if (depth == 1 && xml.name() != u"ryn")
                throw BadRequest{QStringLiteral("unexpected root element"), QStringLiteral("the root element is not ryn")};
            if (depth == 2) {
                if (!requestName.isEmpty())
                    throw BadRequest{QStringLiteral("several requests"), QStringLiteral("expected one request")};
                requestName = xml.name().toString();
                const QXmlStreamAttributes attributes = xml.attributes();
                // Missing attributes read as empty strings; a login only needs both attributes
                // present, so empty values pass here and fail at the password check.
                request.userName = attributes.value(QLatin1String("username")).toString();
                request.password = attributes.value(QLatin1String("password")).toString();
                if (requestName == u"login"
                    && (!attributes.hasAttribute(QLatin1String("username")) || !attributes.hasAttribute(QLatin1String("password"))))
                    throw BadRequest{QStringLiteral("login without username or password"),
                                     QStringLiteral("login needs username and password")};
            }
            if (depth > 2)
                throw BadRequest{QStringLiteral("unexpected element"), QStringLiteral("unexpected nested element")};
            break;
        case QXmlStreamReader::EndElement:
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (!xml.isWhitespace())
                throw BadRequest{QStringLiteral("unexpected text"), QStringLiteral("unexpected text content")};
            break;
        case QXmlStreamReader::DTD:
        case QXmlStreamReader::EntityReference:
            throw BadRequest{QStringLiteral("DTD or entity"), QStringLiteral("DTDs and entities are not accepted")};
        default:
            break;
        }
    }
    // Checked after the loop because readNext stops at the first error and atEnd then turns true;
    // the fixed logReason keeps the reader's message, which may quote the document, out of the
    // log.
    if (xml.hasError())
        throw BadRequest{QStringLiteral("malformed XML"),
                         QStringLiteral("malformed XML at line %1, column %2: %3")
                             .arg(xml.lineNumber())
                             .arg(xml.columnNumber())
                             .arg(xml.errorString())};
    if (requestName == u"login")
        request.kind = ParsedRequest::Kind::Logon;
    else if (requestName == u"version")
        request.kind = ParsedRequest::Kind::Version;
    else
        throw BadRequest{QStringLiteral("unknown request"), QStringLiteral("expected login or version")};
    return request;
}

// User names and paths as they may appear in a log line: quoted, without
// control characters, not endless.
QString printable(const QString &text)
{
    QString out;
    for (const QChar c : text.left(80)) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\\')
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += c;
    }
    if (text.size() > 80)
        out += QStringLiteral("...");
    return QLatin1Char('"') + out + QLatin1Char('"');
}

// toStdString yields UTF-8, which matches the charset TextPlain declares.
void setText(httplib::Response &res, int status, const QString &text)
{
    res.status = status;
    res.set_content(text.toStdString(), TextPlain);
}

// The stated length of a request's body; nullopt when it states none that
// can be read.
std::optional<qulonglong> contentLength(const httplib::Request &req)
{
    // Surrounding spaces are trimmed before the number is read; text that is not a number gives
    // nullopt, the same as a missing header.
    if (!req.has_header("Content-Length"))
        return std::nullopt;
    bool ok = false;
    const qulonglong bytes = QByteArray::fromStdString(req.get_header_value("Content-Length")).trimmed().toULongLong(&ok);
    return ok ? std::optional<qulonglong>(bytes) : std::nullopt;
}

// Whether a request other than an upload has a body small enough to read:
// its length stated, and within the limit.
bool isSmallBody(const httplib::Request &req)
{
    if (req.has_header("Transfer-Encoding"))
        return false;
    if (!req.has_header("Content-Length"))
        return req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
    const auto length = contentLength(req);
    return length && *length <= MaxBodyBytes;
}

// The user name and password of a Basic Authorization header; false when
// the request has none that can be read.
bool basicCredentials(const httplib::Request &req, QString &userName, QByteArray &password)
{
    // Only the schemes "Basic " and "basic " are read, and base64 errors abort the decoding. The
    // pair is split at its first colon, so "user:pa:ss" gives user "user" and password "pa:ss";
    // the password stays in bytes so handlePut can overwrite it.
    const QByteArray header = QByteArray::fromStdString(req.get_header_value("Authorization")).trimmed();
    if (!header.startsWith("Basic ") && !header.startsWith("basic "))
        return false;
    const auto decoded = QByteArray::fromBase64Encoding(header.mid(6).trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    const QByteArray &pair = decoded.decoded;
    const qsizetype colon = pair.indexOf(':');
    if (colon < 0)
        return false;
    userName = QString::fromUtf8(pair.left(colon));
    password = pair.mid(colon + 1);
    return true;
}

} // namespace

// Failed logons of one user name in a row, and until when further logons
// of that name are refused without looking at the password.
struct FailureRecord
{
    // Failures since the name's last successful logon; reset by erasing the record.
    int failures = 0;
    // Default-constructed to the clock's epoch, which is always <= now, so a record that has never
    // been locked reads as unlocked.
    std::chrono::steady_clock::time_point lockedUntil;
};

// Beyond this many names remembered, names no longer locked are forgotten:
// made-up names must not grow the table without end.
constexpr size_t MaxRememberedNames = 10000;

// Handlers run on the library's worker threads, so failures is read and written only under
// failuresMutex, and config is only read once the server runs.
struct GroupServer::Impl
{
    Config config;
    std::mutex failuresMutex;
    // Keyed by the exact user name as sent, so names that differ only in case are counted apart.
    std::map<QString, FailureRecord> failures;
    LogFunction log;
    QString dummyRecord; // checked for unknown users, so that they take as long
    std::unique_ptr<httplib::Server> server;
    std::thread thread;
    // Written by the listening thread and polled by start, hence atomic.
    std::atomic<bool> listenReturned{false};
    // The bound port while running; 0 otherwise.
    int port = 0;

    void configure(httplib::Server &server);
    void handlePost(const httplib::Request &req, httplib::Response &res);
    void handleGet(const httplib::Request &req, httplib::Response &res);
    // The release a path names: the program file (false) or its detached
    // signature beside it (true); empty for any other path.
    std::optional<bool> releaseItem(const std::string &path) const;
    QString releaseFile(bool signature) const;
    void handlePut(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &content);
    void logon(const ParsedRequest &request, httplib::Response &res);
    // How long logons of `name` are still refused; zero when they are not.
    std::chrono::milliseconds lockRemaining(const QString &name);
    // Counts a failed logon; returns for how long the name is now locked.
    std::chrono::milliseconds countFailure(const QString &name);
};

// With no log function given, lines go to stderr under a static mutex, because several worker
// threads log at once.
GroupServer::GroupServer(Config config, LogFunction log)
    : d(std::make_unique<Impl>())
{
    d->config = std::move(config);
    d->log = log ? std::move(log) : [](const QString &line) {
        static std::mutex mutex;
        const std::lock_guard<std::mutex> lock(mutex);
        std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
        std::fflush(stderr);
    };
    // Hashed once, so unknown names are checked against a real hash at the same cost as a known
    // one.
    d->dummyRecord = hashPassword(QByteArray("unknown user"));
}

GroupServer::~GroupServer()
{
    // Stopping here joins the listening thread before Impl, which the thread uses, is destroyed.
    stop();
}

void GroupServer::Impl::configure(httplib::Server &s)
{
    // Only SO_REUSEADDR: the library's default SO_REUSEPORT would let a second
    // server share a port that is already served instead of failing.
    s.set_socket_options([](socket_t sock) {
        int yes = 1;
        // Set on each listening socket the library creates.
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // A release comes by PUT and may be large; every other body must say
    // its length, and stay small, before it is read.
    s.set_payload_max_length(std::max<size_t>(MaxBodyBytes, static_cast<size_t>(config.maxUploadBytes)));
    // The client speaks HTTP/1.0: one request per connection.
    s.set_keep_alive_max_count(1);
    // Runs before any route, so a large or unsized body is answered with 413 without being read.
    s.set_pre_routing_handler([](const httplib::Request &req, httplib::Response &res) {
        // t_note is per thread, not per request, and a worker thread serves many requests, so each
        // one starts from an empty note.
        t_note.clear();
        if (req.method != "PUT" && !isSmallBody(req)) {
            t_note = QStringLiteral("refused: body too large or of no stated length");
            setText(res, 413, QStringLiteral("The request body is too large"));
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every path is routed to the handlers, which check the path themselves and answer 404 for
    // anything else.
    s.Post(".*", [this](const httplib::Request &req, httplib::Response &res) { handlePost(req, res); });
    s.Get(".*", [this](const httplib::Request &req, httplib::Response &res) { handleGet(req, res); });
    // PUT takes a ContentReader, so an upload is streamed into the file rather than held in memory
    // first.
    s.Put(".*", [this](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &content) {
        handlePut(req, res, content);
    });
    // Gives a short text to error statuses whose response has no body yet; a body a handler
    // already set is kept.
    s.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request &, httplib::Response &res) {
        if (!res.body.empty())
            return httplib::Server::HandlerResponse::Unhandled;
        res.set_content(res.status == 404 ? "Not found" : "Request failed", TextPlain);
        return httplib::Server::HandlerResponse::Handled;
    }));
    // The exception's message goes only into the log note; the client gets a generic 500. Anything
    // not derived from std::exception is logged as "unknown error".
    s.set_exception_handler([](const httplib::Request &, httplib::Response &res, std::exception_ptr error) {
        QString what = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception &e) {
            what = QString::fromLocal8Bit(e.what());
        } catch (...) {
        }
        t_note = QStringLiteral("internal error: ") + what;
        setText(res, 500, QStringLiteral("Internal error"));
    });
    // One line per request: local time with milliseconds, remote address, method, quoted path,
    // status and the handler's note. The path comes from the client, so it passes through
    // printable.
    s.set_logger([this](const httplib::Request &req, const httplib::Response &res) {
        QString line = QStringLiteral("%1 %2 %3 %4 %5")
                           .arg(QDateTime::currentDateTime().toString(Qt::ISODateWithMs),
                                QString::fromStdString(req.remote_addr), QString::fromStdString(req.method),
                                printable(QString::fromStdString(req.path)))
                           .arg(res.status);
        if (!t_note.isEmpty())
            line += QLatin1Char(' ') + t_note;
        t_note.clear();
        log(line);
    });
}

// Only "/" answers POST. A parsing failure gives 400 with the BadRequest detail; a logon goes to
// logon(); a version request answers with the configured version, else with the program file's
// version, else 404.
void GroupServer::Impl::handlePost(const httplib::Request &req, httplib::Response &res)
{
    if (req.path != "/") {
        setText(res, 404, QStringLiteral("Not found"));
        return;
    }
    ParsedRequest request;
    try {
        request = parseDocument(documentFromForm(req));
    } catch (const BadRequest &bad) {
        t_note = QStringLiteral("bad request: ") + bad.logReason;
        setText(res, 400, QStringLiteral("Bad request: ") + bad.detail);
        return;
    }
    if (request.kind == ParsedRequest::Kind::Logon) {
        logon(request, res);
    } else if (!config.version.isEmpty()) {
        t_note = QStringLiteral("version");
        setText(res, 200, config.version);
    } else if (const TFileVersion served = GetFileVersion(config.programFile);
               !config.programFile.isEmpty() && served.Major >= 0) {
        // Without a configured version, publishing a program file is enough.
        t_note = QStringLiteral("version: of the program file");
        setText(res, 200, VersionToString(served));
    } else {
        t_note = QStringLiteral("version: none configured");
        setText(res, 404, QStringLiteral("No version is configured"));
    }
}

// Rounds up, so 1.2 ms left reports 2 ms and a locked name never reports zero. Records whose lock
// has expired are left in place here.
std::chrono::milliseconds GroupServer::Impl::lockRemaining(const QString &name)
{
    using namespace std::chrono;
    const std::lock_guard<std::mutex> lock(failuresMutex);
    const auto found = failures.find(name);
    const auto now = steady_clock::now();
    if (found == failures.end() || found->second.lockedUntil <= now)
        return milliseconds::zero();
    return ceil<milliseconds>(found->second.lockedUntil - now);
}

// Clearing runs only once the table holds 10000 names, and it drops every record whose lock has
// expired, including ones still counting below the threshold, whose counts restart. If all names
// are still locked nothing is dropped and the table grows by one.
std::chrono::milliseconds GroupServer::Impl::countFailure(const QString &name)
{
    using namespace std::chrono;
    const std::lock_guard<std::mutex> lock(failuresMutex);
    const auto now = steady_clock::now();
    if (failures.size() >= MaxRememberedNames) {
        for (auto it = failures.begin(); it != failures.end();)
            it = it->second.lockedUntil <= now ? failures.erase(it) : std::next(it);
    }
    FailureRecord &record = failures[name];
    record.failures += 1;
    // Zero at the first failure that is delayed: it gets failureDelayMs, and each later failure
    // doubles it.
    const int beyond = record.failures - Config::FailuresBeforeDelay;
    if (beyond < 0 || config.failureDelayMs <= 0)
        return milliseconds::zero();
    // Doubles with every further failure: 1 s, 2 s, 4 s ... up to the limit.
    const long long delay = std::min<long long>(static_cast<long long>(config.failureDelayMs) << std::min(beyond, 30),
                                                config.maxFailureDelayMs);
    record.lockedUntil = now + milliseconds(delay);
    return milliseconds(delay);
}

// A locked name is refused before any password check. Otherwise the password is verified against
// the user's hash, or against the dummy hash for an unknown name, so both paths cost the same.
// Success clears the name's failures and returns its database name, while any failure is counted
// and answered with 403.
void GroupServer::Impl::logon(const ParsedRequest &request, httplib::Response &res)
{
    const QString who = QStringLiteral("logon ") + printable(request.userName);
    if (const auto remaining = lockRemaining(request.userName); remaining.count() > 0) {
        // Whole seconds rounded up for Retry-After: 1 ms gives 1, 1000 gives 1 and 1001 gives 2.
        const long long seconds = (remaining.count() + 999) / 1000;
        t_note = who + QStringLiteral(" refused: too many failed logons, %1 ms left").arg(remaining.count());
        res.set_header("Retry-After", std::to_string(seconds));
        setText(res, 429, QStringLiteral("Too many failed logons; try again in %1 s").arg(seconds));
        return;
    }
    const LogonUser *user = config.findUser(request.userName);
    const bool passwordOk = verifyPassword(request.password.toUtf8(), user ? user->passwordHash : dummyRecord);
    if (user && passwordOk) {
        {
            const std::lock_guard<std::mutex> lock(failuresMutex);
            // Under the mutex, since other threads may be counting failures for the same name.
            failures.erase(request.userName);
        }
        t_note = who + QStringLiteral(" accepted: ") + user->database;
        setText(res, 200, user->database);
        return;
    }
    t_note = who + (user ? QStringLiteral(" rejected: wrong password") : QStringLiteral(" rejected: unknown user"));
    if (const auto locked = countFailure(request.userName); locked.count() > 0)
        t_note += QStringLiteral(", further logons refused for %1 ms").arg(locked.count());
    // The client learns no more than that the logon failed.
    setText(res, 403, QStringLiteral("Logon failed"));
}

// Exact string match only: with downloadPath "/app.exe", that path gives false, "/app.exe.sig"
// gives true and "/APP.EXE" gives nullopt.
std::optional<bool> GroupServer::Impl::releaseItem(const std::string &path) const
{
    const QString asked = QString::fromStdString(path);
    if (asked == config.downloadPath)
        return false;
    if (asked == config.downloadPath + QStringLiteral(".sig"))
        return true;
    return std::nullopt;
}

QString GroupServer::Impl::releaseFile(bool signature) const
{
    // The signature lives beside the program file, under its name with ".sig" appended.
    return signature ? config.programFile + QStringLiteral(".sig") : config.programFile;
}

// Checks run in order: path, upload user configured, credentials, program file configured, stated
// length. Only then is the body streamed into a temporary file, counted against the limit and
// committed.
void GroupServer::Impl::handlePut(const httplib::Request &req, httplib::Response &res,
                                  const httplib::ContentReader &content)
{
    const std::optional<bool> item = releaseItem(req.path);
    if (!item) {
        setText(res, 404, QStringLiteral("Not found"));
        return;
    }
    const bool signature = *item;
    const QString what = signature ? QStringLiteral("upload of the signature") : QStringLiteral("upload");
    if (config.uploadUser.isEmpty()) {
        t_note = what + QStringLiteral(": no upload user configured");
        setText(res, 403, QStringLiteral("Releases are not accepted here"));
        return;
    }

    // Unknown names take as long as wrong passwords; neither is logged.
    QString userName;
    QByteArray password;
    const bool given = basicCredentials(req, userName, password);
    const bool known = given && userName == config.uploadUser;
    // verifyPassword stands first so the hash is always computed; with known first, an unknown
    // name would skip hashing and answer faster.
    const bool accepted = verifyPassword(password, known ? config.uploadPasswordHash : dummyRecord) && known;
    // The plain password is overwritten once it has been checked.
    password.fill('\0');
    if (!accepted) {
        t_note = what + (given ? QStringLiteral(" by %1 refused: wrong user name or password").arg(printable(userName))
                               : QStringLiteral(" refused: no credentials"));
        // A small body is read, so that the client sees the answer rather
        // than a connection closed on what it is still sending.
        if (contentLength(req).value_or(0) <= 1024 * 1024) {
            size_t drained = 0;
            content([&](const char *, size_t length) { return (drained += length) <= 1024 * 1024; });
        }
        res.set_header("WWW-Authenticate", "Basic realm=\"Pellavin releases\", charset=\"UTF-8\"");
        setText(res, 401, QStringLiteral("Authentication required"));
        return;
    }
    const QString who = QStringLiteral(" by ") + printable(userName);
    if (config.programFile.isEmpty()) {
        t_note = what + who + QStringLiteral(": no program file configured");
        setText(res, 404, QStringLiteral("No program file is configured"));
        return;
    }
    if (contentLength(req).value_or(0) > static_cast<qulonglong>(config.maxUploadBytes)) {
        t_note = what + who + QStringLiteral(" refused: larger than %1 bytes").arg(config.maxUploadBytes);
        setText(res, 413, QStringLiteral("The file is larger than %1 bytes").arg(config.maxUploadBytes));
        return;
    }

    // Written beside the file and renamed into place: a download never
    // sees half a file, and a failed upload leaves the old one.
    const QString target = releaseFile(signature);
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) {
        t_note = what + who + QStringLiteral(": %1: %2").arg(target, file.errorString());
        setText(res, 500, QStringLiteral("The file cannot be stored"));
        return;
    }
    qint64 received = 0;
    bool tooLarge = false;
    // content returns false when the callback stops it, when a write is short or when the body
    // cannot be read whole.
    const bool read = content([&](const char *data, size_t length) {
        received += static_cast<qint64>(length);
        if (received > config.maxUploadBytes) {
            tooLarge = true;
            return false;
        }
        return file.write(data, static_cast<qint64>(length)) == static_cast<qint64>(length);
    });
    // Tested before read, because an oversized body also makes read false.
    if (tooLarge) {
        file.cancelWriting();
        t_note = what + who + QStringLiteral(" refused: larger than %1 bytes").arg(config.maxUploadBytes);
        setText(res, 413, QStringLiteral("The file is larger than %1 bytes").arg(config.maxUploadBytes));
        return;
    }
    if (!read) {
        // The reason is taken before cancelWriting discards the temporary file; without a file
        // error, the body itself was incomplete.
        const QString error = file.error() == QFileDevice::NoError ? QStringLiteral("the body did not arrive whole")
                                                                   : file.errorString();
        file.cancelWriting();
        t_note = what + who + QStringLiteral(" failed: ") + error;
        setText(res, file.error() == QFileDevice::NoError ? 400 : 500, QStringLiteral("The file was not stored"));
        return;
    }
    // commit renames the temporary file over the target; if it fails, the previous file stays.
    if (!file.commit()) {
        t_note = what + who + QStringLiteral(": %1: %2").arg(target, file.errorString());
        setText(res, 500, QStringLiteral("The file cannot be stored"));
        return;
    }
    t_note = what + who + QStringLiteral(": %1 bytes stored").arg(received);
    setText(res, 200, QStringLiteral("Stored %1 bytes").arg(received));
}

// The whole file is read into memory and sent in one response. A path other than the two release
// paths, no configured program file, or a file that cannot be opened all give 404.
void GroupServer::Impl::handleGet(const httplib::Request &req, httplib::Response &res)
{
    const std::optional<bool> item = releaseItem(req.path);
    if (!item) {
        setText(res, 404, QStringLiteral("Not found"));
        return;
    }
    const bool signature = *item;
    const QString what = signature ? QStringLiteral("signature") : QStringLiteral("download");
    if (config.programFile.isEmpty()) {
        t_note = what + QStringLiteral(": no program file configured");
        setText(res, 404, QStringLiteral("No program file is configured"));
        return;
    }
    QFile file(releaseFile(signature));
    if (!file.open(QIODevice::ReadOnly)) {
        t_note = QStringLiteral("%1: %2: %3").arg(what, file.fileName(), file.errorString());
        setText(res, 404, signature ? QStringLiteral("The program file has no signature")
                                    : QStringLiteral("The program file is missing"));
        return;
    }
    const QByteArray bytes = file.readAll();
    t_note = QStringLiteral("%1: %2 bytes").arg(what).arg(bytes.size());
    res.status = 200;
    res.set_content(std::string(bytes.constData(), static_cast<size_t>(bytes.size())), "application/octet-stream");
}

// Port 0 lets the library pick a free port and returns it, and binding fails when bound is not
// positive. d->server is set only after the listener runs, so a failed start leaves the object
// stopped and start may be called again.
void GroupServer::start(const QString &host, int port)
{
    if (d->server)
        throw std::logic_error("The group server is already running.");
    if (port < 0 || port > 65535)
        throw std::invalid_argument("port out of range");
    auto server = std::make_unique<httplib::Server>();
    d->configure(*server);
    const std::string hostName = host.toStdString();
    int bound = port;
    if (port == 0)
        bound = server->bind_to_any_port(hostName);
    else if (!server->bind_to_port(hostName, port))
        bound = -1;
    if (bound <= 0)
        throw std::runtime_error(QStringLiteral("Cannot listen on %1:%2 (address in use or not available).")
                                     .arg(host)
                                     .arg(port)
                                     .toStdString());

    // Reset for this start, since a previous run left it true.
    d->listenReturned = false;
    httplib::Server *raw = server.get();
    // raw stays valid after the unique_ptr is moved into d->server, because moving the pointer
    // does not move the server.
    d->thread = std::thread([this, raw] {
        raw->listen_after_bind();
        d->listenReturned = true;
    });
    // stop() does nothing to a server that is not yet running, so wait for it.
    while (!raw->is_running() && !d->listenReturned)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Joined before throwing, so that a later start can assign a new thread; assigning to a
    // std::thread that is still joinable calls std::terminate.
    if (d->listenReturned) {
        d->thread.join();
        throw std::runtime_error("The group server stopped as soon as it started.");
    }
    d->server = std::move(server);
    d->port = bound;
}

// When start was called with port 0, this is the port that was picked; 0 while stopped.
int GroupServer::port() const
{
    return d->port;
}

// Does nothing when not running. Otherwise it makes listen return, joins the thread, then destroys
// the server and clears the port.
void GroupServer::stop()
{
    if (!d->server)
        return;
    d->server->stop();
    if (d->thread.joinable())
        d->thread.join();
    d->server.reset();
    d->port = 0;
}

} // namespace groupserver
