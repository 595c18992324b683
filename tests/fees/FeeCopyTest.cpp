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

const QDate Today(2026, 6, 15);
constexpr int Source = 10;
constexpr int Target = 20;

// A fee as the tests write and expect it; id 0 in an expectation stands for
// a fee the copy created. Empty texts are NULLs.
struct FeeRow
{
    int id;
    int product;
    int scheme;
    const char *start;
    const char *end;
    const char *price;
};

QDate date(const char *text)
{
    return *text ? QDate::fromString(QString::fromLatin1(text), Qt::ISODate) : QDate();
}

testing_support::TestDatabase &database()
{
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
    fb::Connection &c = database().connection();

    void SetUp() override
    {
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
        c.executeImmediate(QStringLiteral("DELETE FROM PRODUCT"));
        // 1 and 2 are treatments, 3 a stock item, 4 a retired treatment.
        c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") "
                                          "SELECT 1, 'EXAM', 1, 1, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 2, 'FILL', 3, 3, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 3, 'BRUSH', 51, 1, 1 FROM RDB$DATABASE UNION ALL "
                                          "SELECT 4, 'OLD', 2, 2, 0 FROM RDB$DATABASE"));
    }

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
        fb::Statement s(connection, QStringLiteral("SELECT IIF(ID >= 100000, 0, ID), PRODUCT_ID, SCHEME_ID, "
                                                   "DATESTART, DATEEND, PRICE, PRICE_1 FROM PRODUCT_PRICE "
                                                   "ORDER BY SCHEME_ID, PRODUCT_ID, DATESTART"));
        s.open(tr);
        std::vector<std::vector<QVariant>> rows;
        while (s.fetch()) {
            std::vector<QVariant> row;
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
        std::sort(rows.begin(), rows.end(), [](const FeeRow &a, const FeeRow &b) {
            return std::make_tuple(a.scheme, a.product, date(a.start)) < std::make_tuple(b.scheme, b.product, date(b.start));
        });
        std::vector<std::vector<QVariant>> result;
        for (const FeeRow &r : rows) {
            const QVariant price = *r.price ? QVariant(QString::fromLatin1(r.price).toDouble()) : QVariant();
            const QDate end = date(r.end);
            result.push_back({r.id, r.product, r.scheme, date(r.start), end.isValid() ? QVariant(end) : QVariant(),
                              price, price});
        }
        return result;
    }

    static FeeCopyRequest request(int source, int target, const char *start, qint64 percent,
                                  int product = FeeCopyRequest::AllProducts)
    {
        FeeCopyRequest r;
        r.sourceSchemeId = source;
        r.targetSchemeId = target;
        r.productId = product;
        r.start = date(start);
        r.percentHundredths = percent;
        return r;
    }

    // Plans and applies in a frame-like transaction, then commits.
    fees::FeeCopyPlan copy(const FeeCopyRequest &r)
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        fees::FeeCopyPlan plan = fees::planFeeCopy(tr, r, Today);
        fees::applyFeeCopy(tr, plan);
        tr.commit();
        return plan;
    }
};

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
    const struct
    {
        const char *name;
        std::vector<FeeRow> before;
        FeeCopyRequest request;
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
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SetUp();
        for (const FeeRow &fee : testCase.before)
            addFee(fee);
        const fees::FeeCopyPlan plan = copy(testCase.request);
        EXPECT_EQ(text(table(c)), text(expected(testCase.after)));
        EXPECT_EQ((std::array<size_t, 4>{plan.ended.size(), plan.updated.size(), plan.created.size(),
                                         plan.removed.size()}),
                  testCase.counts);
        EXPECT_EQ(plan.createdInBulk, testCase.inOneStatement);
        for (const fees::WrittenFee &created : plan.created)
            EXPECT_GE(created.id, 100000);
    }
}

TEST_F(FeeCopyTest, CarriesTheOtherColumnsAndKeepsWhatAnUpdateDoesNotWrite)
{
    c.executeImmediate(QStringLiteral(
        "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, PRICE_3, ALLOW_1, RANGE_1, RANGE_2, "
        "PRICE_MAXIMUM, PRICE_SUPPLEMENT, URGENT, SDR) "
        "VALUES (1, 1, 10, DATE '2026-01-01', NULL, 12.5, 1, 4, NULL, 12.34567, NULL, 1, 1)"));
    c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, URGENT, SDR) "
                                      "VALUES (2, 1, 20, DATE '2026-07-01', 3, 4)"));
    const fees::FeeCopyPlan plan = copy(request(Source, Target, "2026-07-01", 0));
    ASSERT_EQ(plan.updated.size(), 1u);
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
    const struct
    {
        FeeCopyRequest request;
        const char *message;
    } cases[] = {
        {request(Source, Target, "2026-06-14", 10000), "The new fees can not start before today."},
        {request(Source, Target, "", 10000), "Date start is required"},
        {request(Source, Target, "2026-07-01", 100001), "Invalid percentage."},
        {request(Source, Target, "2026-07-01", -1), "Invalid percentage."},
        {request(Source, 0, "2026-07-01", 10000), "Choose the schemes to copy from and to."},
    };
    fb::Transaction tr(c);
    for (const auto &testCase : cases) {
        try {
            fees::planFeeCopy(tr, testCase.request, Today);
            ADD_FAILURE() << testCase.message;
        } catch (const FeeCopyError &e) {
            EXPECT_STREQ(e.what(), testCase.message);
        }
    }
    // The limits themselves are accepted.
    EXPECT_NO_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-06-15", 100000), Today));
    EXPECT_NO_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-06-15", 0), Today));

    addFee({1, 1, Source, "2026-01-01", "", "900000000000"});
    EXPECT_THROW(fees::planFeeCopy(tr, request(Source, Target, "2026-07-01", 100000), Today), FeeCopyError);
}

// Fees of the target that another user holds, changes made since the copy
// was planned, and a failure half way: nothing is written.
TEST_F(FeeCopyTest, AllOrNothing)
{
    for (int product = 1; product <= 2; ++product)
        for (int i = 0; i < 60; ++i) {
            const int id = product * 1000 + i;
            c.executeImmediate(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, TYPE, FORMAT, \"ACTIVE\") VALUES (%1, "
                                              "'P%1', 1, 1, 1)")
                                   .arg(id));
            addFee({id, id, Source, "2026-01-01", "", "10"});
            addFee({id + 10000, id, Target, "2025-01-01", "", "8"});
        }
    const auto before = table(c);
    auto other = database().attach();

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
        EXPECT_EQ(plan.created.empty() ? 0 : plan.created.front().id, 0);
        tr.commit(); // whatever the copy left behind would be kept now
        return message;
    };

    {   // another user edits one of the running target fees
        fb::Transaction theirs(*other, {fb::Isolation::ReadCommitted, false});
        theirs.start();
        other->executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 9 WHERE ID = 12050"), &theirs);
        EXPECT_NE(attempt([] {}).find("being edited by another user"), std::string::npos);
        theirs.rollback();
    }
    EXPECT_EQ(text(table(*other)), text(before));

    // a running target fee is ended by someone else after the plan was made
    EXPECT_NE(attempt([&] {
                  other->executeImmediate(
                      QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = DATE '2026-05-31' WHERE ID = 12059"));
              }).find("changed by another user"),
              std::string::npos);
    other->executeImmediate(QStringLiteral("UPDATE PRODUCT_PRICE SET DATEEND = NULL WHERE ID = 12059"));
    EXPECT_EQ(text(table(*other)), text(before));

    // a fee starting on D appears for a product late in the copy: its
    // insert fails after many others were written
    EXPECT_NE(attempt([&] {
                  other->executeImmediate(QStringLiteral(
                      "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (9, 2055, 20, DATE "
                      "'2026-07-01')"));
              }).find("Unable to copy the fees"),
              std::string::npos);
    other->executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE WHERE ID = 9"));
    EXPECT_EQ(text(table(*other)), text(before));
}

} // namespace
