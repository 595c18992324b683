#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace dataset {
class Query;
}

// The search of the product lists: a product is listed when the search
// text, trimmed of blanks and control characters at both ends, occurs in
// its ITEM or else in its DESCRIPTION, both sides upper-cased by the rules
// of the user's locale; a null counts as an empty text.
//
// It is the filter of a query on PRODUCT. What it compares (the upper-cased
// ITEM and DESCRIPTION of a row) is prepared once after each read of the
// list (by prepare(), or when the filter first meets the row) and kept until
// the list is read again, so a keystroke over 100,000 products only scans
// prepared bytes. A record stored anew (posted) is prepared when the filter
// meets it.
class ProductSearch
{
public:
    explicit ProductSearch(dataset::Query &query, const QLocale &locale = QLocale::system());
    ProductSearch(const ProductSearch &) = delete;
    ProductSearch &operator=(const ProductSearch &) = delete;

    // A new search text: the filter goes off, then on again when the text
    // is not blank, so that it applies to the new text.
    void setText(const QString &text);
    const QString &text() const { return m_text; }

    // The filter's verdict on the record the query is looking at.
    bool accepts(const dataset::Query &query);
    // Prepares every row of the list now, so that no keystroke waits for it.
    void prepare();

    // The rule on plain values, for one product.
    static bool matches(const QString &text, const QString &item, const QString &description,
                        const QLocale &locale = QLocale::system());
    // The text as it is compared: trimmed and upper-cased, UTF-8.
    static QByteArray key(const QString &text, const QLocale &locale = QLocale::system());

private:
    struct Entry
    {
        const void *record;
        uint32_t itemOffset;
        uint32_t itemSize;
        uint32_t descriptionOffset;
        uint32_t descriptionSize;
    };

    const Entry &entryOf(const dataset::Query &query);
    Entry prepare(const dataset::Query &query, const void *record);
    bool found(uint32_t offset, uint32_t size) const;

    dataset::Query &m_query;
    QLocale m_locale;
    QString m_text;
    std::string m_key;

    // Prepared rows, for one read of the list.
    quint64 m_readCount = ~quint64(0);
    int m_itemField = -1;
    int m_descriptionField = -1;
    std::string m_upper; // the upper-cased texts of every entry, back to back
    std::vector<Entry> m_entries;
    std::unordered_map<const void *, uint32_t> m_index;
    size_t m_next = 0; // the filter walks the rows in the same order every time
    size_t m_rowsHint = 0;
    Entry m_unstored{};
};
