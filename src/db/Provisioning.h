#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace fb {
class Connection;
class Transaction;
}

// Brings a group database to the program's schema, whatever state it is
// in: creates what is missing, upgrades tables of older layouts, lifts the
// ID generators above the IDs in use and seeds empty tables. Runs at every
// logon, so on an up-to-date database it costs a catalogue read and little
// more: what the database holds is read up front, in one go, and kept up to
// date as objects are created.
class SchemaProvisioner
{
public:
    // `transaction` runs the creation blocks; it must not be active.
    SchemaProvisioner(fb::Connection &connection, fb::Transaction &transaction);

    // Raises on any database error; blocks that completed stay.
    void ProvisionSchema();
    // Creates the generator at `startValue` when missing, and raises it to
    // `startValue` while its table has rows all below it. Never lowers it.
    void EnsureGenerator(const QString &name, qint64 startValue);

    // What was created or changed, one line each ("created table SCHEME").
    const QStringList &changes() const { return m_changes; }
    // Statements sent to the server, reads included.
    int statementCount() const { return m_statements; }

    // The reads provisioning makes up front, on their own and without any
    // decision taken on them: the bare cost of the facts it needs, for
    // comparing provisioning with.
    static void readFactsOnly(fb::Connection &connection, fb::Transaction &transaction);

private:
    struct TableState
    {
        bool hasRows = false;
        bool hasRowAtOrAboveStart = false;
        qint64 generatorValue = 0;
    };

    void readCatalogue();
    void readTableStates();
    std::optional<TableState> tableState(const QString &table);
    void forgetTableState(const QString &table) { m_tableStates.remove(table); }

    bool tableExists(const QString &table) const { return m_tables.contains(table); }
    bool fieldExists(const QString &table, const QString &field) const
    {
        return m_fields.contains(table + QLatin1Char('.') + field);
    }
    bool indexExists(const QString &index) const { return m_indexes.contains(index.toUpper()); }
    bool triggerExists(const QString &trigger) const { return m_triggers.contains(trigger); }
    bool generatorExists(const QString &generator) const { return m_generators.contains(generator); }
    // A trigger's source as the server keeps it (from "AS" on).
    QString triggerSource(const QString &trigger);

    void creationBlock(const QStringList &statements, const QString &change);
    void single(const QString &sql, const QString &change = {});
    qint64 count(const QString &table);
    void createTableBlock(const QString &table, const QStringList &extra = {});
    void createTrigger(const QString &trigger);
    void note(const QString &change);

    fb::Connection &m_connection;
    fb::Transaction &m_transaction;
    QSet<QString> m_tables;
    QSet<QString> m_fields; // "TABLE.FIELD"
    QSet<QString> m_indexes; // upper case
    QSet<QString> m_triggers;
    QSet<QString> m_generators;
    QHash<QString, TableState> m_tableStates;
    bool m_tableStatesRead = false;
    QStringList m_changes;
    int m_statements = 0;
};
