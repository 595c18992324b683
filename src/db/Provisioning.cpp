/*
 * Brings a group database's schema up to the layout the program needs, creating or altering only
 * what is missing. SchemaProvisioner first reads every user table, column, index, trigger and
 * generator into name sets in one query. For each table with an ID generator it also reads whether
 * there are rows and where the IDs and the generator stand. ProvisionSchema then walks a fixed
 * order of steps that test those sets and create what is absent. After each change the sets or
 * states are brought back in step by re-reading, inserting the new name or forgetting a state.
 * Each change is noted as text and each statement is counted.
 */
#include "Provisioning.h"

#include "Metadata.h"
#include "Schema.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

namespace {

// Everything the existence tests ask about, in one read: user tables (not
// views), columns of user tables with a type, indexes, triggers on tables
// and generators, all of user objects.
const QString CatalogueSql = QStringLiteral(
    "SELECT CAST('T' AS CHAR(1)), TRIM(RDB$RELATION_NAME), CAST(NULL AS VARCHAR(63)) FROM RDB$RELATIONS "
    "WHERE RDB$VIEW_BLR IS NULL AND RDB$SYSTEM_FLAG = 0 "
    "UNION ALL SELECT 'F', TRIM(RFR.RDB$RELATION_NAME), TRIM(RFR.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS RFR "
    "JOIN RDB$FIELDS FLD ON RFR.RDB$FIELD_SOURCE = FLD.RDB$FIELD_NAME "
    "WHERE COALESCE(RFR.RDB$SYSTEM_FLAG, 0) = 0 AND COALESCE(FLD.RDB$FIELD_TYPE, 0) <> 0 "
    "UNION ALL SELECT 'I', UPPER(TRIM(RDB$INDEX_NAME)), NULL FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'R', TRIM(RDB$TRIGGER_NAME), NULL FROM RDB$TRIGGERS "
    "WHERE RDB$RELATION_NAME IS NOT NULL AND COALESCE(RDB$SYSTEM_FLAG, 0) = 0 "
    "UNION ALL SELECT 'G', TRIM(RDB$GENERATOR_NAME), NULL FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0");

// Example: setGenerator("SCHEME", 10000) gives SET GENERATOR "SCHEME" TO 10000.
QString setGenerator(const QString &name, qint64 value)
{
    return QStringLiteral("SET GENERATOR ") + QuoteIdentifier(name) + QStringLiteral(" TO ") + QString::number(value);
}

// Matches names such as SCHEME$UPDATE in any letter case. No table has these names, so table
// states and start-value raising pass them by.
bool isChangeGenerator(const QString &name)
{
    return name.contains(QStringLiteral("$UPDATE"), Qt::CaseInsensitive);
}

} // namespace

SchemaProvisioner::SchemaProvisioner(fb::Connection &connection, fb::Transaction &transaction)
    : m_connection(connection)
    , m_transaction(transaction)
{
}

void SchemaProvisioner::note(const QString &change)
{
    // An empty text leaves no entry in the list of changes.
    if (!change.isEmpty())
        m_changes.append(change);
}

// Runs only the two reads that open ProvisionSchema, on a provisioner of its own and inside the
// connection's default transaction. It changes nothing in the database, and a read error reaches
// the caller.
void SchemaProvisioner::readFactsOnly(fb::Connection &connection, fb::Transaction &transaction)
{
    SchemaProvisioner reader(connection, transaction);
    fb::Transaction::Use use(connection.defaultTransaction());
    reader.readCatalogue();
    reader.readTableStates();
    use.finish();
}

void SchemaProvisioner::readCatalogue()
{
    // All five sets are emptied first, so a re-read after a change keeps nothing from the earlier
    // read.
    m_tables.clear();
    m_fields.clear();
    m_indexes.clear();
    m_triggers.clear();
    m_generators.clear();
    fb::Statement &statement = m_connection.cachedStatement(CatalogueSql);
    ++m_statements;
    statement.open(m_connection.defaultTransaction());
    try {
        while (statement.fetch()) {
            const QString kind = statement.value(0).toString();
            const QString name = statement.value(1).toString();
            // Columns are keyed "TABLE.COLUMN" (for example "SCHEME.GUID"), the same form the
            // steps below insert after adding a column. Index names arrive upper-cased from the
            // query.
            if (kind == QLatin1String("T"))
                m_tables.insert(name);
            else if (kind == QLatin1String("F"))
                m_fields.insert(name + QLatin1Char('.') + statement.value(2).toString());
            else if (kind == QLatin1String("I"))
                m_indexes.insert(name);
            else if (kind == QLatin1String("R"))
                m_triggers.insert(name);
            else if (kind == QLatin1String("G"))
                m_generators.insert(name);
        }
    } catch (...) {
        // The statement is closed before the error leaves, so the next read can open it again.
        statement.close();
        throw;
    }
    statement.close();
}

// For every table with an ID generator that exists now: whether it has rows,
// whether any row's ID has reached the generator's start value, and the
// generator's value. One statement; the tests use the key's index.
void SchemaProvisioner::readTableStates()
{
    // This is set before any test, so it is true even when no table qualifies and nothing is read.
    m_tableStatesRead = true;
    QStringList parts;
    QStringList tables;
    for (const schema::GeneratorStart &g : schema::generatorStarts()) {
        const QString name = QLatin1String(g.name);
        // Only tables that exist with an ID column and a generator of the same name take part. The
        // others get no state and are counted when asked about.
        if (isChangeGenerator(name) || !tableExists(name) || !fieldExists(name, QStringLiteral("ID"))
            || !generatorExists(name))
            continue;
        const QString table = QuoteIdentifier(name);
        // Each table gives one row. Column 0 is 1 when the table has any row and null when it is
        // empty; column 1 is 1 when some ID is at or above the start; column 2 is the generator's
        // value, which GEN_ID with step 0 reads without advancing. Example: SCHEME with IDs 1 to
        // 50, start 10000 and its generator at 50 gives 1, null, 50.
        parts.append(QStringLiteral("SELECT (SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM %1)), "
                                    "(SELECT 1 FROM RDB$DATABASE WHERE EXISTS (SELECT 1 FROM %1 WHERE \"ID\" >= %2)), "
                                    "GEN_ID(%1, 0) FROM RDB$DATABASE")
                         .arg(table)
                         .arg(g.start));
        tables.append(name);
    }
    if (parts.isEmpty())
        return;
    fb::Statement statement(m_connection, parts.join(QStringLiteral(" UNION ALL ")));
    ++m_statements;
    statement.open(m_connection.defaultTransaction());
    try {
        // Rows are paired with `tables` by position, in the order the parts were joined. If fewer
        // rows come back, the remaining tables get no state.
        for (const QString &table : tables) {
            if (!statement.fetch())
                break;
            TableState state;
            state.hasRows = !statement.value(0).isNull();
            state.hasRowAtOrAboveStart = !statement.value(1).isNull();
            state.generatorValue = statement.value(2).toLongLong();
            m_tableStates.insert(table, state);
        }
    } catch (...) {
        statement.close();
        throw;
    }
    statement.close();
}

std::optional<SchemaProvisioner::TableState> SchemaProvisioner::tableState(const QString &table)
{
    // No entry means the table was not read, or its state was forgotten after a change; callers
    // then count instead.
    const auto found = m_tableStates.constFind(table);
    if (found == m_tableStates.constEnd())
        return std::nullopt;
    return *found;
}

void SchemaProvisioner::creationBlock(const QStringList &statements, const QString &change)
{
    // One transaction for the block: a statement that fails takes the
    // whole block back with it, so the next logon creates it complete.
    fb::TransactionGuard guard(m_transaction);
    for (const QString &sql : statements) {
        ++m_statements;
        m_connection.executeImmediate(sql, &m_transaction);
    }
    // The commit counts as one statement too.
    ++m_statements;
    guard.commit();
    // The change is noted and the catalogue re-read only after the commit, so a block that rolled
    // back leaves neither a note nor new names.
    note(change);
    readCatalogue();
}

void SchemaProvisioner::single(const QString &sql, const QString &change)
{
    ++m_statements;
    // Unlike creationBlock, this passes no transaction and does not re-read the catalogue. Callers
    // that add a name therefore put it into the sets themselves.
    m_connection.executeImmediate(sql);
    note(change);
}

qint64 SchemaProvisioner::count(const QString &table)
{
    ++m_statements;
    // Runs COUNT(*) through DatabaseMetadata on the default transaction; a null answer reads as 0.
    return DatabaseMetadata(m_connection, m_connection.defaultTransaction())
        .ExecScalar(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table), 0);
}

void SchemaProvisioner::createTableBlock(const QString &table, const QStringList &extra)
{
    // The table, its indexes and any extra statements go into one block, so a table is never left
    // without its indexes.
    QStringList statements{schema::createTable(table)};
    statements += schema::createIndexes(table);
    statements += extra;
    creationBlock(statements, QStringLiteral("created table ") + table);
    // A table made now is empty: no need to ask.
    m_tableStates.insert(table, TableState{});
}

QString SchemaProvisioner::triggerSource(const QString &trigger)
{
    ++m_statements;
    // The trigger name goes in as a parameter here, not as an embedded literal.
    return m_connection
        .scalar(QStringLiteral("SELECT RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = :NAME"),
                {{QStringLiteral("NAME"), trigger}}, &m_connection.defaultTransaction())
        .toString();
}

void SchemaProvisioner::createTrigger(const QString &trigger)
{
    creationBlock({schema::createTrigger(trigger)}, QStringLiteral("created trigger ") + trigger);
}

void SchemaProvisioner::EnsureGenerator(const QString &name, qint64 startValue)
{
    bool created = false;
    // A missing generator is created and set straight to its start value. `created` then stops the
    // raise further down.
    if (!generatorExists(name)) {
        single(QStringLiteral("CREATE GENERATOR ") + QuoteIdentifier(name), QStringLiteral("created generator ") + name);
        m_generators.insert(name);
        single(setGenerator(name, startValue), QStringLiteral("set generator %1 to %2").arg(name).arg(startValue));
        created = true;
    }
    // A change generator's start value counts only when it is created: TCS_FIELD$UPDATE starts at
    // 100000 when made and is never moved afterwards.
    if (isChangeGenerator(name))
        return;

    std::optional<TableState> state = tableState(name);
    if (!state) {
        // Not read up front (changed during this run): ask as the rule says.
        if (count(name) == 0)
            return;
        DatabaseMetadata metadata(m_connection, m_connection.defaultTransaction());
        // These are the MAX(ID) read and the generator read that follow.
        m_statements += 2;
        const qint64 maximum = metadata.ExecScalar(QStringLiteral("SELECT MAX(ID) FROM ") + QuoteIdentifier(name), 0);
        const qint64 current = metadata.ExecScalar(
            QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QuoteIdentifier(name)), 0);
        // The generator is raised only when neither the rows nor the generator have reached the
        // start. Rows up to 10003 with a start of 10000 leave it alone.
        if (maximum < startValue && current < startValue)
            single(setGenerator(name, startValue), QStringLiteral("set generator %1 to %2").arg(name).arg(startValue));
        return;
    }
    // Nothing is done for an empty table, or for one where some ID already reaches the start
    // value.
    if (!state->hasRows || state->hasRowAtOrAboveStart)
        return;
    // All rows lie below the start value: the generator rises to it. It
    // never falls: an ID it has handed out may be in use by a row not yet
    // committed, or be kept somewhere else.
    if (created || state->generatorValue >= startValue)
        return;
    // Example: PRODUCT with IDs 1 to 300 and its generator at 300 is set to 100000, so the next
    // GEN_ID step gives 100001.
    single(setGenerator(name, startValue), QStringLiteral("set generator %1 to %2").arg(name).arg(startValue));
    state->generatorValue = startValue;
    // The stored state is updated, so a second call for the same table finds the generator at the
    // start and does nothing.
    m_tableStates.insert(name, *state);
}

void SchemaProvisioner::ProvisionSchema()
{
    // The list of changes covers this run only.
    m_changes.clear();
    {
        // The catalogue and the tables' states, read in one transaction.
        fb::Transaction::Use use(m_connection.defaultTransaction());
        readCatalogue();
        readTableStates();
        ++m_statements; // the commit
        use.finish();
    }
    const QString id = QStringLiteral("ID");

    // 1. - 4. SCHEME
    if (!tableExists(QStringLiteral("SCHEME")))
        createTableBlock(QStringLiteral("SCHEME"));
    // Each generator is checked after its table step. A table created here already has a state
    // recorded, so no count is needed.
    EnsureGenerator(QStringLiteral("SCHEME"), 10000);
    EnsureGenerator(QStringLiteral("SCHEME$UPDATE"), 0);
    if (!fieldExists(QStringLiteral("SCHEME"), QStringLiteral("GUID"))) {
        // single does not re-read the catalogue, so the new column is put into m_fields by hand;
        // otherwise later tests in this run would not see it.
        single(QStringLiteral("ALTER TABLE SCHEME ADD \"GUID\" VARCHAR(36)"), QStringLiteral("added SCHEME.GUID"));
        m_fields.insert(QStringLiteral("SCHEME.GUID"));
    }
    if (!fieldExists(QStringLiteral("SCHEME"), QStringLiteral("UPDATE"))) {
        single(QStringLiteral("ALTER TABLE SCHEME ADD \"UPDATE\" INTEGER"), QStringLiteral("added SCHEME.UPDATE"));
        m_fields.insert(QStringLiteral("SCHEME.UPDATE"));
    }
    if (!triggerExists(QStringLiteral("SCHEME_GUID")))
        createTrigger(QStringLiteral("SCHEME_GUID"));
    if (!triggerExists(QStringLiteral("SCHEME_UPDATE")))
        createTrigger(QStringLiteral("SCHEME_UPDATE"));

    // 5. - 6.
    if (!tableExists(QStringLiteral("PRODUCT_MATERIAL")))
        createTableBlock(QStringLiteral("PRODUCT_MATERIAL"));
    EnsureGenerator(QStringLiteral("PRODUCT_MATERIAL"), 10000);
    if (!tableExists(QStringLiteral("PRODUCT_CATEGORY")))
        createTableBlock(QStringLiteral("PRODUCT_CATEGORY"));
    EnsureGenerator(QStringLiteral("PRODUCT_CATEGORY"), 10000);

    // 7. The trigger comes only with a new table.
    if (!tableExists(QStringLiteral("PRODUCT"))) {
        // A PRODUCT table that already exists keeps whatever triggers it has. PRODUCT_UPDATE is
        // added only inside a new table's block.
        QStringList trigger;
        if (!triggerExists(QStringLiteral("PRODUCT_UPDATE")))
            trigger.append(schema::createTrigger(QStringLiteral("PRODUCT_UPDATE")));
        createTableBlock(QStringLiteral("PRODUCT"), trigger);
    }
    EnsureGenerator(QStringLiteral("PRODUCT"), 100000);

    // 8.
    if (!tableExists(QStringLiteral("PRODUCT_PROCEDURE")))
        createTableBlock(QStringLiteral("PRODUCT_PROCEDURE"));
    EnsureGenerator(QStringLiteral("PRODUCT_PROCEDURE"), 10000);

    // 9. - 10. PRODUCT_PROCEDURE_ITEM, also from its older layout (no ID,
    // a primary key on other columns).
    const QString item = QStringLiteral("PRODUCT_PROCEDURE_ITEM");
    if (!tableExists(item)) {
        createTableBlock(item);
    } else if (!fieldExists(item, id) && indexExists(QStringLiteral("PRODUCT_PROCEDURE_ITEM_PK"))) {
        single(QStringLiteral("ALTER TABLE PRODUCT_PROCEDURE_ITEM DROP CONSTRAINT PRODUCT_PROCEDURE_ITEM_PK"),
               QStringLiteral("dropped the old primary key of PRODUCT_PROCEDURE_ITEM"));
        single(schema::createIndexes(item).constFirst(), QStringLiteral("created index PRODUCT_PROCEDURE_ITEM"));
    }
    if (!fieldExists(item, id)) {
        single(QStringLiteral("CREATE GENERATOR ") + QuoteIdentifier(item), QStringLiteral("created generator ") + item);
        m_generators.insert(item);
        // The generator is set before the rows are numbered, so the old rows get IDs from 10001
        // up.
        single(QStringLiteral("SET GENERATOR PRODUCT_PROCEDURE_ITEM TO 10000"));
        // Firebird 3 adds a NOT NULL column only to an empty table: the
        // column comes nullable, is numbered, then made NOT NULL.
        single(QStringLiteral("ALTER TABLE PRODUCT_PROCEDURE_ITEM ADD ID INTEGER"),
               QStringLiteral("added PRODUCT_PROCEDURE_ITEM.ID"));
        // Example: three old rows get IDs 10001, 10002 and 10003.
        single(QStringLiteral("UPDATE PRODUCT_PROCEDURE_ITEM SET ID = GEN_ID(PRODUCT_PROCEDURE_ITEM, 1)"),
               QStringLiteral("numbered the rows of PRODUCT_PROCEDURE_ITEM"));
        single(QStringLiteral("ALTER TABLE PRODUCT_PROCEDURE_ITEM ALTER ID SET NOT NULL"));
        single(QStringLiteral("ALTER TABLE PRODUCT_PROCEDURE_ITEM ADD CONSTRAINT \"PRODUCT_PROCEDURE_ITEM_PK\" PRIMARY KEY (\"ID\")"),
               QStringLiteral("created primary key PRODUCT_PROCEDURE_ITEM_PK"));
        // The cached state predates the ID column, so it is dropped and the catalogue re-read.
        // EnsureGenerator then counts instead, finds MAX(ID) 10003 at or above 10000 and leaves
        // the generator alone.
        forgetTableState(item);
        readCatalogue();
    }
    EnsureGenerator(item, 10000);

    // 11. - 12.
    if (!tableExists(QStringLiteral("PRODUCT_PRICE")))
        createTableBlock(QStringLiteral("PRODUCT_PRICE"));
    EnsureGenerator(QStringLiteral("PRODUCT_PRICE"), 100000);
    if (!tableExists(QStringLiteral("APP_RSN")))
        createTableBlock(QStringLiteral("APP_RSN"));
    EnsureGenerator(QStringLiteral("APP_RSN"), 100000);
    EnsureGenerator(QStringLiteral("APP_RSN$UPDATE"), 0);
    if (!triggerExists(QStringLiteral("APP_RSN_UPDATE")))
        createTrigger(QStringLiteral("APP_RSN_UPDATE"));
    if (!triggerExists(QStringLiteral("APP_RSN_VERSION")))
        createTrigger(QStringLiteral("APP_RSN_VERSION"));

    // 13. - 15. The screens, with their seeds in empty tables.
    auto isEmpty = [this](const QString &table) {
        const std::optional<TableState> state = tableState(table);
        return state ? !state->hasRows : count(table) == 0;
    };
    if (!tableExists(QStringLiteral("TCS")))
        createTableBlock(QStringLiteral("TCS"));
    EnsureGenerator(QStringLiteral("TCS"), 100000);
    if (isEmpty(QStringLiteral("TCS"))) {
        // Seeds go only into an empty table, so existing rows are never joined by seeds. The state
        // is forgotten afterwards because its hasRows is now stale.
        creationBlock(schema::tcsSeeds(), QStringLiteral("seeded TCS"));
        forgetTableState(QStringLiteral("TCS"));
    }

    const QString field = QStringLiteral("TCS_FIELD");
    if (!tableExists(field))
        createTableBlock(field);
    EnsureGenerator(field, 100000);
    EnsureGenerator(QStringLiteral("TCS_FIELD$UPDATE"), 100000);
    if (!fieldExists(field, QStringLiteral("GUID"))) {
        single(QStringLiteral("ALTER TABLE TCS_FIELD ADD \"GUID\" VARCHAR(36)"), QStringLiteral("added TCS_FIELD.GUID"));
        m_fields.insert(QStringLiteral("TCS_FIELD.GUID"));
    }
    if (!fieldExists(field, QStringLiteral("UPDATE"))) {
        single(QStringLiteral("ALTER TABLE TCS_FIELD ADD \"UPDATE\" INTEGER"), QStringLiteral("added TCS_FIELD.UPDATE"));
        m_fields.insert(QStringLiteral("TCS_FIELD.UPDATE"));
    }
    if (!triggerExists(QStringLiteral("TCS_FIELD_GUID")))
        createTrigger(QStringLiteral("TCS_FIELD_GUID"));
    if (!fieldExists(field, QStringLiteral("VERSION"))) {
        // NOT NULL needs a value for the rows already there (Firebird 3
        // refuses it otherwise): they start at version 0.
        single(QStringLiteral("ALTER TABLE TCS_FIELD ADD \"VERSION\" INTEGER DEFAULT 0 NOT NULL"),
               QStringLiteral("added TCS_FIELD.VERSION"));
        // Once the existing rows hold 0 the default is dropped, so later inserts get no default
        // from the column.
        single(QStringLiteral("ALTER TABLE TCS_FIELD ALTER \"VERSION\" DROP DEFAULT"));
        m_fields.insert(QStringLiteral("TCS_FIELD.VERSION"));
    }
    if (!triggerExists(QStringLiteral("TCS_FIELD_VERSION")))
        createTrigger(QStringLiteral("TCS_FIELD_VERSION"));
    if (!triggerExists(QStringLiteral("TCS_FIELD_UPDATE")))
        createTrigger(QStringLiteral("TCS_FIELD_UPDATE"));
    if (isEmpty(field)) {
        creationBlock(schema::tcsFieldSeeds(), QStringLiteral("seeded TCS_FIELD"));
        forgetTableState(field);
    }

    if (!tableExists(QStringLiteral("TCS_ITEM")))
        createTableBlock(QStringLiteral("TCS_ITEM"));
    EnsureGenerator(QStringLiteral("TCS_ITEM"), 100000);
    if (isEmpty(QStringLiteral("TCS_ITEM"))) {
        creationBlock(schema::tcsItemSeeds(), QStringLiteral("seeded TCS_ITEM"));
        forgetTableState(QStringLiteral("TCS_ITEM"));
    }

    // 16.
    if (!tableExists(QStringLiteral("PRODUCT_SCT")))
        createTableBlock(QStringLiteral("PRODUCT_SCT"));

    // The record of applied fee scale copies, for their undo.
    if (!tableExists(QStringLiteral("FEE_BATCH")))
        createTableBlock(QStringLiteral("FEE_BATCH"));
    // The catalogue was re-read after any creation above, so this tests the table as it stands
    // now.
    if (!fieldExists(QStringLiteral("FEE_BATCH"), QStringLiteral("SOURCE_FILE"))) {
        single(QStringLiteral("ALTER TABLE FEE_BATCH ADD \"SOURCE_FILE\" VARCHAR(255) CHARACTER SET UTF8"),
               QStringLiteral("added FEE_BATCH.SOURCE_FILE"));
        m_fields.insert(QStringLiteral("FEE_BATCH.SOURCE_FILE"));
    }
    // With a start of 0, an existing generator is left where it is unless every ID and the
    // generator itself are below 0.
    EnsureGenerator(QStringLiteral("FEE_BATCH"), 0);
    if (!tableExists(QStringLiteral("FEE_BATCH_ROW")))
        createTableBlock(QStringLiteral("FEE_BATCH_ROW"));

    // The fee history and the trigger that writes it. Its generator numbers
    // history rows only, so it never needs raising.
    const QString history = QStringLiteral("PRODUCT_PRICE_HISTORY");
    // This is taken before creation, so a table made in this run does not go down the branch for
    // old history tables.
    const bool historyMade = !tableExists(history);
    if (historyMade)
        creationBlock(schema::createFeeHistory(), QStringLiteral("created table ") + history);
    if (!generatorExists(history)) {
        single(QStringLiteral("CREATE GENERATOR ") + QuoteIdentifier(history), QStringLiteral("created generator ") + history);
        m_generators.insert(history);
    }
    // A history table made before added and removed fees were kept whole
    // gets their columns, and the trigger that fills them.
    if (!historyMade && !fieldExists(history, QStringLiteral("SDR"))) {
        // For an old history table without SDR, the added columns and the trigger go in one block,
        // so both are applied or neither is.
        creationBlock(QStringList{schema::addFeeImageColumns()} + schema::createFeeHistoryTrigger(),
                      QStringLiteral("added the whole-fee columns to %1 and altered trigger PRODUCT_PRICE_AUDIT").arg(history));
    } else if (!triggerExists(QStringLiteral("PRODUCT_PRICE_AUDIT"))) {
        // A missing trigger is created. An existing one is compared by its stored source with the
        // ends trimmed, and any other difference makes the next branch replace it.
        creationBlock(schema::createFeeHistoryTrigger(), QStringLiteral("created trigger PRODUCT_PRICE_AUDIT"));
    } else if (triggerSource(QStringLiteral("PRODUCT_PRICE_AUDIT")).trimmed() != schema::feeHistoryTriggerSource()) {
        // An older version of the trigger.
        creationBlock(schema::createFeeHistoryTrigger(), QStringLiteral("altered trigger PRODUCT_PRICE_AUDIT"));
    }
}
