/*
 * Exercises the fee copy. planFeeCopy works out from a FeeCopyRequest which fees of the target
 * scheme are ended, updated, created or removed. applyFeeCopy writes that plan inside the caller's
 * transaction and records it as a batch. undoFeeCopy takes a batch back, and it refuses when the
 * fees it touched have changed since the copy. All tests share one provisioned database through
 * database(), and SetUp empties PRODUCT_PRICE and PRODUCT and adds four products before each test.
 * The helpers write fees, read the table back in a fixed order, and snapshot every column so that
 * an undo can be checked bit for bit. Extra connections from attach() act as other users who hold
 * or change fees.
 */
#include "TestDatabase.h"

#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopy.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <tuple>
#include <vector>

using fees::FeeCopyError;
using fees::FeeCopyRequest;

namespace {

// The "today" handed to planFeeCopy. Starts before it are refused and a start equal to it is
// accepted, whatever the real clock says.
const QDate Today(2026, 6, 15);
// Scheme ids used as copy source and target. A copy may also go from a scheme onto itself.
constexpr int Source = 10;
constexpr int Target = 20;

// A fee as the tests write and expect it; id 0 in an expectation stands for
// a fee the copy created. Empty texts are NULLs.
struct FeeRow
{
    // The value 0 only appears in expectations, because table() reports every id of 100000 or more
    // as 0.
    int id;
    int product;
    int scheme;
    const char *start;
    // An empty end leaves the fee running with no end date.
    const char *end;
    // Parsed as a double and written to both PRICE and PRICE_1.
    const char *price;
};

// Empty text gives an invalid QDate, which the callers turn into NULL. Any other text is read as
// an ISO date.
QDate date(const char *text)
{
    return *text ? QDate::fromString(QString::fromLatin1(text), Qt::ISODate) : QDate();
}

testing_support::TestDatabase &database()
{
    // Built once on first use and never deleted, so every test in this file shares one database
    // and its provisioned schema. SetUp clears the rows between tests instead.
    static auto *db = [] {
        auto *d = new testing_support::TestDatabase(QStringLiteral("feecopy"));
        fb::Transaction tr(d->connection());
        SchemaProvisioner(d->connection(), tr).ProvisionSchema();
        return d;
    }();
    return *db;
}

class FeeCopyTest : public ::testing::Test
{
protected:
    // The shared connection. Tests that need a second user take one from database().attach().
    fb::Connection &c = database().connection();

    void SetUp() override
    {
        // Prices are deleted before the products they refer to.
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT"));
        // 1 and 2 are treatments, 3 a stock item, 4 a retired treatment.
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") "
                                          "SELECT 1, 'EXAM', 1, 1, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 2, 'FILL', 3, 3, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 3, 'BRUSH', 51, 1, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 4, 'OLD', 2, 2, 0 FROM RDB$DATABASE"));
    }

    // Writes one fee with a fresh statement. The PRICE parameter is bound once and used for both
    // PRICE and PRICE_1, so the two always match, as expected() and previewed() assume.
    void addFee(const FeeRow &fee)
    {
        fb::Statement s(c, QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, "
                                          "PRICE, PRICE_1) VALUES (:ID, :P, :S, :DS, :DE, :PRICE, :PRICE)"));
        const QDate end = date(fee.end);
        s.setParams({{QStringLiteral("ID"), fee.id},
                     {QStringLiteral("P"), fee.product},
                     {QStringLiteral("S"), fee.scheme},
                     {QStringLiteral("DS"), date(fee.start)},
                     {QStringLiteral("DE"), end.isValid() ? QVariant(end) : QVariant()},
                     {QStringLiteral("PRICE"), *fee.price ? QVariant(QString::fromLatin1(fee.price).toDouble())
                                                          : QVariant()}});
        fb::Transaction tr(c);
        s.execute(tr);
    }

    // Every fee, as it is stored, in the order of the expectations.
    static std::vector<std::vector<QVariant>> table(fb::Connection &connection)
    {
        fb::Transaction tr(connection);
        tr.start();
        // IIF masks the ids the copy generates, which cannot be known in advance, so created fees
        // compare as 0. The ORDER BY matches the sort in expected() and previewed().
        fb::Statement s(connection, QStringLiteral("SELECT IIF(ID >= 100000, 0, ID), PRODUCT_ID, SCHEME_ID, "
                                                   "DATESTART, DATEEND, PRICE, PRICE_1 FROM PRODUCT_PRICE "
                                                   "ORDER BY SCHEME_ID, PRODUCT_ID, DATESTART"));
        s.open(tr);
        std::vector<std::vector<QVariant>> rows;
        while (s.fetch()) {
            std::vector<QVariant> row;
            // Seven columns, the same shape as each row that expected() builds.
            for (int i = 0; i < 7; ++i)
                row.push_back(s.value(i));
            rows.push_back(row);
        }
        s.close();
        tr.commit();
        return rows;
    }

    static std::vector<std::vector<QVariant>> expected(std::vector<FeeRow> rows)
    {
        // Sorts by scheme, product and start, the same order as table()'s ORDER BY, so the
        // hand-written cases may list rows in any order.
        std::sort(rows.begin(), rows.end(), [](const FeeRow &a, const FeeRow &b) {
            return std::make_tuple(a.scheme, a.product, date(a.start)) < std::make_tuple(b.scheme, b.product, date(b.start));
        });
        std::vector<std::vector<QVariant>> result;
        for (const FeeRow &r : rows) {
            // PRICE_1 gets the same value as PRICE, matching what addFee writes.
            const QVariant price = *r.price ? QVariant(QString::fromLatin1(r.price).toDouble()) : QVariant();
            const QDate end = date(r.end);
            result.push_back({r.id, r.product, r.scheme, date(r.start), end.isValid() ? QVariant(end) : QVariant(),
                              price, price});
        }
        return result;
    }

    // Every fee with every column, by ID: what an undo must give back.
    static std::string everything(fb::Connection &connection)
    {
        fb::Transaction tr(connection);
        tr.start();
        fb::Statement s(connection, QStringLiteral("SELECT * FROM PRODUCT_PRICE ORDER BY ID"));
        s.open(tr);
        std::string out;
        while (s.fetch()) {
            // Reads the first 30 columns of SELECT *, not just the ones FeeRow covers, so the undo
            // must also restore columns the copy carried or kept.
            for (int i = 0; i < 30; ++i) {
                const QVariant v = s.value(i);
                // Doubles are printed with 17 significant digits, which is enough to tell any two
                // distinct doubles apart. An undo that changes a price by a single bit therefore
                // shows up.
                out += (v.isNull() ? std::string("NULL")
                        : v.typeId() == QMetaType::Double ? QString::number(v.toDouble(), 'g', 17).toStdString()
                                                           : v.toString().toStdString()) + " ";
            }
            out += "\n";
        }
        s.close();
        tr.commit();
        return out;
    }

    std::string undo(int batchId)
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        try {
            // ANNE is recorded as the user who undid the batch. The batch checks expect that name
            // back in undoneBy.
            fees::undoFeeCopy(tr, batchId, QStringLiteral("ANNE"));
        } catch (const FeeCopyError &e) {
            tr.commit(); // whatever a refused undo left behind would be kept now
            // Returns the refusal text. An empty string means the undo went through.
            return e.what();
        }
        tr.commit();
        return {};
    }

    // The percent is given in hundredths of a per cent: 11000 is 110 %, 10000 leaves amounts as
    // they are, and 0 writes zeros. The product defaults to AllProducts.
    static FeeCopyRequest request(int source, int target, const char *start, qint64 percent,
                                  int product = FeeCopyRequest::AllProducts)
    {
        FeeCopyRequest r;
        r.sourceSchemeId = source;
        r.targetSchemeId = target;
        r.productId = product;
        r.start = date(start);
        r.percentHundredths = percent;
        // BEN is recorded as the user who made the copy, and listFeeBatches is expected to report
        // it.
        r.userName = QStringLiteral("BEN");
        return r;
    }

    // Plans and applies in a frame-like transaction, then commits.
    fees::FeeCopyPlan copy(const FeeCopyRequest &r)
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        // The plan is returned so that tests can compare its counts, created ids and preview
        // against what was written.
        fees::FeeCopyPlan plan = fees::planFeeCopy(tr, r, Today);
        fees::applyFeeCopy(tr, plan);
        tr.commit();
        return plan;
    }
};

std::string text(const std::vector<std::vector<QVariant>> &rows);

// The fees as the plan says they will be once it is applied: what the
// preview shows, worked out from the plan alone.
std::vector<std::vector<QVariant>> previewed(const std::vector<FeeRow> &before, const fees::FeeCopyPlan &plan)
{
    // A fee with no price gives NULL, as table() reads it.
    const auto price = [](const fees::FeeValues &v) { return v.price ? QVariant(*v.price) : QVariant(); };
    std::vector<std::tuple<int, int, int, QDate, QVariant>> rows; // scheme, product, start: the order
    std::vector<std::vector<QVariant>> result;
    for (const FeeRow &r : before) {
        // Rows of the starting state are matched to the plan by fee id.
        const auto is = [&](const fees::Fee &f) { return f.id == r.id; };
        // A removed fee has no row in the preview.
        if (std::any_of(plan.removed.begin(), plan.removed.end(), is))
            continue;
        QVariant end = date(r.end).isValid() ? QVariant(date(r.end)) : QVariant();
        QVariant amount = *r.price ? QVariant(QString::fromLatin1(r.price).toDouble()) : QVariant();
        // An ended fee keeps its row but takes the plan's newEnd.
        for (const fees::EndedFee &e : plan.ended)
            if (e.before.id == r.id)
                end = e.newEnd;
        // An updated fee becomes open-ended and takes the amount the plan writes.
        for (const fees::WrittenFee &w : plan.updated)
            if (w.id == r.id) {
                end = QVariant();
                amount = price(w.after);
            }
        result.push_back({r.id, r.product, r.scheme, date(r.start), end, amount, amount});
    }
    // Created fees appear with id 0, the target scheme and the requested start, which is how
    // table() shows ids of 100000 and above. Their PRICE_1 is taken from prices[0] of the written
    // values.
    for (const fees::WrittenFee &w : plan.created)
        result.push_back({0, w.productId, plan.request.targetSchemeId, plan.request.start, QVariant(), price(w.after),
                          w.after.prices[0] ? QVariant(*w.after.prices[0]) : QVariant()});
    // Uses the same scheme, product and start order as table().
    std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) {
        return std::make_tuple(a[2].toInt(), a[1].toInt(), a[3].toDate()) <
               std::make_tuple(b[2].toInt(), b[1].toInt(), b[3].toDate());
    });
    return result;
}

// Prints one line per row, with NULL spelled out, so that a failing EXPECT_EQ shows a readable
// difference.
std::string text(const std::vector<std::vector<QVariant>> &rows)
{
    std::string out;
    for (const auto &row : rows) {
        for (const QVariant &v : row)
            out += (v.isNull() ? std::string("NULL") : v.toString().toStdString()) + " ";
        out += "\n";
    }
    return out;
}

TEST_F(FeeCopyTest, CopiesAsTheRulesSay)
{
    // Each case gives the fees before the copy, the request, the fees expected after it, and the
    // counts. Worked rounding: 59.95 at 10750 (107.5 %) is 64.44625, halfway between 64.4462 and
    // 64.4463, so it goes to the even 64.4462. At 5000 (50 %), 0.0003 gives the halfway 0.00015,
    // which becomes 0.0002, and 0.0001 gives 0.00005, which becomes 0.
    const struct
    {
        const char *name;
        std::vector<FeeRow> before;
        FeeCopyRequest request;
        // Created fees are written here with id 0. The rows may come in any order, because
        // expected() sorts them.
        std::vector<FeeRow> after;
        std::array<size_t, 4> counts; // ended, updated, created, removed
        bool inOneStatement = true;   // the created fees; fee by fee otherwise
    } cases[] = {
        {"basic: the running target fee ends the day before, the new one starts on D",
         {{1, 1, Source, "2026-01-01", "", "100"}, {2, 1, Target, "2025-01-01", "", "80"}},
         request(Source, Target, "2026-07-01", 11000),
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 1, Target, "2025-01-01", "2026-06-30", "80"},
          {0, 1, Target, "2026-07-01", "", "110"}},
         {1, 0, 1, 0}},
        {"onto itself from today",
         {{1, 1, Source, "2026-01-01", "", "100"}, {2, 2, Source, "2026-02-01", "2026-12-31", "40"}},
         request(Source, Source, "2026-06-15", 11000),
         {{1, 1, Source, "2026-01-01", "2026-06-14", "100"},
          {0, 1, Source, "2026-06-15", "", "110"},
          {2, 2, Source, "2026-02-01", "2026-06-14", "40"},
          {0, 2, Source, "2026-06-15", "", "44"}},
         {2, 0, 2, 0}},
        {"amounts scaled in fixed point, ties to even",
         {{1, 1, Source, "2026-01-01", "", "59.95"}, {2, 2, Source, "2026-01-01", "", "0.0003"}},
         request(Source, Target, "2026-07-01", 10750),
         {{1, 1, Source, "2026-01-01", "", "59.95"},
          {2, 2, Source, "2026-01-01", "", "0.0003"},
          {0, 1, Target, "2026-07-01", "", "64.4462"},
          {0, 2, Target, "2026-07-01", "", "0.0003"}},
         {0, 0, 2, 0}},
        {"half of a smallest unit goes to the even one",
         {{1, 1, Source, "2026-01-01", "", "0.0003"}, {2, 2, Source, "2026-01-01", "", "0.0001"}},
         request(Source, Target, "2026-07-01", 5000),
         {{1, 1, Source, "2026-01-01", "", "0.0003"},
          {2, 2, Source, "2026-01-01", "", "0.0001"},
          {0, 1, Target, "2026-07-01", "", "0.0002"},
          {0, 2, Target, "2026-07-01", "", "0"}},
         {0, 0, 2, 0}},
        {"zero percent and empty amounts write 0",
         {{1, 1, Source, "2026-01-01", "", "100"}, {2, 2, Source, "2026-01-01", "", ""}},
         request(Source, Target, "2026-07-01", 0),
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 2, Source, "2026-01-01", "", ""},
          {0, 1, Target, "2026-07-01", "", "0"},
          {0, 2, Target, "2026-07-01", "", "0"}},
         {0, 0, 2, 0}},
        {"future D: running fees end, later fees go, short fees stay, no source means no new fee",
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 1, Target, "2025-01-01", "", "80"},
          {3, 1, Target, "2026-09-01", "", "90"},
          {4, 2, Target, "2026-01-01", "2026-07-15", "50"},
          {5, 2, Target, "2026-02-01", "2026-12-31", "55"},
          {6, 2, Target, "2025-01-01", "2025-12-31", "45"}},
         request(Source, Target, "2026-08-01", 10000),
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 1, Target, "2025-01-01", "2026-07-31", "80"},
          {0, 1, Target, "2026-08-01", "", "100"},
          {6, 2, Target, "2025-01-01", "2025-12-31", "45"},
          {4, 2, Target, "2026-01-01", "2026-07-15", "50"},
          {5, 2, Target, "2026-02-01", "2026-07-31", "55"}},
         {2, 0, 1, 1}},
        {"a target fee starting on D: updated in place with a source, removed without",
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 1, Target, "2026-07-01", "", "70"},
          {3, 2, Target, "2026-07-01", "", "40"}},
         request(Source, Target, "2026-07-01", 10000),
         {{1, 1, Source, "2026-01-01", "", "100"}, {2, 1, Target, "2026-07-01", "", "100"}},
         {0, 1, 0, 1},
         false},
        {"one source per product: the one in force on D, else the earliest later one",
         {{1, 1, Source, "2025-01-01", "", "50"},
          {2, 1, Source, "2026-01-01", "", "70"},
          {3, 2, Source, "2026-09-01", "", "95"},
          {4, 2, Source, "2026-08-01", "", "90"},
          {5, 2, Source, "2026-01-01", "2026-06-20", "30"}},
         request(Source, Target, "2026-07-01", 10000),
         {{1, 1, Source, "2025-01-01", "", "50"},
          {2, 1, Source, "2026-01-01", "", "70"},
          {5, 2, Source, "2026-01-01", "2026-06-20", "30"},
          {4, 2, Source, "2026-08-01", "", "90"},
          {3, 2, Source, "2026-09-01", "", "95"},
          {0, 1, Target, "2026-07-01", "", "70"},
          {0, 2, Target, "2026-07-01", "", "90"}},
         {0, 0, 2, 0}},
        {"stock items and missing products are not copied, retired treatments are",
         {{1, 3, Source, "2026-01-01", "", "5"}, {2, 99, Source, "2026-01-01", "", "6"},
          {3, 4, Source, "2026-01-01", "", "7"}},
         request(Source, Target, "2026-07-01", 10000),
         {{1, 3, Source, "2026-01-01", "", "5"},
          {2, 99, Source, "2026-01-01", "", "6"},
          {3, 4, Source, "2026-01-01", "", "7"},
          {0, 4, Target, "2026-07-01", "", "7"}},
         {0, 0, 1, 0}},
        {"one product: the others are left alone",
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 2, Source, "2026-01-01", "", "40"},
          {3, 1, Target, "2025-01-01", "", "80"},
          {4, 2, Target, "2025-01-01", "", "30"}},
         request(Source, Target, "2026-07-01", 12000, 2),
         {{1, 1, Source, "2026-01-01", "", "100"},
          {2, 2, Source, "2026-01-01", "", "40"},
          {3, 1, Target, "2025-01-01", "", "80"},
          {4, 2, Target, "2025-01-01", "2026-06-30", "30"},
          {0, 2, Target, "2026-07-01", "", "48"}},
         {1, 0, 1, 0}},
        {"negative amounts are written fee by fee",
         {{1, 1, Source, "2026-01-01", "", "-5"}},
         request(Source, Target, "2026-07-01", 11000),
         {{1, 1, Source, "2026-01-01", "", "-5"}, {0, 1, Target, "2026-07-01", "", "-5.5"}},
         {0, 0, 1, 0},
         false},
    };
    // All cases run inside one test, so SetUp is called by hand to empty the fees and products
    // between them.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetUp();
        for (const FeeRow &fee : testCase.before)
            addFee(fee);
        // A snapshot of every column before the copy, which the undo must give back exactly.
        const std::string before = everything(c);
        const fees::FeeCopyPlan plan = copy(testCase.request);
        // The result must match both the hand-written expectation and previewed(), which works out
        // the result from the plan alone.
        EXPECT_EQ(text(table(c)), text(expected(testCase.after)));
        EXPECT_EQ(text(table(c)), text(previewed(testCase.before, plan))); // the preview is what was written

        // Recorded, and taken back to the last bit.
        ASSERT_GT(plan.batchId, 0);
        // An empty return means the undo was not refused.
        EXPECT_EQ(undo(plan.batchId), "");
        EXPECT_EQ(everything(c), before);
        fb::Transaction tr(c);
        // Queried with 1, the list must hold exactly this batch, now marked as undone.
        const auto batches = fees::listFeeBatches(tr, 1);
        ASSERT_EQ(batches.size(), 1u);
        EXPECT_EQ(batches[0].id, plan.batchId);
        EXPECT_EQ(batches[0].request.targetSchemeId, testCase.request.targetSchemeId);
        EXPECT_EQ(batches[0].request.productId, testCase.request.productId);
        EXPECT_EQ(batches[0].request.userName, "BEN");
        // The batch stores the same four counts as the plan, in the order ended, updated, created,
        // removed.
        EXPECT_EQ((std::array<int, 4>{batches[0].ended, batches[0].updated, batches[0].created, batches[0].removed}),
                  (std::array<int, 4>{int(testCase.counts[0]), int(testCase.counts[1]), int(testCase.counts[2]),
                                      int(testCase.counts[3])}));
        EXPECT_EQ(batches[0].undoneBy, "ANNE");
        EXPECT_TRUE(batches[0].isUndone());
        EXPECT_EQ((std::array<size_t, 4>{plan.ended.size(), plan.updated.size(), plan.created.size(),
                                         plan.removed.size()}),
                  testCase.counts);
        // createdInBulk tells whether all created fees went in with one statement, as the case
        // expects.
        EXPECT_EQ(plan.createdInBulk, testCase.inOneStatement);
        // Created fees get ids of 100000 or more, the range that table() masks.
        for (const fees::WrittenFee &created : plan.created)
            EXPECT_GE(created.id, 100000);
    }
}

TEST_F(FeeCopyTest, CarriesTheOtherColumnsAndKeepsWhatAnUpdateDoesNotWrite)
{
    // Source fee with a NULL PRICE, a NULL RANGE_2, a five-decimal PRICE_MAXIMUM, and URGENT and
    // SDR set to 1.
    c.executeImmediate(QStringLiteral(
        "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, PRICE_3, ALLOW_1, RANGE_1, RANGE_2, "
        "PRICE_MAXIMUM, PRICE_SUPPLEMENT, URGENT, SDR) "
        "VALUES (1, 1, 10, DATE '2026-01-01', NULL, 12.5, 1, 4, NULL, 12.34567, NULL, 1, 1)"));
    // Target fee of the same product starting on the copy date, so the copy updates it in place.
    // Its URGENT of 3 and SDR of 4 differ from the source's values.
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, URGENT, SDR) "
                                      "VALUES (2, 1, 20, DATE '2026-07-01', 3, 4)"));
    // At 0 % every scaled amount becomes 0.
    const fees::FeeCopyPlan plan = copy(request(Source, Target, "2026-07-01", 0));
    ASSERT_EQ(plan.updated.size(), 1u);
    // before holds the fee as it was read before the update, so its URGENT is the target's 3, not
    // the source's 1.
    EXPECT_EQ(plan.updated[0].before->urgent, 3);

    fb::Transaction tr(c);
    fb::Statement s(c, QStringLiteral("SELECT ID, DATEEND, PRICE, PRICE_3, ALLOW_1, RANGE_1, RANGE_2, PRICE_MAXIMUM, "
                                      "PRICE_SUPPLEMENT, URGENT, SDR FROM PRODUCT_PRICE WHERE SCHEME_ID = 20"));
    s.open(tr);
    ASSERT_TRUE(s.fetch());
    EXPECT_EQ(s.value(0).toInt(), 2);
    EXPECT_TRUE(s.value(1).isNull());
    EXPECT_EQ(s.value(2).toDouble(), 0.0); // NULL and 0 % alike
    EXPECT_EQ(s.value(3).toDouble(), 0.0);
    EXPECT_EQ(s.value(4).toInt(), 1);
    EXPECT_EQ(s.value(5).toInt(), 4);
    // The source's NULL RANGE_2 comes out as 0, not NULL.
    EXPECT_FALSE(s.value(6).isNull());
    EXPECT_EQ(s.value(6).toInt(), 0);
    EXPECT_EQ(s.value(7).toDouble(), 12.34567); // carried as it was, not scaled or rounded
    EXPECT_EQ(s.value(8).toDouble(), 0.0);
    EXPECT_EQ(s.value(9).toInt(), 3); // URGENT and SDR of the updated fee stay
    EXPECT_EQ(s.value(10).toInt(), 4);
    EXPECT_FALSE(s.fetch());
}

TEST_F(FeeCopyTest, RefusesWhatItCannotCopy)
{
    // The cases are a start one day before Today, no start at all, percentages just above 100000
    // (1000 %) and just below 0, and a target scheme of 0.
    const struct
    {
        FeeCopyRequest request;
        // The exact text, compared with EXPECT_STREQ.
        const char *message;
    } cases[] = {
        {request(Source, Target, "2026-06-14", 10000), "The new fees can not start before today."},
        {request(Source, Target, "", 10000), "Date start is required"},
        {request(Source, Target, "2026-07-01", 100001), "Invalid percentage."},
        {request(Source, Target, "2026-07-01", -1), "Invalid percentage."},
        {request(Source, 0, "2026-07-01", 10000), "Choose the schemes to copy from and to."},
    };
    // One transaction serves every planning attempt below.
    fb::Transaction tr(c);
    for (const auto &testCase : cases) {
        try {
            fees::planFeeCopy(tr, testCase.request, Today);
            // Reached only when planning did not throw.
            ADD_FAILURE() << testCase.message;
        } catch (const FeeCopyError &e) {
            EXPECT_STREQ(e.what(), testCase.message);
        }
    }
    // The limits themselves are accepted.
    EXPECT_NO_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-06-15", 100000), Today));
    // A start equal to Today and 0 % are both accepted.
    EXPECT_NO_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-06-15", 0), Today));

    // At 1000 % this amount scales to 9000000000000, and planning is expected to refuse it with
    // FeeCopyError.
    addFee({1, 1, Source, "2026-01-01", "", "900000000000"});
    EXPECT_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-07-01", 100000), Today), FeeCopyError);
}

// Fees of the target that another user holds, changes made since the copy
// was planned, and a failure half way: nothing is written.
TEST_F(FeeCopyTest, AllOrNothing)
{
    // Makes 120 products, ids 1000 to 1059 and 2000 to 2059. Each has a running source fee with
    // the same id and a running target fee with id + 10000, so every product has a target fee to
    // end and a fee to create.
    for (int product = 1; product <= 2; ++product)
        for (int i = 0; i < 60; ++i) {
            const int id = product * 1000 + i;
            c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (%1, "
                                              "'P%1', 1, 1, 1)")
                                   .arg(id));
            addFee({id, id, Source, "2026-01-01", "", "10"});
            addFee({id + 10000, id, Target, "2025-01-01", "", "8"});
        }
    // The state that each failed scenario below must leave unchanged.
    const auto before = table(c);
    // A second connection standing in for another user.
    auto other = database().attach();

    // Plans, then lets meanwhile act through the other connection, then applies. It returns the
    // text of any FeeCopyError, or an empty string.
    const auto attempt = [&](const std::function<void()> &meanwhile) -> std::string {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        fees::FeeCopyPlan plan = fees::planFeeCopy(tr, request(Source, Target, "2026-07-01", 10000), Today);
        meanwhile();
        std::string message;
        try {
            fees::applyFeeCopy(tr, plan);
        } catch (const FeeCopyError &e) {
            message = e.what();
        }
        // After a failed apply, the first created fee's id is expected to be back at 0.
        EXPECT_EQ(plan.created.empty() ? 0 : plan.created.front().id, 0);
        tr.commit(); // whatever the copy left behind would be kept now
        return message;
    };

    {   // another user edits one of the running target fees
        // Their transaction holds an uncommitted change to target fee 12050 for the whole attempt.
        fb::Transaction theirs(*other, {fb::Isolation::ReadCommitted, false});
        theirs.start();
        other->executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 9 WHERE ID = 12050"), &theirs);
        EXPECT_NE(attempt([] {}).find("being edited by another user"), std::string::npos);
        theirs.rollback();
    }
    // Read through the other connection, so the check sees what is committed.
    EXPECT_EQ(text(table(*other)), text(before));

    // a running target fee is ended by someone else after the plan was made
    EXPECT_NE(attempt([&] {
                  // Runs between planning and applying, so fee 12059 no longer matches what the
                  // plan read.
                  other->executeImmediate(
                      QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = DATE '2026-05-31' WHERE ID = 12059"));
              }).find("changed by another user"),
              std::string::npos);
    // Makes 12059 open-ended again, restoring the snapshot for the next scenario.
    other->executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = NULL WHERE ID = 12059"));
    EXPECT_EQ(text(table(*other)), text(before));

    // a fee starting on D appears for a product late in the copy: its
    // insert fails after many others were written
    EXPECT_NE(attempt([&] {
                  // A target fee for product 2055 that starts on the copy date, which makes the
                  // copy's own insert for that product fail.
                  other->executeImmediate(QStringLiteral(
                      "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (9, 2055, 20, DATE "
                      "'2026-07-01')"));
              }).find("Unable to copy the fees"),
              std::string::npos);
    // Removes that fee so the table matches the snapshot again.
    other->executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE ID = 9"));
    EXPECT_EQ(text(table(*other)), text(before));
}

TEST_F(FeeCopyTest, UndoTakesBackEveryColumnAndOnlyWhatTheCopyLeft)
{
    // Rebuilds the same four fees. Fee 1 is the source for product 1. Target fee 2 of product 1
    // starts on the copy date, so it is updated. Target fee 3 of product 2 runs across the date,
    // so it is ended. Target fee 4 of product 2 starts later and, with no source fee for product
    // 2, is removed. Prices such as 3.3333333333333335 and 0.30000000000000004 make everything()
    // catch any loss of bits.
    const auto seed = [&] {
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
        c.executeImmediate(QStringLiteral(
            "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, PRICE_3, ALLOW_1, RANGE_1, BAND, "
            "PRICE_MAXIMUM, PRICE_JAW, URGENT, SDR) "
            "VALUES (1, 1, 10, DATE '2026-01-01', 0.1, 12.5, 1, 4, 2, 12.34567, 1e-9, 1, 1)"));
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, "
                                          "URGENT, SDR, BAND) VALUES (2, 1, 20, DATE '2026-07-01', 3.3333333333333335, "
                                          "3, 4, 7)"));
        addFee({3, 2, Target, "2025-01-01", "2027-01-01", "0.30000000000000004"});
        addFee({4, 2, Target, "2026-09-01", "", "44"});
    };
    seed();
    const std::string before = everything(c);

    // Rewriting fee 3's price with the value it already holds is not treated as a change, so that
    // undo goes through.
    const struct
    {
        const char *name;
        const char *later;     // SQL run after the copy, or empty
        const char *refusal;   // what the undo says, empty when it is done
    } cases[] = {
        {"nothing changed since", "", ""},
        {"an updated fee edited", "UPDATE PRODUCT_PRICE SET URGENT = 0 WHERE ID = 2",
         "The fee 2 of product 1 has been changed or deleted since the copy. Nothing was undone."},
        {"an ended fee deleted", "DELETE FROM PRODUCT_PRICE WHERE ID = 3",
         "The fee 3 of product 2 has been changed or deleted since the copy. Nothing was undone."},
        {"an ended fee's amount rewritten to the same value",
         "UPDATE PRODUCT_PRICE SET PRICE = 0.30000000000000004 WHERE ID = 3", ""},
        {"a fee put where a removed one was",
         "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (9, 2, 20, DATE '2026-09-01')",
         "The fee 9 of product 2 has been added since the copy. Nothing was undone."},
        {"a later fee added", 
         "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (9, 1, 20, DATE '2027-01-01')",
         "The fee 9 of product 1 has been added since the copy. Nothing was undone."},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_EQ(everything(c), before);
        // At 110 %, fee 2 is rewritten, fee 3 is ended and fee 4 is removed, as seed() sets up.
        const fees::FeeCopyPlan plan = copy(request(Source, Target, "2026-07-01", 11000));
        ASSERT_EQ(plan.removed.size(), 1u);
        if (*testCase.later)
            c.executeImmediate(QString::fromLatin1(testCase.later));
        const std::string after = everything(c);
        EXPECT_EQ(undo(plan.batchId), testCase.refusal);
        // A refused undo must change nothing, and undoRefusal must report the same text while the
        // batch stays not undone.
        if (*testCase.refusal) {
            EXPECT_EQ(everything(c), after); // nothing was undone
            {
                fb::Transaction tr(c);
                EXPECT_EQ(fees::undoRefusal(tr, plan.batchId).toStdString(), testCase.refusal);
                EXPECT_FALSE(fees::listFeeBatches(tr, 1).front().isUndone());
            }
            seed(); // as it was, by hand
        }
        EXPECT_EQ(everything(c), before);
    }

    // Copies undone from the latest back; the earlier one waits for the later.
    const fees::FeeCopyPlan first = copy(request(Source, Target, "2026-07-01", 11000));
    const fees::FeeCopyPlan second = copy(request(Source, Target, "2026-08-01", 12000));
    EXPECT_EQ(undo(first.batchId),
              "The fee 2 of product 1 has been changed or deleted since the copy. Nothing was undone.");
    EXPECT_EQ(undo(second.batchId), "");
    // rfind with position 0 checks that the message starts with this text. What follows it is not
    // checked.
    EXPECT_EQ(undo(second.batchId).rfind("The fee copy " + std::to_string(second.batchId) + " was already undone by ANNE", 0),
              0u);
    // With the later batch undone, fee 2 is back as the first copy left it, so the first undo now
    // succeeds.
    EXPECT_EQ(undo(first.batchId), "");
    EXPECT_EQ(everything(c), before);
    // A batch id that no copy produced.
    EXPECT_EQ(undo(999999), "There is no fee copy 999999.");
}

// Another user holding a fee the undo needs: refused, nothing changed.
TEST_F(FeeCopyTest, UndoWaitsForNoOne)
{
    addFee({1, 1, Source, "2026-01-01", "", "100"});
    addFee({2, 1, Target, "2025-01-01", "", "80"});
    const fees::FeeCopyPlan plan = copy(request(Source, Target, "2026-07-01", 11000));
    const std::string after = everything(c);
    auto other = database().attach();
    fb::Transaction theirs(*other, {fb::Isolation::ReadCommitted, false});
    theirs.start();
    // Setting PRICE to itself changes no value, but it holds fee 2, which the undo must rewrite.
    other->executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = PRICE WHERE ID = 2"), &theirs);
    // The undo returns with a refusal instead of blocking on their open transaction.
    EXPECT_NE(undo(plan.batchId).find("being edited by another user"), std::string::npos);
    theirs.rollback();
    EXPECT_EQ(everything(c), after);
    // Once they roll back, the same batch can be undone.
    EXPECT_EQ(undo(plan.batchId), "");
}

} // namespace
