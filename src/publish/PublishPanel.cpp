/*
 * Builds the publishing panel and runs one publish. The action's handler uploads the running
 * program file and its signature through publish::Uploader and logs each step. It then records the
 * release row in the release database, but only when the upload succeeded. The uploader's
 * callbacks feed the log, the progress line and the bar, and each update pumps the event loop so
 * it appears during the blocking upload. CheckPublishedVersion decides beforehand whether the
 * action is enabled.
 */
#include "publish/PublishPanel.h"

#include "app/shell/MessageBoxes.h"
#include "app/shell/ShellHelpers.h"
#include "db/DataModules.h"
#include "db/Settings.h"
#include "platform/Action.h"

#include <QApplication>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Lines and figures show while the upload runs, but a click cannot start
// anything else meanwhile.
void showPending()
{
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

PublishPanel::PublishPanel(platform::Action *action, AppSettings &settings, TfrmDataModules &dataModules,
                           QWidget *parent)
    : QFrame(parent)
    , programPath(ProgramPath())
    , runningVersion(RunningVersion())
    , releaseDatabase(QLatin1String(publish::ReleaseDatabaseAlias))
    , m_action(action)
    , m_settings(settings)
    , m_dataModules(dataModules)
{
    setObjectName(QStringLiteral("pnPublish"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(4);
    btnPublish = platform::createActionButton(m_action, this, QStringLiteral("btnPublish"));
    layout->addWidget(btnPublish, 0, Qt::AlignLeft);
    mePublish = new QPlainTextEdit(this);
    mePublish->setObjectName(QStringLiteral("mePublish"));
    mePublish->setReadOnly(true);
    mePublish->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    layout->addWidget(mePublish, 1);
    laPublish = new QLabel(this);
    laPublish->setObjectName(QStringLiteral("laPublish"));
    laPublish->setFixedHeight(17);
    layout->addWidget(laPublish);
    clProgressBar = new QProgressBar(this);
    clProgressBar->setObjectName(QStringLiteral("clProgressBar"));
    clProgressBar->setTextVisible(false);
    clProgressBar->hide();
    layout->addWidget(clProgressBar);

    // The panel takes over the action's handler, so pressing Publish runs ActionPublishExecute.
    m_action->onExecute = [this] { ActionPublishExecute(); };
}

PublishPanel::~PublishPanel() = default;

void PublishPanel::PublishLog(const QString &text)
{
    mePublish->appendPlainText(text);
    showPending();
}

void PublishPanel::CheckPublishedVersion()
{
    // Disabled first so that Publish stays disabled when opening or reading the release database
    // throws.
    m_action->setEnabled(false);
    TfrmDataModules &dm = m_dataModules;
    // The connection's parameters must point at the release database before ReadPublishedVersion
    // opens it.
    publish::SetReleaseDatabase(dm.FDConnection(), m_settings, releaseDatabase);
    const TFileVersion published = publish::ReadPublishedVersion(dm.FDConnection(), dm.tr(), dm.qr());
    m_action->setEnabled(publish::IsNewerThanPublished(published, runningVersion));
}

void PublishPanel::ActionPublishExecute()
{
    // Outside developer mode the action does nothing at all, not even hide itself.
    if (!IsDeveloperMode())
        return;
    // 1. One go per run.
    m_action->setVisible(false);
    clProgressBar->setValue(0);
    clProgressBar->show();
    // Hides the bar on every way out, including an exception that is not a std::exception and so
    // passes the catch below.
    struct HideBar
    {
        QProgressBar *bar;
        ~HideBar() { bar->hide(); }
    } hideBar{clProgressBar};

    // 2. - 3. The upload; its secrets are decoded just for it.
    bool uploaded = false;
    try {
        m_settings.reload();
        const QByteArray destination = m_settings.publishDestination();
        QByteArray userName = m_settings.publishUserName();
        QByteArray password = m_settings.publishPassword();
        PublishLog(publish::DestinationForLog(destination));
        PublishLog(QStringLiteral("FTP..."));
        publish::Uploader uploader;
        uploader.agent = m_settings.groupServerHost();
        uploader.onStatusChanged = [this](publish::UploadStatus status, const QStringList &errors) {
            clUploaderStatusChanged(status, errors);
        };
        uploader.onProgress = [this](const publish::UploadProgress &progress) { clUploaderDataItemProceed(progress); };
        // The password is wiped on both paths. The inner catch clears it and rethrows to the outer
        // catch, which logs the error instead of letting it leave the handler.
        try {
            uploaded = uploader.upload(publish::ReleaseItems(programPath, destination), userName, password);
        } catch (...) {
            password.fill('\0');
            throw;
        }
        password.fill('\0');
    } catch (const std::exception &e) {
        PublishLog(QStringLiteral("FTP: ") + QString::fromUtf8(e.what()));
    }
    // 4.
    clProgressBar->hide();
    // Clients are told of a release only when the server has its file.
    if (!uploaded) {
        PublishLog(QStringLiteral("Release not recorded"));
        return;
    }

    // 5. - 8. The release row.
    TfrmDataModules &dm = m_dataModules;
    PublishLog(QStringLiteral("Saving: ") + programPath);
    try {
        publish::SetReleaseDatabase(dm.FDConnection(), m_settings, releaseDatabase);
        publish::RecordRelease(dm.FDConnection(), dm.tr(), programPath, runningVersion, QDateTime::currentDateTime());
    } catch (const std::exception &e) {
        // A failed record is shown in a message box rather than in the log.
        ShowMessage(programPath + QStringLiteral("\n\n") + QString::fromUtf8(e.what()));
    }
    // Once the files are uploaded the panel goes away, whether or not the row was written.
    hide();
}

void PublishPanel::clUploaderStatusChanged(publish::UploadStatus status, const QStringList &errors)
{
    // Unknown statuses give an empty text, which is not logged.
    const QString text = publish::StatusText(status, errors);
    if (!text.isEmpty())
        PublishLog(text);
}

void PublishPanel::clUploaderDataItemProceed(const publish::UploadProgress &progress)
{
    laPublish->setText(publish::ProgressLine(progress, QLocale()));
    // The bar counts kilobytes: a program file need not fit an int in bytes.
    clProgressBar->setMaximum(static_cast<int>(std::max<qint64>(1, progress.totalBytes / 1024)));
    clProgressBar->setValue(static_cast<int>(progress.sentBytes / 1024));
    showPending();
}
