/*
 * Checks the admin tool end to end against the test server, first through admin::createGroup
 * called in process, then by running the built executable with QProcess. The CreateGroup fixture
 * gives each test its own group user name, a settings file with enciphered credentials, and a
 * group server config, all in a temporary folder. createGroup records every new database name so
 * that TearDown can drop it, and TearDown also drops the group user. Command-line tests pass
 * secrets on standard input or through the environment, read exit code, stdout and stderr from
 * AdminRun, and confirm the effects by connecting as the group user.
 */
#include "TestDatabase.h"

#include "admin/Admin.h"
#include "db/Cypher.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "groupserver/GroupServerConfig.h"
#include "groupserver/PasswordHash.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using testing_support::TestDatabase;
using testing_support::TestServer;

namespace {

// The cipher key the fixture writes to the settings file and encodes the group credentials with;
// EncipherAndHashPassword decodes the tool's output with this same value.
constexpr uint16_t Key = 40517;
// Group database names are braced upper-case GUIDs in 8-4-4-4-12 hex groups.
const QRegularExpression GuidName(
    QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));

// Returns the permission bits of a file, or 0 when stat fails. For example, a file readable and
// writable by its owner only gives 0600.
unsigned mode(const QString &file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Looks straight into the server's data folder, so it tells whether a database file exists without
// attaching to it.
bool databaseExists(const QString &name)
{
    return QFile::exists(TestServer::get().dataFolder + QLatin1Char('/') + name);
}

class CreateGroup : public ::testing::Test
{
public:
    // Each test gets fresh files in its own temporary folder, so no settings or config carry over
    // from one test to the next.
    void SetUp() override
    {
        // Every file path below lies in m_dir, so nothing can be set up without it.
        ASSERT_TRUE(m_dir.isValid());
        // Tests run in parallel processes on one server: a user of our own.
        static int counter = 0;
        // The pid plus a static counter keeps names distinct across processes and across tests in
        // one process; for example, pid 812 in the second test gives GRPT812X2. Only letters and
        // digits are used, because TearDown pastes the name into DROP USER unquoted.
        m_groupUser = QStringLiteral("GRPT%1X%2").arg(getpid()).arg(++counter);
        // A quote, a space and a non-ASCII letter, so the password has to survive the cipher,
        // UTF-8 and the server's login unchanged.
        m_groupPassword = QStringLiteral("pa'ss w\u00F6rd");
        m_settingsFile = m_dir.filePath(QStringLiteral("pellavin.ini"));
        m_configFile = m_dir.filePath(QStringLiteral("groupserver.ini"));
        // Settings always start valid; tests that need a bad case overwrite them.
        writeSettings(m_groupUser, m_groupPassword);
    }

    void TearDown() override
    {
        // Names are recorded even where creation was expected to fail, so only those whose files
        // exist are dropped.
        for (const QString &name : m_databases) {
            if (!databaseExists(name))
                continue;
            try {
                fb::Connection connection;
                // Attaches with the server's administrator credentials, which can drop any group
                // database whatever its owner.
                connection.setParams(TestServer::get().params(name));
                connection.open();
                connection.dropDatabase();
            } catch (const std::exception &e) {
                ADD_FAILURE() << "could not drop " << name.toStdString() << ": " << e.what();
            }
        }
        try {
            // A throwaway TestDatabase supplies an administrator attachment to run DROP USER on;
            // it drops its own database when it goes out of scope.
            TestDatabase admin(QStringLiteral("dropuser"));
            admin.connection().executeImmediate(QStringLiteral("DROP USER ") + m_groupUser);
        } catch (const fb::Error &) {
            // never created
        }
    }

    // Rewrites the settings file with the user name and password each passed through
    // cypher::CypherEncode under Key. withKey false leaves out Cipher/Key, for the case where such
    // settings must be refused.
    void writeSettings(const QString &user, const QString &password, bool withKey = true)
    {
        // Removed first so that values from an earlier call cannot linger in the INI file.
        QFile::remove(m_settingsFile);
        QSettings settings(m_settingsFile, QSettings::IniFormat);
        if (withKey)
            settings.setValue(QStringLiteral("Cipher/Key"), Key);
        settings.setValue(QStringLiteral("GroupDatabase/UserName"), cypher::CypherEncode(user.toUtf8(), Key));
        settings.setValue(QStringLiteral("GroupDatabase/Password"), cypher::CypherEncode(password.toUtf8(), Key));
        // Flushed before the tool reads the file, which command-line tests do from another
        // process.
        settings.sync();
    }

    // Points the tool at the fixture's two files and at the test server, with the server's user as
    // administrator. Tests change fields of the result afterwards to build failure cases.
    admin::CreateGroupOptions options(const QString &logonUser, const QString &logonPassword) const
    {
        const TestServer &server = TestServer::get();
        admin::CreateGroupOptions o;
        o.settingsFile = m_settingsFile;
        o.groupServerConfig = m_configFile;
        o.logonUser = logonUser;
        o.logonPassword = logonPassword.toUtf8();
        o.server.host = server.host;
        o.server.port = server.port;
        o.server.sysdbaUser = server.user;
        o.server.sysdbaPassword = server.password;
        return o;
    }

    // Records the name only after a success. Tests that expect failure push their chosen name
    // themselves, so that a stray database still gets dropped.
    QString createGroup(const admin::CreateGroupOptions &o)
    {
        const QString name = admin::createGroup(o);
        m_databases.push_back(name);
        return name;
    }

    // Login as the group user rather than the administrator. The password is an argument because
    // tests try both the old and the changed one.
    fb::ConnectionParams groupParams(const QString &database, const QString &password) const
    {
        fb::ConnectionParams p = TestServer::get().params(database);
        p.userName = m_groupUser;
        p.password = password;
        return p;
    }

    QTemporaryDir m_dir;
    QString m_groupUser;
    QString m_groupPassword;
    QString m_settingsFile;
    QString m_configFile;
    // Names for TearDown to drop; a name that was never created is skipped by the exists check
    // there.
    std::vector<QString> m_databases;
};

TEST_F(CreateGroup, TheGroupUserOwnsANewDatabaseAndTheLogonUserFindsIt)
{
    // The logon name has a space and the password a non-ASCII letter, and both must come through
    // to the group server config unchanged.
    const QString name = createGroup(options(QStringLiteral("Praxis Nord"), QStringLiteral("logon p\u00E4ss")));
    EXPECT_TRUE(GuidName.match(name).hasMatch()) << name.toStdString();
    EXPECT_TRUE(databaseExists(name));

    fb::Connection group;
    group.setParams(groupParams(name, m_groupPassword));
    ASSERT_NO_THROW(group.open());
    // The group user, not the administrator, must own the new database.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT TRIM(MON$OWNER) FROM MON$DATABASE")).toString(), m_groupUser.toUpper());
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT TRIM(RDB$CHARACTER_SET_NAME) FROM RDB$DATABASE")).toString(),
              QStringLiteral("UTF8"));
    // What the program does to a new group database.
    ASSERT_NO_THROW({
        group.executeImmediate(QStringLiteral("CREATE TABLE SCHEMES (ID INTEGER NOT NULL PRIMARY KEY, "
                                              "NAME VARCHAR(40) NOT NULL)"));
        group.executeImmediate(QStringLiteral("CREATE GENERATOR GEN_SCHEMES"));
        group.executeImmediate(QStringLiteral("CREATE TRIGGER SCHEMES_BI FOR SCHEMES BEFORE INSERT AS BEGIN "
                                              "IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID(GEN_SCHEMES, 1); END"));
        group.executeImmediate(QStringLiteral("CREATE INDEX SCHEMES_NAME ON SCHEMES (NAME)"));
        group.execute(QStringLiteral("INSERT INTO SCHEMES (NAME) VALUES (:NAME)"),
                      {{QStringLiteral("NAME"), QStringLiteral("Kasse \u00C6")}});
        group.execute(QStringLiteral("INSERT INTO SCHEMES (NAME) VALUES (:NAME)"),
                      {{QStringLiteral("NAME"), QStringLiteral("Privat")}});
        group.execute(QStringLiteral("UPDATE SCHEMES SET NAME = 'Kasse' WHERE ID = 1"));
        group.execute(QStringLiteral("DELETE FROM SCHEMES WHERE ID = 2"));
    });
    // Only row 1, renamed, is left after the update and the delete, showing that the group user
    // can run DDL, the generator, the trigger and DML.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT LIST(ID || ':' || NAME) FROM SCHEMES")).toString(),
              QStringLiteral("1:Kasse"));
    group.close();

    // Creating databases was allowed only while the group was set up.
    fb::Connection another;
    // A name in the data folder no test uses. If creation unexpectedly succeeds, it is dropped
    // again at once before the failure is reported.
    another.setParams(groupParams(QStringLiteral("pellavin-test-%1.fdb").arg(m_groupUser), m_groupPassword));
    try {
        another.createDatabase();
        another.dropDatabase();
        ADD_FAILURE() << "the group user can still create databases";
    } catch (const fb::Error &) {
    }

    // The config must map the logon user to the new database with a hash of the logon password.
    const groupserver::Config config = groupserver::Config::load(m_configFile);
    const groupserver::LogonUser *user = config.findUser(QStringLiteral("Praxis Nord"));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->database, name);
    EXPECT_TRUE(groupserver::verifyPassword(QStringLiteral("logon p\u00E4ss").toUtf8(), user->passwordHash));
    // A near miss, a plain a in place of ä, must not verify.
    EXPECT_FALSE(groupserver::verifyPassword("logon pass", user->passwordHash));
    // The config holds password hashes, so it must be readable and writable by its owner only.
    EXPECT_EQ(mode(m_configFile), 0600u);
}

TEST_F(CreateGroup, KeepsTheGroupUsersPasswordInStepAndCollectsLogonUsers)
{
    // Between the two groups the settings get a new password; the second createGroup must set the
    // group user's password on the server to it.
    const QString first = createGroup(options(QStringLiteral("Nord"), QStringLiteral("one")));
    writeSettings(m_groupUser, QStringLiteral("changed"));
    const QString second = createGroup(options(QStringLiteral("S\u00FCd"), QStringLiteral("two")));
    // Each call makes a new database, not a reuse of the first.
    EXPECT_NE(first, second);

    for (const QString &name : {first, second}) {
        SCOPED_TRACE(name.toStdString());
        fb::Connection current;
        // Both databases, including the one made before the change, accept the new password.
        current.setParams(groupParams(name, QStringLiteral("changed")));
        EXPECT_NO_THROW(current.open());
        fb::Connection old;
        old.setParams(groupParams(name, m_groupPassword));
        try {
            old.open();
            ADD_FAILURE() << "the old password still works";
        } catch (const fb::Error &e) {
            // Must be LoginRejected, so that a network or missing-database error cannot pass as a
            // refused password.
            EXPECT_EQ(e.errorCode(), fb::codes::LoginRejected) << e.what();
        }
    }

    // The same logon user again moves to the new group.
    const QString third = createGroup(options(QStringLiteral("Nord"), QStringLiteral("three")));
    const groupserver::Config config = groupserver::Config::load(m_configFile);
    // Two entries, not three: Nord is replaced rather than added a second time.
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.findUser(QStringLiteral("Nord"))->database, third);
    EXPECT_TRUE(groupserver::verifyPassword("three", config.findUser(QStringLiteral("Nord"))->passwordHash));
    EXPECT_EQ(config.findUser(QStringLiteral("S\u00FCd"))->database, second);
}

TEST_F(CreateGroup, FailuresLeaveNoConfigBehind)
{
    struct Case
    {
        const char *what;
        std::function<void(CreateGroup &, admin::CreateGroupOptions &)> change;
        intptr_t firebirdCode; // 0: refused before the server is asked
    };
    // The first five cases are refused by the tool before the server is asked and throw
    // std::runtime_error; the last two reach the server and throw fb::Error with the given code.
    // GRP-X has a hyphen, so it is not an identifier, and the administrator's name is given in
    // lower case.
    const Case cases[] = {
        {"group user not an identifier",
         [](CreateGroup &t, auto &) { t.writeSettings(QStringLiteral("GRP-X"), QStringLiteral("pw")); }, 0},
        {"group user is the administrator",
         [](CreateGroup &t, auto &) { t.writeSettings(QStringLiteral("sysdba"), QStringLiteral("pw")); }, 0},
        {"settings without a cipher key",
         [](CreateGroup &t, auto &) { t.writeSettings(t.m_groupUser, t.m_groupPassword, false); }, 0},
        {"no settings file", [](CreateGroup &t, auto &o) { o.settingsFile += QStringLiteral(".missing"); }, 0},
        {"empty logon password", [](CreateGroup &, auto &o) { o.logonPassword.clear(); }, 0},
        {"wrong administrator password",
         [](CreateGroup &, auto &o) { o.server.sysdbaPassword = QStringLiteral("wrong"); }, fb::codes::LoginRejected},
        {"nothing listening", [](CreateGroup &, auto &o) { o.server.port = 1; }, fb::codes::NetworkError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten before each case because the first three cases overwrite the settings.
        writeSettings(m_groupUser, m_groupPassword);
        admin::CreateGroupOptions o = options(QStringLiteral("demo"), QStringLiteral("pw"));
        c.change(*this, o);
        try {
            // Goes through the fixture's createGroup so that an unexpected success is still
            // dropped in TearDown.
            createGroup(o);
            ADD_FAILURE() << "created a group";
        } catch (const fb::Error &e) {
            // A refusal by the server must carry the expected Firebird code.
            EXPECT_EQ(e.errorCode(), c.firebirdCode) << e.what();
        } catch (const std::runtime_error &e) {
            // A refusal by the tool counts only for cases marked 0, and it must say why.
            EXPECT_EQ(c.firebirdCode, 0) << e.what();
            EXPECT_STRNE(e.what(), "");
        }
        // Every case, whether it failed early or at the server, must leave no config file at all.
        EXPECT_FALSE(QFile::exists(m_configFile));
    }
}

TEST_F(CreateGroup, ABrokenConfigIsRefusedBeforeAnythingIsCreated)
{
    // A config the tool must refuse as a whole: the one entry's password hash is the word plain.
    const QByteArray broken = "[Users]\nsize=1\n1\\Name=demo\n1\\PasswordHash=plain\n1\\Database={A}\n";
    {
        QFile file(m_configFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    admin::CreateGroupOptions o = options(QStringLiteral("demo"), QStringLiteral("pw"));
    // The name is chosen in advance so the test can check that no such database appeared, and
    // recorded so TearDown drops one if it did.
    o.databaseName = admin::newGroupDatabaseName();
    m_databases.push_back(o.databaseName);
    // Called directly, as the fixture's createGroup would only record the name after a success.
    EXPECT_THROW(admin::createGroup(o), std::runtime_error);
    EXPECT_FALSE(databaseExists(o.databaseName));
    QFile file(m_configFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The broken file must be left byte for byte as it was.
    EXPECT_EQ(file.readAll(), broken);
}

TEST_F(CreateGroup, AConfigThatCannotBeWrittenTakesTheNewDatabaseBack)
{
    admin::CreateGroupOptions o = options(QStringLiteral("demo"), QStringLiteral("pw"));
    // A config path inside a folder that does not exist, so writing the config fails; the database
    // the tool made must then be dropped again.
    o.groupServerConfig = m_dir.filePath(QStringLiteral("no-such-folder/groupserver.ini"));
    o.databaseName = admin::newGroupDatabaseName();
    m_databases.push_back(o.databaseName);
    EXPECT_THROW(admin::createGroup(o), std::runtime_error);
    EXPECT_FALSE(databaseExists(o.databaseName));
}

TEST_F(CreateGroup, AnExistingDatabaseIsNeverTouched)
{
    const QString existing = createGroup(options(QStringLiteral("first"), QStringLiteral("pw")));
    {
        fb::Connection group;
        group.setParams(groupParams(existing, m_groupPassword));
        group.open();
        // A marker table: if it is still there afterwards, the database was not recreated.
        group.executeImmediate(QStringLiteral("CREATE TABLE KEEP_ME (ID INTEGER)"));
    }
    admin::CreateGroupOptions o = options(QStringLiteral("second"), QStringLiteral("pw"));
    // The second group asks for the first group's database by name.
    o.databaseName = existing;
    // Expects a server error rather than a refusal by the tool.
    EXPECT_THROW(admin::createGroup(o), fb::Error);

    fb::Connection group;
    group.setParams(groupParams(existing, m_groupPassword));
    group.open();
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'KEEP_ME'")).toInt(), 1);
    // The failed call must not have added the second logon user to the config.
    EXPECT_EQ(groupserver::Config::load(m_configFile).findUser(QStringLiteral("second")), nullptr);
}

// The command line, as the demo script and an administrator use it.
struct AdminRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built admin executable with the given arguments and writes input to its stdin. exitCode
// stays -1 if the process does not start, runs past two minutes, or crashes, so any check of the
// exit code reports it.
AdminRun runAdmin(const QStringList &arguments, const QByteArray &input = {},
             const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PELLAVIN_ADMIN_EXE), arguments);
    AdminRun run;
    if (!process.waitForStarted())
        return run;
    // All input is written and then stdin is closed, so the tool sees end of file after the last
    // line.
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(120000))
        return run;
    // A crash counts as -1 rather than whatever exit code QProcess reports for it.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

// The admin tool's environment pointing at the test server.
QProcessEnvironment testServerEnvironment()
{
    const TestServer &server = TestServer::get();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PELLAVIN_FB_HOST"), server.host);
    environment.insert(QStringLiteral("PELLAVIN_FB_PORT"), QString::number(server.port));
    return environment;
}

TEST_F(CreateGroup, CommandLineTakesSecretsFromStdinAndTheEnvironment)
{
    const TestServer &server = TestServer::get();
    QProcessEnvironment environment = testServerEnvironment();
    environment.insert(QStringLiteral("PELLAVIN_FB_USER"), server.user);
    // The password is removed so the tool can get it only through --sysdba-password-env, which
    // names TOOLS_TEST_SYSDBA.
    environment.remove(QStringLiteral("PELLAVIN_FB_PASSWORD"));
    environment.insert(QStringLiteral("TOOLS_TEST_SYSDBA"), server.password);

    const QStringList arguments = {QStringLiteral("create-group"), QStringLiteral("--settings"), m_settingsFile,
                                   QStringLiteral("--groupserver-config"), m_configFile,
                                   QStringLiteral("--logon-user"), QStringLiteral("demo"),
                                   QStringLiteral("--logon-password-stdin"),
                                   QStringLiteral("--sysdba-password-env"), QStringLiteral("TOOLS_TEST_SYSDBA")};
    // The logon password arrives on stdin with its newline.
    const AdminRun run = runAdmin(arguments, "demo pass\n", environment);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // chopped(1) drops the final newline; the next check confirms that stdout is exactly the name
    // and one newline.
    const QString name = QString::fromUtf8(run.out).chopped(1);
    m_databases.push_back(name);
    EXPECT_EQ(run.out, name.toUtf8() + '\n');
    EXPECT_TRUE(GuidName.match(name).hasMatch()) << run.out.toStdString();
    EXPECT_TRUE(databaseExists(name));
    const groupserver::Config config = groupserver::Config::load(m_configFile);
    ASSERT_NE(config.findUser(QStringLiteral("demo")), nullptr);
    EXPECT_EQ(config.findUser(QStringLiteral("demo"))->database, name);
    EXPECT_TRUE(groupserver::verifyPassword("demo pass", config.findUser(QStringLiteral("demo"))->passwordHash));

    // Without the administrator's password: the server's refusal, and a failing status.
    environment.insert(QStringLiteral("TOOLS_TEST_SYSDBA"), QStringLiteral("wrong"));
    const AdminRun refused = runAdmin(arguments, "demo pass\n", environment);
    // Exit 1 is a failure while running, as against 2 for the usage errors in AdminCommandLine.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    // The server's refusal text reaches stderr, and stdout stays empty.
    EXPECT_TRUE(refused.err.contains("user name and password")) << refused.err.toStdString();
}

TEST_F(CreateGroup, ProvisionBringsTheGroupDatabaseToTheSchemaFromTheCommandLine)
{
    const QString name = createGroup(options(QStringLiteral("demo"), QStringLiteral("pw")));
    const QProcessEnvironment environment = testServerEnvironment();
    const QStringList arguments = {QStringLiteral("provision"), QStringLiteral("--settings"), m_settingsFile,
                                   QStringLiteral("--database"), name};
    // The first run creates the tables.
    const AdminRun first = runAdmin(arguments, "", environment);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("created table SCHEME\n")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("seeded TCS_ITEM\n")) << first.out.toStdString();
    // The second run finds nothing to do, so provisioning can be repeated safely on the same
    // database.
    const AdminRun second = runAdmin(arguments, "", environment);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(second.out, QByteArray("up to date: nothing to create or change\n"));

    // The tables belong to the group user, who can use them at once.
    fb::Connection group;
    group.setParams(groupParams(name, m_groupPassword));
    group.open();
    // The group user can write to the tables at once, without any grants being run here.
    group.execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (1, 'Denplan')"));
    // TCS already holds two rows, so provisioning seeds data as well as creating tables.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT COUNT(*) FROM TCS")).toInt(), 2);

    // A name with no database behind it must fail with exit 1 and be named in the message.
    const AdminRun missing = runAdmin({QStringLiteral("provision"), QStringLiteral("--settings"), m_settingsFile,
                                       QStringLiteral("--database"), QStringLiteral("{NO-SUCH-GROUP}")},
                                      "", environment);
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.err.contains("NO-SUCH-GROUP")) << missing.err.toStdString();
}

TEST_F(CreateGroup, LoadDataProvisionsAndAddsTheDemoGroupOnceFromTheCommandLine)
{
    const QString name = createGroup(options(QStringLiteral("demo"), QStringLiteral("pw")));
    const QProcessEnvironment environment = testServerEnvironment();
    const QStringList arguments = {QStringLiteral("load-data"), QStringLiteral("--settings"), m_settingsFile,
                                   QStringLiteral("--database"), name, QStringLiteral("--file"),
                                   QStringLiteral(PELLAVIN_DEMO_DATA)};
    // The first run both provisions and loads; the row counts are those of the demo data file.
    const AdminRun first = runAdmin(arguments, "", environment);
    ASSERT_EQ(first.exitCode, 0) << first.err.toStdString();
    EXPECT_TRUE(first.out.contains("created table SCHEME\n")) << first.out.toStdString();
    EXPECT_TRUE(first.out.contains("SCHEME: added 12 rows\nAPP_RSN: added 25 rows\n")) << first.out.toStdString();
    EXPECT_TRUE(first.out.endsWith("added 2294 rows from " PELLAVIN_DEMO_DATA "\n")) << first.out.toStdString();

    const AdminRun second = runAdmin(arguments, "", environment);
    ASSERT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_TRUE(second.out.startsWith("up to date: nothing to create or change\n")) << second.out.toStdString();
    // On the second run each table that already has rows is skipped, as --force is not given.
    EXPECT_TRUE(second.out.contains("SCHEME: skipped, the table already has 12 rows\n")) << second.out.toStdString();
    EXPECT_TRUE(second.out.endsWith("nothing added: every table of the file already had rows (--force adds them anyway)\n"))
        << second.out.toStdString();

    // The group user owns what was loaded.
    fb::Connection group;
    group.setParams(groupParams(name, m_groupPassword));
    group.open();
    // The loaded rows are visible to the group user.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_CATEGORY")).toInt(), 20);

    // A loaded fee scale exported as CSV: a header and one line a fee.
    const int scheme = group.scalar(QStringLiteral("SELECT FIRST 1 SCHEME_ID FROM PRODUCT_PRICE GROUP BY SCHEME_ID "
                                                   "ORDER BY COUNT(*) DESC, SCHEME_ID")).toInt();
    const int fees = group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = :S"),
                                  {{QStringLiteral("S"), scheme}}).toInt();
    // The scheme with the most fees, lowest ID on a tie, so the export below cannot be empty.
    ASSERT_GT(fees, 0);
    const QString csv = m_dir.filePath(QStringLiteral("fees.csv"));
    const AdminRun exported = runAdmin({QStringLiteral("export-fees"), QStringLiteral("--settings"), m_settingsFile,
                                        QStringLiteral("--database"), name, QStringLiteral("--scheme"),
                                        QString::number(scheme), csv},
                                       "", environment);
    ASSERT_EQ(exported.exitCode, 0) << exported.err.toStdString();
    QFile exportedFile(csv);
    ASSERT_TRUE(exportedFile.open(QIODevice::ReadOnly));
    const QByteArray content = exportedFile.readAll();
    EXPECT_TRUE(content.startsWith("Item,Description,Start,End,PRICE,")) << content.left(80).toStdString();
    // Lines end in CRLF: one header line plus one line per fee of the scheme.
    EXPECT_EQ(content.count("\r\n"), fees + 1);

    // The file imported onto another scheme from tomorrow: planned, written
    // with --yes as a recorded copy, undone like one.
    const int target = group.scalar(QStringLiteral("SELECT FIRST 1 ID FROM SCHEME WHERE \"ACTIVE\" <> 0 AND ID <> :S "
                                                   "ORDER BY ID"),
                                    {{QStringLiteral("S"), scheme}}).toInt();
    // Tomorrow, because copy-fees refuses start dates before today.
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // The scheme by its name, in another letter case.
    const QString targetName = group.scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = :S"),
                                            {{QStringLiteral("S"), target}}).toString().toLower();
    // Without --yes the import only plans, so FEE_BATCH stays empty.
    QStringList importArguments{QStringLiteral("import-fees"), QStringLiteral("--settings"), m_settingsFile,
                                QStringLiteral("--database"), name, QStringLiteral("--scheme"), targetName,
                                QStringLiteral("--start"), tomorrow, csv};
    const AdminRun planned = runAdmin(importArguments, "", environment);
    ASSERT_EQ(planned.exitCode, 0) << planned.err.toStdString();
    EXPECT_TRUE(planned.out.contains("nothing written")) << planned.out.toStdString();
    const QVariant batchesBefore = group.scalar(QStringLiteral("SELECT COUNT(*) FROM FEE_BATCH"));
    EXPECT_EQ(batchesBefore.toInt(), 0);
    // --yes goes in just before the file name, which must stay last because importArguments.last()
    // is replaced further down.
    importArguments.insert(importArguments.size() - 1, QStringLiteral("--yes"));
    const AdminRun imported = runAdmin(importArguments, "", environment);
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // The highest batch ID is this import's, and the output must name it.
    const int batch = group.scalar(QStringLiteral("SELECT MAX(ID) FROM FEE_BATCH")).toInt();
    EXPECT_TRUE(imported.out.contains(QStringLiteral("recorded as fee copy %1").arg(batch).toUtf8()))
        << imported.out.toStdString();
    const AdminRun listed = runAdmin({QStringLiteral("copy-fees"), QStringLiteral("--settings"), m_settingsFile,
                                      QStringLiteral("--database"), name, QStringLiteral("--list-batches")},
                                     "", environment);
    // The recorded copy shows the file's name in the listing.
    EXPECT_TRUE(listed.out.contains("file fees.csv onto")) << listed.out.toStdString();
    const AdminRun undone = runAdmin({QStringLiteral("copy-fees"), QStringLiteral("--settings"), m_settingsFile,
                                      QStringLiteral("--database"), name, QStringLiteral("--undo"),
                                      QString::number(batch), QStringLiteral("--yes")},
                                     "", environment);
    // The import is undone like any recorded fee copy.
    EXPECT_EQ(undone.exitCode, 0) << undone.err.toStdString();

    const QString badCsv = m_dir.filePath(QStringLiteral("bad.csv"));
    {
        QFile file(badCsv);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.left(content.indexOf("\r\n") + 2) + "NO-SUCH-ITEM,x,2026-01-01,,1,,,,,,,,,,\r\n");
    }
    importArguments.last() = badCsv;
    const AdminRun faults = runAdmin(importArguments, "", environment);
    EXPECT_EQ(faults.exitCode, 1);
    EXPECT_TRUE(faults.err.contains("bad.csv: line 2: No product has the item \"NO-SUCH-ITEM\".")) << faults.err.toStdString();
    // Still one batch: the failed import recorded nothing.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT COUNT(*) FROM FEE_BATCH")).toInt(), 1);

    const QString faulty = m_dir.filePath(QStringLiteral("faulty.json"));
    {
        QFile file(faulty);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A column PRODUCT_CATEGORY lacks. The table already has rows, so --force is needed for
        // the file to be tried at all rather than skipped.
        file.write(R"({"sections": [{"table": "PRODUCT_CATEGORY", "rows": [{"NAME": "Implants", "COLOUR": 3}]}]})");
    }
    QStringList forced = arguments;
    forced.replace(forced.indexOf(QStringLiteral(PELLAVIN_DEMO_DATA)), faulty);
    forced << QStringLiteral("--force");
    const AdminRun refused = runAdmin(forced, "", environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty()) << refused.out.toStdString();
    EXPECT_TRUE(refused.err.contains("unknown column \"COLOUR\" of table PRODUCT_CATEGORY")) << refused.err.toStdString();
    // Still 20 categories: nothing from the faulty file was written.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_CATEGORY")).toInt(), 20);
}

TEST(AdminCommandLine, EncipherAndHashPassword)
{
    const QString value = QStringLiteral("GRP \u00C6 x=1");
    // The value comes from the command line with an explicit key; decoding the output with the
    // same key must give it back.
    const AdminRun fromArgument = runAdmin({QStringLiteral("encipher"), QStringLiteral("--key"), QString::number(Key), value});
    ASSERT_EQ(fromArgument.exitCode, 0) << fromArgument.err.toStdString();
    EXPECT_EQ(cypher::CypherDecode(QString::fromUtf8(fromArgument.out.trimmed()), Key), value.toUtf8());

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString settingsFile = dir.filePath(QStringLiteral("pellavin.ini"));
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        // A key of the test's own in the settings, different from Key, so the tool must take it
        // from the file.
        settings.setValue(QStringLiteral("Cipher/Key"), 777);
    }
    // The value comes from stdin and the key from the settings file.
    const AdminRun fromStdin = runAdmin({QStringLiteral("encipher"), QStringLiteral("--settings"), settingsFile},
                                   value.toUtf8() + "\n");
    ASSERT_EQ(fromStdin.exitCode, 0) << fromStdin.err.toStdString();
    EXPECT_EQ(cypher::CypherDecode(QString::fromUtf8(fromStdin.out.trimmed()), 777), value.toUtf8());

    // The spaces around the password are kept, and only the newline is stripped, so the trimmed
    // form must not verify.
    const AdminRun hash = runAdmin({QStringLiteral("hash-password")}, " pass word \n");
    ASSERT_EQ(hash.exitCode, 0) << hash.err.toStdString();
    EXPECT_TRUE(groupserver::verifyPassword(" pass word ", QString::fromUtf8(hash.out.trimmed())));
    EXPECT_FALSE(groupserver::verifyPassword("pass word", QString::fromUtf8(hash.out.trimmed())));

    // An empty password is refused with exit 1.
    EXPECT_EQ(runAdmin({QStringLiteral("hash-password")}, "\n").exitCode, 1);
}

TEST(AdminCommandLine, UsageErrors)
{
    // Each case is misuse: exit 2, nothing on stdout, usage text on stderr. 65536 is one more than
    // a uint16_t such as Key can hold, and hash-password refuses a password given as an argument.
    const std::pair<const char *, QStringList> cases[] = {
        {"no command", {}},
        {"unknown command", {QStringLiteral("decipher"), QStringLiteral("x")}},
        {"key and settings", {QStringLiteral("encipher"), QStringLiteral("--key"), QStringLiteral("1"),
                              QStringLiteral("--settings"), QStringLiteral("x.ini"), QStringLiteral("v")}},
        {"key out of range", {QStringLiteral("encipher"), QStringLiteral("--key"), QStringLiteral("65536"), QStringLiteral("v")}},
        {"create-group without settings", {QStringLiteral("create-group"), QStringLiteral("--groupserver-config"),
                                           QStringLiteral("g.ini"), QStringLiteral("--logon-user"), QStringLiteral("u")}},
        {"a password as an argument", {QStringLiteral("hash-password"), QStringLiteral("secret")}},
        {"load-data without a file", {QStringLiteral("load-data"), QStringLiteral("--settings"), QStringLiteral("x.ini"),
                                      QStringLiteral("--database"), QStringLiteral("{A}")}},
    };
    for (const auto &[what, arguments] : cases) {
        SCOPED_TRACE(what);
        const AdminRun run = runAdmin(arguments);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(run.err.contains("usage:")) << run.err.toStdString();
    }
    // --help prints the usage to stdout and exits 0.
    const AdminRun help = runAdmin({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("create-group"));
}

} // namespace

TEST_F(CreateGroup, CopyFeesPrintsThePlanAndWritesItOnlyWhenAsked)
{
    const QString name = createGroup(options(QStringLiteral("fees"), QStringLiteral("pw")));
    const QProcessEnvironment environment = testServerEnvironment();
    // The tables have to exist before any fees can be put in.
    ASSERT_EQ(runAdmin({QStringLiteral("provision"), QStringLiteral("--settings"), m_settingsFile,
                        QStringLiteral("--database"), name},
                       "", environment)
                  .exitCode,
              0);
    fb::Connection group;
    group.setParams(groupParams(name, m_groupPassword));
    group.open();
    // Two active schemes, one inactive one, and one product with a single fee on scheme 1.
    group.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (1, 'Private', 1)"));
    group.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (2, 'Plan', 1)"));
    group.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (3, 'Old', 0)"));
    group.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (7, 'EXAM', 1, 1, 1)"));
    group.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                          "VALUES (1, 7, 1, DATE '2025-04-01', 59.95)"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    // Copies scheme 1's fees onto scheme 2 from tomorrow at 107.5 percent.
    const QStringList arguments = {QStringLiteral("copy-fees"), QStringLiteral("--settings"), m_settingsFile,
                                   QStringLiteral("--database"), name, QStringLiteral("--from"), QStringLiteral("1"),
                                   QStringLiteral("--to"), QStringLiteral("2"), QStringLiteral("--start"), tomorrow,
                                   QStringLiteral("--percent"), QStringLiteral("107.5")};
    const auto fees = [&] { return group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")).toInt(); };

    const AdminRun dry = runAdmin(arguments, "", environment);
    ASSERT_EQ(dry.exitCode, 0) << dry.err.toStdString();
    EXPECT_TRUE(dry.out.contains("copy of scheme 1 (Private) onto scheme 2 (Plan), every product, from "
                                 + tomorrow.toUtf8() + " at 107.50 %\n"))
        << dry.out.toStdString();
    EXPECT_TRUE(dry.out.contains("fees created: 1\n")) << dry.out.toStdString();
    EXPECT_TRUE(dry.out.endsWith("nothing written: run again with --yes to copy\n")) << dry.out.toStdString();
    // The dry run wrote nothing.
    EXPECT_EQ(fees(), 1);

    const AdminRun written = runAdmin(QStringList(arguments) << QStringLiteral("--yes"), "", environment);
    ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
    EXPECT_TRUE(written.out.contains("written: 0 fees ended, 0 updated, 1 created (IDs ")) << written.out.toStdString();
    // 59.95 × 1.075 = 64.44625, stored with four decimals as 64.4462.
    EXPECT_EQ(group.scalar(QStringLiteral("SELECT PRICE FROM PRODUCT_PRICE WHERE SCHEME_ID = 2")).toDouble(), 64.4462);

    // Each case replaces the value of its option, or appends the option when it is absent, as
    // --product is. --yes is on, so a refusal that failed to happen would write.
    const struct
    {
        const char *option;
        QString value;
        const char *message;
    } refusals[] = {
        {"--percent", QStringLiteral("abc"), "Invalid percentage."},
        {"--percent", QStringLiteral("107,5"), "Invalid percentage."},
        {"--percent", QStringLiteral("1000.01"), "Invalid percentage."},
        {"--start", QDate::currentDate().addDays(-1).toString(Qt::ISODate), "The new fees can not start before today."},
        {"--start", QStringLiteral("2026-02-30"), "Invalid start date"},
        {"--to", QStringLiteral("3"), "No active scheme has the ID 3."},
        {"--product", QStringLiteral("8"), "No product charged by scheme has the ID 8."},
        {"--from", QStringLiteral("x"), "No active scheme is named \"x\"."},
        {"--to", QStringLiteral("99999"), "--to must be"},
    };
    for (const auto &refusal : refusals) {
        QStringList refused = QStringList(arguments) << QStringLiteral("--yes");
        const int at = refused.indexOf(QString::fromLatin1(refusal.option));
        if (at >= 0)
            refused[at + 1] = refusal.value;
        else
            refused << QString::fromLatin1(refusal.option) << refusal.value;
        const AdminRun run = runAdmin(refused, "", environment);
        EXPECT_EQ(run.exitCode, 1) << refusal.message;
        EXPECT_TRUE(run.err.contains(refusal.message)) << run.err.toStdString();
        // The reason fits on exactly one line.
        EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
        EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
    }
    // Two fees: the original and the one from the --yes run; none of the refusals added any.
    EXPECT_EQ(fees(), 2);
}

TEST_F(CreateGroup, ImportAndExportScreensFromTheCommandLine)
{
    const QString name = createGroup(options(QStringLiteral("screens"), QStringLiteral("pw")));
    const QProcessEnvironment environment = testServerEnvironment();
    const QStringList connection = {QStringLiteral("--settings"), m_settingsFile, QStringLiteral("--database"), name};
    ASSERT_EQ(runAdmin(QStringList{QStringLiteral("provision")} + connection, "", environment).exitCode, 0);
    // The demo screen file lies beside the demo data file.
    const QString demo = QFileInfo(QStringLiteral(PELLAVIN_DEMO_DATA))
                             .dir()
                             .filePath(QStringLiteral("screens/periodontal-treatment.xml"));

    const AdminRun imported = runAdmin(QStringList{QStringLiteral("import-screen")} + connection + QStringList{demo},
                                       "", environment);
    ASSERT_EQ(imported.exitCode, 0) << imported.err.toStdString();
    // Captures the imported screen's ID to use for the export.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("^imported (\\d+) Periodontal Treatment\n$")).match(QString::fromUtf8(imported.out));
    ASSERT_TRUE(match.hasMatch()) << imported.out.toStdString();

    const QString exported = m_dir.filePath(QStringLiteral("exported.xml"));
    const AdminRun exportRun = runAdmin(QStringList{QStringLiteral("export-screen")} + connection
                                            + QStringList{QStringLiteral("--id"), match.captured(1), exported},
                                        "", environment);
    ASSERT_EQ(exportRun.exitCode, 0) << exportRun.err.toStdString();
    const AdminRun again = runAdmin(QStringList{QStringLiteral("import-screen")} + connection + QStringList{exported},
                                    "", environment);
    ASSERT_EQ(again.exitCode, 0) << again.err.toStdString();
    // Importing the exported copy gets the suffix _1, since the name is already taken.
    EXPECT_TRUE(again.out.endsWith(" Periodontal Treatment_1\n")) << again.out.toStdString();

    fb::Connection group;
    group.setParams(groupParams(name, m_groupPassword));
    group.open();
    // A total over all three screen tables, to show the refused import left none of them changed.
    const QString countSql = QStringLiteral("SELECT (SELECT COUNT(*) FROM TCS) + (SELECT COUNT(*) FROM TCS_FIELD) "
                                            "+ (SELECT COUNT(*) FROM TCS_ITEM) FROM RDB$DATABASE");
    const qint64 rows = group.scalar(countSql).toLongLong();
    const QString faulty = m_dir.filePath(QStringLiteral("faulty.xml"));
    QFile file(faulty);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A screen file the tool must refuse with a one-line reason.
    file.write("<tcs><name>Half</name><control>%3</control></tcs>");
    file.close();
    const AdminRun refused = runAdmin(QStringList{QStringLiteral("import-screen")} + connection + QStringList{faulty},
                                      "", environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err.count('\n'), 1) << refused.err.toStdString();
    EXPECT_EQ(group.scalar(countSql).toLongLong(), rows);
}

TEST_F(CreateGroup, CopyFeesListsTheRecordedCopiesAndUndoesOne)
{
    const QString name = createGroup(options(QStringLiteral("undo"), QStringLiteral("pw")));
    const QProcessEnvironment environment = testServerEnvironment();
    const QStringList group = {QStringLiteral("copy-fees"), QStringLiteral("--settings"), m_settingsFile,
                               QStringLiteral("--database"), name};
    ASSERT_EQ(runAdmin({QStringLiteral("provision"), QStringLiteral("--settings"), m_settingsFile,
                        QStringLiteral("--database"), name},
                       "", environment)
                  .exitCode,
              0);
    fb::Connection c;
    c.setParams(groupParams(name, m_groupPassword));
    c.open();
    c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (1, 'Private', 1)"));
    c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (2, 'Plan', 1)"));
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (7, 'EXAM', 1, 1, 1)"));
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                      "VALUES (1, 7, 1, DATE '2025-04-01', 59.95)"));
    // Scheme 2 already has a fee for product 7, so the copy ends it and creates a new one,
    // matching 1 ended and 1 created in the listing.
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                      "VALUES (2, 7, 2, DATE '2025-04-01', 50)"));
    // Each fee as ID:end date, or - when open, then :price, in ID order, so whole table states can
    // be compared.
    const auto state = [&] {
        return c.scalar(QStringLiteral("SELECT LIST(ID || ':' || COALESCE(CAST(DATEEND AS VARCHAR(10)), '-') || ':' || PRICE, ' ') "
                                       "FROM (SELECT * FROM PRODUCT_PRICE ORDER BY ID)"))
            .toString();
    };
    const QString before = state();

    const AdminRun none = runAdmin(QStringList(group) << QStringLiteral("--list-batches"), "", environment);
    ASSERT_EQ(none.exitCode, 0) << none.err.toStdString();
    // Nothing has been recorded before the first copy.
    EXPECT_EQ(none.out, "no fee copies recorded\n");

    const QString tomorrow = QDate::currentDate().addDays(1).toString(Qt::ISODate);
    const AdminRun copied =
        runAdmin(QStringList(group) << QStringLiteral("--from") << QStringLiteral("1") << QStringLiteral("--to")
                                    << QStringLiteral("2") << QStringLiteral("--start") << tomorrow
                                    << QStringLiteral("--percent") << QStringLiteral("110") << QStringLiteral("--yes"),
                 "", environment);
    ASSERT_EQ(copied.exitCode, 0) << copied.err.toStdString();
    // The copy is recorded as batch 1, and the output tells how to take it back.
    EXPECT_TRUE(copied.out.contains("recorded as copy 1 (--undo 1 takes it back)\n")) << copied.out.toStdString();
    const QString after = state();
    EXPECT_NE(after, before);

    const AdminRun listed = runAdmin(QStringList(group) << QStringLiteral("--list-batches"), "", environment);
    ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
    EXPECT_TRUE(listed.out.startsWith("1  ")) << listed.out.toStdString();
    // The listing ends with the tool's name as the one who did it, the scheme pair, the date, the
    // percentage and the counts.
    EXPECT_TRUE(listed.out.endsWith("  pellavin-admin  scheme 1 onto 2, every product, from " + tomorrow.toUtf8()
                                    + " at 110.00 %: 1 ended, 0 updated, 1 created, 0 removed\n"))
        << listed.out.toStdString();

    const QStringList undo = QStringList(group) << QStringLiteral("--undo") << QStringLiteral("1");
    // Without --yes the undo is only checked, and the state stays as after the copy.
    const AdminRun checked = runAdmin(undo, "", environment);
    ASSERT_EQ(checked.exitCode, 0) << checked.err.toStdString();
    EXPECT_TRUE(checked.out.endsWith("can be undone; nothing written: run again with --yes to undo\n"));
    EXPECT_EQ(state(), after);

    // A later change refuses the undo, with the reason on one line.
    c.executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 1 WHERE ID = 2"));
    // Fee 2 was ended by the copy, so changing its price afterwards makes the undo refuse and
    // write nothing.
    const AdminRun refused = runAdmin(QStringList(undo) << QStringLiteral("--yes"), "", environment);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_EQ(refused.err, "pellavin-admin: The fee 2 of product 7 has been changed or deleted since the copy. "
                           "Nothing was undone.\n");
    // Putting the price back restores the state after the copy exactly, so the undo may now go
    // through.
    c.executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 50 WHERE ID = 2"));
    EXPECT_EQ(state(), after);

    const AdminRun undone = runAdmin(QStringList(undo) << QStringLiteral("--yes"), "", environment);
    ASSERT_EQ(undone.exitCode, 0) << undone.err.toStdString();
    EXPECT_TRUE(undone.out.endsWith("undone: the fees are as they were before copy 1\n")) << undone.out.toStdString();
    // The undo brings every fee back to its state before the copy.
    EXPECT_EQ(state(), before);
    const AdminRun relisted = runAdmin(QStringList(group) << QStringLiteral("--list-batches"), "", environment);
    // The listing keeps the batch and marks it undone.
    EXPECT_TRUE(relisted.out.contains("; undone by pellavin-admin at ")) << relisted.out.toStdString();

    // Each misuse fails with exit 1 and the given reason on stderr.
    const struct
    {
        QStringList extra;
        const char *message;
    } misuse[] = {
        {{QStringLiteral("--undo"), QStringLiteral("1"), QStringLiteral("--yes")}, "was already undone by pellavin-admin"},
        {{QStringLiteral("--undo"), QStringLiteral("5")}, "There is no fee copy 5."},
        {{QStringLiteral("--undo"), QStringLiteral("x")}, "--undo must be a number"},
        {{QStringLiteral("--undo"), QStringLiteral("1"), QStringLiteral("--from"), QStringLiteral("1")},
         "--from does not go with --undo or --list-batches"},
    };
    for (const auto &m : misuse) {
        const AdminRun run = runAdmin(QStringList(group) << m.extra, "", environment);
        EXPECT_EQ(run.exitCode, 1) << m.message;
        EXPECT_TRUE(run.err.contains(m.message)) << run.err.toStdString();
    }
    // None of the misuses changed any fee.
    EXPECT_EQ(state(), before);
}
