/*
 * Exercises the data loader that fills a freshly provisioned group database from a JSON file of
 * sections, each naming a table with its rows and optionally defaults and a column list. Each test
 * gets its own TestDatabase, whose schema SetUp provisions. Each test then calls load(), which
 * parses the bytes and hands the parsed sections to dataload::loadData on the fixture's
 * connection. Results are checked with plain SQL counts and scalars over the eight master tables.
 * A faulty file must raise DataFileError naming the section, row and cause, and must leave all
 * eight tables empty.
 */
#include "TestDatabase.h"

#include "db/DataLoader.h"
#include "db/Provisioning.h"
#include "fbclient/Connection.h"

#include <QFile>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <map>
#include <string>

using testing_support::TestDatabase;

namespace {

// The tables allRows() sums. A table the loader writes but that is left out of this list, such as
// PRODUCT_SCT, is not counted by the reload and rollback checks.
const QStringList MasterTables = {QStringLiteral("SCHEME"), QStringLiteral("APP_RSN"),
                                  QStringLiteral("PRODUCT_MATERIAL"), QStringLiteral("PRODUCT_CATEGORY"),
                                  QStringLiteral("PRODUCT"), QStringLiteral("PRODUCT_PROCEDURE"),
                                  QStringLiteral("PRODUCT_PROCEDURE_ITEM"), QStringLiteral("PRODUCT_PRICE")};

// A provisioned group database, as the admin tool loads into.
class DemoData : public ::testing::Test
{
protected:
    // Provisions the schema through a Transaction scoped to this method, before each test, so
    // every test starts from empty tables with the generators and triggers the assertions rely on.
    void SetUp() override
    {
        fb::Transaction transaction(c());
        SchemaProvisioner(c(), transaction).ProvisionSchema();
    }

    // Every helper goes through this one connection, so what a load writes is what the checks
    // read.
    fb::Connection &c() { return m_db.connection(); }

    // Parses under the name test.json, which the expected error messages below contain. force is
    // passed on unchanged; in the first test it makes a repeat load insert rather than skip
    // sections whose tables already hold rows.
    std::vector<dataload::SectionResult> load(const QByteArray &json, bool force = false)
    {
        return dataload::loadData(c(), dataload::parseDataFile(json, QStringLiteral("test.json")), force);
    }

    QVariant scalar(const QString &sql) { return c().scalar(sql); }
    // The argument is appended to SELECT COUNT(*) FROM. Callers pass a table, a table with a WHERE
    // clause, a join, or a parenthesised subquery, and get its row count.
    qint64 rows(const QString &table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }
    // Total rows over MasterTables. Comparing it before and after a load shows whether anything
    // was added.
    qint64 allRows()
    {
        qint64 n = 0;
        for (const QString &table : MasterTables)
            n += rows(table);
        return n;
    }

    TestDatabase m_db{QStringLiteral("demodata")};
};

// The path comes from the build as PELLAVIN_DEMO_DATA. A failed open is only a non-fatal
// expectation, and readAll then yields no bytes, so the test goes on and fails at the section
// count instead.
QByteArray demoFile()
{
    QFile file(QStringLiteral(PELLAVIN_DEMO_DATA));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << PELLAVIN_DEMO_DATA;
    return file.readAll();
}

// Loads the demo file once and checks per-table totals, generator IDs, active flags and some spot
// values. A plain second load must skip every section, and a forced third load must fail on the
// first duplicate name.
TEST_F(DemoData, TheDemoFileLoadsEveryRowWithGeneratedIdsAndLoadingAgainAddsNothing)
{
    const QJsonDocument document = QJsonDocument::fromJson(demoFile());
    const auto results = load(demoFile());
    // There are more sections than tables because a table may appear in several sections. Results
    // come one per section, so 30 entries here.
    ASSERT_EQ(results.size(), 30u) << "the products come in sections by kind, the fees by scheme and year";
    std::map<std::string, qint64> added;
    for (const auto &section : results) {
        EXPECT_FALSE(section.skipped) << section.table.toStdString();
        // Summing by table name folds the several sections of one table into a single total before
        // comparing with expected.
        added[section.table.toStdString()] += section.added;
    }
    const std::map<std::string, qint64> expected = {
        {"SCHEME", 12},  {"APP_RSN", 25},           {"PRODUCT_MATERIAL", 21},       {"PRODUCT_CATEGORY", 20},
        {"PRODUCT", 334}, {"PRODUCT_PROCEDURE", 23}, {"PRODUCT_PROCEDURE_ITEM", 56}, {"PRODUCT_PRICE", 1803}};
    EXPECT_EQ(added, expected);
    // Lists that fill their frames, a few rows retired in each.
    const std::map<std::string, qint64> inactive = {
        {"SCHEME", 2}, {"APP_RSN", 2}, {"PRODUCT_MATERIAL", 2}, {"PRODUCT_CATEGORY", 2}, {"PRODUCT", 14}};
    for (const auto &[name, count] : expected) {
        SCOPED_TRACE(name);
        const QString table = QString::fromStdString(name);
        EXPECT_EQ(rows(table), count);
        EXPECT_EQ(rows(table + QStringLiteral(" WHERE ID < 10000")), 0)
            << "IDs from the generator, which starts at 10000 or above";
        // Only the five tables listed in inactive are checked for ACTIVE = 0 counts and for the
        // absence of NULL flags. The procedure and price tables are left out.
        if (inactive.count(name)) {
            EXPECT_EQ(rows(table + QStringLiteral(" WHERE ACTIVE = 0")), inactive.at(name)) << "the inactive icon shows";
            EXPECT_EQ(rows(table + QStringLiteral(" WHERE ACTIVE IS NULL")), 0);
        }
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COLOR FROM SCHEME WHERE NAME = 'NHS'")).toLongLong(), 0xB85E00)
        << "#005EB8 as 0x00BBGGRR";
    EXPECT_EQ(scalar(QStringLiteral("SELECT IMAGE FROM SCHEME WHERE NAME = 'NHS'")).toInt(), 140);
    // UPDATE is quoted because it is an SQL keyword used here as a column name.
    EXPECT_EQ(rows(QStringLiteral("SCHEME WHERE GUID IS NULL OR \"UPDATE\" IS NULL")), 0) << "the triggers ran";
    // LIST joins the names with '|'. The names are sorted in a derived table so the joined string
    // has a fixed order to compare against.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(NAME, '|') FROM (SELECT NAME FROM APP_RSN WHERE URGENT = 1 "
                                    "AND ACTIVE = 1 ORDER BY NAME)")).toString(),
              QStringLiteral("Emergency|Emergency - Trauma"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT DURATION FROM APP_RSN WHERE NAME = 'Root Canal - Molar'")).toInt(), 90);
    // Usage flags: set where the material is used, 0 (never null) elsewhere.
    QString flagSum;
    // Builds "TYPE1000 + TYPE1001 + ... + TYPE1020", the 21 usage-flag columns. The first term has
    // no leading plus. A NULL in any one column makes the whole sum NULL, which the count of NULL
    // sums below relies on.
    for (int i = 1000; i <= 1020; ++i)
        flagSum += QStringLiteral("%1TYPE%2").arg(i == 1000 ? QString() : QStringLiteral(" + ")).arg(i);
    // A sum of 2 over all flags, together with the next line showing TYPE1001 + TYPE1015 = 2,
    // means those are the only two flags set for that material.
    EXPECT_EQ(scalar(QStringLiteral("SELECT %1 FROM PRODUCT_MATERIAL WHERE NAME = 'Amalgam'").arg(flagSum)).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TYPE1001 + TYPE1015 FROM PRODUCT_MATERIAL WHERE NAME = 'Amalgam'")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT TYPE1014 FROM PRODUCT_MATERIAL WHERE NAME = 'Acrylic'")).toInt(), 1);
    EXPECT_EQ(rows(QStringLiteral("PRODUCT_MATERIAL WHERE (%1) IS NULL").arg(flagSum)), 0);

    // Snapshot before reloading. Without force, every section must be skipped because its table
    // already has rows (rowsBefore > 0), and the total must stay the same.
    const qint64 before = allRows();
    const auto again = load(demoFile());
    for (const auto &section : again) {
        EXPECT_TRUE(section.skipped) << section.table.toStdString();
        EXPECT_EQ(section.added, 0);
        EXPECT_GT(section.rowsBefore, 0);
    }
    EXPECT_EQ(allRows(), before);

    // Forced, the same names again: the unique index refuses, nothing is added.
    try {
        // With force the loader inserts anyway. The first row of the first section hits the unique
        // name index, so the message must name section 1, its table and the row. The unchanged
        // total afterwards shows nothing from the forced load remains.
        load(demoFile(), true);
        ADD_FAILURE() << "loaded the same names twice";
    } catch (const dataload::DataFileError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("section 1 (SCHEME), row 1 \"NHS\"")))
            << e.what();
    }
    EXPECT_EQ(allRows(), before);
}

// The catalogue holds only what the product and procedure dialogs would store.
TEST_F(DemoData, TheDemoCatalogueKeepsTheRulesOfTheProductAndProcedureDialogs)
{
    // The section results are ignored here; every check reads the database directly.
    load(demoFile());

    // A tooth product whose chart takes a material (lingual veneer counted as veneer) has an active one
    // whose usage flag for that chart is set; other products have none.
    QString flag = QStringLiteral("DECODE(IIF(P.CHART = 1300, 1013, P.CHART)");
    // Completes "DECODE(IIF(P.CHART = 1300, 1013, P.CHART), 1001, M.TYPE1001, ..., 1020,
    // M.TYPE1020)". It picks the material's flag for the product's chart, so chart 1015 reads
    // M.TYPE1015 and chart 1300 reads M.TYPE1013. A chart outside these values gives NULL.
    for (int chart = 1001; chart <= 1020; ++chart)
        flag += QStringLiteral(", %1, M.TYPE%1").arg(chart);
    flag += QLatin1Char(')');
    // Products of type 3 whose chart is in 1001..1020 or is 1300. Only these may carry a material.
    const QString takesMaterial = QStringLiteral("P.TYPE = 3 AND (P.CHART BETWEEN 1001 AND 1020 OR P.CHART = 1300)");
    const qint64 charted = rows(QStringLiteral("PRODUCT P WHERE ") + takesMaterial);
    EXPECT_GT(charted, 90);
    // The inner join keeps only products with a material. Requiring that material to be active and
    // its mapped flag to be 1 must still leave every charted product, so a missing material, an
    // inactive one or an unset flag would all lower the count.
    EXPECT_EQ(rows(QStringLiteral("PRODUCT P JOIN PRODUCT_MATERIAL M ON M.ID = P.MATERIAL WHERE %1 AND M.ACTIVE = 1 "
                                  "AND %2 = 1").arg(takesMaterial, flag)),
              charted);
    // Outside takesMaterial, MATERIAL must be NULL.
    EXPECT_EQ(rows(QStringLiteral("PRODUCT P WHERE NOT (%1) AND P.MATERIAL IS NOT NULL").arg(takesMaterial)), 0);

    // Stages belong to procedures and are numbered 1, 2, 3 ... without gaps, each with something to do.
    const qint64 procedures = rows(QStringLiteral("(SELECT DISTINCT PRODUCT_ID FROM PRODUCT_PROCEDURE)"));
    // Eight distinct products own stages.
    EXPECT_EQ(procedures, 8);
    // Within each type-4 product, MIN = 1, MAX = COUNT and distinct visits = COUNT together mean
    // the visits are exactly 1..n. For example, visits 1, 2, 4 give MAX 4 against COUNT 3.
    // Matching the total number of stage owners also means every owner has TYPE 4.
    EXPECT_EQ(rows(QStringLiteral("(SELECT S.PRODUCT_ID FROM PRODUCT_PROCEDURE S JOIN PRODUCT P ON P.ID = S.PRODUCT_ID "
                                  "AND P.TYPE = 4 GROUP BY S.PRODUCT_ID "
                                  "HAVING MIN(S.VISIT) = 1 AND MAX(S.VISIT) = COUNT(*) "
                                  "AND COUNT(DISTINCT S.VISIT) = COUNT(*))")),
              procedures);
    // Every stage must have at least one item.
    EXPECT_EQ(rows(QStringLiteral("PRODUCT_PROCEDURE S WHERE NOT EXISTS (SELECT 1 FROM PRODUCT_PROCEDURE_ITEM I "
                                  "WHERE I.PRODUCT_PROCEDURE_ID = S.ID)")),
              0);
    // A stage item is an NHS code or an active treatment other than a procedure.
    EXPECT_EQ(rows(QStringLiteral("PRODUCT_PROCEDURE_ITEM I WHERE NOT (I.PRODUCT_ID BETWEEN 1 AND 9999 OR EXISTS "
                                  "(SELECT 1 FROM PRODUCT P WHERE P.ID = I.PRODUCT_ID AND P.TYPE < 10 AND P.TYPE <> 4 "
                                  "AND P.ACTIVE = 1))")),
              0);
    // At least one item uses an ID in 1..9999, the range the previous check accepts without any
    // PRODUCT row.
    EXPECT_GT(rows(QStringLiteral("PRODUCT_PROCEDURE_ITEM WHERE PRODUCT_ID <= 9999")), 0);
}

// The fee scales and stock prices hold only what the fee and stock frames
// would store, and show both history and schemes without fees.
TEST_F(DemoData, TheDemoFeesKeepTheRulesOfTheFeeScalesAndStockPrices)
{
    load(demoFile());

    // A condition that holds for any of the amount columns, or for any band label.
    auto anyAmount = [](const QString &test) {
        // Replaces every %1 in the test with F.PRICE, then with F.PRICE_1 to F.PRICE_6, and ORs
        // the seven copies inside parentheses. QString::replace fills each occurrence with the
        // same column, which arg() would also do but with its own escaping rules.
        QStringList terms{QString(test).replace(QLatin1String("%1"), QLatin1String("F.PRICE"))};
        for (int n = 1; n <= 6; ++n)
            terms.append(QString(test).replace(QLatin1String("%1"), QStringLiteral("F.PRICE_%1").arg(n)));
        return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
    };
    // Same shape, but %1 becomes the band number, so "F.RANGE_%1 IS NULL" expands over RANGE_1 to
    // RANGE_6.
    auto anyBand = [](const QString &test) {
        QStringList terms;
        for (int n = 1; n <= 6; ++n)
            terms.append(QString(test).replace(QLatin1String("%1"), QString::number(n)));
        return QLatin1Char('(') + terms.join(QLatin1String(" OR ")) + QLatin1Char(')');
    };
    // Wraps a condition on the fee's product P, limited to treatments (TYPE < 50). For a fee whose
    // product fails the condition the EXISTS is false, so that case does not apply to it.
    const auto format = [](const char *condition) {
        return QStringLiteral("EXISTS (SELECT 1 FROM PRODUCT P WHERE P.ID = F.PRODUCT_ID AND P.TYPE < 50 AND %1)")
            .arg(QLatin1String(condition));
    };
    struct Case
    {
        const char *what;
        QString where; // a condition on PRODUCT_PRICE F that no fee may meet
    };
    // Each case is a WHERE clause on PRODUCT_PRICE F that must match no row. SCOPED_TRACE labels
    // any failure with the case text.
    const Case none[] = {
        {"two fees of a product and scheme start on the same day",
         QStringLiteral("EXISTS (SELECT 1 FROM PRODUCT_PRICE G WHERE G.PRODUCT_ID = F.PRODUCT_ID "
                        "AND G.SCHEME_ID = F.SCHEME_ID AND G.DATESTART = F.DATESTART AND G.ID <> F.ID)")},
        {"no start, or a start after the end", QStringLiteral("F.DATESTART IS NULL OR F.DATESTART > F.DATEEND")},
        {"no such product", QStringLiteral("NOT EXISTS (SELECT 1 FROM PRODUCT P WHERE P.ID = F.PRODUCT_ID)")},
        {"no such scheme, or an inactive one",
         QStringLiteral("F.SCHEME_ID <> 0 AND NOT EXISTS (SELECT 1 FROM SCHEME S WHERE S.ID = F.SCHEME_ID "
                        "AND S.ACTIVE = 1)")},
        {"a treatment without a scheme, or a stock item with one",
         QStringLiteral("(F.SCHEME_ID = 0) <> EXISTS (SELECT 1 FROM PRODUCT P WHERE P.ID = F.PRODUCT_ID "
                        "AND P.TYPE >= 50)")},
        {"a stock price not as the stock frame keeps it",
         QStringLiteral("F.SCHEME_ID = 0 AND (F.DATESTART <> DATE '2000-01-01' OR F.DATEEND IS NOT NULL "
                        "OR F.PRICE IS NULL OR F.PRICE_1 IS NOT NULL OR F.RANGE_1 IS NOT NULL)")},
        {"Each, Unit and procedures: not the one price",
         format("COALESCE(P.FORMAT, 1) IN (1, 4)") + QStringLiteral(" AND (F.PRICE IS NULL OR ")
             + anyBand(QStringLiteral("F.PRICE_%1 IS NOT NULL OR F.RANGE_%1 IS NOT NULL")) + QLatin1Char(')')},
        {"Range: no first band, a band without its label or price, or a label of more than two characters",
         format("P.FORMAT = 2")
             + QStringLiteral(" AND (F.PRICE IS NOT NULL OR F.RANGE_1 IS NULL OR ")
             + anyBand(QStringLiteral("(F.RANGE_%1 IS NULL) <> (F.PRICE_%1 IS NULL) "
                                      "OR F.RANGE_%1 NOT BETWEEN 0 AND 99"))
             + QLatin1Char(')')},
        {"Location: not the six prices",
         format("P.FORMAT = 3") + QStringLiteral(" AND (F.PRICE IS NOT NULL OR F.RANGE_1 IS NOT NULL OR ")
             + anyBand(QStringLiteral("F.PRICE_%1 IS NULL")) + QLatin1Char(')')},
        {"an amount below nothing or with more than two decimals",
         anyAmount(QStringLiteral("%1 < 0 OR ABS(%1 * 100 - ROUND(%1 * 100)) > 1e-6"))},
    };
    for (const Case &c : none) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rows(QStringLiteral("PRODUCT_PRICE F WHERE ") + c.where), 0);
    }

    // Fee scales on several active schemes, not on all of them.
    const qint64 withFees = rows(QStringLiteral("(SELECT DISTINCT SCHEME_ID FROM PRODUCT_PRICE WHERE SCHEME_ID <> 0)"));
    // At least three schemes have fees, but fewer schemes than are active, so some active scheme
    // has none.
    EXPECT_GE(withFees, 3);
    EXPECT_LT(withFees, rows(QStringLiteral("SCHEME WHERE ACTIVE = 1")));
    // On each of them most active treatments have a current fee, and many an earlier one that ended.
    const qint64 treatments = rows(QStringLiteral("PRODUCT WHERE ACTIVE = 1 AND TYPE < 50"));
    // Takes, over the schemes with fees, the smallest count of active products that have an
    // open-ended fee. It requires min × 10 > treatments × 9, that is above 90%, in integer
    // arithmetic. With 200 active treatments, even the weakest scheme needs more than 180.
    EXPECT_GT(scalar(QStringLiteral("SELECT MIN(N) FROM (SELECT COUNT(DISTINCT F.PRODUCT_ID) N FROM PRODUCT_PRICE F "
                                    "JOIN PRODUCT P ON P.ID = F.PRODUCT_ID AND P.ACTIVE = 1 "
                                    "WHERE F.SCHEME_ID <> 0 AND F.DATEEND IS NULL GROUP BY F.SCHEME_ID)"))
                      .toLongLong()
                  * 10,
              treatments * 9);
    // More than two fees per active treatment ended on that day, which shows the earlier fee
    // history.
    EXPECT_GT(rows(QStringLiteral("PRODUCT_PRICE WHERE DATEEND = DATE '2026-03-31'")), treatments * 2);
    // PRICE <> TRUNC(PRICE) finds amounts with a fractional part.
    EXPECT_GT(rows(QStringLiteral("PRODUCT_PRICE WHERE SCHEME_ID <> 0 AND PRICE <> TRUNC(PRICE)")), 0)
        << "a few amounts in pence";
    // A plan charges less than the private scale, nothing for what it covers.
    EXPECT_GT(rows(QStringLiteral("PRODUCT_PRICE F JOIN SCHEME S ON S.ID = F.SCHEME_ID AND S.NAME = 'Denplan Care' "
                                  "WHERE F.PRICE = 0 AND F.DATEEND IS NULL")),
              50);
    // No non-Private fee may exceed the Private fee for the same product and start date. Where no
    // such Private fee exists, the subquery gives NULL and the comparison is not true, so the row
    // is not counted. The same-day check above keeps the subquery to at most one row.
    EXPECT_EQ(rows(QStringLiteral(
                  "PRODUCT_PRICE F JOIN SCHEME S ON S.ID = F.SCHEME_ID AND S.NAME <> 'Private' WHERE F.PRICE > (SELECT "
                  "G.PRICE FROM PRODUCT_PRICE G JOIN SCHEME T ON T.ID = G.SCHEME_ID AND T.NAME = 'Private' WHERE "
                  "G.PRODUCT_ID = F.PRODUCT_ID AND G.DATESTART = F.DATESTART)")),
              0);
    // Most stock items have their one price.
    const qint64 stock = rows(QStringLiteral("PRODUCT WHERE ACTIVE = 1 AND TYPE >= 50"));
    // The same 90% test, here for active stock items having exactly one price without a scheme.
    EXPECT_GT(rows(QStringLiteral("PRODUCT P WHERE ACTIVE = 1 AND TYPE >= 50 AND (SELECT COUNT(*) FROM PRODUCT_PRICE F "
                                  "WHERE F.PRODUCT_ID = P.ID AND F.SCHEME_ID = 0) = 1"))
                  * 10,
              stock * 9);
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT F.PRICE FROM PRODUCT_PRICE F JOIN PRODUCT P ON P.ID = F.PRODUCT_ID "
                                           "WHERE P.ITEM = 'TB-MANUAL-SOFT'")).toDouble(),
                     3.5);
}

// Rows may point at other rows with an object keyed by table name. A string picks the row by its
// name (ITEM for PRODUCT). An object picks it by the listed columns and may itself nest
// references.
TEST_F(DemoData, ReferencesFindRowsByNameOrByColumnsIncludingRowsOfTheSameFile)
{
    // Section defaults reach every row, so both products get the category. The procedure item
    // finds stage 2 through a nested reference to its product and visit. ACTIVE accepts true as
    // well as 1.
    const auto results = load(R"({"sections": [
        {"table": "PRODUCT_CATEGORY", "rows": [{"NAME": "Endodontics", "ACTIVE": 1}]},
        {"table": "PRODUCT_MATERIAL", "rows": [{"NAME": "Gutta-percha", "ACTIVE": true}]},
        {"table": "PRODUCT", "defaults": {"ACTIVE": 1, "CATEGORY_ID": {"PRODUCT_CATEGORY": "Endodontics"}},
         "rows": [{"ITEM": "RCT", "DESCRIPTION": "Root canal, molar", "TYPE": 4, "PERCENTAGE": 12.5},
                  {"ITEM": "OBT", "TYPE": 3, "MATERIAL": {"PRODUCT_MATERIAL": "Gutta-percha"}, "NOTES": null}]},
        {"table": "PRODUCT_PROCEDURE", "rows": [{"PRODUCT_ID": {"PRODUCT": "RCT"}, "VISIT": 1},
                                                 {"PRODUCT_ID": {"PRODUCT": "RCT"}, "VISIT": 2, "INTERVAL": 7}]},
        {"table": "PRODUCT_PROCEDURE_ITEM", "rows": [
            {"PRODUCT_PROCEDURE_ID": {"PRODUCT_PROCEDURE": {"PRODUCT_ID": {"PRODUCT": "RCT"}, "VISIT": 2}},
             "PRODUCT_ID": {"PRODUCT": "OBT"}}]},
        {"table": "PRODUCT_SCT", "rows": [{"PRODUCT_ID": {"PRODUCT": "RCT"}, "SCT_ID": 1234567890123456789}]}
    ]})");
    // One result per section, the ID-less PRODUCT_SCT included.
    ASSERT_EQ(results.size(), 6u);
    EXPECT_EQ(scalar(QStringLiteral("SELECT S.SCT_ID FROM PRODUCT_SCT S JOIN PRODUCT P ON P.ID = S.PRODUCT_ID "
                                    "WHERE P.ITEM = 'RCT'")).toLongLong(), 1234567890123456789LL)
        << "a table without an ID, and a whole number beyond a double's precision";
    // 2 because the category reference in the defaults applies to both products.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT P JOIN PRODUCT_CATEGORY C ON C.ID = P.CATEGORY_ID "
                                    "WHERE C.NAME = 'Endodontics'")).toInt(), 2);
    EXPECT_EQ(scalar(QStringLiteral("SELECT M.NAME FROM PRODUCT P JOIN PRODUCT_MATERIAL M ON M.ID = P.MATERIAL "
                                    "WHERE P.ITEM = 'OBT'")).toString(), QStringLiteral("Gutta-percha"));
    // Follows item to stage to product and back to the item's product. The string shows the nested
    // reference chose visit 2, whose INTERVAL (quoted as a keyword) is 7.
    EXPECT_EQ(scalar(QStringLiteral("SELECT P.ITEM || ':' || PP.VISIT || ':' || PP.\"INTERVAL\" || ':' || I.ITEM "
                                    "FROM PRODUCT_PROCEDURE_ITEM PI "
                                    "JOIN PRODUCT_PROCEDURE PP ON PP.ID = PI.PRODUCT_PROCEDURE_ID "
                                    "JOIN PRODUCT P ON P.ID = PP.PRODUCT_ID JOIN PRODUCT I ON I.ID = PI.PRODUCT_ID"))
                  .toString(),
              QStringLiteral("RCT:2:7:OBT"));
    EXPECT_DOUBLE_EQ(scalar(QStringLiteral("SELECT PERCENTAGE FROM PRODUCT WHERE ITEM = 'RCT'")).toDouble(), 12.5);
    EXPECT_EQ(scalar(QStringLiteral("SELECT DETAIL FROM PRODUCT WHERE ITEM = 'OBT'")).toString(), QString())
        << "the table's trigger still fills what the row leaves out";
}

// Sections may list their columns and then give rows as arrays in that order, mixed with rows
// given as objects.
TEST_F(DemoData, RowsWrittenAsListsTakeTheSectionsColumnsBesideRowsWrittenAsObjects)
{
    // A list row sets every listed column, overriding defaults even with null. An object row takes
    // the defaults for what it leaves out. So Private's image is 27 over the default 26, NHS keeps
    // 26, and Plan's nulls clear both.
    load(R"({"sections": [
        {"table": "SCHEME", "defaults": {"ACTIVE": 1, "IMAGE": 26}, "columns": ["NAME", "COLOR", "IMAGE"],
         "rows": [["Private", "#F2A900", 27], {"NAME": "NHS"}, ["Plan", null, null]]},
        {"table": "PRODUCT", "rows": [{"ITEM": "EXAM", "TYPE": 1, "FORMAT": 1}, {"ITEM": "XRAY", "TYPE": 2, "FORMAT": 2}]},
        {"table": "PRODUCT_PRICE", "defaults": {"SCHEME_ID": {"SCHEME": "Private"}, "DATESTART": "2026-04-01"},
         "columns": ["PRODUCT_ID", "PRICE"],
         "rows": [[{"PRODUCT": "EXAM"}, 59.95],
                  {"PRODUCT_ID": {"PRODUCT": "XRAY"}, "RANGE_1": 1, "PRICE_1": 20, "RANGE_2": 2, "PRICE_2": 35}]},
        {"table": "PRODUCT_PRICE", "columns": ["SCHEME_ID", "PRODUCT_ID", "DATESTART", "DATEEND", "PRICE"],
         "rows": [[{"SCHEME": "Plan"}, {"PRODUCT": "EXAM"}, "2025-04-01", "2026-03-31", 0]]}
    ]})");
    // Private's 43506 is #F2A900 stored as 0x00A9F2, that is 169 × 256 + 242.
    EXPECT_EQ(scalar(QStringLiteral("SELECT LIST(NAME || ':' || COALESCE(COLOR, '-') || ':' || COALESCE(IMAGE, '-'), "
                                    "' ') FROM (SELECT * FROM SCHEME ORDER BY NAME)")).toString().toStdString(),
              "NHS:-:26 Plan:-:- Private:43506:27")
        << "a list's values take the place of the defaults, its nulls too";
    // Fees are ordered by ID, and the expected string lists them in file order. XRAY's object row
    // shows band 2 = 35. The second section names SCHEME_ID among its columns, so it needs no
    // defaults.
    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT LIST(S.NAME || ':' || P.ITEM || ':' || F.DATESTART || ':' || COALESCE(F.DATEEND, '-') || ':' || "
                  "COALESCE(CAST(F.PRICE AS NUMERIC(9, 2)), '-') || ':' || COALESCE(F.RANGE_2 || '=' || "
                  "CAST(F.PRICE_2 AS NUMERIC(9, 2)), '-'), ' ') FROM (SELECT * FROM PRODUCT_PRICE ORDER BY ID) F "
                  "JOIN SCHEME S ON S.ID = F.SCHEME_ID JOIN PRODUCT P ON P.ID = F.PRODUCT_ID")).toString().toStdString(),
              "Private:EXAM:2026-04-01:-:59.95:- Private:XRAY:2026-04-01:-:-:2=35.00 "
              "Plan:EXAM:2025-04-01:2026-03-31:0.00:-");
}

TEST_F(DemoData, AFaultyFileIsRefusedWithItsNamesAndAddsNothing)
{
    // expected holds substrings that must all appear in the one exception message.
    struct Case
    {
        const char *what;
        const char *json;
        QStringList expected; // parts of the message
    };
    // Several cases expect more than one part, so the loader reports several faults of a file in
    // one exception. For example, COLOUR is unknown in two rows but must be named once. The
    // duplicate "nhs" shows the SCHEME_NAME index ignores case. The two-row case shows a reference
    // is matched against rows inserted by earlier sections of the same file.
    const Case cases[] = {
        {"unknown table",
         R"({"sections": [{"table": "SCHEME", "rows": [{"NAME": "NHS"}]}, {"table": "SCHEMES", "rows": []}]})",
         {"test.json: section 2: unknown table \"SCHEMES\"", "APP_RSN, "}},
        {"unknown columns, each named once, all at once",
         R"({"sections": [{"table": "SCHEME", "rows": [{"NAME": "NHS", "COLOUR": 1}, {"NAME": "Private", "COLOUR": 2}]},
                          {"table": "APP_RSN", "defaults": {"DURATON": 10}, "rows": [{"NAME": "Check-up"}]}]})",
         {"section 1 (SCHEME), row 1 \"NHS\": unknown column \"COLOUR\" of table SCHEME (its columns: GUID, UPDATE, ID, "
          "NAME, IMAGE, COLOR, ACTIVE)",
          "section 2 (APP_RSN), defaults: unknown column \"DURATON\""}},
        {"an ID in the file",
         R"({"sections": [{"table": "SCHEME", "rows": [{"ID": 5, "NAME": "NHS"}]}]})",
         {"row 1 \"NHS\": \"ID\" comes from the generator SCHEME"}},
        {"a reference to a column the table lacks",
         R"({"sections": [{"table": "PRODUCT", "rows": [{"ITEM": "X", "MATERIAL": {"PRODUCT_MATERIAL": {"TITLE": "Gold"}}}]}]})",
         {"unknown column \"TITLE\" of table PRODUCT_MATERIAL"}},
        {"a colour that is not one",
         R"({"sections": [{"table": "SCHEME", "rows": [{"NAME": "NHS", "COLOR": "#05EB8"}]}]})",
         {"\"COLOR\": \"#05EB8\" is not a colour (#RRGGBB)"}},
        {"a duplicate name in the last section rolls back the first",
         R"({"sections": [{"table": "PRODUCT_CATEGORY", "rows": [{"NAME": "Sundries"}]},
                          {"table": "SCHEME", "rows": [{"NAME": "NHS"}, {"NAME": "Private"}, {"NAME": "nhs"}]}]})",
         {"test.json: section 2 (SCHEME), row 3 \"nhs\": ", "SCHEME_NAME"}},
        {"a reference to no row",
         R"({"sections": [{"table": "PRODUCT_MATERIAL", "rows": [{"NAME": "Gold"}]},
                          {"table": "PRODUCT", "rows": [{"ITEM": "C1", "MATERIAL": {"PRODUCT_MATERIAL": "Golden"}}]}]})",
         {"section 2 (PRODUCT), row 1 \"C1\": no row matches the reference {\"PRODUCT_MATERIAL\":\"Golden\"}"}},
        {"a name too long for its column",
         R"json({"sections": [{"table": "PRODUCT_CATEGORY", "rows": [{"NAME": "Preventive"}]},
                          {"table": "PRODUCT_MATERIAL", "rows": [{"NAME": "Lithium Disilicate, pressed (e.max Press)"}]}]})json",
         {"section 2 (PRODUCT_MATERIAL), row 1 \"Lithium Disilicate, pressed (e.max Press)\": ", "truncation"}},
        {"not JSON", "{\"sections\": [\n  {\"table\": \"SCHEME\" \"rows\": []}]}",
         {"test.json: not valid JSON at line 2, column"}},
        {"a row written as a list in a section without columns",
         R"({"sections": [{"table": "SCHEME", "rows": [{"NAME": "NHS"}, ["Private"]]}]})",
         {"test.json: section 1 (SCHEME), row 2: a list of values needs the section's \"columns\""}},
        {"a list of the wrong length, columns that are not names, a column named twice",
         R"({"sections": [{"table": "SCHEME", "columns": ["NAME", "IMAGE"], "rows": [["NHS", 140], ["Private"]]},
                          {"table": "APP_RSN", "columns": ["NAME", 15], "rows": [["Check-up", 15]]},
                          {"table": "PRODUCT", "columns": ["ITEM", "ITEM"], "rows": []}]})",
         {"section 1 (SCHEME), row 2: expected 2 values (NAME, IMAGE), found 1",
          "section 2 (APP_RSN): \"columns\" must be a list of column names",
          "section 3 (PRODUCT): column \"ITEM\" named twice in \"columns\""}},
        {"an unknown column among the columns",
         R"({"sections": [{"table": "SCHEME", "columns": ["NAME", "COLOUR"], "rows": [["NHS", 1]]}]})",
         {"section 1 (SCHEME), row 1 \"NHS\": unknown column \"COLOUR\" of table SCHEME"}},
        {"a reference that found one row finds two once its table has gained a row",
         R"({"sections": [{"table": "PRODUCT", "rows": [{"ITEM": "RCT", "TYPE": 4}]},
                          {"table": "PRODUCT_PROCEDURE", "rows": [{"PRODUCT_ID": {"PRODUCT": "RCT"}, "VISIT": 1}]},
                          {"table": "PRODUCT_PROCEDURE_ITEM", "rows": [{"PRODUCT_ID": 9317,
                           "PRODUCT_PROCEDURE_ID": {"PRODUCT_PROCEDURE": {"PRODUCT_ID": {"PRODUCT": "RCT"}}}}]},
                          {"table": "PRODUCT_PROCEDURE", "rows": [{"PRODUCT_ID": {"PRODUCT": "RCT"}, "VISIT": 2}]},
                          {"table": "PRODUCT_PROCEDURE_ITEM", "rows": [{"PRODUCT_ID": 9301,
                           "PRODUCT_PROCEDURE_ID": {"PRODUCT_PROCEDURE": {"PRODUCT_ID": {"PRODUCT": "RCT"}}}}]}]})",
         {"section 5 (PRODUCT_PROCEDURE_ITEM), row 1: the reference "
          "{\"PRODUCT_PROCEDURE\":{\"PRODUCT_ID\":{\"PRODUCT\":\"RCT\"}}} matches 2 rows, not one"}},
        {"a section without rows, and a misspelt key",
         R"({"sections": [{"table": "SCHEME", "row": [{"NAME": "NHS"}]}]})",
         {"section 1 (SCHEME): unknown key \"row\"", "section 1 (SCHEME): \"rows\" must be a list of objects"}},
    };
    // Each case must throw DataFileError containing every expected part. Reaching ADD_FAILURE
    // means the file loaded.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            load(c.json);
            ADD_FAILURE() << "loaded";
        } catch (const dataload::DataFileError &e) {
            const QString message = QString::fromUtf8(e.what());
            for (const QString &part : c.expected)
                EXPECT_TRUE(message.contains(part)) << "missing: " << part.toStdString() << "\nin: " << e.what();
        }
        // Checked for every case, including those failing only in a later section after earlier
        // ones inserted rows, so a fault leaves no row of the file behind.
        EXPECT_EQ(allRows(), 0);
    }
}

} // namespace
