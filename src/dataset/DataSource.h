#pragma once

#include "Query.h"

#include <QObject>

namespace dataset {

// Passes a query's changes on to the controls bound to it.
class DataSource : public QObject, private QueryObserver
{
    Q_OBJECT

public:
    explicit DataSource(QObject *parent = nullptr);
    ~DataSource() override;

    void setDataSet(Query *query);
    Query *dataSet() const { return m_query; }
    State state() const { return m_query ? m_query->state() : State::Inactive; }

Q_SIGNALS:
    // The current record moved or changed (field == nullptr), or one of its
    // fields changed.
    void dataChange(dataset::Field *field);
    void stateChange();
    // Records were read again, added, removed or filtered.
    void reset();
    void currentChange();

private:
    void queryReset() override;
    void currentChanged() override;
    void fieldChanged(Field *field) override;
    void stateChanged() override;
    void queryDestroyed(Query *query) override;

    Query *m_query = nullptr;
};

// Keeps a detail query on the rows of its master's current record: the
// detail's parameters are taken from the master's fields, and the detail
// is read again whenever the master moves or is read again.
class MasterDetailLink : private QueryObserver
{
public:
    // `links` pairs each parameter of the detail with a field of the master.
    MasterDetailLink(Query &master, Query &detail, std::vector<std::pair<QString, QString>> links);
    ~MasterDetailLink() override;
    MasterDetailLink(const MasterDetailLink &) = delete;
    MasterDetailLink &operator=(const MasterDetailLink &) = delete;

    void refreshDetail();

private:
    void queryReset() override { refreshDetail(); }
    void currentChanged() override { refreshDetail(); }
    void queryDestroyed(Query *query) override;

    Query *m_master;
    Query *m_detail;
    std::vector<std::pair<QString, QString>> m_links;
};

} // namespace dataset
