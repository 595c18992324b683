/*
 * Replaces the group database's master-data tables with the practice database's rows, in one group
 * transaction. IDs are renumbered where a copy step asks for it, and references are rewritten
 * through the ID maps of earlier steps. importPractice checks every table and column first and
 * empties the tables children first. It then streams the practice rows from a PracticeReader
 * thread into BatchInsert statements, table by table in copyPlan's order. Generators move only
 * after all rows are written, and a GeneratorRestore puts them back unless the commit succeeds.
 * grantPracticeAccess lets the derived user of a practice database read the same tables.
 */
#include "PracticeImport.h"

#include "db/Credentials.h"
#include "db/Metadata.h"
#include "db/Schema.h"
#include "fbclient/Error.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QHash>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

namespace practiceimport {

namespace {

// One column of a group table as the copy writes it.
struct Column
{
    QString name;
    int bytes = 8; // its room in a message, for sizing the batches
    const Reference *reference = nullptr;
};

// Holds what the copy learns about one step before it writes: the group's columns, the position of
// the ID column (-1 when there is none), and whether a generator of the table's name exists, with
// its value before the import so that it can be restored.
struct TableLayout
{
    const CopyStep *step = nullptr;
    std::vector<Column> columns; // in the group table's order
    int idColumn = -1;
    bool hasGenerator = false;
    qint64 generatorBefore = 0;
    qint64 practiceRows = 0;
};

// The input message of one statement is kept well below the server's
// 64 KB, and the statement to a size the server prepares quickly.
constexpr int MessageBudget = 48 * 1024;
// A batch never exceeds this many rows, even when the rows are small; a 100-byte row would allow
// 49152 / 100 = 491 rows by the budget alone.
constexpr int MaxBatch = 200;

QString quoted(const QString &name)
{
    return QuoteIdentifier(name);
}

// The columns of `table` with their room in a message, in their order.
std::vector<Column> readColumns(fb::Connection &connection, fb::Transaction &transaction, const QString &table)
{
    // Computed columns are left out, since they cannot be inserted. A table that does not exist
    // yields no rows, and the caller takes that as a missing table.
    fb::Statement statement(
        connection,
        QStringLiteral("SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_LENGTH\n"
                       "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE\n"
                       "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL\n"
                       "ORDER BY RF.RDB$FIELD_POSITION"));
    statement.setParam(QStringLiteral("T"), table);
    statement.open(transaction);
    std::vector<Column> columns;
    while (statement.fetch()) {
        Column c;
        c.name = statement.value(0).toString();
        const int type = statement.value(1).toInt();
        const int length = statement.value(2).toInt();
        // The two types counted as text take their length plus 4, e.g. a length of 40 takes 44
        // bytes; any other type takes max(8, length) + 2, e.g. a length of 4 takes 10.
        c.bytes = (type == 14 || type == 37) ? length + 4 : std::max(8, length) + 2; // text: length word, null flag
        columns.push_back(c);
    }
    statement.close();
    return columns;
}

bool generatorExists(fb::Connection &connection, fb::Transaction &transaction, const QString &name)
{
    return DatabaseMetadata(connection, transaction).GeneratorExists(name);
}

qint64 generatorValue(fb::Connection &connection, fb::Transaction *transaction, const QString &name)
{
    // GEN_ID with an increment of 0 reads the generator without moving it.
    return connection.scalar(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(quoted(name)), {}, transaction)
        .toLongLong();
}

// One fee history row for a wholesale replacement of the fees: how many
// there were and are, by whom, in the replacing transaction.
void recordFeeReplacement(fb::Connection &group, fb::Transaction &writing, qint64 before, qint64 after)
{
    // The row names no single fee (PRICE_ID 0) and carries the counts before and after as its old
    // and new values. The user is the logon name kept in the session context when it is set,
    // otherwise the connected user, cut to 128 characters.
    fb::Statement insert(
        group,
        QStringLiteral("INSERT INTO PRODUCT_PRICE_HISTORY (ID, PRICE_ID, KIND, FIELD, OLD_VALUE, NEW_VALUE, USER_NAME, "
                       "CHANGED, TRANSACTION_ID) VALUES (GEN_ID(PRODUCT_PRICE_HISTORY, 1), 0, 'S', 'PRACTICE_IMPORT', "
                       ":BEFORE, :AFTER, LEFT(COALESCE(RDB$GET_CONTEXT('USER_SESSION', '%1'), CURRENT_USER), 128), "
                       "CURRENT_TIMESTAMP, CURRENT_TRANSACTION)")
            .arg(QLatin1String(schema::LogonUserVariable)));
    insert.setParams({{QStringLiteral("BEFORE"), QString::number(before)}, {QStringLiteral("AFTER"), QString::number(after)}});
    insert.execute(writing);
}

// Moves a generator to `value`. Generators stand outside transactions: this
// takes effect at once and stays whatever becomes of the transaction.
void setGenerator(fb::Connection &connection, fb::Transaction *transaction, const QString &name, qint64 value)
{
    // The increment is the distance from the current value, so one statement lands the generator
    // on `value`: at 40 with a target of 100 it moves by 60.
    connection.scalar(
        QStringLiteral("SELECT GEN_ID(%1, %2 - GEN_ID(%1, 0)) FROM RDB$DATABASE").arg(quoted(name)).arg(value), {},
        transaction);
}

// Inserts rows of one table in prepared EXECUTE BLOCK statements of a fixed
// number of rows each: one round trip per batch rather than per row. The
// last, shorter batch gets a statement of its own size.
class BatchInsert
{
public:
    BatchInsert(fb::Connection &connection, fb::Transaction &transaction, const QString &table,
                const std::vector<Column> &columns)
        : m_connection(connection)
        , m_transaction(transaction)
        , m_table(table)
        , m_columns(columns)
    {
        int rowBytes = 0;
        for (const Column &c : columns)
            rowBytes += c.bytes;
        // Rows per batch are the message budget divided by the row's bytes, kept between 1 and
        // MaxBatch. For example, a 600-byte row gives 49152 / 600 = 81 rows, and a row of 0 bytes
        // is treated as 1 byte.
        m_batch = std::clamp(MessageBudget / std::max(1, rowBytes), 1, MaxBatch);
        m_values.reserve(static_cast<size_t>(m_batch) * columns.size());
    }

    int batchSize() const { return m_batch; }

    // One row's values, in the columns' order.
    void add(std::vector<QVariant> &row)
    {
        // The values are moved out of `row`, which is left empty. A full batch is sent at once, so
        // the caller must call flush after the last row.
        for (QVariant &v : row)
            m_values.push_back(std::move(v));
        if (++m_rows == m_batch)
            flush();
    }

    void flush()
    {
        if (m_rows == 0)
            return;
        // Full batches share one statement that is prepared once and kept. A shorter final batch
        // gets its own statement, which is dropped after use because its number of parameters fits
        // only that batch.
        std::unique_ptr<fb::Statement> &statement = m_rows == m_batch ? m_full : m_partial;
        if (!statement)
            statement = std::make_unique<fb::Statement>(m_connection, sql(m_rows));
        // Parameters are numbered row after row, which matches the order in which sql() declares
        // them: index i is column i mod the column count, in row i / the column count.
        for (size_t i = 0; i < m_values.size(); ++i)
            statement->setParam(static_cast<int>(i), m_values[i]);
        statement->execute(m_transaction);
        if (m_rows != m_batch)
            m_partial.reset(); // sized for this one batch only
        m_values.clear();
        m_rows = 0;
    }

private:
    QString sql(int rows) const
    {
        QStringList params;
        QStringList columnNames;
        for (const Column &c : m_columns)
            columnNames << quoted(c.name);
        const QString into = QStringLiteral("  INSERT INTO %1 (%2) VALUES (").arg(quoted(m_table), columnNames.join(QStringLiteral(", ")));
        QString body;
        for (int r = 0; r < rows; ++r) {
            QStringList values;
            for (size_t c = 0; c < m_columns.size(); ++c) {
                // Each parameter takes its column's own type through TYPE OF COLUMN, so the values
                // need no cast. For two rows of columns A and B the block declares P0_0, P0_1,
                // P1_0 and P1_1 and runs two INSERTs.
                params << QStringLiteral("P%1_%2 TYPE OF COLUMN %3.%4 = ?")
                              .arg(r)
                              .arg(c)
                              .arg(quoted(m_table), quoted(m_columns[c].name));
                values << QStringLiteral(":P%1_%2").arg(r).arg(c);
            }
            body += into + values.join(QStringLiteral(", ")) + QStringLiteral(");\n");
        }
        return QStringLiteral("EXECUTE BLOCK (%1)\nAS\nBEGIN\n%2END").arg(params.join(QStringLiteral(",\n")), body);
    }

    fb::Connection &m_connection;
    fb::Transaction &m_transaction;
    QString m_table;
    // The column list is held by reference, so it must outlive the inserter.
    const std::vector<Column> &m_columns;
    int m_batch = 1;
    int m_rows = 0;
    std::vector<QVariant> m_values;
    std::unique_ptr<fb::Statement> m_full;
    std::unique_ptr<fb::Statement> m_partial;
};

// Reads the practice tables on a thread of its own while the copy writes
// the group side, so that the server reads the next rows while it stores
// the last ones. The rows come in chunks, table by table, through a short
// queue; an error while reading reaches the copy at its next chunk.
class PracticeReader
{
public:
    // A chunk holds up to ChunkRows rows of the table whose index is `table`, its position among
    // the statements. tableDone marks the last chunk of that table, and that chunk may carry no
    // rows.
    struct Chunk
    {
        size_t table = 0;
        std::vector<std::vector<QVariant>> rows;
        bool tableDone = false;
    };

    PracticeReader(fb::Connection &practice, fb::Transaction &reading, std::vector<QString> statements)
        : m_practice(practice)
        , m_reading(reading)
        , m_statements(std::move(statements))
        , m_thread([this] { run(); })
    {
    }

    // Sets m_stop so that a reader blocked in push gives up, then waits for the thread to end, so
    // a copy that stops early never leaves the thread running.
    ~PracticeReader()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    // The next chunk; rethrows what went wrong while reading.
    Chunk next()
    {
        std::unique_lock lock(m_mutex);
        // Rows already queued are handed out before any error; the error is rethrown only once the
        // queue is empty.
        m_changed.wait(lock, [this] { return !m_queue.empty() || m_error; });
        if (m_queue.empty())
            std::rethrow_exception(m_error);
        Chunk chunk = std::move(m_queue.front());
        m_queue.pop_front();
        m_changed.notify_all();
        return chunk;
    }

private:
    static constexpr size_t ChunkRows = 500;
    static constexpr size_t QueuedChunks = 8;

    bool push(Chunk chunk)
    {
        std::unique_lock lock(m_mutex);
        // At most QueuedChunks chunks wait in the queue; the reader blocks here until the copy
        // takes one or the reader is stopped.
        m_changed.wait(lock, [this] { return m_queue.size() < QueuedChunks || m_stop; });
        if (m_stop)
            return false;
        m_queue.push_back(std::move(chunk));
        m_changed.notify_all();
        return true;
    }

    void run()
    {
        try {
            // Each statement is opened only after the one before it has been read to its end, so
            // the chunks arrive table by table in the statements' order, which the copy loop
            // relies on.
            for (size_t t = 0; t < m_statements.size(); ++t) {
                fb::Statement rows(m_practice, m_statements[t]);
                rows.open(m_reading);
                const int columns = rows.output().count();
                Chunk chunk{t, {}, false};
                while (rows.fetch()) {
                    std::vector<QVariant> row(static_cast<size_t>(columns));
                    for (int c = 0; c < columns; ++c)
                        row[static_cast<size_t>(c)] = rows.value(c);
                    chunk.rows.push_back(std::move(row));
                    if (chunk.rows.size() == ChunkRows) {
                        if (!push(std::move(chunk)))
                            return;
                        chunk = Chunk{t, {}, false};
                    }
                }
                rows.close();
                chunk.tableDone = true;
                if (!push(std::move(chunk)))
                    return;
            }
        } catch (...) {
            // Any failure ends the reading; the copy gets the error from next once it has taken
            // the chunks already queued.
            std::lock_guard lock(m_mutex);
            m_error = std::current_exception();
            m_changed.notify_all();
        }
    }

    fb::Connection &m_practice;
    fb::Transaction &m_reading;
    std::vector<QString> m_statements;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Chunk> m_queue;
    std::exception_ptr m_error;
    bool m_stop = false;
    std::thread m_thread; // last: started once everything above exists
};

QString lockedMessage()
{
    return QStringLiteral("Another user is changing the master data. Nothing was imported; please try again "
                          "when they have finished.");
}

// Puts the generators back when the import does not complete after they
// were moved.
class GeneratorRestore
{
public:
    explicit GeneratorRestore(fb::Connection &connection)
        : m_connection(connection)
    {
    }
    // Uses a transaction of its own rather than the import's, and swallows any error, since a
    // destructor that runs during unwinding must not throw.
    ~GeneratorRestore()
    {
        if (m_saved.empty())
            return;
        try {
            fb::Transaction own(m_connection);
            for (const auto &[name, value] : m_saved)
                setGenerator(m_connection, &own, name, value);
            if (own.isActive())
                own.commit();
        } catch (...) {
        }
    }
    void save(const QString &name, qint64 value) { m_saved.emplace_back(name, value); }
    // Called after a successful commit, so that the destructor leaves the generators where the
    // import put them.
    void dismiss() { m_saved.clear(); }

private:
    fb::Connection &m_connection;
    std::vector<std::pair<QString, qint64>> m_saved;
};

} // namespace

// Lists the tables in copy order; each reference names a table that comes earlier in the list, so
// the ID map that reference needs is complete when it is used.
const std::vector<CopyStep> &copyPlan()
{
    static const std::vector<CopyStep> plan = {
        {"APP_RSN", 100000, Renumber::AtOrAbove, 100, false, {}},
        {"SCHEME", 10000, Renumber::AtOrAbove, 1000, true, {}},
        {"PRODUCT_MATERIAL", 10000, Renumber::AtOrAbove, 100, true, {}},
        {"PRODUCT_CATEGORY", 10000, Renumber::AtOrAbove, 100, true, {}},
        {"PRODUCT", 100000, Renumber::AtOrAbove, 10000, true,
         {{"MATERIAL", "PRODUCT_MATERIAL"}, {"CATEGORY_ID", "PRODUCT_CATEGORY"}}},
        {"PRODUCT_PROCEDURE", 10000, Renumber::Always, 0, true, {{"PRODUCT_ID", "PRODUCT"}}},
        {"PRODUCT_PROCEDURE_ITEM", 10000, Renumber::Never, 0, false,
         {{"PRODUCT_PROCEDURE_ID", "PRODUCT_PROCEDURE"}, {"PRODUCT_ID", "PRODUCT"}}},
        {"PRODUCT_PRICE", 100000, Renumber::Always, 0, false, {{"PRODUCT_ID", "PRODUCT"}, {"SCHEME_ID", "SCHEME"}}},
    };
    return plan;
}

// The names are in copy order, and grantPracticeAccess grants reading on exactly these tables.
QStringList importedTables()
{
    QStringList names;
    for (const CopyStep &step : copyPlan())
        names << QLatin1String(step.table);
    return names;
}

qint64 ImportResult::rowsCopied() const
{
    qint64 rows = 0;
    for (const TableResult &t : tables)
        rows += t.rows;
    return rows;
}

QString practiceServerName(const QString &host, int port)
{
    // Joins host and port into a server name: host db with port 4000 gives db/4000, and a port of
    // 0 or less gives the host alone.
    return port > 0 ? QStringLiteral("%1/%2").arg(host).arg(port) : host;
}

fb::ConnectionParams practiceConnectionParams(const QString &host, int port, const QString &database,
                                              const QByteArray &userName, const QByteArray &password)
{
    fb::ConnectionParams p;
    p.server = host;
    p.port = port;
    p.database = database;
    p.userName = QString::fromUtf8(userName);
    p.password = QString::fromUtf8(password);
    p.roleName = QStringLiteral("RDB$USER");
    p.characterSet = QStringLiteral("UNICODE_FSS");
    return p;
}

ImportResult importPractice(fb::Connection &practice, fb::Connection &group, const ImportOptions &options)
{
    const std::vector<CopyStep> &plan = copyPlan();

    // The practice side: one consistent view, never written.
    fb::Transaction reading(practice, {fb::Isolation::Snapshot, true, true});
    reading.start();

    // The group side: the eight tables reserved, so that nobody writes them
    // meanwhile; a pending change of another user is waited for or refused
    // here, before anything is done.
    fb::TransactionOptions writeOptions{fb::Isolation::Snapshot, options.waitForLocks, false};
    // Every table in the plan is reserved for writing in the write transaction;
    // options.waitForLocks decides whether a pending change is waited for.
    for (const CopyStep &step : plan)
        writeOptions.reserveForWrite.push_back(QLatin1String(step.table));
    fb::Transaction writing(group, writeOptions);
    std::unique_ptr<fb::TransactionGuard> rollbackUnlessCommitted;
    try {
        // A lock conflict or deadlock raised while the guard is made becomes an ImportError with
        // the locked message; any other error passes through unchanged.
        rollbackUnlessCommitted = std::make_unique<fb::TransactionGuard>(writing);
    } catch (const fb::Error &e) {
        if (e.isLockConflict() || e.hasCode(fb::codes::Deadlock))
            throw ImportError(lockedMessage().toStdString());
        throw;
    }

    // Every check before anything is written: each table and column the
    // group has must be in the practice database.
    std::vector<TableLayout> layouts;
    layouts.reserve(plan.size());
    QStringList counts;
    for (const CopyStep &step : plan) {
        const QString table = QLatin1String(step.table);
        TableLayout layout;
        layout.step = &step;
        layout.columns = readColumns(group, writing, table);
        // Only the group's columns are copied and extra practice columns are ignored. A table or
        // column missing on either side stops the import before anything is deleted.
        if (layout.columns.empty())
            throw ImportError(QStringLiteral("The group database has no table %1.").arg(table).toStdString());
        const std::vector<Column> practiceColumns = readColumns(practice, reading, table);
        if (practiceColumns.empty())
            throw ImportError(QStringLiteral("The practice database has no table %1.").arg(table).toStdString());
        for (size_t i = 0; i < layout.columns.size(); ++i) {
            Column &c = layout.columns[i];
            const bool found = std::any_of(practiceColumns.begin(), practiceColumns.end(),
                                           [&](const Column &p) { return p.name == c.name; });
            if (!found)
                throw ImportError(QStringLiteral("The practice database's table %1 has no column %2.")
                                      .arg(table, c.name)
                                      .toStdString());
            // A column named ID turns on renumbering and ordering for its table; a table without
            // one keeps its rows as read and adds nothing to a map.
            if (c.name == QLatin1String("ID"))
                layout.idColumn = static_cast<int>(i);
            // A column that matches one of the step's references is linked to it, so its values
            // get rewritten through that reference's ID map.
            for (const Reference &r : step.references)
                if (c.name == QLatin1String(r.column))
                    c.reference = &r;
        }
        // The generator's value is noted before anything is written, so it can be restored if the
        // import does not commit.
        layout.hasGenerator = generatorExists(group, writing, table);
        if (layout.hasGenerator)
            layout.generatorBefore = generatorValue(group, &writing, table);
        counts << QStringLiteral("(SELECT COUNT(*) FROM %1)").arg(quoted(table));
        layouts.push_back(std::move(layout));
    }
    qint64 total = 0;
    {
        // A single query counts every practice table, one column per table in plan order, to give
        // the progress total. If it yields no row, the counts stay 0 and the progress shows 100
        // throughout.
        fb::Statement count(practice, QStringLiteral("SELECT %1 FROM RDB$DATABASE").arg(counts.join(QStringLiteral(", "))));
        count.open(reading);
        if (count.fetch())
            for (size_t i = 0; i < layouts.size(); ++i) {
                layouts[i].practiceRows = count.value(static_cast<int>(i)).toLongLong();
                total += layouts[i].practiceRows;
            }
        count.close();
    }

    ImportResult result;
    // The fee history keeps one summary of the replacement, not a record of
    // every fee removed and added.
    const bool feeHistory = DatabaseMetadata(group, writing).TableExists(QStringLiteral("PRODUCT_PRICE_HISTORY"));
    // The mode is set in the transaction's context, so it lasts only as long as the writing
    // transaction.
    if (feeHistory)
        group.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_TRANSACTION', '%1', '%2') FROM RDB$DATABASE")
                         .arg(QLatin1String(schema::FeeHistoryModeVariable), QLatin1String(schema::FeeHistorySummary)),
                     {}, &writing);

    // Emptied children first (nothing enforces it now; it keeps any
    // reference valid at every step).
    std::vector<qint64> before(layouts.size());
    // Goes backwards through the plan, so each child table is emptied before the tables it
    // references; the count taken before each delete is kept for the fee history row.
    for (size_t i = layouts.size(); i-- > 0;) {
        const QString table = QLatin1String(layouts[i].step->table);
        before[i] = group.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quoted(table)), {}, &writing).toLongLong();
        group.executeImmediate(QStringLiteral("DELETE FROM %1").arg(quoted(table)), &writing);
    }

    std::vector<QString> statements;
    for (const TableLayout &layout : layouts) {
        QStringList names;
        for (const Column &c : layout.columns)
            names << quoted(c.name);
        // The practice columns are read in the group table's order, so each row's values line up
        // with the inserter's columns. Ordering by ID makes the new IDs follow the order of the
        // old ones.
        statements.push_back(QStringLiteral("SELECT %1 FROM %2%3")
                                 .arg(names.join(QStringLiteral(", ")), quoted(QLatin1String(layout.step->table)),
                                      layout.idColumn >= 0 ? QStringLiteral("\nORDER BY ID") : QString()));
    }
    // The main thread finishes all of its reads on the practice side before the reader starts, so
    // from here on only the reader's thread uses `reading`.
    PracticeReader reader(practice, reading, std::move(statements));

    qint64 done = 0;
    for (size_t t = 0; t < layouts.size(); ++t) {
        const TableLayout &layout = layouts[t];
        const CopyStep &step = *layout.step;
        const QString table = QLatin1String(step.table);
        TableResult tableResult;
        tableResult.table = table;
        tableResult.rowsBefore = before[t];
        // Only steps that write a map record each old ID with its new ID, and later steps look up
        // their references there.
        IdMap *map = step.writesMap ? &result.maps[table] : nullptr;

        BatchInsert insert(group, writing, table, layout.columns);
        const int columnCount = static_cast<int>(layout.columns.size());
        // New IDs count up from the step's start value, and the counter is raised before each use:
        // with a start of 10000 the first renumbered row gets 10001.
        qint64 next = step.startValue;
        qint64 highest = 0;
        int sinceReport = 0;
        for (bool tableDone = false; !tableDone;) {
            PracticeReader::Chunk chunk = reader.next();
            tableDone = chunk.tableDone;
            for (std::vector<QVariant> &row : chunk.rows) {
                if (layout.idColumn >= 0) {
                    QVariant &id = row[static_cast<size_t>(layout.idColumn)];
                    const qint64 oldId = id.toLongLong();
                    qint64 newId = oldId;
                    // Always renumbers every row. AtOrAbove renumbers only IDs at or above the
                    // threshold: with a threshold of 1000, an ID of 5 stays 5 while 1500 takes the
                    // next number. Never keeps every ID.
                    if (step.renumber == Renumber::Always
                        || (step.renumber == Renumber::AtOrAbove && oldId >= step.threshold)) {
                        newId = ++next;
                        ++tableResult.renumbered;
                    }
                    id = newId;
                    highest = std::max(highest, newId);
                    if (map)
                        (*map)[oldId] = newId;
                }
                for (int c = 0; c < columnCount; ++c) {
                    const Column &column = layout.columns[static_cast<size_t>(c)];
                    QVariant &value = row[static_cast<size_t>(c)];
                    // Null references stay null, and a referenced ID that is not found in the map
                    // keeps its old value.
                    if (!column.reference || value.isNull())
                        continue;
                    const IdMap &through = result.maps[QLatin1String(column.reference->map)];
                    if (const auto found = through.find(value.toLongLong()); found != through.end())
                        value = found->second;
                }
                insert.add(row);
                ++tableResult.rows;
                // Progress is reported once for every batch-size rows rather than for every row,
                // and again after each table's last rows.
                if (++sinceReport == insert.batchSize()) {
                    done += sinceReport;
                    sinceReport = 0;
                    if (options.progress)
                        options.progress(done, total);
                }
            }
        }
        // Sends the rows left over for the last, shorter batch.
        insert.flush();
        done += sinceReport;
        if (options.progress)
            options.progress(done, total);
        // The generator ends at the larger of the last number handed out and the highest ID
        // written, so a kept ID above the numbering range is not issued again. A table with no
        // rows leaves the generator at the start value.
        if (layout.hasGenerator)
            tableResult.generator = std::max(next, highest);
        result.tables.push_back(tableResult);
    }

    if (feeHistory) {
        const auto fees = std::find_if(result.tables.begin(), result.tables.end(),
                                       [](const TableResult &t) { return t.table == QLatin1String("PRODUCT_PRICE"); });
        // The summary row records the number of fees before the delete and the number of fees
        // copied.
        if (fees != result.tables.end())
            recordFeeReplacement(group, writing, fees->rowsBefore, fees->rows);
    }

    // Every row is written: now, and only now, the generators move, each to
    // at least the highest ID of its table; they go back if the commit fails.
    GeneratorRestore restore(group);
    // Each generator's old value is saved before the generator moves, so GeneratorRestore can put
    // it back if the function is left without a commit.
    for (size_t t = 0; t < layouts.size(); ++t) {
        if (!layouts[t].hasGenerator)
            continue;
        const QString table = QLatin1String(layouts[t].step->table);
        restore.save(table, layouts[t].generatorBefore);
        setGenerator(group, &writing, table, result.tables[t].generator);
    }
    // A dry run does every step, including the writes and the generator moves, then returns with
    // committed still false.
    if (options.dryRun)
        return result; // the guard rolls back, the generators go back

    rollbackUnlessCommitted->commit();
    restore.dismiss();
    result.committed = true;
    return result;
}

void grantPracticeAccess(fb::Connection &administrator, const QString &databaseId, const QString &groupUser)
{
    QByteArray user, password;
    if (!credentials::DeriveDatabaseCredentials(databaseId, user, password))
        throw ImportError(QStringLiteral("The identifier %1 gives no credentials.").arg(databaseId).toStdString());
    // The client library upper-cases a user name it is given unquoted.
    const QString userName = QuoteIdentifier(QString::fromLatin1(user).toUpper());
    const QString group = QuoteIdentifier(groupUser.toUpper());
    fb::Transaction transaction(administrator);
    DatabaseMetadata metadata(administrator, transaction);
    // The DATABASE table holds the identifier as its only row; the table is created when missing
    // and emptied before the insert, so a second run replaces the identifier.
    if (!metadata.TableExists(QStringLiteral("DATABASE"))) {
        administrator.executeImmediate(QStringLiteral("CREATE TABLE \"DATABASE\" (\"ID\" VARCHAR(38) NOT NULL)"));
    }
    administrator.executeImmediate(QStringLiteral("DELETE FROM \"DATABASE\""));
    administrator.execute(QStringLiteral("INSERT INTO \"DATABASE\" (\"ID\") VALUES (:ID)"),
                          {{QStringLiteral("ID"), databaseId}});
    // CREATE OR ALTER creates the user or resets its password, so granting again for the same
    // identifier succeeds.
    administrator.executeImmediate(QStringLiteral("CREATE OR ALTER USER %1 PASSWORD %2 ACTIVE USING PLUGIN Srp")
                                       .arg(userName, QuoteLiteral(QString::fromLatin1(password))));
    // The derived user may read the imported tables and DATABASE, while the group user may read
    // DATABASE alone.
    const QStringList readable = importedTables() << QStringLiteral("DATABASE");
    for (const QString &table : readable)
        administrator.executeImmediate(QStringLiteral("GRANT SELECT ON %1 TO USER %2").arg(quoted(table), userName));
    administrator.executeImmediate(QStringLiteral("GRANT SELECT ON \"DATABASE\" TO USER %1").arg(group));
}

} // namespace practiceimport
