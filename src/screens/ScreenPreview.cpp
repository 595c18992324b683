/*
 * Shows a screen design as live, usable widgets in a non-modal dialog. A stacked widget shows
 * either one painted surface, for a design without pages, or a tab widget with one painted page
 * per design page. ShowDesign adds and renames pages, hands the controls to SyncControlWidgets
 * with callbacks that choose each control's surface and create its widget, deletes surplus pages,
 * then rebuilds the Tab chain and the size. Each control widget carries its design key as a
 * dynamic property, which KeyOf reads back from any widget inside it.
 */
#include "screens/ScreenPreview.h"

#include "masterdata/PropertiesDialog.h"
#include "screens/TCSControls.h"
#include "screens/TCSDesign.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

using screens::DesignControl;
using screens::ScreenControl;

namespace {

const QColor SurfaceColor(0xDA, 0xEA, 0xFD); // the design form's surfaces: 0x00FDEADA as the platform stores colours
constexpr char KeyProperty[] = "previewKey";

void paintWith(QWidget *widget, const QColor &color)
{
    // A plain QWidget paints no background of its own; without auto-fill the Window colour set
    // below would not show.
    widget->setAutoFillBackground(true);
    QPalette p = widget->palette();
    p.setColor(QPalette::Window, color);
    widget->setPalette(p);
}

// Where Tab stops in a control: the control itself, or, for a control that
// takes no focus of its own (a radio group), the parts inside it that do.
QList<QWidget *> tabStops(QWidget *control)
{
    // findChildren searches all descendants, so nested parts are found too; parts that hand their
    // focus to a proxy are left out, and a control with neither focus nor focusable parts yields
    // an empty list.
    if (control->focusPolicy() & Qt::TabFocus)
        return {control};
    QList<QWidget *> stops;
    for (QWidget *part : control->findChildren<QWidget *>())
        if ((part->focusPolicy() & Qt::TabFocus) && !part->focusProxy())
            stops.append(part);
    return stops;
}

} // namespace

TfrmScreenPreview::TfrmScreenPreview(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmScreenPreview"));
    applyDialogLook(*this);
    setModal(false);

    auto *layout = new QVBoxLayout(this);
    // The design form's client: 8 px on the left, right and bottom.
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(0);

    // pa shows either pa1, which holds the single surface apn below an 8 px gap, or aop with the
    // design's pages; ShowDesign picks one.
    pa = new QStackedWidget(this);
    pa->setObjectName(QStringLiteral("pa"));
    pa1 = new QWidget(pa);
    pa1->setObjectName(QStringLiteral("pa1"));
    auto *pa1Layout = new QVBoxLayout(pa1);
    pa1Layout->setContentsMargins(0, 8, 0, 0);
    apn = new QWidget(pa1);
    apn->setObjectName(QStringLiteral("apn"));
    paintWith(apn, SurfaceColor);
    pa1Layout->addWidget(apn);
    pa->addWidget(pa1);
    aop = new QTabWidget(pa);
    aop->setObjectName(QStringLiteral("aop"));
    aop->setDocumentMode(true);
    pa->addWidget(aop);
    layout->addWidget(pa, 1);

    pnBottom = new QFrame(this);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setFixedHeight(TfrmTCSDesign::BottomBarHeight);
    paintWith(pnBottom, SurfaceColor);
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 8, 0, 0);
    bottom->setSpacing(4);
    bottom->addStretch();
    btnOK = new QPushButton(QStringLiteral("OK"), pnBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), pnBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setFixedSize(75, 25);
        bottom->addWidget(b);
    }
    layout->addWidget(pnBottom);
    // Nothing is kept: both buttons only end the preview.
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmScreenPreview::TfrmScreenPreview(const screens::Design &design, QWidget *parent)
    : TfrmScreenPreview(parent)
{
    ShowDesign(design);
}

TfrmScreenPreview::TfrmScreenPreview(screens::DesignDocument &document, QWidget *parent)
    : TfrmScreenPreview(parent)
{
    m_document = &document;
    // A zero-interval single-shot timer fires once control returns to the event loop, and start()
    // on a running timer only restarts it, so a burst of changed signals gives one Refresh. While
    // hidden only the flag is set, and showEvent takes it up.
    m_pending = new QTimer(this);
    m_pending->setSingleShot(true);
    m_pending->setInterval(0);
    connect(m_pending, &QTimer::timeout, this, [this] { Refresh(); });
    connect(&document, &screens::DesignDocument::changed, this, [this] {
        if (isVisible())
            m_pending->start();
        else
            m_stale = true;
    });
    ShowDesign(document.design());
}

TfrmScreenPreview::~TfrmScreenPreview() = default;

void TfrmScreenPreview::Refresh()
{
    // Stopping the timer keeps a direct call from being followed by a second, redundant refresh.
    if (m_pending)
        m_pending->stop();
    m_stale = false;
    if (m_document)
        ShowDesign(m_document->design());
}

QWidget *TfrmScreenPreview::CurrentSurface() const
{
    return pa->currentWidget() == aop ? aop->currentWidget() : apn;
}

QWidget *TfrmScreenPreview::PageSurface(int page) const
{
    return aop->widget(page);
}

int TfrmScreenPreview::PageCount() const
{
    return aop->count();
}

QWidget *TfrmScreenPreview::ControlWidget(int key) const
{
    const auto it = m_widgets.find(key);
    // The QPointer reads as null once its widget is deleted, so a stale entry also gives nullptr.
    return it == m_widgets.end() ? nullptr : it->second.data();
}

int TfrmScreenPreview::KeyOf(const QWidget *widget) const
{
    // Walks up through the parents, stopping at the dialog; the first widget carrying the key
    // wins, so a part inside a control gives its control's key, while page surfaces or the buttons
    // give 0.
    for (; widget && widget != this; widget = widget->parentWidget())
        if (const QVariant key = widget->property(KeyProperty); key.isValid())
            return key.toInt();
    return 0;
}

QWidget *TfrmScreenPreview::createControlWidget(const DesignControl &c, QWidget *surface)
{
    // Made as the design form makes it, so both show the same bounds.
    QWidget *widget = CreateScreenControlWidget(c.control, surface);
    if (!widget)
        return nullptr;
    widget->setProperty(KeyProperty, c.key);
    if (auto *memo = qobject_cast<TTCSMemo *>(widget))
        memo->setTabChangesFocus(true); // Tab goes on to the next control
    // Children added to an already visible parent stay hidden until shown, so a control created
    // during a refresh needs this.
    widget->show();
    return widget;
}

void TfrmScreenPreview::syncPages(const screens::Design &design)
{
    // Only adds and renames pages; surplus ones are removed in ShowDesign after the controls are
    // placed. For example 3 design pages and 1 tab add tabs aopPage2 and aopPage3, then set each
    // differing tab text.
    const int wanted = int(design.pages.size());
    while (aop->count() < wanted) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("aopPage%1").arg(aop->count() + 1));
        paintWith(page, SurfaceColor);
        aop->addTab(page, QString());
    }
    for (int i = 0; i < wanted; ++i)
        if (aop->tabText(i) != design.pages[i])
            aop->setTabText(i, design.pages[i]);
}

void TfrmScreenPreview::ShowDesign(const screens::Design &design)
{
    setWindowTitle(QStringLiteral("Preview - %1").arg(design.title));
    syncPages(design);

    SyncControlWidgets(
        design.controls, m_widgets, m_shown,
        [&](const ScreenControl &control) {
            // The page is clamped into range: with 3 pages a control on page 5 goes to the last
            // page, one on page -1 to the first; without pages every control goes on apn.
            return design.pages.isEmpty() ? apn : aop->widget(std::clamp(control.page, 0, int(design.pages.size()) - 1));
        },
        [this](const DesignControl &control, QWidget *surface) { return createControlWidget(control, surface); });
    // Pages no longer in the design hold no control now.
    while (aop->count() > design.pages.size()) {
        // removeTab only detaches the page widget, so it is deleted here along with any children
        // still on it.
        QWidget *page = aop->widget(aop->count() - 1);
        aop->removeTab(aop->count() - 1);
        delete page;
    }
    pa->setCurrentWidget(design.pages.isEmpty() ? pa1 : static_cast<QWidget *>(aop));
    chainTabOrder(design);

    const QSize size(design.width, design.height);
    // Resizing only when the design's size changes keeps a size the user gave the window across
    // edits that leave the size alone.
    if (size != m_shownSize) {
        m_shownSize = size;
        resize(size);
    }
    // The control that had the focus may be gone.
    if (isVisible() && !focusWidget())
        FocusFirstControl();
}

// Labels and controls without a widget get no Tab stop. The stable sort orders by page, then tab
// order, keeping design order for ties. For example A (page 1, tab 0), B (page 0, tab 2), C (page
// 0, tab 1) come out as C, B, A.
void TfrmScreenPreview::chainTabOrder(const screens::Design &design)
{
    std::vector<const DesignControl *> order;
    order.reserve(design.controls.size());
    for (const DesignControl &c : design.controls)
        if (c.control.type != screens::Label && ControlWidget(c.key))
            order.push_back(&c);
    const bool paged = !design.pages.isEmpty();
    std::stable_sort(order.begin(), order.end(), [paged](const DesignControl *a, const DesignControl *b) {
        const int pageA = paged ? a->control.page : 0, pageB = paged ? b->control.page : 0;
        return std::tie(pageA, a->control.tabOrder) < std::tie(pageB, b->control.tabOrder);
    });

    // The page tabs, each surface's controls in their order, then the buttons;
    // the controls of pages not shown are passed over by Tab.
    m_tabOrder.clear();
    // Starting from the tab bar makes Tab go from the page tabs into the first control; without
    // one, the first stop has nothing before it.
    QWidget *previous = paged ? aop->tabBar() : nullptr;
    auto chain = [&previous](QWidget *next) {
        if (previous)
            QWidget::setTabOrder(previous, next);
        previous = next;
    };
    for (const DesignControl *c : order) {
        m_tabOrder.push_back(c->key);
        for (QWidget *stop : tabStops(ControlWidget(c->key)))
            chain(stop);
    }
    chain(btnOK);
    chain(btnCancel);
}

void TfrmScreenPreview::FocusFirstControl()
{
    // Only widgets placed directly on the current surface are tried, in m_tabOrder;
    // isVisibleTo(this) judges visibility relative to the dialog, so this works before the dialog
    // is itself visible.
    QWidget *surface = CurrentSurface();
    for (const int key : m_tabOrder) {
        QWidget *control = ControlWidget(key);
        if (!control || control->parentWidget() != surface)
            continue;
        for (QWidget *stop : tabStops(control))
            if (stop->isEnabled() && stop->isVisibleTo(this)) {
                stop->setFocus(Qt::TabFocusReason);
                return;
            }
    }
    btnOK->setFocus(Qt::TabFocusReason);
}

void TfrmScreenPreview::showEvent(QShowEvent *event)
{
    // Changes made while it was closed are taken up before it is seen.
    if (m_stale && !event->spontaneous())
        Refresh();
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FocusFirstControl();
}
