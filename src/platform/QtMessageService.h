#pragma once

#include "Messages.h"

namespace platform {

// The window system's message boxes.
class QtMessageService : public MessageService
{
public:
    int messageBox(const QString &text, const QString &caption, int flags) override;
    void showMessage(const QString &text, const QString &caption) override;
};

} // namespace platform
