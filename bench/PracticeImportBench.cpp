// The practice import of 100,000 rows (mostly fees) end to end, against the
// same rows written the fastest way the client layer offers: emptied and
// refilled in one transaction by prepared EXECUTE BLOCK batches, the rows
// already in memory. Both run in turn on the same databases; the figure for
// committing row by row (as an import that posts each row would) is taken on
// a sample.
#include "BenchServer.h"
#include "Figures.h"

#include "db/Metadata.h"
#include "db/Provisioning.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "import/PracticeImport.h"

#include <QStringList>

#include <cstdio>
#include <vector>

namespace {

// Together with the other constants, this sets the row counts in fillPractice and the totals in
// its comment.
constexpr int Products = 5000;
constexpr int Procedures = 1000;
constexpr int ItemsPerProcedure = 3;
constexpr int Schemes = 20;
constexpr int Runs = 3;

// 100 reasons, 20 schemes, materials and categories, 5,000 products, 1,000
// procedures with 3,000 items and 90,840 fees: 100,000 rows.
void fillPractice(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
    // The fees fill whatever is left of 100,000: 100,000 - 100 - 60 - 5,000 - 4,000 = 90,840.
    const int fees = 100000 - 100 - Schemes * 3 - Products - Procedures * (1 + ItemsPerProcedure);
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER; BEGIN "
        "I = 1; WHILE (I <= 100) DO BEGIN INSERT INTO APP_RSN (ID, NAME, DURATION) VALUES (:I * 3, 'Reason ' || :I, 15); I = I + 1; END "
        "I = 1; WHILE (I <= %1) DO BEGIN "
        "INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (:I * 99, 'Scheme ' || :I, 1); "
        "INSERT INTO PRODUCT_MATERIAL (ID, NAME) VALUES (:I * 9, 'Material ' || :I); "
        "INSERT INTO PRODUCT_CATEGORY (ID, NAME) VALUES (:I * 9, 'Category ' || :I); I = I + 1; END "
        "I = 1; WHILE (I <= %2) DO BEGIN "
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, FORMAT, MATERIAL, CATEGORY_ID, \"ACTIVE\", NOTES) "
        "VALUES (:I * 3, 'P' || LPAD(:I, 6, '0'), 'Treatment ' || :I, MOD(:I, 4) + 1, 1, MOD(:I, %1) * 9 + 9, "
        "MOD(:I, %1) * 9 + 9, 1, 'Notes on treatment ' || :I); I = I + 1; END "
        "I = 1; WHILE (I <= %3) DO BEGIN "
        "INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) VALUES (:I, :I * 3, 1); "
        "INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (:I * 3, :I, :I * 3 + 3); "
        "INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (:I * 3 + 1, :I, :I * 3 + 6); "
        "INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (:I * 3 + 2, :I, :I * 3 + 9); "
        "I = I + 1; END "
        "I = 0; WHILE (I < %4) DO BEGIN "
        "INSERT INTO PRODUCT_PRICE (ID, DATESTART, PRODUCT_ID, SCHEME_ID, PRICE, PRICE_1, PRICE_2, PRICE_3, PRICE_4, "
        "PRICE_5, PRICE_6, ALLOW_1, RANGE_1, PRICE_MAXIMUM) VALUES (:I + 1, DATEADD(DAY, -(:I / %2), DATE '2026-04-01'), "
        "MOD(:I, %2) * 3 + 3, MOD(:I / %2, %1) * 99 + 99, 59.95 + MOD(:I, 300), 12.5, 25, 37.5, 50, 62.5, 75, 1, 2, 100); "
        "I = I + 1; END END")
                           .arg(Schemes)
                           .arg(Products)
                           .arg(Procedures)
                           .arg(fees));
}

struct Rows
{
    // The table name, its column names in select order, and the values laid out flat as row after
    // row of columns.size() entries.
    QString table;
    QStringList columns;
    std::vector<QVariant> values; // row after row
};

// The practice rows as they will be written, read once ahead of the runs.
std::vector<Rows> readAll(fb::Connection &practice)
{
    std::vector<Rows> all;
    // The rows are read once from the practice database, outside every timed run.
    fb::Transaction tr(practice, {fb::Isolation::Snapshot, true, true});
    tr.start();
    for (const QString &table : practiceimport::importedTables()) {
        Rows rows;
        rows.table = table;
        // ORDER BY ID fixes the row order, so every batch write produces the same rows in the same
        // order.
        fb::Statement s(practice, QStringLiteral("SELECT * FROM %1 ORDER BY ID").arg(table));
        s.open(tr);
        for (int i = 0; i < s.output().count(); ++i)
            rows.columns << s.output().column(i).name;
        while (s.fetch())
            for (int i = 0; i < s.output().count(); ++i)
                rows.values.push_back(s.value(i));
        s.close();
        all.push_back(std::move(rows));
    }
    tr.commit();
    return all;
}

// Builds one EXECUTE BLOCK that inserts count rows, with one typed parameter per row and column.
// For two rows of columns A and B the parameters are P0_0, P0_1, P1_0 and P1_1. Parameter index
// r*width+c is what bareWrite uses to bind value first*width+i.
QString batchStatement(const Rows &rows, int count)
{
    QStringList params;
    QString body;
    for (int r = 0; r < count; ++r) {
        QStringList values;
        for (int c = 0; c < rows.columns.size(); ++c) {
            params << QStringLiteral("P%1_%2 TYPE OF COLUMN %3.%4 = ?").arg(r).arg(c).arg(rows.table, QuoteIdentifier(rows.columns[c]));
            values << QStringLiteral(":P%1_%2").arg(r).arg(c);
        }
        body += QStringLiteral("INSERT INTO %1 VALUES (%2);\n").arg(rows.table, values.join(QStringLiteral(", ")));
    }
    return QStringLiteral("EXECUTE BLOCK (%1) AS BEGIN\n%2END").arg(params.join(QStringLiteral(", ")), body);
}

// The same rows, emptied and written in one transaction by prepared
// batches of 100 rows (a few for the wide product rows).
double bareWrite(fb::Connection &group, const std::vector<Rows> &all)
{
    // The timer starts before the transaction, so emptying, writing and committing are all
    // measured.
    const auto start = std::chrono::steady_clock::now();
    fb::Transaction tr(group, {fb::Isolation::Snapshot, true, false});
    tr.start();
    // The tables are emptied in reverse of the order they are filled, so a table later in the list
    // is emptied before any earlier one.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        group.executeImmediate(QStringLiteral("DELETE FROM %1").arg(it->table), &tr);
    for (const Rows &rows : all) {
        const int width = static_cast<int>(rows.columns.size());
        // A PRODUCT batch is 5 rows because its rows are wide; 5,000 products make exactly 1,000
        // batches.
        const int batch = rows.table == QLatin1String("PRODUCT") ? 5 : 100;
        const int count = static_cast<int>(rows.values.size()) / width;
        // The full-size statement is prepared once per table and reused. Only a short tail gets
        // its own statement: 90,840 fees make 908 full batches and one batch of 40.
        std::unique_ptr<fb::Statement> full;
        for (int first = 0; first < count; first += batch) {
            const int n = std::min(batch, count - first);
            std::unique_ptr<fb::Statement> own;
            fb::Statement *s;
            if (n == batch) {
                if (!full)
                    full = std::make_unique<fb::Statement>(group, batchStatement(rows, batch));
                s = full.get();
            } else {
                own = std::make_unique<fb::Statement>(group, batchStatement(rows, n));
                s = own.get();
            }
            for (int i = 0; i < n * width; ++i)
                s->setParam(i, rows.values[static_cast<size_t>(first * width + i)]);
            s->execute(tr);
        }
    }
    tr.commit();
    return secondsSince(start);
}

// Rows per second of fees inserted one statement and one commit at a time.
double rowByRow(fb::Connection &group, const Rows &fees, int sample)
{
    // Empties the fees first, because the group already holds these same rows from the last batch
    // write and the sample inserts them again.
    group.executeImmediate(QStringLiteral("DELETE FROM PRODUCT_PRICE"));
    const int width = static_cast<int>(fees.columns.size());
    QStringList marks;
    for (int c = 0; c < width; ++c)
        marks << QStringLiteral("?");
    fb::Statement insert(group, QStringLiteral("INSERT INTO PRODUCT_PRICE VALUES (%1)").arg(marks.join(QStringLiteral(", "))));
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < sample; ++r) {
        // Each row gets its own transaction and commit, and the one prepared insert is reused
        // across all of them.
        fb::Transaction tr(group);
        tr.start();
        for (int c = 0; c < width; ++c)
            insert.setParam(c, fees.values[static_cast<size_t>(r * width + c)]);
        insert.execute(tr);
        tr.commit();
    }
    return sample / secondsSince(start);
}

} // namespace

int main()
{
    fb::Connection practice, group;
    // Both databases are attached with UNICODE_FSS and are dropped at the end of main.
    createBenchDatabase(practice, QStringLiteral("import-practice"));
    createBenchDatabase(group, QStringLiteral("import-group"));
    fillPractice(practice);
    {
        fb::Transaction tr(group);
        SchemaProvisioner(group, tr).ProvisionSchema();
    }

    // The first import fills the group: every timed run replaces 100,000 rows.
    practiceimport::ImportResult result = practiceimport::importPractice(practice, group);
    // The row count comes from the first, untimed import, which filled the group.
    const qint64 rows = result.rowsCopied();
    const std::vector<Rows> all = readAll(practice);

    std::vector<double> imports, bare;
    for (int run = 0; run < Runs; ++run) {
        // The timed import then replaces these rows.
        group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")); // old versions cleaned up untimed
        const auto start = std::chrono::steady_clock::now();
        result = practiceimport::importPractice(practice, group);
        imports.push_back(secondsSince(start));
        // The same untimed cleanup runs before the batch write, after the import's replaced rows.
        group.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE"));
        bare.push_back(bareWrite(group, all));
    }
    const double importSeconds = median(imports);
    const double bareSeconds = median(bare);
    std::printf("practice import of %lld rows (%lld fees), median of %d runs\n", static_cast<long long>(rows),
                static_cast<long long>(result.tables.back().rows), Runs);
    bench::setFigureArea("practice import");
    // The floor is rows per second. 100,000 rows in 4 s gives 25,000 rows/s, with ratio 10,000 /
    // 25,000 = 0.40.
    bench::figureAtLeast("import end to end", rows / importSeconds, 10000, "rows/s", 0,
                         bench::formatNumber(importSeconds, 3) + " s");
    std::printf("  %-44s %.0f rows/s, %.3f s\n", "bare EXECUTE BLOCK batches", rows / bareSeconds, bareSeconds);
    bench::figureAtMost("import / bare EXECUTE BLOCK batches", importSeconds / bareSeconds, 1.5, "x", 2);
    // all.back(), the last table read, is the one sampled here; 500 of its rows are inserted and
    // committed one at a time.
    std::printf("  %-44s %.0f rows/s (sample of 500 fees)\n", "row by row, commit per row",
                rowByRow(group, all.back(), 500));
    bench::figureWithoutGoal("peak memory of the process", peakMemoryMiB(), "MiB");

    practice.dropDatabase();
    group.dropDatabase();
    return 0;
}
