/*
 * A modal, resizable dialog that lists recorded fee changes. Load reads everything in one
 * read-committed transaction of its own: the fee's product and scheme (taken from its newest
 * history record once the fee is gone), the history of the fee and of every fee of that product
 * under that scheme, and the start dates used to name fees. cbProductClick then fills the tree
 * from whichever list the check box selects, without reading again. Execute runs Load before
 * showing the dialog, and ShowFeeHistory creates, centres and runs a window that lives only for
 * that call.
 */
#include "FeeHistoryWindow.h"

#include "fbclient/Connection.h"
#include "fbclient/Statement.h"
#include "fbclient/Transaction.h"
#include "masterdata/PropertiesDialog.h"
#include "platform/ModalDialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <memory>

TfrmFeeHistory::TfrmFeeHistory()
{
    setObjectName(QStringLiteral("frmFeeHistory"));
    setWindowTitle(QStringLiteral("Fee History"));
    applyDialogLook(*this);
    // A list to read: this one may be resized.
    setWindowFlags(windowFlags() & ~Qt::MSWindowsFixedSizeDialogHint);
    setSizeGripEnabled(true);

    laWhat = new QLabel(this);
    laWhat->setObjectName(QStringLiteral("laWhat"));
    // Plain text, so a product or scheme name is never read as markup.
    laWhat->setTextFormat(Qt::PlainText);
    QFont bold = laWhat->font();
    bold.setBold(true);
    laWhat->setFont(bold);

    cbProduct = new QCheckBox(QStringLiteral("All fees of this product under this scheme"), this);
    cbProduct->setObjectName(QStringLiteral("cbProduct"));
    // Each toggle rebuilds the rows from the two lists already read; nothing is fetched again.
    connect(cbProduct, &QCheckBox::toggled, this, [this] { cbProductClick(); });

    grHistory = new QTreeWidget(this);
    grHistory->setObjectName(QStringLiteral("grHistory"));
    grHistory->setColumnCount(ColumnCount);
    grHistory->setHeaderLabels({QStringLiteral("Time"), QStringLiteral("User"), QStringLiteral("Fee"),
                                QStringLiteral("Change"), QStringLiteral("Column"), QStringLiteral("Old value"),
                                QStringLiteral("New value")});
    grHistory->setRootIsDecorated(false);
    grHistory->setUniformRowHeights(true);
    grHistory->setAlternatingRowColors(true);
    grHistory->setSelectionMode(QAbstractItemView::SingleSelection);
    grHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    grHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grHistory->setAllColumnsShowFocus(true);
    grHistory->header()->setStretchLastSection(true);
    grHistory->header()->setSectionsMovable(false);

    laEmpty = new QLabel(QStringLiteral("No changes are recorded."), this);
    laEmpty->setObjectName(QStringLiteral("laEmpty"));
    // Shown only by cbProductClick, when the list it fills has no rows.
    laEmpty->hide();

    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setMinimumWidth(75);
    btnClose->setDefault(true);
    // Close and Esc both reject; the window returns no result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(laEmpty);
    bottom->addStretch();
    bottom->addWidget(btnClose);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(6);
    layout->addWidget(laWhat);
    layout->addWidget(cbProduct);
    layout->addWidget(grHistory, 1);
    layout->addLayout(bottom);
    resize(760, 420);
}

TfrmFeeHistory::~TfrmFeeHistory() = default;

bool TfrmFeeHistory::Load(fb::Connection &connection, int feeId)
{
    fb::Transaction tr(connection, {fb::Isolation::ReadCommitted, true, true});
    tr.start();
    int productId = 0;
    int schemeId = 0;
    bool exists = false;
    {
        // The fee's current owner; no row means the fee has been deleted.
        fb::Statement q(connection, QStringLiteral("SELECT PRODUCT_ID, SCHEME_ID FROM PRODUCT_PRICE WHERE ID = :ID"));
        q.setParam(QStringLiteral("ID"), feeId);
        q.open(tr);
        if (q.fetch()) {
            exists = true;
            productId = q.value(0).toInt();
            schemeId = q.value(1).toInt();
        }
        q.close();
    }
    // Read before the exists test, because a deleted fee's owner can only come from its history.
    m_fee = fees::readFeeHistory(tr, feeId);
    if (!exists) {
        // Removed since: its history still says whose it was.
        if (m_fee.empty()) {
            // Neither a row nor a history: the transaction is committed and false is returned, so
            // no window opens.
            tr.commit();
            return false;
        }
        // The history is newest first, so front() is the latest record; for a removal its ids are
        // the owner at the time the fee was removed.
        productId = m_fee.front().productId;
        schemeId = m_fee.front().schemeId;
    }
    m_product = fees::readProductHistory(tr, productId, schemeId);

    m_starts.clear();
    {
        fb::Statement q(connection, QStringLiteral("SELECT ID, DATESTART FROM PRODUCT_PRICE "
                                                   "WHERE PRODUCT_ID = :PRODUCT_ID AND SCHEME_ID = :SCHEME_ID"));
        q.setParams({{QStringLiteral("PRODUCT_ID"), productId}, {QStringLiteral("SCHEME_ID"), schemeId}});
        q.open(tr);
        while (q.fetch())
            m_starts[q.value(0).toInt()] = q.value(1).toDate();
        q.close();
    }
    // Removed fees get their start from the DATESTART of their removal record. emplace leaves an
    // existing entry alone, so a fee that still exists keeps its current date, and among several
    // records for one fee the newest wins.
    for (const fees::FeeChange &c : m_product)
        if (c.kind == fees::FeeChangeKind::Removed && c.column == QLatin1String("DATESTART"))
            m_starts.emplace(c.feeId, c.oldValue.toDate());

    // Names are read in the same transaction; a missing product or scheme gives empty text, and
    // the label falls back to the id.
    const QString product = connection
                                .scalar(QStringLiteral("SELECT ITEM FROM PRODUCT WHERE ID = :ID"),
                                        {{QStringLiteral("ID"), productId}}, &tr)
                                .toString();
    const QString scheme = connection
                               .scalar(QStringLiteral("SELECT NAME FROM SCHEME WHERE ID = :ID"),
                                       {{QStringLiteral("ID"), schemeId}}, &tr)
                               .toString();
    tr.commit();

    // With product 12, scheme 3, no names and fee 40 of unknown start, the label reads "Product 12
    // under scheme 3, fee 40".
    laWhat->setText(QStringLiteral("%1 under %2, %3")
                        .arg(product.isEmpty() ? QStringLiteral("Product %1").arg(productId) : product,
                             scheme.isEmpty() ? QStringLiteral("scheme %1").arg(schemeId) : scheme,
                             feeText(feeId).toLower()));
    setProperty("feeId", feeId);
    // Fills the grid for the first time, in the check box's current state.
    cbProductClick();
    return true;
}

QString TfrmFeeHistory::feeText(int feeId) const
{
    const auto start = m_starts.find(feeId);
    // A fee with no start date, or an invalid one, is named by its id.
    if (start == m_starts.end() || !start->second.isValid())
        return QStringLiteral("Fee %1").arg(feeId);
    return QStringLiteral("Fee from %1").arg(start->second.toString(QStringLiteral("dd/MM/yyyy")));
}

const std::vector<fees::FeeChange> &TfrmFeeHistory::shown() const
{
    return cbProduct->isChecked() ? m_product : m_fee;
}

void TfrmFeeHistory::cbProductClick()
{
    // The tree is rebuilt from scratch on every toggle.
    grHistory->clear();
    QList<QTreeWidgetItem *> items;
    for (const fees::FeeChange &c : shown()) {
        auto *item = new QTreeWidgetItem;
        item->setText(colTime, c.time.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        item->setText(colUser, c.user);
        item->setText(colFee, feeText(c.feeId));
        item->setText(colChange, fees::historyKindText(c.kind));
        item->setText(colColumn, fees::historyColumnText(c.column));
        item->setText(colOld, fees::historyValueText(c.oldValue));
        item->setText(colNew, fees::historyValueText(c.newValue));
        // Amounts line up on the right.
        for (int column : {colOld, colNew})
            if (c.oldValue.typeId() == QMetaType::Double || c.newValue.typeId() == QMetaType::Double)
                item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        items.append(item);
    }
    grHistory->addTopLevelItems(items);
    for (int column = 0; column < ColumnCount; ++column)
        grHistory->resizeColumnToContents(column);
    // Showing one fee, the Fee column would repeat the same text on every row, so it appears only
    // in the product view.
    grHistory->setColumnHidden(colFee, !cbProduct->isChecked());
    if (!items.isEmpty())
        grHistory->setCurrentItem(items.constFirst());
    laEmpty->setVisible(items.isEmpty());
}

bool TfrmFeeHistory::Execute(fb::Connection &connection, int feeId)
{
    // A fee with neither a row nor a history opens no window.
    if (!Load(connection, feeId))
        return false;
    grHistory->setFocus();
    platform::execModal(*this);
    return true;
}

bool ShowFeeHistory(fb::Connection &connection, int feeId, QWidget *parent)
{
    // The window has no Qt parent; the unique_ptr deletes it when the call returns.
    auto window = std::make_unique<TfrmFeeHistory>();
    if (parent)
        window->move(parent->window()->geometry().center() - window->rect().center());
    return window->Execute(connection, feeId);
}
