#pragma once

#include <QString>

// Message boxes go through one replaceable service, so that the program's
// windows never call a modal dialog directly and tests can see every text
// shown and answer it without a real modal loop.
namespace platform {

// Standard message-box flags and answers, as the program uses them.
namespace mb {
constexpr int Ok = 0;
constexpr int OkCancel = 1;
constexpr int YesNo = 4;
constexpr int IconError = 16;
constexpr int IconQuestion = 32;
constexpr int IconWarning = 48;
constexpr int IdOk = 1;
constexpr int IdCancel = 2;
constexpr int IdYes = 6;
constexpr int IdNo = 7;
} // namespace mb

class MessageService
{
public:
    virtual ~MessageService() = default;
    // A message box with an icon and buttons chosen by `flags`; returns the
    // button pressed (mb::IdOk, mb::IdYes, mb::IdNo).
    virtual int messageBox(const QString &text, const QString &caption, int flags) = 0;
    // The plain message dialog: the text and an OK button, no icon.
    virtual void showMessage(const QString &text, const QString &caption) = 0;
};

// `text` cut to at most `maxLength` characters, the cut marked with "…":
// an answer from a peer or a server can be any length, a message box cannot.
QString shortenedForDisplay(const QString &text, qsizetype maxLength);

// The longest text any message box shows.
constexpr qsizetype MaxMessageLength = 2000;

MessageService &messages();
// Replaces the service (nullptr restores the default); returns the previous one.
MessageService *setMessageService(MessageService *service);

// Used until a window system is there: writes messages to standard error and
// answers No to questions.
class ConsoleMessageService : public MessageService
{
public:
    int messageBox(const QString &text, const QString &caption, int flags) override;
    void showMessage(const QString &text, const QString &caption) override;
};

} // namespace platform
