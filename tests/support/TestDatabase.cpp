/*
 * Locates the private Firebird test server and makes throwaway databases on it.
 * initialiseTestEnvironment clears the client library's fallback credentials and fills in missing
 * PELLAVIN_FB_* variables from the server's env file. It has to run before the first
 * TestServer::get, whose static reads the environment once and aborts the run when host, port or
 * data folder is missing. Each TestDatabase creates a uniquely named file in that folder through
 * its own connection and drops it on destruction, while attach opens further connections with the
 * same parameters.
 */
#include "TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <unistd.h>

namespace testing_support {

namespace {

// Uses PELLAVIN_FB_DIR when it is set, otherwise a per-user folder under TMPDIR (or /tmp) keyed by
// the uid. For example, uid 1000 with no TMPDIR gives /tmp/pellavin-firebird-1000/env.
QString defaultEnvFile()
{
    const QByteArray dir = qgetenv("PELLAVIN_FB_DIR");
    if (!dir.isEmpty())
        return QString::fromLocal8Bit(dir) + QStringLiteral("/env");
    const QByteArray tmp = qgetenv("TMPDIR");
    return (tmp.isEmpty() ? QStringLiteral("/tmp") : QString::fromLocal8Bit(tmp))
        + QStringLiteral("/pellavin-firebird-%1/env").arg(getuid());
}

// Takes PELLAVIN_FB_* from the server's env file for what the environment
// lacks, so that a test binary can also be run by hand.
void loadEnvFile()
{
    QFile file(defaultEnvFile());
    // A missing file is not an error here; TestServer::get reports whatever stays unset.
    if (!file.open(QIODevice::ReadOnly))
        return;
    // Matches lines such as `export PELLAVIN_FB_PORT='1234'` or `PELLAVIN_FB_HOST=localhost`: an
    // optional export, the name, and a value that may be quoted but cannot contain quotes. Any
    // other line is ignored.
    static const QRegularExpression line(QStringLiteral(R"(^(?:export\s+)?(PELLAVIN_FB_\w+)=['"]?([^'"]*)['"]?$)"));
    for (const QByteArray &raw : file.readAll().split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw.trimmed()));
        // A variable already in the environment wins over the file, so a caller can override any
        // single value by hand.
        if (match.hasMatch() && qgetenv(match.captured(1).toLatin1().constData()).isEmpty())
            qputenv(match.captured(1).toLatin1().constData(), match.captured(2).toUtf8());
    }
}

} // namespace

void initialiseTestEnvironment()
{
    // The client library falls back to these when no user is given.
    unsetenv("ISC_USER");
    unsetenv("ISC_PASSWORD");
    // Runs after the unsets, and the file only sets PELLAVIN_FB_* names, so the ISC_ variables
    // stay cleared.
    loadEnvFile();
}

const TestServer &TestServer::get()
{
    // Read once per process: a change to the environment after the first call is never seen.
    static const TestServer server = [] {
        TestServer s;
        s.host = qEnvironmentVariable("PELLAVIN_FB_HOST");
        // An unset or non-numeric port reads as 0, which the check below treats as no server.
        s.port = qEnvironmentVariableIntValue("PELLAVIN_FB_PORT");
        s.user = qEnvironmentVariable("PELLAVIN_FB_USER", QStringLiteral("SYSDBA"));
        s.password = qEnvironmentVariable("PELLAVIN_FB_PASSWORD");
        s.dataFolder = qEnvironmentVariable("PELLAVIN_FB_DATA");
        return s;
    }();
    // Checked on every call, so each test that needs the server stops the run with one clear
    // message instead of failing on connect.
    if (server.host.isEmpty() || server.port == 0 || server.dataFolder.isEmpty()) {
        ADD_FAILURE() << "No test Firebird server: run the tests through scripts/test, or start one with "
                         "scripts/firebird start";
        std::abort();
    }
    return server;
}

fb::ConnectionParams TestServer::params(const QString &database) const
{
    fb::ConnectionParams p;
    p.server = host;
    p.port = port;
    p.database = database;
    p.userName = user;
    p.password = password;
    // Connections always use UTF8, whatever default character set the constructor gave the
    // database.
    p.characterSet = QStringLiteral("UTF8");
    return p;
}

TestDatabase::TestDatabase(const QString &prefix, const QString &defaultCharacterSet)
{
    static std::atomic<int> counter{0};
    const TestServer &server = TestServer::get();
    // The pid and a process-wide counter keep names apart across parallel test processes and
    // within one. For example, pid 4242, third database, prefix test gives <data>/test-4242-3.fdb.
    m_path = QStringLiteral("%1/%2-%3-%4.fdb").arg(server.dataFolder, prefix).arg(getpid()).arg(++counter);
    // Clears a stale file of the same name, which can only work where the data folder is reachable
    // on the local file system.
    QFile::remove(m_path);
    m_connection = std::make_unique<fb::Connection>();
    m_connection->setParams(server.params(m_path));
    m_connection->createDatabase(8192, defaultCharacterSet);
}

TestDatabase::~TestDatabase()
{
    try {
        // A test may have closed the connection, and dropping needs an attachment, so it is
        // reopened first.
        if (!m_connection->isOpen())
            m_connection->open();
        m_connection->dropDatabase();
    } catch (const std::exception &e) {
        // Reported rather than thrown because this runs in a destructor; the test is marked failed
        // and the file may remain.
        ADD_FAILURE() << "Could not drop " << m_path.toStdString() << ": " << e.what();
    }
}

fb::ConnectionParams TestDatabase::params() const
{
    // Rebuilt from the server each time, so it carries the server's user and password, not those
    // of any other attachment.
    return TestServer::get().params(m_path);
}

std::unique_ptr<fb::Connection> TestDatabase::attach() const
{
    // Each call makes a new attachment owned by the caller, independent of connection().
    auto connection = std::make_unique<fb::Connection>();
    connection->setParams(params());
    connection->open();
    return connection;
}

} // namespace testing_support
