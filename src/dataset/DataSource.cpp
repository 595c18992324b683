/*
 * Turns Query observer callbacks into Qt signals for bound controls, and ties a detail query's
 * parameters to its master's current record. DataSource watches one query at a time and re-emits
 * its reset, state, current and data changes. MasterDetailLink watches only the master, and closes
 * and reopens the detail whenever the master resets or moves.
 */
#include "DataSource.h"

namespace dataset {

DataSource::DataSource(QObject *parent)
    : QObject(parent)
{
}

DataSource::~DataSource()
{
    if (m_query)
        m_query->removeObserver(this);
}

void DataSource::setDataSet(Query *query)
{
    // Setting the same query again emits nothing; any other change gives listeners a full reset,
    // state and data change.
    if (query == m_query)
        return;
    if (m_query)
        m_query->removeObserver(this);
    m_query = query;
    if (m_query)
        m_query->addObserver(this);
    Q_EMIT reset();
    Q_EMIT stateChange();
    Q_EMIT dataChange(nullptr);
}

void DataSource::queryReset()
{
    Q_EMIT reset();
    Q_EMIT dataChange(nullptr);
}

void DataSource::currentChanged()
{
    Q_EMIT currentChange();
    Q_EMIT dataChange(nullptr);
}

void DataSource::fieldChanged(Field *field)
{
    Q_EMIT dataChange(field);
}

void DataSource::stateChanged()
{
    Q_EMIT stateChange();
}

void DataSource::queryDestroyed(Query *query)
{
    // The query is being destroyed, so the pointer is only cleared and no removeObserver call is
    // made.
    if (query == m_query) {
        m_query = nullptr;
        Q_EMIT reset();
        Q_EMIT stateChange();
    }
}

MasterDetailLink::MasterDetailLink(Query &master, Query &detail, std::vector<std::pair<QString, QString>> links)
    : m_master(&master)
    , m_detail(&detail)
    , m_links(std::move(links))
{
    m_master->addObserver(this);
}

MasterDetailLink::~MasterDetailLink()
{
    if (m_master)
        m_master->removeObserver(this);
}

void MasterDetailLink::refreshDetail()
{
    if (!m_master || !m_detail)
        return;
    const bool hasMaster = m_master->hasCurrentRecord();
    for (const auto &[parameter, masterField] : m_links) {
        // With no current master record, or with a master field not found, the parameter is set to
        // NULL.
        const Field *f = hasMaster ? m_master->findField(masterField) : nullptr;
        m_detail->setParam(parameter, f ? f->value() : QVariant());
    }
    // The detail is always closed, and reopened only while the master is open.
    m_detail->close();
    if (m_master->isOpen())
        m_detail->open();
}

void MasterDetailLink::queryDestroyed(Query *query)
{
    if (query == m_master)
        m_master = nullptr;
}

} // namespace dataset
