/*
 * Provides the command-line helpers each pellavin-admin command uses. parse splits argv into value
 * options, flags and positionals against the lists a command allows, and required and number turn
 * those into checked values. readLine and askPassword take secrets from stdin or from the terminal
 * with echo off. groupDatabaseServer resolves the server from options, then environment, then
 * settings, and oneLineErrors turns any std::exception from a command into one stderr line with
 * exit code 1.
 */
#include "CommandLine.h"

#include "db/Settings.h"

#include <QFileInfo>

#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace cli {

std::optional<std::string> Arguments::value(const std::string &name) const
{
    const auto found = values.find(name);
    // Returns a copy of the value, or nullopt when the option was not given.
    return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
}

std::string Arguments::required(const std::string &name) const
{
    const auto v = value(name);
    // An option given with an empty value counts as missing, as with --settings "".
    if (!v || v->empty())
        throw UsageError(name + " is required");
    return *v;
}

Arguments parse(int argc, char **argv, int first, std::initializer_list<const char *> valueOptions,
                std::initializer_list<const char *> flagOptions, size_t maxPositional)
{
    Arguments args;
    for (int i = first; i < argc; ++i) {
        const std::string arg = argv[i];
        bool known = false;
        for (const char *option : valueOptions) {
            // A value option takes the next argument even if it starts with "-". When an option is
            // repeated, the last value wins.
            if (arg == option) {
                if (i + 1 >= argc)
                    throw UsageError(arg + " needs a value");
                args.values[arg] = argv[++i];
                known = true;
            }
        }
        for (const char *option : flagOptions) {
            if (arg == option) {
                args.flags[arg] = true;
                known = true;
            }
        }
        if (known)
            continue;
        // A lone "-" has size 1, so it is kept as a positional rather than refused as an option.
        if (arg.size() > 1 && arg[0] == '-')
            throw UsageError("unknown option " + arg);
        if (args.positional.size() >= maxPositional)
            throw UsageError("unexpected argument " + arg);
        args.positional.push_back(arg);
    }
    return args;
}

int number(const std::string &text, int min, int max, const std::string &what)
{
    bool ok = false;
    // QString::toInt rejects trailing text, so "80x" fails. Both bounds are inclusive.
    const int n = QString::fromStdString(text).toInt(&ok);
    if (!ok || n < min || n > max)
        throw UsageError(what + " must be a number from " + std::to_string(min) + " to " + std::to_string(max));
    return n;
}

QByteArray readLine()
{
    std::string line;
    int c;
    // Bytes are read up to a newline or EOF, and EOF with no input gives an empty array.
    while ((c = std::fgetc(stdin)) != EOF && c != '\n')
        line += static_cast<char>(c);
    // A trailing CR is dropped so input with CRLF line ends gives the same bytes.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QByteArray::fromStdString(line);
}

QByteArray askPassword(const char *prompt)
{
    // Without a terminal there is nowhere to ask, so the secret must come on stdin.
    if (!isatty(STDIN_FILENO))
        throw UsageError("no password: give it on stdin (see --help)");
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    auto ask = [&](const char *text) {
        std::fprintf(stderr, "%s", text);
        std::fflush(stderr);
        // Echo is off only while the line is read. TCSAFLUSH also discards typed-ahead input
        // before each change.
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        const QByteArray answer = readLine();
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The newline replaces the Enter that was not echoed.
        std::fprintf(stderr, "\n");
        return answer;
    };
    const QByteArray first = ask(prompt);
    // The second entry must match the first byte for byte.
    if (ask("Again: ") != first)
        throw std::runtime_error("the passwords differ");
    return first;
}

QString env(const char *name)
{
    return qEnvironmentVariable(name);
}

void groupDatabaseServer(const Arguments &args, const AppSettings &settings, QString &host, int &port)
{
    // The host comes from --fb-host, then PELLAVIN_FB_HOST, then the settings, and the first
    // non-empty one wins.
    host = QString::fromStdString(args.value("--fb-host").value_or(""));
    if (host.isEmpty())
        host = env("PELLAVIN_FB_HOST");
    if (host.isEmpty())
        host = settings.groupServerHost();
    // The port defaults to the settings' port. --fb-port, or failing that PELLAVIN_FB_PORT,
    // overrides it, and each is checked against 0 to 65535.
    port = settings.databasePort();
    if (const auto p = args.value("--fb-port"))
        port = number(*p, 0, 65535, "--fb-port");
    else if (!env("PELLAVIN_FB_PORT").isEmpty())
        port = number(env("PELLAVIN_FB_PORT").toStdString(), 0, 65535, "PELLAVIN_FB_PORT");
}

QString settingsFileOption(const Arguments &args)
{
    const QString settingsFile = QString::fromStdString(args.required("--settings"));
    if (!QFileInfo(settingsFile).isFile())
        throw std::runtime_error("no settings file " + settingsFile.toStdString());
    return settingsFile;
}

int oneLineErrors(int (*command)(int, char **), int argc, char **argv)
{
    try {
        return command(argc, argv);
    } catch (const std::exception &e) {
        // simplified folds line breaks and runs of spaces into single spaces, so multi-line server
        // messages print as one line. UsageError also derives from std::exception and ends here
        // with exit code 1.
        const QString message = QString::fromUtf8(e.what()).simplified();
        std::fprintf(stderr, "pellavin-admin: %s\n", message.toUtf8().constData());
        return 1;
    }
}

} // namespace cli
