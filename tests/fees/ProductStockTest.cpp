/*
 * Drives the stock tab frame against a live test database. Each test seeds PRODUCT and
 * PRODUCT_PRICE through a second connection, loads the frame, and checks three things: the item
 * list, the single Each price field, and the price rows as that other connection sees them. SetUp
 * builds and shows the frame before any test body runs, and every test body begins with Load.
 * Items are chosen by locating them in the item query, and priceRows reads through the observer
 * connection, which is how a test tells an unposted edit from a stored one. The product dialog
 * hook only records item IDs.
 */
#include "../masterdata/MasterDataFixture.h"

#include "components/dbcontrols/DBControls.h"
#include "components/grid/DBGrid.h"
#include "fees/ProductStock.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

namespace {

// Joins gtest's fixture with MasterDataFixture, whose database() gives both the connection the
// frame works on and, through attach, the separate observer connection.
class StockTabTest : public ::testing::Test, public MasterDataFixture
{
protected:
    // Stock items 20 (with a price row), 21 and 22 (without); 23 inactive;
    // treatments 24 and 25 (TYPE 1 and 49) never listed here.
    void SetUp() override
    {
        // Prices are cleared before the products they point at through PRODUCT_ID, so each test
        // starts from the six products below and nothing else.
        for (const char *table : {"PRODUCT_PRICE", "PRODUCT"})
            observer->execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        product(20, "Floss", 51);
        product(21, "Mouthwash", 52);
        product(22, "Whitening kit", 50);
        // Stock type 53 but ACTIVE 0, so the list must leave it out.
        product(23, "Old brush", 53, 0);
        // Types 1 and 49 are below 50, so the first test expects just 20, 21 and 22 to be listed.
        product(24, "Crown", 1);
        product(25, "Odd treatment", 49);
        // Item 20 alone gets a price row: scheme 0, from 2000-01-01, at 3.5. The first test reads
        // it back in the Each field as "3.5".
        observer->execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, PRICE) "
                                         "VALUES (300, 0, 20, '2000-01-01', 3.5)"));

        window.resize(800, 400);
        // The frame works on the fixture database's main connection while observer is attached
        // separately, so observer sees what the frame has committed and not its pending edits.
        frame = TkivFrame::Create<TfrmProductStock>(&window, database().connection());
        frame->resize(780, 380);
        // Replaces the product dialog. It records the current item's ID and returns false without
        // showing anything, so a test can compare the recorded IDs.
        frame->Dialogs.ProductItemProperties = [this](dataset::Query &qr, dataset::State) {
            productDialogs.push_back(qr.field(QStringLiteral("ID")).asInteger());
            return false;
        };
        window.show();
        window.activateWindow();
        // QTest key and mouse events need an active window; the assertion ends the test when the
        // window never becomes active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // ITEM doubles as DESCRIPTION; ACTIVE defaults to 1 and is written quoted in the SQL.
    void product(int id, const char *item, int type, int active = 1)
    {
        observer->execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, \"ACTIVE\") "
                                         "VALUES (:ID, :ITEM, :ITEM, :TYPE, :ACTIVE)"),
                          {{QStringLiteral("ID"), id},
                           {QStringLiteral("ITEM"), QString::fromUtf8(item)},
                           {QStringLiteral("TYPE"), type},
                           {QStringLiteral("ACTIVE"), active}});
    }

    // The committed price rows of a product, as "ID scheme start price".
    QStringList priceRows(int productId)
    {
        // Reads through observer, so only rows the frame has committed show. Each row becomes
        // scheme, start and price joined by spaces, with a null column as "null", e.g. "0
        // 01/01/2000 null" for a row made without a price.
        FrameQuery rows(*observer, QStringLiteral("SELECT * FROM PRODUCT_PRICE WHERE PRODUCT_ID = %1 ORDER BY ID")
                                       .arg(productId));
        QStringList result;
        const dataset::Query &r = rows.qr;
        for (int i = 0; i < r.recordCount(); ++i) {
            auto text = [&](const char *name) {
                const QVariant v = r.value(i, r.field(QString::fromLatin1(name)).index());
                return v.isNull() ? QStringLiteral("null") : dataset::displayText(v);
            };
            result.append(QStringLiteral("%1 %2 %3").arg(text("SCHEME_ID"), text("DATESTART"), text("PRICE")));
        }
        return result;
    }

    // IDs of the frame's item query in its current record order, read by column index.
    std::vector<int> listed()
    {
        std::vector<int> ids;
        const int id = frame->qrProductItem->field(QStringLiteral("ID")).index();
        for (int i = 0; i < frame->qrProductItem->recordCount(); ++i)
            ids.push_back(frame->qrProductItem->value(i, id).toInt());
        return ids;
    }

    // Makes the item with this ID current in the item query; an ID not in the list fails the test.
    void select(int id) { ASSERT_TRUE(frame->qrProductItem->locate(QStringLiteral("ID"), id)); }

    std::unique_ptr<fb::Connection> observer = database().attach();
    RecordingMessages messages;
    QWidget window;
    TfrmProductStock *frame = nullptr;
    std::vector<int> productDialogs;
};

// Besides the type and ACTIVE filter, checks the frame's layout and that the Each field shows 3.5,
// the price of item 20, which is first in the list after Load.
TEST_F(StockTabTest, OnlyActiveItemsOfTypeFiftyAndAboveAreListed)
{
    frame->Load();
    // Ordered by item name: Floss, Mouthwash, Whitening kit.
    EXPECT_EQ(listed(), (std::vector<int>{20, 21, 22})) << "by item";
    EXPECT_EQ(frame->laProductItem->text(), QStringLiteral("Item:"));
    EXPECT_EQ(frame->laEach->text(), QStringLiteral("Each:"));
    EXPECT_EQ(frame->dbEach->size(), QSize(80, 21));
    EXPECT_EQ(frame->pnProductPrice->width(), 250);
    EXPECT_EQ(frame->grProductItem->Columns()[1].FieldName(), QStringLiteral("DESCRIPTION"));
    EXPECT_EQ(frame->grProductItem->StretchColumn(), 1);
    EXPECT_FALSE(frame->grProductItem->Options().testFlag(TDBGridOption::dgTitles));
    EXPECT_EQ(frame->dbEach->text(), QStringLiteral("3.5"));
}

TEST_F(StockTabTest, AnItemWithoutAPriceGetsItsRowOnceWhenSelected)
{
    frame->Load();
    // After Load item 20 is current, so 21 has no row yet.
    EXPECT_TRUE(priceRows(21).isEmpty()) << "only the selected item gets one";
    select(21);
    EXPECT_EQ(priceRows(21), QStringList{QStringLiteral("0 01/01/2000 null")}) << "committed at once";
    EXPECT_TRUE(frame->dbEach->text().isEmpty());
    EXPECT_FALSE(frame->dbEach->isReadOnly());
    // Leaving 21 and coming back, and then a fresh Load, must reuse its row rather than add
    // another.
    select(20);
    select(21);
    frame->Load();
    EXPECT_EQ(priceRows(21).size(), 1) << "read, not made again";
    EXPECT_EQ(priceRows(20).size(), 1);
    // Item 22 was never selected, so it has no row.
    EXPECT_TRUE(priceRows(22).isEmpty());
    EXPECT_TRUE(messages.shown.empty());
}

// A search matching nothing empties both queries, which leaves the price field read-only and the
// product action disabled. A later Load over all-inactive products must insert no price row.
TEST_F(StockTabTest, AnEmptyListMakesNoRowAndShowsNoPrice)
{
    frame->Load();
    QTest::keyClicks(frame->dbSearch, QStringLiteral("zzz"));
    EXPECT_TRUE(frame->qrProductItem->isEmpty());
    EXPECT_TRUE(frame->qrProductPrice->isEmpty());
    EXPECT_TRUE(frame->dbEach->text().isEmpty());
    EXPECT_TRUE(frame->dbEach->isReadOnly()) << "nowhere to store a price";
    // Action states are refreshed explicitly before isEnabled is read.
    frame->ActionList->updateAll();
    EXPECT_FALSE(frame->ActionProduct->isEnabled());

    observer->execute(QStringLiteral("UPDATE PRODUCT SET \"ACTIVE\" = 0"));
    frame->dbSearch->clear();
    frame->Load();
    EXPECT_TRUE(frame->qrProductItem->isEmpty());
    // Still only the seeded row 300.
    EXPECT_EQ(observer->scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")).toInt(), 1);
}

TEST_F(StockTabTest, ATypedPriceIsStoredWhenAnotherItemIsSelected)
{
    frame->Load();
    select(22);
    frame->dbEach->setFocus();
    QTest::keyClicks(frame->dbEach, QStringLiteral("4.99"));
    // Typing puts the price query in Edit without posting, so observer still sees the price as
    // null.
    EXPECT_EQ(frame->qrProductPrice->state(), dataset::State::Edit);
    EXPECT_EQ(priceRows(22), QStringList{QStringLiteral("0 01/01/2000 null")});
    // Selecting another item posts the pending price of 22 and shows 20's 3.5.
    select(20);
    EXPECT_EQ(priceRows(22), QStringList{QStringLiteral("0 01/01/2000 4.99")});
    EXPECT_EQ(frame->dbEach->text(), QStringLiteral("3.5"));

    // A double click opens the product dialog on the item.
    const QPoint third(20, frame->grProductItem->rowViewportPosition(2) + 5);
    // The single click makes the third row, item 22 in item order, current; the double click then
    // reaches the dialog hook, which records 22.
    QTest::mouseClick(frame->grProductItem->viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(frame->grProductItem->viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(productDialogs, std::vector<int>{22});
}

TEST_F(StockTabTest, WhenTwoUsersMakeTheSameRowTheSecondReadsTheFirstOnesRow)
{
    frame->Load();
    // The other user stores the row between this frame's read and its insert.
    bool raced = false;
    // beforePost runs just before the frame posts. The first time, it has observer commit its own
    // row for item 21 (ID 900, price 1.25), so the frame's insert meets a row already there. The
    // raced flag keeps later posts from inserting again.
    frame->qrProductPrice->beforePost = [&](dataset::Query &) {
        if (raced)
            return;
        raced = true;
        observer->execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, PRICE) "
                                         "VALUES (900, 0, 21, '2000-01-01', 1.25)"));
    };
    select(21);
    EXPECT_TRUE(raced);
    // No message may reach the user; the stored row is observer's, and the frame's price query
    // ends up holding that row, ID 900, rather than one of its own.
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(priceRows(21), QStringList{QStringLiteral("0 01/01/2000 1.25")});
    ASSERT_EQ(frame->qrProductPrice->recordCount(), 1);
    EXPECT_EQ(frame->qrProductPrice->field(QStringLiteral("ID")).asInteger(), 900);
    EXPECT_EQ(frame->dbEach->text(), QStringLiteral("1.25"));

    // Its price can be typed as any other.
    frame->dbEach->setFocus();
    frame->dbEach->selectAll();
    QTest::keyClicks(frame->dbEach, QStringLiteral("2"));
    // Leave must return true and have posted the typed 2 onto row 900.
    EXPECT_TRUE(frame->Leave());
    EXPECT_EQ(priceRows(21), QStringList{QStringLiteral("0 01/01/2000 2")});
}

TEST_F(StockTabTest, AnotherUsersEditRefusesTypingThePrice)
{
    frame->Load();
    // Observer puts seed row 300, item 20's price, into edit on its own connection. A key typed
    // into the frame's field must then be refused with one message, and the field keeps 3.5.
    // cancel releases the row at the end.
    FrameQuery other(*observer, QStringLiteral("SELECT * FROM PRODUCT_PRICE WHERE ID = 300"));
    other.qr.edit();
    frame->dbEach->setFocus();
    QTest::keyClick(frame->dbEach, '9');
    EXPECT_EQ(messages.texts(), QStringList{QStringLiteral("Unable to edit, record in use")});
    EXPECT_EQ(frame->dbEach->text(), QStringLiteral("3.5"));
    other.qr.cancel();
}

} // namespace
