/*
 * Provides a modal picker of the screen fields that a control of a given type can be bound to,
 * plus the rules behind it and a small text-input dialog. Execute takes the fields of matching
 * type from offeredFields, sorted by name without regard to case and marked when already used.
 * fillGrid lists them with a mark icon, and ActionOKUpdate enables OK only on an unused row. Add
 * asks for a name through InputText, checks it with newFieldNameRefusal, creates the field through
 * the session, makes it current and accepts at once. Execute returns the chosen field ID, or -1 on
 * cancel.
 */
#include "TCSField.h"

#include "app/shell/MessageBoxes.h"
#include "components/ImageList.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "platform/ModalDialogs.h"
#include "platform/SilentAbort.h"
#include "screens/ScreenStore.h"

#include <QFrame>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace screens {

QString fieldPickerCaption(int controlType)
{
    return QStringLiteral("TCS '%1' field").arg(typeName(controlType));
}

// Only fields whose type equals controlType are kept. Used ones stay in the list, marked, so they
// show but cannot be picked. Names that compare equal without regard to case sort by ID: "b"(1),
// "A"(2), "a"(3) give "A"(2), "a"(3), "b"(1).
std::vector<FieldChoice> offeredFields(const std::vector<ScreenField> &fields, int controlType,
                                       const QSet<int> &usedFieldIds)
{
    std::vector<FieldChoice> result;
    for (const ScreenField &f : fields)
        if (f.type == controlType)
            result.push_back({f.id, f.name, usedFieldIds.contains(f.id)});
    std::stable_sort(result.begin(), result.end(), [](const FieldChoice &a, const FieldChoice &b) {
        const int c = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    return result;
}

// An empty result means the name is accepted. Whitespace alone is refused, and so is a match with
// any existing field regardless of case, so "Name" clashes with "name".
QString newFieldNameRefusal(const std::vector<ScreenField> &fields, const QString &name)
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("Nothing entered");
    for (const ScreenField &f : fields)
        if (QString::compare(f.name, name, Qt::CaseInsensitive) == 0)
            return QStringLiteral("Field name already exists");
    return QString();
}

} // namespace screens

namespace {
constexpr int FieldNameLength = 64; // TCS_FIELD.NAME
}

// Shows a modal one-line prompt that stays on top. `text` is the starting value and receives the
// trimmed input only on OK; a maxLength of 0 or less sets no limit, and `password` hides what is
// typed.
bool InputText(const QString &prompt, QString &text, int maxLength, bool password)
{
    QDialog dialog;
    dialog.setObjectName(QStringLiteral("InputText"));
    applyDialogLook(dialog);
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint);
    dialog.setWindowTitle(prompt);
    auto *edit = new QLineEdit(text, &dialog);
    edit->setObjectName(QStringLiteral("edText"));
    edit->setGeometry(8, 8, 289, 21);
    if (maxLength > 0)
        edit->setMaxLength(maxLength);
    if (password)
        edit->setEchoMode(QLineEdit::Password);
    // With the edit at 8, 8, 289×21: right = 297 and below = 8 + 21 + 8 = 37. OK therefore lands
    // at x 143 and Cancel at x 222, and the dialog comes out 297 + 16 = 313 wide and 62 + 8 = 70
    // high.
    const int right = edit->geometry().right() + 1, below = edit->geometry().bottom() + 1 + 8;
    auto *ok = new QPushButton(QStringLiteral("OK"), &dialog);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setGeometry(right - 154, below, 75, 25);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), &dialog);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setGeometry(right - 75, below, 75, 25);
    cancel->setAutoDefault(false);
    QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    dialog.setFixedSize(cancel->geometry().right() + 1 + 16, cancel->geometry().bottom() + 1 + 8);
    edit->setFocus();
    if (platform::execModal(dialog) != QDialog::Accepted)
        return false;
    text = edit->text().trimmed();
    return true;
}

TfrmTCSField::TfrmTCSField(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmTCSField"));
    applyDialogLook(*this);
    const ImageList &images = ImageList::shared();

    ActionList = new platform::ActionList(this);
    ActionAdd = ActionList->add(QStringLiteral("Add"), images.icon(1), [this] {
        // A refused name is a warning; the picker stays open.
        try {
            ActionAddExecute();
        } catch (const SilentAbort &) {
        }
    });
    ActionOK = ActionList->add(QStringLiteral("OK"), images.icon(19), [this] { accept(); },
                               [this](platform::Action &) { ActionOKUpdate(); });
    ActionCancel = ActionList->add(QStringLiteral("Cancel"), images.icon(9), [this] { reject(); });

    grTCS_FIELD = new QTableWidget(0, 2, this);
    grTCS_FIELD->setObjectName(QStringLiteral("grTCS_FIELD"));
    // The second, unnamed column holds only the icon that marks a field as used or free.
    grTCS_FIELD->setHorizontalHeaderLabels({QStringLiteral("NAME"), QString()});
    grTCS_FIELD->setSelectionBehavior(QAbstractItemView::SelectRows);
    grTCS_FIELD->setSelectionMode(QAbstractItemView::SingleSelection);
    grTCS_FIELD->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grTCS_FIELD->setShowGrid(true);
    grTCS_FIELD->setTabKeyNavigation(false); // Tab leaves the list for the buttons
    grTCS_FIELD->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    grTCS_FIELD->verticalHeader()->setDefaultSectionSize(22);
    grTCS_FIELD->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grTCS_FIELD->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grTCS_FIELD->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Fixed);
    grTCS_FIELD->setColumnWidth(0, 299);
    grTCS_FIELD->setColumnWidth(1, 22);
    grTCS_FIELD->setIconSize(QSize(16, 16));
    // A double-click runs the OK action, so it does whatever OK does.
    connect(grTCS_FIELD, &QTableWidget::cellDoubleClicked, this, [this] { ActionOK->execute(); });
    // Each move to another row re-decides whether OK is enabled for that row.
    connect(grTCS_FIELD, &QTableWidget::currentCellChanged, this, [this] { ActionOKUpdate(); });

    btnAdd = platform::createActionButton(ActionAdd, this, QStringLiteral("btnAdd"));
    btnAdd->setAutoDefault(false);
    btnOK = platform::createActionButton(ActionOK, this, QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = platform::createActionButton(ActionCancel, this, QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    pnBottom = createBottomPanel(this, {btnOK, btnCancel});
    auto *buttons = static_cast<QHBoxLayout *>(pnBottom->layout());
    buttons->setSpacing(4);
    // Index 0 puts Add before OK and Cancel in the bottom panel.
    buttons->insertWidget(0, btnAdd);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);
    layout->addWidget(grTCS_FIELD);
    layout->addWidget(pnBottom);
    setFixedSize(360, 240);

    setTabOrder(grTCS_FIELD, btnAdd);
    setTabOrder(btnAdd, btnOK);
    setTabOrder(btnOK, btnCancel);
    grTCS_FIELD->setFocus();
}

int TfrmTCSField::currentFieldId() const
{
    const int row = grTCS_FIELD->currentRow();
    // Returns -1 when no row is current or the row lies outside the choices.
    return row >= 0 && row < int(m_choices.size()) ? m_choices[size_t(row)].id : -1;
}

void TfrmTCSField::ActionOKUpdate()
{
    const int row = grTCS_FIELD->currentRow();
    // A used field can be seen but not confirmed, and neither can an empty selection.
    ActionOK->setEnabled(row >= 0 && row < int(m_choices.size()) && !m_choices[size_t(row)].used);
}

void TfrmTCSField::fillGrid(int currentId)
{
    const ImageList &images = ImageList::shared();
    grTCS_FIELD->setRowCount(int(m_choices.size()));
    // The first row is current by default; Execute passes -1, so it starts there. ActionAddExecute
    // instead passes the new field's ID to land on it.
    int current = m_choices.empty() ? -1 : 0;
    for (size_t i = 0; i < m_choices.size(); ++i) {
        const screens::FieldChoice &c = m_choices[i];
        grTCS_FIELD->setItem(int(i), 0, new QTableWidgetItem(c.name));
        // The mark of the used state: the field is there, but taken.
        auto *mark = new QTableWidgetItem(images.icon(c.used ? 19 : 9), QString());
        grTCS_FIELD->setItem(int(i), 1, mark);
        if (c.id == currentId)
            current = int(i);
    }
    if (current >= 0)
        grTCS_FIELD->setCurrentCell(current, 0);
    ActionOKUpdate();
}

void TfrmTCSField::ActionAddExecute()
{
    QString name;
    if (!InputText(QStringLiteral("Enter field name"), name, FieldNameLength, false))
        return;
    // The check runs against every field of the screen, not just the choices of this type, so a
    // name taken by a field of another type is refused too.
    const QString refusal = screens::newFieldNameRefusal(m_session->screen().fields, name);
    if (!refusal.isEmpty())
        WarnAndAbort(refusal);
    // The new field comes from the session and is offered as unused.
    const int id = m_session->addField(m_fieldType, name);
    m_choices.push_back({id, name, false});
    // Re-sorts with the same order as offeredFields, so the new row takes its place among the
    // others.
    std::stable_sort(m_choices.begin(), m_choices.end(), [](const auto &a, const auto &b) {
        const int c = QString::compare(a.name, b.name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.id < b.id;
    });
    // Making the new field current is what lets currentFieldId return it once Execute resumes.
    fillGrid(id);
    // Add both creates the field and picks it, closing the picker as if OK had been pressed.
    accept();
}

int TfrmTCSField::Execute(screens::ScreenSession &session, int controlType, const QSet<int> &usedFieldIds)
{
    // The session is held by pointer for ActionAddExecute while the dialog runs, so it must
    // outlive Execute.
    m_session = &session;
    m_fieldType = controlType;
    m_choices = screens::offeredFields(session.screen().fields, controlType, usedFieldIds);
    setWindowTitle(screens::fieldPickerCaption(controlType));
    fillGrid(-1);
    if (platform::execModal(*this) != QDialog::Accepted)
        return -1;
    return currentFieldId();
}

int SelectTCSField(screens::ScreenSession &session, int controlType, const QSet<int> &usedFieldIds, QWidget *parent)
{
    // The picker lives on the stack and is freed when the call returns.
    TfrmTCSField picker(parent);
    return picker.Execute(session, controlType, usedFieldIds);
}
