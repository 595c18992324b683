#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace dataset {

// How a column's value is kept in a stored row.
enum class SlotKind : uint8_t {
    Integer,   // int64
    Float,     // double
    Date,      // int32 day number (Firebird's)
    Time,      // uint32 ten-thousandths of a second
    Timestamp, // int32 day + uint32 time
    Boolean,   // int64 0 or 1
    Bytes,     // text or blob contents (offset and size into the row's tail)
    BlobId,    // an unread blob: its 8-byte ID
};

// Rows are packed into large blocks: a null bitmap, one 8-byte slot per
// column, then the bytes of the row's texts. A hundred thousand catalogue
// rows take a few tens of megabytes this way, and no row costs an
// allocation of its own.
class RowStore
{
public:
    explicit RowStore(std::vector<SlotKind> kinds);

    int columnCount() const { return static_cast<int>(m_kinds.size()); }
    SlotKind kind(int column) const { return m_kinds[static_cast<size_t>(column)]; }

    // Building one row at a time: begin, set every column (nulls included
    // by default), finish to get the stored row.
    void begin();
    void setNull(int column);
    void setInteger(int column, int64_t value);
    void setFloat(int column, double value);
    void setDate(int column, int32_t day);
    void setTime(int column, uint32_t fractions);
    void setTimestamp(int column, int32_t day, uint32_t fractions);
    void setBytes(int column, const char *data, size_t size);
    void setBlobId(int column, const unsigned char *id);
    const char *finish();

    // Reading a stored row.
    bool isNull(const char *row, int column) const
    {
        return (static_cast<unsigned char>(row[column >> 3]) >> (column & 7)) & 1u;
    }
    int64_t integer(const char *row, int column) const { return load<int64_t>(row, column); }
    double floating(const char *row, int column) const { return load<double>(row, column); }
    int32_t date(const char *row, int column) const { return load<int32_t>(row, column); }
    uint32_t time(const char *row, int column) const
    {
        return kind(column) == SlotKind::Timestamp ? loadAt<uint32_t>(row, column, 4) : load<uint32_t>(row, column);
    }
    const char *bytes(const char *row, int column, size_t *size) const
    {
        const uint32_t offset = load<uint32_t>(row, column);
        *size = loadAt<uint32_t>(row, column, 4);
        return row + offset;
    }
    const unsigned char *blobId(const char *row, int column) const
    {
        return reinterpret_cast<const unsigned char *>(row + slotOffset(column));
    }

    // Bytes held by the blocks, for the figures of a benchmark.
    size_t allocatedBytes() const { return m_allocated; }
    void clear();

private:
    size_t slotOffset(int column) const { return m_headerSize + 8u * static_cast<size_t>(column); }
    template<typename T> T load(const char *row, int column) const { return loadAt<T>(row, column, 0); }
    template<typename T> T loadAt(const char *row, int column, size_t at) const
    {
        T value;
        std::memcpy(&value, row + slotOffset(column) + at, sizeof value);
        return value;
    }
    template<typename T> void store(int column, size_t at, T value)
    {
        std::memcpy(m_building.data() + slotOffset(column) + at, &value, sizeof value);
    }
    void clearNull(int column) { m_building[static_cast<size_t>(column >> 3)] &= static_cast<char>(~(1u << (column & 7))); }
    char *allocate(size_t size);

    std::vector<SlotKind> m_kinds;
    size_t m_headerSize;
    std::vector<char> m_building;
    std::vector<std::unique_ptr<char[]>> m_blocks;
    char *m_free = nullptr;
    size_t m_freeSize = 0;
    size_t m_allocated = 0;
};

} // namespace dataset
