#pragma once

#include <QColor>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class ImageList;
class QPainter;
class QToolButton;
class TPageArray;

namespace pagearray {

// The three colours of a colour scheme: top, middle, bottom.
using SchemeColors = std::array<QColor, 3>;

// The scheme every page array and panel starts with.
SchemeColors DefaultColors();
// The scheme of a component style; nothing for styles without one (10 to
// 14 and unknown ones), which leave a control's colours as they are.
std::optional<SchemeColors> StyleColors(int style);
// The platform's button-face colour.
QColor ButtonFace();

// A vertical gradient in two halves over `rect`: colour 1 to 2 in the upper
// half, 2 to 3 in the lower one.
void PaintGradient(QPainter &painter, const QRect &rect, const SchemeColors &colors);

// Tab strip layout, without a window.
constexpr int TabStripHeight = 24;
constexpr int FirstTabLeft = 4;
// A tab: caption width + 16, or + image width + 20 with a picture; at least 20.
int TabWidth(int textWidth, int imageWidth);
// How many tabs from `first` on fit before `limit` (the up-down's left edge
// less 4), starting at x = 4.
int VisibleTabCount(const QList<int> &widths, int first, int limit);
// The first tab to show so that `active` is visible: from it, earlier tabs
// are taken while they fit.
int FirstTabShowing(const QList<int> &widths, int first, int active, int limit);

} // namespace pagearray

// One page of a page array: fills the array's client area, hidden until it
// is the active page, painted with the array's background.
class TPageArrayPage : public QWidget
{
    Q_OBJECT

public:
    explicit TPageArrayPage(QWidget *parent = nullptr);
    ~TPageArrayPage() override;

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    int ImageIndex() const { return m_imageIndex; }
    void setImageIndex(int index);
    // Position in the page array, -1 outside one; writing it moves the page.
    int PageIndex() const;
    void setPageIndex(int index);
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    QMargins Padding() const { return m_padding; }
    void setPadding(const QMargins &padding);

    TPageArray *PageArray() const { return m_pageArray; }
    // Leaves the old page array first; nullptr detaches the page and takes
    // it off its parent, so that the caller owns it.
    void setPageArray(TPageArray *pageArray);

    std::function<void(TPageArrayPage *sender)> OnShow;
    std::function<void(TPageArrayPage *sender)> OnHide;
    std::function<void(TPageArrayPage *sender)> OnClick;
    std::function<void(TPageArrayPage *sender)> OnDblClick;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class TPageArray;
    void updateMargins();

    QString m_caption;
    int m_imageIndex = -1;
    int m_borderWidth = 0;
    QMargins m_padding;
    TPageArray *m_pageArray = nullptr;
    bool m_destroying = false;
};

// Pages of which one (or none) shows at a time, with an optional strip of
// tabs along the bottom. Events are std::function members, as on the
// program's other controls.
class TPageArray : public QWidget
{
    Q_OBJECT

public:
    // Throws std::runtime_error "Invalid Parent" inside another page array.
    explicit TPageArray(QWidget *parent = nullptr);
    ~TPageArray() override;

    // setParent with the same check as the constructor.
    void SetParent(QWidget *parent);

    TPageArrayPage *ActivePage() const { return m_activePage; }
    void setActivePage(TPageArrayPage *page);
    int ActivePageIndex() const { return IndexOfPage(m_activePage); }
    void setActivePageIndex(int index);

    const ImageList *Images() const { return m_images; }
    void setImages(const ImageList *images);
    bool Styled() const { return m_styled; }
    void setStyled(bool styled);
    bool Tabs() const { return m_tabs; }
    void setTabs(bool tabs);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    const pagearray::SchemeColors &Colors() const { return m_colors; }
    void SetComponentStyle(int style);

    TPageArrayPage *Pages(int index) const { return m_pages.at(index); }
    int PageCount() const { return static_cast<int>(m_pages.size()); }
    int IndexOfPage(const TPageArrayPage *page) const;
    int AddPage(TPageArrayPage *page);
    TPageArrayPage *CreatePage(); // owned by the page array
    // Detaches the page (it stays hidden on its parent) and activates the
    // page before it, wrapping round; none when it was the only page.
    void RemovePage(TPageArrayPage *page);
    void MovePage(int curIndex, int newIndex);
    TPageArrayPage *FindNextPage(TPageArrayPage *curPage, bool goForward) const;
    void SelectNextPage(bool goForward);

    void BeginUpdate();
    void EndUpdate();
    int UpdateCount() const { return m_updateCount; }

    // The page area: the client area less the tab strip when it shows.
    QRect PageRect() const;
    // Tab strip state, for the strip's painting and its mouse.
    QRect TabStripRect() const;
    QRect TabRect(int pageIndex) const; // empty when the tab is not shown
    int TabPosition() const { return m_tabPosition; }
    void setTabPosition(int position);
    int VisibleTabs() const { return m_visibleTabs; }
    int TabPositionMax() const;
    QWidget *UpDown() const { return m_upDown; }
    // Page whose tab lies under a point of the strip, -1 for none.
    int TabAt(const QPoint &pos) const;
    // False within 4 px of the outer edge: such points belong to what lies
    // underneath.
    bool HitTest(const QPoint &pos) const;

    std::function<void(TPageArray *sender)> OnChange;
    std::function<void(TPageArray *sender, int fromPage, int toPage, bool &allowChange)> OnChanging;
    std::function<void(TPageArray *sender, int fromPage, int toPage)> OnChanged;
    std::function<void(TPageArray *sender, TPageArrayPage *page)> OnPageShow;
    std::function<void(TPageArray *sender, TPageArrayPage *page)> OnPageHide;
    std::function<void(TPageArray *sender)> OnClick;
    std::function<void(TPageArray *sender)> OnDblClick;
    std::function<void(TPageArray *sender)> OnResize;

    // Errors raised while the active page changes are swallowed; the
    // program points this at a report shown in developer mode.
    static std::function<void(const QString &message)> ReportSwallowedError;

    // Paints the background over `rect` (in this control's coordinates).
    void PaintBackground(QPainter &painter, const QRect &rect) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    friend class TPageArrayPage;
    static void checkParent(QWidget *parent);
    void changeActivePage(TPageArrayPage *page);
    void detach(TPageArrayPage *page);
    void layoutPages();
    void layoutTabs();
    QList<int> tabWidths() const;
    void paintTabs(QPainter &painter);
    void updateUpDown();

    QList<TPageArrayPage *> m_pages;
    TPageArrayPage *m_activePage = nullptr;
    const ImageList *m_images = nullptr;
    bool m_styled = true;
    bool m_tabs = false;
    bool m_transparent = false;
    pagearray::SchemeColors m_colors;
    QColor m_color;
    QWidget *m_upDown = nullptr;
    QToolButton *m_upDownLeft = nullptr;
    QToolButton *m_upDownRight = nullptr;
    int m_tabPosition = 0;
    int m_visibleTabs = 0;
    bool m_scrollToActive = true;
    int m_updateCount = 0;
    bool m_destroying = false;
};

// The program calls the page array by its own prefix too.
using TkivPageArray = TPageArray;

// A panel painted in a plain colour or the two-part gradient, with an
// optional caption on one line, vertically centred.
class TKivPanel : public QWidget
{
    Q_OBJECT

public:
    explicit TKivPanel(QWidget *parent = nullptr);

    QString Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    bool Styled() const { return m_styled; }
    void setStyled(bool styled);
    bool Transparent() const { return m_transparent; }
    void setTransparent(bool transparent);
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    QMargins Padding() const { return m_padding; }
    void setPadding(const QMargins &padding);
    QColor Color() const { return m_color; }
    void setColor(const QColor &color);
    const pagearray::SchemeColors &Colors() const { return m_colors; }
    void SetComponentStyle(int style);

    std::function<void(TKivPanel *sender)> OnClick;
    std::function<void(TKivPanel *sender)> OnDblClick;
    std::function<void(TKivPanel *sender)> OnResize;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void updateMargins();

    QString m_caption;
    bool m_styled = true;
    bool m_transparent = false;
    int m_borderWidth = 0;
    QMargins m_padding;
    pagearray::SchemeColors m_colors;
    QColor m_color;
};
