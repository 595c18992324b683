/*
 * Runs the same checks against four master-data list frames, each described by a FrameCase. A
 * FrameCase names the frame's table, builds the frame, says whether the frame reloads after its
 * dialog, and gives the grid columns that draw an image or a colour swatch. Each test empties the
 * table, builds the frame in a 640×400 window and writes rows through a second attached
 * connection, so the frame sees them only when Load reads again. A DialogDriver script stands in
 * for every modal properties dialog. Drawn cells are compared pixel by pixel with images from the
 * shared image list.
 */
#include "FocusWalk.h"
#include "MasterDataFixture.h"

#include "components/ImageList.h"
#include "components/combobox/ColorSelector.h"
#include "components/combobox/DBComboBox.h"
#include "components/grid/DBGrid.h"
#include "masterdata/APP_RSN.h"
#include "masterdata/ProductCategory.h"
#include "masterdata/ProductMaterial.h"
#include "masterdata/Scheme.h"

#include <QApplication>
#include <QColorDialog>
#include <QImage>
#include <QPainter>
#include <QScreen>

namespace {

// One parameter row: `table` also names the test instance, `create` builds the frame under test,
// and a column index of -1 makes the tests skip the image or swatch checks for that frame.
struct FrameCase
{
    const char *table;
    std::function<TkivListFrame *(QWidget *, fb::Connection &)> create;
    // True when the frame reopens its query after the properties dialog, so a new row lands in
    // sort order and rows added meanwhile appear; false leaves a new row where it was inserted
    // until the next Load.
    bool reloadsAfterDialog;
    int imageColumn;  // -1: none
    int colourColumn; // -1: none
};

// The 16 × 16 image `index` of the shared list, on a transparent ground.
QImage icon(int index)
{
    // A transparent ground leaves the pixels the image list does not paint at alpha 0, so
    // expectIconIn can skip them.
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ImageList::shared().draw(painter, 0, 0, index);
    return image;
}

// Every opaque pixel of image `index` shows in `cell`, the image centred.
void expectIconIn(const QImage &cell, int index)
{
    const QImage expected = icon(index);
    // The image sits at the cell's centre; in a 22×22 cell that is (3,3), the same place the
    // inactive-icon test draws its references.
    const QPoint at((cell.width() - 16) / 2, (cell.height() - 16) / 2);
    int opaque = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            // Only fully opaque pixels are compared, because partly transparent ones blend with
            // the cell's background and would differ.
            if (qAlpha(expected.pixel(x, y)) != 255)
                continue;
            ++opaque;
            ASSERT_EQ(cell.pixelColor(at + QPoint(x, y)).name(), expected.pixelColor(x, y).name())
                << "image " << index << " at " << x << "," << y;
        }
    // Catches an image that draws almost nothing, which would otherwise let the loop pass having
    // compared nothing.
    EXPECT_GT(opaque, 30) << "image " << index << " has little to compare";
}

// A swatch: a black outline 2 px in, filled with `colour`.
void expectSwatchIn(const QImage &cell, const QColor &colour)
{
    // The centre and (4,4) lie inside the outline, (2,2) and the far corner less 3 lie on it, and
    // x = 1 lies outside it. A swatch drawn without an outline, or reaching the cell edge,
    // therefore fails.
    EXPECT_EQ(cell.pixelColor(cell.width() / 2, cell.height() / 2).name(), colour.name());
    EXPECT_EQ(cell.pixelColor(4, 4).name(), colour.name());
    EXPECT_EQ(cell.pixelColor(2, 2).name(), QStringLiteral("#000000"));
    EXPECT_EQ(cell.pixelColor(cell.width() - 3, cell.height() - 3).name(), QStringLiteral("#000000"));
    EXPECT_NE(cell.pixelColor(1, cell.height() / 2).name(), colour.name()) << "not beyond the outline";
}

std::ostream &operator<<(std::ostream &out, const FrameCase &c)
{
    return out << c.table;
}

// Wraps each frame type's Create in one std::function signature that returns the common
// TkivListFrame base, so all four cases fit one FrameCase field.
template<typename Frame>
std::function<TkivListFrame *(QWidget *, fb::Connection &)> factory()
{
    return [](QWidget *owner, fb::Connection &c) -> TkivListFrame * { return TkivFrame::Create<Frame>(owner, c); };
}

class ListFrameTest : public ::testing::TestWithParam<FrameCase>, public MasterDataFixture
{
protected:
    // Empties the table through the fixture's own connection first, so each test sees only the
    // rows it inserts. The window is shown so the grid cells have real geometry for the pixel
    // checks.
    void SetUp() override
    {
        fb::Connection &c = database().connection();
        c.execute(QStringLiteral("DELETE FROM %1").arg(table()));
        window.resize(640, 400);
        frame = GetParam().create(&window, c);
        frame->resize(620, 380);
        window.show();
    }

    QString table() const { return QLatin1String(GetParam().table); }
    // Writes through `observer`, so the frame sees the row only after a Load. Passing a null
    // QVariant for `active` stores NULL.
    void insert(int id, const QString &name, const QVariant &active = 1)
    {
        observer->execute(QStringLiteral("INSERT INTO %1 (ID, NAME, \"ACTIVE\") VALUES (:ID, :N, :A)").arg(table()),
                          {{QStringLiteral("ID"), id}, {QStringLiteral("N"), name}, {QStringLiteral("A"), active}});
    }
    // Has no WHERE clause and so sets the column on every row; the tests call it with only one row
    // in the table.
    void update(const QString &column, const QVariant &value)
    {
        observer->execute(QStringLiteral("UPDATE %1 SET %2 = :V").arg(table(), column), {{QStringLiteral("V"), value}});
    }
    // The first row's cell of `column` without its lines, in the grid's viewport.
    QRect cell(int column) const
    {
        // The visual rect includes the grid lines on the right and bottom; a 22×22 rect becomes
        // 21×21.
        return frame->gr->visualRect(frame->gr->model()->index(0, column)).adjusted(0, 0, -1, -1);
    }
    // The cell as the grid draws it now.
    QImage drawn(int column) const
    {
        // grab() re-renders the region from the current data, so this is what the grid would paint
        // now; onScreen is compared against it to catch stale pixels.
        return frame->gr->viewport()->grab(cell(column)).toImage().convertToFormat(QImage::Format_RGB32);
    }
    // The cell as it is on the screen: what the grid last painted there.
    QImage onScreen(int column)
    {
        // Delivers the posted update and paint events first, so a repaint queued by a dialog
        // change has reached the screen before the grab.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        const QRect rect = cell(column);
        // grabWindow takes coordinates in the top-level window, so the cell's viewport position is
        // mapped up to `window`.
        const QPoint at = frame->gr->viewport()->mapTo(&window, rect.topLeft());
        return window.screen()
            ->grabWindow(window.winId(), at.x(), at.y(), rect.width(), rect.height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    }
    QStringList names()
    {
        QStringList result;
        // Reads NAME by record position, giving the names in the order the query holds them.
        for (int i = 0; i < frame->qr->recordCount(); ++i)
            result.append(frame->qr->value(i, frame->qr->field(QStringLiteral("NAME")).index()).toString());
        return result;
    }

    // Declared before `window`, so it is built before the frame exists and destroyed after it.
    RecordingMessages messages;
    QWidget window;
    TkivListFrame *frame = nullptr;
    // A second connection to the same database. Rows it writes reach the frame only through a
    // fresh Load.
    std::unique_ptr<fb::Connection> observer = database().attach();
};

TEST_P(ListFrameTest, NothingIsReadBeforeTheFirstLoad)
{
    // Building the frame opens neither its query nor its transaction; the first Load starts both.
    EXPECT_FALSE(frame->qr->isOpen());
    EXPECT_FALSE(frame->tr->isActive());
    frame->Load();
    EXPECT_TRUE(frame->tr->isActive());
    EXPECT_TRUE(frame->qr->isOpen());
}

TEST_P(ListFrameTest, AnEmptyListOffersNewButNotEdit)
{
    frame->Load();
    EXPECT_TRUE(frame->qr->isEmpty());
    // Action states are recomputed only on updateAll, so it is forced before isEnabled is read.
    frame->ActionList->updateAll();
    EXPECT_FALSE(frame->ActionEdit->isEnabled());
    EXPECT_TRUE(frame->ActionNew->isEnabled());
    DialogDriver driver([](TkivPropertiesDialog &d) { pressCancel(d); });
    // (50,10) is where the first row would be; with no row there, no properties dialog may open.
    QTest::mouseDClick(frame->gr->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(driver.shown, 0) << "a double click on an empty list does nothing";
    frame->ActionNew->trigger();
    EXPECT_EQ(driver.shown, 1);
}

TEST_P(ListFrameTest, LoadShowsWhatOthersCommittedAndKeepsTheCurrentRow)
{
    insert(1, QStringLiteral("Bravo"));
    frame->Load();
    insert(2, QStringLiteral("Alpha"));
    frame->Load();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Alpha"), QStringLiteral("Bravo")}));
    // The current record is still Bravo although Alpha now sorts before it, so Load restores the
    // position by record, not by row number.
    EXPECT_EQ(frame->qr->field(QStringLiteral("NAME")).asString(), QStringLiteral("Bravo"));
}

TEST_P(ListFrameTest, NewRowsAreListedInOrderOnlyWhereTheFrameReloads)
{
    insert(1, QStringLiteral("Middle"));
    frame->Load();
    DialogDriver driver([](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("Aardvark"));
        pressOK(d);
    });
    frame->ActionNew->trigger();
    EXPECT_EQ(driver.shown, 1);
    // Frames that reload re-sort the list, putting Aardvark first. The other frame keeps the new
    // record after Middle until the Load below.
    if (GetParam().reloadsAfterDialog)
        EXPECT_EQ(names(), QStringList({QStringLiteral("Aardvark"), QStringLiteral("Middle")}));
    else
        EXPECT_EQ(names(), QStringList({QStringLiteral("Middle"), QStringLiteral("Aardvark")})) << "where it was inserted";
    frame->Load();
    EXPECT_EQ(names(), QStringList({QStringLiteral("Aardvark"), QStringLiteral("Middle")}));
}

TEST_P(ListFrameTest, DoubleClickEditsTheCurrentRowAndAPostCommits)
{
    insert(1, QStringLiteral("Old name"));
    frame->Load();
    DialogDriver driver([](TkivPropertiesDialog &d) {
        typeName(d, QStringLiteral("New name"));
        pressOK(d);
    });
    QTest::mouseDClick(frame->gr->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
    EXPECT_EQ(driver.shown, 1);
    // The transaction stays active after the post because it commits with retaining, yet the
    // observer already reads the new name.
    EXPECT_TRUE(frame->tr->isActive()) << "committed with commit-retaining";
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT NAME FROM %1 WHERE ID = 1").arg(table())).toString(),
              QStringLiteral("New name"));
}

TEST_P(ListFrameTest, ARowInUseElsewhereShowsTheMessageAndNoDialog)
{
    insert(1, QStringLiteral("Busy"));
    frame->Load();
    // The other connection puts the row into edit and holds it, so the frame's edit must fail. The
    // row inserted afterwards shows whether the frame reloaded when its edit was refused.
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM %1").arg(table()));
    other.qr.edit();
    insert(2, QStringLiteral("Arrived meanwhile"));
    DialogDriver driver([](TkivPropertiesDialog &d) { pressCancel(d); });
    frame->ActionEdit->trigger();
    EXPECT_EQ(driver.shown, 0);
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    // Frames that reload pick up the row inserted meanwhile and hold 2 records; the others keep 1.
    EXPECT_EQ(frame->qr->recordCount(), GetParam().reloadsAfterDialog ? 2 : 1);
    // Releases the other connection's edit so its lock does not outlast the test.
    other.qr.cancel();
}

TEST_P(ListFrameTest, CtrlDeleteRemovesNothing)
{
    insert(1, QStringLiteral("Kept"));
    frame->Load();
    frame->gr->setFocus();
    QTest::keyClick(frame->gr, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(frame->qr->recordCount(), 1);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_P(ListFrameTest, ANullActiveDrawsTheInactiveIcon)
{
    // An empty QVariant stores NULL in ACTIVE.
    insert(1, QStringLiteral("Unknown"), QVariant());
    frame->Load();
    auto render = [&](auto draw) {
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    // Column 0 is drawn straight into a 22×22 image. The references draw images 421 and 420 at the
    // centre of the same image, so equality shows that a NULL takes the inactive path.
    const QImage drawn = render([&](QPainter &p) { frame->grDrawColumnCell(p, QRect(0, 0, 22, 22), 0); });
    const QImage inactive = render([](QPainter &p) { ImageList::shared().draw(p, 3, 3, 421); });
    const QImage active = render([](QPainter &p) { ImageList::shared().draw(p, 3, 3, 420); });
    EXPECT_EQ(drawn, inactive);
    EXPECT_NE(drawn, active);
}

TEST_P(ListFrameTest, TabGoesFromNewToEditToTheList)
{
    insert(1, QStringLiteral("Row"));
    frame->Load();
    frame->ActionList->updateAll();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // TabFocusReason starts focus the way a keyboard user would. In the expected walk, focus goes
    // from gr back to btnNew, so the grid closes the chain.
    frame->btnNew->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(tabWalk(4).toStdString(), "btnNew btnEdit gr btnNew");
}

TEST_P(ListFrameTest, DrawnColumnsShowTheActiveIconThePictureAndTheColour)
{
    insert(1, QStringLiteral("Drawn"));
    if (GetParam().imageColumn >= 0)
        update(QStringLiteral("IMAGE"), 7);
    if (GetParam().colourColumn >= 0)
        update(QStringLiteral("COLOR"), 0x00A5FF); // orange
    frame->Load();
    // ACTIVE is 1 from insert(), so column 0 must show image 420 in every frame.
    expectIconIn(drawn(0), 420);
    if (GetParam().imageColumn >= 0)
        expectIconIn(drawn(GetParam().imageColumn), 7);
    if (GetParam().colourColumn >= 0)
        expectSwatchIn(drawn(GetParam().colourColumn), QColor(0xFF, 0xA5, 0x00));
}

TEST_P(ListFrameTest, WhileADialogEditsTheDrawnColumnsFollowIt)
{
    insert(1, QStringLiteral("Live"));
    if (GetParam().imageColumn >= 0)
        update(QStringLiteral("IMAGE"), 0);
    if (GetParam().colourColumn >= 0)
        update(QStringLiteral("COLOR"), 255);
    frame->Load();
    // Screen grabs show what the grid painted only once the window is exposed.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QColor chosen(0x20, 0x40, 0xC0);
    DialogDriver driver(
        [&](TkivPropertiesDialog &d) {
            if (const int column = GetParam().imageColumn; column >= 0) {
                const QImage before = onScreen(column);
                // End moves the image combo to its last entry, and the picture cell must follow
                // while the dialog is still open. Comparing with `before` proves that a repaint
                // happened, and comparing with drawn() proves that it shows the new value.
                QTest::keyClick(d.findChild<TkivDBComboBox *>(QStringLiteral("dbImage")), Qt::Key_End);
                const QImage after = onScreen(column);
                EXPECT_TRUE(after != before) << "the picture cell was not repainted";
                EXPECT_TRUE(after == drawn(column)) << "the screen shows an old picture";
                expectIconIn(after, 492);
            }
            if (const int column = GetParam().colourColumn; column >= 0) {
                // The QColorDialog this opens goes to the second handler below, which accepts
                // `chosen`.
                QTest::keyClick(d.findChild<TkivColorSelector *>(QStringLiteral("dbColor")), Qt::Key_F4);
                expectSwatchIn(onScreen(column), chosen);
            }
            const QImage before = onScreen(0);
            // Unticks Active, which was 1, so column 0 must change to image 421 on screen before
            // the dialog closes.
            QTest::mouseClick(d.dbActive, Qt::LeftButton, {}, QPoint(d.dbActive->width() - 8, d.dbActive->height() / 2));
            const QImage after = onScreen(0);
            EXPECT_TRUE(after != before) << "the active cell was not repainted";
            EXPECT_TRUE(after == drawn(0)) << "the screen shows an old active icon";
            expectIconIn(after, 421);
            // Cancel, so none of the changes made for these checks are kept.
            pressCancel(d);
        },
        [&](QDialog &dialog) {
            // Any dialog other than the colour dialog is rejected without being shown.
            auto *colours = qobject_cast<QColorDialog *>(&dialog);
            if (!colours)
                return int(QDialog::Rejected);
            colours->setCurrentColor(chosen);
            colours->accept();
            return int(QDialog::Accepted);
        });
    frame->ActionEdit->trigger();
    EXPECT_EQ(driver.shown, 1);
}

// Only PRODUCT_CATEGORY keeps new rows in place, and only SCHEME has an image column. The name
// lambda makes each table name the test's suffix.
INSTANTIATE_TEST_SUITE_P(Frames, ListFrameTest,
                         ::testing::Values(FrameCase{"SCHEME", factory<TfrmScheme>(), true, 2, 3},
                                           FrameCase{"PRODUCT_MATERIAL", factory<TfrmProductMaterial>(), true, -1, 2},
                                           FrameCase{"PRODUCT_CATEGORY", factory<TfrmProductCategory>(), false, -1, -1},
                                           FrameCase{"APP_RSN", factory<TfrmAPP_RSN>(), true, -1, 2}),
                         [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.table); });

// Not parameterised, because only the Scheme frame's four columns and stretch column are checked
// here.
TEST(SchemeFrame, GridColumnsAndTheStretchColumn)
{
    QWidget window;
    TfrmScheme *frame = TkivFrame::Create<TfrmScheme>(&window, MasterDataFixture::database().connection());
    frame->resize(600, 300);
    window.resize(600, 300);
    window.show();
    frame->Load();
    ASSERT_EQ(frame->gr->Columns().Count(), 4);
    EXPECT_EQ(frame->gr->StretchColumn(), 1);
    // Everything the other three columns and the lines leave.
    EXPECT_EQ(frame->gr->Columns()[1].Width(), frame->gr->ClientWidth() - 3 * 22 - 3 - 1);
}

} // namespace
