#pragma once

#include "DataLink.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>

// Controls bound to a field of the current record through a data source.
// Each shows the field's value and, when the user changes it, puts the
// query into edit mode (taking the row lock) and writes the new value into
// the field at once, so that lists over the same query show it as typed.
// When edit mode cannot be entered, the control shows the field's value
// again and the error goes to the application's handling.

class TkivDBEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit TkivDBEdit(QWidget *parent = nullptr);
    void setDataSource(dataset::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &name) { m_link.setDataField(name); }
    DataLink &dataLink() { return m_link; }

    // Money mode: the field's amount as AmountText shows it, right-aligned;
    // only what AmountFromText takes can be typed, and an empty edit stores
    // a null. A typed text that stands for the field's value stays as typed
    // ("12." or "12.50") until the focus leaves, when it is tidied. With no
    // record to write to, it takes no typing.
    void setMoneyMode(bool on);
    bool moneyMode() const { return m_money; }

protected:
    void focusOutEvent(QFocusEvent *event) override;

private:
    // `keepTyped`: the user's text may stay when it stands for the value.
    void showField(bool keepTyped = true);
    void userEdited(const QString &text);

    DataLink m_link;
    bool m_money = false;
    bool m_startingEdit = false; // the user's change is taking the row lock
};

class TkivDBCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    explicit TkivDBCheckBox(const QString &caption, QWidget *parent = nullptr);
    void setDataSource(dataset::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &name) { m_link.setDataField(name); }
    DataLink &dataLink() { return m_link; }

    // The field's text for each state.
    QString ValueChecked = QStringLiteral("1");
    QString ValueUnchecked = QStringLiteral("0");
    // Caption on the left of the box.
    void setTextLeft(bool left);

private:
    void showField();
    void userToggled(bool checked);

    DataLink m_link;
};

class TkivDBMemo : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit TkivDBMemo(QWidget *parent = nullptr);
    void setDataSource(dataset::DataSource *source) { m_link.setDataSource(source); }
    void setDataField(const QString &name) { m_link.setDataField(name); }
    DataLink &dataLink() { return m_link; }

private:
    void showField();
    void userEdited();

    DataLink m_link;
};
