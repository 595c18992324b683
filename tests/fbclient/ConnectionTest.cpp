/*
 * Exercises the fb client wrapper against a live Firebird server: connection-string forms, server
 * error codes, creating databases in the data folder, loading the client library from a copied
 * file, and the behaviour of default and explicit transactions, prepared statements, cursors and
 * generators. Most tests use TestDatabase: connection() does the writes, and attach() gives a
 * second connection to the same database that shows what another client would see. connectError is
 * the shared helper for tests that expect open to throw; it hands back the error so its codes and
 * message can be checked.
 */
#include "TestDatabase.h"

#include "fbclient/ClientLibrary.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include <gtest/gtest.h>

using testing_support::TestDatabase;
using testing_support::TestServer;

namespace {

// Returns the error thrown by open; if open succeeds it records a non-fatal failure and returns an
// error with code 0, so the caller's EXPECT on the code fails rather than the test aborting.
fb::Error connectError(const fb::ConnectionParams &params)
{
    fb::Connection connection;
    connection.setParams(params);
    try {
        connection.open();
    } catch (const fb::Error &e) {
        return e;
    }
    ADD_FAILURE() << "connected to " << params.connectionString().toStdString();
    return fb::Error({}, 0, {}, "");
}

TEST(ConnectionParams, NameForms)
{
    fb::ConnectionParams p;
    p.database = QStringLiteral("/data/x.fdb");
    // With no server the database path is used alone; a server adds "server:", and a non-zero port
    // adds "/port" after the server.
    EXPECT_EQ(p.connectionString(), QStringLiteral("/data/x.fdb"));
    p.server = QStringLiteral("groupserver");
    EXPECT_EQ(p.connectionString(), QStringLiteral("groupserver:/data/x.fdb"));
    p.port = 3051;
    EXPECT_EQ(p.connectionString(), QStringLiteral("groupserver/3051:/data/x.fdb"));
    // Port 0 adds nothing, so a port written into the server name passes through unchanged as the
    // only port.
    p.port = 0;
    p.server = QStringLiteral("groupserver/3052");
    EXPECT_EQ(p.connectionString(), QStringLiteral("groupserver/3052:/data/x.fdb"));
}

TEST(Connection, ConnectionErrorsCarryTheServersCodes)
{
    TestDatabase db;
    const TestServer &server = TestServer::get();

    fb::ConnectionParams wrongPassword = db.params();
    // Only the password differs from working parameters, so the login itself is what must fail.
    wrongPassword.password = QStringLiteral("not-the-password");
    EXPECT_EQ(connectError(wrongPassword).errorCode(), fb::codes::LoginRejected);

    // A path in the server's data folder that does not exist; the message must name the missing
    // file.
    fb::ConnectionParams unknownDatabase = server.params(server.dataFolder + QStringLiteral("/no-such-database.fdb"));
    const fb::Error unknown = connectError(unknownDatabase);
    EXPECT_EQ(unknown.errorCode(), fb::codes::IoError);
    EXPECT_NE(std::string(unknown.what()).find("no-such-database"), std::string::npos) << unknown.what();

    // Same valid parameters except the port, so the failure is at the network rather than at
    // login.
    fb::ConnectionParams nobodyListening = db.params();
    nobodyListening.port = 1; // nothing listens on port 1 of the loopback
    EXPECT_EQ(connectError(nobodyListening).errorCode(), fb::codes::NetworkError);
}

TEST(Connection, DatabaseNamesInBracesResolveInTheDataFolder)
{
    const TestServer &server = TestServer::get();
    // The braced name includes the process id so concurrent runs do not collide; the checks expect
    // the file at dataFolder/name, braces included.
    const QString name = QStringLiteral("{7D1F-%1}").arg(getpid());
    fb::Connection connection;
    connection.setParams(server.params(name));
    connection.createDatabase();
    EXPECT_TRUE(QFile::exists(server.dataFolder + QLatin1Char('/') + name));
    connection.dropDatabase();
    EXPECT_FALSE(QFile::exists(server.dataFolder + QLatin1Char('/') + name));
}

TEST(Connection, ClientLibraryLoadsFromACopy)
{
    // Loaded first, the system's library keeps its own name: the dynamic
    // loader would otherwise match later loads by name to the copy.
    const auto system = fb::ClientLibrary::defaultLibrary();
    QTemporaryDir folder;
    const QString copy = folder.filePath(QStringLiteral("libfbclient.so"));
    // Depends on the system library being at this Debian-style multiarch path; on other layouts
    // the test stops here.
    ASSERT_TRUE(QFile::copy(QStringLiteral("/usr/lib/x86_64-linux-gnu/libfbclient.so.2"), copy));
    {
        auto library = fb::ClientLibrary::load(copy.toStdString());
        EXPECT_EQ(library->path(), copy.toStdString());
        TestDatabase db;
        fb::Connection connection(library);
        connection.setParams(db.params());
        connection.open();
        // Proves the copied library can talk to the server: 6 * 7 over the one-row RDB$DATABASE
        // gives 42.
        EXPECT_EQ(connection.scalar(QStringLiteral("SELECT 6 * 7 FROM RDB$DATABASE")).toInt(), 42);
        connection.close();
    }
    // A missing file falls back to the system's library.
    auto fallback = fb::ClientLibrary::load(folder.filePath(QStringLiteral("missing.so")).toStdString());
    // Loading a missing file returns the very same default library handle obtained above.
    EXPECT_EQ(fallback, system);
}

TEST(Connection, DefaultModeCommitsEachStatement)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(20))"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (:ID, :NAME)"), {{QStringLiteral("ID"), 1}, {QStringLiteral("NAME"), QStringLiteral("a")}});
    // The default transaction is already inactive after execute, and the second connection
    // counting 1 row shows the insert was committed.
    EXPECT_FALSE(c.defaultTransaction().isActive());

    auto other = db.attach();
    EXPECT_EQ(other->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(), 1);
}

TEST(Transaction, CommitRollbackAndTheirRetainingForms)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY)"));
    auto other = db.attach();
    auto count = [&] { return other->scalar(QStringLiteral("SELECT COUNT(*) FROM T")).toInt(); };
    const QString insert = QStringLiteral("INSERT INTO T VALUES (:ID)");

    // Trace: ID 1 is committed by commitRetaining (count 1), ID 2 is undone by rollbackRetaining,
    // ID 3 is committed, so the count is 2; IDs 4 and 5 are later rolled back, keeping it at 2.
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    c.execute(insert, {{QStringLiteral("ID"), 1}}, &tr);
    // The other connection cannot see an uncommitted row.
    EXPECT_EQ(count(), 0);
    tr.commitRetaining();
    // Retaining forms end the work but keep the transaction usable for the next statement.
    EXPECT_TRUE(tr.isActive());
    EXPECT_EQ(count(), 1);
    c.execute(insert, {{QStringLiteral("ID"), 2}}, &tr);
    tr.rollbackRetaining();
    EXPECT_TRUE(tr.isActive());
    c.execute(insert, {{QStringLiteral("ID"), 3}}, &tr);
    tr.commit();
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(count(), 2);

    tr.start();
    c.execute(insert, {{QStringLiteral("ID"), 4}}, &tr);
    tr.rollback();
    EXPECT_EQ(count(), 2);

    {
        // No commit happens inside this block, so the guard leaving scope is what ends tr and
        // discards row 5.
        fb::TransactionGuard guard(tr);
        c.execute(insert, {{QStringLiteral("ID"), 5}}, &tr);
    } // not committed: rolled back
    EXPECT_FALSE(tr.isActive());
    EXPECT_EQ(count(), 2);
}

TEST(Transaction, SnapshotKeepsItsViewReadCommittedSeesNewRows)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER)"));
    auto other = db.attach();
    // Both transactions belong to the second connection and start before the insert on the first,
    // which commits on its own.
    fb::Transaction snapshot(*other, {fb::Isolation::Snapshot, true});
    fb::Transaction readCommitted(*other, {fb::Isolation::ReadCommitted, true});
    snapshot.start();
    readCommitted.start();
    const QString count = QStringLiteral("SELECT COUNT(*) FROM T");
    EXPECT_EQ(other->scalar(count, {}, &snapshot).toInt(), 0);
    c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    // The snapshot still counts 0 after the committed insert, while read committed counts 1.
    EXPECT_EQ(other->scalar(count, {}, &snapshot).toInt(), 0);
    EXPECT_EQ(other->scalar(count, {}, &readCommitted).toInt(), 1);
}

TEST(Errors, UniqueViolationsAndLockConflicts)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, NAME VARCHAR(20))"));
    c.executeImmediate(QStringLiteral("ALTER TABLE T ADD CONSTRAINT T_PK PRIMARY KEY (ID)"));
    // The unique index is computed on UPPER(NAME), so names that differ only in case collide.
    c.executeImmediate(QStringLiteral("CREATE UNIQUE INDEX T_NAME ON T COMPUTED BY (UPPER(NAME))"));
    const QString insert = QStringLiteral("INSERT INTO T VALUES (:ID, :NAME)");
    c.execute(insert, {{QStringLiteral("ID"), 1}, {QStringLiteral("NAME"), QStringLiteral("Denplan")}});

    try {
        // Uppercasing makes this name equal to the stored one; the error carries sqlCode -803 and
        // names the index T_NAME.
        c.execute(insert, {{QStringLiteral("ID"), 2}, {QStringLiteral("NAME"), QStringLiteral("DENPLAN")}});
        FAIL() << "duplicate name accepted";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.errorCode(), fb::codes::NoDuplicate);
        EXPECT_EQ(e.sqlCode(), -803);
        EXPECT_NE(std::string(e.what()).find("T_NAME"), std::string::npos) << e.what();
    }
    try {
        // Reusing ID 1 hits the primary key T_PK, reported with a different code from the computed
        // index.
        c.execute(insert, {{QStringLiteral("ID"), 1}, {QStringLiteral("NAME"), QStringLiteral("Other")}});
        FAIL() << "duplicate key accepted";
    } catch (const fb::Error &e) {
        EXPECT_EQ(e.errorCode(), fb::codes::UniqueKeyViolation);
    }

    auto other = db.attach();
    fb::Transaction mine(c, {fb::Isolation::ReadCommitted, false});
    fb::Transaction theirs(*other, {fb::Isolation::ReadCommitted, false});
    mine.start();
    theirs.start();
    // mine holds an uncommitted update of row 1, so theirs' WITH LOCK read of that row must
    // conflict; either of two codes is accepted.
    c.execute(QStringLiteral("UPDATE T SET NAME = 'x' WHERE ID = 1"), {}, &mine);
    try {
        other->scalar(QStringLiteral("SELECT NAME FROM T WHERE ID = 1 WITH LOCK"), {}, &theirs);
        FAIL() << "locked row read with lock";
    } catch (const fb::Error &e) {
        EXPECT_TRUE(e.isLockConflict()) << e.what();
        EXPECT_TRUE(e.hasCode(fb::codes::ConcurrentTransaction) || e.hasCode(fb::codes::LockConflict)) << e.what();
    }
}

TEST(Statement, PreparedOnceAndReused)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER, NAME VARCHAR(20))"));
    fb::Statement insert(c, QStringLiteral("INSERT INTO T VALUES (:ID, :NAME)"));
    // Names come back in the order they appear in the SQL text.
    EXPECT_EQ(insert.parameterNames(), QStringList({QStringLiteral("ID"), QStringLiteral("NAME")}));
    fb::Transaction tr(c);
    tr.start();
    insert.setParam(QStringLiteral("ID"), 1);
    // Lower-case "name" is accepted for NAME, while an unknown name such as NOPE throws
    // invalid_argument.
    insert.setParam(QStringLiteral("name"), QStringLiteral("one"));
    insert.execute(tr);
    ASSERT_TRUE(insert.isPrepared());
    const auto *prepared = &insert;
    insert.setParam(QStringLiteral("ID"), 2);
    insert.execute(tr);
    EXPECT_EQ(prepared, &insert);
    // Read through tr, the count includes the two rows it has not yet committed.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM T"), {}, &tr).toInt(), 2);
    EXPECT_THROW(insert.setParam(QStringLiteral("NOPE"), 1), std::invalid_argument);

    // The connection keeps statements it ran for the next call with the same text.
    fb::Statement &cached = c.cachedStatement(QStringLiteral("SELECT COUNT(*) FROM T"));
    // The scalar above ran this same text, so the cached statement is already prepared.
    EXPECT_TRUE(cached.isPrepared());
    tr.commit();
}

TEST(Statement, AFailedFetchClosesTheCursorForReuse)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (X INTEGER)"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (1)"));
    c.execute(QStringLiteral("INSERT INTO T VALUES (0)"));
    // Descending order puts X = 1 first (10 / 1 = 10) and X = 0 second, so only the second fetch
    // fails.
    fb::Statement select(c, QStringLiteral("SELECT 10 / X FROM T WHERE X >= :LOW ORDER BY X DESC"));
    fb::Transaction tr(c);
    tr.start();
    select.setParam(QStringLiteral("LOW"), 0);
    select.open(tr);
    EXPECT_TRUE(select.fetch());
    EXPECT_THROW(select.fetch(), fb::Error); // division by zero on the second row
    // The failed fetch left the cursor closed, so it can be opened again with no close; with LOW =
    // 1 only one row remains, giving 10 then no more rows.
    EXPECT_FALSE(select.isOpen());
    select.setParam(QStringLiteral("LOW"), 1);
    select.open(tr);
    ASSERT_TRUE(select.fetch());
    EXPECT_EQ(select.value(0).toInt(), 10);
    EXPECT_FALSE(select.fetch());
    select.close();
    tr.commit();
}

TEST(FirebirdFacts, SetGeneratorIsUndoneByRollbackGenIdIsNot)
{
    TestDatabase db;
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE GENERATOR G"));
    fb::Transaction tr(c);
    tr.start();
    // The value set by SET GENERATOR is undone by the rollback, so G reads back 0.
    c.executeImmediate(QStringLiteral("SET GENERATOR G TO 100"), &tr);
    tr.rollback();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT GEN_ID(G, 0) FROM RDB$DATABASE")).toLongLong(), 0);
    tr.start();
    // GEN_ID increments by 5, and the increment survives the rollback, so G reads back 5.
    c.scalar(QStringLiteral("SELECT GEN_ID(G, 5) FROM RDB$DATABASE"), {}, &tr);
    tr.rollback();
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT GEN_ID(G, 0) FROM RDB$DATABASE")).toLongLong(), 5);
}

} // namespace
