/*
 * Exercises the fees CSV layer end to end: the RFC 4180 reader and writer, the fee-file reader
 * that turns records into dated fee lines with fixed-point Money amounts, the export of a scheme's
 * fees from a test database, and the import that plans fees onto another scheme. The import tests
 * share a fixture that provisions the schema and seeds CROWN, EXAM and LAB with three prices under
 * scheme 5. Planning runs in its own committed transaction, and applyFeeCopy and undoFeeCopy then
 * act on the returned plan and its batch id. Faults are checked as (line, message) pairs, so every
 * bad row is reported and not just the first.
 */
#include "TestDatabase.h"

#include "db/Provisioning.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCsv.h"

#include <gtest/gtest.h>

using namespace fees;

namespace {

// Returns a std::string so that a failed comparison prints the text in the gtest message.
std::string str(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(Csv, ReadsAndWritesRfc4180)
{
    // Each case gives the raw text, the fields expected for each record and the line on which each
    // record starts.
    const struct
    {
        const char *text;
        std::vector<std::vector<const char *>> records;
        std::vector<int> lines;
    } cases[] = {
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, {1, 2}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}, {1, 2}}, // LF, and no break at the end
        {"\"x, y\",\"say \"\"hi\"\"\"\r\n", {{"x, y", "say \"hi\""}}, {1}},
        {"\"two\nlines\",z\r\nnext,\r\n", {{"two\nlines", "z"}, {"next", ""}}, {1, 3}},
        {",,\r\n", {{"", "", ""}}, {1}},
    };
    for (const auto &c : cases) {
        const csv::Parsed parsed = csv::parse(QString::fromUtf8(c.text));
        EXPECT_TRUE(parsed.error.isEmpty()) << c.text;
        ASSERT_EQ(parsed.records.size(), c.records.size()) << c.text;
        for (size_t r = 0; r < c.records.size(); ++r) {
            QStringList expected;
            for (const char *f : c.records[r])
                expected << QString::fromUtf8(f);
            EXPECT_EQ(parsed.records[r].fields, expected) << c.text;
            // The line is where the record begins, counted from 1, not where it ends.
            EXPECT_EQ(parsed.records[r].line, c.lines[r]) << c.text;
            // Written again, it reads back the same.
            EXPECT_EQ(csv::parse(csv::formatRecord(expected)).records.front().fields, expected) << c.text;
        }
    }
    // Only fields holding a comma or a quote are quoted, an inner quote is doubled, and the record
    // ends with CRLF.
    EXPECT_EQ(str(csv::formatRecord({QStringLiteral("a"), QStringLiteral("b,c"), QStringLiteral("d\"e")})),
              "a,\"b,c\",\"d\"\"e\"\r\n");
    EXPECT_EQ(str(csv::parse(QStringLiteral("a,b\r\n\"open,c\r\nd")).error), "Line 2: a quoted field is not closed.");
}

TEST(FeeCsv, ABadFileListsEveryFaultWithItsLine)
{
    // The header comes from feeCsvHeader, so the test follows its column list; the good rows carry
    // fifteen cells: item, description, start, end and eleven amounts.
    const QByteArray header = feeCsvHeader().join(QLatin1Char(',')).toUtf8() + "\r\n";
    const QByteArray file = header
        + "CROWN,\"Crown, PFM\",2026-04-01,,612.5,,,,,,,,,,\r\n"   // line 2: good
        + "EXAM,Exam,2026-13-01,,27.50,,,,,,,,,,\r\n"               // line 3: bad start
        + ",No item,2026-04-01,,1,,,,,,,,,,\r\n"                    // line 4: no item
        + "SCALE,Scale,2026-04-01,2025-01-01,1.23456,,,,,,,,,,\r\n" // line 5: end before start, 5 decimals
        + "SHORT,too few\r\n";                                      // line 6
    // readFeeCsv goes on past a bad row, collecting every fault with its line while still
    // returning the good rows.
    const FeeFile read = readFeeCsv(file);
    std::vector<int> lines;
    for (const FeeFileError &e : read.errors)
        lines.push_back(e.line);
    EXPECT_EQ(lines, (std::vector<int>{3, 4, 5, 5, 6}));
    ASSERT_FALSE(read.lines.empty());
    EXPECT_EQ(str(read.lines[0].description), "Crown, PFM");
    // Amounts are held in ten-thousandths, so 612.5 becomes 6125000 units.
    EXPECT_EQ(read.lines[0].amounts[0], Money{6125000});
    // An empty amount cell reads as no value rather than zero.
    EXPECT_FALSE(read.lines[0].amounts[1].has_value());

    EXPECT_EQ(readFeeCsv("Item,Price\r\n").errors.front().line, 1);
    // A leading minus is accepted, and one ten-thousandth is a single unit.
    EXPECT_EQ(parseAmount(QStringLiteral("-0.0001")), Money{-1});
    // Beyond Money's range, however many digits: none wraps round to another amount.
    for (const char *bad : {"1,5", "1.", ".5", "1e3", "+1", "1 000", "", "999999999999999", "-999999999999999.9999",
                            "900719925474.0993"})
        EXPECT_FALSE(parseAmount(QString::fromLatin1(bad))) << bad;
    // The largest accepted amount is exactly Money::MaxUnits, here 9007199254740992 units; the
    // string one unit higher is refused above.
    EXPECT_EQ(parseAmount(QStringLiteral("900719925474.0992")), Money{Money::MaxUnits});
}

TEST(FeeCsv, ExportedFeesReadBackExactly)
{
    testing_support::TestDatabase db(QStringLiteral("feecsv"));
    fb::Connection &c = db.connection();
    {
        fb::Transaction tr(c);
        // The schema is provisioned in a transaction scoped to this block, before any rows go in.
        SchemaProvisioner(c, tr).ProvisionSchema();
    }
    // The description holds both a comma and quotes, so the export has to quote it and double the
    // quotes for the read-back to match.
    c.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\", \"ACTIVE\") VALUES "
                             "(1, 'CROWN', 'Crown, \"PFM\"', 1, 1)"));
    c.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\", \"ACTIVE\") VALUES "
                             "(2, 'EXAM', 'Examination', 1, 1)"));
    // Scheme 5 gets two CROWN fees, one closed on 2026-03-31 and one open-ended from 2026-04-01;
    // EXAM is priced only under scheme 6 and so is left out of the export.
    c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, PRICE, "
                             "PRICE_1, PRICE_SUPPLEMENT) VALUES (1, 1, 5, '2025-04-01', '2026-03-31', 59.95, 0.0001, NULL)"));
    c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, PRICE_1) "
                             "VALUES (2, 1, 5, '2026-04-01', 1234567.8901, 64.4462)"));
    c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                             "VALUES (3, 2, 6, '2026-04-01', 27.5)"));

    // One snapshot transaction serves both exports, so they see the same rows.
    fb::Transaction tr(c, {fb::Isolation::Snapshot, true, true});
    tr.start();
    const FeeFile all = readFeeCsv(exportFeeScale(c, tr, 5));
    EXPECT_TRUE(all.errors.empty());
    // Both CROWN fees of scheme 5 come back, with the closed fee at index 0.
    ASSERT_EQ(all.lines.size(), 2u);
    EXPECT_EQ(str(all.lines[0].description), "Crown, \"PFM\"");
    EXPECT_EQ(all.lines[0].end, QDate(2026, 3, 31));
    // 59.95 reads back as 599500 units and 0.0001 as 1, so no digit is lost on the way through the
    // text.
    EXPECT_EQ(all.lines[0].amounts[0], Money{599500});
    EXPECT_EQ(all.lines[0].amounts[1], Money{1});
    // An amount left NULL in the database comes back without a value.
    EXPECT_FALSE(all.lines[0].amounts[10].has_value());
    // 1234567.8901 keeps all four decimals: 12345678901 units.
    EXPECT_EQ(all.lines[1].amounts[0], Money{12345678901});
    // An open-ended fee has an empty end date, which reads back as an invalid QDate.
    EXPECT_FALSE(all.lines[1].end.isValid());

    // Given a date, only the fees in force that day are exported: on 2026-06-01 the fee that ended
    // on 2026-03-31 drops out.
    const FeeFile current = readFeeCsv(exportFeeScale(c, tr, 5, QDate(2026, 6, 1)));
    ASSERT_EQ(current.lines.size(), 1u);
    EXPECT_EQ(current.lines[0].start, QDate(2026, 4, 1));
    tr.commit();
}

namespace {

// Products for the import: CROWN and EXAM charged by scheme, LAB (type 60)
// not.
class FeeImportTest : public ::testing::Test
{
protected:
    // Runs before each test: the schema, three products and three scheme-5 prices, the first
    // closed on 2026-03-31 with a PRICE_JAW amount and the second open from 2026-04-01 with a
    // supplement.
    void SetUp() override
    {
        fb::Transaction tr(c);
        SchemaProvisioner(c, tr).ProvisionSchema();
        const char *products[] = {"(1, 'CROWN', 'Crown', 1)", "(2, 'EXAM', 'Examination', 1)",
                                  "(3, 'LAB', 'Laboratory', 60)"};
        for (const char *values : products)
            c.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\") VALUES ") + QLatin1String(values));
        c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, DATEEND, PRICE, "
                                 "PRICE_1, PRICE_JAW) VALUES (1, 1, 5, '2025-04-01', '2026-03-31', 59.95, 0.0001, 3)"));
        c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE, PRICE_1, "
                                 "PRICE_SUPPLEMENT) VALUES (2, 1, 5, '2026-04-01', 1234567.8901, 64.4462, 12.3457)"));
        c.execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                 "VALUES (3, 2, 5, '2026-04-01', 27.5)"));
    }

    // Plans an import of the file onto the given scheme from the given start, in a committed
    // transaction of its own, and returns the plan for the test to inspect or apply.
    FeeImport plan(const QByteArray &file, int scheme, const QDate &start)
    {
        FeeCopyRequest request;
        request.targetSchemeId = scheme;
        request.start = start;
        request.sourceFile = QStringLiteral("scale.csv");
        fb::Transaction tr(c);
        tr.start();
        // Today is fixed at 2026-01-01, so the results do not depend on the clock.
        FeeImport import = planFeeImport(tr, file, request, QDate(2026, 1, 1));
        tr.commit();
        return import;
    }

    // Lists a scheme's fees as pipe-joined rows of seven columns, in product and start order, so
    // whole tables can be compared.
    QStringList fees(int scheme)
    {
        QStringList rows;
        fb::Statement q(c, QStringLiteral("SELECT PRODUCT_ID, DATESTART, DATEEND, PRICE, PRICE_1, PRICE_JAW, "
                                          "PRICE_SUPPLEMENT FROM PRODUCT_PRICE WHERE SCHEME_ID = :S "
                                          "ORDER BY PRODUCT_ID, DATESTART"));
        q.setParam(QStringLiteral("S"), scheme);
        fb::Transaction tr(c);
        tr.start();
        q.open(tr);
        while (q.fetch()) {
            QStringList row;
            // Doubles are printed with 17 significant digits, so two amounts compare equal only
            // when their bits match.
            for (int i = 0; i < 7; ++i)
                row << (q.value(i).typeId() == QMetaType::Double ? QString::number(q.value(i).toDouble(), 'g', 17)
                                                                 : q.value(i).toString());
            rows << row.join(QLatin1Char('|'));
        }
        q.close();
        tr.commit();
        return rows;
    }

    // Declared before c, which is bound to its connection; members are built in declaration order,
    // so this order is required.
    testing_support::TestDatabase db{QStringLiteral("feeimport")};
    fb::Connection &c = db.connection();
};

} // namespace

TEST_F(FeeImportTest, AnExportedScaleImportsOntoAnEmptySchemeWithTheSameAmountsAndUndoes)
{
    QByteArray file;
    {
        fb::Transaction tr(c, {fb::Isolation::Snapshot, true, true});
        tr.start();
        // Exporting scheme 5 as of 2026-04-01 takes the two fees in force that day: CROWN's open
        // fee and EXAM's fee.
        file = exportFeeScale(c, tr, 5, QDate(2026, 4, 1));
        tr.commit();
    }
    FeeImport import = plan(file, 7, QDate(2026, 4, 1));
    ASSERT_TRUE(import.errors.empty());
    ASSERT_EQ(import.plan.created.size(), 2u);
    // Scheme 7 has no fees yet, so there is nothing running to end.
    EXPECT_TRUE(import.plan.ended.empty());
    {
        fb::Transaction tr(c);
        tr.start();
        applyFeeCopy(tr, import.plan);
        tr.commit();
    }
    // Same amounts as the source to the last bit; the file holds no ALLOW
    // or RANGE, and empty amount cells are written as 0.
    QStringList expected = fees(5).filter(QStringLiteral("|2026-04-01|"));
    ASSERT_EQ(expected.size(), 2);
    for (QString &row : expected) {
        QStringList cells = row.split(QLatin1Char('|'));
        // Cells 4 to 6 are PRICE_1, PRICE_JAW and PRICE_SUPPLEMENT in the SELECT order; PRICE at
        // cell 3 is set in both source rows.
        for (int i = 4; i < cells.size(); ++i)
            if (cells[i].isEmpty())
                cells[i] = QStringLiteral("0");
        row = cells.join(QLatin1Char('|'));
    }
    EXPECT_EQ(fees(7), expected);
    // The batch records the file name and, having no source scheme, a NULL SOURCE_SCHEME_ID that
    // shows as 0.
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT SOURCE_FILE || ':' || COALESCE(SOURCE_SCHEME_ID, 0) FROM FEE_BATCH "
                                      "WHERE ID = :B"),
                       {{QStringLiteral("B"), import.plan.batchId}})
                  .toString(),
              QStringLiteral("scale.csv:0"));
    const std::vector<FeeBatch> batches = [&] {
        fb::Transaction tr(c);
        tr.start();
        auto b = listFeeBatches(tr);
        tr.commit();
        return b;
    }();
    ASSERT_EQ(batches.size(), 1u);
    // The single batch is listed as an import.
    EXPECT_TRUE(batches.front().request.isImport());

    // Imported again from a later day: the running fees end, the new ones start.
    FeeImport again = plan(file, 7, QDate(2026, 9, 1));
    // The fees applied from 2026-04-01 are still running on 2026-09-01, so both are ended and
    // replaced; this plan is only inspected and never applied, so the undo below finds just the
    // first batch.
    ASSERT_TRUE(again.errors.empty());
    EXPECT_EQ(again.plan.ended.size(), 2u);
    EXPECT_EQ(again.plan.created.size(), 2u);

    {
        fb::Transaction tr(c);
        tr.start();
        // An empty refusal means the batch may be undone.
        EXPECT_EQ(str(undoRefusal(tr, import.plan.batchId)), "");
        undoFeeCopy(tr, import.plan.batchId, QStringLiteral("tester"));
        tr.commit();
    }
    // Undoing removes every fee the batch created, which leaves scheme 7 empty again.
    EXPECT_TRUE(fees(7).isEmpty());
}

TEST_F(FeeImportTest, EveryFaultOfTheFileIsListedByLineAndNothingIsPlanned)
{
    const QByteArray header = feeCsvHeader().join(QLatin1Char(',')).toUtf8() + "\r\n";
    const QByteArray file = header
        + "CROWN,Crown,2026-04-01,,612.5,,,,,,,,,,\r\n"  // 2: good
        + "NOPE,Unknown,2026-04-01,,1,,,,,,,,,,\r\n"     // 3: no such item
        + "LAB,Laboratory,2026-04-01,,1,,,,,,,,,,\r\n"   // 4: not charged by scheme
        + "exam,Exam,2026-06-01,,1,,,,,,,,,,\r\n"       // 5: good (items match in any case)
        + "EXAM,Exam,2026-04-01,,x,,,,,,,,,,\r\n"        // 6: bad amount
        + "CROWN,\"Crown\nagain\",2026-04-01,,2,,,,,,,,,,\r\n" // 7-8: same start as line 2
        + "EXAM,Exam,2026-05-01,,3,,,,,,,,,,\r\n";       // 9: good
    const FeeImport import = plan(file, 7, QDate(2026, 4, 1));
    std::vector<std::pair<int, std::string>> faults;
    for (const FeeFileError &e : import.errors)
        faults.emplace_back(e.line, str(e.message));
    EXPECT_EQ(faults, (std::vector<std::pair<int, std::string>>{
                          {3, "No product has the item \"NOPE\"."},
                          {4, "The product \"LAB\" is not charged by scheme."},
                          {6, "PRICE \"x\" is not an amount (digits, \".\" and at most four decimals)."},
                          {7, "\"CROWN\" has a fee starting on 2026-04-01 on line 2 already."}}));
    // Any fault empties the plan, and no batch id is handed out.
    EXPECT_TRUE(import.plan.isEmpty());
    EXPECT_EQ(import.plan.batchId, 0);
}
