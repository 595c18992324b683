/*
 * Computes what a date type means: the captions and values of the type list, the first and last
 * day of each computed period for a given today, and the dates a condition compares with. From
 * those it builds the condition in three dialects, a readable text, and a short save text that
 * Load reads back. Weeks run Monday to Sunday, quarters follow the calendar, and financial years
 * begin in April, or in July for AU. Several checks treat On to After, All to Between, and the
 * quarter and month types as runs of consecutive values.
 */
#include "components/daterange/DateRangeRules.h"

#include <QStringList>

#include <stdexcept>

namespace daterange {

namespace {

QDate monthStart(const QDate &day)
{
    return QDate(day.year(), day.month(), 1);
}

QDate monthEnd(const QDate &day)
{
    // The day before the next month's first: for February of a leap year, the first of March minus
    // one day gives the 29th.
    return monthStart(day).addMonths(1).addDays(-1);
}

Range month(const QDate &day)
{
    return {monthStart(day), monthEnd(day)};
}

Range quarter(const QDate &day)
{
    // Month 8, for example, gives the first of July to the 30th of September.
    return {QDate(day.year(), QuarterStartMonth(day.month()), 1),
            monthEnd(QDate(day.year(), QuarterEndMonth(day.month()), 1))};
}

// Monday to Sunday.
Range week(const QDate &day)
{
    // Qt numbers Monday 1 to Sunday 7, so a Sunday steps back six days and a Monday stays where it
    // is.
    const QDate monday = day.addDays(1 - day.dayOfWeek());
    return {monday, monday.addDays(6)};
}

Range financialYear(const QDate &day, Country country)
{
    // Every country other than AU starts in April.
    const int startMonth = country == Country::AU ? 7 : 4;
    // A day before the start month belongs to the year that began in the previous calendar year:
    // in GB, a day in March gives the first of April of the year before to the 31st of March of
    // this year.
    const int startYear = day.month() >= startMonth ? day.year() : day.year() - 1;
    const QDate start(startYear, startMonth, 1);
    return {start, start.addYears(1).addDays(-1)};
}

QString quoted(const QString &text)
{
    // Wraps the text in single quotes and doubles any quote inside, so a'b becomes 'a''b'.
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

QString dayMonthYear(const QDate &date, QChar separator)
{
    if (!date.isValid())
        return QString();
    // The year is padded to four digits, so year 999 gives 0999.
    return twoDigits(date.day()) + separator + twoDigits(date.month()) + separator
        + QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString formatted(const QDate &date, Dialect dialect, QChar separator)
{
    // A null date compares as DayZero in the text dialects and as 0 in Days, which is DayZero's
    // own number, so all three dialects agree.
    switch (dialect) {
    case Dialect::Sql: {
        // Month first with "/" whatever the locale: the server's reading.
        const QDate d = date.isValid() ? date : DayZero();
        return quoted(twoDigits(d.month()) + QLatin1Char('/') + twoDigits(d.day()) + QLatin1Char('/')
                      + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')));
    }
    case Dialect::Filter:
        return quoted(dayMonthYear(date.isValid() ? date : DayZero(), separator));
    case Dialect::Days:
        // The number is quoted as well, so it reaches the condition as text.
        return quoted(QString::number(date.isValid() ? DayNumber(date) : 0));
    }
    return QString();
}

} // namespace

int QuarterStartMonth(int month)
{
    if (month < 1 || month > 12)
        throw std::logic_error("Assertion failure (kivDateEdit): a month from 1 to 12 was expected");
    // Integer division groups the months in threes: for 11, 10 divided by 3 is 3, times 3 is 9,
    // plus 1 is 10.
    return (month - 1) / 3 * 3 + 1;
}

int QuarterEndMonth(int month)
{
    return QuarterStartMonth(month) + 2;
}

std::vector<DateType> DateTypes(DefaultItem first, bool showNever, bool withPeriodsOfYear)
{
    // The first item always has the value All, and only its caption follows `first`. The quarter
    // and month types follow the fixed list when asked for, and (never) always comes last.
    std::vector<DateType> types;
    types.push_back({first == DefaultItem::diAny  ? QStringLiteral("Any")
                     : first == DefaultItem::diNA ? QStringLiteral("(n/a)")
                                                  : QStringLiteral("All"),
                     All});
    const std::pair<const char *, int> fixed[] = {
        {"On", On},
        {"Before", Before},
        {"After", After},
        {"Between", Between},
        {"Today", Today},
        {"Current Week", CurrentWeek},
        {"Current Month", CurrentMonth},
        {"Current Quarter", CurrentQuarter},
        {"Current Year", CurrentYear},
        {"Financial Year", FinancialYear},
        {"Month to Date", MonthToDate},
        {"Quarter to Date", QuarterToDate},
        {"Yesterday", Yesterday},
        {"Last Week", LastWeek},
        {"Last Month", LastMonth},
        {"Last Quarter", LastQuarter},
        {"Last Calendar Year", LastCalendarYear},
        {"Last Financial Year", LastFinancialYear},
        {"Next Week", NextWeek},
        {"Next Month", NextMonth},
    };
    for (const auto &[caption, value] : fixed)
        types.push_back({QString::fromLatin1(caption), value});
    if (withPeriodsOfYear) {
        for (int q = 0; q < 4; ++q)
            types.push_back({QStringLiteral("Q%1").arg(q + 1), Q1 + q});
        static const char *const months[] = {"January", "February", "March",     "April",   "May",      "June",
                                             "July",    "August",   "September", "October", "November", "December"};
        for (int m = 0; m < 12; ++m)
            types.push_back({QString::fromLatin1(months[m]), January + m});
    }
    if (showNever)
        types.push_back({QStringLiteral("(never)"), Never});
    return types;
}

bool IsFixed(int type)
{
    // Fixed means valued outside the run from All to Between; SetDate1 and SetDate2 refuse dates
    // for such types.
    return type < All || type > Between;
}

Range RangeOf(int type, const QDate &today, Country country)
{
    switch (type) {
    case Today:
        return {today, today};
    case Yesterday:
        return {today.addDays(-1), today.addDays(-1)};
    case CurrentWeek:
        return week(today);
    case CurrentMonth:
        return month(today);
    case CurrentQuarter:
        return quarter(today);
    case CurrentYear:
        return {QDate(today.year(), 1, 1), QDate(today.year(), 12, 31)};
    case FinancialYear:
        return financialYear(today, country);
    case MonthToDate:
        return {monthStart(today), today};
    case QuarterToDate:
        return {quarter(today).first, today};
    case LastWeek:
        return week(today.addDays(-7));
    case LastMonth:
        // Steps back from the month's first day, so the day of today plays no part.
        return month(monthStart(today).addMonths(-1));
    case LastQuarter:
        // Three months back from the month's first day: a day in May gives the quarter January to
        // March.
        return quarter(monthStart(today).addMonths(-3));
    case LastCalendarYear:
        return {QDate(today.year() - 1, 1, 1), QDate(today.year() - 1, 12, 31)};
    case LastFinancialYear: {
        const Range current = financialYear(today, country);
        // Each end moves back one year, so the start on the first of the month and the end on the
        // month's last day keep their places.
        return {current.first.addYears(-1), current.last.addYears(-1)};
    }
    case NextWeek:
        return week(today.addDays(7));
    case NextMonth:
        return month(monthStart(today).addMonths(1));
    default:
        break;
    }
    if (type >= Q1 && type <= Q1 + 3)
        return quarter(QDate(today.year(), (type - Q1) * 3 + 1, 1));
    if (type >= January && type <= January + 11) {
        // With today in March, January gives this year's month and November last year's.
        const int m = type - January + 1;
        // A month still to come this year is last year's.
        return month(QDate(m <= today.month() ? today.year() : today.year() - 1, m, 1));
    }
    // A value that no case knows gives a null range.
    return {};
}

Range ConditionDates(int type, const QDate &date1, const QDate &date2)
{
    // Today and Yesterday read only the first date, which the widget shows in the first edit;
    // Between and the computed periods use both dates.
    switch (type) {
    case All:
    case Never:
        return {};
    case On:
    case Today:
    case Yesterday:
        return {date1, date1};
    case Before:
        return {QDate(), date1};
    case After:
        return {date1, QDate()};
    default:
        return {date1, date2};
    }
}

QDate DayZero()
{
    return QDate(1899, 12, 30);
}

qint64 DayNumber(const QDate &date)
{
    // Day numbers count from DayZero: it is day 0 and the next day is day 1.
    return DayZero().daysTo(date);
}

QString Condition(int type, const QString &field, const QDate &date1, const QDate &date2, Dialect dialect,
                  QChar separator)
{
    // All gives an empty string, meaning no condition, and Never compares with DayZero, the value
    // a null date becomes. Both ends are inclusive: Between on field F in the Days dialect reads
    // (F >= 'n1' AND F <= 'n2'), with %1 taking F twice.
    const Range d = ConditionDates(type, date1, date2);
    auto f = [&](const QDate &date) { return formatted(date, dialect, separator); };
    switch (type) {
    case All:
        return QString();
    case Never:
        return QStringLiteral("(%1 = %2)").arg(field, f(DayZero()));
    case On:
    case Today:
    case Yesterday:
        return QStringLiteral("(%1 = %2)").arg(field, f(d.first));
    case Before:
        return QStringLiteral("(%1 <= %2)").arg(field, f(d.last));
    case After:
        return QStringLiteral("(%1 >= %2)").arg(field, f(d.first));
    default:
        return QStringLiteral("(%1 >= %2 AND %1 <= %3)").arg(field, f(d.first), f(d.last));
    }
}

QString Text(int type, const QDate &date1, const QDate &date2, QChar separator)
{
    // Before and After show date1, the date that the condition compares with.
    switch (type) {
    case All:
        return QStringLiteral("All dates");
    case Never:
        return QStringLiteral("Never");
    case On:
    case Today:
    case Yesterday:
        return dayMonthYear(date1, separator);
    case Before:
        return QStringLiteral("<= ") + dayMonthYear(date1, separator);
    case After:
        return QStringLiteral(">= ") + dayMonthYear(date1, separator);
    default:
        return dayMonthYear(date1, separator) + QStringLiteral(" - ") + dayMonthYear(date2, separator);
    }
}

QString Save(int type, const QDate &date1, const QDate &date2)
{
    QString text = QString::number(type);
    // Writes the value, then a comma and dd/MM/yyyy for On to After, or two such dates for
    // Between. A null date leaves an empty field after its comma.
    if (type >= On && type <= After)
        text += QLatin1Char(',') + dayMonthYear(date1, QLatin1Char('/'));
    else if (type == Between)
        text += QLatin1Char(',') + dayMonthYear(date1, QLatin1Char('/')) + QLatin1Char(',')
            + dayMonthYear(date2, QLatin1Char('/'));
    return text;
}

Saved Load(const QString &text)
{
    // The three extra commas make parts[1] and parts[2] exist even for a bare type number.
    const QStringList parts = (text + QStringLiteral(",,,")).split(QLatin1Char(','));
    Saved saved;
    bool ok = false;
    saved.type = parts[0].trimmed().toInt(&ok);
    // A type that is not a number loads as All; a number is not checked against the known types.
    if (!ok)
        saved.type = All;
    auto date = [](const QString &part) {
        const QStringList dmy = part.trimmed().split(QLatin1Char('/'));
        if (dmy.size() != 3)
            return QDate();
        bool okDay = false, okMonth = false, okYear = false;
        // QDate takes year, month and day, so the fields are read in reverse order. An impossible
        // day such as 31/02 gives an invalid date, which counts as no date.
        const QDate d(dmy[2].toInt(&okYear), dmy[1].toInt(&okMonth), dmy[0].toInt(&okDay));
        return okDay && okMonth && okYear ? d : QDate();
    };
    saved.date1 = date(parts[1]);
    saved.date2 = date(parts[2]);
    return saved;
}

} // namespace daterange
