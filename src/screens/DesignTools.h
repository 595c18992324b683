#pragma once

// The designer's layout tools as plain geometry on the rectangles of the
// selected controls: aligning, sizing and distributing them, and moving or
// resizing them all by the same amount (the keyboard's nudges). The designer
// turns the result into one change of its document; nothing here needs a
// window.

#include <QRect>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace screens {

// A control's key in the design and its rectangle on its surface.
using KeyedRect = std::pair<int, QRect>;

enum class LayoutTool {
    AlignLeft,
    AlignRight,
    AlignTop,
    AlignBottom,
    AlignHorizontalCentres, // one centre line, up and down (a column)
    AlignVerticalCentres,   // one centre line, across (a row)
    SameWidth,
    SameHeight,
    SameSize,
    DistributeHorizontally,
    DistributeVertically,
};

// All tools, in the order a toolbar or menu shows them.
const std::vector<LayoutTool> &layoutTools();

// The user's name for the tool, also the text of its undo step ("Align Left",
// "Distribute Horizontally", ...).
QString layoutToolText(LayoutTool tool);

// How many controls the tool needs to do anything: 2 to align or size
// (one is the reference), 3 to distribute.
int layoutToolMinimum(LayoutTool tool);

// The rectangles after the tool, in the order given. Aligning and sizing
// follow the first rectangle (the primary selection), which keeps its place
// and size. Distributing keeps the two outermost controls where they are and
// makes the gaps between neighbours (in the order of their left or top edges,
// ties in the order given) equal; when the space does not divide evenly the
// last gap takes what is left, so positions never drift. Centres that fall
// between two pixels are rounded towards the top left.
std::vector<KeyedRect> applyLayoutTool(LayoutTool tool, const std::vector<KeyedRect> &rects);

// Every rectangle moved by (dx, dy).
std::vector<KeyedRect> movedBy(const std::vector<KeyedRect> &rects, int dx, int dy);

// Every rectangle's size changed by (dw, dh), never below `minimum` (one
// already smaller keeps its size rather than grow); the top left corner stays.
std::vector<KeyedRect> resizedBy(const std::vector<KeyedRect> &rects, int dw, int dh, const QSize &minimum);

} // namespace screens
