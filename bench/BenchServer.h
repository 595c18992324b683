#pragma once

#include "fbclient/Connection.h"

#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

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
