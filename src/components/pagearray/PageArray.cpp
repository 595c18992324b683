/*
 * Provides a page container widget, its pages and a plain captioned panel, sharing colour schemes
 * and tab geometry helpers. TPageArray keeps an ordered list of TPageArrayPage children and shows
 * only the active one over the page area. With tabs on, it draws a strip of tabs along its bottom
 * that scrolls through a pair of arrow buttons. A page and its array keep each other in step:
 * AddPage, RemovePage and detach update the page's back pointer and the array's list together.
 * Each side's destructor sets a destroying flag so the other neither hides it nor notifies it.
 * Page switches go through setActivePage, which rejects foreign pages and passes exceptions from
 * the change to an optional static hook.
 */
#include "components/pagearray/PageArray.h"

#include "components/ImageList.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QToolButton>
#include <qdrawutil.h>

#include <stdexcept>

namespace pagearray {

// Index 0 is the top of the gradient and the fill colour while styled. Index 1 is the middle, and
// index 2 is the bottom and the active tab's fill.
SchemeColors DefaultColors()
{
    return {QColor(218, 234, 253), QColor(196, 218, 250), QColor(196, 218, 250)};
}

QColor ButtonFace()
{
    return QApplication::palette().color(QPalette::Button);
}

// Style numbers without an entry give nullopt, so callers keep their current scheme. Styles 6 and
// 8 read the application's button colour at call time.
std::optional<SchemeColors> StyleColors(int style)
{
    switch (style) {
    case 0: // Office 2003 blue
        return DefaultColors();
    case 1: // Office 2003 silver
        return SchemeColors{QColor(243, 243, 247), QColor(216, 216, 230), QColor(216, 216, 230)};
    case 2: // Office 2003 olive
        return SchemeColors{QColor(234, 240, 207), QColor(234, 240, 207), QColor(234, 240, 207)};
    case 3: // Office 2003 classic
        return SchemeColors{QColor(255, 255, 255), QColor(213, 209, 201), QColor(255, 255, 255)};
    case 4: // Office 2007 luna
        return SchemeColors{QColor(233, 241, 250), QColor(199, 216, 237), QColor(231, 242, 255)};
    case 5: // Office 2007 obsidian
        return SchemeColors{QColor(193, 198, 207), QColor(180, 187, 197), QColor(229, 236, 236)};
    case 6: // Windows XP
    case 8: // custom
        return SchemeColors{ButtonFace(), ButtonFace(), ButtonFace()};
    case 7: // Whidbey
        return SchemeColors{QColor(255, 255, 255), QColor(236, 233, 217), QColor(255, 255, 255)};
    case 9: // Office 2007 silver
        return SchemeColors{QColor(238, 241, 246), QColor(213, 220, 231), QColor(238, 244, 244)};
    case 15: // Office 2010 black
        return SchemeColors{QColor(145, 145, 145), QColor(191, 191, 191), QColor(191, 191, 191)};
    default:
        return std::nullopt;
    }
}

// Splits the rect at its middle into two vertical gradients, colour 0 to 1 above and 1 to 2 below.
// With an odd height the lower half gets the extra line: top 0 and height 41 give middle 20, upper
// rows 0–19 and lower rows 20–40.
void PaintGradient(QPainter &painter, const QRect &rect, const SchemeColors &colors)
{
    const int middle = rect.top() + rect.height() / 2;
    const QRect upper(rect.left(), rect.top(), rect.width(), middle - rect.top());
    const QRect lower(rect.left(), middle, rect.width(), rect.bottom() + 1 - middle);
    auto half = [&painter](const QRect &part, const QColor &from, const QColor &to) {
        // A rect of height 1 leaves the upper half empty, so that half is skipped.
        if (part.isEmpty())
            return;
        painter.fillRect(part, from);
        QLinearGradient gradient(part.topLeft(), part.bottomLeft());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(part, gradient);
    };
    half(upper, colors[0], colors[1]);
    half(lower, colors[1], colors[2]);
}

// With an image, the tab adds the image width plus 20 pixels; without one it adds 16, and it is
// never narrower than 20. Text 50 with image 16 gives 86; text 0 without image gives 20.
int TabWidth(int textWidth, int imageWidth)
{
    const int width = imageWidth > 0 ? textWidth + imageWidth + 20 : textWidth + 16;
    return std::max(width, 20);
}

// Counts tabs from first, starting at FirstTabLeft, that end strictly before limit, and stops at
// the first one that does not fit. A negative first counts from 0. Widths 60, 60, 60 with limit
// FirstTabLeft+130 fit two, because the third would end at FirstTabLeft+180.
int VisibleTabCount(const QList<int> &widths, int first, int limit)
{
    int x = FirstTabLeft;
    int count = 0;
    for (int i = std::max(first, 0); i < widths.size(); ++i) {
        if (x + widths.at(i) >= limit)
            break;
        x += widths.at(i);
        ++count;
    }
    return count;
}

// Keeps first when the active index is out of range or its tab is already visible. Otherwise it
// walks left from the active tab, adding earlier tabs while they still end before limit. Widths of
// 60, active 5 and limit FirstTabLeft+130: adding tab 4 reaches +120, tab 3 would reach +180, so
// the result is 4.
int FirstTabShowing(const QList<int> &widths, int first, int active, int limit)
{
    if (active < 0 || active >= widths.size())
        return first;
    if (active >= first && active < first + VisibleTabCount(widths, first, limit))
        return first;
    int start = active;
    int right = FirstTabLeft + widths.at(active);
    while (start > 0 && right + widths.at(start - 1) < limit) {
        right += widths.at(start - 1);
        --start;
    }
    return start;
}

} // namespace pagearray

using namespace pagearray;

// --- TPageArrayPage ----------------------------------------------------------

TPageArrayPage::TPageArrayPage(QWidget *parent)
    : QWidget(parent)
{
    // A new page stays hidden until its array makes it active. Built with an array as parent, it
    // joins that array at once.
    hide();
    if (auto *pageArray = qobject_cast<TPageArray *>(parent))
        pageArray->AddPage(this);
}

TPageArrayPage::~TPageArrayPage()
{
    // Set before removal, so detach does not call hide() on a page that is being torn down.
    m_destroying = true;
    if (m_pageArray)
        m_pageArray->RemovePage(this);
}

void TPageArrayPage::setCaption(const QString &caption)
{
    m_caption = caption;
    // The caption is drawn on the array's tab, so the array repaints.
    if (m_pageArray)
        m_pageArray->update();
}

void TPageArrayPage::setImageIndex(int index)
{
    m_imageIndex = index;
    if (m_pageArray)
        m_pageArray->update();
}

int TPageArrayPage::PageIndex() const
{
    return m_pageArray ? m_pageArray->IndexOfPage(this) : -1;
}

void TPageArrayPage::setPageIndex(int index)
{
    if (!m_pageArray)
        return;
    // An unlisted page gives -1, and MovePage ignores out-of-range indexes, so an unlisted page or
    // a bad target does nothing.
    m_pageArray->MovePage(PageIndex(), index);
}

void TPageArrayPage::setBorderWidth(int width)
{
    m_borderWidth = width;
    updateMargins();
    update();
}

void TPageArrayPage::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateMargins();
}

void TPageArrayPage::updateMargins()
{
    // Padding plus the border width on each side: padding 2 and border 3 give 5 all round.
    setContentsMargins(m_padding + QMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth));
}

void TPageArrayPage::setPageArray(TPageArray *pageArray)
{
    if (pageArray == m_pageArray)
        return;
    // Leaves the current array first. A new array reparents the page through AddPage; nullptr only
    // unparents it.
    if (m_pageArray)
        m_pageArray->RemovePage(this);
    if (pageArray)
        pageArray->AddPage(this);
    else
        setParent(nullptr);
}

void TPageArrayPage::paintEvent(QPaintEvent *)
{
    if (!m_pageArray)
        return;
    QPainter painter(this);
    // The array's background, continued under the page.
    painter.translate(-pos());
    m_pageArray->PaintBackground(painter, geometry());
}

void TPageArrayPage::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Fires only when released inside the page, so a press dragged off it is no click.
    if (OnClick && rect().contains(event->position().toPoint()))
        OnClick(this);
}

void TPageArrayPage::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}

// --- TPageArray -------------------------------------------------------------

std::function<void(const QString &message)> TPageArray::ReportSwallowedError;

// m_color reads m_colors[0], which requires m_colors to be declared before m_color in the class.
TPageArray::TPageArray(QWidget *parent)
    : QWidget(parent)
    , m_colors(DefaultColors())
    , m_color(m_colors[0])
{
    // Throws before any child is built if an ancestor is a TPageArray, so arrays never nest.
    checkParent(parent);
    resize(185, 41);

    m_upDown = new QWidget(this);
    auto *row = new QHBoxLayout(m_upDown);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_upDownLeft = new QToolButton(m_upDown);
    m_upDownLeft->setArrowType(Qt::LeftArrow);
    m_upDownRight = new QToolButton(m_upDown);
    m_upDownRight->setArrowType(Qt::RightArrow);
    for (QToolButton *button : {m_upDownLeft, m_upDownRight}) {
        button->setFixedSize(17, 16);
        button->setFocusPolicy(Qt::NoFocus);
        row->addWidget(button);
    }
    m_upDown->setFixedSize(34, 16);
    // Each arrow scrolls the strip by one tab, and layoutTabs clamps the result.
    connect(m_upDownLeft, &QToolButton::clicked, this, [this] { setTabPosition(m_tabPosition - 1); });
    connect(m_upDownRight, &QToolButton::clicked, this, [this] { setTabPosition(m_tabPosition + 1); });
    // Sits 38 pixels from the right and 20 from the bottom. layoutTabs uses the same 38 for its
    // limit.
    m_upDown->move(width() - 38, height() - 20);
    m_upDown->hide();
    updateUpDown();
}

TPageArray::~TPageArray()
{
    // Clearing back pointers lets the pages, destroyed later as children, skip RemovePage on this
    // array. The flag also makes setActivePage do nothing from now on.
    m_destroying = true;
    for (TPageArrayPage *page : m_pages)
        page->m_pageArray = nullptr;
    m_pages.clear();
    m_activePage = nullptr;
}

void TPageArray::checkParent(QWidget *parent)
{
    // Checks parent itself and every ancestor above it.
    for (QWidget *w = parent; w; w = w->parentWidget())
        if (qobject_cast<TPageArray *>(w))
            throw std::runtime_error("Invalid Parent");
}

void TPageArray::SetParent(QWidget *parent)
{
    // A throw leaves the parent unchanged.
    checkParent(parent);
    setParent(parent);
}

void TPageArray::setImages(const ImageList *images)
{
    m_images = images;
    // Images change tab widths, so the strip is laid out again and scrolled to the active tab.
    m_scrollToActive = true;
    layoutTabs();
    update();
}

void TPageArray::setStyled(bool styled)
{
    m_styled = styled;
    // Styled takes the scheme's first colour and plain takes the button colour. setColor can
    // override it until the style flag is set again.
    m_color = styled ? m_colors[0] : ButtonFace();
    update();
    if (m_activePage)
        m_activePage->update();
}

void TPageArray::setTabs(bool tabs)
{
    m_tabs = tabs;
    m_upDown->setVisible(tabs);
    // The page area shrinks by TabStripHeight with tabs, so pages are resized before the tabs are
    // laid out.
    layoutPages();
    m_scrollToActive = true;
    layoutTabs();
    update();
}

void TPageArray::setTransparent(bool transparent)
{
    m_transparent = transparent;
    update();
    if (m_activePage)
        m_activePage->update();
}

void TPageArray::setColor(const QColor &color)
{
    m_color = color;
    update();
    if (m_activePage)
        m_activePage->update();
}

void TPageArray::SetComponentStyle(int style)
{
    // An unknown style keeps the current scheme. setStyled is rerun so m_color picks up the new
    // first colour while styled.
    if (const auto colors = StyleColors(style))
        m_colors = *colors;
    setStyled(m_styled);
}

int TPageArray::IndexOfPage(const TPageArrayPage *page) const
{
    if (!page)
        return -1;
    return static_cast<int>(m_pages.indexOf(const_cast<TPageArrayPage *>(page)));
}

int TPageArray::AddPage(TPageArrayPage *page)
{
    // A page already listed is not appended twice, but is still reparented, resized and hidden
    // unless active. A page held by another array leaves that array first.
    if (!m_pages.contains(page)) {
        if (page->m_pageArray && page->m_pageArray != this)
            page->m_pageArray->RemovePage(page);
        m_pages.append(page);
    }
    if (page->parentWidget() != this)
        page->setParent(this);
    page->m_pageArray = this;
    page->setGeometry(PageRect());
    if (page != m_activePage)
        page->hide();
    // The active page and the arrow buttons are raised to stay above the new sibling.
    if (m_activePage) {
        m_activePage->raise();
        m_activePage->update();
    }
    m_upDown->raise();
    layoutTabs();
    update();
    return IndexOfPage(page);
}

TPageArrayPage *TPageArray::CreatePage()
{
    // The page constructor calls AddPage because this array is its parent.
    auto *page = new TPageArrayPage(this); // joins through its parent
    return page;
}

void TPageArray::detach(TPageArrayPage *page)
{
    page->m_pageArray = nullptr;
    // A page being destroyed is not hidden.
    if (!page->m_destroying)
        page->hide();
}

void TPageArray::RemovePage(TPageArrayPage *page)
{
    if (IndexOfPage(page) < 0)
        return;
    // The page before the removed one, wrapping around, is chosen. For the only page that is the
    // page itself, so nullptr is chosen.
    TPageArrayPage *before = FindNextPage(page, false);
    if (before == page)
        before = nullptr;
    const bool wasActive = page == m_activePage;
    detach(page);
    m_pages.removeOne(page);
    if (wasActive)
        m_activePage = nullptr; // gone: no hiding and no events for it
    // Runs whether or not the removed page was active, so the page before it becomes active either
    // way.
    setActivePage(before);
    layoutTabs();
    update();
}

void TPageArray::MovePage(int curIndex, int newIndex)
{
    const int count = PageCount();
    if (curIndex < 0 || curIndex >= count || newIndex < 0 || newIndex >= count)
        return;
    m_pages.move(curIndex, newIndex);
    m_scrollToActive = true;
    layoutTabs();
    update();
}

// Wraps around: forward from the last gives the first. A null or unlisted current page makes
// forward give index 0 and backward give count-1. Count 3, index 0, backward: (0+3-1)%3 = 2.
TPageArrayPage *TPageArray::FindNextPage(TPageArrayPage *curPage, bool goForward) const
{
    const int count = PageCount();
    if (count == 0)
        return nullptr;
    int index = IndexOfPage(curPage);
    if (index < 0)
        index = goForward ? count - 1 : 0;
    index = goForward ? (index + 1) % count : (index + count - 1) % count;
    return m_pages.at(index);
}

void TPageArray::SelectNextPage(bool goForward)
{
    TPageArrayPage *page = FindNextPage(m_activePage, goForward);
    // With one page the next page is the active one, so nothing changes.
    if (page && page != m_activePage)
        setActivePage(page);
}

void TPageArray::setActivePageIndex(int index)
{
    // An out-of-range index deactivates every page.
    setActivePage(index >= 0 && index < PageCount() ? m_pages.at(index) : nullptr);
}

void TPageArray::setActivePage(TPageArrayPage *page)
{
    // Ignored while the array is being destroyed, and for pages not listed in this array.
    if (m_destroying || (page && page->m_pageArray != this))
        return;
    // Only std::exception is caught; its text goes to ReportSwallowedError when set and is
    // otherwise dropped.
    try {
        changeActivePage(page);
    } catch (const std::exception &e) {
        if (ReportSwallowedError)
            ReportSwallowedError(QStringLiteral("SetActivePage: (3) %1\n%2")
                    .arg(page ? page->objectName() : QString(), QString::fromUtf8(e.what())));
    }
}

void TPageArray::changeActivePage(TPageArrayPage *page)
{
    // Fires on every request, even when the page stays the same or the change is refused later.
    if (OnChange)
        OnChange(this);
    if (page == m_activePage) {
        if (m_tabs)
            update(TabStripRect());
        return;
    }

    TPageArrayPage *old = m_activePage;
    QWidget *focus = QApplication::focusWidget();
    // When focus is on a control inside the old page, focus first moves to the page itself. If the
    // control still holds focus afterwards, the switch is abandoned.
    const bool focusOnOld = old && focus && (focus == old || old->isAncestorOf(focus));
    if (focusOnOld && focus != old) {
        old->setFocus();
        if (QApplication::focusWidget() == focus)
            return; // the control keeps the focus
    }

    bool allowChange = true;
    // OnChanging can veto the switch by clearing allowChange.
    if (OnChanging)
        OnChanging(this, IndexOfPage(old), IndexOfPage(page), allowChange);
    if (!allowChange)
        return;
    // Indexes for OnChanged; -1 stands for no page.
    const int from = IndexOfPage(old);
    const int to = IndexOfPage(page);

    if (old) {
        if (OnPageHide)
            OnPageHide(this, old);
        if (old->OnHide)
            old->OnHide(old);
    }
    if (page) {
        // The page is sized and raised before it shows. The arrow buttons are raised again to stay
        // on top.
        page->setGeometry(PageRect());
        page->raise();
        m_upDown->raise();
        page->show();
        // Focus that was inside the old page moves to the new page, or to the array when there is
        // no new page.
        if (focusOnOld)
            page->setFocus();
        if (page->OnShow)
            page->OnShow(page);
        if (OnPageShow)
            OnPageShow(this, page);
    } else if (focusOnOld) {
        setFocus();
    }
    // The old page hides only after the new one shows.
    if (old && !old->m_destroying)
        old->hide();
    m_activePage = page;
    if (page && QApplication::focusWidget() == page) {
        // The page's first control takes the focus.
        QWidget *next = page->nextInFocusChain();
        // Walks only the page's descendants in focus order and picks the first enabled, visible,
        // tab-focusable one. If there is none, the page keeps focus.
        while (next && next != page && page->isAncestorOf(next)) {
            if ((next->focusPolicy() & Qt::TabFocus) && next->isEnabled() && next->isVisibleTo(page)) {
                next->setFocus(Qt::TabFocusReason);
                break;
            }
            next = next->nextInFocusChain();
        }
    }

    if (OnChanged)
        OnChanged(this, from, to);
    m_scrollToActive = true;
    layoutTabs();
    update();
}

QRect TPageArray::PageRect() const
{
    QRect area = rect();
    // With tabs, the page area leaves the bottom TabStripHeight rows to the strip.
    if (m_tabs)
        area.setBottom(area.bottom() - TabStripHeight);
    return area;
}

QRect TPageArray::TabStripRect() const
{
    if (!m_tabs)
        return {};
    return {0, height() - TabStripHeight, width(), TabStripHeight};
}

QList<int> TPageArray::tabWidths() const
{
    const QFontMetrics metrics(font());
    QList<int> widths;
    for (const TPageArrayPage *page : m_pages) {
        // A tab reserves ImageList::Size for an image only when the array has images and the
        // page's image index is not -1.
        const int image = m_images && page->ImageIndex() != -1 ? ImageList::Size : 0;
        widths << TabWidth(metrics.horizontalAdvance(page->Caption()), image);
    }
    return widths;
}

int TPageArray::TabPositionMax() const
{
    // The largest first tab that still fills the strip: 10 pages with 4 visible give 6.
    return std::max(0, PageCount() - m_visibleTabs);
}

void TPageArray::setTabPosition(int position)
{
    // Manual scrolling turns off following the active tab until the next change that sets it
    // again.
    m_tabPosition = position;
    m_scrollToActive = false;
    layoutTabs();
    update(TabStripRect());
}

void TPageArray::layoutTabs()
{
    const QList<int> widths = tabWidths();
    // The up-down's left edge less 4, also before the first resize reached it.
    const int limit = width() - 38 - 4;
    // Moves the strip only as far as needed to bring the active tab into view.
    if (m_scrollToActive)
        m_tabPosition = FirstTabShowing(widths, m_tabPosition, ActivePageIndex(), limit);
    // Keeps the position within the pages, e.g. -1 becomes 0; with no pages it is 0.
    m_tabPosition = std::clamp(m_tabPosition, 0, std::max(0, PageCount() - 1));
    m_visibleTabs = VisibleTabCount(widths, m_tabPosition, limit);
    // Scrolled too far for the width: show as many tabs as fit.
    while (m_tabPosition > 0 && m_tabPosition > PageCount() - m_visibleTabs) {
        --m_tabPosition;
        m_visibleTabs = VisibleTabCount(widths, m_tabPosition, limit);
    }
    m_scrollToActive = false;
    updateUpDown();
}

void TPageArray::updateUpDown()
{
    const int max = TabPositionMax();
    // Each arrow is enabled only where it can scroll: left past 0, right below TabPositionMax.
    m_upDown->setEnabled(max != 0);
    m_upDownLeft->setEnabled(max != 0 && m_tabPosition > 0);
    m_upDownRight->setEnabled(max != 0 && m_tabPosition < max);
}

QRect TPageArray::TabRect(int pageIndex) const
{
    // Empty for a scrolled-out tab or without tabs. Otherwise x sums the widths of the visible
    // tabs before it, from FirstTabLeft.
    if (!m_tabs || pageIndex < m_tabPosition || pageIndex >= m_tabPosition + m_visibleTabs)
        return {};
    const QList<int> widths = tabWidths();
    int x = FirstTabLeft;
    for (int i = m_tabPosition; i < pageIndex; ++i)
        x += widths.at(i);
    return {x, height() - TabStripHeight, widths.at(pageIndex), TabStripHeight};
}

int TPageArray::TabAt(const QPoint &pos) const
{
    if (!TabStripRect().contains(pos))
        return -1;
    for (int i = m_tabPosition; i < m_tabPosition + m_visibleTabs; ++i)
        if (TabRect(i).contains(pos))
            return i;
    return -1;
}

bool TPageArray::HitTest(const QPoint &pos) const
{
    // Excludes a 4-pixel frame on each side. Presses there are ignored and so go on to the parent.
    return rect().adjusted(4, 4, -4, -4).contains(pos);
}

void TPageArray::layoutPages()
{
    const QRect area = PageRect();
    for (TPageArrayPage *page : m_pages)
        page->setGeometry(area);
}

void TPageArray::BeginUpdate()
{
    // Calls made while hidden are not counted. EndUpdate ignores calls at a count of zero.
    if (!isVisible())
        return;
    if (m_updateCount == 0)
        setUpdatesEnabled(false);
    ++m_updateCount;
}

void TPageArray::EndUpdate()
{
    if (m_updateCount < 1)
        return;
    // The last EndUpdate re-enables painting and repaints the array and every descendant widget.
    if (--m_updateCount == 0) {
        setUpdatesEnabled(true);
        update();
        for (QWidget *child : findChildren<QWidget *>())
            child->update();
    }
}

void TPageArray::PaintBackground(QPainter &painter, const QRect &area) const
{
    if (m_transparent)
        return; // what lies underneath shows through
    // Styled, the gradient always spans the whole array whatever area is asked, which lets pages
    // line up with it; plain fills only area.
    if (m_styled)
        PaintGradient(painter, rect(), m_colors);
    else
        painter.fillRect(area, m_color);
}

void TPageArray::paintEvent(QPaintEvent *)
{
    if (m_activePage && m_activePage->isVisible() && !m_tabs)
        return; // the page covers the control
    QPainter painter(this);
    PaintBackground(painter, rect());
    if (m_tabs)
        paintTabs(painter);
}

void TPageArray::paintTabs(QPainter &painter)
{
    // Inactive tabs are drawn first and the active one last, so its wider box overlaps its
    // neighbours.
    const QRect strip = TabStripRect();
    const QPalette &pal = palette();
    painter.setPen(pal.color(QPalette::Dark));
    painter.drawLine(strip.topLeft(), strip.topRight());

    const int active = ActivePageIndex();
    auto drawTab = [&](int index) {
        const QRect tab = TabRect(index);
        if (tab.isEmpty())
            return;
        const bool isActive = index == active;
        // The active box grows 2 pixels on each side and 1 upward; inactive boxes lose 4 at the
        // bottom. A tab at x 10, width 60, becomes an active box at x 8, width 64.
        const QRect box = isActive ? tab.adjusted(-2, -1, 2, -1) : tab.adjusted(0, 0, 0, -4);
        const QColor fill = isActive ? (m_styled ? m_colors[2] : m_color) : pal.color(QPalette::Button);
        painter.fillRect(box, fill);
        if (isActive) {
            qDrawWinPanel(&painter, box, pal, false, nullptr);
            // Open towards the page above it.
            painter.fillRect(box.adjusted(2, -1, -2, -(box.height() - 2)), fill);
        } else {
            qDrawShadeRect(&painter, box, pal, false, 1, 0, nullptr);
        }
        // Without an image, text starts 8 pixels inside either box; an image adds its size plus 4
        // after the first inset.
        int textLeft = box.left() + (isActive ? 6 : 4);
        const TPageArrayPage *page = m_pages.at(index);
        if (m_images && page->ImageIndex() != -1) {
            m_images->draw(painter, textLeft, box.top() + (box.height() - ImageList::Size) / 2, page->ImageIndex());
            textLeft += ImageList::Size + 4;
        } else if (!isActive) {
            textLeft += 4;
        } else {
            textLeft += 2;
        }
        const QRect textRect(textLeft, box.top(), box.right() - 4 - textLeft, box.height());
        painter.setPen(Qt::black);
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
            painter.fontMetrics().elidedText(page->Caption(), Qt::ElideRight, textRect.width()));
    };
    for (int i = m_tabPosition; i < m_tabPosition + m_visibleTabs; ++i)
        if (i != active)
            drawTab(i);
    // With no active page, index -1 gives an empty rect and nothing is drawn.
    drawTab(active);
}

void TPageArray::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The arrow buttons follow the bottom-right corner, and the strip scrolls back to the active
    // tab for the new width.
    m_upDown->move(width() - 38, height() - 20);
    layoutPages();
    m_scrollToActive = true;
    layoutTabs();
    if (OnResize)
        OnResize(this);
}

void TPageArray::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!HitTest(pos)) {
        event->ignore();
        return;
    }
    // A left press on a visible tab activates its page, and the base handler still runs.
    if (event->button() == Qt::LeftButton) {
        const int index = TabAt(pos);
        if (index >= 0)
            setActivePageIndex(index);
    }
    QWidget::mousePressEvent(event);
}

void TPageArray::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (OnClick && HitTest(event->position().toPoint()))
        OnClick(this);
}

void TPageArray::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick && HitTest(event->position().toPoint()))
        OnDblClick(this);
}

// --- TKivPanel ---------------------------------------------------------------

TKivPanel::TKivPanel(QWidget *parent)
    : QWidget(parent)
    , m_colors(DefaultColors())
    , m_color(m_colors[0])
{
    resize(185, 41);
    // The paint covers the whole panel.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TKivPanel::setCaption(const QString &caption)
{
    m_caption = caption;
    update();
}

void TKivPanel::setStyled(bool styled)
{
    m_styled = styled;
    m_color = styled ? m_colors[0] : ButtonFace();
    update();
}

void TKivPanel::setTransparent(bool transparent)
{
    m_transparent = transparent;
    // The opaque-paint attribute holds only while the paint fills the whole panel.
    setAttribute(Qt::WA_OpaquePaintEvent, !transparent);
    update();
}

void TKivPanel::setBorderWidth(int width)
{
    m_borderWidth = width;
    updateMargins();
    update();
}

void TKivPanel::setPadding(const QMargins &padding)
{
    m_padding = padding;
    updateMargins();
    update();
}

void TKivPanel::updateMargins()
{
    setContentsMargins(m_padding + QMargins(m_borderWidth, m_borderWidth, m_borderWidth, m_borderWidth));
}

void TKivPanel::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void TKivPanel::SetComponentStyle(int style)
{
    if (const auto colors = StyleColors(style))
        m_colors = *colors;
    // A panel that is not styled keeps its colour when the scheme changes.
    if (m_styled)
        m_color = m_colors[0];
    update();
}

void TKivPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (!m_transparent) {
        if (m_styled)
            PaintGradient(painter, rect(), m_colors);
        else
            painter.fillRect(rect(), m_color);
    }
    if (!m_caption.isEmpty()) {
        // The caption is inset by the padding only, not by the border width.
        const QRect area = rect().marginsRemoved(m_padding);
        painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(area, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, m_caption);
    }
}

void TKivPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (OnResize)
        OnResize(this);
}

void TKivPanel::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    // Fires only when released inside the panel.
    if (OnClick && rect().contains(event->position().toPoint()))
        OnClick(this);
}

void TKivPanel::mouseDoubleClickEvent(QMouseEvent *event)
{
    QWidget::mouseDoubleClickEvent(event);
    if (OnDblClick)
        OnDblClick(this);
}
