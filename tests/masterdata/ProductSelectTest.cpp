/*
 * Tests the product picker, in two parts. The first is ProductCondition, which chains filters into
 * an SQL WHERE fragment. The second is SelectProduct, which opens TfrmProductSelect over PRODUCT
 * and returns the chosen ID or -1. Before each test the fixture refills PRODUCT with eight known
 * rows through a separate observer connection. select() then swaps the platform's modal dialog
 * runner for a lambda that records the picker's SQL and listed IDs, runs a scripted interaction on
 * the open picker, and returns its result. The earlier runner is put back once SelectProduct
 * returns.
 */
#include "MasterDataFixture.h"

#include "components/grid/DBGrid.h"
#include "masterdata/ProductSelect.h"

#include <QLineEdit>

namespace {

TEST(ProductCondition, IsMadeOfFixedTestsAndWholeNumbers)
{
    EXPECT_EQ(ProductCondition().text(), QString());
    // Filters are joined with AND in the order they were chained, each wrapped in parentheses with
    // its column name quoted.
    EXPECT_EQ(ProductCondition().typeBelow(10).active().idNot(100234).typeNot(4).text(),
              QStringLiteral("(\"TYPE\" < 10) AND (\"ACTIVE\" = 1) AND (\"ID\" <> 100234) AND (\"TYPE\" <> 4)"));
    // A negative ID is written with a bare minus sign and gets no parentheses of its own.
    EXPECT_EQ(ProductCondition().idNot(-3).text(), QStringLiteral("(\"ID\" <> -3)"));
    EXPECT_EQ(ProductCondition().active().text(), QStringLiteral("(\"ACTIVE\" = 1)"));
}

// One seeded PRODUCT row; DESCRIPTION is derived from item as "About " + item, so the two never
// need to be listed separately.
struct Row
{
    int id;
    const char *item;
    int type;
    // Either 0 or 1; only row 12 is 0, so only it drops out under active().
    int active;
};

// In ITEM order.
const std::vector<Row> rows = {
    {10, "Amalgam", 3, 1},      {11, "Bridge", 1, 1},      {12, "Course exam", 2, 0}, {13, "Denture stages", 4, 1},
    {14, "Extraction", 3, 1},   {16, "Gum shield", 50, 1}, {17, "Hygiene", 9, 1},     {18, "Implant", 10, 1},
};

class ProductSelectTest : public ::testing::Test, public MasterDataFixture
{
protected:
    void SetUp() override
    {
        // Clearing first means each test sees exactly these eight rows, whatever earlier tests
        // added.
        observer->execute(QStringLiteral("DELETE FROM PRODUCT"));
        for (const Row &r : rows)
            observer->execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, \"ACTIVE\") "
                                             "VALUES (:ID, :ITEM, :DESCRIPTION, :TYPE, :ACTIVE)"),
                              {{QStringLiteral("ID"), r.id},
                               {QStringLiteral("ITEM"), QString::fromUtf8(r.item)},
                               {QStringLiteral("DESCRIPTION"), QStringLiteral("About ") + QString::fromUtf8(r.item)},
                               {QStringLiteral("TYPE"), r.type},
                               {QStringLiteral("ACTIVE"), r.active}});
    }

    // Runs `script` on the picker in place of its modal loop and returns
    // what SelectProduct returned.
    int select(const ProductCondition &where, const std::function<void(TfrmProductSelect &)> &script)
    {
        shown = 0;
        const platform::DialogRunner previous = platform::setDialogRunner([&](QDialog &dialog) {
            auto *picker = dynamic_cast<TfrmProductSelect *>(&dialog);
            // Any other dialog is rejected at once and is not counted in shown.
            if (!picker)
                return int(QDialog::Rejected);
            ++shown;
            statement = picker->qr->sql();
            listed.clear();
            // The IDs are read before the script runs, so listed is the initial list in the
            // query's ITEM order, not what a search leaves.
            for (int i = 0; i < picker->qr->recordCount(); ++i)
                listed.push_back(picker->qr->value(i, picker->qr->field(QStringLiteral("ID")).index()).toInt());
            // Showing the dialog without a modal loop is what lets geometry, focus and QTest
            // events work; dialog.result() then holds whatever the script's accept or reject set.
            dialog.show();
            script(*picker);
            return dialog.result();
        });
        const int chosen = SelectProduct(database().connection(), where);
        platform::setDialogRunner(previous);
        return chosen;
    }

    // updateAll runs the actions' update handlers now, so the enabled state reflects the current
    // data rather than the last idle update.
    static bool okEnabled(TfrmProductSelect &d)
    {
        d.ActionList->updateAll();
        return d.ActionOK->isEnabled();
    }

    // The centre of row `row` of the picker's list.
    static QPoint rowCentre(TfrmProductSelect &d, int row)
    {
        // Column 1 is DESCRIPTION; any cell in the row is enough to hit that row.
        return d.grProcedure_Item->visualRect(d.grProcedure_Item->model()->index(row, 1)).center();
    }

    // A second attachment, kept apart from the connection SelectProduct is given.
    std::unique_ptr<fb::Connection> observer = database().attach();
    int shown = 0;
    QString statement;
    std::vector<int> listed;
};

TEST_F(ProductSelectTest, AConditionRestrictsTheStatementAndTheList)
{
    const ProductCondition stageItems = ProductCondition().typeBelow(10).active().idNot(14).typeNot(4);
    select(stageItems, [](TfrmProductSelect &d) { d.ActionCancel->trigger(); });
    EXPECT_EQ(statement, QStringLiteral("SELECT ID, ITEM, DESCRIPTION FROM PRODUCT\n"
                                        "WHERE\n"
                                        "(\"TYPE\" < 10) AND (\"ACTIVE\" = 1) AND (\"ID\" <> 14) AND (\"TYPE\" <> 4)\n"
                                        "ORDER BY ITEM"));
    // Trace: TYPE < 10 drops 16 (50) and 18 (10), ACTIVE drops 12, ID <> 14 drops 14, TYPE <> 4
    // drops 13, which leaves 10, 11 and 17 in ITEM order.
    EXPECT_EQ(listed, (std::vector<int>{10, 11, 17}));
}

TEST_F(ProductSelectTest, NoConditionListsEveryProductWithoutAWhereLine)
{
    select(ProductCondition(), [](TfrmProductSelect &d) { d.ActionCancel->trigger(); });
    EXPECT_EQ(statement, QStringLiteral("SELECT ID, ITEM, DESCRIPTION FROM PRODUCT\nORDER BY ITEM"));
    EXPECT_EQ(listed.size(), rows.size());
    EXPECT_EQ(shown, 1);
}

TEST_F(ProductSelectTest, TheWindowItsListAndItsButtons)
{
    select(ProductCondition(), [](TfrmProductSelect &d) {
        EXPECT_EQ(d.size(), QSize(480, 320));
        EXPECT_FALSE(d.windowTitle().isEmpty());
        EXPECT_EQ(d.dbSearch->placeholderText(), QStringLiteral("Search"));
        EXPECT_EQ(d.dbSearch->geometry().topLeft(), QPoint(8, 8));
        TkivDBGrid &gr = *d.grProcedure_Item;
        ASSERT_EQ(gr.Columns().Count(), 2);
        EXPECT_EQ(gr.Columns()[0].FieldName(), QStringLiteral("ITEM"));
        EXPECT_EQ(gr.Columns()[1].FieldName(), QStringLiteral("DESCRIPTION"));
        EXPECT_EQ(gr.StretchColumn(), 1);
        // The two column widths plus 2 fill the client width exactly, with the stretch column
        // taking the remainder.
        EXPECT_EQ(gr.Columns()[0].Width() + gr.Columns()[1].Width() + 2, gr.ClientWidth());
        EXPECT_EQ(gr.DefaultRowHeight(), 22);
        EXPECT_EQ(d.pnBottom->height(), 33);
        EXPECT_EQ(d.btnOK->size(), QSize(75, 25));
        EXPECT_LT(d.btnOK->x(), d.btnCancel->x());
        // QRect::bottom() is inclusive, hence the +1; the panel ends 8 pixels above the bottom of
        // the 320-high window.
        EXPECT_EQ(d.pnBottom->geometry().bottom() + 1, 320 - 8);
        d.ActionCancel->trigger();
    });
}

TEST_F(ProductSelectTest, OKReturnsTheCurrentProductByButtonEnterOrDoubleClick)
{
    // Down moves from the first row (10, Amalgam) to the second (11, Bridge).
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) {
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_Down);
                  ASSERT_TRUE(okEnabled(d));
                  QTest::mouseClick(d.btnOK, Qt::LeftButton);
              }),
              11);
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) {
                  // End goes to the last row, 18 (Implant), and Return accepts it.
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_End);
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_Return);
              }),
              18);
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) {
                  // A double click's first press moves to the row (QTest sends only the second).
                  QTest::mouseClick(d.grProcedure_Item->viewport(), Qt::LeftButton, {}, rowCentre(d, 2));
                  // Row 2 is 12 (Course exam); it is inactive but still listed, because no
                  // condition is set.
                  QTest::mouseDClick(d.grProcedure_Item->viewport(), Qt::LeftButton, {}, rowCentre(d, 2));
              }),
              12);
}

TEST_F(ProductSelectTest, CancelAndEscReturnMinusOneWhateverIsSelected)
{
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) {
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_Down);
                  QTest::mouseClick(d.btnCancel, Qt::LeftButton);
              }),
              -1);
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) {
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_Down);
                  QTest::keyClick(d.grProcedure_Item, Qt::Key_Escape);
              }),
              -1);
    EXPECT_EQ(select(ProductCondition(), [](TfrmProductSelect &d) { QTest::keyClick(d.dbSearch, Qt::Key_Escape); }),
              -1);
}

TEST_F(ProductSelectTest, TheSearchNarrowsTheListAndAnEmptyListCannotBeChosen)
{
    std::vector<int> found;
    const int chosen = select(ProductCondition(), [&](TfrmProductSelect &d) {
        // The padded, lower-case text still finds Bridge alone, so the search ignores the
        // surrounding spaces and letter case.
        QTest::keyClicks(d.dbSearch, QStringLiteral("  bri "));
        for (int i = 0; i < d.qr->recordCount(); ++i)
            found.push_back(d.qr->value(i, d.qr->field(QStringLiteral("ID")).index()).toInt());
        EXPECT_TRUE(okEnabled(d));

        // keyClicks appends, so the search text becomes "  bri zzz", which matches nothing.
        QTest::keyClicks(d.dbSearch, QStringLiteral("zzz"));
        EXPECT_TRUE(d.qr->isEmpty());
        EXPECT_FALSE(okEnabled(d));
        // With nothing listed, a double click and Return must both be ignored rather than accept.
        QTest::mouseDClick(d.grProcedure_Item->viewport(), Qt::LeftButton, {}, QPoint(50, 10));
        QTest::keyClick(d.dbSearch, Qt::Key_Return);
        EXPECT_TRUE(d.isVisible()) << "nothing to choose: the picker stays open";
        QTest::keyClick(d.dbSearch, Qt::Key_Escape);
    });
    // found was captured while the list was filtered by "  bri ".
    EXPECT_EQ(found, std::vector<int>{11});
    EXPECT_EQ(chosen, -1);
}

} // namespace
