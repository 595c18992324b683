/*
 * Implements Query, an in-memory dataset over a SQL statement run through fb::Connection. open
 * binds the parameters, builds Field objects and RowStore slot kinds from the statement's output
 * layout, and fetches every row into m_rows. m_view holds the indexes of the rows that pass the
 * filter, and m_recNo is a position in m_view, not in m_rows. Editing copies the current row into
 * m_editValues; for server queries the row is first locked with SELECT ... WITH LOCK, and post
 * writes the changed columns with INSERT or UPDATE ... RETURNING before storing the result.
 * Observers hear of resets, moves, field changes and state changes.
 */
#include "Query.h"

#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "fbclient/Message.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "platform/SilentAbort.h"

#include <algorithm>

namespace dataset {

namespace {

// Embedded quotes are doubled so any name works as a delimited identifier: ab"c becomes "ab""c".
QString quoted(const QString &identifier)
{
    QString text = identifier;
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

FieldType fieldTypeOf(const fb::MessageColumn &c)
{
    using namespace fb::sqltype;
    switch (c.type) {
    case Short:
    case Long:
    case Int64:
        // A nonzero scale marks a fixed-point number, so a scaled Short, Long or Int64 becomes
        // Float.
        return c.scale == 0 ? FieldType::Integer : FieldType::Float;
    case Float:
    case Double:
        return FieldType::Float;
    case Text:
    case Varying:
        return FieldType::Text;
    case Date:
        return FieldType::Date;
    case Time:
        return FieldType::Time;
    case Timestamp:
        return FieldType::Timestamp;
    case Boolean:
        return FieldType::Boolean;
    case Blob:
        // Subtype 1 blobs are treated as text; every other subtype as binary.
        return c.subType == 1 ? FieldType::TextBlob : FieldType::BinaryBlob;
    default:
        return FieldType::Other;
    }
}

int characterLength(const fb::MessageColumn &c)
{
    if (c.type != fb::sqltype::Text && c.type != fb::sqltype::Varying)
        return 0;
    switch (c.charSet) {
    case fb::charset::Utf8:
        // length is in bytes: a Utf8 column is counted at 4 bytes per character, so 40 bytes give
        // a size of 10; UnicodeFss is counted at 3.
        return static_cast<int>(c.length / 4);
    case fb::charset::UnicodeFss:
        return static_cast<int>(c.length / 3);
    default:
        return static_cast<int>(c.length);
    }
}

// Copies a value out of a message buffer straight into the row being built.
void storeColumn(RowStore &store, int i, const fb::MessageColumn &c, const unsigned char *buffer)
{
    // Values are read raw at the column's offset in the fetch buffer.
    const unsigned char *p = buffer + c.offset;
    switch (store.kind(i)) {
    case SlotKind::Integer: {
        int64_t v = 0;
        // The width read follows the server type: Short is 2 bytes, Long is 4, and anything else
        // is 8.
        if (c.type == fb::sqltype::Short)
            v = *reinterpret_cast<const int16_t *>(p);
        else if (c.type == fb::sqltype::Long)
            v = *reinterpret_cast<const int32_t *>(p);
        else
            v = *reinterpret_cast<const int64_t *>(p);
        store.setInteger(i, v);
        break;
    }
    case SlotKind::Float:
        // Float slots, which include scaled integer columns, are decoded through fb::decodeValue
        // rather than read raw.
        store.setFloat(i, fb::decodeValue(c, buffer).toDouble());
        break;
    case SlotKind::Boolean:
        store.setInteger(i, *p ? 1 : 0);
        break;
    case SlotKind::Date:
        store.setDate(i, *reinterpret_cast<const int32_t *>(p));
        break;
    case SlotKind::Time:
        store.setTime(i, *reinterpret_cast<const uint32_t *>(p));
        break;
    case SlotKind::Timestamp:
        // A timestamp is a 4-byte date followed by a 4-byte time.
        store.setTimestamp(i, *reinterpret_cast<const int32_t *>(p), *reinterpret_cast<const uint32_t *>(p + 4));
        break;
    case SlotKind::Bytes: {
        const char *text = reinterpret_cast<const char *>(p);
        size_t size;
        // Varying text starts with a 2-byte length. Fixed Text is padded with spaces, which are
        // trimmed unless the character set is Octets: "AB  " in a four-character column stores
        // "AB".
        if (c.type == fb::sqltype::Varying) {
            size = *reinterpret_cast<const uint16_t *>(p);
            text += 2;
        } else {
            size = c.length;
            if (c.charSet != fb::charset::Octets)
                while (size > 0 && text[size - 1] == ' ')
                    --size;
        }
        store.setBytes(i, text, size);
        break;
    }
    case SlotKind::BlobId:
        store.setBlobId(i, p);
        break;
    }
}

// Savepoint names are unique in the process: queries that share a
// transaction must never reuse each other's (a repeated name replaces the
// earlier savepoint).
int savepointCounter = 0;

// Points m_filterRow at a stored row for the scope's lifetime, so currentValue and Field reads see
// that row. The destructor clears it even when the callback throws.
class FilterScope
{
public:
    FilterScope(const char *&slot, const char *row)
        : m_slot(slot)
    {
        m_slot = row;
    }
    ~FilterScope() { m_slot = nullptr; }

private:
    const char *&m_slot;
};

} // namespace

Query::Query(fb::Connection &connection)
    : m_connection(&connection)
{
}

Query::~Query()
{
    // A destructor must not throw, so a failing close is swallowed and observers are still told.
    try {
        close();
    } catch (...) {
    }
    // A copy, so an observer that unregisters itself during queryDestroyed does not upset the
    // loop.
    const std::vector<QueryObserver *> observers = m_observers;
    for (QueryObserver *o : observers)
        o->queryDestroyed(this);
}

fb::Transaction &Query::transaction() const
{
    // Without a read transaction of its own, the query reads in the connection's default
    // transaction.
    return m_readTransaction ? *m_readTransaction : m_connection->defaultTransaction();
}

fb::Transaction &Query::updateTransaction() const
{
    return m_updateTransaction ? *m_updateTransaction : m_connection->defaultTransaction();
}

void Query::setSql(const QString &sql)
{
    // The same text keeps the query open; any change closes it, and the next open builds a new
    // statement.
    if (sql == m_sql)
        return;
    close();
    m_sql = sql;
}

void Query::setParam(const QString &name, const QVariant &value)
{
    // Names are stored upper-cased, so setParam("id") and param("ID") use the same entry.
    m_params[name.toUpper()] = value;
}

QVariant Query::param(const QString &name) const
{
    const auto found = m_params.find(name.toUpper());
    return found == m_params.end() ? QVariant() : found->second;
}

QStringList Query::paramNames() const
{
    // Builds a separate fb::Statement for m_sql on each call, leaving m_statement alone.
    return fb::Statement(*m_connection, m_sql).parameterNames();
}

void Query::setDeferredFields(const QStringList &names)
{
    m_deferredNames.clear();
    for (const QString &name : names)
        m_deferredNames.append(name.toUpper());
}

bool Query::isModified() const
{
    // True when any column was set since the edit or insert began.
    return std::find(m_modified.begin(), m_modified.end(), true) != m_modified.end();
}

void Query::requireOpen() const
{
    if (m_state == State::Inactive)
        throw Error("Cannot perform this operation on a closed dataset");
}

void Query::requireBrowse() const
{
    requireOpen();
    if (isEditing())
        throw Error("Dataset is in edit or insert mode");
}

Field *Query::findField(const QString &name) const
{
    const auto found = m_fieldIndex.find(name.toUpper());
    return found == m_fieldIndex.end() ? nullptr : m_fields[static_cast<size_t>(*found)].get();
}

Field &Query::field(const QString &name) const
{
    Field *f = findField(name);
    if (!f)
        throw Error(QStringLiteral("Field '%1' not found").arg(name).toStdString());
    return *f;
}

namespace {

// How a column of `type` is kept in a stored row.
SlotKind slotKindOf(FieldType type, bool deferred)
{
    switch (type) {
    case FieldType::Integer:
        return SlotKind::Integer;
    case FieldType::Float:
        return SlotKind::Float;
    case FieldType::Date:
        return SlotKind::Date;
    case FieldType::Time:
        return SlotKind::Time;
    case FieldType::Timestamp:
        return SlotKind::Timestamp;
    case FieldType::Boolean:
        return SlotKind::Boolean;
    case FieldType::TextBlob:
    case FieldType::BinaryBlob:
        // A deferred blob keeps only its blob id in the row and is read when first asked for;
        // other blobs are read whole during the fetch.
        return deferred ? SlotKind::BlobId : SlotKind::Bytes;
    default:
        return SlotKind::Bytes;
    }
}

} // namespace

void Query::buildFields()
{
    m_fields.clear();
    m_fieldIndex.clear();
    const fb::MessageLayout &layout = m_statement->output();
    std::vector<SlotKind> kinds;
    for (int i = 0; i < layout.count(); ++i) {
        const fb::MessageColumn &c = layout.column(i);
        const FieldType type = fieldTypeOf(c);
        auto field = std::make_unique<Field>(*this, i, c.name, c.field, c.relation, type, characterLength(c),
                                             !c.nullable);
        // Only blob columns can be deferred; a listed name that is not a blob has no effect.
        field->m_deferred = field->isBlob() && m_deferredNames.contains(c.name.toUpper());
        kinds.push_back(slotKindOf(type, field->m_deferred));
        // With duplicate column names, lookup by name finds the first.
        if (!m_fieldIndex.contains(c.name.toUpper()))
            m_fieldIndex.insert(c.name.toUpper(), i);
        m_fields.push_back(std::move(field));
    }

    // The update table: the one named, or the table of the key column.
    m_resolvedUpdateTable = m_updateTable;
    // An expression key has no relation, which leaves no update table, so edit and deleteRecord
    // refuse.
    if (m_resolvedUpdateTable.isEmpty()) {
        if (Field *key = findField(m_keyField); key && !key->relation().isEmpty())
            m_resolvedUpdateTable = key->relation();
    }
    // Joined and computed columns are never written back; a field must come from the update table
    // and have a base column.
    for (auto &f : m_fields)
        f->m_updatable = !m_resolvedUpdateTable.isEmpty() && f->relation() == m_resolvedUpdateTable
            && !f->origin().isEmpty();
    m_store = std::make_unique<RowStore>(std::move(kinds));
}

void Query::fetchAll(fb::Statement &statement)
{
    const fb::MessageLayout &layout = statement.output();
    const int count = layout.count();
    RowStore &store = *m_store;
    // Every row is fetched at open; the statement is not kept open for later paging.
    while (statement.fetch()) {
        const unsigned char *buffer = statement.row();
        store.begin();
        for (int i = 0; i < count; ++i) {
            const fb::MessageColumn &c = layout.column(i);
            // A NULL column is skipped, so nothing is stored for it.
            if (fb::isNull(c, buffer))
                continue;
            // Non-deferred blobs are read in full in the same transaction that fetched the row,
            // and each read is counted in m_blobReads.
            if (c.isBlob() && store.kind(i) == SlotKind::Bytes) {
                const QByteArray bytes = m_connection->readBlob(statement.currentTransaction(), buffer + c.offset);
                ++m_blobReads;
                store.setBytes(i, bytes.constData(), static_cast<size_t>(bytes.size()));
            } else {
                storeColumn(store, i, c, buffer);
            }
        }
        m_rows.push_back(store.finish());
    }
}

void Query::resetRecords()
{
    // m_readCount counts every clearing of the rows.
    ++m_readCount;
    m_rows.clear();
    m_view.clear();
    m_deferredValues.clear();
    // There is no store before the first open.
    if (m_store)
        m_store->clear();
    // recNo -1 means there is no current record; bof and eof both true describe an empty set.
    m_recNo = -1;
    m_bof = m_eof = true;
}

void Query::open()
{
    if (isOpen())
        return;
    m_local = false;
    if (m_sql.trimmed().isEmpty())
        throw Error("The query has no statement");
    // The statement is reused while its SQL text is unchanged.
    if (!m_statement || m_statement->sql() != m_sql)
        m_statement = std::make_unique<fb::Statement>(*m_connection, m_sql);
    fb::Statement &statement = *m_statement;
    // A parameter never given to setParam is bound as NULL.
    for (const QString &name : statement.parameterNames())
        statement.setParam(name, param(name));

    // One transaction for reading the rows (and their blobs) when none runs.
    fb::Transaction::Use use(transaction());
    statement.open(use.transaction());
    // On any failure the half-built fields and rows are dropped and the error is rethrown; the
    // query stays closed, since m_state is set only in opened.
    try {
        buildFields();
        resetRecords();
        fetchAll(statement);
        statement.close();
    } catch (...) {
        statement.close();
        resetRecords();
        m_fields.clear();
        m_fieldIndex.clear();
        throw;
    }
    use.finish();

    opened();
}

// Rows read: the query browses from its first record and tells so.
void Query::opened()
{
    m_state = State::Browse;
    rebuildView();
    // An empty result gives recNo -1 with bof and eof both true; otherwise recNo is 0 and eof is
    // false.
    m_recNo = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyState();
    notifyReset();
    // afterOpen runs after the observers have been told, then afterScroll for the first record.
    if (afterOpen)
        afterOpen(*this);
    if (afterScroll)
        afterScroll(*this);
}

// Opens on rows held in memory. Each column becomes an updatable field with no base table, each
// row is converted to the column types, and posts and deletes never reach the server.
void Query::openLocal(const std::vector<LocalColumn> &columns, const std::vector<std::vector<QVariant>> &rows)
{
    close();
    m_local = true;
    m_fields.clear();
    m_fieldIndex.clear();
    std::vector<SlotKind> kinds;
    for (int i = 0; i < int(columns.size()); ++i) {
        const LocalColumn &c = columns[size_t(i)];
        auto field = std::make_unique<Field>(*this, i, c.name, c.name, QString(), c.type, c.size, false);
        field->m_updatable = true;
        kinds.push_back(slotKindOf(c.type, false));
        if (!m_fieldIndex.contains(c.name.toUpper()))
            m_fieldIndex.insert(c.name.toUpper(), i);
        m_fields.push_back(std::move(field));
    }
    m_store = std::make_unique<RowStore>(std::move(kinds));
    resetRecords();
    for (const std::vector<QVariant> &row : rows) {
        std::vector<QVariant> values(columns.size());
        // A short row leaves its trailing values NULL; extra values in a row are ignored.
        for (size_t i = 0; i < columns.size() && i < row.size(); ++i)
            values[i] = m_fields[i]->convert(row[i]);
        m_rows.push_back(storeRecord(values));
    }
    m_resolvedUpdateTable.clear();
    opened();
}

void Query::close()
{
    if (!isOpen())
        return;
    // An edit is abandoned, never posted; if cancel throws, the edit state is dropped anyway so
    // that closing goes on.
    if (isEditing()) {
        try {
            cancel();
        } catch (...) {
            leaveEditState();
        }
    }
    resetRecords();
    m_fields.clear();
    m_fieldIndex.clear();
    m_state = State::Inactive;
    notifyState();
    notifyReset();
}

void Query::refresh()
{
    requireOpen();
    checkBrowseMode();
    if (m_local)
        return; // the rows held are all there is
    // The current key is remembered so that the same record can be found again among the rows read
    // anew.
    QVariant key;
    if (Field *k = findField(m_keyField); k && hasCurrentRecord())
        key = k->value();
    const int oldRecNo = m_recNo;

    fb::Statement &statement = *m_statement;
    for (const QString &name : statement.parameterNames())
        statement.setParam(name, param(name));
    fb::Transaction::Use use(transaction());
    statement.open(use.transaction());
    // Rows are cleared only after the statement has opened, so a failed open leaves the old rows
    // in place.
    resetRecords();
    try {
        fetchAll(statement);
        statement.close();
    } catch (...) {
        // After a failed fetch the query stays open with no rows, and observers are told before
        // the error goes on.
        statement.close();
        resetRecords();
        rebuildView();
        notifyReset();
        throw;
    }
    use.finish();

    rebuildView();
    int found = -1;
    if (!key.isNull()) {
        const int keyIndex = m_fieldIndex.value(m_keyField, -1);
        for (int i = 0; i < recordCount(); ++i) {
            if (storedValue(m_rows[static_cast<size_t>(m_view[static_cast<size_t>(i)])], keyIndex) == key) {
                found = i;
                break;
            }
        }
    }
    // Without a match the old position is kept, clamped to the new range: old recNo 7 with 5 rows
    // gives 4.
    if (found < 0)
        found = m_view.empty() ? -1 : std::clamp(oldRecNo, 0, recordCount() - 1);
    m_recNo = found;
    m_bof = m_eof = m_view.empty();
    notifyReset();
}

const char *Query::currentRow() const
{
    // While a filter or forEachStoredRecord callback runs, reads see that row instead of the
    // current one.
    if (m_filterRow)
        return m_filterRow;
    if (m_recNo < 0)
        return nullptr;
    // m_recNo indexes the view, and the view entry gives the position in m_rows.
    return m_rows[static_cast<size_t>(m_view[static_cast<size_t>(m_recNo)])];
}

QVariant Query::storedValue(const char *row, int column) const
{
    if (!row)
        return QVariant();
    const RowStore &store = *m_store;
    if (store.isNull(row, column))
        return QVariant();
    const Field &f = *m_fields[static_cast<size_t>(column)];
    switch (store.kind(column)) {
    case SlotKind::Integer:
        // Integer fields come back as int when the value fits in 32 bits and as qint64 otherwise:
        // 5 is an int, 5000000000 a qint64.
        if (f.type() == FieldType::Integer) {
            const int64_t v = store.integer(row, column);
            if (v >= INT32_MIN && v <= INT32_MAX)
                return int(v);
            return qint64(v);
        }
        return qint64(store.integer(row, column));
    case SlotKind::Float:
        return store.floating(row, column);
    case SlotKind::Boolean:
        return store.integer(row, column) != 0;
    case SlotKind::Date:
        return fb::fromIscDate(store.date(row, column));
    case SlotKind::Time:
        return fb::fromIscTime(store.time(row, column));
    case SlotKind::Timestamp:
        return fb::fromIscTimestamp(store.date(row, column), store.time(row, column));
    case SlotKind::Bytes: {
        size_t size = 0;
        const char *data = store.bytes(row, column, &size);
        if (f.type() == FieldType::BinaryBlob)
            return QByteArray(data, static_cast<qsizetype>(size));
        return QString::fromUtf8(data, static_cast<qsizetype>(size));
    }
    case SlotKind::BlobId: {
        // Deferred blobs are cached by row pointer and column, so a second read of the same value
        // does not go to the server; the cache is emptied with the rows.
        const auto key = std::make_pair(row, column);
        const auto cached = m_deferredValues.find(key);
        if (cached != m_deferredValues.end())
            return cached->second;
        fb::Transaction::Use use(transaction());
        const QByteArray bytes = m_connection->readBlob(use.handle(), store.blobId(row, column));
        ++m_blobReads;
        use.finish();
        QVariant value = f.type() == FieldType::TextBlob ? QVariant(QString::fromUtf8(bytes)) : QVariant(bytes);
        m_deferredValues.emplace(key, value);
        return value;
    }
    }
    return QVariant();
}

// Gives the raw bytes of a text or binary slot of the current row without copying them. It is
// empty for NULL, for other slot kinds, for an index out of range, and when there is no current
// record.
QByteArrayView Query::storedText(int fieldIndex) const
{
    const char *row = currentRow();
    if (!row || fieldIndex < 0 || fieldIndex >= fieldCount())
        return {};
    const RowStore &store = *m_store;
    if (store.kind(fieldIndex) != SlotKind::Bytes || store.isNull(row, fieldIndex))
        return {};
    size_t size = 0;
    const char *data = store.bytes(row, fieldIndex, &size);
    return QByteArrayView(data, static_cast<qsizetype>(size));
}

// Visits every stored row in storage order, whether or not it passes the filter; the callback
// reads values through the query as usual.
void Query::forEachStoredRecord(const std::function<void(const Query &)> &visit)
{
    for (const char *row : m_rows) {
        if (!row)
            continue; // being inserted: not stored yet
        FilterScope scope(m_filterRow, row);
        visit(*this);
    }
}

QVariant Query::currentValue(int column) const
{
    if (m_filterRow)
        return storedValue(m_filterRow, column);
    // While editing, the current record's values come from m_editValues, not from the stored row.
    if (isEditing())
        return m_editValues[static_cast<size_t>(column)];
    return storedValue(currentRow(), column);
}

QVariant Query::value(int recNo, int fieldIndex) const
{
    if (recNo < 0 || recNo >= recordCount())
        return QVariant();
    // Only the record being edited is read from m_editValues; any other record is read from its
    // stored row.
    if (recNo == m_recNo && isEditing())
        return m_editValues[static_cast<size_t>(fieldIndex)];
    return storedValue(m_rows[static_cast<size_t>(m_view[static_cast<size_t>(recNo)])], fieldIndex);
}

void Query::setCurrentValue(int column, const QVariant &value)
{
    // The value must already be converted, as Field::setValue does. The column is marked modified
    // and observers are told.
    if (!isEditing())
        throw Error("Dataset not in edit or insert mode");
    m_editValues[static_cast<size_t>(column)] = value;
    m_modified[static_cast<size_t>(column)] = true;
    notifyField(m_fields[static_cast<size_t>(column)].get());
}

// Packs one value per field, NULL meaning unset, into a new stored row and returns it; the caller
// decides where the row goes in m_rows.
const char *Query::storeRecord(const std::vector<QVariant> &values)
{
    RowStore &store = *m_store;
    store.begin();
    std::vector<int> deferred;
    for (int i = 0; i < fieldCount(); ++i) {
        const QVariant &v = values[static_cast<size_t>(i)];
        if (v.isNull())
            continue;
        switch (store.kind(i)) {
        case SlotKind::Integer:
            store.setInteger(i, v.toLongLong());
            break;
        case SlotKind::Float:
            store.setFloat(i, v.toDouble());
            break;
        case SlotKind::Boolean:
            store.setInteger(i, v.toBool() ? 1 : 0);
            break;
        case SlotKind::Date:
            store.setDate(i, fb::toIscDate(v.typeId() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate()));
            break;
        case SlotKind::Time:
            store.setTime(i, fb::toIscTime(v.toTime()));
            break;
        case SlotKind::Timestamp: {
            const QDateTime t = v.toDateTime();
            store.setTimestamp(i, fb::toIscDate(t.date()), fb::toIscTime(t.time()));
            break;
        }
        case SlotKind::Bytes: {
            // Byte arrays are stored as they are; anything else is stored as UTF-8 text.
            const QByteArray bytes = v.typeId() == QMetaType::QByteArray ? v.toByteArray() : v.toString().toUtf8();
            store.setBytes(i, bytes.constData(), static_cast<size_t>(bytes.size()));
            break;
        }
        case SlotKind::BlobId: {
            // The value is known: keep it beside the row rather than reading
            // the new blob back from the server.
            const unsigned char noId[8] = {};
            store.setBlobId(i, noId);
            deferred.push_back(i);
            break;
        }
        }
    }
    const char *row = store.finish();
    // The known values go into the deferred cache under the new row, so storedValue returns them
    // without a server read.
    for (int i : deferred)
        m_deferredValues[{row, i}] = values[static_cast<size_t>(i)];
    return row;
}

void Query::rebuildView()
{
    m_view.clear();
    m_view.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (!m_filtered || !m_rows[i] || accepts(m_rows[i]))
            m_view.push_back(static_cast<int>(i));
}

bool Query::accepts(const char *row)
{
    if (!onFilterRecord)
        return true;
    FilterScope scope(m_filterRow, row);
    return onFilterRecord(*this);
}

void Query::moveTo(int recNo, bool force)
{
    requireOpen();
    if (m_view.empty())
        return;
    // Targets out of range are clamped: moveTo(99) with 10 records goes to record 9. A move to the
    // current record does nothing unless force is set.
    recNo = std::clamp(recNo, 0, recordCount() - 1);
    if (recNo == m_recNo && !force)
        return;
    // A pending edit is posted if modified, or cancelled if not, before the record changes.
    checkBrowseMode();
    m_recNo = recNo;
    notifyCurrent();
    if (afterScroll)
        afterScroll(*this);
}

void Query::first()
{
    moveTo(0);
    // first sets bof itself after moveTo, so bof is true even when it was already on record 0.
    m_bof = true;
    m_eof = m_view.empty();
}

void Query::last()
{
    moveTo(recordCount() - 1);
    m_eof = true;
    m_bof = m_view.empty();
}

void Query::next()
{
    requireOpen();
    // next on the last record only sets eof, with no move and no notification; prior mirrors this
    // at the top.
    if (m_recNo >= recordCount() - 1) {
        m_eof = true;
        return;
    }
    moveTo(m_recNo + 1);
    m_bof = m_eof = false;
}

void Query::prior()
{
    requireOpen();
    if (m_recNo <= 0) {
        m_bof = true;
        return;
    }
    moveTo(m_recNo - 1);
    m_bof = m_eof = false;
}

void Query::setRecNo(int recNo)
{
    moveTo(recNo);
    // setRecNo leaves bof and eof false unless the view is empty.
    m_bof = m_eof = m_view.empty();
}

bool Query::locate(const QString &fieldName, const QVariant &value)
{
    requireOpen();
    checkBrowseMode();
    const Field &f = field(fieldName);
    // The search value is converted to the field's type first, so locate("ID", "42") matches an
    // integer 42. NULL matches only NULL.
    const QVariant wanted = f.convert(value);
    for (int i = 0; i < recordCount(); ++i) {
        const QVariant v = storedValue(m_rows[static_cast<size_t>(m_view[static_cast<size_t>(i)])], f.index());
        // Searches the filtered view from the top and takes the first match.
        if (v.isNull() ? wanted.isNull() : (!wanted.isNull() && QVariant::compare(v, wanted) == QPartialOrdering::Equivalent)) {
            moveTo(i);
            m_bof = m_eof = false;
            return true;
        }
    }
    return false;
}

QStringList Query::updatableColumns() const
{
    QStringList columns;
    for (const auto &f : m_fields)
        if (f->isUpdatable())
            columns.append(f->origin());
    return columns;
}

void Query::edit()
{
    requireOpen();
    if (isEditing())
        return;
    if (!hasCurrentRecord())
        throw Error("Cannot perform this operation on an empty dataset");
    // Retry loops for as long as onEditError asks for it; Abort turns the error into SilentAbort;
    // with no handler, or with Fail, the error is rethrown.
    for (;;) {
        try {
            if (m_local)
                startLocalEdit();
            else
                lockCurrentRow();
            break;
        } catch (const SilentAbort &) {
            throw;
        } catch (const std::exception &error) {
            const EditErrorAction action = onEditError ? onEditError(*this, error) : EditErrorAction::Fail;
            if (action == EditErrorAction::Retry)
                continue;
            if (action == EditErrorAction::Abort)
                throw SilentAbort();
            throw;
        }
    }
    // The state changes only after the row has been locked or copied.
    m_state = State::Edit;
    notifyState();
}

void Query::startLocalEdit()
{
    std::vector<QVariant> values(m_fields.size());
    for (int i = 0; i < fieldCount(); ++i)
        values[static_cast<size_t>(i)] = storedValue(currentRow(), i);
    m_editValues = std::move(values);
    m_modified.assign(m_fields.size(), false);
    if (Field *key = findField(m_keyField))
        m_originalKey = m_editValues[static_cast<size_t>(key->index())];
}

void Query::lockCurrentRow()
{
    if (m_resolvedUpdateTable.isEmpty())
        throw Error("The query has no table to update");
    Field *key = findField(m_keyField);
    if (!key || !key->isUpdatable())
        throw Error(QStringLiteral("The query has no key field %1").arg(m_keyField).toStdString());

    // Columns of the update table are read again with the lock below; only
    // the others (joined or computed) keep what the list holds.
    std::vector<QVariant> values(m_fields.size());
    for (int i = 0; i < fieldCount(); ++i)
        if (!m_fields[static_cast<size_t>(i)]->isUpdatable())
            values[static_cast<size_t>(i)] = storedValue(currentRow(), i);
    const QVariant keyValue = storedValue(currentRow(), key->index());

    fb::Transaction &tr = updateTransaction();
    // If the update transaction is not running, one is begun for the lock, and releaseLock later
    // commits or rolls it back; otherwise takeRowLock works inside a savepoint.
    if (!tr.isActive())
        m_lockTransactionImplicit = tr.beginImplicit();
    try {
        takeRowLock(keyValue, &values);
    } catch (...) {
        // A failed lock undoes the implicit transaction or savepoint; a failure in that cleanup is
        // dropped, so the lock error is the one reported.
        try {
            releaseLock(false);
        } catch (...) {
        }
        throw;
    }

    // The stored row takes the freshly read values, so even a cancelled edit leaves the list
    // showing the server's current data.
    const size_t rowIndex = static_cast<size_t>(m_view[static_cast<size_t>(m_recNo)]);
    m_rows[rowIndex] = storeRecord(values);
    m_editValues = std::move(values);
    m_modified.assign(m_fields.size(), false);
    // m_originalKey is the key at the start of the edit: UPDATE and DELETE use it in their WHERE
    // clause, so the row is still found if the key field is changed during the edit.
    m_originalKey = keyValue;
}

// Locks the row `keyValue` in the update transaction, inside a savepoint of
// its own when the transaction was running before the edit (so that a
// cancel frees just this lock). With `values`, the row as it is now is read
// into them: the edit starts from what other users last committed.
void Query::takeRowLock(const QVariant &keyValue, std::vector<QVariant> *values)
{
    fb::Transaction &tr = updateTransaction();
    std::unique_ptr<fb::Savepoint> savepoint;
    if (!m_lockTransactionImplicit) {
        // Each lock gets the next process-wide number: ROW_LOCK_1, then ROW_LOCK_2.
        savepoint = std::make_unique<fb::Savepoint>(tr, QStringLiteral("ROW_LOCK_%1").arg(++savepointCounter));
        // Rolling back an earlier savepoint of the same transaction (another
        // query's cancelled edit) undoes this lock too: take it again.
        savepoint->onUndone = [this] {
            try {
                // Re-locking passes no values, because only the lock is wanted, not a reread.
                takeRowLock(m_originalKey, nullptr);
            } catch (...) {
                // Taken by someone else meanwhile: the post will meet their
                // change and report it.
            }
        };
    }

    QStringList columns;
    std::vector<int> indexes;
    for (const auto &f : m_fields) {
        if (f->isUpdatable()) {
            columns.append(quoted(f->origin()));
            indexes.push_back(f->index());
        }
    }
    const Field &key = field(m_keyField);
    // With fields ID and NAME of table T and key ID this gives SELECT "ID", "NAME" FROM "T" WHERE
    // "ID" = :KEY WITH LOCK.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 = :KEY WITH LOCK")
                            .arg(columns.join(QStringLiteral(", ")), quoted(m_resolvedUpdateTable), quoted(key.origin()));
    fb::Statement &statement = m_connection->cachedStatement(sql);
    statement.setParam(QStringLiteral("KEY"), keyValue);
    statement.open(tr);
    try {
        if (!statement.fetch())
            throw Error("The record has been deleted by another user");
        if (values) {
            // Values come back in the order of the SELECT list, which is the order of indexes.
            for (size_t i = 0; i < indexes.size(); ++i)
                (*values)[static_cast<size_t>(indexes[i])] =
                    m_fields[static_cast<size_t>(indexes[i])]->convert(statement.value(static_cast<int>(i)));
        }
    } catch (...) {
        statement.close();
        throw;
    }
    statement.close();
    // The savepoint is kept in m_lockSavepoint only after the lock has succeeded.
    if (savepoint)
        m_lockSavepoint = std::move(savepoint);
}

void Query::releaseLock(bool keepChanges)
{
    // Ends whichever holds the lock: the implicit transaction is committed or rolled back as a
    // whole, and a savepoint is released (keeping the changes) or rolled back.
    if (m_lockTransactionImplicit) {
        m_lockTransactionImplicit = false;
        fb::Transaction &tr = updateTransaction();
        if (tr.isActive()) {
            if (keepChanges)
                tr.commit();
            else
                tr.rollback();
        }
    }
    if (m_lockSavepoint) {
        // Moved out first, so m_lockSavepoint is empty even if release or rollback throws.
        std::unique_ptr<fb::Savepoint> savepoint = std::move(m_lockSavepoint);
        if (keepChanges)
            savepoint->release();
        else
            savepoint->rollback();
    }
}

void Query::append()
{
    startInsert(true);
}

void Query::insert()
{
    startInsert(false);
}

void Query::startInsert(bool atEnd)
{
    requireOpen();
    checkBrowseMode();
    int viewIndex;
    int rowIndex;
    // append, or insert into an empty view, adds at the end; insert otherwise puts the new row
    // before the current one, in both m_rows and the view.
    if (atEnd || m_view.empty()) {
        viewIndex = recordCount();
        rowIndex = static_cast<int>(m_rows.size());
    } else {
        viewIndex = m_recNo;
        rowIndex = m_view[static_cast<size_t>(m_recNo)];
    }
    // A null row marks the record being inserted, and view entries at or after it move up by one:
    // view {0,2,3} with the new row at 2 becomes {0,3,4}, then {0,2,3,4}.
    m_rows.insert(m_rows.begin() + rowIndex, nullptr);
    for (int &i : m_view)
        if (i >= rowIndex)
            ++i;
    m_view.insert(m_view.begin() + viewIndex, rowIndex);
    m_recNo = viewIndex;
    m_bof = m_eof = false;
    m_editValues.assign(m_fields.size(), QVariant());
    m_modified.assign(m_fields.size(), false);
    m_originalKey = QVariant();
    m_state = State::Insert;
    notifyReset();
    notifyState();
    // If onNewRecord throws, the new row is removed before the error goes on.
    if (onNewRecord) {
        try {
            onNewRecord(*this);
        } catch (...) {
            cancel();
            throw;
        }
    }
}

void Query::writeRecord()
{
    const bool inserting = m_state == State::Insert;
    QStringList assignments;
    QStringList names;
    fb::ParamList params;
    for (const auto &f : m_fields) {
        // Only updatable columns changed in this edit are written, as parameters named P0, P1 and
        // so on in order.
        if (!f->isUpdatable() || !m_modified[static_cast<size_t>(f->index())])
            continue;
        const QString param = QStringLiteral("P%1").arg(params.size());
        names.append(quoted(f->origin()));
        assignments.append(quoted(f->origin()) + QStringLiteral(" = :") + param);
        params.emplace_back(param, m_editValues[static_cast<size_t>(f->index())]);
    }
    if (!inserting && params.empty())
        return; // nothing changed: nothing to write

    QStringList returning;
    std::vector<int> indexes;
    for (const auto &f : m_fields) {
        if (f->isUpdatable()) {
            returning.append(quoted(f->origin()));
            indexes.push_back(f->index());
        }
    }
    const QString table = quoted(m_resolvedUpdateTable);
    QString sql;
    if (inserting) {
        QStringList markers;
        for (const auto &p : params)
            markers.append(QStringLiteral(":") + p.first);
        // An insert with nothing set uses DEFAULT VALUES, so the table's defaults fill the row.
        sql = params.empty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                             : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(table, names.join(QStringLiteral(", ")), markers.join(QStringLiteral(", ")));
    } else {
        const Field &key = field(m_keyField);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3 = :OLD_KEY")
                  .arg(table, assignments.join(QStringLiteral(", ")), quoted(key.origin()));
        params.emplace_back(QStringLiteral("OLD_KEY"), m_originalKey);
    }
    // RETURNING lists every updatable column, not only the changed ones, so the whole record is
    // refreshed.
    sql += QStringLiteral(" RETURNING ") + returning.join(QStringLiteral(", "));

    fb::Statement &statement = m_connection->cachedStatement(sql);
    // The cached statement can hold parameters from an earlier use, so they are cleared first.
    statement.clearParams();
    statement.setParams(params);
    fb::Transaction::Use use(updateTransaction());
    statement.execute(use.transaction());
    // What the server stored, triggers included, becomes the record.
    std::vector<QVariant> stored(indexes.size());
    for (size_t i = 0; i < indexes.size(); ++i)
        stored[i] = m_fields[static_cast<size_t>(indexes[i])]->convert(statement.value(static_cast<int>(i)));
    const int keyIndex = field(m_keyField).index();
    const auto keyAt = std::find(indexes.begin(), indexes.end(), keyIndex) - indexes.begin();
    // The key column comes back NULL when the UPDATE matched no row.
    if (!inserting && stored[static_cast<size_t>(keyAt)].isNull())
        throw Error("The record has been deleted by another user"); // no row matched the key
    use.finish();
    for (size_t i = 0; i < indexes.size(); ++i)
        m_editValues[static_cast<size_t>(indexes[i])] = stored[i];
}

void Query::post()
{
    requireOpen();
    if (!isEditing())
        return;
    if (beforePost)
        beforePost(*this);
    // Local queries skip the server and store the edited values as they are.
    if (!m_local) {
        writeRecord();
        // The record is written first; then the lock is released keeping the changes, which
        // commits an implicit lock transaction.
        releaseLock(true);
    }

    const size_t rowIndex = static_cast<size_t>(m_view[static_cast<size_t>(m_recNo)]);
    const char *row = storeRecord(m_editValues);
    m_rows[rowIndex] = row;
    leaveEditState();
    // A posted row that no longer passes the filter leaves the view, and recNo stays where it is
    // or moves back to the last record.
    if (m_filtered && !accepts(row)) {
        m_view.erase(m_view.begin() + m_recNo);
        m_recNo = m_view.empty() ? -1 : std::min(m_recNo, recordCount() - 1);
        notifyReset();
    } else {
        notifyField(nullptr);
    }
    notifyState();
    if (afterPost)
        afterPost(*this);
}

void Query::leaveEditState()
{
    m_state = State::Browse;
    m_editValues.clear();
    m_modified.clear();
    m_originalKey = QVariant();
}

void Query::cancel()
{
    requireOpen();
    if (!isEditing())
        return;
    const bool inserting = m_state == State::Insert;
    // A failure to release the lock is held until the in-memory edit has been undone, so the query
    // always returns to browse; it is then rethrown, and afterCancel does not run.
    std::exception_ptr failure;
    try {
        releaseLock(false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (inserting) {
        // A cancelled insert removes its placeholder row and moves later view entries back down.
        const int rowIndex = m_view[static_cast<size_t>(m_recNo)];
        m_rows.erase(m_rows.begin() + rowIndex);
        m_view.erase(m_view.begin() + m_recNo);
        for (int &i : m_view)
            if (i > rowIndex)
                --i;
        m_recNo = m_view.empty() ? -1 : std::min(m_recNo, recordCount() - 1);
    }
    leaveEditState();
    if (inserting)
        notifyReset();
    else
        notifyField(nullptr);
    notifyState();
    if (failure)
        std::rethrow_exception(failure);
    if (afterCancel)
        afterCancel(*this);
}

void Query::checkBrowseMode()
{
    if (!isEditing())
        return;
    // Leaving a record posts a modified edit and cancels an untouched one.
    if (isModified())
        post();
    else
        cancel();
}

void Query::deleteRecord()
{
    requireOpen();
    // Deleting a record that is being inserted just cancels the insert.
    if (m_state == State::Insert) {
        cancel();
        return;
    }
    if (!hasCurrentRecord())
        throw Error("Cannot perform this operation on an empty dataset");
    if (!m_local) {
        if (m_resolvedUpdateTable.isEmpty())
            throw Error("The query has no table to update");
        const Field &key = field(m_keyField);
        // In edit mode the key from the start of the edit is used, not the possibly changed one.
        const QVariant keyValue = m_state == State::Edit ? m_originalKey : key.value();
        const QString sql = QStringLiteral("DELETE FROM %1 WHERE %2 = :KEY")
                                .arg(quoted(m_resolvedUpdateTable), quoted(key.origin()));
        // The delete runs in the update transaction; a lock held by an edit is then released
        // keeping the changes, which commits an implicit transaction.
        m_connection->execute(sql, {{QStringLiteral("KEY"), keyValue}}, &updateTransaction());
    }
    if (m_state == State::Edit) {
        releaseLock(true);
        leaveEditState();
        notifyState();
    }
    const int rowIndex = m_view[static_cast<size_t>(m_recNo)];
    m_rows.erase(m_rows.begin() + rowIndex);
    m_view.erase(m_view.begin() + m_recNo);
    for (int &i : m_view)
        if (i > rowIndex)
            --i;
    m_recNo = m_view.empty() ? -1 : std::min(m_recNo, recordCount() - 1);
    m_bof = m_eof = m_view.empty();
    notifyReset();
    if (afterScroll)
        afterScroll(*this);
}

void Query::setFiltered(bool on)
{
    if (on == m_filtered)
        return;
    m_filtered = on;
    refilter();
}

void Query::refilter()
{
    if (!isOpen())
        return;
    checkBrowseMode();
    rebuildView();
    // Refiltering always goes back to the first record.
    m_recNo = m_view.empty() ? -1 : 0;
    m_bof = true;
    m_eof = m_view.empty();
    notifyReset();
    if (afterScroll)
        afterScroll(*this);
}

void Query::addObserver(QueryObserver *observer)
{
    // Adding the same observer twice has no effect.
    if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end())
        m_observers.push_back(observer);
}

void Query::removeObserver(QueryObserver *observer)
{
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Query::notifyReset()
{
    // Each notify walks a copy of the list, so an observer may add or remove itself during the
    // call.
    const std::vector<QueryObserver *> observers = m_observers;
    for (QueryObserver *o : observers)
        o->queryReset();
}

void Query::notifyCurrent()
{
    const std::vector<QueryObserver *> observers = m_observers;
    for (QueryObserver *o : observers)
        o->currentChanged();
}

void Query::notifyField(Field *field)
{
    const std::vector<QueryObserver *> observers = m_observers;
    for (QueryObserver *o : observers)
        o->fieldChanged(field);
}

void Query::notifyState()
{
    const std::vector<QueryObserver *> observers = m_observers;
    for (QueryObserver *o : observers)
        o->stateChanged();
}

} // namespace dataset
