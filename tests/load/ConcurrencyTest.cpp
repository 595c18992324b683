// Several users of one group database at once, each a process of its own
// (pellavin-load): what they committed is there once, what they were
// refused they were told, and nothing is left locked or numbered twice.

#include "LoadSupport.h"
#include "TestDatabase.h"

#include "db/Provisioning.h"
#include "fbclient/Transaction.h"
#include "screens/ScreenImport.h"

#include <QDate>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

using load_test::allLines;
using load_test::column;
using load_test::DriverRun;
using load_test::everyRowFree;
using load_test::generatorAboveIds;
using load_test::rows;
using load_test::runAll;
using load_test::scalar;
using testing_support::TestDatabase;

namespace {

// Every driver ended of itself and well, each line an answer.
void expectCleanRuns(const std::vector<DriverRun> &runs)
{
    // Each run must not have crashed and must exit 0, and each output line must start with "ok "
    // or "refused: "; any other line fails and is printed.
    for (const DriverRun &run : runs) {
        EXPECT_FALSE(run.crashed) << run.errors.toStdString();
        EXPECT_EQ(run.exitCode, 0) << run.lines.join(u'\n').toStdString() << run.errors.toStdString();
        for (const QString &line : run.lines)
            EXPECT_TRUE(line.startsWith(QStringLiteral("ok ")) || line.startsWith(QStringLiteral("refused: ")))
                << line.toStdString();
    }
}

// Parameterised by the number of users, 2 or 10 as instantiated at the end. Each test starts from
// a freshly provisioned load database.
class ManyUsers : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        fb::Transaction tr(db.connection());
        SchemaProvisioner(db.connection(), tr).ProvisionSchema();
    }

    int users() const { return GetParam(); }
    fb::Connection &c() { return db.connection(); }
    // Every driver's arguments start with the database path.
    QStringList driver(const QStringList &arguments) const { return QStringList{db.path()} + arguments; }

    TestDatabase db{QStringLiteral("load")};
};

// Each edit adds one to a counter under the row lock, from the row as last
// committed: a lost or doubled update shows in the count.
TEST_P(ManyUsers, EditsOfTheSameAndOfDifferentRowsAreEachCountedOnce)
{
    const int shared = 200001;
    // Row 200001 is edited by everyone, and rows 200002 upward belong to one user each; all start
    // with DURATION 0.
    c().executeImmediate(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, DURATION, ACTIVE) VALUES (200001, 'Shared', 0, 1)"));
    for (int i = 1; i <= users(); ++i)
        c().executeImmediate(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, DURATION, ACTIVE) VALUES (%1, 'Own %2', 0, 1)")
                                 .arg(shared + i)
                                 .arg(i));

    std::vector<QStringList> arguments;
    // Two drivers per user, pushed in pairs: first the editor of the shared row, which passes
    // --hold 3, then the editor of the user's own row. Each edits 12 times.
    for (int i = 1; i <= users(); ++i) {
        arguments.push_back(driver({QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("--hold"),
                                    QStringLiteral("3"), QStringLiteral("edit"), QStringLiteral("APP_RSN"),
                                    QString::number(shared), QStringLiteral("DURATION")}));
        arguments.push_back(driver({QStringLiteral("--repeat"), QStringLiteral("12"), QStringLiteral("edit"),
                                    QStringLiteral("APP_RSN"), QString::number(shared + i), QStringLiteral("DURATION")}));
    }
    const std::vector<DriverRun> runs = runAll(arguments);
    expectCleanRuns(runs);

    int sharedDone = 0;
    // Steps by two on the assumption that runAll returns runs in argument order, shared then own
    // for each user.
    for (size_t r = 0; r < runs.size(); r += 2) {
        const DriverRun &onShared = runs[r];
        const DriverRun &onOwn = runs[r + 1];
        sharedDone += int(onShared.linesStartingWith(QStringLiteral("ok edit")).size());
        for (const QString &refused : onShared.linesStartingWith(QStringLiteral("refused: ")))
            EXPECT_EQ(refused, QStringLiteral("refused: Unable to edit, record in use"));
        // Nobody else edits a user's own row: every edit goes through.
        EXPECT_EQ(onOwn.linesStartingWith(QStringLiteral("ok edit")).size(), 12);
        // The own row of user r/2 + 1; r = 0 gives 200002.
        const int own = shared + 1 + int(r / 2);
        // Twelve edits counted up from 0 give 12.
        EXPECT_EQ(scalar(c(), QStringLiteral("SELECT DURATION FROM APP_RSN WHERE ID = %1").arg(own)).toInt(), 12);
    }
    EXPECT_GT(sharedDone, 0);
    // The shared counter must equal the number of ok edits: refused edits added nothing, and none
    // was lost or doubled.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT DURATION FROM APP_RSN WHERE ID = %1").arg(shared)).toInt(), sharedDone);
    // No APP_RSN row is left locked.
    EXPECT_TRUE(everyRowFree(c(), QStringLiteral("APP_RSN")));
}

// Users add schemes at once, some under the same names in another letter
// case: one of each name is stored, the others are told it exists.
TEST_P(ManyUsers, NewRowsWithTheSameNamesAreStoredOnce)
{
    const int names = 8;
    std::vector<QStringList> arguments;
    // Every user adds the same 8 names, odd-numbered users in upper case, then one name no other
    // user has.
    for (int i = 0; i < users(); ++i) {
        QStringList args{QStringLiteral("add"), QStringLiteral("SCHEME")};
        for (int k = 0; k < names; ++k) {
            const QString name = QStringLiteral("Plan %1").arg(k);
            args << (i % 2 ? name.toUpper() : name);
        }
        args << QStringLiteral("Only user %1").arg(i); // a name nobody else uses
        arguments.push_back(driver(args));
    }
    const std::vector<DriverRun> runs = runAll(arguments);
    expectCleanRuns(runs);

    // An ok line carries the new ID and the name as stored.
    static const QRegularExpression okLine(QStringLiteral(R"(^ok add SCHEME (\d+) (.+)$)"));
    std::map<QString, int> storedByName; // upper-case name -> times stored
    QSet<qint64> ids;
    for (const QString &line : allLines(runs)) {
        if (line.startsWith(QStringLiteral("refused: "))) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("refused: You already have a record named: Plan "))
                        || line.startsWith(QStringLiteral("refused: You already have a record named: PLAN ")))
                << line.toStdString();
            continue;
        }
        const auto match = okLine.match(line);
        ASSERT_TRUE(match.hasMatch()) << line.toStdString();
        const qint64 id = match.captured(1).toLongLong();
        EXPECT_FALSE(ids.contains(id)) << "ID handed out twice: " << id;
        ids.insert(id);
        // Counted by upper-case name, so "Plan 3" and "PLAN 3" are one name.
        ++storedByName[match.captured(2).toUpper()];
        EXPECT_EQ(column(c(), QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = %1").arg(id)),
                  QStringList{match.captured(2)});
    }
    // 8 shared names plus one per user: 10 names for 2 users, 18 for 10.
    EXPECT_EQ(storedByName.size(), size_t(names + users()));
    for (const auto &[name, times] : storedByName)
        EXPECT_EQ(times, 1) << name.toStdString();
    // One output line per name added, ok or refused: 2 users give 18 lines.
    EXPECT_EQ(allLines(runs).size(), users() * (names + 1));
    // The number of schemes with a positive ID equals the number of distinct IDs reported as
    // stored.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM SCHEME WHERE ID > 0")).toInt(), ids.size());
    // No two stored scheme names differ only in letter case.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(DISTINCT UPPER(NAME)) FROM SCHEME")).toInt(),
              scalar(c(), QStringLiteral("SELECT COUNT(*) FROM SCHEME")).toInt());
    EXPECT_TRUE(generatorAboveIds(c(), QStringLiteral("SCHEME")));
    EXPECT_TRUE(everyRowFree(c(), QStringLiteral("SCHEME")));
}

// Users copy a fee scale onto the same scheme at once, each with a
// percentage of their own: the scale left is one whole copy (never a mix),
// and each copy that was reported is recorded once.
TEST_P(ManyUsers, FeeCopiesOntoTheSameSchemeLeaveOneWholeCopy)
{
    const int products = 30;
    c().executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE) VALUES (501, 'From', 1)"));
    c().executeImmediate(QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE) VALUES (502, 'Onto', 1)"));
    // 30 products, each with fee p*100 on scheme 501 and fee 1 on scheme 502, both from
    // 2020-01-01. The 502 fees take IDs 1001 to 1030.
    for (int p = 1; p <= products; ++p) {
        c().executeImmediate(
            QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, \"TYPE\", ACTIVE) VALUES (%1, 'P%1', 3, 1)").arg(p));
        c().executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                            "VALUES (%1, %2, 501, '2020-01-01', %3)")
                                 .arg(p)
                                 .arg(p)
                                 .arg(p * 100));
        c().executeImmediate(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                                            "VALUES (%1, %2, 502, '2020-01-01', 1)")
                                 .arg(1000 + p)
                                 .arg(p));
    }
    // Copies start tomorrow, so a copy ends the old 502 fees on today's date.
    const QDate start = QDate::currentDate().addDays(1);
    std::vector<QStringList> arguments;
    // User i copies twice, passing 10000 + 100*i. The ratio check below reads this as 100 + i
    // percent, e.g. 10100 for user 1 means fees at 101% of scheme 501.
    for (int i = 1; i <= users(); ++i)
        arguments.push_back(driver({QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("copy-fees"),
                                    QStringLiteral("501"), QStringLiteral("502"), start.toString(Qt::ISODate),
                                    QString::number(10000 + 100 * i)}));
    const std::vector<DriverRun> runs = runAll(arguments);
    expectCleanRuns(runs);

    QSet<int> okPercents;
    QSet<QString> batches;
    for (size_t r = 0; r < runs.size(); ++r) {
        for (const QString &line : runs[r].lines) {
            if (line.startsWith(QStringLiteral("refused: "))) {
                EXPECT_GT(line.size(), 12) << "a refusal without its reason";
                continue;
            }
            // Run r belongs to user r + 1, whose copy leaves fees at 100 + r + 1 percent.
            okPercents.insert(100 + int(r) + 1);
            // The third word of an ok line is its batch, and no two reported copies may share one.
            const QString batch = line.section(u' ', 2, 2);
            EXPECT_FALSE(batches.contains(batch)) << batch.toStdString();
            batches.insert(batch);
        }
    }
    // One FEE_BATCH row per reported copy.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM FEE_BATCH")).toInt(), batches.size());
    EXPECT_TRUE(everyRowFree(c(), QStringLiteral("PRODUCT_PRICE")));
    EXPECT_TRUE(generatorAboveIds(c(), QStringLiteral("PRODUCT_PRICE")));
    EXPECT_TRUE(generatorAboveIds(c(), QStringLiteral("FEE_BATCH")));
    // When every copy was refused, all 30 fees on 502 are still open-ended.
    if (okPercents.isEmpty()) {
        // Copies that met each other's changes may all be refused: then
        // the scale is as it was.
        EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = 502 "
                                             "AND DATEEND IS NULL")).toInt(),
                  products);
        return;
    }

    // Each product: its old fee ended the day before, one fee from the start.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = 502")).toInt(),
              2 * products);
    // The 30 original fees now end today, the day before start.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE WHERE SCHEME_ID = 502 "
                                         "AND DATESTART = '2020-01-01' AND DATEEND = '%1'")
                              .arg(start.addDays(-1).toString(Qt::ISODate)))
                  .toInt(),
              products);
    // The fees open from start, as whole percentages of the 501 fee. A single distinct value means
    // one copy's fees, with no mix, and it must be the percentage of a user that was told its copy
    // succeeded.
    const QStringList ratios =
        column(c(), QStringLiteral("SELECT DISTINCT CAST(T.PRICE * 100 / S.PRICE AS INTEGER) FROM PRODUCT_PRICE T "
                                   "JOIN PRODUCT_PRICE S ON S.PRODUCT_ID = T.PRODUCT_ID AND S.SCHEME_ID = 501 "
                                   "WHERE T.SCHEME_ID = 502 AND T.DATESTART = '%1' AND T.DATEEND IS NULL")
                          .arg(start.toString(Qt::ISODate)));
    ASSERT_EQ(ratios.size(), 1) << ratios.join(u',').toStdString();
    EXPECT_TRUE(okPercents.contains(ratios.front().toInt())) << ratios.front().toStdString();
}

// A screen with a field and two controls, as an import file gives it.
const QByteArray ScreenFile =
    "<tcs><name>Consent</name><version>3</version>"
    "<fields><field><id>1</id><type>2</type><name>Shade</name><items>A%0D%0AB%0D%0A</items></field></fields>"
    "<items>"
    "<item><field>1</field><type>3</type><order>0</order><caption>Shade</caption></item>"
    "<item><field>0</field><type>10</type><order>1</order><caption>Note</caption></item>"
    "</items></tcs>";

// Users save the same screen at once, each adding a label: one at a time
// gets the screen, each save is a version of its own, and every label saved
// is on the screen once.
TEST_P(ManyUsers, SavesOfTheSameScreenEachMakeOneVersion)
{
    // Imports the screen once, at version 3 with two items, to get its ID.
    const int id = screens::importScreen(c(), screens::parseImportFile(ScreenFile)).id;
    std::vector<QStringList> arguments;
    // Each user saves 4 times with --hold 5, each save adding the label "User i".
    for (int i = 1; i <= users(); ++i)
        arguments.push_back(driver({QStringLiteral("--repeat"), QStringLiteral("4"), QStringLiteral("--hold"),
                                    QStringLiteral("5"), QStringLiteral("save-screen"), QString::number(id),
                                    QStringLiteral("User %1").arg(i)}));
    const std::vector<DriverRun> runs = runAll(arguments);
    expectCleanRuns(runs);

    // The captions expected at the end: the two imported ones plus every label reported saved.
    QStringList saved{QStringLiteral("Note"), QStringLiteral("Shade")};
    QSet<int> versions;
    for (const QString &line : allLines(runs)) {
        if (line.startsWith(QStringLiteral("refused: "))) {
            EXPECT_EQ(line, QStringLiteral("refused: Unable to edit, record in use"));
            continue;
        }
        // ok save-screen ID VERSION CAPTION
        const int version = line.section(u' ', 3, 3).toInt();
        // The version is the fourth word of an ok line, and the caption is everything from the
        // fifth word on.
        EXPECT_FALSE(versions.contains(version)) << "two saves made version " << version;
        versions.insert(version);
        saved << line.section(u' ', 4);
    }
    ASSERT_GT(versions.size(), 0);
    const int last = scalar(c(), QStringLiteral("SELECT \"VERSION\" FROM TCS WHERE ID = %1").arg(id)).toInt();
    // Each reported save advanced the version by one from the imported 3; for example, three saves
    // leave version 6.
    EXPECT_EQ(last, 3 + versions.size());
    saved.sort();
    // Every caption, old and new, is on the screen exactly once.
    QStringList captions = column(c(), QStringLiteral("SELECT CAPTION FROM TCS_ITEM WHERE TCS_ID = %1").arg(id));
    captions.sort();
    EXPECT_EQ(captions, saved);
    // All items carry the screen's latest version.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM WHERE TCS_ID = %1 AND \"VERSION\" <> %2")
                              .arg(id)
                              .arg(last))
                  .toInt(),
              0);
    EXPECT_TRUE(everyRowFree(c(), QStringLiteral("TCS")));
    EXPECT_TRUE(generatorAboveIds(c(), QStringLiteral("TCS_ITEM")));
}

// Users import the same file at once: each import is stored whole under a
// name of its own (Consent, Consent_1, ...) or refused with the name it met.
TEST_P(ManyUsers, ImportsOfScreensWithTheSameNameGetNamesOfTheirOwn)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("consent.xml"));
    {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(ScreenFile);
    }
    std::vector<QStringList> arguments;
    for (int i = 1; i <= users(); ++i)
        arguments.push_back(
            driver({QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("import-screen"), file}));
    const std::vector<DriverRun> runs = runAll(arguments);
    expectCleanRuns(runs);

    QSet<QString> names;
    QSet<int> ids;
    for (const QString &line : allLines(runs)) {
        if (line.startsWith(QStringLiteral("refused: "))) {
            EXPECT_TRUE(line.startsWith(QStringLiteral("refused: You already have a record named: Consent")))
                << line.toStdString();
            continue;
        }
        // ok import-screen ID NAME
        const int id = line.section(u' ', 2, 2).toInt();
        // The ID is the third word and the name is the rest. Names are compared in upper case, as
        // the database check does.
        const QString name = line.section(u' ', 3);
        EXPECT_FALSE(names.contains(name.toUpper())) << name.toStdString();
        EXPECT_FALSE(ids.contains(id));
        names.insert(name.toUpper());
        ids.insert(id);
        // Each stored import is whole: its name, two items and one field.
        EXPECT_EQ(column(c(), QStringLiteral("SELECT NAME FROM TCS WHERE ID = %1").arg(id)), QStringList{name});
        EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM WHERE TCS_ID = %1").arg(id)).toInt(), 2);
        EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM TCS_FIELD WHERE TCS_ID = %1").arg(id)).toInt(), 1);
    }
    ASSERT_GT(ids.size(), 0);
    // Each screen whose name starts with Consent, in any case, was reported by exactly one ok
    // line.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(*) FROM TCS WHERE UPPER(NAME) STARTING WITH 'CONSENT'")).toInt(),
              ids.size());
    // No two stored screen names differ only in letter case.
    EXPECT_EQ(scalar(c(), QStringLiteral("SELECT COUNT(DISTINCT UPPER(NAME)) FROM TCS")).toInt(),
              scalar(c(), QStringLiteral("SELECT COUNT(*) FROM TCS")).toInt());
    // Each generator of the three screen tables stands at or above its highest ID.
    for (const char *table : {"TCS", "TCS_FIELD", "TCS_ITEM"})
        EXPECT_TRUE(generatorAboveIds(c(), QLatin1String(table))) << table;
    EXPECT_TRUE(everyRowFree(c(), QStringLiteral("TCS")));
}

// The suite runs with 2 and then 10 users, and each instance is named by its user count.
INSTANTIATE_TEST_SUITE_P(Users, ManyUsers, ::testing::Values(2, 10),
                         [](const ::testing::TestParamInfo<int> &info) { return std::to_string(info.param); });

} // namespace
