#pragma once

#include "components/dbcontrols/DataLink.h"
#include "components/dateedit/DateRules.h"

#include <QDate>
#include <QLineEdit>
#include <QWidget>

#include <functional>

class QCalendarWidget;
class QFrame;
class QKeyEvent;
class QLabel;
class QToolButton;

namespace dataset {
class DataSource;
class Field;
}

enum class TBorderStyle { bsNone, bsSingle };

// The program's date entry control: day, month and year in three small
// boxes with the locale's date separator between them, and a button that
// opens a calendar. A null QDate means no date: an empty control holds
// one, and setting one empties the control.
//
// Typing: the boxes take digits only and move on by themselves when a day
// or month is complete; a digit that cannot continue the box's number
// starts it afresh. Backspace and Delete empty the whole date, Left and
// Right move between the boxes, Up and Down step the day, the month or the
// year. When the focus leaves the control, text that makes no date is
// emptied and the date is held to MinDate and MaxDate (an empty control
// with a MinDate receives it), unless OnExit is set, which replaces that
// check.
//
// The control fixes its own size from its font (at least 89 px wide).
class TDateEdit : public QWidget
{
    Q_OBJECT

public:
    explicit TDateEdit(QWidget *parent = nullptr);
    ~TDateEdit() override;

    // The date the boxes hold, read from them each time; null when empty or
    // when they make no date.
    QDate Date() const;
    QDate date() const { return Date(); }
    // Shows `date`, held silently to MaxDate and then MinDate, and raises
    // OnChange (also when it is the date shown already).
    void setDate(const QDate &date);

    // The earliest and latest dates; null is no limit. Setting a limit that
    // contradicts the other one throws std::invalid_argument; neither setter
    // changes the date shown.
    QDate MinDate() const { return FMinDate; }
    void setMinDate(const QDate &date);
    QDate MaxDate() const { return FMaxDate; }
    void setMaxDate(const QDate &date);

    // bsSingle: a sunken edge with Ctl3D, else a plain line; bsNone: none.
    TBorderStyle BorderStyle() const { return m_borderStyle; }
    void setBorderStyle(TBorderStyle style);
    bool Ctl3D() const { return m_ctl3D; }
    void setCtl3D(bool on);

    // The three boxes as one text: day and month as two digits, the year as
    // typed, joined by the date separator.
    QString StringDate() const;
    QChar Separator() const { return m_separator; }

    // Styles 0 to 7 and 9 to 12 of the program's styler are kept for the
    // calendar; others are ignored.
    void SetComponentStyle(int style);
    int ComponentStyle() const { return m_componentStyle; }

    // The calendar (what the button does): opened under the control, it
    // shows the date (today when there is none) within MinDate and MaxDate;
    // picking a day sets it and closes it, and so does leaving it.
    void DropDown();
    void CloseUp();
    bool DroppedDown() const;

    // The check made when the focus leaves the control, unless OnExit is set.
    void CheckExit();
    std::function<void(TDateEdit *sender)> OnExit;

    // Parts, by their names.
    QLineEdit *dbDay = nullptr;
    QLineEdit *dbMonth = nullptr;
    QLineEdit *dbYear = nullptr;
    QLabel *div1 = nullptr;
    QLabel *div2 = nullptr;
    QToolButton *Button = nullptr;
    QFrame *FCalendarForm = nullptr;    // made when first dropped down
    QCalendarWidget *FCalendar = nullptr;

Q_SIGNALS:
    // The date changed: set, typed, stepped or picked.
    void OnChange();

protected:
    // Every change of the date comes here; raises OnChange.
    virtual void Change();
    // The focus went to a control outside this one.
    virtual void DoExit();
    // Asked before the user changes the date (a key, a paste, a pick in the
    // calendar); false drops the change.
    virtual bool BeginUserChange() { return true; }
    virtual bool IsReadOnly() const { return false; }
    // Esc in a box; the key goes on to the window afterwards.
    virtual void EscapePressed() {}
    // A character the boxes do not take.
    virtual void CharacterRefused(QChar) {}

    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

    // What the three boxes hold now.
    dateedit::BoxTexts boxTexts() const;

    QDate FDate; // the last date set, typed or picked
    QDate FMinDate;
    QDate FMaxDate;

private:
    friend class TDateBox;
    friend class TCalendarForm;
    void showBoxes(const dateedit::BoxTexts &texts);
    QLineEdit *box(dateedit::Box which) const;
    void boxEdited();
    bool boxKeyPress(dateedit::Box which, QKeyEvent *event);
    void boxFocusChanged(bool in, Qt::FocusReason reason);
    void calendarPicked(const QDate &date);
    void relayout();
    int borderWidth() const;

    TBorderStyle m_borderStyle = TBorderStyle::bsSingle;
    bool m_ctl3D = true;
    QChar m_separator;
    int m_componentStyle = 0;
    bool m_showing = false; // the boxes are being filled by setDate
    void ensureCalendar();
    QDate m_calendarMinimum;
    QDate m_calendarMaximum;
};

// A date edit bound to a date or timestamp field. It shows the field's date
// (empty for NULL). A change the user makes first puts the dataset into
// edit mode, which takes the row lock; when that is refused the change is
// dropped and the control shows the field again. While the dataset edits,
// every change of the date is written to the field at once: the date with
// the time of day the field held before, or NULL for no date. Leaving the
// control writes a change still pending; when that fails the focus comes
// back and the error is reported. Esc shows the field's value again; keys
// that are neither digits nor the date separator beep. A read-only control
// takes no change at all.
class TDBDateEdit : public TDateEdit
{
    Q_OBJECT

public:
    explicit TDBDateEdit(QWidget *parent = nullptr);
    ~TDBDateEdit() override;

    dataset::DataSource *DataSource() const { return FDataLink.dataSource(); }
    void setDataSource(dataset::DataSource *source) { FDataLink.setDataSource(source); }
    const QString &DataField() const { return FDataLink.dataField(); }
    void setDataField(const QString &name) { FDataLink.setDataField(name); }
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);
    DataLink &dataLink() { return FDataLink; }

    // The bound field of the open dataset; nullptr when there is none.
    dataset::Field *Field() const { return FDataLink.field(); }
    // Shows the field's value (what Esc does).
    void Reset();
    // Writes the date into the field; the dataset must be editing.
    void UpdateRecord();

protected:
    void Change() override;
    void DoExit() override;
    bool BeginUserChange() override;
    bool IsReadOnly() const override { return m_readOnly; }
    void EscapePressed() override;
    void CharacterRefused(QChar c) override;

private:
    QDate fieldDate() const;
    void dataChanged();

    DataLink FDataLink;
    bool m_readOnly = false;
    bool m_modified = false; // a change not written to the field yet
    bool m_writing = false;  // the field is being written by this control
};
