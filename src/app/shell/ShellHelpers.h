#pragma once

#include <QString>

#include <optional>

// Small helpers every part of the program uses.

// Empty after trimming leading and trailing blanks and control characters.
bool IsBlank(const QString &text);
bool IsNotBlank(const QString &text);

// The file name of `path` without its folder and its extension.
QString FileNameWithoutExt(const QString &path);

// Deletes a folder with everything in it; true on success.
bool DeleteFolder(const QString &path);

// The user's temporary folder with a trailing separator ("/" when the system
// cannot give one).
QString GetTempFolder();

// Asks the desktop to open `fileName` (runs it when it is a program) with the
// given arguments and working folder. The result is not checked.
void RunProgram(const QString &fileName, const QString &parameters, const QString &directory);

// The running program file.
QString ProgramPath();

// The process runs under a debugger; asked afresh at each call.
bool IsDeveloperMode();
// For tests only: developer mode as given instead of the debugger check;
// nullopt restores the check. Users have no setting for it.
void SetDeveloperModeForTests(std::optional<bool> mode);

// Whether the command line holds the "restart" switch ("/" or "-", any case).
bool HasRestartSwitch(const QStringList &arguments);

// The desktop launcher of the program (Pellavin.desktop in the user's desktop
// folder); created when missing, never overwritten. Returns its path.
QString CreateDesktopShortcut(const QString &desktopFolder = QString());
