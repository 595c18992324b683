/*
 * Checks the layout tools that align, match sizes, distribute, nudge and resize selected controls.
 * They are tested both as free functions over keyed rectangles and through DesignDocument, where
 * each use is one undo step named after the tool. A four-control design gives known rectangles,
 * and with() writes each expected result as changes to the starting list by key. Undo must restore
 * the design exactly, and the clean point set by markSaved must follow the design through undo and
 * redo.
 */
#include "screens/DesignDocument.h"
#include "screens/DesignTools.h"

#include <gtest/gtest.h>

using namespace screens;

namespace {

// Four controls, keys 1 to 4, lying apart.
const std::vector<QRect> Start = {
    QRect(16, 8, 80, 21),
    QRect(120, 40, 100, 21),
    QRect(300, 100, 60, 48),
    QRect(200, 160, 81, 25),
};

// Each key also becomes the control's field id, and the key minus one becomes its tab order.
Design fourControls()
{
    Design d;
    d.title = QStringLiteral("Layout");
    for (const QRect &r : Start) {
        ScreenControl c;
        c.type = Edit;
        c.fieldId = d.nextKey;
        c.left = r.x();
        c.top = r.y();
        c.width = r.width();
        c.height = r.height();
        c.tabOrder = d.nextKey - 1;
        d.controls.push_back({d.nextKey++, c});
    }
    return d;
}

// Rectangles in the design's control order, which is key order for fourControls.
std::vector<QRect> rects(const DesignDocument &document)
{
    std::vector<QRect> out;
    for (const DesignControl &c : document.design().controls)
        out.emplace_back(c.control.left, c.control.top, c.control.width, c.control.height);
    return out;
}

// Replaces entries by key, assuming key k lies at index k - 1, as it does for Start.
std::vector<QRect> with(std::vector<QRect> rects, const std::vector<std::pair<int, QRect>> &changes)
{
    for (const auto &[key, rect] : changes)
        rects[key - 1] = rect;
    return rects;
}

} // namespace

// Control 3 is the reference: the first of the selection, not the first lying.
TEST(DesignToolsTest, EachToolGivesExactRectsAndIsOneStepUndoneExactly)
{
    // The reference rect is 300,100,60,48, with its right edge at 360 and its bottom at 148. Align
    // Right puts key 1 at 360 - 80 = 280, and Align Bottom puts key 4 at 148 - 25 = 123. The
    // centres are 330 and 124, so key 4's 81 px width gives 330 - 40.5, which is taken as 289.
    const QList<int> selection = {3, 1, 2, 4};
    const struct
    {
        LayoutTool tool;
        const char *text;
        std::vector<QRect> expected;
    } cases[] = {
        {LayoutTool::AlignLeft, "Align Left",
         with(Start, {{1, {300, 8, 80, 21}}, {2, {300, 40, 100, 21}}, {4, {300, 160, 81, 25}}})},
        {LayoutTool::AlignRight, "Align Right",
         with(Start, {{1, {280, 8, 80, 21}}, {2, {260, 40, 100, 21}}, {4, {279, 160, 81, 25}}})},
        {LayoutTool::AlignTop, "Align Top",
         with(Start, {{1, {16, 100, 80, 21}}, {2, {120, 100, 100, 21}}, {4, {200, 100, 81, 25}}})},
        {LayoutTool::AlignBottom, "Align Bottom",
         with(Start, {{1, {16, 127, 80, 21}}, {2, {120, 127, 100, 21}}, {4, {200, 123, 81, 25}}})},
        // Half pixels round towards the top left.
        {LayoutTool::AlignHorizontalCentres, "Align Horizontal Centres",
         with(Start, {{1, {290, 8, 80, 21}}, {2, {280, 40, 100, 21}}, {4, {289, 160, 81, 25}}})},
        {LayoutTool::AlignVerticalCentres, "Align Vertical Centres",
         with(Start, {{1, {16, 113, 80, 21}}, {2, {120, 113, 100, 21}}, {4, {200, 111, 81, 25}}})},
        {LayoutTool::SameWidth, "Same Width",
         with(Start, {{1, {16, 8, 60, 21}}, {2, {120, 40, 60, 21}}, {4, {200, 160, 60, 25}}})},
        {LayoutTool::SameHeight, "Same Height",
         with(Start, {{1, {16, 8, 80, 48}}, {2, {120, 40, 100, 48}}, {4, {200, 160, 81, 48}}})},
        {LayoutTool::SameSize, "Same Size",
         with(Start, {{1, {16, 8, 60, 48}}, {2, {120, 40, 60, 48}}, {4, {200, 160, 60, 48}}})},
        // Left to right 1, 2, 4, 3: 23 px free in three gaps of 7, 7 and 9.
        {LayoutTool::DistributeHorizontally, "Distribute Horizontally",
         with(Start, {{2, {103, 40, 100, 21}}, {4, {210, 160, 81, 25}}})},
        // Top to bottom 1, 2, 3, 4: 62 px free in gaps of 20, 20 and 22.
        {LayoutTool::DistributeVertically, "Distribute Vertically",
         with(Start, {{2, {120, 49, 100, 21}}, {3, {300, 90, 60, 48}}})},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        DesignDocument document;
        document.load(fourControls());
        const Design before = document.design();

        document.applyLayoutTool(c.tool, selection);
        ASSERT_EQ(document.undoStack().count(), 1);
        // Each tool's undo text is its display name.
        EXPECT_EQ(document.undoStack().text(0), QString::fromLatin1(c.text));
        EXPECT_EQ(rects(document), c.expected);
        const Design after = document.design();

        document.undoStack().undo();
        EXPECT_EQ(document.design(), before);
        // Undo lands on the loaded state, which load leaves clean.
        EXPECT_FALSE(document.dirty());
        document.undoStack().redo();
        EXPECT_EQ(document.design(), after);

        // Saved here: the clean state stays with this design through undo and redo.
        document.markSaved();
        document.undoStack().undo();
        EXPECT_TRUE(document.dirty());
        document.undoStack().redo();
        EXPECT_FALSE(document.dirty());

        // Done again, nothing changes and nothing is recorded.
        document.applyLayoutTool(c.tool, selection);
        // The count stays at one: a tool that moves nothing pushes no step, even after a save.
        EXPECT_EQ(document.undoStack().count(), 1);
    }
}

TEST(DesignToolsTest, TooFewControlsLeaveTheDesignAlone)
{
    DesignDocument document;
    document.load(fourControls());
    // Align tools need two controls and distribute tools need three, counted from the selection.
    document.applyLayoutTool(LayoutTool::AlignLeft, {2});
    document.applyLayoutTool(LayoutTool::DistributeHorizontally, {1, 2});
    document.applyLayoutTool(LayoutTool::SameSize, {}); // nothing selected
    document.applyLayoutTool(LayoutTool::SameSize, {99, 2}); // an unknown key is not a reference
    EXPECT_EQ(document.undoStack().count(), 0);
    EXPECT_EQ(layoutToolMinimum(LayoutTool::AlignTop), 2);
    EXPECT_EQ(layoutToolMinimum(LayoutTool::DistributeVertically), 3);
    // Eleven tools, the same eleven covered one by one in the first test.
    EXPECT_EQ(layoutTools().size(), 11u);
}

TEST(DesignToolsTest, DistributingTwiceChangesNothingMore)
{
    // 7 controls, 140 px free in six gaps: 23 each and 25 for the last.
    std::vector<KeyedRect> row;
    const int lefts[] = {0, 500, 30, 100, 200, 260, 420};
    for (int i = 0; i < 7; ++i)
        row.push_back({i + 1, QRect(lefts[i], 0, i == 1 ? 40 : 60, 21)});
    // Sorted by left, key 1 at 0 is leftmost and key 2 at 500 has the rightmost edge, 540, so both
    // stay put. The five between get gaps of 23, each step being 60 + 23 = 83, and the last gap,
    // from 475 to 500, is 25.
    const std::vector<KeyedRect> once = applyLayoutTool(LayoutTool::DistributeHorizontally, row);
    // The rects are already evenly spaced, so a second run returns them unchanged.
    EXPECT_EQ(applyLayoutTool(LayoutTool::DistributeHorizontally, once), once);
    std::vector<int> placed;
    for (const auto &[key, r] : once)
        placed.push_back(r.x());
    EXPECT_EQ(placed, (std::vector<int>{0, 500, 83, 166, 249, 332, 415}));
}

TEST(DesignToolsTest, MovesAndResizesByADelta)
{
    const std::vector<KeyedRect> rects = {{1, QRect(16, 8, 80, 21)}, {2, QRect(40, 40, 24, 15)}};
    // Moving shifts only x and y; sizes are kept.
    EXPECT_EQ(movedBy(rects, 8, -1), (std::vector<KeyedRect>{{1, QRect(24, 7, 80, 21)}, {2, QRect(48, 39, 24, 15)}}));
    // Never below 20 x 20; one already smaller does not grow from a shrink.
    EXPECT_EQ(resizedBy(rects, -8, -8, QSize(20, 20)),
              (std::vector<KeyedRect>{{1, QRect(16, 8, 72, 20)}, {2, QRect(40, 40, 20, 15)}}));
    // Growing is not held back: key 2's height goes from 15 to 23.
    EXPECT_EQ(resizedBy(rects, 1, 8, QSize(20, 20)),
              (std::vector<KeyedRect>{{1, QRect(16, 8, 81, 29)}, {2, QRect(40, 40, 25, 23)}}));
}

TEST(DesignToolsTest, NudgingASelectionIsOneStep)
{
    DesignDocument document;
    document.load(fourControls());
    // Each nudge is its own step. Unlike tab order clicks, these are not merged, so two moves of
    // the same selection give two entries.
    document.moveControls({1, 3}, 8, 0);
    document.moveControls({1, 3}, 0, 1);
    document.resizeControls({2}, 0, -8, QSize(20, 20));
    ASSERT_EQ(document.undoStack().count(), 3);
    EXPECT_EQ(rects(document),
              with(Start, {{1, {24, 9, 80, 21}}, {2, {120, 40, 100, 20}}, {3, {308, 101, 60, 48}}}));
    // Undo takes off the resize first and then the downward move, leaving only the move to the
    // right.
    document.undoStack().undo();
    EXPECT_EQ(rects(document), with(Start, {{1, {24, 9, 80, 21}}, {3, {308, 101, 60, 48}}}));
    document.undoStack().undo();
    EXPECT_EQ(rects(document), with(Start, {{1, {24, 8, 80, 21}}, {3, {308, 100, 60, 48}}}));
}
