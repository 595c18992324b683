/*
 * Keeps a control's binding to one field of a data source's query, and turns money amounts into
 * text and back. The link passes the source's signals on as dataChanged and stateChanged, and
 * looks the field up again on each call. It wraps the control's own filling so that the control's
 * change signals can be told apart from the user's. AmountText and AmountFromText share the
 * four-decimal limit, and both take '.' or the locale's separator as the decimal mark.
 */
#include "DataLink.h"

#include "dataset/DataSource.h"

#include <cmath>

DataLink::DataLink(QObject *parent)
    : QObject(parent)
{
}

void DataLink::setDataSource(dataset::DataSource *source)
{
    // The old connections go first, so a source set earlier no longer drives this link. The final
    // dataChanged makes the control show the new source's field.
    disconnect(m_dataConnection);
    disconnect(m_stateConnection);
    disconnect(m_resetConnection);
    m_source = source;
    if (source) {
        m_dataConnection = connect(source, &dataset::DataSource::dataChange, this, [this](dataset::Field *f) {
            // A null field means the whole record changed; a change to any other field is not
            // passed on.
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
    // The previous flag comes back on both paths. A nested call leaves an outer filling still
    // marked, and an exception does not leave the flag stuck on.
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

namespace {

constexpr int AmountDecimals = 4;
constexpr int AmountWholeDigits = 11; // with four decimals, 15 digits: what a double keeps exactly

} // namespace

QString AmountText(const QVariant &value, const QLocale &locale)
{
    if (value.isNull() || !value.isValid())
        return QString();
    bool ok = false;
    const double amount = value.toDouble(&ok);
    if (!ok || !std::isfinite(amount))
        return value.toString();
    // Example: 59.95 gives "59.9500", trimmed to "59.95"; 12 goes "12.0000", "12.", "12"; -0.00001
    // gives "-0.0000" and ends as "0". The swap to the locale's separator comes after trimming,
    // because trimming looks for '.'.
    QString text = QString::number(amount, 'f', AmountDecimals);
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text == QLatin1String("-0"))
        text = QStringLiteral("0");
    text.replace(QLatin1Char('.'), locale.decimalPoint());
    return text;
}

std::optional<QVariant> AmountFromText(const QString &text, const QLocale &locale)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return QVariant();
    const QString separator = locale.decimalPoint();
    qsizetype whole = 0;
    qsizetype decimals = 0;
    bool afterSeparator = false;
    QString plain;
    // Each digit counts toward the whole part or the decimal part. The first '.' or locale
    // separator (which may be several characters) switches parts. Any other character, a sign or a
    // second separator included, rejects the text.
    for (qsizetype i = 0; i < trimmed.size(); ++i) {
        const QChar c = trimmed[i];
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            ++(afterSeparator ? decimals : whole);
            plain.append(c);
        } else if (!afterSeparator && (c == QLatin1Char('.') || QStringView(trimmed).mid(i).startsWith(separator))) {
            afterSeparator = true;
            if (c != QLatin1Char('.'))
                i += separator.size() - 1;
            plain.append(QLatin1Char('.'));
        } else {
            return std::nullopt;
        }
    }
    // A lone separator has no digits and fails here. Example: "12,5" with ',' as the separator
    // builds "12.5" (2 whole digits, 1 decimal) and stores 12.5; "12." is read as "12".
    if (whole + decimals == 0 || whole > AmountWholeDigits || decimals > AmountDecimals)
        return std::nullopt;
    bool ok = false;
    // plain always uses '.', so it is read with the C locale.
    const double amount = QLocale::c().toDouble(plain.endsWith(QLatin1Char('.')) ? plain.chopped(1) : plain, &ok);
    if (!ok)
        return std::nullopt;
    return QVariant(amount);
}
