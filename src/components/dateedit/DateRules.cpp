/*
 * Holds the control's date rules as plain functions: turning box texts into a QDate with a
 * two-digit-year window, formatting, clamping to limits, stepping, how a typed digit changes a
 * box, the control's geometry, and where the calendar popup goes. None keeps state; TDateEdit
 * passes in what each needs and applies the result to its widgets.
 */
#include "DateRules.h"

#include <algorithm>

namespace dateedit {

namespace {

// Whole number of a box's text; 0 when it is empty or not one.
int numberOf(const QString &text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    // Empty or non-numeric text counts as 0.
    return ok ? n : 0;
}

bool isNumber(const QString &text)
{
    // Only ASCII digits, so a sign that toInt would accept makes the box no number.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

} // namespace

int MaxLength(Box box)
{
    return box == Box::Year ? 4 : 2;
}

QChar DateSeparator(const QLocale &locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    bool quoted = false;
    for (QChar c : format) {
        // Text inside single quotes is literal in a locale format and is skipped; for example,
        // "dd.MM.yyyy" gives '.', and a format with only letters and spaces gives '/'.
        if (c == u'\'')
            quoted = !quoted;
        else if (!quoted && !c.isLetter() && !c.isSpace())
            return c;
    }
    return u'/';
}

QString StringDate(const BoxTexts &boxes, QChar separator)
{
    // Day "7" becomes "07" and an empty box "00"; the year is kept as typed.
    const auto twoDigits = [](const QString &text) { return QStringLiteral("%1").arg(numberOf(text), 2, 10, QLatin1Char('0')); };
    return twoDigits(boxes.day) + separator + twoDigits(boxes.month) + separator + boxes.year;
}

QDate DateOfBoxes(const BoxTexts &boxes, int currentYear)
{
    if (!isNumber(boxes.day) || !isNumber(boxes.month) || !isNumber(boxes.year))
        return QDate();
    int year = numberOf(boxes.year);
    if (boxes.year.size() <= 2) {
        // Two-digit years fall in the century window around today.
        const int windowStart = currentYear - 50;
        // With currentYear 2024 the window starts at 1974, so "80" gives 1980 and "30" gives 1930,
        // moved up to 2030; two-digit years land in 1974 to 2073.
        year += windowStart / 100 * 100;
        if (year < windowStart)
            year += 100;
    }
    // A typed year of 0 is refused here.
    if (year < 1)
        return QDate();
    const QDate date(year, numberOf(boxes.month), numberOf(boxes.day));
    // QDate rejects impossible days such as 31/02, which then count as no date.
    return date.isValid() ? date : QDate();
}

BoxTexts BoxesOf(const QDate &date)
{
    if (!date.isValid())
        return {};
    // Unpadded, so 7 March shows as "7" and "3".
    return {QString::number(date.day()), QString::number(date.month()), QString::number(date.year())};
}

QString DayMonthYear(const QDate &date, QChar separator)
{
    if (!date.isValid())
        return QString();
    const auto digits = [](int n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); };
    return digits(date.day(), 2) + separator + digits(date.month(), 2) + separator + digits(date.year(), 4);
}

QDate ClampDate(const QDate &date, const QDate &minDate, const QDate &maxDate)
{
    QDate result = date;
    // The maximum is applied first, so if the limits ever crossed the minimum would win.
    if (maxDate.isValid() && result.isValid() && result > maxDate)
        result = maxDate;
    if (minDate.isValid() && result.isValid() && result < minDate)
        result = minDate;
    return result;
}

QDate DateOnExit(const QDate &boxesDate, const QDate &minDate, const QDate &maxDate)
{
    if (!boxesDate.isValid())
        return minDate.isValid() ? minDate : QDate();
    return ClampDate(boxesDate, minDate, maxDate);
}

QDate StepDate(const QDate &date, Box box, int direction)
{
    if (!date.isValid())
        return QDate();
    switch (box) {
    case Box::Day:
        return date.addDays(direction);
    case Box::Month:
        return date.addMonths(direction);
    case Box::Year:
        // Year steps use twelve months, so 29/02/2024 plus one year gives 28/02/2025.
        return date.addMonths(12 * direction);
    }
    return date;
}

TypedDigit TypeDigit(Box box, const QString &text, int selectionStart, int selectionLength, QChar digit)
{
    const int maxLength = MaxLength(box);
    bool emptyFirst = false;
    if (box == Box::Year) {
        emptyFirst = text.size() >= maxLength;
    } else {
        const int limit = box == Box::Day ? 32 : 13;
        // The digit is judged as if appended to the whole text, even over a selection: "12"
        // selected with 5 typed gives 125, which is 32 or more, so the box restarts as "5".
        const int n = numberOf(text + digit);
        // A zero result restarts too: an empty day box given 0 holds "0" with no move on, and 7
        // typed next makes "07" and moves on.
        emptyFirst = n >= limit || n == 0;
    }
    if (emptyFirst)
        return {QString(digit), 1, false};

    const int start = std::clamp(selectionStart, 0, static_cast<int>(text.size()));
    const int length = std::clamp(selectionLength, 0, static_cast<int>(text.size()) - start);
    QString result = text;
    result.replace(start, length, digit);
    // A digit that would overflow the box leaves the text unchanged.
    if (result.size() > maxLength)
        return {text, start, false};
    return {result, start + 1, box != Box::Year && result.size() == maxLength};
}

Layout LayoutDateEdit(const LayoutMetrics &m)
{
    Layout layout;
    const int height = m.textHeight + (m.ctl3D ? 8 : 6);
    const int boxTop = (height - m.textHeight) / 2;
    // For example, digit width 7, text height 16, separator 4, arrow 17, border 2 and Ctl3D give
    // height 24, boxes from x=4, and the year box ending at 74.
    const int dayWidth = 2 * m.digitWidth + 2;
    const int yearWidth = 4 * m.digitWidth + 2;
    int x = m.border + 2;
    const auto next = [&](int width) {
        const QRect r(x, boxTop, width, m.textHeight);
        x += width;
        return r;
    };
    layout.day = next(dayWidth);
    layout.div1 = next(m.separatorWidth);
    layout.month = next(dayWidth);
    layout.div2 = next(m.separatorWidth);
    layout.year = next(yearWidth);
    // The button takes the right end, clear of the year box.
    const int width = std::max(89, x + m.arrowWidth + m.border);
    layout.size = QSize(width, height);
    layout.button = QRect(width - m.border - m.arrowWidth, m.border, m.arrowWidth, height - 2 * m.border);
    return layout;
}

QPoint CalendarPosition(const QRect &control, const QSize &calendar, const QRect &workArea)
{
    const int controlBottom = control.y() + control.height();
    const int controlRight = control.x() + control.width();
    // The popup starts 2 px left of the control and overlaps its bottom edge by 2 px.
    QPoint position(control.x() - 2, controlBottom - 2);
    if (position.y() + calendar.height() > workArea.y() + workArea.height())
        position.setY(control.y() + 1 - calendar.height());
    if (position.x() + calendar.width() > workArea.x() + workArea.width())
        position.setX(controlRight - 2 - calendar.width());
    return position;
}

} // namespace dateedit
