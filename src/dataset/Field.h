#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

namespace dataset {

class Query;

enum class FieldType { Integer, Float, Text, Date, Time, Timestamp, Boolean, TextBlob, BinaryBlob, Other };

// One column of an open query, giving the value of the query's current
// record (the record being edited, while editing).
class Field
{
public:
    Field(Query &query, int index, const QString &name, const QString &origin, const QString &relation,
          FieldType type, int size, bool required);

    Query &query() const { return *m_query; }
    int index() const { return m_index; }
    const QString &name() const { return m_name; }
    const QString &origin() const { return m_origin; }     // the column of the base table
    const QString &relation() const { return m_relation; } // the base table, empty for expressions
    FieldType type() const { return m_type; }
    int size() const { return m_size; } // characters of a text column
    bool isRequired() const { return m_required; }
    bool isBlob() const { return m_type == FieldType::TextBlob || m_type == FieldType::BinaryBlob; }
    // Written back by posts: it belongs to the query's update table.
    bool isUpdatable() const { return m_updatable; }
    // Read only when a record needs it, not with the list.
    bool isDeferred() const { return m_deferred; }

    bool isNull() const;
    QVariant value() const;
    QString asString() const;
    int asInteger() const;
    qint64 asLargeInt() const;
    double asFloat() const;
    bool asBoolean() const;
    QDate asDate() const;
    QDateTime asDateTime() const;

    // Setting a value needs the query in edit or insert mode.
    void setValue(const QVariant &value);
    void setAsString(const QString &text);
    void setAsInteger(qint64 value) { setValue(value); }
    void setAsFloat(double value) { setValue(value); }
    void setAsDate(const QDate &value) { setValue(value); }
    void clear() { setValue(QVariant()); }

    // Converts a value to this field's type; throws dataset::Error when it
    // does not convert. An empty text gives NULL for non-text fields.
    QVariant convert(const QVariant &value) const;

private:
    friend class Query;
    Query *m_query;
    int m_index;
    QString m_name;
    QString m_origin;
    QString m_relation;
    FieldType m_type;
    int m_size;
    bool m_required;
    bool m_updatable = false;
    bool m_deferred = false;
};

// Text of a value as the program shows it (dates as dd/MM/yyyy).
QString displayText(const QVariant &value);

} // namespace dataset
