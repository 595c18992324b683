#pragma once

// A screen while it is being designed, as a value, and the document that
// changes it: every change the user makes is one step on an undo stack, so
// undo and redo give back exactly the design before and after it. The
// designer's windows show the document and ask it for changes; nothing here
// needs a window.

#include "screens/DesignTools.h"
#include "screens/ScreenDefinition.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUndoStack>

#include <optional>
#include <utility>
#include <vector>

namespace screens {

struct DesignProperties;

// One control of a design. `key` tells it apart while it is designed: its
// row ID stays 0 until the screen is saved.
struct DesignControl
{
    int key = 0;
    ScreenControl control;

    bool operator==(const DesignControl &) const = default;
};

// The design: the form's title (the screen name) and client size, its pages
// (none: one single surface), the page being worked on, and the controls in
// the order they lie on their surfaces. Each surface keeps its controls' tab
// orders 0..n-1.
struct Design
{
    QString title;
    int width = 640, height = 480;
    QStringList pages;
    int currentPage = 0;
    std::vector<DesignControl> controls;
    int nextKey = 1;

    bool operator==(const Design &) const = default;
};

constexpr int MaxPages = 10;

// How far pasted controls step aside from controls they would cover.
constexpr int PasteOffset = 8;

// The smallest free "Page i" (i from 1), compared regardless of letter case.
QString freePageCaption(const QStringList &pages);

// A stored screen as a design: the client size of the designed form comes
// from designSize(); controls are keyed 1..n and each surface's tab orders
// become 0..n-1 in their stored order.
Design designOf(const Screen &screen, int bottomBarHeight, int pageTabHeight);

// The design as the screen to save over `stored` (its ID, version, active
// flag and fields): the title as name, the client size, the pages, and the
// controls page by page in the order they lie on each.
Screen screenOf(const Design &design, const Screen &stored);

// Keeps every surface's tab orders 0..n-1, in their present order (ties in
// the order the controls lie).
void normalizeTabOrders(Design &design);

class DesignDocument : public QObject
{
    Q_OBJECT

public:
    explicit DesignDocument(QObject *parent = nullptr);

    // Starts over with `design`: no undo history, not dirty.
    void load(Design design);
    const Design &design() const { return m_design; }

    QUndoStack &undoStack() { return m_undo; }
    // Changed since it was loaded or last saved (undo back to there clears it).
    bool dirty() const { return !m_undo.isClean(); }
    void markSaved() { m_undo.setClean(); }

    const DesignControl *find(int key) const;
    // The page the current surface is (0 on a single surface).
    int currentSurface() const;
    // Screen controls lying on surface `page`.
    int controlCount(int page) const;
    // The keys of the controls on surface `page` in their tab order.
    QList<int> tabOrderKeys(int page) const;
    // The controls of `keys` (unknown keys left out) surface by surface, each
    // surface's in tab order: what a copy puts on the clipboard.
    std::vector<ScreenControl> controlsOf(const QList<int> &keys) const;

    // The changes, each one undo step. A change that changes nothing is not
    // recorded.

    // Puts `control` on the current surface, last in its tab order; returns its key.
    int addControl(ScreenControl control);
    // One step for all of them (Delete or Cut of a selection).
    void removeControls(const QList<int> &keys);
    // Moves and resizes, one step for all of them.
    void setGeometries(const std::vector<std::pair<int, QRect>> &geometries, const QString &text);
    // A layout tool on the controls of `keys`, the first of them the reference
    // (see applyLayoutTool); the step is named after the tool.
    void applyLayoutTool(LayoutTool tool, const QList<int> &keys);
    // The keyboard's nudges: every control of `keys` moved by (dx, dy), or
    // resized by (dw, dh) but never below `minimum`. The designer passes its
    // grid step, or one pixel.
    void moveControls(const QList<int> &keys, int dx, int dy);
    void resizeControls(const QList<int> &keys, int dw, int dh, const QSize &minimum);

    // Puts copies of `controls` on the current surface as one step named
    // `text`, and returns their new keys in the order given. They are new
    // rows (ID 0), take the next free tab orders in the order given, and keep
    // their fields as given (the caller binds them to this screen's fields
    // first). When one of them would have its top left corner where a
    // control of the surface has its own, all of them move PasteOffset down
    // and right, until none does.
    QList<int> pasteControls(std::vector<ScreenControl> controls, const QString &text = QStringLiteral("Paste"));
    // Copy and paste of `keys` as one step; returns the copies' keys.
    QList<int> duplicateControls(const QList<int> &keys);

    // The tab order set by clicking: the controls of `keys`, in click order,
    // take their surface's first tab orders; the others keep their order after
    // them. `continued`: the same sequence grown by more clicks, which joins
    // the step of its start, so a whole sequence of clicks is undone at once
    // (a save or another change in between still starts a new step).
    void setTabOrderSequence(const QList<int> &keys, bool continued = false);
    // The properties dialog's edit of a control; a new tab order moves the
    // control to that place in its surface's order. `size`, when given,
    // resizes it in the same step (a label is as large as its new text).
    void setControlProperties(int key, const DesignProperties &properties, std::optional<QSize> size = {});
    void setTitle(const QString &title);
    void setPageCaption(int page, const QString &caption);
    void setFormSize(int width, int height);

    bool canAddPage() const { return m_design.pages.size() < MaxPages; }
    bool canDeletePage() const { return !m_design.pages.isEmpty(); }
    // From a single surface the first page takes its controls and a second
    // one is added; the new page is current.
    void addPage();
    // Removes the current page with its controls; the one before it becomes
    // current (wrapping round). The last page left becomes the single surface.
    void deletePage();

    // Which page is worked on: not a change of the design.
    void setCurrentPage(int page);

Q_SIGNALS:
    // After every change of the design: a step done, undone or redone, a load.
    void changed();
    void currentPageChanged(int page);

private:
    friend class DesignStep;
    void push(const QString &text, Design after, int sequence = 0);
    std::vector<KeyedRect> rectsOf(const QList<int> &keys) const;
    void apply(const Design &design);

    Design m_design;
    QUndoStack m_undo;
    int m_tabSequence = 0; // the click sequence of the tab order being set
};

} // namespace screens
