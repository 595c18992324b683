#pragma once

#include "Field.h"
#include "RowStore.h"

#include "fbclient/Params.h"

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <vector>

namespace fb {
class Connection;
class Error;
class Savepoint;
class Statement;
class Transaction;
}

namespace dataset {

class Error : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class State { Inactive, Browse, Edit, Insert };

// What an edit-error handler decides.
enum class EditErrorAction {
    Fail,  // the error goes on to the caller
    Abort, // the edit is abandoned quietly (a SilentAbort is raised)
    Retry, // try to take the lock once more
};

// Told of every change of a query, in the order it happens.
class QueryObserver
{
public:
    virtual ~QueryObserver() = default;
    virtual void queryReset() {}                  // opened, closed, refreshed, refiltered, rows added or removed
    virtual void currentChanged() {}              // another record became current
    virtual void fieldChanged(Field * /*field*/) {} // a value of the current record; nullptr: all of it
    virtual void stateChanged() {}
    virtual void queryDestroyed(Query * /*query*/) {}
};

// A live, updatable query: its rows are read into memory when it opens; the
// current record can be edited in place, with the row locked in the
// database while the edit lasts, and posted back to the base table keyed by
// its ID.
class Query
{
public:
    explicit Query(fb::Connection &connection);
    ~Query();
    Query(const Query &) = delete;
    Query &operator=(const Query &) = delete;

    fb::Connection &connection() const { return *m_connection; }

    // Statements run in the read transaction; edits, posts and deletes in
    // the update transaction. Both default to the connection's own (which
    // commits each statement at once unless it was started).
    void setTransaction(fb::Transaction *transaction) { m_readTransaction = transaction; }
    void setUpdateTransaction(fb::Transaction *transaction) { m_updateTransaction = transaction; }
    fb::Transaction &transaction() const;
    fb::Transaction &updateTransaction() const;

    // The statement, as lines. Changing it closes the query.
    void setSql(const QString &sql);
    void setSql(const QStringList &lines) { setSql(lines.join(QLatin1Char('\n'))); }
    const QString &sql() const { return m_sql; }

    void setParam(const QString &name, const QVariant &value);
    QVariant param(const QString &name) const;
    QStringList paramNames() const;

    // The table posts write to: by default the base table of the key column.
    void setUpdateTable(const QString &table) { m_updateTable = table.toUpper(); }
    const QString &updateTable() const { return m_resolvedUpdateTable; }
    void setKeyField(const QString &name) { m_keyField = name.toUpper(); }
    const QString &keyField() const { return m_keyField; }
    // Columns not read with the list but when a record needs them (blobs).
    void setDeferredFields(const QStringList &names);

    void open();
    // Opens on rows held by the program instead of a statement: no server
    // is asked, edits lock nothing, and posts and deletes change only the
    // rows held (a sample list, a window shown without a database).
    struct LocalColumn
    {
        QString name;
        FieldType type = FieldType::Text;
        int size = 0; // characters of a text column
    };
    void openLocal(const std::vector<LocalColumn> &columns, const std::vector<std::vector<QVariant>> &rows);
    bool isLocal() const { return m_local; }
    void close();
    // Runs the statement again, keeping the current record (by its key)
    // where it still exists. A pending edit is posted first when it changed
    // anything, and dropped otherwise.
    void refresh();
    bool isOpen() const { return m_state != State::Inactive; }
    State state() const { return m_state; }
    bool isEditing() const { return m_state == State::Edit || m_state == State::Insert; }
    bool isModified() const;

    // Records (only those the filter accepts, when it is on).
    int recordCount() const { return static_cast<int>(m_view.size()); }
    bool isEmpty() const { return m_view.empty(); }
    int recNo() const { return m_recNo; } // 0-based, -1 when empty
    bool hasCurrentRecord() const { return isOpen() && m_recNo >= 0; }
    bool isBof() const { return m_bof; }
    bool isEof() const { return m_eof; }
    void first();
    void last();
    void next();
    void prior();
    void setRecNo(int recNo);
    bool locate(const QString &fieldName, const QVariant &value);

    const std::vector<std::unique_ptr<Field>> &fields() const { return m_fields; }
    int fieldCount() const { return static_cast<int>(m_fields.size()); }
    Field *findField(const QString &name) const;
    Field &field(const QString &name) const; // throws dataset::Error when missing
    Field &field(int index) const { return *m_fields[static_cast<size_t>(index)]; }

    // A value of any record, for views that draw many rows at once.
    QVariant value(int recNo, int fieldIndex) const;

    void edit();
    void append();
    void insert();
    void post();
    void cancel();
    void deleteRecord();
    // Posts a changed edit, drops an unchanged one.
    void checkBrowseMode();

    // Filter: a predicate on each record, asked while the query is
    // positioned on the record in question.
    void setFiltered(bool on);
    bool isFiltered() const { return m_filtered; }
    void refilter();

    // Event handlers.
    std::function<void(Query &)> afterOpen;
    std::function<void(Query &)> afterScroll;
    std::function<void(Query &)> onNewRecord;
    std::function<void(Query &)> beforePost;
    std::function<void(Query &)> afterPost;
    std::function<void(Query &)> afterCancel;
    std::function<EditErrorAction(Query &, const std::exception &)> onEditError;
    std::function<bool(Query &)> onFilterRecord;

    void addObserver(QueryObserver *observer);
    void removeObserver(QueryObserver *observer);

    // For filters that prepare what they compare once per read of the rows
    // rather than at every pass: an identity of the record the filter is
    // looking at (else of the current record) as stored, new whenever its
    // stored values change and unique until the rows are read again; how
    // many times they were read (opened, refreshed, closed); and a text
    // field's stored bytes (UTF-8) without conversion, empty for a null,
    // a deferred blob or a record not stored yet.
    const void *recordId() const { return currentRow(); }
    quint64 readCount() const { return m_readCount; }
    QByteArrayView storedText(int fieldIndex) const;
    // Shows every stored record, those the filter hides too, to `visit` as
    // a filter predicate sees it.
    void forEachStoredRecord(const std::function<void(const Query &)> &visit);

    // Blobs read from the server: with the rows, or when a record needed a
    // deferred one.
    quint64 blobReads() const { return m_blobReads; }

    // Memory held by the rows, for benchmarks.
    size_t rowMemory() const { return m_store ? m_store->allocatedBytes() : 0; }

private:
    friend class Field;
    const char *currentRow() const;
    QVariant storedValue(const char *row, int column) const;
    QVariant currentValue(int column) const;
    void setCurrentValue(int column, const QVariant &value);
    const char *storeRecord(const std::vector<QVariant> &values);
    void buildFields();
    void fetchAll(fb::Statement &statement);
    void resetRecords();
    void rebuildView();
    bool accepts(const char *row);
    void moveTo(int recNo, bool force = false);
    void startInsert(bool atEnd);
    void opened();
    void lockCurrentRow();
    void startLocalEdit();
    void takeRowLock(const QVariant &keyValue, std::vector<QVariant> *values);
    void releaseLock(bool keepChanges);
    void writeRecord();
    void leaveEditState();
    QStringList updatableColumns() const;
    void notifyReset();
    void notifyCurrent();
    void notifyField(Field *field);
    void notifyState();
    void requireOpen() const;
    void requireBrowse() const;

    fb::Connection *m_connection;
    fb::Transaction *m_readTransaction = nullptr;
    fb::Transaction *m_updateTransaction = nullptr;
    QString m_sql;
    std::map<QString, QVariant> m_params;
    QString m_updateTable;
    QString m_resolvedUpdateTable;
    QString m_keyField = QStringLiteral("ID");
    QStringList m_deferredNames;
    std::unique_ptr<fb::Statement> m_statement;
    bool m_local = false;

    State m_state = State::Inactive;
    std::vector<std::unique_ptr<Field>> m_fields;
    QHash<QString, int> m_fieldIndex;
    std::unique_ptr<RowStore> m_store;
    std::vector<const char *> m_rows; // every record read; nullptr for a record being inserted
    std::vector<int> m_view;          // indexes into m_rows of the records shown
    int m_recNo = -1;
    bool m_bof = true;
    bool m_eof = true;
    bool m_filtered = false;
    const char *m_filterRow = nullptr; // the record a filter predicate is looking at
    mutable std::map<std::pair<const char *, int>, QVariant> m_deferredValues;
    quint64 m_readCount = 0;
    mutable quint64 m_blobReads = 0;

    std::vector<QVariant> m_editValues;
    std::vector<bool> m_modified;
    QVariant m_originalKey;
    std::unique_ptr<fb::Savepoint> m_lockSavepoint;
    bool m_lockTransactionImplicit = false;

    std::vector<QueryObserver *> m_observers;
};

} // namespace dataset
