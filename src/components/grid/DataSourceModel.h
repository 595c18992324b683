#pragma once

#include "Columns.h"

#include "dataset/DataSource.h"

#include <QAbstractTableModel>
#include <QPointer>

// Shows the records of a data source's query as rows and a grid's columns
// as columns. Nothing is copied: a cell is read from the query when a view
// asks for it, so a view only ever reads the rows it shows, whatever the
// number of records. A change of the records (opened, closed, read again,
// filtered, rows added or removed) resets the model; a change of any field
// of the current record updates that whole row, owner-drawn columns included.
class DataSourceModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    DataSourceModel(TDBGridColumns &columns, QObject *parent = nullptr);
    ~DataSourceModel() override;

    void setDataSource(dataset::DataSource *source);
    dataset::DataSource *dataSource() const { return m_source; }
    // The bound query when it is open, else nullptr.
    dataset::Query *query() const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // DisplayRole: the text of a data column's field (nothing for a column
    // without a field or a check-box column); EditRole: the value;
    // CheckStateRole: a check-box column's state; TextAlignmentRole.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // The value of a column's field in record `row` (the edit buffer for
    // the record being edited); null for a column without a field.
    QVariant value(int row, const TColumn &column) const;

    // The grid changes its columns between these two calls.
    void beginColumnsChange();
    void endColumnsChange();

Q_SIGNALS:
    // The query's state changed (browse, edit, insert): the indicator mark.
    void stateChanged();
    // Another record became the query's current record.
    void currentRecordChanged();

private:
    void sourceReset();
    void sourceDataChange(dataset::Field *field);
    void sourceDestroyed();

    TDBGridColumns *m_columns;
    QPointer<dataset::DataSource> m_source;
    QList<QMetaObject::Connection> m_connections;
    bool m_columnsChanging = false;
};
