#pragma once

// What a date range selector works out without a window: its date types
// in list order, the dates each one stands for on a given day, and the
// texts it gives (SQL and filter conditions, day-number conditions, the
// readable text, the saved choice).

#include <QDate>
#include <QString>

#include <vector>

namespace daterange {

// Date type values (the items' values; their list order is DateTypes()).
enum DateTypeValue : int {
    All = 0,
    On = 1,
    Before = 2,
    After = 3,
    Between = 4,
    Today = 5,
    CurrentWeek = 6,
    CurrentMonth = 7,
    CurrentQuarter = 8,
    CurrentYear = 9,
    FinancialYear = 10,
    MonthToDate = 11,
    QuarterToDate = 12,
    LastWeek = 13,
    LastMonth = 14,
    LastQuarter = 15,
    LastCalendarYear = 16,
    LastFinancialYear = 17,
    NextWeek = 18,
    NextMonth = 19,
    January = 21, // ... December = 32
    Q1 = 33,      // ... Q4 = 36
    Yesterday = 40,
    Never = 99,
};

// The first item's caption.
enum class DefaultItem { diAll, diAny, diNA };

struct DateType
{
    QString caption;
    int value = 0;
};

// The items in list order: the first (All, Any or (n/a)), the entered
// types, the periods, the quarters and months when `withPeriodsOfYear`,
// and "(never)" when `showNever`.
std::vector<DateType> DateTypes(DefaultItem first, bool showNever, bool withPeriodsOfYear = false);

// Computed types: every value but 0 to 4.
bool IsFixed(int type);

// Financial years run from April (GB, and every code but AU) or July (AU).
enum class Country { GB, AU };

// The first and last day a computed type stands for on `today` (Today and
// Yesterday: that one day twice); invalid dates for the entered types, All
// and Never.
struct Range
{
    QDate first, last;
    bool operator==(const Range &) const = default;
};
Range RangeOf(int type, const QDate &today, Country country = Country::GB);

// First and last month of the calendar quarter of `month` (1 to 12);
// another month throws std::logic_error.
int QuarterStartMonth(int month);
int QuarterEndMonth(int month);

// The two dates a condition compares with, from the type and the dates
// shown: types 1, 5, 40 both the first; 2: none and the first; 3: the
// first and none; 4 and ranges: both; 0 and 99: none.
Range ConditionDates(int type, const QDate &date1, const QDate &date2);

enum class Dialect {
    Sql,    // 'MM/DD/YYYY', always with "/" so that the server reads it right
    Filter, // 'DD/MM/YYYY', with the given separator
    Days,   // 'n', the day number counted from 30 December 1899
};

// The condition on `field`: empty for All; "(F = d1)", "(F <= d2)",
// "(F >= d1)", "(F >= d1 AND F <= d2)", and for Never a comparison with
// day zero (30 December 1899).
QString Condition(int type, const QString &field, const QDate &date1, const QDate &date2, Dialect dialect,
                  QChar separator = QLatin1Char('/'));

// Day numbers as the original platform counts them: 30 December 1899 is 0.
qint64 DayNumber(const QDate &date);
QDate DayZero();

// "All dates", "dd/MM/yyyy", "<= ...", ">= ...", "... - ...", "Never".
QString Text(int type, const QDate &date1, const QDate &date2, QChar separator = QLatin1Char('/'));

// The saved choice: the type, and for types 1 to 3 ",d1", for type 4
// ",d1,d2", dates as DD/MM/YYYY with "/" (so that it loads back in any locale).
QString Save(int type, const QDate &date1, const QDate &date2);
struct Saved
{
    int type = 0;
    QDate date1, date2;
};
// Reads what Save wrote: a type that is not a number reads as 0, a date
// that cannot be read as none.
Saved Load(const QString &text);

} // namespace daterange
