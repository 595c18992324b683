/*
 * Builds the widgets a screen is made of, and the separate caption labels of some of them.
 * CreateTCSControl maps a stored kind code to a concrete class. The labelled kinds derive from
 * TLabelled, whose TLabelLink keeps a TControlLabel as a sibling on the control's parent.
 * TLabelled::event forwards each control event to the link, which follows parent, visibility,
 * enabled state and direction, and re-places the label through LabelTopLeft. The label and the
 * link point at each other, and whichever is destroyed first clears the other's pointer.
 */
#include "screens/TCSControls.h"

#include <QButtonGroup>
#include <QEvent>
#include <QGridLayout>
#include <QTextCursor>
#include <QToolButton>

#include <climits>

// True for codes 1, 2, 3, 6, 7, 8, 11, 12 and 13. Check box, radio group, label, radio button,
// None and unknown codes are false.
bool IsLabelledKind(int typeCode)
{
    switch (static_cast<TCSControlKind>(typeCode)) {
    case TCSControlKind::Edit:
    case TCSControlKind::ComboEdit:
    case TCSControlKind::ComboBox:
    case TCSControlKind::ListBox:
    case TCSControlKind::Memo:
    case TCSControlKind::Date:
    case TCSControlKind::Money:
    case TCSControlKind::Integer:
    case TCSControlKind::Float:
        return true;
    default:
        return false;
    }
}

namespace tcscontrols {

// Example: control at (100,50) sized 120x24, label 40x16, spacing 4. On the left the label goes to
// (56,54). Above it goes to y=30, with x=100 for left alignment, x=180 for right alignment and
// x=140 when centred.
QPoint LabelTopLeft(const QRect &control, const QSize &label, int spacing, TLabelPosition position,
    Qt::Alignment textAlignment, bool rightToLeft)
{
    const int left = control.x();
    const int top = control.y();
    if (position == lpLeft)
        return {left - label.width() - spacing, top + (control.height() - label.height()) / 2};

    const int y = top - label.height() - spacing;
    const Qt::Alignment horizontal = textAlignment & Qt::AlignHorizontal_Mask;
    if (horizontal & Qt::AlignHCenter)
        return {left + (control.width() - label.width()) / 2, y};
    bool right = (horizontal & Qt::AlignRight) != 0;
    // Right-to-left mirrors the left and right cases; a centred label is unaffected.
    if (rightToLeft)
        right = !right;
    return {right ? left + control.width() - label.width() : left, y};
}

bool IsSubComponent(const QObject *object)
{
    return qobject_cast<const TControlLabel *>(object) != nullptr;
}

} // namespace tcscontrols

// dynamic_cast because the interfaces are not QObjects. The result is null for any widget that
// does not implement them.
ITCSControl *AsTCSControl(QWidget *widget)
{
    return dynamic_cast<ITCSControl *>(widget);
}

ILabelledControl *AsLabelledControl(QWidget *widget)
{
    return dynamic_cast<ILabelledControl *>(widget);
}

// The labelled test comes first. A labelled control whose label is missing yields an empty caption
// rather than the widget's own text.
QString ControlCaption(const QWidget *control)
{
    auto *widget = const_cast<QWidget *>(control);
    if (ILabelledControl *labelled = AsLabelledControl(widget))
        return labelled->ControlLabel() ? labelled->ControlLabel()->Caption() : QString();
    if (auto *group = qobject_cast<const QGroupBox *>(control))
        return group->title();
    if (auto *button = qobject_cast<const QAbstractButton *>(control))
        return button->text();
    if (auto *label = qobject_cast<const QLabel *>(control))
        return label->text();
    return {};
}

// Same dispatch as ControlCaption. A widget matching none of the kinds is left unchanged.
void SetControlCaption(QWidget *control, const QString &caption)
{
    if (ILabelledControl *labelled = AsLabelledControl(control)) {
        if (labelled->ControlLabel())
            labelled->ControlLabel()->setCaption(caption);
    } else if (auto *group = qobject_cast<QGroupBox *>(control)) {
        group->setTitle(caption);
    } else if (auto *button = qobject_cast<QAbstractButton *>(control)) {
        button->setText(caption);
    } else if (auto *label = qobject_cast<QLabel *>(control)) {
        label->setText(caption);
    }
}

// --- TControlLabel ---------------------------------------------------------

TControlLabel::TControlLabel(QWidget *owner)
    : QLabel(nullptr)
    , m_owner(owner)
{
    // Created without a parent; TLabelLink::adoptParent later moves it onto the control's parent.
    // The buddy makes its accelerator focus the owner.
    setObjectName(QStringLiteral("SubLabel"));
    setAutoFillBackground(false);
    setBuddy(owner);
    // The first caption is the owner's object name at construction time.
    setCaption(owner->objectName());
}

TControlLabel::~TControlLabel()
{
    // Tells the link so it stops referring to this label.
    if (m_link)
        m_link->labelGone();
}

void TControlLabel::setCaption(const QString &caption)
{
    // Calls the base QLabel::setText explicitly: this class's own setText forwards to setCaption
    // and would recurse.
    QLabel::setText(caption);
    AdjustBounds();
}

void TControlLabel::AdjustBounds()
{
    // Guard against re-entry while resizing and placing, since Place moves the label and may
    // trigger further geometry events.
    if (m_adjusting)
        return;
    m_adjusting = true;
    // The height is at least one line of the current font, so an empty caption still occupies a
    // text line.
    resize(sizeHint().expandedTo(QSize(0, fontMetrics().height())));
    if (m_link)
        m_link->Place();
    m_adjusting = false;
}

void TControlLabel::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A font change alters the text's size, so the label resizes and is placed again.
    if (event->type() == QEvent::FontChange)
        AdjustBounds();
}

// --- TLabelLink -------------------------------------------------------------

namespace {

// Shown as its control is shown to the shared parent; a label without a
// parent stays hidden, as it would otherwise become a window of its own.
void followVisibility(QWidget *label, QWidget *control)
{
    QWidget *parent = control->parentWidget();
    // Only acts when the label already sits on the control's parent.
    if (!parent || label->parentWidget() != parent)
        return;
    label->setVisible(control->isVisibleTo(parent));
}

} // namespace

TLabelLink::TLabelLink(QWidget *control)
    : m_control(control)
{
}

TLabelLink::~TLabelLink()
{
    if (m_label) {
        // The back pointer is cleared first so the label's destructor does not call back into this
        // dying link.
        m_label->m_link = nullptr;
        delete m_label.data();
    }
}

void TLabelLink::SetupInternalLabel()
{
    // Idempotent: a second call keeps the existing label.
    if (m_label)
        return;
    m_label = new TControlLabel(m_control);
    m_label->m_link = this;
    // Without a parent yet, the later ParentChange event calls adoptParent.
    if (m_control->parentWidget())
        adoptParent();
}

void TLabelLink::labelGone()
{
    m_label = nullptr;
}

void TLabelLink::adoptParent()
{
    if (!m_label)
        return;
    QWidget *parent = m_control->parentWidget();
    // QWidget::setParent hides the widget, which is why visibility is restored afterwards by
    // followVisibility.
    if (m_label->parentWidget() != parent)
        m_label->setParent(parent);
    m_label->setEnabled(m_control->isEnabled());
    m_label->setLayoutDirection(m_control->layoutDirection());
    followVisibility(m_label, m_control);
    Place();
}

void TLabelLink::SetPosition(TLabelPosition position)
{
    // Without a label the position is not stored. SetSpacing below stores the spacing regardless.
    if (!m_label)
        return;
    m_position = position;
    Place();
}

void TLabelLink::SetSpacing(int spacing)
{
    m_spacing = spacing;
    Place();
}

void TLabelLink::Place()
{
    if (!m_label)
        return;
    // Without a TextAlignment source (every kind but the edit), a label above is left-aligned and
    // right-to-left is not applied.
    const Qt::Alignment alignment = TextAlignment ? TextAlignment() : Qt::AlignLeft;
    const bool rightToLeft = TextAlignment && m_control->layoutDirection() == Qt::RightToLeft;
    m_label->move(tcscontrols::LabelTopLeft(m_control->geometry(), m_label->size(), m_spacing, m_position,
        alignment, rightToLeft));
}

void TLabelLink::ControlEvent(QEvent *event)
{
    if (!m_label)
        return;
    switch (event->type()) {
    case QEvent::ParentChange:
        adoptParent();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        followVisibility(m_label, m_control);
        break;
    case QEvent::EnabledChange:
        m_label->setEnabled(m_control->isEnabled());
        break;
    case QEvent::LayoutDirectionChange:
        m_label->setLayoutDirection(m_control->layoutDirection());
        Place();
        break;
    // Any move or resize of the control re-places the label, so code that sets the geometry
    // directly keeps it in step.
    case QEvent::Move:
    case QEvent::Resize:
        Place();
        break;
    default:
        break;
    }
}

// --- labelled kinds ---------------------------------------------------------

TTCSEdit::TTCSEdit(QWidget *parent)
    : TLabelled<QLineEdit>(parent)
{
    // The edit's own text alignment decides where its label stands when it is above.
    m_link.TextAlignment = [this] { return alignment(); };
}

TTCSComboBox::TTCSComboBox(QWidget *parent)
    : TLabelled<QComboBox>(parent)
{
    setStyle(csDropDown);
}

void TTCSComboBox::setStyle(TComboStyle style)
{
    m_style = style;
    // Only csDropDown is editable; csDropDownList restricts the user to choosing an item.
    setEditable(style == csDropDown);
}

QStringList TTCSComboBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << itemText(i);
    return items;
}

void TTCSComboBox::setItems(const QStringList &items)
{
    // The shown text is kept across the replacement and reapplied. In a list style it stays chosen
    // only if a matching item still exists.
    const QString text = currentText();
    clear();
    addItems(items);
    setText(text);
}

void TTCSComboBox::setText(const QString &text)
{
    if (isEditable()) {
        setEditText(text);
        return;
    }
    // A drop-down list shows only its items: other texts choose none.
    setCurrentIndex(findText(text, Qt::MatchFixedString));
}

TTCSListBox::TTCSListBox(QWidget *parent)
    : TLabelled<QListWidget>(parent)
{
}

QStringList TTCSListBox::Items() const
{
    QStringList items;
    for (int i = 0; i < count(); ++i)
        items << item(i)->text();
    return items;
}

void TTCSListBox::setItems(const QStringList &items)
{
    clear();
    addItems(items);
}

TTCSMemo::TTCSMemo(QWidget *parent)
    : TLabelled<QPlainTextEdit>(parent)
{
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Every text change, typed or pasted, is checked against the maximum length.
    connect(this, &QPlainTextEdit::textChanged, this, &TTCSMemo::holdToMaxLength);
}

void TTCSMemo::holdToMaxLength()
{
    const QString text = toPlainText();
    if (text.size() <= m_maxLength)
        return;
    QTextCursor cursor = textCursor();
    // Example: with the maximum at 2048, a paste ending at position 2100 is cut to 2048
    // characters, with the cursor at 2048. The setPlainText call fires textChanged again, which
    // returns at once.
    const int position = std::min(cursor.position(), m_maxLength);
    setPlainText(text.left(m_maxLength));
    cursor = textCursor();
    cursor.setPosition(position);
    setTextCursor(cursor);
}

TTCSDateEdit::TTCSDateEdit(QWidget *parent)
    : TLabelled<TDateEdit>(parent)
{
}

void TTCSDateEdit::setDesignMode(bool on)
{
    m_designMode = on;
    // Hides the day, month and year boxes and both dividers in design mode, and shows them
    // otherwise.
    for (QWidget *part : {static_cast<QWidget *>(dbDay), static_cast<QWidget *>(dbMonth),
             static_cast<QWidget *>(dbYear), static_cast<QWidget *>(div1), static_cast<QWidget *>(div2)})
        part->setVisible(!on);
    Button->setEnabled(!on);
}

TTCSMoney::TTCSMoney(QWidget *parent)
    : TLabelled<QDoubleSpinBox>(parent)
{
    setButtonSymbols(QAbstractSpinBox::NoButtons);
    setDecimals(2);
    // Two decimals within plus or minus 999,999,999.99.
    setRange(-999999999.99, 999999999.99);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

TTCSSpinEdit::TTCSSpinEdit(QWidget *parent)
    : TLabelled<QSpinBox>(parent)
{
    setRange(INT_MIN + 1, INT_MAX);
}

// --- unlabelled kinds ---------------------------------------------------------

TTCSCheckBox::TTCSCheckBox(QWidget *parent)
    : QCheckBox(parent)
{
}

TTCSRadioGroup::TTCSRadioGroup(QWidget *parent)
    : QGroupBox(parent)
    , m_group(new QButtonGroup(this))
    , m_grid(new QGridLayout(this))
{
    m_grid->setContentsMargins(8, 4, 8, 4);
    m_grid->setSpacing(2);
}

void TTCSRadioGroup::setItems(const QStringList &items)
{
    m_items = items;
    rebuild();
}

void TTCSRadioGroup::setColumns(int columns)
{
    // Zero or negative counts become 1, which keeps the row division in rebuild away from zero.
    m_columns = std::max(1, columns);
    rebuild();
}

int TTCSRadioGroup::ItemIndex() const
{
    // Button ids are item indices, and QButtonGroup gives -1 when no button is checked.
    return m_group->checkedId();
}

void TTCSRadioGroup::setItemIndex(int index)
{
    if (QAbstractButton *button = m_group->button(index)) {
        button->setChecked(true);
        return;
    }
    // An exclusive group will not let its checked button be unchecked, so exclusivity is switched
    // off for that step. setItemIndex(-1) therefore clears the choice.
    if (QAbstractButton *checked = m_group->checkedButton()) {
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

QRadioButton *TTCSRadioGroup::Button(int index) const
{
    return qobject_cast<QRadioButton *>(m_group->button(index));
}

void TTCSRadioGroup::rebuild()
{
    // The checked index is kept across the rebuild. If it lies beyond the new item count, nothing
    // ends up checked.
    const int checked = ItemIndex();
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    // Filled column by column, as many rows as the longest column needs.
    const int count = static_cast<int>(m_items.size());
    // Example: 5 items in 2 columns give 3 rows. Items 0 to 2 fill column 0 and items 3 to 4 fill
    // column 1. No items still gives 1 row and no buttons.
    const int rows = std::max(1, (count + m_columns - 1) / m_columns);
    for (int i = 0; i < count; ++i) {
        auto *button = new QRadioButton(m_items.at(i), this);
        m_group->addButton(button, i);
        m_grid->addWidget(button, i % rows, i / rows);
    }
    for (int column = 0; column < m_columns; ++column)
        m_grid->setColumnStretch(column, 1);
    setItemIndex(checked);
}

TTCSRadioButton::TTCSRadioButton(QWidget *parent)
    : QRadioButton(parent)
{
    // Grouped by GroupIndex, not by the shared parent.
    setAutoExclusive(false);
    connect(this, &QRadioButton::toggled, this, &TTCSRadioButton::toggledOn);
}

void TTCSRadioButton::toggledOn(bool checked)
{
    // Unchecking another button emits toggled(false), which returns here, so there is no cascade.
    if (!checked || !parentWidget())
        return;
    // Only direct children of the same parent with an equal GroupIndex are unchecked.
    const auto siblings = parentWidget()->findChildren<TTCSRadioButton *>(Qt::FindDirectChildrenOnly);
    for (TTCSRadioButton *other : siblings)
        if (other != this && other->m_groupIndex == m_groupIndex)
            other->setChecked(false);
}

// Codes 2 and 3 both build a TTCSComboBox, which reports itself as ComboBox. Code 10 builds a
// plain QLabel, which implements neither control interface, so AsTCSControl returns null for it.
QWidget *CreateTCSControl(int typeCode, QWidget *parent)
{
    switch (static_cast<TCSControlKind>(typeCode)) {
    case TCSControlKind::Edit:
        return new TTCSEdit(parent);
    case TCSControlKind::ComboEdit:
    case TCSControlKind::ComboBox:
        return new TTCSComboBox(parent);
    case TCSControlKind::CheckBox:
        return new TTCSCheckBox(parent);
    case TCSControlKind::RadioGroup:
        return new TTCSRadioGroup(parent);
    case TCSControlKind::ListBox:
        return new TTCSListBox(parent);
    case TCSControlKind::Memo:
        return new TTCSMemo(parent);
    case TCSControlKind::Date:
        return new TTCSDateEdit(parent);
    case TCSControlKind::Label: {
        auto *label = new QLabel(parent);
        label->setAutoFillBackground(false);
        return label;
    }
    case TCSControlKind::Money:
        return new TTCSMoney(parent);
    case TCSControlKind::Integer:
        return new TTCSInteger(parent);
    case TCSControlKind::Float:
        return new TTCSFloat(parent);
    case TCSControlKind::RadioButton:
        return new TTCSRadioButton(parent);
    default:
        return nullptr;
    }
}
