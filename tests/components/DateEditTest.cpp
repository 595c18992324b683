/*
 * Checks a date-entry control made of separate day, month and year boxes in three layers: its pure
 * rule functions called with no window, the live widget driven by simulated keys and clicks, and a
 * variant bound to a DATE or TIMESTAMP column through a dataset query. The widget fixtures put the
 * control in a window beside a separate line edit, so focus can really leave the control, and
 * count its OnChange signals. The bound fixture shares one database across its suite, reloads two
 * rows before each test and reads stored values back through a second connection. A last test
 * saves screenshots only when an environment variable names a folder.
 */
#include "app/IcebergStyle.h"
#include "components/dateedit/DateEdit.h"
#include "components/dateedit/DateRules.h"

#include "FrameQuery.h"
#include "RecordingMessages.h"
#include "TestDatabase.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimeZone>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

using dateedit::Box;

namespace {

// Short helper so the case tables can write dates compactly; month and day are 1-based, as in
// QDate.
QDate d(int year, int month, int day)
{
    return QDate(year, month, day);
}

// Types `keys` one by one wherever the focus is, as the focus moves on.
void typeKeys(const char *keys)
{
    // Each key is sent to whichever widget has focus at that moment. A filled box hands focus on,
    // so "07" followed by "3" lands the 3 in the month box; sending the whole string to one widget
    // would push every digit into the first box.
    for (const char *k = keys; *k; ++k)
        QTest::keyClicks(QApplication::focusWidget(), QString(QLatin1Char(*k)));
}

// Sets the default locale for one test.
struct LocaleScope
{
    // `previous` is a member, so it is built from the current default locale before this body
    // calls setDefault; that is how the old default is kept for restoring.
    explicit LocaleScope(const QLocale &locale) { QLocale::setDefault(locale); }
    // Nested scopes undo in reverse: in the locale test the en_US scope restores de_DE first, then
    // the German scope restores the original default.
    ~LocaleScope() { QLocale::setDefault(previous); }
    QLocale previous;
};

} // namespace

// --- Rules, without a window -------------------------------------------------------

TEST(DateRules, DigitsTypedIntoABox)
{
    // One typing scenario: a box's starting text, whether that text begins selected, the digits
    // typed, the expected final text and whether the last digit asks to move on to the next box.
    struct Case
    {
        Box box;
        const char *before; // the box's text, cursor at its end
        bool selected;      // the whole text selected, as on entering the box
        const char *typed;
        const char *after;
        bool moveOn; // after the last digit
    };
    // Trace of the first row: typing 3 gives "3", then 5 would make "35", which is no day, so the
    // box starts again at "5" and does not move on. In the month row "0" plus 9 makes "09", which
    // fills the box and moves on.
    const Case cases[] = {
        {Box::Day, "", false, "35", "5", false},      // 35 is no day: 5 starts afresh
        {Box::Day, "", false, "07", "07", true},      // 0 starts the box, 7 fills it
        {Box::Day, "", false, "31", "31", true},
        {Box::Day, "", false, "32", "2", false},
        {Box::Day, "", false, "00", "0", false},      // a day 0 starts afresh
        {Box::Day, "15", true, "2", "2", false},      // 152: afresh
        {Box::Day, "1", true, "2", "2", false},       // replaces the selection
        {Box::Day, "01", false, "2", "01", false},    // full: the digit is dropped
        {Box::Month, "", false, "13", "3", false},
        {Box::Month, "", false, "12", "12", true},
        {Box::Month, "0", false, "9", "09", true},
        {Box::Year, "", false, "2024", "2024", false},
        {Box::Year, "2024", false, "1", "1", false},  // full: afresh
        {Box::Year, "2024", true, "19", "19", false},
    };
    for (const Case &c : cases) {
        QString text = QString::fromLatin1(c.before);
        // A selected text puts the replacement range over the whole text; otherwise the cursor
        // sits at the end with nothing selected.
        int start = c.selected ? 0 : static_cast<int>(text.size());
        int length = c.selected ? static_cast<int>(text.size()) : 0;
        dateedit::TypedDigit typed;
        for (char digit : std::string(c.typed)) {
            // Each result's text and cursor feed the next digit. The selection is cleared
            // afterwards because only the first digit can replace the selected text.
            typed = dateedit::TypeDigit(c.box, text, start, length, QLatin1Char(digit));
            text = typed.text;
            start = typed.cursor;
            length = 0;
        }
        EXPECT_EQ(text, QString::fromLatin1(c.after)) << c.before << " + " << c.typed;
        // `typed` holds only the last digit's result, so moveOn is checked for that digit alone.
        EXPECT_EQ(typed.moveOn, c.moveOn) << c.before << " + " << c.typed;
    }
}

// Stepping a month or a year keeps the day where it can and otherwise falls back to the month's
// last day: 31 Jan 2024 plus a month gives 29 Feb, and 29 Feb 2024 plus a year gives 28 Feb 2025.
// An invalid date stays invalid.
TEST(DateRules, UpAndDownStepADayAMonthOrAYear)
{
    struct Case
    {
        QDate from;
        Box box;
        int direction;
        QDate to;
    };
    const Case cases[] = {
        {d(2024, 12, 31), Box::Day, 1, d(2025, 1, 1)},
        {d(2024, 3, 1), Box::Day, -1, d(2024, 2, 29)},
        {d(2024, 1, 31), Box::Month, 1, d(2024, 2, 29)}, // the month's last day
        {d(2024, 3, 31), Box::Month, -1, d(2024, 2, 29)},
        {d(2024, 12, 15), Box::Month, 1, d(2025, 1, 15)},
        {d(2024, 2, 29), Box::Year, 1, d(2025, 2, 28)},
        {d(2024, 6, 10), Box::Year, -1, d(2023, 6, 10)},
        {QDate(), Box::Day, 1, QDate()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dateedit::StepDate(c.from, c.box, c.direction), c.to) << c.from.toString(Qt::ISODate).toStdString();
}

// ClampDate pulls a date into [min, max] and leaves an empty date empty. DateOnExit differs only
// for an empty date, which becomes MinDate when one is set and otherwise stays empty. An unset
// limit does not bound that side.
TEST(DateRules, LimitsHoldTheDate)
{
    const QDate min = d(2024, 5, 10), max = d(2024, 5, 20);
    struct Case
    {
        QDate date, minDate, maxDate, set, onExit;
    };
    const Case cases[] = {
        {d(2024, 5, 9), min, max, min, min},
        {d(2024, 5, 21), min, max, max, max},
        {d(2024, 5, 15), min, max, d(2024, 5, 15), d(2024, 5, 15)},
        {QDate(), min, max, QDate(), min}, // an emptied control receives MinDate on leaving
        {QDate(), QDate(), max, QDate(), QDate()},
        {d(1990, 1, 1), QDate(), QDate(), d(1990, 1, 1), d(1990, 1, 1)},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dateedit::ClampDate(c.date, c.minDate, c.maxDate), c.set) << c.date.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(dateedit::DateOnExit(c.date, c.minDate, c.maxDate), c.onExit) << c.date.toString(Qt::ISODate).toStdString();
    }
}

// DateOfBoxes always reads the boxes as day, month, year. It returns an invalid date for
// impossible or missing parts, such as 29 Feb 2023, month 13 or an empty day or year. The second
// argument is the current year used for two-digit years: with 2025, "24" gives 2024, "75" gives
// 1975 and "74" gives 2074, while "0024" stays year 24.
TEST(DateRules, BoxesReadAsDayMonthYear)
{
    struct Case
    {
        dateedit::BoxTexts boxes;
        QDate date;
        const char *stringDate;
    };
    // StringDate pads day and month to two digits, writing "00" for an empty day, and leaves the
    // year as typed. It still produces a string when the boxes make no valid date.
    const Case cases[] = {
        {{"15", "1", "2024"}, d(2024, 1, 15), "15/01/2024"},
        {{"3", "4", "2024"}, d(2024, 4, 3), "03/04/2024"}, // never read month first
        {{"29", "2", "2023"}, QDate(), "29/02/2023"},
        {{"5", "13", "2024"}, QDate(), "05/13/2024"},
        {{"", "1", "2024"}, QDate(), "00/01/2024"},
        {{"1", "1", ""}, QDate(), "01/01/"},
        {{"1", "1", "24"}, d(2024, 1, 1), "01/01/24"}, // two-digit years around today
        {{"1", "1", "75"}, d(1975, 1, 1), "01/01/75"},
        {{"1", "1", "74"}, d(2074, 1, 1), "01/01/74"},
        {{"1", "1", "0024"}, d(24, 1, 1), "01/01/0024"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(dateedit::DateOfBoxes(c.boxes, 2025), c.date) << c.stringDate;
        EXPECT_EQ(dateedit::StringDate(c.boxes, u'/'), QString::fromLatin1(c.stringDate));
    }
    // BoxesOf writes numbers without padding, so 5 March becomes "5" and "3"; an invalid date
    // gives no boxes at all.
    EXPECT_EQ(dateedit::BoxesOf(d(2024, 3, 5)), (dateedit::BoxTexts{"5", "3", "2024"}));
    EXPECT_TRUE(dateedit::BoxesOf(QDate()).isEmpty());
}

TEST(DateRules, TheSeparatorIsTheLocales)
{
    // The separator comes from the locale's own short date format: '.' for German and Hungarian,
    // '-' for Dutch, '/' for the C locale.
    const std::pair<const char *, QChar> cases[] = {
        {"en_GB", u'/'}, {"en_US", u'/'}, {"de_DE", u'.'}, {"nl_NL", u'-'}, {"hu_HU", u'.'}, {"C", u'/'},
    };
    for (auto [name, separator] : cases)
        EXPECT_EQ(dateedit::DateSeparator(QLocale(QString::fromLatin1(name))), separator) << name;
    // DayMonthYear always pads to two-digit day and month and returns an empty string for an
    // invalid date.
    EXPECT_EQ(dateedit::DayMonthYear(d(2024, 2, 1), u'.'), QStringLiteral("01.02.2024"));
    EXPECT_EQ(dateedit::DayMonthYear(QDate(), u'.'), QString());
}

// The layout is checked against fixed font metrics. With a 13 px text height the control is 89 by
// 21, so the height is the text height plus 8. The day box starts 4 px in, each separator starts
// right after the box before it, and the arrow button is a square as wide as the arrow, 2 px
// inside the right and top edges: x = 89 - 2 - 17 = 70.
TEST(DateRules, LayoutIsAtLeast89WideAndSideBySide)
{
    dateedit::LayoutMetrics m;
    m.textHeight = 13;
    m.digitWidth = 6;
    m.separatorWidth = 4;
    m.arrowWidth = 17;
    dateedit::Layout small = dateedit::LayoutDateEdit(m);
    EXPECT_EQ(small.size, QSize(89, 21));
    EXPECT_EQ(small.day, QRect(4, 4, 14, 13));
    EXPECT_EQ(small.div1.left(), small.day.right() + 1);
    EXPECT_EQ(small.year, QRect(small.div2.right() + 1, 4, 26, 13));
    EXPECT_EQ(small.button, QRect(89 - 2 - 17, 2, 17, 17));

    // Larger metrics grow the height to 20 + 8 = 28 and the width past the 89 px minimum, with the
    // year box still ending left of the button.
    m.digitWidth = 12;
    m.textHeight = 20;
    const dateedit::Layout large = dateedit::LayoutDateEdit(m);
    EXPECT_EQ(large.size.height(), 28);
    EXPECT_GT(large.size.width(), 89);
    EXPECT_LE(large.year.right(), large.button.left()) << "the button stays clear of the year";
}

// By default the calendar opens 2 px left of and 2 px above the control's bottom-left corner: (100
// - 2, 100 + 21 - 2) = (98, 119). Near the bottom of the work area it moves above the control, to
// y = 399. Near the right edge it aligns to the control's right edge 989, giving x = 989 - 2 - 202
// = 785.
TEST(DateRules, TheCalendarOpensUnderTheControlOrWhereItFits)
{
    const QRect workArea(0, 0, 1000, 700);
    const QSize calendar(202, 202);
    EXPECT_EQ(dateedit::CalendarPosition(QRect(100, 100, 89, 21), calendar, workArea), QPoint(98, 119));
    // Too low: above the control, its bottom 1 px below the control's top.
    EXPECT_EQ(dateedit::CalendarPosition(QRect(100, 600, 89, 21), calendar, workArea), QPoint(98, 600 + 1 - 202));
    // Too far right: its right edge 2 px inside the control's.
    EXPECT_EQ(dateedit::CalendarPosition(QRect(900, 100, 89, 21), calendar, workArea), QPoint(989 - 2 - 202, 119));
}

// --- The control ----------------------------------------------------------------

class DateEditWidgetTest : public ::testing::Test
{
protected:
    // The window must be active before any key or focus test, or simulated key clicks and setFocus
    // would not reach the boxes. The separate line edit gives focus somewhere to go outside the
    // control.
    void SetUp() override
    {
        window.resize(300, 100);
        edit = new TDateEdit(&window);
        edit->move(8, 8);
        other = new QLineEdit(&window);
        other->setObjectName(QStringLiteral("other"));
        other->setGeometry(8, 40, 100, 21);
        QObject::connect(edit, &TDateEdit::OnChange, [this] { ++changes; });
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // The boxes carry object names such as dbDay, so the focused widget's name tells which box has
    // focus; "(none)" stands for no focus.
    QString focusName() const
    {
        QWidget *w = QApplication::focusWidget();
        return w ? w->objectName() : QStringLiteral("(none)");
    }

    QWidget window;
    TDateEdit *edit = nullptr;
    QLineEdit *other = nullptr;
    int changes = 0;
};

// A limit that contradicts the other is refused with std::invalid_argument and leaves the previous
// limit in place: the refused MaxDate keeps MaxDate unset. Clearing MaxDate to an invalid date
// removes that bound, so the later MinDate is accepted.
TEST_F(DateEditWidgetTest, LimitsThatContradictAreRefused)
{
    edit->setMaxDate(d(2024, 1, 31));
    try {
        edit->setMinDate(d(2024, 2, 1));
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "MinDate can not be more than MaxDate");
    }
    edit->setMaxDate(QDate());
    edit->setMinDate(d(2024, 2, 1));
    try {
        edit->setMaxDate(d(2024, 1, 31));
        FAIL() << "no error";
    } catch (const std::invalid_argument &e) {
        EXPECT_STREQ(e.what(), "MaxDate can not be less than MinDate");
    }
    EXPECT_EQ(edit->MinDate(), d(2024, 2, 1));
    EXPECT_FALSE(edit->MaxDate().isValid());
}

// Each setDate that changes the date raises OnChange: 5 Mar 2024, then yesterday pulled up to
// today by MinDate, then empty, giving 3 in all. A new MinDate alone does not move the current
// date or raise OnChange. An empty control's StringDate begins with the "00" day.
TEST_F(DateEditWidgetTest, SettingShowsPlainNumbersHeldByTheLimits)
{
    const QDate today = QDate::currentDate();
    edit->setDate(d(2024, 3, 5));
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("5"));
    EXPECT_EQ(edit->dbMonth->text(), QStringLiteral("3"));
    EXPECT_EQ(edit->dbYear->text(), QStringLiteral("2024"));
    EXPECT_EQ(changes, 1);
    edit->setMinDate(today);
    EXPECT_EQ(edit->date(), d(2024, 3, 5)) << "a new limit leaves the date alone";
    edit->setDate(today.addDays(-1));
    EXPECT_EQ(edit->date(), today);
    edit->setDate(QDate());
    EXPECT_TRUE(edit->StringDate().startsWith(QStringLiteral("00"))) << edit->StringDate().toStdString();
    EXPECT_FALSE(edit->date().isValid());
    EXPECT_EQ(changes, 3);
}

// OnChange waits for a whole valid date, so it stays 0 until the year is typed. Left and Right
// move between the boxes, and Left in the day box stays put. Entering a box selects its text, so
// the following Backspace wipes the selected day. That empties all three boxes and raises exactly
// one change.
TEST_F(DateEditWidgetTest, TypingMovesOnAndRaisesChangeOnlyForWholeDates)
{
    edit->setFocus();
    ASSERT_EQ(focusName(), QStringLiteral("dbDay"));
    typeKeys("07");
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("07"));
    EXPECT_EQ(focusName(), QStringLiteral("dbMonth"));
    typeKeys("3");
    QTest::keyClick(edit->dbMonth, Qt::Key_Right);
    EXPECT_EQ(focusName(), QStringLiteral("dbYear"));
    EXPECT_EQ(changes, 0) << "no year yet";
    typeKeys("2024");
    EXPECT_EQ(edit->date(), d(2024, 3, 7));
    EXPECT_EQ(edit->StringDate(), QStringLiteral("07/03/2024"));
    EXPECT_GE(changes, 1);
    QTest::keyClick(edit->dbYear, Qt::Key_Left);
    QTest::keyClick(edit->dbMonth, Qt::Key_Left);
    EXPECT_EQ(focusName(), QStringLiteral("dbDay"));
    EXPECT_EQ(edit->dbDay->selectedText(), QStringLiteral("07")) << "entering a box selects it";
    QTest::keyClick(edit->dbDay, Qt::Key_Left);
    EXPECT_EQ(focusName(), QStringLiteral("dbDay"));

    QTest::keyClick(edit->dbDay, Qt::Key_A);
    QTest::keyClick(edit->dbDay, Qt::Key_Slash);
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("07")) << "only digits";

    changes = 0;
    QTest::keyClick(edit->dbDay, Qt::Key_Backspace);
    EXPECT_TRUE(edit->dbDay->text().isEmpty());
    EXPECT_TRUE(edit->dbMonth->text().isEmpty());
    EXPECT_TRUE(edit->dbYear->text().isEmpty());
    EXPECT_EQ(changes, 1);
}

// Up and Down step the unit of the focused box with the same rules as StepDate: 31 Dec 2024 plus a
// day rolls into 2025, 31 Jan plus a month gives 29 Feb, and 29 Feb 2024 minus a year gives 28 Feb
// 2023. The stepped box is reselected afterwards.
TEST_F(DateEditWidgetTest, UpAndDownStepTheBoxWithTheFocus)
{
    edit->setDate(d(2024, 12, 31));
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Up);
    EXPECT_EQ(edit->date(), d(2025, 1, 1));
    EXPECT_EQ(edit->dbDay->selectedText(), QStringLiteral("1"));
    edit->setDate(d(2024, 1, 31));
    edit->dbMonth->setFocus();
    QTest::keyClick(edit->dbMonth, Qt::Key_Up);
    EXPECT_EQ(edit->date(), d(2024, 2, 29));
    edit->dbYear->setFocus();
    QTest::keyClick(edit->dbYear, Qt::Key_Down);
    EXPECT_EQ(edit->date(), d(2023, 2, 28));
}

// The control settles its date only when focus leaves all three boxes. An emptied date becomes
// MinDate, here today. With no MinDate, partial text such as a lone "0" is cleared from every box.
// An OnExit handler, once set, runs instead of this settling, so the "0" is kept.
TEST_F(DateEditWidgetTest, LeavingSettlesTheDate)
{
    const QDate today = QDate::currentDate();
    edit->setMinDate(today);
    edit->setDate(today.addDays(3));
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Delete);
    EXPECT_FALSE(edit->date().isValid());
    edit->dbMonth->setFocus();
    EXPECT_FALSE(edit->date().isValid()) << "moving between the boxes is not leaving";
    other->setFocus();
    EXPECT_EQ(edit->date(), today) << "an emptied control receives MinDate";

    edit->setMinDate(QDate());
    edit->setFocus();
    edit->dbDay->selectAll();
    typeKeys("0"); // makes no date
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("0"));
    other->setFocus();
    EXPECT_TRUE(edit->dbDay->text().isEmpty());
    EXPECT_TRUE(edit->dbYear->text().isEmpty());

    int ownChecks = 0;
    edit->OnExit = [&](TDateEdit *) { ++ownChecks; };
    edit->setFocus();
    typeKeys("0");
    other->setFocus();
    EXPECT_EQ(ownChecks, 1);
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("0")) << "the form's own check replaces the control's";
}

// The button opens the calendar on the control's date, with Monday as the first weekday, at the
// control's bottom-left offset by (-2, -2) as in CalendarPosition. Focus moves into the calendar's
// view.
TEST_F(DateEditWidgetTest, TheCalendarPicksADay)
{
    edit->setDate(d(2024, 5, 10));
    changes = 0;
    QTest::mouseClick(edit->Button, Qt::LeftButton);
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_EQ(edit->FCalendar->selectedDate(), d(2024, 5, 10));
    EXPECT_EQ(edit->FCalendar->firstDayOfWeek(), Qt::Monday);
    const QPoint controlBottomLeft = edit->mapToGlobal(QPoint(0, edit->height()));
    EXPECT_EQ(edit->FCalendarForm->pos(), controlBottomLeft + QPoint(-2, -2));
    QWidget *view = QApplication::focusWidget();
    ASSERT_TRUE(view && edit->FCalendar->isAncestorOf(view));

    // Turning to another month is no choice.
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_TRUE(edit->DroppedDown());
    EXPECT_EQ(changes, 0);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->date(), d(2024, 6, 11));
    EXPECT_EQ(changes, 2) << "the date set, then the pick itself";
    EXPECT_EQ(focusName(), QStringLiteral("dbDay"));

    // Limits reach the calendar; an empty control opens on today.
    edit->setDate(QDate());
    // The calendar takes its limits from the control, and an empty control opens it on today.
    edit->setMaxDate(d(2030, 1, 1));
    edit->DropDown();
    EXPECT_EQ(edit->FCalendar->selectedDate(), QDate::currentDate());
    EXPECT_EQ(edit->FCalendar->maximumDate(), d(2030, 1, 1));
    edit->CloseUp();
}

// The control's size is fixed, with minimum equal to maximum, and follows the font: its height is
// the font height plus 8. The button's right edge is width - 3, which places the button 2 px
// inside the control as in the layout rule.
TEST_F(DateEditWidgetTest, SizeIsFixedAndDisablingHidesTheButton)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    edit->setFont(font);
    EXPECT_GE(edit->width(), 89);
    EXPECT_EQ(edit->minimumSize(), edit->maximumSize());
    EXPECT_EQ(edit->height(), QFontMetrics(font).height() + 8);
    EXPECT_EQ(edit->Button->geometry().right(), edit->width() - 3);

    font.setPointSize(16);
    edit->setFont(font);
    EXPECT_EQ(edit->height(), QFontMetrics(font).height() + 8);

    // Disabling the control hides its button, and enabling it shows the button again.
    edit->setEnabled(false);
    EXPECT_FALSE(edit->Button->isVisible());
    edit->setEnabled(true);
    EXPECT_TRUE(edit->Button->isVisible());
}

TEST_F(DateEditWidgetTest, TheSeparatorAndTheOrderFollowTheLocale)
{
    // The separator is read from the default locale when the control is built, so each control is
    // created inside its scope.
    LocaleScope german{QLocale(QStringLiteral("de_DE"))};
    TDateEdit dotted(&window);
    EXPECT_EQ(dotted.div1->text(), QStringLiteral("."));
    dotted.setDate(d(2024, 4, 3));
    EXPECT_EQ(dotted.StringDate(), QStringLiteral("03.04.2024"));

    LocaleScope american{QLocale(QStringLiteral("en_US"))};
    TDateEdit monthFirst(&window);
    EXPECT_EQ(monthFirst.div2->text(), QStringLiteral("/"));
    // Even with a month-first locale, setting 3 April reads back as 3 April, since the boxes
    // always stay day, month, year.
    monthFirst.setDate(d(2024, 4, 3));
    EXPECT_EQ(monthFirst.date(), d(2024, 4, 3)) << "the day box is the day in every locale";
}

// --- Bound to a field ----------------------------------------------------------------

class DBDateEditTest : public ::testing::Test
{
protected:
    // One database for the suite, dropped after it.
    static void SetUpTestSuite()
    {
        // Builds one database for the whole suite, with an integer key, a DATE column and a
        // TIMESTAMP column.
        database = std::make_unique<testing_support::TestDatabase>(QStringLiteral("dateedit"));
        database->connection().executeImmediate(
            QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL PRIMARY KEY, D DATE, TS TIMESTAMP)"));
    }
    static void TearDownTestSuite() { database.reset(); }
    static testing_support::TestDatabase &db() { return *database; }
    static inline std::unique_ptr<testing_support::TestDatabase> database;

    // Rows are rewritten before each test: row 1 holds a date and 14:30 on that day, row 2 holds
    // NULLs. The query is ordered by ID, so it opens on row 1 and the control shows 15 Mar 2024.
    void SetUp() override
    {
        fb::Connection &c = db().connection();
        c.execute(QStringLiteral("DELETE FROM T"));
        c.execute(QStringLiteral("INSERT INTO T VALUES (1, '2024-03-15', '2024-03-15 14:30:00')"));
        c.execute(QStringLiteral("INSERT INTO T VALUES (2, NULL, NULL)"));
        frame = std::make_unique<testing_support::FrameQuery>(c, QStringLiteral("SELECT * FROM T ORDER BY ID"));

        window.resize(300, 100);
        edit = new TDBDateEdit(&window);
        edit->setDataSource(&frame->ds);
        edit->setDataField(QStringLiteral("D"));
        other = new QLineEdit(&window);
        other->move(8, 40);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // Reads the committed column value through the second connection, so a check sees what was
    // stored rather than the frame's buffered field.
    QVariant stored(const char *column, int id)
    {
        return observer->scalar(QStringLiteral("SELECT %1 FROM T WHERE ID = %2").arg(QLatin1String(column)).arg(id));
    }

    // Collects the messages shown to the user; the locked-row test counts them.
    RecordingMessages messages;
    std::unique_ptr<testing_support::FrameQuery> frame;
    // Built when the fixture is constructed, after SetUpTestSuite has created the database; it is
    // the second connection, used both to read values and to lock a row.
    std::unique_ptr<fb::Connection> observer = db().attach();
    // `window` is declared after `frame`, so the window and its bound control are destroyed before
    // the query they point to.
    QWidget window;
    TDBDateEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

// Moving the query's cursor updates the control: a NULL shows as empty boxes. Showing a record
// never puts the query into edit.
TEST_F(DBDateEditTest, ShowsTheFieldAndANullAsEmpty)
{
    EXPECT_EQ(edit->date(), d(2024, 3, 15));
    frame->qr.next();
    EXPECT_FALSE(edit->date().isValid());
    EXPECT_TRUE(edit->dbDay->text().isEmpty());
    frame->qr.prior();
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("15"));
    EXPECT_EQ(frame->qr.state(), dataset::State::Browse) << "showing writes nothing";
}

// Backspace puts the query into Edit and writes the NULL to the field at once, before focus
// leaves; the post then stores NULL.
TEST_F(DBDateEditTest, EmptyingAndPostingStoresNull)
{
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Backspace);
    EXPECT_EQ(frame->qr.state(), dataset::State::Edit) << "Backspace starts the edit";
    EXPECT_TRUE(frame->qr.field(QStringLiteral("D")).isNull()) << "written at once";
    other->setFocus();
    frame->qr.post();
    EXPECT_TRUE(stored("D", 1).isNull());
}

// On a TIMESTAMP field a new day replaces only the date part: 15 Mar 14:30 becomes 20 Mar 14:30
// once the day is stepped and then retyped as 20. The stored value is compared as UTC.
TEST_F(DBDateEditTest, ANewDayKeepsTheTimestampsTimeOfDay)
{
    edit->setDataField(QStringLiteral("TS"));
    EXPECT_EQ(edit->date(), d(2024, 3, 15));
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Up);
    edit->dbDay->selectAll();
    QTest::keyClicks(edit->dbDay, QStringLiteral("20"));
    other->setFocus();
    frame->qr.post();
    EXPECT_EQ(stored("TS", 1).toDateTime(), QDateTime(d(2024, 3, 20), QTime(14, 30), Qt::UTC));
}

// Typed into a NULL row, "01022024" fills day, month and year in turn through auto-advance. The
// field receives 1 Feb 2024 while the boxes keep the typed "01" instead of reformatting it.
TEST_F(DBDateEditTest, TypingIntoANullFieldWritesADate)
{
    frame->qr.next();
    edit->setFocus();
    typeKeys("01022024");
    other->setFocus();
    EXPECT_EQ(frame->qr.field(QStringLiteral("D")).asDate(), d(2024, 2, 1));
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("01")) << "the typed text stays";
    frame->qr.post();
    EXPECT_EQ(stored("D", 2).toDate(), d(2024, 2, 1));
}

// Escape throws away partial typing and shows the field's value again. The query is cancelled
// afterwards.
TEST_F(DBDateEditTest, EscShowsTheFieldAgain)
{
    edit->setFocus();
    QTest::keyClicks(edit->dbDay, QStringLiteral("0")); // no date yet
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("0"));
    QTest::keyClick(edit->dbDay, Qt::Key_Escape);
    EXPECT_EQ(edit->dbDay->text(), QStringLiteral("15"));
    EXPECT_EQ(edit->date(), d(2024, 3, 15));
    frame->qr.cancel();
}

// The second connection holds row 1 in edit, so the control's attempt to start an edit fails. Both
// the Delete and the "2" are refused and reported one each, the query stays in Browse and the
// boxes go back to the record's value.
TEST_F(DBDateEditTest, ALockedRowTakesNoChange)
{
    testing_support::FrameQuery secondUser(*observer, QStringLiteral("SELECT * FROM T ORDER BY ID"));
    secondUser.qr.edit();
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Delete);
    QTest::keyClicks(edit->dbDay, QStringLiteral("2"));
    EXPECT_EQ(frame->qr.state(), dataset::State::Browse);
    EXPECT_EQ(edit->date(), d(2024, 3, 15)) << "the control shows the record as it is";
    EXPECT_EQ(messages.shown.size(), 2u) << "each refused change is reported";

    // An edit-error handler that tells the user itself ends it quietly.
    messages.shown.clear();
    // An edit-error handler that returns Abort ends the refused change without the control showing
    // any message.
    frame->qr.onEditError = [](dataset::Query &, const std::exception &) { return dataset::EditErrorAction::Abort; };
    QTest::keyClick(edit->dbDay, Qt::Key_Up);
    EXPECT_EQ(edit->date(), d(2024, 3, 15));
    EXPECT_TRUE(messages.shown.empty());
    secondUser.qr.cancel();
}

// A read-only control ignores deleting, typing and stepping, and its DropDown does not open the
// calendar.
TEST_F(DBDateEditTest, AReadOnlyControlTakesNoChange)
{
    edit->setReadOnly(true);
    edit->setFocus();
    QTest::keyClick(edit->dbDay, Qt::Key_Delete);
    QTest::keyClicks(edit->dbDay, QStringLiteral("2"));
    QTest::keyClick(edit->dbDay, Qt::Key_Up);
    edit->DropDown();
    EXPECT_FALSE(edit->DroppedDown());
    EXPECT_EQ(edit->date(), d(2024, 3, 15));
    EXPECT_EQ(frame->qr.state(), dataset::State::Browse);
}

// --- Pictures for a person to look at ------------------------------------------------

TEST(DateEditScreenshots, SavedWhenAskedFor)
{
    // Runs only when the environment variable names a folder; the folder is created if missing.
    const QString folder = qEnvironmentVariable("PELLAVIN_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELLAVIN_SCREENSHOTS not set";
    QDir().mkpath(folder);
    ASSERT_TRUE(ApplyVisualStyle());
    // The British locale fixes '/' as the separator and day-first order in the saved pictures.
    LocaleScope british{QLocale(QStringLiteral("en_GB"))};

    QWidget panel;
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    panel.setFont(font);
    panel.resize(240, 260);
    auto *label = new QLabel(QStringLiteral("Start:"), &panel);
    label->setGeometry(8, 8, 100, 21);
    auto *edit = new TDateEdit(&panel);
    edit->move(108, 8);
    edit->setDate(d(2024, 2, 1));
    auto *empty = new TDateEdit(&panel);
    empty->move(108, 32);
    auto *disabled = new TDateEdit(&panel);
    disabled->move(108, 56);
    disabled->setDate(d(2024, 12, 31));
    disabled->setEnabled(false);
    panel.show();
    panel.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    // Focus goes to the empty control so the picture shows a focused box. The grab covers only the
    // three rows of controls.
    empty->setFocus();
    EXPECT_TRUE(panel.grab(QRect(0, 0, 240, 84)).save(folder + QStringLiteral("/dateedit-closed.png")));
    // Opens the calendar with a real click so the popup is positioned as it would be for a user,
    // then saves the popup on its own.
    QTest::mouseClick(edit->Button, Qt::LeftButton);
    ASSERT_TRUE(edit->DroppedDown());
    EXPECT_TRUE(edit->FCalendarForm->grab().save(folder + QStringLiteral("/dateedit-calendar.png")));
    edit->CloseUp();
}
