#pragma once

#include "fbclient/Connection.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <stdexcept>
#include <vector>

// Replacing a group's master data with a practice database's: appointment
// reasons, schemes, materials, categories, products, procedures, their
// items and fees, copied table by table and renumbered so that the
// practice's own rows and the IDs the group generates never meet.
//
// The import is one unit. The practice database is read in a read-only
// snapshot; every check is made before anything is written; the group side
// is written in one transaction that reserves the eight tables, so nobody
// else writes them meanwhile and nobody sees them half replaced. IDs are
// worked out here and the generators are moved once, just before the
// commit, to at least the highest ID of their tables. Any failure leaves
// the group database as it was, generators included.
namespace practiceimport {

// A refusal with the text for the user; the server's own errors come as
// fb::Error.
class ImportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// How a table's rows get their IDs in the group database.
enum class Renumber {
    AtOrAbove, // a new ID when the practice ID is at or above the threshold
    Always,
    Never,     // the practice ID is kept
};

// A reference column translated through the ID map of an earlier table.
struct Reference
{
    const char *column;
    const char *map; // the table whose map translates it
};

// One row of the copy plan.
struct CopyStep
{
    const char *table;
    qint64 startValue; // the first new ID is startValue + 1
    Renumber renumber;
    qint64 threshold;
    bool writesMap;
    std::vector<Reference> references;
};

// The eight tables in the order they are copied.
const std::vector<CopyStep> &copyPlan();
QStringList importedTables();

// Practice ID -> group ID, for every row of a table that writes one (rows
// that kept their ID are in it too).
using IdMap = std::map<qint64, qint64>;

struct TableResult
{
    QString table;
    qint64 rows = 0;        // copied
    qint64 renumbered = 0;  // of those, given a new ID
    qint64 rowsBefore = 0;  // the group table's rows that were replaced
    qint64 generator = 0;   // the generator's value afterwards (0: no generator)
};

struct ImportResult
{
    std::vector<TableResult> tables;
    std::map<QString, IdMap> maps; // by table
    bool committed = false;        // false after a dry run

    qint64 rowsCopied() const;
};

struct ImportOptions
{
    // Everything is done and checked, then rolled back.
    bool dryRun = false;
    // Wait for other users' pending changes to the tables instead of
    // failing at once.
    bool waitForLocks = false;
    // After each batch written: rows copied so far and in all.
    std::function<void(qint64 done, qint64 total)> progress;
};

// Runs the import from the open `practice` connection into the open `group`
// connection, in transactions of its own. Throws ImportError for a refusal
// (a missing table or column, another user's pending changes) and fb::Error
// for the server's failures; the group database is unchanged then.
ImportResult importPractice(fb::Connection &practice, fb::Connection &group, const ImportOptions &options = {});

// The server name GetDatabaseID is given for a practice server: the host,
// with "/port" when a port is set.
QString practiceServerName(const QString &host, int port);

// The attachment to a practice database with its derived credentials.
fb::ConnectionParams practiceConnectionParams(const QString &host, int port, const QString &database,
                                              const QByteArray &userName, const QByteArray &password);

// Makes `database` one the import can open: its identifier `databaseId` in
// the table DATABASE (made when missing), a server user with the
// credentials derived from it that may read the eight tables, and read
// access to the identifier for `groupUser` (GetDatabaseID attaches as the
// group database user). `administrator` is attached to it as the server's
// administrator. Throws ImportError for an identifier that gives no
// credentials, fb::Error for the server's refusals.
void grantPracticeAccess(fb::Connection &administrator, const QString &databaseId, const QString &groupUser);

} // namespace practiceimport
