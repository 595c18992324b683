#pragma once

#include "dataset/DataSource.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

// What a data-aware control keeps of its binding: the data source and the
// field's name, the field looked up afresh (fields are made anew each time
// a query opens), and the rules every such control follows when the user
// changes it.
class DataLink : public QObject
{
    Q_OBJECT

public:
    explicit DataLink(QObject *parent = nullptr);

    void setDataSource(dataset::DataSource *source);
    dataset::DataSource *dataSource() const { return m_source; }
    void setDataField(const QString &name);
    const QString &dataField() const { return m_fieldName; }

    dataset::Field *field() const;
    dataset::Query *query() const;
    bool canModify() const; // bound to an open query with a current record

    // Puts the query into edit mode unless it is editing already. Raises
    // when the row cannot be locked.
    bool edit();

    // Runs `work` while the control is being filled from the field, so that
    // its change signals are not taken for the user's.
    void filling(const std::function<void()> &work);
    bool isFilling() const { return m_filling; }

Q_SIGNALS:
    // The field's value (or the record) changed: the control shows it again.
    void dataChanged();
    // The query's state changed.
    void stateChanged();

private:
    QPointer<dataset::DataSource> m_source;
    QString m_fieldName;
    bool m_filling = false;
    QMetaObject::Connection m_dataConnection;
    QMetaObject::Connection m_stateConnection;
    QMetaObject::Connection m_resetConnection;
};
