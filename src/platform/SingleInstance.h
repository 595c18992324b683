#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>

class QWidget;

// The single-instance check, per user and per program file. The first copy
// takes a lock file and listens on a local socket, both in the user's runtime
// folder and named after the user and a hash of the program's path. A later
// copy that cannot take the lock asks the first, over the socket, to bring
// its window to the front, and stops. No process is ever sent a signal: a
// request that finds no window (the first copy is still starting or already
// ending) is answered and otherwise ignored.
//
// A lock left by a copy that crashed names a process that is gone; the lock
// file notices and the next copy takes it over, together with the socket
// file left beside it.
namespace platform {

class SingleInstance
{
public:
    // What the copy holding the lock answered the last CheckPrevious.
    enum class Answer {
        None,     // it was not asked, or could not be reached
        NoWindow, // it has no window to show (starting or ending)
        Raised,   // it restored and raised its window
    };

    // The folder of the lock and socket files: $XDG_RUNTIME_DIR, or a folder
    // of the user's own in the temporary folder. Created (mode 0700) when
    // missing. Throws when it cannot be made or belongs to another user.
    static QString runtimeFolder();

    // The lock file's path and the socket's path for a program file (slot 0
    // of a single-instance program).
    static QString lockFilePath(const QString &programPath, int slot = 0);
    static QString serverPath(const QString &programPath, int slot = 0);

    // True when `maxInstances` copies of the program already run for this
    // user and this one must stop; the first of them that answers has been
    // asked to show its window. `handle` is kept for the callers' form; the
    // request goes over the socket. Throws when the runtime folder, the lock
    // or the socket cannot be made.
    static bool CheckPrevious(int32_t handle, int maxInstances, const QString &programPath);

    static Answer lastAnswer();

    // Gives the lock and the socket up again (the application object's end
    // does it too).
    static void release();
};

// Restores and raises a window when another copy of the program asks for it.
// The window is left alone while it is not shown (before its first show and
// after it was closed).
class WindowRaiser : public QObject
{
    Q_OBJECT

public:
    explicit WindowRaiser(QObject *parent = nullptr);
    ~WindowRaiser() override;
    void setWindow(QWidget *window);

    // Asks every raiser of the process; true when one raised its window.
    static bool raiseAll();

Q_SIGNALS:
    // Another copy asked, whether or not a window could be shown.
    void raiseRequested();

private:
    bool raise();

    QPointer<QWidget> m_window;
};

} // namespace platform
