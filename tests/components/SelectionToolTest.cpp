/*
 * Checks the selection tool used by the designer. It first checks the free geometry functions:
 * snapping to a grid, resizing a rect by one of its eight handles within a minimum size, moving
 * with a snapped corner, finding handles, stepping to the next grid line and the snapped delta a
 * handle drag makes. The fixture then puts a TSelectionTool over a surface holding an edit with a
 * fixed height, a box with a minimum size and a label that OnCanSelect refuses, and records the
 * tool's moved, resized and selection events. The widget tests drive the tool with real mouse and
 * key events. MultiSelectionTest adds a third control and turns on MultiSelect for bands, modifier
 * clicks, moving and resizing several controls, arrow keys and tab order mode.
 */
#include "components/resizer/SelectionTool.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>

// Readable rectangles and points in failure messages.
void PrintTo(const QRect &rect, std::ostream *out)
{
    *out << "QRect(" << rect.x() << ", " << rect.y() << ", " << rect.width() << ", " << rect.height() << ")";
}
// gtest finds these PrintTo overloads for QRect and QPoint values, so failed expectations print
// coordinates instead of raw bytes.
void PrintTo(const QPoint &point, std::ostream *out)
{
    *out << "QPoint(" << point.x() << ", " << point.y() << ")";
}

namespace {

using namespace selectiontool;

TEST(SelectionToolGeometryTest, SnapGoesToTheNearestLineHalvesUp)
{
    struct Case {
        int value, grid, expected;
    };
    // Each value goes to the nearest multiple of the grid, and a tie goes upward: 4 and -4 on 8
    // become 8 and 0, while -5 becomes -8. A grid of 1 or 0 leaves the value as it is.
    const Case cases[] = {
        {0, 8, 0},   {3, 8, 0},    {4, 8, 8},    {11, 8, 8},   {12, 8, 16},  {-3, 8, 0},
        {-4, 8, 0},  {-5, 8, -8},  {-12, 8, -8}, {-13, 8, -16}, {13, 1, 13}, {-7, 0, -7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " on " << c.grid);
        EXPECT_EQ(Snap(c.value, c.grid), c.expected);
    }
}

TEST(SelectionToolGeometryTest, ResizeMovesTheDraggedEdgesOnly)
{
    // Right and bottom edges of (16, 16, 80, 24) lie at 96 and 40.
    const QRect start(16, 16, 80, 24);
    const QSize minimum(20, 20);
    struct Case {
        Handle handle;
        QPoint delta;
        QRect expected;
    };
    // Only the dragged edges move, and each snaps to the 8 grid. For TopLeft by (-5, -3), the left
    // edge 11 snaps to 8 and the top edge 13 snaps back to 16. For TopRight by (5, 5), the right
    // edge 101 snaps to 104 and the top edge 21 snaps to 24, which would leave 16 pixels of
    // height, so the top stops at 40 - 20 = 20. For Right by (3, 50), the edge 99 snaps back to 96
    // and the height ignores the vertical part.
    const Case cases[] = {
        {Handle::TopLeft, QPoint(-5, -3), QRect(8, 16, 88, 24)},
        {Handle::Top, QPoint(30, -13), QRect(16, 0, 80, 40)},
        {Handle::TopRight, QPoint(5, 5), QRect(16, 20, 88, 20)}, // height down to the minimum
        {Handle::Right, QPoint(3, 50), QRect(16, 16, 80, 24)},
        {Handle::Right, QPoint(4, 0), QRect(16, 16, 88, 24)},
        {Handle::BottomRight, QPoint(21, 3), QRect(16, 16, 104, 24)},
        {Handle::Bottom, QPoint(0, 12), QRect(16, 16, 80, 40)},
        {Handle::BottomLeft, QPoint(-30, 0), QRect(-16, 16, 112, 24)},
        {Handle::Left, QPoint(20, 0), QRect(40, 16, 56, 24)},
        // Never below the minimum; the opposite edge stays.
        {Handle::Left, QPoint(200, 0), QRect(76, 16, 20, 24)},
        {Handle::Right, QPoint(-200, 0), QRect(16, 16, 20, 24)},
        {Handle::Top, QPoint(0, 100), QRect(16, 20, 80, 20)},
        {Handle::Bottom, QPoint(0, -100), QRect(16, 16, 80, 20)},
        {Handle::None, QPoint(50, 50), start},
    };
    // The handle is cast to int in the trace because the enum has no printer.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.handle) << " by " << c.delta.x() << "," << c.delta.y());
        EXPECT_EQ(ResizedRect(start, c.handle, c.delta, 8, minimum), c.expected);
    }
}

TEST(SelectionToolGeometryTest, MoveSnapsTheTopLeftCornerAndKeepsTheSize)
{
    const QRect start(13, 19, 50, 21);
    // The top-left corner after the delta is snapped and the size is kept: (13, 19) snaps to (16,
    // 16), (23, 17) to (24, 16) and (-17, -11) to (-16, -8), and with grid 1 it moves exactly by
    // the delta.
    EXPECT_EQ(MovedRect(start, QPoint(0, 0), 8), QRect(16, 16, 50, 21));
    EXPECT_EQ(MovedRect(start, QPoint(10, -2), 8), QRect(24, 16, 50, 21));
    EXPECT_EQ(MovedRect(start, QPoint(-30, -30), 8), QRect(-16, -8, 50, 21));
    EXPECT_EQ(MovedRect(start, QPoint(1, 1), 1), QRect(14, 20, 50, 21));
}

TEST(SelectionToolGeometryTest, HandlesSitOnTheOutlineAndTheNearestIsFound)
{
    const QRect rect(10, 20, 40, 30);
    // The order runs clockwise from the top-left corner: TopLeft, Top, TopRight, Right,
    // BottomRight, Bottom, BottomLeft, Left. The right and bottom centres lie at x + width = 50
    // and y + height = 50.
    EXPECT_EQ(HandleCentres(rect), (QList<QPoint>{QPoint(10, 20), QPoint(30, 20), QPoint(50, 20), QPoint(50, 35),
                                                  QPoint(50, 50), QPoint(30, 50), QPoint(10, 50), QPoint(10, 35)}));
    EXPECT_EQ(HandleAt(rect, QPoint(12, 18), 4), Handle::TopLeft);
    EXPECT_EQ(HandleAt(rect, QPoint(50, 37), 4), Handle::Right);
    // (30, 54) is 4 from the bottom centre, so a point at exactly the given distance still counts;
    // (15, 20) is 5 from the corner and gets None.
    EXPECT_EQ(HandleAt(rect, QPoint(30, 54), 4), Handle::Bottom);
    EXPECT_EQ(HandleAt(rect, QPoint(30, 35), 4), Handle::None);
    EXPECT_EQ(HandleAt(rect, QPoint(15, 20), 4), Handle::None);
    // On a tiny control the handles overlap: the nearest wins.
    EXPECT_EQ(HandleAt(QRect(0, 0, 4, 4), QPoint(4, 5), 4), Handle::BottomRight);
}

TEST(SelectionToolGeometryTest, NextGridLineIsStrictlyBeyondInTheDirection)
{
    struct Case {
        int value, grid, direction, expected;
    };
    // The result is always a grid line strictly past the value: 16 goes to 24 or 8, not to 16, and
    // 0 going down gives -8. A grid of 1 or 0 steps by one pixel, and direction 0 gives the value
    // back.
    const Case cases[] = {
        {13, 8, 1, 16}, {13, 8, -1, 8},  {16, 8, 1, 24}, {16, 8, -1, 8}, {0, 8, -1, -8},
        {-3, 8, 1, 0},  {-3, 8, -1, -8}, {5, 1, 1, 6},   {5, 0, -1, 4},  {5, 8, 0, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " on " << c.grid << " towards " << c.direction);
        EXPECT_EQ(NextGridLine(c.value, c.grid, c.direction), c.expected);
    }
}

TEST(SelectionToolGeometryTest, SnappedEdgeDeltaIsWhatTheDraggedEdgesMove)
{
    // Edges of (13, 19, 50, 21): left 13, top 19, right 63, bottom 40.
    const QRect start(13, 19, 50, 21);
    // The right edge 63 + 10 = 73 snaps to 72, a move of 9; a Right handle ignores the vertical
    // part.
    EXPECT_EQ(SnappedEdgeDelta(start, Handle::Right, QPoint(10, 30), 8), QPoint(9, 0));
    // With no drag, the left edge 13 snaps to 16 (+3) and the top edge 19 snaps to 16 (-3).
    EXPECT_EQ(SnappedEdgeDelta(start, Handle::TopLeft, QPoint(0, 0), 8), QPoint(3, -3));
    // The bottom edge 40 - 5 = 35 snaps to 32, a move of -8.
    EXPECT_EQ(SnappedEdgeDelta(start, Handle::Bottom, QPoint(5, -5), 8), QPoint(0, -8));
    EXPECT_EQ(SnappedEdgeDelta(start, Handle::BottomLeft, QPoint(-4, 3), 1), QPoint(-4, 3));
    EXPECT_EQ(SnappedEdgeDelta(start, Handle::None, QPoint(20, 20), 8), QPoint(0, 0));
}

// A surface with two controls and a label the designer would not let be
// selected, under an active tool that records its events.
class SelectionToolWidgetTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The surface owns every control and, once Activate reparents it, the tool too, so
        // TearDown's reset frees them all.
        surface = std::make_unique<QWidget>();
        surface->resize(400, 300);
        edit = new QWidget(surface.get());
        edit->setGeometry(16, 16, 80, 24);
        // The fixed height of 24 is what later keeps resizes of the edit's height from doing
        // anything.
        edit->setFixedHeight(24);
        box = new QWidget(surface.get());
        box->setGeometry(160, 80, 100, 40);
        box->setMinimumSize(30, 20);
        label = new QLabel(QStringLiteral("Label"), surface.get());
        label->setGeometry(16, 120, 40, 16);

        tool = new TSelectionTool();
        // Refusing the label makes it unselectable by every path: clicks, bands, AddToSelection,
        // SetSelection and Tab.
        tool->OnCanSelect = [this](QWidget *control, bool &accept) { accept = control != label; };
        tool->OnMoved = [this](const QList<TSelectionTool::Change> &changes) { moved.append(changes); };
        tool->OnResized = [this](const QList<TSelectionTool::Change> &changes) { resized.append(changes); };
        tool->OnSelectionChanged = [this] { ++selectionChanges; };
        // The tool is made without a parent and Activate puts it over the surface; the surface is
        // shown only afterwards.
        tool->Activate(surface.get());
        surface->show();
    }
    void TearDown() override { surface.reset(); }

    void press(const QPoint &pos) { QTest::mousePress(tool, Qt::LeftButton, {}, pos); }
    void release(const QPoint &pos) { QTest::mouseRelease(tool, Qt::LeftButton, {}, pos); }
    // Moves with the left button held, as the user drags.
    void dragTo(const QPoint &pos)
    {
        // The move reports no changed button but the left button held, the way a drag arrives from
        // the window system.
        QMouseEvent move(QEvent::MouseMove, pos, tool->mapToGlobal(pos), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(tool, &move);
    }
    // Two move events, halfway and then the target, so the tool sees the drag start before it
    // reaches the end point.
    void drag(const QPoint &from, const QPoint &to)
    {
        press(from);
        dragTo(from + (to - from) / 2);
        dragTo(to);
        release(to);
    }

    void press(const QPoint &pos, Qt::KeyboardModifiers modifiers)
    {
        QTest::mousePress(tool, Qt::LeftButton, modifiers, pos);
    }
    void release(const QPoint &pos, Qt::KeyboardModifiers modifiers)
    {
        QTest::mouseRelease(tool, Qt::LeftButton, modifiers, pos);
    }
    void click(const QPoint &pos, Qt::KeyboardModifiers modifiers = {})
    {
        press(pos, modifiers);
        release(pos, modifiers);
    }

    std::unique_ptr<QWidget> surface;
    QWidget *edit = nullptr;
    QWidget *box = nullptr;
    QLabel *label = nullptr;
    TSelectionTool *tool = nullptr;
    QList<TSelectionTool::Change> moved, resized;
    int selectionChanges = 0;
};

TEST_F(SelectionToolWidgetTest, LiesOverTheWholeSurfaceOnTopAndFollowsIt)
{
    EXPECT_TRUE(tool->Active());
    // The tool becomes a child of the surface, covers its whole rect and is its last child, so it
    // is drawn above the controls and gets their clicks.
    EXPECT_EQ(tool->parentWidget(), surface.get());
    EXPECT_EQ(tool->geometry(), surface->rect());
    EXPECT_EQ(surface->children().last(), tool);
    EXPECT_EQ(tool->focusPolicy(), Qt::StrongFocus);

    surface->resize(500, 350);
    // The tool follows a resize of the surface, and a control added later does not end up above
    // it.
    EXPECT_EQ(tool->geometry(), QRect(0, 0, 500, 350));
    // A control added later does not hide the tool.
    auto *later = new QWidget(surface.get());
    later->show();
    EXPECT_EQ(surface->children().last(), tool);

    // Activating again on the same surface keeps the selection.
    ASSERT_TRUE(tool->AddToSelection(box));
    tool->Activate(surface.get());
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{box});

    QWidget page;
    page.resize(200, 100);
    // Activating on a different widget clears the selection and moves the tool to that widget, so
    // it no longer follows the old surface.
    tool->Activate(&page);
    EXPECT_EQ(tool->SelectionCount(), 0);
    EXPECT_EQ(tool->parentWidget(), &page);
    EXPECT_EQ(tool->geometry(), QRect(0, 0, 200, 100));
    surface->resize(300, 300);
    EXPECT_EQ(tool->geometry(), QRect(0, 0, 200, 100));

    tool->Deactivate();
    EXPECT_FALSE(tool->Active());
    EXPECT_TRUE(tool->isHidden());
    // Handing the tool back to the surface lets TearDown free it, since page is destroyed before
    // it.
    tool->setParent(surface.get()); // go with the fixture's surface
}

TEST_F(SelectionToolWidgetTest, ClicksSelectOneControlOrClear)
{
    struct Case {
        QPoint at;
        QWidget *pressed;
        QWidget *selected;
    };
    // Without MultiSelect each click replaces the selection: a click on the refused label or on an
    // empty place clears it, and pressing the already selected box changes nothing.
    const Case cases[] = {
        {QPoint(20, 20), edit, edit},
        {QPoint(200, 100), box, box}, // replaces the edit
        {QPoint(200, 100), box, box},
        {QPoint(20, 125), label, nullptr}, // refused: clears
        {QPoint(200, 100), box, box},
        {QPoint(300, 250), nullptr, nullptr}, // an empty place
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x() << "," << c.at.y());
        press(c.at);
        release(c.at);
        EXPECT_EQ(tool->LastControlPressed(), c.pressed);
        EXPECT_EQ(tool->Selection(), c.selected ? QList<QWidget *>{c.selected} : QList<QWidget *>{});
    }
    // 5 changes: edit, box, the cleared selection at the label, box again and the cleared
    // selection at the empty place. The repeated click on the box is not counted.
    EXPECT_EQ(selectionChanges, 5);
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(resized.isEmpty());

    EXPECT_FALSE(tool->AddToSelection(label));
    EXPECT_TRUE(tool->AddToSelection(edit));
    EXPECT_TRUE(tool->IsSelected(edit));
    EXPECT_EQ(tool->Selected(0), edit);
    // An index outside the selection gives nullptr.
    EXPECT_EQ(tool->Selected(1), nullptr);
    tool->ClearSelection();
    EXPECT_EQ(tool->SelectionCount(), 0);
}

TEST_F(SelectionToolWidgetTest, DraggingAControlMovesItSnappedAndReportsOnce)
{
    // The drag moves the box by (13, 6), putting its corner at (173, 86), which snaps to (176,
    // 88). One Change reports the geometry before and after.
    drag(QPoint(200, 100), QPoint(213, 106));
    EXPECT_EQ(box->geometry(), QRect(176, 88, 100, 40));
    ASSERT_EQ(moved.size(), 1);
    EXPECT_EQ(moved[0].control, box);
    EXPECT_EQ(moved[0].before, QRect(160, 80, 100, 40));
    EXPECT_EQ(moved[0].after, QRect(176, 88, 100, 40));
    EXPECT_TRUE(resized.isEmpty());

    // A click, or a wobble shorter than the drag distance, changes nothing.
    moved.clear();
    // Moving by 1 or 2 pixels stays below the drag distance, so the box stays where it is.
    press(QPoint(200, 100));
    dragTo(QPoint(201, 100));
    release(QPoint(201, 100));
    drag(QPoint(200, 100), QPoint(200, 102));
    EXPECT_EQ(box->geometry(), QRect(176, 88, 100, 40));
    EXPECT_TRUE(moved.isEmpty());

    // Escape puts it back and reports nothing.
    press(QPoint(200, 100));
    dragTo(QPoint(260, 160));
    EXPECT_NE(box->geometry(), QRect(176, 88, 100, 40));
    // Escape in the middle of the drag puts the box back where the press found it, and the release
    // after that reports nothing.
    QTest::keyClick(tool, Qt::Key_Escape);
    release(QPoint(260, 160));
    EXPECT_EQ(box->geometry(), QRect(176, 88, 100, 40));
    EXPECT_TRUE(moved.isEmpty());
}

TEST_F(SelectionToolWidgetTest, DraggingAHandleResizesAndReportsOnce)
{
    ASSERT_TRUE(tool->AddToSelection(box));
    // The bottom right handle of (160, 80, 100, 40) sits at (260, 120).
    drag(QPoint(261, 119), QPoint(282, 122));
    EXPECT_EQ(box->geometry(), QRect(160, 80, 120, 40));
    ASSERT_EQ(resized.size(), 1);
    EXPECT_EQ(resized[0].control, box);
    EXPECT_EQ(resized[0].before, QRect(160, 80, 100, 40));
    EXPECT_EQ(resized[0].after, QRect(160, 80, 120, 40));
    EXPECT_TRUE(moved.isEmpty());

    // Not below the control's minimum size.
    resized.clear();
    // The left handle is dragged far past the right edge, so the left edge stops at 280 - 30 =
    // 250, the box's minimum width.
    drag(QPoint(160, 100), QPoint(400, 100));
    EXPECT_EQ(box->geometry(), QRect(250, 80, 30, 40));
    EXPECT_EQ(resized.size(), 1);

    // A fixed height stays: dragging the bottom handle changes nothing.
    resized.clear();
    ASSERT_TRUE(tool->AddToSelection(edit));
    // (56, 40) is the bottom handle of the edit at (16, 16, 80, 24); AddToSelection has made the
    // edit the only selected control.
    drag(QPoint(56, 40), QPoint(56, 80));
    EXPECT_EQ(edit->geometry(), QRect(16, 16, 80, 24));
    EXPECT_TRUE(resized.isEmpty());
}

TEST_F(SelectionToolWidgetTest, DoubleClickAndKeyReleaseReachTheirEvents)
{
    QList<QWidget *> pressedAtDblClick;
    // Records which control the double click pressed: the box, then nullptr for the empty place.
    tool->OnDblClick = [&] { pressedAtDblClick.append(tool->LastControlPressed()); };
    QTest::mouseDClick(tool, Qt::LeftButton, {}, QPoint(200, 100));
    QTest::mouseDClick(tool, Qt::LeftButton, {}, QPoint(350, 250));
    EXPECT_EQ(pressedAtDblClick, (QList<QWidget *>{box, nullptr}));
    EXPECT_TRUE(moved.isEmpty());

    // The designer's Delete: destroys what is selected; the selection follows.
    QList<int> keys;
    // Deleting from the last selected control to the first works while the selection shrinks as
    // each control is destroyed.
    tool->OnKeyUp = [&](int key, Qt::KeyboardModifiers modifiers) {
        keys.append(key);
        EXPECT_EQ(modifiers, Qt::NoModifier);
        if (key == Qt::Key_Delete) {
            for (int i = tool->SelectionCount() - 1; i >= 0; --i)
                delete tool->Selected(i);
        }
    };
    press(QPoint(200, 100));
    release(QPoint(200, 100));
    ASSERT_EQ(tool->LastControlPressed(), box);
    QTest::keyRelease(tool, Qt::Key_A);
    EXPECT_EQ(tool->SelectionCount(), 1);
    selectionChanges = 0;
    QTest::keyRelease(tool, Qt::Key_Delete);
    EXPECT_EQ(keys, (QList<int>{Qt::Key_A, Qt::Key_Delete}));
    EXPECT_EQ(tool->SelectionCount(), 0);
    // Both deletion and the release of the pressed box give one selection change, and the tool
    // forgets the pressed control once it is destroyed.
    EXPECT_EQ(selectionChanges, 1);
    EXPECT_EQ(tool->LastControlPressed(), nullptr); // the pressed box is gone
}

TEST_F(SelectionToolWidgetTest, AControlLeavingTheSurfaceLeavesTheSelection)
{
    ASSERT_TRUE(tool->AddToSelection(edit));
    selectionChanges = 0;
    // Destroying a selected control takes it out of the selection and reports one change.
    delete edit;
    EXPECT_EQ(tool->SelectionCount(), 0);
    EXPECT_EQ(selectionChanges, 1);

    ASSERT_TRUE(tool->AddToSelection(box));
    QWidget elsewhere;
    // Moving a selected control to another parent also takes it out of the selection; the box is
    // then put back for the steps below.
    box->setParent(&elsewhere);
    EXPECT_EQ(tool->SelectionCount(), 0);
    box->setParent(surface.get());

    // The whole surface going tells its owner nothing.
    ASSERT_TRUE(tool->AddToSelection(box));
    selectionChanges = 0;
    // Destroying the surface destroys the tool with it, and no selection change is reported.
    surface.reset();
    EXPECT_EQ(selectionChanges, 0);
}

TEST_F(SelectionToolWidgetTest, PaintsGridDotsOnTheFreeSurfaceAndHandles)
{
    surface->setAutoFillBackground(true);
    surface->setPalette(QPalette(Qt::white));
    ASSERT_TRUE(tool->AddToSelection(box));
    const QImage image = surface->grab().toImage();
    // (304, 200) lies on the grid (both multiples of 8) and gets a grey dot, while the next pixel
    // stays white.
    EXPECT_EQ(image.pixelColor(304, 200), QColor(128, 128, 128));
    EXPECT_EQ(image.pixelColor(305, 200), QColor(Qt::white));
    // The box covers (200, 96), so no dot shows there.
    EXPECT_NE(image.pixelColor(200, 96), QColor(128, 128, 128)); // under the box: no dot
    // The corner handle at (260, 120): lime, the frame blue.
    const QColor handle = image.pixelColor(262, 122);
    EXPECT_GT(handle.green(), 200);
    EXPECT_LT(handle.blue(), 160);
    // (159, 90) is just left of the box's left edge, where the selection frame is drawn.
    EXPECT_EQ(image.pixelColor(159, 90), QColor(Qt::blue));
}

TEST_F(SelectionToolWidgetTest, WithoutMultiSelectNoBandNoKeyboardMoves)
{
    // Without MultiSelect a press on an empty place and a drag make no rubber band and select
    // nothing.
    press(QPoint(300, 250));
    dragTo(QPoint(100, 60));
    EXPECT_TRUE(tool->RubberBand().isEmpty());
    release(QPoint(100, 60));
    EXPECT_EQ(tool->SelectionCount(), 0);

    ASSERT_TRUE(tool->AddToSelection(box));
    // Shift does not add here: the click replaces the box with the edit.
    click(QPoint(20, 20), Qt::ShiftModifier);
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{edit});
    // Both SetSelection and SelectAll keep only one control.
    tool->SetSelection({box, edit});
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{box});
    tool->SelectAll();
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{box});
    // Arrow keys neither move the selection nor report a change.
    QTest::keyClick(tool, Qt::Key_Right);
    EXPECT_EQ(box->geometry(), QRect(160, 80, 100, 40));
    EXPECT_TRUE(moved.isEmpty());
}

// The same surface with a third control, selecting several at once.
class MultiSelectionTest : public SelectionToolWidgetTest
{
protected:
    void SetUp() override
    {
        SelectionToolWidgetTest::SetUp();
        memo = new QWidget(surface.get());
        memo->setGeometry(40, 200, 60, 50);
        memo->setMinimumSize(20, 20);
        // The memo is created after the surface is shown, so it has to be shown explicitly to be
        // visible and hit by clicks.
        memo->show();
        tool->MultiSelect = true;
    }
    void band(const QPoint &from, const QPoint &to, Qt::KeyboardModifiers modifiers = {})
    {
        press(from, modifiers);
        dragTo(from + (to - from) / 2);
        dragTo(to);
        // While the button is held the band is the rect between press and pointer, normalized so
        // that a drag up or left gives the same rect; after the release it is empty.
        EXPECT_EQ(tool->RubberBand(), QRect(from, to).normalized());
        release(to, modifiers);
        EXPECT_TRUE(tool->RubberBand().isEmpty());
    }

    QWidget *memo = nullptr;
};

TEST_F(MultiSelectionTest, ClicksBandsAndCtrlASelect)
{
    using Controls = QList<QWidget *>;
    struct Case {
        const char *what;
        std::function<void()> act;
        Controls expected; // the primary first
    };
    // These cases run in order on one selection, each starting from the one before. Shift adds,
    // Control toggles, clicks on the refused label or an empty place with Shift change nothing,
    // and a plain click on a selected control keeps all of them but makes it the primary.
    const Case cases[] = {
        {"click", [&] { click(QPoint(20, 20)); }, {edit}},
        {"shift-click adds", [&] { click(QPoint(200, 100), Qt::ShiftModifier); }, {edit, box}},
        {"ctrl-click adds", [&] { click(QPoint(50, 210), Qt::ControlModifier); }, {edit, box, memo}},
        {"ctrl-click removes", [&] { click(QPoint(200, 100), Qt::ControlModifier); }, {edit, memo}},
        {"shift-click on a refused label", [&] { click(QPoint(20, 125), Qt::ShiftModifier); }, {edit, memo}},
        {"shift-click on an empty place", [&] { click(QPoint(300, 250), Qt::ShiftModifier); }, {edit, memo}},
        {"click on a selected one keeps all", [&] { click(QPoint(50, 210)); }, {memo, edit}},
        {"click on an unselected one", [&] { click(QPoint(200, 100)); }, {box}},
        {"click on an empty place", [&] { click(QPoint(300, 250)); }, {}},
        // The band touches the box's corner; the label is refused.
        {"band", [&] { band(QPoint(1, 1), QPoint(170, 90)); }, {edit, box}},
        {"shift-band adds", [&] { band(QPoint(300, 190), QPoint(50, 260), Qt::ShiftModifier); }, {edit, box, memo}},
        {"band over nothing", [&] { band(QPoint(110, 150), QPoint(150, 170)); }, {}},
        {"ctrl-a", [&] { QTest::keyClick(tool, Qt::Key_A, Qt::ControlModifier); }, {edit, box, memo}},
        {"ctrl-a keeps the primary",
         [&] {
             click(QPoint(50, 210));
             QTest::keyClick(tool, Qt::Key_A, Qt::ControlModifier);
         },
         {memo, edit, box}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        EXPECT_EQ(tool->Selection(), c.expected);
        EXPECT_EQ(tool->Primary(), c.expected.isEmpty() ? nullptr : c.expected.first());
    }
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(resized.isEmpty());

    // A band tells the change once, at its end.
    tool->ClearSelection();
    selectionChanges = 0;
    press(QPoint(300, 250));
    dragTo(QPoint(100, 60));
    EXPECT_EQ(selectionChanges, 0);
    // Escape calls off the band before the release, so nothing gets selected and no change is
    // reported.
    QTest::keyClick(tool, Qt::Key_Escape); // called off
    release(QPoint(100, 60));
    EXPECT_EQ(tool->SelectionCount(), 0);
    // This band covers y 60 to 250 and x 90 to 300, so it catches the box and the memo, whose
    // right edge reaches 99, but not the edit, whose bottom is at 40. Only the release reports a
    // change.
    band(QPoint(300, 250), QPoint(90, 60));
    EXPECT_EQ(tool->Selection(), (Controls{box, memo}));
    EXPECT_EQ(selectionChanges, 1);

    EXPECT_EQ(tool->SelectableControls(), (Controls{edit, box, memo}));
    // The refused label and the second memo are dropped and the order given is kept, so memo
    // becomes the primary.
    tool->SetSelection({label, memo, box, memo});
    EXPECT_EQ(tool->Selection(), (Controls{memo, box}));
    EXPECT_TRUE(tool->RemoveFromSelection(memo));
    // A second removal finds nothing and returns false; the primary then passes to the box.
    EXPECT_FALSE(tool->RemoveFromSelection(memo));
    EXPECT_EQ(tool->Primary(), box);
}

TEST_F(MultiSelectionTest, DraggingMovesAllThePressedOneSnapping)
{
    edit->move(13, 19); // off the grid
    tool->SetSelection({edit, box});
    // Pressed, the box becomes the primary: it snaps, the edit keeps its offset.
    drag(QPoint(200, 100), QPoint(213, 106));
    EXPECT_EQ(box->geometry(), QRect(176, 88, 100, 40));
    EXPECT_EQ(edit->geometry(), QRect(29, 27, 80, 24));
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(moved[0].control, box);
    EXPECT_EQ(moved[0].before, QRect(160, 80, 100, 40));
    EXPECT_EQ(moved[1].control, edit);
    EXPECT_EQ(moved[1].before, QRect(13, 19, 80, 24));
    EXPECT_EQ(moved[1].after, QRect(29, 27, 80, 24));

    moved.clear();
    // Now the pressed edit is the primary: (29, 27) + (10, 0) = (39, 27) snaps to (40, 24), a move
    // of (11, -3), which takes the box from (176, 88) to (187, 85).
    drag(QPoint(50, 30), QPoint(60, 30));
    EXPECT_EQ(tool->Primary(), edit);
    EXPECT_EQ(edit->geometry(), QRect(40, 24, 80, 24));
    EXPECT_EQ(box->geometry(), QRect(187, 85, 100, 40));
    EXPECT_EQ(moved.size(), 2);
}

TEST_F(MultiSelectionTest, DraggingAHandleResizesAllByTheSnappedDelta)
{
    tool->SetSelection({memo, box});
    // The box's right handle at (260, 100): its edge snaps to 272, 12 further.
    drag(QPoint(260, 100), QPoint(273, 100));
    EXPECT_EQ(box->geometry(), QRect(160, 80, 112, 40));
    EXPECT_EQ(memo->geometry(), QRect(40, 200, 72, 50));
    ASSERT_EQ(resized.size(), 2);
    EXPECT_TRUE(moved.isEmpty());

    // Each stops at its own minimum, its other edge staying.
    resized.clear();
    box->setGeometry(160, 80, 100, 40);
    memo->setGeometry(40, 200, 60, 50);
    // The left edges move by 80: the box stops at 260 - 30 = 230 and the memo at 100 - 20 = 80,
    // each against its own minimum width.
    drag(QPoint(160, 100), QPoint(240, 100));
    EXPECT_EQ(box->geometry(), QRect(230, 80, 30, 40));
    EXPECT_EQ(memo->geometry(), QRect(80, 200, 20, 50));
    EXPECT_EQ(resized.size(), 2);
}

TEST_F(MultiSelectionTest, ArrowsMoveAndResizeTheSelectionOneReportAPress)
{
    edit->move(13, 19); // off the grid, the primary
    tool->SetSelection({edit, box});
    QList<int> ownerKeys;
    // keyClick with modifiers also sends the modifier keys, so those are left out; only the keys
    // the tool passes on are recorded.
    tool->OnKeyDown = [&](int key, Qt::KeyboardModifiers) {
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt)
            ownerKeys.append(key);
        return true;
    };
    enum Report { None, Moved, Resized };
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QRect edit, box;
        Report report;
        int changes;
    };
    const Qt::KeyboardModifiers none;
    // Plain arrows move the primary to the next grid line and the others by the same amount: Right
    // takes the edit from 13 to 16 (+3), Down from 19 to 24 (+5), Left from 16 to 8 (-8). Alt
    // moves by one pixel without snapping. Shift resizes the right or bottom edge the same way:
    // the edit's right edge 88 goes to 96, adding 8 to both widths. The edit's bottom is at 47, so
    // Shift+Down gives +1 and Shift+Up gives -7; only the box changes. Keypad+Right moves like
    // plain Right, 8 to 16. Control+Right is passed to OnKeyDown.
    const Case cases[] = {
        {Qt::Key_Right, none, QRect(16, 19, 80, 24), QRect(163, 80, 100, 40), Moved, 2},
        {Qt::Key_Down, none, QRect(16, 24, 80, 24), QRect(163, 85, 100, 40), Moved, 2},
        {Qt::Key_Left, none, QRect(8, 24, 80, 24), QRect(155, 85, 100, 40), Moved, 2},
        {Qt::Key_Up, Qt::AltModifier, QRect(8, 23, 80, 24), QRect(155, 84, 100, 40), Moved, 2},
        {Qt::Key_Right, Qt::ShiftModifier, QRect(8, 23, 88, 24), QRect(155, 84, 108, 40), Resized, 2},
        {Qt::Key_Left, Qt::ShiftModifier, QRect(8, 23, 80, 24), QRect(155, 84, 100, 40), Resized, 2},
        // The edit's height is fixed; the box goes as far as the edit's bottom would.
        {Qt::Key_Down, Qt::ShiftModifier, QRect(8, 23, 80, 24), QRect(155, 84, 100, 41), Resized, 1},
        {Qt::Key_Up, Qt::ShiftModifier, QRect(8, 23, 80, 24), QRect(155, 84, 100, 34), Resized, 1},
        {Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier, QRect(8, 23, 81, 24), QRect(155, 84, 101, 34), Resized,
         2},
        {Qt::Key_Right, Qt::KeypadModifier, QRect(16, 23, 81, 24), QRect(163, 84, 101, 34), Moved, 2},
        // Not the tool's: the owner's.
        {Qt::Key_Right, Qt::ControlModifier, QRect(16, 23, 81, 24), QRect(163, 84, 101, 34), None, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << QKeySequence(c.key | c.modifiers).toString().toStdString());
        moved.clear();
        resized.clear();
        QTest::keyClick(tool, c.key, c.modifiers);
        EXPECT_EQ(edit->geometry(), c.edit);
        EXPECT_EQ(box->geometry(), c.box);
        // Every change in a case has to land in the list for its report, and each reported after
        // has to match the control's geometry as it now is.
        const QList<TSelectionTool::Change> &report = c.report == Resized ? resized : moved;
        EXPECT_EQ(moved.size() + resized.size(), c.changes);
        EXPECT_EQ(report.size(), c.changes);
        for (const TSelectionTool::Change &change : report)
            EXPECT_EQ(change.after, change.control->geometry());
    }
    EXPECT_EQ(ownerKeys, QList<int>{Qt::Key_Right});

    // Nothing selected: arrows are the owner's too.
    tool->ClearSelection();
    // With nothing selected, even a plain arrow goes to OnKeyDown.
    QTest::keyClick(tool, Qt::Key_Down);
    EXPECT_EQ(ownerKeys, (QList<int>{Qt::Key_Right, Qt::Key_Down}));
}

TEST_F(MultiSelectionTest, TabCyclesThroughTheTabOrderAndKeepsTheFocus)
{
    // Something that would take the focus from the tool.
    auto *other = new QWidget(surface.get());
    other->setGeometry(300, 250, 40, 20);
    other->setFocusPolicy(Qt::StrongFocus);
    other->show();
    // The new control was added above the tool, so the tool is raised again to get the clicks and
    // keys.
    tool->raise();
    tool->TabSequence = [&] { return QList<QWidget *>{box, memo, label, edit}; };
    surface->activateWindow();
    tool->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(surface.get()));
    ASSERT_TRUE(tool->hasFocus());

    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *selected;
    };
    // Tab follows TabSequence and skips the refused label, wrapping from edit to box; Shift+Tab
    // and Backtab step backwards. Each time the tool keeps the focus even though the other control
    // would take it.
    const Case cases[] = {
        {Qt::Key_Tab, {}, box},      {Qt::Key_Tab, {}, memo}, {Qt::Key_Tab, {}, edit}, // the label passed over
        {Qt::Key_Tab, {}, box},      {Qt::Key_Tab, Qt::ShiftModifier, edit},
        {Qt::Key_Backtab, Qt::ShiftModifier, memo},
    };
    for (const Case &c : cases) {
        QTest::keyClick(tool, c.key, c.modifiers);
        EXPECT_EQ(tool->Selection(), QList<QWidget *>{c.selected});
        EXPECT_TRUE(tool->hasFocus());
    }
    // From a selection not in the order, Tab starts at its beginning.
    tool->SetSelection({label, other});
    QTest::keyClick(tool, Qt::Key_Tab);
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{box});
    EXPECT_TRUE(moved.isEmpty());
}

TEST_F(MultiSelectionTest, TabOrderModeShowsBadgesAndReportsClicks)
{
    surface->setAutoFillBackground(true);
    surface->setPalette(QPalette(Qt::white));
    // With the grid hidden, no dots get in the way of the badge pixel checks.
    tool->GridVisible = false;
    tool->SetSelection({memo});
    QList<QWidget *> clicked;
    int left = 0;
    // Only the edit (0) and the box (1) have a place in the tab order; -1 gives the memo no badge.
    tool->TabOrderOf = [&](QWidget *control) { return control == edit ? 0 : control == box ? 1 : -1; };
    tool->TabOrderClicked = [&](QWidget *control) { return clicked.contains(control); };
    tool->OnTabOrderClick = [&](QWidget *control) { clicked.append(control); };
    tool->OnTabOrderModeLeft = [&] { ++left; };
    tool->SetTabOrderMode(true);
    ASSERT_TRUE(tool->TabOrderMode());

    // In tab order mode a click on a control goes to OnTabOrderClick; the refused label and the
    // empty place give nothing. The drag from the edit only counts as a click on it, and Tab and
    // Right are ignored, so no control moves and the selection stays the memo.
    click(QPoint(200, 100));
    click(QPoint(20, 125));  // the refused label
    click(QPoint(300, 250)); // an empty place
    drag(QPoint(30, 30), QPoint(80, 80));
    QTest::keyClick(tool, Qt::Key_Tab);
    QTest::keyClick(tool, Qt::Key_Right);
    EXPECT_EQ(clicked, (QList<QWidget *>{box, edit}));
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{memo});
    EXPECT_EQ(edit->geometry(), QRect(16, 16, 80, 24));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(resized.isEmpty());

    // Badges over the top-left corners: the box's clicked (red), the edit's
    // too, the memo (order -1) none; no handles on the memo.
    clicked = {box};
    const QImage image = surface->grab().toImage();
    const QColor boxBadge = image.pixelColor(162, 86);
    EXPECT_GT(boxBadge.red(), 150);
    EXPECT_LT(boxBadge.blue(), 60);
    const QColor editBadge = image.pixelColor(18, 22);
    EXPECT_GT(editBadge.blue(), 120);
    EXPECT_LT(editBadge.red(), 60);
    EXPECT_EQ(image.pixelColor(42, 204), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(40, 200), QColor(Qt::white)); // no handle

    // Escape leaves tab order mode and calls OnTabOrderModeLeft once; after that a click selects
    // again.
    QTest::keyClick(tool, Qt::Key_Escape);
    EXPECT_FALSE(tool->TabOrderMode());
    EXPECT_EQ(left, 1);
    click(QPoint(200, 100));
    EXPECT_EQ(tool->Selection(), QList<QWidget *>{box});
}

TEST_F(MultiSelectionTest, PaintsThePrimaryFilledAndTheOthersHollow)
{
    surface->setAutoFillBackground(true);
    surface->setPalette(QPalette(Qt::white));
    tool->SetSelection({edit, box});
    const QColor text = tool->palette().color(QPalette::WindowText);
    const QImage image = surface->grab().toImage();
    // The primary's corner handle is filled with the text colour; another selected control's
    // handle is filled with Base and outlined in the text colour, here 3 pixels left of its
    // corner.
    EXPECT_EQ(image.pixelColor(16, 16), text);                               // the edit's corner, filled
    EXPECT_EQ(image.pixelColor(160, 80), tool->palette().color(QPalette::Base)); // the box's, hollow
    EXPECT_EQ(image.pixelColor(157, 80), text);                              // its outline
    // The frame of a selected control that is not the primary is red.
    EXPECT_EQ(image.pixelColor(159, 90), QColor(Qt::red));
}

} // namespace
