#pragma once

#include "components/combobox/ComboBox.h"
#include "dataset/DataSource.h"

#include <QPointer>

// A value combo box bound to a field: it shows the item whose value equals
// the field's text (no selection when the field is empty or no item
// matches), and writes the chosen item's value into the field as text the
// moment the user picks it.
//
// A user change first puts the dataset into edit mode, which takes the
// row lock. When that fails (another user holds the lock, the row is gone)
// the selection is not changed at all, so the control never shows a value
// the record does not hold; the error goes on to the application's error
// handling, except a SilentAbort (an edit-error handler already dealt with
// it), which ends the change quietly. A failure to write the value puts the
// field's value back into the control and goes on as well. Opening the list
// also puts the dataset into edit mode, but writes nothing: only a choice of
// an entry does (a click on it, Enter on it, a key or the wheel on the
// closed control), so a stored value that no entry has survives the list
// being opened and closed. A read-only control neither opens its list nor
// lets the user change the selection. Esc shows the field's value again;
// leaving the control writes a change that is still pending. Writing
// ItemIndex or Text from code is not a user change: the field is left alone.
//
// The scheme dialog's image chooser is one of these with Images set to the
// shared image list, DropDownCount 20 and one item per picture (ImageIndex
// i, Value i, no caption), so it shows pictures only.
class TCustomkivDBComboBox : public TkivComboBox
{
    Q_OBJECT

public:
    explicit TCustomkivDBComboBox(QWidget *parent = nullptr);
    ~TCustomkivDBComboBox() override;

    dataset::DataSource *DataSource() const { return m_dataSource; }
    void setDataSource(dataset::DataSource *source);
    const QString &DataField() const { return m_dataField; }
    void setDataField(const QString &name);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }

    // The bound field of the open dataset; nullptr when there is none.
    dataset::Field *Field() const;
    // Shows the field's value (what Esc does).
    void Reset();
    // Writes the selected item's value (or an empty text) into the field;
    // the dataset must be editing.
    void UpdateRecord();

protected:
    void DropDown() override;
    void SelectByUser(int index, bool always = false) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void dataChanged(dataset::Field *field);
    void showFieldValue();
    dataset::Query *query() const;
    // Puts the dataset into edit mode; false when an edit-error handler
    // abandoned the edit. Other failures throw, the control showing the
    // field's value again.
    bool startEdit();

    QPointer<dataset::DataSource> m_dataSource;
    QString m_dataField;
    bool m_readOnly = false;
    bool m_modified = false; // a user change not written yet
};

class TkivDBComboBox : public TCustomkivDBComboBox
{
    Q_OBJECT

public:
    explicit TkivDBComboBox(QWidget *parent = nullptr)
        : TCustomkivDBComboBox(parent)
    {
    }
};
