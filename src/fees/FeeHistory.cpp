/*
 * Reads PRODUCT_PRICE_HISTORY rows into FeeChange values and turns them into text for display.
 * read() builds one SELECT of the fixed record columns followed by the fee image columns, newest
 * record first. It maps each row either to one change, its text or double values typed back by
 * column name, or, for a whole-fee record marked "*", to one change per filled image column
 * through expandWholeFee. The two public readers differ only in their WHERE clause. The text
 * helpers format values, kinds and column names, and SetLogonUser puts the user name into a
 * session context variable.
 */
#include "FeeHistory.h"

#include "Money.h"
#include "db/Schema.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"

#include <QLocale>

namespace fees {

namespace {

// The columns every record has; an added or removed fee has the fee's own
// columns after them.
const char *const Columns = "ID, PRICE_ID, PRODUCT_ID, SCHEME_ID, KIND, FIELD, OLD_VALUE, NEW_VALUE, "
                            "OLD_AMOUNT, NEW_AMOUNT, USER_NAME, CHANGED, TRANSACTION_ID";
// Columns names thirteen columns, so q.value(13) is the first image column; this number must
// change whenever Columns does.
constexpr int ImageStart = 13;

// The history keeps dates and whole numbers as text and amounts in double
// columns: back to the type of the fee's own column.
QVariant typed(const QString &column, const QVariant &text, const QVariant &amount)
{
    // When the amount column holds a value, the text column is not looked at.
    if (!amount.isNull())
        return amount.toDouble();
    if (text.isNull())
        return {};
    // Columns whose names start with DATE read back as ISO dates, and text that does not parse
    // gives an invalid QDate. Everything else becomes a whole number, e.g. " 3 " for RANGE_1 gives
    // int 3.
    if (column.startsWith(QLatin1String("DATE")))
        return QDate::fromString(text.toString().trimmed(), Qt::ISODate);
    return text.toString().trimmed().toInt();
}

FeeChangeKind kindOf(const QString &code)
{
    // Only "I" and "D" are recognised; any other code, a blank one included, counts as a change.
    if (code == QLatin1String("I"))
        return FeeChangeKind::Added;
    if (code == QLatin1String("D"))
        return FeeChangeKind::Removed;
    return FeeChangeKind::Changed;
}

// A whole-fee record as the column by column changes it stands for: every
// column the fee had a value in, in the order column records of one change
// come back (newest first: the last column first).
void expandWholeFee(const FeeChange &record, const std::vector<QVariant> &image, std::vector<FeeChange> &changes)
{
    const QStringList columns = schema::feeImageColumns();
    const bool added = record.kind == FeeChangeKind::Added;
    // Null image values are skipped, so an empty column of the fee yields no row. The value lands
    // in newValue for an addition and in oldValue for a removal.
    auto push = [&](const QString &column, const QVariant &value) {
        if (value.isNull())
            return;
        FeeChange c = record;
        c.column = column;
        (added ? c.newValue : c.oldValue) = value;
        changes.push_back(std::move(c));
    };
    // The image must hold at least as many values as feeImageColumns() names; read guarantees this
    // by filling it from the same list.
    for (qsizetype i = columns.size() - 1; i >= 0; --i) {
        const QVariant &value = image[size_t(i)];
        // Timestamps are cut to dates and other values that are not doubles or dates become ints,
        // so these changes carry the same types that typed() gives single column records.
        if (value.typeId() == QMetaType::QDateTime)
            push(columns[i], value.toDate());
        else if (value.isNull() || value.typeId() == QMetaType::Double || value.typeId() == QMetaType::QDate)
            push(columns[i], value);
        else
            push(columns[i], value.toInt());
    }
    // The owner columns come last; as ints they are never null, so every expanded record includes
    // them.
    push(QStringLiteral("SCHEME_ID"), record.schemeId);
    push(QStringLiteral("PRODUCT_ID"), record.productId);
}

// where is pasted into the SQL text as it stands; its values arrive through params.
std::vector<FeeChange> read(fb::Transaction &transaction, const QString &where, const fb::ParamList &params)
{
    const QStringList image = schema::feeImageColumns();
    fb::Statement q(transaction.connection(), QStringLiteral("SELECT %1, %2 FROM PRODUCT_PRICE_HISTORY %3 ORDER BY ID DESC")
                                                  .arg(QLatin1String(Columns), image.join(QStringLiteral(", ")), where));
    q.setParams(params);
    q.open(transaction);
    std::vector<FeeChange> changes;
    // The statement is closed whether the fetch loop finishes or throws, and the exception is
    // passed on.
    try {
        while (q.fetch()) {
            FeeChange c;
            c.id = q.value(0).toLongLong();
            c.feeId = q.value(1).toInt();
            c.productId = q.value(2).toInt();
            c.schemeId = q.value(3).toInt();
            c.kind = kindOf(q.value(4).toString().trimmed());
            c.column = q.value(5).toString().trimmed();
            c.user = q.value(10).toString();
            c.time = q.value(11).toDateTime();
            c.transactionId = q.value(12).toLongLong();
            // A whole-fee record: the image columns carry the fee, the OLD and NEW columns are not
            // read, and every change it yields shares its id.
            if (c.column == QLatin1String("*")) {
                std::vector<QVariant> values;
                for (int i = 0; i < image.size(); ++i)
                    values.push_back(q.value(ImageStart + i));
                expandWholeFee(c, values, changes);
                continue;
            }
            c.oldValue = typed(c.column, q.value(6), q.value(8));
            c.newValue = typed(c.column, q.value(7), q.value(9));
            changes.push_back(std::move(c));
        }
    } catch (...) {
        q.close();
        throw;
    }
    q.close();
    return changes;
}

} // namespace

std::vector<FeeChange> readFeeHistory(fb::Transaction &transaction, int feeId)
{
    return read(transaction, QStringLiteral("WHERE PRICE_ID = :PRICE_ID"), {{QStringLiteral("PRICE_ID"), feeId}});
}

std::vector<FeeChange> readProductHistory(fb::Transaction &transaction, int productId, int schemeId)
{
    return read(transaction, QStringLiteral("WHERE PRODUCT_ID = :PRODUCT_ID AND SCHEME_ID = :SCHEME_ID"),
                {{QStringLiteral("PRODUCT_ID"), productId}, {QStringLiteral("SCHEME_ID"), schemeId}});
}

QString historyValueText(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::Double: {
        const double amount = value.toDouble();
        // An amount that comes back unchanged through Money prints with at most four decimals:
        // 12.5 gives "12.5". 0.00005 rounds to 0 units, and 0 differs from 0.00005, so it falls
        // through to the shortest digits.
        const std::optional<Money> money = Money::fromDouble(amount);
        if (money && money->toDouble() == amount)
            return money->toString();
        // Not a four-decimal amount (another program wrote it): every digit.
        return QString::number(amount, 'g', QLocale::FloatingPointShortest);
    }
    default:
        return value.toString();
    }
}

QString historyKindText(FeeChangeKind kind)
{
    // Changed, and any value outside the enum, both reach the final return.
    switch (kind) {
    case FeeChangeKind::Added:
        return QStringLiteral("Added");
    case FeeChangeKind::Removed:
        return QStringLiteral("Removed");
    case FeeChangeKind::Changed:
        break;
    }
    return QStringLiteral("Changed");
}

QString historyColumnText(const QString &column)
{
    static const std::pair<const char *, const char *> names[] = {
        {"PRODUCT_ID", "Product"},      {"SCHEME_ID", "Scheme"},       {"DATESTART", "Date start"},
        {"DATEEND", "Date end"},        {"PRICE", "Price"},            {"BAND", "Band"},
        {"URGENT", "Urgent"},           {"PRICE_MAXIMUM", "Maximum"}, {"PRICE_JAW", "Jaw"},
        {"PRICE_SEXTANT", "Sextant"},   {"PRICE_SUPPLEMENT", "Supplement"}, {"SDR", "SDR"}};
    for (const auto &[name, text] : names)
        if (column == QLatin1String(name))
            return QLatin1String(text);
    // PRICE_n, ALLOW_n, RANGE_n
    const qsizetype underscore = column.lastIndexOf(QLatin1Char('_'));
    // Fallback for names missing from the table: "RANGE_2" gives the word "range" and then "Range
    // 2". A name with no underscore, or with one only at its start, is returned as it is.
    if (underscore > 0) {
        const QString word = column.left(underscore).toLower();
        return word.left(1).toUpper() + word.mid(1) + QLatin1Char(' ') + column.mid(underscore + 1);
    }
    return column;
}

void SetLogonUser(fb::Connection &connection, const QString &userName)
{
    // An empty name sets the variable to null; a longer name is cut to 128 characters to fit the
    // VARCHAR(128) cast.
    const QVariant name = userName.isEmpty() ? QVariant() : QVariant(userName.left(128));
    // The variable's name is part of the SQL text; only the user name goes in as a parameter.
    connection.scalar(QStringLiteral("SELECT RDB$SET_CONTEXT('USER_SESSION', '%1', "
                                     "CAST(:USER_NAME AS VARCHAR(128) CHARACTER SET UTF8)) FROM RDB$DATABASE")
                          .arg(QLatin1String(schema::LogonUserVariable)),
                      {{QStringLiteral("USER_NAME"), name}});
}

} // namespace fees
