#pragma once

#include "fees/FeeHistory.h"

#include <QDialog>

#include <map>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QTreeWidget;

namespace fb {
class Connection;
}

// The history of one fee: every change recorded for it, newest first, with
// its time, user, the fee, what happened, the column and the old and new
// value. A check box widens it to every fee of the fee's product under its
// scheme. Read only; Esc or Close closes it.
class TfrmFeeHistory : public QDialog
{
    Q_OBJECT

public:
    TfrmFeeHistory();
    ~TfrmFeeHistory() override;

    // Components, by their names.
    QLabel *laWhat = nullptr;
    QCheckBox *cbProduct = nullptr;
    QTreeWidget *grHistory = nullptr;
    QLabel *laEmpty = nullptr;
    QPushButton *btnClose = nullptr;

    // The columns of grHistory.
    enum Column { colTime, colUser, colFee, colChange, colColumn, colOld, colNew, ColumnCount };

    // Reads the history of fee `feeId` in a transaction of its own. False
    // (and nothing read) when the fee is not there and has no history.
    bool Load(fb::Connection &connection, int feeId);
    bool Execute(fb::Connection &connection, int feeId);

    // The rows grHistory shows now.
    const std::vector<fees::FeeChange> &shown() const;

private:
    void cbProductClick();
    QString feeText(int feeId) const;

    std::vector<fees::FeeChange> m_fee;
    std::vector<fees::FeeChange> m_product;
    std::map<int, QDate> m_starts; // the start date of each fee in the lists, where known
};

// Shows the history of fee `feeId` (the ID of the fee list's current row)
// modally. False when there is no such fee.
bool ShowFeeHistory(fb::Connection &connection, int feeId, QWidget *parent);
