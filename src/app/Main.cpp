/*
 * Runs the program's main window: a stacked widget whose page 0 is the logon form and page 1 the
 * tabbed main page of list frames. The constructor creates the actions, builds both pages and then
 * calls FormCreate, which fills them in and attaches one frame per tab. Logging on asks the group
 * server for a database name, opens the shared connection on it with the credentials from the
 * settings and only then switches to page 1. Tab changes and closing the window tell the frames to
 * store pending edits (Leave) and to read their data (Load); a failed store keeps the window open.
 */
#include "Main.h"

#include "app/shell/MessageBoxes.h"
#include "app/shell/ShellHelpers.h"
#include "app/shell/Version.h"
#include "components/ImageList.h"
#include "components/KivFrame.h"
#include "db/DataModules.h"
#include "db/GroupLogon.h"
#include "db/Settings.h"
#include "fees/FeeHistory.h"
#include "fees/ProductPrice.h"
#include "fees/ProductStock.h"
#include "import/Import.h"
#include "masterdata/APP_RSN.h"
#include "masterdata/ProductCategory.h"
#include "masterdata/ProductItem.h"
#include "masterdata/ProductItemProperties.h"
#include "masterdata/ProductMaterial.h"
#include "masterdata/ProductProcedureProperties.h"
#include "masterdata/Scheme.h"
#include "platform/Action.h"
#include "platform/Application.h"
#include "platform/HttpClient.h"
#include "platform/Messages.h"
#include "platform/SingleInstance.h"
#include "publish/PublishPanel.h"
#include "screens/TCS.h"
#include "screens/TCSProperties.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Compared with ActionOK->tag, which counts empty, too long and refused logons; once it reaches
// this, finishLogonAttempt closes the window.
constexpr int RejectedAttemptsAllowed = 5;
constexpr int PagePadding = 8;

// setFrame and buildMainPage add widgets to tab->layout(), which only exists once this has run for
// that tab.
void setPadding(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(PagePadding, PagePadding, PagePadding, PagePadding);
    layout->setSpacing(0);
}

} // namespace

TfrmMain::TfrmMain(AppSettings &settings, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Pellavin"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(635, 481);
    setMinimumSize(640, 520);

    // Each action's onUpdate hook is run by ActionList->updateAll, which is how OK and Cancel get
    // enabled or disabled.
    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionOK = ActionList->add(new platform::Action(QStringLiteral("OK"), this));
    ActionCancel = ActionList->add(new platform::Action(QStringLiteral("Cancel"), this));
    ActionPublish = ActionList->add(new platform::Action(QStringLiteral("Publish"), this));
    ActionPublish->setIcon(images.icon(351));
    ActionPublish->setEnabled(false);
    ActionImport = ActionList->add(new platform::Action(QStringLiteral("Import"), this));
    ActionImport->setIcon(images.icon(181));
    ActionOK->onExecute = [this] { ActionOKExecute(); };
    ActionOK->onUpdate = [this](platform::Action &) { ActionOKUpdate(); };
    ActionCancel->onExecute = [this] { ActionCancelExecute(); };
    ActionCancel->onUpdate = [this](platform::Action &) { ActionCancelUpdate(); };
    ActionImport->onExecute = [this] { ActionImportExecute(); };

    nb = new QStackedWidget(this);
    setCentralWidget(nb);
    buildLogonPage();
    buildMainPage();

    m_raiser = new platform::WindowRaiser(this);
    m_raiser->setWindow(this);

    // Called last because it needs both pages, every tab and the logon controls to exist already.
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::buildLogonPage()
{
    auto *page = new QWidget(nb);
    page->setObjectName(QStringLiteral("Logon"));
    nb->addWidget(page);

    pnLogon = new QFrame(page);
    pnLogon->setObjectName(QStringLiteral("pnLogon"));
    pnLogon->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    pnLogon->setAutoFillBackground(true);

    laUserName = new QLabel(QStringLiteral("Username:"), pnLogon);
    dbUsername = new QLineEdit(pnLogon);
    dbUsername->setObjectName(QStringLiteral("dbUsername"));
    dbUsername->setMaxLength(16);
    laPassword = new QLabel(QStringLiteral("Password:"), pnLogon);
    dbPassword = new QLineEdit(pnLogon);
    dbPassword->setObjectName(QStringLiteral("dbPassword"));
    dbPassword->setMaxLength(16);
    dbPassword->setEchoMode(QLineEdit::Password);
    laUserName->setBuddy(dbUsername);
    laPassword->setBuddy(dbPassword);

    // OK is the default button, so its focus frame from IcebergStyle is what tells it apart when
    // another control has the focus.
    btnLogonOK = platform::createActionButton(ActionOK, pnLogon, QStringLiteral("btnLogonOK"));
    btnLogonOK->setDefault(true);
    btnLogonCancel = platform::createActionButton(ActionCancel, pnLogon, QStringLiteral("btnLogonCancel"));
    // Enter presses OK and Esc presses Cancel anywhere on the page.
    auto *enter = new QAction(page);
    enter->setShortcuts({QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)});
    connect(enter, &QAction::triggered, ActionOK, &QAction::trigger);
    page->addAction(enter);
    auto *escape = new QAction(page);
    escape->setShortcut(QKeySequence(Qt::Key_Escape));
    connect(escape, &QAction::triggered, ActionCancel, &QAction::trigger);
    page->addAction(escape);

    // One below the other, 8 px from the left edge.
    const int x = 8;
    const int labelHeight = laUserName->sizeHint().height();
    int y = 8;
    laUserName->setGeometry(x, y, 150, labelHeight);
    y += labelHeight + 3;
    dbUsername->setGeometry(x, y, 150, 21);
    y += 21 + 8;
    laPassword->setGeometry(x, y, 150, labelHeight);
    y += labelHeight + 3;
    dbPassword->setGeometry(x, y, 150, 21);
    y += 21 + 12;
    btnLogonOK->move(x, y);
    // The Cancel button is placed as if OK were 75 px wide, with a 6-px gap, at x 89.
    btnLogonCancel->move(x + 75 + 6, y);

    laStatus = new QLabel(page);
    laStatus->setObjectName(QStringLiteral("laStatus"));
    laStatus->setAlignment(Qt::AlignCenter);

    // frmDataModules is dereferenced here, so the data modules must exist before this window is
    // built.
    pnPublish = new PublishPanel(ActionPublish, m_settings, *frmDataModules, page);
    pnPublish->setFixedHeight(150);
    pnPublish->hide();
}

QWidget *TfrmMain::addTab(QTabWidget *pageControl, const QString &caption, int icon)
{
    auto *tab = new QWidget(pageControl);
    pageControl->addTab(tab, ImageList::shared().icon(icon), caption);
    return tab;
}

void TfrmMain::buildMainPage()
{
    auto *page = new QWidget(nb);
    page->setObjectName(QStringLiteral("Main"));
    nb->addWidget(page);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);

    pc = new QTabWidget(page);
    pc->setObjectName(QStringLiteral("pc"));
    // Read by IcebergStyle::sizeFromContents, which sets every tab of this bar to 32 px high.
    pc->tabBar()->setProperty("tabHeight", 32);
    pc->setIconSize(QSize(16, 16));
    layout->addWidget(pc);

    tsHome = addTab(pc, QStringLiteral("Home"), 110);
    tsScheme = addTab(pc, QStringLiteral("Schemes"), 180);
    tsAppointment = addTab(pc, QStringLiteral("Appointment"), 111);
    tsProduct = addTab(pc, QStringLiteral("Products"), 116);
    tsTCS = addTab(pc, QStringLiteral("TCS"), 471);

    pcProduct = new QTabWidget(tsProduct);
    pcProduct->setObjectName(QStringLiteral("pcProduct"));
    pcProduct->tabBar()->setProperty("tabHeight", 32);
    pcProduct->setIconSize(QSize(16, 16));
    tsProductMaterial = addTab(pcProduct, QStringLiteral("Materials"), 116);
    tsProductCategory = addTab(pcProduct, QStringLiteral("Categories"), 116);
    tsProductItem = addTab(pcProduct, QStringLiteral("Item"), 116);
    tsProductPrice = addTab(pcProduct, QStringLiteral("Prices"), 116);
    tsProductStock = addTab(pcProduct, QStringLiteral("Stock"), 116);

    for (QWidget *tab : {tsHome, tsScheme, tsAppointment, tsProduct, tsTCS, tsProductMaterial, tsProductCategory,
                         tsProductItem, tsProductPrice, tsProductStock})
        setPadding(tab);
    // The inner tab control sits in the Products tab's padded layout, so it exists before its own
    // tabs get frames.
    tsProduct->layout()->addWidget(pcProduct);

    btnImport = platform::createActionButton(ActionImport, tsHome, QStringLiteral("btnImport"), QSize());
    laHome = new QLabel(tsHome);
    laHome->setAlignment(Qt::AlignCenter);
    QFont homeFont(QStringLiteral("Tahoma"));
    homeFont.setPointSize(12);
    laHome->setFont(homeFont);
    tsHome->layout()->addWidget(btnImport);
    tsHome->layout()->setAlignment(btnImport, Qt::AlignLeft);
    // The cast reaches QVBoxLayout's overload with a stretch factor, so the welcome text takes the
    // space left below the Import button; setPadding created this layout as a QVBoxLayout.
    static_cast<QVBoxLayout *>(tsHome->layout())->addWidget(laHome, 1);

    // Both tab controls report to pcChange, which needs to know which control changed because the
    // Products tab only holds the inner one.
    connect(pc, &QTabWidget::currentChanged, this, [this] { pcChange(pc); });
    connect(pcProduct, &QTabWidget::currentChanged, this, [this] { pcChange(pcProduct); });
}

void TfrmMain::FormCreate()
{
    // 1. The version in the caption.
    setWindowTitle(windowTitle() + QStringLiteral(" (") + VersionToString(RunningVersion()) + QLatin1Char(')'));
    // 2. The logon page, its panel sized to its controls.
    nb->setCurrentIndex(0);
    // The panel ends 8 px right of and below the Cancel button: with a 75-px button at x 89,
    // right() is 163 and the panel is 172 wide.
    pnLogon->resize(btnLogonCancel->geometry().right() + 1 + 8, btnLogonCancel->geometry().bottom() + 1 + 8);
    // 3. First tabs.
    pc->setCurrentWidget(tsHome);
    pcProduct->setCurrentWidget(tsProductMaterial);
    // 4. Developer mode: the test user, the publishing panel.
    const bool developer = IsDeveloperMode();
    if (developer) {
        try {
            dbUsername->setText(QString::fromUtf8(m_settings.developerUserName()));
            dbPassword->setText(QString::fromUtf8(m_settings.developerPassword()));
        } catch (const std::exception &) {
            // No test user in the settings: the fields stay empty.
        }
        pnPublish->show();
        // A release database that cannot be read is reported and leaves
        // Publish disabled; the window is built all the same.
        platform::guarded([this] { static_cast<PublishPanel *>(pnPublish)->CheckPublishedVersion(); });
    }
    // 5. The home text.
    laHome->setText(QStringLiteral("Welcome to Quillmark pellavin"));
    // 6. The list frames, each on its tab. None reads the database yet.
    fb::Connection &connection = frmDataModules->FDConnection();
    setFrame(tsScheme, TkivFrame::Create<TfrmScheme>(tsScheme, connection));
    setFrame(tsProductMaterial, TkivFrame::Create<TfrmProductMaterial>(tsProductMaterial, connection));
    setFrame(tsProductCategory, TkivFrame::Create<TfrmProductCategory>(tsProductCategory, connection));
    setFrame(tsProductItem, TkivFrame::Create<TfrmProductItem>(tsProductItem, connection));
    setFrame(tsProductPrice, TkivFrame::Create<TfrmProductPrice>(tsProductPrice, connection));
    setFrame(tsProductStock, TkivFrame::Create<TfrmProductStock>(tsProductStock, connection));
    SetProductProcedureDialog(ShowProductProcedureProperties); // the product dialog's Procedure button
    SetTCSPropertiesDialog(ShowTCSProperties); // New and Edit on the TCS tab
    setFrame(tsAppointment, TkivFrame::Create<TfrmAPP_RSN>(tsAppointment, connection));
    setFrame(tsTCS, TkivFrame::Create<TfrmTCS>(tsTCS, connection));
    // 7. The desktop launcher.
    CreateDesktopShortcut();
    // 8. Import is a developer's tool.
    ActionImport->setVisible(developer);
    btnImport->setVisible(developer);

    // Runs every onUpdate hook once, so OK starts disabled when either field is blank.
    ActionList->updateAll();
    FormResize();
    // Centred on the screen.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TfrmMain::setFrame(QWidget *tab, TkivFrame *frame)
{
    // Tabs without a frame (Home, Products) have no entry, and frame() then gives null.
    m_frames[tab] = frame;
    tab->layout()->addWidget(frame);
}

TkivFrame *TfrmMain::frame(QWidget *tab) const
{
    const auto found = m_frames.find(tab);
    return found == m_frames.end() ? nullptr : found->second;
}

void TfrmMain::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // Keeps the logon panel centred and the publishing panel at the bottom whenever the window
    // size changes.
    FormResize();
}

void TfrmMain::FormResize()
{
    // Resize events can arrive before the logon page is built; until the panel exists there is
    // nothing to place.
    if (!pnLogon)
        return;
    pnLogon->move((nb->width() - pnLogon->width()) / 2, (nb->height() - pnLogon->height()) / 2);
    // The status line spans the whole width 8 px below the panel.
    laStatus->setGeometry(0, pnLogon->geometry().bottom() + 8, nb->width(), laStatus->sizeHint().height());
    // The publishing panel keeps an 8-px margin on the left, right and bottom, at its fixed 150-px
    // height.
    pnPublish->setGeometry(8, nb->height() - pnPublish->height() - 8, nb->width() - 16, pnPublish->height());
}

void TfrmMain::pcChange(QTabWidget *pageControl)
{
    // Drawing waits until the frame has loaded, also when loading fails.
    setUpdatesEnabled(false);
    // The destructor turns drawing back on at every exit, including when Leave or Load throws.
    struct Resume
    {
        QWidget *window;
        ~Resume() { window->setUpdatesEnabled(true); }
    } resume{this};

    QWidget *tab = pageControl->currentWidget();
    // The Products tab has no frame of its own: selecting it acts as if the inner control's
    // current tab had been selected, so that tab's frame loads.
    if (pageControl == pc && tab == tsProduct) {
        pcChange(pcProduct);
        return;
    }
    // The frame being left stores what was typed into it. Should that fail,
    // the change stays pending in that frame (the error has been shown).
    TkivFrame *next = pageControl == pc && tab == tsHome ? nullptr : frame(tab);
    // Leave is skipped when the same frame is selected again, but Load still runs and reads it
    // afresh.
    if (m_activeFrame && m_activeFrame != next)
        m_activeFrame->Leave();
    m_activeFrame = next;
    if (next)
        next->Load();
}

void TfrmMain::ActionOKUpdate()
{
    // Both fields must hold text and no logon may be running; ActionOKExecute sets Busy so a
    // second press cannot start another attempt.
    ActionOK->setEnabled(IsNotBlank(dbUsername->text()) && IsNotBlank(dbPassword->text()) && !Busy);
}

void TfrmMain::ActionCancelUpdate()
{
    ActionCancel->setEnabled(!Busy);
}

void TfrmMain::ActionCancelExecute()
{
    // AutoClose skips the closing question in closeEvent.
    AutoClose = true;
    close();
}

void TfrmMain::ActionImportExecute()
{
    ActionImport->setEnabled(false);
    // The destructor enables Import again even if the import throws, so it is unavailable only
    // while it runs.
    struct Enable
    {
        QAction *action;
        ~Enable() { action->setEnabled(true); }
    } enable{ActionImport};
    ImportPracticeDatabase(m_settings, frmDataModules->FDConnection(), this);
}

void TfrmMain::ActionOKExecute()
{
    // 1. Grey out OK before the exchange starts.
    Busy = true;
    // Running the update hook with Busy set disables OK, and processEvents repaints it before the
    // blocking exchange with the server starts.
    ActionOK->update();
    QApplication::processEvents();

    // 10. Runs whatever happens below.
    struct Finish
    {
        // Guards are destroyed in reverse order, so Restore and Attempt finish first and this one
        // last, after a success, an early return or an exception.
        TfrmMain *window;
        ~Finish()
        {
            // Catching here keeps a throw from a destructor during unwinding from ending the
            // program with std::terminate.
            try {
                window->finishLogonAttempt();
            } catch (...) {
            }
        }
    } finish{this};

    // 2. - 3.
    const QString userName = dbUsername->text().trimmed();
    const QString password = dbPassword->text().trimmed();
    // Too long input is counted and answered like empty input, with the same message, so the reply
    // does not tell which check failed.
    if (userName.isEmpty() || password.isEmpty() || userName.size() > 128 || password.size() > 16) {
        ActionOK->tag += 1;
        ShowMessageBox(QStringLiteral("Username or password not found"), platform::mb::IconWarning);
        return;
    }

    // The settings are read afresh: a corrected file counts at the next try.
    m_settings.reload();
    // This can throw when the host is missing; the Finish guard still resets the form.
    const QString host = m_settings.requireGroupServerHost();

    // 4. - 6.
    QString databaseName;
    try {
        grouplogon::Limits limits;
        limits.connectTimeoutMs = m_settings.connectTimeoutMs();
        limits.timeoutMs = m_settings.timeoutMs();
        databaseName = grouplogon::RequestDatabaseName(host, m_settings.groupServerPort(), userName, password, limits);
    } catch (const platform::HttpError &e) {
        // A refused logon counts like an empty one: guessing is limited.
        if (grouplogon::IsRefusal(e.status()))
            ActionOK->tag += 1;
        // Any failure from the server, the refused ones included, is shown with the server's own
        // text; only refusals add to the attempt count.
        WarnAndAbort(QStringLiteral("Failed to contact online group server: ") + QString::fromUtf8(e.what()));
    } catch (const std::exception &e) {
        WarnAndAbort(QStringLiteral("Failed to contact online group server: ") + QString::fromUtf8(e.what()));
    }

    // 7. The shared connection on the group database. Whatever fails from
    // here on leaves it closed, and its decoded password is never kept.
    fb::Connection &connection = frmDataModules->FDConnection();
    fb::ConnectionParams &params = connection.params();
    struct Attempt
    {
        // Destroyed before Finish and after Restore: it clears the password on every exit and
        // closes the connection unless the logon got as far as the main page.
        fb::Connection &connection;
        bool loggedOn = false;
        ~Attempt()
        {
            connection.params().password.clear();
            if (!loggedOn && connection.isOpen()) {
                try {
                    connection.close();
                } catch (...) {
                }
            }
        }
    } attempt{connection};
    // An open connection from an earlier logon is closed first, so the parameters below take
    // effect on a fresh open.
    if (connection.isOpen())
        connection.close();
    params.server = host;
    params.port = m_settings.databasePort();
    params.database = databaseName;
    params.userName = QString::fromUtf8(m_settings.groupDatabaseUserName());
    params.password = QString::fromUtf8(m_settings.groupDatabasePassword());
    connection.open();
    // The password is cleared right after the open; Attempt clears it again if open throws before
    // this line.
    params.password.clear();

    // 8.
    if (!connection.isOpen()) {
        ShowMessageBox(QStringLiteral("Sorry, service unavailable, please try again later"), platform::mb::IconWarning);
        return;
    }
    // Every user of the group shares one database user: the fee history
    // records this logon's name instead.
    fees::SetLogonUser(connection, userName);

    // 9. Provisioning, then the main page. A new database takes a moment:
    // say so before drawing is held.
    laStatus->setText(QStringLiteral("Preparing the group database..."));
    // repaint draws the label at once, before updates are turned off below and provisioning
    // blocks.
    laStatus->repaint();
    setUpdatesEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Restore
    {
        QWidget *window;
        QLabel *status;
        // Undoes the status text, the wait cursor and the held drawing in the reverse of the order
        // they were set, whether provisioning succeeds or throws.
        ~Restore()
        {
            status->clear();
            QApplication::restoreOverrideCursor();
            window->setUpdatesEnabled(true);
        }
    } restore{this, laStatus};
    // ProvisionSchema is called only when it is set.
    if (ProvisionSchema)
        ProvisionSchema();
    nb->setCurrentIndex(1);
    // Set last, so that a throw during provisioning or the page switch still leaves the connection
    // closed.
    attempt.loggedOn = true;
}

void TfrmMain::finishLogonAttempt()
{
    Busy = false;
    // The password is cleared after every attempt, successful or not, and updateAll then disables
    // OK until a new one is typed.
    dbPassword->clear();
    ActionList->updateAll();
    if (ActionOK->tag >= RejectedAttemptsAllowed) {
        AutoClose = true;
        close();
    }
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // Only the main page asks before closing, and not when the program closes itself or in
    // developer mode.
    if (nb->currentIndex() == 1 && !AutoClose && !IsDeveloperMode()
        && ShowMessageBox(QStringLiteral("Close application?"), platform::mb::YesNo | platform::mb::IconQuestion)
            != platform::mb::IdYes) {
        event->ignore();
        return;
    }
    // A change typed into a frame and not stored yet is stored now; one
    // that cannot be keeps the window open rather than be lost.
    bool stored = true;
    // Leave is called before the && so that every frame gets to store its changes even after one
    // has failed.
    for (const auto &[tab, f] : m_frames)
        stored = f->Leave() && stored;
    if (!stored) {
        event->ignore();
        return;
    }
    event->accept();
}
