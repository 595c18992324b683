#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace Firebird {
class ITransaction;
}

namespace fb {

class Connection;
class Savepoint;

enum class Isolation {
    ReadCommitted, // read committed, record version: sees what others committed
    Snapshot,      // concurrency: one view of the database for the whole transaction
};

struct TransactionOptions
{
    Isolation isolation = Isolation::ReadCommitted;
    bool wait = true; // false: a lock conflict fails at once (NO WAIT)
    bool readOnly = false;
    // Tables reserved for writing (PROTECTED WRITE) at start: others may
    // read them but not write them until this transaction ends.
    std::vector<QString> reserveForWrite = {};
};

// A transaction on one connection. It can be started explicitly and then
// lives until commit or rollback (the retaining forms keep it alive). A
// statement run while it is not active gets a transaction of its own that
// is committed as soon as the statement is done ("auto-commit").
class Transaction
{
public:
    explicit Transaction(Connection &connection, TransactionOptions options = {});
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    Connection &connection() const { return *m_connection; }
    const TransactionOptions &options() const { return m_options; }
    void setOptions(const TransactionOptions &options) { m_options = options; }

    void start();
    void commit();
    void commitRetaining();
    void rollback();
    void rollbackRetaining();
    bool isActive() const { return m_handle != nullptr; }
    // Started by start() rather than by a statement in auto-commit mode.
    bool isExplicit() const { return m_handle != nullptr && m_explicit; }

    Firebird::ITransaction *handle() const { return m_handle; }

    // Counts the ends of the transaction's work (commits and rollbacks, the
    // retaining ones included): each one discards every savepoint.
    quint64 generation() const { return m_generation; }

    // Gives the handle for one unit of work: the running transaction, or, when
    // none runs, an implicit one that finish() commits and the destructor
    // rolls back if finish() was not reached.
    class Use
    {
    public:
        explicit Use(Transaction &transaction);
        ~Use();
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        Firebird::ITransaction *handle() const { return m_transaction.handle(); }
        Transaction &transaction() const { return m_transaction; }
        bool startedHere() const { return m_startedHere; }
        void finish();

    private:
        Transaction &m_transaction;
        bool m_startedHere = false;
    };

    // Starts a transaction for auto-commit work that outlives one statement
    // (an edit holding a row lock). Returns false when one was running.
    bool beginImplicit();

private:
    friend class Connection;
    void startHandle();
    void detachFromConnection(); // the connection closes: roll back quietly

    friend class Savepoint;

    Connection *m_connection;
    TransactionOptions m_options;
    Firebird::ITransaction *m_handle = nullptr;
    bool m_explicit = false;
    quint64 m_generation = 0;
    std::vector<Savepoint *> m_savepoints; // live ones, oldest first
};

// Starts a transaction and rolls it back unless it was committed: guards
// every change of several statements so that an error cannot leave half of
// it behind. The transaction must not be running yet.
class TransactionGuard
{
public:
    explicit TransactionGuard(Transaction &transaction);
    ~TransactionGuard();
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;
    void commit();
    void commitRetaining();

private:
    Transaction &m_transaction;
    bool m_done = false;
};

// A savepoint inside a running transaction, rolled back to unless released:
// undoes part of a transaction (a row lock, a failed step) and keeps the rest.
//
// Savepoints nest: rolling back to one also undoes every later one. Those
// are then told through onUndone, so that their owners can redo what they
// need (take their row lock again). A commit or rollback of the transaction
// (retaining or not) discards all savepoints; releasing or rolling back such
// a one does nothing, its work having been ended already.
class Savepoint
{
public:
    Savepoint(Transaction &transaction, const QString &name);
    ~Savepoint();
    Savepoint(const Savepoint &) = delete;
    Savepoint &operator=(const Savepoint &) = delete;
    void release();
    void rollback();
    bool isPending() const { return m_pending && m_generation == m_transaction.generation(); }

    std::function<void()> onUndone;

private:
    void forget();

    Transaction &m_transaction;
    QString m_name;
    quint64 m_generation;
    bool m_pending = true;
};

} // namespace fb
