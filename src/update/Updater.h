#pragma once

#include "update/UpdateCheck.h"

#include <QWidget>

class QProgressBar;

// The update window: a small always-on-top tool window without title-bar
// buttons whose bar follows the download.
class TfrmUpdate : public QWidget
{
    Q_OBJECT
public:
    TfrmUpdate();

    QProgressBar *pb() const { return m_pb; }

    // The transfer's events: the expected length once known, then the
    // bytes received so far.
    void IdHTTPWorkBegin(qint64 maximum);
    void IdHTTPWork(qint64 count);

    // Shows the window centred on the active window (on the screen while
    // there is none).
    void ShowCentred();

private:
    void FormCreate();

    QProgressBar *m_pb = nullptr;
};

namespace update {

// Runs the check with the update window shown while downloading; true when
// the new program was started and this one must end.
bool CheckForUpdate(const UpdateSource &source, const RunningProgram &running);

// The check at start: the settings' group server and key, this process's
// program file and version, the new program started detached.
bool CheckForUpdate();

} // namespace update
