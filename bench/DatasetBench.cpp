// Reads 100,000 product rows three ways and prints the figures:
// the bare OO API fetch, the same rows opened through the dataset layer,
// their ratio, and the process's peak memory.
#include "BenchServer.h"
#include "Figures.h"

#include "dataset/Query.h"
#include "fbclient/ClientLibrary.h"
#include "fbclient/Statement.h"
#include "fbclient/Status.h"
#include "fbclient/Transaction.h"

#include <firebird/Interface.h>

#include <algorithm>
#include <vector>

namespace {

// Bounds the EXECUTE BLOCK loop in createProducts, so rows carry IDs 1 to 100,000 and every round
// reads that many.
constexpr int RowCount = 100000;
// The product list's statement, and the same rows unsorted: the server's
// sort of wide rows dominates the first, the client's work shows in the second.
const QString ListSql = QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM");
// With no ORDER BY, this statement takes the server sort out of the timing, so its ratio shows how
// much the dataset layer adds over the bare fetch.
const QString PlainSql = QStringLiteral("SELECT * FROM PRODUCT");

// Builds and fills the table inside the fresh database created in main; later statements assume
// every one of its rows exists.
void createProducts(fb::Connection &c)
{
    // The wide row mirrors the product list. DETAIL, the only blob column, is never set by the
    // inserts below, so it stays null in every row.
    c.executeImmediate(QStringLiteral(
        "CREATE TABLE PRODUCT (ID INTEGER NOT NULL, ITEM VARCHAR(32) CHARACTER SET UTF8, "
        "DESCRIPTION VARCHAR(256) CHARACTER SET UTF8, DETAIL BLOB SUB_TYPE TEXT SEGMENT SIZE 1, TYPE SMALLINT, "
        "CHART SMALLINT, MATERIAL SMALLINT, FORMAT SMALLINT, CATEGORY_ID SMALLINT, ACTIVE SMALLINT, TCS_ID INTEGER, "
        "UPDATE_DATE SMALLINT, QUICKCODE VARCHAR(32) CHARACTER SET UTF8, NOTES VARCHAR(2048) CHARACTER SET UTF8, "
        "SECTION SMALLINT, ALLOW_17A SMALLINT, ALLOW_17C SMALLINT, ALLOW_17O SMALLINT, PERCENTAGE DOUBLE PRECISION, "
        "EXCLUSIVE SMALLINT, APPROVAL SMALLINT, ALLOW_JAW VARCHAR(1) CHARACTER SET UTF8, "
        "ALLOW_TEETH VARCHAR(13) CHARACTER SET UTF8, LINKED INTEGER, BAND SMALLINT, CDS SMALLINT, KPI SMALLINT, "
        "GUARANTEED SMALLINT, ICD9 VARCHAR(6) CHARACTER SET UTF8, CODE VARCHAR(8) CHARACTER SET UTF8, "
        "ABBREVIATION VARCHAR(32) CHARACTER SET UTF8, LABWORK SMALLINT, LABWORK_DAYS SMALLINT, MEDICARE INTEGER, "
        "DOC_ID INTEGER, DISCRETIONARY SMALLINT, CONSTRAINT PRODUCT_PK PRIMARY KEY (ID))"));
    // One EXECUTE BLOCK writes every row in a single server call. ITEM is 'ITEM' plus the
    // zero-padded number, so row 42 gets ITEM000042; these values are distinct and sort in ID
    // order.
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= %1) DO BEGIN "
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, CHART, MATERIAL, FORMAT, CATEGORY_ID, ACTIVE, QUICKCODE, "
        "NOTES, PERCENTAGE, ALLOW_JAW, ALLOW_TEETH, CODE, ABBREVIATION, BAND) VALUES (:I, 'ITEM' || LPAD(:I, 6, '0'), "
        "'Composite filling, two surfaces, posterior tooth ' || :I, MOD(:I, 4) + 1, MOD(:I, 30), MOD(:I, 7), 1, "
        "MOD(:I, 12), 1, 'Q' || :I, 'Check shade before starting', 12.5, 'B', '1111111111111', 'C' || MOD(:I, 999), "
        "'Fill 2S', MOD(:I, 3)); I = I + 1; END END")
                            .arg(RowCount));
    // The unique index on UPPER(ITEM) builds only because the padded ITEM values made above are
    // all different.
    c.executeImmediate(QStringLiteral("CREATE UNIQUE INDEX PRODUCT_ITEM ON PRODUCT COMPUTED BY (UPPER(ITEM))"));
}

// Returns the seconds that open() takes, and passes back through the pointers the record count and
// the row store's size.
double datasetOpen(fb::Connection &c, const QString &sql, int *rows, size_t *rowBytes)
{
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    dataset::Query qr(c);
    // The dataset reads and updates through the same transaction, which is committed once it is
    // closed.
    qr.setTransaction(&tr);
    qr.setUpdateTransaction(&tr);
    // DETAIL is named as a deferred field, the same blob column that the raw fetch receives only
    // as an ID.
    qr.setDeferredFields({QStringLiteral("DETAIL")});
    qr.setSql(sql);
    // The timer starts after setup, so only open() is measured.
    const auto start = std::chrono::steady_clock::now();
    qr.open();
    const double seconds = secondsSince(start);
    *rows = qr.recordCount();
    *rowBytes = qr.rowMemory();
    qr.close();
    tr.commit();
    return seconds;
}

} // namespace

int main()
{
    fb::Connection c;
    c.setParams(benchDatabaseParams(QStringLiteral("bench-dataset")));
    c.createDatabase();
    createProducts(c);

    bench::setFigureArea("dataset");
    constexpr int Rounds = 5;
    // Each statement runs five rounds, with the raw fetch and the dataset open alternating so both
    // meet the same server state.
    for (const QString &sql : {ListSql, PlainSql}) {
        std::vector<double> raw, dataset;
        int rawRows = 0, datasetRows = 0;
        size_t rowBytes = 0;
        for (int i = 0; i < Rounds; ++i) {
            raw.push_back(rawFetch(c, sql, &rawRows));
            dataset.push_back(datasetOpen(c, sql, &datasetRows, &rowBytes));
        }
        // With five rounds the median is the third-smallest time, values[2] after sorting.
        const double rawSeconds = median(raw);
        const double datasetSeconds = median(dataset);
        std::printf("%s\n", sql.toUtf8().constData());
        std::printf("  rows                                         %d (raw) / %d (dataset)\n", rawRows, datasetRows);
        std::printf("  raw OO API fetch                             %.3f s (median of %d)\n", rawSeconds, Rounds);
        std::printf("  dataset open                                 %.3f s (median of %d)\n", datasetSeconds, Rounds);
        // An example: a dataset open of 0.30 s against a raw fetch of 0.25 s gives 1.20, which is
        // within the 1.5 ceiling and has ratio 0.80.
        bench::figureAtMost(sql == ListSql ? "open / raw fetch, sorted (product list)" : "open / raw fetch, unsorted",
                            datasetSeconds / rawSeconds, 1.5, "x", 2);
        std::printf("  row store                                    %.1f MiB\n", rowBytes / 1048576.0);
    }
    // This is the peak (VmHWM) over the whole process run, both statements included.
    bench::figureAtMost("peak memory of the process", peakMemoryMiB(), 150, "MiB");
    // The database name carries the process ID, so dropping it removes only this run's file.
    c.dropDatabase();
    return 0;
}
