/*
 * Test helpers for the load tests, built around separate processes and short database checks. A
 * `Driver` starts one `pellavin-load` process, and `finish` gathers its exit status, standard
 * output lines and standard error into a `DriverRun`. The database helpers each run their
 * statement inside a transaction of their own and end it before returning. `ThrowawayServer`
 * starts a private Firebird server through a script, takes its connection settings from the
 * script's `export` lines, and can kill it and start it again. The stall helpers go in this order:
 * `installStall` before the work starts, then `waitForStall`, then `removeStall`.
 */
#include "LoadSupport.h"

#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace load_test {

// Keeps the lines in their printed order; an empty prefix matches every line.
QStringList DriverRun::linesStartingWith(const QString &prefix) const
{
    QStringList found;
    for (const QString &line : lines)
        if (line.startsWith(prefix))
            found << line;
    return found;
}

Driver::Driver(const QStringList &arguments, const QProcessEnvironment &environment)
    : m_process(std::make_unique<QProcess>())
{
    m_process->setProcessEnvironment(environment);
    m_process->start(QStringLiteral(PELLAVIN_LOAD_EXE), arguments);
}

Driver::~Driver()
{
    // A test that never calls `finish` would otherwise leave the process running; the wait is
    // capped at five seconds.
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(5000);
    }
}

DriverRun Driver::finish(int timeoutMs)
{
    DriverRun run;
    // On timeout a failure is recorded, but the run is still returned with whatever the process
    // printed; a killed process reports a crash exit, so `crashed` becomes true.
    if (!m_process->waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "pellavin-load did not end in time: " << m_process->arguments().join(u' ').toStdString();
        m_process->kill();
        m_process->waitForFinished(5000);
    }
    run.crashed = m_process->exitStatus() != QProcess::NormalExit;
    run.exitCode = m_process->exitCode();
    const QString out = QString::fromUtf8(m_process->readAllStandardOutput());
    // SkipEmptyParts drops the empty piece after the final newline and any blank lines.
    run.lines = out.split(u'\n', Qt::SkipEmptyParts);
    run.errors = QString::fromUtf8(m_process->readAllStandardError());
    return run;
}

std::vector<DriverRun> runAll(const std::vector<QStringList> &argumentLists, const QProcessEnvironment &environment)
{
    // Every driver is started before any is waited on, so they all run side by side. Results come
    // back in the order of `argumentLists`, and each `finish` has its own timeout.
    std::vector<std::unique_ptr<Driver>> drivers;
    for (const QStringList &arguments : argumentLists)
        drivers.push_back(std::make_unique<Driver>(arguments, environment));
    std::vector<DriverRun> runs;
    for (auto &driver : drivers)
        runs.push_back(driver->finish());
    return runs;
}

QStringList allLines(const std::vector<DriverRun> &runs)
{
    QStringList lines;
    for (const DriverRun &run : runs)
        lines += run.lines;
    return lines;
}

// The transaction is handed to `connection.scalar` and committed at once, so each call reads what
// is committed at that moment.
QVariant scalar(fb::Connection &connection, const QString &sql)
{
    fb::Transaction tr(connection);
    tr.start();
    const QVariant value = connection.scalar(sql, {}, &tr);
    tr.commit();
    return value;
}

QStringList rows(fb::Connection &connection, const QString &sql)
{
    fb::Transaction tr(connection);
    tr.start();
    fb::Statement statement(connection, sql);
    statement.open(tr);
    QStringList lines;
    while (statement.fetch()) {
        QStringList values;
        for (int i = 0; i < statement.output().count(); ++i)
            values << (statement.value(i).isNull() ? QStringLiteral("-") : statement.value(i).toString());
        lines << values.join(u'|');
    }
    statement.close();
    tr.commit();
    return lines;
}

QStringList column(fb::Connection &connection, const QString &sql)
{
    QStringList values;
    for (const QString &row : rows(connection, sql))
        values << row.section(u'|', 0, 0);
    return values;
}

bool everyRowFree(fb::Connection &connection, const QString &table)
{
    fb::Transaction tr(connection, fb::TransactionOptions{fb::Isolation::ReadCommitted, false});
    tr.start();
    try {
        // `WITH LOCK` locks each row as it is fetched; under no-wait, a row held by another
        // transaction raises a lock conflict right away.
        fb::Statement statement(connection, QStringLiteral("SELECT ID FROM %1 WITH LOCK").arg(table));
        statement.open(tr);
        while (statement.fetch()) {
        }
        statement.close();
    } catch (const fb::Error &e) {
        tr.rollback();
        if (e.isLockConflict())
            return false;
        // Errors other than a lock conflict go on to the caller, after the rollback.
        throw;
    }
    // Both paths roll back, so the locks taken here are released and nothing is changed.
    tr.rollback();
    return true;
}

bool generatorAboveIds(fb::Connection &connection, const QString &table)
{
    // `GEN_ID(name, 0)` reads the generator without moving it.
    const qint64 generator =
        scalar(connection, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(table)).toLongLong();
    // On an empty table, MAX gives null, and `toLongLong` turns that into 0.
    const qint64 highest = scalar(connection, QStringLiteral("SELECT MAX(ID) FROM %1").arg(table)).toLongLong();
    return generator >= highest;
}

namespace {

// Returns -1 when the program runs past 60 seconds or crashes. A nonzero exit records a test
// failure that quotes its standard error, but the code is still returned.
int runScript(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    if (output)
        *output = process.readAllStandardOutput();
    const QByteArray errors = process.readAllStandardError();
    if (process.exitCode() != 0)
        ADD_FAILURE() << program.toStdString() << ": " << errors.toStdString();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Gives 0 when the pid file is missing or unreadable; `kill` asserts that the pid is positive.
qint64 serverPid(const QString &dir)
{
    QFile file(dir + QStringLiteral("/server.pid"));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().trimmed().toLongLong();
}

// Gone, or a zombie nobody reaps (the server runs in a session of its own).
bool processGone(qint64 pid)
{
    // Signal 0 only checks whether the pid exists.
    if (::kill(static_cast<pid_t>(pid), 0) != 0)
        return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The state letter follows the ") " that closes the command name. `lastIndexOf` copes with a
    // ')' inside the name: "12 (a)b) Z ..." still yields "Z".
    const qsizetype close = text.lastIndexOf(')');
    return close >= 0 && text.mid(close + 2, 1) == "Z";
}

} // namespace

ThrowawayServer::ThrowawayServer()
{
    m_dir = m_parent.path() + QStringLiteral("/fb");
    QByteArray output;
    // When the start script fails, the environment stays empty and `m_up` stays false.
    if (runScript(QStringLiteral(PELLAVIN_FIREBIRD_SCRIPT), {QStringLiteral("start"), m_dir}, &output) != 0)
        return;
    m_environment = QProcessEnvironment::systemEnvironment();
    // "export PELLAVIN_FB_PORT=3050" gives the name PELLAVIN_FB_PORT and the value 3050; the value
    // is taken as it stands.
    static const QRegularExpression line(QStringLiteral(R"(^export (PELLAVIN_FB_\w+)=(.*)$)"));
    for (const QByteArray &raw : output.split('\n')) {
        const auto match = line.match(QString::fromUtf8(raw));
        if (match.hasMatch())
            m_environment.insert(match.captured(1), match.captured(2));
    }
    // The server only counts as up when the script exported a port.
    m_up = m_environment.contains(QStringLiteral("PELLAVIN_FB_PORT"));
}

ThrowawayServer::~ThrowawayServer()
{
    // Called even when the start failed.
    runScript(QStringLiteral(PELLAVIN_FIREBIRD_SCRIPT), {QStringLiteral("stop"), m_dir});
}

fb::ConnectionParams ThrowawayServer::params(const QString &database) const
{
    fb::ConnectionParams p;
    p.server = m_environment.value(QStringLiteral("PELLAVIN_FB_HOST"));
    p.port = m_environment.value(QStringLiteral("PELLAVIN_FB_PORT")).toInt();
    p.userName = m_environment.value(QStringLiteral("PELLAVIN_FB_USER"));
    p.password = m_environment.value(QStringLiteral("PELLAVIN_FB_PASSWORD"));
    p.database = databasePath(database);
    return p;
}

QString ThrowawayServer::databasePath(const QString &name) const
{
    // Any name is put under PELLAVIN_FB_DATA, even one that contains a '/'.
    return m_environment.value(QStringLiteral("PELLAVIN_FB_DATA")) + u'/' + name;
}

std::unique_ptr<fb::Connection> ThrowawayServer::createDatabase(const QString &name)
{
    // A file left under this name is deleted, so the database is created from empty.
    QFile::remove(databasePath(name));
    auto connection = std::make_unique<fb::Connection>();
    connection->setParams(params(name));
    connection->createDatabase();
    return connection;
}

std::unique_ptr<fb::Connection> ThrowawayServer::attach(const QString &name)
{
    auto connection = std::make_unique<fb::Connection>();
    connection->setParams(params(name));
    connection->open();
    return connection;
}

void ThrowawayServer::kill()
{
    const qint64 pid = serverPid(m_dir);
    // A failed ASSERT returns from `kill` at once, leaving `m_up` as it was.
    ASSERT_GT(pid, 0);
    ::kill(static_cast<pid_t>(pid), SIGKILL);
    QDeadlineTimer deadline(10000);
    // Polls every 20 ms for up to 10 seconds, since the process may end some time after SIGKILL is
    // sent.
    while (!processGone(pid) && !deadline.hasExpired())
        QThread::msleep(20);
    ASSERT_TRUE(processGone(pid)) << "the server outlived SIGKILL";
    m_up = false;
}

void ThrowawayServer::restart()
{
    // When the script fails, the ASSERT returns before `m_up` is set.
    ASSERT_EQ(runScript(QStringLiteral(PELLAVIN_FIREBIRD_RESTART), {m_dir}), 0);
    m_up = true;
}

void installStall(fb::Connection &connection, const QString &event, const QString &condition)
{
    // The generator must exist before the trigger body that uses it is compiled.
    connection.executeImmediate(QStringLiteral("CREATE GENERATOR LOAD_STALLED"));
    // DDL events start with AFTER or BEFORE and take no "FOR ". A DML event such as "PRODUCT_PRICE
    // BEFORE INSERT" becomes "FOR PRODUCT_PRICE BEFORE INSERT".
    const bool ddl = event.startsWith(QStringLiteral("AFTER ")) || event.startsWith(QStringLiteral("BEFORE "));
    // A loop the server runs until it is killed: far longer than any test.
    connection.executeImmediate(QStringLiteral("CREATE TRIGGER LOAD_STALL %1%2 POSITION 32000 AS\n"
                                               "DECLARE I BIGINT = 0;\n"
                                               "BEGIN\n"
                                               "  IF (%3) THEN\n"
                                               "    IF (GEN_ID(LOAD_STALLED, 1) = 1) THEN\n"
                                               "      WHILE (I < 1000000000000) DO I = I + 1;\n"
                                               "END")
                                    .arg(ddl ? QString() : QStringLiteral("FOR "), event, condition));
}

bool waitForStall(fb::Connection &connection, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // Generator increments are not undone by transactions, so another connection sees the
        // stalled trigger's count even while its transaction is still open. Only the first
        // matching firing gets 1 and loops; later firings pass straight through.
        if (scalar(connection, QStringLiteral("SELECT GEN_ID(LOAD_STALLED, 0) FROM RDB$DATABASE")).toLongLong() > 0)
            return true;
        QThread::msleep(10);
    }
    return false;
}

void removeStall(fb::Connection &connection)
{
    // The trigger is dropped first because it depends on the generator.
    connection.executeImmediate(QStringLiteral("DROP TRIGGER LOAD_STALL"));
    connection.executeImmediate(QStringLiteral("DROP GENERATOR LOAD_STALLED"));
}

} // namespace load_test
