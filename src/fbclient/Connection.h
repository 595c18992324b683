#pragma once

#include "Params.h"
#include "Transaction.h"

#include <QString>
#include <QVariant>

#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
}

namespace fb {

class ClientLibrary;
class Statement;

struct ConnectionParams
{
    QString server;   // host name, or "host/port"; empty for a local file
    int port = 0;     // when set, written as "host/port"
    QString database; // a path or alias on the server
    QString userName;
    QString password;
    QString roleName;
    QString characterSet = QStringLiteral("UTF8");

    // The name the client library attaches to: "host:db" or "host/port:db".
    QString connectionString() const;
};

// One attachment to a database.
class Connection
{
public:
    explicit Connection(std::shared_ptr<ClientLibrary> library = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    ConnectionParams &params() { return m_params; }
    const ConnectionParams &params() const { return m_params; }
    void setParams(const ConnectionParams &params) { m_params = params; }

    void open();
    // Creates the database named by the parameters and stays attached to it.
    void createDatabase(int pageSize = 8192, const QString &defaultCharacterSet = QStringLiteral("UTF8"));
    // Drops the attached database (the connection is closed afterwards).
    void dropDatabase();
    // Rolls back whatever is still running and detaches.
    void close();
    bool isOpen() const { return m_attachment != nullptr; }

    // The transaction for statements run without one of their own; it runs
    // each statement in auto-commit mode unless it is started explicitly.
    Transaction &defaultTransaction() { return *m_defaultTransaction; }

    // Runs a statement with named parameters. Statements run this way are
    // prepared once and kept for reuse. `transaction` defaults to the
    // connection's default transaction.
    void execute(const QString &sql, const ParamList &params = {}, Transaction *transaction = nullptr);
    // The first column of the first row, or a null QVariant when there is none.
    QVariant scalar(const QString &sql, const ParamList &params = {}, Transaction *transaction = nullptr);
    // Runs a statement without parameters in one round trip, not kept
    // prepared: for DDL and other one-off commands.
    void executeImmediate(const QString &sql, Transaction *transaction = nullptr);

    // A prepared statement for `sql`, kept by the connection for reuse.
    Statement &cachedStatement(const QString &sql);

    QByteArray readBlob(Firebird::ITransaction *transaction, const unsigned char *blobId);
    // Writes a new blob and stores its ID (8 bytes) in `blobId`.
    void createBlob(Firebird::ITransaction *transaction, const QByteArray &data, unsigned char *blobId);

    Firebird::IAttachment *attachment() const { return m_attachment; }
    const ClientLibrary &library() const { return *m_library; }

private:
    friend class Transaction;
    friend class Statement;
    void registerTransaction(Transaction *t) { m_transactions.insert(t); }
    void unregisterTransaction(Transaction *t) { m_transactions.erase(t); }
    void registerStatement(Statement *s) { m_statements.insert(s); }
    void unregisterStatement(Statement *s) { m_statements.erase(s); }
    std::vector<unsigned char> buildDpb(bool create, int pageSize, const QString &defaultCharacterSet) const;
    void releaseHandles();

    std::shared_ptr<ClientLibrary> m_library;
    ConnectionParams m_params;
    Firebird::IAttachment *m_attachment = nullptr;
    std::set<Transaction *> m_transactions;
    std::set<Statement *> m_statements;
    std::unique_ptr<Transaction> m_defaultTransaction;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statementCache;
};

} // namespace fb
