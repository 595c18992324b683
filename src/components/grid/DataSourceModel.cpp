/*
 * Presents a data source's open query as a flat Qt table. Rows come from the query's record count,
 * and each cell is read on demand through the grid column's field index. setDataSource swaps five
 * signal connections on the source and then resets. A reset from the source rebinds the columns to
 * the source's dataset inside a model reset. A data change of the current record repaints that
 * record's whole row. beginColumnsChange and endColumnsChange wrap the grid's column edits in one
 * model reset, and sourceReset joins that reset instead of opening a second one.
 */
#include "DataSourceModel.h"

#include "dataset/DataSource.h"
#include "dataset/Field.h"
#include "dataset/Query.h"

// The columns are held by pointer, so the columns object must outlive this model.
DataSourceModel::DataSourceModel(TDBGridColumns &columns, QObject *parent)
    : QAbstractTableModel(parent)
    , m_columns(&columns)
{
}

DataSourceModel::~DataSourceModel() = default;

void DataSourceModel::setDataSource(dataset::DataSource *source)
{
    // Setting the same source again does nothing and emits no reset.
    if (source == m_source)
        return;
    // Old connections are dropped first, so a previous source's signals stop reaching this model.
    for (const QMetaObject::Connection &c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_source = source;
    if (source) {
        m_connections.append(connect(source, &dataset::DataSource::reset, this, &DataSourceModel::sourceReset));
        m_connections.append(connect(source, &dataset::DataSource::dataChange, this, &DataSourceModel::sourceDataChange));
        m_connections.append(connect(source, &dataset::DataSource::stateChange, this, &DataSourceModel::stateChanged));
        m_connections.append(
            connect(source, &dataset::DataSource::currentChange, this, &DataSourceModel::currentRecordChanged));
        // Watching destroyed lets the model fall back to no source when the source object goes
        // away while still set.
        m_connections.append(connect(source, &QObject::destroyed, this, &DataSourceModel::sourceDestroyed));
    }
    // Always resets, also for nullptr, so the columns bind to the new dataset or to none.
    sourceReset();
}

dataset::Query *DataSourceModel::query() const
{
    dataset::Query *q = m_source ? m_source->dataSet() : nullptr;
    // A closed query counts as none, so row count and values fall back to 0 and null.
    return q && q->isOpen() ? q : nullptr;
}

int DataSourceModel::rowCount(const QModelIndex &parent) const
{
    // A flat table: a valid parent has no children.
    if (parent.isValid())
        return 0;
    const dataset::Query *q = query();
    return q ? q->recordCount() : 0;
}

int DataSourceModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_columns->Count();
}

QVariant DataSourceModel::value(int row, const TColumn &column) const
{
    const dataset::Query *q = query();
    // A negative field index marks a column without a field, which yields null.
    if (!q || column.FieldIndex() < 0)
        return QVariant();
    return q->value(row, column.FieldIndex());
}

QVariant DataSourceModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.column() >= m_columns->Count())
        return QVariant();
    const TColumn &column = m_columns->Items(index.column());
    switch (role) {
    case Qt::DisplayRole:
        // Check-box columns report only a check state. DisplayText also gets the row.
        if (column.Kind() == TColumnKind::ckCheckBox || column.FieldIndex() < 0)
            return QVariant();
        return column.DisplayText(value(index.row(), column), index.row());
    case Qt::EditRole:
        return value(index.row(), column);
    case Qt::CheckStateRole:
        if (column.Kind() != TColumnKind::ckCheckBox)
            return QVariant();
        return column.IsChecked(value(index.row(), column)) ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.Alignment() | Qt::AlignVCenter);
    default:
        return QVariant();
    }
}

QVariant DataSourceModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns->Count())
        return QVariant();
    const TColumn &column = m_columns->Items(section);
    if (role == Qt::DisplayRole)
        return column.Title().Caption();
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(column.Title().Alignment() | Qt::AlignVCenter);
    return QVariant();
}

Qt::ItemFlags DataSourceModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() < m_columns->Count() && m_columns->Items(index.column()).Kind() == TColumnKind::ckCheckBox)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

void DataSourceModel::beginColumnsChange()
{
    // Nested begin calls are ignored, so only one reset is open, and the first endColumnsChange
    // closes it.
    if (m_columnsChanging)
        return;
    m_columnsChanging = true;
    beginResetModel();
}

void DataSourceModel::endColumnsChange()
{
    // An end without a begin is ignored, so endResetModel is never unbalanced.
    if (!m_columnsChanging)
        return;
    m_columnsChanging = false;
    endResetModel();
}

void DataSourceModel::sourceReset()
{
    // Inside a columns change the reset is already under way.
    const bool own = !m_columnsChanging;
    if (own)
        beginResetModel();
    m_columns->Bind(m_source ? m_source->dataSet() : nullptr);
    if (own)
        endResetModel();
}

void DataSourceModel::sourceDataChange(dataset::Field *)
{
    // The whole row, whatever the field: columns without a field are drawn
    // by their owner from fields of the record that no column shows.
    const dataset::Query *q = query();
    if (!q || !q->hasCurrentRecord() || m_columns->Count() == 0)
        return;
    // recNo is used directly as the model row. A row at or past rowCount, e.g. row 5 with 5
    // records, is skipped because index() would be invalid there.
    const int row = q->recNo();
    if (row >= rowCount())
        return;
    Q_EMIT dataChanged(index(row, 0), index(row, m_columns->Count() - 1));
}

void DataSourceModel::sourceDestroyed()
{
    // The sender is gone, so its connections no longer fire and the list is only emptied. The
    // reset then binds the columns to no dataset.
    m_source = nullptr;
    m_connections.clear();
    sourceReset();
}
