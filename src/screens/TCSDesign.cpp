#include "screens/TCSDesign.h"

#include "components/pagearray/PageArray.h"
#include "components/resizer/SelectionTool.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "screens/DesignProperties.h"
#include "screens/TCSControls.h"
#include "screens/TCSDesignProperties.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using screens::DesignControl;
using screens::ScreenControl;

namespace {

constexpr int FrameWidth = 4;  // the sizeable border
constexpr int TitleHeight = 22;
const QColor SurfaceColor(0xDA, 0xEA, 0xFD); // 0x00FDEADA as the platform stores colours
constexpr char KeyProperty[] = "designKey";

QFont withStyle(QFont font, bool bold, bool italic)
{
    screens::applyFontStyle(font, bold, italic);
    return font;
}

bool hasFixedHeight(int type)
{
    return type == screens::Edit || type == screens::Money || type == screens::Integer || type == screens::Float;
}

} // namespace

QSize DefaultControlSize(int type, const QWidget *widget)
{
    const int lineHeight = std::max(21, widget ? widget->sizeHint().height() : 21);
    switch (type) {
    case screens::Edit:
    case screens::DateEdit:
    case screens::Money:
    case screens::Integer:
    case screens::Float:
        return {121, lineHeight};
    case screens::ComboEdit:
    case screens::ComboBox:
        return {145, lineHeight};
    case screens::CheckBox:
        return {97, std::max(17, widget ? widget->sizeHint().height() : 17)};
    case screens::RadioButton:
        return {113, std::max(17, widget ? widget->sizeHint().height() : 17)};
    case screens::RadioGroup:
        return {185, 105};
    case screens::ListBox:
        return {121, 97};
    case screens::Memo:
        return {185, 89};
    case screens::Label:
        return widget ? widget->sizeHint() : QSize(31, 13);
    default:
        return {121, 21};
    }
}

void ApplyScreenControl(QWidget *widget, const ScreenControl &c)
{
    if (ITCSControl *control = AsTCSControl(widget))
        control->setFIELD_ID(c.fieldId);
    if (ILabelledControl *labelled = AsLabelledControl(widget)) {
        if (hasFixedHeight(c.type))
            widget->setFixedHeight(c.height);
        labelled->SetLabelPosition(c.labelPosition != 0 ? lpLeft : lpAbove);
        if (TControlLabel *label = labelled->ControlLabel()) {
            label->setFont(withStyle(label->font(), c.bold, c.italic));
            label->setCaption(c.caption);
        }
        if (auto *combo = qobject_cast<TTCSComboBox *>(widget))
            combo->setItems(c.items);
        else if (auto *list = qobject_cast<TTCSListBox *>(widget))
            list->setItems(c.items);
        labelled->SetBounds(c.left, c.top, c.width, c.height);
        return;
    }
    if (auto *group = qobject_cast<TTCSRadioGroup *>(widget)) {
        group->setTitle(c.caption);
        group->setItems(c.items);
        group->setColumns(c.columns.value_or(1));
    } else if (auto *radio = qobject_cast<TTCSRadioButton *>(widget)) {
        radio->setText(c.caption);
        radio->setGroupIndex(c.groupIndex.value_or(0));
    } else if (auto *check = qobject_cast<TTCSCheckBox *>(widget)) {
        check->setText(c.caption);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(c.caption);
        label->setFont(withStyle(label->font(), c.bold, c.italic));
    }
    widget->setGeometry(c.left, c.top, c.width, c.height);
}

TfrmTCSDesign::TfrmTCSDesign(QWidget *owner)
    : QWidget(owner)
{
    setObjectName(QStringLiteral("frmTCSDesign"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    setAutoFillBackground(true);
    setMouseTracking(true); // the border shows where it can be dragged
    setFocusPolicy(Qt::ClickFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    outer->setSpacing(0);
    laTitle = new QLabel(this);
    laTitle->setObjectName(QStringLiteral("laTitle"));
    laTitle->setFixedHeight(TitleHeight);
    laTitle->setIndent(6);
    laTitle->setAutoFillBackground(true);
    QPalette titlePalette = laTitle->palette();
    titlePalette.setColor(QPalette::Window, palette().color(QPalette::Highlight));
    titlePalette.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    laTitle->setPalette(titlePalette);
    QFont titleFont = font;
    titleFont.setBold(true);
    laTitle->setFont(titleFont);
    outer->addWidget(laTitle);

    client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    outer->addWidget(client);
    auto *layout = new QVBoxLayout(client);
    layout->setContentsMargins(8, 0, 8, 8);
    layout->setSpacing(0);

    pa = new TPageArray(client);
    pa->setObjectName(QStringLiteral("pa"));
    pa->setTabs(false);
    pa->setTransparent(true);
    pa1 = pa->CreatePage();
    pa1->setObjectName(QStringLiteral("pa1"));
    pa1->setPadding(QMargins(0, 8, 0, 0));
    pa2 = pa->CreatePage();
    pa2->setObjectName(QStringLiteral("pa2"));
    layout->addWidget(pa, 1);

    apn = new QWidget(pa1);
    apn->setObjectName(QStringLiteral("apn"));
    apn->setAutoFillBackground(true);
    QPalette surface = apn->palette();
    surface.setColor(QPalette::Window, SurfaceColor);
    apn->setPalette(surface);
    auto *pa1Layout = new QVBoxLayout(pa1);
    pa1Layout->setContentsMargins(0, 8, 0, 0);
    pa1Layout->addWidget(apn);

    aop = new QTabWidget(pa2);
    aop->setObjectName(QStringLiteral("aop"));
    aop->setDocumentMode(true);
    auto *pa2Layout = new QVBoxLayout(pa2);
    pa2Layout->setContentsMargins(0, 0, 0, 0);
    pa2Layout->addWidget(aop);

    pnBottom = new QFrame(client);
    pnBottom->setObjectName(QStringLiteral("pnBottom"));
    pnBottom->setFixedHeight(BottomBarHeight);
    pnBottom->setAutoFillBackground(true);
    pnBottom->setPalette(surface);
    auto *bottom = new QHBoxLayout(pnBottom);
    bottom->setContentsMargins(0, 8, 0, 0);
    bottom->setSpacing(4);
    bottom->addStretch();
    btnOK = new QPushButton(pnBottom);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnCancel = new QPushButton(pnBottom);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    for (QPushButton *b : {btnOK, btnCancel}) {
        b->setFixedSize(75, 25);
        bottom->addWidget(b);
    }
    pnBottom->setEnabled(false); // where the finished screen's buttons stand
    layout->addWidget(pnBottom);

    cyResizer = new TSelectionTool(this);
    cyResizer->setObjectName(QStringLiteral("cyResizer"));
    cyResizer->hide();
    cyResizer->OnCanSelect = [](QWidget *control, bool &accept) {
        // A label follows its control; it is never selected on its own.
        accept = accept && !tcscontrols::IsSubComponent(control);
    };
    auto record = [this](const QString &text, const QList<TSelectionTool::Change> &changes) {
        std::vector<std::pair<int, QRect>> geometries;
        for (const TSelectionTool::Change &c : changes)
            if (c.control && KeyOf(c.control))
                geometries.push_back({KeyOf(c.control), c.after});
        m_document.setGeometries(geometries, text);
    };
    cyResizer->OnMoved = [record](const QList<TSelectionTool::Change> &changes) { record(QStringLiteral("Move"), changes); };
    cyResizer->OnResized = [record](const QList<TSelectionTool::Change> &changes) {
        record(QStringLiteral("Resize"), changes);
    };
    cyResizer->OnDblClick = [this] { dblClick(); };
    cyResizer->OnKeyUp = [this](int key, Qt::KeyboardModifiers) {
        if (key == Qt::Key_Delete)
            deleteSelection();
    };

    ActionList = new platform::ActionList(this);
    PageAdd = ActionList->add(QStringLiteral("Add Page"), QIcon(), [this] { PageAddExecute(); },
                              [this](platform::Action &) { PageAddUpdate(); });
    PageDelete = ActionList->add(QStringLiteral("Delete Page"), QIcon(), [this] { PageDeleteExecute(); },
                                 [this](platform::Action &) { PageDeleteUpdate(); });
    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    pm->addAction(PageAdd);
    pm->addAction(PageDelete);
    pm->addSeparator();
    QAction *tabOrder = pm->addAction(QStringLiteral("Tab Order..."));
    tabOrder->setVisible(false);
    for (QWidget *w : {static_cast<QWidget *>(pa1), static_cast<QWidget *>(aop), apn}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this, [this, w](const QPoint &pos) {
            ActionList->updateAll();
            pm->popup(w->mapToGlobal(pos));
        });
    }
    // The tool lies over the surface; its own right click opens the menu too.
    cyResizer->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(cyResizer, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        ActionList->updateAll();
        pm->popup(cyResizer->mapToGlobal(pos));
    });

    connect(aop, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_syncing)
            m_document.setCurrentPage(index);
    });
    connect(aop->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0)
            aopTabDblClick(index);
    });
    connect(&m_document, &screens::DesignDocument::changed, this, [this] { sync(); });
    connect(&m_document, &screens::DesignDocument::currentPageChanged, this, [this] { syncCurrentPage(); });

    pa->setActivePage(pa1);
    move(0, 0);
    setClientSize(640, 480);
    sync();
}

TfrmTCSDesign::~TfrmTCSDesign()
{
    // The controls go before the document they show.
    parkSelectionTool();
    for (auto &[key, widget] : m_widgets)
        delete widget.data();
}

int TfrmTCSDesign::ClientWidth() const
{
    return width() - 2 * FrameWidth;
}

int TfrmTCSDesign::ClientHeight() const
{
    return height() - 2 * FrameWidth - TitleHeight;
}

void TfrmTCSDesign::setClientSize(int width, int height)
{
    const QSize size(std::max(width + 2 * FrameWidth, 200), std::max(height + 2 * FrameWidth + TitleHeight, 120));
    if (this->size() != size)
        resize(size);
}

int TfrmTCSDesign::PageTabHeight() const
{
    return aop->tabBar()->sizeHint().height();
}

QWidget *TfrmTCSDesign::PageSurface(int page) const
{
    return aop->widget(page);
}

int TfrmTCSDesign::PageCount() const
{
    return aop->count();
}

QWidget *TfrmTCSDesign::CurrentSurface() const
{
    return aop->count() > 0 ? aop->currentWidget() : apn;
}

QWidget *TfrmTCSDesign::ControlWidget(int key) const
{
    const auto it = m_widgets.find(key);
    return it == m_widgets.end() ? nullptr : it->second.data();
}

int TfrmTCSDesign::KeyOf(const QWidget *widget) const
{
    return widget ? widget->property(KeyProperty).toInt() : 0;
}

QSet<int> TfrmTCSDesign::UsedFieldIds() const
{
    QSet<int> used;
    for (const DesignControl &c : m_document.design().controls)
        if (c.control.fieldId != 0 && c.control.type != screens::Label)
            used.insert(c.control.fieldId);
    return used;
}

void TfrmTCSDesign::parkSelectionTool()
{
    if (cyResizer->parentWidget() != this) {
        cyResizer->Deactivate();
        cyResizer->setParent(this);
        cyResizer->hide();
    }
}

QWidget *TfrmTCSDesign::createControlWidget(const DesignControl &c, QWidget *surface)
{
    QWidget *widget = CreateTCSControl(c.control.type, surface);
    if (!widget)
        return nullptr;
    widget->setProperty(KeyProperty, c.key);
    if (auto *combo = qobject_cast<TTCSComboBox *>(widget))
        combo->setStyle(csDropDownList);
    else if (auto *date = qobject_cast<TTCSDateEdit *>(widget))
        date->setDesignMode(true);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setAttribute(Qt::WA_TranslucentBackground);
    if (widget->minimumWidth() == 0)
        widget->setMinimumWidth(20);
    if (widget->minimumHeight() == 0 && !hasFixedHeight(c.control.type))
        widget->setMinimumHeight(std::min(20, c.control.height));
    // Clicks and double clicks belong to the selection tool lying on top.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    widget->show();
    return widget;
}

void TfrmTCSDesign::syncPages()
{
    const screens::Design &d = m_document.design();
    const int wanted = int(d.pages.size());
    while (aop->count() < wanted) {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("aopPage%1").arg(aop->count() + 1));
        page->setAutoFillBackground(true);
        QPalette p = page->palette();
        p.setColor(QPalette::Window, SurfaceColor);
        page->setPalette(p);
        aop->addTab(page, QString());
    }
    for (int i = 0; i < wanted; ++i)
        if (aop->tabText(i) != d.pages[i])
            aop->setTabText(i, d.pages[i]);
}

void TfrmTCSDesign::sync()
{
    m_syncing = true;
    const screens::Design &d = m_document.design();
    laTitle->setText(d.title);
    setClientSize(d.width, d.height);
    syncPages();

    QSet<int> present;
    for (const DesignControl &c : d.controls) {
        present.insert(c.key);
        QWidget *surface = d.pages.isEmpty() ? apn : aop->widget(c.control.page);
        QPointer<QWidget> &widget = m_widgets[c.key];
        auto shown = m_shown.find(c.key);
        const bool sameKind = widget && shown != m_shown.end() && shown->second.type == c.control.type;
        if (!sameKind) {
            delete widget.data();
            widget = createControlWidget(c, surface);
            m_shown.erase(c.key);
            shown = m_shown.end();
        }
        if (!widget)
            continue;
        if (widget->parentWidget() != surface) {
            widget->setParent(surface); // its label follows
            widget->show();
        }
        if (shown == m_shown.end() || shown->second != c.control) {
            ApplyScreenControl(widget, c.control);
            m_shown[c.key] = c.control;
        }
    }
    for (auto it = m_widgets.begin(); it != m_widgets.end();) {
        if (!present.contains(it->first)) {
            delete it->second.data();
            m_shown.erase(it->first);
            it = m_widgets.erase(it);
        } else {
            ++it;
        }
    }
    // Pages no longer in the design are empty now.
    while (aop->count() > d.pages.size()) {
        QWidget *page = aop->widget(aop->count() - 1);
        if (cyResizer->parentWidget() == page)
            parkSelectionTool();
        aop->removeTab(aop->count() - 1);
        delete page;
    }
    pa->setActivePage(d.pages.isEmpty() ? pa1 : pa2);
    m_syncing = false;
    syncCurrentPage();
}

void TfrmTCSDesign::syncCurrentPage()
{
    const screens::Design &d = m_document.design();
    if (!d.pages.isEmpty() && aop->currentIndex() != d.currentPage) {
        m_syncing = true;
        aop->setCurrentIndex(d.currentPage);
        m_syncing = false;
    }
    QWidget *surface = CurrentSurface();
    if (cyResizer->Surface() != surface && cyResizer->Active()) {
        // The selection never spans two surfaces.
        cyResizer->Deactivate();
        if (isVisible())
            cyResizer->Activate(surface);
    } else if (cyResizer->Active()) {
        cyResizer->raise();
        cyResizer->update();
    }
}

void TfrmTCSDesign::FormActivate()
{
    QWidget *surface = CurrentSurface();
    if (cyResizer->Surface() != surface)
        cyResizer->Deactivate();
    cyResizer->Activate(surface);
    cyResizer->raise();
    cyResizer->setFocus();
}

QWidget *TfrmTCSDesign::AddControl(int type, int fieldId, const QString &caption)
{
    ScreenControl c;
    c.type = type;
    c.fieldId = type == screens::Label ? 0 : fieldId;
    c.left = 8;
    c.top = 8;
    c.labelPosition = type == screens::Label ? -1 : 1;
    switch (type) {
    case screens::CheckBox:
        c.caption = QStringLiteral("CheckBox");
        break;
    case screens::RadioGroup:
        c.caption = QStringLiteral("RadioBox");
        break;
    case screens::RadioButton:
        c.caption = QStringLiteral("RadioButton");
        break;
    case screens::Label:
        c.caption = QStringLiteral("Label");
        break;
    default:
        c.caption = caption; // a labelled control's label names its field
        break;
    }
    if (!screens::hasControl(type))
        return nullptr;
    // The default size is the control's own: measure one made the same way.
    {
        DesignControl probe{0, c};
        std::unique_ptr<QWidget> measure(createControlWidget(probe, nullptr));
        if (auto *label = qobject_cast<QLabel *>(measure.get()))
            label->setText(c.caption);
        const QSize size = DefaultControlSize(type, measure.get());
        c.width = std::max(size.width(), measure->minimumWidth());
        c.height = std::max(size.height(), measure->minimumHeight());
    }
    const int key = m_document.addControl(c);
    QWidget *widget = ControlWidget(key);
    if (widget && cyResizer->Active()) {
        cyResizer->ClearSelection();
        cyResizer->AddToSelection(widget);
        cyResizer->raise();
    }
    return widget;
}

bool TfrmTCSDesign::EditControl(QWidget *sender)
{
    screens::DesignProperties p;
    if (sender == this) {
        p.thing = screens::DesignThing::Form;
        p.title = Title();
        if (!ShowTCSDesignProperties(p, window()))
            return false;
        m_document.setTitle(p.title);
        return true;
    }
    if (const int page = aop->indexOf(sender); page >= 0) {
        p.thing = screens::DesignThing::Page;
        p.title = aop->tabText(page);
        if (!ShowTCSDesignProperties(p, window()))
            return false;
        m_document.setPageCaption(page, p.title);
        return true;
    }
    const int key = KeyOf(sender);
    const DesignControl *c = m_document.find(key);
    if (!c)
        return false;
    p = screens::propertiesOf(c->control, m_document.controlCount(m_document.currentSurface()));
    if (!ShowTCSDesignProperties(p, window()))
        return false;
    std::optional<QSize> size;
    if (c->control.type == screens::Label) {
        // A label is as large as its text.
        QLabel measure;
        measure.setFont(withStyle(sender->font(), p.bold, p.italic));
        measure.setText(p.title);
        size = measure.sizeHint();
    }
    m_document.setControlProperties(key, p, size);
    cyResizer->update();
    return true;
}

void TfrmTCSDesign::dblClick()
{
    QWidget *pressed = cyResizer->LastControlPressed();
    if (!pressed || tcscontrols::IsSubComponent(pressed))
        return;
    EditControl(pressed);
}

void TfrmTCSDesign::deleteSelection()
{
    QList<int> keys;
    for (int i = cyResizer->SelectionCount() - 1; i >= 0; --i)
        if (const int key = KeyOf(cyResizer->Selected(i)))
            keys.append(key);
    if (keys.isEmpty())
        return;
    cyResizer->ClearSelection();
    m_document.removeControls(keys);
}

void TfrmTCSDesign::PageAddExecute()
{
    m_document.addPage();
    FormActivate();
}

void TfrmTCSDesign::PageAddUpdate()
{
    PageAdd->setEnabled(m_document.canAddPage());
}

void TfrmTCSDesign::PageDeleteExecute()
{
    m_document.deletePage();
    FormActivate();
}

void TfrmTCSDesign::PageDeleteUpdate()
{
    PageDelete->setEnabled(m_document.canDeletePage());
}

void TfrmTCSDesign::aopTabDblClick(int pageIndex)
{
    EditControl(aop->widget(pageIndex));
}

void TfrmTCSDesign::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // A window's sizeable frame: the title bar's colour, darker outside.
    QPainter painter(this);
    const QColor frame = palette().color(QPalette::Highlight);
    QPainterPath border;
    border.addRect(rect());
    border.addRect(rect().adjusted(FrameWidth, FrameWidth, -FrameWidth, -FrameWidth));
    painter.fillPath(border, frame.lighter(135));
    painter.setPen(frame.darker(130));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TfrmTCSDesign::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    syncCurrentPage();
}

void TfrmTCSDesign::closeEvent(QCloseEvent *event)
{
    event->ignore(); // closed only with its dialog
}

void TfrmTCSDesign::keyPressEvent(QKeyEvent *event)
{
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept(); // typing on the form itself does nothing
        return;
    }
    QWidget::keyPressEvent(event);
}

int TfrmTCSDesign::edgeAt(const QPoint &pos) const
{
    int edges = NoEdge;
    if (pos.x() >= width() - FrameWidth - 2)
        edges |= RightEdge;
    if (pos.y() >= height() - FrameWidth - 2)
        edges |= BottomEdge;
    return edges;
}

void TfrmTCSDesign::mousePressEvent(QMouseEvent *event)
{
    m_resizeEdges = event->button() == Qt::LeftButton ? edgeAt(event->position().toPoint()) : NoEdge;
    m_resizeStart = event->globalPosition().toPoint();
    m_resizeStartSize = size();
    QWidget::mousePressEvent(event);
}

void TfrmTCSDesign::mouseMoveEvent(QMouseEvent *event)
{
    if (m_resizeEdges == NoEdge) {
        const int edges = edgeAt(event->position().toPoint());
        setCursor(edges == (RightEdge | BottomEdge) ? Qt::SizeFDiagCursor
                  : edges == RightEdge             ? Qt::SizeHorCursor
                  : edges == BottomEdge            ? Qt::SizeVerCursor
                                                   : Qt::ArrowCursor);
        return;
    }
    const QPoint delta = event->globalPosition().toPoint() - m_resizeStart;
    QSize size = m_resizeStartSize;
    if (m_resizeEdges & RightEdge)
        size.setWidth(std::max(200, size.width() + delta.x()));
    if (m_resizeEdges & BottomEdge)
        size.setHeight(std::max(120, size.height() + delta.y()));
    resize(size);
}

void TfrmTCSDesign::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_resizeEdges != NoEdge) {
        m_resizeEdges = NoEdge;
        // Only a resize by the user is a change; the sizes Qt gives the form
        // while it is shown are not.
        m_document.setFormSize(ClientWidth(), ClientHeight());
    }
    QWidget::mouseReleaseEvent(event);
}
