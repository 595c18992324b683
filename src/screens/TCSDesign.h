#pragma once

// The design form: the screen as it will look, on which the user places,
// moves, resizes, deletes and edits its controls. It shows a design
// document and turns every user action into one of the document's changes,
// so each can be undone; the controls on it are rebuilt from the document
// whenever it changes.
//
// Several controls are worked on at once: the selection tool selects them
// (rubber band, Shift/Ctrl+click, Ctrl+A, Tab in tab order) and moves,
// resizes and nudges them; the form's actions align, size and distribute
// them (the primary selected control is the reference), cut, copy, paste,
// duplicate and delete them, and set the tab order by clicks (the tab-order
// view). The selection is kept by the controls' keys across every change.

#include "screens/DesignDocument.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <map>
#include <vector>

class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class TPageArray;
class TPageArrayPage;
class TSelectionTool;

namespace platform {
class Action;
class ActionList;
}

// Sets a screen control's widget (made by CreateTCSControl for the control's
// type) to show `control`: bounds, caption, label position and style, items,
// columns, group and field. The designer shows layout, not data.
void ApplyScreenControl(QWidget *widget, const screens::ScreenControl &control);
// Only the bounds of `control` (a move or resize): the widget's other
// properties are as ApplyScreenControl left them.
void ApplyScreenControlBounds(QWidget *widget, const screens::ScreenControl &control);

// The widget of a screen control of `control`'s type (nullptr for a type
// without one), as both the design form and the preview show it: a combo box
// chooses one of its items, and no control is smaller than the designer lets
// it be. Its properties are set by ApplyScreenControl.
QWidget *CreateScreenControlWidget(const screens::ScreenControl &control, QWidget *surface);

// Keeps `widgets` (by key) showing `controls`: a control that is new or of
// another kind gets a widget from `create`, one on another surface (given
// by `surfaceOf`) moves there with its label, a changed one is set again
// (its bounds only, when nothing else changed), and the widgets of controls
// gone are deleted. `shown` holds what each widget shows.
void SyncControlWidgets(const std::vector<screens::DesignControl> &controls, std::map<int, QPointer<QWidget>> &widgets,
                        std::map<int, screens::ScreenControl> &shown,
                        const std::function<QWidget *(const screens::ScreenControl &)> &surfaceOf,
                        const std::function<QWidget *(const screens::DesignControl &, QWidget *surface)> &create);

// The size a new control of `type` starts with.
QSize DefaultControlSize(int type, const QWidget *widget);

class TfrmTCSDesign : public QWidget
{
    Q_OBJECT

public:
    explicit TfrmTCSDesign(QWidget *owner = nullptr);
    ~TfrmTCSDesign() override;

    screens::DesignDocument &Document() { return m_document; }
    // The design has changed since it was loaded or saved.
    bool Dirty() const { return m_document.dirty(); }

    // The form's title (the screen name) and client size.
    QString Title() const { return m_document.design().title; }
    int ClientWidth() const;
    int ClientHeight() const;

    // Adds a control of `type` on the current surface at 8, 8, bound to
    // `fieldId` and captioned `caption` when given, as one change; selects
    // it. Returns the new control, nullptr for a type without one.
    QWidget *AddControl(int type, int fieldId = 0, const QString &caption = QString());
    // The properties dialog of a control, a page (one of PageSurface) or the
    // form itself (this); a confirmed dialog is one change. True when confirmed.
    bool EditControl(QWidget *sender);

    // Activates the selection tool on the current surface and focuses it.
    void FormActivate();

    // The surface the user works on: the current page, or the single surface.
    QWidget *CurrentSurface() const;
    QWidget *PageSurface(int page) const;
    int PageCount() const;
    // The widget showing the control with `key`, and the key of a widget (0
    // for none).
    QWidget *ControlWidget(int key) const;
    int KeyOf(const QWidget *widget) const;
    // Field IDs bound to the controls of the design, every page included.
    QSet<int> UsedFieldIds() const;

    // The keys of the selected controls, the primary one first.
    QList<int> SelectedKeys() const;
    // Selects the controls of `keys` that lie on the current surface, the
    // first the primary one.
    void SelectKeys(const QList<int> &keys);

    // The layout tools on the selection, each one change; nothing when too
    // few controls are selected.
    void ApplyLayoutTool(screens::LayoutTool tool);
    // The clipboard: the selected controls' definitions go onto the
    // application's clipboard (Cut also deletes them, one change); Paste puts
    // the clipboard's controls on the current surface bound to this screen's
    // fields of the same name, and Duplicate copies the selection in place,
    // each one change that selects the new controls. Paste says what it did
    // through OnStatus; data it cannot read is refused with a message.
    void CopySelection();
    void CutSelection();
    void Paste();
    void DuplicateSelection();
    void DeleteSelection();
    bool CanPaste() const;

    // The tab-order view: each control shows its tab order, and clicking
    // the controls one after the other sets it (one change per sequence).
    void SetTabOrderMode(bool on);
    bool TabOrderMode() const;

    // The fields of the screen being designed: names for copied controls,
    // and what pasted controls bind to. Unset: none.
    std::function<std::vector<screens::ScreenField>()> Fields;
    // A message for the status bar of the window the form lies in.
    std::function<void(const QString &message)> OnStatus;

    // Components, by their names.
    QLabel *laTitle = nullptr;
    QWidget *client = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    TPageArray *pa = nullptr;
    TPageArrayPage *pa1 = nullptr;
    TPageArrayPage *pa2 = nullptr;
    QWidget *apn = nullptr;
    QTabWidget *aop = nullptr;
    TSelectionTool *cyResizer = nullptr;
    platform::ActionList *ActionList = nullptr;
    platform::Action *PageAdd = nullptr;
    platform::Action *PageDelete = nullptr;
    platform::Action *EditCut = nullptr;
    platform::Action *EditCopy = nullptr;
    platform::Action *EditPaste = nullptr;
    platform::Action *EditDuplicate = nullptr;
    platform::Action *EditDelete = nullptr;
    platform::Action *EditSelectAll = nullptr;
    // Checkable: the tab-order view on or off.
    platform::Action *TabOrder = nullptr;
    // One per layout tool, in the order of screens::layoutTools().
    std::vector<platform::Action *> LayoutActions;
    QMenu *pm = nullptr;

    void PageAddExecute();
    void PageDeleteExecute();
    void PageAddUpdate();
    void PageDeleteUpdate();
    void aopTabDblClick(int pageIndex);

    static constexpr int BottomBarHeight = 33;
    // The height of the page tabs, for the form height of a paged screen.
    int PageTabHeight() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void sync();
    void syncPages();
    void syncCurrentPage();
    void setClientSize(int width, int height);
    void parkSelectionTool();
    QWidget *createControlWidget(const screens::DesignControl &control, QWidget *surface);
    void createActions();
    void report(const QString &message);
    // The tab-order view's click on `control`.
    void tabOrderClick(QWidget *control);
    bool takeKey(int key, Qt::KeyboardModifiers modifiers);
    void dblClick();
    enum Edge { NoEdge = 0, RightEdge = 1, BottomEdge = 2 };
    int edgeAt(const QPoint &pos) const;

    screens::DesignDocument m_document;
    std::map<int, QPointer<QWidget>> m_widgets;
    std::map<int, screens::ScreenControl> m_shown; // what each widget shows
    bool m_syncing = false;
    // The controls clicked so far in the tab-order view, in click order.
    QList<int> m_tabClicks;
    bool m_settingTabOrder = false;
    bool m_clipboardHasControls = false;
    // A resize of the form by its border, under way.
    int m_resizeEdges = NoEdge;
    QPoint m_resizeStart;
    QSize m_resizeStartSize;
};
