/*
 * Provides the geometry behind the layout tools and keyboard nudges, working on (key, rectangle)
 * lists. Each function returns a changed copy and leaves its input as it was. Align and same-size
 * tools take the first rectangle as the reference and change every other one; the distribute tools
 * keep the outermost two in place and set equal gaps between the ones between them. Half pixels
 * round down through floorDiv, also for negative coordinates.
 */
#include "screens/DesignTools.h"

#include <algorithm>
#include <numeric>

namespace screens {

namespace {

// Division rounding down, also for negative values (C++ rounds towards zero).
int floorDiv(int a, int b)
{
    const int q = a / b;
    // -7 / 2 gives q = -3 with remainder -1; the signs differ, so the result is -4.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// The left edge that puts a span of `size` on the same centre as `ref` spanning
// `refSize` from `refStart`.
int centred(int refStart, int refSize, int size)
{
    // Reference at x 10 with width 100 and a control 31 wide: (20 + 100 - 31) / 2 = 44.5, rounded
    // down to 44.
    return floorDiv(2 * refStart + refSize - size, 2);
}

// Equal gaps along one axis. `start` and `size` read and write one axis of a
// rectangle.
template <typename Start, typename Size, typename SetStart>
void distribute(std::vector<KeyedRect> &rects, Start start, Size size, SetStart setStart)
{
    const int n = int(rects.size());
    // With two controls there is nothing between the outermost to move.
    if (n < 3)
        return;
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Order by leading edge; equal edges keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return start(rects[a].second) < start(rects[b].second); });
    const QRect &first = rects[order.front()].second;
    const QRect &last = rects[order.back()].second;
    // The space between the outermost two left free by the controls between
    // them, shared into n-1 gaps.
    int free = start(last) - start(first);
    // The last control's own size is not subtracted, because the gaps run up to its leading edge.
    for (int i = 0; i < n - 1; ++i)
        free -= size(rects[order[i]].second);
    // Starts 0, 50, 200 with widths 20, 30, 40: free = 200 - 20 - 30 = 150, gap 75, so the middle
    // moves to 95 and ends where the last begins.
    const int gap = floorDiv(free, n - 1);
    int next = start(first) + size(first) + gap;
    for (int i = 1; i < n - 1; ++i) {
        QRect &r = rects[order[i]].second;
        setStart(r, next);
        next += size(r) + gap;
    }
}

} // namespace

const std::vector<LayoutTool> &layoutTools()
{
    // Built once, on the first call.
    static const std::vector<LayoutTool> tools = {
        LayoutTool::AlignLeft,
        LayoutTool::AlignHorizontalCentres,
        LayoutTool::AlignRight,
        LayoutTool::AlignTop,
        LayoutTool::AlignVerticalCentres,
        LayoutTool::AlignBottom,
        LayoutTool::SameWidth,
        LayoutTool::SameHeight,
        LayoutTool::SameSize,
        LayoutTool::DistributeHorizontally,
        LayoutTool::DistributeVertically,
    };
    return tools;
}

QString layoutToolText(LayoutTool tool)
{
    switch (tool) {
    case LayoutTool::AlignLeft: return QStringLiteral("Align Left");
    case LayoutTool::AlignRight: return QStringLiteral("Align Right");
    case LayoutTool::AlignTop: return QStringLiteral("Align Top");
    case LayoutTool::AlignBottom: return QStringLiteral("Align Bottom");
    case LayoutTool::AlignHorizontalCentres: return QStringLiteral("Align Horizontal Centres");
    case LayoutTool::AlignVerticalCentres: return QStringLiteral("Align Vertical Centres");
    case LayoutTool::SameWidth: return QStringLiteral("Same Width");
    case LayoutTool::SameHeight: return QStringLiteral("Same Height");
    case LayoutTool::SameSize: return QStringLiteral("Same Size");
    case LayoutTool::DistributeHorizontally: return QStringLiteral("Distribute Horizontally");
    case LayoutTool::DistributeVertically: return QStringLiteral("Distribute Vertically");
    }
    // Reached only for a value outside the listed tools.
    return {};
}

int layoutToolMinimum(LayoutTool tool)
{
    return tool == LayoutTool::DistributeHorizontally || tool == LayoutTool::DistributeVertically ? 3 : 2;
}

std::vector<KeyedRect> applyLayoutTool(LayoutTool tool, const std::vector<KeyedRect> &rects)
{
    std::vector<KeyedRect> out = rects;
    // Too few rectangles for the tool come back unchanged.
    if (int(out.size()) < layoutToolMinimum(tool))
        return out;
    if (tool == LayoutTool::DistributeHorizontally) {
        distribute(
            out, [](const QRect &r) { return r.x(); }, [](const QRect &r) { return r.width(); },
            [](QRect &r, int v) { r.moveLeft(v); });
        return out;
    }
    if (tool == LayoutTool::DistributeVertically) {
        distribute(
            out, [](const QRect &r) { return r.y(); }, [](const QRect &r) { return r.height(); },
            [](QRect &r, int v) { r.moveTop(v); });
        return out;
    }
    // Copied before the loop; the loop starts at the second rectangle, so the reference itself
    // never moves.
    const QRect ref = out.front().second;
    for (auto it = out.begin() + 1; it != out.end(); ++it) {
        QRect &r = it->second;
        switch (tool) {
        case LayoutTool::AlignLeft: r.moveLeft(ref.x()); break;
        // Right edges made equal: the control's left edge is the reference's right edge minus its
        // own width.
        case LayoutTool::AlignRight: r.moveLeft(ref.x() + ref.width() - r.width()); break;
        case LayoutTool::AlignTop: r.moveTop(ref.y()); break;
        case LayoutTool::AlignBottom: r.moveTop(ref.y() + ref.height() - r.height()); break;
        case LayoutTool::AlignHorizontalCentres: r.moveLeft(centred(ref.x(), ref.width(), r.width())); break;
        case LayoutTool::AlignVerticalCentres: r.moveTop(centred(ref.y(), ref.height(), r.height())); break;
        case LayoutTool::SameWidth: r.setWidth(ref.width()); break;
        case LayoutTool::SameHeight: r.setHeight(ref.height()); break;
        case LayoutTool::SameSize: r.setSize(ref.size()); break;
        // Handled above; listed so the switch covers every tool.
        case LayoutTool::DistributeHorizontally:
        case LayoutTool::DistributeVertically: break;
        }
    }
    return out;
}

std::vector<KeyedRect> movedBy(const std::vector<KeyedRect> &rects, int dx, int dy)
{
    std::vector<KeyedRect> out = rects;
    for (auto &[key, r] : out)
        r.translate(dx, dy);
    return out;
}

std::vector<KeyedRect> resizedBy(const std::vector<KeyedRect> &rects, int dw, int dh, const QSize &minimum)
{
    std::vector<KeyedRect> out = rects;
    // A control already smaller than the minimum is not made larger by a shrink.
    auto sized = [](int size, int delta, int least) { return std::max(std::min(least, size), size + delta); };
    for (auto &[key, r] : out)
        r.setSize(QSize(sized(r.width(), dw, minimum.width()), sized(r.height(), dh, minimum.height())));
    return out;
}

} // namespace screens
