/*
 * Gathers the server, the administrator login and the group database credentials from the command
 * line, the environment and the settings file into ReleaseDatabaseOptions. It then hands them to
 * publish::CreateReleaseDatabase and prints the database name, host and group user once that
 * returns.
 */
#include "Commands.h"
#include "CommandLine.h"

#include "db/Settings.h"
#include "publish/Publishing.h"

#include <cstdio>
#include <stdexcept>

using namespace cli;

// create-release-db: the release database under the alias "http" on the
// group server host's Firebird server, with its table FILE, read and
// written by the group database user of the settings.
int createReleaseDbCommand(int argc, char **argv)
{
    const Arguments args =
        parse(argc, argv, 2, {"--settings", "--fb-host", "--fb-port", "--sysdba-user", "--sysdba-password-env"}, {}, 0);
    const AppSettings settings(settingsFileOption(args));

    publish::ReleaseDatabaseOptions options;
    groupDatabaseServer(args, settings, options.host, options.port);
    // Administrator name: --sysdba-user, else PELLAVIN_FB_USER, else SYSDBA. An empty option value
    // counts as absent.
    options.sysdbaUser = QString::fromStdString(args.value("--sysdba-user").value_or(""));
    if (options.sysdbaUser.isEmpty())
        options.sysdbaUser = env("PELLAVIN_FB_USER");
    if (options.sysdbaUser.isEmpty())
        options.sysdbaUser = QStringLiteral("SYSDBA");
    // The administrator password is read only from the environment variable PELLAVIN_FB_PASSWORD,
    // or the one --sysdba-password-env names. An empty value stops the command before the server
    // is contacted.
    const std::string passwordVariable = args.value("--sysdba-password-env").value_or("PELLAVIN_FB_PASSWORD");
    options.sysdbaPassword = env(passwordVariable.c_str());
    if (options.sysdbaPassword.isEmpty())
        throw std::runtime_error("the environment variable " + passwordVariable
                                 + " holds no password for the Firebird administrator");
    const QByteArray groupUser = settings.groupDatabaseUserName();
    const QByteArray groupPassword = settings.groupDatabasePassword();
    options.groupUser = QString::fromUtf8(groupUser);
    options.groupPassword = QString::fromUtf8(groupPassword);
    // The round trip from bytes to QString and back to bytes yields the same bytes only when the
    // deciphered settings values are valid UTF-8. Invalid bytes, such as those a wrong Cipher/Key
    // produces, would otherwise be changed silently by replacement characters and sent as a wrong
    // login.
    if (options.groupUser.toUtf8() != groupUser || options.groupPassword.toUtf8() != groupPassword)
        throw std::runtime_error("the group database credentials in the settings do not decode to UTF-8 text "
                                 "(is Cipher/Key right?)");

    publish::CreateReleaseDatabase(options);
    std::printf("created the release database \"%s\" on %s, read and written by %s\n",
                options.database.toUtf8().constData(), options.host.toUtf8().constData(),
                options.groupUser.toUtf8().constData());
    return 0;
}
