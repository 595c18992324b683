// The Item tab over 100,000 products of realistic widths (NOTES on a tenth
// of them, DETAIL on all): the frame's Load against a bare OO API fetch of
// the same statement, the process's peak memory, the search box's cost per
// keystroke (a word of six letters typed and deleted again, filter and the
// grid's reset) on a real frame, and the blobs read by all of it.
#include "BenchServer.h"
#include "Figures.h"

#include "components/grid/DBGrid.h"
#include "db/Provisioning.h"
#include "fbclient/ClientLibrary.h"
#include "fbclient/Status.h"
#include "fbclient/Transaction.h"
#include "masterdata/ProductItem.h"

#include <QApplication>
#include <QLineEdit>
#include <QtTest/QTest>

#include <firebird/Interface.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <vector>

namespace {

constexpr int RowCount = 100000;
const QString ListSql = QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM");

// Items and descriptions as a practice writes them: a few dozen kinds of
// work in many variants, descriptions of 40 to 120 characters, notes of
// several hundred characters on every tenth product, a detail text of about
// a kilobyte on every product.
void createProducts(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS "
        "DECLARE I INTEGER = 1; DECLARE K VARCHAR(20); DECLARE W VARCHAR(40); DECLARE D VARCHAR(256); "
        "BEGIN WHILE (I <= %1) DO BEGIN "
        "K = DECODE(MOD(I, 8), 0, 'Crown', 1, 'Bridge', 2, 'Filling', 3, 'Extraction', 4, 'Veneer', 5, 'Denture', "
        "6, 'Scale', 'Root canal'); "
        "W = DECODE(MOD(I, 5), 0, 'porcelain bonded to metal', 1, 'composite resin, two surfaces', "
        "2, 'acrylic with metal clasps', 3, 'emax lithium disilicate', 'glass ionomer, temporary'); "
        "D = K || ', ' || W || ', ' || DECODE(MOD(I, 3), 0, 'upper', 1, 'lower', 'either') || ' jaw' "
        "|| DECODE(MOD(I, 4), 0, ', laboratory fee included in the price quoted to the patient', '') || ' #' || I; "
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, DETAIL, TYPE, CHART, MATERIAL, FORMAT, CATEGORY_ID, \"ACTIVE\", "
        "TCS_ID, UPDATE_DATE, QUICKCODE, NOTES, PERCENTAGE, ALLOW_JAW, ALLOW_TEETH, BAND, CDS, GUARANTEED, CODE, "
        "ABBREVIATION) VALUES (:I, :K || ' ' || LPAD(:I, 6, '0'), :D, "
        "'Clinical notes for ' || :D || '. ' || LPAD('', 900, 'Procedure detail text. '), "
        "DECODE(MOD(:I, 6), 0, 1, 1, 2, 2, 3, 3, 4, 4, 50, 52), MOD(:I, 30), MOD(:I, 7), MOD(:I, 4) + 1, MOD(:I, 12), "
        "IIF(MOD(:I, 17) = 0, 0, 1), 0, MOD(:I, 4), 'Q' || :I, "
        "IIF(MOD(:I, 10) = 0, LPAD('', 600, 'Check shade and occlusion before cementing. '), NULL), 12.5, "
        "DECODE(MOD(:I, 3), 0, 'U', 1, 'L', ''), '12345678ABCDE', MOD(:I, 3), 9399, 0, 'C' || MOD(:I, 999), "
        "LEFT(:K, 8)); "
        "I = I + 1; END END")
                            .arg(RowCount));
}

// Milliseconds of each keystroke of `word` typed into the search box and
// deleted again: what the box's change runs (filter and the grid's reset);
// with `paint`, also the grid's repaint that follows.
std::vector<double> typeAndDelete(TfrmProductItem &frame, const QString &word, bool paint, int *listedAtWord)
{
    std::vector<double> ms;
    auto timed = [&](const std::function<void()> &keystroke) {
        const auto start = std::chrono::steady_clock::now();
        keystroke();
        if (paint)
            frame.gr->repaint();
        ms.push_back(secondsSince(start) * 1000.0);
    };
    for (const QChar ch : word)
        timed([&] { QTest::keyClick(frame.dbSearch, ch.toLatin1()); });
    *listedAtWord = frame.qr->recordCount();
    for (int i = 0; i < word.size(); ++i)
        timed([&] { QTest::keyClick(frame.dbSearch, Qt::Key_Backspace); });
    return ms;
}

void printKeystrokes(const char *what, const std::vector<double> &ms)
{
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    const double worst = *std::max_element(ms.begin(), ms.end());
    bench::figureAtMost(std::string("search keystroke, ") + what, mean, 16, "ms", 1,
                        "mean; worst " + bench::formatNumber(worst, 1) + " ms");
    std::printf("  %-44s", "");
    for (double m : ms)
        std::printf(" %.1f", m);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessChosen();
    QApplication app(argc, argv);

    fb::Connection c;
    createBenchDatabase(c, QStringLiteral("bench-productlist"));
    auto start = std::chrono::steady_clock::now();
    createProducts(c);
    std::printf("%d products written in %.1f s\n", RowCount, secondsSince(start));

    bench::setFigureArea("product list");
    constexpr int Rounds = 5;
    std::vector<double> raw, load, reload;
    int rawRows = 0;
    int listed = 0;
    size_t rowBytes = 0;
    quint64 blobs = 0;
    QWidget window;
    window.resize(800, 600);
    window.show();
    for (int i = 0; i < Rounds; ++i) {
        raw.push_back(rawFetch(c, ListSql, &rawRows));
        // A new frame each round: the tab opened for the first time.
        auto *frame = TkivFrame::Create<TfrmProductItem>(&window, c);
        frame->resize(800, 600);
        frame->show();
        start = std::chrono::steady_clock::now();
        frame->Load();
        load.push_back(secondsSince(start));
        start = std::chrono::steady_clock::now();
        frame->Load();
        reload.push_back(secondsSince(start));
        listed = frame->qr->recordCount();
        rowBytes = frame->qr->rowMemory();
        blobs += frame->qr->blobReads();
        delete frame;
    }
    const double rawSeconds = median(raw);
    const double loadSeconds = median(load);
    std::printf("%s\n", ListSql.toUtf8().constData());
    std::printf("  rows                                         %d (raw) / %d (frame)\n", rawRows, listed);
    std::printf("  raw OO API fetch                             %.3f s (median of %d)\n", rawSeconds, Rounds);
    std::printf("  Item tab open (Load)                         %.3f s (median of %d)\n", loadSeconds, Rounds);
    bench::figureAtMost("Item tab open: Load / raw fetch", loadSeconds / rawSeconds, 1.5, "x", 2);
    std::printf("  Load again (refresh)                         %.3f s (median of %d)\n", median(reload), Rounds);
    std::printf("  row store                                    %.1f MiB\n", rowBytes / 1048576.0);

    auto *frame = TkivFrame::Create<TfrmProductItem>(&window, c);
    frame->resize(800, 600);
    frame->show();
    frame->Load();
    QApplication::processEvents();
    int atWord = 0;
    std::printf("search, \"bridge\" typed and deleted letter by letter\n");
    printKeystrokes("first time after Load", typeAndDelete(*frame, QStringLiteral("bridge"), false, &atWord));
    printKeystrokes("again", typeAndDelete(*frame, QStringLiteral("bridge"), false, &atWord));
    printKeystrokes("again, with the grid's repaint", typeAndDelete(*frame, QStringLiteral("bridge"), true, &atWord));
    std::printf("  %-44s %d\n", "products listed for \"bridge\"", atWord);
    frame->Load();
    printKeystrokes("after Load again", typeAndDelete(*frame, QStringLiteral("porcel"), false, &atWord));
    std::printf("  %-44s %d\n", "products listed for \"porcel\"", atWord);
    blobs += frame->qr->blobReads();
    bench::figureAtMost("blobs read by opening, searching, drawing", static_cast<double>(blobs), 0, "", 0);
    delete frame;

    bench::figureAtMost("peak memory of the process", peakMemoryMiB(), 150, "MiB");
    c.dropDatabase();
    return 0;
}
