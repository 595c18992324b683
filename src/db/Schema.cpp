/*
 * Keeps the group database's schema as static tables of SQL text and hands out ready statements by
 * name: table creation with repeated column groups spliced in, index creation, BEFORE triggers,
 * generator start values, seed rows for the TCS tables, and the fee history table with its audit
 * trigger. Every lookup by name scans a function-local static vector, built on first use, and
 * throws std::invalid_argument for a name it does not hold. One column list, feeHistoryColumns,
 * drives the history table's image columns, the ALTER that adds them and the trigger's inserts, so
 * the three stay in step.
 */
#include "Schema.h"

#include <map>
#include <stdexcept>

namespace schema {

namespace {

// One table as the schema knows it: the name lookups compare against, its CREATE statement and the
// statements for its secondary indexes.
struct Table
{
    // Compared exactly, case included, by table().
    const char *name;
    // May hold the placeholders %MATERIAL_TYPES% and %PRICE_TRIPLES%, so it is only sent through
    // createTable, which replaces them.
    const char *create;
    // Empty for tables with no secondary index; createIndexes returns these in this order.
    std::vector<const char *> indexes;
};

// Six groups of ALLOW_n, RANGE_n and PRICE_n for n from 1 to 6, 18 columns, each followed by ", "
// so the placeholder can sit directly before the next column; the first group reads "ALLOW_1"
// SMALLINT, "RANGE_1" SMALLINT, "PRICE_1" DOUBLE PRECISION, .
QString priceTriples()
{
    QString columns;
    for (int i = 1; i <= 6; ++i)
        columns += QStringLiteral("\"ALLOW_%1\" SMALLINT, \"RANGE_%1\" SMALLINT, \"PRICE_%1\" DOUBLE PRECISION, ").arg(i);
    return columns;
}

// TYPE1000 through TYPE1020, both ends included, so 21 SMALLINT columns, each followed by ", "
// like priceTriples.
QString materialTypes()
{
    QString columns;
    for (int i = 1000; i <= 1020; ++i)
        columns += QStringLiteral("\"TYPE%1\" SMALLINT, ").arg(i);
    return columns;
}

// Built once on first call; the order of entries is the order tableNames returns.
const std::vector<Table> &tables()
{
    // PRODUCT_PRICE and FEE_BATCH_ROW both take %PRICE_TRIPLES%, so their six price groups come
    // from the same function and cannot drift apart.
    static const std::vector<Table> all = {
        {"SCHEME",
         "CREATE TABLE \"SCHEME\" (\"GUID\" VARCHAR(36) CHARACTER SET UTF8, \"UPDATE\" INTEGER, \"ID\" INTEGER NOT NULL, "
         "\"NAME\" VARCHAR(64) CHARACTER SET UTF8, \"IMAGE\" INTEGER, \"COLOR\" INTEGER, \"ACTIVE\" SMALLINT, "
         "CONSTRAINT \"SCHEME_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"SCHEME_NAME\" ON \"SCHEME\" COMPUTED BY (UPPER(\"NAME\"))"}},
        {"PRODUCT_MATERIAL",
         "CREATE TABLE \"PRODUCT_MATERIAL\" (\"ID\" INTEGER NOT NULL, \"NAME\" VARCHAR(32) CHARACTER SET UTF8, "
         "%MATERIAL_TYPES%\"ACTIVE\" SMALLINT, \"COLOR\" INTEGER, "
         "CONSTRAINT \"PRODUCT_MATERIAL_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"PRODUCT_MATERIAL_NAME\" ON \"PRODUCT_MATERIAL\" COMPUTED BY (UPPER(\"NAME\"))"}},
        {"PRODUCT_CATEGORY",
         "CREATE TABLE \"PRODUCT_CATEGORY\" (\"ID\" INTEGER NOT NULL, \"NAME\" VARCHAR(64) CHARACTER SET UTF8, "
         "\"ACTIVE\" SMALLINT, CONSTRAINT \"PRODUCT_CATEGORY_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"PRODUCT_CATEGORY_NAME\" ON \"PRODUCT_CATEGORY\" COMPUTED BY (UPPER(\"NAME\"))"}},
        {"PRODUCT",
         "CREATE TABLE \"PRODUCT\" (\"ID\" INTEGER NOT NULL, \"ITEM\" VARCHAR(32) CHARACTER SET UTF8, "
         "\"DESCRIPTION\" VARCHAR(256) CHARACTER SET UTF8, \"DETAIL\" BLOB SUB_TYPE TEXT SEGMENT SIZE 1, "
         "\"TYPE\" SMALLINT, \"CHART\" SMALLINT, \"MATERIAL\" SMALLINT, \"FORMAT\" SMALLINT, \"CATEGORY_ID\" SMALLINT, "
         "\"ACTIVE\" SMALLINT, \"TCS_ID\" INTEGER, \"UPDATE_DATE\" SMALLINT, \"QUICKCODE\" VARCHAR(32) CHARACTER SET UTF8, "
         "\"NOTES\" VARCHAR(2048) CHARACTER SET UTF8, \"SECTION\" SMALLINT, \"ALLOW_17A\" SMALLINT, "
         "\"ALLOW_17C\" SMALLINT, \"ALLOW_17O\" SMALLINT, \"PERCENTAGE\" DOUBLE PRECISION, \"EXCLUSIVE\" SMALLINT, "
         "\"APPROVAL\" SMALLINT, \"ALLOW_JAW\" VARCHAR(1) CHARACTER SET UTF8, "
         "\"ALLOW_TEETH\" VARCHAR(13) CHARACTER SET UTF8, \"LINKED\" INTEGER, \"BAND\" SMALLINT, \"CDS\" SMALLINT, "
         "\"KPI\" SMALLINT, \"GUARANTEED\" SMALLINT, \"ICD9\" VARCHAR(6) CHARACTER SET UTF8, "
         "\"CODE\" VARCHAR(8) CHARACTER SET UTF8, \"ABBREVIATION\" VARCHAR(32) CHARACTER SET UTF8, "
         "\"LABWORK\" SMALLINT, \"LABWORK_DAYS\" SMALLINT, \"MEDICARE\" INTEGER, \"DOC_ID\" INTEGER, "
         "\"DISCRETIONARY\" SMALLINT, CONSTRAINT \"PRODUCT_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"PRODUCT_ITEM\" ON \"PRODUCT\" COMPUTED BY (UPPER(\"ITEM\"))"}},
        {"PRODUCT_PROCEDURE",
         "CREATE TABLE \"PRODUCT_PROCEDURE\" (\"ID\" INTEGER NOT NULL, \"PRODUCT_ID\" INTEGER NOT NULL, "
         "\"VISIT\" INTEGER NOT NULL, \"INTERVAL\" INTEGER, CONSTRAINT \"PRODUCT_PROCEDURE_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE INDEX \"PRODUCT_PROCEDURE_PRODUCT_ID\" ON \"PRODUCT_PROCEDURE\" (\"PRODUCT_ID\")",
          "CREATE INDEX \"PRODUCT_PROCEDURE_VISIT\" ON \"PRODUCT_PROCEDURE\" (\"VISIT\")"}},
        {"PRODUCT_PROCEDURE_ITEM",
         "CREATE TABLE \"PRODUCT_PROCEDURE_ITEM\" (\"ID\" INTEGER NOT NULL, \"PRODUCT_PROCEDURE_ID\" INTEGER NOT NULL, "
         "\"PRODUCT_ID\" INTEGER NOT NULL, CONSTRAINT \"PRODUCT_PROCEDURE_ITEM_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE INDEX \"PRODUCT_PROCEDURE_ITEM\" ON \"PRODUCT_PROCEDURE_ITEM\" (\"PRODUCT_PROCEDURE_ID\", \"PRODUCT_ID\")"}},
        {"PRODUCT_PRICE",
         "CREATE TABLE \"PRODUCT_PRICE\" (\"ID\" INTEGER NOT NULL, \"DATESTART\" DATE, \"DATEEND\" DATE, "
         "\"PRODUCT_ID\" INTEGER, \"SCHEME_ID\" SMALLINT, \"PRICE\" DOUBLE PRECISION, %PRICE_TRIPLES%"
         "\"BAND\" SMALLINT, \"URGENT\" SMALLINT, \"PRICE_MAXIMUM\" DOUBLE PRECISION, \"PRICE_JAW\" DOUBLE PRECISION, "
         "\"PRICE_SEXTANT\" DOUBLE PRECISION, \"PRICE_SUPPLEMENT\" DOUBLE PRECISION, \"SDR\" SMALLINT, "
         "CONSTRAINT \"PRODUCT_PRICE_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"PRODUCT_PRICE_DATESTART\" ON \"PRODUCT_PRICE\" (\"PRODUCT_ID\", \"SCHEME_ID\", \"DATESTART\")"}},
        {"APP_RSN",
         "CREATE TABLE \"APP_RSN\" (\"ID\" INTEGER NOT NULL, \"VERSION\" INTEGER, \"UPDATE\" INTEGER, "
         "\"NAME\" VARCHAR(256) CHARACTER SET UTF8, \"DURATION\" SMALLINT, \"IMAGE\" SMALLINT, \"COLOR\" INTEGER, "
         "\"URGENT\" SMALLINT, \"ACTIVE\" SMALLINT, \"POINTS\" DOUBLE PRECISION, \"WAB\" SMALLINT, "
         "CONSTRAINT \"APP_RSN_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"APP_RSN_NAME\" ON \"APP_RSN\" COMPUTED BY (UPPER(\"NAME\"))"}},
        {"TCS",
         "CREATE TABLE \"TCS\" (\"ID\" INTEGER NOT NULL, \"VERSION\" INTEGER NOT NULL, "
         "\"NAME\" VARCHAR(64) CHARACTER SET UTF8, \"ACTIVE\" SMALLINT, "
         "\"CONTROL\" BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, CONSTRAINT \"TCS_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE UNIQUE INDEX \"TCS_NAME\" ON \"TCS\" COMPUTED BY (UPPER(\"NAME\"))"}},
        {"TCS_FIELD",
         "CREATE TABLE \"TCS_FIELD\" (\"GUID\" VARCHAR(36), \"UPDATE\" INTEGER, \"ID\" INTEGER NOT NULL, "
         "\"VERSION\" INTEGER NOT NULL, \"TCS_ID\" INTEGER NOT NULL, \"TYPE\" SMALLINT, "
         "\"NAME\" VARCHAR(64) CHARACTER SET UTF8, \"ITEMS\" BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, "
         "CONSTRAINT \"TCS_FIELD_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE INDEX \"TCS_FIELD_NAME\" ON \"TCS_FIELD\" (\"NAME\")",
          "CREATE INDEX \"TCS_FIELD_TCS_ID\" ON \"TCS_FIELD\" (\"TCS_ID\")"}},
        {"TCS_ITEM",
         "CREATE TABLE \"TCS_ITEM\" (\"ID\" INTEGER NOT NULL, \"VERSION\" INTEGER NOT NULL, \"TCS_ID\" INTEGER NOT NULL, "
         "\"ORDER\" INTEGER NOT NULL, \"ACTIVE\" SMALLINT, \"TYPE\" SMALLINT, \"TCS_FIELD_ID\" INTEGER, "
         "\"CONTROL\" BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, \"CAPTION\" VARCHAR(64) CHARACTER SET UTF8, "
         "\"ITEMS\" BLOB SUB_TYPE TEXT SEGMENT SIZE 1 CHARACTER SET UTF8, CONSTRAINT \"TCS_ITEM_PK\" PRIMARY KEY (\"ID\"))",
         {"CREATE INDEX \"TCS_ITEM_ORDER\" ON \"TCS_ITEM\" (\"ORDER\")",
          "CREATE INDEX \"TCS_ITEM_TCS_ID\" ON \"TCS_ITEM\" (\"TCS_ID\")",
          "CREATE INDEX \"TCS_ITEM_VERSION\" ON \"TCS_ITEM\" (\"VERSION\")"}},
        {"PRODUCT_SCT",
         "CREATE TABLE \"PRODUCT_SCT\" (\"PRODUCT_ID\" INTEGER NOT NULL, \"SCT_ID\" BIGINT NOT NULL, "
         "CONSTRAINT \"PRODUCT_SCT_PK\" PRIMARY KEY (\"PRODUCT_ID\", \"SCT_ID\"))",
         {}},
        // Fee scale copies (and scales imported from a file, SOURCE_FILE) as
        // they were applied, so that one can be taken back: who copied what, and every fee it touched as it was before (STATE 0)
        // and as the copy left it (STATE 1), with all of PRODUCT_PRICE's columns.
        {"FEE_BATCH",
         "CREATE TABLE \"FEE_BATCH\" (\"ID\" INTEGER NOT NULL, \"CREATED\" TIMESTAMP, "
         "\"USER_NAME\" VARCHAR(64) CHARACTER SET UTF8, \"SOURCE_SCHEME_ID\" SMALLINT, \"TARGET_SCHEME_ID\" SMALLINT, "
         "\"PRODUCT_ID\" INTEGER, \"DATESTART\" DATE, \"PERCENTAGE\" INTEGER, \"ENDED\" INTEGER, \"UPDATED\" INTEGER, "
         "\"ADDED\" INTEGER, \"REMOVED\" INTEGER, \"UNDONE\" TIMESTAMP, \"UNDONE_BY\" VARCHAR(64) CHARACTER SET UTF8, "
         "\"SOURCE_FILE\" VARCHAR(255) CHARACTER SET UTF8, CONSTRAINT \"FEE_BATCH_PK\" PRIMARY KEY (\"ID\"))",
         {}},
        {"FEE_BATCH_ROW",
         "CREATE TABLE \"FEE_BATCH_ROW\" (\"BATCH_ID\" INTEGER NOT NULL, \"STATE\" SMALLINT NOT NULL, "
         "\"FEE_ID\" INTEGER NOT NULL, \"DATESTART\" DATE, \"DATEEND\" DATE, \"PRODUCT_ID\" INTEGER, \"SCHEME_ID\" SMALLINT, "
         "\"PRICE\" DOUBLE PRECISION, %PRICE_TRIPLES%"
         "\"BAND\" SMALLINT, \"URGENT\" SMALLINT, \"PRICE_MAXIMUM\" DOUBLE PRECISION, \"PRICE_JAW\" DOUBLE PRECISION, "
         "\"PRICE_SEXTANT\" DOUBLE PRECISION, \"PRICE_SUPPLEMENT\" DOUBLE PRECISION, \"SDR\" SMALLINT, "
         "CONSTRAINT \"FEE_BATCH_ROW_PK\" PRIMARY KEY (\"BATCH_ID\", \"STATE\", \"FEE_ID\"))",
         {}},
    };
    return all;
}

// Linear search by exact name; an unknown name throws instead of returning an empty definition, so
// createTable and createIndexes never build SQL for a table the schema lacks.
const Table &table(const QString &name)
{
    for (const Table &t : tables())
        if (name == QLatin1String(t.name))
            return t;
    throw std::invalid_argument("No table " + name.toStdString() + " in the schema");
}

// Fills GUID only when the write leaves it null, so a GUID the caller supplies is kept; the
// single-row system table is there just to run the UUID expression once.
const char *const GuidBody =
    "AS BEGIN IF (NEW.\"GUID\" IS NULL) THEN NEW.\"GUID\" = (SELECT LOWER(UUID_TO_CHAR(GEN_UUID())) FROM RDB$DATABASE); END";
// Runs on every insert and update (createTrigger makes all triggers BEFORE UPDATE OR INSERT), so
// an insert with VERSION 5 stores 6 and one with no VERSION stores 1.
const char *const VersionBody = "AS BEGIN NEW.\"VERSION\" = IIF(NEW.\"VERSION\" IS NULL, 1, NEW.\"VERSION\" + 1); END";

// A trigger's body starts at "AS"; createTrigger puts the header with the name and table in front
// of it.
struct Trigger
{
    const char *name;
    const char *table;
    QString body;
};

// Eight triggers; the UPDATE ones draw the next value of a "$UPDATE" generator listed in
// generatorStarts on each write.
const std::vector<Trigger> &triggers()
{
    static const std::vector<Trigger> all = {
        {"SCHEME_GUID", "SCHEME", QLatin1String(GuidBody)},
        {"SCHEME_UPDATE", "SCHEME", QStringLiteral("AS BEGIN NEW.\"UPDATE\" = GEN_ID(\"SCHEME$UPDATE\", 1); END")},
        {"PRODUCT_UPDATE", "PRODUCT", QStringLiteral("AS BEGIN IF (NEW.\"DETAIL\" IS NULL) THEN NEW.\"DETAIL\" = ''; END")},
        {"APP_RSN_UPDATE", "APP_RSN", QStringLiteral("AS BEGIN NEW.\"UPDATE\" = GEN_ID(\"APP_RSN$UPDATE\", 1); END")},
        {"APP_RSN_VERSION", "APP_RSN", QLatin1String(VersionBody)},
        {"TCS_FIELD_GUID", "TCS_FIELD", QLatin1String(GuidBody)},
        {"TCS_FIELD_VERSION", "TCS_FIELD", QLatin1String(VersionBody)},
        {"TCS_FIELD_UPDATE", "TCS_FIELD", QStringLiteral("AS BEGIN NEW.\"UPDATE\" = GEN_ID(\"TCS_FIELD$UPDATE\", 1); END")},
    };
    return all;
}

// Joins with CR LF and no trailing separator: {"1", "2", "3"} gives "1\r\n2\r\n3".
QString crlfJoined(std::initializer_list<const char *> items)
{
    QStringList list;
    for (const char *item : items)
        list.append(QString::fromUtf8(item));
    return list.join(QStringLiteral("\r\n"));
}

// Quotes text as an SQL string literal, doubling each single quote: it's becomes 'it''s'; empty
// text gives ''.
QString literal(const QString &text)
{
    QString inner = text;
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

} // namespace

// Each generator's name and the value provisioning starts it at; 14 entries, most named after the
// table whose IDs they hand out.
const std::vector<GeneratorStart> &generatorStarts()
{
    static const std::vector<GeneratorStart> all = {
        {"SCHEME", 10000},           {"SCHEME$UPDATE", 0},       {"PRODUCT_MATERIAL", 10000},
        {"PRODUCT_CATEGORY", 10000}, {"PRODUCT", 100000},        {"PRODUCT_PROCEDURE", 10000},
        {"PRODUCT_PROCEDURE_ITEM", 10000}, {"PRODUCT_PRICE", 100000}, {"APP_RSN", 100000},
        {"APP_RSN$UPDATE", 0},       {"TCS", 100000},            {"TCS_FIELD", 100000},
        {"TCS_FIELD$UPDATE", 100000}, {"TCS_ITEM", 100000},
    };
    return all;
}

// Linear lookup by exact name; throws for a generator not listed.
qint64 startValue(const QString &generator)
{
    for (const GeneratorStart &g : generatorStarts())
        if (generator == QLatin1String(g.name))
            return g.start;
    throw std::invalid_argument("No generator " + generator.toStdString() + " in the schema");
}

// Both placeholders are replaced on every table; a statement without them passes through
// unchanged. Throws through table() for an unknown name.
QString createTable(const QString &name)
{
    QString sql = QString::fromUtf8(table(name).create);
    sql.replace(QStringLiteral("%MATERIAL_TYPES%"), materialTypes());
    sql.replace(QStringLiteral("%PRICE_TRIPLES%"), priceTriples());
    return sql;
}

// Returns an empty list for a table with no secondary index; throws for an unknown table.
QStringList createIndexes(const QString &name)
{
    QStringList statements;
    for (const char *index : table(name).indexes)
        statements.append(QString::fromUtf8(index));
    return statements;
}

// CREATE OR ALTER lets a rerun replace an existing trigger's body instead of failing. The
// three-argument arg fills the markers in one pass, so a marker inside a body would not be
// substituted again. "SCHEME_GUID" gives CREATE OR ALTER TRIGGER "SCHEME_GUID" FOR "SCHEME" ACTIVE
// BEFORE UPDATE OR INSERT POSITION 0 AS BEGIN ... END.
QString createTrigger(const QString &name)
{
    for (const Trigger &t : triggers())
        if (name == QLatin1String(t.name))
            return QStringLiteral("CREATE OR ALTER TRIGGER \"%1\" FOR \"%2\" ACTIVE BEFORE UPDATE OR INSERT POSITION 0 %3")
                .arg(QLatin1String(t.name), QLatin1String(t.table), t.body);
    throw std::invalid_argument("No trigger " + name.toStdString() + " in the schema");
}

// Names in the order of tables().
QStringList tableNames()
{
    QStringList names;
    for (const Table &t : tables())
        names.append(QLatin1String(t.name));
    return names;
}

// Names in the order of triggers().
QStringList triggerNames()
{
    QStringList names;
    for (const Trigger &t : triggers())
        names.append(QLatin1String(t.name));
    return names;
}

// UPDATE OR INSERT without MATCHING matches on the primary key ID, so each run rewrites rows -1
// and -2 rather than adding copies, and overwrites any edits made to them.
QStringList tcsSeeds()
{
    const QString head = QStringLiteral("UPDATE OR INSERT INTO TCS(ID, \"VERSION\", NAME, \"ACTIVE\", CONTROL) VALUES ");
    return {head + QStringLiteral("(-1, 1, 'Xrays', 1, '<Control Width=\"310\" Height=\"275\"/>')"),
            head + QStringLiteral("(-2, 1, 'RCT', 1, '<Control Width=\"100\" Height=\"100\"/>')")};
}

// Four fields of TCS -1, their ITEMS joined by CR LF. The single-value arg calls fill %1 (ID) then
// %2 (TYPE); the last call fills %3 and %4 together, so quoted text is never rescanned for
// markers. The first row becomes (-1, -1, 2, 'TYPE', 'Bitewing\r\nLateral Headplate\r\n...').
// VERSION, GUID and UPDATE are left out, for the TCS_FIELD triggers to fill.
QStringList tcsFieldSeeds()
{
    const QString head = QStringLiteral("UPDATE OR INSERT INTO TCS_FIELD(ID, TCS_ID, \"TYPE\", NAME, ITEMS) VALUES ");
    const QString row = QStringLiteral("(%1, -1, %2, %3, %4)");
    return {
        head + row.arg(-1).arg(2).arg(literal(QStringLiteral("TYPE")),
                                      literal(crlfJoined({"Bitewing", "Lateral Headplate", "Occlusal", "Panoral", "Periapical"}))),
        head + row.arg(-2).arg(2).arg(literal(QStringLiteral("Justification")),
                                      literal(crlfJoined({"Bone Level", "Caries", "Caries & Bone Levels", "Implant", "Pain",
                                                          "Pathology", "Pre-treatment", "RCT", "Retained Root", "Trauma",
                                                          "Un-errupted"}))),
        head + row.arg(-3).arg(2).arg(literal(QStringLiteral("Evaluation")), literal(crlfJoined({"1", "2", "3"}))),
        head + row.arg(-4).arg(7).arg(literal(QStringLiteral("NOTES")), literal(QString())),
    };
}

// %1 appears twice in the row template and arg replaces every occurrence, so each item's ID and
// TCS_FIELD_ID are equal: item -1 points at field -1. For i = 0 the row is (-1, 1, -1, 0, 1, 3,
// 'Type', '<Control ID="1" ...>', -1).
QStringList tcsItemSeeds()
{
    const QString head = QStringLiteral("UPDATE OR INSERT INTO TCS_ITEM(ID, \"VERSION\", TCS_ID, \"ORDER\", \"ACTIVE\", "
                                        "\"TYPE\", CAPTION, CONTROL, TCS_FIELD_ID) VALUES ");
    const QString row = QStringLiteral("(%1, 1, -1, %2, 1, %3, %4, %5, %1)");
    const char *const controls[] = {
        "<Control ID=\"1\" Type=\"3\" Page=\"0\" Caption=\"Type\" Label=\"1\" Bold=\"false\" Italic=\"false\" Left=\"72\" "
        "Top=\"8\" Width=\"208\" Height=\"21\" TabOrder=\"0\"><Items><Item>Bitewing</Item><Item>Periapical</Item>"
        "<Item>Occlusal</Item><Item>Panoral</Item><Item>Lateral Headplate</Item></Items></Control>",
        "<Control ID=\"2\" Type=\"3\" Page=\"0\" Caption=\"Justification\" Label=\"1\" Bold=\"false\" Italic=\"false\" "
        "Left=\"72\" Top=\"32\" Width=\"208\" Height=\"21\" TabOrder=\"1\"><Items><Item>Pre-treatment</Item>"
        "<Item>Caries</Item><Item>Bone Level</Item><Item>Caries &amp; Bone Levels</Item><Item>Trauma</Item>"
        "<Item>Un-errupted</Item><Item>RCT</Item><Item>Retained Root</Item><Item>Pathology</Item><Item>Implant</Item>"
        "<Item>Pain</Item></Items></Control>",
        "<Control ID=\"3\" Type=\"3\" Page=\"0\" Caption=\"Evaluation\" Label=\"1\" Bold=\"false\" Italic=\"false\" "
        "Left=\"72\" Top=\"56\" Width=\"208\" Height=\"21\" TabOrder=\"2\"><Items><Item>1</Item><Item>2</Item>"
        "<Item>3</Item></Items></Control>",
        "<Control ID=\"4\" Type=\"7\" Page=\"0\" Caption=\"Notes\" Label=\"1\" Bold=\"false\" Italic=\"false\" Left=\"72\" "
        "Top=\"80\" Width=\"208\" Height=\"144\" TabOrder=\"3\"/>",
    };
    // controls, captions and types are read by the same index i and must keep the same length.
    const char *const captions[] = {"Type", "Justification", "Evaluation", "Notes"};
    const int types[] = {3, 3, 3, 7};
    QStringList rows;
    // The bound 4 is the length of the three arrays; adding an item means extending all three and
    // this bound.
    for (int i = 0; i < 4; ++i)
        rows.append(head + row.arg(-(i + 1)).arg(i).arg(types[i]).arg(literal(QLatin1String(captions[i])),
                                                                       literal(QString::fromUtf8(controls[i]))));
    return rows;
}

// The fee history. A trigger writes it rather than the program: the other
// programs of the group write fees too, and a trigger records every writer,
// in the same transaction as the change, with no way to forget it.
//
// A change of a fee is recorded column by column (one row per column that
// changed). An added or removed fee is one row (FIELD '*') holding the whole
// fee as it was added or removed, in columns of the fee's own types: bulk
// writers (a scale copy, a practice import) add and remove thousands of
// fees, and one row each keeps their cost near that of the fees themselves.
namespace {

// PRODUCT_PRICE's columns as the history keeps them: d a date, i a whole
// number (kept as text), a an amount (kept as stored, in double columns).
std::vector<std::pair<QString, char>> feeHistoryColumns()
{
    // Order matters: the trigger tests columns in this order and feeImageColumns keeps it. With
    // the 18 price group columns and the seven added below the list holds 30 columns.
    std::vector<std::pair<QString, char>> columns = {{QStringLiteral("PRODUCT_ID"), 'i'},
                                                     {QStringLiteral("SCHEME_ID"), 'i'},
                                                     {QStringLiteral("DATESTART"), 'd'},
                                                     {QStringLiteral("DATEEND"), 'd'},
                                                     {QStringLiteral("PRICE"), 'a'}};
    // Same six groups as priceTriples, in the same column order.
    for (int i = 1; i <= 6; ++i) {
        columns.emplace_back(QStringLiteral("ALLOW_%1").arg(i), 'i');
        columns.emplace_back(QStringLiteral("RANGE_%1").arg(i), 'i');
        columns.emplace_back(QStringLiteral("PRICE_%1").arg(i), 'a');
    }
    for (const char *name : {"BAND", "URGENT"})
        columns.emplace_back(QLatin1String(name), 'i');
    for (const char *name : {"PRICE_MAXIMUM", "PRICE_JAW", "PRICE_SEXTANT", "PRICE_SUPPLEMENT"})
        columns.emplace_back(QLatin1String(name), 'a');
    columns.emplace_back(QStringLiteral("SDR"), 'i');
    return columns;
}

} // namespace

// The 28 history columns other than PRODUCT_ID and SCHEME_ID, which the history table keeps in its
// own columns filled from the trigger's PRODUCT and SCHEME variables.
QStringList feeImageColumns()
{
    QStringList names;
    for (const auto &column : feeHistoryColumns())
        if (column.first != QLatin1String("PRODUCT_ID") && column.first != QLatin1String("SCHEME_ID"))
            names.append(column.first);
    return names;
}

// The same 28 columns and order as feeImageColumns, typed by kind, e.g. "DATESTART" DATE,
// "ALLOW_1" SMALLINT, "PRICE_1" DOUBLE PRECISION.
QStringList feeImageColumnDefinitions()
{
    QStringList definitions;
    for (const auto &[column, kind] : feeHistoryColumns()) {
        if (column == QLatin1String("PRODUCT_ID") || column == QLatin1String("SCHEME_ID"))
            continue;
        // Kind 'i' maps to SMALLINT here: image columns keep whole numbers in their own type,
        // unlike per-column change rows, which keep them as text.
        const char *type = kind == 'd' ? "DATE" : kind == 'a' ? "DOUBLE PRECISION" : "SMALLINT";
        definitions.append(QStringLiteral("\"%1\" %2").arg(column, QLatin1String(type)));
    }
    return definitions;
}

// Three statements to run in order: the table, whose 28 image columns go in before the primary key
// constraint, then its two indexes. ID is BIGINT and is filled by the trigger from the
// PRODUCT_PRICE_HISTORY generator.
QStringList createFeeHistory()
{
    return {QStringLiteral(
                "CREATE TABLE \"PRODUCT_PRICE_HISTORY\" (\"ID\" BIGINT NOT NULL, \"PRICE_ID\" INTEGER NOT NULL, "
                "\"PRODUCT_ID\" INTEGER, \"SCHEME_ID\" SMALLINT, \"KIND\" VARCHAR(1) NOT NULL, "
                "\"FIELD\" VARCHAR(31) NOT NULL, \"OLD_VALUE\" VARCHAR(24), \"NEW_VALUE\" VARCHAR(24), "
                "\"OLD_AMOUNT\" DOUBLE PRECISION, \"NEW_AMOUNT\" DOUBLE PRECISION, "
                "\"USER_NAME\" VARCHAR(128) CHARACTER SET UTF8, \"CHANGED\" TIMESTAMP NOT NULL, "
                "\"TRANSACTION_ID\" BIGINT, %1, CONSTRAINT \"PRODUCT_PRICE_HISTORY_PK\" PRIMARY KEY (\"ID\"))")
                .arg(feeImageColumnDefinitions().join(QStringLiteral(", "))),
            QStringLiteral("CREATE INDEX \"PRODUCT_PRICE_HISTORY_PRICE_ID\" ON \"PRODUCT_PRICE_HISTORY\" (\"PRICE_ID\")"),
            QStringLiteral("CREATE INDEX \"PRODUCT_PRICE_HISTORY_PRODUCT\" ON \"PRODUCT_PRICE_HISTORY\" "
                           "(\"PRODUCT_ID\", \"SCHEME_ID\")")};
}

// The trigger's text from "AS" on, in the form the header says triggerSource reads back. sizeof("
// POSITION 0 ") counts the terminating null, 13, so subtracting 1 skips the 12 characters before
// "AS".
QString feeHistoryTriggerSource()
{
    const QString sql = createFeeHistoryTrigger().front();
    return sql.mid(sql.indexOf(QStringLiteral(" POSITION 0 AS ")) + int(sizeof(" POSITION 0 ")) - 1);
}

// One ALTER with a comma-joined ADD clause for each of the 28 image columns, e.g. ALTER TABLE
// "PRODUCT_PRICE_HISTORY" ADD "DATESTART" DATE, ADD ...; it can only succeed on a history table
// that has none of them yet.
QString addFeeImageColumns()
{
    QStringList adds;
    for (const QString &definition : feeImageColumnDefinitions())
        adds.append(QStringLiteral("ADD ") + definition);
    return QStringLiteral("ALTER TABLE \"PRODUCT_PRICE_HISTORY\" ") + adds.join(QStringLiteral(", "));
}

// Three statements to run in order: the AFTER trigger, then the grants letting it insert history
// rows and draw the history generator.
QStringList createFeeHistoryTrigger()
{
    // The three context names come from constants in Schema.h and are filled in one pass. A
    // transaction whose mode variable equals FeeHistorySummary leaves the trigger at once and
    // writes no history. WHO falls back to CURRENT_USER when the session variable is unset and is
    // cut to 128 characters to fit; STAMP is taken once so every row of one firing shares it.
    QString sql = QStringLiteral(
        "CREATE OR ALTER TRIGGER \"PRODUCT_PRICE_AUDIT\" FOR \"PRODUCT_PRICE\" ACTIVE "
        "AFTER INSERT OR UPDATE OR DELETE POSITION 0 AS "
        "DECLARE \"FEE\" INTEGER; DECLARE \"PRODUCT\" INTEGER; DECLARE \"SCHEME\" SMALLINT; "
        "DECLARE \"WHO\" VARCHAR(128) CHARACTER SET UTF8; DECLARE \"STAMP\" TIMESTAMP; "
        "BEGIN "
        "IF (RDB$GET_CONTEXT('USER_TRANSACTION', '%2') IS NOT DISTINCT FROM '%3') THEN EXIT; "
        "IF (DELETING) THEN BEGIN FEE = OLD.\"ID\"; PRODUCT = OLD.\"PRODUCT_ID\"; SCHEME = OLD.\"SCHEME_ID\"; END "
        "ELSE BEGIN FEE = NEW.\"ID\"; PRODUCT = NEW.\"PRODUCT_ID\"; SCHEME = NEW.\"SCHEME_ID\"; END "
        "WHO = LEFT(COALESCE(RDB$GET_CONTEXT('USER_SESSION', '%1'), CURRENT_USER), 128); "
        "STAMP = CURRENT_TIMESTAMP; ")
                      .arg(QLatin1String(LogonUserVariable), QLatin1String(FeeHistoryModeVariable),
                           QLatin1String(FeeHistorySummary));
    // Ends in ", " so each branch appends either the image columns or an old and new pair before
    // closing the list.
    const QString head = QStringLiteral("INSERT INTO \"PRODUCT_PRICE_HISTORY\" (\"ID\", \"PRICE_ID\", \"PRODUCT_ID\", "
                                        "\"SCHEME_ID\", \"KIND\", \"FIELD\", \"USER_NAME\", \"CHANGED\", "
                                        "\"TRANSACTION_ID\", ");
    // %1 (kind) and %2 (field) are left for each branch to fill; :FEE, :PRODUCT, :SCHEME, :WHO and
    // :STAMP are the trigger's variables. CURRENT_TRANSACTION ties together all rows one
    // transaction writes.
    const QString values = QStringLiteral("VALUES (GEN_ID(\"PRODUCT_PRICE_HISTORY\", 1), :FEE, :PRODUCT, :SCHEME, '%1', "
                                          "'%2', :WHO, :STAMP, CURRENT_TRANSACTION, ");

    // The whole fee, added or removed.
    QStringList image, newImage, oldImage;
    // Three lists in the same column order: the column names, their NEW values for an added fee
    // and their OLD values for a removed one.
    for (const QString &column : feeImageColumns()) {
        image.append(QLatin1Char('"') + column + QLatin1Char('"'));
        newImage.append(QStringLiteral("NEW.\"%1\"").arg(column));
        oldImage.append(QStringLiteral("OLD.\"%1\"").arg(column));
    }
    const QString columns = image.join(QStringLiteral(", ")) + QStringLiteral(") ");
    // An added fee becomes one row with KIND 'I' and FIELD '*' holding its NEW values: INSERT INTO
    // ... ("ID", ..., "TRANSACTION_ID", "DATESTART", ..., "SDR") VALUES (GEN_ID(...), :FEE, ...,
    // 'I', '*', :WHO, :STAMP, CURRENT_TRANSACTION, NEW."DATESTART", ..., NEW."SDR");.
    sql += QStringLiteral("IF (INSERTING) THEN %1%2%3%4); ")
               .arg(head, columns, values.arg(QStringLiteral("I"), QStringLiteral("*")), newImage.join(QStringLiteral(", ")));
    // A removed fee is likewise one row, KIND 'D', with its OLD values.
    sql += QStringLiteral("ELSE IF (DELETING) THEN %1%2%3%4); ")
               .arg(head, columns, values.arg(QStringLiteral("D"), QStringLiteral("*")), oldImage.join(QStringLiteral(", ")));

    // A change: the columns it changed.
    sql += QStringLiteral("ELSE BEGIN ");
    // One test per column, all 30 including PRODUCT_ID and SCHEME_ID; IS DISTINCT FROM counts null
    // to value as a change and null to null as none. Amounts go to OLD_AMOUNT and NEW_AMOUNT as
    // stored; dates and whole numbers are cast to VARCHAR(24). Changing PRICE from 10 to 12 writes
    // one row: KIND 'U', FIELD 'PRICE', OLD_AMOUNT 10, NEW_AMOUNT 12, filed under the NEW product
    // and scheme.
    for (const auto &[column, kind] : feeHistoryColumns()) {
        const QString oldValue = QStringLiteral("OLD.\"%1\"").arg(column);
        const QString newValue = QStringLiteral("NEW.\"%1\"").arg(column);
        const bool amount = kind == 'a';
        sql += QStringLiteral("IF (%1 IS DISTINCT FROM %2) THEN %3%4) %5%6, %7); ")
                   .arg(oldValue, newValue, head,
                        amount ? QStringLiteral("\"OLD_AMOUNT\", \"NEW_AMOUNT\"") : QStringLiteral("\"OLD_VALUE\", \"NEW_VALUE\""),
                        values.arg(QStringLiteral("U"), column),
                        amount ? oldValue : QStringLiteral("CAST(%1 AS VARCHAR(24))").arg(oldValue),
                        amount ? newValue : QStringLiteral("CAST(%1 AS VARCHAR(24))").arg(newValue));
    }
    // The first END closes the update branch's BEGIN and the second the trigger body's.
    return {sql + QStringLiteral("END END"),
            QStringLiteral("GRANT INSERT ON \"PRODUCT_PRICE_HISTORY\" TO TRIGGER \"PRODUCT_PRICE_AUDIT\""),
            QStringLiteral("GRANT USAGE ON GENERATOR \"PRODUCT_PRICE_HISTORY\" TO TRIGGER \"PRODUCT_PRICE_AUDIT\"")};
}

} // namespace schema
