#include "Messages.h"

#include <cstdio>

namespace platform {

namespace {
ConsoleMessageService consoleService;
MessageService *current = nullptr;
} // namespace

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
    return (flags & 0x0F) == mb::YesNo ? mb::IdNo : mb::IdOk;
}

void ConsoleMessageService::showMessage(const QString &text, const QString &caption)
{
    messageBox(text, caption, mb::Ok);
}

} // namespace platform
