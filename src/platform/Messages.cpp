/*
 * Keeps the process's one replaceable message service. messages() hands out whatever
 * setMessageService installed, or a console service that prints to standard error when none is
 * installed. shortenedForDisplay trims long texts before they are shown.
 */
#include "Messages.h"

#include <algorithm>
#include <cstdio>

namespace platform {

namespace {
ConsoleMessageService consoleService;
MessageService *current = nullptr;
} // namespace

QString shortenedForDisplay(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    // Room is left for the ellipsis: with maxLength 5, an 8-character text gives 4 characters plus
    // "…", and maxLength 0 or 1 gives the ellipsis alone.
    qsizetype cut = std::max<qsizetype>(0, maxLength - 1);
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

MessageService &messages()
{
    return current ? *current : consoleService;
}

MessageService *setMessageService(MessageService *service)
{
    MessageService *previous = current;
    current = service;
    return previous;
}

int ConsoleMessageService::messageBox(const QString &text, const QString &caption, int flags)
{
    std::fprintf(stderr, "%s: %s\n", caption.toLocal8Bit().constData(), text.toLocal8Bit().constData());
    // Without anyone to answer, questions get the cautious answer.
    switch (flags & 0x0F) {
    case mb::YesNo:
        return mb::IdNo;
    case mb::OkCancel:
        return mb::IdCancel;
    default:
        return mb::IdOk;
    }
}

void ConsoleMessageService::showMessage(const QString &text, const QString &caption)
{
    messageBox(text, caption, mb::Ok);
}

} // namespace platform
