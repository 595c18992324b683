#pragma once

// The mouse work of a form designer, done by a transparent layer that lies
// over a design surface on top of its controls: a click selects the control
// under the cursor, dragging moves the selection, dragging a handle resizes
// it, a click on an empty place clears the selection. Positions and sizes
// snap to a grid. The controls stay children of the surface; the tool only
// changes their geometry and reports what it did through its events.

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

namespace selectiontool {

// The eight handles of a selected rectangle, and none.
enum class Handle { None, TopLeft, Top, TopRight, Right, BottomRight, Bottom, BottomLeft, Left };

// Snaps a coordinate to the nearest grid line (halves go up).
int Snap(int value, int grid);

// The rectangle after dragging `handle` of `start` by `delta`: the dragged
// edges follow the cursor and snap to the grid, the others stay; never
// smaller than `minimum` (the opposite edge stays where it was).
QRect ResizedRect(const QRect &start, Handle handle, const QPoint &delta, int grid, const QSize &minimum);

// The rectangle after dragging the whole of `start` by `delta`: its top-left
// corner snaps to the grid, its size stays.
QRect MovedRect(const QRect &start, const QPoint &delta, int grid);

// Where the handles of `rect` are drawn (centre points), in the order of
// Handle without None.
QList<QPoint> HandleCentres(const QRect &rect);

// The handle of `rect` at `pos` (within `radius` of its centre), or None.
Handle HandleAt(const QRect &rect, const QPoint &pos, int radius);

} // namespace selectiontool

class TSelectionTool : public QWidget
{
    Q_OBJECT

public:
    explicit TSelectionTool(QWidget *parent = nullptr);
    ~TSelectionTool() override;

    // Becomes a transparent layer over the whole client area of `surface`,
    // on top of its controls, shown and focused; follows the surface's size.
    // Activating on the surface it is already active on does nothing;
    // activating on another one first deactivates.
    void Activate(QWidget *surface);
    // Clears the selection and hides.
    void Deactivate();
    bool Active() const;
    QWidget *Surface() const { return m_surface; }

    // The selection (controls lying directly on the surface).
    void ClearSelection();
    // Adds `control` when OnCanSelect accepts it; returns whether it was
    // added. Without MultiSelect the control replaces the selection.
    bool AddToSelection(QWidget *control);
    int SelectionCount() const;
    QWidget *Selected(int index) const;
    QList<QWidget *> Selection() const;
    bool IsSelected(const QWidget *control) const;

    // The surface's control under the cursor at the last mouse press, or
    // nullptr (an empty place, or a control since destroyed).
    QWidget *LastControlPressed() const { return m_lastPressed; }

    // The surface's topmost visible control at `pos` (surface coordinates),
    // the tool itself excluded; nullptr for none.
    QWidget *ControlAt(const QPoint &pos) const;

    // Several controls selected at once (false here: one at a time).
    bool MultiSelect = false;
    int GridSize = 8;
    bool GridVisible = true;

    // One control's geometry before and after a move or a resize.
    struct Change
    {
        QPointer<QWidget> control;
        QRect before, after;
    };

    // Whether `control` may be selected; `accept` starts true.
    std::function<void(QWidget *control, bool &accept)> OnCanSelect;
    // After the mouse button is released at the end of a drag that changed
    // the geometry of the selection (not called when nothing moved).
    std::function<void(const QList<Change> &changes)> OnMoved;
    std::function<void(const QList<Change> &changes)> OnResized;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnDblClick;
    // A key released while the tool has the focus.
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyUp;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void followSurface();
    void setSelectionList(const QList<QWidget *> &controls);
    bool canSelect(QWidget *control);
    // Drops controls destroyed (`gone`, or already null) or moved off the surface.
    void dropLostControls(QObject *gone = nullptr);
    // The press part of a click or double click: what was pressed, and the
    // selection that follows; returns whether a drag may start from it.
    bool pressAt(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    // The handle of a selected control at `pos`, and that control.
    selectiontool::Handle selectedHandleAt(const QPoint &pos, QWidget **control) const;
    void dragTo(const QPoint &pos);
    void finishDrag();
    void cancelDrag();
    void updateCursor(const QPoint &pos);
    int handleSize(bool corner) const;

    QPointer<QWidget> m_surface;
    QList<QPointer<QWidget>> m_selection;
    QPointer<QWidget> m_lastPressed;

    // The drag under way, if any.
    enum class Drag { None, Pending, Move, Resize };
    Drag m_drag = Drag::None;
    selectiontool::Handle m_handle = selectiontool::Handle::None;
    QPoint m_pressPos;
    QList<Change> m_dragStart;
};
