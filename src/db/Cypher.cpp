#include "Cypher.h"

#include <array>

namespace cypher {

namespace {

// The alphabet: 64 characters, each standing for its position's 6-bit value.
constexpr char Alphabet[] = "Qm7xK2pVbZ9sNc4RtG0hWd8LyE5fJa1UkC6vHr3XnT_gP-oSzMiBqYwDlFjAeIuO";
static_assert(sizeof Alphabet == 65);

// The key stream's multiplier and increment.
constexpr uint32_t M = 0x6F35;
constexpr uint32_t A = 0x3C8B;

// The table of the 256 character codes: the 6-bit value of each alphabet
// character, 0 for any other.
constexpr std::array<uint8_t, 256> makeTable()
{
    std::array<uint8_t, 256> table{};
    for (uint8_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(Alphabet[i])] = i;
    return table;
}
constexpr std::array<uint8_t, 256> Table = makeTable();

uint16_t nextKey(uint16_t key, uint8_t b)
{
    return static_cast<uint16_t>(((uint32_t(key) + b) * M + A) & 0xFFFF);
}

} // namespace

QByteArray CypherDecode(const QString &text, uint16_t key)
{
    // Stage 1: groups of four characters, the first one the lowest six bits.
    const QByteArray chars = text.toLatin1();
    QByteArray bytes;
    for (qsizetype at = 0; at < chars.size(); at += 4) {
        const qsizetype n = std::min<qsizetype>(4, chars.size() - at);
        uint32_t value = 0;
        for (qsizetype i = 0; i < n; ++i)
            value |= uint32_t(Table[static_cast<unsigned char>(chars[at + i])]) << (6 * i);
        for (qsizetype i = 0; i < n - 1; ++i) // 4 chars give 3 bytes, 3 give 2, 2 give 1, 1 gives none
            bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    // Stage 2: the key stream.
    QByteArray out(bytes.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<uint8_t>(bytes[i]);
        out[i] = static_cast<char>(b ^ (key >> 8));
        key = nextKey(key, b);
    }
    return out;
}

QString CypherEncode(const QByteArray &plain, uint16_t key)
{
    QByteArray bytes(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i) {
        const auto b = static_cast<uint8_t>(static_cast<uint8_t>(plain[i]) ^ (key >> 8));
        bytes[i] = static_cast<char>(b);
        key = nextKey(key, b);
    }
    QString text;
    for (qsizetype at = 0; at < bytes.size(); at += 3) {
        const qsizetype n = std::min<qsizetype>(3, bytes.size() - at);
        uint32_t value = 0;
        for (qsizetype i = 0; i < n; ++i)
            value |= uint32_t(static_cast<uint8_t>(bytes[at + i])) << (8 * i);
        for (qsizetype i = 0; i < n + 1; ++i)
            text.append(QLatin1Char(Alphabet[(value >> (6 * i)) & 0x3F]));
    }
    return text;
}

} // namespace cypher
