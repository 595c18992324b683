/*
 * Checks SchemaProvisioner against a fresh WIN1252 test database. On an empty database it must
 * create every expected table, column, index, trigger, generator and seed row; a second run must
 * report and alter nothing; older layouts must be upgraded in place with their rows kept; and
 * generators must never fall. expectedColumns and expectedIndexes hold the schema in the text form
 * the inspection helpers produce. The Provisioning fixture's provision() runs one provisioner per
 * call and returns its change descriptions. The Metadata fixture tests DatabaseMetadata's
 * existence lookups, its generator functions, and what its queries see inside a transaction.
 */
#include "SchemaInspection.h"
#include "TestDatabase.h"

#include "db/Metadata.h"
#include "db/Provisioning.h"
#include "db/Schema.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"

#include <gtest/gtest.h>

using testing_support::TestDatabase;

namespace {

// The schema as documented, column by column. The test database's default
// character set is WIN1252, so columns that take the default show it.
const std::vector<std::pair<const char *, QStringList>> &expectedColumns()
{
    // Builds the 18 columns that the three fee tables share: ALLOW_n, RANGE_n and PRICE_n, grouped
    // by n, for n from 1 to 6.
    auto triples = [] {
        QStringList c;
        for (int i = 1; i <= 6; ++i)
            c << QStringLiteral("ALLOW_%1 SMALLINT").arg(i) << QStringLiteral("RANGE_%1 SMALLINT").arg(i)
              << QStringLiteral("PRICE_%1 DOUBLE").arg(i);
        return c;
    };
    // TYPE1000 through TYPE1020 inclusive, which is 21 SMALLINT columns.
    auto types = [] {
        QStringList c;
        for (int i = 1000; i <= 1020; ++i)
            c << QStringLiteral("TYPE%1 SMALLINT").arg(i);
        return c;
    };
    // Each list is in column position order. A character set, when the type has one, follows the
    // type; TEXT stands for a text blob and DOUBLE for double precision. Names appear unquoted
    // even where SQL must quote them, such as UPDATE and ORDER. A fresh SCHEME declares GUID as
    // UTF8, while a GUID added to an older layout takes the WIN1252 default.
    static const std::vector<std::pair<const char *, QStringList>> all = {
        {"SCHEME", {"GUID VARCHAR(36) UTF8", "UPDATE INTEGER", "ID INTEGER NOT NULL", "NAME VARCHAR(64) UTF8",
                    "IMAGE INTEGER", "COLOR INTEGER", "ACTIVE SMALLINT"}},
        {"PRODUCT_MATERIAL", QStringList{"ID INTEGER NOT NULL", "NAME VARCHAR(32) UTF8"} + types()
                                 + QStringList{"ACTIVE SMALLINT", "COLOR INTEGER"}},
        {"PRODUCT_CATEGORY", {"ID INTEGER NOT NULL", "NAME VARCHAR(64) UTF8", "ACTIVE SMALLINT"}},
        {"PRODUCT", {"ID INTEGER NOT NULL", "ITEM VARCHAR(32) UTF8", "DESCRIPTION VARCHAR(256) UTF8",
                     "DETAIL TEXT WIN1252", "TYPE SMALLINT", "CHART SMALLINT", "MATERIAL SMALLINT", "FORMAT SMALLINT",
                     "CATEGORY_ID SMALLINT", "ACTIVE SMALLINT", "TCS_ID INTEGER", "UPDATE_DATE SMALLINT",
                     "QUICKCODE VARCHAR(32) UTF8", "NOTES VARCHAR(2048) UTF8", "SECTION SMALLINT", "ALLOW_17A SMALLINT",
                     "ALLOW_17C SMALLINT", "ALLOW_17O SMALLINT", "PERCENTAGE DOUBLE", "EXCLUSIVE SMALLINT",
                     "APPROVAL SMALLINT", "ALLOW_JAW VARCHAR(1) UTF8", "ALLOW_TEETH VARCHAR(13) UTF8", "LINKED INTEGER",
                     "BAND SMALLINT", "CDS SMALLINT", "KPI SMALLINT", "GUARANTEED SMALLINT", "ICD9 VARCHAR(6) UTF8",
                     "CODE VARCHAR(8) UTF8", "ABBREVIATION VARCHAR(32) UTF8", "LABWORK SMALLINT",
                     "LABWORK_DAYS SMALLINT", "MEDICARE INTEGER", "DOC_ID INTEGER", "DISCRETIONARY SMALLINT"}},
        {"PRODUCT_PROCEDURE", {"ID INTEGER NOT NULL", "PRODUCT_ID INTEGER NOT NULL", "VISIT INTEGER NOT NULL",
                               "INTERVAL INTEGER"}},
        {"PRODUCT_PROCEDURE_ITEM", {"ID INTEGER NOT NULL", "PRODUCT_PROCEDURE_ID INTEGER NOT NULL",
                                    "PRODUCT_ID INTEGER NOT NULL"}},
        {"PRODUCT_PRICE", QStringList{"ID INTEGER NOT NULL", "DATESTART DATE", "DATEEND DATE", "PRODUCT_ID INTEGER",
                                      "SCHEME_ID SMALLINT", "PRICE DOUBLE"}
                              + triples()
                              + QStringList{"BAND SMALLINT", "URGENT SMALLINT", "PRICE_MAXIMUM DOUBLE", "PRICE_JAW DOUBLE",
                                            "PRICE_SEXTANT DOUBLE", "PRICE_SUPPLEMENT DOUBLE", "SDR SMALLINT"}},
        {"APP_RSN", {"ID INTEGER NOT NULL", "VERSION INTEGER", "UPDATE INTEGER", "NAME VARCHAR(256) UTF8",
                     "DURATION SMALLINT", "IMAGE SMALLINT", "COLOR INTEGER", "URGENT SMALLINT", "ACTIVE SMALLINT",
                     "POINTS DOUBLE", "WAB SMALLINT"}},
        {"TCS", {"ID INTEGER NOT NULL", "VERSION INTEGER NOT NULL", "NAME VARCHAR(64) UTF8", "ACTIVE SMALLINT",
                 "CONTROL TEXT UTF8"}},
        {"TCS_FIELD", {"GUID VARCHAR(36) WIN1252", "UPDATE INTEGER", "ID INTEGER NOT NULL", "VERSION INTEGER NOT NULL",
                       "TCS_ID INTEGER NOT NULL", "TYPE SMALLINT", "NAME VARCHAR(64) UTF8", "ITEMS TEXT UTF8"}},
        {"TCS_ITEM", {"ID INTEGER NOT NULL", "VERSION INTEGER NOT NULL", "TCS_ID INTEGER NOT NULL",
                      "ORDER INTEGER NOT NULL", "ACTIVE SMALLINT", "TYPE SMALLINT", "TCS_FIELD_ID INTEGER",
                      "CONTROL TEXT UTF8", "CAPTION VARCHAR(64) UTF8", "ITEMS TEXT UTF8"}},
        {"PRODUCT_SCT", {"PRODUCT_ID INTEGER NOT NULL", "SCT_ID BIGINT NOT NULL"}},
        {"FEE_BATCH", {"ID INTEGER NOT NULL", "CREATED TIMESTAMP", "USER_NAME VARCHAR(64) UTF8",
                       "SOURCE_SCHEME_ID SMALLINT", "TARGET_SCHEME_ID SMALLINT", "PRODUCT_ID INTEGER", "DATESTART DATE",
                       "PERCENTAGE INTEGER", "ENDED INTEGER", "UPDATED INTEGER", "ADDED INTEGER", "REMOVED INTEGER",
                       "UNDONE TIMESTAMP", "UNDONE_BY VARCHAR(64) UTF8", "SOURCE_FILE VARCHAR(255) UTF8"}},
        {"FEE_BATCH_ROW", QStringList{"BATCH_ID INTEGER NOT NULL", "STATE SMALLINT NOT NULL", "FEE_ID INTEGER NOT NULL",
                                      "DATESTART DATE", "DATEEND DATE", "PRODUCT_ID INTEGER", "SCHEME_ID SMALLINT",
                                      "PRICE DOUBLE"}
                              + triples()
                              + QStringList{"BAND SMALLINT", "URGENT SMALLINT", "PRICE_MAXIMUM DOUBLE", "PRICE_JAW DOUBLE",
                                            "PRICE_SEXTANT DOUBLE", "PRICE_SUPPLEMENT DOUBLE", "SDR SMALLINT"}},
        {"PRODUCT_PRICE_HISTORY", QStringList{"ID BIGINT NOT NULL", "PRICE_ID INTEGER NOT NULL", "PRODUCT_ID INTEGER",
                                   "SCHEME_ID SMALLINT", "KIND VARCHAR(1) WIN1252 NOT NULL",
                                   "FIELD VARCHAR(31) WIN1252 NOT NULL", "OLD_VALUE VARCHAR(24) WIN1252",
                                   "NEW_VALUE VARCHAR(24) WIN1252", "OLD_AMOUNT DOUBLE", "NEW_AMOUNT DOUBLE",
                                   "USER_NAME VARCHAR(128) UTF8", "CHANGED TIMESTAMP NOT NULL", "TRANSACTION_ID BIGINT",
                                   "DATESTART DATE", "DATEEND DATE", "PRICE DOUBLE"}
                                      + triples()
                                      + QStringList{"BAND SMALLINT", "URGENT SMALLINT", "PRICE_MAXIMUM DOUBLE",
                                                    "PRICE_JAW DOUBLE", "PRICE_SEXTANT DOUBLE",
                                                    "PRICE_SUPPLEMENT DOUBLE", "SDR SMALLINT"}},
    };
    return all;
}

const std::vector<std::pair<const char *, QStringList>> &expectedIndexes()
{
    // Indexes are listed in name order. UNIQUE marks a unique index, COMPUTED gives an expression
    // index's expression, and otherwise the key columns follow in order; a primary key's index
    // carries the constraint's name. SCHEME must stay the first entry, because a test below reads
    // entry 0.
    static const std::vector<std::pair<const char *, QStringList>> all = {
        {"SCHEME", {"SCHEME_NAME UNIQUE COMPUTED (UPPER(NAME))", "SCHEME_PK UNIQUE (ID)"}},
        {"PRODUCT_MATERIAL", {"PRODUCT_MATERIAL_NAME UNIQUE COMPUTED (UPPER(NAME))", "PRODUCT_MATERIAL_PK UNIQUE (ID)"}},
        {"PRODUCT_CATEGORY", {"PRODUCT_CATEGORY_NAME UNIQUE COMPUTED (UPPER(NAME))", "PRODUCT_CATEGORY_PK UNIQUE (ID)"}},
        {"PRODUCT", {"PRODUCT_ITEM UNIQUE COMPUTED (UPPER(ITEM))", "PRODUCT_PK UNIQUE (ID)"}},
        {"PRODUCT_PROCEDURE", {"PRODUCT_PROCEDURE_PK UNIQUE (ID)", "PRODUCT_PROCEDURE_PRODUCT_ID (PRODUCT_ID)",
                               "PRODUCT_PROCEDURE_VISIT (VISIT)"}},
        {"PRODUCT_PROCEDURE_ITEM", {"PRODUCT_PROCEDURE_ITEM (PRODUCT_PROCEDURE_ID, PRODUCT_ID)",
                                    "PRODUCT_PROCEDURE_ITEM_PK UNIQUE (ID)"}},
        {"PRODUCT_PRICE", {"PRODUCT_PRICE_DATESTART UNIQUE (PRODUCT_ID, SCHEME_ID, DATESTART)", "PRODUCT_PRICE_PK UNIQUE (ID)"}},
        {"APP_RSN", {"APP_RSN_NAME UNIQUE COMPUTED (UPPER(NAME))", "APP_RSN_PK UNIQUE (ID)"}},
        {"TCS", {"TCS_NAME UNIQUE COMPUTED (UPPER(NAME))", "TCS_PK UNIQUE (ID)"}},
        {"TCS_FIELD", {"TCS_FIELD_NAME (NAME)", "TCS_FIELD_PK UNIQUE (ID)", "TCS_FIELD_TCS_ID (TCS_ID)"}},
        {"TCS_ITEM", {"TCS_ITEM_ORDER (ORDER)", "TCS_ITEM_PK UNIQUE (ID)", "TCS_ITEM_TCS_ID (TCS_ID)",
                      "TCS_ITEM_VERSION (VERSION)"}},
        {"PRODUCT_SCT", {"PRODUCT_SCT_PK UNIQUE (PRODUCT_ID, SCT_ID)"}},
        {"FEE_BATCH", {"FEE_BATCH_PK UNIQUE (ID)"}},
        {"FEE_BATCH_ROW", {"FEE_BATCH_ROW_PK UNIQUE (BATCH_ID, STATE, FEE_ID)"}},
        {"PRODUCT_PRICE_HISTORY", {"PRODUCT_PRICE_HISTORY_PK UNIQUE (ID)", "PRODUCT_PRICE_HISTORY_PRICE_ID (PRICE_ID)",
                                   "PRODUCT_PRICE_HISTORY_PRODUCT (PRODUCT_ID, SCHEME_ID)"}},
    };
    return all;
}

class Provisioning : public ::testing::Test
{
protected:
    // A new transaction and provisioner on every call means changes() lists only what this run
    // did, and an empty list means the schema was already current.
    QStringList provision()
    {
        fb::Transaction tr(c());
        SchemaProvisioner provisioner(c(), tr);
        provisioner.ProvisionSchema();
        return provisioner.changes();
    }
    fb::Connection &c() { return db.connection(); }
    QVariant scalar(const QString &sql) { return c().scalar(sql); }
    // GEN_ID with a step of 0 reads the current value without moving it; the double quotes make
    // the name match exactly as written, case included.
    qint64 generator(const char *name)
    {
        return scalar(QStringLiteral("SELECT GEN_ID(\"%1\", 0) FROM RDB$DATABASE").arg(QLatin1String(name))).toLongLong();
    }

    // WIN1252 is the database's default set, which is why columns created without a character set
    // show WIN1252 in the expected lists.
    TestDatabase db{QStringLiteral("provisioning"), QStringLiteral("WIN1252")};
};

TEST_F(Provisioning, AnEmptyDatabaseGetsTheWholeSchema)
{
    provision();
    QStringList tables;
    // Collects the table names while it compares each table's columns; after sorting they must
    // equal userTables, so the provisioner may create no table missing from expectedColumns.
    for (const auto &[table, columns] : expectedColumns()) {
        tables.append(QLatin1String(table));
        EXPECT_EQ(inspection::columns(c(), QLatin1String(table)), columns) << table;
    }
    tables.sort();
    EXPECT_EQ(inspection::userTables(c()), tables);
    for (const auto &[table, indexes] : expectedIndexes())
        EXPECT_EQ(inspection::indexes(c(), QLatin1String(table)), indexes) << table;

    // Nine triggers, active, first: BEFORE UPDATE OR INSERT (type 11), and
    // the fee history's AFTER INSERT OR UPDATE OR DELETE (type 114).
    const QStringList triggers = inspection::triggers(c());
    // Exactly nine triggers are expected, in name order, matching the expected array entry by
    // entry.
    ASSERT_EQ(triggers.size(), 9) << triggers.join(QLatin1Char('\n')).toStdString();
    const char *const expected[] = {"APP_RSN_UPDATE on APP_RSN type 11", "APP_RSN_VERSION on APP_RSN type 11",
                                    "PRODUCT_PRICE_AUDIT on PRODUCT_PRICE type 114",
                                    "PRODUCT_UPDATE on PRODUCT type 11", "SCHEME_GUID on SCHEME type 11",
                                    "SCHEME_UPDATE on SCHEME type 11", "TCS_FIELD_GUID on TCS_FIELD type 11",
                                    "TCS_FIELD_UPDATE on TCS_FIELD type 11", "TCS_FIELD_VERSION on TCS_FIELD type 11"};
    for (int i = 0; i < 9; ++i) {
        // Each trigger must be at position 0 and active; text after that prefix is not checked.
        EXPECT_TRUE(triggers[i].startsWith(QLatin1String(expected[i]) + QStringLiteral(" position 0 inactive 0")))
            << triggers[i].toStdString();
    }

    // Sixteen generators at their start values.
    const std::pair<const char *, qint64> generators[] = {
        {"SCHEME", 10000}, {"SCHEME$UPDATE", 0}, {"PRODUCT_MATERIAL", 10000}, {"PRODUCT_CATEGORY", 10000},
        {"PRODUCT", 100000}, {"PRODUCT_PROCEDURE", 10000}, {"PRODUCT_PROCEDURE_ITEM", 10000},
        {"PRODUCT_PRICE", 100000}, {"APP_RSN", 100000}, {"APP_RSN$UPDATE", 0}, {"TCS", 100000},
        {"TCS_FIELD", 100000}, {"TCS_FIELD$UPDATE", 100000 + 4}, {"TCS_ITEM", 100000},
        {"PRODUCT_PRICE_HISTORY", 0}, {"FEE_BATCH", 0}};
    // The sixteen are the table ID generators plus the SCHEME$UPDATE, APP_RSN$UPDATE and
    // TCS_FIELD$UPDATE change-number ones. TCS_FIELD$UPDATE starts at 100000, not 0, and so ends
    // at 100004.
    EXPECT_EQ(inspection::generators(c()).size(), 16);
    for (const auto &[name, value] : generators)
        EXPECT_EQ(generator(name), value) << name; // the seeded fields took four change numbers
}

TEST_F(Provisioning, SeedRowsAreExact)
{
    provision();
    // Seed IDs are negative, counting down from -1, so ORDER BY ID DESC lists -1 first, and they
    // lie below every generator's start value.
    fb::Statement tcs(c(), QStringLiteral("SELECT ID, \"VERSION\", NAME, \"ACTIVE\", CONTROL FROM TCS ORDER BY ID DESC"));
    fb::Transaction tr(c());
    // One explicit transaction serves all three reads and is committed after the last statement is
    // closed.
    tr.start();
    tcs.open(tr);
    QStringList rows;
    while (tcs.fetch())
        rows.append(QStringLiteral("%1|%2|%3|%4|%5").arg(tcs.value(0).toInt()).arg(tcs.value(1).toInt())
                        .arg(tcs.value(2).toString()).arg(tcs.value(3).toInt()).arg(tcs.value(4).toString()));
    tcs.close();
    EXPECT_EQ(rows, QStringList({QStringLiteral("-1|1|Xrays|1|<Control Width=\"310\" Height=\"275\"/>"),
                                 QStringLiteral("-2|1|RCT|1|<Control Width=\"100\" Height=\"100\"/>")}));

    fb::Statement fields(c(), QStringLiteral("SELECT ID, TCS_ID, \"TYPE\", NAME, ITEMS, \"VERSION\", \"GUID\", \"UPDATE\" "
                                             "FROM TCS_FIELD ORDER BY ID DESC"));
    fields.open(tr);
    rows.clear();
    while (fields.fetch()) {
        rows.append(QStringLiteral("%1|%2|%3|%4|%5|%6").arg(fields.value(0).toInt()).arg(fields.value(1).toInt())
                        .arg(fields.value(2).toInt()).arg(fields.value(3).toString(), fields.value(4).toString())
                        .arg(fields.value(5).toInt()));
        // GUID and UPDATE differ from run to run, so only their shape is checked: a 36-character
        // GUID and a change number above TCS_FIELD$UPDATE's start.
        EXPECT_EQ(fields.value(6).toString().size(), 36);
        EXPECT_GT(fields.value(7).toInt(), 100000);
    }
    fields.close();
    // ITEMS holds one entry per line, separated by CRLF and here in alphabetical order, while the
    // matching item's Control XML lists the Type entries in another order; the NOTES field, of
    // type 7, has no items.
    EXPECT_EQ(rows, QStringList({
                        QStringLiteral("-1|-1|2|TYPE|Bitewing\r\nLateral Headplate\r\nOcclusal\r\nPanoral\r\nPeriapical|1"),
                        QStringLiteral("-2|-1|2|Justification|Bone Level\r\nCaries\r\nCaries & Bone Levels\r\nImplant\r\n"
                                       "Pain\r\nPathology\r\nPre-treatment\r\nRCT\r\nRetained Root\r\nTrauma\r\nUn-errupted|1"),
                        QStringLiteral("-3|-1|2|Evaluation|1\r\n2\r\n3|1"),
                        QStringLiteral("-4|-1|7|NOTES||1"),
                    }));

    fb::Statement items(c(), QStringLiteral("SELECT ID, \"VERSION\", TCS_ID, \"ORDER\", \"ACTIVE\", \"TYPE\", CAPTION, "
                                            "TCS_FIELD_ID, CONTROL FROM TCS_ITEM ORDER BY ID DESC"));
    items.open(tr);
    rows.clear();
    QStringList controls;
    while (items.fetch()) {
        QStringList values;
        // Columns 0 to 7 are joined as text, and CONTROL is kept apart because it is long XML that
        // is checked piece by piece below.
        for (int i = 0; i < 8; ++i)
            values.append(items.value(i).toString());
        rows.append(values.join(QLatin1Char('|')));
        controls.append(items.value(8).toString());
    }
    items.close();
    tr.commit();
    // Every item belongs to TCS -1, has ORDER 0 to 3, and points through TCS_FIELD_ID at the field
    // with its own ID.
    EXPECT_EQ(rows, QStringList({QStringLiteral("-1|1|-1|0|1|3|Type|-1"), QStringLiteral("-2|1|-1|1|1|3|Justification|-2"),
                                 QStringLiteral("-3|1|-1|2|1|3|Evaluation|-3"), QStringLiteral("-4|1|-1|3|1|7|Notes|-4")}));
    ASSERT_EQ(controls.size(), 4);
    EXPECT_EQ(controls[0], QStringLiteral(
        "<Control ID=\"1\" Type=\"3\" Page=\"0\" Caption=\"Type\" Label=\"1\" Bold=\"false\" Italic=\"false\" Left=\"72\" "
        "Top=\"8\" Width=\"208\" Height=\"21\" TabOrder=\"0\"><Items><Item>Bitewing</Item><Item>Periapical</Item>"
        "<Item>Occlusal</Item><Item>Panoral</Item><Item>Lateral Headplate</Item></Items></Control>"));
    // The & in the item text appears as &amp; inside the XML.
    EXPECT_TRUE(controls[1].contains(QStringLiteral("<Item>Caries &amp; Bone Levels</Item>")));
    EXPECT_TRUE(controls[1].startsWith(QStringLiteral("<Control ID=\"2\" Type=\"3\" Page=\"0\" Caption=\"Justification\"")));
    EXPECT_TRUE(controls[2].endsWith(QStringLiteral("<Items><Item>1</Item><Item>2</Item><Item>3</Item></Items></Control>")));
    // The notes item has no Items element and closes itself, with a taller Height and TabOrder 3.
    EXPECT_EQ(controls[3], QStringLiteral(
        "<Control ID=\"4\" Type=\"7\" Page=\"0\" Caption=\"Notes\" Label=\"1\" Bold=\"false\" Italic=\"false\" Left=\"72\" "
        "Top=\"80\" Width=\"208\" Height=\"144\" TabOrder=\"3\"/>"));
}

TEST_F(Provisioning, ASecondRunChangesNothing)
{
    // The first run must report changes, or an empty result from the second run would prove
    // nothing.
    EXPECT_FALSE(provision().isEmpty());
    const QStringList before = inspection::everything(c());
    // everything() snapshots the whole schema as text, so any alteration would show as a
    // difference, reported or not; TCS_ITEM still holds four rows, so the seeds were not added a
    // second time.
    EXPECT_EQ(provision(), QStringList());
    EXPECT_EQ(inspection::everything(c()), before);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM")).toInt(), 4);
}

TEST_F(Provisioning, GeneratorsRiseToTheirStartWhileAllRowsLieBelowItAndNeverFall)
{
    provision();
    // Each setup covers one case: SCHEME sits below both its row and its start, PRODUCT_MATERIAL
    // above its only row, PRODUCT above its start in an empty table, and APP_RSN at its highest
    // row, which exceeds the start; a change-number generator is moved off zero. After the second
    // run only SCHEME has moved, up to 10000.
    c().execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (5, 'Imported')"));
    c().executeImmediate(QStringLiteral("SET GENERATOR SCHEME TO 3"));        // below the rows and the start: raised
    c().execute(QStringLiteral("INSERT INTO PRODUCT_MATERIAL (ID, NAME) VALUES (7, 'Imported')"));
    c().executeImmediate(QStringLiteral("SET GENERATOR PRODUCT_MATERIAL TO 10007")); // handed out, rows since deleted
    c().executeImmediate(QStringLiteral("SET GENERATOR PRODUCT TO 100003")); // empty table: left alone
    c().execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (100002, 'Check-up')"));
    c().executeImmediate(QStringLiteral("SET GENERATOR APP_RSN TO 100002"));
    c().executeImmediate(QStringLiteral("SET GENERATOR SCHEME$UPDATE TO 42"));
    provision();
    EXPECT_EQ(generator("SCHEME"), 10000);
    EXPECT_EQ(generator("PRODUCT_MATERIAL"), 10007); // an ID once handed out is never handed out again
    EXPECT_EQ(generator("PRODUCT"), 100003);
    EXPECT_EQ(generator("APP_RSN"), 100002);
    EXPECT_EQ(generator("SCHEME$UPDATE"), 42);
}

TEST_F(Provisioning, OlderSchemeLayoutGainsItsColumns)
{
    // This layout has no GUID or UPDATE. The provisioner appends both at the end, and the added
    // GUID takes the WIN1252 default rather than the UTF8 that a fresh SCHEME gets.
    c().executeImmediate(QStringLiteral("CREATE TABLE SCHEME (ID INTEGER NOT NULL, NAME VARCHAR(64) CHARACTER SET UTF8, "
                                        "IMAGE INTEGER, COLOR INTEGER, ACTIVE SMALLINT, CONSTRAINT SCHEME_PK PRIMARY KEY (ID))"));
    c().executeImmediate(QStringLiteral("CREATE UNIQUE INDEX SCHEME_NAME ON SCHEME COMPUTED BY (UPPER(NAME))"));
    c().execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME, ACTIVE) VALUES (1, 'Denplan', 1)"));
    provision();
    EXPECT_EQ(inspection::columns(c(), QStringLiteral("SCHEME")),
              QStringList({"ID INTEGER NOT NULL", "NAME VARCHAR(64) UTF8", "IMAGE INTEGER", "COLOR INTEGER",
                           "ACTIVE SMALLINT", "GUID VARCHAR(36) WIN1252", "UPDATE INTEGER"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = 1")).toString(), QStringLiteral("Denplan"));
    // The existing row gets no GUID when the column is added; its first update fires the triggers,
    // which fill GUID and take change number 1 from SCHEME$UPDATE.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT \"GUID\" FROM SCHEME WHERE ID = 1")).isNull());
    c().execute(QStringLiteral("UPDATE SCHEME SET COLOR = 255 WHERE ID = 1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"GUID\" FROM SCHEME WHERE ID = 1")).toString().size(), 36);
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"UPDATE\" FROM SCHEME WHERE ID = 1")).toInt(), 1);
    EXPECT_EQ(generator("SCHEME"), 10000) << "the old rows lie below the start value";
}

TEST_F(Provisioning, OlderProcedureItemLayoutGetsNumberedIds)
{
    // The pair of columns is the key and there is no ID. Provisioning adds ID and numbers the rows
    // from the generator's start, here 10001 to 10003. It moves the primary key to ID and keeps
    // the pair as a plain index under the table's name; the generator is left at the last number
    // given.
    c().executeImmediate(QStringLiteral("CREATE TABLE PRODUCT_PROCEDURE_ITEM (PRODUCT_PROCEDURE_ID INTEGER NOT NULL, "
                                        "PRODUCT_ID INTEGER NOT NULL, CONSTRAINT PRODUCT_PROCEDURE_ITEM_PK "
                                        "PRIMARY KEY (PRODUCT_PROCEDURE_ID, PRODUCT_ID))"));
    for (int i = 1; i <= 3; ++i)
        c().execute(QStringLiteral("INSERT INTO PRODUCT_PROCEDURE_ITEM VALUES (:P, :I)"),
                    {{QStringLiteral("P"), 7}, {QStringLiteral("I"), i}});
    provision();
    EXPECT_EQ(inspection::columns(c(), QStringLiteral("PRODUCT_PROCEDURE_ITEM")),
              QStringList({"PRODUCT_PROCEDURE_ID INTEGER NOT NULL", "PRODUCT_ID INTEGER NOT NULL", "ID INTEGER NOT NULL"}));
    EXPECT_EQ(inspection::indexes(c(), QStringLiteral("PRODUCT_PROCEDURE_ITEM")),
              QStringList({"PRODUCT_PROCEDURE_ITEM (PRODUCT_PROCEDURE_ID, PRODUCT_ID)",
                           "PRODUCT_PROCEDURE_ITEM_PK UNIQUE (ID)"}));
    EXPECT_EQ(inspection::names(c(), QStringLiteral("SELECT ID || ':' || PRODUCT_ID FROM PRODUCT_PROCEDURE_ITEM ORDER BY ID")),
              QStringList({"10001:1", "10002:2", "10003:3"}));
    EXPECT_EQ(generator("PRODUCT_PROCEDURE_ITEM"), 10003);
    // The current layout is left as it is.
    const QStringList before = inspection::everything(c());
    EXPECT_EQ(provision(), QStringList());
    EXPECT_EQ(inspection::everything(c()), before);
}

TEST_F(Provisioning, OlderFieldTableGainsGuidChangeNumberAndVersion)
{
    // TCS_FIELD is created without GUID, UPDATE or VERSION. VERSION is added as NOT NULL and the
    // existing row reads 0, then the version trigger makes the next update give 1.
    c().executeImmediate(QStringLiteral("CREATE TABLE TCS_FIELD (ID INTEGER NOT NULL, TCS_ID INTEGER NOT NULL, "
                                        "\"TYPE\" SMALLINT, NAME VARCHAR(64) CHARACTER SET UTF8, "
                                        "ITEMS BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, "
                                        "CONSTRAINT TCS_FIELD_PK PRIMARY KEY (ID))"));
    c().execute(QStringLiteral("INSERT INTO TCS_FIELD (ID, TCS_ID, NAME) VALUES (7, 1, 'Old')"));
    provision();
    EXPECT_EQ(inspection::columns(c(), QStringLiteral("TCS_FIELD")),
              QStringList({"ID INTEGER NOT NULL", "TCS_ID INTEGER NOT NULL", "TYPE SMALLINT", "NAME VARCHAR(64) UTF8",
                           "ITEMS TEXT UTF8", "GUID VARCHAR(36) WIN1252", "UPDATE INTEGER", "VERSION INTEGER NOT NULL"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"VERSION\" FROM TCS_FIELD WHERE ID = 7")).toInt(), 0);
    c().execute(QStringLiteral("UPDATE TCS_FIELD SET NAME = 'Older' WHERE ID = 7"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"VERSION\" FROM TCS_FIELD WHERE ID = 7")).toInt(), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT CHAR_LENGTH(\"GUID\") FROM TCS_FIELD WHERE ID = 7")).toInt(), 36);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_FIELD")).toInt(), 1) << "not empty: no seeds";
}

TEST_F(Provisioning, OlderFeeHistoryKeepsItsRecordsAndGainsWholeFeeRecords)
{
    // The history as it was before added and removed fees were kept whole:
    // one record per column, written by the trigger of then.
    c().executeImmediate(schema::createFeeHistory().front().section(QStringLiteral(", \"DATESTART\""), 0, 0)
                         + QStringLiteral(", CONSTRAINT \"PRODUCT_PRICE_HISTORY_PK\" PRIMARY KEY (\"ID\"))"));
    // The table above is the current first CREATE statement cut off before DATESTART and closed
    // with the primary key, so it lacks every column from DATESTART onward; this row stands for
    // one per-column record of that layout.
    c().execute(QStringLiteral("INSERT INTO PRODUCT_PRICE_HISTORY (ID, PRICE_ID, KIND, FIELD, NEW_AMOUNT, CHANGED) "
                               "VALUES (0, 5, 'I', 'PRICE', 12.5, CURRENT_TIMESTAMP)"));
    // The upgrade is reported as one change that names both the added columns and the replaced
    // trigger.
    EXPECT_TRUE(provision().contains(
        QStringLiteral("added the whole-fee columns to PRODUCT_PRICE_HISTORY and altered trigger PRODUCT_PRICE_AUDIT")));
    // A new fee fires the upgraded trigger, which writes one whole-fee record: FIELD is '*',
    // NEW_AMOUNT is null and the amount is in PRICE, while the old record keeps FIELD and
    // NEW_AMOUNT; COALESCE reads both kinds into the same string.
    c().execute(QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART, PRICE) "
                               "VALUES (6, 1, 1, DATE '2026-01-01', 7.25)"));
    EXPECT_EQ(inspection::names(c(), QStringLiteral("SELECT PRICE_ID || KIND || FIELD || COALESCE(NEW_AMOUNT, PRICE) "
                                                    "FROM PRODUCT_PRICE_HISTORY ORDER BY ID")),
              QStringList({"5IPRICE12.50000000000000", "6I*7.250000000000000"}));
    EXPECT_EQ(provision(), QStringList());

    // A trigger of another version is brought to the current one.
    c().executeImmediate(QStringLiteral("CREATE OR ALTER TRIGGER PRODUCT_PRICE_AUDIT FOR PRODUCT_PRICE ACTIVE "
                                        "AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS BEGIN END"));
    EXPECT_EQ(provision(), QStringList{QStringLiteral("altered trigger PRODUCT_PRICE_AUDIT")});
    EXPECT_EQ(provision(), QStringList());
}

TEST_F(Provisioning, SeedsGoOnlyIntoEmptyTables)
{
    // TCS already has a row, so it gets no seed rows, yet TCS_FIELD and TCS_ITEM, created empty,
    // still receive their four seeds each, which shows that seeding is decided table by table.
    c().executeImmediate(QStringLiteral("CREATE TABLE TCS (ID INTEGER NOT NULL, \"VERSION\" INTEGER NOT NULL, "
                                        "NAME VARCHAR(64) CHARACTER SET UTF8, \"ACTIVE\" SMALLINT, "
                                        "CONTROL BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, "
                                        "CONSTRAINT TCS_PK PRIMARY KEY (ID))"));
    c().execute(QStringLiteral("INSERT INTO TCS (ID, \"VERSION\", NAME) VALUES (100005, 1, 'Mine')"));
    provision();
    EXPECT_EQ(inspection::names(c(), QStringLiteral("SELECT NAME FROM TCS")), QStringList{QStringLiteral("Mine")});
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_FIELD")).toInt(), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM TCS_ITEM")).toInt(), 4);
}

TEST_F(Provisioning, AFailedCreationBlockLeavesNothingAndTheNextRunCreatesItWhole)
{
    // An index of another table already has the name of SCHEME's unique index.
    c().executeImmediate(QStringLiteral("CREATE TABLE OTHER (X INTEGER)"));
    c().executeImmediate(QStringLiteral("CREATE INDEX SCHEME_NAME ON OTHER (X)"));
    // The clash makes provisioning throw fb::Error, and SCHEME is absent afterwards, so the table
    // is not left in place without its index.
    EXPECT_THROW(provision(), fb::Error);
    EXPECT_FALSE(inspection::userTables(c()).contains(QStringLiteral("SCHEME")));

    c().executeImmediate(QStringLiteral("DROP INDEX SCHEME_NAME"));
    // Once the name is free, the next run creates SCHEME with both of its expected indexes.
    provision();
    EXPECT_EQ(inspection::indexes(c(), QStringLiteral("SCHEME")), expectedIndexes()[0].second);
}

TEST_F(Provisioning, TriggersStampRows)
{
    provision();
    fb::Connection &db = c();
    // GUID kept when given, regenerated when set to null.
    db.execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME, \"GUID\") VALUES (1, 'A', 'mine')"));
    db.execute(QStringLiteral("INSERT INTO SCHEME (ID, NAME) VALUES (2, 'B')"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"GUID\" FROM SCHEME WHERE ID = 1")).toString(), QStringLiteral("mine"));
    const QString generated = scalar(QStringLiteral("SELECT \"GUID\" FROM SCHEME WHERE ID = 2")).toString();
    // A generated GUID is 36 characters long and in lower case.
    EXPECT_EQ(generated, generated.toLower());
    EXPECT_EQ(generated.size(), 36);
    // Setting GUID to null on an update regenerates it too, not only on an insert.
    db.execute(QStringLiteral("UPDATE SCHEME SET \"GUID\" = NULL WHERE ID = 1"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT CHAR_LENGTH(\"GUID\") FROM SCHEME WHERE ID = 1")).toInt(), 36);
    // Change numbers grow across the table; the last change has the highest.
    db.execute(QStringLiteral("UPDATE SCHEME SET COLOR = 1 WHERE ID = 2"));
    // Row 2 was changed last, after row 1's GUID update, so its change number must be the higher
    // one.
    EXPECT_GT(scalar(QStringLiteral("SELECT \"UPDATE\" FROM SCHEME WHERE ID = 2")).toInt(),
              scalar(QStringLiteral("SELECT \"UPDATE\" FROM SCHEME WHERE ID = 1")).toInt());

    // VERSION: one more than the statement gives, 1 when it gives none.
    db.execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME) VALUES (1, 'Exam')"));
    db.execute(QStringLiteral("INSERT INTO APP_RSN (ID, NAME, \"VERSION\") VALUES (2, 'Scale', 1)"));
    // Traced values: an insert without VERSION gives 1, an insert with 1 gives 2, a plain update
    // of row 1 takes it from 1 to 2, and setting it to 5 stores 6.
    auto version = [&](int id) {
        return scalar(QStringLiteral("SELECT \"VERSION\" FROM APP_RSN WHERE ID = %1").arg(id)).toInt();
    };
    EXPECT_EQ(version(1), 1);
    EXPECT_EQ(version(2), 2);
    db.execute(QStringLiteral("UPDATE APP_RSN SET DURATION = 10 WHERE ID = 1"));
    EXPECT_EQ(version(1), 2);
    db.execute(QStringLiteral("UPDATE APP_RSN SET \"VERSION\" = 5 WHERE ID = 1"));
    EXPECT_EQ(version(1), 6);

    // PRODUCT.DETAIL: the empty text, not null.
    db.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM) VALUES (1, 'Exam')"));
    // Both checks are needed, because a null QVariant also converts to an empty QString; only
    // isNull tells the two apart.
    const QVariant detail = scalar(QStringLiteral("SELECT DETAIL FROM PRODUCT WHERE ID = 1"));
    EXPECT_FALSE(detail.isNull());
    EXPECT_EQ(detail.toString(), QString());
}

TEST_F(Provisioning, UniqueNamesAndSmallIntegerColumns)
{
    provision();
    fb::Connection &db = c();
    const std::pair<const char *, const char *> tables[] = {
        {"SCHEME", "NAME"}, {"PRODUCT_MATERIAL", "NAME"}, {"PRODUCT_CATEGORY", "NAME"},
        {"APP_RSN", "NAME"}, {"PRODUCT", "ITEM"}};
    // For each table with a name index, a second insert that differs only in letter case must fail
    // with the duplicate-key code, which shows the UPPER index is in force.
    for (const auto &[table, column] : tables) {
        const QString insert = QStringLiteral("INSERT INTO %1 (ID, %2) VALUES (:ID, :N)").arg(QLatin1String(table), QLatin1String(column));
        db.execute(insert, {{QStringLiteral("ID"), 1}, {QStringLiteral("N"), QStringLiteral("Crown")}});
        try {
            db.execute(insert, {{QStringLiteral("ID"), 2}, {QStringLiteral("N"), QStringLiteral("CROWN")}});
            ADD_FAILURE() << table << " took a name twice";
        } catch (const fb::Error &e) {
            EXPECT_EQ(e.errorCode(), fb::codes::NoDuplicate) << table;
        }
    }
    // The fee key is PRODUCT_ID, SCHEME_ID and DATESTART, so a second scheme on the same day is
    // allowed and the same scheme again is refused.
    const QString fee = QStringLiteral("INSERT INTO PRODUCT_PRICE (ID, PRODUCT_ID, SCHEME_ID, DATESTART) VALUES (:ID, 1, :S, '2025-04-01')");
    db.execute(fee, {{QStringLiteral("ID"), 1}, {QStringLiteral("S"), 1}});
    db.execute(fee, {{QStringLiteral("ID"), 2}, {QStringLiteral("S"), 2}});
    EXPECT_THROW(db.execute(fee, {{QStringLiteral("ID"), 3}, {QStringLiteral("S"), 1}}), fb::Error);
    // MATERIAL is SMALLINT, so 40000, which is above its maximum of 32767, is rejected.
    EXPECT_THROW(db.execute(QStringLiteral("INSERT INTO PRODUCT (ID, ITEM, MATERIAL) VALUES (9, 'X', 40000)")), fb::Error);
}

class Metadata : public ::testing::Test
{
protected:
    TestDatabase db;
    // Declared between db and md because members initialize in order and each uses the one before;
    // tr is not started here, and the tests call md before any start.
    fb::Transaction tr{db.connection()};
    DatabaseMetadata md{db.connection(), tr};
};

TEST_F(Metadata, ExistenceTests)
{
    fb::Connection &c = db.connection();
    c.executeImmediate(QStringLiteral("CREATE TABLE T (ID INTEGER NOT NULL, CONSTRAINT T_KEY PRIMARY KEY (ID))"));
    c.executeImmediate(QStringLiteral("CREATE VIEW V AS SELECT ID FROM T"));
    c.executeImmediate(QStringLiteral("CREATE INDEX \"Mixed_Case\" ON T (ID)"));
    c.executeImmediate(QStringLiteral("CREATE TRIGGER TR FOR T BEFORE INSERT AS BEGIN END"));
    c.executeImmediate(QStringLiteral("CREATE GENERATOR \"O'Brien\""));

    // TableExists counts only user tables: a view and a system table give false, and the name must
    // match in letter case.
    EXPECT_TRUE(md.TableExists(QStringLiteral("T")));
    EXPECT_FALSE(md.TableExists(QStringLiteral("V")));
    EXPECT_FALSE(md.TableExists(QStringLiteral("RDB$RELATIONS")));
    EXPECT_FALSE(md.TableExists(QStringLiteral("t")));
    EXPECT_TRUE(md.FieldExists(QStringLiteral("T"), QStringLiteral("ID")));
    EXPECT_FALSE(md.FieldExists(QStringLiteral("V2"), QStringLiteral("ID")));
    EXPECT_FALSE(md.FieldExists(QStringLiteral("T"), QStringLiteral("NAME")));
    // Index lookups ignore letter case, even for a quoted mixed-case name, unlike the table and
    // trigger lookups.
    EXPECT_TRUE(md.IndexExists(QStringLiteral("mixed_CASE")));
    EXPECT_TRUE(md.IndexExists(QStringLiteral("t_key"))) << "the index of a named primary key has its name";
    EXPECT_TRUE(md.TriggerExists(QStringLiteral("TR")));
    EXPECT_FALSE(md.TriggerExists(QStringLiteral("tr")));
    // A name with an apostrophe, and a string shaped like SQL, are both matched as plain names.
    EXPECT_TRUE(md.GeneratorExists(QStringLiteral("O'Brien")));
    EXPECT_FALSE(md.TableExists(QStringLiteral("X' OR 1=1 OR 'X")));
    // ExecScalar returns the given default when the query yields null.
    EXPECT_EQ(md.ExecScalar(QStringLiteral("SELECT NULL FROM RDB$DATABASE"), -7), -7);
}

TEST_F(Metadata, GeneratorsAndTransactions)
{
    // A missing generator throws, creating one that already exists throws, and a new generator
    // hands out 1 and then 2, so it starts at 0 and steps by 1.
    EXPECT_THROW(md.NextGeneratorValue(QStringLiteral("NOPE")), fb::Error);
    md.CreateGenerator(QStringLiteral("G"));
    EXPECT_THROW(md.CreateGenerator(QStringLiteral("G")), fb::Error);
    EXPECT_EQ(md.NextGeneratorValue(QStringLiteral("G")), 1);
    EXPECT_EQ(md.NextGeneratorValue(QStringLiteral("G")), 2);
    // Inside an explicit transaction the functions see what it has done.
    tr.start();
    db.connection().executeImmediate(QStringLiteral("CREATE TABLE NEWER (X INTEGER)"), &tr);
    EXPECT_TRUE(md.TableExists(QStringLiteral("NEWER")));
    tr.rollback();
    // After the rollback the table is gone again, which shows that both the DDL and the lookup ran
    // in tr.
    EXPECT_FALSE(md.TableExists(QStringLiteral("NEWER")));
}

} // namespace
