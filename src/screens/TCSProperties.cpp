/*
 * Builds the screen properties dialog around a design form, with a tool column of actions to add
 * controls, edit the form, undo, preview, save or cancel, a layout toolbar above the design and a
 * status bar below it. Execute opens a ScreenSession, either editing an existing ID or creating a
 * new screen. open then loads that session's screen into the design document and runs the dialog
 * modally. Save turns the design back into a screen and hands it to the session, while any other
 * way out cancels the session. The session pointer is set only while open runs, so the field
 * picker, the field list for copies and the save all read it then.
 */
#include "screens/TCSProperties.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"
#include "platform/SilentAbort.h"
#include "screens/ScreenPreview.h"
#include "screens/ScreenStore.h"
#include "screens/TCSDesign.h"
#include "screens/TCSField.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QColor ToolColumnColor(0xDA, 0xEA, 0xFD); // 0x00FDEADA as the platform stores colours

// A blank widget of fixed 8-pixel height that separates groups of buttons in the tool column.
QWidget *spacer(QWidget *parent, const char *name)
{
    auto *bevel = new QWidget(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFixedHeight(8);
    return bevel;
}

// Runs a user action; a warning that ends it leaves the dialog as it was.
std::function<void()> guarded(std::function<void()> action)
{
    // The action is moved into the lambda, so each wrapper owns its own copy. A SilentAbort is
    // swallowed, so the action just ends with the dialog still open; any other exception passes
    // on.
    return [action = std::move(action)] {
        try {
            action();
        } catch (const SilentAbort &) {
        }
    };
}

} // namespace

TfrmTCSProperties::TfrmTCSProperties(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTCSProperties"));
    applyDialogLook(*this);
    // No close button: the dialog is left through Save or Cancel.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Treatment Completion Screen Properties"));
    const ImageList &images = ImageList::shared();

    ActionList = new platform::ActionList(this);
    // Each control action is wrapped in guarded, so an abort inside it leaves the dialog as it
    // was; Undo and Redo below are added without this wrapper.
    auto add = [this, &images](const QString &caption, int image, std::function<void()> execute) {
        return ActionList->add(caption, images.icon(image), guarded(std::move(execute)));
    };
    ActionForm = add(QStringLiteral("Form"), 269, [this] { ActionFormExecute(); });
    // Every control kind goes through AddScreenControl with its type code, and only Label skips
    // the field picker there; Form has its own handler.
    ActionEdit = add(QStringLiteral("Edit"), 260, [this] { AddScreenControl(screens::Edit); });
    ActionComboBox = add(QStringLiteral("ComboBox"), 261, [this] { AddScreenControl(screens::ComboEdit); });
    ActionCheckBox = add(QStringLiteral("CheckBox"), 262, [this] { AddScreenControl(screens::CheckBox); });
    ActionRadioGroup = add(QStringLiteral("Radio Group"), 263, [this] { AddScreenControl(screens::RadioGroup); });
    ActionListBox = add(QStringLiteral("ListBox"), 264, [this] { AddScreenControl(screens::ListBox); });
    ActionMemo = add(QStringLiteral("Memo"), 265, [this] { AddScreenControl(screens::Memo); });
    ActionDate = add(QStringLiteral("Date"), 266, [this] { AddScreenControl(screens::DateEdit); });
    ActionLabel = add(QStringLiteral("Label"), 268, [this] { AddScreenControl(screens::Label); });
    ActionMoney = add(QStringLiteral("Money"), 130, [this] { AddScreenControl(screens::Money); });
    ActionInteger = add(QStringLiteral("Integer"), 116, [this] { AddScreenControl(screens::Integer); });
    ActionRadioButton = add(QStringLiteral("Radio Button"), 298, [this] { AddScreenControl(screens::RadioButton); });
    ActionSave = add(QStringLiteral("Save"), 7, [this] { ActionSaveExecute(); });
    ActionCancel = add(QStringLiteral("Cancel"), 9, [this] { ActionCancelExecute(); });

    pnLeft = new QFrame(this);
    pnLeft->setObjectName(QStringLiteral("pnLeft"));
    // 121 pixels leaves an 8-pixel margin on each side of the 105-pixel buttons (8 + 105 + 8).
    pnLeft->setFixedWidth(121);
    pnLeft->setAutoFillBackground(true);
    QPalette column = pnLeft->palette();
    column.setColor(QPalette::Window, ToolColumnColor);
    pnLeft->setPalette(column);
    auto *tools = new QVBoxLayout(pnLeft);
    tools->setContentsMargins(8, 8, 8, 8);
    tools->setSpacing(0);
    const QSize buttonSize(105, 25);
    auto button = [&](platform::Action *action, const char *name) {
        QPushButton *b = platform::createActionButton(action, pnLeft, QLatin1String(name), buttonSize);
        // With autoDefault off, none of the tool buttons becomes the dialog's default button, so
        // Enter is never tied to one of them.
        b->setAutoDefault(false);
        tools->addWidget(b);
        return b;
    };
    btnForm = button(ActionForm, "btnForm");
    tools->addWidget(spacer(pnLeft, "bv"));
    btnEdit = button(ActionEdit, "btnEdit");
    btnComboBox = button(ActionComboBox, "btnComboBox");
    btnCheckBox = button(ActionCheckBox, "btnCheckBox");
    btnRadioGroup = button(ActionRadioGroup, "btnRadioGroup");
    btnListBox = button(ActionListBox, "btnListBox");
    btnmemo = button(ActionMemo, "btnmemo");
    btnDate = button(ActionDate, "btnDate");
    btnLabel = button(ActionLabel, "btnLabel");
    btnMoney = button(ActionMoney, "btnMoney");
    btnNumber = button(ActionInteger, "btnNumber");
    btnRadioButton = button(ActionRadioButton, "btnRadioButton");
    tools->addWidget(spacer(pnLeft, "Bevel1"));

    // The design form is made without a parent; setWidget on the scroll area later takes ownership
    // of it.
    frmTCSDesign = new TfrmTCSDesign;
    // The undo stack belongs to the design document. Undo and Redo capture it by reference, and
    // their update callbacks enable them from canUndo and canRedo.
    QUndoStack &undo = frmTCSDesign->Document().undoStack();
    ActionUndo = ActionList->add(QStringLiteral("Undo"), style()->standardIcon(QStyle::SP_ArrowBack),
                                 [&undo] { undo.undo(); },
                                 [&undo](platform::Action &a) { a.setEnabled(undo.canUndo()); });
    ActionUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionRedo = ActionList->add(QStringLiteral("Redo"), style()->standardIcon(QStyle::SP_ArrowForward),
                                 [&undo] { undo.redo(); },
                                 [&undo](platform::Action &a) { a.setEnabled(undo.canRedo()); });
    ActionRedo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // The shortcuts are added to the dialog itself with window context, so Ctrl+Z and the redo
    // keys work wherever the focus is inside this window.
    for (QAction *a : {static_cast<QAction *>(ActionUndo), static_cast<QAction *>(ActionRedo)}) {
        a->setShortcutContext(Qt::WindowShortcut);
        addAction(a);
    }
    // Each change of the undo index refreshes every action, so Undo and Redo are enabled or
    // disabled as soon as the stack moves.
    connect(&undo, &QUndoStack::indexChanged, ActionList, &platform::ActionList::updateAll);
    btnUndo = button(ActionUndo, "btnUndo");
    btnRedo = button(ActionRedo, "btnRedo");
    tools->addWidget(spacer(pnLeft, "Bevel3"));
    ActionPreview = ActionList->add(QStringLiteral("Preview"), style()->standardIcon(QStyle::SP_FileDialogContentsView),
                                    guarded([this] { ActionPreviewExecute(); }));
    ActionPreview->setShortcut(QKeySequence(Qt::Key_F12));
    ActionPreview->setToolTip(QStringLiteral("Preview (F12)"));
    ActionPreview->setShortcutContext(Qt::WindowShortcut);
    addAction(ActionPreview);
    btnPreview = button(ActionPreview, "btnPreview");
    tools->addStretch();

    dbActive = new QCheckBox(QStringLiteral("Active"), pnLeft);
    dbActive->setObjectName(QStringLiteral("dbActive"));
    tools->addWidget(dbActive);
    tools->addWidget(spacer(pnLeft, "Bevel2"));
    btnSave = button(ActionSave, "btnSave");
    tools->addSpacing(4);
    btnCancel = button(ActionCancel, "btnCancel");

    sb = new QScrollArea(this);
    sb->setObjectName(QStringLiteral("sb"));
    // The scroll area does not resize the design, which keeps its own size; scroll bars appear
    // when the design is larger than the view.
    sb->setWidgetResizable(false);
    sb->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sb->setBackgroundRole(QPalette::Window);
    sb->setWidget(frmTCSDesign);

    // The layout tools work on the selection and leave the focus on the
    // design, so that its keys go on working.
    tbLayout = new QToolBar(this);
    tbLayout->setObjectName(QStringLiteral("tbLayout"));
    tbLayout->setIconSize(QSize(16, 16));
    tbLayout->setFocusPolicy(Qt::NoFocus);
    auto toolButton = [this](QAction *action, Qt::ToolButtonStyle style) {
        auto *b = new QToolButton(tbLayout);
        b->setDefaultAction(action);
        b->setToolButtonStyle(style);
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
        tbLayout->addWidget(b);
    };
    const std::vector<screens::LayoutTool> &layoutTools = screens::layoutTools();
    // layoutTools() and LayoutActions are read with the same index, so the design form's actions
    // must be in the same order. A separator before SameWidth and before DistributeHorizontally
    // splits the toolbar into groups.
    for (size_t i = 0; i < layoutTools.size(); ++i) {
        const screens::LayoutTool tool = layoutTools[i];
        if (tool == screens::LayoutTool::SameWidth || tool == screens::LayoutTool::DistributeHorizontally)
            tbLayout->addSeparator();
        toolButton(frmTCSDesign->LayoutActions[i], Qt::ToolButtonIconOnly);
    }
    tbLayout->addSeparator();
    toolButton(frmTCSDesign->TabOrder, Qt::ToolButtonTextBesideIcon);

    sbStatus = new QStatusBar(this);
    sbStatus->setObjectName(QStringLiteral("sbStatus"));
    sbStatus->setSizeGripEnabled(false);
    // An empty message clears the status bar. Any other message stays until the next one, since
    // showMessage gets no timeout.
    frmTCSDesign->OnStatus = [this](const QString &message) {
        if (message.isEmpty())
            sbStatus->clearMessage();
        else
            sbStatus->showMessage(message);
    };
    // Copies carry this screen's field names; pastes bind to its fields.
    frmTCSDesign->Fields = [this] {
        // With no session, before open or after it returns, the field list is empty.
        return m_session ? m_session->screen().fields : std::vector<screens::ScreenField>();
    };

    auto *design = new QVBoxLayout;
    design->setContentsMargins(0, 0, 0, 0);
    design->setSpacing(0);
    design->addWidget(tbLayout);
    design->addWidget(sb, 1);
    design->addWidget(sbStatus);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnLeft);
    layout->addLayout(design, 1);

    // The screen less 100 px each way.
    QSize area(900, 700);
    // The size falls back to 900×700 when there is no primary screen. For example, an available
    // area of 1920×1040 gives a 1820×940 dialog.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableSize() - QSize(100, 100);
    resize(area);

    // Tab goes down the tool column, then to the design.
    QWidget *previous = nullptr;
    // Chains each button to the next, from Form through Redo; Preview, Active, Save and Cancel are
    // then added to the chain one by one.
    for (QPushButton *b : {btnForm, btnEdit, btnComboBox, btnCheckBox, btnRadioGroup, btnListBox, btnmemo, btnDate,
                           btnLabel, btnMoney, btnNumber, btnRadioButton, btnUndo, btnRedo}) {
        if (previous)
            setTabOrder(previous, b);
        previous = b;
    }
    setTabOrder(btnRedo, btnPreview);
    setTabOrder(btnPreview, dbActive);
    setTabOrder(dbActive, btnSave);
    setTabOrder(btnSave, btnCancel);

    // The preview shows the design being worked on: it goes when the dialog is done.
    connect(this, &QDialog::finished, this, [this] {
        if (m_preview)
            m_preview->close();
    });
}

TfrmTCSProperties::~TfrmTCSProperties()
{
    delete m_preview.data(); // before the design it shows
    // open resets the session when the modal run ends, so a session still held here is cancelled
    // rather than left open.
    if (m_session)
        m_session->cancel();
}

bool TfrmTCSProperties::Execute(dataset::Query &DataSet, dataset::State Mode)
{
    // Only Edit and Insert are accepted; any other mode is a caller error and throws.
    if (Mode != dataset::State::Edit && Mode != dataset::State::Insert)
        throw std::logic_error("Assertion failure (TCSProperties)");
    // Insert passes ID 0, which the connection overload treats as a new screen.
    const int id = Mode == dataset::State::Edit ? DataSet.field(QStringLiteral("ID")).asInteger() : 0;
    const int saved = Execute(DataSet.connection(), id);
    // 0 means cancelled or refused, and the list query is then left untouched.
    if (saved == 0)
        return false;
    // The list is refreshed first, so that a newly inserted screen is present before locate moves
    // to it by ID.
    DataSet.refresh();
    DataSet.locate(QStringLiteral("ID"), saved);
    return true;
}

int TfrmTCSProperties::Execute(fb::Connection &connection, int id)
{
    std::unique_ptr<screens::ScreenSession> session;
    try {
        // A store error while opening the session is shown and returns 0 before the dialog
        // appears.
        session = id != 0 ? screens::ScreenSession::edit(connection, id) : screens::ScreenSession::create(connection);
    } catch (const screens::ScreenStoreError &e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return 0;
    }
    if (!open(std::move(session)))
        return 0;
    // TCS_ID holds the ID read from the session's screen when open started; it is returned only
    // when Save closed the dialog.
    return TCS_ID;
}

bool TfrmTCSProperties::open(std::unique_ptr<screens::ScreenSession> session)
{
    m_session = std::move(session);
    // TCS_ID and Version come from the session's screen before the design is loaded from it.
    TCS_ID = m_session->screen().id;
    Version = m_session->screen().version;
    LoadDesign();
    dbActive->setChecked(m_session->screen().active);
    ActionList->updateAll();
    // The dialog is centred on the active window when there is one; otherwise its position is left
    // as it was.
    if (QWidget *main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    // In the shown code, only ActionSaveExecute calls accept, so Accepted means the session has
    // saved.
    const bool saved = platform::execModal(*this) == QDialog::Accepted;
    // Any ending other than Save cancels the session.
    if (!saved)
        m_session->cancel();
    // The session is dropped either way, so Session() returns null after open returns.
    m_session.reset();
    return saved;
}

void TfrmTCSProperties::LoadDesign()
{
    const screens::Screen &screen = m_session->screen();
    // designOf receives the design form's bottom-bar height and page-tab height together with the
    // screen.
    frmTCSDesign->Document().load(
        screens::designOf(screen, TfrmTCSDesign::BottomBarHeight, frmTCSDesign->PageTabHeight()));
}

void TfrmTCSProperties::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base show handling runs first, and then FormActivate runs each time the dialog is shown.
    frmTCSDesign->FormActivate();
}

void TfrmTCSProperties::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Esc maps to Cancel; Esc with any modifier goes on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        ActionCancel->execute(); // Esc is Cancel: everything is thrown away
        return;
    }
    // Enter saves nothing by accident: only the Save button saves.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        return;
    // All other keys, including Esc with modifiers, get QDialog's own handling.
    QDialog::keyPressEvent(event);
}

void TfrmTCSProperties::AddScreenControl(int controlType)
{
    // Labels are not bound to a field, so they skip the picker.
    if (controlType == screens::Label) {
        frmTCSDesign->AddControl(controlType);
    } else {
        // Fields already bound on the design are listed in the picker but cannot be chosen.
        const int fieldId = SelectTCSField(*m_session, controlType, frmTCSDesign->UsedFieldIds(), this);
        if (fieldId == -1)
            return; // cancelled: nothing added
        QString name;
        // The name is looked up in the session's screen after the picker closes, so a field that
        // the picker's Add just wrote is found too. An ID with no match leaves the name empty.
        for (const screens::ScreenField &f : m_session->screen().fields)
            if (f.id == fieldId)
                name = f.name;
        frmTCSDesign->AddControl(controlType, fieldId, name);
    }
    // Focus goes back to the design form after adding, so its keys work at once.
    frmTCSDesign->FormActivate();
}

void TfrmTCSProperties::ActionFormExecute()
{
    // The design form is passed to EditControl as the control, so the form is edited like any
    // other control.
    frmTCSDesign->EditControl(frmTCSDesign);
}

void TfrmTCSProperties::ActionSaveExecute()
{
    // Focus moves to Save first, so any editor that holds the focus loses it before the title and
    // design are read.
    btnSave->setFocus();
    if (frmTCSDesign->Title().trimmed().isEmpty())
        WarnAndAbort(QStringLiteral("Please enter a valid name"));
    // The screen to save is built from the edited design together with the session's current
    // screen.
    screens::Screen design = screens::screenOf(frmTCSDesign->Document().design(), m_session->screen());
    design.active = dbActive->isChecked();
    try {
        // Dirty() goes to the session along with the screen. Version then takes the version that
        // the save computed.
        const screens::Screen &saved = m_session->save(design, frmTCSDesign->Dirty());
        Version = saved.version;
    } catch (const screens::ScreenStoreError &e) {
        // A name in use or a refusal of the server: the dialog stays open
        // with everything as it was.
        ShowMessageBox(QString::fromUtf8(e.what()), platform::mb::IconError);
        return;
    }
    // The document is marked saved only after the session has accepted the screen.
    frmTCSDesign->Document().markSaved();
    accept();
}

void TfrmTCSProperties::ActionCancelExecute()
{
    // The session is null when Cancel runs outside open; reject closes the dialog either way.
    if (m_session)
        m_session->cancel();
    reject();
}

TfrmScreenPreview *TfrmTCSProperties::Preview() const
{
    return m_preview.data();
}

void TfrmTCSProperties::ActionPreviewExecute()
{
    // The preview is made once and then only shown and raised. QPointer becomes null if the
    // preview is deleted, and a new one is then made.
    if (!m_preview) {
        m_preview = new TfrmScreenPreview(frmTCSDesign->Document(), this);
        // At the dialog's right, so that the design form at its left stays in view.
        const int x = std::max(pnLeft->width(), width() - m_preview->width() - 24);
        m_preview->move(mapToGlobal(QPoint(x, 40)));
    }
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

bool ShowTCSProperties(dataset::Query &DataSet, dataset::State Mode)
{
    return ShowPropertiesDialog<TfrmTCSProperties>(DataSet, Mode);
}
