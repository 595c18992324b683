/*
 * Binds the value combo box to a dataset field. Data-source signals lead to showFieldValue, which
 * selects the item whose value matches the field's text. A user choice goes through SelectByUser:
 * startEdit first, then the selection, then UpdateRecord, and OnChange only after the write.
 * m_modified marks a choice not yet written; showFieldValue clears it, and focus-out writes it
 * while the query is editing.
 */
#include "components/combobox/DBComboBox.h"

#include "components/DeveloperTrace.h"

#include "dataset/DataSource.h"
#include "dataset/Field.h"
#include "dataset/Query.h"
#include "platform/SilentAbort.h"

#include <QKeyEvent>

TCustomkivDBComboBox::TCustomkivDBComboBox(QWidget *parent)
    : TkivComboBox(parent)
{
    setStyle(TComboExStyle::csExDropDownList);
}

TCustomkivDBComboBox::~TCustomkivDBComboBox() = default;

void TCustomkivDBComboBox::setDataSource(dataset::DataSource *source)
{
    if (source == m_dataSource)
        return;
    // Drops every connection from the old source to this control, so a replaced source no longer
    // refreshes it.
    if (m_dataSource)
        disconnect(m_dataSource, nullptr, this, nullptr);
    m_dataSource = source;
    if (source) {
        connect(source, &dataset::DataSource::dataChange, this, &TCustomkivDBComboBox::dataChanged);
        connect(source, &dataset::DataSource::reset, this, &TCustomkivDBComboBox::showFieldValue);
        connect(source, &dataset::DataSource::stateChange, this, &TCustomkivDBComboBox::showFieldValue);
    }
    showFieldValue();
}

void TCustomkivDBComboBox::setDataField(const QString &name)
{
    m_dataField = name;
    showFieldValue();
}

dataset::Query *TCustomkivDBComboBox::query() const
{
    return m_dataSource ? m_dataSource->dataSet() : nullptr;
}

dataset::Field *TCustomkivDBComboBox::Field() const
{
    dataset::Query *q = query();
    if (!q || !q->isOpen() || m_dataField.isEmpty())
        return nullptr;
    return q->findField(m_dataField);
}

void TCustomkivDBComboBox::dataChanged(dataset::Field *field)
{
    // A null field counts as a change of every field; changes of other fields are ignored.
    if (!field || field == Field())
        showFieldValue();
}

void TCustomkivDBComboBox::showFieldValue()
{
    // Cleared even when the selection stays, so a later focus-out writes nothing.
    m_modified = false;
    dataset::Field *field = Field();
    QString text;
    if (field && (field->query().isEditing() || field->query().hasCurrentRecord()))
        text = field->asString();
    // Avoids reselecting: field "3" with a selected item whose value is 3 gives AsString "3", so
    // nothing changes.
    if (text == AsString())
        return;
    // IndexOfValue compares via VariantsEqual, so text "3" finds an item with integer Value 3; no
    // match leaves nothing selected.
    setItemIndex(text.isEmpty() ? -1 : ItemsEx().IndexOfValue(text));
}

void TCustomkivDBComboBox::Reset()
{
    showFieldValue();
}

void TCustomkivDBComboBox::UpdateRecord()
{
    if (dataset::Field *field = Field())
        field->setAsString(AsString());
    m_modified = false;
}

bool TCustomkivDBComboBox::startEdit()
{
    dataset::Query *q = query();
    try {
        // Only called when Field() is non-null, so q is set.
        q->edit();
    } catch (const SilentAbort &) {
        showFieldValue();
        return false;
    } catch (...) {
        showFieldValue();
        throw;
    }
    return true;
}

void TCustomkivDBComboBox::SelectByUser(int index, bool always)
{
    if (m_readOnly || index < -1 || index >= ItemsEx().Count())
        return;
    if (index == ItemIndex() && !always)
        return;
    if (!Field()) {
        // Not bound: the plain control's behaviour.
        TkivComboBox::SelectByUser(index, always);
        return;
    }
    // Enter in a list with nothing selected chooses no entry: the field
    // keeps its value, also one that no entry has.
    if (index < 0)
        return;
    // The lock first: a selection the record cannot take is never shown.
    if (!startEdit())
        return;
    // setItemIndex raises no OnChange, so Change below runs once, after the field holds the value.
    setItemIndex(index);
    m_modified = true;
    try {
        UpdateRecord();
    } catch (...) {
        showFieldValue();
        throw;
    }
    Change();
}

void TCustomkivDBComboBox::DropDown()
{
    if (m_readOnly || DroppedDown())
        return;
    // The lock first, so that no list is offered for a row that cannot take
    // a choice. Opening writes nothing.
    if (Field() && !startEdit())
        return;
    TkivComboBox::DropDown();
}

void TCustomkivDBComboBox::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        components::DeveloperTrace("TkivDBComboBox.KeyDown (Esc)");
        Reset();
        // Not consumed: Esc still reaches the dialog's Cancel.
        event->ignore();
        return;
    }
    TkivComboBox::keyPressEvent(event);
}

void TCustomkivDBComboBox::focusOutEvent(QFocusEvent *event)
{
    TkivComboBox::focusOutEvent(event);
    // Focus moving to the opened list is not leaving the control.
    if (event->reason() == Qt::PopupFocusReason)
        return;
    components::DeveloperTrace("TkivDBComboBox.CMExit");
    if (!m_modified)
        return;
    dataset::Query *q = query();
    if (!q || !q->isEditing())
        return;
    try {
        UpdateRecord();
    } catch (...) {
        // Focus returns to the control before the error propagates.
        setFocus(Qt::OtherFocusReason);
        throw;
    }
}
