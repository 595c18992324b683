/*
 * Shows the records of a dataset query in a table view whose cells, title row, indicator column
 * and corner cell are all painted by the grid itself. Columns come from a TDBGridColumns
 * collection that reports to the grid as its owner, and the data comes through a DataSourceModel
 * built over that collection. The query's current record is what counts: keys and clicks move the
 * query through MoveTo, and SyncCurrent then points the view's current index at it. LayoutChanged
 * turns columns, options and record count into header section sizes, scroll bars and the stretch
 * width, and m_layoutDepth keeps its own resizes from being taken for user changes. A
 * multi-selection is held in m_bookmarks by record key, grown from an anchor key.
 */
#include "DBGrid.h"

#include "DataSourceModel.h"

#include "dataset/DataSource.h"
#include "dataset/Field.h"
#include "dataset/Query.h"
#include "platform/Application.h"
#include "platform/Messages.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace {

// Blends each channel linearly, so share 0 gives `a` and 1 gives `b`. For example, white and black
// at 0.36 give a grey of 0.64 in each channel. Alpha is not blended: fromRgbF leaves the result
// opaque.
QColor mixed(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * share, a.greenF() + (b.greenF() - a.greenF()) * share,
                            a.blueF() + (b.blueF() - a.blueF()) * share);
}

// The gradient a grid starts with: from white to a light tint of the
// palette's highlight, so that titles and the selection match the window.
QColor defaultGradientEnd(const QPalette &palette)
{
    return mixed(palette.color(QPalette::Base), palette.color(QPalette::Highlight), 0.36).toRgb();
}

// A white box with a crisp border, and a tick for the checked picture: every
// pixel of the box is opaque, everything around it transparent.
QPixmap drawCheckBox(bool checked)
{
    // A 16×16 picture with a two-pixel transparent margin around the 12×12 box, so the box sits
    // centred when PaintCell centres the image.
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    const QRect box(2, 2, 12, 12);
    // This fill becomes the one-pixel border once the 10×10 inside, one pixel in on each side, is
    // painted over it.
    p.fillRect(box, QColor(0x70, 0x80, 0x90));
    // Runs vertically over the rows of the inner box (3 to 12), from a pale tint at the top to
    // white at the bottom.
    QLinearGradient inside(0, 3, 0, 13);
    inside.setColorAt(0, QColor(0xEE, 0xF1, 0xF5));
    inside.setColorAt(1, Qt::white);
    p.fillRect(box.adjusted(1, 1, -1, -1), inside);
    if (checked) {
        // Antialiasing is switched on only for the tick, so the box's edges stay on whole pixels.
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0x1F, 0x3B, 0x5C), 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        QPainterPath tick;
        tick.moveTo(4.8, 8.2);
        tick.lineTo(7.0, 10.6);
        tick.lineTo(11.4, 5.2);
        p.drawPath(tick);
    }
    // Painting is finished before the image becomes a pixmap, so the pixmap holds the complete
    // drawing.
    p.end();
    return QPixmap::fromImage(image);
}

// Calls `work` with `slot` set to `value`, and puts the old value back even
// when `work` raises.
template<typename Work>
void withValue(int &slot, int value, Work &&work)
{
    // The destructor runs both on a normal return and while an exception unwinds, so `slot` always
    // gets its old value back. PaintCell uses this for m_drawingRecord.
    struct Restore
    {
        int &slot;
        int old;
        ~Restore() { slot = old; }
    } restore{slot, slot};
    slot = value;
    work();
}

} // namespace

// Draws the data cells through the grid.
class TkivDBGrid::CellDelegate : public QStyledItemDelegate
{
public:
    // Parented to the grid, so Qt deletes it together with the grid.
    explicit CellDelegate(TkivDBGrid *grid)
        : QStyledItemDelegate(grid)
        , m_grid(grid)
    {
    }

    // Qt's own option state (selected, focused) is ignored here: the grid decides what a selected
    // cell is and how it looks.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_grid->PaintCell(*painter, option.rect, index.row(), index.column());
    }

    // One column width plus its column line, by one row pitch. For example, width 120 with
    // dgColLines gives 121 × RowPitch(). A column index past the collection falls back to 64.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        const int column = index.column();
        const int width = column < m_grid->Columns().Count() ? m_grid->Columns()[column].Width() : 64;
        return QSize(width + m_grid->LineWidth(TDBGridOption::dgColLines), m_grid->RowPitch());
    }

private:
    TkivDBGrid *m_grid;
};

// The title row: each section is a column's title cell.
class TkivDBGrid::TitleHeader : public QHeaderView
{
public:
    // Starts in Fixed mode; LayoutChanged switches it to Interactive when dgColumnResize is set. A
    // minimum section size of 0 lets narrow widths be applied without the style's minimum clamping
    // them.
    explicit TitleHeader(TkivDBGrid *grid)
        : QHeaderView(Qt::Horizontal, grid)
        , m_grid(grid)
    {
        setMinimumSectionSize(0);
        setSectionsClickable(true);
        setSectionsMovable(false);
        setHighlightSections(false);
        setStretchLastSection(false);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    // The height is the row pitch, so the title row is as tall as a data row.
    QSize sizeHint() const override { return QSize(length(), m_grid->RowPitch()); }
    // True only between a press and its release on the header. The sectionResized handler uses it
    // to tell a user's drag from a resizeSection done by layout.
    bool isUserResizing() const { return m_userResizing; }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        m_grid->PaintTitle(*painter, rect, logicalIndex);
    }

    // The area past the last section would otherwise be left as an empty header.
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        // Right of the last column the grid shows its window colour, not a
        // header.
        const int end = length() - offset();
        if (end < viewport()->width()) {
            QPainter painter(viewport());
            painter.fillRect(QRect(end, 0, viewport()->width() - end, viewport()->height()),
                             m_grid->palette().color(QPalette::Base));
        }
    }

    // The flag is set before the base handler runs, so resizes during the drag already see it.
    void mousePressEvent(QMouseEvent *event) override
    {
        m_userResizing = true;
        QHeaderView::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        QHeaderView::mouseReleaseEvent(event);
        m_userResizing = false;
    }

private:
    TkivDBGrid *m_grid;
    bool m_userResizing = false;
};

// The indicator column: a fixed cell per record, marked on the current one.
class TkivDBGrid::IndicatorHeader : public QHeaderView
{
public:
    // Not clickable: a record is chosen by clicking its cells, not its indicator.
    explicit IndicatorHeader(TkivDBGrid *grid)
        : QHeaderView(Qt::Vertical, grid)
        , m_grid(grid)
    {
        setMinimumSectionSize(0);
        setSectionsClickable(false);
        setSectionsMovable(false);
        setHighlightSections(false);
        setSectionResizeMode(QHeaderView::Fixed);
    }

    QSize sizeHint() const override
    {
        // One fixed indicator width plus the column line when dgColLines is set.
        return QSize(IndicatorWidth + m_grid->LineWidth(TDBGridOption::dgColLines), m_grid->RowPitch());
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        m_grid->PaintIndicator(*painter, rect, logicalIndex);
    }

    // The same filling as the title row, vertically: below the last record the viewport shows
    // Base.
    void paintEvent(QPaintEvent *event) override
    {
        QHeaderView::paintEvent(event);
        const int end = length() - offset();
        if (end < viewport()->height()) {
            QPainter painter(viewport());
            painter.fillRect(QRect(0, end, viewport()->width(), viewport()->height() - end),
                             m_grid->palette().color(QPalette::Base));
        }
    }

private:
    TkivDBGrid *m_grid;
};

// The column collection gets this grid as its owner, so every column change arrives at
// ColumnsAboutToChange or ColumnsChanged. The bookmark list asks for DataSet() each time, so it
// follows whatever dataset the source currently has.
TkivDBGrid::TkivDBGrid(QWidget *parent)
    : QTableView(parent)
    , m_columns(std::make_unique<TDBGridColumns>(static_cast<TDBGridColumnsOwner *>(this)))
    , m_options({TDBGridOption::dgEditing, TDBGridOption::dgTitles, TDBGridOption::dgIndicator,
                 TDBGridOption::dgColLines, TDBGridOption::dgRowLines, TDBGridOption::dgTabs,
                 TDBGridOption::dgConfirmDelete, TDBGridOption::dgCancelOnExit, TDBGridOption::dgTitleClick,
                 TDBGridOption::dgTitleHotTrack, TDBGridOption::dgRowSelect})
    , m_bookmarks([this] { return DataSet(); })
{
    // The first grid draws the check-box pictures for all.
    CheckBoxImage(true);
    // Keeps following the widget's font through changeEvent until setTitleFont is called.
    m_titleFont = font();
    m_gradientStart = Qt::white;
    m_gradientEnd = defaultGradientEnd(palette());

    // The model is built over the column collection, so it must exist before setModel and before
    // any reset can reach the lambdas below.
    m_model = new DataSourceModel(*m_columns, this);
    m_titleHeader = new TitleHeader(this);
    m_indicatorHeader = new IndicatorHeader(this);
    setHorizontalHeader(m_titleHeader);
    setVerticalHeader(m_indicatorHeader);
    setModel(m_model);
    setItemDelegate(new CellDelegate(this));

    // Qt's grid lines, selection and editors are all switched off. PaintLines draws the lines, and
    // the selection lives in m_bookmarks and the query's record; the selection model only carries
    // the current index.
    setShowGrid(false);
    setSelectionMode(QAbstractItemView::NoSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setAutoScroll(false);
    // Per item, the vertical bar's value is the first row shown, which SyncCurrent relies on when
    // it scrolls whole rows.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    viewport()->setBackgroundRole(QPalette::Base);

    // The cell above the indicator column belongs to the title row.
    m_corner = findChild<QAbstractButton *>(QString(), Qt::FindDirectChildrenOnly);
    if (m_corner)
        m_corner->installEventFilter(this);

    // A change of the selected rows repaints the cells and the indicator column, which both show
    // marked rows.
    m_bookmarks.OnChange = [this] {
        viewport()->update();
        m_indicatorHeader->viewport()->update();
    };
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        // Records are selected by key: a refresh keeps those still there.
        if (DataSet())
            m_bookmarks.Refresh();
        else
            ClearSelection();
        // Sections are sized before SyncCurrent scrolls, so scrolling works on the new geometry.
        LayoutChanged();
        SyncCurrent();
    });
    // A move of the query's record from elsewhere (code, another control) points the view at it.
    connect(m_model, &DataSourceModel::currentRecordChanged, this, &TkivDBGrid::SyncCurrent);
    connect(m_model, &DataSourceModel::stateChanged, this, [this] {
        m_indicatorHeader->viewport()->update();
        viewport()->update();
    });
    // Only a user drag outside of layout with dgColumnResize is stored. The stored width excludes
    // the line: a section dragged to 121 px with column lines gives width 120. setWidth then
    // reaches ColumnsChanged and a new layout.
    connect(m_titleHeader, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
        if (m_layoutDepth == 0 && m_titleHeader->isUserResizing() && m_options.testFlag(TDBGridOption::dgColumnResize)
            && section < m_columns->Count())
            m_columns->Items(section).setWidth(size - LineWidth(TDBGridOption::dgColLines));
    });
    connect(m_titleHeader, &QHeaderView::sectionClicked, this, &TkivDBGrid::TitleClicked);

    // The first layout, made even before a data source is set, so the headers and scroll bars
    // follow the options from the start.
    LayoutChanged();
}

// Disconnects first, so that resetting and deleting the model calls nothing on a half-destroyed
// grid. The model is deleted here, rather than later as a QObject child, because it was built over
// *m_columns, a member that is destroyed before the base-class destructor deletes children.
TkivDBGrid::~TkivDBGrid()
{
    disconnect(m_model, nullptr, this, nullptr);
    setModel(nullptr);
    delete m_model;
    // With the model gone, DataSet() returns nullptr for anything that still asks during
    // destruction.
    m_model = nullptr;
}

dataset::DataSource *TkivDBGrid::DataSource() const
{
    return m_model->dataSource();
}

void TkivDBGrid::setDataSource(dataset::DataSource *source)
{
    m_model->setDataSource(source);
}

// Null-safe because it is also reached while the grid is being destroyed.
dataset::Query *TkivDBGrid::DataSet() const
{
    return m_model ? m_model->query() : nullptr;
}

// Leaving multi-select drops the selection. The options decide headers, lines, tab keys and
// scrolling, hence the new layout and sync.
void TkivDBGrid::setOptions(TDBGridOptions options)
{
    if (options == m_options)
        return;
    m_options = options;
    if (!MultiSelect())
        ClearSelection();
    LayoutChanged();
    SyncCurrent();
}

// Needs no layout: CanModifyColumn, DeleteCurrentRecord and the Insert key read it when used.
void TkivDBGrid::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
}

// An index of -1, or one past the columns, turns stretching off (ApplyStretch ignores it).
void TkivDBGrid::setStretchColumn(int index)
{
    if (index == m_stretchColumn)
        return;
    m_stretchColumn = index;
    LayoutChanged();
}

void TkivDBGrid::setDefaultRowHeight(int height)
{
    // A height of at least 1 keeps RowPitch() above 0, which VisibleRowCount divides by.
    height = std::max(height, 1);
    if (height == m_defaultRowHeight)
        return;
    m_defaultRowHeight = height;
    LayoutChanged();
}

void TkivDBGrid::setScrollBars(TScrollStyle scrollBars)
{
    m_scrollBars = scrollBars;
    LayoutChanged();
}

void TkivDBGrid::setScrollBarAlways(TScrollBarAlways always)
{
    m_scrollBarAlways = always;
    LayoutChanged();
}

// Changes only colours and shapes, not sizes, so repainting the three viewports is enough. The
// gradient setters call it just to repaint.
void TkivDBGrid::setDrawingStyle(TGridDrawingStyle style)
{
    m_drawingStyle = style;
    viewport()->update();
    m_titleHeader->viewport()->update();
    m_indicatorHeader->viewport()->update();
}

void TkivDBGrid::setGradientStartColor(const QColor &color)
{
    // m_gradientSet stops a later palette change from replacing the end colour.
    m_gradientStart = color;
    m_gradientSet = true;
    setDrawingStyle(m_drawingStyle);
}

void TkivDBGrid::setGradientEndColor(const QColor &color)
{
    m_gradientEnd = color;
    m_gradientSet = true;
    setDrawingStyle(m_drawingStyle);
}

void TkivDBGrid::setTitleFont(const QFont &font)
{
    m_titleFont = font;
    m_titleFontSet = true;
    LayoutChanged();
}

// Only the low seven bits choose the colours, so 131 (128 + 3) gives the same pair as 3.
// Face-based cases take the button colour at call time and do not follow later palette changes,
// because the gradient is then marked as set.
void TkivDBGrid::SetComponentStyle(int style)
{
    const QColor face = palette().color(QPalette::Button);
    QColor start;
    QColor end;
    switch (style & 0x7F) {
    case 0: start = QColor(203, 225, 252); end = QColor(125, 165, 224); break;
    case 1: start = QColor(225, 226, 236); end = QColor(152, 150, 179); break;
    case 2: start = QColor(234, 240, 207); end = QColor(177, 192, 140); break;
    case 3: start = QColor(255, 255, 255); end = QColor(216, 212, 204); break;
    case 4: start = QColor(246, 249, 251); end = QColor(210, 219, 232); break;
    case 5: start = QColor(247, 247, 247); end = QColor(222, 222, 222); break;
    case 6: start = face; end = face; break;
    case 7: start = QColor(255, 255, 255); end = face; break;
    case 8: start = m_gradientStart; end = m_gradientEnd; break; // custom: the colours the grid was given
    case 9: start = QColor(241, 243, 243); end = QColor(200, 201, 202); break;
    case 10: start = QColor(255, 255, 255); end = QColor(255, 255, 255); break;
    case 11: start = QColor(250, 252, 253); end = QColor(230, 240, 250); break;
    case 12: start = face; end = face; break;
    case 13: start = QColor(218, 231, 245); end = QColor(218, 231, 245); break;
    case 14: start = QColor(223, 227, 232); end = QColor(223, 227, 232); break;
    case 15: start = QColor(106, 106, 106); end = QColor(106, 106, 106); break;
    default: // a style newer than the table: the grid's own default gradient
        start = Qt::white;
        end = defaultGradientEnd(palette());
        break;
    }
    m_gradientStart = start;
    m_gradientEnd = end;
    m_gradientSet = true;
    setDrawingStyle(m_drawingStyle);
}

// Out-of-range indices and the current column are ignored, leaving the current column unchanged.
void TkivDBGrid::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_columns->Count() || index == m_selectedIndex)
        return;
    m_selectedIndex = index;
    SyncCurrent();
}

// While OnDrawColumnCell runs, this is the row being painted (PaintCell sets it through
// withValue). Otherwise it is the query's record, or -1 without a dataset.
int TkivDBGrid::DrawingRecord() const
{
    if (m_drawingRecord >= 0)
        return m_drawingRecord;
    const dataset::Query *q = DataSet();
    return q ? q->recNo() : -1;
}

// For owner-draw callbacks: the value of the named field in DrawingRecord's row, so that a
// callback reads the row it paints, not the current record. An unknown field or no record gives an
// empty QVariant.
QVariant TkivDBGrid::FieldValue(const QString &fieldName) const
{
    const dataset::Query *q = DataSet();
    const dataset::Field *field = q ? q->findField(fieldName) : nullptr;
    const int record = DrawingRecord();
    if (!field || record < 0)
        return QVariant();
    return q->value(record, field->index());
}

// The indicator column's width is included here, and StretchWidth subtracts it again when
// dgIndicator is set.
int TkivDBGrid::ClientWidth() const
{
    return viewport()->width() + (m_indicatorHeader->isHidden() ? 0 : m_indicatorHeader->sizeHint().width());
}

// Pure arithmetic on the columns given. Example without indicator and with column lines: client
// 500, columns 100 (visible), the stretch column, 60 (hidden) give 500 − 101 − 1 = 398. Hidden and
// zero-width columns are skipped. No value is returned when the result is 0 or less, or equals the
// current width, so no needless setWidth triggers layout again.
std::optional<int> TkivDBGrid::StretchWidth(int clientWidth, const std::vector<ColumnExtent> &columns,
                                            int stretchColumn, TDBGridOptions options)
{
    if (stretchColumn < 0 || stretchColumn >= static_cast<int>(columns.size()))
        return std::nullopt;
    const int line = options.testFlag(TDBGridOption::dgColLines) ? 1 : 0;
    int width = clientWidth;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        const ColumnExtent &c = columns[static_cast<size_t>(i)];
        if (i != stretchColumn && c.visible && c.width > 0)
            width -= c.width + line;
    }
    width -= line;
    if (options.testFlag(TDBGridOption::dgIndicator))
        width -= IndicatorWidth + line;
    if (width > 0 && width != columns[static_cast<size_t>(stretchColumn)].width)
        return width;
    return std::nullopt;
}

// Function-local statics: drawn on the first call, which the first grid's constructor makes, then
// shared by every grid and never redrawn.
const QPixmap &TkivDBGrid::CheckBoxImage(bool checked)
{
    static const QPixmap checkedImage = drawCheckBox(true);
    static const QPixmap uncheckedImage = drawCheckBox(false);
    return checked ? checkedImage : uncheckedImage;
}

// ---------------------------------------------------------------- layout

int TkivDBGrid::LineWidth(TDBGridOption line) const
{
    // Each line option takes exactly one pixel, or none when it is off.
    return m_options.testFlag(line) ? 1 : 0;
}

int TkivDBGrid::RowPitch() const
{
    // For example, rows of 18 px with dgRowLines step by 19.
    return m_defaultRowHeight + LineWidth(TDBGridOption::dgRowLines);
}

int TkivDBGrid::VisibleRowCount() const
{
    // At least 1, so that Page Up and Page Down always move. A 200 px viewport at pitch 19 shows
    // 10 rows.
    return std::max(1, viewport()->height() / RowPitch());
}

// Character count × width of '0' + 4 px. With a 7 px '0', an Integer column gets 11 × 7 + 4 = 81.
// Text of size 0 counts as 10 characters, and a column without a field gets 64. With titles shown,
// the width grows to fit the caption in the title font.
int TkivDBGrid::DefaultWidthOf(const TColumn &column) const
{
    const dataset::Field *field = column.Field();
    if (!field)
        return 64;
    int characters = 10;
    switch (field->type()) {
    case dataset::FieldType::Text:
        characters = field->size() > 0 ? field->size() : 10;
        break;
    case dataset::FieldType::Integer:
        characters = 11;
        break;
    case dataset::FieldType::Time:
        characters = 8;
        break;
    case dataset::FieldType::Timestamp:
        characters = 18;
        break;
    case dataset::FieldType::Boolean:
        characters = 5;
        break;
    default:
        break;
    }
    int width = characters * fontMetrics().horizontalAdvance(QLatin1Char('0')) + 4;
    if (m_options.testFlag(TDBGridOption::dgTitles))
        width = std::max(width, QFontMetrics(m_titleFont).horizontalAdvance(column.Title().Caption()) + 4);
    return width;
}

void TkivDBGrid::ColumnsAboutToChange()
{
    // Must be paired with endColumnsChange, which ColumnsChanged(true) calls.
    m_model->beginColumnsChange();
}

void TkivDBGrid::ColumnsChanged(bool structure)
{
    // The model's end of change resets it, and the modelReset handler then lays the grid out.
    if (structure) {
        m_model->endColumnsChange(); // the reset lays the grid out
        return;
    }
    // Inside LayoutChanged (for example ApplyStretch's setWidth) this is skipped, so layout never
    // runs within itself.
    if (m_layoutDepth == 0)
        LayoutChanged();
}

// Everything that follows from the columns, the options and the number of
// records: headers, section sizes, scroll bars and the stretch column.
void TkivDBGrid::LayoutChanged()
{
    // The guard lowers the depth again even when something below throws. A depth above 0 tells
    // sectionResized, resizeEvent and ColumnsChanged not to react to the changes made here.
    ++m_layoutDepth;
    struct Leave
    {
        int &depth;
        ~Leave() { --depth; }
    } leave{m_layoutDepth};

    const int colLine = LineWidth(TDBGridOption::dgColLines);
    const int pitch = RowPitch();
    m_titleHeader->setHidden(!m_options.testFlag(TDBGridOption::dgTitles));
    m_indicatorHeader->setHidden(!m_options.testFlag(TDBGridOption::dgIndicator));
    // Set only on a real change, so the header does not lay itself out for nothing.
    if (m_indicatorHeader->defaultSectionSize() != pitch)
        m_indicatorHeader->setDefaultSectionSize(pitch);
    m_titleHeader->setSectionResizeMode(m_options.testFlag(TDBGridOption::dgColumnResize) ? QHeaderView::Interactive
                                                                                          : QHeaderView::Fixed);
    // With whole rows selected there are no cells to tab between, so Tab then leaves keyPressEvent
    // and moves the focus on.
    setTabKeyNavigation(m_options.testFlag(TDBGridOption::dgTabs) && !m_options.testFlag(TDBGridOption::dgRowSelect));
    // Given again on each layout, because the font, title font and dgTitles all change what
    // DefaultWidthOf returns.
    m_columns->setDefaultWidths([this](const TColumn &column) { return DefaultWidthOf(column); });

    // The order matters: the vertical bar takes width from the viewport, and updateGeometries
    // settles it, before ApplyStretch measures ClientWidth().
    UpdateScrollBars();
    updateGeometries(); // the viewport now has the width the stretch column shares
    ApplyStretch();

    // Bound by both counts, because the header's section count follows the model and can differ
    // from the collection. A column that is invisible or 0 px or less wide becomes a hidden
    // section; any other gets its width plus the column line.
    for (int i = 0; i < m_columns->Count() && i < m_titleHeader->count(); ++i) {
        const TColumn &column = m_columns->Items(i);
        const bool hidden = !column.Visible() || column.Width() <= 0;
        if (m_titleHeader->isSectionHidden(i) != hidden)
            m_titleHeader->setSectionHidden(i, hidden);
        if (!hidden && m_titleHeader->sectionSize(i) != column.Width() + colLine)
            m_titleHeader->resizeSection(i, column.Width() + colLine);
    }
    // Run again because the section sizes just changed what the view scrolls over.
    updateGeometries();
    viewport()->update();
    m_titleHeader->viewport()->update();
    m_indicatorHeader->viewport()->update();
    if (m_corner)
        m_corner->update();
}

void TkivDBGrid::ApplyStretch()
{
    // No stretching without a valid stretch column.
    if (m_stretchColumn < 0 || m_stretchColumn >= m_columns->Count())
        return;
    std::vector<ColumnExtent> extents;
    extents.reserve(static_cast<size_t>(m_columns->Count()));
    for (int i = 0; i < m_columns->Count(); ++i)
        extents.push_back({m_columns->Items(i).Width(), m_columns->Items(i).Visible()});
    if (const std::optional<int> width = StretchWidth(ClientWidth(), extents, m_stretchColumn, m_options))
        m_columns->Items(m_stretchColumn).setWidth(*width);
}

// The vertical bar is always on with more than one record and off otherwise, never "as needed".
// The horizontal one is as needed when m_scrollBars allows it. Any m_scrollBarAlways other than
// saNone decides both: saHorz turns the vertical bar off even over many records and the horizontal
// one always on.
void TkivDBGrid::UpdateScrollBars()
{
    const dataset::Query *q = DataSet();
    const int records = q ? q->recordCount() : 0;
    bool vertical = records > 1;
    Qt::ScrollBarPolicy horizontal =
        m_scrollBars == TScrollStyle::ssHorizontal || m_scrollBars == TScrollStyle::ssBoth ? Qt::ScrollBarAsNeeded
                                                                                           : Qt::ScrollBarAlwaysOff;
    if (m_scrollBarAlways != TScrollBarAlways::saNone) {
        vertical = m_scrollBarAlways == TScrollBarAlways::saVert || m_scrollBarAlways == TScrollBarAlways::saBoth;
        horizontal = m_scrollBarAlways == TScrollBarAlways::saHorz || m_scrollBarAlways == TScrollBarAlways::saBoth
                         ? Qt::ScrollBarAlwaysOn
                         : Qt::ScrollBarAlwaysOff;
    }
    m_verticalBarShown = vertical;
    const Qt::ScrollBarPolicy verticalPolicy = vertical ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
    // Policies are set only on a change, because each change makes the view lay itself out again.
    if (verticalScrollBarPolicy() != verticalPolicy)
        setVerticalScrollBarPolicy(verticalPolicy);
    if (horizontalScrollBarPolicy() != horizontal)
        setHorizontalScrollBarPolicy(horizontal);
}

void TkivDBGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    // The stretch column follows the viewport's width. A resize caused by layout itself is left to
    // LayoutChanged.
    if (m_layoutDepth == 0)
        ApplyStretch();
}

void TkivDBGrid::changeEvent(QEvent *event)
{
    QTableView::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
        // Without its own title font, the title row follows the widget's font. Default widths
        // depend on both fonts, hence the layout.
        if (!m_titleFontSet)
            m_titleFont = font();
        LayoutChanged();
        break;
    case QEvent::StyleChange:
        LayoutChanged();
        break;
    case QEvent::PaletteChange:
        // Without colours of its own, the gradient follows the new palette's highlight.
        if (!m_gradientSet)
            m_gradientEnd = defaultGradientEnd(palette());
        break;
    default:
        break;
    }
}

// ------------------------------------------------------ current record

void TkivDBGrid::SyncCurrent()
{
    // Clamped to 0..Count−1, and to 0 with no columns. The index stays invalid without a current
    // record, with no columns, or when the record lies past the model's rows.
    const dataset::Query *q = DataSet();
    m_selectedIndex = std::clamp(m_selectedIndex, 0, std::max(0, m_columns->Count() - 1));
    QModelIndex index;
    if (q && q->hasCurrentRecord() && q->recNo() < m_model->rowCount() && m_columns->Count() > 0)
        index = m_model->index(q->recNo(), m_selectedIndex);
    // m_syncing makes currentChanged ignore this change, which would otherwise call MoveTo and
    // come back here.
    m_syncing = true;
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    m_syncing = false;

    if (index.isValid()) {
        // Pending item layout runs first, so scrolling uses the current row positions.
        executeDelayedItemsLayout();
        if (!m_options.testFlag(TDBGridOption::dgRowSelect)) {
            scrollTo(index);
        } else {
            // Whole rows: scroll up or down only. The bar's value is the
            // first row shown.
            QScrollBar *bar = verticalScrollBar();
            // For example, first row 10 with 8 rows shown: record 20 sets the value to 13, so that
            // 20 is the last row shown, and record 5 sets it to 5.
            const int first = bar->value();
            const int rows = VisibleRowCount();
            if (index.row() < first)
                bar->setValue(index.row());
            else if (index.row() >= first + rows)
                bar->setValue(index.row() - rows + 1);
        }
    }
    viewport()->update();
    m_indicatorHeader->viewport()->update();
}

// The query is moved only for changes made by the view itself. SyncCurrent's own changes, and
// those to an invalid index, are skipped.
void TkivDBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    // Moved by the view itself (focus, accessibility): move the dataset.
    m_selectedIndex = current.column();
    MoveTo(current.row());
}

// Clamped into the records: −3 goes to 0, and 1000 with 50 records goes to 49. An empty or missing
// dataset is left alone. The view is synced to wherever the query ends up, even if the move did
// not happen.
void TkivDBGrid::MoveTo(int recNo)
{
    dataset::Query *q = DataSet();
    if (!q || q->isEmpty())
        return;
    q->setRecNo(std::clamp(recNo, 0, q->recordCount() - 1));
    SyncCurrent();
}

// The search starts after `from`, so a `from` of −1 with step 1 finds the first visible column,
// and Count() with step −1 the last. It returns −1 when none is left that way.
int TkivDBGrid::NextVisibleColumn(int from, int step) const
{
    for (int i = from + step; i >= 0 && i < m_columns->Count(); i += step)
        if (m_columns->Items(i).Visible() && m_columns->Items(i).Width() > 0)
            return i;
    return -1;
}

// With wrapping (Tab), leaving the last visible column of record 4 goes to the first visible
// column of record 5. At the last record, or without wrapping (arrow keys), nothing moves.
void TkivDBGrid::MoveColumn(int step, bool wrapToRecord)
{
    int next = NextVisibleColumn(m_selectedIndex, step);
    if (next < 0) {
        dataset::Query *q = DataSet();
        if (!wrapToRecord || !q || !q->hasCurrentRecord())
            return;
        const int record = q->recNo() + step;
        if (record < 0 || record >= q->recordCount())
            return;
        next = NextVisibleColumn(step > 0 ? -1 : m_columns->Count(), step);
        if (next < 0)
            return;
        m_selectedIndex = next;
        MoveTo(record);
        return;
    }
    m_selectedIndex = next;
    SyncCurrent();
}

// ---------------------------------------------------------------- input

bool TkivDBGrid::CanModifyColumn(const TColumn &column) const
{
    const dataset::Query *q = DataSet();
    const dataset::Field *field = column.Field();
    // Every condition must hold: the grid and the column writable, a current record, and a bound
    // field that the dataset can update.
    return !m_readOnly && !column.ReadOnly() && q && q->hasCurrentRecord() && field && field->isUpdatable();
}

void TkivDBGrid::ToggleCheckBox(int column)
{
    if (column < 0 || column >= m_columns->Count())
        return;
    const TColumn &c = m_columns->Items(column);
    if (c.Kind() != TColumnKind::ckCheckBox || !CanModifyColumn(c))
        return;
    dataset::Query *q = DataSet();
    // edit() may leave the query out of edit state, which is checked before any value is written.
    q->edit();
    if (!q->isEditing())
        return;
    dataset::Field *field = c.Field();
    // A Boolean field is negated. Any other type is compared as text: a value that is not checked
    // becomes CheckBoxTrue, so with "1"/"0" an empty value becomes "1". The record is left in edit
    // state, not posted.
    if (field->type() == dataset::FieldType::Boolean)
        field->setValue(!field->asBoolean());
    else if (c.IsChecked(field->value()))
        field->setAsString(c.CheckBoxFalse());
    else
        field->setAsString(c.CheckBoxTrue());
    viewport()->update();
}

void TkivDBGrid::DeleteCurrentRecord()
{
    dataset::Query *q = DataSet();
    // Needs the grid writable, dgEditing, a current record and a non-empty update table.
    if (m_readOnly || !m_options.testFlag(TDBGridOption::dgEditing) || !q || !q->hasCurrentRecord()
        || q->updateTable().isEmpty())
        return;
    // A single selected row counts as the current record, so only two or more bookmarks delete the
    // selection.
    const bool selected = MultiSelect() && m_bookmarks.Count() > 1;
    if (m_options.testFlag(TDBGridOption::dgConfirmDelete)
        && platform::messages().messageBox(selected ? QStringLiteral("Delete all selected records?")
                                                    : QStringLiteral("Delete record?"),
                                           platform::applicationTitle(),
                                           platform::mb::OkCancel | platform::mb::IconQuestion)
               != platform::mb::IdOk)
        return;
    // When the question is asked, anything but OK leaves the records in place.
    if (selected)
        m_bookmarks.Delete();
    else
        q->deleteRecord();
}

// ------------------------------------------------------- multi-select

bool TkivDBGrid::MultiSelect() const
{
    return m_options.testFlag(TDBGridOption::dgMultiSelect);
}

void TkivDBGrid::ClearSelection()
{
    // m_selecting is reset too, so the next Shift move takes a new anchor.
    m_selecting = false;
    m_bookmarks.Clear();
}

int TkivDBGrid::AnchorRecord() const
{
    // Callers treat a negative result as having no anchor.
    return m_bookmarks.RecordOf(m_anchorKey);
}

// Up or Down. With Shift the selection grows away from the anchor and
// shrinks back towards it: a row is added when the move leads away from the
// anchor, and the row left is dropped when it leads back.
void TkivDBGrid::StepSelecting(int step, bool extend)
{
    // Without a current record or multi-select this is a plain move. MoveTo ignores a missing
    // dataset.
    dataset::Query *q = DataSet();
    if (!q || !q->hasCurrentRecord() || !MultiSelect()) {
        MoveTo((q ? q->recNo() : 0) + step);
        return;
    }
    if (!extend) {
        ClearSelection();
        MoveTo(q->recNo() + step);
        return;
    }
    bool addAfter = true;
    if (!m_selecting) {
        m_anchorKey = m_bookmarks.KeyOf(q->recNo());
        m_bookmarks.setCurrentRowSelected(true);
        m_selecting = true;
    } else {
        const int anchor = AnchorRecord();
        const int current = q->recNo();
        // The side of the anchor the current record is on: −1 above, +1 below, 0 on it or without
        // an anchor. Example: anchor 5, current 7, Shift+Up: side +1 equals −step, so row 7 is
        // unselected and the record moves to 6. Shift+Down from 7 adds row 8 instead.
        const int side = anchor < 0 ? 0 : (current > anchor) - (current < anchor);
        addAfter = side != -step;
        if (!addAfter)
            m_bookmarks.setCurrentRowSelected(false);
    }
    MoveTo(q->recNo() + step);
    if (addAfter)
        m_bookmarks.setCurrentRowSelected(true);
}

// Clears first, so a Shift-click nearer the anchor shrinks the selection. Without an anchor only
// `recNo` is selected.
void TkivDBGrid::SelectFromAnchorTo(int recNo)
{
    const int anchor = AnchorRecord();
    m_bookmarks.Clear();
    m_bookmarks.SelectRows(anchor < 0 ? recNo : anchor, recNo);
}

void TkivDBGrid::keyPressEvent(QKeyEvent *event)
{
    dataset::Query *q = DataSet();
    // The keypad flag is dropped, so keypad keys act like the main ones and a plain keypad Insert
    // passes the NoModifier test.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    const bool rowSelect = m_options.testFlag(TDBGridOption::dgRowSelect);
    // Kept to see afterwards whether the key moved the record.
    const int current = q ? q->recNo() : -1;
    const bool shift = modifiers.testFlag(Qt::ShiftModifier);
    switch (event->key()) {
    // Up and Down return early: they keep or clear the selection themselves, and the final check
    // would end a Shift selection.
    case Qt::Key_Up:
        StepSelecting(-1, shift);
        return;
    case Qt::Key_Down:
        StepSelecting(1, shift);
        return;
    case Qt::Key_PageUp:
        MoveTo(current - VisibleRowCount());
        break;
    case Qt::Key_PageDown:
        MoveTo(current + VisibleRowCount());
        break;
    case Qt::Key_Home:
        // Ctrl, or whole-row selection, makes Home and End go to the first and last record.
        // Otherwise they go to the first and last visible column.
        if (ctrl || rowSelect) {
            MoveTo(0);
        } else {
            const int first = NextVisibleColumn(-1, 1);
            if (first >= 0) {
                m_selectedIndex = first;
                SyncCurrent();
            }
        }
        break;
    case Qt::Key_End:
        if (ctrl || rowSelect) {
            if (q)
                MoveTo(q->recordCount() - 1);
        } else {
            const int last = NextVisibleColumn(m_columns->Count(), -1);
            if (last >= 0) {
                m_selectedIndex = last;
                SyncCurrent();
            }
        }
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // With whole rows there is no current column to move, so the arrows scroll sideways by one
        // step.
        if (rowSelect)
            horizontalScrollBar()->triggerAction(step < 0 ? QAbstractSlider::SliderSingleStepSub
                                                          : QAbstractSlider::SliderSingleStepAdd);
        else
            MoveColumn(step, false);
        break;
    }
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // An ignored event goes on to the parent, so Tab then moves the focus to the next control.
        if (!tabKeyNavigation()) {
            event->ignore();
            return;
        }
        // Shift+Tab arrives as Backtab, but both checks are kept, so either form steps back.
        MoveColumn(event->key() == Qt::Key_Tab && !modifiers.testFlag(Qt::ShiftModifier) ? 1 : -1, true);
        break;
    case Qt::Key_Escape:
        if (!q || !q->isEditing()) {
            event->ignore(); // a dialog's Cancel answers Esc
            return;
        }
        q->cancel();
        break;
    case Qt::Key_Delete:
        // Delete alone is left to the parent. Only Ctrl+Delete removes records.
        if (!ctrl) {
            event->ignore();
            return;
        }
        DeleteCurrentRecord();
        break;
    case Qt::Key_Insert:
        // Insert adds a record only without modifiers, when the grid, dgEditing and an update
        // table allow it.
        if (modifiers != Qt::NoModifier || m_readOnly || !m_options.testFlag(TDBGridOption::dgEditing) || !q
            || q->updateTable().isEmpty()) {
            event->ignore();
            return;
        }
        q->insert();
        break;
    case Qt::Key_Space:
        // Space only toggles a check-box column. Otherwise it is passed on.
        if (m_selectedIndex >= m_columns->Count()
            || m_columns->Items(m_selectedIndex).Kind() != TColumnKind::ckCheckBox) {
            event->ignore();
            return;
        }
        ToggleCheckBox(m_selectedIndex);
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
    // Any other move to another record ends a selection.
    if (MultiSelect() && q == DataSet() && q && q->recNo() != current)
        ClearSelection();
}

// QTableView's press handling is not called, so Qt selects and edits nothing. The focus is taken
// here by hand.
void TkivDBGrid::mousePressEvent(QMouseEvent *event)
{
    if (focusPolicy() & Qt::ClickFocus)
        setFocus(Qt::MouseFocusReason);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Kept, so that a release on the same cell counts as a click.
    m_pressedIndex = index;
    if (!index.isValid() || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    m_selectedIndex = index.column();
    const dataset::Query *before = DataSet();
    const int from = before ? before->recNo() : -1;
    // The right button also moves to the record, so a context menu acts on the row under the
    // mouse.
    MoveTo(index.row());
    const dataset::Query *q = DataSet();
    if (!q || q->recNo() != index.row())
        return; // the move failed (a pending edit could not be posted)
    if (MultiSelect() && event->button() == Qt::LeftButton) {
        const Qt::KeyboardModifiers modifiers = event->modifiers();
        // Ctrl toggles one row and makes it the anchor, ending any Shift run. Shift selects from
        // the anchor, or from the record before the click when there is none. A plain click leaves
        // just this row selected.
        if (modifiers.testFlag(Qt::ControlModifier)) {
            m_selecting = false;
            m_anchorKey = m_bookmarks.KeyOf(index.row());
            m_bookmarks.setCurrentRowSelected(!m_bookmarks.CurrentRowSelected());
        } else if (modifiers.testFlag(Qt::ShiftModifier)) {
            if (AnchorRecord() < 0)
                m_anchorKey = m_bookmarks.KeyOf(from);
            SelectFromAnchorTo(index.row());
            m_selecting = true;
        } else {
            ClearSelection();
            m_anchorKey = m_bookmarks.KeyOf(index.row());
            m_bookmarks.setCurrentRowSelected(true);
        }
    }
    // The check box is toggled on press, by either button, after the move to its record.
    if (m_columns->Items(index.column()).Kind() == TColumnKind::ckCheckBox)
        ToggleCheckBox(index.column());
}

void TkivDBGrid::mouseMoveEvent(QMouseEvent *event)
{
    // No drag selection: the selection is the current record.
    event->accept();
}

void TkivDBGrid::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    const QModelIndex pressed = m_pressedIndex;
    m_pressedIndex = QModelIndex();
    // OnCellClick fires only for a left release on the cell that was pressed.
    if (event->button() == Qt::LeftButton && index.isValid() && index == pressed && OnCellClick
        && index.column() < m_columns->Count())
        OnCellClick(m_columns->Items(index.column()));
}

// The base handler is not called, so Qt opens no editor. The callback gets the grid itself.
void TkivDBGrid::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && OnDblClick)
        OnDblClick(this);
}

void TkivDBGrid::focusInEvent(QFocusEvent *event)
{
    QTableView::focusInEvent(event);
    // Selection and the focus frame look different with and without the focus, so both changes
    // repaint.
    viewport()->update();
}

void TkivDBGrid::focusOutEvent(QFocusEvent *event)
{
    QTableView::focusOutEvent(event);
    viewport()->update();
    // A record inserted and left untouched goes when the focus moves to
    // another control of the window (not when a dialog opens over it).
    dataset::Query *q = DataSet();
    // Window activation and popups are excluded, so a dialog or menu opened over the grid keeps
    // the new record.
    if (m_options.testFlag(TDBGridOption::dgCancelOnExit) && q && q->state() == dataset::State::Insert
        && !q->isModified() && event->reason() != Qt::ActiveWindowFocusReason
        && event->reason() != Qt::PopupFocusReason)
        q->cancel();
}

void TkivDBGrid::TitleClicked(int section)
{
    // Only with dgTitleClick and a section that is a column.
    if (m_options.testFlag(TDBGridOption::dgTitleClick) && OnTitleClick && section >= 0
        && section < m_columns->Count())
        OnTitleClick(m_columns->Items(section));
}

bool TkivDBGrid::eventFilter(QObject *watched, QEvent *event)
{
    // The corner's paint event is consumed, so the button's own look is never drawn over
    // PaintCorner's.
    if (watched == m_corner && event->type() == QEvent::Paint) {
        QPainter painter(m_corner);
        PaintCorner(painter, m_corner->rect());
        return true;
    }
    return QTableView::eventFilter(watched, event);
}

// -------------------------------------------------------------- drawing

bool TkivDBGrid::IsSelectedCell(int row, int column) const
{
    // Bookmarked rows are selected in every column, with or without the focus.
    if (MultiSelect() && m_bookmarks.RowSelected(row))
        return true;
    const dataset::Query *q = DataSet();
    if (!q || !q->hasCurrentRecord() || row != q->recNo())
        return false;
    // The current record shows as selected only while the grid has the focus, unless
    // dgAlwaysShowSelection is set.
    if (!hasFocus() && !m_options.testFlag(TDBGridOption::dgAlwaysShowSelection))
        return false;
    return m_options.testFlag(TDBGridOption::dgRowSelect) || column == m_selectedIndex;
}

QColor TkivDBGrid::LineColor(bool fixed) const
{
    const QColor base = palette().color(QPalette::Base);
    const QColor dark = palette().color(QPalette::Dark);
    if (m_drawingStyle == TGridDrawingStyle::gdsClassic)
        return fixed ? dark : palette().color(QPalette::Button);
    // Other styles blend Base toward Dark: 45% for title and indicator cells, 20% for data cells.
    return mixed(base, dark, fixed ? 0.45 : 0.2);
}

// Lines fill the section's last column and last row of pixels, the ones that the cell rectangle
// leaves out.
void TkivDBGrid::PaintLines(QPainter &painter, const QRect &sectionRect, bool fixed)
{
    const QColor color = LineColor(fixed);
    if (m_options.testFlag(TDBGridOption::dgColLines))
        painter.fillRect(QRect(sectionRect.right(), sectionRect.top(), 1, sectionRect.height()), color);
    if (m_options.testFlag(TDBGridOption::dgRowLines))
        painter.fillRect(QRect(sectionRect.left(), sectionRect.bottom(), sectionRect.width(), 1), color);
}

// Used for the title row, the corner and the indicator column, so they all match.
void TkivDBGrid::PaintFixedBackground(QPainter &painter, const QRect &cellRect)
{
    switch (m_drawingStyle) {
    case TGridDrawingStyle::gdsGradient: {
        QLinearGradient gradient(cellRect.topLeft(), cellRect.bottomLeft());
        gradient.setColorAt(0, m_gradientStart);
        gradient.setColorAt(1, m_gradientEnd);
        painter.fillRect(cellRect, gradient);
        break;
    }
    case TGridDrawingStyle::gdsThemed: {
        QStyleOptionHeader option;
        option.initFrom(this);
        option.rect = cellRect;
        option.state |= QStyle::State_Raised | QStyle::State_Horizontal;
        style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, this);
        break;
    }
    case TGridDrawingStyle::gdsClassic:
        qDrawShadePanel(&painter, cellRect, palette(), false, 1, &palette().brush(QPalette::Button));
        break;
    }
}

void TkivDBGrid::PaintSelectedBackground(QPainter &painter, const QRect &cellRect)
{
    switch (m_drawingStyle) {
    case TGridDrawingStyle::gdsGradient: {
        // In gradient style the selection reuses the title colours. PaintCell then keeps the
        // normal text colour.
        QLinearGradient gradient(cellRect.topLeft(), cellRect.bottomLeft());
        gradient.setColorAt(0, m_gradientStart);
        gradient.setColorAt(1, m_gradientEnd);
        painter.fillRect(cellRect, gradient);
        // Edged in the highlight colour, so that the selection does not read
        // as another title row.
        const QColor edge = mixed(palette().color(QPalette::Highlight), m_gradientEnd, 0.2);
        painter.fillRect(QRect(cellRect.left(), cellRect.top(), cellRect.width(), 1), edge);
        painter.fillRect(QRect(cellRect.left(), cellRect.bottom(), cellRect.width(), 1), edge);
        break;
    }
    case TGridDrawingStyle::gdsThemed: {
        QStyleOptionViewItem option;
        option.initFrom(this);
        option.rect = cellRect;
        option.state |= QStyle::State_Selected;
        option.showDecorationSelected = true;
        // Base is filled first, so the style's selection panel is drawn over the normal background
        // and not over what the cell held before.
        painter.fillRect(cellRect, palette().color(QPalette::Base));
        style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, this);
        break;
    }
    case TGridDrawingStyle::gdsClassic:
        painter.fillRect(cellRect, palette().color(QPalette::Highlight));
        break;
    }
}

void TkivDBGrid::PaintCell(QPainter &painter, const QRect &sectionRect, int row, int column)
{
    if (column >= m_columns->Count())
        return;
    const TColumn &col = m_columns->Items(column);
    // The cell leaves out the line pixels at its right and bottom, which PaintLines fills
    // afterwards.
    const QRect cell = sectionRect.adjusted(0, 0, -LineWidth(TDBGridOption::dgColLines),
                                            -LineWidth(TDBGridOption::dgRowLines));
    const bool selected = IsSelectedCell(row, column);

    painter.save();
    if (selected)
        PaintSelectedBackground(painter, cell);
    else
        painter.fillRect(cell, palette().color(QPalette::Base));

    if (col.Kind() == TColumnKind::ckCheckBox) {
        // Centred: in a 60 px cell a 16 px image starts 22 px in.
        const QPixmap &image = CheckBoxImage(col.IsChecked(m_model->value(row, col)));
        painter.drawPixmap(cell.left() + (cell.width() - image.width()) / 2,
                           cell.top() + (cell.height() - image.height()) / 2, image);
    } else if (col.FieldIndex() >= 0) {
        // Two pixels of padding on each side; text that does not fit is elided on the right.
        const QRect textRect = cell.adjusted(2, 0, -2, 0);
        const QString text =
            fontMetrics().elidedText(col.DisplayText(m_model->value(row, col), row), Qt::ElideRight, textRect.width());
        const QPalette::ColorGroup group = isEnabled() ? QPalette::Normal : QPalette::Disabled;
        const bool highlighted = selected && m_drawingStyle != TGridDrawingStyle::gdsGradient;
        painter.setPen(palette().color(group, highlighted ? QPalette::HighlightedText : QPalette::Text));
        painter.setFont(font());
        painter.drawText(textRect, static_cast<int>(col.Alignment() | Qt::AlignVCenter | Qt::TextSingleLine), text);
    }
    PaintLines(painter, sectionRect, false);
    const dataset::Query *q = DataSet();
    // The frame shows only on the focused grid's current record, not on other bookmarked rows.
    if (selected && hasFocus() && q && row == q->recNo())
        PaintFocusFrame(painter, cell, column);
    painter.restore();

    // The owner draws after the painter is restored, clipped to the cell. m_drawingRecord is set
    // to this row, so that FieldValue reads it. Check-box columns are not handed over.
    if (col.Kind() == TColumnKind::ckData && OnDrawColumnCell) {
        painter.save();
        painter.setClipRect(cell, Qt::IntersectClip);
        withValue(m_drawingRecord, row, [&] { OnDrawColumnCell(painter, cell, column, col, selected); });
        painter.restore();
    }
}

// The current row (or cell) of the focused grid gets a frame, so that a
// keyboard user sees where the keys act: the selection alone looks the same
// with and without the focus. Each cell draws its part of the frame, before
// its owner draws.
void TkivDBGrid::PaintFocusFrame(QPainter &painter, const QRect &cell, int column)
{
    const bool rowSelect = m_options.testFlag(TDBGridOption::dgRowSelect);
    // In cell mode every cell gets all four edges. With whole rows the side edges go only on the
    // first and last visible columns, so the row carries a single frame. Each edge is two pixels
    // thick.
    const bool first = !rowSelect || column == NextVisibleColumn(-1, 1);
    const bool last = !rowSelect || column == NextVisibleColumn(m_columns->Count(), -1);
    const QColor ink = m_drawingStyle == TGridDrawingStyle::gdsClassic
        ? palette().color(QPalette::HighlightedText)
        : palette().color(QPalette::Highlight).darker(115);
    const int left = cell.left() + (first ? 2 : 0);
    const int right = cell.right() - (last ? 2 : 0);
    painter.fillRect(QRect(QPoint(cell.left(), cell.top()), QPoint(cell.right(), cell.top() + 1)), ink);
    painter.fillRect(QRect(QPoint(cell.left(), cell.bottom() - 1), QPoint(cell.right(), cell.bottom())), ink);
    if (first)
        painter.fillRect(QRect(QPoint(cell.left(), cell.top()), QPoint(left - 1, cell.bottom())), ink);
    if (last)
        painter.fillRect(QRect(QPoint(right + 1, cell.top()), QPoint(cell.right(), cell.bottom())), ink);
}

void TkivDBGrid::PaintTitle(QPainter &painter, const QRect &sectionRect, int column)
{
    if (column >= m_columns->Count())
        return;
    const TColumn &col = m_columns->Items(column);
    const QRect cell = sectionRect.adjusted(0, 0, -LineWidth(TDBGridOption::dgColLines),
                                            -LineWidth(TDBGridOption::dgRowLines));
    painter.save();
    PaintFixedBackground(painter, cell);
    // Three pixels of padding on each side; a caption that does not fit is elided on the right.
    const QRect textRect = cell.adjusted(3, 0, -3, 0);
    const QFontMetrics metrics(m_titleFont);
    painter.setFont(m_titleFont);
    painter.setPen(palette().color(isEnabled() ? QPalette::Normal : QPalette::Disabled, QPalette::ButtonText));
    painter.drawText(textRect, static_cast<int>(col.Title().Alignment() | Qt::AlignVCenter | Qt::TextSingleLine),
                     metrics.elidedText(col.Title().Caption(), Qt::ElideRight, textRect.width()));
    PaintLines(painter, sectionRect, true);
    painter.restore();

    // The callback counts the indicator as column 0 when it is shown, so grid column 0 is reported
    // as 1. The corner reports 0. It is called only with dgTitleClick.
    if (m_options.testFlag(TDBGridOption::dgTitleClick) && OnDrawColumnTitle) {
        painter.save();
        OnDrawColumnTitle(painter, column + (m_indicatorHeader->isHidden() ? 0 : 1), cell);
        painter.restore();
    }
}

void TkivDBGrid::PaintCorner(QPainter &painter, const QRect &rect)
{
    const QRect cell =
        rect.adjusted(0, 0, -LineWidth(TDBGridOption::dgColLines), -LineWidth(TDBGridOption::dgRowLines));
    PaintFixedBackground(painter, cell);
    // Lines are drawn on the full corner rectangle, as for title sections.
    PaintLines(painter, rect, true);
    if (m_options.testFlag(TDBGridOption::dgTitleClick) && OnDrawColumnTitle) {
        painter.save();
        OnDrawColumnTitle(painter, 0, cell);
        painter.restore();
    }
}

void TkivDBGrid::PaintIndicator(QPainter &painter, const QRect &sectionRect, int row)
{
    const QRect cell = sectionRect.adjusted(0, 0, -LineWidth(TDBGridOption::dgColLines),
                                            -LineWidth(TDBGridOption::dgRowLines));
    painter.save();
    PaintFixedBackground(painter, cell);
    const dataset::Query *q = DataSet();
    // A marked row shows a dot. On the current row the marker shows the query's state.
    const bool marked = MultiSelect() && m_bookmarks.RowSelected(row);
    if (q && q->hasCurrentRecord() && row == q->recNo()) {
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor ink = palette().color(QPalette::ButtonText);
        const QPointF centre = QRectF(cell).center();
        switch (q->state()) {
        case dataset::State::Edit: {
            // An I-beam: the record is being edited.
            painter.setPen(QPen(ink, 1.0));
            // Flooring and adding 0.5 puts the one-pixel line on the centre of a pixel, so it
            // stays sharp despite antialiasing.
            const double x = std::floor(centre.x()) + 0.5;
            painter.drawLine(QPointF(x, centre.y() - 4.5), QPointF(x, centre.y() + 4.5));
            painter.drawLine(QPointF(x - 2, centre.y() - 4.5), QPointF(x + 2, centre.y() - 4.5));
            painter.drawLine(QPointF(x - 2, centre.y() + 4.5), QPointF(x + 2, centre.y() + 4.5));
            break;
        }
        case dataset::State::Insert: {
            // An asterisk: a new record.
            painter.setPen(QPen(ink, 1.2));
            // Three strokes of radius 3.5, at 90°, 150° and 210°, each drawn through the centre,
            // give six points.
            for (int i = 0; i < 3; ++i) {
                const double angle = (90.0 + i * 60.0) * M_PI / 180.0;
                const QPointF d(3.5 * std::cos(angle), 3.5 * std::sin(angle));
                painter.drawLine(centre - d, centre + d);
            }
            break;
        }
        default: {
            // A small arrow pointing at the current record; a selected one
            // moves it left to make room for the dot.
            const double x = centre.x() - (marked ? 2.0 : 0.0);
            QPainterPath arrow;
            arrow.moveTo(x - 2, centre.y() - 4);
            arrow.lineTo(x + 2.5, centre.y());
            arrow.lineTo(x - 2, centre.y() + 4);
            arrow.closeSubpath();
            painter.fillPath(arrow, ink);
            if (marked) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(ink);
                painter.drawEllipse(QPointF(centre.x() + 3.0, centre.y()), 1.5, 1.5);
            }
            break;
        }
        }
    } else if (marked) {
        // A dot: a selected record.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::ButtonText));
        painter.drawEllipse(QRectF(cell).center(), 2.0, 2.0);
    }
    painter.restore();
    // Lines are drawn after the restore, so they are drawn without antialiasing.
    PaintLines(painter, sectionRect, true);
}
