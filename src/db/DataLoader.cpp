#include "DataLoader.h"

#include "Metadata.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <functional>
#include <map>

namespace dataload {

namespace {

const QString IdColumn = QStringLiteral("ID");
const QString ColorColumn = QStringLiteral("COLOR");
const QString CommentKey = QStringLiteral("comment");
const QString ColumnsKey = QStringLiteral("columns");

[[noreturn]] void fail(const QStringList &problems)
{
    throw DataFileError(problems.join(QLatin1Char('\n')).toStdString());
}

QString quoted(const QString &name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

QString sectionLabel(int index, const QString &table)
{
    return table.isEmpty() ? QStringLiteral("section %1").arg(index + 1)
                           : QStringLiteral("section %1 (%2)").arg(index + 1).arg(table);
}

// "row 3 "NHS"": the name makes a row easy to find in a long section.
QString rowLabel(int index, const QJsonObject &row)
{
    QString label = QStringLiteral("row %1").arg(index + 1);
    for (const QString &key : {QStringLiteral("NAME"), QStringLiteral("ITEM")})
        if (row.value(key).isString())
            return label + QLatin1Char(' ') + quoted(row.value(key).toString());
    return label;
}

// 1-based line and column of a byte offset, for JSON syntax errors.
QString position(const QByteArray &json, int offset)
{
    const QByteArray before = json.left(offset);
    const int line = static_cast<int>(before.count('\n')) + 1;
    const int column = offset - static_cast<int>(before.lastIndexOf('\n'));
    return QStringLiteral("line %1, column %2").arg(line).arg(column);
}

// "#RRGGBB" as the database keeps colours: 0x00BBGGRR.
bool parseColour(const QString &text, qint64 &value)
{
    static const QRegularExpression pattern(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    if (!pattern.match(text).hasMatch())
        return false;
    const uint rgb = text.mid(1).toUInt(nullptr, 16);
    value = static_cast<qint64>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF));
    return true;
}

// The tables and columns of the database, read once.
struct Catalogue
{
    std::map<QString, QStringList> columns; // table -> columns in creation order
    QSet<QString> generators;

    bool hasTable(const QString &table) const { return columns.count(table) != 0; }
    bool hasColumn(const QString &table, const QString &column) const
    {
        const auto found = columns.find(table);
        return found != columns.end() && found->second.contains(column);
    }
    // IDs of new rows come from the generator of the table's own name.
    bool takesGeneratedId(const QString &table) const
    {
        return hasColumn(table, IdColumn) && generators.contains(table);
    }
    // The column a reference by a plain name looks in.
    QString nameColumn(const QString &table) const
    {
        for (const QString &column : {QStringLiteral("NAME"), QStringLiteral("ITEM")})
            if (hasColumn(table, column))
                return column;
        return {};
    }
    QString tableList() const
    {
        QStringList names;
        for (const auto &[table, unused] : columns)
            names.append(table);
        return names.join(QStringLiteral(", "));
    }
};

void readRows(fb::Connection &connection, fb::Transaction &transaction, const QString &sql,
              const std::function<void(fb::Statement &)> &row)
{
    fb::Statement statement(connection, sql);
    statement.open(transaction);
    try {
        while (statement.fetch())
            row(statement);
    } catch (...) {
        statement.close();
        throw;
    }
    statement.close();
}

Catalogue readCatalogue(fb::Connection &connection, fb::Transaction &transaction)
{
    Catalogue catalogue;
    readRows(connection, transaction,
             QStringLiteral("SELECT TRIM(F.RDB$RELATION_NAME), TRIM(F.RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS F "
                            "JOIN RDB$RELATIONS R ON R.RDB$RELATION_NAME = F.RDB$RELATION_NAME "
                            "WHERE COALESCE(R.RDB$SYSTEM_FLAG, 0) = 0 AND R.RDB$VIEW_BLR IS NULL "
                            "ORDER BY F.RDB$RELATION_NAME, F.RDB$FIELD_POSITION"),
             [&](fb::Statement &s) { catalogue.columns[s.value(0).toString()].append(s.value(1).toString()); });
    readRows(connection, transaction,
             QStringLiteral("SELECT TRIM(RDB$GENERATOR_NAME) FROM RDB$GENERATORS WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0"),
             [&](fb::Statement &s) { catalogue.generators.insert(s.value(0).toString()); });
    return catalogue;
}

// Checks every name and value of the file against the catalogue and
// collects what is wrong; each unknown name is reported once.
class Checker
{
public:
    explicit Checker(const Catalogue &catalogue)
        : m_catalogue(catalogue)
    {
    }

    void section(int index, const Section &s)
    {
        const QString where = sectionLabel(index, s.table);
        if (!m_catalogue.hasTable(s.table)) {
            m_problems.append(QStringLiteral("%1: unknown table %2 (the database's tables: %3)")
                                  .arg(sectionLabel(index, QString()), quoted(s.table), m_catalogue.tableList()));
            return;
        }
        columns(s.table, s.defaults, where + QStringLiteral(", defaults"));
        for (int i = 0; i < s.rows.size(); ++i) {
            const QJsonObject row = s.rows.at(i).toObject();
            columns(s.table, row, where + QStringLiteral(", ") + rowLabel(i, row));
        }
    }

    const QStringList &problems() const { return m_problems; }

private:
    void columns(const QString &table, const QJsonObject &values, const QString &where)
    {
        for (auto it = values.begin(); it != values.end(); ++it) {
            const QString column = it.key();
            if (!m_catalogue.hasColumn(table, column)) {
                unknownColumn(table, column, where);
                continue;
            }
            if (column == IdColumn && m_catalogue.takesGeneratedId(table)) {
                m_problems.append(QStringLiteral("%1: %2 comes from the generator %3; leave it out")
                                      .arg(where, quoted(IdColumn), table));
                continue;
            }
            value(column, it.value(), where);
        }
    }

    void unknownColumn(const QString &table, const QString &column, const QString &where)
    {
        if (m_reported.contains(table + QLatin1Char('.') + column))
            return;
        m_reported.insert(table + QLatin1Char('.') + column);
        m_problems.append(QStringLiteral("%1: unknown column %2 of table %3 (its columns: %4)")
                              .arg(where, quoted(column), table,
                                   m_catalogue.columns.at(table).join(QStringLiteral(", "))));
    }

    void value(const QString &column, const QJsonValue &v, const QString &where)
    {
        const QString at = where + QStringLiteral(", ") + quoted(column);
        if (v.isArray()) {
            m_problems.append(at + QStringLiteral(": a list is not a value"));
        } else if (v.isString() && column == ColorColumn && v.toString().startsWith(QLatin1Char('#'))) {
            qint64 unused = 0;
            if (!parseColour(v.toString(), unused))
                m_problems.append(QStringLiteral("%1: %2 is not a colour (#RRGGBB)").arg(at, quoted(v.toString())));
        } else if (v.isObject()) {
            reference(v.toObject(), at);
        }
    }

    void reference(const QJsonObject &ref, const QString &where)
    {
        if (ref.size() != 1) {
            m_problems.append(where + QStringLiteral(": a reference names one table, as {\"TABLE\": key}"));
            return;
        }
        const QString target = ref.begin().key();
        const QJsonValue key = ref.begin().value();
        if (!m_catalogue.hasTable(target)) {
            m_problems.append(QStringLiteral("%1: unknown table %2 (the database's tables: %3)")
                                  .arg(where, quoted(target), m_catalogue.tableList()));
            return;
        }
        if (!m_catalogue.hasColumn(target, IdColumn)) {
            m_problems.append(QStringLiteral("%1: table %2 has no ID to refer to").arg(where, target));
            return;
        }
        if (key.isString()) {
            if (m_catalogue.nameColumn(target).isEmpty())
                m_problems.append(QStringLiteral("%1: table %2 has no name column; give the key as an object of "
                                                 "column values")
                                      .arg(where, target));
        } else if (key.isObject() && !key.toObject().isEmpty()) {
            const QJsonObject columns = key.toObject();
            for (auto it = columns.begin(); it != columns.end(); ++it) {
                if (!m_catalogue.hasColumn(target, it.key()))
                    unknownColumn(target, it.key(), where);
                else
                    value(it.key(), it.value(), where);
            }
        } else {
            m_problems.append(where + QStringLiteral(": the key of a reference is a name or an object of column values"));
        }
    }

    const Catalogue &m_catalogue;
    QStringList m_problems;
    QSet<QString> m_reported;
};

class Loader
{
public:
    Loader(fb::Connection &connection, fb::Transaction &transaction, const Catalogue &catalogue)
        : m_connection(connection)
        , m_transaction(transaction)
        , m_catalogue(catalogue)
    {
    }

    qint64 count(const QString &table)
    {
        return m_connection.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QuoteIdentifier(table), {}, &m_transaction)
            .toLongLong();
    }

    void insert(const QString &table, const QJsonObject &defaults, const QJsonObject &row)
    {
        QJsonObject values = defaults;
        for (auto it = row.begin(); it != row.end(); ++it)
            values.insert(it.key(), it.value());

        QStringList columns;
        QStringList parameters;
        fb::ParamList params;
        auto add = [&](const QString &column, const QVariant &value) {
            const QString parameter = QStringLiteral("V%1").arg(params.size());
            columns.append(QuoteIdentifier(column));
            parameters.append(QLatin1Char(':') + parameter);
            params.emplace_back(parameter, value);
        };
        if (m_catalogue.takesGeneratedId(table)) {
            // Taken by the insert itself: one round trip a row, which counts in a
            // file of a few thousand fees.
            columns.append(QuoteIdentifier(IdColumn));
            parameters.append(QStringLiteral("GEN_ID(%1, 1)").arg(QuoteIdentifier(table)));
        }
        for (auto it = values.begin(); it != values.end(); ++it)
            add(it.key(), value(it.key(), it.value()));
        m_connection.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                 .arg(QuoteIdentifier(table), columns.join(QStringLiteral(", ")),
                                      parameters.join(QStringLiteral(", "))),
                             params, &m_transaction);
        forgetReferencesInto(table);
    }

private:
    QVariant value(const QString &column, const QJsonValue &v)
    {
        switch (v.type()) {
        case QJsonValue::Bool:
            return qint64(v.toBool() ? 1 : 0);
        case QJsonValue::Double: {
            // Whole numbers are kept exactly, also beyond a double's 53 bits.
            const double d = v.toDouble();
            if (std::trunc(d) == d && std::abs(d) < 9.2e18)
                return v.toInteger();
            return d;
        }
        case QJsonValue::String: {
            qint64 colour = 0;
            if (column == ColorColumn && parseColour(v.toString(), colour))
                return colour;
            return v.toString();
        }
        case QJsonValue::Object:
            return resolve(v.toObject());
        default:
            return {};
        }
    }

    // A row added to a table may make a reference into it match one row more,
    // so what was found there is looked up again.
    void forgetReferencesInto(const QString &table)
    {
        if (!m_resolvedTables.contains(table))
            return;
        m_resolvedTables.clear();
        for (auto it = m_resolved.begin(); it != m_resolved.end();) {
            if (it->tables.contains(table)) {
                it = m_resolved.erase(it);
            } else {
                m_resolvedTables.unite(it->tables);
                ++it;
            }
        }
    }

    // The tables a reference looks in, its nested references' included.
    static void referencedTables(const QJsonObject &ref, QSet<QString> &tables)
    {
        tables.insert(ref.begin().key());
        const QJsonObject columns = ref.begin().value().toObject();
        for (auto it = columns.begin(); it != columns.end(); ++it)
            if (it.value().isObject())
                referencedTables(it.value().toObject(), tables);
    }

    // The ID of the one row a reference names. The same reference comes
    // back on many rows (a fee's scheme, a product with fees on several
    // schemes), so what was found is kept until its tables change.
    qint64 resolve(const QJsonObject &ref)
    {
        const QString text = QString::fromUtf8(QJsonDocument(ref).toJson(QJsonDocument::Compact));
        if (const auto found = m_resolved.constFind(text); found != m_resolved.constEnd())
            return found->id;
        Resolved resolved;
        resolved.id = lookUp(ref, text);
        referencedTables(ref, resolved.tables);
        m_resolvedTables.unite(resolved.tables);
        m_resolved.insert(text, resolved);
        return resolved.id;
    }

    qint64 lookUp(const QJsonObject &ref, const QString &text)
    {
        const QString target = ref.begin().key();
        const QJsonValue key = ref.begin().value();
        QJsonObject columns;
        if (key.isString())
            columns.insert(m_catalogue.nameColumn(target), key);
        else
            columns = key.toObject();

        QStringList conditions;
        fb::ParamList params;
        for (auto it = columns.begin(); it != columns.end(); ++it) {
            const QVariant v = value(it.key(), it.value());
            if (v.isNull()) {
                conditions.append(QuoteIdentifier(it.key()) + QStringLiteral(" IS NULL"));
                continue;
            }
            const QString parameter = QStringLiteral("V%1").arg(params.size());
            conditions.append(QuoteIdentifier(it.key()) + QStringLiteral(" = :") + parameter);
            params.emplace_back(parameter, v);
        }
        fb::Statement &statement = m_connection.cachedStatement(
            QStringLiteral("SELECT COUNT(*), MIN(\"ID\") FROM %1 WHERE %2")
                .arg(QuoteIdentifier(target), conditions.join(QStringLiteral(" AND "))));
        statement.setParams(params);
        statement.open(m_transaction);
        qint64 found = 0;
        QVariant id;
        try {
            if (statement.fetch()) {
                found = statement.value(0).toLongLong();
                id = statement.value(1);
            }
        } catch (...) {
            statement.close();
            throw;
        }
        statement.close();
        if (found == 0)
            throw DataFileError(QStringLiteral("no row matches the reference %1").arg(text).toStdString());
        if (found > 1)
            throw DataFileError(
                QStringLiteral("the reference %1 matches %2 rows, not one").arg(text).arg(found).toStdString());
        return id.toLongLong();
    }

    fb::Connection &m_connection;
    fb::Transaction &m_transaction;
    const Catalogue &m_catalogue;

    struct Resolved
    {
        qint64 id = 0;
        QSet<QString> tables;
    };
    QHash<QString, Resolved> m_resolved; // by the reference's compact JSON
    QSet<QString> m_resolvedTables;      // every table of m_resolved
};

// The column names of a section's "columns", which name the values of its
// rows that are lists; empty when the section has none.
QStringList tableColumns(const QJsonObject &section, const QString &where, QStringList &problems)
{
    if (!section.contains(ColumnsKey))
        return {};
    QStringList columns;
    for (const QJsonValue &column : section.value(ColumnsKey).toArray()) {
        if (!column.isString() || column.toString().isEmpty()) {
            columns.clear();
            break;
        }
        if (columns.contains(column.toString()))
            problems.append(
                QStringLiteral("%1: column %2 named twice in \"columns\"").arg(where, quoted(column.toString())));
        columns.append(column.toString());
    }
    if (columns.isEmpty())
        problems.append(where + QStringLiteral(": \"columns\" must be a list of column names"));
    return columns;
}

} // namespace

DataFile parseDataFile(const QByteArray &json, const QString &origin)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError)
        fail({QStringLiteral("%1: not valid JSON at %2: %3").arg(origin, position(json, error.offset),
                                                                  error.errorString())});
    const QJsonObject top = document.object();
    if (!document.isObject() || !top.value(QStringLiteral("sections")).isArray())
        fail({QStringLiteral("%1: expected an object with a list \"sections\"").arg(origin)});

    QStringList problems;
    for (const QString &key : top.keys())
        if (key != QLatin1String("sections") && key != CommentKey)
            problems.append(QStringLiteral("%1: unknown key %2 (expected \"sections\")").arg(origin, quoted(key)));

    DataFile file;
    file.origin = origin;
    const QJsonArray sections = top.value(QStringLiteral("sections")).toArray();
    for (int i = 0; i < sections.size(); ++i) {
        const QJsonObject object = sections.at(i).toObject();
        Section section;
        section.table = object.value(QStringLiteral("table")).toString();
        const QString where = origin + QStringLiteral(": ") + sectionLabel(i, section.table);
        if (!sections.at(i).isObject()) {
            problems.append(where + QStringLiteral(": expected an object with \"table\" and \"rows\""));
            continue;
        }
        for (const QString &key : object.keys())
            if (key != QLatin1String("table") && key != QLatin1String("rows") && key != QLatin1String("defaults")
                && key != ColumnsKey && key != CommentKey)
                problems.append(
                    QStringLiteral("%1: unknown key %2 (expected \"table\", \"defaults\", \"columns\", \"rows\")")
                        .arg(where, quoted(key)));
        if (section.table.isEmpty())
            problems.append(where + QStringLiteral(": no \"table\""));
        if (object.contains(QStringLiteral("defaults")) && !object.value(QStringLiteral("defaults")).isObject())
            problems.append(where + QStringLiteral(": \"defaults\" must be an object of column values"));
        section.defaults = object.value(QStringLiteral("defaults")).toObject();
        if (!object.value(QStringLiteral("rows")).isArray())
            problems.append(where + QStringLiteral(": \"rows\" must be a list of objects"));
        const QStringList columns = tableColumns(object, where, problems);
        const QJsonArray rows = object.value(QStringLiteral("rows")).toArray();
        for (int r = 0; r < rows.size(); ++r) {
            const QJsonValue row = rows.at(r);
            const QString at = QStringLiteral("%1, row %2").arg(where).arg(r + 1);
            if (row.isObject()) {
                section.rows.append(row);
            } else if (!row.isArray()) {
                problems.append(at + QStringLiteral(": expected an object of column values or a list of values"));
            } else if (!object.contains(ColumnsKey)) {
                problems.append(at + QStringLiteral(": a list of values needs the section's \"columns\""));
            } else if (columns.isEmpty()) {
                continue; // "columns" itself is reported
            } else if (row.toArray().size() != columns.size()) {
                problems.append(QStringLiteral("%1: expected %2 values (%3), found %4")
                                    .arg(at)
                                    .arg(columns.size())
                                    .arg(columns.join(QStringLiteral(", ")))
                                    .arg(row.toArray().size()));
            } else {
                // Turned into the object it stands for, so that checking and
                // loading see one kind of row.
                QJsonObject values;
                for (int c = 0; c < columns.size(); ++c)
                    values.insert(columns.at(c), row.toArray().at(c));
                section.rows.append(values);
            }
        }
        file.sections.push_back(section);
    }
    if (!problems.isEmpty())
        fail(problems);
    return file;
}

DataFile readDataFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw DataFileError(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()).toStdString());
    return parseDataFile(file.readAll(), path);
}

std::vector<SectionResult> loadData(fb::Connection &connection, const DataFile &file, bool force)
{
    fb::Transaction transaction(connection);
    fb::TransactionGuard guard(transaction);
    const Catalogue catalogue = readCatalogue(connection, transaction);

    Checker checker(catalogue);
    for (size_t i = 0; i < file.sections.size(); ++i)
        checker.section(static_cast<int>(i), file.sections[i]);
    if (!checker.problems().isEmpty()) {
        QStringList problems;
        for (const QString &problem : checker.problems())
            problems.append(file.origin + QStringLiteral(": ") + problem);
        fail(problems);
    }

    Loader loader(connection, transaction, catalogue);
    // Whether a table had rows is decided once, before anything is added,
    // so that a table spread over two sections is treated alike in both.
    QHash<QString, qint64> before;
    for (const Section &section : file.sections)
        if (!before.contains(section.table))
            before.insert(section.table, loader.count(section.table));

    std::vector<SectionResult> results;
    for (size_t i = 0; i < file.sections.size(); ++i) {
        const Section &section = file.sections[i];
        SectionResult result;
        result.table = section.table;
        result.rowsBefore = before.value(section.table);
        result.skipped = result.rowsBefore > 0 && !force;
        if (!result.skipped) {
            for (int r = 0; r < section.rows.size(); ++r) {
                const QJsonObject row = section.rows.at(r).toObject();
                try {
                    loader.insert(section.table, section.defaults, row);
                } catch (const std::exception &e) {
                    throw DataFileError(QStringLiteral("%1: %2, %3: %4")
                                            .arg(file.origin, sectionLabel(static_cast<int>(i), section.table),
                                                 rowLabel(r, row), QString::fromUtf8(e.what()).trimmed())
                                            .toStdString());
                }
                ++result.added;
            }
        }
        results.push_back(result);
    }
    guard.commit();
    return results;
}

} // namespace dataload
