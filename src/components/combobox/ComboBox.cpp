/*
 * Implements a non-editable drop-down chooser whose items are captions with optional pictures and
 * loosely typed values. TComboItems owns the items, and every change an item or the collection
 * makes is reported to the owning TkivCustomComboBox through itemInserted, itemRemoved, itemMoved,
 * itemsSorted or itemsChanged. The selected index lives in the TListBoxX inside the TComboPopup
 * window; the combo box reads and sets it there and paints its own face from it. TListBoxX draws
 * nothing itself: the combo box's constructor gives it callbacks for drawing lines, mouse, hover
 * and keys. DropDown places and shows the popup, and every way of hiding it ends in popupHidden,
 * which resets the open-list state.
 */
#include "components/combobox/ComboBox.h"

#include "components/ImageList.h"

#include <QApplication>
#include <QCollator>
#include <QCursor>
#include <QFrame>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <cmath>
#include <limits>

// --- Values -------------------------------------------------------------------

namespace {

// An invalid QVariant and a valid one holding null both count as no value; every comparison and
// conversion below checks this first.
bool isNullValue(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Only these integer types count; bool and QMetaType::Char are not integral here, so they fall
// through to the last branch of each converter.
bool isIntegral(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Adds both floating types to the integers; the text checks of the converters come after this one.
bool isNumber(const QVariant &v)
{
    return isIntegral(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// A QByteArray or a QChar is read as text as well, through QVariant::toString.
bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray || v.typeId() == QMetaType::QChar;
}

// A text read as a number: the C form first ("2.5"), then the user's locale.
bool textToDouble(const QString &text, double &result)
{
    // Trimmed first, so surrounding blanks do not make a number unreadable.
    const QString t = text.trimmed();
    bool ok = false;
    result = QLocale::c().toDouble(t, &ok);
    if (!ok)
        result = QLocale().toDouble(t, &ok);
    // A text that parses to an infinite or NaN value counts as unreadable.
    return ok && std::isfinite(result);
}

bool doubleToInt64(double d, qint64 &result)
{
    // 9.2e18 lies just under the qint64 limit of about 9.22e18, so qRound64 cannot overflow; 2.5
    // rounds to 3, and 1e19 is refused.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        return false;
    result = qRound64(d);
    return true;
}

bool numberEqualsText(const QVariant &number, const QString &text)
{
    // An integral number is first compared with the text as a whole integer, which keeps large
    // values exact; a text such as "3.0" fails that parse and is then compared as a double, so it
    // equals the number 3.
    if (isIntegral(number)) {
        bool ok = false;
        const qint64 i = text.trimmed().toLongLong(&ok);
        if (ok)
            return i == number.toLongLong();
    }
    double d = 0;
    return textToDouble(text, d) && d == number.toDouble();
}

} // namespace

// Loose equality used by IndexOfValue: a null on either side is never equal, not even to another
// null; two texts compare case-sensitively; integers compare as qint64, other numbers as doubles;
// number against text goes through numberEqualsText either way round; anything else uses
// QVariant's own ==.
bool TComboItems::VariantsEqual(const QVariant &a, const QVariant &b)
{
    if (isNullValue(a) || isNullValue(b))
        return false;
    if (isText(a) && isText(b))
        return a.toString() == b.toString();
    if (isNumber(a) && isNumber(b)) {
        if (isIntegral(a) && isIntegral(b))
            return a.toLongLong() == b.toLongLong();
        return a.toDouble() == b.toDouble();
    }
    if (isNumber(a) && isText(b))
        return numberEqualsText(a, b.toString());
    if (isText(a) && isNumber(b))
        return numberEqualsText(b, a.toString());
    return a == b;
}

// --- TComboItem ---------------------------------------------------------------

void TComboItem::changed()
{
    // Every setter ends here; the owner repaints unless a BeginUpdate is still open.
    m_collection->itemChanged();
}

// With a text sort the collection is re-sorted at once, so Index() of this item may differ after
// the call.
void TComboItem::setCaption(const QString &caption)
{
    m_caption = caption;
    const TSortType sort = m_collection->SortType();
    if (sort == TSortType::stText || sort == TSortType::stBoth)
        m_collection->Sort();
    changed();
}

void TComboItem::setImageIndex(int index)
{
    m_imageIndex = index;
    changed();
}

// The data pointer takes part in sorting only by its address, never by what it points to.
void TComboItem::setData(void *data)
{
    m_data = data;
    const TSortType sort = m_collection->SortType();
    if (sort == TSortType::stData || sort == TSortType::stBoth)
        m_collection->Sort();
    changed();
}

void TComboItem::setTag(qint64 tag)
{
    m_tag = tag;
    changed();
}

void TComboItem::setValue(const QVariant &value)
{
    m_value = value;
    changed();
}

// A linear search through the collection, so it costs one pass per call.
int TComboItem::Index() const
{
    return m_collection->indexOf(this);
}

// The target is clamped by move, so any index beyond the end moves the item to the last place.
void TComboItem::setIndex(int index)
{
    m_collection->move(Index(), index);
}

QString TComboItem::AsString() const
{
    // Null gives an empty string, the same as a value that is an empty text.
    return isNullValue(m_value) ? QString() : m_value.toString();
}

// Gives -1 for null and for anything unreadable, so a stored -1 cannot be told from a failure.
// Examples: "12" gives 12; "2.6" fails the integer parse, reads as 2.6 and rounds to 3; the double
// 1e19 and "abc" give -1.
qint64 TComboItem::AsInteger() const
{
    if (isNullValue(m_value))
        return -1;
    qint64 result = -1;
    if (isIntegral(m_value))
        return m_value.toLongLong();
    if (isNumber(m_value))
        return doubleToInt64(m_value.toDouble(), result) ? result : -1;
    if (isText(m_value)) {
        bool ok = false;
        result = m_value.toString().trimmed().toLongLong(&ok);
        if (ok)
            return result;
        double d = 0;
        return textToDouble(m_value.toString(), d) && doubleToInt64(d, result) ? result : -1;
    }
    bool ok = false;
    result = m_value.toLongLong(&ok);
    return ok ? result : -1;
}

// Like AsInteger, -1 stands both for null and for an unreadable value; texts go through the same
// C-then-locale parse.
double TComboItem::AsFloat() const
{
    if (isNullValue(m_value))
        return -1;
    double d = 0;
    if (isText(m_value))
        return textToDouble(m_value.toString(), d) ? d : -1;
    bool ok = false;
    d = m_value.toDouble(&ok);
    return ok ? d : -1;
}

// --- TComboItems --------------------------------------------------------------

TComboItems::TComboItems(TkivCustomComboBox &owner)
    : m_owner(&owner)
{
}

TComboItems::~TComboItems() = default;

// Appends at the end; Insert clamps the index, so Count() is always accepted.
TComboItem *TComboItems::Add()
{
    return Insert(Count());
}

// The three setters run inside one update, so the owner repaints once at EndUpdate; setCaption may
// re-sort, so the item returned need not be the last one.
TComboItem *TComboItems::AddItem(const QString &caption, const QVariant &value, int imageIndex)
{
    BeginUpdate();
    TComboItem *item = Add();
    item->setCaption(caption);
    item->setValue(value);
    item->setImageIndex(imageIndex);
    EndUpdate();
    return item;
}

// The index is clamped: -5 inserts first, anything past the end appends; the owner then shifts the
// list's selection and hot item.
TComboItem *TComboItems::Insert(int index)
{
    index = std::clamp(index, 0, Count());
    auto *item = new TComboItem(*this);
    m_items.insert(m_items.begin() + index, std::unique_ptr<TComboItem>(item));
    m_owner->itemInserted(index);
    return item;
}

// An index out of range is ignored; the item is freed by the erase before the owner is told.
void TComboItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    m_items.erase(m_items.begin() + index);
    m_owner->itemRemoved(index);
}

// Deleting from the end means no remaining item changes index on each removal, and the surrounding
// update gives a single repaint.
void TComboItems::Clear()
{
    if (m_items.empty())
        return;
    BeginUpdate();
    while (!m_items.empty())
        Delete(Count() - 1);
    EndUpdate();
}

// Calls nest through the counter; only the outermost call suspends the list's painting, and the
// list pointer is checked because it can be null.
void TComboItems::BeginUpdate()
{
    if (m_updateCount++ == 0 && m_owner->m_list)
        m_owner->m_list->setPaintingSuspended(true);
}

// An EndUpdate with no open BeginUpdate is ignored; the last one resumes painting and reports one
// change for everything done in between.
void TComboItems::EndUpdate()
{
    if (m_updateCount == 0)
        return;
    if (--m_updateCount == 0) {
        if (m_owner->m_list)
            m_owner->m_list->setPaintingSuspended(false);
        itemChanged();
    }
}

// Setting the same sort type does nothing; a new one sorts at once.
void TComboItems::setSortType(TSortType sortType)
{
    if (sortType == m_sortType)
        return;
    m_sortType = sortType;
    Sort();
}

// The selected item is remembered by pointer before sorting so itemsSorted can find its new index.
// Captions compare by case-insensitive collation; on equal captions, or with data sort alone,
// items compare by the address of Data(). stable_sort keeps the order of items that compare equal,
// and an already sorted list returns before the owner is told anything.
void TComboItems::Sort()
{
    if (m_sortType == TSortType::stNone || Count() < 2)
        return;
    const int selectedIndex = m_owner->ItemIndex();
    const TComboItem *selected = selectedIndex >= 0 ? GetComboItem(selectedIndex) : nullptr;
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool byText = m_sortType == TSortType::stText || m_sortType == TSortType::stBoth;
    const bool byData = m_sortType == TSortType::stData || m_sortType == TSortType::stBoth;
    const auto before = [&](const std::unique_ptr<TComboItem> &a, const std::unique_ptr<TComboItem> &b) {
        if (byText) {
            const int order = collator.compare(a->Caption(), b->Caption());
            if (order != 0)
                return order < 0;
        }
        return byData && reinterpret_cast<quintptr>(a->Data()) < reinterpret_cast<quintptr>(b->Data());
    };
    if (std::is_sorted(m_items.begin(), m_items.end(), before))
        return;
    std::stable_sort(m_items.begin(), m_items.end(), before);
    m_owner->itemsSorted(selected);
}

// The first caption equal to the text ignoring case wins; -1 when there is none.
int TComboItems::IndexOf(const QString &caption) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)]->Caption().compare(caption, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Uses VariantsEqual, so a null value never matches anything; the first match wins.
int TComboItems::IndexOfValue(const QVariant &value) const
{
    for (int i = 0; i < Count(); ++i)
        if (VariantsEqual(m_items[static_cast<size_t>(i)]->Value(), value))
            return i;
    return -1;
}

void TComboItems::itemChanged()
{
    m_owner->itemsChanged();
}

// Finds an item by identity, not by its contents.
int TComboItems::indexOf(const TComboItem *item) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_items[static_cast<size_t>(i)].get() == item)
            return i;
    return -1;
}

// An invalid source is ignored and the target clamped to the last place: with 5 items move(1, 9)
// moves to 4.
void TComboItems::move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    to = std::clamp(to, 0, Count() - 1);
    if (from == to)
        return;
    std::unique_ptr<TComboItem> item = std::move(m_items[static_cast<size_t>(from)]);
    m_items.erase(m_items.begin() + from);
    m_items.insert(m_items.begin() + to, std::move(item));
    m_owner->itemMoved(from, to);
}

// --- TListBoxX ----------------------------------------------------------------

TListBoxX::TListBoxX(QWidget *parent)
    : QAbstractScrollArea(parent)
{
    // The single step of one makes the scroll bar count lines, so its value is the index of the
    // top line.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(1);
}

// A selection beyond the new count is cleared to -1.
void TListBoxX::setCount(int count)
{
    m_count = std::max(0, count);
    if (m_itemIndex >= m_count)
        m_itemIndex = -1;
    updateScrollBar();
    viewport()->update();
}

// A line inserted at or before the selection pushes it down one; no selection stays at -1.
void TListBoxX::insertLine(int index)
{
    ++m_count;
    if (m_itemIndex >= index)
        ++m_itemIndex;
    updateScrollBar();
    viewport()->update();
}

// Removing the selected line clears the selection; removing one above it moves it up one.
void TListBoxX::removeLine(int index)
{
    m_count = std::max(0, m_count - 1);
    if (m_itemIndex == index)
        m_itemIndex = -1;
    else if (m_itemIndex > index)
        --m_itemIndex;
    updateScrollBar();
    viewport()->update();
}

// At least 1, because VisibleLines and LineAt divide by it.
void TListBoxX::setItemHeight(int height)
{
    m_itemHeight = std::max(1, height);
    updateScrollBar();
    viewport()->update();
}

// An index outside -1 .. count-1 is ignored; -1 clears the selection and scrolls nothing.
void TListBoxX::setItemIndex(int index)
{
    if (index < -1 || index >= m_count)
        return;
    m_itemIndex = index;
    MakeVisible(index);
    viewport()->update();
}

int TListBoxX::TopIndex() const
{
    return verticalScrollBar()->value();
}

void TListBoxX::setTopIndex(int index)
{
    verticalScrollBar()->setValue(index);
}

// Whole lines only, at least one: a 50 px viewport with 16 px lines gives 3.
int TListBoxX::VisibleLines() const
{
    return std::max(1, viewport()->height() / m_itemHeight);
}

// Scrolls as little as possible: top 0 with 8 visible lines and index 10 sets the top to 3.
void TListBoxX::MakeVisible(int index)
{
    if (index < 0)
        return;
    const int top = TopIndex();
    const int visible = VisibleLines();
    if (index < top)
        setTopIndex(index);
    else if (index >= top + visible)
        setTopIndex(index - visible + 1);
}

// -1 outside the viewport and below the last line.
int TListBoxX::LineAt(const QPoint &viewportPos) const
{
    if (!viewport()->rect().contains(viewportPos))
        return -1;
    const int line = TopIndex() + viewportPos.y() / m_itemHeight;
    return line < m_count ? line : -1;
}

// A line scrolled out of view gets a rectangle outside the viewport, with a negative top above it.
QRect TListBoxX::LineRect(int index) const
{
    return QRect(0, (index - TopIndex()) * m_itemHeight, viewport()->width(), m_itemHeight);
}

void TListBoxX::RepaintLine(int index)
{
    if (index >= 0 && index < m_count)
        viewport()->update(LineRect(index));
}

// A page is one line less than the visible lines, so one line stays in view. With no selection
// (-1) Down and Up both give 0 and PageDown with 8 visible gives 6; keys not listed return the
// start unchanged, which the callers read as not handled.
int TListBoxX::NavigatedIndex(int key, int from) const
{
    if (m_count == 0)
        return -1;
    const int last = m_count - 1;
    const int page = std::max(1, VisibleLines() - 1);
    switch (key) {
    case Qt::Key_Up:
        return std::max(0, from - 1);
    case Qt::Key_Down:
        return std::min(last, from + 1);
    case Qt::Key_PageUp:
        return std::max(0, from - page);
    case Qt::Key_PageDown:
        return std::min(last, std::max(0, from + page));
    case Qt::Key_Home:
        return 0;
    case Qt::Key_End:
        return last;
    default:
        return from;
    }
}

// Resuming refreshes the scroll range and repaints everything changed while painting was off.
void TListBoxX::setPaintingSuspended(bool suspended)
{
    m_suspended = suspended;
    if (!suspended) {
        updateScrollBar();
        viewport()->update();
    }
}

// While suspended nothing is drawn at all. Lines past the whole visible ones are drawn too, so a
// partly shown bottom line is painted.
void TListBoxX::paintEvent(QPaintEvent *)
{
    if (m_suspended)
        return;
    QPainter painter(viewport());
    painter.fillRect(viewport()->rect(), palette().color(QPalette::Base));
    const int visible = VisibleLines() + 1;
    for (int i = TopIndex(); i < m_count && i <= TopIndex() + visible; ++i)
        if (OnDrawItem)
            OnDrawItem(painter, LineRect(i), i);
}

// The scroll range depends on how many lines fit, so it is recomputed on every resize.
void TListBoxX::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateScrollBar();
}

// Accepted so the press does not travel up to the popup frame; the line is -1 when the press is
// off every line.
void TListBoxX::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    if (OnMouseDown)
        OnMouseDown(event, LineAt(event->position().toPoint()));
}

void TListBoxX::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (OnMouseUp)
        OnMouseUp(event, LineAt(event->position().toPoint()));
}

void TListBoxX::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (OnMouseOverLine)
        OnMouseOverLine(LineAt(event->position().toPoint()));
}

// The key callback may take the key; otherwise a navigation key that changes the index moves the
// selection here, and anything else goes to the scroll area.
void TListBoxX::keyPressEvent(QKeyEvent *event)
{
    if (OnKeyDown && OnKeyDown(event)) {
        event->accept();
        return;
    }
    const int target = NavigatedIndex(event->key(), m_itemIndex);
    if (target != m_itemIndex) {
        setItemIndex(target);
        event->accept();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Lines move on scrolling, so the whole viewport is repainted.
void TListBoxX::scrollContentsBy(int, int)
{
    viewport()->update();
    // Scrolled by the wheel: the line now under the mouse is the hot one.
    if (OnMouseOverLine && underMouse())
        OnMouseOverLine(LineAt(viewport()->mapFromGlobal(QCursor::pos())));
}

// The range stops where the last page is full: 20 lines with 8 visible give 0 .. 12.
void TListBoxX::updateScrollBar()
{
    const int visible = VisibleLines();
    verticalScrollBar()->setRange(0, std::max(0, m_count - visible));
    verticalScrollBar()->setPageStep(visible);
}

// --- The popup ------------------------------------------------------------------

// The frameless popup window that holds the list: a one-pixel border round
// it. Qt closes it on a press anywhere else; a press on the combo box itself
// only closes it (the press is not passed on, so the list does not reopen).
class TComboPopup : public QFrame
{
public:
    // A Qt::Popup child of the combo box is its own top-level window; window propagation gives it
    // the combo box's font and palette, and the focus proxy sends its focus to the list.
    explicit TComboPopup(TkivCustomComboBox *combo)
        : QFrame(combo, Qt::Popup | Qt::FramelessWindowHint)
        , m_combo(combo)
        , m_list(new TListBoxX(this))
    {
        setAttribute(Qt::WA_WindowPropagation);
        setFocusProxy(m_list);
    }

    TListBoxX *list() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        // The list is inset one pixel all round to leave room for the border painted below.
        m_list->setGeometry(rect().adjusted(1, 1, -1, -1));
    }

    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::Window).darker(165));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // A press on the one-pixel border is swallowed and leaves the list open.
        if (rect().contains(event->position().toPoint())) {
            event->accept();
            return;
        }
        const QRect comboArea(m_combo->mapToGlobal(QPoint(0, 0)), m_combo->size());
        // Without this Qt would replay the press to the combo box, which would open the list again
        // straight after it closed.
        if (comboArea.contains(event->globalPosition().toPoint()))
            setAttribute(Qt::WA_NoMouseReplay);
        close();
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // A release the list does not take, such as one after dragging from the combo box, still
        // ends the press so OnClick can fire.
        event->accept();
        m_combo->pressEnded(event->globalPosition().toPoint());
    }

    void hideEvent(QHideEvent *event) override
    {
        // Every way of closing, including Qt's own close on an outside press, passes through here.
        QFrame::hideEvent(event);
        m_combo->popupHidden();
    }

private:
    TkivCustomComboBox *m_combo;
    TListBoxX *m_list;
};

// --- TkivCustomComboBox -------------------------------------------------------

namespace {

constexpr int MinItemHeight = 16;
constexpr int MaxDropDownCount = 64;
constexpr int InitialWidth = 145;
// The 7 × 4 drop-down arrow: rows of 7, 5, 3 and 1 pixels.
constexpr int ArrowWidth = 7;
constexpr int ArrowHeight = 4;

// Drawn on a transparent image, so only the triangle covers the button.
QPixmap drawArrow(const QColor &color)
{
    QImage image(ArrowWidth, ArrowHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    for (int row = 0; row < ArrowHeight; ++row)
        painter.fillRect(row, row, ArrowWidth - 2 * row, 1, color);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

// Both pixmaps are built once from the application palette at the first call and kept for all
// combo boxes after that.
const QPixmap &TkivCustomComboBox::ArrowImage(bool enabled)
{
    static const QPixmap active = drawArrow(QApplication::palette().color(QPalette::Active, QPalette::ButtonText));
    static const QPixmap disabled = drawArrow(QApplication::palette().color(QPalette::Active, QPalette::Dark));
    return enabled ? active : disabled;
}

// The popup and its list are created once and kept for the combo box's life; hover over no line
// (-1) keeps the last hot item.
TkivCustomComboBox::TkivCustomComboBox(QWidget *parent)
    : QWidget(parent)
    , m_items(std::make_unique<TComboItems>(*this))
{
    ArrowImage(true); // the first combo box draws the arrows for all
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    m_popup = new TComboPopup(this);
    m_list = m_popup->list();
    m_list->OnDrawItem = [this](QPainter &painter, const QRect &rect, int index) { drawListLine(painter, rect, index); };
    m_list->OnMouseOverLine = [this](int line) {
        if (line >= 0)
            setHotItem(line);
    };
    m_list->OnMouseDown = [this](QMouseEvent *event, int line) { listMouseDown(event, line); };
    m_list->OnMouseUp = [this](QMouseEvent *event, int line) { listMouseUp(event, line); };
    m_list->OnKeyDown = [this](QKeyEvent *event) { return listKeyDown(event); };
    m_list->setItemHeight(m_itemHeight);
    resize(InitialWidth, m_itemHeight + 5);
    applyHeight();
}

// m_destroying goes first: deleting the popup hides it, and popupHidden and itemRemoved must then
// do nothing while m_list is null and the items are freed afterwards.
TkivCustomComboBox::~TkivCustomComboBox()
{
    m_destroying = true;
    delete m_popup;
    m_popup = nullptr;
    m_list = nullptr;
}

void TkivCustomComboBox::Clear()
{
    m_items->Clear();
}

// Clamped: 0 gives 1, 100 gives 64.
void TkivCustomComboBox::setDropDownCount(int count)
{
    m_dropDownCount = std::clamp(count, 1, MaxDropDownCount);
}

// Re-applies the item height, because with a picture list the height comes from ImageList::Size.
void TkivCustomComboBox::setImages(const ImageList *images)
{
    m_images = images;
    setItemHeight(m_itemHeight);
    update();
}

// With pictures the requested height is ignored; it never drops below 16, and the control is then
// fixed at that height plus 5.
void TkivCustomComboBox::setItemHeight(int height)
{
    m_itemHeight = m_images ? ImageList::Size : height;
    m_itemHeight = std::max(MinItemHeight, m_itemHeight);
    m_list->setItemHeight(m_itemHeight);
    applyHeight();
}

void TkivCustomComboBox::applyHeight()
{
    // Fixed, so that every resize (and every layout) keeps this height.
    setFixedHeight(m_itemHeight + 5);
    updateGeometry();
}

// The selection is the list's, so it follows every change the list makes to it.
int TkivCustomComboBox::ItemIndex() const
{
    return m_list->ItemIndex();
}

// An index out of range is ignored without a word, and this path never raises OnChange.
void TkivCustomComboBox::setItemIndex(int index)
{
    if (index >= -1 && index < m_items->Count())
        m_list->setItemIndex(index);
    update();
}

// A caption found nowhere gives -1 and clears the selection; OnChange fires only when the index
// actually changed.
void TkivCustomComboBox::setText(const QString &caption)
{
    const int before = ItemIndex();
    m_list->setItemIndex(m_items->IndexOf(caption));
    update();
    if (ItemIndex() != before)
        Change();
}

// -1 and an empty string stand for no selection as well as for an unreadable value.
QString TkivCustomComboBox::AsString() const
{
    const int i = ItemIndex();
    return i >= 0 ? m_items->GetComboItem(i)->AsString() : QString();
}

qint64 TkivCustomComboBox::AsInteger() const
{
    const int i = ItemIndex();
    return i >= 0 ? m_items->GetComboItem(i)->AsInteger() : -1;
}

double TkivCustomComboBox::AsFloat() const
{
    const int i = ItemIndex();
    return i >= 0 ? m_items->GetComboItem(i)->AsFloat() : -1;
}

QWidget *TkivCustomComboBox::PopupWindow() const
{
    return m_popup;
}

QSize TkivCustomComboBox::sizeHint() const
{
    return QSize(InitialWidth, m_itemHeight + 5);
}

// Room for the button, which is a scroll bar wide, plus 24 px for the text.
QSize TkivCustomComboBox::minimumSizeHint() const
{
    return QSize(style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this) + 24, m_itemHeight + 5);
}

// Hiding the popup leads to popupHidden, which clears m_droppedDown.
void TkivCustomComboBox::CloseUp()
{
    if (m_popup && m_popup->isVisible())
        m_popup->hide();
}

// Lists between 1 and the drop-down count lines, so an empty list still opens one line high, plus
// 2 px of border. Example: a screen ending at 1080, a control at y 1000 and 10 lines of 16 px give
// 162 px; below it would end at 1183, so the list is moved up to 838. With no room above either,
// it is cut to run from the screen top to just above the control.
void TkivCustomComboBox::DropDown()
{
    if (m_droppedDown || !isEnabled())
        return;
    const int lines = std::clamp(m_items->Count(), 1, m_dropDownCount);
    const int height = lines * m_itemHeight + 2;
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    QScreen *screen = window()->screen() ? window()->screen() : QGuiApplication::primaryScreen();
    const QRect monitor = screen->availableGeometry();

    QRect area(origin.x(), origin.y() + this->height(), width(), height);
    if (area.y() + area.height() > monitor.y() + monitor.height()) {
        area.moveTop(origin.y() - height);
        if (area.top() < monitor.top()) {
            area.setTop(monitor.top());
            area.setBottom(origin.y() - 1);
        }
    }
    // Kept on the screen sideways too: a list cut off at the side helps no one.
    if (area.right() > monitor.right())
        area.moveRight(monitor.right());
    if (area.left() < monitor.left())
        area.moveLeft(monitor.left());

    // The hot item is cleared so the selection is highlighted; the list is scrolled before showing
    // and takes the focus so keys reach listKeyDown.
    m_hotItem = -1;
    m_popup->setGeometry(area);
    m_list->MakeVisible(ItemIndex());
    m_popup->show();
    m_list->setFocus(Qt::PopupFocusReason);
    m_droppedDown = true;
    update();
    if (OnDropDown)
        OnDropDown(this);
}

void TkivCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

// An index out of range is ignored; with always set OnChange fires even when the same item is
// picked again.
void TkivCustomComboBox::SelectByUser(int index, bool always)
{
    if (index < -1 || index >= m_items->Count())
        return;
    const int before = ItemIndex();
    m_list->setItemIndex(index);
    update();
    if (always || ItemIndex() != before)
        Change();
}

// --- Items ---------------------------------------------------------------------

void TkivCustomComboBox::itemsChanged()
{
    // During an update or destruction nothing is repainted; EndUpdate calls back here once the
    // counter reaches zero.
    if (m_destroying || m_items->IsUpdating())
        return;
    update();
    m_list->viewport()->update();
}

// The hot item shifts like the list's selection, so the same line stays hot.
void TkivCustomComboBox::itemInserted(int index)
{
    m_list->insertLine(index);
    if (m_hotItem >= index)
        ++m_hotItem;
    itemsChanged();
}

// The list is gone during destruction, so removals are ignored then.
void TkivCustomComboBox::itemRemoved(int index)
{
    if (m_destroying)
        return;
    m_list->removeLine(index);
    if (m_hotItem == index)
        m_hotItem = -1;
    else if (m_hotItem > index)
        --m_hotItem;
    itemsChanged();
}

// The selection follows the moved items: selected 2 with move(0, 4) becomes 1; with move(4, 1) it
// becomes 3.
void TkivCustomComboBox::itemMoved(int from, int to)
{
    int selected = ItemIndex();
    if (selected == from)
        selected = to;
    else if (from < selected && to >= selected)
        --selected;
    else if (from > selected && to <= selected)
        ++selected;
    m_list->setItemIndex(selected);
    m_hotItem = -1;
    itemsChanged();
}

// The selected item is found again by identity, so sorting never changes which item is chosen.
void TkivCustomComboBox::itemsSorted(const TComboItem *selected)
{
    m_list->setItemIndex(selected ? selected->Index() : -1);
    m_hotItem = -1;
    itemsChanged();
}

// --- Painting ------------------------------------------------------------------

QRect TkivCustomComboBox::buttonRect() const
{
    // The button is a scroll bar wide, inset 2 px from the right, top and bottom.
    const int width = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    return QRect(this->width() - 2 - width, 2, width, height() - 4);
}

QRect TkivCustomComboBox::textRect() const
{
    // The control less the button, inset 3 px, and 1 px more at the sides.
    return QRect(0, 0, buttonRect().left(), height()).adjusted(4, 3, -4, -3);
}

// The picture slot is reserved even for items with a negative image index, so captions line up; an
// empty caption draws the picture alone, and a long caption is cut with an ellipsis.
void TkivCustomComboBox::drawItem(QPainter &painter, const QRect &rect, int index, bool highlighted,
                                  bool enabled) const
{
    const TComboItem *item = m_items->GetComboItem(index);
    int x = rect.left();
    if (m_images) {
        if (item->ImageIndex() >= 0)
            m_images->draw(painter, x, rect.top() + (rect.height() - ImageList::Size) / 2, item->ImageIndex(), enabled);
        x += ImageList::Size + 2;
    }
    if (item->Caption().isEmpty())
        return;
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    painter.setPen(palette().color(group, highlighted ? QPalette::HighlightedText : QPalette::Text));
    painter.setFont(font());
    const QRect textArea(x, rect.top(), rect.right() - x + 1, rect.height());
    const QString caption = fontMetrics().elidedText(item->Caption(), Qt::ElideRight, textArea.width());
    painter.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

void TkivCustomComboBox::drawListLine(QPainter &painter, const QRect &rect, int index)
{
    // The hot line takes the highlight; without a hot line the selection has it.
    const bool highlighted = m_hotItem == index || (m_hotItem < 0 && index == ItemIndex());
    painter.fillRect(rect, palette().color(highlighted ? QPalette::Highlight : QPalette::Base));
    drawItem(painter, rect.adjusted(3, 0, 0, 0), index, highlighted, isEnabled());
}

void TkivCustomComboBox::paintEvent(QPaintEvent *)
{
    // Qt paints widgets into a back buffer already, so drawing straight to
    // the widget shows no flicker.
    QPainter painter(this);
    // The list counts as pressed while it is open, so the button stays sunk the whole time.
    QStyle *s = style();
    const bool enabled = isEnabled();
    const bool pressed = enabled && (m_mousePressed || m_droppedDown);
    const bool hot = enabled && m_mouseInControl;
    const bool focused = hasFocus() && !m_droppedDown;

    QStyleOptionFrame frame;
    frame.initFrom(this);
    frame.rect = rect();
    frame.lineWidth = 1;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    if (hasFocus() || m_droppedDown)
        frame.state |= QStyle::State_HasFocus;
    if (!enabled)
        painter.fillRect(rect().adjusted(1, 1, -1, -1), palette().color(QPalette::Window));
    s->drawPrimitive(QStyle::PE_PanelLineEdit, &frame, &painter, this);

    // The button joins the frame at the right, as the style's own editable
    // combo boxes draw it: a button panel whose left end is cut off by a
    // separator line.
    const QRect button = buttonRect();
    const int separator = button.left() - 1;
    QStyleOptionButton buttonOption;
    buttonOption.initFrom(this);
    // The button panel starts 4 px left of the separator and is clipped there, so its left edge is
    // cut off.
    buttonOption.rect = QRect(separator - 4, 0, width() - separator + 4, height());
    // The initial hover and focus states are dropped; hover is added back only when the button is
    // hot and not pressed.
    buttonOption.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    buttonOption.state |= pressed ? QStyle::State_Sunken : QStyle::State_Raised;
    if (hot && !pressed)
        buttonOption.state |= QStyle::State_MouseOver;
    painter.save();
    painter.setClipRect(QRect(separator, 0, width() - separator, height()));
    s->drawPrimitive(QStyle::PE_PanelButtonCommand, &buttonOption, &painter, this);
    painter.restore();
    QColor line = palette().color(QPalette::Window).darker(140);
    painter.fillRect(QRect(separator, 1, 1, height() - 2), line);
    // The arrow moves one pixel right and down while pressed.
    const int shift = pressed ? 1 : 0;
    painter.drawPixmap(button.left() + 5 + shift, button.top() + 7 + shift, ArrowImage(enabled));

    // Focus: a light wash of the highlight colour with the style's focus
    // rectangle round it. A full highlight fill would bury the pictures of
    // a picture-only chooser.
    const QRect text = textRect();
    if (focused) {
        QColor wash = palette().color(QPalette::Highlight);
        wash.setAlpha(48);
        painter.fillRect(text, wash);
    }
    const int index = ItemIndex();
    if (index >= 0) {
        painter.save();
        // The text rectangle is one pixel shorter than a line, so the clip reaches 2 px beyond it
        // to keep a full-height picture whole.
        painter.setClipRect(text.adjusted(0, -2, 0, 2));
        // Never highlighted here: the light wash shows the focus instead.
        drawItem(painter, text.adjusted(1, 0, 0, 0), index, false, enabled);
        painter.restore();
    }
    if (focused) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = text;
        focus.backgroundColor = palette().color(QPalette::Base);
        // Marked as a keyboard focus change so styles that draw the focus rectangle only after
        // keyboard use still draw it.
        focus.state |= QStyle::State_KeyboardFocusChange;
        s->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

// --- Mouse ------------------------------------------------------------------------

void TkivCustomComboBox::mousePressEvent(QMouseEvent *event)
{
    // Other buttons keep the default handling.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accepted even when disabled, so the press goes no further.
    event->accept();
    if (!isEnabled())
        return;
    setFocus(Qt::MouseFocusReason);
    m_mousePressed = true;
    update();
    if (m_droppedDown)
        return;
    // Any exception from DropDown or OnDropDown clears the pressed look before it passes on.
    try {
        DropDown();
    } catch (...) {
        // The release may never come here once an error box is shown.
        m_mousePressed = false;
        update();
        throw;
    }
}

void TkivCustomComboBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    pressEnded(event->globalPosition().toPoint());
}

void TkivCustomComboBox::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
}

// Fires OnClick only when the release is over the control; both the combo box's release and the
// popup's release end here.
void TkivCustomComboBox::pressEnded(const QPoint &globalPos)
{
    if (!m_mousePressed)
        return;
    m_mousePressed = false;
    update();
    if (rect().contains(mapFromGlobal(globalPos)) && OnClick)
        OnClick(this);
}

// One step per event whatever the wheel delta: down selects the next item, up the previous; with
// no selection, down picks the first and up does nothing.
void TkivCustomComboBox::wheelEvent(QWheelEvent *event)
{
    // Left unhandled on purpose: the parent sees the wheel as well.
    event->ignore();
    const int count = m_items->Count();
    const int delta = event->angleDelta().y();
    if (!isEnabled() || count == 0 || delta == 0)
        return;
    const int current = ItemIndex();
    int next = current;
    if (delta < 0 && current < count - 1)
        next = current + 1;
    else if (delta > 0 && current > 0)
        next = current - 1;
    if (next != current)
        SelectByUser(next);
    event->ignore();
}

void TkivCustomComboBox::enterEvent(QEnterEvent *event)
{
    m_mouseInControl = true;
    update();
    QWidget::enterEvent(event);
}

void TkivCustomComboBox::leaveEvent(QEvent *event)
{
    m_mouseInControl = false;
    update();
    QWidget::leaveEvent(event);
}

// --- The open list -----------------------------------------------------------------

void TkivCustomComboBox::setHotItem(int index)
{
    // Both the old and the new hot line repaint; when there was no hot line the selection carried
    // the highlight, so its line repaints too.
    if (index == m_hotItem)
        return;
    const int old = m_hotItem;
    m_hotItem = index;
    m_list->RepaintLine(old);
    m_list->RepaintLine(index);
    if (old < 0)
        m_list->RepaintLine(ItemIndex());
}

// A press on a line chooses it at once and raises OnChange, while the list stays open.
void TkivCustomComboBox::listMouseDown(QMouseEvent *event, int line)
{
    if (event->button() != Qt::LeftButton || line < 0)
        return;
    setHotItem(line);
    SelectByUser(line, true);
}

void TkivCustomComboBox::listMouseUp(QMouseEvent *event, int line)
{
    if (event->button() != Qt::LeftButton)
        return;
    // The press that opened the list, dragged onto a line: that line is chosen.
    const bool draggedFromControl = m_mousePressed;
    // A release in the list always closes it; without a drag from the control the press had
    // already chosen the line.
    m_mousePressed = false;
    CloseUp();
    if (draggedFromControl && line >= 0)
        SelectByUser(line, true);
}

// Enter picks the hot item, else the selection, and always raises OnChange; Escape, F4, Tab and
// Backtab close without choosing, though arrow keys may already have changed the selection; Alt+Up
// or Alt+Down close too.
bool TkivCustomComboBox::listKeyDown(QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        const int hot = m_hotItem;
        CloseUp();
        SelectByUser(hot >= 0 ? hot : ItemIndex(), true);
        return true;
    }
    case Qt::Key_Escape:
    case Qt::Key_F4:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        CloseUp();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (modifiers & Qt::AltModifier) {
            CloseUp();
            return true;
        }
        [[fallthrough]];
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End: {
        // From the hot item when there is one (which counts as chosen), else
        // from the selection; the highlight follows the keys from now on.
        const bool fromHot = m_hotItem >= 0;
        const int from = fromHot ? m_hotItem : ItemIndex();
        setHotItem(-1);
        // With a hot item OnChange fires even when the index stays the same, because the hot item
        // counts as chosen.
        SelectByUser(m_list->NavigatedIndex(event->key(), from), fromHot);
        return true;
    }
    default:
        break;
    }
    // Keys with these modifiers go back to the list's own handling.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const int match = firstItemStartingWith(event->text());
    // Printable text with no matching item is swallowed; an empty text, as from Shift alone, is
    // left to the list.
    if (match < 0)
        return !event->text().isEmpty();
    setHotItem(-1);
    SelectByUser(match, true);
    return true;
}

// The focus returns to the combo box only when its window is active.
void TkivCustomComboBox::popupHidden()
{
    if (m_destroying)
        return;
    m_droppedDown = false;
    m_hotItem = -1;
    m_mousePressed = false;
    if (window()->isActiveWindow())
        setFocus(Qt::PopupFocusReason);
    update();
}

// Only a single letter or digit searches; the first caption starting with it, ignoring case, wins,
// so pressing the same letter again stays on that item.
int TkivCustomComboBox::firstItemStartingWith(const QString &text) const
{
    if (text.size() != 1 || !text.at(0).isLetterOrNumber())
        return -1;
    for (int i = 0; i < m_items->Count(); ++i)
        if (m_items->GetComboItem(i)->Caption().startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

// --- Keys and focus ------------------------------------------------------------------

void TkivCustomComboBox::keyPressEvent(QKeyEvent *event)
{
    // The key is checked for 0 after OnKeyDown runs; a zero key is accepted and handled no
    // further.
    int key = event->key();
    if (OnKeyDown) {
        OnKeyDown(this, key, event->modifiers());
        if (key == 0) {
            event->accept();
            return;
        }
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    // Qt's usual keys for opening a drop-down list.
    if (key == Qt::Key_F4 || ((key == Qt::Key_Down || key == Qt::Key_Up) && (modifiers & Qt::AltModifier))) {
        event->accept();
        DropDown();
        return;
    }
    const int count = m_items->Count();
    const int current = ItemIndex();
    int next = current;
    switch (key) {
    case Qt::Key_PageUp:
        // Pages move by the drop-down count, not by visible lines; with no selection PageUp gives
        // 0 and PageDown the drop-down count less one.
        next = std::max(0, current - m_dropDownCount);
        break;
    case Qt::Key_PageDown:
        next = std::min(count - 1, current + m_dropDownCount);
        break;
    case Qt::Key_End:
        next = count - 1;
        break;
    case Qt::Key_Home:
        next = 0;
        break;
    case Qt::Key_Up:
        if (current > 0)
            next = current - 1;
        break;
    case Qt::Key_Down:
        if (current < count - 1)
            next = current + 1;
        break;
    default:
        if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
            QWidget::keyPressEvent(event);
            return;
        }
        const int match = firstItemStartingWith(event->text());
        if (match < 0) {
            QWidget::keyPressEvent(event);
            return;
        }
        next = match;
        break;
    }
    event->accept();
    // An empty list takes the key and does nothing else.
    if (count == 0)
        return;
    update();
    // Only a real change selects, so Home on the first item raises no OnChange.
    if (next != current)
        SelectByUser(next);
}

void TkivCustomComboBox::focusInEvent(QFocusEvent *event)
{
    update();
    QWidget::focusInEvent(event);
}

void TkivCustomComboBox::focusOutEvent(QFocusEvent *event)
{
    // Opening the popup moves the focus with PopupFocusReason, which must not close it again; any
    // other focus loss closes the list.
    if (event->reason() != Qt::PopupFocusReason)
        CloseUp();
    update();
    QWidget::focusOutEvent(event);
}

void TkivCustomComboBox::changeEvent(QEvent *event)
{
    // Disabling the control closes an open list.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        CloseUp();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange
        || event->type() == QEvent::EnabledChange || event->type() == QEvent::StyleChange)
        update();
    QWidget::changeEvent(event);
}

void TkivCustomComboBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The height is forced back whenever a resize changed it.
    if (height() != m_itemHeight + 5)
        applyHeight();
}

// Fills the chooser with one item per picture: empty caption, value and image index both equal to
// its position; the Clear inside the update keeps the whole refill to one repaint.
void FillImageChooser(TkivCustomComboBox &combo, const ImageList &images)
{
    combo.setImages(&images);
    combo.setDropDownCount(20);
    TComboItems &items = combo.ItemsEx();
    items.BeginUpdate();
    items.Clear();
    for (int i = 0; i < images.count(); ++i)
        items.AddItem(QString(), i, i);
    items.EndUpdate();
}
