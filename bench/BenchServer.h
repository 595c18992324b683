#pragma once

#include "fbclient/ClientLibrary.h"
#include "fbclient/Connection.h"
#include "fbclient/Status.h"
#include "fbclient/Transaction.h"

#include <firebird/Interface.h>

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

// The private server the benchmarks run on (scripts/bench starts it).
inline fb::ConnectionParams benchDatabaseParams(const QString &name)
{
    const QString host = qEnvironmentVariable("PELLAVIN_FB_HOST");
    const QString data = qEnvironmentVariable("PELLAVIN_FB_DATA");
    if (host.isEmpty() || data.isEmpty()) {
        std::fprintf(stderr, "No Firebird server: run this through scripts/bench\n");
        std::exit(2);
    }
    fb::ConnectionParams p;
    p.server = host;
    p.port = qEnvironmentVariableIntValue("PELLAVIN_FB_PORT");
    p.database = QStringLiteral("%1/%2-%3.fdb").arg(data, name).arg(getpid());
    p.userName = qEnvironmentVariable("PELLAVIN_FB_USER", QStringLiteral("SYSDBA"));
    p.password = qEnvironmentVariable("PELLAVIN_FB_PASSWORD");
    return p;
}

// A new database on the bench server, attached as the program attaches
// (UNICODE_FSS); dropped by the caller.
inline void createBenchDatabase(fb::Connection &c, const QString &name)
{
    fb::ConnectionParams params = benchDatabaseParams(name);
    params.characterSet = QStringLiteral("UNICODE_FSS");
    c.setParams(params);
    c.createDatabase();
}

// Windows are drawn off screen unless a platform was chosen.
inline void useOffscreenUnlessChosen()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

inline double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The process's peak resident memory, in MiB.
inline double peakMemoryMiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The bare OO API: one cursor, every row fetched into the message buffer
// and nothing else done with it (blob columns arrive as their IDs).
inline double rawFetch(fb::Connection &c, const QString &sql, int *rows)
{
    fb::Status status(c.library());
    fb::Transaction tr(c);
    tr.start();
    const auto start = std::chrono::steady_clock::now();
    Firebird::IStatement *statement = c.attachment()->prepare(&status, tr.handle(), 0, sql.toUtf8().constData(), 3,
                                                              Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    Firebird::IMessageMetadata *metadata = statement->getOutputMetadata(&status);
    std::vector<unsigned char> buffer(metadata->getMessageLength(&status));
    Firebird::IResultSet *cursor = statement->openCursor(&status, tr.handle(), nullptr, nullptr, metadata, 0);
    *rows = 0;
    while (cursor->fetchNext(&status, buffer.data()) == Firebird::IStatus::RESULT_OK)
        ++*rows;
    cursor->close(&status);
    const double seconds = secondsSince(start);
    metadata->release();
    statement->free(&status);
    tr.commit();
    return seconds;
}
