#pragma once

#include "app/shell/Version.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>
#include <vector>

class AppSettings;
class QLocale;

namespace dataset {
class Query;
}

namespace fb {
class Connection;
class Transaction;
}

// Publishing a release, without a window: the version recorded in the
// release database, the upload of the program file, and the release row.
// The Publish panel on the logon page drives these in developer mode.
namespace publish {

// The release database on the group server host, reached by its alias.
constexpr const char *ReleaseDatabaseAlias = "http";
// The program's rows in FILE.
constexpr const char *ApplicationName = "ryn";

// "1 hour 2 mins 5 secs" and so on, each part after a blank; hours and
// minutes only when not zero, seconds always.
QString FormatDuration(qint64 seconds);

// Figures of a running upload.
struct UploadProgress
{
    qint64 sentBytes = 0;
    qint64 totalBytes = 0;
    double bytesPerSecond = 0;
    double elapsedSeconds = 0;
    double remainingSeconds = 0;
};

// "%n of %n Kb processed, speed %n Kb/sec, elapsed %s, remaining %s": the
// kilobyte figures with thousands separators and two decimals (in the
// given locale's notation), the durations rounded to whole seconds.
QString ProgressLine(const UploadProgress &progress, const QLocale &locale);

// The destination as it may be logged: no user name or password, no query.
QString DestinationForLog(const QByteArray &destination);

// Points `connection` at the release database on the group server host,
// attached as the group database user of the settings. Throws
// std::runtime_error naming what the settings lack.
void SetReleaseDatabase(fb::Connection &connection, const AppSettings &settings,
                        const QString &database = QLatin1String(ReleaseDatabaseAlias));

// Opens the connection, reads the published version of the program (0.0.0.0
// when FILE has no row for it) in `tr` on `qr`, and closes the connection
// again, also when reading fails. Throws what the server raised.
TFileVersion ReadPublishedVersion(fb::Connection &connection, fb::Transaction &tr, dataset::Query &qr);

// Publish is offered when the published version is lower than the running one.
bool IsNewerThanPublished(const TFileVersion &published, const TFileVersion &running);

// The release row: written with UPDATE OR INSERT in `tr` on the open
// connection and committed. Throws what the server raised (nothing is
// left written then).
void WriteReleaseRow(fb::Connection &connection, fb::Transaction &tr, const QString &programPath,
                     const TFileVersion &version, const QDateTime &now);

// Opens the connection (set by SetReleaseDatabase), writes the release row
// and closes the connection again, also on failure. Throws what the
// server raised.
void RecordRelease(fb::Connection &connection, fb::Transaction &tr, const QString &programPath,
                   const TFileVersion &version, const QDateTime &now);

// The table FILE, its key and its grants to `groupUser`, in the database
// `connection` is attached to (as its owner or the server administrator).
// The key is APPLICATION: one row per application, the version last
// published, which UPDATE OR INSERT replaces.
void CreateReleaseTable(fb::Connection &connection, const QString &groupUser);

// Where create-release-db works: the server, its administrator, and the
// group database user who is to read and write the releases.
struct ReleaseDatabaseOptions
{
    QString host;
    int port = 0;
    QString sysdbaUser = QStringLiteral("SYSDBA");
    QString sysdbaPassword;
    QString groupUser;
    QString groupPassword;
    QString database = QLatin1String(ReleaseDatabaseAlias);
};

// Creates the release database with its table FILE (as the administrator),
// creating the group database user or bringing its password in step with
// the settings, and grants that user what publishing needs. On failure a
// database created here is dropped again; one that existed is not touched.
// Throws std::runtime_error (fb::Error for the server's refusals).
void CreateReleaseDatabase(const ReleaseDatabaseOptions &options);

// How an upload ended.
enum class UploadStatus { Success, Failed, CompletedWithErrors, Stopped };

// The log line for a status: "Process completed successfully" and so on;
// a failure's line is the error texts.
QString StatusText(UploadStatus status, const QStringList &errors);

class UploadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Uploads files with libcurl: an http:// or https:// destination by PUT
// with basic authentication, an ftp:// or ftps:// one in passive mode.
// Runs on the calling thread; the events come on it too.
class Uploader
{
public:
    long timeoutMs = 60000; // connecting, and at most this long without progress
    QString agent;          // the User-Agent text

    std::function<void(const UploadProgress &)> onProgress;
    std::function<void(UploadStatus, const QStringList &errors)> onStatusChanged;

    struct Item
    {
        QString localFile;
        QByteArray destination;
    };

    // Sends the items in turn until one fails, then reports the status.
    // Returns true when every item arrived. Throws UploadError when a local file cannot be
    // read or a destination is not one it can send to (nothing is sent then).
    bool upload(const std::vector<Item> &items, const QByteArray &userName, const QByteArray &password);

private:
    QString send(const Item &item, const QByteArray &userName, const QByteArray &password);
};

// The items of a release: the program file, and its detached signature
// (program file + ".sig" to destination + ".sig") when there is one.
std::vector<Uploader::Item> ReleaseItems(const QString &programPath, const QByteArray &destination);

} // namespace publish
