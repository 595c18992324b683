/*
 * Checks the page array components: the colour table for each style, the tab width and scrolling
 * helpers, and TPageArray itself. The TPageArray tests cover its defaults, the order of its change
 * events, refused changes and swallowed errors, removing and reordering pages, the rule against
 * nesting, clicks on the tab strip and its arrows, gradient painting and update counting. Recorder
 * hooks every event of an array and its pages onto one list, so a test can compare the whole order
 * at once. The last test builds a styled window with a TKivPanel and a tabbed array and saves a
 * picture of it.
 */
#include "app/IcebergStyle.h"
#include "components/ImageList.h"
#include "components/pagearray/PageArray.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace {

using namespace pagearray;

TEST(PageArrayColorsTest, StylesSetTheirSchemeAndOthersNone)
{
    struct Case {
        int style;
        std::optional<SchemeColors> expected;
    };
    // Each style with a scheme gives three colours, style 6 gives ButtonFace three times, and 10,
    // 14 and -1 give no scheme at all.
    const Case cases[] = {
        {0, SchemeColors{QColor(218, 234, 253), QColor(196, 218, 250), QColor(196, 218, 250)}},
        {3, SchemeColors{QColor(255, 255, 255), QColor(213, 209, 201), QColor(255, 255, 255)}},
        {5, SchemeColors{QColor(193, 198, 207), QColor(180, 187, 197), QColor(229, 236, 236)}},
        {6, SchemeColors{ButtonFace(), ButtonFace(), ButtonFace()}},
        {9, SchemeColors{QColor(238, 241, 246), QColor(213, 220, 231), QColor(238, 244, 244)}},
        {15, SchemeColors{QColor(145, 145, 145), QColor(191, 191, 191), QColor(191, 191, 191)}},
        {10, std::nullopt},
        {14, std::nullopt},
        {-1, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.style);
        EXPECT_EQ(StyleColors(c.style), c.expected);
    }
    // The default colours are exactly style 0's.
    EXPECT_EQ(DefaultColors(), *StyleColors(0));
}

TEST(PageArrayTabsTest, TabLayoutRules)
{
    // These cases fix the widths: a 40-pixel text gives 56, the same text with a 16-pixel image
    // gives 76, and an empty tab still takes 20.
    EXPECT_EQ(TabWidth(40, 0), 56);
    EXPECT_EQ(TabWidth(40, 16), 76);
    EXPECT_EQ(TabWidth(0, 0), 20);

    const QList<int> widths = {50, 50, 50, 50, 50};
    // From x = 4, a tab must end before the limit.
    EXPECT_EQ(VisibleTabCount(widths, 0, 155), 3);
    EXPECT_EQ(VisibleTabCount(widths, 0, 154), 2);
    // Counting from index 3 leaves only tabs 3 and 4.
    EXPECT_EQ(VisibleTabCount(widths, 3, 155), 2);
    // The active tab already shows: the position stays.
    EXPECT_EQ(FirstTabShowing(widths, 1, 2, 155), 1);
    // Out of sight: it and as many earlier tabs as fit.
    EXPECT_EQ(FirstTabShowing(widths, 0, 4, 155), 2);
}

// Records the events of a page array and its pages in order.
struct Recorder {
    QStringList events;
    // Handed back through OnChanging's allowChange, so a test can refuse the next change.
    bool allow = true;

    void attach(TPageArray &array)
    {
        array.OnChange = [this](TPageArray *) { events << "change"; };
        array.OnChanging = [this](TPageArray *, int from, int to, bool &allowChange) {
            events << QStringLiteral("changing %1>%2").arg(from).arg(to);
            allowChange = allow;
        };
        array.OnChanged = [this](TPageArray *, int from, int to) {
            events << QStringLiteral("changed %1>%2").arg(from).arg(to);
        };
        array.OnPageShow = [this](TPageArray *, TPageArrayPage *p) { events << "pageshow " + p->Caption(); };
        array.OnPageHide = [this](TPageArray *, TPageArrayPage *p) { events << "pagehide " + p->Caption(); };
        // Only pages that exist when attach runs get show and hide handlers; pages created later
        // record nothing.
        for (int i = 0; i < array.PageCount(); ++i) {
            array.Pages(i)->OnShow = [this](TPageArrayPage *p) { events << "show " + p->Caption(); };
            array.Pages(i)->OnHide = [this](TPageArrayPage *p) { events << "hide " + p->Caption(); };
        }
    }
};

// The array is sized 300 by 200 and its pages are captioned P0, P1 and so on, which the recorded
// events use.
std::unique_ptr<TPageArray> arrayWithPages(int count)
{
    auto array = std::make_unique<TPageArray>();
    array->resize(300, 200);
    for (int i = 0; i < count; ++i)
        array->CreatePage()->setCaption(QStringLiteral("P%1").arg(i));
    return array;
}

TEST(PageArrayTest, NewControlsStartAsTheyShould)
{
    TPageArray array;
    // 185 by 41 is the size of a new array and a new panel alike; a new array has no active page,
    // so its index is -1.
    EXPECT_EQ(array.size(), QSize(185, 41));
    EXPECT_TRUE(array.Styled());
    EXPECT_FALSE(array.Tabs());
    EXPECT_EQ(array.Color(), QColor(218, 234, 253));
    EXPECT_EQ(array.ActivePageIndex(), -1);

    TPageArrayPage *page = array.CreatePage();
    EXPECT_EQ(page->PageArray(), &array);
    EXPECT_EQ(page->PageIndex(), 0);
    EXPECT_EQ(page->ImageIndex(), -1);
    // A new page starts hidden and covers the array's whole rect while tabs are off.
    EXPECT_TRUE(page->isHidden());
    EXPECT_EQ(page->geometry(), array.rect());
    TPageArrayPage loose;
    EXPECT_EQ(loose.PageIndex(), -1);

    TKivPanel panel;
    EXPECT_EQ(panel.size(), QSize(185, 41));
    EXPECT_EQ(panel.Caption(), "");
    EXPECT_TRUE(panel.Styled());
    EXPECT_EQ(panel.Color(), QColor(218, 234, 253));
    // Style 12 has no scheme, so the panel keeps the colours it had.
    panel.SetComponentStyle(12); // no scheme: colours stay
    EXPECT_EQ(panel.Colors(), DefaultColors());
    panel.SetComponentStyle(1);
    EXPECT_EQ(panel.Color(), QColor(243, 243, 247));
}

TEST(PageArrayTest, ChangingThePageRaisesItsEventsInOrder)
{
    auto array = arrayWithPages(3);
    array->setActivePageIndex(0);
    Recorder recorder;
    recorder.attach(*array);

    array->setActivePageIndex(1);
    // The full order on a permitted change: change, the changing query, then the hide of the old
    // page and the show of the new, each array-level event outside the page's own, and changed
    // last.
    EXPECT_EQ(recorder.events, QStringList({"change", "changing 0>1", "pagehide P0", "hide P0", "show P1",
                                   "pageshow P1", "changed 0>1"}));
    EXPECT_TRUE(array->Pages(0)->isHidden());
    EXPECT_FALSE(array->Pages(1)->isHidden());

    recorder.events.clear();
    recorder.allow = false;
    array->setActivePageIndex(2);
    // Once OnChanging refuses, nothing after the query fires and page 1 stays active.
    EXPECT_EQ(recorder.events, QStringList({"change", "changing 1>2"}));
    EXPECT_EQ(array->ActivePageIndex(), 1);

    recorder.events.clear();
    recorder.allow = true;
    array->setActivePageIndex(7); // out of range: no page
    EXPECT_EQ(array->ActivePage(), nullptr);
    // An index past the last page makes no page active, and changed reports -1 as the new index.
    EXPECT_EQ(recorder.events.last(), "changed 1>-1");
}

TEST(PageArrayTest, AnErrorWhileChangingIsSwallowedAndReported)
{
    auto array = arrayWithPages(2);
    array->Pages(1)->setObjectName("pgSecond");
    array->Pages(1)->OnShow = [](TPageArrayPage *) { throw std::runtime_error("broken"); };
    QString reported;
    // The hook is static, so it is cleared right after the change; otherwise later tests would
    // still call into this test's local variable.
    TPageArray::ReportSwallowedError = [&reported](const QString &message) { reported = message; };
    array->setActivePageIndex(1);
    TPageArray::ReportSwallowedError = nullptr;
    // The exception thrown from OnShow does not leave setActivePageIndex; the hook gets one
    // message naming the page's object name, with the exception text on a second line.
    EXPECT_EQ(reported, "SetActivePage: (3) pgSecond\nbroken");
}

TEST(PageArrayTest, RemovingMovingAndStepping)
{
    auto array = arrayWithPages(4);
    TPageArrayPage *p0 = array->Pages(0);
    TPageArrayPage *p2 = array->Pages(2);
    array->setActivePage(p2);

    // Removing the active page at index 2 makes the one before it, index 1, active, and the
    // removed page keeps no link to the array.
    array->RemovePage(p2); // the page before takes over
    EXPECT_EQ(array->PageCount(), 3);
    EXPECT_EQ(array->ActivePageIndex(), 1);
    EXPECT_EQ(p2->PageArray(), nullptr);
    EXPECT_EQ(p2->PageIndex(), -1);
    TPageArrayPage *active = array->ActivePage();

    // Moving the active page (here from 1 to 2) keeps it active under its new index.
    array->MovePage(1, 2);
    EXPECT_EQ(array->ActivePage(), active);
    EXPECT_EQ(active->PageIndex(), 2);
    // Whatever the moves with indices outside 0 to 2 do, p0 is expected to stay at the front.
    array->MovePage(0, 3);
    array->MovePage(-1, 0);
    EXPECT_EQ(array->Pages(0), p0);
    active->setPageIndex(0);
    EXPECT_EQ(array->Pages(0), active);
    EXPECT_EQ(array->ActivePage(), active);

    // FindNextPage wraps at both ends, and for a page that is not in the array it gives the first
    // page going forward and the last going back.
    EXPECT_EQ(array->FindNextPage(array->Pages(2), true), array->Pages(0));
    EXPECT_EQ(array->FindNextPage(array->Pages(0), false), array->Pages(2));
    EXPECT_EQ(array->FindNextPage(p2, true), array->Pages(0));
    EXPECT_EQ(array->FindNextPage(p2, false), array->Pages(2));
    // Stepping back from index 0 wraps around to the last page, index 2.
    array->SelectNextPage(false);
    EXPECT_EQ(array->ActivePageIndex(), 2);

    // Deleting the page object takes it out of the array, and as with RemovePage the page before
    // it becomes active.
    delete array->ActivePage(); // destroying a page removes it
    EXPECT_EQ(array->PageCount(), 2);
    EXPECT_EQ(array->ActivePageIndex(), 1);

    TPageArray single;
    TPageArrayPage *only = single.CreatePage();
    single.setActivePage(only);
    single.RemovePage(only);
    // Removing the only page, while it is active, leaves no active page.
    EXPECT_EQ(single.ActivePage(), nullptr);
    // p2 was taken out of the array, so the array does not delete it and the test has to.
    delete p2;
}

TEST(PageArrayTest, APageArrayCannotLiveInsideAnother)
{
    TPageArray outer;
    TPageArrayPage *page = outer.CreatePage();
    try {
        // The constructor throws when given a page as parent, so inner never exists and FAIL is
        // not reached.
        TPageArray inner(page);
        FAIL() << "no error";
    } catch (const std::runtime_error &e) {
        EXPECT_STREQ(e.what(), "Invalid Parent");
    }
    TPageArray loose;
    EXPECT_THROW(loose.SetParent(page), std::runtime_error);
    // A refused SetParent leaves the widget without a parent.
    EXPECT_EQ(loose.parentWidget(), nullptr);
}

TEST(PageArrayTest, TabsScrollAndTakeClicks)
{
    auto array = arrayWithPages(12);
    array->setTabs(true);
    array->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(array.get()));
    // With tabs on, the strip takes the bottom 24 pixels, so pages are 176 high; the arrow control
    // sits at (262, 180), 34 by 16.
    EXPECT_EQ(array->PageRect().height(), 200 - 24);
    EXPECT_EQ(array->Pages(0)->height(), 200 - 24);
    EXPECT_EQ(array->UpDown()->geometry(), QRect(300 - 38, 200 - 20, 34, 16));
    EXPECT_LT(array->VisibleTabs(), 12);
    EXPECT_TRUE(array->UpDown()->isEnabled());

    array->setTabPosition(2);
    // Scrolled to position 2, tab 2 starts at x = 4 and the tabs before it have empty rects.
    EXPECT_EQ(array->TabRect(2).x(), 4);
    EXPECT_TRUE(array->TabRect(1).isEmpty());

    // y = 188 is the middle of the tab strip, which runs from 176 to 200.
    const int y = 200 - 12;
    // x = 2 lies left of the first tab, which starts at 4, so the click hits no tab.
    QTest::mouseClick(array.get(), Qt::LeftButton, {}, QPoint(2, y));
    EXPECT_EQ(array->ActivePageIndex(), -1);
    QTest::mouseClick(array.get(), Qt::LeftButton, {}, QPoint(array->TabRect(3).center().x(), y));
    EXPECT_EQ(array->ActivePageIndex(), 3);

    // The arrow control has exactly two buttons: the second moves the tab position forward one
    // step and the first moves it back.
    const auto arrows = array->UpDown()->findChildren<QToolButton *>();
    ASSERT_EQ(arrows.size(), 2);
    QTest::mouseClick(arrows.at(1), Qt::LeftButton);
    EXPECT_EQ(array->TabPosition(), 3);
    QTest::mouseClick(arrows.at(0), Qt::LeftButton);
    EXPECT_EQ(array->TabPosition(), 2);

    // A resize brings the active tab back into view.
    array->setActivePageIndex(11);
    array->resize(320, 200);
    EXPECT_FALSE(array->TabRect(11).isEmpty());

    // At y = 50 the boundary lies between x = 3 (miss) and x = 4 (hit).
    EXPECT_FALSE(array->HitTest(QPoint(3, 50)));
    EXPECT_TRUE(array->HitTest(QPoint(4, 50)));
}

TEST(PageArrayTest, UnstyledIsButtonFaceAndStyledIsTheGradient)
{
    auto array = arrayWithPages(1);
    array->setActivePageIndex(0);
    array->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(array.get()));
    // Grabs the page fresh on every call, so each reading shows the latest styling.
    auto pixel = [&](int y) { return QColor(array->Pages(0)->grab().toImage().pixel(150, y)); };

    // The styled gradient runs from the scheme's first colour at the top to its second at y = 100.
    EXPECT_EQ(pixel(0), QColor(218, 234, 253));
    EXPECT_EQ(pixel(100), QColor(196, 218, 250));
    array->setStyled(false);
    // Turning styling off changes both the reported colour and the painted page to ButtonFace, top
    // to bottom.
    EXPECT_EQ(array->Color(), ButtonFace());
    EXPECT_EQ(pixel(0), ButtonFace());
    EXPECT_EQ(pixel(199), ButtonFace());
    array->setStyled(true);
    EXPECT_EQ(pixel(0), QColor(218, 234, 253));
}

TEST(PageArrayTest, UpdatesCountOnlyOnAShownArray)
{
    auto array = arrayWithPages(1);
    // On a hidden array BeginUpdate is not counted, so no EndUpdate is needed to match it.
    array->BeginUpdate();
    EXPECT_EQ(array->UpdateCount(), 0);
    array->show();
    array->BeginUpdate();
    array->BeginUpdate();
    EXPECT_FALSE(array->updatesEnabled());
    // Updates stay off until the EndUpdate that matches the first BeginUpdate.
    array->EndUpdate();
    EXPECT_FALSE(array->updatesEnabled());
    array->EndUpdate();
    // An extra EndUpdate leaves the count at 0 and updates on.
    array->EndUpdate();
    EXPECT_TRUE(array->updatesEnabled());
    EXPECT_EQ(array->UpdateCount(), 0);
}

// A page array with tabs and a gradient panel, for a look at them.
TEST(PageArrayTest, PicturesLookFinished)
{
    IcebergStyle style;
    QPalette palette;
    // The style fills the palette before both are applied to the window, so the children draw with
    // the style's colours.
    style.polish(palette);
    QWidget window;
    window.setStyle(&style);
    window.setPalette(palette);
    window.resize(520, 240);

    auto *panel = new TKivPanel(&window);
    panel->setGeometry(0, 0, 140, 240);
    panel->setCaption("  Screen");
    panel->setPadding(QMargins(4, 4, 4, 4));

    auto *array = new TPageArray(&window);
    array->setGeometry(150, 10, 360, 220);
    array->setImages(&ImageList::shared());
    const char *captions[] = {"Treatment", "Notes", "Consent", "Radiographs", "Follow-up", "Billing"};
    // The pages get images 10 to 15, one after another, for the tab strip to draw.
    int image = 10;
    for (const char *caption : captions) {
        TPageArrayPage *page = array->CreatePage();
        page->setCaption(caption);
        page->setImageIndex(image++);
        page->setBorderWidth(8);
        auto *label = new QLabel(QStringLiteral("Page: %1").arg(caption), page);
        label->move(16, 16);
        auto *edit = new QLineEdit(page);
        edit->setGeometry(16, 40, 160, 21);
    }
    array->setTabs(true);
    array->setActivePageIndex(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Only a successful save is checked; the picture is for looking at, not compared with
    // anything.
    EXPECT_TRUE(window.grab().save("/tmp/tcs-controls-pagearray.png"));
}

} // namespace
