#pragma once

#include <QChar>
#include <QDate>
#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

// The date edit's rules that need no window: what its three boxes mean as a
// date, what a digit typed into a box does, how Up and Down step the date,
// how the earliest and latest dates hold it, and where the parts of the
// control and its calendar go. A null QDate is "no date" throughout.
namespace dateedit {

enum class Box { Day, Month, Year };

// Characters a box holds at most: 2, 2 and 4.
int MaxLength(Box box);

// The texts of the day, month and year boxes.
struct BoxTexts
{
    QString day;
    QString month;
    QString year;

    bool isEmpty() const { return day.isEmpty() && month.isEmpty() && year.isEmpty(); }
    bool operator==(const BoxTexts &) const = default;
};

// The character between the fields of the locale's short date format ("/"
// for dd/MM/yyyy, "." for dd.MM.yy); "/" for a format without one.
QChar DateSeparator(const QLocale &locale = QLocale());

// The boxes as one text: day and month as two digits (00 when empty or not
// a number), then the year as typed, joined by `separator`.
QString StringDate(const BoxTexts &boxes, QChar separator = DateSeparator());

// The date the boxes hold, read as day, month and year whatever order the
// locale writes them in; null when they make no date. A year of one or two
// digits is taken within the 50 years either side of `currentYear`.
QDate DateOfBoxes(const BoxTexts &boxes, int currentYear = QDate::currentDate().year());

// What showing `date` writes into the boxes: plain numbers without leading
// zeros; nothing for no date.
BoxTexts BoxesOf(const QDate &date);

// `date` as dd, MM and yyyy joined by `separator`; empty for no date.
QString DayMonthYear(const QDate &date, QChar separator = DateSeparator());

// The date a setter stores: a date after `maxDate` becomes `maxDate`, a date
// before `minDate` becomes `minDate`; no date stays no date. A null limit
// is no limit.
QDate ClampDate(const QDate &date, const QDate &minDate, const QDate &maxDate);

// The date the control settles on when the focus leaves it: `boxesDate`
// (null when the boxes make no date) held by the limits, where no date
// counts as before `minDate`, so that an emptied control with an earliest
// date receives it.
QDate DateOnExit(const QDate &boxesDate, const QDate &minDate, const QDate &maxDate);

// Up (+1) or Down (-1) in a box: one day, one month or twelve months; a
// month step keeps the day where the new month has it and takes the
// month's last day otherwise. No date stays no date.
QDate StepDate(const QDate &date, Box box, int direction);

// A digit typed into a box holding `text`, of which `selectionLength`
// characters from `selectionStart` are selected (the cursor when none).
// The day box is emptied first when its text with the digit appended reads
// 32 or more, or 0; the month box likewise at 13; the year box when it is
// full. Then the digit replaces the selection, as an edit does; a digit
// that does not fit is dropped.
struct TypedDigit
{
    QString text;        // the box's text afterwards
    int cursor = 0;      // the cursor afterwards
    bool moveOn = false; // the digit filled the box: the focus goes to the next one
};
TypedDigit TypeDigit(Box box, const QString &text, int selectionStart, int selectionLength, QChar digit);

// Where the parts of the control go, from its font and the window system's
// measures. Boxes, labels and button are in the control's coordinates; the
// border is `border` pixels wide on every side.
struct LayoutMetrics
{
    int textHeight = 0;     // the font's line height
    int digitWidth = 0;     // the widest digit
    int separatorWidth = 0; // the date separator
    int arrowWidth = 0;     // a scroll bar's arrow button
    int border = 2;         // the frame around the boxes
    bool ctl3D = true;
};
struct Layout
{
    QSize size;
    QRect day, div1, month, div2, year, button;
};
Layout LayoutDateEdit(const LayoutMetrics &metrics);

// The calendar's top-left corner in screen coordinates, for a control at
// `control` and a calendar of `calendar` size in the work area `workArea`:
// 2 px left of the control's left edge and 2 px above its bottom edge; up
// above the control when it would pass the bottom of the work area, left
// to end 2 px inside the control's right edge when it would pass the right.
QPoint CalendarPosition(const QRect &control, const QSize &calendar, const QRect &workArea);

} // namespace dateedit
