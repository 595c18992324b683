/*
 * Answers schema questions about a Firebird database by querying its RDB$ system tables. It holds
 * one connection and one transaction by reference, so the caller must keep both alive for as long
 * as the object is used. Each existence test is a single scalar query with the names embedded as
 * quoted literals; the generator calls embed the name as a quoted identifier.
 */
#include "Metadata.h"

#include "fbclient/Connection.h"
#include "fbclient/Transaction.h"

DatabaseMetadata::DatabaseMetadata(fb::Connection &connection, fb::Transaction &transaction)
    : m_connection(connection)
    , m_transaction(transaction)
{
}

QString QuoteIdentifier(const QString &name)
{
    // Example: a"b becomes "a""b". An empty name returns empty rather than a pair of quotes.
    if (name.isEmpty())
        return name;
    QString inner = name;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

QString QuoteLiteral(const QString &name)
{
    QString inner = name;
    // Example: O'Neil becomes 'O''Neil', so a name can never end the literal early.
    inner.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + inner + QLatin1Char('\'');
}

qint64 DatabaseMetadata::ExecScalar(const QString &sql, qint64 defaultValue) const
{
    // Each of these statements is asked once or twice per logon: not worth
    // keeping prepared.
    const QVariant value = m_connection.scalar(sql, {}, &m_transaction);
    return value.isNull() ? defaultValue : value.toLongLong();
}

bool DatabaseMetadata::TableExists(const QString &table) const
{
    return ExecScalar(QStringLiteral("SELECT COUNT(RDB$RELATION_NAME) FROM RDB$RELATIONS WHERE RDB$VIEW_BLR IS NULL AND "
                                     "RDB$SYSTEM_FLAG = 0 AND RDB$RELATION_NAME = %1;")
                          .arg(QuoteLiteral(table)),
                      0)
        != 0;
}

bool DatabaseMetadata::FieldExists(const QString &table, const QString &field) const
{
    // Returns the column's type code, so no row, a null from the LEFT JOIN and a zero type all
    // read as 0 and give false.
    return ExecScalar(QStringLiteral("SELECT RDB$FIELD_TYPE FROM RDB$RELATION_FIELDS RFR LEFT JOIN RDB$FIELDS FLD ON "
                                     "RFR.RDB$FIELD_SOURCE = FLD.RDB$FIELD_NAME WHERE RFR.RDB$RELATION_NAME = %1 AND "
                                     "RFR.RDB$FIELD_NAME = %2;")
                          .arg(QuoteLiteral(table), QuoteLiteral(field)),
                      0)
        != 0;
}

bool DatabaseMetadata::IndexExists(const QString &index) const
{
    // Both sides are upper-cased, so "scheme_pk" finds SCHEME_PK.
    return ExecScalar(QStringLiteral("SELECT COUNT(*) FROM RDB$INDICES IDX WHERE UPPER(IDX.RDB$INDEX_NAME) = %1;")
                          .arg(QuoteLiteral(index.toUpper())),
                      0)
        != 0;
}

bool DatabaseMetadata::TriggerExists(const QString &trigger) const
{
    // COUNT of RDB$RELATION_NAME skips null values, so a trigger not attached to a table counts as
    // missing.
    return ExecScalar(QStringLiteral("SELECT COUNT(RDB$RELATION_NAME) FROM RDB$TRIGGERS WHERE RDB$TRIGGER_NAME = %1;")
                          .arg(QuoteLiteral(trigger)),
                      0)
        != 0;
}

bool DatabaseMetadata::GeneratorExists(const QString &generator) const
{
    return ExecScalar(QStringLiteral("SELECT COUNT(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE RDB$GENERATOR_NAME = %1")
                          .arg(QuoteLiteral(generator)),
                      0)
        != 0;
}

void DatabaseMetadata::CreateGenerator(const QString &generator) const
{
    m_connection.executeImmediate(QStringLiteral("CREATE GENERATOR ") + QuoteIdentifier(generator), &m_transaction);
}

qint64 DatabaseMetadata::NextGeneratorValue(const QString &generator) const
{
    // GEN_ID with a step of 1 advances the generator and returns the new value: a generator at
    // 10000 returns 10001.
    return m_connection
        .scalar(QStringLiteral("SELECT GEN_ID(%1, 1) FROM RDB$DATABASE").arg(QuoteIdentifier(generator)), {},
                &m_transaction)
        .toLongLong();
}
