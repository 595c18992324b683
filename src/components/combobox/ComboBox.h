#pragma once

#include <QAbstractScrollArea>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class ImageList;
class TComboItems;
class TComboPopup;
class TkivCustomComboBox;

// How a combo box keeps its items in order: as added (stNone), by Data (the
// pointer's value), by caption (letters without regard to case, by the
// user's locale), or by caption and then Data.
enum class TSortType { stNone, stData, stText, stBoth };

// One entry of a value combo box: the caption the user sees, an optional
// picture of the combo box's image list, and the value the code works with.
// Changing any property repaints the combo box (unless its items are in an
// update). Setting the caption re-sorts a collection sorted by text, setting
// Data one sorted by data.
class TComboItem
{
public:
    const QString &Caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // The name the item goes by in lists of items: its caption.
    const QString &DisplayName() const { return m_caption; }
    void setDisplayName(const QString &name) { setCaption(name); }
    int ImageIndex() const { return m_imageIndex; } // -1: no picture
    void setImageIndex(int index);
    void *Data() const { return m_data; }
    void setData(void *data);
    qint64 Tag() const { return m_tag; }
    void setTag(qint64 tag);
    // A new item holds an empty (not a null) string.
    const QVariant &Value() const { return m_value; }
    void setValue(const QVariant &value);

    // Position in the collection; writing it moves the item.
    int Index() const;
    void setIndex(int index);
    TComboItems &Collection() const { return *m_collection; }

    // The value as text ("" when null), as a 64-bit integer and as a
    // double (-1 for both when null or when it does not convert).
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;

private:
    friend class TComboItems;
    explicit TComboItem(TComboItems &collection)
        : m_collection(&collection)
    {
    }
    void changed();

    TComboItems *m_collection;
    QString m_caption;
    int m_imageIndex = -1;
    void *m_data = nullptr;
    qint64 m_tag = 0;
    QVariant m_value = QString(QLatin1String(""));
};

// The items of a combo box, owned by it. Item pointers stay valid until the
// item is deleted. The drop-down list has one line per item.
class TComboItems
{
public:
    explicit TComboItems(TkivCustomComboBox &owner);
    ~TComboItems();
    TComboItems(const TComboItems &) = delete;
    TComboItems &operator=(const TComboItems &) = delete;

    int Count() const { return static_cast<int>(m_items.size()); }
    TComboItem *Add();
    // Add() with its caption, value and picture set, in one repaint.
    TComboItem *AddItem(const QString &caption, const QVariant &value, int imageIndex = -1);
    TComboItem *Insert(int index);
    void Delete(int index);
    void Clear();

    TComboItem *GetComboItem(int index) const { return m_items.at(static_cast<size_t>(index)).get(); }
    TComboItem *operator[](int index) const { return GetComboItem(index); }

    // Setting a sort type other than stNone sorts the items at once; the
    // selection stays on its item.
    TSortType SortType() const { return m_sortType; }
    void setSortType(TSortType sortType);
    void Sort();

    // Changes between these repaint nothing; the last EndUpdate repaints.
    void BeginUpdate();
    void EndUpdate();
    bool IsUpdating() const { return m_updateCount > 0; }

    // First item whose caption equals `caption` regardless of case; -1 if none.
    int IndexOf(const QString &caption) const;
    // First item with a non-null value equal to `value`, a number matching
    // the same number given as text and the other way round (see
    // VariantsEqual); -1 if none, and always -1 for a null `value`.
    int IndexOfValue(const QVariant &value) const;

    // The comparison IndexOfValue uses: null never equals anything; a number
    // and a text are equal when the text reads as that number; two texts
    // compare case-sensitively; two numbers by value.
    static bool VariantsEqual(const QVariant &a, const QVariant &b);

private:
    friend class TComboItem;
    void itemChanged();
    int indexOf(const TComboItem *item) const;
    void move(int from, int to);

    TkivCustomComboBox *m_owner;
    std::vector<std::unique_ptr<TComboItem>> m_items;
    int m_updateCount = 0;
    TSortType m_sortType = TSortType::stNone;
};

// The drop-down list: an owner-drawn list of fixed-height lines with a
// selected line, scrolled by whole lines. It knows only line numbers; the
// combo box draws the lines and reacts to the mouse and keys through the
// callbacks.
class TListBoxX : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit TListBoxX(QWidget *parent = nullptr);

    int Count() const { return m_count; }
    void setCount(int count);
    void insertLine(int index); // keeps the selection on its line
    void removeLine(int index);

    int ItemHeight() const { return m_itemHeight; }
    void setItemHeight(int height);
    int ItemIndex() const { return m_itemIndex; } // the selected line, -1 for none
    void setItemIndex(int index);
    int TopIndex() const;
    void setTopIndex(int index);
    // Lines that fit in the visible area, at least 1.
    int VisibleLines() const;
    void MakeVisible(int index);

    // Line under a point of the viewport, -1 when there is none.
    int LineAt(const QPoint &viewportPos) const;
    QRect LineRect(int index) const; // in viewport coordinates
    void RepaintLine(int index);
    // The line a list box moves its selection to from line `from` for a
    // navigation key (Up, Down, Page Up, Page Down, Home, End); `from` for
    // any other key.
    int NavigatedIndex(int key, int from) const;

    void setPaintingSuspended(bool suspended);

    std::function<void(QPainter &, const QRect &, int index)> OnDrawItem;
    std::function<void(int line)> OnMouseOverLine;
    std::function<void(QMouseEvent *, int line)> OnMouseDown;
    std::function<void(QMouseEvent *, int line)> OnMouseUp;
    std::function<bool(QKeyEvent *)> OnKeyDown; // true: handled

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollBar();

    int m_count = 0;
    int m_itemHeight = 16;
    int m_itemIndex = -1;
    bool m_suspended = false;
};

// How the control is meant to be used; stored only: every style behaves as a
// drop-down list in which the user chooses, never types.
enum class TComboExStyle { csExDropDown, csExSimple, csExDropDownList };

// A drop-down list of items with captions, pictures and values. The control
// draws itself completely and shows its list in a popup window of its own.
//
// Events are std::function members, as on the program's other controls;
// each gets the control as sender:
//   OnChange    the user changed the selection (keys, wheel, list), or a
//               Text write changed it. Writing ItemIndex raises nothing.
//               Keys that move the selection raise it only when it moved;
//               a click on a line and Enter in the open list always do.
//   OnDropDown  the list opened.
//   OnClick     a mouse press and its release both happened on the control.
//   OnKeyDown   a key reached the closed control; setting `key` to 0 drops it.
class TkivCustomComboBox : public QWidget
{
    Q_OBJECT

public:
    using Notify = std::function<void(TkivCustomComboBox *sender)>;
    using KeyNotify = std::function<void(TkivCustomComboBox *sender, int &key, Qt::KeyboardModifiers shift)>;

    explicit TkivCustomComboBox(QWidget *parent = nullptr);
    ~TkivCustomComboBox() override;

    TComboItems &ItemsEx() { return *m_items; }
    const TComboItems &ItemsEx() const { return *m_items; }
    void Clear();

    int DropDownCount() const { return m_dropDownCount; }
    void setDropDownCount(int count); // clamped to 1..64
    const ImageList *Images() const { return m_images; }
    void setImages(const ImageList *images);
    int ItemHeight() const { return m_itemHeight; }
    // At least 16; the pictures' height instead when Images is set. The
    // control is always ItemHeight + 5 high.
    void setItemHeight(int height);
    TComboExStyle Style() const { return m_style; }
    void setStyle(TComboExStyle style) { m_style = style; }
    using QWidget::setStyle;
    qint64 Tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    int ItemIndex() const;
    // -1 .. Count - 1 selects (-1: nothing); other values are ignored.
    void setItemIndex(int index);
    // The selected item's value as text; writing selects by caption.
    QString Text() const { return AsString(); }
    void setText(const QString &caption);

    // Of the selected item; "", -1 and -1 with nothing selected.
    QString AsString() const;
    qint64 AsInteger() const;
    double AsFloat() const;

    // The list.
    bool DroppedDown() const { return m_droppedDown; }
    void CloseUp();
    int HotItem() const { return m_hotItem; }
    QWidget *PopupWindow() const;
    TListBoxX *ListBox() const { return m_list; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The 7 × 4 drop-down arrows, drawn once by the first combo box from the
    // application's palette: in the button-text colour for an enabled
    // control, in the button-shadow colour (QPalette::Dark) for a disabled
    // one; transparent round the triangle. Painted at (button left + 5,
    // button top + 7), a pixel further right and down while pressed.
    static const QPixmap &ArrowImage(bool enabled);
    // The button at the right: as wide as a vertical scroll bar, 2 px in
    // from the top, right and bottom edges.
    QRect ButtonRect() const { return buttonRect(); }

    Notify OnChange;
    Notify OnDropDown;
    Notify OnClick;
    KeyNotify OnKeyDown;

protected:
    // Opens the list below (or above) the control and raises OnDropDown.
    virtual void DropDown();
    // Raises OnChange.
    virtual void Change();
    // A selection the user made. Changes the selection and raises OnChange
    // when it differs from the current one (or always, for `always`).
    virtual void SelectByUser(int index, bool always = false);

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class TComboItems;
    friend class TComboPopup;
    void itemsChanged();
    void itemInserted(int index);
    void itemRemoved(int index);
    void itemMoved(int from, int to);
    void itemsSorted(const TComboItem *selected);
    void applyHeight();
    void drawItem(QPainter &painter, const QRect &rect, int index, bool highlighted, bool enabled) const;
    void drawListLine(QPainter &painter, const QRect &rect, int index);
    void setHotItem(int index);
    bool listKeyDown(QKeyEvent *event);
    void listMouseDown(QMouseEvent *event, int line);
    void listMouseUp(QMouseEvent *event, int line);
    void popupHidden();
    void pressEnded(const QPoint &globalPos);
    int firstItemStartingWith(const QString &text) const;
    QRect buttonRect() const;
    QRect textRect() const;

    std::unique_ptr<TComboItems> m_items;
    TComboPopup *m_popup = nullptr;
    TListBoxX *m_list = nullptr;
    const ImageList *m_images = nullptr;
    int m_dropDownCount = 8;
    int m_itemHeight = 16;
    TComboExStyle m_style = TComboExStyle::csExDropDown;
    qint64 m_tag = 0;
    int m_hotItem = -1;
    bool m_droppedDown = false;
    bool m_mousePressed = false; // a left press on the control not released yet
    bool m_mouseInControl = false;
    bool m_destroying = false;
};

class TkivComboBox : public TkivCustomComboBox
{
    Q_OBJECT

public:
    using TkivCustomComboBox::TkivCustomComboBox;
};

// Makes `combo` a picture chooser: Images set to `images`, 20 lines visible,
// and (replacing any items) one item per picture i, with ImageIndex i,
// Value i (an integer) and no caption.
void FillImageChooser(TkivCustomComboBox &combo, const ImageList &images);
