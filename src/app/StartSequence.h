#pragma once

// The program's start: update check, single instance, style, data module,
// main window, message loop. Returns the process's exit code.
int RunProgram(int argc, char **argv);

// Whether the self-update replaced the program and it must end now.
bool CheckForUpdate();
