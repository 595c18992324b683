/*
 * Implements the transactions of one connection, which registers each transaction when it is built
 * and unregisters it when it is destroyed. A transaction has a handle only between a start
 * (explicit through start, implicit through beginImplicit) and a commit or rollback. Every end of
 * work increments m_generation, and that is how savepoints learn they were discarded. Use,
 * TransactionGuard and Savepoint are scope objects: each undoes what it began unless it was
 * finished, committed or released, and their destructors swallow errors. Savepoints list
 * themselves in the transaction, oldest first, and send their SQL through the connection's
 * executeImmediate.
 */
#include "Transaction.h"

#include "ClientLibrary.h"
#include "Connection.h"
#include "Error.h"
#include "Status.h"

#include <firebird/Interface.h>
#include <ibase.h>

#include <algorithm>
#include <stdexcept>

namespace fb {

Transaction::Transaction(Connection &connection, TransactionOptions options)
    : m_connection(&connection)
    , m_options(options)
{
    m_connection->registerTransaction(this);
}

Transaction::~Transaction()
{
    // A destructor must not throw, so a rollback that fails here is ignored.
    if (m_handle) {
        try {
            rollback();
        } catch (...) {
            // The attachment may already be gone; nothing is left to undo then.
        }
    }
    if (m_connection)
        m_connection->unregisterTransaction(this);
}

void Transaction::startHandle()
{
    if (!m_connection->isOpen())
        throw std::logic_error("The connection is not open.");
    const ClientLibrary &library = m_connection->library();
    Status status(library);
    // The TPB builder must be disposed of on every path: the catch disposes of it before
    // rethrowing an error from any tag insertion or from startTransaction.
    Firebird::IXpbBuilder *tpb = library.util()->getXpbBuilder(&status, Firebird::IXpbBuilder::TPB, nullptr, 0);
    try {
        tpb->insertTag(&status, m_options.readOnly ? isc_tpb_read : isc_tpb_write);
        if (m_options.isolation == Isolation::ReadCommitted) {
            tpb->insertTag(&status, isc_tpb_read_committed);
            tpb->insertTag(&status, isc_tpb_rec_version);
        } else {
            tpb->insertTag(&status, isc_tpb_concurrency);
        }
        tpb->insertTag(&status, m_options.wait ? isc_tpb_wait : isc_tpb_nowait);
        for (const QString &table : m_options.reserveForWrite) {
            // Each reserved table is named in UTF-8 under lock_write, and the protected tag that
            // follows makes it the PROTECTED WRITE reservation.
            tpb->insertString(&status, isc_tpb_lock_write, table.toUtf8().constData());
            tpb->insertTag(&status, isc_tpb_protected);
        }
        m_handle = m_connection->attachment()->startTransaction(&status, tpb->getBufferLength(&status),
                                                                tpb->getBuffer(&status));
    } catch (...) {
        tpb->dispose();
        throw;
    }
    tpb->dispose();
}

void Transaction::start()
{
    if (m_handle)
        throw std::logic_error("The transaction is already active.");
    startHandle();
    // m_explicit is set only once startHandle has returned, so a failed start leaves the
    // transaction inactive.
    m_explicit = true;
}

bool Transaction::beginImplicit()
{
    // Returning false tells the caller (Use, for one) that the work joins a transaction it did not
    // start and must not end.
    if (m_handle)
        return false;
    startHandle();
    m_explicit = false;
    return true;
}

void Transaction::commit()
{
    if (!m_handle)
        throw std::logic_error("The transaction is not active.");
    Status status(m_connection->library());
    // The generation is bumped before the server call, so even when commit throws, the savepoints
    // taken so far no longer count as pending.
    ++m_generation;
    m_handle->commit(&status); // releases the handle on success
    m_handle = nullptr;
    m_explicit = false;
}

void Transaction::commitRetaining()
{
    if (!m_handle)
        throw std::logic_error("The transaction is not active.");
    Status status(m_connection->library());
    ++m_generation;
    // The handle stays: the transaction keeps running after the commit, but the bumped generation
    // still ends every savepoint.
    m_handle->commitRetaining(&status);
}

void Transaction::rollback()
{
    if (!m_handle)
        throw std::logic_error("The transaction is not active.");
    Status status(m_connection->library());
    ++m_generation;
    try {
        m_handle->rollback(&status);
    } catch (...) {
        // A transaction whose rollback failed (a lost connection) cannot be
        // used again either: drop the handle all the same.
        m_handle->release();
        m_handle = nullptr;
        m_explicit = false;
        throw;
    }
    m_handle = nullptr;
    m_explicit = false;
}

void Transaction::rollbackRetaining()
{
    if (!m_handle)
        throw std::logic_error("The transaction is not active.");
    Status status(m_connection->library());
    ++m_generation;
    m_handle->rollbackRetaining(&status);
}

void Transaction::detachFromConnection()
{
    // Called as the connection closes; an error from the server is ignored because the attachment
    // may already be unusable.
    if (m_handle) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

Transaction::Use::Use(Transaction &transaction)
    : m_transaction(transaction)
{
    // Only a Use that started the transaction itself may end it, in finish or in its destructor.
    m_startedHere = m_transaction.beginImplicit();
}

Transaction::Use::~Use()
{
    // The work inside the Use may already have committed or rolled back the transaction, so only a
    // still-active one is rolled back.
    if (m_startedHere && m_transaction.isActive()) {
        try {
            m_transaction.rollback();
        } catch (...) {
        }
    }
}

void Transaction::Use::finish()
{
    if (m_startedHere && m_transaction.isActive())
        m_transaction.commit();
    // Cleared even when nothing was committed, so the destructor then does nothing.
    m_startedHere = false;
}

TransactionGuard::TransactionGuard(Transaction &transaction)
    : m_transaction(transaction)
{
    // start throws when the transaction is already running, so a guard never takes over a
    // transaction someone else began.
    m_transaction.start();
}

TransactionGuard::~TransactionGuard()
{
    // m_done is set only after a commit of the guard returns, so a commit that threw is followed
    // here by a rollback.
    if (!m_done && m_transaction.isActive()) {
        try {
            m_transaction.rollback();
        } catch (...) {
        }
    }
}

void TransactionGuard::commit()
{
    m_transaction.commit();
    m_done = true;
}

void TransactionGuard::commitRetaining()
{
    m_transaction.commitRetaining();
    m_done = true;
}

} // namespace fb

namespace fb {

Savepoint::Savepoint(Transaction &transaction, const QString &name)
    : m_transaction(transaction)
    , m_name(name)
    , m_generation(transaction.generation())
{
    if (!m_transaction.isActive())
        throw std::logic_error("A savepoint needs a running transaction.");
    // The SAVEPOINT statement runs before the savepoint joins the list; if it throws, the
    // constructor fails and the list is left untouched.
    m_transaction.connection().executeImmediate(QStringLiteral("SAVEPOINT ") + m_name, &m_transaction);
    m_transaction.m_savepoints.push_back(this);
}

Savepoint::~Savepoint()
{
    if (isPending() && m_transaction.isActive()) {
        try {
            rollback();
        } catch (...) {
        }
    }
    // forget runs in every case, so the transaction's list never keeps a pointer to a destroyed
    // savepoint.
    forget();
}

void Savepoint::forget()
{
    auto &list = m_transaction.m_savepoints;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

void Savepoint::release()
{
    // The savepoint is marked done and taken out of the list before the SQL runs, so a failing
    // RELEASE still leaves the destructor nothing to do.
    const bool live = isPending();
    m_pending = false;
    forget();
    if (!live)
        return;
    // Its work now belongs to the savepoint before it (or the transaction).
    m_transaction.connection().executeImmediate(QStringLiteral("RELEASE SAVEPOINT ") + m_name + QStringLiteral(" ONLY"),
                                                &m_transaction);
}

void Savepoint::rollback()
{
    const bool live = isPending();
    m_pending = false;
    if (!live) {
        forget();
        return;
    }
    // The savepoints made after this one go with it.
    auto &list = m_transaction.m_savepoints;
    const auto self = std::find(list.begin(), list.end(), this);
    // When this savepoint is not in the list, later stays empty and no other savepoint is touched.
    std::vector<Savepoint *> later(self == list.end() ? list.end() : self + 1, list.end());
    forget();
    for (Savepoint *s : later) {
        s->m_pending = false;
        s->forget();
    }
    m_transaction.connection().executeImmediate(QStringLiteral("ROLLBACK TO SAVEPOINT ") + m_name, &m_transaction);
    // RELEASE ... ONLY drops this savepoint alone on the server and keeps the earlier ones.
    m_transaction.connection().executeImmediate(QStringLiteral("RELEASE SAVEPOINT ") + m_name + QStringLiteral(" ONLY"),
                                                &m_transaction);
    // Callbacks run last, once the list and the server agree, so a callback that makes a new
    // savepoint appends it to a consistent list.
    for (Savepoint *s : later) {
        // The callback may replace (and so destroy) its savepoint.
        if (std::function<void()> undone = std::move(s->onUndone))
            undone();
    }
}

} // namespace fb
