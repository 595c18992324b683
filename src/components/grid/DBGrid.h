#pragma once

#include "BookmarkList.h"
#include "Columns.h"

#include <QColor>
#include <QFlags>
#include <QFont>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace dataset {
class DataSource;
class Query;
}

class DataSourceModel;

enum class TDBGridOption : unsigned {
    dgEditing = 0x0001,
    dgAlwaysShowEditor = 0x0002,
    dgTitles = 0x0004,
    dgIndicator = 0x0008,
    dgColumnResize = 0x0010,
    dgColLines = 0x0020,
    dgRowLines = 0x0040,
    dgTabs = 0x0080,
    dgRowSelect = 0x0100,
    dgAlwaysShowSelection = 0x0200,
    dgConfirmDelete = 0x0400,
    dgCancelOnExit = 0x0800,
    dgMultiSelect = 0x1000,
    dgTitleClick = 0x2000,
    dgTitleHotTrack = 0x4000,
};
Q_DECLARE_FLAGS(TDBGridOptions, TDBGridOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TDBGridOptions)

// Which scroll bars the grid may show when its content needs them. The
// vertical bar follows its own rule (see TkivDBGrid).
enum class TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };
// Scroll bars shown even when there is nothing to scroll.
enum class TScrollBarAlways { saNone, saVert, saHorz, saBoth };
// gdsClassic: flat button-face titles and highlight-coloured selection;
// gdsThemed: titles and selection drawn by the widget style; gdsGradient:
// titles and the selection filled with a vertical gradient from
// GradientStartColor to GradientEndColor.
enum class TGridDrawingStyle { gdsClassic, gdsThemed, gdsGradient };

// The data grid of every list: one row per record of a data source's query,
// one column per entry of Columns (one per field when none were given),
// following the query's current record both ways.
//
// Built on QTableView over a DataSourceModel, so a view only reads the rows
// it shows and 100,000 records open as fast as 10. The grid draws every
// cell, title and indicator itself, with the lines of the classic data
// grid: a column of Width w takes w pixels plus 1 for its line when
// dgColLines is set, a row DefaultRowHeight plus 1 when dgRowLines is set.
// The selection is the query's current record, not a selection model.
//
// There is no in-place editor: the program's lists never edit in their
// cells. Check-box columns are toggled with the mouse or Space; Esc cancels
// an edit of the current record; Insert inserts and Ctrl+Delete deletes a
// record when dgEditing is set and the grid is not read-only.
//
// With dgMultiSelect, SelectedRows holds the records the user selected:
// Ctrl+click toggles a row, Shift+click selects the rows from the anchor
// (the row of the last plain or Ctrl click) to the clicked one, Shift+Up and
// Shift+Down grow or shrink the selection from the anchor row by row. A
// plain click selects only the clicked row; any other move without Shift
// clears the selection. Selected rows are drawn highlighted, also without
// the focus; Ctrl+Delete with more than one selected deletes them all.
//
// Events are std::function members, as on the program's other controls.
// OnDrawColumnCell runs after the grid has drawn a data cell (not for
// check-box cells); during it FieldValue() and DrawingRecord() refer to the
// record being drawn.
class TkivDBGrid : public QTableView, private TDBGridColumnsOwner
{
    Q_OBJECT

public:
    using Notify = std::function<void(TkivDBGrid *sender)>;
    using DrawColumnCell =
        std::function<void(QPainter &painter, const QRect &cellRect, int column, const TColumn &col, bool selected)>;
    using DrawColumnTitle = std::function<void(QPainter &painter, int gridColumn, const QRect &rect)>;
    using ColumnNotify = std::function<void(TColumn &column)>;

    static constexpr int IndicatorWidth = 11;

    explicit TkivDBGrid(QWidget *parent = nullptr);
    ~TkivDBGrid() override;

    dataset::DataSource *DataSource() const;
    void setDataSource(dataset::DataSource *source);
    // The data source's query when it is open.
    dataset::Query *DataSet() const;

    TDBGridColumns &Columns() { return *m_columns; }
    const TDBGridColumns &Columns() const { return *m_columns; }

    TDBGridOptions Options() const { return m_options; }
    void setOptions(TDBGridOptions options);
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // The column that takes up the width left over; -1: none.
    int StretchColumn() const { return m_stretchColumn; }
    void setStretchColumn(int index);

    int DefaultRowHeight() const { return m_defaultRowHeight; }
    void setDefaultRowHeight(int height);

    // Only the horizontal bar follows ScrollBars. The vertical bar is shown
    // exactly when the dataset holds more than one record, whatever
    // ScrollBars says; ScrollBarAlways forces either bar on (and then hides
    // the one it does not name).
    TScrollStyle ScrollBars() const { return m_scrollBars; }
    void setScrollBars(TScrollStyle scrollBars);
    TScrollBarAlways ScrollBarAlways() const { return m_scrollBarAlways; }
    void setScrollBarAlways(TScrollBarAlways always);

    TGridDrawingStyle DrawingStyle() const { return m_drawingStyle; }
    void setDrawingStyle(TGridDrawingStyle style);
    QColor GradientStartColor() const { return m_gradientStart; }
    void setGradientStartColor(const QColor &color);
    QColor GradientEndColor() const { return m_gradientEnd; }
    void setGradientEndColor(const QColor &color);
    QFont TitleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font);

    // Picks the gradient colours of a styler style number (its low 7
    // bits). Style 8 (custom) keeps the colours the grid has; numbers
    // without colours of their own (above 15) go back to the grid's default
    // gradient.
    void SetComponentStyle(int style);

    // The records selected in multi-select mode (empty otherwise).
    TBookmarkList &SelectedRows() { return m_bookmarks; }
    const TBookmarkList &SelectedRows() const { return m_bookmarks; }

    // The current column (an index into Columns): the one Space toggles.
    int SelectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(int index);

    // The record being drawn while OnDrawColumnCell runs, else the current
    // record; and a field's value in it (null for an unknown field).
    int DrawingRecord() const;
    QVariant FieldValue(const QString &fieldName) const;

    // Width available to the columns: inside the frame, without a vertical
    // scroll bar that is showing, with the indicator column.
    int ClientWidth() const;

    // The stretch column's new width: the client width less every other
    // visible column of width > 0 and its line, less the stretch column's
    // own line, less the indicator and its line. Empty when nothing changes
    // (no such column, no width left, or the width it has already).
    struct ColumnExtent
    {
        int width;
        bool visible;
    };
    static std::optional<int> StretchWidth(int clientWidth, const std::vector<ColumnExtent> &columns,
                                           int stretchColumn, TDBGridOptions options);

    // The pictures of a check-box cell, 16 × 16.
    static const QPixmap &CheckBoxImage(bool checked);

    DrawColumnCell OnDrawColumnCell;
    // After a title cell has been drawn, when dgTitleClick is set; the
    // indicator column, when shown, is grid column 0.
    DrawColumnTitle OnDrawColumnTitle;
    Notify OnDblClick;
    // A click released on the data cell it was pressed on.
    ColumnNotify OnCellClick;
    // A click on a title, when dgTitleClick is set.
    ColumnNotify OnTitleClick;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void keyboardSearch(const QString &) override {}

private:
    class CellDelegate;
    class TitleHeader;
    class IndicatorHeader;
    friend class CellDelegate;
    friend class TitleHeader;
    friend class IndicatorHeader;

    void ColumnsAboutToChange() override;
    void ColumnsChanged(bool structure) override;

    void LayoutChanged();
    void ApplyStretch();
    void UpdateScrollBars();
    void SyncCurrent();
    int RowPitch() const;
    int LineWidth(TDBGridOption line) const;
    int DefaultWidthOf(const TColumn &column) const;
    int VisibleRowCount() const;

    bool IsSelectedCell(int row, int column) const;
    void PaintCell(QPainter &painter, const QRect &sectionRect, int row, int column);
    void PaintTitle(QPainter &painter, const QRect &sectionRect, int column);
    void PaintCorner(QPainter &painter, const QRect &rect);
    void PaintFocusFrame(QPainter &painter, const QRect &cell, int column);
    void PaintIndicator(QPainter &painter, const QRect &sectionRect, int row);
    void PaintFixedBackground(QPainter &painter, const QRect &cellRect);
    void PaintSelectedBackground(QPainter &painter, const QRect &cellRect);
    void PaintLines(QPainter &painter, const QRect &sectionRect, bool fixed);
    QColor LineColor(bool fixed) const;

    void MoveTo(int recNo);
    void MoveColumn(int step, bool wrapToRecord);
    int NextVisibleColumn(int from, int step) const;
    bool CanModifyColumn(const TColumn &column) const;
    void ToggleCheckBox(int column);
    void DeleteCurrentRecord();
    bool MultiSelect() const;
    void ClearSelection();
    void StepSelecting(int step, bool extend);
    void SelectFromAnchorTo(int recNo);
    int AnchorRecord() const;
    void TitleClicked(int section);

    std::unique_ptr<TDBGridColumns> m_columns;
    DataSourceModel *m_model;
    TitleHeader *m_titleHeader;
    IndicatorHeader *m_indicatorHeader;
    QPointer<QWidget> m_corner;

    TDBGridOptions m_options;
    bool m_readOnly = false;
    int m_stretchColumn = -1;
    int m_defaultRowHeight = 22;
    TScrollStyle m_scrollBars = TScrollStyle::ssNone;
    TScrollBarAlways m_scrollBarAlways = TScrollBarAlways::saNone;
    TGridDrawingStyle m_drawingStyle = TGridDrawingStyle::gdsGradient;
    QColor m_gradientStart;
    QColor m_gradientEnd;
    bool m_gradientSet = false; // until then the end colour follows the palette
    QFont m_titleFont;
    bool m_titleFontSet = false;
    int m_selectedIndex = 0;

    bool m_verticalBarShown = false;
    int m_layoutDepth = 0;
    bool m_syncing = false;
    int m_drawingRecord = -1;
    QModelIndex m_pressedIndex;

    TBookmarkList m_bookmarks;
    bool m_selecting = false; // Shift+arrows are growing a range from the anchor
    QVariant m_anchorKey;
};
