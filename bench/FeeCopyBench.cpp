// Copy List of a 50,000-fee scale onto a scheme with 50,000 running fees,
// in a table of 250,000 fees: the whole copy (reading, planning, applying)
// against one plain server-side INSERT ... SELECT of the same rows, run side
// by side on the same data, each undone again before the next run. Then the
// tools around the copy on the same data: its preview (worked out and
// shown), the undo of a committed copy against the copy's own time, and the
// scale's export to a CSV file and that file's import onto the target.
#include "BenchServer.h"
#include "Figures.h"

#include "db/Provisioning.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/FeeCopy.h"
#include "fees/FeeCopyPreview.h"
#include "fees/FeeCsv.h"

#include <QApplication>
#include <QDate>

#include <cstdio>
#include <vector>

namespace {

// Counts both the products and the fees under each of the five schemes, so the table holds 250,000
// fees.
constexpr int Products = 50000;
// Scheme IDs as seeded by createFees; every copy, insert and import below works from 1 onto 2.
constexpr int Source = 1;
constexpr int Target = 2;

// Products 1..50,000; each has a running fee under schemes 1 to 5 (scheme 1
// is the source, 2 the target, 3 to 5 other scales of the group).
void createFees(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
    // Fee IDs are I * 10 + S with S at most 5, so they never collide. Product 7 under scheme 2
    // gets ID 72, and the highest ID is 500,005.
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; DECLARE S INTEGER; BEGIN "
        "WHILE (I <= %1) DO BEGIN "
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, FORMAT, \"ACTIVE\") "
        "VALUES (:I, 'P' || LPAD(:I, 6, '0'), 'Treatment ' || :I, MOD(:I, 4) + 1, MOD(:I, 4) + 1, 1); "
        "S = 1; WHILE (S <= 5) DO BEGIN "
        "INSERT INTO PRODUCT_PRICE (ID, DATESTART, PRODUCT_ID, SCHEME_ID, PRICE, PRICE_1, PRICE_2, PRICE_3, "
        "PRICE_4, PRICE_5, PRICE_6, ALLOW_1, RANGE_1, PRICE_MAXIMUM) "
        "VALUES (:I * 10 + :S, DATE '2025-04-01', :I, :S, 59.95 + MOD(:I, 300), 12.5, 25, 37.5, 50, 62.5, 75, 1, 2, "
        "100); S = S + 1; END "
        "I = I + 1; END END")
                           .arg(Products));
    // Sets the generator to 500,010, above every seeded ID, so GEN_ID in insertSelect hands out
    // IDs that are not already taken.
    c.executeImmediate(QStringLiteral("SET GENERATOR PRODUCT_PRICE TO %1").arg(Products * 10 + 10));
}

// A rolled-back run leaves its row versions behind; the next statement to
// read the table would clean them up on its time. Clean them up now.
void settle(fb::Connection &c)
{
    // The count reads every row of PRODUCT_PRICE and its result is thrown away. Each timed run
    // calls this before starting its transaction, so the cleanup falls outside the timing.
    c.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE"));
}

// The baseline: the server copies the source's 50,000 rows onto the target in one statement, with
// each price raised by 1.1 and DATEEND null.
double insertSelect(fb::Connection &c, const QDate &start)
{
    settle(c);
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    fb::Statement s(c, QStringLiteral(
                           "INSERT INTO PRODUCT_PRICE (ID, DATESTART, DATEEND, PRODUCT_ID, SCHEME_ID, PRICE, ALLOW_1, "
                           "RANGE_1, PRICE_1, ALLOW_2, RANGE_2, PRICE_2, ALLOW_3, RANGE_3, PRICE_3, ALLOW_4, RANGE_4, "
                           "PRICE_4, ALLOW_5, RANGE_5, PRICE_5, ALLOW_6, RANGE_6, PRICE_6, PRICE_MAXIMUM, PRICE_JAW, "
                           "PRICE_SEXTANT, PRICE_SUPPLEMENT) "
                           "SELECT GEN_ID(PRODUCT_PRICE, 1), :D, NULL, PRODUCT_ID, :T, PRICE * 1.1, ALLOW_1, RANGE_1, "
                           "PRICE_1 * 1.1, ALLOW_2, RANGE_2, PRICE_2 * 1.1, ALLOW_3, RANGE_3, PRICE_3 * 1.1, ALLOW_4, "
                           "RANGE_4, PRICE_4 * 1.1, ALLOW_5, RANGE_5, PRICE_5 * 1.1, ALLOW_6, RANGE_6, PRICE_6 * 1.1, "
                           "PRICE_MAXIMUM, PRICE_JAW, PRICE_SEXTANT, PRICE_SUPPLEMENT "
                           "FROM PRODUCT_PRICE WHERE SCHEME_ID = :S"));
    // D is the start date (tomorrow in main), T the target and S the source scheme.
    s.setParams({{QStringLiteral("D"), start}, {QStringLiteral("T"), Target}, {QStringLiteral("S"), Source}});
    // Only execute() is timed; preparing the statement is left out.
    const auto begin = std::chrono::steady_clock::now();
    s.execute(tr);
    const double seconds = secondsSince(begin);
    // Rolling back leaves all 250,000 fees as they were, so the next run, and copy() after it,
    // start from the same data.
    tr.rollback();
    return seconds;
}

struct CopyTimes
{
    // Seconds for planning and applying, the counts of ended and created fees from the plan, and
    // whether the plan created them in bulk; main reports the counts of the last run.
    double plan = 0, apply = 0;
    size_t ended = 0, created = 0;
    bool inBulk = false;
};

CopyTimes copy(fb::Connection &c, const QDate &start)
{
    settle(c);
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    fees::FeeCopyRequest request;
    request.sourceSchemeId = Source;
    request.targetSchemeId = Target;
    request.start = start;
    request.percentHundredths = 11000;
    CopyTimes t;
    auto begin = std::chrono::steady_clock::now();
    // Today's date is passed separately from the request's start, which is tomorrow.
    fees::FeeCopyPlan plan = fees::planFeeCopy(tr, request, QDate::currentDate());
    t.plan = secondsSince(begin);
    begin = std::chrono::steady_clock::now();
    fees::applyFeeCopy(tr, plan);
    t.apply = secondsSince(begin);
    // Counts are read from the plan after applying, then the rollback undoes the apply.
    t.ended = plan.ended.size();
    t.created = plan.created.size();
    t.inBulk = plan.createdInBulk;
    tr.rollback();
    return t;
}

// Builds the same request that copy() fills in field by field, for the preview, the committed copy
// and the undo.
fees::FeeCopyRequest copyRequest(const QDate &start)
{
    fees::FeeCopyRequest request;
    request.sourceSchemeId = Source;
    request.targetSchemeId = Target;
    request.start = start;
    request.percentHundredths = 11000;
    return request;
}

struct PreviewTimes
{
    // Seconds to work out the plan, to derive its preview lines, and to build and show the window.
    double plan = 0, lines = 0, show = 0;
};

// The preview of the copy: the plan and its lines worked out, then the
// window built and shown with its first paint done.
PreviewTimes preview(fb::Connection &c, const QDate &start)
{
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    PreviewTimes t;
    auto begin = std::chrono::steady_clock::now();
    const fees::FeeCopyPlan plan = fees::planFeeCopy(tr, copyRequest(start), QDate::currentDate());
    t.plan = secondsSince(begin);
    // The item map is read outside every timer but is needed by both the lines and the window.
    const std::map<int, QString> items = PreviewItems(tr);
    begin = std::chrono::steady_clock::now();
    const std::vector<fees::PreviewLine> lines = fees::previewLines(plan, items);
    t.lines = secondsSince(begin);
    begin = std::chrono::steady_clock::now();
    {
        TfrmFeeCopyPreview window(plan, items, QStringLiteral("Preview"));
        window.show();
        // Runs the pending events so the show and the first paint finish before the time is taken.
        QApplication::processEvents();
        t.show = secondsSince(begin);
    }
    tr.rollback();
    return t;
}

// A copy committed, then its undo committed: the data is as it was again.
std::pair<double, double> copyAndUndo(fb::Connection &c, const QDate &start)
{
    settle(c);
    // The plan is kept outside the first block because the undo needs its batchId after the copy's
    // transaction has ended.
    fees::FeeCopyPlan plan;
    double copySeconds = 0, undoSeconds = 0;
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        const auto begin = std::chrono::steady_clock::now();
        plan = fees::planFeeCopy(tr, copyRequest(start), QDate::currentDate());
        fees::applyFeeCopy(tr, plan);
        // Unlike copy(), this copy commits, and the commit falls inside copySeconds, so planning,
        // applying and committing are timed together.
        tr.commit();
        copySeconds = secondsSince(begin);
    }
    // Cleans up the versions the copy left behind before the undo is timed.
    settle(c);
    {
        fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
        tr.start();
        const auto begin = std::chrono::steady_clock::now();
        // Undoes the whole committed copy by its batch ID; after the commit the data is back as it
        // was, so every run starts the same.
        fees::undoFeeCopy(tr, plan.batchId, QStringLiteral("bench"));
        tr.commit();
        undoSeconds = secondsSince(begin);
    }
    return {copySeconds, undoSeconds};
}

double exportScale(fb::Connection &c, QByteArray &file)
{
    fb::Transaction tr(c, {fb::Isolation::Snapshot, true, true});
    tr.start();
    const auto begin = std::chrono::steady_clock::now();
    // Each run overwrites file, and the bytes from the last export are the ones main hands to the
    // import.
    file = fees::exportFeeScale(c, tr, Source);
    const double seconds = secondsSince(begin);
    tr.commit();
    return seconds;
}

// The exported file laid onto the target: read, planned and applied, then
// rolled back.
double importScale(fb::Connection &c, const QByteArray &file, const QDate &start, size_t &created)
{
    settle(c);
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    tr.start();
    fees::FeeCopyRequest request;
    // No source scheme is set; the rows come from the CSV bytes, and sourceFile only names them.
    request.targetSchemeId = Target;
    request.start = start;
    request.sourceFile = QStringLiteral("scale.csv");
    const auto begin = std::chrono::steady_clock::now();
    fees::FeeImport import = fees::planFeeImport(tr, file, request, QDate::currentDate());
    // Any planning error throws with the first message; main does not catch it, so an import that
    // fails to plan ends the process.
    if (!import.errors.empty())
        throw std::runtime_error(import.errors.front().message.toStdString());
    fees::applyFeeCopy(tr, import.plan);
    // Timing covers parsing, planning and applying, and stops before the rollback.
    const double seconds = secondsSince(begin);
    created = import.plan.created.size();
    tr.rollback();
    return seconds;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, because that is when Qt chooses the platform; a
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    fb::Connection c(fb::ClientLibrary::load());
    c.setParams(benchDatabaseParams(QStringLiteral("feecopy")));
    c.createDatabase();
    createFees(c);
    // Every copy and import starts tomorrow, with the date passed to the planners.
    const QDate start = QDate::currentDate().addDays(1);
    bench::setFigureArea("fee copy");

    std::vector<double> plain, whole, plans, applies;
    CopyTimes last;
    // Seven runs, each alternating the plain insert and the copy on the same data; last keeps the
    // final run's counts for the lines printed below.
    for (int run = 0; run < 7; ++run) {
        plain.push_back(insertSelect(c, start));
        last = copy(c, start);
        plans.push_back(last.plan);
        applies.push_back(last.apply);
        // The whole copy is planning plus applying, without a commit, so it lines up with the
        // insert, which is also rolled back.
        whole.push_back(last.plan + last.apply);
    }
    // These counts come from the constants rather than from a query.
    std::printf("fees in the table: %d; source fees: %d; running target fees: %d\n", Products * 5, Products, Products);
    std::printf("copy: %zu fees ended, %zu created (%s)\n", last.ended, last.created,
                last.inBulk ? "in one statement" : "fee by fee");
    std::printf("plain INSERT ... SELECT of the same rows: median %.0f ms\n", median(plain) * 1000);
    std::printf("copy list: median %.0f ms = working out the plan %.0f ms + applying it %.0f ms\n",
                median(whole) * 1000, median(plans) * 1000, median(applies) * 1000);
    // An example: a whole copy of 600 ms against a 400 ms insert gives 1.50, within the 2x ceiling
    // (ratio 0.75).
    bench::figureAtMost("whole copy / INSERT ... SELECT", median(whole) / median(plain), 2, "x", 2);
    bench::figureAtMost("applying the plan / INSERT ... SELECT", median(applies) / median(plain), 2, "x", 2);

    std::vector<double> previewPlans, previewLines, previewShows;
    for (int run = 0; run < 5; ++run) {
        const PreviewTimes t = preview(c, start);
        // The "worked out" figure adds the lines' time to the plan's; the lines alone go into the
        // note.
        previewPlans.push_back(t.plan + t.lines);
        previewLines.push_back(t.lines);
        previewShows.push_back(t.show);
    }
    bench::figureAtMost("preview worked out", median(previewPlans) * 1000, 1000, "ms", 0,
                        "of which its lines " + bench::formatNumber(median(previewLines) * 1000, 0) + " ms");
    bench::figureAtMost("preview shown", median(previewShows) * 1000, 100, "ms", 0);

    std::vector<double> committedCopies, undos;
    // Three runs, each committing a copy and then its undo.
    for (int run = 0; run < 3; ++run) {
        const auto [copySeconds, undoSeconds] = copyAndUndo(c, start);
        committedCopies.push_back(copySeconds);
        undos.push_back(undoSeconds);
    }
    std::printf("undo of a committed copy: median %.0f ms against the copy's %.0f ms\n", median(undos) * 1000,
                median(committedCopies) * 1000);
    bench::figureAtMost("undo / the committed copy", median(undos) / median(committedCopies), 2, "x", 2);

    QByteArray file;
    std::vector<double> exports, imports;
    for (int run = 0; run < 5; ++run)
        exports.push_back(exportScale(c, file));
    size_t imported = 0;
    for (int run = 0; run < 3; ++run)
        imports.push_back(importScale(c, file, start, imported));
    // Reports the count of newline characters minus one as the number of exported fees.
    std::printf("CSV export of %lld fees (%lld bytes), CSV import of the same onto the target (%zu created)\n",
                static_cast<long long>(file.count('\n') - 1), static_cast<long long>(file.size()), imported);
    bench::figureAtMost("CSV export", median(exports) * 1000, 1000, "ms", 0, "median");
    // Both medians leave out a commit, since importScale and copy() both roll back.
    bench::figureAtMost("CSV import / the whole copy", median(imports) / median(whole), 2, "x", 2,
                        "import median " + bench::formatNumber(median(imports) * 1000, 0) + " ms");
    c.dropDatabase();
    return 0;
}
