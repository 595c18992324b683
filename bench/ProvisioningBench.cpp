// Provisioning at logon: the time and statements of bringing an up-to-date
// group database "up to date" (what every logon pays), the bare reads of the
// facts it needs, their ratio, and the time to provision an empty database.
#include "BenchServer.h"
#include "Figures.h"

#include "db/Provisioning.h"
#include "fbclient/Transaction.h"

#include <algorithm>
#include <vector>

int main()
{
    fb::Connection c;
    createBenchDatabase(c, QStringLiteral("bench-provisioning"));
    fb::Transaction tr(c);

    bench::setFigureArea("provisioning");
    auto start = std::chrono::steady_clock::now();
    {
        SchemaProvisioner provisioner(c, tr);
        provisioner.ProvisionSchema();
        const double seconds = secondsSince(start);
        bench::figureWithoutGoal("empty database", seconds, "s", 3,
                                 QStringLiteral("%1 statements, %2 changes")
                                     .arg(provisioner.statementCount())
                                     .arg(provisioner.changes().size())
                                     .toStdString());
    }

    // Some rows, as a group's database has them (IDs above the start values).
    c.executeImmediate(QStringLiteral(
        "EXECUTE BLOCK AS DECLARE I INTEGER = 1; BEGIN WHILE (I <= 5000) DO BEGIN "
        "INSERT INTO PRODUCT (ID, ITEM) VALUES (100000 + :I, 'ITEM' || :I); "
        "INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (100000 + :I, 100000 + :I, 1, CURRENT_DATE); "
        "I = I + 1; END END"));
    c.execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (10001, 'Denplan')"));

    constexpr int Rounds = 21;
    std::vector<double> provisioning, bare;
    int statements = 0;
    for (int i = 0; i < Rounds; ++i) {
        start = std::chrono::steady_clock::now();
        SchemaProvisioner provisioner(c, tr);
        provisioner.ProvisionSchema();
        provisioning.push_back(secondsSince(start));
        statements = provisioner.statementCount();
        if (!provisioner.changes().isEmpty())
            std::printf("unexpected change: %s\n", provisioner.changes().join(QStringLiteral(", ")).toUtf8().constData());

        start = std::chrono::steady_clock::now();
        SchemaProvisioner::readFactsOnly(c, tr);
        bare.push_back(secondsSince(start));
    }
    const double p = median(provisioning);
    const double b = median(bare);
    bench::figureWithoutGoal("up-to-date database (every logon)", p * 1000, "ms", 2,
                             QStringLiteral("median of %1, %2 statements").arg(Rounds).arg(statements).toStdString());
    std::printf("  %-44s %.2f ms (median of %d)\n", "bare reads of its facts", b * 1000, Rounds);
    bench::figureAtMost("up-to-date / bare reads of its facts", p / b, 2, "x", 2);
    c.dropDatabase();
    return 0;
}
