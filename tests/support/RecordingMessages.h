#pragma once

#include "platform/Messages.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <vector>

// Stands in for the message boxes in tests: keeps every text shown with its
// flags and answers questions (Yes/No, OK/Cancel) from a queue (No or Cancel
// when the queue is empty).
class RecordingMessages : public platform::MessageService
{
public:
    struct Shown
    {
        QString text;
        QString caption;
        int flags; // -1 for the plain message dialog
    };

    RecordingMessages() { m_previous = platform::setMessageService(this); }
    ~RecordingMessages() override { platform::setMessageService(m_previous); }

    int messageBox(const QString &text, const QString &caption, int flags) override
    {
        shown.push_back({text, caption, flags});
        const int buttons = flags & 0x0F;
        if (buttons != platform::mb::YesNo && buttons != platform::mb::OkCancel)
            return platform::mb::IdOk;
        if (answers.empty())
            return buttons == platform::mb::YesNo ? platform::mb::IdNo : platform::mb::IdCancel;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }

    void showMessage(const QString &text, const QString &caption) override { shown.push_back({text, caption, -1}); }

    QStringList texts() const
    {
        QStringList result;
        for (const Shown &s : shown)
            result.append(s.text);
        return result;
    }

    std::vector<Shown> shown;
    std::deque<int> answers;

private:
    platform::MessageService *m_previous;
};
