#pragma once

#include "Message.h"
#include "Params.h"
#include "Transaction.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
}

namespace fb {

class Connection;

// A statement with named parameters, prepared on first use and kept
// prepared for as long as its connection stays open.
class Statement
{
public:
    Statement(Connection &connection, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Connection &connection() const { return *m_connection; }
    const QString &sql() const { return m_sql; }
    bool isPrepared() const { return m_statement != nullptr; }
    // Prepares the statement now (it is done on first execution otherwise).
    void prepare(Transaction &transaction);

    // The distinct parameter names, in order of first use.
    QStringList parameterNames() const;
    bool hasParameter(const QString &name) const;
    void setParam(const QString &name, const QVariant &value);
    void setParam(int position, const QVariant &value);
    void setParams(const ParamList &params);
    void clearParams();

    // Runs a statement that returns no cursor; a RETURNING clause or an
    // executable procedure leaves its one row in row().
    void execute(Transaction &transaction);

    // Opens the cursor of a SELECT; rows are read by fetch().
    void open(Transaction &transaction);
    bool fetch();
    void close();
    bool isOpen() const { return m_resultSet != nullptr; }
    bool hasCursor() const;

    // The output message of the current row.
    const MessageLayout &output() const { return m_output; }
    const unsigned char *row() const { return m_outputBuffer.data(); }
    bool hasRow() const { return m_hasRow; }
    // A column of the current row; text blobs come as QString, other blobs
    // as QByteArray, both read through the statement's transaction.
    QVariant value(int column);
    QVariant value(const QString &name);

    // The transaction the open cursor (or the last execution) used.
    Firebird::ITransaction *currentTransaction() const;

    // Frees the server's handle; the statement is prepared again on next use.
    void unprepare();

private:
    friend class Connection;
    void ensurePrepared(Firebird::ITransaction *transaction);
    void bindInput(Firebird::ITransaction *transaction);
    void closeCursor(bool quietly);

    Connection *m_connection;
    QString m_sql;
    QString m_serverSql;
    QStringList m_positions;           // parameter name of each "?" (empty for an unnamed one)
    std::vector<QVariant> m_values;    // value of each "?"
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_inputMetadata = nullptr;
    Firebird::IMessageMetadata *m_outputMetadata = nullptr;
    MessageLayout m_input;
    MessageLayout m_output;
    std::vector<unsigned char> m_inputBuffer;
    std::vector<unsigned char> m_outputBuffer;
    Firebird::IResultSet *m_resultSet = nullptr;
    std::unique_ptr<Transaction::Use> m_cursorUse;
    Firebird::ITransaction *m_lastTransaction = nullptr;
    unsigned m_flags = 0;
    bool m_hasRow = false;
};

} // namespace fb
