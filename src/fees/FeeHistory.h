#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <vector>

namespace fb {
class Connection;
class Transaction;
}

// The fee history: every change made to a PRODUCT_PRICE row, column by
// column, as the database recorded it. The trigger PRODUCT_PRICE_AUDIT
// writes it in the transaction of the change, so whatever writes a fee
// (this program's fee list, fee dialog, copy, undo or import, or another
// program of the group) leaves its record, and a change that is rolled back
// leaves none. Nothing here needs a window.
namespace fees {

enum class FeeChangeKind { Added, Changed, Removed };

// One column of one fee, changed once.
struct FeeChange
{
    qint64 id = 0; // increases with every record: newer changes have higher ids; the
                   // columns of one added or removed fee are one record and share it
    int feeId = 0;
    int productId = 0; // the fee's product and scheme after the change (before, for a removal)
    int schemeId = 0;
    FeeChangeKind kind = FeeChangeKind::Changed;
    QString column;    // PRODUCT_PRICE's column name: "PRICE", "DATEEND", ...
    QVariant oldValue; // QDate, int or double as stored; null for none
    QVariant newValue;
    QString user; // the logon user, or the database user of another program
    QDateTime time;
    qint64 transactionId = 0; // the changes of one unit (a copy, an undo) share it
};

// The changes of one fee, newest first.
std::vector<FeeChange> readFeeHistory(fb::Transaction &transaction, int feeId);
// The changes of every fee of a product under a scheme, removed fees
// included, newest first.
std::vector<FeeChange> readProductHistory(fb::Transaction &transaction, int productId, int schemeId);

// A value as the history shows it: amounts exactly as stored (to four
// decimals when that is exact, with every digit otherwise), dates as
// dd/MM/yyyy, "" for none.
QString historyValueText(const QVariant &value);
// "Added", "Changed", "Removed".
QString historyKindText(FeeChangeKind kind);
// A column's name for people: "DATEEND" -> "Date end", "PRICE_3" -> "Price 3".
QString historyColumnText(const QString &column);

// Makes the logon user known to the database session, so that the changes
// this connection makes are recorded under that name. Call after every
// connect; it holds until the connection closes.
void SetLogonUser(fb::Connection &connection, const QString &userName);

} // namespace fees
