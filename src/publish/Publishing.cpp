/*
 * Implements the steps of publishing a release: formatting progress and durations for the log,
 * pointing a database connection at the release database, reading and writing the one release row
 * per application, creating that database and table, and uploading files with libcurl. Reads and
 * writes go through Attachment, which opens the connection with its current parameters and closes
 * it afterwards. Uploader::upload first checks every item and then sends them one by one through
 * send. send wires a Transfer into the libcurl callbacks for reading the file, keeping the answer
 * and reporting progress, and upload finally reports one status.
 */
#include "publish/Publishing.h"

#include "dataset/Query.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QUrl>

#include <curl/curl.h>

#include <cmath>
#include <memory>

namespace publish {

QString FormatDuration(qint64 seconds)
{
    // 3725 seconds give h = 1, m = 62 - 60 = 2 and s = 5, so " 1 hour 2 mins 5 secs". Each part
    // starts with a space; hours and minutes appear only when nonzero, and seconds always do.
    const qint64 h = seconds / 3600;
    const qint64 m = seconds / 60 - 60 * h;
    const qint64 s = seconds % 60;
    QString text;
    if (h > 0)
        text += QStringLiteral(" %1 hour").arg(h) + (h > 1 ? QStringLiteral("s") : QString());
    if (m > 0)
        text += QStringLiteral(" %1 min").arg(m) + (m > 1 ? QStringLiteral("s") : QString());
    text += QStringLiteral(" %1 sec").arg(s) + (s > 1 ? QStringLiteral("s") : QString());
    return text;
}

QString ProgressLine(const UploadProgress &progress, const QLocale &locale)
{
    // Group separators are forced on whatever the locale's options, and kilobytes keep two
    // decimals, so 1,536,000 bytes show as 1,500.00 in an English locale.
    QLocale withGroups = locale;
    withGroups.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    const auto kilobytes = [&](double bytes) { return withGroups.toString(bytes / 1024.0, 'f', 2); };
    // Halves to even, the way the figures have always been rounded.
    const auto whole = [](double seconds) { return static_cast<qint64>(std::nearbyint(std::max(0.0, seconds))); };
    // Negative estimates are clamped to zero before rounding, so the line never shows a negative
    // time.
    return QStringLiteral("%1 of %2 Kb processed, speed %3 Kb/sec, elapsed %4, remaining %5")
        .arg(kilobytes(static_cast<double>(progress.sentBytes)), kilobytes(static_cast<double>(progress.totalBytes)),
             kilobytes(progress.bytesPerSecond), FormatDuration(whole(progress.elapsedSeconds)),
             FormatDuration(whole(progress.remainingSeconds)));
}

QString DestinationForLog(const QByteArray &destination)
{
    // Surrounding whitespace is ignored, and the user info, query and fragment are dropped, so
    // credentials in the address never reach the log.
    const QUrl url = QUrl::fromEncoded(destination.trimmed());
    if (!url.isValid())
        return QStringLiteral("(not a valid address)");
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toDisplayString();
}

// Only fills in the connection's parameters and opens nothing. The next Attachment clears the
// password again once it has opened the connection.
void SetReleaseDatabase(fb::Connection &connection, const AppSettings &settings, const QString &database)
{
    fb::ConnectionParams &params = connection.params();
    params.server = settings.requireGroupServerHost();
    params.port = settings.databasePort();
    params.database = database;
    params.userName = QString::fromUtf8(settings.groupDatabaseUserName());
    params.password = QString::fromUtf8(settings.groupDatabasePassword());
}

namespace {

// The decoded password is not kept once the attachment exists, and the
// connection is closed again whatever happens while it is in use.
class Attachment
{
public:
    explicit Attachment(fb::Connection &connection)
        : m_connection(connection)
    {
        // An already open connection is closed first, so the parameters just set take effect on
        // the new attachment.
        if (m_connection.isOpen())
            m_connection.close();
        try {
            m_connection.open();
        } catch (...) {
            // The password is cleared on both paths, so a failed open does not leave it in the
            // parameters either.
            m_connection.params().password.clear();
            throw;
        }
        m_connection.params().password.clear();
    }
    ~Attachment()
    {
        // Errors from closing are swallowed because a destructor must not throw, least of all
        // while an exception is already unwinding.
        try {
            if (m_connection.isOpen())
                m_connection.close();
        } catch (...) {
        }
    }
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

private:
    fb::Connection &m_connection;
};

} // namespace

TFileVersion ReadPublishedVersion(fb::Connection &connection, fb::Transaction &tr, dataset::Query &qr)
{
    // Declared first so it is destroyed last: the query closes first, then the transaction guard
    // goes, then the connection closes.
    const Attachment attachment(connection);
    fb::TransactionGuard guard(tr);
    qr.setTransaction(&tr);
    qr.setSql(QStringList{QStringLiteral("SELECT"), QStringLiteral("\"MAJOR\","), QStringLiteral("\"MINOR\","),
                          QStringLiteral("\"RELEASE\","), QStringLiteral("\"BUILD\""), QStringLiteral("FROM \"FILE\""),
                          QStringLiteral("WHERE"), QStringLiteral("(LOWER(APPLICATION) = 'ryn')")});
    // Closes the query when opening it or reading a field throws.
    struct Close
    {
        dataset::Query &query;
        ~Close() { query.close(); }
    } close{qr};
    qr.open();
    TFileVersion published;
    // An empty result leaves published as a default-constructed TFileVersion. When there are
    // several rows, only the first is read.
    if (!qr.isEmpty()) {
        qr.first();
        published.Major = qr.field(QStringLiteral("MAJOR")).asInteger();
        published.Minor = qr.field(QStringLiteral("MINOR")).asInteger();
        published.Release = qr.field(QStringLiteral("RELEASE")).asInteger();
        published.Build = qr.field(QStringLiteral("BUILD")).asInteger();
    }
    qr.close();
    guard.commit();
    return published;
}

bool IsNewerThanPublished(const TFileVersion &published, const TFileVersion &running)
{
    // True only when CompareVersion returns exactly -1 for published against running.
    return CompareVersion(published, running) == -1;
}

void WriteReleaseRow(fb::Connection &connection, fb::Transaction &tr, const QString &programPath,
                     const TFileVersion &version, const QDateTime &now)
{
    fb::TransactionGuard guard(tr);
    // UPDATE OR INSERT matches on the table's primary key, APPLICATION, so publishing again
    // replaces the application's one row instead of adding another.
    const QString sql = QStringList{
        QStringLiteral("UPDATE OR INSERT INTO \"FILE\""),
        QStringLiteral("(\"APPLICATION\", \"NAME\", \"DATETIME\", \"MAJOR\", \"MINOR\", \"RELEASE\", \"BUILD\", \"ID\", "
                       "\"BETA\")"),
        QStringLiteral("VALUES"),
        QStringLiteral("(:APPLICATION, :NAME, :DATETIME, :MAJOR, :MINOR, :RELEASE, :BUILD, :ID, 0)"),
    }.join(QLatin1Char('\n'));
    // NAME keeps only the file name of programPath, BETA is always written as 0, and ID gets a
    // default-constructed QString.
    connection.execute(sql,
                       {{QStringLiteral("APPLICATION"), QString::fromLatin1(ApplicationName)},
                        {QStringLiteral("NAME"), QFileInfo(programPath).fileName()},
                        {QStringLiteral("DATETIME"), now},
                        {QStringLiteral("MAJOR"), version.Major},
                        {QStringLiteral("MINOR"), version.Minor},
                        {QStringLiteral("RELEASE"), version.Release},
                        {QStringLiteral("BUILD"), version.Build},
                        {QStringLiteral("ID"), QString()}},
                       &tr);
    guard.commit();
}

void RecordRelease(fb::Connection &connection, fb::Transaction &tr, const QString &programPath,
                   const TFileVersion &version, const QDateTime &now)
{
    // The attachment is held until WriteReleaseRow returns, so the row is committed before the
    // connection closes.
    const Attachment attachment(connection);
    WriteReleaseRow(connection, tr, programPath, version, now);
}

namespace {

// The user name goes into DDL unquoted, as the client library upper-cases
// the name it attaches with.
bool isPlainIdentifier(const QString &name)
{
    // A letter and then up to 30 letters, digits, _ or $, which makes 1 to 31 characters. group_1
    // passes; 1group, a-b and quoted names do not. Because the name is interpolated unquoted, it
    // can hold nothing but an identifier.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return pattern.match(name).hasMatch();
}

QString sqlString(const QString &text)
{
    QString quoted = text;
    // Doubling each single quote turns O'Neil into the literal 'O''Neil'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

void CreateReleaseTable(fb::Connection &connection, const QString &groupUser)
{
    // Checked here as well because the name is interpolated into the GRANT below.
    if (!isPlainIdentifier(groupUser))
        throw std::runtime_error("The group database user name must be a letter followed by up to 30 letters, "
                                 "digits, _ or $.");
    // ID is text: the program writes it empty, meaning "the file at the
    // group's download path"; a release kept elsewhere would name itself here.
    connection.executeImmediate(QStringLiteral("CREATE TABLE \"FILE\" ("
                                               " \"APPLICATION\" VARCHAR(32) NOT NULL,"
                                               " \"NAME\" VARCHAR(255),"
                                               " \"DATETIME\" TIMESTAMP,"
                                               " \"MAJOR\" INTEGER, \"MINOR\" INTEGER,"
                                               " \"RELEASE\" INTEGER, \"BUILD\" INTEGER,"
                                               " \"ID\" VARCHAR(38) DEFAULT '',"
                                               " \"BETA\" INTEGER DEFAULT 0,"
                                               " CONSTRAINT FILE_PK PRIMARY KEY (\"APPLICATION\"))"));
    // The group user gets no DELETE, only the right to read, insert and update release rows.
    connection.executeImmediate(QStringLiteral("GRANT SELECT, INSERT, UPDATE ON \"FILE\" TO USER %1").arg(groupUser));
}

void CreateReleaseDatabase(const ReleaseDatabaseOptions &options)
{
    // Every option is validated before the server is contacted, so a bad option creates no
    // database.
    if (options.host.isEmpty())
        throw std::runtime_error("No Firebird server host given.");
    if (options.sysdbaPassword.isEmpty())
        throw std::runtime_error("No password for the Firebird administrator given.");
    if (!isPlainIdentifier(options.groupUser))
        throw std::runtime_error("The group database user name must be a letter followed by up to 30 letters, "
                                 "digits, _ or $.");
    // The group user is compared, ignoring case, both with the administrator name given and with
    // SYSDBA itself.
    if (options.groupUser.compare(options.sysdbaUser, Qt::CaseInsensitive) == 0
        || options.groupUser.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        throw std::runtime_error("The group database user must not be the server administrator.");
    if (options.groupPassword.isEmpty())
        throw std::runtime_error("The group database password is empty.");

    fb::Connection admin;
    fb::ConnectionParams &params = admin.params();
    params.server = options.host;
    params.port = options.port;
    params.database = options.database;
    params.userName = options.sysdbaUser;
    params.password = options.sysdbaPassword;
    admin.createDatabase(8192, QStringLiteral("UTF8"));
    try {
        // The password goes in as a quoted SQL string literal, while the user name stays a bare
        // identifier. CREATE OR ALTER lets an existing user be reused with the new password.
        admin.executeImmediate(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2 ACTIVE USING PLUGIN Srp")
                                   .arg(options.groupUser, sqlString(options.groupPassword)));
        CreateReleaseTable(admin, options.groupUser);
        admin.close();
    } catch (...) {
        // If creating the user or the table fails, a database that is still attached is dropped.
        // Errors from dropping are swallowed, and the original exception is rethrown.
        try {
            if (admin.isOpen())
                admin.dropDatabase();
        } catch (...) {
        }
        throw;
    }
}

QString StatusText(UploadStatus status, const QStringList &errors)
{
    switch (status) {
    case UploadStatus::Success:
        return QStringLiteral("Process completed successfully");
    case UploadStatus::Failed:
        // A failed upload's status text is its error messages, one per line.
        return errors.join(QLatin1Char('\n'));
    case UploadStatus::CompletedWithErrors:
        return QStringLiteral("Process completed with some errors");
    case UploadStatus::Stopped:
        return QStringLiteral("Process stopped");
    }
    // Reached only for a value outside the enum; the panel does not log the empty text.
    return QString();
}

namespace {

struct CurlDeleter
{
    // Lets unique_ptr release the libcurl handle on every return from send.
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};

// State shared by the three libcurl callbacks for one send. It lives on send's stack and reaches
// them as their data pointer.
struct Transfer
{
    QFile *file = nullptr;
    QByteArray answer; // the start of the server's answer, for a refusal's message
    QElapsedTimer clock;
    // Points at the uploader's own callback, so that callback must outlive the transfer; an empty
    // function is skipped.
    const std::function<void(const UploadProgress &)> *onProgress = nullptr;
};

size_t readBody(char *buffer, size_t size, size_t count, void *data)
{
    auto *transfer = static_cast<Transfer *>(data);
    // libcurl asks for up to size * count bytes. Returning 0 at the end of the file ends the body,
    // and a read error aborts the transfer.
    const qint64 read = transfer->file->read(buffer, static_cast<qint64>(size * count));
    return read < 0 ? CURL_READFUNC_ABORT : static_cast<size_t>(read);
}

size_t keepAnswer(char *buffer, size_t size, size_t count, void *data)
{
    auto *transfer = static_cast<Transfer *>(data);
    // Only the first 300 bytes are kept, but the full count is returned, because returning less
    // would make libcurl fail the transfer.
    const qsizetype room = 300 - transfer->answer.size();
    if (room > 0)
        transfer->answer.append(buffer, std::min<qsizetype>(room, static_cast<qsizetype>(size * count)));
    return size * count;
}

// The upload figures are the last two arguments; the download ones are ignored.
int reportProgress(void *data, curl_off_t, curl_off_t, curl_off_t total, curl_off_t sent)
{
    auto *transfer = static_cast<Transfer *>(data);
    // Nothing is reported until the total is known, and returning 0 lets the transfer go on.
    if (!transfer->onProgress || !*transfer->onProgress || total <= 0)
        return 0;
    UploadProgress progress;
    progress.sentBytes = sent;
    progress.totalBytes = total;
    progress.elapsedSeconds = transfer->clock.elapsed() / 1000.0;
    // Speed and remaining time keep their defaults while elapsed time and speed are zero. For
    // example, 2,048,000 bytes after 4 s give 512,000 B/s, and with 5,120,000 bytes in total, 6 s
    // remain.
    if (progress.elapsedSeconds > 0)
        progress.bytesPerSecond = sent / progress.elapsedSeconds;
    if (progress.bytesPerSecond > 0)
        progress.remainingSeconds = (total - sent) / progress.bytesPerSecond;
    (*transfer->onProgress)(progress);
    return 0;
}

bool isUploadScheme(const QString &scheme)
{
    // Compared against the lower-cased scheme; send allows libcurl these same four protocols and
    // no others.
    return scheme == u"http" || scheme == u"https" || scheme == u"ftp" || scheme == u"ftps";
}

} // namespace

bool Uploader::upload(const std::vector<Item> &items, const QByteArray &userName, const QByteArray &password)
{
    // Everything that can be refused without the network first.
    for (const Item &item : items) {
        // Every item is checked before anything is sent, so a bad address or a missing file throws
        // UploadError before any partial upload.
        const QUrl url = QUrl::fromEncoded(item.destination.trimmed());
        if (!url.isValid() || !isUploadScheme(url.scheme().toLower()) || url.host().isEmpty())
            throw UploadError(QStringLiteral("The destination %1 is not an http, https or ftp address.")
                                  .arg(DestinationForLog(item.destination))
                                  .toStdString());
        if (!QFileInfo(item.localFile).isFile())
            throw UploadError(QStringLiteral("There is no file %1.").arg(item.localFile).toStdString());
    }
    QStringList errors;
    int arrived = 0;
    // The items go in order and the first failure ends the upload: a
    // signature must not arrive for a program file that did not.
    for (const Item &item : items) {
        const QString error = send(item, userName, password);
        if (!error.isEmpty()) {
            errors.append(error);
            break;
        }
        ++arrived;
    }
    // No error means Success; an error after at least one item arrived means CompletedWithErrors;
    // an error on the first item means Failed. An empty list counts as Success.
    const UploadStatus status = errors.isEmpty() ? UploadStatus::Success
        : arrived > 0                            ? UploadStatus::CompletedWithErrors
                                                 : UploadStatus::Failed;
    if (onStatusChanged)
        onStatusChanged(status, errors);
    return errors.isEmpty();
}

QString Uploader::send(const Item &item, const QByteArray &userName, const QByteArray &password)
{
    const QString where = DestinationForLog(item.destination);
    QFile file(item.localFile);
    // Failures inside send come back as text rather than exceptions, so upload can count the items
    // that arrived and stop.
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("%1: %2").arg(item.localFile, file.errorString());
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        return QStringLiteral("%1: the transfer could not be set up").arg(where);

    Transfer transfer;
    transfer.file = &file;
    transfer.onProgress = &onProgress;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const QByteArray url = item.destination.trimmed();
    const QByteArray userAgent = agent.toUtf8();
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url.constData());
    // The same four protocols that upload accepts.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https,ftp,ftps");
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L); // PUT over HTTP, STOR over FTP
    curl_easy_setopt(c, CURLOPT_READFUNCTION, readBody);
    curl_easy_setopt(c, CURLOPT_READDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(file.size()));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, keepAnswer);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, reportProgress);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, timeoutMs);
    // A transfer that stalls for the time-out ends; a slow one does not.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // With timeoutMs 30000, a transfer that stays below 1 byte per second for 30 s ends. A
    // time-out under 1000 ms still gives a window of 1 s.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, std::max(1L, timeoutMs / 1000));
    curl_easy_setopt(c, CURLOPT_FTPPORT, nullptr); // passive FTP
    if (!userAgent.isEmpty())
        curl_easy_setopt(c, CURLOPT_USERAGENT, userAgent.constData());
    // Credentials are set only when one of them is given. HTTP uses basic authentication, and FTP
    // takes them as its login.
    if (!userName.isEmpty() || !password.isEmpty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(c, CURLOPT_USERNAME, userName.constData());
        curl_easy_setopt(c, CURLOPT_PASSWORD, password.constData());
    }
    // Started just before perform, so the elapsed time includes connecting.
    transfer.clock.start();
    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // Also matches https. An HTTP status of 300 or more is reported before the libcurl result, so
    // a refusal shows the server's code and the first line of its answer, such as "the server
    // answered 403 (Forbidden)".
    const bool http = url.toLower().startsWith("http");
    if (http && status >= 300) {
        const QString answer = QString::fromUtf8(transfer.answer).section(QLatin1Char('\n'), 0, 0).trimmed();
        return QStringLiteral("%1: the server answered %2%3").arg(where).arg(status).arg(
            answer.isEmpty() ? QString() : QStringLiteral(" (") + answer + QLatin1Char(')'));
    }
    if (result != CURLE_OK) {
        // libcurl's detailed message is preferred, with the generic text for the code as the
        // fallback.
        const QString detail = errorBuffer[0] ? QString::fromUtf8(errorBuffer) : QString::fromUtf8(curl_easy_strerror(result));
        return QStringLiteral("%1: %2").arg(where, detail.trimmed());
    }
    return QString();
}

std::vector<Uploader::Item> ReleaseItems(const QString &programPath, const QByteArray &destination)
{
    // The program file goes first and its signature after it, so the stop at the first failure
    // never sends a signature alone. For example, /opt/app/prog adds /opt/app/prog.sig, sent to
    // the trimmed destination with .sig appended.
    std::vector<Uploader::Item> items{{programPath, destination}};
    const QString signature = programPath + QStringLiteral(".sig");
    if (QFileInfo(signature).isFile())
        items.push_back({signature, destination.trimmed() + ".sig"});
    return items;
}

} // namespace publish
