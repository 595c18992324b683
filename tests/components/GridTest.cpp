/*
 * Drives TkivDBGrid against a real test database. Each GridTest creates the GRID_ITEM table,
 * addRow and addRows fill it, and a FrameQuery opens it ordered by ID. place binds the grid to the
 * frame's data source and shows it at a set size. The tests cover the stretch-column arithmetic,
 * scroll bars, check-box columns, keyboard and mouse navigation, owner drawing, deleting, and
 * multi-select through the bookmark list. They also cover column persistence and the component
 * styles. Several tests rely on rows being 22 px plus a 1 px line, and on a 12 px indicator, when
 * sizing grids and reading pixels.
 */
#include "RecordingMessages.h"
#include "FrameQuery.h"
#include "TestDatabase.h"

#include "app/IcebergStyle.h"
#include "components/ImageList.h"
#include "components/grid/DBGrid.h"
#include "components/grid/DataSourceModel.h"
#include "dataset/DataSource.h"
#include "dataset/Query.h"
#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"
#include "platform/Application.h"

#include <QBuffer>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

using Opt = TDBGridOption;

// What the list frames ask of their grids.
const TDBGridOptions listOptions{Opt::dgRowSelect, Opt::dgAlwaysShowSelection, Opt::dgColLines, Opt::dgRowLines};

// Fixture: a fresh test database per test, with one table whose columns cover an integer key,
// text, a small integer, short text, a Boolean and a double.
class GridTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // DONE is a real Boolean column so the check-box tests can cover negation as well as text
        // matching.
        db.connection().executeImmediate(QStringLiteral(
            "CREATE TABLE GRID_ITEM (ID INTEGER NOT NULL, NAME VARCHAR(64), ACTIVE SMALLINT, FLAG VARCHAR(8), "
            "DONE BOOLEAN, PRICE DOUBLE PRECISION, CONSTRAINT GRID_ITEM_PK PRIMARY KEY (ID))"));
    }

    // FLAG defaults to NULL so rows can have an empty check-box field. PRICE is id * 12.5, so ID 2
    // shows 25.
    void addRow(int id, const QString &name, const QVariant &flag = QVariant(), int active = 1)
    {
        db.connection().execute(
            QStringLiteral("INSERT INTO GRID_ITEM (ID, NAME, ACTIVE, FLAG, DONE, PRICE) "
                           "VALUES (:ID, :NAME, :ACTIVE, :FLAG, FALSE, :PRICE)"),
            {{QStringLiteral("ID"), id},
             {QStringLiteral("NAME"), name},
             {QStringLiteral("ACTIVE"), active},
             {QStringLiteral("FLAG"), flag},
             {QStringLiteral("PRICE"), id * 12.5}});
    }

    // Names are zero-padded to three digits ("Item 007"), so text order matches ID order and later
    // tests can rebuild a name from a record number.
    void addRows(int count)
    {
        for (int id = 1; id <= count; ++id)
            addRow(id, QStringLiteral("Item %1").arg(id, 3, 10, QLatin1Char('0')));
    }

    // A list frame's query on the grid's table.
    struct FrameQuery : testing_support::FrameQuery
    {
        // The query orders by ID, so record number n always holds ID n + 1 unless rows are deleted
        // or filtered.
        explicit FrameQuery(fb::Connection &connection)
            : testing_support::FrameQuery(connection, QStringLiteral("SELECT * FROM GRID_ITEM ORDER BY ID"))
        {
        }
    };

    // A grid on the frame's query, shown at the given size.
    static void place(TkivDBGrid &grid, FrameQuery &frame, int width = 400, int height = 300)
    {
        // Without a frame, the viewport's offsets are exactly the header and indicator sizes that
        // the tests compute with.
        grid.setFrameShape(QFrame::NoFrame);
        grid.setDataSource(&frame.ds);
        grid.resize(width, height);
        grid.show();
        // Lets pending layout and resize events run so geometry and scroll bars are final before
        // asserting.
        QCoreApplication::processEvents();
    }

    // visualRect is in viewport coordinates, which is what mouse events on the viewport need.
    static QPoint cellCentre(TkivDBGrid &grid, int row, int column)
    {
        return grid.visualRect(grid.model()->index(row, column)).center();
    }

    static void clickCell(TkivDBGrid &grid, int row, int column, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid.viewport(), button, {}, cellCentre(grid, row, column));
    }

    // Declared last in the fixture, so it is built first and the table exists before any
    // FrameQuery opens.
    testing_support::TestDatabase db{QStringLiteral("grid")};
};

// Checks the pure function behind the stretch column. Each visible column of nonzero width costs
// its width plus 1 px when column lines are on, and the stretch column also loses its own line.
// With client 500 and columns 120 and 197: 500 - 121 - 1 = 378, or 380 without lines. The
// indicator costs 11 px plus its line, giving 366 or 369. nullopt means leave the width alone: the
// index is out of range, nothing is left (122 - 121 - 1 = 0), or the width already matches.
TEST(GridStretch, WidthLeftOverFollowsTheColumnArithmetic)
{
    using E = TkivDBGrid::ColumnExtent;
    const TDBGridOptions lines{Opt::dgColLines};
    const TDBGridOptions linesAndIndicator{Opt::dgColLines, Opt::dgIndicator};
    struct Case
    {
        const char *name;
        int client;
        std::vector<E> columns;
        int stretch;
        TDBGridOptions options;
        std::optional<int> expected;
    };
    // The middle case: 500 - 3 × 23 (three 22 px columns with their lines) - 1 = 430. Hidden or
    // zero-width columns cost nothing, so 500 - 1 = 499.
    const Case cases[] = {
        {"two columns, lines", 500, {{120, true}, {197, true}}, 1, lines, 378},
        {"no lines", 500, {{120, true}, {197, true}}, 1, {}, 380},
        {"indicator and its line", 500, {{120, true}, {197, true}}, 1, linesAndIndicator, 366},
        {"indicator without lines", 500, {{120, true}, {197, true}}, 1, TDBGridOptions{Opt::dgIndicator}, 369},
        {"stretch in the middle", 500, {{22, true}, {100, true}, {22, true}, {22, true}}, 1, lines, 430},
        {"hidden and empty columns count for nothing", 500, {{120, false}, {0, true}, {197, true}}, 2, lines, 499},
        {"index equal to the count", 500, {{120, true}, {197, true}}, 2, lines, std::nullopt},
        {"negative index", 500, {{120, true}, {197, true}}, -1, lines, std::nullopt},
        {"others wider than the grid", 500, {{600, true}, {197, true}}, 1, lines, std::nullopt},
        {"exactly no room left", 122, {{120, true}, {197, true}}, 1, lines, std::nullopt},
        {"already that wide", 500, {{120, true}, {378, true}}, 1, lines, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TkivDBGrid::StretchWidth(c.client, c.columns, c.stretch, c.options), c.expected) << c.name;
}

// Same arithmetic on a live grid, rerun on each resize.
TEST_F(GridTest, StretchColumnTakesTheWidthLeftWhenTheGridIsResized)
{
    addRows(1); // one record: no vertical scroll bar
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.setOptions(listOptions);
    grid.Columns().Add(QStringLiteral("NAME"), 120);
    grid.Columns().Add(QStringLiteral("FLAG"), 197);
    grid.setStretchColumn(1);
    place(grid, frame, 500, 200);

    // A single record leaves no vertical bar, so the whole 500 px is client width.
    ASSERT_EQ(grid.ClientWidth(), 500);
    EXPECT_EQ(grid.Columns()[1].Width(), 378);
    EXPECT_EQ(grid.horizontalHeader()->length(), 500); // the columns fill the grid exactly

    // 700 - 121 - 1 = 578.
    grid.resize(700, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.Columns()[1].Width(), 578);

    // Too narrow for the other columns: the stretch column keeps its width.
    grid.resize(100, 200);
    // At 100 px nothing is left, so the previous 578 stays.
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.Columns()[1].Width(), 578);

    // A stretch column that does not exist changes nothing.
    grid.resize(500, 200);
    QCoreApplication::processEvents();
    // Index 2 is past the last column, so the next resize touches neither width.
    grid.setStretchColumn(2);
    grid.resize(600, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.Columns()[0].Width(), 120);
    EXPECT_EQ(grid.Columns()[1].Width(), 378);
}

// With three records the vertical bar appears and narrows the viewport. The indicator also takes
// 12 px.
TEST_F(GridTest, StretchColumnMakesRoomForTheIndicatorAndTheScrollBar)
{
    addRows(3);
    FrameQuery frame(db.connection());
    TkivDBGrid grid; // indicator and titles on, as constructed
    grid.Columns().Add(QString(), 22);
    grid.Columns().Add(QStringLiteral("NAME"), 100);
    grid.setStretchColumn(1);
    place(grid, frame, 500, 200);

    ASSERT_TRUE(grid.verticalScrollBar()->isVisible());
    // Client width is the viewport plus the 12 px indicator. Take away 23 for the first column and
    // its line, 1 for the stretch column's line and 12 for the indicator with its line.
    EXPECT_EQ(grid.Columns()[1].Width(), grid.viewport()->width() + 12 - 23 - 1 - 12);
    EXPECT_EQ(grid.horizontalHeader()->length(), grid.viewport()->width());

    // Re-reading the dataset with fewer records drops the bar; the column
    // grows into its room.
    db.connection().execute(QStringLiteral("DELETE FROM GRID_ITEM WHERE ID > 1"));
    // A refresh down to one record drops the bar, and the columns must fill the wider viewport
    // again.
    frame.qr.refresh();
    QCoreApplication::processEvents();
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
    EXPECT_EQ(grid.horizontalHeader()->length(), grid.viewport()->width());
}

// Even with ScrollBars set to ssNone, the grid shows a vertical bar once the list has more than
// one record, however many rows fit. It never shows a horizontal bar here.
TEST_F(GridTest, VerticalScrollBarIsShownExactlyWhenTheListHoldsMoreThanOneRecord)
{
    addRows(2);
    struct Case
    {
        const char *sql;
        bool shown;
    };
    const Case cases[] = {
        {"SELECT * FROM GRID_ITEM WHERE ID < 0", false},
        {"SELECT * FROM GRID_ITEM WHERE ID = 1", false},
        {"SELECT * FROM GRID_ITEM", true}, // two rows that fit easily
    };
    for (const Case &c : cases) {
        FrameQuery frame(db.connection());
        frame.qr.setSql(QString::fromLatin1(c.sql));
        frame.qr.open();
        TkivDBGrid grid;
        // Confirms the default style, so the bar seen below comes from the record count, not from
        // the setting.
        ASSERT_EQ(grid.ScrollBars(), TScrollStyle::ssNone);
        place(grid, frame, 400, 400);
        EXPECT_EQ(grid.verticalScrollBar()->isVisible(), c.shown) << c.sql;
        EXPECT_FALSE(grid.horizontalScrollBar()->isVisible()) << c.sql;
    }
}

// ScrollBarAlways forces bars on an empty list, and saNone hands control back to the automatic
// rule.
TEST_F(GridTest, ScrollBarAlwaysForcesTheBarsItNames)
{
    FrameQuery frame(db.connection()); // empty
    TkivDBGrid grid;
    place(grid, frame);
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());

    grid.setScrollBarAlways(TScrollBarAlways::saVert);
    EXPECT_TRUE(grid.verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());

    grid.setScrollBarAlways(TScrollBarAlways::saBoth);
    EXPECT_TRUE(grid.verticalScrollBar()->isVisible());
    EXPECT_TRUE(grid.horizontalScrollBar()->isVisible());

    grid.setScrollBarAlways(TScrollBarAlways::saNone);
    EXPECT_FALSE(grid.verticalScrollBar()->isVisible());
    EXPECT_FALSE(grid.horizontalScrollBar()->isVisible());
}

// The check box drawn in a cell: compares the picture's opaque pixels.
bool showsCheckBox(TkivDBGrid &grid, int row, int column, bool checked)
{
    // Grabbed as ARGB32 so pixels compare as plain 32-bit values with the reference picture.
    const QImage shot = grid.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QRect section = grid.visualRect(grid.model()->index(row, column));
    // visualRect is viewport-relative while the grab covers the whole grid, hence the translation.
    // Dropping the last row and column of pixels keeps the grid lines out of the centring.
    const QRect cell = section.adjusted(0, 0, -1, -1).translated(grid.viewport()->pos());
    const QImage picture = TkivDBGrid::CheckBoxImage(checked).toImage().convertToFormat(QImage::Format_ARGB32);
    // The 16 × 16 picture is centred in the cell. Odd leftovers round down, as in the grid's own
    // drawing.
    const QPoint origin(cell.left() + (cell.width() - 16) / 2, cell.top() + (cell.height() - 16) / 2);
    // Only fully opaque pixels are compared, because translucent ones blend with whatever
    // background the row has.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            if (qAlpha(picture.pixel(x, y)) == 255 && shot.pixel(origin + QPoint(x, y)) != picture.pixel(x, y))
                return false;
    return true;
}

// FLAG counts as ticked when its text equals CheckBoxTrue, ignoring case. So "x" and NULL show
// unticked and "TRUE" shows ticked. A left click on a browsed row puts the query into Edit and
// writes the opposite text. A right click toggles too.
TEST_F(GridTest, CheckBoxColumnShowsAndTogglesTheFieldText)
{
    addRow(1, QStringLiteral("Other text"), QStringLiteral("x"));
    addRow(2, QStringLiteral("Other case"), QStringLiteral("TRUE"));
    addRow(3, QStringLiteral("Empty"));
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.setOptions(listOptions);
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    TColumn &flag = grid.Columns().Add(QStringLiteral("FLAG"), 40);
    flag.setKind(TColumnKind::ckCheckBox);
    flag.setCheckBoxTrue(QStringLiteral("true"));
    flag.setCheckBoxFalse(QStringLiteral("false"));
    place(grid, frame);

    // Check-box cells report their state through CheckStateRole instead of display text.
    const auto checkState = [&](int row) { return grid.model()->index(row, 1).data(Qt::CheckStateRole); };
    EXPECT_EQ(checkState(0), Qt::Unchecked);
    EXPECT_EQ(checkState(1), Qt::Checked); // letter case does not matter
    EXPECT_EQ(checkState(2), Qt::Unchecked);
    EXPECT_TRUE(showsCheckBox(grid, 0, 1, false));
    EXPECT_TRUE(showsCheckBox(grid, 1, 1, true));
    EXPECT_FALSE(grid.model()->index(0, 1).data(Qt::DisplayRole).isValid()); // no text of its own

    dataset::Field &field = frame.qr.field(QStringLiteral("FLAG"));
    // The click both moves to record 0 and toggles "x" to "true", since "x" counted as unticked.
    clickCell(grid, 0, 1);
    EXPECT_EQ(frame.qr.recNo(), 0);
    EXPECT_EQ(frame.qr.state(), dataset::State::Edit);
    EXPECT_EQ(field.asString(), QStringLiteral("true"));
    EXPECT_TRUE(showsCheckBox(grid, 0, 1, true));
    // A right click toggles as well, back to "false". Posting then stores it in the table.
    clickCell(grid, 0, 1, Qt::RightButton);
    EXPECT_EQ(field.asString(), QStringLiteral("false"));
    frame.qr.post();
    EXPECT_EQ(db.attach()->scalar(QStringLiteral("SELECT FLAG FROM GRID_ITEM WHERE ID = 1")).toString(),
              QStringLiteral("false"));

    // Moving to the other record posts nothing new; "TRUE" counts as ticked.
    clickCell(grid, 1, 1);
    EXPECT_EQ(frame.qr.recNo(), 1);
    EXPECT_EQ(field.asString(), QStringLiteral("false"));
    // Esc gives the record its stored value back.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(frame.qr.state(), dataset::State::Browse);
    EXPECT_EQ(field.asString(), QStringLiteral("TRUE"));

    // Space toggles the current check-box column; an empty field becomes ticked.
    clickCell(grid, 2, 0);
    EXPECT_EQ(frame.qr.state(), dataset::State::Browse); // a text cell toggles nothing
    // Selects the check-box column, since Space acts only on the current column.
    grid.setSelectedIndex(1);
    QTest::keyClick(&grid, Qt::Key_Space);
    EXPECT_EQ(field.asString(), QStringLiteral("true"));
    frame.qr.cancel();
}

// Neither a read-only grid nor a read-only column lets a click start an edit. ACTIVE holds 1, its
// default CheckBoxTrue, so it shows ticked.
TEST_F(GridTest, CheckBoxesOfReadOnlyGridsAndColumnsStayAsTheyAre)
{
    addRow(1, QStringLiteral("One"), QStringLiteral("1"));
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.setOptions(listOptions);
    TColumn &active = grid.Columns().Add(QStringLiteral("ACTIVE"), 40); // CheckBoxTrue "1" by default
    active.setKind(TColumnKind::ckCheckBox);
    TColumn &done = grid.Columns().Add(QStringLiteral("DONE"), 40);
    done.setKind(TColumnKind::ckCheckBox);
    place(grid, frame);

    // The click on the ACTIVE cell must leave the query in Browse.
    grid.setReadOnly(true);
    clickCell(grid, 0, 0);
    EXPECT_EQ(frame.qr.state(), dataset::State::Browse);
    grid.setReadOnly(false);
    active.setReadOnly(true);
    clickCell(grid, 0, 0);
    EXPECT_EQ(frame.qr.state(), dataset::State::Browse);

    // A Boolean field is negated.
    clickCell(grid, 0, 1);
    // A Boolean field is negated instead of being matched against the CheckBoxTrue and
    // CheckBoxFalse texts.
    EXPECT_EQ(frame.qr.field(QStringLiteral("DONE")).value(), QVariant(true));
    clickCell(grid, 0, 1);
    EXPECT_EQ(frame.qr.field(QStringLiteral("DONE")).value(), QVariant(false));
    frame.qr.cancel();
}

// Grid position and dataset record number mirror each other. Keys move the record, and moving the
// record moves the grid's current row and scrolls it into view.
TEST_F(GridTest, GridAndDatasetFollowEachOther)
{
    addRows(60);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.setOptions(listOptions);
    grid.Columns().Add(QStringLiteral("NAME"), 200);
    // Ten rows of 23 px (22 px row plus line) fit exactly, which sets the page size.
    place(grid, frame, 300, 10 * 23);
    const auto rowShown = [&](int row) {
        return grid.viewport()->rect().contains(grid.visualRect(grid.model()->index(row, 0)));
    };

    clickCell(grid, 3, 0);
    EXPECT_EQ(frame.qr.recNo(), 3);
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_EQ(frame.qr.recNo(), 4);
    QTest::keyClick(&grid, Qt::Key_PageDown);
    // Page Down moves one page of ten rows: from 4 to 14.
    EXPECT_EQ(frame.qr.recNo(), 14);
    EXPECT_TRUE(rowShown(14));
    QTest::keyClick(&grid, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(frame.qr.recNo(), 59);
    EXPECT_TRUE(rowShown(59));
    QTest::keyClick(&grid, Qt::Key_Home);
    EXPECT_EQ(frame.qr.recNo(), 0);
    QTest::keyClick(&grid, Qt::Key_Up);
    EXPECT_EQ(frame.qr.recNo(), 0);

    // The dataset moves: the grid's current row follows and comes into view.
    frame.qr.setRecNo(42);
    EXPECT_EQ(grid.currentIndex().row(), 42);
    EXPECT_TRUE(rowShown(42));
    frame.qr.first();
    EXPECT_EQ(grid.currentIndex().row(), 0);
    EXPECT_TRUE(rowShown(0));
    ASSERT_TRUE(frame.qr.locate(QStringLiteral("ID"), 30));
    // Refresh keeps the located record (ID 30, row 29), and the grid follows it.
    frame.qr.refresh(); // keeps the record; the grid keeps showing it
    EXPECT_EQ(grid.currentIndex().row(), 29);
    EXPECT_TRUE(rowShown(29));

    // Filtering re-reads the rows: the grid shows the filtered list.
    frame.qr.onFilterRecord = [](dataset::Query &q) { return q.field(QStringLiteral("ID")).asInteger() % 10 == 0; };
    // Of IDs 1 to 60, six are multiples of 10, so row 2 holds ID 30. The grid rereads and puts its
    // current row back at 0.
    frame.qr.setFiltered(true);
    EXPECT_EQ(grid.model()->rowCount(), 6);
    EXPECT_EQ(grid.model()->index(2, 0).data().toString(), QStringLiteral("Item 030"));
    EXPECT_EQ(grid.currentIndex().row(), 0);
}

// OnDrawColumnCell runs after the grid's own cell painting, and only for the rows on screen and
// for non-check-box columns. During the call, DrawingRecord and FieldValue refer to the record
// being drawn. Outside drawing they give the current record.
TEST_F(GridTest, OwnerDrawingRunsAfterTheGridsDrawingForVisibleDataCellsOnly)
{
    addRows(100);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.setOptions(listOptions);
    grid.Columns().Add(QString(), 22); // no field: nothing of its own
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    grid.Columns().Add(QStringLiteral("ACTIVE"), 30).setKind(TColumnKind::ckCheckBox);
    place(grid, frame, 260, 10 * 23);

    const QColor mark(255, 0, 255);
    std::set<std::pair<int, int>> drawn;
    bool namesMatch = true;
    // The handler records which (record, column) pairs were drawn and checks that FieldValue
    // follows the drawn row. It stamps a 4 × 4 mark so the test can prove its painting landed on
    // top.
    grid.OnDrawColumnCell = [&](QPainter &painter, const QRect &rect, int column, const TColumn &col, bool) {
        const int record = grid.DrawingRecord();
        drawn.insert({record, column});
        if (col.FieldName() == QStringLiteral("NAME"))
            namesMatch = namesMatch
                && grid.FieldValue(QStringLiteral("NAME")).toString()
                       == QStringLiteral("Item %1").arg(record + 1, 3, 10, QLatin1Char('0'));
        painter.fillRect(QRect(rect.topLeft(), QSize(4, 4)), mark);
    };
    // grab paints the grid once, which is what fires the event.
    const QImage shot = grid.grab().toImage();

    std::set<std::pair<int, int>> expected;
    for (int row = 0; row < 10; ++row)
        for (int column : {0, 1})
            expected.insert({row, column});
    // A 230 px viewport shows rows 0 to 9. Column 2 is a check box, which is never passed to the
    // owner.
    EXPECT_EQ(drawn, expected); // ten rows fit; never the check-box column
    EXPECT_TRUE(namesMatch);
    for (int row : {0, 5, 9}) {
        // Sampling one pixel inside the corner avoids the grid lines and shows the mark was not
        // painted over.
        const QPoint corner = grid.visualRect(grid.model()->index(row, 1)).topLeft() + grid.viewport()->pos();
        EXPECT_EQ(shot.pixelColor(corner + QPoint(1, 1)), mark) << row;
    }
    EXPECT_EQ(grid.DrawingRecord(), 0); // outside drawing: the current record
}

// Ctrl+Delete deletes only when the grid is writable and dgEditing is set. With dgConfirmDelete it
// asks first, and Cancel keeps the record. RecordingMessages answers the questions in queue order
// and records what was shown.
TEST_F(GridTest, CtrlDeleteDeletesOnlyWhereTheGridAllowsEditing)
{
    addRows(3);
    FrameQuery frame(db.connection());
    RecordingMessages messages;
    TkivDBGrid grid;
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    place(grid, frame);

    // Read-only, and then without dgEditing, the key does nothing and shows nothing.
    grid.setReadOnly(true);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    grid.setReadOnly(false);
    grid.setOptions(listOptions); // the lists: no dgEditing
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.qr.recordCount(), 3);
    EXPECT_TRUE(messages.shown.empty());

    grid.setOptions(listOptions | Opt::dgEditing | Opt::dgConfirmDelete);
    // The first question gets Cancel and the second gets Ok.
    messages.answers = {platform::mb::IdCancel, platform::mb::IdOk};
    QTest::keyClick(&grid, Qt::Key_Delete); // without Ctrl: nothing
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.qr.recordCount(), 3);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.qr.recordCount(), 2);
    ASSERT_EQ(messages.shown.size(), 2u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("Delete record?"));
    EXPECT_EQ(messages.shown[0].caption, platform::applicationTitle());
    // Masks the flags down to the button set, which must be OK and Cancel.
    EXPECT_EQ(messages.shown[0].flags & 0x0F, platform::mb::OkCancel);
    // Commit first, so the row's absence is seen from another attachment.
    frame.tr.commitRetaining();
    EXPECT_EQ(db.attach()->scalar(QStringLiteral("SELECT COUNT(*) FROM GRID_ITEM WHERE ID = 1")).toInt(), 0);

    // Without dgConfirmDelete nothing is asked.
    grid.setOptions(listOptions | Opt::dgEditing);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame.qr.recordCount(), 1);
    EXPECT_EQ(messages.shown.size(), 2u);
}

// A new grid shows a title row and an indicator. listOptions hides both, and the cells start at
// the viewport's origin.
TEST_F(GridTest, TitleRowAndIndicatorFollowTheOptions)
{
    addRows(2);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.Columns().Add(QStringLiteral("NAME"), 150).Title().setCaption(QStringLiteral("Name"));
    place(grid, frame);

    // As constructed: a title row and an indicator column, rows of 22 px.
    EXPECT_EQ(grid.DefaultRowHeight(), 22);
    EXPECT_EQ(grid.DrawingStyle(), TGridDrawingStyle::gdsGradient);
    EXPECT_EQ(grid.StretchColumn(), -1);
    EXPECT_TRUE(grid.Options().testFlag(Opt::dgRowSelect));
    EXPECT_FALSE(grid.Options().testFlag(Opt::dgColumnResize));
    // 12 px of indicator to the left, and a 22 px title row plus its line above.
    EXPECT_EQ(grid.viewport()->geometry().topLeft(), QPoint(12, 23));
    // The second row starts at 23: a 22 px row and a 1 px line.
    EXPECT_EQ(grid.visualRect(grid.model()->index(1, 0)).top(), 23); // 22 px and a row line
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Name"));

    // The title event counts the indicator as grid column 0, and needs dgTitleClick.
    std::set<int> titles;
    // Grid column 0 is the indicator, so the NAME column's title arrives as 1. The event is raised
    // only while dgTitleClick is set.
    grid.OnDrawColumnTitle = [&](QPainter &, int gridColumn, const QRect &) { titles.insert(gridColumn); };
    grid.grab();
    EXPECT_EQ(titles, (std::set<int>{0, 1}));
    titles.clear();
    grid.setOptions(grid.Options() & ~TDBGridOptions(Opt::dgTitleClick));
    grid.grab();
    EXPECT_TRUE(titles.empty());

    // listOptions has no title row and no indicator, so both headers hide and the cells start at
    // (0, 0).
    grid.setOptions(listOptions);
    EXPECT_TRUE(grid.horizontalHeader()->isHidden());
    EXPECT_TRUE(grid.verticalHeader()->isHidden());
    EXPECT_EQ(grid.viewport()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_EQ(grid.visualRect(grid.model()->index(0, 0)).top(), 0);
}

// With no columns added, the grid makes one column per field each time the query opens and drops
// them when it closes. Adding a column switches to csCustomized and replaces the defaults. Clear
// switches back.
TEST_F(GridTest, DefaultColumnsComeFromTheFields)
{
    addRows(2);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    place(grid, frame, 800, 200);
    ASSERT_EQ(grid.Columns().State(), TDBGridColumnsState::csDefault);
    ASSERT_EQ(grid.Columns().Count(), frame.qr.fieldCount());
    EXPECT_EQ(grid.Columns()[1].FieldName(), QStringLiteral("NAME"));
    EXPECT_EQ(grid.model()->index(1, 1).data().toString(), QStringLiteral("Item 002"));
    // Column 5 is PRICE. Row 1 is ID 2, so 2 × 12.5 shows as "25", right-aligned as a number.
    EXPECT_EQ(grid.model()->index(1, 5).data().toString(), QStringLiteral("25"));
    EXPECT_EQ(grid.model()->index(1, 5).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignHorizontal_Mask,
              Qt::AlignRight);

    frame.qr.close();
    EXPECT_EQ(grid.Columns().Count(), 0);
    EXPECT_EQ(grid.model()->rowCount(), 0);
    frame.qr.open();
    EXPECT_EQ(grid.Columns().Count(), frame.qr.fieldCount());

    // A column added by the program replaces the default ones.
    grid.Columns().Add(QStringLiteral("ID"), 40);
    // The first Add discards the generated columns instead of appending to them.
    EXPECT_EQ(grid.Columns().State(), TDBGridColumnsState::csCustomized);
    EXPECT_EQ(grid.Columns().Count(), 1);
    grid.Columns().Clear();
    EXPECT_EQ(grid.Columns().State(), TDBGridColumnsState::csDefault);
    EXPECT_EQ(grid.Columns().Count(), frame.qr.fieldCount());
}

// Setting a field of the record in edit emits dataChanged for its row at once, and the model shows
// the edit buffer. Cancel brings the stored text back.
TEST_F(GridTest, EditsOfTheCurrentRecordShowAtOnce)
{
    addRows(3);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    place(grid, frame);
    int changedRow = -1;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &grid,
                     [&](const QModelIndex &from, const QModelIndex &) { changedRow = from.row(); });

    frame.qr.setRecNo(1);
    frame.qr.edit();
    frame.qr.field(QStringLiteral("NAME")).setAsString(QStringLiteral("Typed"));
    EXPECT_EQ(changedRow, 1);
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), QStringLiteral("Typed"));
    frame.qr.cancel();
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), QStringLiteral("Item 002"));
}

TEST_F(GridTest, AColumnsTextMayDependOnOtherFieldsOfItsRecord)
{
    addRow(1, QStringLiteral("Crown"), QStringLiteral("NHS"));
    addRow(2, QStringLiteral("Veneer"));
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    TColumn &name = grid.Columns().Add(QStringLiteral("NAME"), 150);
    name.OnGetText = [](const QVariant &) { return QStringLiteral("not this"); };
    // OnGetRecordText takes precedence over OnGetText and can read other fields of the same record
    // by record number. Here FLAG is put in front of the name when FLAG is not NULL.
    name.OnGetRecordText = [](const dataset::Query &q, int recNo, const QVariant &value) {
        const QVariant flag = q.value(recNo, q.field(QStringLiteral("FLAG")).index());
        return flag.isNull() ? value.toString() : flag.toString() + QStringLiteral(" ") + value.toString();
    };
    place(grid, frame);
    EXPECT_EQ(grid.model()->index(0, 0).data().toString(), QStringLiteral("NHS Crown"));
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), QStringLiteral("Veneer"));

    // The record being edited shows its edit buffer.
    frame.qr.setRecNo(1);
    frame.qr.edit();
    // For the record in edit, q.value reads the edit buffer, so the new FLAG shows before posting.
    frame.qr.field(QStringLiteral("FLAG")).setAsString(QStringLiteral("Old"));
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), QStringLiteral("Old Veneer"));
    frame.qr.cancel();
}

// A change to a field that no column shows still emits one dataChanged spanning the whole row.
// Owner-drawn columns that read such fields then repaint.
TEST_F(GridTest, AFieldNoColumnShowsRepaintsTheWholeRowForTheOwnerDrawnColumns)
{
    addRows(2);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.Columns().Add(QString(), 22); // drawn by its owner from ACTIVE
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    place(grid, frame);
    std::vector<std::pair<QModelIndex, QModelIndex>> changes;
    QObject::connect(grid.model(), &QAbstractItemModel::dataChanged, &grid,
                     [&](const QModelIndex &from, const QModelIndex &to) { changes.emplace_back(from, to); });
    frame.qr.setRecNo(1);
    frame.qr.edit();
    changes.clear();
    frame.qr.field(QStringLiteral("ACTIVE")).setValue(0);
    // One signal, from column 0 to the last column of row 1.
    ASSERT_EQ(changes.size(), 1u);
    EXPECT_EQ(changes[0].first, grid.model()->index(1, 0));
    EXPECT_EQ(changes[0].second, grid.model()->index(1, 1));
    frame.qr.cancel();
}

// Only the focused grid draws a frame round its current row. The test counts pixels that differ
// between focused and unfocused shots of each row.
TEST_F(GridTest, TheFocusedGridFramesItsCurrentRow)
{
    addRows(3);
    FrameQuery frame(db.connection());
    QWidget window;
    auto *other = new QLineEdit(&window);
    auto *grid = new TkivDBGrid(&window);
    grid->setOptions(listOptions);
    grid->Columns().Add(QStringLiteral("NAME"), 150);
    grid->setDataSource(&frame.ds);
    grid->setGeometry(0, 30, 300, 150);
    window.resize(300, 180);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    frame.qr.setRecNo(1);

    // Focus goes to the line edit first, so the first shot shows the unfocused look.
    other->setFocus();
    const QImage unfocused = grid->viewport()->grab().toImage();
    grid->setFocus();
    ASSERT_TRUE(grid->hasFocus());
    const QImage focused = grid->viewport()->grab().toImage();
    auto differing = [&](int row) {
        const QRect rect = grid->visualRect(grid->model()->index(row, 0));
        int count = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                count += focused.pixel(x, y) != unfocused.pixel(x, y);
        return count;
    };
    const QRect current = grid->visualRect(grid->model()->index(1, 0));
    // The outline is at least the row's perimeter, with 8 px allowed for the corners. Other rows
    // must not change at all.
    EXPECT_GE(differing(1), 2 * (current.width() + current.height()) - 8) << "a frame round the current row";
    EXPECT_EQ(differing(0), 0);
    EXPECT_EQ(differing(2), 0);
}

// The keys that move the current record and column, in a grid of 30
// records and three columns.
TEST_F(GridTest, KeysMoveTheRecordAndTheColumn)
{
    // Thirty records and three columns. listOptions selects whole rows, while cellOptions moves a
    // current column and lets Tab wrap between records.
    addRows(30);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    const TDBGridOptions cellOptions{Opt::dgColLines, Opt::dgRowLines, Opt::dgTabs, Opt::dgAlwaysShowSelection};
    grid.Columns().Add(QStringLiteral("NAME"), 100);
    grid.Columns().Add(QStringLiteral("ACTIVE"), 60);
    grid.Columns().Add(QStringLiteral("PRICE"), 60);
    // Applied once so that place lays out without a title row. Each case then sets its own
    // options.
    grid.setOptions(listOptions); // no title row in either set of options
    place(grid, frame, 260, 11 * 23);

    // Rows are 23 px, so the page is the number of whole rows the viewport holds.
    const int page = grid.viewport()->height() / 23;
    ASSERT_GT(page, 3);
    struct Case
    {
        const char *name;
        bool rowSelect;
        int fromRecord;
        int fromColumn;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int record;
        int column;
    };
    // With whole rows, Home and End go to the first and last record. With cells, they go to the
    // first and last column. Tab past the last column goes to the next record's first column,
    // Shift+Tab before the first goes to the previous record's last column, and Tab on the last
    // cell stays put.
    const Case cases[] = {
        {"Down", true, 5, 0, Qt::Key_Down, {}, 6, 0},
        {"Up", true, 5, 0, Qt::Key_Up, {}, 4, 0},
        {"Up on the first", true, 0, 0, Qt::Key_Up, {}, 0, 0},
        {"Down on the last", true, 29, 0, Qt::Key_Down, {}, 29, 0},
        {"Page Down", true, 5, 0, Qt::Key_PageDown, {}, 5 + page, 0},
        {"Page Up", true, 20, 0, Qt::Key_PageUp, {}, 20 - page, 0},
        {"Page Down near the end", true, 28, 0, Qt::Key_PageDown, {}, 29, 0},
        {"Page Up near the top", true, 1, 0, Qt::Key_PageUp, {}, 0, 0},
        {"Ctrl+End", false, 5, 1, Qt::Key_End, Qt::ControlModifier, 29, 1},
        {"Ctrl+Home", false, 5, 1, Qt::Key_Home, Qt::ControlModifier, 0, 1},
        {"Home, whole rows", true, 12, 0, Qt::Key_Home, {}, 0, 0},
        {"End, whole rows", true, 12, 0, Qt::Key_End, {}, 29, 0},
        {"Home, cells", false, 12, 2, Qt::Key_Home, {}, 12, 0},
        {"End, cells", false, 12, 0, Qt::Key_End, {}, 12, 2},
        {"Right, cells", false, 3, 0, Qt::Key_Right, {}, 3, 1},
        {"Left, cells", false, 3, 1, Qt::Key_Left, {}, 3, 0},
        {"Left on the first column", false, 3, 0, Qt::Key_Left, {}, 3, 0},
        {"Right on the last column", false, 3, 2, Qt::Key_Right, {}, 3, 2},
        {"Tab", false, 3, 0, Qt::Key_Tab, {}, 3, 1},
        {"Tab on the last column", false, 3, 2, Qt::Key_Tab, {}, 4, 0},
        {"Shift+Tab on the first column", false, 3, 0, Qt::Key_Backtab, Qt::ShiftModifier, 2, 2},
        {"Tab on the last cell", false, 29, 2, Qt::Key_Tab, {}, 29, 2},
    };
    for (const Case &c : cases) {
        // Options are set before the record and column, since changing options can move the
        // selection.
        grid.setOptions(c.rowSelect ? listOptions : cellOptions);
        frame.qr.setRecNo(c.fromRecord);
        grid.setSelectedIndex(c.fromColumn);
        ASSERT_EQ(grid.SelectedIndex(), c.fromColumn) << c.name;
        QTest::keyClick(&grid, c.key, c.modifiers);
        EXPECT_EQ(frame.qr.recNo(), c.record) << c.name;
        EXPECT_EQ(grid.SelectedIndex(), c.column) << c.name;
        EXPECT_EQ(grid.currentIndex().row(), c.record) << c.name;
    }
}

// Insert and Esc act only where the grid edits.
TEST_F(GridTest, InsertAndEscFollowTheEditingOptions)
{
    // Insert starts a new record only with dgEditing, on a writable grid and without Shift. Esc
    // cancels it, so the count stays 3.
    addRows(3);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    grid.Columns().Add(QStringLiteral("NAME"), 150);
    place(grid, frame);

    struct Case
    {
        const char *name;
        TDBGridOptions options;
        bool readOnly;
        Qt::KeyboardModifiers modifiers;
        dataset::State state;
    };
    // The Insert state in the first case proves that Esc below is what returns to Browse without
    // adding a row.
    const Case cases[] = {
        {"editing", listOptions | Opt::dgEditing, false, {}, dataset::State::Insert},
        {"no dgEditing", listOptions, false, {}, dataset::State::Browse},
        {"read-only", listOptions | Opt::dgEditing, true, {}, dataset::State::Browse},
        {"with Shift", listOptions | Opt::dgEditing, false, Qt::ShiftModifier, dataset::State::Browse},
    };
    for (const Case &c : cases) {
        grid.setOptions(c.options);
        grid.setReadOnly(c.readOnly);
        QTest::keyClick(&grid, Qt::Key_Insert, c.modifiers);
        EXPECT_EQ(frame.qr.state(), c.state) << c.name;
        QTest::keyClick(&grid, Qt::Key_Escape);
        EXPECT_EQ(frame.qr.state(), dataset::State::Browse) << c.name;
        EXPECT_EQ(frame.qr.recordCount(), 3) << c.name;
    }
}

// Ten records in a grid with multi-select, editing and confirmed deletes. Record numbers 0 to 9
// hold IDs 1 to 10, so click(2) selects ID 3.
class GridMultiSelectTest : public GridTest
{
protected:
    void SetUp() override
    {
        GridTest::SetUp();
        // The frame is a pointer because it must open after the rows exist, yet live as a fixture
        // member.
        addRows(10);
        frame = std::make_unique<FrameQuery>(db.connection());
        grid.setOptions(listOptions | Opt::dgMultiSelect | Opt::dgEditing | Opt::dgConfirmDelete);
        grid.Columns().Add(QStringLiteral("NAME"), 150);
        place(grid, *frame, 300, 12 * 23);
    }

    // The IDs of the selected records, in key order.
    std::vector<int> selected() const
    {
        // The list holds keys (IDs), not record numbers, and keeps them sorted.
        std::vector<int> ids;
        for (int i = 0; i < grid.SelectedRows().Count(); ++i)
            ids.push_back(grid.SelectedRows().Items(i).toInt());
        return ids;
    }

    // Clicks the NAME cell of a row, with modifiers for Ctrl and Shift selection.
    void click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, modifiers, cellCentre(grid, row, 0));
    }

    using Ids = std::vector<int>;
    std::unique_ptr<FrameQuery> frame;
    TkivDBGrid grid;
};

// Ctrl+click toggles a row and makes it the anchor. Shift+click selects from the anchor to the
// clicked row and replaces the rest. Shift+arrows grow or shrink around the anchor. A move without
// Shift clears the selection.
TEST_F(GridMultiSelectTest, ClicksAndShiftArrowsSelectAsTheListsOfTheSystemDo)
{
    click(2);
    EXPECT_EQ(selected(), Ids({3}));
    click(5, Qt::ControlModifier);
    EXPECT_EQ(selected(), Ids({3, 6}));
    EXPECT_TRUE(grid.SelectedRows().CurrentRowSelected());
    // Row 2 (ID 3) is toggled off but stays the anchor. Shift+click on row 4 then gives IDs 3 to 5
    // and drops 6.
    click(2, Qt::ControlModifier); // toggles off, and becomes the anchor
    EXPECT_EQ(selected(), Ids({6}));
    click(4, Qt::ShiftModifier);
    EXPECT_EQ(selected(), Ids({3, 4, 5}));
    EXPECT_EQ(frame->qr.recNo(), 4);

    // Shift+arrows grow the range away from the anchor and shrink it back.
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    // Three Shift+Up from row 5 shrink back to the anchor alone. One more grows upward to ID 2.
    EXPECT_EQ(selected(), Ids({3, 4, 5, 6}));
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(), Ids({3}));
    QTest::keyClick(&grid, Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(), Ids({2, 3}));
    EXPECT_EQ(frame->qr.recNo(), 1);

    // A move without Shift ends the selection; a plain click keeps only its row.
    QTest::keyClick(&grid, Qt::Key_Down);
    // A plain Down clears the selection. The next two Shift+Downs anchor at the new row.
    EXPECT_EQ(selected(), Ids());
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(selected(), Ids({3, 4, 5}));
    QTest::keyClick(&grid, Qt::Key_PageDown);
    EXPECT_EQ(selected(), Ids());
    // After a Shift+click, a plain click keeps only its own row, ID 9.
    click(7, Qt::ShiftModifier);
    click(8);
    EXPECT_EQ(selected(), Ids({9}));

    // Without dgMultiSelect nothing is selected.
    grid.setOptions(listOptions);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
    click(3, Qt::ControlModifier);
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
}

// Selected rows are painted in the Highlight colour even without focus. A refresh keeps the
// selection by key and drops keys whose rows are gone.
TEST_F(GridMultiSelectTest, SelectedRowsAreDrawnHighlightedAndKeptByKey)
{
    // The classic style paints flat colours, so a pixel compares exactly with the palette.
    grid.setDrawingStyle(TGridDrawingStyle::gdsClassic);
    click(1);
    click(3, Qt::ControlModifier);
    click(6, Qt::ControlModifier);
    // Without focus, the current-row frame cannot cover the sampled pixels.
    grid.clearFocus();
    const QImage shot = grid.viewport()->grab().toImage();
    const auto background = [&](int row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 0));
        // Sampled near the right edge at mid height, away from the text and the lines.
        return shot.pixelColor(cell.right() - 3, cell.center().y());
    };
    const QColor highlight = grid.palette().color(QPalette::Highlight);
    for (int row : {1, 3, 6})
        EXPECT_EQ(background(row), highlight) << row;
    for (int row : {0, 2, 7})
        EXPECT_EQ(background(row), grid.palette().color(QPalette::Base)) << row;

    // Another user deletes record 4: a refresh keeps the selection by key
    // and drops only what is gone.
    db.connection().executeImmediate(QStringLiteral("DELETE FROM GRID_ITEM WHERE ID = 4"));
    frame->qr.refresh();
    EXPECT_EQ(frame->qr.recordCount(), 9);
    // IDs 2, 4 and 7 were selected. ID 4 is gone, so 2 and 7 remain, and IndexOf finds 7 at
    // position 1.
    EXPECT_EQ(selected(), Ids({2, 7}));
    EXPECT_EQ(grid.SelectedRows().IndexOf(7), 1);
    EXPECT_EQ(grid.SelectedRows().IndexOf(4), -1);
    frame->qr.close();
    EXPECT_EQ(grid.SelectedRows().Count(), 0);
}

// With several rows selected, Ctrl+Delete asks one question about all of them. Ok deletes each one
// and empties the list. Cancel changes nothing.
TEST_F(GridMultiSelectTest, CtrlDeleteAsksOnceAndDeletesEverySelectedRecord)
{
    RecordingMessages messages;
    click(1);
    click(3, Qt::ControlModifier);
    click(4, Qt::ControlModifier);
    messages.answers = {platform::mb::IdCancel, platform::mb::IdOk};
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame->qr.recordCount(), 10);
    // Cancel keeps both the records and the selection of IDs 2, 4 and 5.
    EXPECT_EQ(selected(), Ids({2, 4, 5}));
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(messages.shown.size(), 2u);
    for (const auto &shown : messages.shown) {
        EXPECT_EQ(shown.text, QStringLiteral("Delete all selected records?"));
        EXPECT_EQ(shown.flags & 0x0F, platform::mb::OkCancel);
    }
    // 10 - 3 = 7, and no selection is left.
    EXPECT_EQ(frame->qr.recordCount(), 7);
    EXPECT_EQ(selected(), Ids());
    frame->tr.commitRetaining();
    EXPECT_EQ(db.attach()->scalar(QStringLiteral("SELECT COUNT(*) FROM GRID_ITEM WHERE ID IN (2, 4, 5)")).toInt(), 0);

    // One selected record: the usual question about the current record.
    click(0);
    messages.answers = {platform::mb::IdCancel};
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("Delete record?"));
}

// A second attachment holds an edit on ID 3, so deleting it fails. The error goes through the
// normal error message, and the loop stops there. ID 4 has already been deleted, and IDs 2 and 3
// stay both in the table and in the selection.
TEST_F(GridMultiSelectTest, DeletingStopsAtTheFirstRecordThatCannotGo)
{
    RecordingMessages messages;
    std::unique_ptr<fb::Connection> secondUser = db.attach();
    FrameQuery other(*secondUser);
    ASSERT_TRUE(other.qr.locate(QStringLiteral("ID"), 3));
    // The open edit holds record 3 until cancel below.
    other.qr.edit(); // holds the lock of record 3

    // Without the question, the only message can be the error.
    grid.setOptions(grid.Options().setFlag(Opt::dgConfirmDelete, false));
    click(1);
    click(2, Qt::ControlModifier);
    click(3, Qt::ControlModifier);
    QTest::keyClick(&grid, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(messages.shown.size(), 1u) << "only the error, through the standard error handling";
    EXPECT_NE(messages.shown[0].flags & platform::mb::IconError, 0);
    EXPECT_EQ(frame->qr.recordCount(), 9); // record 4 went, then record 3 stopped it
    EXPECT_EQ(selected(), Ids({2, 3}));
    other.qr.cancel();
}

// The bookmark list on a query alone, without a grid.
TEST_F(GridTest, BookmarkListKeepsKeysInOrderAndFindsWhereOneWouldGo)
{
    // TBookmarkList on its own. A callback supplies the query, selection is by record number, and
    // the list stores each record's key in order.
    addRows(6);
    FrameQuery frame(db.connection());
    TBookmarkList list([&] { return &frame.qr; });
    int changes = 0;
    list.OnChange = [&] { ++changes; };
    // Record numbers 4, 1 and 2 hold IDs 5, 2 and 3, which the list stores sorted as 2, 3, 5.
    // Selecting an existing key changes nothing and raises no OnChange.
    for (int recNo : {4, 1, 2})
        list.setRowSelected(recNo, true);
    list.setRowSelected(2, true); // already there: no change
    EXPECT_EQ(changes, 3);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.Items(0).toInt(), 2);
    EXPECT_EQ(list.Items(2).toInt(), 5);
    int at = -1;
    // Find gives the position of a key, or, when the key is absent, the position where it would be
    // inserted. Key 4 would go at 2.
    EXPECT_TRUE(list.Find(3, at));
    EXPECT_EQ(at, 1);
    EXPECT_FALSE(list.Find(4, at));
    EXPECT_EQ(at, 2);
    frame.qr.setRecNo(4);
    EXPECT_TRUE(list.CurrentRowSelected());
    list.setCurrentRowSelected(false);
    EXPECT_EQ(list.IndexOf(5), -1);
    // Selects record numbers 2 to 4 (IDs 3, 4, 5), merging with ID 2 and storing no key twice.
    list.SelectRows(4, 2);
    EXPECT_EQ(list.Count(), 4); // 2, 3, 4 and 5: no key twice
    EXPECT_EQ(list.RecordOf(5), 4);

    // Deletes every selected record, 6 - 4 = 2, and empties the list.
    list.Delete();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(frame.qr.recordCount(), 2);
    // With nothing left in the list, Refresh reports false.
    EXPECT_FALSE(list.Refresh());
}

// Every property the file holds, a caption with a line break and a
// backslash, a column without a field: read back, all equal.
TEST(GridColumns, SavedAndLoadedBackEqual)
{
    // The saved set covers a caption with a backslash, a line break and brackets, alignments,
    // visibility, read-only, check-box texts including an empty one, a width left unset, and a
    // column without a field.
    TDBGridColumns saved;
    TColumn &name = saved.Add(QStringLiteral("NAME"), 180);
    name.Title().setCaption(QStringLiteral("Name = first\\line\nsecond [line]"));
    name.Title().setAlignment(Qt::AlignHCenter);
    name.setReadOnly(true);
    TColumn &price = saved.Add(QStringLiteral("PRICE"));
    price.setAlignment(Qt::AlignRight);
    price.setVisible(false);
    TColumn &flag = saved.Add(QStringLiteral("FLAG"), 40);
    flag.setKind(TColumnKind::ckCheckBox);
    flag.setCheckBoxTrue(QStringLiteral("Yes"));
    // An empty CheckBoxFalse must come back empty, not as a default.
    flag.setCheckBoxFalse(QString());
    saved.Add(QString(), 22);

    // Compares every persisted property, including whether width, caption and alignment were
    // stored at all, and names the first column that differs.
    const auto same = [](const TDBGridColumns &a, const TDBGridColumns &b) {
        if (a.Count() != b.Count())
            return ::testing::AssertionFailure() << a.Count() << " columns against " << b.Count();
        for (int i = 0; i < a.Count(); ++i) {
            const TColumn &x = a[i];
            const TColumn &y = b[i];
            if (x.FieldName() != y.FieldName() || x.IsWidthStored() != y.IsWidthStored() || x.Width() != y.Width()
                || x.Title().IsCaptionStored() != y.Title().IsCaptionStored()
                || x.Title().Caption() != y.Title().Caption() || x.Title().Alignment() != y.Title().Alignment()
                || x.IsAlignmentStored() != y.IsAlignmentStored() || x.Alignment() != y.Alignment()
                || x.Visible() != y.Visible() || x.ReadOnly() != y.ReadOnly() || x.Kind() != y.Kind()
                || x.CheckBoxTrue() != y.CheckBoxTrue() || x.CheckBoxFalse() != y.CheckBoxFalse())
                return ::testing::AssertionFailure() << "column " << i << " differs";
        }
        return ::testing::AssertionSuccess();
    };

    QBuffer stream;
    stream.open(QIODevice::ReadWrite);
    saved.SaveToStream(stream);
    // Rewinds the buffer so the same stream is read back from its start.
    stream.seek(0);
    TDBGridColumns loaded;
    loaded.LoadFromStream(stream);
    EXPECT_TRUE(same(saved, loaded));
    EXPECT_EQ(loaded.State(), TDBGridColumnsState::csCustomized);

    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("columns.txt"));
    loaded.SaveToFile(file);
    TDBGridColumns fromFile;
    // Loading replaces existing columns instead of appending after them.
    fromFile.Add(QStringLiteral("OLD")); // replaced by what the file holds
    fromFile.LoadFromFile(file);
    EXPECT_TRUE(same(saved, fromFile));
    // A missing file throws and leaves the columns already loaded untouched.
    EXPECT_THROW(fromFile.LoadFromFile(folder.filePath(QStringLiteral("missing.txt"))), std::runtime_error);
    EXPECT_TRUE(same(saved, fromFile)) << "a file that cannot be read changes nothing";
}

// Loaded into a grid, the columns bind to the open query's fields.
TEST_F(GridTest, ColumnsLoadedIntoAGridShowTheirFields)
{
    // Columns loaded into a live grid replace the generated ones and bind to the open query's
    // fields. Lines starting with ';' and unknown keys such as Colour are skipped.
    addRows(2);
    FrameQuery frame(db.connection());
    TkivDBGrid grid;
    place(grid, frame);
    ASSERT_EQ(grid.Columns().State(), TDBGridColumnsState::csDefault);
    QByteArray text("; saved by hand\n[Column]\nFieldName=NAME\nWidth=150\nTitle.Caption=Description\n"
                    "Colour=red\n\n[Column]\nFieldName=ID\nAlignment=Center\n");
    QBuffer stream(&text);
    stream.open(QIODevice::ReadOnly);
    grid.Columns().LoadFromStream(stream);
    ASSERT_EQ(grid.Columns().Count(), 2);
    EXPECT_EQ(grid.Columns().State(), TDBGridColumnsState::csCustomized);
    EXPECT_EQ(grid.model()->columnCount(), 2);
    EXPECT_EQ(grid.model()->index(1, 0).data().toString(), QStringLiteral("Item 002"));
    EXPECT_EQ(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Description"));
    // "Center" reads as horizontal centring.
    EXPECT_EQ(grid.Columns()[1].Alignment(), Qt::AlignHCenter);
    EXPECT_NE(grid.Columns()[1].Field(), nullptr);
}

// SetComponentStyle sets both gradient colours from a fixed table. Style 8 keeps the colours
// already set. Styles 6 and 12 use the palette's Button colour. Only the low 7 bits select the
// style, so 15 + 128 acts as 15. A style with no entry, 16, restores a new grid's colours.
TEST(GridStyle, ComponentStylePicksTheGradientColours)
{
    TkivDBGrid grid;
    const QColor face = grid.palette().color(QPalette::Button);
    grid.setGradientStartColor(QColor(1, 2, 3));
    grid.setGradientEndColor(QColor(4, 5, 6));
    grid.SetComponentStyle(8); // custom: the grid's own colours stay
    EXPECT_EQ(grid.GradientStartColor(), QColor(1, 2, 3));
    EXPECT_EQ(grid.GradientEndColor(), QColor(4, 5, 6));

    struct Case
    {
        int style;
        QColor start;
        QColor end;
    };
    const Case cases[] = {
        {0, QColor(203, 225, 252), QColor(125, 165, 224)},
        {1, QColor(225, 226, 236), QColor(152, 150, 179)},
        {2, QColor(234, 240, 207), QColor(177, 192, 140)},
        {3, QColor(255, 255, 255), QColor(216, 212, 204)},
        {4, QColor(246, 249, 251), QColor(210, 219, 232)},
        {5, QColor(247, 247, 247), QColor(222, 222, 222)},
        {6, face, face},
        {7, QColor(255, 255, 255), face},
        {9, QColor(241, 243, 243), QColor(200, 201, 202)},
        {10, QColor(255, 255, 255), QColor(255, 255, 255)},
        {11, QColor(250, 252, 253), QColor(230, 240, 250)},
        {12, face, face},
        {13, QColor(218, 231, 245), QColor(218, 231, 245)},
        {14, QColor(223, 227, 232), QColor(223, 227, 232)},
        {15 + 128, QColor(106, 106, 106), QColor(106, 106, 106)}, // only the low 7 bits count
    };
    for (const Case &c : cases) {
        grid.SetComponentStyle(c.style);
        EXPECT_EQ(grid.GradientStartColor(), c.start) << c.style;
        EXPECT_EQ(grid.GradientEndColor(), c.end) << c.style;
    }

    // A style without colours of its own: back to what a new grid has.
    const TkivDBGrid fresh;
    // The comparison uses a newly built grid, so the test does not depend on the default values.
    grid.SetComponentStyle(16);
    EXPECT_EQ(grid.GradientStartColor(), fresh.GradientStartColor());
    EXPECT_EQ(grid.GradientEndColor(), fresh.GradientEndColor());
}

// Titles are filled with the style's gradient from their top to their
// bottom row, and the title event gets the cell without its lines.
TEST(GridStyle, TitlesAreDrawnInTheStylesGradient)
{
    // A frameless grid with one 100 px column and a blank caption, so the gradient shows without
    // text over it.
    TkivDBGrid grid;
    grid.setFrameShape(QFrame::NoFrame);
    grid.Columns().Add(QString(), 100).Title().setCaption(QString());
    grid.resize(200, 100);
    std::vector<std::pair<int, QRect>> titles;
    grid.OnDrawColumnTitle = [&](QPainter &, int gridColumn, const QRect &rect) {
        titles.emplace_back(gridColumn, rect);
    };
    // Gradient end pixels are compared within 2 per channel, to allow for interpolation.
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 2 && std::abs(a.green() - b.green()) <= 2
            && std::abs(a.blue() - b.blue()) <= 2;
    };
    // The middle of the 100 px column.
    const int x = grid.horizontalHeader()->x() + 50;

    // Style 15 has equal start and end, so any pixel of the title row matches exactly.
    grid.SetComponentStyle(15);
    QImage shot = grid.grab().toImage();
    EXPECT_EQ(shot.pixelColor(x, 11), QColor(106, 106, 106));
    grid.SetComponentStyle(0);
    shot = grid.grab().toImage();
    // The 22 px title row runs from y 0, the start colour, to y 21, the end colour.
    EXPECT_TRUE(near(shot.pixelColor(x, 0), QColor(203, 225, 252))) << shot.pixelColor(x, 0).name().toStdString();
    EXPECT_TRUE(near(shot.pixelColor(x, 21), QColor(125, 165, 224))) << shot.pixelColor(x, 21).name().toStdString();

    ASSERT_FALSE(titles.empty());
    const auto column = std::find_if(titles.begin(), titles.end(), [](const auto &t) { return t.first == 1; });
    ASSERT_NE(column, titles.end());
    // The rectangle passed to the event is the 100 × 22 cell, without its lines.
    EXPECT_EQ(column->second.size(), QSize(100, 22));
}

// A picture of a finished list for people to look at, when asked for.
TEST_F(GridTest, Screenshot)
{
    // Runs only when the environment variable names an output folder. Otherwise it is skipped, so
    // normal runs write no files.
    const QString folder = qEnvironmentVariable("PELLAVIN_SCREENSHOTS");
    if (folder.isEmpty())
        GTEST_SKIP() << "PELLAVIN_SCREENSHOTS is not set";
    ASSERT_TRUE(ApplyVisualStyle()); // the program's own look
    const QStringList names{
        QStringLiteral("Amalgam filling, one surface"), QStringLiteral("Amalgam filling, two surfaces"),
        QStringLiteral("Bridge, three units"),          QStringLiteral("Ceramic crown"),
        QStringLiteral("Composite filling"),            QStringLiteral("Denture, full upper"),
        QStringLiteral("Denture repair"),               QStringLiteral("Examination"),
        QStringLiteral("Extraction"),                   QStringLiteral("Fissure sealant"),
        QStringLiteral("Fluoride varnish"),             QStringLiteral("Inlay, gold"),
        QStringLiteral("Night guard"),                  QStringLiteral("Radiograph, bitewing"),
        QStringLiteral("Root canal, molar"),            QStringLiteral("Scale and polish"),
        QStringLiteral("Surgical extraction"),          QStringLiteral("Temporary crown"),
        QStringLiteral("Veneer, porcelain"),            QStringLiteral("Whitening, home kit"),
    };
    // Every third row is ticked in FLAG, and rows with i % 7 == 3 get ACTIVE 0, so the owner-drawn
    // column shows both of its pictures.
    for (int i = 0; i < names.size(); ++i)
        addRow(i + 1, names[i], i % 3 == 0 ? QStringLiteral("1") : QStringLiteral("0"), i % 7 == 3 ? 0 : 1);
    FrameQuery frame(db.connection());
    frame.qr.setRecNo(4);

    TkivDBGrid grid;
    grid.setOptions(grid.Options() | Opt::dgAlwaysShowSelection);
    grid.Columns().Add(QString(), 22);
    grid.Columns().Add(QStringLiteral("NAME"), 200).Title().setCaption(QStringLiteral("Description"));
    TColumn &price = grid.Columns().Add(QStringLiteral("PRICE"), 70);
    price.Title().setCaption(QStringLiteral("Fee"));
    price.Title().setAlignment(Qt::AlignRight);
    price.OnGetText = [](const QVariant &v) { return QString::number(v.toDouble(), 'f', 2); };
    TColumn &flag = grid.Columns().Add(QStringLiteral("FLAG"), 48);
    flag.setKind(TColumnKind::ckCheckBox);
    flag.Title().setCaption(QStringLiteral("NHS"));
    flag.Title().setAlignment(Qt::AlignHCenter);
    grid.setStretchColumn(1);
    grid.OnDrawColumnCell = [&grid](QPainter &painter, const QRect &rect, int column, const TColumn &, bool) {
        if (column != 0)
            return;
        // The first column has no field. The owner draws one of two shared images from ACTIVE,
        // centred in the cell.
        const int image = grid.FieldValue(QStringLiteral("ACTIVE")).toInt() != 0 ? 420 : 421;
        ImageList::shared().draw(painter, rect.left() + (rect.width() - 16) / 2, rect.top() + (rect.height() - 16) / 2,
                                 image);
    };
    // Twenty rows plus the title row, at 23 px each.
    place(grid, frame, 460, 21 * 23);
    grid.setFocus();

    QDir().mkpath(folder);
    ASSERT_TRUE(grid.grab().save(QDir(folder).filePath(QStringLiteral("grid.png"))));

    // Several records chosen for one action.
    grid.setOptions(grid.Options() | Opt::dgMultiSelect);
    // Selects by record number after dgMultiSelect is on.
    for (int recNo : {2, 4, 5, 9})
        grid.SelectedRows().setRowSelected(recNo, true);
    ASSERT_TRUE(grid.grab().save(QDir(folder).filePath(QStringLiteral("grid-multiselect.png"))));
}

} // namespace
