/*
 * Packs each record into one contiguous byte row and keeps the rows in large shared blocks. A row
 * is built with begin, then set calls per column, then finish, which copies it into block memory
 * and returns a pointer valid until clear. Each row holds a null bitmap, an 8-byte slot per
 * column, and appended bytes that a slot locates by offset and size.
 */
#include "RowStore.h"

#include <stdexcept>

namespace dataset {

namespace {
constexpr size_t BlockSize = 1 << 20;
}

RowStore::RowStore(std::vector<SlotKind> kinds)
    : m_kinds(std::move(kinds))
    , m_headerSize(((m_kinds.size() + 7) / 8 + 7) / 8 * 8)
{
}

void RowStore::begin()
{
    const size_t fixed = m_headerSize + 8 * m_kinds.size();
    m_building.assign(fixed, 0);
    std::memset(m_building.data(), 0xFF, m_headerSize); // every column null until set
}

void RowStore::setNull(int column)
{
    m_building[static_cast<size_t>(column >> 3)] |= static_cast<char>(1u << (column & 7));
}

void RowStore::setInteger(int column, int64_t value)
{
    clearNull(column);
    store(column, 0, value);
}

void RowStore::setFloat(int column, double value)
{
    clearNull(column);
    store(column, 0, value);
}

void RowStore::setDate(int column, int32_t day)
{
    clearNull(column);
    store(column, 0, day);
}

void RowStore::setTime(int column, uint32_t fractions)
{
    clearNull(column);
    store(column, 0, fractions);
}

void RowStore::setTimestamp(int column, int32_t day, uint32_t fractions)
{
    clearNull(column);
    store(column, 0, day);
    store(column, 4, fractions);
}

void RowStore::setBytes(int column, const char *data, size_t size)
{
    clearNull(column);
    // The offset counts from the row's start, so it still holds after finish copies the row
    // elsewhere.
    const size_t offset = m_building.size();
    if (offset + size > UINT32_MAX)
        throw std::length_error("Row too large");
    m_building.insert(m_building.end(), data, data + size);
    store(column, 0, static_cast<uint32_t>(offset));
    store(column, 4, static_cast<uint32_t>(size));
}

void RowStore::setBlobId(int column, const unsigned char *id)
{
    clearNull(column);
    std::memcpy(m_building.data() + slotOffset(column), id, 8);
}

const char *RowStore::finish()
{
    char *row = allocate(m_building.size());
    std::memcpy(row, m_building.data(), m_building.size());
    return row;
}

char *RowStore::allocate(size_t size)
{
    size = (size + 7) & ~size_t(7); // keeps every row's slots aligned
    // A row over a quarter block gets a block of its own; otherwise a full block's unused tail is
    // left behind when a new one starts.
    if (size > BlockSize / 4) {
        auto block = std::make_unique<char[]>(size);
        char *p = block.get();
        m_blocks.push_back(std::move(block));
        m_allocated += size;
        return p;
    }
    if (size > m_freeSize) {
        m_blocks.push_back(std::make_unique<char[]>(BlockSize));
        m_free = m_blocks.back().get();
        m_freeSize = BlockSize;
        m_allocated += BlockSize;
    }
    char *p = m_free;
    m_free += size;
    m_freeSize -= size;
    return p;
}

void RowStore::clear()
{
    // Frees every row at once, so no pointer returned by finish may be used afterwards.
    m_blocks.clear();
    m_free = nullptr;
    m_freeSize = 0;
    m_allocated = 0;
}

} // namespace dataset
