#pragma once

#include "fees/FeeCopy.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QString>

#include <functional>

#include <map>
#include <vector>

namespace fb {
class Transaction;
}

class QLabel;
class QLineEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace fees {

// One line of a copy's preview: what happens to one fee of the target.
struct PreviewLine
{
    enum Kind { Ends, Updated, Removed, New };
    Kind kind = New;
    int productId = 0;
    QString product;  // the product's ITEM, when known
    int feeId = 0;    // 0 for a new fee
    QDate start;
    QDate oldEnd, newEnd; // null: no end
    std::optional<double> oldAmount, newAmount; // PRICE; a new fee's old amount is its source's
};

// The lines of a plan, per product in the order ended, updated, removed,
// new. `items` names the products (ID → ITEM).
std::vector<PreviewLine> previewLines(const FeeCopyPlan &plan, const std::map<int, QString> &items = {});

// The counts of a plan and the sum of its new amounts against their old
// ones, in one line for the top of the preview.
QString previewTotals(const FeeCopyPlan &plan);

QString kindText(PreviewLine::Kind kind);

// The preview as a table: Product, Change, Fee, Start, End, Amount. Sorts by
// the values themselves (Qt::UserRole); Qt::DisplayRole is the text shown.
class FeeCopyPreviewModel : public QAbstractTableModel
{
public:
    enum Column { ProductColumn, ChangeColumn, FeeColumn, StartColumn, EndColumn, AmountColumn, ColumnCount };

    explicit FeeCopyPreviewModel(std::vector<PreviewLine> lines, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const std::vector<PreviewLine> &lines() const { return m_lines; }

private:
    std::vector<PreviewLine> m_lines;
};

} // namespace fees

// The preview window: the totals at the top, the plan's lines below,
// sortable by any column and narrowed by a search over every column. OK
// means: apply exactly this plan.
class TfrmFeeCopyPreview : public QDialog
{
public:
    TfrmFeeCopyPreview(const fees::FeeCopyPlan &plan, const std::map<int, QString> &items, const QString &caption);

    QLabel *laTotals = nullptr;
    QLineEdit *dbSearch = nullptr;
    QTableView *grPlan = nullptr;
    QPushButton *btnOK = nullptr;
    QPushButton *btnCancel = nullptr;
    fees::FeeCopyPreviewModel *model = nullptr;
    QSortFilterProxyModel *filter = nullptr;
};

// The products charged by scheme, ID -> ITEM, for a preview's lines.
std::map<int, QString> PreviewItems(fb::Transaction &transaction);

// Shows `plan` in the preview window under `caption`; its OK applies
// exactly that plan in `transaction` and commits it (retaining). When the
// plan is refused because the fees changed meanwhile, the user may have it
// worked out again by `replan` (false: the user was told why there is
// nothing to apply) and previewed afresh. `what` names the change in that
// question ("copy", "import"). True when the plan was applied.
bool PreviewAndApply(fees::FeeCopyPlan &plan, fb::Transaction &transaction, const QString &caption,
                     const std::function<bool(fees::FeeCopyPlan &)> &replan, const QString &what);
