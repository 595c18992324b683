#pragma once

#include <QString>

namespace fb {
class Connection;
class Transaction;
}

// Questions to a database about what it holds, asked of its system tables.
// Every function runs on the given connection within the given transaction:
// inside it when the caller has started it, otherwise in a transaction of
// its own that is committed at once. Database errors go to the caller.
class DatabaseMetadata
{
public:
    DatabaseMetadata(fb::Connection &connection, fb::Transaction &transaction);

    // The first column of the first row as a 64-bit integer; `defaultValue`
    // when it is null or there is no row.
    qint64 ExecScalar(const QString &sql, qint64 defaultValue) const;

    bool TableExists(const QString &table) const;            // user tables only, not views
    bool FieldExists(const QString &table, const QString &field) const;
    bool IndexExists(const QString &index) const;            // whatever the letter case
    bool TriggerExists(const QString &trigger) const;
    bool GeneratorExists(const QString &generator) const;
    void CreateGenerator(const QString &generator) const;     // raises when it exists
    qint64 NextGeneratorValue(const QString &generator) const; // advances it by one

private:
    fb::Connection &m_connection;
    fb::Transaction &m_transaction;
};

// Name in double quotes, inner double quotes doubled; an empty name stays empty.
QString QuoteIdentifier(const QString &name);
// Name as a string literal: in single quotes, inner single quotes doubled.
QString QuoteLiteral(const QString &name);
