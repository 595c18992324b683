#pragma once

#include <QVariant>

#include <functional>
#include <vector>

namespace dataset {
class Query;
}

// The records selected in a multi-select grid. A record is known by the
// value of its query's key field, not by its position, so that a refresh,
// a filter or an insertion above it keeps it selected; Refresh drops the
// records that are gone. Items are kept in the order of their keys.
//
// Needs no window: the grid hands it a way to reach its current query and
// is told of every change through OnChange.
class TBookmarkList
{
public:
    explicit TBookmarkList(std::function<dataset::Query *()> dataSet);

    int Count() const { return static_cast<int>(m_keys.size()); }
    // The key value of a selected record.
    const QVariant &Items(int index) const { return m_keys.at(static_cast<size_t>(index)); }

    // Whether the query's current record is selected; writing selects or
    // deselects it (nothing without a current record or a key field).
    bool CurrentRowSelected() const;
    void setCurrentRowSelected(bool selected);

    // Whether record `recNo` of the query is selected.
    bool RowSelected(int recNo) const;
    void setRowSelected(int recNo, bool selected);

    // Selects records `from` to `to` (either order) in addition to those
    // already selected.
    void SelectRows(int from, int to);
    // The key value of record `recNo` of the query; null when there is no
    // such record or the query has no key field.
    QVariant KeyOf(int recNo) const;
    // The record whose key is `key`; -1 when the query has none.
    int RecordOf(const QVariant &key) const;

    void Clear();
    // Deletes every selected record from the query, one at a time, each
    // dropped from the list once deleted. The first error stops it and is
    // raised, leaving that record and the ones not reached selected.
    void Delete();
    // Where `key` is, or would be inserted; true when it is there.
    bool Find(const QVariant &key, int &index) const;
    int IndexOf(const QVariant &key) const;
    // Drops the records the query no longer shows; true when any went.
    bool Refresh();

    std::function<void()> OnChange;

private:
    dataset::Query *query() const;
    int keyIndex(const dataset::Query &q) const;
    void insert(const QVariant &key);
    void remove(const QVariant &key);
    void changed();

    std::function<dataset::Query *()> m_dataSet;
    std::vector<QVariant> m_keys;
};
