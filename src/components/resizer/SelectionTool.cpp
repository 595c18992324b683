/*
 * A transparent overlay laid over a design surface that lets the user select the surface's child
 * controls, then move, resize, nudge or pick a tab order for them. The free functions in
 * selectiontool do the geometry: grid snapping, resized and moved rectangles, and where the eight
 * handles lie. TSelectionTool keeps the selection as QPointers and watches each selected control
 * through an event filter and its destroyed signal, so the handles follow outside changes. A left
 * press goes through pressAt, becomes Pending, then Move, Resize or Band once the mouse has moved
 * far enough, and finishDrag reports the changed geometries through OnMoved or OnResized. Activate
 * must give it a surface first: without one, canSelect rejects every control and nothing can be
 * selected.
 */
#include "components/resizer/SelectionTool.h"

#include "components/combobox/Colors.h"

#include <QApplication>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygon>
#include <QRadialGradient>
#include <QRegion>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cstdlib>

namespace selectiontool {

namespace {

// Division that rounds towards minus infinity, so that snapping treats
// negative coordinates (a control dragged past the surface's left or top
// edge) like positive ones.
int floorDiv(int value, int divisor)
{
    // C++ division truncates towards zero, so one is taken off when a remainder exists and the
    // signs differ. Example: floorDiv(-7, 4) gives quotient -1, remainder -3, result -2;
    // floorDiv(7, 4) stays 1.
    const int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Each handle moves at most one vertical and one horizontal edge; Top and Bottom move no vertical
// edge, Left and Right no horizontal one.
bool movesLeft(Handle h) { return h == Handle::TopLeft || h == Handle::Left || h == Handle::BottomLeft; }
bool movesRight(Handle h) { return h == Handle::TopRight || h == Handle::Right || h == Handle::BottomRight; }
bool movesTop(Handle h) { return h == Handle::TopLeft || h == Handle::Top || h == Handle::TopRight; }
bool movesBottom(Handle h) { return h == Handle::BottomLeft || h == Handle::Bottom || h == Handle::BottomRight; }

} // namespace

// Rounds to the nearest grid line, halves going up. With grid 8: 11 gives floorDiv(15, 8) * 8 = 8,
// 12 gives 16, 13 gives 16, and -5 gives floorDiv(-1, 8) * 8 = -8. A grid of 0 or 1 leaves the
// value as it is.
int Snap(int value, int grid)
{
    if (grid <= 1)
        return value;
    return floorDiv(value + grid / 2, grid) * grid;
}

// Only the edges that the handle moves are offset and snapped; when the minimum size is broken,
// the moved edge is pushed back and the opposite edge stays. Example: start (10, 10, 50×30), Right
// handle, delta (7, 0), grid 8: right = 60 + 7 = 67, which snaps to 64, so the width is 54.
QRect ResizedRect(const QRect &start, Handle handle, const QPoint &delta, int grid, const QSize &minimum)
{
    // Edges as lines between pixels: right and bottom lie one past the last
    // pixel, so a snapped edge makes a width that is a multiple of the grid.
    int left = start.left();
    int top = start.top();
    int right = left + start.width();
    int bottom = top + start.height();
    // A minimum of zero or less counts as 1, so the result is never empty.
    const int minWidth = qMax(1, minimum.width());
    const int minHeight = qMax(1, minimum.height());
    if (movesLeft(handle)) {
        left = Snap(left + delta.x(), grid);
        if (right - left < minWidth)
            left = right - minWidth;
    } else if (movesRight(handle)) {
        right = Snap(right + delta.x(), grid);
        if (right - left < minWidth)
            right = left + minWidth;
    }
    if (movesTop(handle)) {
        top = Snap(top + delta.y(), grid);
        if (bottom - top < minHeight)
            top = bottom - minHeight;
    } else if (movesBottom(handle)) {
        bottom = Snap(bottom + delta.y(), grid);
        if (bottom - top < minHeight)
            bottom = top + minHeight;
    }
    return QRect(left, top, right - left, bottom - top);
}

// Only the top-left corner snaps and the size is kept. Example: top-left (10, 10), delta (5, 3),
// grid 8: (15, 13) snaps to (16, 16).
QRect MovedRect(const QRect &start, const QPoint &delta, int grid)
{
    const QPoint topLeft = start.topLeft() + delta;
    return QRect(QPoint(Snap(topLeft.x(), grid), Snap(topLeft.y(), grid)), start.size());
}

// Only the sign of `direction` counts, and the result is always strictly past `value`. Zero
// returns the value unchanged.
int NextGridLine(int value, int grid, int direction)
{
    if (direction == 0)
        return value;
    // Without a grid, each step is one pixel.
    if (grid <= 1)
        return value + (direction > 0 ? 1 : -1);
    // Example with grid 8: 16 or 17 forward gives 24. Backward, -floorDiv(-value, grid) is the
    // ceiling of value / grid, so 17 gives (3 - 1) * 8 = 16 and 16 gives (2 - 1) * 8 = 8.
    if (direction > 0)
        return (floorDiv(value, grid) + 1) * grid;
    // The line before: one less than the smallest line not below `value`.
    return (-floorDiv(-value, grid) - 1) * grid;
}

// How far the dragged edges really go once snapped, so that other controls can be changed by the
// same amount. Example: right edge 60, delta x 7, grid 8: the edge snaps to 64, so dx is 4.
QPoint SnappedEdgeDelta(const QRect &start, Handle handle, const QPoint &delta, int grid)
{
    const int left = start.left();
    const int top = start.top();
    const int right = left + start.width();
    const int bottom = top + start.height();
    int dx = 0;
    int dy = 0;
    if (movesLeft(handle))
        dx = Snap(left + delta.x(), grid) - left;
    else if (movesRight(handle))
        dx = Snap(right + delta.x(), grid) - right;
    if (movesTop(handle))
        dy = Snap(top + delta.y(), grid) - top;
    else if (movesBottom(handle))
        dy = Snap(bottom + delta.y(), grid) - bottom;
    return QPoint(dx, dy);
}

// Clockwise from the top left: top left, top, top right, right, bottom right, bottom, bottom left,
// left. Callers read index + 1 as a Handle, so this order must match the enum after None. Right
// and bottom lie one past the last pixel, as in ResizedRect.
QList<QPoint> HandleCentres(const QRect &rect)
{
    const int left = rect.left();
    const int top = rect.top();
    const int right = left + rect.width();
    const int bottom = top + rect.height();
    const int midX = left + rect.width() / 2;
    const int midY = top + rect.height() / 2;
    return {QPoint(left, top),     QPoint(midX, top),  QPoint(right, top), QPoint(right, midY),
            QPoint(right, bottom), QPoint(midX, bottom), QPoint(left, bottom), QPoint(left, midY)};
}

// Distance is the larger of the x and y gaps, so each handle's grab area is a square. Any distance
// up to `radius` counts, a tie keeps the handle found first, and a point near no handle returns
// None.
Handle HandleAt(const QRect &rect, const QPoint &pos, int radius)
{
    // The nearest handle wins, so that the handles of a small control, which
    // overlap, can all still be grabbed.
    const QList<QPoint> centres = HandleCentres(rect);
    Handle found = Handle::None;
    int best = radius + 1;
    for (int i = 0; i < centres.size(); ++i) {
        const int distance = qMax(std::abs(pos.x() - centres[i].x()), std::abs(pos.y() - centres[i].y()));
        if (distance < best) {
            best = distance;
            found = static_cast<Handle>(i + 1);
        }
    }
    return found;
}

} // namespace selectiontool

using namespace selectiontool;

namespace {

// Fixed colours for the grid dots, the frame of one selected control (blue) or of several (red),
// and the single-selection handles.
const QColor gridColor(128, 128, 128);
const QColor singleFrameColor(0, 0, 255);
const QColor severalFrameColor(255, 0, 0);
const QColor handleOutline(0, 128, 0);
const QColor cornerFill(0, 255, 0);
// 0x00FF80 in the blue-green-red order of stored colours: a yellowish green.
const QColor middleFill = colorFromDatabase(0x00FF80);

// Opposite corners share a diagonal cursor and opposite sides share a straight one.
Qt::CursorShape cursorFor(Handle handle)
{
    switch (handle) {
    case Handle::TopLeft:
    case Handle::BottomRight:
        return Qt::SizeFDiagCursor;
    case Handle::TopRight:
    case Handle::BottomLeft:
        return Qt::SizeBDiagCursor;
    case Handle::Top:
    case Handle::Bottom:
        return Qt::SizeVerCursor;
    case Handle::Left:
    case Handle::Right:
        return Qt::SizeHorCursor;
    case Handle::None:
        break;
    }
    return Qt::ArrowCursor;
}

bool isCorner(Handle handle)
{
    return handle == Handle::TopLeft || handle == Handle::TopRight || handle == Handle::BottomRight ||
           handle == Handle::BottomLeft;
}

// Keeps `rect` within `maximum`, the edge opposite the dragged one staying.
QRect limited(QRect rect, Handle handle, const QSize &maximum)
{
    // QRect::right() is the last pixel, hence the + 1. Example: left 10, width 120, maximum 100, a
    // left-side handle: right() is 129, the new left is 129 + 1 - 100 = 30, and the width is 100.
    // Other handles keep the left edge and cut the width.
    if (rect.width() > maximum.width()) {
        if (handle == Handle::TopLeft || handle == Handle::Left || handle == Handle::BottomLeft)
            rect.setLeft(rect.right() + 1 - maximum.width());
        else
            rect.setWidth(maximum.width());
    }
    if (rect.height() > maximum.height()) {
        if (handle == Handle::TopLeft || handle == Handle::Top || handle == Handle::TopRight)
            rect.setTop(rect.bottom() + 1 - maximum.height());
        else
            rect.setHeight(maximum.height());
    }
    return rect;
}

// `round` is used for the middle handles and square for the corners.
void paintHandle(QPainter &painter, const QPoint &centre, int size, bool round, const QColor &fill,
                 const QColor &outline)
{
    // Centred on `centre` to the fraction of a pixel, so that the round handle is antialiased
    // symmetrically.
    const QRectF box(centre.x() - size / 2.0, centre.y() - size / 2.0, size, size);
    // Lit from the top left, like a raised button.
    QBrush brush;
    if (round) {
        // The radial gradient's focal point sits a third of the way in from the top left, which is
        // where the light spot shows.
        QRadialGradient gradient(box.center(), size / 2.0, box.topLeft() + QPointF(size / 3.0, size / 3.0));
        gradient.setColorAt(0, fill.lighter(170));
        gradient.setColorAt(1, fill);
        brush = QBrush(gradient);
    } else {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        gradient.setColorAt(0, fill.lighter(170));
        gradient.setColorAt(1, fill);
        brush = QBrush(gradient);
    }
    painter.setBrush(brush);
    painter.setPen(QPen(outline, 1));
    if (round) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        // Pulled in by half a pixel so that the 1-pixel pen stays inside the box.
        painter.drawEllipse(box.adjusted(0.5, 0.5, -0.5, -0.5));
    } else {
        // Crisp edges: a square's outline on whole pixels, `size` of them.
        painter.setRenderHint(QPainter::Antialiasing, false);
        // A non-antialiased 1-pixel outline of a QRect covers width + 1 pixels, hence size - 1.
        // For size 9 the square spans centre - 4 to centre + 4.
        painter.drawRect(QRect(centre.x() - size / 2, centre.y() - size / 2, size - 1, size - 1));
    }
}

// The tab-order badges: the order still as it was, and the controls already
// clicked in the order being set.
const QColor badgeFill(0, 0, 160);
const QColor badgeClickedFill(192, 0, 0);

// Sorts controls by top, then by left; ties keep their order.
void sortInReadingOrder(QList<QWidget *> &controls)
{
    // Controls with the same position keep the surface's child order.
    std::stable_sort(controls.begin(), controls.end(), [](const QWidget *a, const QWidget *b) {
        const QPoint pa = a->pos();
        const QPoint pb = b->pos();
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
}

bool isArrow(int key)
{
    return key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
}

bool isTab(const QKeyEvent *event)
{
    return (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

// The modifiers that choose what an arrow does; the keypad's flag (which
// some platforms set on every arrow) does not count.
Qt::KeyboardModifiers arrowModifiers(const QKeyEvent *event)
{
    return event->modifiers() & ~Qt::KeypadModifier;
}

// An arrow alone, or with Shift, Alt or both. Shift makes it resize and Alt turns snapping off
// (see keyPressEvent); Ctrl or Meta with an arrow is not a nudge.
bool isNudge(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = arrowModifiers(event);
    return isArrow(event->key()) && (modifiers & ~(Qt::ShiftModifier | Qt::AltModifier)) == Qt::NoModifier;
}

} // namespace

// Hidden until Activate. Strong focus lets the keys reach the tool, and mouse tracking updates the
// cursor while no button is held.
TSelectionTool::TSelectionTool(QWidget *parent)
    : QWidget(parent)
{
    // Transparent: only the grid and the handles are painted, the surface
    // and its controls show through.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    hide();
}

// The destroyed connections are cut here, so a control dying later cannot call dropLostControls on
// a tool that no longer exists.
TSelectionTool::~TSelectionTool()
{
    // No events while going: the owner may be half destroyed already.
    OnSelectionChanged = nullptr;
    for (const QPointer<QWidget> &control : std::as_const(m_selection)) {
        if (control) {
            control->removeEventFilter(this);
            disconnect(control, nullptr, this, nullptr);
        }
    }
    if (m_surface)
        m_surface->removeEventFilter(this);
}

// A null surface is ignored, and activating the surface that is already active does nothing.
// Activating a hidden tool on the same surface shows it again.
void TSelectionTool::Activate(QWidget *surface)
{
    if (!surface)
        return;
    if (surface == m_surface && Active())
        return;
    // When the surface changes, the old selection is cleared first, which takes the filters off
    // its controls; then the old surface's filter goes.
    if (m_surface && m_surface != surface) {
        Deactivate();
        m_surface->removeEventFilter(this);
    }
    m_surface = surface;
    // The tool must be a child of the surface: ControlAt and the painting take the tool's
    // coordinates to be the surface's.
    if (parentWidget() != surface)
        setParent(surface);
    // The tool is raised above every control so that it gets the mouse, and it takes focus so that
    // it gets the keys.
    surface->installEventFilter(this);
    followSurface();
    raise();
    show();
    setFocus(Qt::OtherFocusReason);
}

// The surface and its filter stay; Active() is false only because the tool is hidden. A drag in
// progress is dropped without putting its controls back and without sending OnMoved or OnResized.
void TSelectionTool::Deactivate()
{
    m_drag = Drag::None;
    m_dragStart.clear();
    m_bandPressed = false;
    m_bandBase.clear();
    ClearSelection();
    hide();
}

// isHidden rather than isVisible, so a tool shown on a surface that is not on screen yet still
// counts as active.
bool TSelectionTool::Active() const
{
    return m_surface && !isHidden();
}

// The geometry of the surface's own rect starts at (0, 0), so the tool covers the whole surface;
// this runs on activation and on each resize of the surface.
void TSelectionTool::followSurface()
{
    if (m_surface)
        setGeometry(m_surface->rect());
}

void TSelectionTool::ClearSelection()
{
    setSelectionList({});
}

// Only direct children of the surface can be selected, and never the tool itself. OnCanSelect may
// veto one by clearing `accept`, which starts out true.
bool TSelectionTool::canSelect(QWidget *control) const
{
    if (!control || control == this || !m_surface || control->parentWidget() != m_surface)
        return false;
    bool accept = true;
    if (OnCanSelect)
        OnCanSelect(control, accept);
    return accept;
}

// A control that is already selected returns true without a change or a notification. Without
// MultiSelect, the new control replaces the selection.
bool TSelectionTool::AddToSelection(QWidget *control)
{
    if (IsSelected(control))
        return true;
    if (!canSelect(control))
        return false;
    QList<QWidget *> controls = MultiSelect ? Selection() : QList<QWidget *>();
    controls.append(control);
    setSelectionList(controls);
    return true;
}

// Returns false for a null control or one that is not selected, without notifying.
bool TSelectionTool::RemoveFromSelection(QWidget *control)
{
    QList<QWidget *> controls = Selection();
    if (!control || !controls.removeOne(control))
        return false;
    setSelectionList(controls);
    return true;
}

// Duplicates and rejected controls are skipped. Without MultiSelect, only the first acceptable
// control is kept.
void TSelectionTool::SetSelection(const QList<QWidget *> &controls)
{
    QList<QWidget *> chosen;
    for (QWidget *control : controls) {
        if (!chosen.contains(control) && canSelect(control)) {
            chosen.append(control);
            if (!MultiSelect)
                break;
        }
    }
    setSelectionList(chosen);
}

// The current selection stays in front, so the first control is still the same; the rest are added
// in reading order.
void TSelectionTool::SelectAll()
{
    if (!MultiSelect)
        return;
    QList<QWidget *> controls = Selection();
    for (QWidget *control : SelectableControls()) {
        if (!controls.contains(control))
            controls.append(control);
    }
    setSelectionList(controls);
}

// Visible widget children that are not windows and pass canSelect, sorted by top, then left.
QList<QWidget *> TSelectionTool::SelectableControls() const
{
    QList<QWidget *> controls;
    if (!m_surface)
        return controls;
    for (QObject *child : m_surface->children()) {
        auto *control = qobject_cast<QWidget *>(child);
        if (control && !control->isWindow() && !control->isHidden() && canSelect(control))
            controls.append(control);
    }
    sortInReadingOrder(controls);
    return controls;
}

// Every change of the selection passes through here. The order is part of the selection: putting
// the same controls in another order still counts as a change, which pressAt relies on to make a
// control the first.
void TSelectionTool::setSelectionList(const QList<QWidget *> &controls)
{
    const QList<QWidget *> old = Selection();
    // Compared with the live list, so dead pointers do not make equal lists look different, and an
    // unchanged selection sends no notification.
    if (old == controls)
        return;
    // Only the controls that leave lose the filter and connection, and only the new ones get them,
    // so each selected control is watched exactly once.
    for (QWidget *control : old) {
        if (!controls.contains(control)) {
            control->removeEventFilter(this);
            disconnect(control, nullptr, this, nullptr);
        }
    }
    // Rebuilt from `controls` itself, so the order given is the order kept.
    m_selection.clear();
    for (QWidget *control : controls) {
        if (!old.contains(control)) {
            // Watched so that the handles follow changes made elsewhere
            // (undo, a properties dialog) and a destroyed control leaves.
            control->installEventFilter(this);
            // The connection is made with `this` as context, so it ends when the tool goes; the
            // destructor and the loop above also cut it when the control is released.
            connect(control, &QObject::destroyed, this, [this](QObject *gone) { dropLostControls(gone); });
        }
        m_selection.append(control);
    }
    update();
    if (OnSelectionChanged)
        OnSelectionChanged();
}

// Reached from a control's destroyed signal with that control, and from its ParentChange with no
// argument. Entries fall into three groups: dead or dying ones are dropped, ones whose parent is
// no longer the surface are released, and the rest are kept in order.
void TSelectionTool::dropLostControls(QObject *gone)
{
    // `gone` is on its way out (its QPointers may still hold it): only the
    // pointer is compared, nothing of it is called.
    QList<QWidget *> kept;
    QList<QWidget *> left;
    bool lost = false;
    // A dying control needs no disconnect: its connections go with it.
    for (const QPointer<QWidget> &control : std::as_const(m_selection)) {
        if (!control || control.data() == gone)
            lost = true;
        else if (control->parentWidget() != m_surface)
            left.append(control);
        else
            kept.append(control);
    }
    // Nothing lost and nothing reparented: the selection stays and nothing is sent.
    if (!lost && left.isEmpty())
        return;
    for (QWidget *control : std::as_const(left)) {
        control->removeEventFilter(this);
        disconnect(control, nullptr, this, nullptr);
    }
    m_selection.clear();
    for (QWidget *control : std::as_const(kept))
        m_selection.append(control);
    // Drag and band records of the lost control go too, so that finishDrag and finishBand never
    // report or touch it.
    m_dragStart.removeIf([gone](const Change &change) { return !change.control || change.control.data() == gone; });
    m_bandBase.removeIf([gone](const QPointer<QWidget> &control) { return !control || control.data() == gone; });
    update();
    // A surface that deletes its children has already taken the dying one
    // off its list: the whole design is going, and its owner with it, so it
    // is not told.
    const bool surfaceGoing = gone && m_surface && !m_surface->children().contains(gone);
    if (OnSelectionChanged && !surfaceGoing)
        OnSelectionChanged();
}

// Counts only the controls still alive, matching Selection() and Selected().
int TSelectionTool::SelectionCount() const
{
    int count = 0;
    for (const QPointer<QWidget> &control : m_selection) {
        if (control)
            ++count;
    }
    return count;
}

QWidget *TSelectionTool::Selected(int index) const
{
    // Walked rather than copied: owners ask for every index in turn.
    if (index < 0)
        return nullptr;
    // Dead entries are skipped without using up an index. Example: for [A, dead, B], Selected(1)
    // passes A (1 becomes 0), skips the dead entry, and returns B.
    for (const QPointer<QWidget> &control : m_selection) {
        if (control && index-- == 0)
            return control;
    }
    return nullptr;
}

// A snapshot of the live controls, in order. The first is the reference that the others follow
// when moving, resizing and nudging, and it is painted as the primary.
QList<QWidget *> TSelectionTool::Selection() const
{
    QList<QWidget *> controls;
    controls.reserve(m_selection.size());
    for (const QPointer<QWidget> &control : m_selection) {
        if (control)
            controls.append(control);
    }
    return controls;
}

// Compared by pointer only. A dead entry holds null and so never matches a control that is not
// null.
bool TSelectionTool::IsSelected(const QWidget *control) const
{
    if (!control)
        return false;
    for (const QPointer<QWidget> &selected : m_selection) {
        if (selected.data() == control)
            return true;
    }
    return false;
}

// Empty unless a band drag is under way (a pending band shows nothing). Normalised, so dragging up
// or left still gives a positive size.
QRect TSelectionTool::RubberBand() const
{
    return m_drag == Drag::Band ? QRect(m_pressPos, m_bandEnd).normalized() : QRect();
}

// `pos` is in the surface's coordinates, which equal the tool's.
QWidget *TSelectionTool::ControlAt(const QPoint &pos) const
{
    if (!m_surface)
        return nullptr;
    const QObjectList &children = m_surface->children();
    // Later children paint above earlier ones, so walking backwards finds the topmost control
    // first. Whether it can be selected is left to the callers.
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        auto *control = qobject_cast<QWidget *>(*it);
        if (control && control != this && !control->isWindow() && !control->isHidden() &&
            control->geometry().contains(pos))
            return control;
    }
    return nullptr;
}

// The corners of a single selected control are 9 pixels; every other handle is 7.
int TSelectionTool::handleSize(bool corner) const
{
    return corner && SelectionCount() == 1 ? 9 : 7;
}

Handle TSelectionTool::selectedHandleAt(const QPoint &pos, QWidget **control) const
{
    if (m_tabOrderMode)
        return Handle::None;
    // The grab radius is half the corner size plus one: 5 for a single control and 4 for several.
    const int radius = handleSize(true) / 2 + 1;
    const QList<QWidget *> controls = Selection();
    // The topmost first, as they are painted last.
    for (auto it = controls.crbegin(); it != controls.crend(); ++it) {
        const Handle handle = HandleAt((*it)->geometry(), pos, radius);
        if (handle != Handle::None) {
            if (control)
                *control = *it;
            return handle;
        }
    }
    return Handle::None;
}

// Applies the press to the selection and says whether it may start a drag: Selection for a move or
// resize, Band for a rubber band, Nothing for neither. m_lastPressed records the control hit, or
// the owner of the handle hit.
TSelectionTool::Press TSelectionTool::pressAt(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    m_handle = Handle::None;
    // In tab-order mode a click only reports the control to OnTabOrderClick and never starts a
    // drag.
    if (m_tabOrderMode) {
        QWidget *control = ControlAt(pos);
        m_lastPressed = control;
        if (control && canSelect(control) && OnTabOrderClick)
            OnTabOrderClick(control);
        return Press::Nothing;
    }
    // Shift or Ctrl toggles, but only with MultiSelect; otherwise they are ignored.
    const bool toggling = MultiSelect && (modifiers & (Qt::ShiftModifier | Qt::ControlModifier));
    // A handle counts as part of its control, though it sticks out of it.
    QWidget *owner = nullptr;
    const Handle handle = selectedHandleAt(pos, &owner);
    // With Shift or Ctrl held, handles are passed over, so a click toggles the control underneath.
    if (handle != Handle::None && !toggling) {
        m_lastPressed = owner;
        m_handle = handle;
        return Press::Selection;
    }
    QWidget *control = ControlAt(pos);
    m_lastPressed = control;
    // Pressing a selected control without toggling keeps the selection but moves that control to
    // the front, so a move drag snaps it.
    if (control && IsSelected(control)) {
        if (toggling) {
            RemoveFromSelection(control);
            return Press::Nothing;
        }
        // The control pressed becomes the reference of the selection.
        QList<QWidget *> controls = Selection();
        controls.removeOne(control);
        controls.prepend(control);
        setSelectionList(controls);
        return Press::Selection;
    }
    // An unselected control is added when toggling, or else replaces the selection.
    if (control && canSelect(control)) {
        QList<QWidget *> controls = toggling ? Selection() : QList<QWidget *>();
        controls.append(control);
        setSelectionList(controls);
        return Press::Selection;
    }
    // On empty space or an unselectable control, the selection is cleared unless toggling. A band
    // can start only with MultiSelect, and when toggling it adds to the kept selection.
    if (!toggling)
        ClearSelection();
    return MultiSelect ? Press::Band : Press::Nothing;
}

void TSelectionTool::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Other buttons record what lies under the mouse and go to the base class. They leave the drag
    // state alone.
    if (event->button() != Qt::LeftButton) {
        if (m_drag == Drag::None)
            m_lastPressed = ControlAt(pos);
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    // A second left press during a drag is ignored.
    if (m_drag != Drag::None)
        return;
    const Press press = pressAt(pos, event->modifiers());
    if (press == Press::Nothing)
        return;
    m_drag = Drag::Pending;
    m_pressPos = pos;
    m_dragStart.clear();
    // A band keeps the selection as it stood after the press as its base; when not toggling,
    // pressAt has already cleared it, so the base is empty.
    m_bandPressed = press == Press::Band;
    m_bandBase.clear();
    if (m_bandPressed) {
        m_bandEnd = pos;
        for (QWidget *control : Selection())
            m_bandBase.append(control);
    } else {
        // `before` and `after` both start as the current geometry. Every later step of the drag
        // works from `before`.
        for (QWidget *control : Selection())
            m_dragStart.append({control, control->geometry(), control->geometry()});
    }
    updateCursor(pos);
}

// A release that went to another widget is caught here: a move with the left button up ends the
// drag as if it had been released.
void TSelectionTool::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (m_drag != Drag::None && !(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a dialog opened meanwhile).
        finishDrag();
    }
    if (m_drag == Drag::None) {
        updateCursor(pos);
        return;
    }
    // The press becomes a drag only after the platform's drag distance, so a plain click never
    // moves a control.
    if (m_drag == Drag::Pending) {
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        // A handle under the press means a resize; anything else selected means a move.
        if (m_bandPressed)
            m_drag = Drag::Band;
        else
            m_drag = m_handle != Handle::None ? Drag::Resize : Drag::Move;
    }
    dragTo(pos);
}

// Each step works from the geometries at the press plus the whole offset since then, so snapping
// errors never add up over many mouse moves.
void TSelectionTool::dragTo(const QPoint &pos)
{
    if (m_drag == Drag::Band) {
        // Only the band's old and new places need painting again.
        const QRect old = RubberBand();
        m_bandEnd = pos;
        update(old.united(RubberBand()).adjusted(-2, -2, 2, 2));
        return;
    }
    if (m_dragStart.isEmpty())
        return;
    // A resize or move also needs m_dragStart, which is empty when nothing was selected at the
    // press.
    const QPoint delta = pos - m_pressPos;
    const int grid = GridSize;
    if (m_drag == Drag::Move) {
        // The first control snaps, the others keep their places beside it.
        const Change &first = m_dragStart.first();
        // Example: first control at (10, 10), delta (5, 3), grid 8: it snaps to (16, 16), so every
        // control shifts by (6, 6).
        const QPoint shift = MovedRect(first.before, delta, grid).topLeft() - first.before.topLeft();
        for (const Change &change : std::as_const(m_dragStart)) {
            if (change.control)
                change.control->setGeometry(change.before.translated(shift));
        }
    } else if (m_drag == Drag::Resize) {
        // The control whose handle is dragged snaps; the others change by as
        // much, each within its own limits.
        QRect reference = m_dragStart.first().before;
        // The reference is the control whose handle was pressed, or the first control when that
        // one is gone.
        for (const Change &change : std::as_const(m_dragStart)) {
            if (change.control && change.control == m_lastPressed)
                reference = change.before;
        }
        // Example: reference right edge 60, delta x 7, grid 8: edgeDelta is 4, so another control
        // with its right edge at 45 goes to 49, off the grid.
        const QPoint edgeDelta = SnappedEdgeDelta(reference, m_handle, delta, grid);
        for (const Change &change : std::as_const(m_dragStart)) {
            if (!change.control)
                continue;
            // Not below the control's own minimum, and never so small that
            // it could no longer be grabbed: one grid step at least. A fixed
            // height (minimum = maximum) so stays as it is.
            const int least = qMax(1, grid);
            const QSize minimum = change.control->minimumSize().expandedTo(QSize(least, least));
            // Grid 1: the offset is already snapped, and only the reference is meant to land on a
            // grid line.
            const QRect rect = ResizedRect(change.before, m_handle, edgeDelta, 1, minimum);
            change.control->setGeometry(limited(rect, m_handle, change.control->maximumSize()));
        }
    }
    update();
}

// Ends a band: the base controls, still alive, come first, then every selectable control the band
// touches (any overlap, not only full containment), in reading order.
void TSelectionTool::finishBand()
{
    const QRect band = RubberBand();
    m_drag = Drag::None;
    m_bandPressed = false;
    QList<QWidget *> controls;
    // Base entries can die during the drag; only live ones are kept.
    for (const QPointer<QWidget> &control : std::as_const(m_bandBase)) {
        if (control)
            controls.append(control);
    }
    m_bandBase.clear();
    for (QWidget *control : SelectableControls()) {
        if (control->geometry().intersects(band) && !controls.contains(control))
            controls.append(control);
    }
    setSelectionList(controls);
    update();
}

// Ends a move or resize. A Pending press ends here too; it moved nothing, so it sends nothing.
void TSelectionTool::finishDrag()
{
    if (m_drag == Drag::Band) {
        finishBand();
        return;
    }
    const Drag drag = m_drag;
    m_drag = Drag::None;
    m_bandPressed = false;
    m_bandBase.clear();
    QList<Change> changes;
    // Only controls whose geometry differs from the start are reported, with `before` as at the
    // press and `after` as now.
    for (const Change &change : std::as_const(m_dragStart)) {
        if (change.control && change.control->geometry() != change.before)
            changes.append({change.control, change.before, change.control->geometry()});
    }
    m_dragStart.clear();
    // Nothing changed, for example a drag that came back to its starting place: no callback.
    if (changes.isEmpty())
        return;
    if (drag == Drag::Move && OnMoved)
        OnMoved(changes);
    else if (drag == Drag::Resize && OnResized)
        OnResized(changes);
}

// Puts every control back where the press found it, and sends neither OnMoved nor OnResized.
void TSelectionTool::cancelDrag()
{
    for (const Change &change : std::as_const(m_dragStart)) {
        if (change.control)
            change.control->setGeometry(change.before);
    }
    m_drag = Drag::None;
    m_dragStart.clear();
    m_bandPressed = false;
    m_bandBase.clear();
    update();
}

void TSelectionTool::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    finishDrag();
    updateCursor(event->position().toPoint());
}

// Qt sends this event in place of the second press, so the click still goes through pressAt.
void TSelectionTool::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    // No drag starts from a double click: its handler usually opens a
    // dialog, which takes the release.
    if (m_drag != Drag::None)
        cancelDrag();
    // In the tab-order mode the second click of a double click is one more
    // click in the order being set.
    pressAt(event->position().toPoint(), event->modifiers());
    if (OnDblClick && !m_tabOrderMode)
        OnDblClick();
}

// The cursor stays fixed during a real drag, but a Pending press still updates it.
void TSelectionTool::updateCursor(const QPoint &pos)
{
    if (m_drag == Drag::Move || m_drag == Drag::Resize || m_drag == Drag::Band)
        return;
    // A pointing hand over controls that can take a place in the tab order; otherwise the default
    // cursor.
    if (m_tabOrderMode) {
        QWidget *control = ControlAt(pos);
        if (control && canSelect(control))
            setCursor(Qt::PointingHandCursor);
        else
            unsetCursor();
        return;
    }
    // A resize cursor over a handle, a move cursor over a selected control, and the default cursor
    // elsewhere.
    const Handle handle = selectedHandleAt(pos, nullptr);
    if (handle != Handle::None)
        setCursor(cursorFor(handle));
    else if (QWidget *control = ControlAt(pos); control && IsSelected(control))
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
}

// Setting the mode it already has does nothing. A drag in progress is cancelled, so its controls
// go back before the handles give way to the badges.
void TSelectionTool::SetTabOrderMode(bool on)
{
    if (on == m_tabOrderMode)
        return;
    if (m_drag != Drag::None)
        cancelDrag();
    m_tabOrderMode = on;
    unsetCursor();
    update();
}

// Decides for both the shortcut check and the key press which keys the tool keeps for itself.
// Without an active tool, it keeps none.
bool TSelectionTool::takesKey(const QKeyEvent *event) const
{
    if (!Active())
        return false;
    // In tab-order mode only Escape and Tab are kept, whatever MultiSelect is.
    if (m_tabOrderMode)
        return event->key() == Qt::Key_Escape || isTab(event);
    // Escape is kept only during a real drag, not while a press is still Pending.
    if (event->key() == Qt::Key_Escape)
        return m_drag == Drag::Move || m_drag == Drag::Resize || m_drag == Drag::Band;
    // Without MultiSelect, Tab, select-all and the arrows are left to the owner.
    if (!MultiSelect)
        return false;
    if (isTab(event) || event->matches(QKeySequence::SelectAll))
        return true;
    // Arrows with nothing selected are left to the owner (to scroll, say).
    return isNudge(event) && SelectionCount() > 0;
}

// Accepting a ShortcutOverride stops the window's shortcut and lets the KeyPress follow. The
// KeyPress is handled here because QWidget::event would otherwise use Tab to move the focus.
bool TSelectionTool::event(QEvent *event)
{
    // Every other event, and any key not taken, goes to the base class.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (takesKey(key)) {
            // Before the focus chain (Tab) and any shortcut of the window
            // (arrows, Ctrl+A) can take it.
            if (event->type() == QEvent::KeyPress)
                keyPressEvent(key);
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

// Keys taken are handled here; the rest go to OnKeyDown, which returns true when it has used one,
// and otherwise to the base class.
void TSelectionTool::keyPressEvent(QKeyEvent *event)
{
    if (takesKey(event)) {
        event->accept();
        // Escape leaves tab-order mode and tells the owner; outside that mode it cancels the drag.
        if (event->key() == Qt::Key_Escape) {
            if (m_tabOrderMode) {
                SetTabOrderMode(false);
                if (OnTabOrderModeLeft)
                    OnTabOrderModeLeft();
            } else {
                cancelDrag();
            }
        } else if (m_tabOrderMode || m_drag != Drag::None) {
            // Tab stays in the tool; nothing moves under a dragging mouse.
        } else if (isTab(event)) {
            const bool back = event->key() == Qt::Key_Backtab || (event->modifiers() & Qt::ShiftModifier);
            cycleTab(!back);
        } else if (event->matches(QKeySequence::SelectAll)) {
            SelectAll();
        } else {
            // Shift makes the arrow resize and Alt turns snapping off, so Alt+arrow moves by one
            // pixel.
            const Qt::KeyboardModifiers modifiers = arrowModifiers(event);
            nudge(event->key(), modifiers & Qt::ShiftModifier, !(modifiers & Qt::AltModifier));
        }
        return;
    }
    if (OnKeyDown && OnKeyDown(event->key(), event->modifiers())) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Moves or resizes the selection by one step. The first control's edge goes to the next grid line
// and every other control goes by the same amount. Every changed control is reported in one
// OnMoved or OnResized call.
void TSelectionTool::nudge(int key, bool resize, bool snap)
{
    const QList<QWidget *> controls = Selection();
    if (controls.isEmpty())
        return;
    // A grid of 0 or 1 makes NextGridLine step one pixel.
    const int grid = snap ? GridSize : 1;
    const int dx = key == Qt::Key_Right ? 1 : key == Qt::Key_Left ? -1 : 0;
    const int dy = key == Qt::Key_Down ? 1 : key == Qt::Key_Up ? -1 : 0;
    // The primary reaches the next grid line, the others go as far.
    const QRect reference = controls.first()->geometry();
    QList<Change> changes;
    // Example with grid 8 and the first control at x 10: Right moves everything by 6 (to 16), Left
    // by -2 (to 8).
    for (QWidget *control : controls) {
        const QRect before = control->geometry();
        QRect after;
        if (resize) {
            const int right = reference.x() + reference.width();
            const int bottom = reference.y() + reference.height();
            // Resizing moves only the right or bottom edge. Example: right edge 60, grid 8: Right
            // gives NextGridLine(60, 8, 1) = 64, so +4; Left gives 56, so -4. The other axis has
            // direction 0 and gives 0.
            const QPoint delta(NextGridLine(right, grid, dx) - right, NextGridLine(bottom, grid, dy) - bottom);
            // Uses GridSize even when Alt turns snapping off, so shrinking stops at one grid step.
            const int least = qMax(1, GridSize);
            const QSize minimum = control->minimumSize().expandedTo(QSize(least, least));
            // Left and Right move the right edge; Up and Down move the bottom one.
            const Handle edge = dx != 0 ? Handle::Right : Handle::Bottom;
            after = limited(ResizedRect(before, edge, delta, 1, minimum), edge, control->maximumSize());
            // Shrinking a control that is already smaller than its minimum
            // (a fixed height, say) leaves it be rather than growing it.
            if ((dx < 0 && after.width() > before.width()) || (dy < 0 && after.height() > before.height()))
                after = before;
        } else {
            // The first control lands on the grid line; the others keep their offsets from it.
            const QPoint delta(NextGridLine(reference.x(), grid, dx) - reference.x(),
                               NextGridLine(reference.y(), grid, dy) - reference.y());
            after = before.translated(delta);
        }
        // Controls that the step leaves unchanged are not reported; when none change, nothing is
        // sent.
        if (after != before) {
            control->setGeometry(after);
            changes.append({control, before, after});
        }
    }
    if (changes.isEmpty())
        return;
    if (resize && OnResized)
        OnResized(changes);
    else if (!resize && OnMoved)
        OnMoved(changes);
}

// Replaces the selection with the single control after (or before) the first selected control in
// the tab sequence, wrapping round.
void TSelectionTool::cycleTab(bool forward)
{
    QList<QWidget *> sequence;
    // The owner's TabSequence gives the order when set; otherwise the surface's child order is
    // used.
    if (TabSequence) {
        sequence = TabSequence();
    } else if (m_surface) {
        for (QObject *child : m_surface->children())
            if (auto *control = qobject_cast<QWidget *>(child))
                sequence.append(control);
    }
    sequence.removeIf([this](QWidget *control) {
        return !control || control->isWindow() || control->isHidden() || !canSelect(control);
    });
    if (sequence.isEmpty())
        return;
    const int count = int(sequence.size());
    // When nothing in the sequence is selected, forward starts at the first control and backward
    // at the last.
    const int current = int(sequence.indexOf(Primary()));
    int next;
    // Adding count - 1 steps back without a negative value. Example with 5 controls: forward from
    // 4 gives 0, backward from 0 gives 4.
    if (current < 0)
        next = forward ? 0 : count - 1;
    else
        next = (current + (forward ? 1 : count - 1)) % count;
    setSelectionList({sequence[next]});
}

void TSelectionTool::keyReleaseEvent(QKeyEvent *event)
{
    // Held keys repeat as press and release pairs; only the real release counts.
    if (event->isAutoRepeat() || !OnKeyUp) {
        QWidget::keyReleaseEvent(event);
        return;
    }
    event->accept();
    OnKeyUp(event->key(), event->modifiers());
}

// Watches the surface and every selected control. The base call never stops an event, so the
// surface and its controls still get all of theirs.
bool TSelectionTool::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_surface) {
        switch (event->type()) {
        case QEvent::Resize:
            followSurface();
            break;
        case QEvent::ChildAdded:
            // A control placed on the surface lies above the tool until the
            // tool is raised again, and would take the clicks meant for it.
            if (static_cast<QChildEvent *>(event)->child()->isWidgetType() && Active())
                raise();
            break;
        default:
            break;
        }
    } else if (watched->isWidgetType()) {
        // A selected control moved, resized, shown or hidden, perhaps by undo or a dialog: the
        // handles are painted again.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            update();
            break;
        // A selected control taken off the surface leaves the selection.
        case QEvent::ParentChange:
            dropLostControls();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Paints in three layers: grid dots, then the handles or the tab-order badges, then the rubber
// band on top. Only the dirty rectangle gets dots.
void TSelectionTool::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The grid shows only when it is turned on and steps by more than one pixel.
    if (GridVisible && GridSize > 1 && m_surface) {
        // Dots on the free surface only, as if drawn on its background.
        QRegion free(event->rect());
        for (QObject *child : m_surface->children()) {
            auto *control = qobject_cast<QWidget *>(child);
            if (control && control != this && !control->isWindow() && !control->isHidden())
                free -= control->geometry();
        }
        painter.setClipRegion(free);
        const QRect area = event->rect();
        QPolygon dots;
        // Rounds up to the first multiple of the grid inside the area. Example: left 13, grid 8
        // gives (13 + 7) / 8 * 8 = 16. Negative edges are raised to 0 first, because integer
        // division rounds them the wrong way.
        const int firstX = (qMax(0, area.left()) + GridSize - 1) / GridSize * GridSize;
        const int firstY = (qMax(0, area.top()) + GridSize - 1) / GridSize * GridSize;
        for (int y = firstY; y <= area.bottom(); y += GridSize)
            for (int x = firstX; x <= area.right(); x += GridSize)
                dots.append(QPoint(x, y));
        painter.setPen(gridColor);
        painter.drawPoints(dots);
        painter.setClipping(false);
    }

    // The badges replace the handles while the tab order is being set.
    if (m_tabOrderMode)
        paintTabOrder(painter);
    else
        paintSelection(painter, event->rect());

    // The band exists only during a band drag, never while the press is still pending.
    if (m_drag == Drag::Band) {
        QStyleOptionRubberBand option;
        option.initFrom(this);
        option.shape = QRubberBand::Rectangle;
        option.opaque = false;
        option.rect = RubberBand();
        style()->drawControl(QStyle::CE_RubberBand, &option, &painter, this);
        // A dotted outline too, for styles whose band is faint.
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(palette().color(QPalette::WindowText), 1, Qt::DotLine));
        // One pixel less in width and height keeps the 1-pixel outline on the band's own pixels.
        painter.drawRect(option.rect.adjusted(0, 0, -1, -1));
    }
}

// One selected control gets the lit handles with 9-pixel corners; several get flat 7-pixel stamps.
void TSelectionTool::paintSelection(QPainter &painter, const QRect &area)
{
    const QList<QWidget *> controls = Selection();
    if (controls.isEmpty())
        return;
    painter.setRenderHint(QPainter::Antialiasing, false);
    // A single hidden control shows no frame and no handles.
    if (controls.size() == 1) {
        QWidget *control = controls.first();
        if (control->isHidden())
            return;
        const QRect rect = control->geometry();
        painter.setPen(singleFrameColor);
        painter.setBrush(Qt::NoBrush);
        // Widening by one pixel at the top left, with a 1-pixel pen, puts the frame just outside
        // the control on all four sides. Example: left 10, width 50: the outline runs from 9 to
        // 60.
        painter.drawRect(rect.adjusted(-1, -1, 0, 0));
        const QList<QPoint> centres = HandleCentres(rect);
        for (int i = 0; i < centres.size(); ++i) {
            // Corners are green squares and the middle handles are yellowish-green circles, both
            // outlined in dark green.
            const bool corner = isCorner(static_cast<Handle>(i + 1));
            paintHandle(painter, centres[i], handleSize(corner), !corner, corner ? cornerFill : middleFill,
                        handleOutline);
        }
        return;
    }

    // Several: flat handles, stamped from ready-made pictures, so that a few
    // hundred selected controls still paint at once. The primary's are
    // filled, the others' hollow.
    const QColor handleColor = palette().color(QPalette::WindowText);
    const QColor hollow = palette().color(QPalette::Base);
    const int size = handleSize(false);
    // The stamps are made at the device pixel ratio so that they stay sharp on high-density
    // screens.
    const qreal ratio = devicePixelRatioF();
    auto stamp = [&](bool round, const QColor &fill) {
        QPixmap pixmap(QSize(size, size) * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setPen(handleColor);
        p.setBrush(fill);
        if (round) {
            p.setRenderHint(QPainter::Antialiasing, true);
            p.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
        } else {
            p.drawRect(0, 0, size - 1, size - 1);
        }
        return pixmap;
    };
    // The hollow stamps are made once per paint and shared by every control but the first.
    const QPixmap hollowSquare = stamp(false, hollow);
    const QPixmap hollowCircle = stamp(true, hollow);
    // Only what lies in the part being painted: a moving band repaints little.
    auto shown = [&](const QWidget *control) {
        return !control->isHidden() && control->geometry().adjusted(-size, -size, size, size).intersects(area);
    };
    // Each stamp is placed with its top left at the centre less half the size (3 pixels for size
    // 7).
    auto drawHandles = [&](const QWidget *control, const QPixmap &square, const QPixmap &circle) {
        const QList<QPoint> centres = HandleCentres(control->geometry());
        for (int i = 0; i < centres.size(); ++i)
            painter.drawPixmap(centres[i] - QPoint(size / 2, size / 2),
                               isCorner(static_cast<Handle>(i + 1)) ? square : circle);
    };
    // The frames of the controls in the area are gathered and drawn in one call.
    QList<QRect> frames;
    frames.reserve(controls.size());
    for (const QWidget *control : controls) {
        if (shown(control))
            frames.append(control->geometry().adjusted(-1, -1, 0, 0));
    }
    painter.setPen(severalFrameColor);
    painter.setBrush(Qt::NoBrush);
    painter.drawRects(frames.constData(), int(frames.size()));
    // The primary's last, on top.
    for (int index = 1; index < controls.size(); ++index) {
        if (shown(controls[index]))
            drawHandles(controls[index], hollowSquare, hollowCircle);
    }
    // The first control's handles are filled with the text colour.
    if (shown(controls.first()))
        drawHandles(controls.first(), stamp(false, handleColor), stamp(true, handleColor));
}

// Puts a numbered badge at the top left of each selectable control. Without TabOrderOf, nothing is
// drawn.
void TSelectionTool::paintTabOrder(QPainter &painter)
{
    if (!TabOrderOf)
        return;
    QFont font = painter.font();
    font.setBold(true);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (QWidget *control : SelectableControls()) {
        const int order = TabOrderOf(control);
        // A negative order means the control has no place in the tab order, so it gets no badge.
        if (order < 0)
            continue;
        // The order is zero-based and shown from 1.
        const QString text = QString::number(order + 1);
        const int height = metrics.height() + 2;
        // At least as wide as it is tall, so one-digit numbers get a rounded square.
        const int width = qMax(height, metrics.horizontalAdvance(text) + 8);
        const QRect badge(control->pos(), QSize(width, height));
        // TabOrderClicked, when set, marks the controls already clicked in the order being set;
        // they get the red fill.
        const bool clicked = TabOrderClicked && TabOrderClicked(control);
        painter.setPen(Qt::white);
        painter.setBrush(clicked ? badgeClickedFill : badgeFill);
        painter.drawRoundedRect(QRectF(badge).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
}
