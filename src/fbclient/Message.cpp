/*
 * Converts between QVariant values and the raw message buffers the Firebird API reads and writes.
 * MessageLayout copies each column's type, scale, length, character set and buffer offsets out of
 * IMessageMetadata once. decodeValue and encodeValue then use those offsets to read or write one
 * column in a buffer that is the layout's length in size. Each column's null state lives in a
 * separate 16-bit flag at nullOffset. Blob columns carry only their 8-byte ID here; reading or
 * writing blob contents is left to callers that hold a transaction.
 */
#include "Message.h"

#include "ClientLibrary.h"
#include "Error.h"
#include "Status.h"

#include <firebird/Interface.h>

#include <cmath>
#include <cstring>

namespace fb {

namespace {

// The Julian day number of ISC day 0, so a QDate on Julian day 2400003 becomes ISC day 2, and ISC
// day 2 converts back to Julian day 2400003.
constexpr qint64 JulianDayOfIscZero = 2400001; // 17 November 1858

// Builds the Error thrown for a value that cannot be turned into the column's type; a column
// without an alias is named "?" in the text.
Error conversionError(const MessageColumn &c, const QString &detail)
{
    // Worded like the server's own conversion errors, with the same codes.
    const std::string text = "conversion error: " + detail.toStdString() + " for parameter or column "
        + (c.name.isEmpty() ? std::string("?") : c.name.toStdString());
    return Error({335544334 /* isc_convert_error */}, -413, "22018", text);
}

// Thrown when encoded text has more bytes than the column holds; the column's alias is appended to
// the message.
Error truncationError(const MessageColumn &c)
{
    return Error({335544321 /* isc_arith_except */, 335544914 /* isc_string_truncation */}, -802, "22001",
                 "arithmetic exception, numeric overflow, or string truncation\nstring right truncation ("
                     + c.name.toStdString() + ")");
}

// Turns a decimal into the integer stored for a scaled column. A scale of -2 multiplies by 100, so
// 3.14159 gives llround(314.159) = 314.
qint64 scaled(double value, int scale)
{
    return std::llround(value * std::pow(10.0, -scale));
}

} // namespace

MessageLayout::MessageLayout(const ClientLibrary &library, Firebird::IMessageMetadata *metadata)
{
    Status status(library);
    const unsigned count = metadata->getCount(&status);
    m_columns.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
        MessageColumn c;
        c.name = QString::fromUtf8(metadata->getAlias(&status, i));
        c.field = QString::fromUtf8(metadata->getField(&status, i));
        c.relation = QString::fromUtf8(metadata->getRelation(&status, i));
        // Clears the low bit that marks a nullable column, so 449 and 448 both become Varying and
        // every switch compares against a single code.
        c.type = metadata->getType(&status, i) & ~1u;
        c.subType = metadata->getSubType(&status, i);
        c.scale = metadata->getScale(&status, i);
        // The length counts bytes, not characters; encodeValue compares encoded byte counts
        // against it.
        c.length = metadata->getLength(&status, i);
        c.charSet = metadata->getCharSet(&status, i);
        c.offset = metadata->getOffset(&status, i);
        c.nullOffset = metadata->getNullOffset(&status, i);
        c.nullable = metadata->isNullable(&status, i);
        m_columns.push_back(std::move(c));
    }
    // The total buffer size; Statement allocates its input and output buffers with exactly this
    // many bytes.
    m_length = metadata->getMessageLength(&status);
}

// Compares aliases case-insensitively and returns the first match, so a duplicated alias resolves
// to the leftmost column; returns -1 when nothing matches.
int MessageLayout::indexOf(const QString &name) const
{
    for (size_t i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

int32_t toIscDate(const QDate &date)
{
    // Shifts the Julian day so that Julian day 2400002 becomes ISC day 1.
    return static_cast<int32_t>(date.toJulianDay() - JulianDayOfIscZero);
}

QDate fromIscDate(int32_t day)
{
    return QDate::fromJulianDay(day + JulianDayOfIscZero);
}

uint32_t toIscTime(const QTime &time)
{
    // Qt gives milliseconds and Firebird counts tenths of a millisecond, so 1.5 seconds past
    // midnight becomes 1500 × 10 = 15000.
    return static_cast<uint32_t>(time.msecsSinceStartOfDay()) * 10u;
}

QTime fromIscTime(uint32_t fractions)
{
    // Integer division drops the sub-millisecond digit, so 15007 becomes 1500 ms.
    return QTime::fromMSecsSinceStartOfDay(static_cast<int>(fractions / 10u));
}

QDateTime fromIscTimestamp(int32_t day, uint32_t fractions)
{
    return QDateTime(fromIscDate(day), fromIscTime(fractions), Qt::UTC);
}

QByteArray textBytes(const MessageColumn &c, const unsigned char *buffer)
{
    const char *p = reinterpret_cast<const char *>(buffer + c.offset);
    // A VARCHAR starts with a 16-bit byte count, and only that many bytes after it are data.
    if (c.type == sqltype::Varying) {
        const uint16_t size = *reinterpret_cast<const uint16_t *>(p);
        return QByteArray(p + 2, size);
    }
    qsizetype size = c.length;
    // CHAR values arrive blank-padded to full length, so a CHAR(5) holding "ab" yields "ab".
    // OCTETS data keeps its trailing bytes unchanged.
    if (c.charSet != charset::Octets)
        while (size > 0 && p[size - 1] == ' ')
            --size;
    return QByteArray(p, size);
}

QString decodeText(const MessageColumn &c, const char *data, qsizetype size)
{
    // OCTETS bytes map one-to-one to Latin-1 characters, so no byte is lost; every other character
    // set is decoded as UTF-8.
    if (c.charSet == charset::Octets)
        return QString::fromLatin1(data, size);
    return QString::fromUtf8(data, size);
}

QVariant decodeValue(const MessageColumn &c, const unsigned char *buffer)
{
    // A nonzero null flag means NULL, which is returned as an invalid QVariant before the data
    // bytes are read.
    if (isNull(c, buffer))
        return QVariant();
    const unsigned char *p = buffer + c.offset;
    // Scaled integers become doubles, so a stored 12345 with scale -2 reads as 123.45.
    auto scaledValue = [&c](qint64 v) -> QVariant {
        if (c.scale == 0)
            return v;
        return static_cast<double>(v) * std::pow(10.0, c.scale);
    };
    switch (c.type) {
    case sqltype::Short:
        // SMALLINT and INTEGER without a scale come back as int. BIGINT always goes through
        // scaledValue, so it comes back as qint64 or as a double.
        return c.scale ? scaledValue(*reinterpret_cast<const int16_t *>(p))
                       : QVariant(int(*reinterpret_cast<const int16_t *>(p)));
    case sqltype::Long:
        return c.scale ? scaledValue(*reinterpret_cast<const int32_t *>(p))
                       : QVariant(int(*reinterpret_cast<const int32_t *>(p)));
    case sqltype::Int64:
        return scaledValue(*reinterpret_cast<const int64_t *>(p));
    case sqltype::Float:
        return double(*reinterpret_cast<const float *>(p));
    case sqltype::Double:
        return *reinterpret_cast<const double *>(p);
    case sqltype::Boolean:
        // Any nonzero byte reads as true.
        return bool(*p);
    case sqltype::Date:
        return fromIscDate(*reinterpret_cast<const int32_t *>(p));
    case sqltype::Time:
        return fromIscTime(*reinterpret_cast<const uint32_t *>(p));
    case sqltype::Timestamp:
        // A timestamp is a 32-bit day number followed at p+4 by the 32-bit time fraction.
        return fromIscTimestamp(*reinterpret_cast<const int32_t *>(p), *reinterpret_cast<const uint32_t *>(p + 4));
    case sqltype::Text:
    case sqltype::Varying: {
        const QByteArray bytes = textBytes(c, buffer);
        // OCTETS text stays a QByteArray, so binary data is not reinterpreted as characters.
        if (c.charSet == charset::Octets)
            return bytes;
        return decodeText(c, bytes.constData(), bytes.size());
    }
    case sqltype::Blob:
        // Only the 8-byte blob ID is returned; Statement::value reads the contents through a
        // transaction.
        return QByteArray(reinterpret_cast<const char *>(p), 8);
    default:
        // Types not handled here read as null rather than throwing.
        return QVariant();
    }
}

void encodeValue(const MessageColumn &c, const QVariant &value, unsigned char *buffer)
{
    auto *nullFlag = reinterpret_cast<int16_t *>(buffer + c.nullOffset);
    // Writing -1 to the flag marks NULL; the data area is left untouched.
    if (value.isNull() || !value.isValid()) {
        *nullFlag = -1;
        return;
    }
    *nullFlag = 0;
    unsigned char *p = buffer + c.offset;

    // Produces the integer to store. For a scaled column the value is read as a double and scaled,
    // so 1.5 at scale -2 stores 150. Otherwise doubles are rounded to the nearest integer, bools
    // become 0 or 1, and anything else must parse as a whole number.
    auto integer = [&]() -> qint64 {
        if (c.scale != 0) {
            bool ok = false;
            const double d = value.toDouble(&ok);
            if (!ok)
                throw conversionError(c, QStringLiteral("string \"%1\"").arg(value.toString()));
            return scaled(d, c.scale);
        }
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            return static_cast<qint64>(std::llround(d));
        }
        if (value.typeId() == QMetaType::Bool)
            return value.toBool() ? 1 : 0;
        bool ok = false;
        const qint64 v = value.toString().trimmed().isEmpty() ? 0 : value.toLongLong(&ok);
        if (!ok)
            throw conversionError(c, QStringLiteral("string \"%1\"").arg(value.toString()));
        return v;
    };
    // Rejects values outside the column's integer width before the narrowing cast can wrap them,
    // so 40000 sent to a SMALLINT throws instead of storing a negative number.
    auto checkRange = [&](qint64 v, qint64 lo, qint64 hi) {
        if (v < lo || v > hi)
            throw Error({335544321 /* isc_arith_except */, 335544779 /* isc_numeric_out_of_range */}, -802,
                        "22003", "arithmetic exception, numeric overflow, or string truncation\nnumeric value is out of range");
    };

    switch (c.type) {
    case sqltype::Short: {
        const qint64 v = integer();
        checkRange(v, INT16_MIN, INT16_MAX);
        *reinterpret_cast<int16_t *>(p) = static_cast<int16_t>(v);
        break;
    }
    case sqltype::Long: {
        const qint64 v = integer();
        checkRange(v, INT32_MIN, INT32_MAX);
        *reinterpret_cast<int32_t *>(p) = static_cast<int32_t>(v);
        break;
    }
    // BIGINT needs no range check, because integer() already yields a 64-bit value.
    case sqltype::Int64:
        *reinterpret_cast<int64_t *>(p) = integer();
        break;
    case sqltype::Float:
    case sqltype::Double: {
        bool ok = false;
        const double d = value.toDouble(&ok);
        if (!ok)
            throw conversionError(c, QStringLiteral("string \"%1\"").arg(value.toString()));
        // FLOAT narrows the double, which can lose precision.
        if (c.type == sqltype::Float)
            *reinterpret_cast<float *>(p) = static_cast<float>(d);
        else
            *reinterpret_cast<double *>(p) = d;
        break;
    }
    // There is no conversion check here: anything that QVariant::toBool treats as false stores 0.
    case sqltype::Boolean:
        *p = value.toBool() ? 1 : 0;
        break;
    case sqltype::Date: {
        // A QDateTime contributes only its date. If the variant gives no valid date, the value is
        // parsed as an ISO-format string before the conversion fails.
        QDate date = value.typeId() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate();
        if (!date.isValid())
            date = QDate::fromString(value.toString(), Qt::ISODate);
        if (!date.isValid())
            throw conversionError(c, QStringLiteral("date \"%1\"").arg(value.toString()));
        *reinterpret_cast<int32_t *>(p) = toIscDate(date);
        break;
    }
    case sqltype::Time: {
        // No string parse is tried beyond what QVariant::toTime does; a value without a valid time
        // throws.
        QTime time = value.typeId() == QMetaType::QDateTime ? value.toDateTime().time() : value.toTime();
        if (!time.isValid())
            throw conversionError(c, QStringLiteral("time \"%1\"").arg(value.toString()));
        *reinterpret_cast<uint32_t *>(p) = toIscTime(time);
        break;
    }
    case sqltype::Timestamp: {
        // A bare QDate becomes midnight UTC, matching how fromIscTimestamp returns UTC values. The
        // stored day and time are the QDateTime's own fields, with no zone conversion.
        QDateTime stamp = value.typeId() == QMetaType::QDate ? QDateTime(value.toDate(), QTime(0, 0), Qt::UTC)
                                                             : value.toDateTime();
        if (!stamp.isValid())
            stamp = QDateTime::fromString(value.toString(), Qt::ISODate);
        if (!stamp.isValid())
            throw conversionError(c, QStringLiteral("timestamp \"%1\"").arg(value.toString()));
        *reinterpret_cast<int32_t *>(p) = toIscDate(stamp.date());
        *reinterpret_cast<uint32_t *>(p + 4) = toIscTime(stamp.time());
        break;
    }
    case sqltype::Text:
    case sqltype::Varying: {
        QByteArray bytes;
        // Byte arrays are stored as given and doubles are written with 17 significant digits.
        // OCTETS columns get Latin-1 text and all other columns get UTF-8.
        if (value.typeId() == QMetaType::QByteArray)
            bytes = value.toByteArray();
        else if (value.typeId() == QMetaType::Double)
            bytes = QByteArray::number(value.toDouble(), 'g', 17);
        else if (c.charSet == charset::Octets)
            bytes = value.toString().toLatin1();
        else
            bytes = value.toString().toUtf8();
        // The limit is in bytes, so a UTF-8 string with multibyte characters can fail even when
        // its character count fits.
        if (static_cast<unsigned>(bytes.size()) > c.length)
            throw truncationError(c);
        if (c.type == sqltype::Varying) {
            *reinterpret_cast<uint16_t *>(p) = static_cast<uint16_t>(bytes.size());
            std::memcpy(p + 2, bytes.constData(), static_cast<size_t>(bytes.size()));
        } else {
            // CHAR is blank-filled to its full length before copying, which produces the padding
            // that textBytes strips when reading.
            std::memset(p, ' ', c.length);
            std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        break;
    }
    // A column typed NULL has no data to write; only the null flag, already cleared above, is set.
    case sqltype::Null:
        break;
    default:
        // Any other type, including a blob column passed here, throws a conversion error.
        throw conversionError(c, QStringLiteral("unsupported type %1").arg(c.type));
    }
}

} // namespace fb
