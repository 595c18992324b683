#pragma once

// What every pellavin-admin command shares: its options, secrets read from
// stdin or the terminal, where the group database's server is, and the one-line
// report of a refusal.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

class AppSettings;

namespace cli {

// A command line that cannot be read: the usage is printed, exit code 2.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// Options of one command: "--name value" pairs, "--flag"s and positionals.
struct Arguments
{
    std::map<std::string, std::string> values;
    std::map<std::string, bool> flags;
    std::vector<std::string> positional;

    std::optional<std::string> value(const std::string &name) const;
    std::string required(const std::string &name) const;
    bool flag(const std::string &name) const { return flags.count(name) != 0; }
};

// The options from argv[first] on; an unknown option, a missing value or
// more than `maxPositional` positionals is a UsageError.
Arguments parse(int argc, char **argv, int first, std::initializer_list<const char *> valueOptions,
                std::initializer_list<const char *> flagOptions, size_t maxPositional);
int number(const std::string &text, int min, int max, const std::string &what);
// The first line of stdin, without its line end.
QByteArray readLine();
// Asks on the terminal without echo, twice.
QByteArray askPassword(const char *prompt);
QString env(const char *name);
// Where the group database's Firebird server is: the options, the
// PELLAVIN_FB_* variables, the settings.
void groupDatabaseServer(const Arguments &args, const AppSettings &settings, QString &host, int &port);
// --settings, which must name an existing file.
QString settingsFileOption(const Arguments &args);
// Runs a command whose every refusal, the command line's included, is one
// line on stderr and exit code 1.
int oneLineErrors(int (*command)(int, char **), int argc, char **argv);

} // namespace cli
