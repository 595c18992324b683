/*
 * Checks reading a database's identifier and the messages shown when a connection or query fails.
 * SetUp writes an INI file in a temporary directory that holds a cipher key and the test server
 * administrator's user name and password, both encoded with that key. AppSettings built on that
 * file supplies the credentials that GetDatabaseID and ConnectDatabase log in with.
 * RecordingMessages keeps the text and flags of each message shown, so tests can assert how many
 * messages appeared and what they say.
 */
#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "db/Cypher.h"
#include "db/DatabaseId.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using testing_support::TestDatabase;
using testing_support::TestServer;

namespace {

// Settings whose group credentials are the test server's administrator.
class DatabaseIdTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // One key encodes both values and is stored beside them; the wrong-password case below
        // encodes with the same 4242, so only the password differs.
        const uint16_t key = 4242;
        QSettings ini(file(), QSettings::IniFormat);
        ini.setValue(QLatin1String(AppSettings::CipherKey), key);
        ini.setValue(QLatin1String(AppSettings::DatabaseUserName),
                     cypher::CypherEncode(TestServer::get().user.toUtf8(), key));
        ini.setValue(QLatin1String(AppSettings::DatabasePassword),
                     cypher::CypherEncode(TestServer::get().password.toUtf8(), key));
        // Flushes the file now; the QSettings object is also destroyed at the end of SetUp, so the
        // file is complete before any test opens AppSettings on it.
        ini.sync();
    }

    QString file() const { return dir.filePath(QStringLiteral("pellavin.ini")); }
    QString serverName() const
    {
        // Gives host/port, the form GetDatabaseID takes as a server name; the ConnectDatabase
        // strings below join it to a path with a colon.
        return QStringLiteral("%1/%2").arg(TestServer::get().host).arg(TestServer::get().port);
    }

    QTemporaryDir dir;
    RecordingMessages messages;
};

TEST_F(DatabaseIdTest, ReadsTheIdentifier)
{
    TestDatabase db;
    db.connection().executeImmediate(QStringLiteral("CREATE TABLE \"DATABASE\" (\"ID\" VARCHAR(38))"));
    // The identifier is a single row in the quoted DATABASE table, stored with its braces and
    // hyphens, and it comes back exactly as stored.
    db.connection().execute(QStringLiteral("INSERT INTO \"DATABASE\" VALUES ('{8F3A2C1D-0B4E-4F6A-9C7D-1E2F3A4B5C6D}')"));
    AppSettings settings(file());
    QString id;
    EXPECT_TRUE(databaseid::GetDatabaseID(serverName(), db.path(), id, settings));
    EXPECT_EQ(id, QStringLiteral("{8F3A2C1D-0B4E-4F6A-9C7D-1E2F3A4B5C6D}"));
    // A successful read shows no message.
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(DatabaseIdTest, FailuresAndTheirMessages)
{
    AppSettings settings(file());
    QString id;
    {
        // A row holding only spaces counts as no identifier, so the call returns false and shows
        // nothing.
        TestDatabase blank;
        blank.connection().executeImmediate(QStringLiteral("CREATE TABLE \"DATABASE\" (\"ID\" VARCHAR(38))"));
        blank.connection().execute(QStringLiteral("INSERT INTO \"DATABASE\" VALUES ('   ')"));
        EXPECT_FALSE(databaseid::GetDatabaseID(serverName(), blank.path(), id, settings));
        EXPECT_TRUE(messages.shown.empty()) << "a blank identifier fails silently";
    }
    {
        TestDatabase noTable;
        // Without the DATABASE table the query fails, and the one message starts with the server's
        // error code followed by two carriage returns; the test pins its flags to 16.
        EXPECT_FALSE(databaseid::GetDatabaseID(serverName(), noTable.path(), id, settings));
        ASSERT_EQ(messages.shown.size(), 1u);
        EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("IBCode: 335544569\r\r")))
            << messages.shown[0].text.toStdString();
        EXPECT_EQ(messages.shown[0].flags, 16);
    }
    // Clears the record so that the count below covers only the next call.
    messages.shown.clear();
    // Nothing listens on port 1 of the loopback address, so the connection fails and the message
    // repeats the whole connection string between carriage-return pairs.
    const QString unreachable = QStringLiteral("127.0.0.1/1:/nowhere/x.fdb");
    EXPECT_FALSE(databaseid::ConnectDatabase(unreachable, id, settings));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Unable to connect to server/database: \r\r") + unreachable
                                                  + QStringLiteral("\r\r")))
        << messages.shown[0].text.toStdString();

    // The server answers, the file is not there: an I/O error.
    messages.shown.clear();
    // A real server and data folder, with a file name made unique by the process ID, so the server
    // answers but the file is absent.
    const QString missingFile = serverName() + QStringLiteral(":") + TestServer::get().dataFolder + QStringLiteral("/missing-%1.fdb").arg(getpid());
    EXPECT_FALSE(databaseid::ConnectDatabase(missingFile, id, settings));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Unable to connect to server/database: \r\r")
                                                  + missingFile + QStringLiteral("\r\r")))
        << messages.shown[0].text.toStdString();
    // After the common prefix the server's own text follows, and here it reports an I/O error.
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("I/O error"))) << messages.shown[0].text.toStdString();

    messages.shown.clear();
    // A temporary QSettings overwrites only the password, still encoded with 4242, and writes the
    // file when it is destroyed at the end of the statement, before AppSettings reads it.
    QSettings(file(), QSettings::IniFormat).setValue(QLatin1String(AppSettings::DatabasePassword),
                                                     cypher::CypherEncode("wrong", 4242));
    AppSettings wrong(file());
    TestDatabase db;
    // Login fails before any table is read, so the message is the login one and not the
    // missing-table one.
    EXPECT_FALSE(databaseid::GetDatabaseID(serverName(), db.path(), id, wrong));
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.startsWith(QStringLiteral("Unable to login to server/database: ")))
        << messages.shown[0].text.toStdString();
}

} // namespace
