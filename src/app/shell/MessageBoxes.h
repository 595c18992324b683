#pragma once

#include <QString>

// The program's message boxes, all captioned with the application title.

// Brings the application to the front and shows a message box with the
// given standard flags (48 warning, 16 error, 36 question); returns the
// button pressed.
int ShowMessageBox(const QString &text, int flags);

// The plain message dialog: the text and an OK button, no icon.
void ShowMessage(const QString &text);

// Shows `text` as a warning (a full stop added when it has none), then ends
// the current user action with a silent abort.
[[noreturn]] void WarnAndAbort(const QString &text);
