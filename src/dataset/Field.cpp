/*
 * Gives one column's view of a Query. Reads go through the query's currentValue for this field's
 * index. Writes go through setCurrentValue after convert has turned the input into the field's
 * type. The typed getters map NULL to 0, 0.0 or false, and throw dataset::Error on values that do
 * not convert; displayText gives the program's shown form of any value.
 */
#include "Field.h"

#include "Query.h"

#include <cmath>

namespace dataset {

Field::Field(Query &query, int index, const QString &name, const QString &origin, const QString &relation,
             FieldType type, int size, bool required)
    : m_query(&query)
    , m_index(index)
    , m_name(name)
    , m_origin(origin)
    , m_relation(relation)
    , m_type(type)
    , m_size(size)
    , m_required(required)
{
}

bool Field::isNull() const
{
    return value().isNull();
}

QVariant Field::value() const
{
    return m_query->currentValue(m_index);
}

QString Field::asString() const
{
    return displayText(value());
}

int Field::asInteger() const
{
    // Takes the 64-bit value and narrows it with a plain cast.
    return static_cast<int>(asLargeInt());
}

qint64 Field::asLargeInt() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0;
    // Doubles are truncated toward zero here, so 2.9 gives 2 and -2.9 gives -2, whereas convert
    // rounds.
    if (v.typeId() == QMetaType::Double)
        return static_cast<qint64>(v.toDouble());
    bool ok = false;
    const qint64 result = v.toLongLong(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid integer value for field '%2'").arg(v.toString(), m_name).toStdString());
    return result;
}

double Field::asFloat() const
{
    const QVariant v = value();
    if (v.isNull())
        return 0.0;
    bool ok = false;
    const double result = v.toDouble(&ok);
    if (!ok)
        throw Error(QStringLiteral("'%1' is not a valid floating point value for field '%2'").arg(v.toString(), m_name).toStdString());
    return result;
}

bool Field::asBoolean() const
{
    const QVariant v = value();
    return !v.isNull() && v.toBool();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    // A timestamp value gives just its date part.
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    return v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    // A plain date becomes midnight UTC of that day.
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0), Qt::UTC);
    return v.toDateTime();
}

void Field::setValue(const QVariant &value)
{
    m_query->setCurrentValue(m_index, convert(value));
}

void Field::setAsString(const QString &text)
{
    setValue(text);
}

QVariant Field::convert(const QVariant &value) const
{
    // Null and invalid input both store NULL.
    if (value.isNull() || !value.isValid())
        return QVariant();
    const bool isText = value.typeId() == QMetaType::QString;
    // Whitespace-only text clears any field that is not text: "  " in an Integer field gives NULL
    // rather than an error.
    if (isText && value.toString().trimmed().isEmpty() && m_type != FieldType::Text && m_type != FieldType::TextBlob)
        return QVariant();
    auto fail = [&](const char *kind) -> Error {
        return Error(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                         .arg(value.toString(), QLatin1String(kind), m_name)
                         .toStdString());
    };
    switch (m_type) {
    case FieldType::Integer: {
        // true and false become 1 and 0. Doubles are rounded half away from zero by llround, so
        // 2.5 gives 3 and -2.5 gives -3.
        if (value.typeId() == QMetaType::Bool)
            return qint64(value.toBool() ? 1 : 0);
        if (value.typeId() == QMetaType::Double)
            return qint64(std::llround(value.toDouble()));
        bool ok = false;
        // Text is trimmed first: " 42 " gives 42, while "4.2" fails and throws.
        const qint64 v = isText ? value.toString().trimmed().toLongLong(&ok) : value.toLongLong(&ok);
        if (!ok)
            throw fail("integer");
        return v;
    }
    case FieldType::Float: {
        bool ok = false;
        const double v = isText ? value.toString().trimmed().toDouble(&ok) : value.toDouble(&ok);
        if (!ok)
            throw fail("floating point");
        return v;
    }
    case FieldType::Boolean:
        return value.toBool();
    case FieldType::Date: {
        QDate d = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        // For text, the conversion above is replaced: day/month/year text is tried first, then ISO
        // 8601 text.
        if (isText) {
            d = QDate::fromString(value.toString().trimmed(), QStringLiteral("dd/MM/yyyy"));
            if (!d.isValid())
                d = QDate::fromString(value.toString().trimmed(), Qt::ISODate);
        }
        if (!d.isValid())
            throw fail("date");
        return d;
    }
    case FieldType::Time: {
        // Time text is read only in ISO form, such as hh:mm:ss.
        const QTime t = isText ? QTime::fromString(value.toString().trimmed(), Qt::ISODate) : value.toTime();
        if (!t.isValid())
            throw fail("time");
        return t;
    }
    case FieldType::Timestamp: {
        QDateTime t;
        if (value.typeId() == QMetaType::QDate)
            t = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        else if (isText)
            t = QDateTime::fromString(value.toString().trimmed(), Qt::ISODate);
        else
            t = value.toDateTime();
        if (!t.isValid())
            throw fail("date and time");
        return t;
    }
    case FieldType::Text:
    case FieldType::TextBlob:
        // Doubles get up to 15 significant digits, the same form displayText uses, so 0.1 gives
        // "0.1" rather than a long binary expansion.
        if (value.typeId() == QMetaType::Double)
            return QString::number(value.toDouble(), 'g', 15);
        return value.toString();
    case FieldType::BinaryBlob:
        return value.toByteArray();
    case FieldType::Other:
        // Values of Other fields pass through unconverted.
        return value;
    }
    return value;
}

QString displayText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime t = value.toDateTime();
        // A timestamp at exactly midnight is shown as a plain date.
        if (t.time() == QTime(0, 0))
            return t.date().toString(QStringLiteral("dd/MM/yyyy"));
        return t.toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
    }
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return value.toString();
    }
}

} // namespace dataset
