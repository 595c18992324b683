/*
 * Keeps a grid's selected records as a sorted vector of key values, and reaches the query only
 * through the callback given at construction, treating a closed query as none. Lookups, inserts
 * and removals go through Find, a binary search ordered by keyLess, so the vector must stay sorted
 * and free of equal keys; SelectRows restores that after appending. Calls that change the set call
 * OnChange; the shown calls that leave it unchanged do not.
 */
#include "BookmarkList.h"

#include "dataset/Field.h"
#include "dataset/Query.h"

#include <QSet>

#include <algorithm>

namespace {

// Keys of one query are of one type; numbers of different widths still
// compare by value, anything else unordered by its text.
bool keyLess(const QVariant &a, const QVariant &b)
{
    // Values that cannot be ordered fall back to their text, so sorting and binary search still
    // get a usable order. keyEqual comes from this same order, so sort, unique and lower_bound
    // agree.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Unordered)
        return a.toString() < b.toString();
    return order == QPartialOrdering::Less;
}

bool keyEqual(const QVariant &a, const QVariant &b)
{
    return !keyLess(a, b) && !keyLess(b, a);
}

} // namespace

TBookmarkList::TBookmarkList(std::function<dataset::Query *()> dataSet)
    : m_dataSet(std::move(dataSet))
{
}

dataset::Query *TBookmarkList::query() const
{
    dataset::Query *q = m_dataSet ? m_dataSet() : nullptr;
    return q && q->isOpen() ? q : nullptr;
}

int TBookmarkList::keyIndex(const dataset::Query &q) const
{
    // -1 when the query names no key field or has no field of that name.
    const dataset::Field *key = q.keyField().isEmpty() ? nullptr : q.findField(q.keyField());
    return key ? key->index() : -1;
}

QVariant TBookmarkList::KeyOf(int recNo) const
{
    const dataset::Query *q = query();
    if (!q || recNo < 0 || recNo >= q->recordCount())
        return QVariant();
    const int index = keyIndex(*q);
    return index < 0 ? QVariant() : q->value(recNo, index);
}

int TBookmarkList::RecordOf(const QVariant &key) const
{
    const dataset::Query *q = query();
    const int index = q ? keyIndex(*q) : -1;
    if (index < 0 || key.isNull())
        return -1;
    // A linear scan by value; the current record is not moved.
    for (int recNo = 0; recNo < q->recordCount(); ++recNo)
        if (keyEqual(q->value(recNo, index), key))
            return recNo;
    return -1;
}

void TBookmarkList::SelectRows(int from, int to)
{
    const dataset::Query *q = query();
    const int index = q ? keyIndex(*q) : -1;
    if (index < 0)
        return;
    if (from > to)
        std::swap(from, to);
    // Example: from 5 to 2 over 4 records becomes 2 to 3; with no records `to` is -1 and nothing
    // is added. Null keys are skipped, and keys already selected are removed again after sorting,
    // so OnChange fires only when the count grows.
    from = std::max(0, from);
    to = std::min(to, q->recordCount() - 1);
    const size_t before = m_keys.size();
    for (int recNo = from; recNo <= to; ++recNo) {
        const QVariant key = q->value(recNo, index);
        if (!key.isNull())
            m_keys.push_back(key);
    }
    std::sort(m_keys.begin(), m_keys.end(), keyLess);
    m_keys.erase(std::unique(m_keys.begin(), m_keys.end(), keyEqual), m_keys.end());
    if (m_keys.size() != before)
        changed();
}

bool TBookmarkList::CurrentRowSelected() const
{
    const dataset::Query *q = query();
    return q && q->hasCurrentRecord() && RowSelected(q->recNo());
}

void TBookmarkList::setCurrentRowSelected(bool selected)
{
    const dataset::Query *q = query();
    if (q && q->hasCurrentRecord())
        setRowSelected(q->recNo(), selected);
}

bool TBookmarkList::RowSelected(int recNo) const
{
    // An empty list answers without reading the record's key.
    if (m_keys.empty())
        return false;
    const QVariant key = KeyOf(recNo);
    int index = 0;
    return !key.isNull() && Find(key, index);
}

void TBookmarkList::setRowSelected(int recNo, bool selected)
{
    const QVariant key = KeyOf(recNo);
    if (key.isNull())
        return;
    if (selected)
        insert(key);
    else
        remove(key);
}

void TBookmarkList::Clear()
{
    if (m_keys.empty())
        return;
    m_keys.clear();
    changed();
}

void TBookmarkList::Delete()
{
    dataset::Query *q = query();
    if (!q)
        return;
    const QString keyField = q->keyField();
    // Deleting resets the query, which refreshes this list: work from a copy
    // and take each key out by value.
    const std::vector<QVariant> keys = m_keys;
    // Each key leaves the list even when locate does not find its record. If deleteRecord throws,
    // that key's removal is not reached.
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        if (q->locate(keyField, *it))
            q->deleteRecord();
        remove(*it);
    }
}

bool TBookmarkList::Find(const QVariant &key, int &index) const
{
    // `index` is the first position whose key is not less than `key`, which is where insert puts a
    // new key to keep the order.
    const auto at = std::lower_bound(m_keys.begin(), m_keys.end(), key, keyLess);
    index = static_cast<int>(at - m_keys.begin());
    return at != m_keys.end() && keyEqual(*at, key);
}

int TBookmarkList::IndexOf(const QVariant &key) const
{
    int index = 0;
    return Find(key, index) ? index : -1;
}

bool TBookmarkList::Refresh()
{
    if (m_keys.empty())
        return false;
    const dataset::Query *q = query();
    const int index = q ? keyIndex(*q) : -1;
    QSet<QString> present;
    // Keys are matched by text here, not by keyLess. With no query or no key field the set stays
    // empty and every key is dropped.
    if (index >= 0)
        for (int recNo = 0; recNo < q->recordCount(); ++recNo)
            present.insert(q->value(recNo, index).toString());
    // remove_if keeps the remaining keys in order, so the vector stays sorted.
    const auto gone = std::remove_if(m_keys.begin(), m_keys.end(),
                                     [&](const QVariant &key) { return !present.contains(key.toString()); });
    if (gone == m_keys.end())
        return false;
    m_keys.erase(gone, m_keys.end());
    changed();
    return true;
}

void TBookmarkList::insert(const QVariant &key)
{
    int index = 0;
    // Inserting a key already present, or removing one that is absent, changes nothing and calls
    // no OnChange.
    if (Find(key, index))
        return;
    m_keys.insert(m_keys.begin() + index, key);
    changed();
}

void TBookmarkList::remove(const QVariant &key)
{
    int index = 0;
    if (!Find(key, index))
        return;
    m_keys.erase(m_keys.begin() + index);
    changed();
}

void TBookmarkList::changed()
{
    if (OnChange)
        OnChange();
}
