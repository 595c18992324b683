/*
 * Shows a screen design, held in a document object, as live widgets on an editable surface, and
 * turns user edits into changes on that document. Moves and resizes from the selection tool,
 * properties dialogs, clipboard and layout actions, tab-order clicks, page adds and deletes, and
 * form resizes are all passed to the document. The document's changed signal runs sync(), which
 * rebuilds the title, size, page tabs and control widgets through SyncControlWidgets, keyed by
 * each control's integer key. Control widgets are made mouse-transparent and unfocusable, so the
 * selection tool lying over the current surface receives clicks and keys; it moves between
 * surfaces as the current page changes. The selection is remembered by key, so it survives widgets
 * being recreated.
 */
#include "screens/TCSDesign.h"

#include "app/shell/MessageBoxes.h"
#include "components/pagearray/PageArray.h"
#include "components/resizer/SelectionTool.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/Action.h"
#include "screens/DesignClipboard.h"
#include "screens/DesignProperties.h"
#include "screens/TCSControls.h"
#include "screens/TCSDesignProperties.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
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

// Border thickness on each side; ClientWidth and ClientHeight subtract it twice, and edgeAt treats
// the outer FrameWidth + 2 pixels as draggable.
constexpr int FrameWidth = 4;  // the sizeable border
// Height of the title label; ClientHeight subtracts it once along with the two frames, so a client
// height of 480 means a form height of 480 + 8 + 22 = 510.
constexpr int TitleHeight = 22;
const QColor SurfaceColor(0xDA, 0xEA, 0xFD); // 0x00FDEADA as the platform stores colours
// Name of the dynamic property in which createControlWidget stores a control's document key; KeyOf
// reads it back, and a widget without it gives key 0, which callers treat as no control.
constexpr char KeyProperty[] = "designKey";

// Takes the font by value and returns the styled copy, so a caller can style a widget's current
// font inline and assign the result.
QFont withStyle(QFont font, bool bold, bool italic)
{
    screens::applyFontStyle(font, bold, italic);
    return font;
}

// Types whose height is pinned with setFixedHeight when bounds are applied, and which
// CreateScreenControlWidget leaves without a minimum height.
bool hasFixedHeight(int type)
{
    return type == screens::Edit || type == screens::Money || type == screens::Integer || type == screens::Float;
}

// Whether two definitions differ in nothing but their bounds.
bool sameButBounds(const ScreenControl &a, const ScreenControl &b)
{
    // Copies a, overwrites its four bounds with b's and compares the whole struct; a control moved
    // from left 8 to left 40 compares equal, while one with a changed caption does not.
    ScreenControl moved = a;
    moved.left = b.left;
    moved.top = b.top;
    moved.width = b.width;
    moved.height = b.height;
    return moved == b;
}

// The layout tools' pictures: grey guide lines and blue controls, 16 x 16.
QIcon layoutIcon(screens::LayoutTool tool)
{
    using screens::LayoutTool;
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    const QColor control(0x3B, 0x6E, 0xC4);
    const QColor guide(0x40, 0x40, 0x40);
    auto box = [&](int x, int y, int w, int h) {
        p.fillRect(x, y, w, h, control);
    };
    auto line = [&](int x1, int y1, int x2, int y2) {
        p.setPen(guide);
        p.drawLine(x1, y1, x2, y2);
    };
    // Each tool gets a sketch of its effect; for AlignLeft the guide is at x = 1 and both boxes
    // start at x = 3, so their left edges line up against it while their widths (11 and 7) differ.
    switch (tool) {
    case LayoutTool::AlignLeft:
        line(1, 1, 1, 14);
        box(3, 3, 11, 4);
        box(3, 9, 7, 4);
        break;
    case LayoutTool::AlignRight:
        line(14, 1, 14, 14);
        box(2, 3, 11, 4);
        box(6, 9, 7, 4);
        break;
    case LayoutTool::AlignTop:
        line(1, 1, 14, 1);
        box(3, 3, 4, 11);
        box(9, 3, 4, 7);
        break;
    case LayoutTool::AlignBottom:
        line(1, 14, 14, 14);
        box(3, 2, 4, 11);
        box(9, 6, 4, 7);
        break;
    case LayoutTool::AlignHorizontalCentres:
        box(2, 3, 12, 4);
        box(5, 9, 6, 4);
        line(7, 0, 7, 15);
        break;
    case LayoutTool::AlignVerticalCentres:
        box(3, 2, 4, 12);
        box(9, 5, 4, 6);
        line(0, 7, 15, 7);
        break;
    case LayoutTool::SameWidth:
        box(3, 2, 10, 4);
        box(3, 10, 10, 4);
        line(1, 0, 1, 15);
        line(14, 0, 14, 15);
        break;
    case LayoutTool::SameHeight:
        box(2, 3, 4, 10);
        box(10, 3, 4, 10);
        line(0, 1, 15, 1);
        line(0, 14, 15, 14);
        break;
    case LayoutTool::SameSize:
        box(2, 2, 5, 5);
        box(9, 9, 5, 5);
        break;
    case LayoutTool::DistributeHorizontally:
        box(1, 3, 3, 10);
        box(6, 5, 3, 6);
        box(11, 2, 3, 12);
        break;
    case LayoutTool::DistributeVertically:
        box(3, 1, 10, 3);
        box(5, 6, 6, 3);
        box(2, 11, 12, 3);
        break;
    }
    return QIcon(pixmap);
}

// The tab-order view's picture: two numbered badges.
QIcon tabOrderIcon()
{
    // Two filled 8 x 8 squares offset diagonally, the first at (0, 1) and the second at (8, 7),
    // each with a white bold 8-pixel digit centred in it.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.fillRect(0, 1, 8, 8, QColor(0x00, 0x00, 0x80));
    p.fillRect(8, 7, 8, 8, QColor(0x00, 0x00, 0x80));
    QFont font = p.font();
    font.setPixelSize(8);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 1, 8, 8), Qt::AlignCenter, QStringLiteral("1"));
    p.drawText(QRect(8, 7, 8, 8), Qt::AlignCenter, QStringLiteral("2"));
    return QIcon(pixmap);
}

QString controlsText(int count)
{
    // Only exactly one takes the singular, so 0 gives "0 controls" and 3 gives "3 controls".
    return count == 1 ? QStringLiteral("1 control") : QStringLiteral("%1 controls").arg(count);
}

} // namespace

// Gives a new control's initial size by type; single-line types take the larger of 21 and the
// widget's height hint, so a hint of 24 gives an Edit 121 x 24, and a null widget falls back to
// 21.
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
        // Check boxes and radio buttons use 17 as their height floor instead of 21, again raised
        // to the widget's hint when it is taller.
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
        // A label takes its measured text size; only without a widget does it fall back to 31 x
        // 13.
        return widget ? widget->sizeHint() : QSize(31, 13);
    default:
        // Any other type gets 121 x 21 whatever the widget reports.
        return {121, 21};
    }
}

// Builds a widget for a control definition on the given surface, which may be null for measuring;
// returns null when CreateTCSControl makes no widget for the type.
QWidget *CreateScreenControlWidget(const ScreenControl &c, QWidget *surface)
{
    QWidget *widget = CreateTCSControl(c.type, surface);
    if (!widget)
        return nullptr;
    if (auto *combo = qobject_cast<TTCSComboBox *>(widget))
        combo->setStyle(csDropDownList); // one of its items, no free text
    // Minimums keep a control from being sized to nothing: width at least 20, and for types
    // without a fixed height at least 20 or the stored height if smaller, so a stored height of 13
    // gives a minimum of 13.
    if (widget->minimumWidth() == 0)
        widget->setMinimumWidth(20);
    if (widget->minimumHeight() == 0 && !hasFixedHeight(c.type))
        widget->setMinimumHeight(std::min(20, c.height));
    return widget;
}

// Reconciles the widget map with the control list: each key gets a widget of the right type on the
// right surface showing its current definition, and widgets of keys no longer present are deleted.
// shown holds the definition last applied to each widget, so unchanged controls cost nothing and
// only differences are applied.
void SyncControlWidgets(const std::vector<DesignControl> &controls, std::map<int, QPointer<QWidget>> &widgets,
                        std::map<int, ScreenControl> &shown, const std::function<QWidget *(const ScreenControl &)> &surfaceOf,
                        const std::function<QWidget *(const DesignControl &, QWidget *surface)> &create)
{
    QSet<int> present;
    for (const DesignControl &c : controls) {
        present.insert(c.key);
        QWidget *surface = surfaceOf(c.control);
        QPointer<QWidget> &widget = widgets[c.key];
        auto was = shown.find(c.key);
        // A widget is reused only if it still exists and was last shown as the same type; a type
        // change, or a widget deleted with its parent (the QPointer reads null), forces a new one.
        const bool sameKind = widget && was != shown.end() && was->second.type == c.control.type;
        if (!sameKind) {
            // Deleting a null pointer does nothing; erasing the shown entry and resetting was
            // makes the new widget get the full apply below.
            delete widget.data();
            widget = create(c, surface);
            shown.erase(c.key);
            was = shown.end();
        }
        // create may return null for a type without a widget; the key keeps its null entry in the
        // map and, being present, is not erased below.
        if (!widget)
            continue;
        // Reparenting covers a control moved to another page; setParent leaves the widget hidden,
        // so it is shown again.
        if (widget->parentWidget() != surface) {
            widget->setParent(surface); // its label follows
            widget->show();
        }
        // A new or recreated widget gets every property; otherwise only a changed definition is
        // applied.
        if (was == shown.end()) {
            ApplyScreenControl(widget, c.control);
            shown[c.key] = c.control;
        } else if (was->second != c.control) {
            // Moves and resizes, the most frequent changes by far, only move.
            if (sameButBounds(was->second, c.control))
                ApplyScreenControlBounds(widget, c.control);
            else
                ApplyScreenControl(widget, c.control);
            // Recording the applied definition keeps the next sync from applying it again.
            was->second = c.control;
        }
    }
    // Second pass: keys missing from the design lose their widget and shown entry; erase returns
    // the next iterator, so the loop stays valid while removing.
    for (auto it = widgets.begin(); it != widgets.end();) {
        if (!present.contains(it->first)) {
            delete it->second.data();
            shown.erase(it->first);
            it = widgets.erase(it);
        } else {
            ++it;
        }
    }
}

// Labelled controls are placed through their SetBounds after the height is pinned for fixed-height
// types; any other widget just gets its geometry.
void ApplyScreenControlBounds(QWidget *widget, const ScreenControl &c)
{
    if (ILabelledControl *labelled = AsLabelledControl(widget)) {
        if (hasFixedHeight(c.type))
            widget->setFixedHeight(c.height);
        labelled->SetBounds(c.left, c.top, c.width, c.height);
    } else {
        widget->setGeometry(c.left, c.top, c.width, c.height);
    }
}

// Pushes a whole definition onto a widget: field id, then caption, font style, items, columns or
// group as the type needs, and bounds last in both branches.
void ApplyScreenControl(QWidget *widget, const ScreenControl &c)
{
    if (ITCSControl *control = AsTCSControl(widget))
        control->setFIELD_ID(c.fieldId);
    if (ILabelledControl *labelled = AsLabelledControl(widget)) {
        if (hasFixedHeight(c.type))
            widget->setFixedHeight(c.height);
        // A non-zero labelPosition puts the label on the left and zero puts it above; AddControl
        // stores 1 for labelled types, so new controls start with the label on the left.
        labelled->SetLabelPosition(c.labelPosition != 0 ? lpLeft : lpAbove);
        if (TControlLabel *label = labelled->ControlLabel()) {
            label->setFont(withStyle(label->font(), c.bold, c.italic));
            label->setCaption(c.caption);
        }
        if (auto *combo = qobject_cast<TTCSComboBox *>(widget))
            combo->setItems(c.items);
        else if (auto *list = qobject_cast<TTCSListBox *>(widget))
            list->setItems(c.items);
        ApplyScreenControlBounds(widget, c);
        // Labelled controls are finished here; the branches below cover only unlabelled types.
        return;
    }
    if (auto *group = qobject_cast<TTCSRadioGroup *>(widget)) {
        group->setTitle(c.caption);
        group->setItems(c.items);
        // A missing column count defaults to one, and a missing group index below defaults to
        // zero.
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
    ApplyScreenControlBounds(widget, c);
}

// Builds the form: title bar, a client area with two pages (a plain surface for designs without
// pages and a tab widget for paged ones) and a disabled bottom bar, then the selection tool,
// actions and context menu, and finally connects the document's signals and syncs once.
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
    // The margins leave room for the frame that paintEvent draws on all four sides.
    outer->setContentsMargins(FrameWidth, FrameWidth, FrameWidth, FrameWidth);
    outer->setSpacing(0);
    laTitle = new QLabel(this);
    laTitle->setObjectName(QStringLiteral("laTitle"));
    laTitle->setFixedHeight(TitleHeight);
    laTitle->setIndent(6);
    laTitle->setAutoFillBackground(true);
    QPalette titlePalette = laTitle->palette();
    // The title bar uses the palette's highlight colours; paintEvent derives the frame colour from
    // the same highlight.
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

    // apn is the surface used when the design has no pages; CurrentSurface falls back to it
    // whenever aop has no tabs.
    apn = new QWidget(pa1);
    apn->setObjectName(QStringLiteral("apn"));
    apn->setAutoFillBackground(true);
    QPalette surface = apn->palette();
    surface.setColor(QPalette::Window, SurfaceColor);
    apn->setPalette(surface);
    auto *pa1Layout = new QVBoxLayout(pa1);
    pa1Layout->setContentsMargins(0, 8, 0, 0);
    pa1Layout->addWidget(apn);

    // aop holds one tab per design page; syncPages adds and names tabs and sync removes surplus
    // ones.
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

    // The tool starts hidden and parented to the form; FormActivate and syncCurrentPage are what
    // activate it on the current surface.
    cyResizer = new TSelectionTool(this);
    cyResizer->setObjectName(QStringLiteral("cyResizer"));
    cyResizer->hide();
    cyResizer->MultiSelect = true;
    cyResizer->OnCanSelect = [](QWidget *control, bool &accept) {
        // A label follows its control; it is never selected on its own.
        accept = accept && !tcscontrols::IsSubComponent(control);
    };
    // Turns the tool's list of changes into (key, new rectangle) pairs, dropping widgets without a
    // key, and hands them to the document with the text "Move" or "Resize".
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
    cyResizer->OnKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) { return takeKey(key, modifiers); };
    // The tab sequence follows the document's tab order for the current surface, skipping keys
    // that have no widget.
    cyResizer->TabSequence = [this] {
        QList<QWidget *> sequence;
        for (const int key : m_document.tabOrderKeys(m_document.currentSurface()))
            if (QWidget *widget = ControlWidget(key))
                sequence.append(widget);
        return sequence;
    };
    // -1 marks a widget whose key the document does not know.
    cyResizer->TabOrderOf = [this](QWidget *control) {
        const DesignControl *c = m_document.find(KeyOf(control));
        return c ? c->control.tabOrder : -1;
    };
    // Tells the tool which controls have already been clicked in the current tab-order sequence.
    cyResizer->TabOrderClicked = [this](QWidget *control) { return m_tabClicks.contains(KeyOf(control)); };
    cyResizer->OnTabOrderClick = [this](QWidget *control) { tabOrderClick(control); };
    cyResizer->OnTabOrderModeLeft = [this] { SetTabOrderMode(false); };

    ActionList = new platform::ActionList(this);
    // Page actions get update handlers that set their enabled state from the document; the edit,
    // layout and tab-order actions come from createActions.
    PageAdd = ActionList->add(QStringLiteral("Add Page"), QIcon(), [this] { PageAddExecute(); },
                              [this](platform::Action &) { PageAddUpdate(); });
    PageDelete = ActionList->add(QStringLiteral("Delete Page"), QIcon(), [this] { PageDeleteExecute(); },
                                 [this](platform::Action &) { PageDeleteUpdate(); });
    createActions();
    pm = new QMenu(this);
    pm->setObjectName(QStringLiteral("pm"));
    for (platform::Action *a : {EditCut, EditCopy, EditPaste, EditDuplicate, EditDelete, EditSelectAll})
        pm->addAction(a);
    pm->addSeparator();
    QMenu *align = pm->addMenu(QStringLiteral("Align"));
    QMenu *sizes = pm->addMenu(QStringLiteral("Make Same Size"));
    QMenu *distribute = pm->addMenu(QStringLiteral("Distribute"));
    // LayoutActions was filled in the order of layoutTools(), so index i pairs each action with
    // its tool; sizing tools go under Make Same Size, distribution tools under Distribute and the
    // rest under Align.
    for (size_t i = 0; i < LayoutActions.size(); ++i) {
        const screens::LayoutTool tool = screens::layoutTools()[i];
        const bool sizing = tool == screens::LayoutTool::SameWidth || tool == screens::LayoutTool::SameHeight ||
                            tool == screens::LayoutTool::SameSize;
        const bool spacing =
            tool == screens::LayoutTool::DistributeHorizontally || tool == screens::LayoutTool::DistributeVertically;
        (sizing ? sizes : spacing ? distribute : align)->addAction(LayoutActions[i]);
    }
    pm->addSeparator();
    pm->addAction(TabOrder);
    pm->addSeparator();
    pm->addAction(PageAdd);
    pm->addAction(PageDelete);
    // Right clicks on the page, the tab widget and the plain surface open the same menu after
    // refreshing every action's enabled state.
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

    // m_syncing keeps tab switches made by sync or syncCurrentPage from being written back into
    // the document.
    connect(aop, &QTabWidget::currentChanged, this, [this](int index) {
        if (!m_syncing)
            m_document.setCurrentPage(index);
    });
    // Double-clicking a tab edits that page's caption; -1 means the click was on no tab.
    connect(aop->tabBar(), &QTabBar::tabBarDoubleClicked, this, [this](int index) {
        if (index >= 0)
            aopTabDblClick(index);
    });
    // Every document change rebuilds the view through sync.
    connect(&m_document, &screens::DesignDocument::changed, this, [this] { sync(); });
    // Whether Paste has anything to take, known when the clipboard changes
    // rather than asked of it at every refresh of the actions.
    auto clipboardChanged = [this] {
        m_clipboardHasControls = screens::hasControls(QGuiApplication::clipboard()->mimeData());
    };
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, clipboardChanged);
    // Run once so the flag is right before the clipboard first changes.
    clipboardChanged();
    connect(&m_document, &screens::DesignDocument::currentPageChanged, this, [this] { syncCurrentPage(); });

    // The plain page is active until sync finds pages in the design.
    pa->setActivePage(pa1);
    move(0, 0);
    // 640 x 480 of client area is only a start; the sync that follows applies the design's own
    // size.
    setClientSize(640, 480);
    sync();
}

TfrmTCSDesign::~TfrmTCSDesign()
{
    // The controls go before the document they show.
    parkSelectionTool();
    // The map holds QPointers, so widgets already deleted with their page are skipped by the null
    // delete.
    for (auto &[key, widget] : m_widgets)
        delete widget.data();
}

int TfrmTCSDesign::ClientWidth() const
{
    // Inverse of setClientSize without its floor: a 648-wide form has 640 of client width.
    return width() - 2 * FrameWidth;
}

int TfrmTCSDesign::ClientHeight() const
{
    return height() - 2 * FrameWidth - TitleHeight;
}

void TfrmTCSDesign::setClientSize(int width, int height)
{
    // The form never goes below 200 x 120 overall, the same floor mouseMoveEvent keeps; resize is
    // skipped when the size already matches, so repeated syncs cause no resize.
    const QSize size(std::max(width + 2 * FrameWidth, 200), std::max(height + 2 * FrameWidth + TitleHeight, 120));
    if (this->size() != size)
        resize(size);
}

int TfrmTCSDesign::PageTabHeight() const
{
    // The height the tab bar asks for, from its size hint rather than its current geometry.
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
    // With no tabs the plain surface is current, matching the surface rule sync uses for controls.
    return aop->count() > 0 ? aop->currentWidget() : apn;
}

QWidget *TfrmTCSDesign::ControlWidget(int key) const
{
    const auto it = m_widgets.find(key);
    // data() reads null once the widget is deleted, so a stale entry reads as no widget.
    return it == m_widgets.end() ? nullptr : it->second.data();
}

int TfrmTCSDesign::KeyOf(const QWidget *widget) const
{
    // Gives 0 for null and for widgets not tagged by createControlWidget.
    return widget ? widget->property(KeyProperty).toInt() : 0;
}

QSet<int> TfrmTCSDesign::UsedFieldIds() const
{
    QSet<int> used;
    // Labels and controls without a field (id 0) are left out, so only input controls bound to a
    // field count as using it.
    for (const DesignControl &c : m_document.design().controls)
        if (c.control.fieldId != 0 && c.control.type != screens::Label)
            used.insert(c.control.fieldId);
    return used;
}

// Takes the tool off a surface that is going away, deactivating it first, and keeps it hidden on
// the form until the next activation; does nothing when it is already parked.
void TfrmTCSDesign::parkSelectionTool()
{
    if (cyResizer->parentWidget() != this) {
        cyResizer->Deactivate();
        cyResizer->setParent(this);
        cyResizer->hide();
    }
}

// Makes the designer's version of a control widget: tagged with its key, mouse-transparent and
// unfocusable down to every child, so the selection tool takes all input; with a null surface the
// widget is parentless, as AddControl uses it for measuring.
QWidget *TfrmTCSDesign::createControlWidget(const DesignControl &c, QWidget *surface)
{
    QWidget *widget = CreateScreenControlWidget(c.control, surface);
    if (!widget)
        return nullptr;
    widget->setProperty(KeyProperty, c.key);
    if (auto *date = qobject_cast<TTCSDateEdit *>(widget))
        date->setDesignMode(true);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        label->setAttribute(Qt::WA_TranslucentBackground);
    // Clicks and double clicks belong to the selection tool lying on top.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setFocusPolicy(Qt::NoFocus);
    // Children are set too, so no inner part of a composite control takes focus.
    for (QWidget *child : widget->findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
    widget->show();
    return widget;
}

// Grows the tab widget to the design's page count and renames tabs whose text differs; removing
// surplus tabs is left to sync, after the controls on them have been moved or deleted.
void TfrmTCSDesign::syncPages()
{
    const screens::Design &d = m_document.design();
    const int wanted = int(d.pages.size());
    while (aop->count() < wanted) {
        auto *page = new QWidget;
        // New tabs are named by position, so the first one added is aopPage1.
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

// Rebuilds the view from the document in a fixed order: title and size, page tabs, control
// widgets, then surplus tabs, so a page being removed no longer holds any control widget when it
// is deleted.
void TfrmTCSDesign::sync()
{
    // A change the tab-order view did not make ends its click sequence.
    if (!m_settingTabOrder)
        m_tabClicks.clear();
    // Keys rather than widgets are saved, since SyncControlWidgets may replace the widgets.
    const QList<int> selected = SelectedKeys();
    // Set while tabs change so currentChanged does not write back into the document.
    m_syncing = true;
    const screens::Design &d = m_document.design();
    laTitle->setText(d.title);
    setClientSize(d.width, d.height);
    syncPages();

    // Controls go on apn when the design has no pages and otherwise on their page's tab, which
    // syncPages has just made sure exists.
    SyncControlWidgets(
        d.controls, m_widgets, m_shown,
        [&](const ScreenControl &control) { return d.pages.isEmpty() ? apn : aop->widget(control.page); },
        [this](const DesignControl &control, QWidget *surface) { return createControlWidget(control, surface); });
    // Pages no longer in the design are empty now.
    while (aop->count() > d.pages.size()) {
        // The tool may be sitting on the page being removed; parking it first keeps it from being
        // deleted with the page.
        QWidget *page = aop->widget(aop->count() - 1);
        if (cyResizer->parentWidget() == page)
            parkSelectionTool();
        aop->removeTab(aop->count() - 1);
        delete page;
    }
    pa->setActivePage(d.pages.isEmpty() ? pa1 : pa2);
    m_syncing = false;
    // Runs after m_syncing is cleared; it sets the flag again around its own tab change.
    syncCurrentPage();
    // The same controls stay selected, whatever widgets show them now.
    if (!selected.isEmpty() && SelectedKeys() != selected)
        SelectKeys(selected);
}

// Brings the tab widget to the document's current page and keeps an active selection tool on the
// current surface.
void TfrmTCSDesign::syncCurrentPage()
{
    const screens::Design &d = m_document.design();
    if (!d.pages.isEmpty() && aop->currentIndex() != d.currentPage) {
        m_syncing = true;
        aop->setCurrentIndex(d.currentPage);
        m_syncing = false;
    }
    QWidget *surface = CurrentSurface();
    // Only an active tool follows the surface; moving it drops the tab-click sequence and the
    // selection, and it is reactivated only while the form is visible.
    if (cyResizer->Surface() != surface && cyResizer->Active()) {
        m_tabClicks.clear(); // a page's order is set by clicks on that page
        // The selection never spans two surfaces.
        cyResizer->Deactivate();
        if (isVisible())
            cyResizer->Activate(surface);
    } else if (cyResizer->Active()) {
        // On the same surface the tool is raised above any widgets just created there and
        // repainted.
        cyResizer->raise();
        cyResizer->update();
    }
}

// Activates the tool on the current surface whether or not it was active, deactivating it first if
// it sits elsewhere, then focuses it so keys reach takeKey.
void TfrmTCSDesign::FormActivate()
{
    QWidget *surface = CurrentSurface();
    if (cyResizer->Surface() != surface)
        cyResizer->Deactivate();
    cyResizer->Activate(surface);
    cyResizer->raise();
    cyResizer->setFocus();
}

// Builds a definition at (8, 8) with a type-default caption, sizes it by measuring a real widget,
// adds it to the document and selects it; returns the widget mapped to the new key, or null if
// there is none.
QWidget *TfrmTCSDesign::AddControl(int type, int fieldId, const QString &caption)
{
    ScreenControl c;
    c.type = type;
    // Labels never carry a field id; other types keep the one given.
    c.fieldId = type == screens::Label ? 0 : fieldId;
    c.left = 8;
    c.top = 8;
    // -1 for labels and 1 for the rest; ApplyScreenControl reads any non-zero value as a label on
    // the left.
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
    // Types without a widget are refused before any measuring.
    if (!screens::hasControl(type))
        return nullptr;
    // The default size is the control's own: measure one made the same way.
    {
        // The probe has key 0 and no surface, so its widget is parentless and the unique_ptr frees
        // it at the end of this block.
        DesignControl probe{0, c};
        std::unique_ptr<QWidget> measure(createControlWidget(probe, nullptr));
        if (auto *label = qobject_cast<QLabel *>(measure.get()))
            label->setText(c.caption);
        const QSize size = DefaultControlSize(type, measure.get());
        // The stored size is at least the widget's own minimum, so an Edit whose minimum height
        // exceeds 21 keeps that height.
        c.width = std::max(size.width(), measure->minimumWidth());
        c.height = std::max(size.height(), measure->minimumHeight());
    }
    const int key = m_document.addControl(c);
    SelectKeys({key});
    return ControlWidget(key);
}

// Opens the properties dialog for the form (sender is this), a page (sender is one of aop's pages)
// or a control (found by key), and writes the result to the document; returns false when the
// dialog is cancelled or the sender is none of these.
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
    // The dialog gets the control's properties together with the number of controls on the current
    // surface.
    p = screens::propertiesOf(c->control, m_document.controlCount(m_document.currentSurface()));
    if (!ShowTCSDesignProperties(p, window()))
        return false;
    std::optional<QSize> size;
    // A label is measured with a throwaway QLabel in its new text and style; for other controls
    // size stays empty and only the properties change.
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
    // Sub-components such as a control's label are ignored, as OnCanSelect also keeps them out of
    // the selection.
    QWidget *pressed = cyResizer->LastControlPressed();
    if (!pressed || tcscontrols::IsSubComponent(pressed))
        return;
    EditControl(pressed);
}

QList<int> TfrmTCSDesign::SelectedKeys() const
{
    QList<int> keys;
    // Widgets without a key are skipped, so the list holds only document controls.
    for (QWidget *control : cyResizer->Selection())
        if (const int key = KeyOf(control))
            keys.append(key);
    return keys;
}

void TfrmTCSDesign::SelectKeys(const QList<int> &keys)
{
    // Does nothing while the tool is inactive, and takes only widgets on the current surface,
    // since the selection never spans two surfaces.
    if (!cyResizer->Active())
        return;
    QWidget *surface = CurrentSurface();
    QList<QWidget *> controls;
    for (const int key : keys)
        if (QWidget *widget = ControlWidget(key); widget && widget->parentWidget() == surface)
            controls.append(widget);
    cyResizer->SetSelection(controls);
    cyResizer->raise();
}

void TfrmTCSDesign::createActions()
{
    // Wraps an enabled predicate as the action's update handler and attaches the shortcut shown in
    // the menu.
    auto add = [this](const QString &caption, QKeySequence keys, std::function<void()> execute,
                      std::function<bool()> enabled) {
        platform::Action *a = ActionList->add(caption, QIcon(), std::move(execute),
                                              [enabled = std::move(enabled)](platform::Action &action) {
                                                  action.setEnabled(enabled());
                                              });
        // The keys work through the selection tool (takeKey); the menu only shows them.
        a->setShortcut(keys);
        a->setShortcutContext(Qt::WidgetShortcut);
        return a;
    };
    // Selection actions are disabled in tab-order mode and when nothing is selected.
    auto selection = [this] { return !TabOrderMode() && cyResizer->SelectionCount() > 0; };
    EditCut = add(QStringLiteral("Cut"), QKeySequence(Qt::CTRL | Qt::Key_X), [this] { CutSelection(); }, selection);
    EditCopy = add(QStringLiteral("Copy"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] { CopySelection(); }, selection);
    EditPaste = add(QStringLiteral("Paste"), QKeySequence(Qt::CTRL | Qt::Key_V), [this] { Paste(); },
                    [this] { return CanPaste(); });
    EditDuplicate = add(QStringLiteral("Duplicate"), QKeySequence(Qt::CTRL | Qt::Key_D),
                        [this] { DuplicateSelection(); }, selection);
    EditDelete = add(QStringLiteral("Delete"), QKeySequence(Qt::Key_Delete), [this] { DeleteSelection(); }, selection);
    EditSelectAll = add(QStringLiteral("Select All"), QKeySequence(Qt::CTRL | Qt::Key_A),
                        [this] { cyResizer->SelectAll(); }, [this] { return !TabOrderMode() && cyResizer->Active(); });
    for (const screens::LayoutTool tool : screens::layoutTools()) {
        platform::Action *a = ActionList->add(
            screens::layoutToolText(tool), layoutIcon(tool), [this, tool] { ApplyLayoutTool(tool); },
            [this, tool](platform::Action &action) {
                // Each layout tool is enabled only with at least its own minimum number of
                // selected controls.
                action.setEnabled(!TabOrderMode() && cyResizer->SelectionCount() >= screens::layoutToolMinimum(tool));
            });
        a->setToolTip(screens::layoutToolText(tool));
        LayoutActions.push_back(a);
    }
    TabOrder = ActionList->add(QStringLiteral("Tab Order"), tabOrderIcon(), [this] { SetTabOrderMode(!TabOrderMode()); });
    TabOrder->setCheckable(true);
    TabOrder->setToolTip(QStringLiteral("Tab Order: click the controls in the order Tab visits them"));
    // Each selection change refreshes every action's enabled state.
    cyResizer->OnSelectionChanged = [this] { ActionList->updateAll(); };
}

void TfrmTCSDesign::report(const QString &message)
{
    if (OnStatus)
        OnStatus(message);
}

bool TfrmTCSDesign::takeKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad flag is stripped so a key pressed on the keypad matches the plain shortcut; only
    // the five edit actions are checked, so Select All is not handled here.
    const QKeySequence pressed(QKeyCombination(modifiers & ~Qt::KeypadModifier, Qt::Key(key)));
    for (platform::Action *a : {EditCut, EditCopy, EditPaste, EditDuplicate, EditDelete})
        if (a->shortcut() == pressed) {
            // The handlers themselves return early in tab-order mode or with nothing selected.
            a->execute();
            return true;
        }
    return false;
}

void TfrmTCSDesign::ApplyLayoutTool(screens::LayoutTool tool)
{
    const QList<int> keys = SelectedKeys();
    if (TabOrderMode() || keys.size() < screens::layoutToolMinimum(tool))
        return;
    m_document.applyLayoutTool(tool, keys);
}

void TfrmTCSDesign::CopySelection()
{
    const QList<int> keys = SelectedKeys();
    if (TabOrderMode() || keys.isEmpty())
        return;
    // The Fields callback, when set, supplies the screen's fields, from which controlsMimeData
    // gets a field-name lookup; without it the list is empty.
    const std::vector<screens::ScreenField> fields = Fields ? Fields() : std::vector<screens::ScreenField>();
    QGuiApplication::clipboard()->setMimeData(
        screens::controlsMimeData(m_document.controlsOf(keys), screens::fieldNameOf(fields)).release());
    report(QStringLiteral("%1 copied").arg(controlsText(int(keys.size()))));
}

void TfrmTCSDesign::CutSelection()
{
    const QList<int> keys = SelectedKeys();
    if (TabOrderMode() || keys.isEmpty())
        return;
    // Copy and delete each read the selection again; the count for the message was taken first
    // because the delete clears the selection.
    CopySelection();
    DeleteSelection();
    report(QStringLiteral("%1 cut").arg(controlsText(int(keys.size()))));
}

bool TfrmTCSDesign::CanPaste() const
{
    return !TabOrderMode() && cyResizer->Active() && m_clipboardHasControls;
}

void TfrmTCSDesign::Paste()
{
    if (TabOrderMode())
        return;
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    // The clipboard is checked again at paste time against its current contents.
    if (!screens::hasControls(data))
        return;
    std::vector<screens::ClipboardControl> controls;
    try {
        controls = screens::readControls(*data);
    } catch (const screens::ClipboardError &e) {
        ShowMessage(QString::fromUtf8(e.what()));
        return;
    }
    const std::vector<screens::ScreenField> fields = Fields ? Fields() : std::vector<screens::ScreenField>();
    // Pasted controls are bound to this screen's fields through a field-id lookup, and the keys
    // the document gives them become the new selection.
    const screens::BoundControls bound = screens::bindControls(controls, screens::fieldIdOf(fields));
    SelectKeys(m_document.pasteControls(bound.controls));
    report(screens::pasteMessage(bound));
}

void TfrmTCSDesign::DuplicateSelection()
{
    const QList<int> keys = SelectedKeys();
    if (TabOrderMode() || keys.isEmpty())
        return;
    // The copies become the selection, replacing the originals.
    SelectKeys(m_document.duplicateControls(keys));
    report(QStringLiteral("%1 duplicated").arg(controlsText(int(keys.size()))));
}

void TfrmTCSDesign::DeleteSelection()
{
    const QList<int> keys = SelectedKeys();
    if (TabOrderMode() || keys.isEmpty())
        return;
    // The selection is cleared before removal so the tool holds no widgets that the following sync
    // deletes.
    cyResizer->ClearSelection();
    m_document.removeControls(keys);
}

bool TfrmTCSDesign::TabOrderMode() const
{
    return cyResizer->TabOrderMode();
}

void TfrmTCSDesign::SetTabOrderMode(bool on)
{
    // Switching either way starts a fresh click sequence and keeps the action's checked state in
    // line with the tool.
    m_tabClicks.clear();
    cyResizer->SetTabOrderMode(on);
    TabOrder->setChecked(on);
    ActionList->updateAll();
    if (on && cyResizer->Active())
        cyResizer->setFocus(); // for Esc
    report(on ? QStringLiteral("Tab order: click the controls in the order Tab visits them; Esc ends") : QString());
}

// Appends the clicked control to the sequence and writes the whole sequence to the document;
// continued tells it whether this click extends earlier ones. A control already clicked is ignored
// until every control on the surface is in the sequence, after which it starts a new one: with
// three controls, clicks A, B, C give [A, B, C], and a further click on B gives [B].
void TfrmTCSDesign::tabOrderClick(QWidget *control)
{
    const int key = KeyOf(control);
    if (key == 0)
        return;
    if (m_tabClicks.contains(key)) {
        // Once every control has its place, the next click starts over.
        if (m_tabClicks.size() < m_document.controlCount(m_document.currentSurface()))
            return;
        m_tabClicks.clear();
    }
    const bool continued = !m_tabClicks.isEmpty();
    m_tabClicks.append(key);
    // m_settingTabOrder keeps sync from clearing m_tabClicks on the change this call causes.
    m_settingTabOrder = true;
    m_document.setTabOrderSequence(m_tabClicks, continued);
    m_settingTabOrder = false;
    cyResizer->update();
}

void TfrmTCSDesign::PageAddExecute()
{
    m_document.addPage();
    // Reactivates the tool on whatever surface is now current.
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

// Passes the tab's page widget, which EditControl recognises as a page.
void TfrmTCSDesign::aopTabDblClick(int pageIndex)
{
    EditControl(aop->widget(pageIndex));
}

// The path holds the outer rect and the rect inset by FrameWidth; its default odd-even fill paints
// only the strip between them, then the outer edge is outlined a shade darker.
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
    // Brings the current tab and the tool's surface up to date when the form appears.
    syncCurrentPage();
}

void TfrmTCSDesign::closeEvent(QCloseEvent *event)
{
    event->ignore(); // closed only with its dialog
}

void TfrmTCSDesign::keyPressEvent(QKeyEvent *event)
{
    // Printable characters are swallowed; other keys such as arrows and Esc go to the base
    // handler.
    if (!event->text().isEmpty() && event->text().at(0).isPrint()) {
        event->accept(); // typing on the form itself does nothing
        return;
    }
    QWidget::keyPressEvent(event);
}

// Only the right and bottom edges resize; a point within FrameWidth + 2 pixels of either counts,
// so on a 648-wide form x from 642 up is the right edge.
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
    // Only a left press on an edge starts a resize; the global start position and size are kept so
    // each move is measured from them.
    m_resizeEdges = event->button() == Qt::LeftButton ? edgeAt(event->position().toPoint()) : NoEdge;
    m_resizeStart = event->globalPosition().toPoint();
    m_resizeStartSize = size();
    QWidget::mousePressEvent(event);
}

void TfrmTCSDesign::mouseMoveEvent(QMouseEvent *event)
{
    // Without a resize in progress, moving only sets the cursor shape for the edge under the
    // pointer.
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
    // Same 200 x 120 floor as setClientSize: dragging the right edge 30 pixels left from a width
    // of 220 stops at 200.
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
