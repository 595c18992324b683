#pragma once

#include <QObject>

class QSocketNotifier;

namespace platform {

// Ends the message loop when the process is asked to terminate (SIGTERM,
// SIGINT), so that the program shuts down in order: the database client
// library catches these signals for itself and would otherwise swallow
// them. Install it after the client library has been loaded.
class QuitOnSignal : public QObject
{
    Q_OBJECT

public:
    explicit QuitOnSignal(QObject *parent = nullptr);
    ~QuitOnSignal() override;

private:
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace platform
