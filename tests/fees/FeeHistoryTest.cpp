/*
 * Checks the fee audit trail: a trigger on PRODUCT_PRICE writes one PRODUCT_PRICE_HISTORY row per
 * changed column, and readFeeHistory and readProductHistory return these rows newest first with
 * kind, old and new value, user, time, transaction and record id. All tests share one lazily
 * provisioned database. The fixture's SetUp wipes and reseeds it and resets the logon user,
 * because SetLogonUser stays on the shared connection. Changes go through run, which commits, so
 * each test sees the history its writes leave. The last tests drive the history window and the
 * modal runner that shows it.
 */
#include "TestDatabase.h"

#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopy.h"
#include "fees/FeeCsv.h"
#include "fees/FeeHistory.h"
#include "fees/FeeHistoryWindow.h"
#include "platform/ModalDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QTreeWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

using fees::FeeChange;
using fees::FeeChangeKind;

namespace {

// Built on first use and never destroyed, so every test in this file works on the same provisioned
// database.
testing_support::TestDatabase &database()
{
    static auto *db = [] {
        auto *d = new testing_support::TestDatabase(QStringLiteral("feehistory"));
        fb::Transaction tr(d->connection());
        SchemaProvisioner(d->connection(), tr).ProvisionSchema();
        return d;
    }();
    return *db;
}

// A change as the tests expect it: kind, column, old and new value as shown.
struct Expected
{
    FeeChangeKind kind;
    const char *column;
    const char *oldValue;
    const char *newValue;
};

// Renders the real changes and the expected ones to the same text, so a mismatch prints both lists
// readably; real values go through historyValueText, while expected ones are given already
// formatted.
std::vector<std::string> shown(const std::vector<FeeChange> &changes)
{
    std::vector<std::string> rows;
    for (const FeeChange &c : changes)
        rows.push_back((fees::historyKindText(c.kind) + QLatin1Char(' ') + c.column + QLatin1Char(' ')
                        + fees::historyValueText(c.oldValue) + QStringLiteral(" -> ")
                        + fees::historyValueText(c.newValue))
                           .toStdString());
    return rows;
}

std::vector<std::string> shown(const std::vector<Expected> &changes)
{
    std::vector<std::string> rows;
    for (const Expected &e : changes)
        rows.push_back((fees::historyKindText(e.kind) + QLatin1Char(' ') + QLatin1String(e.column) + QLatin1Char(' ')
                        + QLatin1String(e.oldValue) + QStringLiteral(" -> ") + QLatin1String(e.newValue))
                           .toStdString());
    return rows;
}

// Executes one statement inside the given transaction and leaves commit or rollback to the caller.
void exec(fb::Transaction &tr, const QString &sql)
{
    fb::Statement s(tr.connection(), sql);
    s.execute(tr);
}

class FeeHistoryTest : public ::testing::Test
{
protected:
    // Bound to the shared database; rows left by an earlier test are cleared in SetUp.
    fb::Connection &c = database().connection();

    void SetUp() override
    {
        // Clears any logon user an earlier test set on the shared connection.
        fees::SetLogonUser(c, QString());
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE_HISTORY"));
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT"));
        c.executeImmediate(QStringLiteral("DELETE FROM SCHEME"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") "
                                          "SELECT 1, 'EXAM', 1, 1, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 2, 'FILL', 3, 3, 1 FROM RDB$DATABASE"));
        c.executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") "
                                          "SELECT 10, 'Private', 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 20, 'Denplan', 1 FROM RDB$DATABASE"));
        // Fee 1: EXAM under Private from 1 Jan 2026, 59.95; its own history starts empty.
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                          "VALUES (1, 1, 10, DATE '2026-01-01', 59.95)"));
        // Inserting fee 1 fires the audit and writes history rows, so those rows are removed after
        // the insert.
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE_HISTORY"));
    }

    // Runs `change` in a transaction of its own and commits.
    void run(const std::function<void(fb::Transaction &)> &change)
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        change(tr);
        tr.commit();
    }

    // Reads one fee's history in a committed transaction of its own.
    std::vector<FeeChange> feeHistory(int feeId)
    {
        fb::Transaction tr(c);
        tr.start();
        auto changes = fees::readFeeHistory(tr, feeId);
        tr.commit();
        return changes;
    }

    // Reads every fee of the product under the scheme, including fees added later.
    std::vector<FeeChange> productHistory(int productId, int schemeId)
    {
        fb::Transaction tr(c);
        tr.start();
        auto changes = fees::readProductHistory(tr, productId, schemeId);
        tr.commit();
        return changes;
    }
};

TEST_F(FeeHistoryTest, EveryKindOfChangeIsRecordedColumnByColumn)
{
    using K = FeeChangeKind;
    // Each case runs one change on fresh data and gives the fee id and the expected rows, newest
    // first.
    const struct
    {
        const char *name;
        std::function<void(fb::Transaction &)> change;
        int feeId;
        std::vector<Expected> expected; // newest first
    } cases[] = {
        {"a typed amount: only the column that changed",
         [](fb::Transaction &tr) {
             // Setting DATESTART to itself records nothing: only values that differ are written.
             exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 64.4462, DATESTART = DATESTART WHERE ID = 1"));
         },
         1,
         {{K::Changed, "PRICE", "59.95", "64.4462"}}},
        {"the fee dialog: dates and a band",
         [](fb::Transaction &tr) {
             // Both columns change in one statement and each becomes its own row; a NULL old value
             // shows as empty, and a date shows as day/month/year.
             exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = DATE '2026-06-30', BAND = 2 WHERE ID = 1"));
         },
         1,
         {{K::Changed, "BAND", "", "2"}, {K::Changed, "DATEEND", "", "30/06/2026"}}},
        {"an amount no four decimals hold keeps every digit",
         [](fb::Transaction &tr) {
             // The sum is not exactly 0.3 as a double, and the history shows all its digits
             // instead of rounding to four decimals.
             exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = CAST(0.1 AS DOUBLE PRECISION) + CAST(0.2 AS DOUBLE PRECISION) WHERE ID = 1"));
         },
         1,
         {{K::Changed, "PRICE", "59.95", "0.30000000000000004"}}},
        {"an insert: every column it sets",
         [](fb::Transaction &tr) {
             // An insert records each column it gives a value, leaving out ID and any column left
             // NULL.
             exec(tr, QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, "
                                       "ALLOW_1, PRICE_1) VALUES (2, 2, 10, DATE '2026-03-01', 12, 1, 3.5)"));
         },
         2,
         {{K::Added, "PRICE_1", "", "3.5"},
          {K::Added, "ALLOW_1", "", "1"},
          {K::Added, "PRICE", "", "12"},
          {K::Added, "DATESTART", "", "01/03/2026"},
          {K::Added, "SCHEME_ID", "", "10"},
          {K::Added, "PRODUCT_ID", "", "2"}}},
        {"a delete: every column it had",
         [](fb::Transaction &tr) {
             // A delete records the columns that held values.
             exec(tr, QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE ID = 1"));
         },
         1,
         {{K::Removed, "PRICE", "59.95", ""},
          {K::Removed, "DATESTART", "01/01/2026", ""},
          {K::Removed, "SCHEME_ID", "10", ""},
          {K::Removed, "PRODUCT_ID", "1", ""}}},
        {"a fee copy onto the same scheme ends the running fee",
         [](fb::Transaction &tr) {
             // Copying scheme 10 onto itself from 2026-07-01 closes fee 1 on the day before; the
             // fee the copy creates has another id, so it is absent from fee 1's history.
             fees::FeeCopyRequest r;
             r.sourceSchemeId = 10;
             r.targetSchemeId = 10;
             r.start = QDate(2026, 7, 1);
             r.percentHundredths = 11000;
             fees::FeeCopyPlan plan = fees::planFeeCopy(tr, r, QDate(2026, 6, 15));
             fees::applyFeeCopy(tr, plan);
         },
         1,
         {{K::Changed, "DATEEND", "", "30/06/2026"}}},
    };
    // SetUp is called again for each case, because the fixture runs it only once per test.
    for (const auto &test : cases) {
        SetUp();
        run(test.change);
        EXPECT_EQ(shown(feeHistory(test.feeId)), shown(test.expected)) << test.name;
    }
}

TEST_F(FeeHistoryTest, AFeeCopyRecordsTheFeesItCreatesInItsOwnTransaction)
{
    fees::FeeCopyRequest r;
    r.sourceSchemeId = 10;
    r.targetSchemeId = 20;
    r.start = QDate(2026, 7, 1);
    // 10750 hundredths of a percent is 107.5%: 59.95 gives 64.44625, and the test expects 64.4462
    // to be stored.
    r.percentHundredths = 10750;
    fees::FeeCopyPlan plan;
    run([&](fb::Transaction &tr) {
        plan = fees::planFeeCopy(tr, r, QDate(2026, 6, 15));
        fees::applyFeeCopy(tr, plan);
    });
    ASSERT_EQ(plan.created.size(), 1u);
    const std::vector<FeeChange> changes = productHistory(1, 20);
    ASSERT_FALSE(changes.empty());
    for (const FeeChange &change : changes) {
        EXPECT_EQ(change.feeId, plan.created.front().id);
        EXPECT_EQ(change.kind, FeeChangeKind::Added);
        // Every row of the created fee shares the copy's transaction id.
        EXPECT_EQ(change.transactionId, changes.front().transactionId);
    }
    const auto price = std::find_if(changes.begin(), changes.end(),
                                    [](const FeeChange &c) { return c.column == QLatin1String("PRICE"); });
    ASSERT_NE(price, changes.end());
    EXPECT_EQ(price->newValue.toDouble(), 64.4462);
}

TEST_F(FeeHistoryTest, AnUndoAndAnImportAreRecordedInTheirOwnTransactions)
{
    fees::FeeCopyRequest r;
    r.sourceSchemeId = 10;
    r.targetSchemeId = 20;
    r.start = QDate(2026, 7, 1);
    fees::FeeCopyPlan plan;
    run([&](fb::Transaction &tr) {
        plan = fees::planFeeCopy(tr, r, QDate(2026, 6, 15));
        fees::applyFeeCopy(tr, plan);
    });
    // The undo runs in a second committed transaction, after the copy.
    run([&](fb::Transaction &tr) { fees::undoFeeCopy(tr, plan.batchId, QStringLiteral("tester")); });
    std::vector<FeeChange> changes = productHistory(1, 20);
    ASSERT_FALSE(changes.empty());
    // Newest first: the undo removed what the copy had added.
    EXPECT_EQ(changes.front().kind, FeeChangeKind::Removed);
    EXPECT_EQ(changes.back().kind, FeeChangeKind::Added);
    // The added rows and the removed rows carry different transaction ids because the copy and the
    // undo were committed separately.
    EXPECT_NE(changes.front().transactionId, changes.back().transactionId);
    EXPECT_EQ(changes.front().feeId, plan.created.front().id);

    // A fee file laid onto the scheme: its fee is added, in one more transaction.
    const QByteArray file = fees::feeCsvHeader().join(QLatin1Char(',')).toUtf8()
                            + "\r\nEXAM,Exam,2026-07-01,,61.5,,,,,,,,,,\r\n";
    // The same request is reused, so the import goes onto scheme 20 from 2026-07-01 and names its
    // file.
    r.sourceFile = QStringLiteral("exam.csv");
    run([&](fb::Transaction &tr) {
        fees::FeeImport import = fees::planFeeImport(tr, file, r, QDate(2026, 6, 15));
        ASSERT_TRUE(import.errors.empty());
        fees::applyFeeCopy(tr, import.plan);
    });
    changes = productHistory(1, 20);
    // The list is newest first, so the first PRICE row found belongs to the import and not to the
    // undone copy.
    const auto price = std::find_if(changes.begin(), changes.end(),
                                    [](const FeeChange &c) { return c.column == QLatin1String("PRICE"); });
    ASSERT_NE(price, changes.end());
    EXPECT_EQ(price->kind, FeeChangeKind::Added);
    EXPECT_EQ(price->newValue.toDouble(), 61.5);
}

TEST_F(FeeHistoryTest, ARolledBackChangeLeavesNoRecord)
{
    {
        fb::Transaction tr(c);
        tr.start();
        exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 1 WHERE ID = 1"));
        exec(tr, QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) "
                                "VALUES (3, 1, 20, DATE '2026-01-01')"));
        // Inside the transaction the history row is already visible; the insert of fee 3 is
        // audited too and has to vanish with it.
        EXPECT_EQ(fees::readFeeHistory(tr, 1).size(), 1u) << "written with the change";
        tr.rollback();
    }
    // Rollback discards the history together with the change, for both fees.
    EXPECT_TRUE(feeHistory(1).empty());
    EXPECT_TRUE(feeHistory(3).empty());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE_HISTORY")).toInt(), 0);
}

TEST_F(FeeHistoryTest, NewestFirstWithTheLogonUser)
{
    // CURRENT_USER may come back padded, so it is trimmed before it is compared.
    const QString dbUser = c.scalar(QStringLiteral("SELECT CURRENT_USER FROM RDB$DATABASE")).toString().trimmed();
    // Another program of the group: no logon user, recorded as the database user.
    run([&](fb::Transaction &tr) { exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 60 WHERE ID = 1")); });
    // From here on, this connection records changes under this name.
    fees::SetLogonUser(c, QStringLiteral("Zoë"));
    run([&](fb::Transaction &tr) { exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 61 WHERE ID = 1")); });
    run([&](fb::Transaction &tr) {
        exec(tr, QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                "VALUES (4, 1, 10, DATE '2027-01-01', 70)"));
    });
    // A second connection of the same database keeps its own (unset) user.
    auto other = database().attach();
    {
        // This separate connection has no logon user set, so its change is recorded under dbUser.
        fb::Transaction tr(*other);
        tr.start();
        fb::Statement(*other, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 62 WHERE ID = 1")).execute(tr);
        tr.commit();
    }

    const std::vector<FeeChange> fee = feeHistory(1);
    ASSERT_EQ(fee.size(), 3u);
    EXPECT_EQ(shown(fee), shown(std::vector<Expected>{{FeeChangeKind::Changed, "PRICE", "61", "62"},
                                                      {FeeChangeKind::Changed, "PRICE", "60", "61"},
                                                      {FeeChangeKind::Changed, "PRICE", "59.95", "60"}}));
    // Users follow the connections: both the change made before any logon user was set and the
    // change from the other connection show dbUser.
    EXPECT_EQ(fee[0].user, dbUser);
    EXPECT_EQ(fee[1].user, QStringLiteral("Zoë"));
    EXPECT_EQ(fee[2].user, dbUser);
    EXPECT_GT(fee[0].id, fee[1].id);
    // Changes made close together may have equal times, so only >= is required, while the ids
    // order the rows strictly.
    EXPECT_GE(fee[0].time, fee[2].time);
    EXPECT_TRUE(fee[0].time.isValid());

    // The product under the scheme: both fees, newest first.
    const std::vector<FeeChange> product = productHistory(1, 10);
    // The three changes of fee 1, plus the four columns set by fee 4's insert: PRODUCT_ID,
    // SCHEME_ID, DATESTART and PRICE.
    ASSERT_EQ(product.size(), 3u + 4u);
    EXPECT_EQ(product[0].feeId, 1);
    EXPECT_EQ(product[1].feeId, 4);
    // The added fee is one record: its columns share its id.
    for (size_t i = 1; i < product.size(); ++i)
        EXPECT_GE(product[i - 1].id, product[i].id);
    // Index 0 is the last price change, from the other connection; indexes 1 to 4 are fee 4's
    // insert, made after the change to 61 at index 5.
    EXPECT_GT(product[0].id, product[1].id);
    EXPECT_EQ(product[1].id, product[4].id);
    EXPECT_GT(product[4].id, product[5].id);
    // Nothing was done under scheme 20, so the product's list there is empty.
    EXPECT_TRUE(productHistory(1, 20).empty());
}

// Other programs' database users may have rights on PRODUCT_PRICE only:
// the trigger holds its own rights on what it writes.
TEST_F(FeeHistoryTest, TheTriggerHoldsItsOwnRights)
{
    fb::Transaction tr(c);
    tr.start();
    // Lists the privileges held by PRODUCT_PRICE_AUDIT as privilege code and table name, in text
    // order.
    fb::Statement q(c, QStringLiteral("SELECT TRIM(RDB$PRIVILEGE) || ' ' || TRIM(RDB$RELATION_NAME) FROM RDB$USER_PRIVILEGES "
                                      "WHERE RDB$USER = 'PRODUCT_PRICE_AUDIT' AND RDB$USER_TYPE = 2 ORDER BY 1"));
    q.open(tr);
    QStringList rights;
    while (q.fetch())
        rights.append(q.value(0).toString());
    q.close();
    tr.commit();
    // Exactly two rights, both on the history table and none on PRODUCT_PRICE itself.
    EXPECT_EQ(rights, QStringList({QStringLiteral("G PRODUCT_PRICE_HISTORY"), QStringLiteral("I PRODUCT_PRICE_HISTORY")}));
}

TEST_F(FeeHistoryTest, TheWindowListsTheFeeAndWidensToTheProduct)
{
    // Both later changes are recorded under anna.
    fees::SetLogonUser(c, QStringLiteral("anna"));
    // Fee 1 gets a DATEEND change and fee 5 is added; fee 1's price then changes in a later
    // transaction.
    run([&](fb::Transaction &tr) {
        exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = DATE '2026-12-31' WHERE ID = 1"));
        exec(tr, QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                "VALUES (5, 1, 10, DATE '2027-01-01', 65)"));
    });
    run([&](fb::Transaction &tr) { exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 60 WHERE ID = 1")); });

    TfrmFeeHistory window;
    // Load returns true once the fee is found and its history is shown.
    ASSERT_TRUE(window.Load(c, 1));
    EXPECT_EQ(window.laWhat->text(), QStringLiteral("EXAM under Private, fee from 01/01/2026"));
    // Fee 1 has two rows, the price change first and the end date second; fee 5's insert is not
    // listed yet.
    ASSERT_EQ(window.grHistory->topLevelItemCount(), 2);
    const QTreeWidgetItem *newest = window.grHistory->topLevelItem(0);
    EXPECT_EQ(newest->text(TfrmFeeHistory::colUser), QStringLiteral("anna"));
    EXPECT_EQ(newest->text(TfrmFeeHistory::colChange), QStringLiteral("Changed"));
    // Columns are shown by display name, so PRICE appears as Price and DATEEND as Date end.
    EXPECT_EQ(newest->text(TfrmFeeHistory::colColumn), QStringLiteral("Price"));
    EXPECT_EQ(newest->text(TfrmFeeHistory::colOld), QStringLiteral("59.95"));
    EXPECT_EQ(newest->text(TfrmFeeHistory::colNew), QStringLiteral("60"));
    EXPECT_EQ(window.grHistory->topLevelItem(1)->text(TfrmFeeHistory::colColumn), QStringLiteral("Date end"));
    // Every row here belongs to fee 1, so the fee column is hidden.
    EXPECT_TRUE(window.grHistory->isColumnHidden(TfrmFeeHistory::colFee));

    window.show();
    // The window is shown first so the click reaches the check box, near its left edge and centred
    // vertically.
    QTest::mouseClick(window.cbProduct, Qt::LeftButton, {}, QPoint(4, window.cbProduct->height() / 2));
    ASSERT_TRUE(window.cbProduct->isChecked());
    // Widened to the product under the scheme, the list adds fee 5's four added columns to fee 1's
    // two rows.
    EXPECT_EQ(window.grHistory->topLevelItemCount(), 2 + 4);
    EXPECT_FALSE(window.grHistory->isColumnHidden(TfrmFeeHistory::colFee));
    // Row 2 is the first of fee 5's rows, and the fee column, now visible, names it by its start
    // date.
    EXPECT_EQ(window.grHistory->topLevelItem(2)->text(TfrmFeeHistory::colFee), QStringLiteral("Fee from 01/01/2027"));

    // An unknown fee id makes Load fail.
    EXPECT_FALSE(window.Load(c, 999)) << "no such fee";
}

TEST_F(FeeHistoryTest, EscClosesTheWindow)
{
    run([&](fb::Transaction &tr) { exec(tr, QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 60 WHERE ID = 1")); });
    int result = -1;
    bool opened = false;
    // The runner replaces how modal dialogs are run: it shows the dialog, presses Escape and keeps
    // the result, and the previous runner is returned so it can be restored.
    const platform::DialogRunner previous = platform::setDialogRunner([&](QDialog &dialog) {
        opened = true;
        dialog.show();
        QTest::keyClick(&dialog, Qt::Key_Escape);
        result = dialog.result();
        return result;
    });
    // ShowFeeHistory returns true for fee 1 and false for an unknown id.
    EXPECT_TRUE(ShowFeeHistory(c, 1, nullptr));
    EXPECT_FALSE(ShowFeeHistory(c, 999, nullptr));
    // The previous runner is put back so later tests run dialogs as before.
    platform::setDialogRunner(previous);
    EXPECT_TRUE(opened);
    // Escape rejects the dialog, which closes it.
    EXPECT_EQ(result, QDialog::Rejected);
}

} // namespace
