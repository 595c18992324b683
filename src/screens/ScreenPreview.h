#pragma once

// The screen as a practice user will see it: the finished controls on their
// pages, usable, with the design's fonts, items and tab order, and the OK
// and Cancel buttons of the finished screen. Given a design document it
// follows every change of the design while it is shown, so the designer can
// check the result beside the design form.

#include "screens/DesignDocument.h"

#include <QDialog>
#include <QPointer>

#include <map>

class QFrame;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QTimer;

class TfrmScreenPreview : public QDialog
{
    Q_OBJECT

public:
    // A preview of a fixed design.
    explicit TfrmScreenPreview(const screens::Design &design, QWidget *parent = nullptr);
    // A preview that follows `document`: the changes of a burst (a step and
    // its page change, several steps undone at once) are shown once, when
    // events are next processed, and only while the preview is shown.
    explicit TfrmScreenPreview(screens::DesignDocument &document, QWidget *parent = nullptr);
    ~TfrmScreenPreview() override;

    // Shows `design`: controls that did not change keep their widget (and
    // what the user typed into it), the current page stays when it still
    // exists, the window keeps its place.
    void ShowDesign(const screens::Design &design);
    // Takes up the document's pending changes now.
    void Refresh();

    // The surface the user sees: the current page, or the single surface.
    QWidget *CurrentSurface() const;
    QWidget *PageSurface(int page) const;
    int PageCount() const;
    // The widget showing the control with `key`; the key of a control's
    // widget or of any widget inside it (0 for none).
    QWidget *ControlWidget(int key) const;
    int KeyOf(const QWidget *widget) const;
    // Gives the focus to the first control in the current surface's tab order.
    void FocusFirstControl();

    // Components, by their names.
    QStackedWidget *pa = nullptr;
    QWidget *pa1 = nullptr;
    QWidget *apn = nullptr;
    QTabWidget *aop = nullptr;
    QFrame *pnBottom = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    explicit TfrmScreenPreview(QWidget *parent);
    void syncPages(const screens::Design &design);
    void chainTabOrder(const screens::Design &design);
    QWidget *createControlWidget(const screens::DesignControl &control, QWidget *surface);

    QPointer<screens::DesignDocument> m_document;
    QTimer *m_pending = nullptr;
    bool m_stale = false; // changed while it was closed
    std::map<int, QPointer<QWidget>> m_widgets;
    std::map<int, screens::ScreenControl> m_shown; // what each widget shows
    QSize m_shownSize;
    // The controls in the order Tab visits them, for the first focus.
    std::vector<int> m_tabOrder;
};
