/*
 * Wraps one prepared server statement written with named parameters. The constructor parses the
 * text and registers with the Connection. Preparation happens lazily on the first prepare, execute
 * or open, and unprepare undoes it, including on destruction. Values set by name or position are
 * kept in m_values and encoded into the input buffer by bindInput on each run. execute runs
 * statements without a cursor; open, fetch and value walk a cursor, whose Transaction::Use is held
 * in m_cursorUse until closeCursor finishes it.
 */
#include "Statement.h"

#include "ClientLibrary.h"
#include "Connection.h"
#include "Error.h"
#include "NamedParameters.h"
#include "Status.h"

#include <firebird/Interface.h>

#include <cstring>
#include <stdexcept>

namespace fb {

Statement::Statement(Connection &connection, const QString &sql)
    : m_connection(&connection)
    , m_sql(sql)
{
    ParsedStatement parsed = parseNamedParameters(sql);
    m_serverSql = parsed.sql;
    m_positions = parsed.parameters;
    // There is one value slot per ? marker, and all start null, so unset parameters are sent as
    // NULL.
    m_values.resize(static_cast<size_t>(m_positions.size()));
    m_connection->registerStatement(this);
}

Statement::~Statement()
{
    // This runs before unregistering, because unprepare still reaches the server through the
    // connection.
    unprepare();
    if (m_connection)
        m_connection->unregisterStatement(this);
}

void Statement::unprepare()
{
    // Any open cursor is closed quietly before the metadata and the statement are released.
    closeCursor(true);
    if (m_inputMetadata) {
        m_inputMetadata->release();
        m_inputMetadata = nullptr;
    }
    if (m_outputMetadata) {
        m_outputMetadata->release();
        m_outputMetadata = nullptr;
    }
    if (m_statement) {
        // free is tried only while the attachment is open. If it fails or cannot be tried, release
        // drops the local interface instead, and the pointer is cleared either way.
        if (m_connection && m_connection->isOpen()) {
            Status status(m_connection->library());
            try {
                m_statement->free(&status); // releases the statement on success
                m_statement = nullptr;
            } catch (...) {
            }
        }
        if (m_statement) {
            m_statement->release();
            m_statement = nullptr;
        }
    }
    m_hasRow = false;
}

void Statement::prepare(Transaction &transaction)
{
    Transaction::Use use(transaction);
    ensurePrepared(use.handle());
    use.finish();
}

void Statement::ensurePrepared(Firebird::ITransaction *transaction)
{
    // Preparation happens once; later calls with another transaction reuse the prepared statement.
    if (m_statement)
        return;
    if (!m_connection || !m_connection->isOpen())
        throw std::logic_error("The connection is not open.");
    const ClientLibrary &library = m_connection->library();
    Status status(library);
    // Prepares in dialect 3 with metadata prefetched; the text sent is the rewritten one with ?
    // markers.
    m_statement = m_connection->attachment()->prepare(&status, transaction, 0, m_serverSql.toUtf8().constData(), 3,
                                                      Firebird::IStatement::PREPARE_PREFETCH_METADATA);
    m_flags = m_statement->getFlags(&status);
    m_inputMetadata = m_statement->getInputMetadata(&status);
    m_outputMetadata = m_statement->getOutputMetadata(&status);
    m_input = MessageLayout(library, m_inputMetadata);
    m_output = MessageLayout(library, m_outputMetadata);
    if (m_input.count() != static_cast<int>(m_positions.size())) {
        // A marker the parser did not see (or the reverse): refuse rather
        // than bind values to the wrong places.
        const int expected = m_input.count();
        unprepare();
        throw std::logic_error("Parameter count mismatch: the server expects " + std::to_string(expected)
                               + " parameters in: " + m_sql.toStdString());
    }
    // The buffers are zero-filled and sized from the layouts; the offsets in each MessageColumn
    // point into them.
    m_inputBuffer.assign(m_input.length(), 0);
    m_outputBuffer.assign(m_output.length(), 0);
}

bool Statement::hasCursor() const
{
    return m_statement && (m_flags & Firebird::IStatement::FLAG_HAS_CURSOR);
}

QStringList Statement::parameterNames() const
{
    QStringList names;
    for (const QString &name : m_positions)
        if (!name.isEmpty() && !names.contains(name))
            names.append(name);
    return names;
}

bool Statement::hasParameter(const QString &name) const
{
    // Names are compared upper-cased, as the parser stored them.
    return m_positions.contains(name.toUpper());
}

void Statement::setParam(const QString &name, const QVariant &value)
{
    const QString key = name.toUpper();
    bool found = false;
    // Every position with the name is set, so a statement that uses :ID twice gets the value in
    // both places.
    for (qsizetype i = 0; i < m_positions.size(); ++i) {
        if (m_positions[i] == key) {
            m_values[static_cast<size_t>(i)] = value;
            found = true;
        }
    }
    if (!found)
        throw std::invalid_argument("Unknown parameter " + name.toStdString() + " in: " + m_sql.toStdString());
}

void Statement::setParam(int position, const QVariant &value)
{
    // Positions count ? markers from 0, named or not.
    if (position < 0 || position >= static_cast<int>(m_values.size()))
        throw std::out_of_range("Parameter position out of range.");
    m_values[static_cast<size_t>(position)] = value;
}

void Statement::setParams(const ParamList &params)
{
    for (const auto &[name, value] : params)
        setParam(name, value);
}

void Statement::clearParams()
{
    // Values become null rather than being removed, so the slots still line up with the markers.
    for (QVariant &v : m_values)
        v = QVariant();
}

void Statement::bindInput(Firebird::ITransaction *transaction)
{
    // Input column i corresponds to m_values[i]; ensurePrepared has already checked that the
    // counts agree.
    for (int i = 0; i < m_input.count(); ++i) {
        const MessageColumn &c = m_input.column(i);
        const QVariant &value = m_values[static_cast<size_t>(i)];
        if (c.isBlob() && !value.isNull()) {
            QByteArray bytes;
            if (value.typeId() == QMetaType::QByteArray)
                bytes = value.toByteArray();
            else
                bytes = value.toString().toUtf8();
            // The blob is created in the running transaction and its ID is written into the
            // column's place. The null flag is cleared by hand because encodeValue is not called
            // for blob columns.
            m_connection->createBlob(transaction, bytes, m_inputBuffer.data() + c.offset);
            *reinterpret_cast<int16_t *>(m_inputBuffer.data() + c.nullOffset) = 0;
        } else {
            encodeValue(c, value, m_inputBuffer.data());
        }
    }
}

void Statement::execute(Transaction &transaction)
{
    // A cursor left open by an earlier open is closed first, so its transaction use ends before a
    // new one begins.
    closeCursor(true);
    Transaction::Use use(transaction);
    ensurePrepared(use.handle());
    bindInput(use.handle());
    Status status(m_connection->library());
    m_hasRow = false;
    m_statement->execute(&status, use.handle(), m_inputMetadata, m_inputBuffer.data(), m_outputMetadata,
                         m_outputBuffer.data());
    // Output columns of a statement without a cursor are filled by execute itself, so they can be
    // read through value() straight away.
    m_hasRow = m_output.count() > 0;
    m_lastTransaction = use.handle();
    use.finish();
    // When the Use started the transaction itself, the handle is dropped, so value() afterwards
    // refuses to read blobs through it.
    if (use.startedHere())
        m_lastTransaction = nullptr;
}

void Statement::open(Transaction &transaction)
{
    closeCursor(true);
    // The Use is allocated on the heap and moved into m_cursorUse, so the transaction stays in use
    // for as long as the cursor is open. If an earlier step throws, the Use is destroyed here
    // instead.
    auto use = std::make_unique<Transaction::Use>(transaction);
    ensurePrepared(use->handle());
    bindInput(use->handle());
    Status status(m_connection->library());
    m_resultSet = m_statement->openCursor(&status, use->handle(), m_inputMetadata, m_inputBuffer.data(),
                                          m_outputMetadata, 0);
    m_lastTransaction = use->handle();
    m_cursorUse = std::move(use);
    // No row is current until fetch succeeds.
    m_hasRow = false;
}

bool Statement::fetch()
{
    if (!m_resultSet)
        throw std::logic_error("The cursor is not open.");
    Status status(m_connection->library());
    int result;
    try {
        result = m_resultSet->fetchNext(&status, m_outputBuffer.data());
    } catch (...) {
        // A failed fetch leaves the server's cursor open; close it so the
        // statement can be used again.
        m_hasRow = false;
        closeCursor(true);
        throw;
    }
    // Any result other than RESULT_OK, such as the end of the data, leaves no current row.
    m_hasRow = result == Firebird::IStatus::RESULT_OK;
    return m_hasRow;
}

void Statement::close()
{
    // Unlike the internal cleanups, close passes errors from closing on to the caller.
    closeCursor(false);
}

void Statement::closeCursor(bool quietly)
{
    if (m_resultSet) {
        Status status(m_connection->library());
        try {
            m_resultSet->close(&status); // releases the result set on success
        } catch (...) {
            m_resultSet->release();
            m_resultSet = nullptr;
            m_cursorUse.reset(); // rolls back an implicit transaction
            if (!quietly)
                throw;
        }
        m_resultSet = nullptr;
    }
    if (m_cursorUse) {
        std::unique_ptr<Transaction::Use> use = std::move(m_cursorUse);
        // A transaction started for the cursor ends with it, so its handle can no longer be used
        // to read blobs.
        if (use->startedHere())
            m_lastTransaction = nullptr;
        // In quiet mode, failures while finishing the Use are swallowed, since the callers are
        // already cleaning up.
        if (quietly) {
            try {
                use->finish();
            } catch (...) {
            }
        } else {
            use->finish();
        }
    }
}

Firebird::ITransaction *Statement::currentTransaction() const
{
    return m_lastTransaction;
}

QVariant Statement::value(int column)
{
    if (!m_hasRow)
        throw std::logic_error("No current row.");
    const MessageColumn &c = m_output.column(column);
    // Non-blob columns and NULL blobs are decoded straight from the buffer; only a non-null blob
    // needs a transaction.
    if (!c.isBlob() || isNull(c, m_outputBuffer.data()))
        return decodeValue(c, m_outputBuffer.data());
    if (!m_lastTransaction)
        throw std::logic_error("The blob's transaction has ended.");
    const QByteArray bytes = m_connection->readBlob(m_lastTransaction, m_outputBuffer.data() + c.offset);
    // Text blobs (subtype 1) become strings, Latin-1 for OCTETS and UTF-8 otherwise; all other
    // blobs stay as bytes.
    if (c.isTextBlob())
        return c.charSet == charset::Octets ? QString::fromLatin1(bytes) : QString::fromUtf8(bytes);
    return bytes;
}

QVariant Statement::value(const QString &name)
{
    // The column is looked up by alias, ignoring case.
    const int i = m_output.indexOf(name);
    if (i < 0)
        throw std::invalid_argument("Unknown column " + name.toStdString());
    return value(i);
}

} // namespace fb
