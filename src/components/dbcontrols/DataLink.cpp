#include "DataLink.h"

#include "dataset/DataSource.h"

DataLink::DataLink(QObject *parent)
    : QObject(parent)
{
}

void DataLink::setDataSource(dataset::DataSource *source)
{
    disconnect(m_dataConnection);
    disconnect(m_stateConnection);
    disconnect(m_resetConnection);
    m_source = source;
    if (source) {
        m_dataConnection = connect(source, &dataset::DataSource::dataChange, this, [this](dataset::Field *f) {
            if (!f || f == field())
                Q_EMIT dataChanged();
        });
        m_stateConnection = connect(source, &dataset::DataSource::stateChange, this, &DataLink::stateChanged);
        m_resetConnection = connect(source, &dataset::DataSource::reset, this, &DataLink::dataChanged);
    }
    Q_EMIT dataChanged();
}

void DataLink::setDataField(const QString &name)
{
    m_fieldName = name;
    Q_EMIT dataChanged();
}

dataset::Query *DataLink::query() const
{
    return m_source ? m_source->dataSet() : nullptr;
}

dataset::Field *DataLink::field() const
{
    dataset::Query *q = query();
    return q && q->isOpen() ? q->findField(m_fieldName) : nullptr;
}

bool DataLink::canModify() const
{
    dataset::Query *q = query();
    return q && q->isOpen() && field() && (q->isEditing() || q->hasCurrentRecord());
}

bool DataLink::edit()
{
    dataset::Query *q = query();
    if (!q || !field())
        return false;
    if (!q->isEditing())
        q->edit(); // raises when the row cannot be locked
    return q->isEditing();
}

void DataLink::filling(const std::function<void()> &work)
{
    const bool was = m_filling;
    m_filling = true;
    try {
        work();
    } catch (...) {
        m_filling = was;
        throw;
    }
    m_filling = was;
}
