#pragma once

// What pellavin-admin does, callable without a process.

#include "db/DataLoader.h"
#include "fees/FeeCopy.h"
#include "fees/FeeCsv.h"
#include "screens/ScreenImport.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace admin {

// A Firebird server and its administrator.
struct FirebirdServer
{
    QString host;
    int port = 0; // 0: Firebird's default port
    QString sysdbaUser = QStringLiteral("SYSDBA");
    QString sysdbaPassword;
};

struct CreateGroupOptions
{
    QString settingsFile;      // the program's settings: Cipher/Key and GroupDatabase/UserName, /Password
    QString groupServerConfig; // gets the logon user; created if missing
    QString logonUser;
    QByteArray logonPassword;
    FirebirdServer server;
    QString databaseName; // empty: a new one (newGroupDatabaseName)
};

// A new group database name: a GUID in braces, upper case.
QString newGroupDatabaseName();

// Sets up a group:
//  - creates or updates the group database user of the settings on the
//    server (its password kept in step with the settings);
//  - creates the database {GUID} attached as that user, which makes it the
//    owner: it may create and change any object in it and read and write
//    every row. The user may create databases only while this runs;
//  - adds or replaces the logon user in the group server config, with a
//    salted hash of the password and the new database name.
// Returns the database name. Throws std::runtime_error (fb::Error for what
// the server refused) and then leaves no database or config change behind;
// a database that already had the name is never touched.
QString createGroup(const CreateGroupOptions &options);

// Brings a group database to the program's schema, attached as the group
// database user of the settings (as the program does at every logon).
// Returns what was created or changed; throws fb::Error with the server's
// message on failure.
QStringList provision(const QString &settingsFile, const QString &host, int port, const QString &database);

struct LoadDataResult
{
    QStringList schemaChanges; // what provisioning created or changed
    std::vector<dataload::SectionResult> sections;
};

// Reads the data file (refused before anything is attached when it is not
// one), provisions the group database as provision() does, then loads the
// file's rows in one transaction (see dataload::loadData). Throws
// dataload::DataFileError for the file's faults, fb::Error for the server's.
LoadDataResult loadData(const QString &settingsFile, const QString &host, int port, const QString &database,
                        const QString &dataFile, bool force);

struct CopyFeesOptions
{
    QString settingsFile;
    QString host;
    int port = 0;
    QString database;
    int fromScheme = 0;
    int toScheme = 0;
    // An active scheme's name instead of its ID (letter case aside), when given.
    QString fromSchemeName, toSchemeName;
    int product = fees::FeeCopyRequest::AllProducts;
    QString start;   // YYYY-MM-DD
    QString percent; // "107.5": "." is the decimal separator
    bool apply = false;
};

struct CopyFeesResult
{
    QString fromName, toName, productItem;
    fees::FeeCopyPlan plan;
    bool applied = false;
};

// Works out a fee scale copy as the Prices tab's Copy List and Copy Item do,
// attached as the group database user of the settings, and applies it when
// `apply` is set (as one unit, committed). The schemes must be active and
// the product one charged by scheme. Throws fees::FeeCopyError for a
// refusal, fb::Error for the server's failures; nothing is written then.
CopyFeesResult copyFees(const CopyFeesOptions &options);

struct ImportFeesResult
{
    QString toName;
    fees::FeeImport import;
    bool applied = false;
};

// Reads the fee file `file` and works out laying its scale onto scheme
// options.toScheme from options.start (see fees::planFeeImport), attached
// as the group database user of the settings; applies it when `apply` is
// set and the file is clean (as one unit, committed, recorded as a copy
// that copy-fees --undo takes back). The file's faults come back in the
// result; refusals throw fees::FeeCopyError, the server's failures
// fb::Error, a file that cannot be read std::runtime_error.
ImportFeesResult importFees(const CopyFeesOptions &options, const QString &file);

// The recorded fee scale copies of the group database, newest first.
std::vector<fees::FeeBatch> listFeeCopies(const CopyFeesOptions &options);

// Undoes the recorded copy `batchId` when `apply` is set (as one unit,
// committed); otherwise only checks that it can be. Returns the copy as it
// was recorded. Throws fees::FeeCopyError with the reason when it cannot be
// undone; nothing is written then.
fees::FeeBatch undoFeeCopy(const CopyFeesOptions &options, int batchId);

// Imports a screen import file as a new screen (under a free name), attached
// as the group database user of the settings. The file is checked whole
// before anything is written, then written in one transaction. Throws
// screens::ImportError for the file's faults, fb::Error for the server's.
screens::ImportResult importScreen(const QString &settingsFile, const QString &host, int port,
                                   const QString &database, const QString &file);

// Writes screen `id` in the import format to `file`. Throws
// screens::ScreenStoreError when there is no such screen.
void exportScreen(const QString &settingsFile, const QString &host, int port, const QString &database, int id,
                  const QString &file);

// Opens the group database `database` attached as the group database user of
// the settings, as the program is.
void openGroupDatabase(fb::Connection &connection, const QString &settingsFile, const QString &host, int port,
                       const QString &database);

} // namespace admin
