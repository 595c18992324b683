// The Prices tab over 2,000 treatments and 20 schemes with two fees for
// every pair (80,000 fees): opening the tab, then choosing another scheme
// and another product one after the other, each choice timed from the move
// of the list's selection through the re-read of the fees, the choice of
// the price page and the repaint that follows.
#include "BenchServer.h"
#include "Figures.h"

#include "components/grid/DBGrid.h"
#include "db/Provisioning.h"
#include "fees/ProductPrice.h"

#include <QApplication>
#include <QLineEdit>
#include <QStackedWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int Products = 2000;
constexpr int Schemes = 20;
constexpr int Switches = 200;

void createData(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
        "WHILE (I <= %1) DO BEGIN "
        "INSERT INTO SCHEME (ID, NAME, \"ACTIVE\") VALUES (:I, 'Scheme ' || LPAD(:I, 2, '0'), 1); "
        "I = I + 1; END END")
                           .arg(Schemes));
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN "
        "WHILE (I <= %1) DO BEGIN "
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, TYPE, FORMAT, DISCRETIONARY, \"ACTIVE\") VALUES (:I, "
        "DECODE(MOD(:I, 5), 0, 'Crown', 1, 'Bridge', 2, 'Filling', 3, 'Veneer', 'Scale') || ' ' || LPAD(:I, 5, '0'), "
        "'Treatment number ' || :I || ', ' || DECODE(MOD(:I, 3), 0, 'upper', 1, 'lower', 'either') || ' jaw', "
        "MOD(:I, 4) + 1, MOD(:I, 4) + 1, IIF(MOD(:I, 25) = 0, 1, 0), 1); "
        "I = I + 1; END END")
                           .arg(Products));
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE S INTEGER; DECLARE P INTEGER; DECLARE N INTEGER = 1; BEGIN "
        "S = 1; WHILE (S <= %1) DO BEGIN "
        "P = 1; WHILE (P <= %2) DO BEGIN "
        "INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, DATEEND, PRICE, RANGE_1, PRICE_1, PRICE_4) "
        "VALUES (:N, :S, :P, '2022-01-01', '2023-12-31', :P + :S / 100.0, 1, 10.5, 12.25); "
        "INSERT INTO PRODUCT_PRICE (ID, SCHEME_ID, PRODUCT_ID, DATESTART, PRICE, RANGE_1, PRICE_1, PRICE_4) "
        "VALUES (:N + 1, :S, :P, '2024-01-01', :P + :S / 100.0 + 5, 1, 11.5, 13.25); "
        "N = N + 2; P = P + 1; END "
        "S = S + 1; END END")
                           .arg(Schemes)
                           .arg(Products));
}

struct Figures
{
    double median;
    double worst;
};

// Milliseconds of each of `count` moves of `query` to the row `rowOf(i)`,
// with the events they cause (the repaint among them) processed.
Figures timeSwitches(dataset::Query &query, const std::function<int(int)> &rowOf, int count)
{
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto start = std::chrono::steady_clock::now();
        query.setRecNo(rowOf(i));
        QApplication::processEvents();
        ms.push_back(secondsSince(start) * 1000.0);
    }
    return {median(ms), *std::max_element(ms.begin(), ms.end())};
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessChosen();
    QApplication app(argc, argv);

    fb::Connection c;
    createBenchDatabase(c, QStringLiteral("bench-prices"));
    auto start = std::chrono::steady_clock::now();
    createData(c);
    std::printf("%d schemes, %d products, %lld fees written in %.1f s\n", Schemes, Products,
                c.scalar(QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")).toLongLong(), secondsSince(start));

    QWidget window;
    window.resize(1000, 600);
    auto *frame = TkivFrame::Create<TfrmProductPrice>(&window, c);
    frame->resize(1000, 600);
    window.show();
    QApplication::processEvents();

    start = std::chrono::steady_clock::now();
    frame->Load();
    QApplication::processEvents();
    std::printf("  %-44s %.1f ms\n", "Prices tab open (Load)", secondsSince(start) * 1000.0);
    start = std::chrono::steady_clock::now();
    frame->Load();
    QApplication::processEvents();
    std::printf("  %-44s %.1f ms\n", "Load again (tab shown again)", secondsSince(start) * 1000.0);

    // Every scheme in turn; products spread over the whole list.
    const Figures schemes = timeSwitches(*frame->qrScheme, [](int i) { return (i + 1) % Schemes; }, Switches);
    const Figures products = timeSwitches(
        *frame->qrProductItem, [](int i) { return static_cast<int>((i * 7919L + 13) % Products); }, Switches);
    bench::setFigureArea("prices tab");
    const auto report = [](const std::string &name, const Figures &f) {
        bench::figureAtMost(name, f.median, 30, "ms", 2, "median; worst " + bench::formatNumber(f.worst, 2) + " ms");
    };
    std::printf("switches, %d each\n", Switches);
    report("scheme switch", schemes);
    report("product switch", products);
    // With a search in force every scheme change applies it again.
    frame->dbSearch->setText(QStringLiteral("crown"));
    const Figures searched = timeSwitches(*frame->qrScheme, [](int i) { return (i + 1) % Schemes; }, Switches);
    report("scheme switch, " + std::to_string(frame->qrProductItem->recordCount()) + " products searched", searched);
    std::printf("  %-44s %d, price page %d\n", "fees listed at the end", frame->qrProductPrice->recordCount(),
                frame->nbProductPrice->currentIndex());

    delete frame;
    c.dropDatabase();
    return 0;
}
