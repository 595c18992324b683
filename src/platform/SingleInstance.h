#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

class QSocketNotifier;

// The single-instance check. Instances of one program file share an 8-byte
// POSIX shared-memory block named after the file's path with every "/"
// removed:
//
//   offset 0, 4 bytes: the process ID of the instance that last counted
//                      itself in; a later instance that finds the block full
//                      sends that process SIGUSR1, which asks it to restore
//                      and raise its main window (see WindowRaiser)
//   offset 4, 4 bytes: the number of instances counted in (signed)
//
// Unlike the named memory of some systems, a POSIX block outlives its
// processes: the last instance to leave removes it, and a block whose
// recorded process is gone (a crash) is taken over.
namespace platform {

class SingleInstance
{
public:
    // The block's name for a program file.
    static QString blockName(const QString &programPath);

    // True when another instance holds the block and this one must stop.
    // Throws std::system_error when the block cannot be created.
    static bool CheckPrevious(int32_t handle, int maxInstances, const QString &programPath);

    // Counts this instance out again (the process's exit does it too).
    static void release();
};

// Restores and raises a window when another instance asks for it (SIGUSR1).
class WindowRaiser : public QObject
{
    Q_OBJECT

public:
    explicit WindowRaiser(QObject *parent = nullptr);
    ~WindowRaiser() override;
    void setWindow(QWidget *window) { m_window = window; }

Q_SIGNALS:
    void raiseRequested();

private:
    void handleSignal();

    QWidget *m_window = nullptr;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
