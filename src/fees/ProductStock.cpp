/*
 * Builds the Stock tab on the shared price frame: the item list, and beside it one money field
 * bound to the selected item's price row. Each move in the item list reads that item's price. An
 * item that has no price row gets one stored at once, and the new-record handler fills in the
 * row's keys. Load starts the frame's transaction when needed and reads the items before the
 * prices.
 */
#include "ProductStock.h"

#include "components/dbcontrols/DBControls.h"
#include "components/grid/DBGrid.h"
#include "db/Metadata.h"
#include "fbclient/Connection.h"
#include "fbclient/Error.h"
#include "platform/Action.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// Stock prices are not tied to a scheme and start on a fixed day.
constexpr int NoScheme = 0;
const QDate StockPriceStart(2000, 1, 1);

} // namespace

TfrmProductStock::TfrmProductStock(QWidget *owner, fb::Connection &connection)
    : TkivPriceFrame(owner, connection, 400)
{
    setObjectName(QStringLiteral("frmProductStock"));
    // Any move in the item list reads the price of the item it lands on, and an append on the
    // price query fills in the keys of the new row.
    qrProductItem->afterScroll = [this](dataset::Query &) { qrProductItemAfterScroll(); };
    qrProductPrice->onNewRecord = [this](dataset::Query &) { qrProductPriceNewRecord(); };

    pnProductPrice = createColumn(this, QStringLiteral("pnProductPrice"), 250, 0);
    // Level with the top of the item list, under its caption.
    columnLayout(pnProductPrice)->addSpacing(21);
    auto *each = new QWidget(pnProductPrice);
    each->setFixedHeight(21);
    laEach = new QLabel(QStringLiteral("Each:"), each);
    laEach->setObjectName(QStringLiteral("laEach"));
    laEach->setGeometry(0, 0, 44, 21);
    laEach->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    dbEach = new TkivDBEdit(each);
    dbEach->setObjectName(QStringLiteral("dbEach"));
    dbEach->setGeometry(48, 0, 80, 21);
    dbEach->setDataSource(dsProductPrice);
    dbEach->setDataField(QStringLiteral("PRICE"));
    dbEach->setMoneyMode(true);
    laEach->setBuddy(dbEach);
    columnLayout(pnProductPrice)->addWidget(each);
    columnLayout(pnProductPrice)->addStretch(1);
    pnProductPriceBottom = addBottomPanel(pnProductPrice, QStringLiteral("pnProductPriceBottom"));

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(pnProductItem, 1);
    layout->addWidget(pnProductPrice);

    setTabOrder(grProductItem, dbSearch);
    setTabOrder(dbSearch, dbEach);

    OnCreate = [this](TkivFrame *) { kivFrameCreate(); };
    ActionList->updateAll();
}

void TfrmProductStock::kivFrameCreate()
{
    // Nothing is read here: the first Load opens the list.
    qrProductItem->setSql(QStringLiteral("SELECT * FROM PRODUCT WHERE \"ACTIVE\" = 1 AND \"TYPE\" >= 50 ORDER BY ITEM"));
}

void TfrmProductStock::Load()
{
    // The transaction is started only when it is not already active, so a second Load reads in the
    // transaction that is already running.
    if (!tr->isActive())
        tr->start();
    LoadProducts();
    LoadPrices();
    ActionList->updateAll();
}

void TfrmProductStock::LoadPrices()
{
    // Returns while Loading is set, so a call made during a read of prices does not read them
    // again; the scope below covers this read.
    if (Loading)
        return;
    LoadingScope loading(*this);
    const int productId = SelectedId(*qrProductItem);
    ReadPrices(NoScheme, productId);
    // A row is made only for a positive product ID, and only when the read found none for this
    // item.
    if (qrProductPrice->isEmpty() && productId > 0)
        CreatePriceRow(productId);
}

void TfrmProductStock::CreatePriceRow(int productId)
{
    // The append runs qrProductPriceNewRecord, which fills in the ID, scheme, start day and
    // product before the post.
    qrProductPrice->append();
    try {
        qrProductPrice->post();
    } catch (const fb::Error &error) {
        // Only a duplicate or a lock conflict is taken as a row made by another user; any other
        // error propagates to the caller.
        if (!error.hasCode(fb::codes::NoDuplicate) && !error.isLockConflict())
            throw;
        // Someone else made it just now: theirs is the row.
        qrProductPrice->cancel();
        ReadPrices(NoScheme, productId);
    }
}

void TfrmProductStock::qrProductItemAfterScroll()
{
    LoadPrices();
}

void TfrmProductStock::qrProductPriceNewRecord()
{
    // The ID comes from the PRODUCT_PRICE generator, read through the connection's default
    // transaction; a generator does not roll back, so a row that is cancelled still uses up a
    // number.
    DatabaseMetadata metadata(qrProductPrice->connection(), qrProductPrice->connection().defaultTransaction());
    qrProductPrice->field(QStringLiteral("ID")).setValue(metadata.NextGeneratorValue(QStringLiteral("PRODUCT_PRICE")));
    qrProductPrice->field(QStringLiteral("SCHEME_ID")).setValue(NoScheme);
    qrProductPrice->field(QStringLiteral("DATESTART")).setValue(StockPriceStart);
    // The product is the item that is selected when the row is appended, the same item whose
    // prices LoadPrices has just read.
    qrProductPrice->field(QStringLiteral("PRODUCT_ID")).setValue(SelectedId(*qrProductItem));
}
