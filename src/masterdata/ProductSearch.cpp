/*
 * Filters a product query by a search text. The text is trimmed and upper-cased into a UTF-8 key.
 * Each row's ITEM and DESCRIPTION are upper-cased once into one shared byte buffer and recorded as
 * offset/size entries, so later keystrokes only run substring searches over that buffer. entryOf
 * finds a row's entry first by following the previous pass's order, then by record identity, and
 * prepares it only when neither finds it; a change in the query's read count throws every entry
 * away. matches and key apply the same rule to plain values without the cache.
 */
#include "ProductSearch.h"

#include "app/shell/ShellHelpers.h"
#include "dataset/Query.h"

#include <algorithm>
#include <string_view>

namespace {

// Blanks and control characters, as IsBlank counts them.
bool isBlankChar(QChar c)
{
    // Code units up to 32 (space and the control characters below it) count as blank; anything
    // above, including non-ASCII spaces, is kept.
    return c.unicode() <= 32;
}

// Trims by index so the blank set is exactly isBlankChar's; "\t ab \n" gives "ab", and an
// all-blank text gives an empty string.
QString trimmed(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlankChar(text[begin]))
        ++begin;
    while (end > begin && isBlankChar(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

// Outside Turkish and Azeri, the locale's upper case of plain ASCII is the
// ASCII upper case (those two give 'i' a dotted capital), so most rows need
// no conversion at all.
bool asciiRuleHolds(const QLocale &locale)
{
    return locale.language() != QLocale::Turkish && locale.language() != QLocale::Azerbaijani;
}

void appendUpper(std::string &out, QByteArrayView utf8, const QLocale &locale, bool asciiRule)
{
    // Appends rather than returns, so prepare can lay many texts back to back in one buffer; at
    // marks where this text starts.
    const size_t at = out.size();
    const auto size = static_cast<size_t>(utf8.size());
    if (asciiRule) {
        // One pass that the compiler can vectorise: copy upper-cased,
        // noting any byte beyond ASCII.
        out.resize(at + size);
        const auto *from = reinterpret_cast<const unsigned char *>(utf8.data());
        char *to = out.data() + at;
        unsigned char seen = 0;
        for (size_t i = 0; i < size; ++i) {
            const unsigned char c = from[i];
            // seen ORs every byte, so its top bit is set exactly when some byte is 0x80 or more,
            // that is, when the text is not pure ASCII.
            seen |= c;
            // Subtracting 'a' as unsigned char wraps every byte below 'a' to a large value, so one
            // comparison tests 'a'..'z'; 'q' gives 16 < 26 and becomes 'Q', '@' gives 223 and is
            // copied unchanged.
            to[i] = static_cast<char>(static_cast<unsigned char>(c - 'a') < 26u ? c - ('a' - 'A') : c);
        }
        if (seen < 0x80)
            return;
        // A non-ASCII byte was seen: the fast copy is cut off back to where it started, and the
        // whole text goes through the locale instead.
        out.resize(at);
    }
    // The decoded string is upper-cased by QLocale and re-encoded as UTF-8, the same path key
    // takes, so both sides compare as equal bytes.
    const QByteArray upper = locale.toUpper(QString::fromUtf8(utf8)).toUtf8();
    out.append(upper.constData(), static_cast<size_t>(upper.size()));
}

} // namespace

ProductSearch::ProductSearch(dataset::Query &query, const QLocale &locale)
    : m_query(query)
    , m_locale(locale)
{
}

QByteArray ProductSearch::key(const QString &text, const QLocale &locale)
{
    return locale.toUpper(trimmed(text)).toUtf8();
}

bool ProductSearch::matches(const QString &text, const QString &item, const QString &description,
                            const QLocale &locale)
{
    const QByteArray wanted = key(text, locale);
    const std::string_view needle(wanted.constData(), static_cast<size_t>(wanted.size()));
    const bool asciiRule = asciiRuleHolds(locale);
    std::string upper;
    // DESCRIPTION is upper-cased and searched only when ITEM missed, as accepts does against the
    // cache.
    appendUpper(upper, item.toUtf8(), locale, asciiRule);
    if (upper.find(needle) != std::string::npos)
        return true;
    upper.clear();
    appendUpper(upper, description.toUtf8(), locale, asciiRule);
    return upper.find(needle) != std::string::npos;
}

void ProductSearch::setText(const QString &text)
{
    // With the filter off first, recordCount reports every row, and that count sizes the
    // reservations in entryOf.
    m_query.setFiltered(false);
    m_rowsHint = static_cast<size_t>(m_query.recordCount()); // every row, with the filter off
    m_text = text;
    m_next = 0; // the pass starts at the first row
    const QByteArray wanted = key(text, m_locale);
    m_key.assign(wanted.constData(), static_cast<size_t>(wanted.size()));
    // A blank text leaves the filter off; its key is then empty, and accepts would pass every row
    // anyway.
    if (IsNotBlank(text))
        m_query.setFiltered(true);
}

void ProductSearch::prepare()
{
    // The hint never shrinks, so a read with fewer rows still reserves as much as an earlier,
    // larger one.
    m_rowsHint = std::max(m_rowsHint, static_cast<size_t>(m_query.recordCount()));
    m_next = 0;
    // One walk over the stored records fills m_entries in the query's order; m_next is reset
    // before it and after it, so both the walk and the first filter pass match from entry 0.
    m_query.forEachStoredRecord([this](const dataset::Query &query) { entryOf(query); });
    m_next = 0;
}

bool ProductSearch::accepts(const dataset::Query &query)
{
    // An empty key accepts without preparing the row, so a blank search costs nothing per row.
    if (m_key.empty())
        return true;
    const Entry &entry = entryOf(query);
    // DESCRIPTION only when ITEM does not match.
    return found(entry.itemOffset, entry.itemSize) || found(entry.descriptionOffset, entry.descriptionSize);
}

bool ProductSearch::found(uint32_t offset, uint32_t size) const
{
    return std::string_view(m_upper.data() + offset, size).find(m_key) != std::string_view::npos;
}

const ProductSearch::Entry &ProductSearch::entryOf(const dataset::Query &query)
{
    // m_readCount starts at all ones, so the query's first read differs from it and sets up the
    // cache and field indexes.
    if (query.readCount() != m_readCount) {
        // The list was read again: nothing prepared holds any more.
        m_readCount = query.readCount();
        m_upper.clear();
        m_entries.clear();
        m_index.clear();
        m_next = 0;
        m_entries.reserve(m_rowsHint);
        m_index.reserve(m_rowsHint);
        const dataset::Field *item = query.findField(QStringLiteral("ITEM"));
        const dataset::Field *description = query.findField(QStringLiteral("DESCRIPTION"));
        // A missing column gives -1, and prepare then records an empty text for that side, which a
        // non-empty key never finds.
        m_itemField = item ? item->index() : -1;
        m_descriptionField = description ? description->index() : -1;
    }
    const void *record = query.recordId();
    // m_unstored is overwritten on each such call, so the reference returned is good only until
    // the next call.
    if (!record) {
        // A record not stored yet is not kept: it has no identity.
        m_unstored = prepare(query, record);
        return m_unstored;
    }
    // The filter usually meets rows in the same order as in its last pass, so the entry after the
    // last one returned is tried first, in constant time.
    if (m_next < m_entries.size() && m_entries[m_next].record == record)
        return m_entries[m_next++];
    // For a row met out of order, the hash index finds its entry, and the ordered walk resumes
    // after it.
    if (const auto known = m_index.find(record); known != m_index.end()) {
        m_next = known->second + 1;
        return m_entries[known->second];
    }
    // A row never seen in this read, such as one just posted, is prepared and appended, then
    // indexed by its record identity.
    const auto at = static_cast<uint32_t>(m_entries.size());
    m_entries.push_back(prepare(query, record));
    m_index.emplace(record, at);
    m_next = at + 1;
    return m_entries.back();
}

ProductSearch::Entry ProductSearch::prepare(const dataset::Query &query, const void *record)
{
    const bool asciiRule = asciiRuleHolds(m_locale);
    Entry entry{record, 0, 0, 0, 0};
    // Offsets and sizes are taken around each append, so they hold whichever upper-casing path
    // ran; with m_upper at 100 bytes, ITEM "ab" and DESCRIPTION "cde" give item 100/2 and
    // description 102/3.
    entry.itemOffset = static_cast<uint32_t>(m_upper.size());
    if (m_itemField >= 0)
        appendUpper(m_upper, query.storedText(m_itemField), m_locale, asciiRule);
    entry.itemSize = static_cast<uint32_t>(m_upper.size() - entry.itemOffset);
    entry.descriptionOffset = static_cast<uint32_t>(m_upper.size());
    if (m_descriptionField >= 0)
        appendUpper(m_upper, query.storedText(m_descriptionField), m_locale, asciiRule);
    entry.descriptionSize = static_cast<uint32_t>(m_upper.size() - entry.descriptionOffset);
    return entry;
}
