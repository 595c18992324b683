/*
 * Turns Firebird system-table contents into lists of plain strings, so a test can compare a
 * database's tables, columns, indexes, triggers and generators with expected text. Every query
 * goes through forEachRow. It prepares a statement, runs it in a transaction it starts and commits
 * itself, and passes each fetched row to a callback that appends to a local QStringList. names()
 * serves the one-column queries. everything() joins all the lists, so snapshots taken before and
 * after an operation can be compared in one assertion.
 */
#pragma once

#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QString>
#include <QStringList>

// Reads back what a database holds, in words a test can compare with the
// schema as documented.
namespace inspection {

// Runs a query in a transaction of its own and hands each row to `row`.
template<typename Row>
void forEachRow(fb::Connection &c, const QString &sql, const fb::ParamList &params, Row row)
{
    // The statement is built and given its parameters before the transaction exists; only open
    // needs the transaction.
    fb::Statement s(c, sql);
    s.setParams(params);
    fb::Transaction tr(c);
    tr.start();
    s.open(tr);
    // If fetch or the callback throws, the close and commit below are not reached.
    while (s.fetch())
        row(s);
    s.close();
    tr.commit();
}

// "NAME TYPE[ CHARSET][ NOT NULL]" for each column, in position order.
inline QStringList columns(fb::Connection &c, const QString &table)
{
    QStringList result;
    forEachRow(c, QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME), F.RDB$FIELD_TYPE, F.RDB$FIELD_SUB_TYPE, F.RDB$CHARACTER_LENGTH, "
        "TRIM(CS.RDB$CHARACTER_SET_NAME), RF.RDB$NULL_FLAG FROM RDB$RELATION_FIELDS RF "
        "JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "LEFT JOIN RDB$CHARACTER_SETS CS ON CS.RDB$CHARACTER_SET_ID = F.RDB$CHARACTER_SET_ID "
        "WHERE RF.RDB$RELATION_NAME = :T ORDER BY RF.RDB$FIELD_POSITION"),
               {{QStringLiteral("T"), table}}, [&](fb::Statement &s) {
        QString type;
        // Maps the type code in column 1 to a label; a code not listed comes out as "type"
        // followed by the number, so 14 gives "type14".
        switch (s.value(1).toInt()) {
        case 7: type = QStringLiteral("SMALLINT"); break;
        case 8: type = QStringLiteral("INTEGER"); break;
        case 16: type = QStringLiteral("BIGINT"); break;
        case 27: type = QStringLiteral("DOUBLE"); break;
        case 12: type = QStringLiteral("DATE"); break;
        case 35: type = QStringLiteral("TIMESTAMP"); break;
        // Uses the character length (column 3), not a byte length, and appends the character set
        // name (column 4), so a 20-character column reads "VARCHAR(20)" followed by its set's
        // name.
        case 37: type = QStringLiteral("VARCHAR(%1) %2").arg(s.value(3).toInt()).arg(s.value(4).toString()); break;
        case 261:
            // Only sub-type 1 is labelled TEXT with its character set; every other sub-type is
            // plain BLOB.
            type = s.value(2).toInt() == 1 ? QStringLiteral("TEXT %1").arg(s.value(4).toString()) : QStringLiteral("BLOB");
            break;
        default: type = QStringLiteral("type%1").arg(s.value(1).toInt());
        }
        // A row for a required integer ID becomes "ID INTEGER NOT NULL"; only a null flag of
        // exactly 1 adds the suffix.
        QString column = s.value(0).toString() + QLatin1Char(' ') + type;
        if (s.value(5).toInt() == 1)
            column += QStringLiteral(" NOT NULL");
        result.append(column);
    });
    return result;
}

// "NAME [UNIQUE ](SEG, SEG)" or "NAME [UNIQUE ]COMPUTED expression", sorted.
inline QStringList indexes(fb::Connection &c, const QString &table)
{
    QStringList result;
    forEachRow(c, QStringLiteral(
        "SELECT TRIM(I.RDB$INDEX_NAME), I.RDB$UNIQUE_FLAG, I.RDB$EXPRESSION_SOURCE, "
        "(SELECT LIST(TRIM(SG.RDB$FIELD_NAME), ', ') FROM (SELECT RDB$FIELD_NAME FROM RDB$INDEX_SEGMENTS "
        "WHERE RDB$INDEX_NAME = I.RDB$INDEX_NAME ORDER BY RDB$FIELD_POSITION) SG) "
        "FROM RDB$INDICES I WHERE I.RDB$RELATION_NAME = :T ORDER BY 1"),
               {{QStringLiteral("T"), table}}, [&](fb::Statement &s) {
        // " UNIQUE" is added only when the unique flag is 1.
        QString index = s.value(0).toString() + (s.value(1).toInt() == 1 ? QStringLiteral(" UNIQUE") : QString());
        if (!s.value(2).isNull()) {
            QString expression = s.value(2).toString();
            // Quotes and every space are stripped so the text compares regardless of quoting and
            // spacing: ( UPPER("NAME") ) becomes (UPPER(NAME)); spaces inside string literals are
            // stripped too.
            expression.remove(QLatin1Char('"')).remove(QLatin1Char(' '));
            index += QStringLiteral(" COMPUTED ") + expression;
        } else {
            // Plain indexes list their segment names in position order, joined by ", ", giving for
            // example "T_PK (ID)".
            index += QStringLiteral(" (") + s.value(3).toString() + QLatin1Char(')');
        }
        result.append(index);
    });
    return result;
}

// Runs a parameterless query and keeps the first column of each row, trimmed on the client so
// callers may select untrimmed fixed-width CHAR names.
inline QStringList names(fb::Connection &c, const QString &sql)
{
    QStringList result;
    forEachRow(c, sql, {}, [&](fb::Statement &s) { result.append(s.value(0).toString().trimmed()); });
    return result;
}

// Non-system relations without view BLR, i.e. tables but not views, sorted by name.
inline QStringList userTables(fb::Connection &c)
{
    return names(c, QStringLiteral("SELECT RDB$RELATION_NAME FROM RDB$RELATIONS WHERE RDB$SYSTEM_FLAG = 0 "
                                   "AND RDB$VIEW_BLR IS NULL ORDER BY 1"));
}

// "NAME on TABLE: source" of every user trigger, sorted.
inline QStringList triggers(fb::Connection &c)
{
    // Besides name and table, each line carries type, position and inactive flag, so a trigger
    // that only changes firing order or activity still shows a difference.
    return names(c, QStringLiteral("SELECT TRIM(RDB$TRIGGER_NAME) || ' on ' || TRIM(RDB$RELATION_NAME) || ' type ' || "
                                   "RDB$TRIGGER_TYPE || ' position ' || RDB$TRIGGER_SEQUENCE || ' inactive ' || "
                                   "RDB$TRIGGER_INACTIVE || ': ' || RDB$TRIGGER_SOURCE FROM RDB$TRIGGERS "
                                   "WHERE RDB$SYSTEM_FLAG = 0 ORDER BY RDB$TRIGGER_NAME"));
}

inline QStringList generators(fb::Connection &c)
{
    // Non-system generators by name; their current values are not read.
    return names(c, QStringLiteral("SELECT RDB$GENERATOR_NAME FROM RDB$GENERATORS WHERE RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
}

// Everything at once, for "nothing changed" comparisons.
inline QStringList everything(fb::Connection &c)
{
    // Table names come first, then each table's columns and indexes in table order, then triggers
    // and generators; each helper call runs in its own transaction.
    QStringList all = userTables(c);
    for (const QString &table : userTables(c)) {
        all += columns(c, table);
        all += indexes(c, table);
    }
    all += triggers(c);
    all += generators(c);
    return all;
}

} // namespace inspection
