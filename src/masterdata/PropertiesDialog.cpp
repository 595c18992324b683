/*
 * Implements the shared record dialog that table-specific dialogs build on, along with the dialog
 * look and button panels that other dialogs also use. Execute opens the dialog on a query, either
 * appending a row with a generated ID or taking the edit lock on the current row, inside a unit of
 * work: a savepoint, plus an implicit transaction when the caller had none running. OK copies the
 * controls into the row, posts it and keeps the unit; Cancel, Esc, or destruction while still open
 * cancels the row and rolls the unit back. FormCreate sizes the window from the placed controls
 * and sets the tab order.
 */
#include "PropertiesDialog.h"

#include "app/shell/MessageBoxes.h"
#include "app/shell/ShellHelpers.h"
#include "components/ImageList.h"
#include "components/combobox/ColorSelector.h"
#include "components/dbcontrols/DBControls.h"
#include "dataset/DataSource.h"
#include "db/Metadata.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Transaction.h"
#include "platform/Action.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"
#include "platform/SilentAbort.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {
constexpr int Margin = 8;
constexpr int LabelWidth = 100;
constexpr int RowHeight = 21;
constexpr int FieldLeft = 108;
constexpr int BottomHeight = 33;

// Savepoint names are unique in the process: a dialog opened from another
// one works in the same transaction.
int unitCounter = 0;

// A name control that keeps TkivNameControl's own defaults except for the maximum length.
TkivNameControl nameOfLength(int length)
{
    TkivNameControl name;
    name.maxLength = length;
    return name;
}
} // namespace

// Delegates to the name-control constructor, so a length alone gives a dialog with ACTIVE and name
// rows.
TkivPropertiesDialog::TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator,
                                           int nameLength)
    : TkivPropertiesDialog(caption, sourceUnit, generator, nameOfLength(nameLength))
{
}

// Builds only the shared parts: with no dbActive or dbName, UpdateControls does nothing, OK is
// never blocked by a blank name, and FormCreate needs a rightControl to size the width.
TkivPropertiesDialog::TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator,
                                           TkivNoNameControl)
    : QDialog(nullptr)
    , m_sourceUnit(QString::fromLatin1(sourceUnit))
    , m_generator(generator)
{
    buildCommonParts(caption);
}

TkivPropertiesDialog::TkivPropertiesDialog(const QString &caption, const char *sourceUnit, const QString &generator,
                                           const TkivNameControl &name)
    : QDialog(nullptr)
    , m_sourceUnit(QString::fromLatin1(sourceUnit))
    , m_generator(generator)
{
    buildCommonParts(caption);

    dbActive = new TkivDBCheckBox(name.activeCaption, this);
    dbActive->setObjectName(QStringLiteral("dbActive"));
    dbActive->setTextLeft(true);
    dbActive->setDataSource(ds);
    dbActive->setDataField(QStringLiteral("ACTIVE"));
    place(dbActive, Margin, 8, 113, RowHeight);
    connect(dbActive, &QCheckBox::clicked, this, &TkivPropertiesDialog::dbActiveClick);

    laName = addLabel(name.caption, 32);
    laName->setObjectName(QStringLiteral("la") + name.objectName);
    dbName = new TkivDBEdit(this);
    dbName->setObjectName(QStringLiteral("db") + name.objectName);
    dbName->setMaxLength(name.maxLength);
    dbName->setDataSource(ds);
    dbName->setDataField(name.field);
    place(dbName, FieldLeft, 32, name.width, RowHeight);
    // The buddy lets the label's mnemonic move the focus to the edit.
    laName->setBuddy(dbName);
    addFieldControl(dbName);
    // A blank name disables OK, so OK is re-checked on every keystroke in the name.
    connect(dbName, &QLineEdit::textChanged, ActionOK, [this] { ActionOKUpdate(); });
}

void TkivPropertiesDialog::buildCommonParts(const QString &caption)
{
    setWindowTitle(caption);
    applyDialogLook(*this); // the size is fixed in FormCreate

    ds = new dataset::DataSource(this);
    connect(ds, &dataset::DataSource::dataChange, this, [this](dataset::Field *f) { dsDataChange(f); });

    ActionList = new platform::ActionList(this);
    const ImageList &images = ImageList::shared();
    ActionOK = ActionList->add(QStringLiteral("OK"), images.icon(19), [this] { ActionOKExecute(); }, [this](platform::Action &) { ActionOKUpdate(); });
    ActionCancel = ActionList->add(QStringLiteral("Cancel"), images.icon(9), [this] { ActionCancelExecute(); });

    btnOK = platform::createActionButton(ActionOK, this, QStringLiteral("btnOK"));
    btnCancel = platform::createActionButton(ActionCancel, this, QStringLiteral("btnCancel"));
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    btnCancel->setAutoDefault(false);
    pnBottom = createBottomPanel(this, {btnOK, btnCancel});
}

void applyDialogLook(QDialog &dialog)
{
    // A fixed-size dialog with a title bar, a system menu and a close button; CustomizeWindowHint
    // keeps only the hinted buttons.
    dialog.setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    dialog.setFont(font);
}

QFrame *createBottomPanel(QWidget *parent, const std::vector<QPushButton *> &rightButtons)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pnBottom"));
    panel->setFixedHeight(BottomHeight);
    auto *buttons = new QHBoxLayout(panel);
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->setSpacing(6);
    // The stretch comes first, so buttons passed here sit at the right; addLeftButton inserts at
    // index m_leftButtons.size(), ahead of the stretch, so left buttons appear in the order they
    // were added.
    buttons->addStretch();
    for (QPushButton *button : rightButtons)
        buttons->addWidget(button);
    return panel;
}

QFrame *createRightPanel(QWidget *parent, const std::vector<QPushButton *> &buttons)
{
    auto *panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("pnRight"));
    panel->setFixedWidth(83);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(8, 0, 0, 0);
    column->setSpacing(0);
    for (QPushButton *button : buttons) {
        // A null entry becomes an 8-pixel gap between groups of buttons.
        if (button)
            column->addWidget(button);
        else
            column->addSpacing(8);
    }
    column->addStretch();
    return panel;
}

TkivPropertiesDialog::~TkivPropertiesDialog()
{
    // A row still pending (the dialog destroyed by an error) is dropped,
    // and with it whatever was written while the dialog was open.
    if (m_dataSet && !m_closing) {
        if (m_dataSet->isEditing()) {
            try {
                m_dataSet->cancel();
            } catch (...) {
            }
        }
        try {
            endUnitOfWork(false);
        } catch (...) {
        }
    }
    // The data source, a child deleted after this body, is detached so it does not keep pointing
    // at the caller's query.
    ds->setDataSet(nullptr);
}

void TkivPropertiesDialog::beginUnitOfWork(dataset::Query &dataSet)
{
    // With m_unitOfWork off, no savepoint or transaction is made, and endUnitOfWork then finds
    // nothing to end.
    if (!m_unitOfWork)
        return;
    fb::Transaction &tr = dataSet.updateTransaction();
    // Without a running transaction (a caller in auto-commit mode) the
    // dialog runs one of its own until OK or Cancel, so that the edit's lock
    // and everything else share it.
    m_unitTransactionStarted = tr.beginImplicit();
    try {
        m_unit = std::make_unique<fb::Savepoint>(tr, QStringLiteral("DIALOG_%1").arg(++unitCounter));
    } catch (...) {
        // If the savepoint cannot be made, the transaction just started is rolled back before the
        // error goes on.
        endUnitOfWork(false);
        throw;
    }
}

// Taken before the row lock, the savepoint is rolled back only after the
// query has let go of its lock (its own, later savepoint), so that the lock
// is never undone under a pending edit.
void TkivPropertiesDialog::endUnitOfWork(bool keep)
{
    // The members are cleared first, so a later call, such as from the destructor, finds nothing
    // left to end even if this one throws.
    std::unique_ptr<fb::Savepoint> unit = std::move(m_unit);
    const bool started = std::exchange(m_unitTransactionStarted, false);
    if (!m_dataSet)
        return;
    fb::Transaction &tr = m_dataSet->updateTransaction();
    if (unit) {
        if (keep)
            unit->release();
        else
            unit->rollback();
    }
    // Only a transaction this dialog started, still active and not made explicit meanwhile, is
    // ended; a caller's own transaction keeps running, and only the savepoint is kept or undone.
    if (started && tr.isActive() && !tr.isExplicit()) {
        if (keep)
            tr.commit();
        else
            tr.rollback();
    }
}

QLabel *TkivPropertiesDialog::addLabel(const QString &caption, int top)
{
    auto *label = new QLabel(caption, this);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    place(label, Margin, top, LabelWidth, RowHeight);
    return label;
}

void TkivPropertiesDialog::place(QWidget *control, int left, int top, int width, int height)
{
    control->setGeometry(left, top, width, height);
}

TkivColorSelector *TkivPropertiesDialog::addColorSelector(int top)
{
    auto *selector = new TkivColorSelector(this);
    selector->setObjectName(QStringLiteral("dbColor"));
    place(selector, FieldLeft, top, 60, 22);
    addFieldControl(selector);
    // The colour reaches COLOR at once only while the row is being edited; OK writes it again
    // before posting in any case.
    selector->OnColorChange = [this](TkivColorSelector *, TColor color) {
        if (m_dataSet && m_dataSet->isEditing())
            m_dataSet->field(QStringLiteral("COLOR")).setValue(static_cast<qint64>(color));
    };
    m_colorSelector = selector;
    return selector;
}

QPushButton *TkivPropertiesDialog::addLeftButton(platform::Action *action, const QString &objectName)
{
    QPushButton *button = platform::createActionButton(action, pnBottom, objectName);
    button->setAutoDefault(false);
    // pnBottom's layout is the QHBoxLayout made by createBottomPanel, which is what makes the
    // static cast hold.
    auto *buttons = static_cast<QHBoxLayout *>(pnBottom->layout());
    buttons->insertWidget(static_cast<int>(m_leftButtons.size()), button);
    m_leftButtons.push_back(button);
    return button;
}

void TkivPropertiesDialog::FormCreate(QWidget *lowestControl, QWidget *rightControl)
{
    // Right edge plus margin: a name edit at 108 with width 200 ends at x 307, giving 307 + 1 + 8
    // = 316.
    const int width = (rightControl ? rightControl : dbName)->geometry().right() + 1 + Margin;
    // Bottom edge plus bottom panel plus margin: a row at 32 with height 21 ends at 52, giving 52
    // + 1 + 33 + 8 = 94.
    const int height = lowestControl->geometry().bottom() + 1 + BottomHeight + Margin;
    setFixedSize(width, height);
    pnBottom->setGeometry(Margin, height - Margin - BottomHeight, width - 2 * Margin, BottomHeight);

    // The buttons are made before the controls of the table's dialog, so the
    // order they were made in is not the order on the screen.
    std::vector<QWidget *> chain;
    for (QWidget *control : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (control != pnBottom && (control->focusPolicy() & Qt::TabFocus))
            chain.push_back(control);
    // Sorted by row, then by column; dbActive at y 8 comes before dbName at y 32, and the stable
    // sort keeps creation order for equal positions.
    std::stable_sort(chain.begin(), chain.end(), [](const QWidget *a, const QWidget *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    chain.insert(chain.end(), m_leftButtons.begin(), m_leftButtons.end());
    chain.push_back(btnOK);
    chain.push_back(btnCancel);
    for (size_t i = 1; i < chain.size(); ++i)
        setTabOrder(chain[i - 1], chain[i]);
    // The chain always holds at least OK and Cancel, so front() exists even when the dialog has no
    // other controls.
    m_firstControl = dbName ? dbName : chain.front();
}

bool TkivPropertiesDialog::Execute(dataset::Query &dataSet, dataset::State mode)
{
    // 1. Only edit or insert.
    if (mode != dataset::State::Edit && mode != dataset::State::Insert)
        throw std::logic_error("Assertion failure (" + m_sourceUnit.toStdString() + ")");
    // 2.
    ds->setDataSet(&dataSet);
    // m_dataSet is set before the unit begins, because ending the unit reaches the transaction
    // through it.
    m_dataSet = &dataSet;
    beginUnitOfWork(dataSet);
    if (mode == dataset::State::Insert) {
        // 3. A new row with its ID, active, and the table's defaults.
        dataSet.append();
        // The ID comes from the connection's default transaction, not from the update transaction
        // the row is written in.
        DatabaseMetadata metadata(dataSet.connection(), dataSet.connection().defaultTransaction());
        dataSet.field(QStringLiteral("ID")).setValue(metadata.NextGeneratorValue(m_generator));
        if (dbActive)
            dataSet.field(QStringLiteral("ACTIVE")).setValue(1);
        // Table-specific defaults come after ID and ACTIVE are set.
        setInsertDefaults(dataSet);
    } else {
        // 4. The row lock, taken at once.
        try {
            dataSet.edit();
        } catch (const std::exception &error) {
            // A failed lock rolls the unit back and clears m_dataSet, so neither Cancel nor the
            // destructor touches the query again, and the dialog is never shown.
            endUnitOfWork(false);
            // An edit-error handler that abandoned the edit has told the user.
            if (!dynamic_cast<const SilentAbort *>(&error))
                ShowMessage(QStringLiteral("Unable to edit, record in use"));
            m_dataSet = nullptr;
            return false;
        }
        editStarted(dataSet);
    }
    recordOpened(dataSet);
    // 5. - 6.
    if (m_colorSelector)
        m_colorSelector->setColor(static_cast<TColor>(dataSet.field(QStringLiteral("COLOR")).asInteger()));
    copyToControls(dataSet);
    UpdateControls();
    ActionList->updateAll();
    // The name is what users change most: start there.
    if (QWidget *first = m_firstControl ? m_firstControl : dbName)
        first->setFocus();
    // 7. Centred on the main window.
    if (QWidget *main = QApplication::activeWindow())
        move(main->geometry().center() - rect().center());
    // Returns true only when OK posted the row; every other way of closing goes through reject.
    return platform::execModal(*this) == QDialog::Accepted;
}

void TkivPropertiesDialog::UpdateControls()
{
    if (!dbActive)
        return;
    const bool active = dbActive->isChecked();
    for (QWidget *control : m_fieldControls)
        control->setEnabled(active);
}

void TkivPropertiesDialog::dbActiveClick()
{
    UpdateControls();
}

void TkivPropertiesDialog::ActionOKUpdate()
{
    // A name made only of blanks counts as blank; without a name control, OK is always enabled.
    ActionOK->setEnabled(!dbName || IsNotBlank(dbName->text()));
}

void TkivPropertiesDialog::ActionOKExecute()
{
    if (!m_dataSet)
        return;
    // The control being edited stores its value when it loses the focus.
    btnOK->setFocus(Qt::OtherFocusReason);
    // A refusal keeps the dialog open, with nothing posted and the unit still open.
    if (const QString refusal = refusalBeforePost(); !refusal.isEmpty()) {
        ShowMessage(refusal);
        return;
    }
    if (m_colorSelector)
        m_dataSet->field(QStringLiteral("COLOR")).setValue(static_cast<qint64>(m_colorSelector->Color()));
    copyFromControls(*m_dataSet);
    try {
        // If the post fails, the return below keeps the row in edit and the unit open, so the user
        // can correct it and retry or cancel.
        m_dataSet->post();
    } catch (const fb::Error &e) {
        // The dialog stays open with what the user typed.
        if (e.errorCode() == fb::codes::NoDuplicate)
            ShowMessageBox(duplicateMessage(), platform::mb::IconError);
        else
            ShowMessageBox(QStringLiteral("Unable to update record: ") + QString::fromUtf8(e.what()),
                           platform::mb::IconError);
        return;
    }
    // The unit is kept only after a successful post; m_closing then stops the destructor from
    // undoing it.
    endUnitOfWork(true);
    m_closing = true;
    accept();
}

QString TkivPropertiesDialog::duplicateMessage()
{
    return QStringLiteral("You already have a record named: ") + (dbName ? dbName->text() : QString());
}

void TkivPropertiesDialog::ActionCancelExecute()
{
    if (m_dataSet) {
        // A failed cancel is held until the unit is rolled back, so the savepoint and any implicit
        // transaction are undone even then; the rethrow then leaves the dialog open.
        std::exception_ptr failure;
        if (m_dataSet->isEditing()) {
            try {
                m_dataSet->cancel();
            } catch (...) {
                failure = std::current_exception();
            }
        }
        endUnitOfWork(false);
        if (failure)
            std::rethrow_exception(failure);
    }
    m_closing = true;
    QDialog::reject();
}

void TkivPropertiesDialog::reject()
{
    // Esc and the title bar's close go through the Cancel action, so they undo work as the button
    // does; QDialog::reject is reached only from ActionCancelExecute.
    ActionCancel->execute();
}
