/*
 * Tests the date-range rules and the TDateRange widget built on them. The first three tests call
 * the free functions directly. RangeOf turns a period type, a day and a country into a first and
 * last date. Condition and Text turn a type and two dates into filter text or display text, and
 * Save and Load round-trip a choice as a string. The widget tests replace TDateRange::Today, so
 * computed periods always fall in February 2024, and they count OnChange calls to check that each
 * user-visible change raises exactly one event.
 */
#include "components/combobox/ComboBox.h"
#include "components/dateedit/DateEdit.h"
#include "components/daterange/DateRange.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace daterange;

namespace {

// Shorthand that keeps the long case tables readable.
QDate d(int y, int m, int day)
{
    return QDate(y, m, day);
}

// gtest prints std::string but not QString, so failure messages go through this.
std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

// Each row fixes "today" so the expected range is exact. Weeks run Monday to Sunday: 2024-03-10 is
// a Sunday and still belongs to the week starting Monday 4 March. The financial year starts on 1
// April for GB and 1 July for AU. So on 2024-02-29 the AU year in progress is 2023-07-01 to
// 2024-06-30, and the last one ends 2023-06-30. A named month still to come falls back a year,
// while Q1 + 3 stays in the current year. Between computes nothing and gives an empty Range.
TEST(DateRangeRules, EachPeriodOnFixedDays)
{
    const struct
    {
        int type;
        QDate today;
        Country country;
        Range expected;
    } cases[] = {
        {CurrentWeek, d(2024, 3, 10), Country::GB, {d(2024, 3, 4), d(2024, 3, 10)}}, // a Sunday
        {CurrentWeek, d(2024, 3, 4), Country::GB, {d(2024, 3, 4), d(2024, 3, 10)}},  // a Monday
        {LastWeek, d(2024, 1, 3), Country::GB, {d(2023, 12, 25), d(2023, 12, 31)}},
        {NextWeek, d(2024, 12, 30), Country::GB, {d(2025, 1, 6), d(2025, 1, 12)}},
        {Today, d(2024, 2, 29), Country::GB, {d(2024, 2, 29), d(2024, 2, 29)}},
        {Yesterday, d(2024, 3, 1), Country::GB, {d(2024, 2, 29), d(2024, 2, 29)}},
        {CurrentMonth, d(2024, 2, 10), Country::GB, {d(2024, 2, 1), d(2024, 2, 29)}},
        {MonthToDate, d(2023, 2, 10), Country::GB, {d(2023, 2, 1), d(2023, 2, 10)}},
        {LastMonth, d(2024, 3, 31), Country::GB, {d(2024, 2, 1), d(2024, 2, 29)}},
        {NextMonth, d(2024, 12, 31), Country::GB, {d(2025, 1, 1), d(2025, 1, 31)}},
        {CurrentQuarter, d(2024, 5, 15), Country::GB, {d(2024, 4, 1), d(2024, 6, 30)}},
        {QuarterToDate, d(2024, 5, 15), Country::GB, {d(2024, 4, 1), d(2024, 5, 15)}},
        {LastQuarter, d(2024, 1, 15), Country::GB, {d(2023, 10, 1), d(2023, 12, 31)}},
        {CurrentYear, d(2024, 7, 1), Country::GB, {d(2024, 1, 1), d(2024, 12, 31)}},
        {LastCalendarYear, d(2024, 1, 1), Country::GB, {d(2023, 1, 1), d(2023, 12, 31)}},
        {FinancialYear, d(2024, 3, 31), Country::GB, {d(2023, 4, 1), d(2024, 3, 31)}},
        {FinancialYear, d(2024, 4, 1), Country::GB, {d(2024, 4, 1), d(2025, 3, 31)}},
        {LastFinancialYear, d(2024, 4, 1), Country::GB, {d(2023, 4, 1), d(2024, 3, 31)}},
        {FinancialYear, d(2024, 6, 30), Country::AU, {d(2023, 7, 1), d(2024, 6, 30)}},
        {FinancialYear, d(2024, 7, 1), Country::AU, {d(2024, 7, 1), d(2025, 6, 30)}},
        {LastFinancialYear, d(2024, 2, 29), Country::AU, {d(2022, 7, 1), d(2023, 6, 30)}},
        {January + 2, d(2024, 2, 10), Country::GB, {d(2023, 3, 1), d(2023, 3, 31)}}, // March, still to come
        {January + 2, d(2024, 3, 1), Country::GB, {d(2024, 3, 1), d(2024, 3, 31)}},
        {Q1 + 3, d(2024, 2, 10), Country::GB, {d(2024, 10, 1), d(2024, 12, 31)}},
        {Between, d(2024, 2, 10), Country::GB, {}},
    };
    for (const auto &c : cases) {
        // Failures print the type, the day and the computed range, so a broken row can be read
        // from the log alone.
        const Range r = RangeOf(c.type, c.today, c.country);
        EXPECT_EQ(r, c.expected) << "type " << c.type << " on " << str(c.today.toString(Qt::ISODate)) << ": "
                                 << str(r.first.toString(Qt::ISODate)) << " to " << str(r.last.toString(Qt::ISODate));
    }
    // Month 13 lies outside 1..12 and must throw rather than return a bogus quarter.
    EXPECT_THROW(QuarterStartMonth(13), std::logic_error);
}

// Sql writes MM/DD/YYYY and Filter writes day-first with the given separator. Days writes day
// numbers, in which Never's date, 30.12.1899, is 0. All yields no condition at all. CurrentMonth
// is given both dates here, so its condition and text match Between's.
TEST(DateRangeRules, ConditionsAndTexts)
{
    const QDate a = d(2024, 3, 1), b = d(2024, 3, 31);
    const struct
    {
        int type;
        const char *sql, *filter, *days, *text;
    } cases[] = {
        {All, "", "", "", "All dates"},
        {On, "(D = '03/01/2024')", "(D = '01.03.2024')", "(D = '45352')", "01.03.2024"},
        {Before, "(D <= '03/01/2024')", "(D <= '01.03.2024')", "(D <= '45352')", "<= 01.03.2024"},
        {After, "(D >= '03/01/2024')", "(D >= '01.03.2024')", "(D >= '45352')", ">= 01.03.2024"},
        {Between, "(D >= '03/01/2024' AND D <= '03/31/2024')", "(D >= '01.03.2024' AND D <= '31.03.2024')",
         "(D >= '45352' AND D <= '45382')", "01.03.2024 - 31.03.2024"},
        {CurrentMonth, "(D >= '03/01/2024' AND D <= '03/31/2024')", "(D >= '01.03.2024' AND D <= '31.03.2024')",
         "(D >= '45352' AND D <= '45382')", "01.03.2024 - 31.03.2024"},
        {Never, "(D = '12/30/1899')", "(D = '30.12.1899')", "(D = '0')", "Never"},
    };
    for (const auto &c : cases) {
        // The second date of the single-date types is whatever the edit holds; it must not show.
        const QDate second = c.type == Between || c.type == CurrentMonth ? b : d(2030, 1, 1);
        // The field name "D" appears verbatim in every dialect's output.
        EXPECT_EQ(str(Condition(c.type, QStringLiteral("D"), a, second, Dialect::Sql)), c.sql) << c.type;
        EXPECT_EQ(str(Condition(c.type, QStringLiteral("D"), a, second, Dialect::Filter, QLatin1Char('.'))),
                  c.filter)
            << c.type;
        EXPECT_EQ(str(Condition(c.type, QStringLiteral("D"), a, second, Dialect::Days)), c.days) << c.type;
        EXPECT_EQ(str(Text(c.type, a, second, QLatin1Char('.'))), c.text) << c.type;
    }
}

// A typed type saves as "type,date1[,date2]" with day-first dates. A computed type such as
// CurrentMonth saves only its number, because its dates are recomputed on load.
TEST(DateRangeRules, SaveAndLoad)
{
    EXPECT_EQ(str(Save(Between, d(2024, 3, 1), d(2024, 3, 31))), "4,01/03/2024,31/03/2024");
    EXPECT_EQ(str(Save(Before, d(2024, 3, 1), QDate())), "2,01/03/2024");
    EXPECT_EQ(str(Save(CurrentMonth, d(2024, 3, 1), d(2024, 3, 31))), "7");
    const Saved between = Load(QStringLiteral("4,01/03/2024,31/03/2024"));
    EXPECT_EQ(between.type, Between);
    EXPECT_EQ(between.date1, d(2024, 3, 1));
    EXPECT_EQ(between.date2, d(2024, 3, 31));
    EXPECT_EQ(Load(QStringLiteral("7")).type, CurrentMonth);
    // Text that is not a number loads as All instead of failing.
    EXPECT_EQ(Load(QStringLiteral("seven")).type, All);
    // 31 February cannot be parsed, so date1 comes back invalid, not clamped.
    EXPECT_FALSE(Load(QStringLiteral("1,31/02/2024")).date1.isValid());
}

// Today is a replaceable static hook. SetUp pins it to 2024-02-10 and TearDown puts back the
// system date, so later tests see real dates again.
class DateRangeWidget : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TDateRange::Today = [] { return QDate(2024, 2, 10); };
        range = new TDateRange(&window);
        // Counts every OnChange so tests can assert exactly one event per user action.
        range->OnChange = [this](TDateRange *) { ++changes; };
        window.show();
    }
    void TearDown() override { TDateRange::Today = [] { return QDate::currentDate(); }; }

    QWidget window;
    TDateRange *range = nullptr;
    int changes = 0;
};

// Checks the drop-down order, the Never and n/a items, and the pixel layout in both orientations.
TEST_F(DateRangeWidget, ListOrderCaptionsAndLayout)
{
    QStringList captions;
    for (int i = 0; i < range->FDateType->ItemsEx().Count(); ++i)
        captions << range->FDateType->ItemsEx()[i]->Caption();
    EXPECT_EQ(captions.size(), 21);
    // Items 12 to 14 pin part of the list order.
    EXPECT_EQ(str(captions.mid(12, 3).join(QLatin1Char('|'))), "Quarter to Date|Yesterday|Last Week");
    EXPECT_EQ(range->FDateType->DropDownCount(), 21);

    // Never adds an item at the end and diNA adds "(n/a)" in front, so the list grows from 21 to
    // 22 and Never lands at index 21.
    range->setShowNever(true);
    range->setDefaultItem(DefaultItem::diNA);
    EXPECT_EQ(str(range->FDateType->ItemsEx()[0]->Caption()), "(n/a)");
    EXPECT_EQ(range->FDateType->ItemsEx()[21]->Value().toInt(), Never);

    // Horizontal: list, 8 px, first edit, 24 px with the label, second edit.
    EXPECT_EQ(range->FDateEdit1->x(), 128);
    // The first edit at x = 128 follows from a 120 px list plus the 8 px gap. The second edit sits
    // 24 px past the first, with the label between them.
    EXPECT_EQ(range->FDateEdit2->x(), 128 + range->FDateEdit1->width() + 24);
    EXPECT_EQ(range->width(), range->FDateEdit2->geometry().right() + 1);
    // Vertically, the edits drop below the list with a 2 px gap. The widget's size always ends at
    // the last edit's edge.
    range->setOrientation(TGroupOrientation::goVertical);
    EXPECT_EQ(range->FDateEdit1->pos(), QPoint(0, range->FDateType->height() + 2));
    EXPECT_EQ(range->height(), range->FDateEdit2->geometry().bottom() + 1);
}

// CurrentMonth is computed from the pinned day, 2024-02-10, so it is fixed as 1 to 29 February.
// Its edits are disabled and SetDate1 is ignored.
TEST_F(DateRangeWidget, TypesShowTheirDatesAndRaiseOneChangeEach)
{
    range->setDateType(CurrentMonth);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(range->IsFixed());
    EXPECT_FALSE(range->FDateEdit1->isEnabled());
    EXPECT_EQ(range->Date1(), d(2024, 2, 1));
    EXPECT_EQ(range->Date2(), d(2024, 2, 29));
    EXPECT_EQ(str(range->FDateLabel->text()), "to");
    range->SetDate1(d(2020, 1, 1)); // a computed type's dates are not typed
    EXPECT_EQ(range->Date1(), d(2024, 2, 1));

    // Switching to Between clears the dates and counts as one change. Each date set afterwards is
    // another change.
    range->setDateType(Between);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(range->Date1().isValid());
    range->SetDate1(d(2024, 3, 31));
    range->SetDate2(d(2024, 3, 1));
    EXPECT_EQ(changes, 4); // each date typed is a change
    // Between is invalid while date2 lies before date1. Moving date2 to 1 April makes it valid.
    EXPECT_FALSE(range->IsValid()) << "the second date before the first";
    range->SetDate2(d(2024, 4, 1));
    EXPECT_TRUE(range->IsValid());

    // On needs one date and hides the second edit. Without a date it is invalid.
    range->setDateType(On);
    EXPECT_FALSE(range->IsValid()) << "no date yet";
    EXPECT_FALSE(range->FDateEdit2->isVisible());
}

// Save then Reset then Load must restore the type and both dates with a single change event.
TEST_F(DateRangeWidget, LoadRestoresWhatSaveWrote)
{
    range->setDateType(Between);
    range->SetDate1(d(2024, 3, 1));
    range->SetDate2(d(2024, 3, 31));
    const QString saved = range->Save();
    // Reset returns the widget to All.
    range->Reset();
    EXPECT_EQ(range->DateType(), All);

    changes = 0;
    // Loading sets type and dates together but raises only one change.
    range->Load(saved);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(range->DateType(), Between);
    EXPECT_EQ(range->Date1(), d(2024, 3, 1));
    EXPECT_EQ(range->Date2(), d(2024, 3, 31));
    QDate d1, d2;
    range->Dates(d1, d2);
    EXPECT_EQ(d2, d(2024, 3, 31));

    // "7" is CurrentMonth, so Date2 is recomputed from the pinned day as 29 February.
    range->Load(QStringLiteral("7"));
    EXPECT_EQ(range->Date2(), d(2024, 2, 29));
    // Unparsable text falls back to All, which shows no date edits.
    range->Load(QStringLiteral("not a type"));
    EXPECT_EQ(range->DateType(), All);
    EXPECT_FALSE(range->FDateEdit1->isVisible());
}
