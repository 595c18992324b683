/*
 * Carries out the administration commands. createGroup checks every input before it contacts the
 * server, then works as the server administrator: it creates the group user from a throwaway
 * scratch database, lets that user create the group database so the user owns it, and records the
 * logon user in the group server config. If a later step throws, it removes the new database and
 * takes the privilege back. The other commands attach to a group database through
 * openGroupDatabase as the user named in the settings and run one db, fees or screens operation on
 * that connection. The fee commands that change data write only when apply is set and otherwise
 * roll back.
 */
#include "Admin.h"

#include "db/Provisioning.h"

#include "db/Settings.h"
#include "fees/FeeHistory.h"
#include "fbclient/Connection.h"
#include "groupserver/GroupServerConfig.h"
#include "groupserver/PasswordHash.h"
#include "screens/ScreenStore.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUuid>

#include <stdexcept>

namespace admin {

namespace {

[[noreturn]] void fail(const QString &message)
{
    // The message travels as UTF-8 bytes in a std::runtime_error, and cli::oneLineErrors turns it
    // back into one line on stderr.
    throw std::runtime_error(message.toStdString());
}

// The user name goes into DDL unquoted (and so upper-cased, as the client
// library does with the name it logs on with): keep it a plain identifier.
bool isPlainIdentifier(const QString &name)
{
    // The pattern is a letter followed by up to 30 more characters, so at most 31 in all. For
    // example, "grp_1" passes, while "1grp" and "my-user" fail. Being static, it is compiled once.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_$]{0,30}$"));
    return pattern.match(name).hasMatch();
}

QString sqlString(const QString &text)
{
    QString quoted = text;
    // Doubling each quote keeps the text a single literal, so O'Neil becomes 'O''Neil'. This lets
    // the password be spliced into the CREATE USER statement.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString utf8Text(const QByteArray &bytes, const char *what)
{
    const QString text = QString::fromUtf8(bytes);
    // fromUtf8 replaces invalid byte sequences, so encoding the text again differs from the input
    // when the settings bytes were not valid UTF-8. The message treats that as a sign of the wrong
    // key.
    if (text.toUtf8() != bytes)
        fail(QStringLiteral("The %1 in the settings does not decode to UTF-8 text (is Cipher/Key right?).")
                 .arg(QLatin1String(what)));
    return text;
}

fb::ConnectionParams connectionParams(const FirebirdServer &server, const QString &database, const QString &user,
                                      const QString &password)
{
    // Role and character set keep the defaults of fb::ConnectionParams, unlike openGroupDatabase,
    // which sets both.
    fb::ConnectionParams p;
    p.server = server.host;
    p.port = server.port;
    p.database = database;
    p.userName = user;
    p.password = password;
    return p;
}

// A database for the administrator's attachment while the users are set
// up: user management needs one, and the group database cannot be it, as
// its creator becomes its owner. Dropped again at the end.
class ScratchDatabase
{
public:
    ScratchDatabase(const FirebirdServer &server, const QString &name)
    {
        // The database is created at construction, so the object is attached for its whole life.
        // If creation throws, the constructor fails and the destructor never runs.
        m_connection.setParams(connectionParams(server, name, server.sysdbaUser, server.sysdbaPassword));
        m_connection.createDatabase();
    }
    ~ScratchDatabase()
    {
        // Errors are swallowed because this runs while createGroup unwinds, and a throw from a
        // destructor then would terminate the program.
        try {
            if (m_connection.isOpen())
                m_connection.dropDatabase();
        } catch (...) {
        }
    }
    fb::Connection &connection() { return m_connection; }

private:
    fb::Connection m_connection;
};

} // namespace

QString newGroupDatabaseName()
{
    // The result has 38 characters: the 8-4-4-4-12 hex groups inside braces, in upper case.
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

QString createGroup(const CreateGroupOptions &options)
{
    // Everything that can be checked without the server first.
    if (!QFileInfo(options.settingsFile).isFile())
        fail(QStringLiteral("No settings file %1.").arg(options.settingsFile));
    const AppSettings settings(options.settingsFile);
    // The name and password come from the settings as bytes and must decode to UTF-8 before they
    // can go into SQL.
    const QString groupUser = utf8Text(settings.groupDatabaseUserName(), "group database user name");
    const QString groupPassword = utf8Text(settings.groupDatabasePassword(), "group database password");
    if (!isPlainIdentifier(groupUser))
        fail(QStringLiteral("The group database user name must be a letter followed by up to 30 letters, "
                            "digits, _ or $."));
    // Both the configured administrator name and the literal SYSDBA are refused, in any letter
    // case. Otherwise the CREATE OR ALTER USER below would reset the administrator's password.
    if (groupUser.compare(options.server.sysdbaUser, Qt::CaseInsensitive) == 0
        || groupUser.compare(QLatin1String("SYSDBA"), Qt::CaseInsensitive) == 0)
        fail(QStringLiteral("The group database user must not be the server administrator."));
    if (groupPassword.isEmpty())
        fail(QStringLiteral("The group database password is empty."));
    if (options.logonUser.isEmpty())
        fail(QStringLiteral("The logon user name is empty."));
    if (options.logonPassword.isEmpty())
        fail(QStringLiteral("The logon password is empty."));
    if (options.groupServerConfig.isEmpty())
        fail(QStringLiteral("No group server config file given."));
    // A missing config is accepted because saveUser creates it; an existing one must load, since
    // load throws on a broken file.
    if (QFileInfo::exists(options.groupServerConfig))
        groupserver::Config::load(options.groupServerConfig); // refuse a broken file before changing anything
    if (options.server.host.isEmpty())
        fail(QStringLiteral("No Firebird server host given."));
    if (options.server.sysdbaPassword.isEmpty())
        fail(QStringLiteral("No password for the Firebird administrator given."));
    // Hashing happens before any server work, so a failure here leaves the server untouched.
    const QString passwordHash = groupserver::hashPassword(options.logonPassword);

    // A database name that is given is used as it stands.
    const QString name = options.databaseName.isEmpty() ? newGroupDatabaseName() : options.databaseName;
    // A fresh UUID in the file name keeps concurrent runs apart. The scratch database is dropped
    // when createGroup leaves, whether it succeeded or threw.
    ScratchDatabase scratch(options.server,
                            QStringLiteral("pellavin-admin-%1.fdb").arg(QUuid::createUuid().toString(QUuid::WithoutBraces)));
    fb::Connection &admin = scratch.connection();
    // For an existing user, OR ALTER resets the password to the one in the settings, which keeps
    // the two in step.
    admin.executeImmediate(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2 ACTIVE USING PLUGIN Srp")
                               .arg(groupUser, sqlString(groupPassword)));
    // Firebird 3 lets a user create databases only with this privilege; the
    // program never needs it, so it is taken back at once.
    const QString revoke = QStringLiteral("REVOKE CREATE DATABASE FROM USER %1").arg(groupUser);
    // The revoke statement is built before the grant, so the catch block below can reuse it.
    admin.executeImmediate(QStringLiteral("GRANT CREATE DATABASE TO USER %1").arg(groupUser));

    fb::Connection group;
    group.setParams(connectionParams(options.server, name, groupUser, groupPassword));
    // created guards the drop. If createDatabase fails, for example because the name is taken,
    // nothing is dropped, and an existing database is never touched.
    bool created = false;
    try {
        // Attaching as the group user makes that user the owner. The page size is 8192 and the
        // default character set is UTF8.
        group.createDatabase(8192, QStringLiteral("UTF8"));
        created = true;
        group.close();
        // The privilege is taken back right after the one database it was granted for exists.
        admin.executeImmediate(revoke);
        // The config is written last, so it changes only once the database exists and the
        // privilege is gone. If saveUser throws, the database is dropped again.
        groupserver::saveUser(options.groupServerConfig, {options.logonUser, passwordHash, name});
    } catch (...) {
        // Cleanup errors are swallowed so that the bare throw below rethrows the original failure.
        // The database must be reopened because it was closed after creation.
        try {
            if (created) {
                group.open();
                group.dropDatabase();
            }
        } catch (...) {
        }
        try {
            // The revoke runs even if it already succeeded before saveUser failed; a repeated
            // revoke, if it throws, is ignored.
            admin.executeImmediate(revoke);
        } catch (...) {
        }
        throw;
    }
    return name;
}

} // namespace admin

namespace admin {

namespace {


QStringList provisionOpen(fb::Connection &connection)
{
    fb::Transaction transaction(connection);
    SchemaProvisioner provisioner(connection, transaction);
    // The provisioner runs on the given connection in its own transaction and reports each object
    // it created or changed.
    provisioner.ProvisionSchema();
    return provisioner.changes();
}

} // namespace

QStringList provision(const QString &settingsFile, const QString &host, int port, const QString &database)
{
    fb::Connection connection;
    openGroupDatabase(connection, settingsFile, host, port, database);
    const QStringList changes = provisionOpen(connection);
    connection.close();
    return changes;
}

LoadDataResult loadData(const QString &settingsFile, const QString &host, int port, const QString &database,
                        const QString &dataFile, bool force)
{
    // The data file is read first, so a bad file throws before any database is attached.
    const dataload::DataFile file = dataload::readDataFile(dataFile);
    fb::Connection connection;
    openGroupDatabase(connection, settingsFile, host, port, database);
    LoadDataResult result;
    // Provisioning runs before loading so that the tables the rows go into exist.
    result.schemaChanges = provisionOpen(connection);
    result.sections = dataload::loadData(connection, file, force);
    connection.close();
    return result;
}

namespace {

QString activeSchemeName(fb::Connection &connection, fb::Transaction &transaction, int id)
{
    const QVariant name =
        connection.scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = :ID AND \"ACTIVE\" <> 0"),
                          {{QStringLiteral("ID"), id}}, &transaction);
    // A NULL result means no row matched, and an inactive scheme counts as missing.
    if (name.isNull())
        throw fees::FeeCopyError(QStringLiteral("No active scheme has the ID %1.").arg(id).toStdString());
    return name.toString();
}

// The ID of the active scheme named `name` (letter case aside), when a
// name is given; `id` otherwise.
int activeSchemeId(fb::Connection &connection, fb::Transaction &transaction, int id, const QString &name)
{
    // With no name, the ID is returned unchecked here; the caller then validates it through
    // activeSchemeName.
    if (name.isEmpty())
        return id;
    // The name is cut to 64 characters and cast to match the column, and both sides are
    // upper-cased. MIN(ID) picks the lowest ID when several active schemes share the name in
    // different cases. Over no rows MIN gives NULL, which is then reported as not found.
    const QVariant found = connection.scalar(
        QStringLiteral("SELECT MIN(ID) FROM SCHEME WHERE UPPER(NAME) = UPPER(CAST(:NAME AS VARCHAR(64) CHARACTER SET UTF8)) "
                       "AND \"ACTIVE\" <> 0"),
        {{QStringLiteral("NAME"), name.left(64)}}, &transaction);
    if (found.isNull())
        throw fees::FeeCopyError(QStringLiteral("No active scheme is named \"%1\".").arg(name).toStdString());
    return found.toInt();
}

// Applies and commits the plan when asked; otherwise writes nothing.
bool applyWhenAsked(fb::Transaction &transaction, fees::FeeCopyPlan &plan, bool apply)
{
    if (!apply) {
        // Without apply, the rollback discards whatever planning read or prepared in the
        // transaction.
        transaction.rollback();
        return false;
    }
    fees::applyFeeCopy(transaction, plan);
    transaction.commit();
    return true;
}

} // namespace

// Who the record of a copy or an undo names when the command line made it.
const QString AdminUserName = QStringLiteral("pellavin-admin");

CopyFeesResult copyFees(const CopyFeesOptions &options)
{
    // Only the exact YYYY-MM-DD form of a real day passes; day 30 of February, for instance, is
    // invalid.
    const QDate start = QDate::fromString(options.start, QStringLiteral("yyyy-MM-dd"));
    if (!start.isValid())
        throw fees::FeeCopyError(
            QStringLiteral("Invalid start date \"%1\": give a real date as YYYY-MM-DD.").arg(options.start).toStdString());
    // The C locale fixes "." as the decimal separator whatever the system locale is. An empty
    // result means the text is not a percentage.
    const auto percent = fees::parsePercentHundredths(options.percent, QLocale::c());
    if (!percent)
        throw fees::FeeCopyError("Invalid percentage.");

    fb::Connection connection;
    openGroupDatabase(connection, options.settingsFile, options.host, options.port, options.database);
    // Lookups, planning and applying all share this one transaction, so an applied copy commits as
    // a single unit.
    fb::Transaction transaction(connection, {fb::Isolation::ReadCommitted, false});
    transaction.start();

    CopyFeesResult result;
    // Names are resolved to IDs first; activeSchemeName then checks each ID, including one given
    // directly, and throws if it is not an active scheme.
    const int fromScheme = activeSchemeId(connection, transaction, options.fromScheme, options.fromSchemeName);
    const int toScheme = activeSchemeId(connection, transaction, options.toScheme, options.toSchemeName);
    result.fromName = activeSchemeName(connection, transaction, fromScheme);
    result.toName = activeSchemeName(connection, transaction, toScheme);
    // A specific product is accepted only if its TYPE is below 50. Its ITEM is returned for the
    // report.
    if (options.product != fees::FeeCopyRequest::AllProducts) {
        const QVariant item = connection.scalar(
            QStringLiteral("SELECT ITEM FROM PRODUCT WHERE ID = :ID AND \"TYPE\" < 50"),
            {{QStringLiteral("ID"), options.product}}, &transaction);
        if (item.isNull())
            throw fees::FeeCopyError(QStringLiteral("No product charged by scheme has the ID %1.")
                                         .arg(options.product)
                                         .toStdString());
        result.productItem = item.toString();
    }

    fees::FeeCopyRequest request;
    request.sourceSchemeId = fromScheme;
    request.targetSchemeId = toScheme;
    request.productId = options.product;
    request.start = start;
    request.percentHundredths = *percent;
    request.userName = AdminUserName;
    // The plan is worked out against today's date as well as the requested start.
    result.plan = fees::planFeeCopy(transaction, request, QDate::currentDate());
    result.applied = applyWhenAsked(transaction, result.plan, options.apply);
    connection.close();
    return result;
}

ImportFeesResult importFees(const CopyFeesOptions &options, const QString &file)
{
    const QDate start = QDate::fromString(options.start, QStringLiteral("yyyy-MM-dd"));
    if (!start.isValid())
        throw fees::FeeCopyError(
            QStringLiteral("Invalid start date \"%1\": give a real date as YYYY-MM-DD.").arg(options.start).toStdString());
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot read %1: %2").arg(file, in.errorString()).toStdString());
    // The whole file is read before the database is attached, so an unreadable file fails first.
    const QByteArray bytes = in.readAll();

    fb::Connection connection;
    openGroupDatabase(connection, options.settingsFile, options.host, options.port, options.database);
    fb::Transaction transaction(connection, {fb::Isolation::ReadCommitted, false});
    transaction.start();
    ImportFeesResult result;
    const int toScheme = activeSchemeId(connection, transaction, options.toScheme, options.toSchemeName);
    result.toName = activeSchemeName(connection, transaction, toScheme);
    fees::FeeCopyRequest request;
    request.targetSchemeId = toScheme;
    request.start = start;
    request.sourceFile = QFileInfo(file).fileName();
    request.userName = AdminUserName;
    result.import = fees::planFeeImport(transaction, bytes, request, QDate::currentDate());
    // Even with apply set, a file with any error is rolled back. The plan and the errors are still
    // returned for the report.
    result.applied = applyWhenAsked(transaction, result.import.plan, options.apply && result.import.errors.empty());
    connection.close();
    return result;
}

std::vector<fees::FeeBatch> listFeeCopies(const CopyFeesOptions &options)
{
    fb::Connection connection;
    openGroupDatabase(connection, options.settingsFile, options.host, options.port, options.database);
    std::vector<fees::FeeBatch> batches;
    {
        // The inner block ends the transaction object's life before the connection closes.
        fb::Transaction transaction(connection, {fb::Isolation::ReadCommitted, false});
        transaction.start();
        batches = fees::listFeeBatches(transaction);
        transaction.commit();
    }
    connection.close();
    return batches;
}

fees::FeeBatch undoFeeCopy(const CopyFeesOptions &options, int batchId)
{
    fb::Connection connection;
    openGroupDatabase(connection, options.settingsFile, options.host, options.port, options.database);
    fees::FeeBatch batch;
    {
        fb::Transaction transaction(connection, {fb::Isolation::ReadCommitted, false});
        transaction.start();
        // A non-empty refusal ends the command before any undo runs.
        if (const QString refusal = fees::undoRefusal(transaction, batchId); !refusal.isEmpty())
            throw fees::FeeCopyError(refusal.toStdString());
        // The batch is found by ID in the recorded list. If the ID is not listed, a
        // default-constructed FeeBatch is returned.
        for (const fees::FeeBatch &b : fees::listFeeBatches(transaction))
            if (b.id == batchId)
                batch = b;
        if (options.apply) {
            fees::undoFeeCopy(transaction, batchId, AdminUserName);
            transaction.commit();
        } else {
            // A dry run only checks that the undo is possible, then discards the transaction.
            transaction.rollback();
        }
    }
    connection.close();
    return batch;
}

screens::ImportResult importScreen(const QString &settingsFile, const QString &host, int port,
                                   const QString &database, const QString &file)
{
    // The file is read and checked before the database is attached.
    const screens::ImportFile parsed = screens::readImportFile(file);
    fb::Connection connection;
    openGroupDatabase(connection, settingsFile, host, port, database);
    // The import decides its own transaction and screen name. The result reports what was written.
    const screens::ImportResult result = screens::importScreen(connection, parsed);
    connection.close();
    return result;
}

void exportScreen(const QString &settingsFile, const QString &host, int port, const QString &database, int id,
                  const QString &file)
{
    fb::Connection connection;
    openGroupDatabase(connection, settingsFile, host, port, database);
    screens::exportScreenToFile(connection, id, file);
}

void openGroupDatabase(fb::Connection &connection, const QString &settingsFile, const QString &host, int port,
                       const QString &database)
{
    const AppSettings settings(settingsFile);
    fb::ConnectionParams &params = connection.params();
    params.server = host;
    params.port = port;
    params.database = database;
    // Unlike createGroup, these bytes are decoded without the UTF-8 round-trip check.
    params.userName = QString::fromUtf8(settings.groupDatabaseUserName());
    params.password = QString::fromUtf8(settings.groupDatabasePassword());
    // The RDB$CONNECTION role and UNICODE_FSS character set are set here as the program's own
    // attachment would have them.
    params.roleName = QStringLiteral("RDB$CONNECTION");
    params.characterSet = QStringLiteral("UNICODE_FSS");
    connection.open();
    // The password is cleared once attached, so it stays in the connection's parameters only for
    // the open.
    params.password.clear();
    // The fee history names the tool, as it names a user of the program.
    fees::SetLogonUser(connection, AdminUserName);
}

} // namespace admin
