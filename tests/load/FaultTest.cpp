// The database server dies in the middle of an operation (killed while a
// statement of the operation runs inside it): the user's process ends with
// a message, and the database, read back once the server is up again,
// holds all of what was there before and none of the operation. The test
// runs a server of its own for this, so that no other test loses its own.

#include "LoadSupport.h"

#include "db/Provisioning.h"
#include "db/Schema.h"
#include "fbclient/Transaction.h"
#include "import/PracticeImport.h"
#include "screens/ScreenImport.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using load_test::column;
using load_test::Driver;
using load_test::DriverRun;
using load_test::everyRowFree;
using load_test::generatorAboveIds;
using load_test::installStall;
using load_test::removeStall;
using load_test::rows;
using load_test::scalar;
using load_test::ThrowawayServer;

namespace {

// Opens a transaction on the connection and hands both to the schema provisioner; the transaction
// lives only until this function returns.
void provision(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
}

// Statements run one at a time in list order, so a row that refers to another row must be listed
// after it.
void run(fb::Connection &c, const QStringList &statements)
{
    for (const QString &sql : statements)
        c.executeImmediate(sql);
}

// What a test compares before and after: the rows of some tables.
QStringList contents(fb::Connection &c, const QStringList &selects)
{
    // Each query's text is followed by its rows, so two results are equal only when every query
    // returned the same rows in the same order, and a row cannot slip from one table's block into
    // the next unnoticed.
    QStringList lines;
    for (const QString &sql : selects)
        lines << sql << rows(c, sql);
    return lines;
}

// DATEEND is read here, so a copy that had already ended the target scheme's old fees would show
// up as a difference.
const QStringList FeeTables = {
    QStringLiteral("SELECT ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, PRICE FROM PRODUCT_PRICE ORDER BY ID"),
    QStringLiteral("SELECT ID FROM FEE_BATCH ORDER BY ID"),
    QStringLiteral("SELECT BATCH_ID, STATE FROM FEE_BATCH_ROW ORDER BY 1, 2"),
};

// The quoted column names are written exactly as in the schema, in upper case, because they clash
// with SQL keywords.
const QStringList ScreenTables = {
    QStringLiteral("SELECT ID, \"VERSION\", NAME, \"ACTIVE\", CONTROL FROM TCS ORDER BY ID"),
    QStringLiteral("SELECT ID, TCS_ID, \"TYPE\", NAME, ITEMS FROM TCS_FIELD ORDER BY ID"),
    QStringLiteral("SELECT ID, \"VERSION\", TCS_ID, \"TYPE\", \"ORDER\", CAPTION, CONTROL FROM TCS_ITEM ORDER BY ID"),
};

// The eight tables a practice import replaces, listed with fees last; DATEEND is left out of this
// PRODUCT_PRICE query.
const QStringList MasterTables = {
    QStringLiteral("SELECT ID, NAME FROM APP_RSN ORDER BY ID"),
    QStringLiteral("SELECT ID, NAME FROM SCHEME ORDER BY ID"),
    QStringLiteral("SELECT ID, NAME FROM PRODUCT_MATERIAL ORDER BY ID"),
    QStringLiteral("SELECT ID, NAME FROM PRODUCT_CATEGORY ORDER BY ID"),
    QStringLiteral("SELECT ID, ITEM, MATERIAL, CATEGORY_ID FROM PRODUCT ORDER BY ID"),
    QStringLiteral("SELECT ID, PRODUCT_ID, VISIT FROM PRODUCT_PROCEDURE ORDER BY ID"),
    QStringLiteral("SELECT ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID FROM PRODUCT_PROCEDURE_ITEM ORDER BY ID"),
    QStringLiteral("SELECT ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE FROM PRODUCT_PRICE ORDER BY ID"),
};

// The objects of a database's schema, by name (tables with their columns,
// indexes, triggers, generators): equal lists, equal schemas.
QStringList catalogue(fb::Connection &c)
{
    // Only user objects count, through the system-flag filter; index names beginning with RDB$ are
    // ones the engine generates, and they are left out of the comparison.
    return contents(
        c, {QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) || '.' || TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS "
                           "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1"),
            QStringLiteral("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "AND RDB$INDEX_NAME NOT STARTING WITH 'RDB$' ORDER BY 1"),
            QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) FROM RDB$TRIGGERS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "ORDER BY 1"),
            QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
                           "ORDER BY 1")});
}

// One throwaway server is shared by every test in this suite and killed and restarted by each of
// them; each test gets a database of its own on it.
class ServerKilled : public ::testing::Test
{
protected:
    // The server is created once per suite; whether it actually came up is checked in SetUp, so
    // each test fails with a message instead of the whole suite stopping.
    static void SetUpTestSuite() { server = new ThrowawayServer; }
    // Runs after the last test, so the server has by then been restarted by each test's kill.
    static void TearDownTestSuite()
    {
        delete server;
        server = nullptr;
    }

    // Runs before each test and gives it a fresh database on the shared server.
    void SetUp() override
    {
        // An assertion failing here ends the test before the database is created.
        ASSERT_TRUE(server->isUp()) << "no server of the test's own";
        // The counter is never reset, so the names are killed-1.fdb, killed-2.fdb and so on; the
        // server outlives each test, and a repeated name would clash with a database already on
        // it.
        static int counter = 0;
        name = QStringLiteral("killed-%1.fdb").arg(++counter);
        db = server->createDatabase(name);
    }

    // Runs pellavin-load on the database until a statement of its operation
    // stalls in the server, kills the server, and starts it again once the
    // driver has ended. `db` is attached anew afterwards, the stall gone.
    DriverRun killDuring(const QStringList &arguments)
    {
        // The driver is given the database path first, then the operation's arguments, and runs
        // against the throwaway server's environment.
        Driver driver(QStringList{server->databasePath(name)} + arguments, server->environment());
        // Waits on the test's own connection until the driver's statement hangs in the stall, so
        // that the kill lands inside the operation.
        const bool stalled = load_test::waitForStall(*db);
        // Only an expectation, so the server is still killed and restarted even when no stall was
        // seen.
        EXPECT_TRUE(stalled) << "the operation never reached the server";
        server->kill();
        // Gives the driver up to 30 seconds to notice the lost server and end by itself.
        DriverRun result = driver.finish(30000);
        // The old connection belonged to the killed server, so it is dropped before the restart
        // and a new one is attached afterwards.
        db.reset();
        server->restart();
        db = server->attach(name);
        // Removing the stall before returning means the rerun of the same operation does not hang
        // again.
        removeStall(*db);
        return result;
    }

    // The user is told that the connection went (in the engine's words for
    // the operation, or the server's), and the process ends by itself.
    static void expectToldAndEnded(const DriverRun &run)
    {
        EXPECT_FALSE(run.crashed) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 1);
        // This must hold before front() and back() are read below.
        ASSERT_FALSE(run.lines.isEmpty());
        const QString told = run.lines.front();
        EXPECT_TRUE(told.startsWith(QStringLiteral("failed: ")) || told.startsWith(QStringLiteral("refused: ")))
            << told.toStdString();
        EXPECT_TRUE(told.contains(QStringLiteral("connection"), Qt::CaseInsensitive)) << told.toStdString();
        // The first line may be a refusal, but the last must be a failure, whichever was printed
        // first.
        EXPECT_TRUE(run.lines.back().startsWith(QStringLiteral("failed: "))) << run.lines.back().toStdString();
        EXPECT_TRUE(run.linesStartingWith(QStringLiteral("ok ")).isEmpty());
    }

    // The same database and environment as the killed run, with the server up again and the stall
    // gone.
    DriverRun runAgain(const QStringList &arguments)
    {
        return Driver(QStringList{server->databasePath(name)} + arguments, server->environment()).finish();
    }

    static ThrowawayServer *server;
    QString name;
    std::unique_ptr<fb::Connection> db;
};

// Set by SetUpTestSuite and cleared again by TearDownTestSuite.
ThrowawayServer *ServerKilled::server = nullptr;

// Twenty products, each priced 100 under scheme 501 and 90 under scheme 502; price ids are 1 to 20
// and 101 to 120, so the copy's new rows must take ids from the generator beyond those.
TEST_F(ServerKilled, DuringAFeeCopy)
{
    provision(*db);
    run(*db, {QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE) VALUES (501, 'From', 1)"),
              QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE) VALUES (502, 'Onto', 1)")});
    for (int p = 1; p <= 20; ++p)
        run(*db, {QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, \"TYPE\", ACTIVE) VALUES (%1, 'P%1', 3, 1)").arg(p),
                  QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                 "VALUES (%1, %1, 501, '2020-01-01', 100)")
                      .arg(p),
                  QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                 "VALUES (%1, %2, 502, '2020-01-01', 90)")
                      .arg(100 + p)
                      .arg(p)});
    const QStringList before = contents(*db, FeeTables);
    // The old fees of the target are ended by then; the new ones are being written.
    installStall(*db, QStringLiteral("PRODUCT_PRICE BEFORE INSERT"));
    // The copy from 501 onto 502 takes effect from tomorrow's date, so its fees start after the
    // ones seeded for 2020.
    const QStringList copy{QStringLiteral("copy-fees"), QStringLiteral("501"), QStringLiteral("502"),
                           QDate::currentDate().addDays(1).toString(Qt::ISODate), QStringLiteral("10500")};

    expectToldAndEnded(killDuring(copy));

    // Not a single fee was ended or added, and no fee batch row was left behind.
    EXPECT_EQ(contents(*db, FeeTables), before);
    // No row is still held by the dead transaction, so the rerun below can change them.
    EXPECT_TRUE(everyRowFree(*db, QStringLiteral("PRODUCT_PRICE")));
    const DriverRun again = runAgain(copy);
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_EQ(again.linesStartingWith(QStringLiteral("ok copy-fees")).size(), 1) << again.lines.join(u'\n').toStdString();
    // The ids the rerun used leave the generator above every id now in the table, so a later
    // insert cannot collide.
    EXPECT_TRUE(generatorAboveIds(*db, QStringLiteral("PRODUCT_PRICE")));
}

// A screen at version 3 with one field and two items; the second item belongs to field 0.
const QByteArray ScreenFile =
    "<tcs><name>Consent</name><version>3</version>"
    "<fields><field><id>1</id><type>2</type><name>Shade</name><items>A%0D%0AB%0D%0A</items></field></fields>"
    "<items>"
    "<item><field>1</field><type>3</type><order>0</order><caption>Shade</caption></item>"
    "<item><field>0</field><type>10</type><order>1</order><caption>Note</caption></item>"
    "</items></tcs>";

TEST_F(ServerKilled, DuringAScreenSave)
{
    provision(*db);
    // Imported directly on the test's connection, not through the driver, so the kill only hits
    // the save.
    const int id = screens::importScreen(*db, screens::parseImportFile(ScreenFile)).id;
    const QStringList before = contents(*db, ScreenTables);
    // The control rows of the new version are written by then; the screen row is being.
    installStall(*db, QStringLiteral("TCS BEFORE UPDATE"));
    const QStringList save{QStringLiteral("save-screen"), QString::number(id), QStringLiteral("Added")};

    expectToldAndEnded(killDuring(save));

    EXPECT_EQ(contents(*db, ScreenTables), before);
    EXPECT_TRUE(everyRowFree(*db, QStringLiteral("TCS")));
    const DriverRun again = runAgain(save);
    // The saved screen was version 3; the rerun reports version 4, which shows that the killed
    // save had raised nothing.
    EXPECT_EQ(again.lines, QStringList{QStringLiteral("ok save-screen %1 4 Added/1").arg(id)});
}

TEST_F(ServerKilled, DuringAScreenImport)
{
    provision(*db);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("consent.xml"));
    QFile out(file);
    // The driver reads the screen from a file, so it is written out first and closed before the
    // run.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(ScreenFile);
    out.close();
    const QStringList before = contents(*db, ScreenTables);
    // Stalls while the items are being inserted, which is after the screen row and its field have
    // been inserted.
    installStall(*db, QStringLiteral("TCS_ITEM BEFORE INSERT"));

    expectToldAndEnded(killDuring({QStringLiteral("import-screen"), file}));

    EXPECT_EQ(contents(*db, ScreenTables), before);
    const DriverRun again = runAgain({QStringLiteral("import-screen"), file});
    ASSERT_EQ(again.lines.size(), 1);
    // One line, ending with the screen's name, shows that the rerun imported the screen once and
    // met no leftovers of the killed import.
    EXPECT_TRUE(again.lines[0].endsWith(QStringLiteral(" Consent"))) << again.lines[0].toStdString();
    for (const char *table : {"TCS", "TCS_FIELD", "TCS_ITEM"})
        EXPECT_TRUE(generatorAboveIds(*db, QLatin1String(table))) << table;
}

TEST_F(ServerKilled, DuringAPracticeImport)
{
    provision(*db);
    // The target database's own rows, in the same tables, with ids far from the practice's; after
    // the kill they must still be there unchanged.
    run(*db, {QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (100050, 'Group reason')"),
              QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (10050, 'Group scheme')"),
              QStringLiteral("INSERT INTO PRODUCT (ID, ITEM) VALUES (100050, 'GROUP')"),
              QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, PRICE) VALUES (100070, 100050, 10050, 1)")});
    const QString practiceName = name + QStringLiteral(".practice");
    {
        auto practice = server->createDatabase(practiceName);
        provision(*practice);
        run(*practice,
            {QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (5, 'Check-up')"),
             QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (999, 'NHS')"),
             QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME) VALUES (100, 'Gold')"),
             QStringLiteral("INSERT INTO PRODUCT_CATEGORY (ID, NAME) VALUES (200, 'Crowns')"),
             QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, MATERIAL, CATEGORY_ID) VALUES (10, 'F1', 100, 200)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) VALUES (3, 10, 1)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (7, 3, 10)"),
             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                            "VALUES (1, 10, 999, '2026-01-01', 12.5)")});
    }
    const QStringList before = contents(*db, MasterTables);
    // Seven tables are replaced by then; the fees, the last, are being written.
    installStall(*db, QStringLiteral("PRODUCT_PRICE BEFORE INSERT"));
    const QStringList import{QStringLiteral("practice-import"), server->databasePath(practiceName)};

    expectToldAndEnded(killDuring(import));

    EXPECT_EQ(contents(*db, MasterTables), before);
    // Every table the import replaces, not just the fee table where it stalled, must have no row
    // still locked.
    for (const QString &table : practiceimport::importedTables())
        EXPECT_TRUE(everyRowFree(*db, table)) << table.toStdString();
    const DriverRun again = runAgain(import);
    // The practice database holds eight rows, one in each of eight tables, so the rerun reports
    // rows=8.
    EXPECT_EQ(again.lines, QStringList{QStringLiteral("ok practice-import rows=8")});
    // Only the practice's scheme is left, so the rerun replaced the target's scheme instead of
    // adding to it.
    EXPECT_EQ(column(*db, QStringLiteral("SELECT NAME FROM SCHEME")), QStringList{QStringLiteral("NHS")});
}

// Provisioning creates the schema block by block, each in a transaction of
// its own: a block cut off is not there at all, the blocks before it are
// whole, and the next logon completes the schema.
TEST_F(ServerKilled, DuringProvisioningOfAnEmptyDatabase)
{
    // A DDL trigger stall that fires only when the PRODUCT_PRICE table is created.
    installStall(*db, QStringLiteral("AFTER CREATE TABLE"),
                 QStringLiteral("RDB$GET_CONTEXT('DDL_TRIGGER', 'OBJECT_NAME') = 'PRODUCT_PRICE'"));

    expectToldAndEnded(killDuring({QStringLiteral("provision")}));

    const QStringList tables = column(*db, QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                                          "WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"));
    EXPECT_FALSE(tables.contains(QStringLiteral("PRODUCT_PRICE")));
    EXPECT_TRUE(tables.contains(QStringLiteral("SCHEME"))) << "nothing was provisioned before the kill";
    // Takes the name after INDEX, with or without quotes; for example, CREATE INDEX "IX_A" ON T
    // (C) gives IX_A.
    static const QRegularExpression indexName(QStringLiteral(R"re(INDEX "?(\w+)"?)re"));
    for (const QString &table : tables) {
        // Every table that made it through the kill must have every index the schema defines for
        // it, so no block was left half-made.
        for (const QString &create : schema::createIndexes(table)) {
            const QString index = indexName.match(create).captured(1);
            EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES WHERE RDB$INDEX_NAME = '%1'")
                                      .arg(index))
                          .toInt(),
                      1)
                << "table " << table.toStdString() << " without its index " << index.toStdString();
        }
    }

    const DriverRun again = runAgain({QStringLiteral("provision")});
    ASSERT_EQ(again.exitCode, 0) << again.lines.join(u'\n').toStdString();
    // A database provisioned without interruption, to compare the completed schema with.
    auto reference = server->createDatabase(name + QStringLiteral(".reference"));
    provision(*reference);
    EXPECT_EQ(catalogue(*db), catalogue(*reference));
    // The screens seeded by provisioning are equal in both databases, so the rerun seeded them
    // exactly once.
    EXPECT_EQ(contents(*db, ScreenTables), contents(*reference, ScreenTables)); // the seeded screens
}

} // namespace
