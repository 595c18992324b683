/*
 * Puts a small progress window around the headless update check. The parameterless CheckForUpdate
 * collects the settings' source, this process's path and version, and a detached starter, then
 * hands them to the windowed CheckForUpdate. That overload feeds RunUpdate two callbacks: the
 * first shows the window centred, and the second passes lengths and byte counts to the bar. Events
 * are pumped by hand because everything runs on one thread.
 */
#include "update/Updater.h"

#include "app/shell/ShellHelpers.h"
#include "db/Settings.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <climits>

TfrmUpdate::TfrmUpdate()
    : QWidget(nullptr, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("frmUpdate"));
    setWindowTitle(QStringLiteral("Updating..."));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    m_pb = new QProgressBar(this);
    m_pb->setObjectName(QStringLiteral("pb"));
    m_pb->setTextVisible(false);
    // A 0..0 range draws a busy bar until IdHTTPWorkBegin learns a length.
    m_pb->setRange(0, 0);
    layout->addWidget(m_pb);
    FormCreate();
}

void TfrmUpdate::FormCreate()
{
    setFixedSize(320, 32);
}

void TfrmUpdate::IdHTTPWorkBegin(qint64 maximum)
{
    // QProgressBar holds int, so a length above INT_MAX is pinned at INT_MAX and a negative one at
    // 0, which makes the bar busy again.
    m_pb->setRange(0, static_cast<int>(std::clamp<qint64>(maximum, 0, INT_MAX)));
}

void TfrmUpdate::IdHTTPWork(qint64 count)
{
    // Clamped to the current maximum, so with no length known (maximum 0) the value stays 0.
    m_pb->setValue(static_cast<int>(std::clamp<qint64>(count, 0, m_pb->maximum())));
}

void TfrmUpdate::ShowCentred()
{
    QRect area;
    if (const QWidget *active = QApplication::activeWindow())
        area = active->frameGeometry();
    else if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With no active window and no screen the area stays invalid and the window keeps its default
    // position.
    if (area.isValid())
        move(area.center() - rect().center());
    show();
    // Paints the window before the blocking download begins; user input is excluded so no click
    // runs other code mid-update.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

namespace update {

bool CheckForUpdate(const UpdateSource &source, const RunningProgram &running)
{
    // The window lives on the stack and the lambdas capture it by reference, so they must not
    // outlive this call.
    TfrmUpdate frmUpdate;
    // The last total given to IdHTTPWorkBegin; the range is reset only when a positive total
    // changes, so a 0 or -1 total keeps the busy bar.
    qint64 announced = 0;
    Progress progress;
    progress.downloadStarts = [&] { frmUpdate.ShowCentred(); };
    progress.transfer = [&](qint64 received, qint64 total) {
        if (total > 0 && total != announced) {
            announced = total;
            frmUpdate.IdHTTPWorkBegin(total);
        }
        frmUpdate.IdHTTPWork(received);
        // The download blocks the only thread; the bar must still be drawn.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    };
    return RunUpdate(source, running, progress) == Outcome::Updated;
}

bool CheckForUpdate()
{
    // A process started with the restart switch skips the check, so a freshly installed program
    // does not check again at once.
    if (HasRestartSwitch(QCoreApplication::arguments()))
        return false;
    const AppSettings settings;
    RunningProgram running;
    // Read once, before the file is renamed: afterwards the process's own
    // link names the old file's new place.
    running.path = ProgramPath();
    running.version = RunningVersion();
    running.start = [](const QString &program, const QStringList &arguments) {
        return QProcess::startDetached(program, arguments);
    };
    return CheckForUpdate(SourceFromSettings(settings), running);
}

} // namespace update
