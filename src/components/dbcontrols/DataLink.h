#pragma once

#include "dataset/DataSource.h"

#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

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

// Money amounts as the edits show and take them: up to four decimals, no
// trailing zeros, never in exponent notation (59.95, 12, 0.0003,
// 123456.7891), with the locale's decimal separator; a null is an empty
// text.
QString AmountText(const QVariant &value, const QLocale &locale = QLocale());

// What a typed amount stores: a null for an empty (or only blank) text, the
// number for digits with at most four decimals after the locale's decimal
// separator or a point, nothing when the text is not such a number. Whole
// parts are kept to 11 digits, so that every amount typed reads back as
// typed.
std::optional<QVariant> AmountFromText(const QString &text, const QLocale &locale = QLocale());
