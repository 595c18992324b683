// pellavin-groupserver --config FILE [--port N]
//
// Serves the group server protocol (GroupServer.h) on 127.0.0.1 until
// SIGTERM or SIGINT. Prints "listening on 127.0.0.1:PORT" once connections
// are accepted; with --port 0 the port is a free one.

#include "GroupServer.h"
#include "GroupServerConfig.h"

#include <QString>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <pthread.h>

namespace {

const char *const Usage = "usage: pellavin-groupserver --config FILE [--port N]\n"
                          "\n"
                          "Serves group logons, the version and the program download on\n"
                          "127.0.0.1 until SIGTERM or SIGINT. --port overrides [Server] Port;\n"
                          "0 picks a free port. The port is printed once listening.\n";

// Exit status 2 marks a usage error, apart from the 1 returned for failures once the server is
// being set up.
int usageError(const char *message)
{
    std::fprintf(stderr, "pellavin-groupserver: %s\n%s", message, Usage);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QString configFile;
    std::optional<int> port;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(Usage, stdout);
            return 0;
        }
        // Each option left takes a value, so a last argument with nothing after it is an error.
        // The message tells a known option with no value apart from anything unknown.
        if (i + 1 >= argc)
            return usageError(std::strcmp(arg, "--config") == 0 || std::strcmp(arg, "--port") == 0
                                  ? "option needs a value"
                                  : "unknown argument");
        if (std::strcmp(arg, "--config") == 0) {
            // A repeated --config replaces the earlier one.
            configFile = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--port") == 0) {
            bool ok = false;
            // toInt fails on anything that is not a whole number. Range 0 to 65535, where 0 lets
            // the server pick the port.
            const int value = QString::fromLocal8Bit(argv[++i]).toInt(&ok);
            if (!ok || value < 0 || value > 65535)
                return usageError("--port needs a number from 0 to 65535");
            port = value;
        } else {
            return usageError("unknown argument");
        }
    }
    if (configFile.isEmpty())
        return usageError("--config is required");

    // Blocked before any thread starts, so that only sigwait() below sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Threads started later inherit this mask, so these signals stay pending until sigwait takes
    // them rather than ending the process.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        groupserver::Config config = groupserver::Config::load(configFile);
        // A given --port wins over the configured one, including 0.
        const int listenPort = port.value_or(config.port);
        groupserver::GroupServer server(std::move(config));
        server.start(QStringLiteral("127.0.0.1"), listenPort);
        // server.port() rather than listenPort, so that with 0 the port actually bound is printed.
        // The flush lets a reader on a pipe see the line at once.
        std::printf("listening on 127.0.0.1:%d\n", server.port());
        std::fflush(stdout);
        int signal = 0;
        // Blocks until SIGTERM or SIGINT arrives.
        sigwait(&stopSignals, &signal);
        std::fprintf(stderr, "pellavin-groupserver: %s, stopping\n", strsignal(signal));
        server.stop();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "pellavin-groupserver: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
