#pragma once

#include <QApplication>

#include <exception>

namespace platform {

// The application object. Every event handler runs inside notify(), so an
// exception that no handler caught ends up here: a SilentAbort is
// swallowed, anything else is shown in the standard error box, and the
// program keeps running.
class Application : public QApplication
{
    Q_OBJECT

public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
};

// The standard error handling, for code that runs outside an event (start-up).
void handleException(std::exception_ptr error);

// Runs `work` under the standard error handling; returns false when it raised.
template<typename Work>
bool guarded(Work &&work)
{
    try {
        work();
        return true;
    } catch (...) {
        handleException(std::current_exception());
        return false;
    }
}

// The caption of every message the program shows.
QString applicationTitle();
void setApplicationTitle(const QString &title);

} // namespace platform
