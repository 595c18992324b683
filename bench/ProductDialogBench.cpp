// Opening the product item dialog on a group database with 500 materials
// and 200 screens: the time from Execute to the moment the dialog would be
// shown (it is closed at once), for a tooth product whose chart lists
// materials, a stock item and a new product. Goal: 50 ms or less per open.
#include "BenchServer.h"
#include "Figures.h"

#include "dataset/Query.h"
#include "db/Provisioning.h"
#include "fbclient/Transaction.h"
#include "masterdata/ProductItemProperties.h"
#include "platform/ModalDialogs.h"

#include <QApplication>
#include <QDialog>

#include <algorithm>
#include <vector>

namespace {

constexpr int Rounds = 100;

void fill(fb::Connection &c)
{
    // Half the materials are for crowns (the chart of the product opened).
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 500) DO BEGIN "
        "INSERT INTO PRODUCT_MATERIAL (ID, NAME, \"ACTIVE\", COLOR, TYPE1001, TYPE1005, TYPE1013, TYPE1014) "
        "VALUES (:I, 'Material ' || LPAD(:I, 3, '0'), IIF(MOD(:I, 10) = 0, 0, 1), 255, MOD(:I, 3), MOD(:I, 2), "
        "MOD(:I, 5), 0); I = I + 1; END END"));
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 200) DO BEGIN "
        "INSERT INTO TCS (ID, \"VERSION\", NAME, \"ACTIVE\") VALUES (:I, 1, 'Screen ' || LPAD(:I, 3, '0'), "
        "IIF(MOD(:I, 20) = 0, 0, 1)); I = I + 1; END END"));
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 40) DO BEGIN "
        "INSERT INTO PRODUCT_CATEGORY (ID, NAME, \"ACTIVE\") VALUES (:I, 'Category ' || :I, 1); I = I + 1; END END"));
    c.execute(QStringLiteral(
        "INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\", CHART, MATERIAL, FORMAT, CATEGORY_ID, \"ACTIVE\", "
        "TCS_ID, UPDATE_DATE, ALLOW_TEETH, CDS, BAND, GUARANTEED) VALUES (1, 'CROWN', 'Porcelain crown', 3, 1005, 1, 2, "
        "3, 1, 17, 0, '12345', 9308, 3, 1)"));
    c.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, DESCRIPTION, \"TYPE\", \"ACTIVE\", CDS, BAND) "
                             "VALUES (2, 'FLOSS', 'Dental floss', 51, 1, 0, 0)"));
}

} // namespace

int main(int argc, char **argv)
{
    useOffscreenUnlessChosen();
    QApplication app(argc, argv);

    fb::Connection c;
    c.setParams(benchDatabaseParams(QStringLiteral("bench-product-dialog")));
    c.createDatabase();
    {
        fb::Transaction tr(c);
        SchemaProvisioner(c, tr).ProvisionSchema();
    }
    fill(c);

    // The list frame's query: its own read-committed NO WAIT transaction.
    fb::Transaction tr(c, {fb::Isolation::ReadCommitted, false});
    dataset::Query qr(c);
    qr.setTransaction(&tr);
    qr.setUpdateTransaction(&tr);
    qr.setSql(QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"));
    qr.afterPost = [&tr](dataset::Query &) { tr.commitRetaining(); };
    tr.start();
    qr.open();

    // Closed the moment it would show.
    platform::setDialogRunner([](QDialog &) { return int(QDialog::Rejected); });

    const auto timeOpen = [&](const QString &item, dataset::State mode) {
        qr.locate(QStringLiteral("ITEM"), item);
        const auto start = std::chrono::steady_clock::now();
        ShowProductItemProperties(qr, mode);
        return secondsSince(start) * 1000;
    };

    bench::setFigureArea("product dialog open");
    std::printf("  %-44s %.2f ms\n", "first open (tooth, cold)", timeOpen(QStringLiteral("CROWN"), dataset::State::Edit));
    const std::pair<const char *, std::pair<const char *, dataset::State>> cases[] = {
        {"tooth product, 250 materials", {"CROWN", dataset::State::Edit}},
        {"stock item", {"FLOSS", dataset::State::Edit}},
        {"new product", {"CROWN", dataset::State::Insert}},
    };
    for (const auto &[name, open] : cases) {
        std::vector<double> times;
        for (int i = 0; i < Rounds; ++i)
            times.push_back(timeOpen(QLatin1String(open.first), open.second));
        double total = 0;
        for (double t : times)
            total += t;
        bench::figureAtMost(name, median(times), 50, "ms", 2,
                            "median; mean " + bench::formatNumber(total / Rounds, 2) + " ms of " + std::to_string(Rounds));
    }
    qr.close();
    tr.commit();
    c.dropDatabase();
    return 0;
}
