#pragma once

#include "app/shell/Version.h"
#include "publish/Publishing.h"

#include <QFrame>
#include <QString>

class AppSettings;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class TfrmDataModules;

namespace platform {
class Action;
}

// The publishing panel on the logon page (developer mode): the Publish
// button, the publishing log, the progress line and bar. It checks the
// published version when the main window is created and publishes the
// running program file when Publish is pressed; the work itself is in
// Publishing.h.
class PublishPanel : public QFrame
{
    Q_OBJECT

public:
    // `action` is the main window's Publish action; the panel handles it.
    PublishPanel(platform::Action *action, AppSettings &settings, TfrmDataModules &dataModules,
                 QWidget *parent = nullptr);
    ~PublishPanel() override;

    QPushButton *btnPublish = nullptr;
    QPlainTextEdit *mePublish = nullptr; // the publishing log
    QLabel *laPublish = nullptr;         // the progress line
    QProgressBar *clProgressBar = nullptr;

    // What is published, and where it is recorded; tests point these at
    // files and a database of their own.
    QString programPath;
    TFileVersion runningVersion;
    QString releaseDatabase;

    // Enables Publish when the running file is newer than the published
    // one. Throws what opening or reading the release database raised
    // (Publish then stays disabled).
    void CheckPublishedVersion();
    void ActionPublishExecute();
    // Appends a line to the log and shows it at once.
    void PublishLog(const QString &text);

private:
    void clUploaderStatusChanged(publish::UploadStatus status, const QStringList &errors);
    void clUploaderDataItemProceed(const publish::UploadProgress &progress);

    platform::Action *m_action;
    AppSettings &m_settings;
    TfrmDataModules &m_dataModules;
};
