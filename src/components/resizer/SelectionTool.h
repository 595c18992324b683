#pragma once

// The mouse and keyboard work of a form designer, done by a transparent
// layer that lies over a design surface on top of its controls: a click
// selects the control under the cursor, dragging moves the selection,
// dragging a handle resizes it, a click on an empty place clears the
// selection. Positions and sizes snap to a grid. The controls stay children
// of the surface; the tool only changes their geometry and reports what it
// did through its events, one report per drag or key press, so that the
// owner can make each one a single undo step.
//
// With MultiSelect on, the tool also does what users of form designers
// expect:
// - a rubber band dragged from an empty place selects every selectable
//   control it touches (wholly inside or only partly), in reading order (top
//   to bottom, then left to right); with Shift or Ctrl held it adds them to
//   the selection instead of replacing it;
// - Shift+click and Ctrl+click add an unselected control or take a selected
//   one out; a plain click on an unselected control selects only it; a press
//   on a selected control keeps the selection (so that a drag moves all of
//   it) and makes that control the primary one;
// - Ctrl+A selects every selectable control of the surface;
// - arrows move the selection: the primary to the next grid line that way,
//   the others as far; Shift+arrows resize it: the primary's right or bottom
//   edge to the next grid line (Right and Down grow, Left and Up shrink),
//   the others' by as much, each within its minimum (one grid step at
//   least) and maximum size; Alt+arrows and Alt+Shift+arrows do the same by
//   one pixel, off the grid. Held keys repeat, and each press is reported
//   on its own (OnMoved or OnResized). With nothing selected, arrows are
//   left to the owner;
// - Tab and Shift+Tab select the next and the previous control in tab order
//   (TabSequence), wrapping round; Tab never moves the focus out of the tool.
// Everything else (Delete, Ctrl+C, Ctrl+Z...) stays the owner's: key presses
// the tool does not use go to OnKeyDown, and every key release to OnKeyUp.
//
// The primary control (Primary(), the first of the selection) is the
// reference for aligning several controls: its handles are filled, those of
// the others hollow. A moved selection snaps the primary's top-left corner to
// the grid, the others keep their places beside it; a selection resized by
// the handle of any of its controls changes every control by the delta that
// snaps that control's dragged edges.
//
// In the tab-order mode (SetTabOrderMode) the tool shows each selectable
// control's tab order as a number in a small badge over its top-left corner
// and hides the selection; a click on a control neither selects nor moves
// anything but is reported to OnTabOrderClick, so that the owner can set the
// order by clicks and repaint (update()). Esc leaves the mode. The badges
// are dark blue, red for the controls TabOrderClicked names. In the mode the
// tool's own keys (arrows, Tab, Ctrl+A) do nothing; the mode stays set while
// the tool moves to another surface (the next page).

#include <QList>
#include <QPointer>
#include <QRect>
#include <QWidget>

#include <functional>

class QKeyEvent;
class QPainter;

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

// The first grid line after `value` in `direction` (+1 or -1): from 13 on an
// 8 px grid, 16 and 8; from 16, 24 and 8. Without a grid (`grid` <= 1), one
// pixel further.
int NextGridLine(int value, int grid, int direction);

// The change of each edge of `start` that dragging `handle` by `delta` makes
// when the dragged edges snap to the grid (no minimum applied): x for the
// left or right edge, y for the top or bottom one.
QPoint SnappedEdgeDelta(const QRect &start, Handle handle, const QPoint &delta, int grid);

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

    // The selection (controls lying directly on the surface), in the order
    // the controls were selected; the first is the primary one.
    void ClearSelection();
    // Adds `control` when OnCanSelect accepts it; returns whether it was
    // added. Without MultiSelect the control replaces the selection.
    bool AddToSelection(QWidget *control);
    // Takes `control` out of the selection; returns whether it was in it.
    bool RemoveFromSelection(QWidget *control);
    // Makes `controls` the selection, in their order (the first becomes the
    // primary), leaving out those OnCanSelect refuses; without MultiSelect
    // only the first selectable one. One OnSelectionChanged at most.
    void SetSelection(const QList<QWidget *> &controls);
    // Selects every control of SelectableControls(), the primary staying the
    // primary; nothing without MultiSelect.
    void SelectAll();
    int SelectionCount() const;
    QWidget *Selected(int index) const;
    QList<QWidget *> Selection() const;
    bool IsSelected(const QWidget *control) const;
    // The reference of the selection for aligning: its first control, or
    // nullptr when nothing is selected.
    QWidget *Primary() const { return Selected(0); }

    // The surface's visible controls that OnCanSelect accepts, in reading
    // order (by top, then by left; ties in the surface's child order).
    QList<QWidget *> SelectableControls() const;

    // The rubber band being dragged (tool coordinates), or an empty rect.
    QRect RubberBand() const;

    // The surface's control under the cursor at the last mouse press, or
    // nullptr (an empty place, or a control since destroyed).
    QWidget *LastControlPressed() const { return m_lastPressed; }

    // The surface's topmost visible control at `pos` (surface coordinates),
    // the tool itself excluded; nullptr for none.
    QWidget *ControlAt(const QPoint &pos) const;

    // Several controls selected at once, with the rubber band, the
    // selecting keys and the keyboard moves described above. Off: one
    // control at a time, by the mouse only.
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
    // the geometry of the selection (not called when nothing moved), and
    // after each arrow key that did; `changes` holds only the controls
    // that changed, in the order of the selection.
    std::function<void(const QList<Change> &changes)> OnMoved;
    std::function<void(const QList<Change> &changes)> OnResized;
    std::function<void()> OnSelectionChanged;
    std::function<void()> OnDblClick;
    // A key released while the tool has the focus.
    std::function<void(int key, Qt::KeyboardModifiers modifiers)> OnKeyUp;
    // A key pressed (or repeated) while the tool has the focus that the tool
    // does not use itself; returns whether the owner took it (otherwise it
    // goes on to the tool's parent).
    std::function<bool(int key, Qt::KeyboardModifiers modifiers)> OnKeyDown;

    // The controls in tab order, for Tab and Shift+Tab; controls not on the
    // surface, hidden or refused by OnCanSelect are passed over. Unset: the
    // surface's controls in their child order.
    std::function<QList<QWidget *>()> TabSequence;

    // The tab-order mode.
    void SetTabOrderMode(bool on);
    bool TabOrderMode() const { return m_tabOrderMode; }
    // The tab order of a control (0 = first), shown plus one; a negative
    // number shows no badge. Unset: no badges.
    std::function<int(QWidget *control)> TabOrderOf;
    // Whether the control was already clicked in the order being set: its
    // badge is drawn in another colour. Optional.
    std::function<bool(QWidget *control)> TabOrderClicked;
    // A selectable control clicked (pressed) in the tab-order mode.
    std::function<void(QWidget *control)> OnTabOrderClick;
    // The mode was left with Esc (the tool has already left it).
    std::function<void()> OnTabOrderModeLeft;

protected:
    bool event(QEvent *event) override;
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
    bool canSelect(QWidget *control) const;
    // Drops controls destroyed (`gone`, or already null) or moved off the surface.
    void dropLostControls(QObject *gone = nullptr);
    // What a press may start.
    enum class Press { Nothing, Selection, Band };
    // The press part of a click or double click: what was pressed, and the
    // selection that follows.
    Press pressAt(const QPoint &pos, Qt::KeyboardModifiers modifiers);
    // Whether the tool itself uses the key (rather than its owner).
    bool takesKey(const QKeyEvent *event) const;
    // Moves (or resizes) the selection by a key press and reports it.
    void nudge(int key, bool resize, bool snap);
    void cycleTab(bool forward);
    void finishBand();
    void paintTabOrder(QPainter &painter);
    void paintSelection(QPainter &painter, const QRect &area);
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
    enum class Drag { None, Pending, Move, Resize, Band };
    Drag m_drag = Drag::None;
    selectiontool::Handle m_handle = selectiontool::Handle::None;
    QPoint m_pressPos;
    QList<Change> m_dragStart;
    // A band was pressed for (Pending) or is being dragged (Band): its far
    // corner, and the selection it adds to.
    bool m_bandPressed = false;
    QPoint m_bandEnd;
    QList<QPointer<QWidget>> m_bandBase;

    bool m_tabOrderMode = false;
};
