#pragma once

#include "fbclient/Connection.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace load_test {

// What one pellavin-load process did: its exit status and the lines it
// printed ("ok ...", "refused: ...", "failed: ...").
struct DriverRun
{
    int exitCode = -1;
    bool crashed = false;
    QStringList lines;
    QString errors; // its standard error

    QStringList linesStartingWith(const QString &prefix) const;
};

// A pellavin-load process on its way.
class Driver
{
public:
    Driver(const QStringList &arguments, const QProcessEnvironment &environment);
    ~Driver();
    // Waits for the end (or kills the driver after `timeoutMs`).
    DriverRun finish(int timeoutMs = 60000);

private:
    std::unique_ptr<QProcess> m_process;
};

// Starts every driver at once and waits for them all.
std::vector<DriverRun> runAll(const std::vector<QStringList> &argumentLists,
                              const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// The lines of every run, in one list.
QStringList allLines(const std::vector<DriverRun> &runs);

// One value of a statement's first row, on its own transaction.
QVariant scalar(fb::Connection &connection, const QString &sql);
// The first column of every row, as texts ("-" for null).
QStringList column(fb::Connection &connection, const QString &sql);
// Every row of a statement, each as "a|b|c": for comparing whole tables.
QStringList rows(fb::Connection &connection, const QString &sql);

// Whether every row of `table` can be locked at once, as an edit takes it
// (read committed, no wait): no lock outlived its edit.
bool everyRowFree(fb::Connection &connection, const QString &table);
// Whether the generator of `table` (its own name) stands at or above every
// ID of the table: no ID it hands out next is in use.
bool generatorAboveIds(fb::Connection &connection, const QString &table);

// A private Firebird server of the test's own (scripts/firebird in a
// folder of its own), which the test may kill and start again without
// touching the server other tests use.
class ThrowawayServer
{
public:
    ThrowawayServer();
    ~ThrowawayServer();
    ThrowawayServer(const ThrowawayServer &) = delete;
    ThrowawayServer &operator=(const ThrowawayServer &) = delete;

    bool isUp() const { return m_up; }
    // The environment that points pellavin-load at this server.
    QProcessEnvironment environment() const { return m_environment; }
    fb::ConnectionParams params(const QString &database) const;
    QString databasePath(const QString &name) const;
    // A new database on the server, attached as its administrator.
    std::unique_ptr<fb::Connection> createDatabase(const QString &name);
    std::unique_ptr<fb::Connection> attach(const QString &name);

    // SIGKILL: the server ends mid-work, as a crash or a power cut would.
    void kill();
    // Starts it again on the same port with the same databases.
    void restart();

private:
    QTemporaryDir m_parent;
    QString m_dir;
    QProcessEnvironment m_environment;
    bool m_up = false;
};

// Makes the first write of a statement stall inside the server: a trigger
// that counts itself in the generator LOAD_STALLED and then loops until the
// server dies. `event` is a DML trigger's event ("PRODUCT_PRICE BEFORE
// INSERT OR UPDATE" gives "FOR PRODUCT_PRICE ...") or a DDL one ("AFTER
// CREATE TABLE"); `condition` narrows which firing stalls.
void installStall(fb::Connection &connection, const QString &event, const QString &condition = QStringLiteral("1 = 1"));
// Waits until a statement stalls (true) or `timeoutMs` passes.
bool waitForStall(fb::Connection &connection, int timeoutMs = 30000);
// Takes the stall away again.
void removeStall(fb::Connection &connection);

} // namespace load_test
