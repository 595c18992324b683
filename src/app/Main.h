#pragma once

#include <QMainWindow>

#include <functional>
#include <map>

class AppSettings;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QWidget;
class TkivFrame;

namespace platform {
class Action;
class ActionList;
class WindowRaiser;
}

// The main window: its logon page and, once logged on, its page of tabs.
class TfrmMain : public QMainWindow
{
    Q_OBJECT

public:
    explicit TfrmMain(AppSettings &settings, QWidget *parent = nullptr);
    ~TfrmMain() override;

    // When true, closing needs no confirmation.
    bool AutoClose = false;
    // A logon is in progress.
    bool Busy = false;

    // Brings the group database's schema up to date; runs between opening
    // the shared connection and showing the main page.
    std::function<void()> ProvisionSchema;

    // Components, by their names.
    QStackedWidget *nb = nullptr;
    QFrame *pnLogon = nullptr;
    QLabel *laUserName = nullptr;
    QLineEdit *dbUsername = nullptr;
    QLabel *laPassword = nullptr;
    QLineEdit *dbPassword = nullptr;
    QPushButton *btnLogonOK = nullptr;
    QPushButton *btnLogonCancel = nullptr;
    QFrame *pnPublish = nullptr;
    QLabel *laStatus = nullptr; // what a logon is doing, under the panel
    QTabWidget *pc = nullptr;
    QWidget *tsHome = nullptr;
    QWidget *tsScheme = nullptr;
    QWidget *tsAppointment = nullptr;
    QWidget *tsProduct = nullptr;
    QWidget *tsTCS = nullptr;
    QTabWidget *pcProduct = nullptr;
    QWidget *tsProductMaterial = nullptr;
    QWidget *tsProductCategory = nullptr;
    QWidget *tsProductItem = nullptr;
    QWidget *tsProductPrice = nullptr;
    QWidget *tsProductStock = nullptr;
    QLabel *laHome = nullptr;
    QPushButton *btnImport = nullptr;

    platform::ActionList *ActionList = nullptr;
    platform::Action *ActionOK = nullptr;
    platform::Action *ActionCancel = nullptr;
    platform::Action *ActionPublish = nullptr;
    platform::Action *ActionImport = nullptr;

    // The list frame shown on a tab, once it exists.
    void setFrame(QWidget *tab, TkivFrame *frame);
    TkivFrame *frame(QWidget *tab) const;

    void ActionOKExecute();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void FormCreate();
    void FormResize();
    void pcChange(QTabWidget *pageControl);
    void ActionOKUpdate();
    void ActionCancelUpdate();
    void ActionCancelExecute();
    void ActionImportExecute();
    void buildLogonPage();
    void buildMainPage();
    QWidget *addTab(QTabWidget *pageControl, const QString &caption, int icon);
    void finishLogonAttempt();

    AppSettings &m_settings;
    platform::WindowRaiser *m_raiser = nullptr;
    std::map<QWidget *, TkivFrame *> m_frames;
    TkivFrame *m_activeFrame = nullptr; // the frame of the tab last shown
};
