/*
 * Drives the combo box controls through their items, properties, keys, wheel and mouse, the
 * drop-down list, and the data-aware variant bound to a database query. The helpers in the
 * anonymous namespace attach counters to the OnChange, OnDropDown and OnClick callbacks, give
 * items the values 100 plus their index, and build key, wheel and hover events the way the window
 * system delivers them. The list fixture puts the control in a window at chosen screen positions
 * to check where the popup opens. The data-aware fixture creates a SCHEME table and binds an image
 * chooser to its IMAGE field, using extra connections to read stored values or to hold record
 * locks.
 */
#include "app/IcebergStyle.h"
#include "components/DeveloperTrace.h"
#include "components/ImageList.h"
#include "components/combobox/ComboBox.h"
#include "components/combobox/DBComboBox.h"

#include "RecordingMessages.h"
#include "FrameQuery.h"
#include "TestDatabase.h"
#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QSpontaneKeyEvent>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// Tallies of callback calls; tests compare them with expected numbers to tell a user's choice,
// which raises OnChange, from a change made by code, which must not.
struct Counts
{
    int change = 0;
    int dropDown = 0;
    int click = 0;
};

// Overwrites any handlers already set; the lambdas capture the counts by reference, so the Counts
// object must stay alive while the combo box can still fire a callback.
void watch(TkivCustomComboBox &combo, Counts &counts)
{
    combo.OnChange = [&counts](TkivCustomComboBox *) { ++counts.change; };
    combo.OnDropDown = [&counts](TkivCustomComboBox *) { ++counts.dropDown; };
    combo.OnClick = [&counts](TkivCustomComboBox *) { ++counts.click; };
}

// Item i gets the value 100 + i, so the selected value names the item even after items move: for
// example, the fourth caption always reads 103.
void fill(TkivCustomComboBox &combo, const QStringList &captions)
{
    for (int i = 0; i < captions.size(); ++i)
        combo.ItemsEx().AddItem(captions[i], 100 + i);
}

// Gives "Item 0" up to "Item count-1"; every caption starts with the same letter, so these lists
// are used where letter search plays no part.
QStringList numbered(int count)
{
    QStringList captions;
    for (int i = 0; i < count; ++i)
        captions << QStringLiteral("Item %1").arg(i);
    return captions;
}

// A key with its text, as a keyboard sends it; works for any character.
void typeCharacter(QWidget *widget, QChar c)
{
    // Key code 0 with only a text reaches the control's letter search through the event text
    // alone, which lets characters that have no Qt::Key value, such as ö, be typed.
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
}

// A wheel notch as the window system delivers it (so it may travel on to
// the parent).
void wheel(QWidget *widget, int notches)
{
    // 120 units of angle delta is one wheel notch; a negative count scrolls down, which the tests
    // expect to move to the next item.
    const QPointF pos = widget->rect().center();
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    // The parent-propagation test relies on the event keeping its spontaneous flag, which is why
    // notify is called directly.
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(widget, &event); // sendEvent would make it a synthesized one
}

void hover(TListBoxX *list, int line)
{
    // The move goes to the viewport's centre of the line with no button held; the tests expect
    // this to set the hot item, not the selection.
    const QPointF pos = list->LineRect(line).center();
    QMouseEvent move(QEvent::MouseMove, pos, list->viewport()->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(list->viewport(), &move);
}

// Accepts every wheel it gets, so propagation stops here, and counts them to show whether the
// child left the event unaccepted.
class WheelCounter : public QWidget
{
public:
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent *event) override
    {
        ++wheels;
        event->accept();
    }
};

} // namespace

// --- Items and values ------------------------------------------------------------

TEST(ComboBoxItems, ANewItemHoldsAnEmptyTextThatIsNotANumber)
{
    // A fresh item's value is an empty but non-null string, so the text reads empty while both
    // numeric reads fall back to -1.
    TkivComboBox combo;
    TComboItem *item = combo.ItemsEx().Add();
    EXPECT_EQ(item->Caption(), QString());
    EXPECT_EQ(item->ImageIndex(), -1);
    EXPECT_EQ(item->Data(), nullptr);
    EXPECT_EQ(item->Tag(), 0);
    EXPECT_EQ(item->Value().typeId(), QMetaType::QString);
    EXPECT_FALSE(item->Value().isNull());
    EXPECT_EQ(item->AsString(), QString());
    EXPECT_EQ(item->AsInteger(), -1);
    EXPECT_EQ(item->AsFloat(), -1.0);
}

TEST(ComboBoxItems, ValueConversions)
{
    struct Case
    {
        QVariant value;
        QString text;
        qint64 integer;
        double number;
    };
    const Case cases[] = {
        {QVariant(), QString(), -1, -1},
        {42, QStringLiteral("42"), 42, 42},
        {qint64(5000000000), QStringLiteral("5000000000"), 5000000000, 5e9},
        {QStringLiteral(" 17 "), QStringLiteral(" 17 "), 17, 17},
        {2.25, QStringLiteral("2.25"), 2, 2.25},
        {QStringLiteral("2.75"), QStringLiteral("2.75"), 3, 2.75},
        {QStringLiteral("abc"), QStringLiteral("abc"), -1, -1},
        {-3, QStringLiteral("-3"), -3, -3},
    };
    TkivComboBox combo;
    for (const Case &c : cases) {
        // Every case adds a new item instead of reusing one, so no value left by an earlier case
        // can affect the next.
        TComboItem *item = combo.ItemsEx().Add();
        item->setValue(c.value);
        // Labels any failure inside this iteration with the value being converted.
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(item->AsString(), c.text);
        EXPECT_EQ(item->AsInteger(), c.integer);
        EXPECT_DOUBLE_EQ(item->AsFloat(), c.number);
    }
}

TEST(ComboBoxItems, IndexOfValueMatchesNumbersAndTextsBothWaysAndSkipsNulls)
{
    TkivComboBox combo;
    // Indexes 0 to 6: null, "5" as text, 7, "abc", 2.5, an empty-text item, and a 64-bit integer
    // too large for a double to hold exactly.
    TComboItems &items = combo.ItemsEx();
    items.AddItem(QStringLiteral("null"), QVariant());
    items.AddItem(QStringLiteral("text five"), QStringLiteral("5"));
    items.AddItem(QStringLiteral("seven"), 7);
    items.AddItem(QStringLiteral("abc"), QStringLiteral("abc"));
    items.AddItem(QStringLiteral("two and a half"), 2.5);
    items.Add(); // empty text
    items.AddItem(QStringLiteral("big"), qint64(9007199254740993));

    struct Case
    {
        QVariant wanted;
        int index;
    };
    // 9007199254740993 is 2^53 + 1; through a double it would round to 2^53. Because of that, the
    // -1 for "9007199254740992" shows the comparison stays exact. A wanted null finds nothing,
    // because null items are skipped.
    const Case cases[] = {
        {5, 1},                          // a number finds the same number as text
        {QStringLiteral("7"), 2},        // and a text the number
        {qint64(7), 2},
        {7.0, 2},
        {QStringLiteral("2.5"), 4},
        {QStringLiteral("abc"), 3},
        {QStringLiteral("ABC"), -1},     // texts compare exactly
        {QString(), 5},                  // the empty text, not the null item
        {QVariant(), -1},
        {9, -1},
        {QStringLiteral("9007199254740993"), 6}, // no rounding through double
        {QStringLiteral("9007199254740992"), -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(items.IndexOfValue(c.wanted), c.index) << c.wanted.toString().toStdString();
}

// Caption search ignores case, non-ASCII letters included, but does not trim: a trailing space
// finds nothing.
TEST(ComboBoxItems, IndexOfFindsACaptionRegardlessOfCase)
{
    TkivComboBox combo;
    fill(combo, {QStringLiteral("Denplan"), QStringLiteral("Ärzte"), QStringLiteral("NHS")});
    EXPECT_EQ(combo.ItemsEx().IndexOf(QStringLiteral("nhs")), 2);
    EXPECT_EQ(combo.ItemsEx().IndexOf(QStringLiteral("ärzte")), 1);
    EXPECT_EQ(combo.ItemsEx().IndexOf(QStringLiteral("DENPLAN")), 0);
    EXPECT_EQ(combo.ItemsEx().IndexOf(QStringLiteral("Denplan ")), -1);
}

// Trace with values 100 to 104: select index 3 (103); deleting index 0 moves it to 2; inserting at
// 1 moves it to 3; moving that item to position 0 takes the selection along; deleting the selected
// item leaves -1. AsInteger stays 103 throughout, proving the selection follows the item and not
// the position.
TEST(ComboBoxItems, DeletingAndInsertingKeepTheSelectionOnItsItem)
{
    TkivComboBox combo;
    fill(combo, numbered(5));
    combo.setItemIndex(3);
    combo.ItemsEx().Delete(0);
    EXPECT_EQ(combo.ItemIndex(), 2);
    EXPECT_EQ(combo.AsInteger(), 103);
    combo.ItemsEx().Insert(1)->setCaption(QStringLiteral("new"));
    EXPECT_EQ(combo.ItemIndex(), 3);
    EXPECT_EQ(combo.AsInteger(), 103);
    combo.ItemsEx().GetComboItem(3)->setIndex(0);
    EXPECT_EQ(combo.ItemIndex(), 0);
    EXPECT_EQ(combo.AsInteger(), 103);
    combo.ItemsEx().Delete(0);
    EXPECT_EQ(combo.ItemIndex(), -1);
    // Clear must empty both the item collection and the list box shown in the popup.
    combo.Clear();
    EXPECT_EQ(combo.ItemsEx().Count(), 0);
    EXPECT_EQ(combo.ListBox()->Count(), 0);
}

// --- Properties ------------------------------------------------------------------------

TEST(ComboBoxItems, SortedItemsFollowTheirCaptionOrDataAndKeepTheSelection)
{
    // Checks the three sort modes on one set of items and that re-sorting keeps the selection on
    // its item without raising OnChange.
    TkivComboBox combo;
    Counts counts;
    watch(combo, counts);
    fill(combo, {QStringLiteral("pear"), QStringLiteral("Apple"), QStringLiteral("banana")});
    // Data sort compares pointers, so pointers into one array fix the order: pear gets data[2],
    // Apple data[0], banana data[1].
    int data[3] = {};
    combo.ItemsEx()[0]->setData(&data[2]);
    combo.ItemsEx()[1]->setData(&data[0]);
    combo.ItemsEx()[2]->setData(&data[1]);
    // Reads the captions in their current order after each re-sort.
    const auto captions = [&] {
        QStringList list;
        for (int i = 0; i < combo.ItemsEx().Count(); ++i)
            list.append(combo.ItemsEx()[i]->Caption());
        return list;
    };
    combo.setItemIndex(0); // pear
    EXPECT_EQ(combo.ItemsEx().SortType(), TSortType::stNone);

    combo.ItemsEx().setSortType(TSortType::stText); // letters without regard to case
    EXPECT_EQ(captions(), QStringList({QStringLiteral("Apple"), QStringLiteral("banana"), QStringLiteral("pear")}));
    EXPECT_EQ(combo.ItemsEx()[combo.ItemIndex()]->Caption(), QStringLiteral("pear"));
    // Added while sorted by text, Cherry lands at index 2, between banana and pear, instead of at
    // the end.
    TComboItem *cherry = combo.ItemsEx().AddItem(QStringLiteral("Cherry"), 4);
    EXPECT_EQ(cherry->Index(), 2);
    // Renaming re-sorts at once: Apple becomes quince and moves to the end.
    combo.ItemsEx()[0]->setCaption(QStringLiteral("quince"));
    EXPECT_EQ(captions(), QStringList({QStringLiteral("banana"), QStringLiteral("Cherry"), QStringLiteral("pear"),
                                       QStringLiteral("quince")}));
    cherry->setData(nullptr); // sorted by text: Data moves nothing
    EXPECT_EQ(cherry->Index(), 1);

    // Data order: Cherry, whose pointer is null, comes first, then data[0], data[1] and data[2];
    // the selection stays on pear.
    combo.ItemsEx().setSortType(TSortType::stData);
    EXPECT_EQ(captions(), QStringList({QStringLiteral("Cherry"), QStringLiteral("quince"), QStringLiteral("banana"),
                                       QStringLiteral("pear")}));
    EXPECT_EQ(combo.ItemsEx()[combo.ItemIndex()]->Caption(), QStringLiteral("pear"));
    // One past the end of the array is above every other pointer, so Cherry moves to the end.
    cherry->setData(&data[2] + 1);
    EXPECT_EQ(cherry->Index(), 3);

    // Both: by caption, equal captions by data.
    combo.ItemsEx().setSortType(TSortType::stBoth);
    // Sorted by caption the list is banana, Cherry, pear, quince. Renaming quince to Cherry gives
    // two equal captions, and the lower data (data[0]) puts the renamed item before the original
    // Cherry, which stays at 2.
    combo.ItemsEx()[3]->setCaption(QStringLiteral("Cherry")); // quince, with the lower data
    EXPECT_EQ(captions(), QStringList({QStringLiteral("banana"), QStringLiteral("Cherry"), QStringLiteral("Cherry"),
                                       QStringLiteral("pear")}));
    EXPECT_EQ(combo.ItemsEx()[2], cherry);
    EXPECT_EQ(counts.change, 0) << "sorting is no choice of the user";
}

// The arrow sits 5 px into the button and 7 px down, one pixel further
// while pressed; a disabled control shows it in the button-shadow colour.
TEST(ComboBox, TheArrowSitsAtItsPlaceAndGoesGreyWhenDisabled)
{
    // The arrow is a 7 by 4 image whose rows narrow downward: the bottom centre pixel (3,3) is
    // drawn, while (0,1), outside the second row, stays transparent.
    const QImage enabledArrow = TkivCustomComboBox::ArrowImage(true).toImage();
    const QImage disabledArrow = TkivCustomComboBox::ArrowImage(false).toImage();
    ASSERT_EQ(enabledArrow.size(), QSize(7, 4));
    EXPECT_EQ(enabledArrow.pixel(3, 3), QApplication::palette().color(QPalette::ButtonText).rgb());
    EXPECT_EQ(disabledArrow.pixel(3, 3), QApplication::palette().color(QPalette::Dark).rgb());
    EXPECT_EQ(disabledArrow.pixelColor(0, 1).alpha(), 0);

    TkivComboBox combo;
    // The width is set before filling so the button position below is measured on the 145-pixel
    // control.
    combo.resize(145, combo.height());
    fill(combo, {QStringLiteral("One")});
    const QRect button = combo.ButtonRect();
    // right() is width - 1, so width - 3 leaves a two-pixel margin on the right, matching the two
    // pixels above and below the button.
    EXPECT_EQ(button.right(), combo.width() - 3);
    EXPECT_EQ(button.top(), 2);
    EXPECT_EQ(button.bottom(), combo.height() - 3);
    // Row r covers x from r to 6 - r, giving widths 7, 5, 3 and 1. The test checks both ways, so a
    // stray pixel of the arrow colour anywhere in the 7 by 4 box fails too.
    const auto arrowAt = [&](const QPoint &origin) {
        const QImage shot = combo.grab().toImage();
        for (int row = 0; row < 4; ++row)
            for (int x = 0; x < 7; ++x) {
                const bool inArrow = x >= row && x < 7 - row;
                // The expected colour is read on every pixel so the same lambda serves both the
                // enabled and disabled checks.
                const QColor expected = combo.isEnabled() ? QApplication::palette().color(QPalette::ButtonText)
                                                          : QApplication::palette().color(QPalette::Dark);
                if ((shot.pixel(origin + QPoint(x, row)) == expected.rgb()) != inArrow)
                    return false;
            }
        return true;
    };
    EXPECT_TRUE(arrowAt(button.topLeft() + QPoint(5, 7)));
    combo.setEnabled(false);
    EXPECT_TRUE(arrowAt(button.topLeft() + QPoint(5, 7)));
}

// Out-of-range writes keep the previous index instead of clamping: 3 and -2 leave 1, and 100
// leaves 0. Only -1 clears. No write made by code raises OnChange.
TEST(ComboBox, ItemIndexAcceptsOnlyExistingItemsAndMinusOneAndRaisesNoChange)
{
    TkivComboBox combo;
    Counts counts;
    watch(combo, counts);
    fill(combo, numbered(3));
    struct Case
    {
        int written;
        int expected;
    };
    const Case cases[] = {{1, 1}, {3, 1}, {-2, 1}, {2, 2}, {-1, -1}, {0, 0}, {100, 0}};
    for (const Case &c : cases) {
        combo.setItemIndex(c.written);
        EXPECT_EQ(combo.ItemIndex(), c.expected) << "after writing " << c.written;
    }
    EXPECT_EQ(counts.change, 0);
}

// With nothing selected the text is empty and both numbers are -1; selecting index 1 reads value
// 101 in all three forms.
TEST(ComboBox, NothingSelectedGivesEmptyTextAndMinusOne)
{
    TkivComboBox combo;
    fill(combo, numbered(2));
    EXPECT_EQ(combo.AsString(), QString());
    EXPECT_EQ(combo.AsInteger(), -1);
    EXPECT_EQ(combo.AsFloat(), -1.0);
    combo.setItemIndex(1);
    EXPECT_EQ(combo.AsString(), QStringLiteral("101"));
    EXPECT_EQ(combo.AsInteger(), 101);
    EXPECT_EQ(combo.AsFloat(), 101.0);
}

// Text returns the selected item's value, not its caption. Writing text selects by caption,
// ignoring case, and, unlike setItemIndex, raises OnChange, but only when the selection actually
// moves. An unknown caption clears the selection, which counts as a change.
TEST(ComboBox, TextReadsTheValueAndWritingACaptionSelectsIt)
{
    TkivComboBox combo;
    Counts counts;
    watch(combo, counts);
    combo.ItemsEx().AddItem(QStringLiteral("Denplan"), 11);
    combo.ItemsEx().AddItem(QStringLiteral("NHS"), 12);

    combo.setText(QStringLiteral("nhs"));
    EXPECT_EQ(combo.ItemIndex(), 1);
    EXPECT_EQ(combo.Text(), QStringLiteral("12"));
    EXPECT_EQ(counts.change, 1);

    combo.setText(QStringLiteral("NHS"));
    EXPECT_EQ(counts.change, 1) << "same selection, no change";

    combo.setText(QStringLiteral("Private"));
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(combo.Text(), QString());
    EXPECT_EQ(counts.change, 2);
}

// The default is 8; written values are clamped into 1 to 64, so 0 and -5 give 1 and 100 gives 64.
TEST(ComboBox, DropDownCountIsClampedToOneToSixtyFour)
{
    TkivComboBox combo;
    EXPECT_EQ(combo.DropDownCount(), 8);
    const std::pair<int, int> cases[] = {{0, 1}, {100, 64}, {-5, 1}, {64, 64}, {1, 1}, {20, 20}};
    for (auto [written, expected] : cases) {
        combo.setDropDownCount(written);
        EXPECT_EQ(combo.DropDownCount(), expected) << written;
    }
}

// The default size is 145 by 21. Whatever geometry is asked for, the height is reset to ItemHeight
// + 5. Item heights below 16 are raised to 16, and the list box follows the same value.
TEST(ComboBox, HeightIsAlwaysItemHeightPlusFive)
{
    TkivComboBox combo;
    EXPECT_EQ(combo.width(), 145);
    EXPECT_EQ(combo.height(), 21);
    combo.setGeometry(10, 10, 60, 22);
    EXPECT_EQ(combo.height(), 21);
    EXPECT_EQ(combo.width(), 60);
    combo.resize(200, 50);
    EXPECT_EQ(combo.height(), 21);

    const std::pair<int, int> heights[] = {{10, 16}, {24, 24}, {16, 16}};
    for (auto [written, expected] : heights) {
        combo.setItemHeight(written);
        EXPECT_EQ(combo.ItemHeight(), expected);
        EXPECT_EQ(combo.height(), expected + 5);
        EXPECT_EQ(combo.ListBox()->ItemHeight(), expected);
    }
    // Once images are set, the item height is the image size whatever was written before or after,
    // and the control's height follows it.
    combo.setItemHeight(30);
    combo.setImages(&ImageList::shared());
    EXPECT_EQ(combo.ItemHeight(), ImageList::Size) << "the pictures' height wins";
    combo.setItemHeight(40);
    EXPECT_EQ(combo.ItemHeight(), ImageList::Size);
    EXPECT_EQ(combo.height(), ImageList::Size + 5);
}

// --- Keys and wheel on the closed control ---------------------------------------

TEST(ComboBox, KeysMoveTheSelectionAndRaiseChangeOnlyWhenItMoved)
{
    // Each case starts from a fresh control with 20 items and DropDownCount 8. PageUp and PageDown
    // move by 8 and clamp at the ends (10 to 2, 3 to 11, 15 to 19). From no selection, Down and
    // PageUp go to the first item, Up stays at -1, and PageDown reaches index 7.
    struct Case
    {
        int from;
        int key;
        int to;
    };
    // 20 items, DropDownCount 8.
    const Case cases[] = {
        {-1, Qt::Key_Down, 0},      {0, Qt::Key_Down, 1},      {19, Qt::Key_Down, 19},
        {-1, Qt::Key_Up, -1},       {0, Qt::Key_Up, 0},        {5, Qt::Key_Up, 4},
        {10, Qt::Key_PageUp, 2},    {5, Qt::Key_PageUp, 0},    {-1, Qt::Key_PageUp, 0},
        {3, Qt::Key_PageDown, 11},  {15, Qt::Key_PageDown, 19}, {-1, Qt::Key_PageDown, 7},
        {7, Qt::Key_Home, 0},       {0, Qt::Key_Home, 0},      {7, Qt::Key_End, 19},
        {-1, Qt::Key_End, 19},
    };
    for (const Case &c : cases) {
        TkivComboBox combo;
        fill(combo, numbered(20));
        combo.setItemIndex(c.from);
        Counts counts;
        // Counters are attached after setItemIndex, so only the key's own effect is counted.
        watch(combo, counts);
        QTest::keyClick(&combo, Qt::Key(c.key));
        EXPECT_EQ(combo.ItemIndex(), c.to) << "key " << QKeySequence(c.key).toString().toStdString() << " from " << c.from;
        // OnChange fires once exactly when the index moved; a key stopped at an end (Down on 19,
        // Home on 0) raises none.
        EXPECT_EQ(counts.change, c.to != c.from ? 1 : 0) << "key " << c.key << " from " << c.from;
    }
}

// Letters select the first caption that starts with them, ignoring case. Pressing B while on
// "beta" does not cycle on to "Bravo", and the unchanged selection raises no OnChange. A letter
// that matches nothing (z) keeps the selection, while ö finds "Öre" and a digit finds "3 months".
// The changes column is a running total.
TEST(ComboBox, ALetterOrDigitSelectsTheFirstCaptionStartingWithIt)
{
    TkivComboBox combo;
    fill(combo, {QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Bravo"), QStringLiteral("Öre"),
                 QStringLiteral("3 months")});
    Counts counts;
    watch(combo, counts);
    struct Case
    {
        QChar key;
        int index;
        int changes;
    };
    const Case cases[] = {
        {QLatin1Char('b'), 1, 1}, {QLatin1Char('B'), 1, 1}, {QLatin1Char('z'), 1, 1},
        {QChar(0x00F6), 3, 2},    // ö finds "Öre"
        {QLatin1Char('3'), 4, 3}, {QLatin1Char('a'), 0, 4},
    };
    for (const Case &c : cases) {
        typeCharacter(&combo, c.key);
        EXPECT_EQ(combo.ItemIndex(), c.index) << QString(c.key).toStdString();
        EXPECT_EQ(counts.change, c.changes) << QString(c.key).toStdString();
    }
}

// The handler gets the key by reference; setting it to 0 swallows Down, while End, which it leaves
// alone, still works.
TEST(ComboBox, KeyDownHandlerCanDropAKey)
{
    TkivComboBox combo;
    fill(combo, numbered(3));
    combo.OnKeyDown = [](TkivCustomComboBox *, int &key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Down)
            key = 0;
    };
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.ItemIndex(), -1);
    QTest::keyClick(&combo, Qt::Key_End);
    EXPECT_EQ(combo.ItemIndex(), 2);
}

// The combo box is a child of the counter so that unaccepted wheel events reach it. Counting: the
// first down notch selects 0, two more reach 2, a fourth at the end does nothing, and one up notch
// gives 1, four changes in all. The parent sees every one of the six notches, including the one
// sent while disabled, which moves nothing.
TEST(ComboBox, WheelStepsThroughTheItemsAndStillReachesTheParent)
{
    WheelCounter parent;
    auto *combo = new TkivComboBox(&parent);
    fill(*combo, numbered(3));
    Counts counts;
    watch(*combo, counts);

    wheel(combo, -1);
    EXPECT_EQ(combo->ItemIndex(), 0);
    EXPECT_EQ(parent.wheels, 1) << "the combo box leaves the wheel unhandled";
    wheel(combo, -1);
    wheel(combo, -1);
    wheel(combo, -1); // at the end: nothing
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(counts.change, 2 + 1);
    wheel(combo, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(counts.change, 4);

    combo->setEnabled(false);
    wheel(combo, 1);
    EXPECT_EQ(combo->ItemIndex(), 1);
    EXPECT_EQ(counts.change, 4);
    EXPECT_EQ(parent.wheels, 6);
}

// An empty control ignores navigation keys, letters and wheel. It still opens a popup 18 pixels
// high, one 16-pixel line plus a one-pixel border at top and bottom, and raises OnDropDown.
TEST(ComboBox, AnEmptyComboIgnoresKeysAndWheelAndOpensOneEmptyLine)
{
    TkivComboBox combo;
    Counts counts;
    watch(combo, counts);
    for (int key : {Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End})
        QTest::keyClick(&combo, Qt::Key(key));
    typeCharacter(&combo, QLatin1Char('a'));
    wheel(&combo, -1);
    wheel(&combo, 1);
    EXPECT_EQ(combo.ItemIndex(), -1);
    EXPECT_EQ(counts.change, 0);

    combo.show();
    QTest::mouseClick(&combo, Qt::LeftButton);
    ASSERT_TRUE(combo.DroppedDown());
    EXPECT_EQ(combo.PopupWindow()->height(), 16 + 2);
    EXPECT_EQ(combo.ListBox()->Count(), 0);
    EXPECT_EQ(counts.dropDown, 1);
    combo.CloseUp();
}

// --- The open list ---------------------------------------------------------------------

class ComboBoxList : public ::testing::Test
{
protected:
    // "Charlie 2" shares its first letter with "Charlie", so letter search can show that it picks
    // the first match from the top.
    void SetUp() override
    {
        window.resize(300, 200);
        combo = new TkivComboBox(&window);
        combo->move(10, 10);
        watch(*combo, counts);
        fill(*combo, {QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie"),
                      QStringLiteral("Delta"), QStringLiteral("Echo"), QStringLiteral("Charlie 2")});
    }

    // Closes any list still open, including one left by a failed assertion, before the window and
    // control are destroyed.
    void TearDown() override { combo->CloseUp(); }

    // A fatal assertion in a helper only returns from the helper, so a test calling this keeps
    // running if the window never shows.
    void showAt(const QPoint &pos)
    {
        window.move(pos);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The popup is a top-level window with global coordinates, so the control is compared in
    // screen coordinates as well.
    QRect comboOnScreen() const { return QRect(combo->mapToGlobal(QPoint(0, 0)), combo->size()); }
    // Available geometry leaves out areas the desktop reserves, which is where the popup placement
    // tests expect it to stop.
    QRect screenArea() const { return window.screen()->availableGeometry(); }

    QWidget window;
    TkivComboBox *combo = nullptr;
    Counts counts;
};

// A single click raises both OnDropDown and OnClick. The popup starts one pixel below the
// control's bottom edge, has the control's width, and is 6 × 16 + 2 = 98 pixels high, one line per
// item plus the border.
TEST_F(ComboBoxList, OpensBelowTheControlWithOneLinePerItem)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->DroppedDown());
    EXPECT_TRUE(combo->PopupWindow()->isVisible());
    EXPECT_EQ(counts.dropDown, 1);
    EXPECT_EQ(counts.click, 1);
    const QRect popup = combo->PopupWindow()->geometry();
    EXPECT_EQ(popup.topLeft(), comboOnScreen().bottomLeft() + QPoint(0, 1));
    EXPECT_EQ(popup.width(), combo->width());
    EXPECT_EQ(popup.height(), 6 * 16 + 2);

    // DropDownCount only applies when the list opens, so it is closed and reopened to see 4 × 16 +
    // 2 = 66 pixels and four visible lines.
    combo->setDropDownCount(4);
    combo->CloseUp();
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_EQ(combo->PopupWindow()->height(), 4 * 16 + 2);
    EXPECT_EQ(combo->ListBox()->VisibleLines(), 4);
}

// The window is placed 60 pixels above the screen's bottom; the first assertion confirms the
// window system kept it there, so a list below really would not fit. The popup then ends one pixel
// above the control, keeps its full height and lines up on the left.
TEST_F(ComboBoxList, OpensAboveWhenItWouldPassTheBottomOfTheScreen)
{
    const QRect screen = screenArea();
    showAt(QPoint(screen.left() + 50, screen.bottom() - 60));
    ASSERT_GT(comboOnScreen().bottom() + 6 * 16 + 2, screen.bottom()) << "the window did not go near the bottom";
    QTest::mouseClick(combo, Qt::LeftButton);
    const QRect popup = combo->PopupWindow()->geometry();
    EXPECT_EQ(popup.bottom(), comboOnScreen().top() - 1);
    EXPECT_EQ(popup.height(), 6 * 16 + 2);
    EXPECT_EQ(popup.left(), comboOnScreen().left());
}

// 64 lines need 1026 pixels, more than the assertion allows for the screen. Opened from
// mid-screen, the popup is cut at the screen top and still ends just above the control, so
// selecting the last item must scroll it.
TEST_F(ComboBoxList, AListTallerThanTheSpaceAboveIsCutAtTheTopOfTheScreen)
{
    const QRect screen = screenArea();
    combo->Clear();
    fill(*combo, numbered(64));
    combo->setDropDownCount(64);
    ASSERT_GT(64 * 16 + 2, screen.height());
    showAt(QPoint(screen.left() + 50, screen.top() + screen.height() / 2));
    QTest::mouseClick(combo, Qt::LeftButton);
    const QRect popup = combo->PopupWindow()->geometry();
    EXPECT_EQ(popup.top(), screen.top());
    EXPECT_EQ(popup.bottom(), comboOnScreen().top() - 1);
    combo->setItemIndex(63);
    EXPECT_GE(combo->ListBox()->TopIndex(), 1) << "the list scrolls to show the selection";
}

TEST_F(ComboBoxList, ClickingALineSelectsItRaisesChangeAndCloses)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    QTest::mouseClick(combo, Qt::LeftButton);
    TListBoxX *list = combo->ListBox();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LineRect(3).center());
    EXPECT_EQ(combo->ItemIndex(), 3);
    EXPECT_EQ(counts.change, 1);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_FALSE(combo->PopupWindow()->isVisible());
}

TEST_F(ComboBoxList, EnterChoosesTheHotItem)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    combo->setItemIndex(0);
    QTest::mouseClick(combo, Qt::LeftButton);
    TListBoxX *list = combo->ListBox();
    hover(list, 4);
    EXPECT_EQ(combo->HotItem(), 4);
    EXPECT_EQ(combo->ItemIndex(), 0) << "hovering does not select";
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(combo->ItemIndex(), 4);
    EXPECT_EQ(counts.change, 1);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->HotItem(), -1);
}

// In the open list, Down moves from the hot item (1 to 2), not from the selection, which was -1,
// then clears the hot item and leaves the list open. Letters also select without closing: e gives
// Echo (4), and c gives Charlie (2), not "Charlie 2". Escape closes the list and keeps the last
// selection; there is no return to the value held before opening.
TEST_F(ComboBoxList, KeysInTheOpenListMoveFromTheHotItemAndLettersKeepItOpen)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    QTest::mouseClick(combo, Qt::LeftButton);
    TListBoxX *list = combo->ListBox();
    hover(list, 1);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(combo->HotItem(), -1);
    EXPECT_TRUE(combo->DroppedDown());

    typeCharacter(list, QLatin1Char('e'));
    EXPECT_EQ(combo->ItemIndex(), 4);
    typeCharacter(list, QLatin1Char('c'));
    EXPECT_EQ(combo->ItemIndex(), 2) << "the first caption from the top";
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(counts.change, 3);

    QTest::keyClick(list, Qt::Key_Escape);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), 2);
    EXPECT_EQ(counts.change, 3);
}

// Clicks go through the window handle so that, as with real input, the open popup receives the
// press before the control. The press that closes the list must not open it again, and OnDropDown
// counts only actual openings: 1, then 2.
TEST_F(ComboBoxList, APressOnTheControlWhileOpenClosesTheListWithoutReopeningIt)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    QWindow *handle = window.windowHandle();
    const QPoint onCombo = combo->geometry().center();
    QTest::mouseClick(handle, Qt::LeftButton, {}, onCombo);
    ASSERT_TRUE(combo->DroppedDown());
    // Through the window system, as a real click: it reaches the popup first.
    QTest::mouseClick(handle, Qt::LeftButton, {}, onCombo);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(counts.dropDown, 1);
    QTest::mouseClick(handle, Qt::LeftButton, {}, onCombo);
    EXPECT_TRUE(combo->DroppedDown());
    EXPECT_EQ(counts.dropDown, 2);
}

// The press opens the list and the popup takes the mouse, so the release is sent to the popup at
// global positions. Released far from the control, it raises no OnClick and leaves the list open;
// a later press outside closes it. Press and release both over the control count as one click and
// select nothing.
TEST_F(ComboBoxList, ClickNeedsPressAndReleaseOnTheControl)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    QTest::mousePress(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->DroppedDown());
    // The open popup has the mouse: the release reaches it, far from the control.
    QWidget *popup = combo->PopupWindow();
    QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->mapFromGlobal(comboOnScreen().topRight() + QPoint(100, -5)));
    EXPECT_EQ(counts.click, 0);
    EXPECT_TRUE(combo->DroppedDown());
    QTest::mousePress(popup, Qt::LeftButton, {}, QPoint(-100, -100));
    EXPECT_FALSE(combo->DroppedDown()) << "a press elsewhere closes the list";

    QTest::mousePress(combo, Qt::LeftButton);
    QTest::mouseRelease(popup, Qt::LeftButton, {}, popup->mapFromGlobal(comboOnScreen().center()));
    EXPECT_EQ(counts.click, 1);
    EXPECT_EQ(counts.change, 0);
}

TEST_F(ComboBoxList, ADisabledControlDoesNotOpen)
{
    showAt(screenArea().topLeft() + QPoint(50, 50));
    combo->setEnabled(false);
    QTest::mouseClick(combo, Qt::LeftButton);
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(counts.dropDown, 0);
}

// --- Data-aware ---------------------------------------------------------------------

namespace {

// The scheme dialog's image chooser: pictures only, values 0 .. 492.
void makeImageChooser(TkivDBComboBox &chooser)
{
    // The chooser gets one item per shared image, with no caption and a value equal to its image
    // index; the first test below expects 493 items, DropDownCount 20 and the list-only style.
    FillImageChooser(chooser, ImageList::shared());
}

} // namespace

class DBComboBoxTest : public ::testing::Test
{
protected:
    // Row 1 has IMAGE 3 and KIND 'A', both matching items; row 2 has 600 and 'Z', which no item
    // offers; row 3 holds nulls. The query exists only after the table does, which is why it is
    // built here. Counters are attached last, so nothing done while binding is counted.
    void SetUp() override
    {
        fb::Connection &c = db.connection();
        c.executeImmediate(QStringLiteral("CREATE TABLE SCHEME (ID INTEGER NOT NULL PRIMARY KEY, NAME VARCHAR(64), "
                                          "IMAGE INTEGER, KIND VARCHAR(10))"));
        c.execute(QStringLiteral("INSERT INTO SCHEME VALUES (1, 'Denplan', 3, 'A')"));
        c.execute(QStringLiteral("INSERT INTO SCHEME VALUES (2, 'NHS', 600, 'Z')"));
        c.execute(QStringLiteral("INSERT INTO SCHEME VALUES (3, 'Private', NULL, NULL)"));
        frameQuery = std::make_unique<FrameQuery>(c);
        source.setDataSet(&frame().qr);
        makeImageChooser(chooser);
        chooser.setDataSource(&source);
        chooser.setDataField(QStringLiteral("IMAGE"));
        watch(chooser, counts);
    }

    // A list frame's query on the schemes.
    struct FrameQuery : testing_support::FrameQuery
    {
        // Ordered by ID, so the query opens on row 1 and next() steps to rows 2 and 3.
        explicit FrameQuery(fb::Connection &connection)
            : testing_support::FrameQuery(connection, QStringLiteral("SELECT * FROM SCHEME ORDER BY ID"))
        {
        }
    };

    // Reads through the separate observer connection instead of the frame's query, so it returns
    // what the database holds and not the unposted edit.
    QVariant imageInDatabase(int id)
    {
        return observer->scalar(QStringLiteral("SELECT IMAGE FROM SCHEME WHERE ID = :ID"), {{QStringLiteral("ID"), id}});
    }

    // Declared before observer so the database exists when the member initializer attaches the
    // second connection.
    testing_support::TestDatabase db{QStringLiteral("combobox")};
    std::unique_ptr<fb::Connection> observer = db.attach();
    FrameQuery &frame() { return *frameQuery; }

    // Members are destroyed in reverse order, so the chooser goes first, then the data source,
    // then the query it reads through.
    std::unique_ptr<FrameQuery> frameQuery;
    dataset::DataSource source;
    TkivDBComboBox chooser;
    Counts counts;
    RecordingMessages messages;
};

// Trace: row 1's IMAGE 3 selects item 3, row 2's 600 and row 3's null select nothing, and first()
// returns to 3. Switching to the ID field selects item 1, and closing the query clears the
// selection. None of these counts as a user change.
TEST_F(DBComboBoxTest, ShowsTheItemWhoseValueEqualsTheField)
{
    EXPECT_EQ(chooser.Style(), TComboExStyle::csExDropDownList);
    EXPECT_EQ(chooser.ItemsEx().Count(), 493);
    EXPECT_EQ(chooser.DropDownCount(), 20);
    for (int i : {0, 180, 492}) {
        EXPECT_EQ(chooser.ItemsEx()[i]->ImageIndex(), i);
        EXPECT_EQ(chooser.ItemsEx()[i]->Value(), QVariant(i));
        EXPECT_TRUE(chooser.ItemsEx()[i]->Caption().isEmpty());
    }
    EXPECT_EQ(chooser.ItemIndex(), 3);
    frame().qr.next(); // IMAGE 600: no such item
    EXPECT_EQ(chooser.ItemIndex(), -1);
    frame().qr.next(); // IMAGE null
    EXPECT_EQ(chooser.ItemIndex(), -1);
    frame().qr.first();
    EXPECT_EQ(chooser.ItemIndex(), 3);
    chooser.setDataField(QStringLiteral("ID"));
    EXPECT_EQ(chooser.ItemIndex(), 1);
    frame().qr.close();
    EXPECT_EQ(chooser.ItemIndex(), -1);
    EXPECT_EQ(counts.change, 0);
}

// From Browse, one Down puts the record into Edit and writes 4 to the field at once, with no
// message. A down notch then writes 5, and after post the observer connection reads 5.
TEST_F(DBComboBoxTest, AUserChangeEditsTheRecordAndWritesTheFieldAtOnce)
{
    ASSERT_EQ(frame().qr.state(), dataset::State::Browse);
    QTest::keyClick(&chooser, Qt::Key_Down);
    EXPECT_TRUE(messages.texts().isEmpty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(frame().qr.state(), dataset::State::Edit);
    EXPECT_EQ(frame().qr.field(QStringLiteral("IMAGE")).asInteger(), 4);
    EXPECT_EQ(chooser.ItemIndex(), 4);
    EXPECT_EQ(counts.change, 1);

    wheel(&chooser, -1);
    EXPECT_EQ(frame().qr.field(QStringLiteral("IMAGE")).asInteger(), 5);
    frame().qr.post();
    EXPECT_EQ(imageInDatabase(1).toInt(), 5);
    EXPECT_EQ(chooser.ItemIndex(), 5);
}

// Opening the list already starts the edit. The clicked line is counted from TopIndex because the
// list may have scrolled to show item 3; since item i has value i, the field must equal the line
// number.
TEST_F(DBComboBoxTest, ChoosingInTheListWritesTheField)
{
    chooser.show();
    QTest::mouseClick(&chooser, Qt::LeftButton);
    ASSERT_TRUE(chooser.DroppedDown());
    EXPECT_EQ(frame().qr.state(), dataset::State::Edit) << "opening the list starts the edit";
    TListBoxX *list = chooser.ListBox();
    const int line = list->TopIndex() + 2;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->LineRect(line).center());
    EXPECT_FALSE(chooser.DroppedDown());
    EXPECT_EQ(frame().qr.field(QStringLiteral("IMAGE")).asInteger(), line);
    frame().qr.post();
    EXPECT_EQ(imageInDatabase(1).toInt(), line);
}

// A stored code that no entry offers (a retired one) must survive a look at
// the list: only choosing an entry writes.
TEST_F(DBComboBoxTest, OverAValueNoItemHasOpeningAndClosingTheListKeepsTheValue)
{
    // A second control bound to the KIND column, whose items offer only 'A' and 'C', so row 2's
    // 'Z' has no matching item.
    TkivDBComboBox kind;
    kind.ItemsEx().AddItem(QStringLiteral("Adult"), QStringLiteral("A"));
    kind.ItemsEx().AddItem(QStringLiteral("Child"), QStringLiteral("C"));
    kind.setDataSource(&source);
    kind.setDataField(QStringLiteral("KIND"));
    watch(kind, counts);
    EXPECT_EQ(kind.ItemIndex(), 0);
    frame().qr.next(); // KIND 'Z'
    EXPECT_EQ(kind.ItemIndex(), -1);
    kind.show();

    // Each way of closing must leave the field at 'Z' and the selection at -1; Return with no hot
    // item chooses nothing.
    const auto openThen = [&](const std::function<void()> &close) {
        QTest::mouseClick(&kind, Qt::LeftButton);
        ASSERT_TRUE(kind.DroppedDown());
        close();
        EXPECT_FALSE(kind.DroppedDown());
        EXPECT_EQ(frame().qr.field(QStringLiteral("KIND")).asString(), QStringLiteral("Z"));
        EXPECT_EQ(kind.ItemIndex(), -1);
    };
    openThen([&] { QTest::keyClick(kind.ListBox(), Qt::Key_Escape); });
    openThen([&] { QTest::keyClick(kind.ListBox(), Qt::Key_Return); }); // nothing hot, nothing selected
    openThen([&] { QTest::keyClick(kind.ListBox(), Qt::Key_F4); });
    openThen([&] { QTest::mousePress(kind.PopupWindow(), Qt::LeftButton, {}, QPoint(-100, -100)); }); // elsewhere
    // Opening put the record into Edit, yet posting leaves 'Z' in the database because nothing was
    // chosen.
    EXPECT_EQ(frame().qr.state(), dataset::State::Edit) << "opening the list starts the edit";
    EXPECT_EQ(counts.change, 0);
    frame().qr.post();
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT KIND FROM SCHEME WHERE ID = 2")).toString(), QStringLiteral("Z"));

    // Enter on an entry is a choice.
    QTest::mouseClick(&kind, Qt::LeftButton);
    hover(kind.ListBox(), 1);
    QTest::keyClick(kind.ListBox(), Qt::Key_Return);
    EXPECT_EQ(frame().qr.field(QStringLiteral("KIND")).asString(), QStringLiteral("C"));
    EXPECT_EQ(counts.change, 1);
}

TEST_F(DBComboBoxTest, ALockConflictLeavesTheControlOnTheRecordsValue)
{
    // A second user's query on the same table edits record 1 and so holds its lock.
    std::unique_ptr<fb::Connection> secondUser = db.attach();
    FrameQuery other(*secondUser);
    other.qr.edit(); // holds the lock of record 1

    // The failed edit leaves the selection on the record's value (3), the query in Browse, no
    // OnChange, and one message that mentions the lock.
    QTest::keyClick(&chooser, Qt::Key_Down);
    EXPECT_EQ(chooser.ItemIndex(), 3);
    EXPECT_EQ(frame().qr.state(), dataset::State::Browse);
    EXPECT_EQ(counts.change, 0);
    ASSERT_EQ(messages.shown.size(), 1u) << "the lock conflict is reported";
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("lock"), Qt::CaseInsensitive))
        << messages.shown[0].text.toStdString();

    // Each later attempt, the wheel and the click that would open the list, fails again and adds
    // its own message, three in all.
    wheel(&chooser, -1);
    EXPECT_EQ(chooser.ItemIndex(), 3);
    chooser.show();
    QTest::mouseClick(&chooser, Qt::LeftButton);
    EXPECT_FALSE(chooser.DroppedDown()) << "no list to choose from without the lock";
    EXPECT_EQ(frame().qr.state(), dataset::State::Browse);
    EXPECT_EQ(messages.shown.size(), 3u);

    // Once the other user cancels, the same key starts the edit and moves to 4.
    other.qr.cancel();
    QTest::keyClick(&chooser, Qt::Key_Down);
    EXPECT_EQ(frame().qr.state(), dataset::State::Edit);
    EXPECT_EQ(chooser.ItemIndex(), 4);
    EXPECT_EQ(counts.change, 1);
}

// When the query's edit-error handler returns Abort, the failed edit shows no message and the
// selection returns to the record's value.
TEST_F(DBComboBoxTest, AnEditAbandonedByTheEditErrorHandlerEndsQuietly)
{
    std::unique_ptr<fb::Connection> secondUser = db.attach();
    FrameQuery other(*secondUser);
    other.qr.edit();
    frame().qr.onEditError = [](dataset::Query &, const std::exception &) { return dataset::EditErrorAction::Abort; };

    QTest::keyClick(&chooser, Qt::Key_End);
    EXPECT_EQ(chooser.ItemIndex(), 3);
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(counts.change, 0);
    other.qr.cancel();
}

// setItemIndex from code leaves the field at 3; Escape reselects the item matching the field's
// value.
TEST_F(DBComboBoxTest, EscShowsTheFieldsValueAgain)
{
    chooser.setItemIndex(10); // by code: not written
    EXPECT_EQ(frame().qr.field(QStringLiteral("IMAGE")).asInteger(), 3);
    QTest::keyClick(&chooser, Qt::Key_Escape);
    EXPECT_EQ(chooser.ItemIndex(), 3);
}

// The trace callback captures the local list by reference, so it is reset to an empty function
// before the list goes out of scope. The focus-out event stands in for leaving the control with
// Tab.
TEST_F(DBComboBoxTest, EscAndLeavingTraceTheirHandlersForADeveloper)
{
    QStringList traced;
    components::SetDeveloperTrace([&](const char *handler) { traced << QString::fromLatin1(handler); });
    QTest::keyClick(&chooser, Qt::Key_Escape);
    QFocusEvent leaving(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(&chooser, &leaving);
    components::SetDeveloperTrace({});
    EXPECT_EQ(traced.join(QLatin1Char('|')).toStdString(), "TkivDBComboBox.KeyDown (Esc)|TkivDBComboBox.CMExit");
}

// Read-only blocks keys, wheel and opening alike; the record stays in Browse and the selection on
// its value.
TEST_F(DBComboBoxTest, AReadOnlyControlNeitherChangesNorOpens)
{
    chooser.setReadOnly(true);
    chooser.show();
    QTest::keyClick(&chooser, Qt::Key_Down);
    wheel(&chooser, -1);
    QTest::mouseClick(&chooser, Qt::LeftButton);
    EXPECT_FALSE(chooser.DroppedDown());
    EXPECT_EQ(chooser.ItemIndex(), 3);
    EXPECT_EQ(frame().qr.state(), dataset::State::Browse);
    EXPECT_EQ(counts.change, 0);
}

// --- Pictures for a person to look at --------------------------------------------------

TEST(ComboBoxScreenshots, SavedWhenAskedFor)
{
    // The test runs only when this environment variable names a folder, which is created if
    // missing.
    const QString folder = qEnvironmentVariable("PELLAVIN_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELLAVIN_SCREENSHOTS not set";
    QDir().mkpath(folder);
    // The visual style is applied before any widget is built, so the pictures show it.
    ASSERT_TRUE(ApplyVisualStyle());

    QWidget panel;
    panel.setAutoFillBackground(true);
    panel.resize(400, 160);
    auto *label = new QLabel(QStringLiteral("Scheme:"), &panel);
    label->move(8, 12);
    auto *combo = new TkivComboBox(&panel);
    combo->setGeometry(80, 10, 180, 22);
    combo->setImages(&ImageList::shared());
    const std::pair<const char *, int> schemes[] = {{"Denplan", 180}, {"NHS", 140},         {"Private", 130},
                                                    {"Insurance", 111}, {"Children", 1},   {"Implants", 25},
                                                    {"Hygiene", 40},    {"Orthodontics", 60}, {"Emergency", 9},
                                                    {"Staff", 110}};
    // Each entry passes its number as both value and image index.
    for (auto [caption, image] : schemes)
        combo->ItemsEx().AddItem(QString::fromLatin1(caption), image, image);
    combo->setItemIndex(0);

    auto *focused = new TkivComboBox(&panel);
    focused->setGeometry(80, 40, 180, 22);
    focused->ItemsEx().AddItem(QStringLiteral("Fee scale 2024"), 1);
    focused->setItemIndex(0);
    auto *disabled = new TkivComboBox(&panel);
    disabled->setGeometry(80, 70, 180, 22);
    disabled->setImages(&ImageList::shared());
    disabled->ItemsEx().AddItem(QStringLiteral("Private"), 1, 130);
    disabled->setItemIndex(0);
    disabled->setEnabled(false);

    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    // The window is activated and one control focused so the closed picture shows a focused
    // control next to a normal and a disabled one.
    panel.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
    focused->setFocus();
    // 280 by 100 pixels covers the label and the three controls.
    EXPECT_TRUE(panel.grab(QRect(0, 0, 280, 100)).save(folder + QStringLiteral("/combobox-closed.png")));

    QTest::mouseClick(combo, Qt::LeftButton);
    ASSERT_TRUE(combo->DroppedDown());
    hover(combo->ListBox(), 3);
    EXPECT_TRUE(combo->PopupWindow()->grab().save(folder + QStringLiteral("/combobox-open-list.png")));
    combo->CloseUp();

    TkivDBComboBox chooser(&panel);
    makeImageChooser(chooser);
    chooser.setGeometry(80, 100, 60, 22);
    // Values equal indexes in the chooser, so this shows image 180.
    chooser.setItemIndex(180);
    chooser.show();
    EXPECT_TRUE(chooser.grab().save(folder + QStringLiteral("/image-chooser-closed.png")));
    QTest::mouseClick(&chooser, Qt::LeftButton);
    ASSERT_TRUE(chooser.DroppedDown());
    // The hovered line is counted from TopIndex because the open list is scrolled to show the
    // selection.
    hover(chooser.ListBox(), chooser.ListBox()->TopIndex() + 4);
    EXPECT_TRUE(chooser.PopupWindow()->grab().save(folder + QStringLiteral("/image-chooser-open-list.png")));
    chooser.CloseUp();
}
