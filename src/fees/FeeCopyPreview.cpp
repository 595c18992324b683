/*
 * Turns a fee copy plan into a table the user checks before it is applied, then applies it once
 * they agree. previewLines flattens the plan's ended, updated, removed and created fees into one
 * line each, grouped by product; previewTotals counts them and sums the amounts exactly.
 * FeeCopyPreviewModel serves each line as text under DisplayRole and as a sortable raw value under
 * UserRole. TfrmFeeCopyPreview shows the lines through a filtering proxy with a search box.
 * PreviewAndApply loops: show, apply and commit on OK, and on a FeeCopyError offer to replan and
 * show again.
 */
#include "FeeCopyPreview.h"

#include "app/shell/MessageBoxes.h"
#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "fees/Money.h"
#include "platform/Messages.h"
#include "platform/ModalDialogs.h"
#include "platform/WaitCursor.h"

#include <QApplication>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

namespace fees {

namespace {

// A null date stands for a fee with no end, as in Fee::end.
QString dateText(const QDate &date)
{
    return date.isNull() ? QStringLiteral("no end") : date.toString(QStringLiteral("dd/MM/yyyy"));
}

QString amountText(const std::optional<double> &amount)
{
    if (!amount)
        return QStringLiteral("-");
    // Every decimal the amount has (up to four), and at least two: the
    // preview shows what will be written, not a rounding of it.
    const auto money = Money::fromDouble(*amount);
    // When Money::fromDouble gives no value, the double is shown with 17 significant digits,
    // enough to tell any two doubles apart.
    if (!money)
        return QString::number(*amount, 'g', 17);
    QString text = money->toString();
    // Pads to at least two decimals: a text of "12" becomes "12.00" and "12.5" becomes "12.50",
    // while "12.3456" is left as it is.
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        text += QStringLiteral(".00");
    else if (text.size() - point - 1 < 2)
        text += QLatin1Char('0');
    return text;
}

// One value when nothing changes, e.g. "12.00"; otherwise both, e.g. "12.00 → 13.20".
QString arrow(const QString &from, const QString &to)
{
    return from == to ? to : from + QStringLiteral(" \u2192 ") + to;
}

} // namespace

// The text of the Change column, which the search box also matches; any value outside the four
// kinds gives an empty text.
QString kindText(PreviewLine::Kind kind)
{
    switch (kind) {
    case PreviewLine::Ends: return QStringLiteral("Ends");
    case PreviewLine::Updated: return QStringLiteral("Updated");
    case PreviewLine::Removed: return QStringLiteral("Removed");
    case PreviewLine::New: return QStringLiteral("New");
    }
    return {};
}

// A product missing from `items` gets an empty name, which the model shows as its bare ID. Ended
// lines show the same amount on both sides, since an ended fee keeps its amounts.
std::vector<PreviewLine> previewLines(const FeeCopyPlan &plan, const std::map<int, QString> &items)
{
    std::vector<PreviewLine> lines;
    const auto item = [&](int productId) {
        const auto found = items.find(productId);
        return found == items.end() ? QString() : found->second;
    };
    for (const EndedFee &e : plan.ended)
        lines.push_back({PreviewLine::Ends, e.before.productId, item(e.before.productId), e.before.id, e.before.start,
                         e.before.end, e.newEnd, e.before.values.price, e.before.values.price});
    // The new end is null and is shown as "no end".
    for (const WrittenFee &w : plan.updated)
        lines.push_back({PreviewLine::Updated, w.productId, item(w.productId), w.id, plan.request.start,
                         w.before->end, QDate(), w.before->values.price, w.after.price});
    // A removed fee's end stays as it was and it has no new amount.
    for (const Fee &f : plan.removed)
        lines.push_back({PreviewLine::Removed, f.productId, item(f.productId), f.id, f.start, f.end, f.end,
                         f.values.price, std::nullopt});
    // A created fee's old amount is its source amount, so the Amount column reads source → scaled;
    // its fee ID is 0 until the plan is applied, and the model shows it as "new".
    for (const WrittenFee &w : plan.created)
        lines.push_back({PreviewLine::New, w.productId, item(w.productId), w.id, plan.request.start, QDate(), QDate(),
                         w.source.price, w.after.price});
    // Stable, so within one product and kind the plan's own order is kept; kinds compare by their
    // enum values.
    std::stable_sort(lines.begin(), lines.end(), [](const PreviewLine &a, const PreviewLine &b) {
        return std::tie(a.productId, a.kind) < std::tie(b.productId, b.kind);
    });
    return lines;
}

// Only updated and created fees enter the amounts: ended fees keep theirs and removed fees have no
// new one. E.g. an update 10.00 → 11.00 and a creation from 5.00 → 5.50 give "15.00 → 16.50".
QString previewTotals(const FeeCopyPlan &plan)
{
    // Summed exactly, in ten-thousandths.
    qint64 before = 0, after = 0;
    const auto units = [](const std::optional<double> &amount) -> qint64 {
        const auto money = amount ? Money::fromDouble(*amount) : std::nullopt;
        // An amount Money::fromDouble gives no value for is rounded to the nearest ten-thousandth;
        // a missing amount counts as 0.
        return money ? money->units : qint64(std::llround(amount.value_or(0) * 10000.0));
    };
    for (const WrittenFee &w : plan.updated) {
        before += units(w.before->values.price);
        after += units(w.after.price);
    }
    for (const WrittenFee &w : plan.created) {
        before += units(w.source.price);
        after += units(w.after.price);
    }
    return QStringLiteral("Ending: %1   Updated: %2   New: %3   Removed: %4   Amounts: %5")
        .arg(plan.ended.size())
        .arg(plan.updated.size())
        .arg(plan.created.size())
        .arg(plan.removed.size())
        .arg(arrow(amountText(Money{before}.toDouble()), amountText(Money{after}.toDouble())));
}

FeeCopyPreviewModel::FeeCopyPreviewModel(std::vector<PreviewLine> lines, QObject *parent)
    : QAbstractTableModel(parent)
    , m_lines(std::move(lines))
{
}

int FeeCopyPreviewModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

int FeeCopyPreviewModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant FeeCopyPreviewModel::data(const QModelIndex &index, int role) const
{
    // DisplayRole gives the text shown; UserRole gives the value the proxy sorts by.
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::UserRole))
        return {};
    const PreviewLine &l = m_lines[static_cast<size_t>(index.row())];
    const bool display = role == Qt::DisplayRole;
    switch (index.column()) {
    // Sorting this column goes by product name, or by the ID as text when there is no name.
    case ProductColumn:
        return display ? (l.product.isEmpty() ? QString::number(l.productId)
                                              : QStringLiteral("%1 (%2)").arg(l.product).arg(l.productId))
                       : QVariant(l.product.isEmpty() ? QString::number(l.productId) : l.product);
    case ChangeColumn:
        return display ? QVariant(kindText(l.kind)) : QVariant(static_cast<int>(l.kind));
    case FeeColumn:
        return display ? (l.feeId ? QVariant(QString::number(l.feeId)) : QVariant(QStringLiteral("new")))
                       : QVariant(l.feeId);
    case StartColumn:
        return display ? QVariant(dateText(l.start)) : QVariant(l.start);
    case EndColumn:
        if (display)
            return l.kind == PreviewLine::Removed ? dateText(l.oldEnd) + QStringLiteral(" (removed)")
                                                  : arrow(dateText(l.oldEnd), dateText(l.newEnd));
        // A null new end sorts as 31/12/9999, so fees with no end come last in ascending order.
        return l.newEnd.isNull() ? QVariant(QDate(9999, 12, 31)) : QVariant(l.newEnd);
    case AmountColumn:
        if (display)
            return l.kind == PreviewLine::Removed ? amountText(l.oldAmount)
                                                  : arrow(amountText(l.oldAmount), amountText(l.newAmount));
        // Sorts by the new amount, failing that the old one, failing that 0.
        return l.newAmount.value_or(l.oldAmount.value_or(0));
    }
    return {};
}

QVariant FeeCopyPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles follow the column enum's order; sections outside 0..ColumnCount-1 get no title.
    static const char *const titles[] = {"Product", "Change", "Fee", "Start", "End", "Amount"};
    return section >= 0 && section < ColumnCount ? QString::fromLatin1(titles[section]) : QVariant();
}

} // namespace fees

// Made with no parent; PreviewAndApply owns it and shows it with platform::execModal.
TfrmFeeCopyPreview::TfrmFeeCopyPreview(const fees::FeeCopyPlan &plan, const std::map<int, QString> &items,
                                       const QString &caption)
    : QDialog(nullptr)
{
    setObjectName(QStringLiteral("frmFeeCopyPreview"));
    setWindowTitle(caption);
    resize(640, 420);

    laTotals = new QLabel(fees::previewTotals(plan), this);
    laTotals->setObjectName(QStringLiteral("laTotals"));
    dbSearch = new QLineEdit(this);
    dbSearch->setObjectName(QStringLiteral("dbSearch"));
    dbSearch->setPlaceholderText(QStringLiteral("Search"));
    dbSearch->setClearButtonEnabled(true);

    model = new fees::FeeCopyPreviewModel(fees::previewLines(plan, items), this);
    filter = new QSortFilterProxyModel(this);
    filter->setSourceModel(model);
    // Sorting by UserRole orders dates and amounts by value rather than by their text, e.g. 9.50
    // before 10.00.
    filter->setSortRole(Qt::UserRole);
    // -1 matches the search text against the display text of every column, so a product name, a
    // kind or a date all filter.
    filter->setFilterKeyColumn(-1);
    filter->setFilterCaseSensitivity(Qt::CaseInsensitive);
    connect(dbSearch, &QLineEdit::textChanged, filter, &QSortFilterProxyModel::setFilterFixedString);

    grPlan = new QTableView(this);
    grPlan->setObjectName(QStringLiteral("grPlan"));
    grPlan->setModel(filter);
    // The plan's own order until a title is clicked: with no sort column
    // set first, enabling sorting sorts nothing (a large plan would
    // otherwise be sorted by product once before it is shown).
    grPlan->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    grPlan->setSortingEnabled(true);
    // Column widths from the first lines, not from every line of a large plan.
    grPlan->horizontalHeader()->setResizeContentsPrecision(200);
    grPlan->setSelectionBehavior(QAbstractItemView::SelectRows);
    grPlan->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grPlan->verticalHeader()->hide();
    grPlan->horizontalHeader()->setStretchLastSection(true);
    grPlan->resizeColumnsToContents();

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(laTotals);
    layout->addWidget(dbSearch);
    layout->addWidget(grPlan, 1);
    layout->addLayout(buttons);
}

// Names only products with TYPE below 50, the only ones a copy takes; other products show by ID
// alone.
std::map<int, QString> PreviewItems(fb::Transaction &transaction)
{
    std::map<int, QString> items;
    fb::Statement q(transaction.connection(), QStringLiteral("SELECT ID, ITEM FROM PRODUCT WHERE \"TYPE\" < 50"));
    q.open(transaction);
    while (q.fetch())
        items[q.value(0).toInt()] = q.value(1).toString();
    q.close();
    return items;
}

// Returns true only once the plan is applied and committed. `what` names the action in the
// question asked after a refusal; `replan` refreshes `plan` in place.
bool PreviewAndApply(fees::FeeCopyPlan &plan, fb::Transaction &transaction, const QString &caption,
                     const std::function<bool(fees::FeeCopyPlan &)> &replan, const QString &what)
{
    const std::map<int, QString> items = PreviewItems(transaction);
    for (;;) {
        // A new dialog each round, so that after a replan it shows the refreshed plan and totals.
        auto preview = std::make_unique<TfrmFeeCopyPreview>(plan, items, caption);
        if (platform::execModal(*preview) != QDialog::Accepted)
            return false;
        try {
            // Exactly the plan shown: it is refused when the fees are no
            // longer as it read them.
            platform::WaitCursor wait;
            fees::applyFeeCopy(transaction, plan);
            // Commit retaining makes the copy durable while leaving the transaction open for the
            // caller.
            transaction.commitRetaining();
            return true;
        } catch (const fees::FeeCopyError &e) {
            if (ShowMessageBox(QString::fromStdString(e.what())
                                   + QStringLiteral("\n\nPreview the %1 again with the fees as they are now?").arg(what),
                               platform::mb::YesNo | platform::mb::IconQuestion)
                != platform::mb::IdYes)
                return false;
        }
        // A false replan ends the loop without applying anything.
        if (!replan(plan))
            return false;
    }
}
