/*
 * Tests practiceimport::importPractice, which replaces master data tables of a group database with
 * a practice database's rows, renumbering IDs, following references through ID maps and setting
 * generators. It also tests the two front ends over it: the ImportPracticeDatabase window action
 * and the pellavin-admin import-practice command. Each fixture provisions two fresh databases with
 * one schema, gives the group rows of its own, and gives the practice rows that either keep their
 * IDs or get renumbered. contents() turns the eight tables and their generators into one text, so
 * "nothing changed" after a failed, refused or dry-run import is checked by comparing that text
 * before and after.
 */
#include "RecordingMessages.h"
#include "TestDatabase.h"

#include "db/Cypher.h"
#include "db/Provisioning.h"
#include "db/Settings.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "import/Import.h"
#include "import/PracticeImport.h"

#include <QApplication>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using practiceimport::IdMap;
using practiceimport::ImportError;
using testing_support::TestDatabase;
using testing_support::TestServer;

namespace {

// The identifier ImportWindowTest grants practice access under; FailuresAreWarnedAndChangeNothing
// writes it back into the practice's DATABASE table after first replacing it.
const QString PracticeId = QStringLiteral("{8F3A2C1D-0B4E-4F6A-9C7D-1E2F3A4B5C6D}");

// Creates the full schema on a fresh database through SchemaProvisioner, within the one
// transaction handed to it.
void provision(fb::Connection &c)
{
    fb::Transaction tr(c);
    SchemaProvisioner(c, tr).ProvisionSchema();
}

// Runs the statements one after another, in list order.
void run(fb::Connection &c, const QStringList &statements)
{
    for (const QString &sql : statements)
        c.executeImmediate(sql);
}

// The rows of the eight tables (the columns that matter) and their
// generators, as one text: equal texts, equal master data.
QString contents(fb::Connection &c)
{
    // Each query names the columns the import is expected to carry. ORDER BY ID keeps the text
    // independent of storage order.
    const QStringList selects = {
        QStringLiteral("SELECT ID, NAME FROM APP_RSN ORDER BY ID"),
        QStringLiteral("SELECT ID, NAME FROM SCHEME ORDER BY ID"),
        QStringLiteral("SELECT ID, NAME FROM PRODUCT_MATERIAL ORDER BY ID"),
        QStringLiteral("SELECT ID, NAME FROM PRODUCT_CATEGORY ORDER BY ID"),
        QStringLiteral("SELECT ID, ITEM, MATERIAL, CATEGORY_ID, TCS_ID, DETAIL FROM PRODUCT ORDER BY ID"),
        QStringLiteral("SELECT ID, PRODUCT_ID, VISIT FROM PRODUCT_PROCEDURE ORDER BY ID"),
        QStringLiteral("SELECT ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID FROM PRODUCT_PROCEDURE_ITEM ORDER BY ID"),
        QStringLiteral("SELECT ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE FROM PRODUCT_PRICE ORDER BY ID"),
    };
    QStringList lines;
    // All the reads share this one transaction, which is committed at the end.
    fb::Transaction tr(c);
    tr.start();
    for (const QString &sql : selects) {
        fb::Statement s(c, sql);
        s.open(tr);
        // The fourth word from the end of each query is its table name. For example, "SELECT ID,
        // NAME FROM APP_RSN ORDER BY ID" starts its block with "APP_RSN:".
        lines << sql.section(QLatin1Char(' '), -4, -4) + QLatin1Char(':');
        while (s.fetch()) {
            QStringList values;
            for (int i = 0; i < s.output().count(); ++i)
                values << (s.value(i).isNull() ? QStringLiteral("-") : s.value(i).toString());
            lines << values.join(QLatin1Char('|'));
        }
        s.close();
    }
    // Each imported table has a generator of the same name. GEN_ID with a step of 0 reads it
    // without moving it.
    for (const QString &table : practiceimport::importedTables())
        lines << table + QStringLiteral(" gen ")
                     + c.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(table), {}, &tr).toString();
    tr.commit();
    return lines.join(QLatin1Char('\n'));
}

// The generator's current value, read without advancing it.
qint64 generator(fb::Connection &c, const QString &name)
{
    return c.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(name)).toLongLong();
}

// The first column of every row, joined with commas and with NULL as "-", so a result set compares
// as one short text.
QString column(fb::Connection &c, const QString &sql)
{
    fb::Transaction tr(c);
    tr.start();
    fb::Statement s(c, sql);
    s.open(tr);
    QStringList values;
    while (s.fetch())
        values << (s.value(0).isNull() ? QStringLiteral("-") : s.value(0).toString());
    s.close();
    tr.commit();
    return values.join(QLatin1Char(','));
}

// A group with master data of its own and a practice whose rows sit on both
// sides of every renumbering threshold.
class PracticeImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        provision(group.connection());
        provision(practice.connection());
        // The group's own rows sit in the renumbered ranges, and its PRODUCT_PRICE generator
        // stands at 100070, so the import has to replace these rows and set the generators back.
        run(group.connection(),
            {QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (100050, 'Group reason')"),
             QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (10050, 'Group scheme')"),
             QStringLiteral("INSERT INTO PRODUCT (ID, ITEM) VALUES (100050, 'GROUP')"),
             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, PRICE) VALUES (100070, 100050, 10050, 1)"),
             QStringLiteral("SET GENERATOR PRODUCT_PRICE TO 100070")});
        // Each table gets one row that keeps its ID and one that gets renumbered (APP_RSN 5 and
        // 150, SCHEME 999 and 1000, and so on). Products, procedures and items refer across both
        // kinds, and fee 3 names scheme 55, which has no row.
        run(practice.connection(),
            {QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (150, 'Long')"),
             QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (5, 'Check-up')"),
             QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (999, 'NHS')"),
             QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (1000, 'Private')"),
             QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME) VALUES (1, 'Amalgam')"),
             QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME) VALUES (100, 'Gold')"),
             QStringLiteral("INSERT INTO PRODUCT_CATEGORY (ID, NAME) VALUES (2, 'Fillings')"),
             QStringLiteral("INSERT INTO PRODUCT_CATEGORY (ID, NAME) VALUES (200, 'Crowns')"),
             QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, MATERIAL, CATEGORY_ID, TCS_ID, DETAIL) "
                            "VALUES (10, 'F1', 100, 2, -1, 'Filling, one surface')"),
             QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, MATERIAL, CATEGORY_ID) VALUES (10000, 'CR', 1, 200)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) VALUES (3, 10000, 1)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE (ID, PRODUCT_ID, VISIT) VALUES (4, 10, 2)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (12000, 3, 10)"),
             QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM (ID, PRODUCT_PROCEDURE_ID, PRODUCT_ID) VALUES (7, 4, 10000)"),
             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                            "VALUES (1, 10, 1000, '2026-01-01', 12.5)"),
             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                            "VALUES (2, 10000, 999, '2026-01-01', 300)"),
             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                            "VALUES (3, 10, 55, '2026-02-01', 14)")});
    }

    // Imports the fixture's practice into its group. With default options the import commits.
    practiceimport::ImportResult import(const practiceimport::ImportOptions &options = {})
    {
        return practiceimport::importPractice(practice.connection(), group.connection(), options);
    }

    TestDatabase group{QStringLiteral("group")};
    TestDatabase practice{QStringLiteral("practice")};
};

TEST_F(PracticeImportTest, ReplacesTheTablesRenumberedWithMapsAndGenerators)
{
    const practiceimport::ImportResult result = import();
    fb::Connection &g = group.connection();
    EXPECT_TRUE(result.committed);
    // 17 rows: two each of reasons, schemes, materials, categories, products, procedures and
    // procedure items, plus three fees.
    EXPECT_EQ(result.rowsCopied(), 17);

    // Rows below their threshold keep their IDs; the others get start + 1, + 2, ...
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || NAME FROM APP_RSN ORDER BY ID")), "5Check-up,100001Long");
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || NAME FROM SCHEME ORDER BY ID")), "999NHS,10001Private");
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || NAME FROM PRODUCT_MATERIAL ORDER BY ID")), "1Amalgam,10001Gold");
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || NAME FROM PRODUCT_CATEGORY ORDER BY ID")), "2Fillings,10001Crowns");
    // Material and category follow their maps; other references and texts are copied.
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || ITEM || '/' || MATERIAL || '/' || CATEGORY_ID || '/' || "
                                       "COALESCE(TCS_ID, '-') || '/' || DETAIL FROM PRODUCT ORDER BY ID")),
              "10F1/10001/2/-1/Filling, one surface,100001CR/1/10001/-/");
    // Every procedure is renumbered; its items keep their own IDs and follow it.
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || '/' || PRODUCT_ID FROM PRODUCT_PROCEDURE ORDER BY ID")),
              "10001/100001,10002/10");
    // Item 12000 keeps its ID; each item's procedure follows the procedure map, e.g. procedure 4
    // becomes 10002 for item 7.
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || '/' || PRODUCT_PROCEDURE_ID || '/' || PRODUCT_ID "
                                       "FROM PRODUCT_PROCEDURE_ITEM ORDER BY ID")),
              "7/10002/100001,12000/10001/10");
    // Fees follow scheme 1000 to 10001; an unknown scheme 55 stays.
    EXPECT_EQ(column(g, QStringLiteral("SELECT ID || '/' || PRODUCT_ID || '/' || SCHEME_ID || '/' || CAST(PRICE AS NUMERIC(9, 2)) "
                                       "FROM PRODUCT_PRICE ORDER BY ID")),
              "100001/10/10001/12.50,100002/100001/999/300.00,100003/10/55/14.00");

    // A map pairs each copied ID with its group ID, including IDs that stay the same; no map is
    // returned for PRODUCT_PRICE.
    EXPECT_EQ(result.maps.at(QStringLiteral("SCHEME")), (IdMap{{999, 999}, {1000, 10001}}));
    EXPECT_EQ(result.maps.at(QStringLiteral("PRODUCT")), (IdMap{{10, 10}, {10000, 100001}}));
    EXPECT_EQ(result.maps.at(QStringLiteral("PRODUCT_PROCEDURE")), (IdMap{{3, 10001}, {4, 10002}}));
    EXPECT_EQ(result.maps.count(QStringLiteral("PRODUCT_PRICE")), 0u);

    // Each generator stands at least at the highest ID of its table.
    const std::vector<std::pair<const char *, qint64>> generators = {
        {"APP_RSN", 100001}, {"SCHEME", 10001},  {"PRODUCT_MATERIAL", 10001},       {"PRODUCT_CATEGORY", 10001},
        {"PRODUCT", 100001}, {"PRODUCT_PROCEDURE", 10002}, {"PRODUCT_PROCEDURE_ITEM", 12000}, {"PRODUCT_PRICE", 100003}};
    // PRODUCT_PROCEDURE_ITEM's generator is 12000, the kept ID that lies above its table's
    // renumbered values.
    for (const auto &[name, value] : generators)
        EXPECT_EQ(generator(g, QLatin1String(name)), value) << name;

    // The fee history holds one summary of the replacement, in its
    // transaction, and no record of each fee removed or added; the trigger
    // records the next change of a fee again.
    EXPECT_EQ(column(g, QStringLiteral("SELECT PRICE_ID || KIND || FIELD || ':' || OLD_VALUE || '>' || NEW_VALUE "
                                       "FROM PRODUCT_PRICE_HISTORY WHERE ID > 0 AND PRICE_ID <> 100070")),
              "0SPRACTICE_IMPORT:1>3");
    // The summary row checked above reads 1>3, the group's fee count before and after. This plain
    // update afterwards must appear as a U row on PRICE.
    run(g, {QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 13 WHERE ID = 100001")});
    EXPECT_EQ(column(g, QStringLiteral("SELECT KIND || FIELD FROM PRODUCT_PRICE_HISTORY WHERE PRICE_ID = 100001")), "UPRICE");
}

TEST_F(PracticeImportTest, AnEmptyPracticeTableEmptiesTheGroupTable)
{
    run(practice.connection(), {QStringLiteral("DELETE FROM PRODUCT_PRICE")});
    const practiceimport::ImportResult result = import();
    EXPECT_EQ(column(group.connection(), QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")), "0");
    // tables ends with PRODUCT_PRICE. The group's one fee is counted before and none after, and
    // the generator goes back to 100000, the start from which fees are numbered, rather than
    // staying at 100070.
    EXPECT_EQ(result.tables.back().rowsBefore, 1);
    EXPECT_EQ(result.tables.back().rows, 0);
    EXPECT_EQ(generator(group.connection(), QStringLiteral("PRODUCT_PRICE")), 100000);
}

// Every way the import can fail leaves the group exactly as it was,
// generators included.
TEST_F(PracticeImportTest, AFailureLeavesTheGroupAsItWas)
{
    // refusal expects ImportError from the import's own checks instead of fb::Error from the
    // server. dryRun cases expect a result that was not committed.
    struct Case
    {
        const char *name;
        QStringList practiceChanges;
        QStringList groupChanges;
        bool refusal; // ImportError rather than the server's error
        bool dryRun = false;
    };
    const std::vector<Case> cases = {
        // An older practice database: no fee history trigger, and a column less.
        {"a practice table lacks a group column",
         {QStringLiteral("DROP TRIGGER PRODUCT_PRICE_AUDIT"), QStringLiteral("ALTER TABLE PRODUCT_PRICE DROP SDR")},
         {},
         true},
        {"a fee breaks a rule of the group database",
         {QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 666 WHERE ID = 3")},
         {QStringLiteral("CREATE EXCEPTION NO_666 'No fee of 666'"),
          QStringLiteral("CREATE TRIGGER PRICE_666 FOR PRODUCT_PRICE BEFORE INSERT AS BEGIN "
                         "IF (NEW.PRICE = 666) THEN EXCEPTION NO_666; END")},
         false},
        {"the commit fails after the generators moved",
         {QStringLiteral("UPDATE PRODUCT_PRICE SET PRICE = 666 WHERE ID = 3")},
         {QStringLiteral("CREATE EXCEPTION NO_666 'No fee of 666'"),
          QStringLiteral("CREATE TRIGGER COMMIT_666 ON TRANSACTION COMMIT AS BEGIN "
                         "IF (EXISTS (SELECT 1 FROM PRODUCT_PRICE WHERE PRICE = 666)) THEN EXCEPTION NO_666; END")},
         false},
        {"a dry run", {}, {}, false, true},
    };
    // Each case builds its own group and practice databases, so one case's trigger or dropped
    // column cannot reach the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TestDatabase g(QStringLiteral("group"));
        TestDatabase p(QStringLiteral("practice"));
        provision(g.connection());
        provision(p.connection());
        // A minimal practice: one scheme, one product and fee 3, which the 666 cases alter.
        run(p.connection(), {QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (1000, 'Private')"),
                             QStringLiteral("INSERT INTO PRODUCT (ID, ITEM) VALUES (10, 'F1')"),
                             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, PRICE) VALUES (3, 10, 1000, 1)")});
        // Group fee 100070 is what a successful import would remove, so an unchanged text shows it
        // survived.
        run(g.connection(), {QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (10050, 'Group scheme')"),
                             QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, PRICE) VALUES (100070, 1, 10050, 2)")});
        run(p.connection(), c.practiceChanges);
        run(g.connection(), c.groupChanges);
        // Taken after the case's changes to the group, so only the import's effect is compared.
        const QString before = contents(g.connection());

        practiceimport::ImportOptions options;
        options.dryRun = c.dryRun;
        if (c.dryRun) {
            const practiceimport::ImportResult result =
                practiceimport::importPractice(p.connection(), g.connection(), options);
            EXPECT_FALSE(result.committed);
            // Three rows, the scheme, product and fee, are counted even though nothing is
            // committed.
            EXPECT_EQ(result.rowsCopied(), 3);
        } else if (c.refusal) {
            EXPECT_THROW(practiceimport::importPractice(p.connection(), g.connection(), options), ImportError);
        } else {
            // The 666 fee trips the insert trigger in one case and the commit trigger in the
            // other. In the commit case the generators had already been set, so matching text also
            // shows they were put back.
            EXPECT_THROW(practiceimport::importPractice(p.connection(), g.connection(), options), fb::Error);
        }
        // The same text means the same rows and the same generator values.
        EXPECT_EQ(contents(g.connection()), before);
    }
}

TEST_F(PracticeImportTest, AnotherUsersPendingEditMakesItFailWithoutDamage)
{
    const QString before = contents(group.connection());
    auto other = group.attach();
    fb::Transaction editing(*other);
    editing.start();
    // The update stays uncommitted, holding the scheme row until the rollback below.
    other->execute(QStringLiteral("UPDATE SCHEME SET NAME = 'Being edited' WHERE ID = 10050"), {}, &editing);

    try {
        import();
        // Reached only when the import returned instead of throwing.
        ADD_FAILURE() << "the import ran over another user's pending change";
    } catch (const ImportError &e) {
        // Just the words "Another user" are checked in the message.
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Another user"))) << e.what();
    }
    editing.rollback();
    EXPECT_EQ(contents(group.connection()), before);
    // Once the other user is done, it goes through.
    EXPECT_TRUE(import().committed);
}

// The developer's Import button over a practice database on the test server,
// opened with the credentials derived from its identifier.
class ImportWindowTest : public PracticeImportTest
{
protected:
    // Grants the test server's user access to the practice under PracticeId. It then writes a
    // settings file with a cipher key, the server user and password encoded by CypherEncode with
    // that key, and the host and port, all for AppSettings to read.
    void SetUp() override
    {
        PracticeImportTest::SetUp();
        const TestServer &server = TestServer::get();
        practiceimport::grantPracticeAccess(practice.connection(), PracticeId, server.user);
        const uint16_t key = 4242;
        QSettings ini(settingsFile(), QSettings::IniFormat);
        ini.setValue(QLatin1String(AppSettings::CipherKey), key);
        ini.setValue(QLatin1String(AppSettings::DatabaseUserName), cypher::CypherEncode(server.user.toUtf8(), key));
        ini.setValue(QLatin1String(AppSettings::DatabasePassword),
                     cypher::CypherEncode(server.password.toUtf8(), key));
        ini.setValue(QLatin1String(AppSettings::PracticeHost), server.host);
        ini.setValue(QLatin1String(AppSettings::PracticePort), server.port);
        // sync writes the file before importChosen opens it through AppSettings.
        ini.sync();
    }
    // Removes the chooser override that importChosen sets.
    void TearDown() override { SetPracticeFileChooserForTests({}); }

    QString settingsFile() const { return dir.filePath(QStringLiteral("pellavin.ini")); }

    // Runs the import with `file` as the user's choice ("" cancels).
    void importChosen(const QString &file)
    {
        // The lambda replaces the file dialog and returns file as the user's choice.
        SetPracticeFileChooserForTests([file](QWidget *) { return file; });
        AppSettings settings(settingsFile());
        ImportPracticeDatabase(settings, group.connection());
        // A fresh AppSettings is read from the file on each run. The override cursor must be gone
        // afterwards, whether the import worked or not.
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the hourglass stayed";
    }

    QTemporaryDir dir;
    RecordingMessages messages;
};

TEST_F(ImportWindowTest, CancelChangesNothingAndSuccessShowsNothing)
{
    const QString before = contents(group.connection());
    // Cancelling shows nothing and changes nothing.
    importChosen(QString());
    EXPECT_TRUE(messages.shown.empty());
    EXPECT_EQ(contents(group.connection()), before);

    // Choosing the practice file imports without a message, and the schemes read as in the direct
    // import.
    importChosen(practice.path());
    EXPECT_TRUE(messages.shown.empty()) << messages.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(column(group.connection(), QStringLiteral("SELECT ID || NAME FROM SCHEME ORDER BY ID")),
              "999NHS,10001Private");
}

TEST_F(ImportWindowTest, FailuresAreWarnedAndChangeNothing)
{
    const QString before = contents(group.connection());
    // No identifier to derive credentials from.
    TestDatabase bare(QStringLiteral("bare"));
    // A database with no identifier gives a warning whose text is GetDatabaseID, with flags 48.
    importChosen(bare.path());
    ASSERT_FALSE(messages.shown.empty());
    EXPECT_EQ(messages.shown.back().text, QStringLiteral("GetDatabaseID"));
    EXPECT_EQ(messages.shown.back().flags, 48);

    // An identifier that gives no credentials.
    messages.shown.clear();
    // An identifier that is not a GUID gives exactly one DUP warning, with flags 48.
    run(practice.connection(), {QStringLiteral("UPDATE \"DATABASE\" SET ID = 'not a guid'")});
    importChosen(practice.path());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text, QStringLiteral("DUP"));
    EXPECT_EQ(messages.shown[0].flags, 48);

    // The import's own error, in the standard error box.
    messages.shown.clear();
    // The identifier is restored and PRODUCT loses its NOTES column, so the import itself fails.
    // That error is shown once, with flags 16, and names the column.
    run(practice.connection(), {QStringLiteral("UPDATE \"DATABASE\" SET ID = '%1'").arg(PracticeId),
                                QStringLiteral("ALTER TABLE PRODUCT DROP NOTES")});
    importChosen(practice.path());
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_TRUE(messages.shown[0].text.contains(QStringLiteral("NOTES")));
    EXPECT_EQ(messages.shown[0].flags, 16);
    // None of the three attempts changed the group.
    EXPECT_EQ(contents(group.connection()), before);
}

// pellavin-admin import-practice: counts per table, --dry-run, a one-line refusal.
TEST_F(ImportWindowTest, TheAdminCommandImportsReportsAndRefuses)
{
    const TestServer &server = TestServer::get();
    // Runs pellavin-admin as a child process with the settings file, the group database, the
    // server and the practice database, plus any extra arguments. It returns the exit code, stdout
    // and stderr.
    const auto admin = [&](QStringList extra) {
        QProcess process;
        QStringList arguments = {QStringLiteral("import-practice"), QStringLiteral("--settings"), settingsFile(),
                                 QStringLiteral("--database"), group.path(), QStringLiteral("--fb-host"), server.host,
                                 QStringLiteral("--fb-port"), QString::number(server.port),
                                 QStringLiteral("--practice-database"), practice.path()};
        process.start(QStringLiteral(PELLAVIN_ADMIN_EXE), arguments + extra);
        // Waits up to two minutes for the command to finish.
        process.waitForFinished(120000);
        return std::make_tuple(process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
                               QString::fromUtf8(process.readAllStandardError()));
    };
    const QString before = contents(group.connection());
    // The dry run exits 0 and prints per-table counts and "rolled back", and the group is
    // unchanged.
    const auto [dryCode, dryOut, dryErr] = admin({QStringLiteral("--dry-run")});
    EXPECT_EQ(dryCode, 0) << dryErr.toStdString();
    EXPECT_TRUE(dryOut.contains(QStringLiteral("PRODUCT_PRICE: 3 rows"))) << dryOut.toStdString();
    EXPECT_TRUE(dryOut.contains(QStringLiteral("rolled back"))) << dryOut.toStdString();
    EXPECT_EQ(contents(group.connection()), before);

    // The real run reports 2 schemes with 1 renumbered (1000 to 10001) and stores the 3 fees.
    const auto [code, out, err] = admin({});
    EXPECT_EQ(code, 0) << err.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("SCHEME: 2 rows (1 renumbered)"))) << out.toStdString();
    EXPECT_EQ(column(group.connection(), QStringLiteral("SELECT COUNT(*) FROM PRODUCT_PRICE")), "3");

    // The same older-practice change as the refusal case. The command must exit 1 with a single
    // stderr line naming SDR, leaving the imported data untouched.
    run(practice.connection(),
        {QStringLiteral("DROP TRIGGER PRODUCT_PRICE_AUDIT"), QStringLiteral("ALTER TABLE PRODUCT_PRICE DROP SDR")});
    const QString imported = contents(group.connection());
    const auto [failCode, failOut, failErr] = admin({});
    EXPECT_EQ(failCode, 1);
    EXPECT_EQ(failErr.trimmed().count(QLatin1Char('\n')), 0) << failErr.toStdString();
    EXPECT_TRUE(failErr.contains(QStringLiteral("SDR"))) << failErr.toStdString();
    EXPECT_EQ(contents(group.connection()), imported);
}

} // namespace
