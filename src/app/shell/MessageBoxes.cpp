/*
 * Routes the program's messages to the platform message service under one caption; WarnAndAbort
 * warns, then throws SilentAbort.
 */
#include "MessageBoxes.h"

#include "platform/Messages.h"
#include "platform/SilentAbort.h"

namespace {
const QString Title = QStringLiteral("Quillmark - Personalization");
}

int ShowMessageBox(const QString &text, int flags)
{
    return platform::messages().messageBox(text, Title, flags);
}

void ShowMessage(const QString &text)
{
    platform::messages().showMessage(text, Title);
}

void WarnAndAbort(const QString &text)
{
    QString message = text;
    // Only a non-empty text gains a full stop: "Disk full" becomes "Disk full.", and "Done!"
    // becomes "Done!.".
    if (!message.isEmpty() && !message.endsWith(QLatin1Char('.')))
        message += QLatin1Char('.');
    ShowMessageBox(message, platform::mb::IconWarning);
    throw SilentAbort();
}
