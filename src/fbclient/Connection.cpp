/*
 * Wraps one Firebird attachment made through a ClientLibrary. The parameters become a DPB, open()
 * or createDatabase() attaches, and close() or dropDatabase() first releases every statement and
 * transaction handle before the attachment goes. Statements are prepared once per SQL text and
 * kept in a capped cache that execute() and scalar() reuse, rebinding their parameters on each
 * call. When a caller passes no transaction, the connection's default Transaction is used through
 * Transaction::Use. Blobs are copied whole, in 32768-byte segments.
 */
#include "Connection.h"

#include "ClientLibrary.h"
#include "Error.h"
#include "Statement.h"
#include "Status.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <cstring>
#include <stdexcept>

namespace fb {

namespace {
// Beyond this many kept statements the cache starts afresh; the program
// runs a few dozen distinct statements, so it is seldom reached.
constexpr size_t StatementCacheLimit = 256;
} // namespace

QString ConnectionParams::connectionString() const
{
    // For example, server "db", port 3050 and database "/data/g.fdb" give "db/3050:/data/g.fdb".
    // With no server the database path stands alone, and the port is ignored.
    QString host = server;
    if (port != 0 && !host.isEmpty())
        host += QLatin1Char('/') + QString::number(port);
    return host.isEmpty() ? database : host + QLatin1Char(':') + database;
}

Connection::Connection(std::shared_ptr<ClientLibrary> library)
    : m_library(library ? std::move(library) : ClientLibrary::defaultLibrary())
{
    // The default transaction exists for the connection's whole life, so execute() and scalar()
    // always have one to fall back on.
    m_defaultTransaction = std::make_unique<Transaction>(*this);
}

Connection::~Connection()
{
    // Close errors are swallowed, because a destructor must not throw.
    try {
        close();
    } catch (...) {
    }
    // The cached statements and the default transaction are destroyed first, while the connection
    // is still whole; only what is still registered afterwards gets cut loose.
    m_statementCache.clear();
    m_defaultTransaction.reset();
    // Objects that outlive the connection must not reach back into it.
    for (Transaction *t : m_transactions)
        t->m_connection = nullptr;
    for (Statement *s : m_statements)
        s->m_connection = nullptr;
}

std::vector<unsigned char> Connection::buildDpb(bool create, int pageSize, const QString &defaultCharacterSet) const
{
    // Empty strings are left out of the DPB. Only creation adds the page size, dialect 3 and the
    // default character set.
    Status status(*m_library);
    Firebird::IXpbBuilder *dpb = m_library->util()->getXpbBuilder(&status, Firebird::IXpbBuilder::DPB, nullptr, 0);
    std::vector<unsigned char> buffer;
    try {
        auto putString = [&](unsigned char tag, const QString &value) {
            if (!value.isEmpty())
                dpb->insertString(&status, tag, value.toUtf8().constData());
        };
        putString(isc_dpb_user_name, m_params.userName);
        putString(isc_dpb_password, m_params.password);
        putString(isc_dpb_sql_role_name, m_params.roleName);
        putString(isc_dpb_lc_ctype, m_params.characterSet);
        // Names and passwords are sent as UTF-8 whatever the connection's
        // character set is.
        dpb->insertTag(&status, isc_dpb_utf8_filename);
        if (create) {
            dpb->insertInt(&status, isc_dpb_page_size, pageSize);
            dpb->insertInt(&status, isc_dpb_sql_dialect, 3);
            putString(isc_dpb_set_db_charset, defaultCharacterSet);
        }
        const unsigned char *data = dpb->getBuffer(&status);
        buffer.assign(data, data + dpb->getBufferLength(&status));
    } catch (...) {
        dpb->dispose();
        throw;
    }
    dpb->dispose();
    return buffer;
}

void Connection::open()
{
    // Opening an open connection does nothing, whereas createDatabase() refuses to run on one.
    if (m_attachment)
        return;
    const std::vector<unsigned char> dpb = buildDpb(false, 0, {});
    Status status(*m_library);
    m_attachment = m_library->provider()->attachDatabase(&status, m_params.connectionString().toUtf8().constData(),
                                                         static_cast<unsigned>(dpb.size()), dpb.data());
}

void Connection::createDatabase(int pageSize, const QString &defaultCharacterSet)
{
    if (m_attachment)
        throw std::logic_error("The connection is already open.");
    const std::vector<unsigned char> dpb = buildDpb(true, pageSize, defaultCharacterSet);
    Status status(*m_library);
    m_attachment = m_library->provider()->createDatabase(&status, m_params.connectionString().toUtf8().constData(),
                                                         static_cast<unsigned>(dpb.size()), dpb.data());
}

void Connection::releaseHandles()
{
    // Every prepared statement and every transaction lets go of its handle here, so none of them
    // outlives the attachment it belongs to.
    m_statementCache.clear();
    for (Statement *s : m_statements)
        s->unprepare();
    for (Transaction *t : m_transactions)
        t->detachFromConnection();
}

void Connection::dropDatabase()
{
    if (!m_attachment)
        throw std::logic_error("The connection is not open.");
    releaseHandles();
    Status status(*m_library);
    m_attachment->dropDatabase(&status); // releases the attachment on success
    // Reached only when the drop succeeds; the attachment is gone with the database.
    m_attachment = nullptr;
}

void Connection::close()
{
    if (!m_attachment)
        return;
    releaseHandles();
    Status status(*m_library);
    try {
        m_attachment->detach(&status); // releases the attachment on success
    } catch (...) {
        // A broken link cannot be detached cleanly; the handle is gone anyway.
        m_attachment->release();
        m_attachment = nullptr;
        throw;
    }
    m_attachment = nullptr;
}

Statement &Connection::cachedStatement(const QString &sql)
{
    auto found = m_statementCache.find(sql);
    if (found != m_statementCache.end())
        return *found->second;
    // The cache is emptied wholesale: the 257th distinct SQL text clears all 256 entries and then
    // starts with itself.
    if (m_statementCache.size() >= StatementCacheLimit)
        m_statementCache.clear();
    auto inserted = m_statementCache.emplace(sql, std::make_unique<Statement>(*this, sql));
    return *inserted.first->second;
}

void Connection::execute(const QString &sql, const ParamList &params, Transaction *transaction)
{
    Statement &statement = cachedStatement(sql);
    // One cached statement serves every caller of the same SQL text, so its parameters are cleared
    // and rebound on each call.
    statement.clearParams();
    statement.setParams(params);
    statement.execute(transaction ? *transaction : defaultTransaction());
}

QVariant Connection::scalar(const QString &sql, const ParamList &params, Transaction *transaction)
{
    Statement &statement = cachedStatement(sql);
    statement.clearParams();
    statement.setParams(params);
    // One transaction for the whole lookup when none runs.
    Transaction::Use use(transaction ? *transaction : defaultTransaction());
    // The statement is prepared first to learn whether it returns a cursor.
    statement.prepare(use.transaction());
    QVariant result;
    // Without a cursor, any single returned row is read after execute(). With a cursor, only the
    // first row is fetched, and the cursor is closed even when the fetch throws.
    if (!statement.hasCursor()) {
        statement.execute(use.transaction());
        if (statement.hasRow())
            result = statement.value(0);
    } else {
        statement.open(use.transaction());
        try {
            if (statement.fetch())
                result = statement.value(0);
        } catch (...) {
            statement.close();
            throw;
        }
        statement.close();
    }
    use.finish();
    // Only the first column is returned; when there is no row, the result is an invalid QVariant.
    return result;
}

void Connection::executeImmediate(const QString &sql, Transaction *transaction)
{
    if (!m_attachment)
        throw std::logic_error("The connection is not open.");
    Transaction::Use use(transaction ? *transaction : defaultTransaction());
    Status status(*m_library);
    // Runs unprepared in SQL dialect 3, with no input or output messages, bypassing the statement
    // cache and parameters.
    m_attachment->execute(&status, use.handle(), 0, sql.toUtf8().constData(), 3, nullptr, nullptr, nullptr, nullptr);
    use.finish();
}

QByteArray Connection::readBlob(Firebird::ITransaction *transaction, const unsigned char *blobId)
{
    Status status(*m_library);
    ISC_QUAD id;
    // The 8-byte blob id is copied out of the caller's buffer rather than cast, so the buffer
    // needs no alignment.
    std::memcpy(&id, blobId, sizeof id);
    Firebird::IBlob *blob = m_attachment->openBlob(&status, transaction, &id, 0, nullptr);
    QByteArray data;
    try {
        char segment[32768];
        for (;;) {
            unsigned length = 0;
            // Each segment, including a partial one, is appended by its reported length until
            // RESULT_NO_DATA ends the loop.
            const int result = blob->getSegment(&status, sizeof segment, segment, &length);
            if (result == Firebird::IStatus::RESULT_NO_DATA)
                break;
            data.append(segment, static_cast<qsizetype>(length));
        }
        blob->close(&status); // releases the blob on success
    } catch (...) {
        blob->release();
        throw;
    }
    return data;
}

void Connection::createBlob(Firebird::ITransaction *transaction, const QByteArray &data, unsigned char *blobId)
{
    Status status(*m_library);
    ISC_QUAD id{};
    Firebird::IBlob *blob = m_attachment->createBlob(&status, transaction, &id, 0, nullptr);
    try {
        constexpr qsizetype MaxSegment = 32768;
        // Writes full segments, then the remainder: 70000 bytes go as 32768, 32768 and 4464. Empty
        // data writes no segment and yields an empty blob.
        for (qsizetype at = 0; at < data.size(); at += MaxSegment) {
            const qsizetype size = std::min(MaxSegment, data.size() - at);
            blob->putSegment(&status, static_cast<unsigned>(size), data.constData() + at);
        }
        blob->close(&status); // releases the blob on success
    } catch (...) {
        blob->release();
        throw;
    }
    // The id is handed back only after close() succeeds, so a failed write leaves the caller's
    // buffer untouched.
    std::memcpy(blobId, &id, sizeof id);
}

} // namespace fb
