#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <vector>

namespace Firebird {
class IMessageMetadata;
}

namespace fb {

class ClientLibrary;

// The server's SQL type codes (the nullable bit cleared).
namespace sqltype {
constexpr unsigned Varying = 448;
constexpr unsigned Text = 452;
constexpr unsigned Double = 480;
constexpr unsigned Float = 482;
constexpr unsigned Long = 496;
constexpr unsigned Short = 500;
constexpr unsigned Timestamp = 510;
constexpr unsigned Blob = 520;
constexpr unsigned Time = 560;
constexpr unsigned Date = 570;
constexpr unsigned Int64 = 580;
constexpr unsigned Boolean = 32764;
constexpr unsigned Null = 32766;
} // namespace sqltype

namespace charset {
constexpr unsigned None = 0;
constexpr unsigned Octets = 1;
constexpr unsigned UnicodeFss = 3;
constexpr unsigned Utf8 = 4;
} // namespace charset

// One column of an input or output message, as the server described it.
struct MessageColumn
{
    QString name;     // the alias, as a result set shows it
    QString field;    // the column of the base table, if any
    QString relation; // the base table, if any
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned charSet = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
    bool nullable = true;

    bool isBlob() const { return type == sqltype::Blob; }
    bool isTextBlob() const { return type == sqltype::Blob && subType == 1; }
};

// The layout of a message buffer (its columns and total length), read once
// from the server's metadata.
class MessageLayout
{
public:
    MessageLayout() = default;
    MessageLayout(const ClientLibrary &library, Firebird::IMessageMetadata *metadata);

    const std::vector<MessageColumn> &columns() const { return m_columns; }
    int count() const { return static_cast<int>(m_columns.size()); }
    const MessageColumn &column(int i) const { return m_columns[static_cast<size_t>(i)]; }
    unsigned length() const { return m_length; }
    int indexOf(const QString &name) const;

private:
    std::vector<MessageColumn> m_columns;
    unsigned m_length = 0;
};

// Firebird's day numbers count from 17 November 1858; its times are in
// ten-thousandths of a second since midnight.
int32_t toIscDate(const QDate &date);
QDate fromIscDate(int32_t day);
uint32_t toIscTime(const QTime &time);
QTime fromIscTime(uint32_t fractions);
// Timestamps are wall-clock values without a zone; they come back as UTC
// QDateTimes so that no daylight-saving rule can shift them.
QDateTime fromIscTimestamp(int32_t day, uint32_t fractions);

inline bool isNull(const MessageColumn &c, const unsigned char *buffer)
{
    return *reinterpret_cast<const int16_t *>(buffer + c.nullOffset) != 0;
}

// Reads a text column's bytes (without the VARCHAR length word; a CHAR loses
// its padding blanks).
QByteArray textBytes(const MessageColumn &c, const unsigned char *buffer);
QString decodeText(const MessageColumn &c, const char *data, qsizetype size);

// The value of a column other than a blob; a blob column gives its blob ID
// as an 8-byte QByteArray.
QVariant decodeValue(const MessageColumn &c, const unsigned char *buffer);

// Writes `value` into the column's place in `buffer`, converting it to the
// column's type; a null QVariant writes NULL. Blob columns are written by
// the caller (they need a transaction). Throws fb::Error when the value
// does not fit or does not convert.
void encodeValue(const MessageColumn &c, const QVariant &value, unsigned char *buffer);

} // namespace fb
