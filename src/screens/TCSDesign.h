#pragma once

// The design form: the screen as it will look, on which the user places,
// moves, resizes, deletes and edits its controls. It shows a design
// document and turns every user action into one of the document's changes,
// so each can be undone; the controls on it are rebuilt from the document
// whenever it changes.

#include "screens/DesignDocument.h"

#include <QPointer>
#include <QWidget>

#include <map>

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
    void deleteSelection();
    void dblClick();
    enum Edge { NoEdge = 0, RightEdge = 1, BottomEdge = 2 };
    int edgeAt(const QPoint &pos) const;

    screens::DesignDocument m_document;
    std::map<int, QPointer<QWidget>> m_widgets;
    std::map<int, screens::ScreenControl> m_shown; // what each widget shows
    bool m_syncing = false;
    // A resize of the form by its border, under way.
    int m_resizeEdges = NoEdge;
    QPoint m_resizeStart;
    QSize m_resizeStartSize;
};
