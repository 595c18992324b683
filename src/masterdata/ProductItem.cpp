/*
 * Lists every product in a grid with an Active column, ITEM and DESCRIPTION, and filters the rows
 * live through a ProductSearch built over the frame's query. The query's onFilterRecord hook asks
 * m_search about each row. Load runs the base Load and then prepares the search. Each edit of the
 * search box goes through SearchProducts, which sets the new text with a wait cursor shown and
 * grid painting off, and then Edit's state is recomputed. The public constructor opens the product
 * item dialog; the protected one takes any other dialog.
 */
#include "ProductItem.h"

#include "ProductItemProperties.h"
#include "components/grid/DBGrid.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

TfrmProductItem::TfrmProductItem(QWidget *owner, fb::Connection &connection)
    : TfrmProductItem(owner, connection, ShowProductItemProperties)
{
}

TfrmProductItem::TfrmProductItem(QWidget *owner, fb::Connection &connection, ShowDialog showDialog)
    : TkivListFrame(owner, connection, QStringLiteral("SELECT * FROM PRODUCT ORDER BY ITEM"), std::move(showDialog),
                    Reload::WhenConfirmed)
    , m_search(*qr)
{
    setObjectName(QStringLiteral("frmProductItem"));
    // DETAIL can be long: the list keeps only its blob ID.
    qr->setDeferredFields({QStringLiteral("DETAIL")});
    // Every row the query offers is kept or dropped by m_search through qrFilterRecord.
    qr->onFilterRecord = [this](dataset::Query &query) { return qrFilterRecord(query); };

    pnSearch = new QFrame(pnTop);
    pnSearch->setObjectName(QStringLiteral("pnSearch"));
    pnSearch->setFixedWidth(200);
    auto *searchLayout = new QHBoxLayout(pnSearch);
    searchLayout->setContentsMargins(8, 0, 0, 4);
    dbSearch = new QLineEdit(pnSearch);
    dbSearch->setObjectName(QStringLiteral("dbSearch"));
    dbSearch->setPlaceholderText(QStringLiteral("Search"));
    searchLayout->addWidget(dbSearch);
    // Right of Edit, before the stretch that ends the row.
    static_cast<QHBoxLayout *>(pnTop->layout())->insertWidget(2, pnSearch);
    connect(dbSearch, &QLineEdit::textChanged, this, [this] { dbSearchChange(); });
    // Tab order runs Edit, then the search box, then the grid.
    setTabOrder(btnEdit, dbSearch);
    setTabOrder(dbSearch, gr);

    addActiveColumn();
    addFieldColumn(QStringLiteral("ITEM"), 180);
    addFieldColumn(QStringLiteral("DESCRIPTION"), 242);
    setListGridLook(*gr);
    gr->setStretchColumn(2);
}

void TfrmProductItem::Load()
{
    TkivListFrame::Load();
    m_search.prepare();
}

void TfrmProductItem::dbSearchChange()
{
    SearchProducts(*gr, m_search, dbSearch->text());
    // The filter may have hidden the current row or brought one in, so Edit's enabled state is
    // worked out again.
    ActionEditUpdate();
}

bool TfrmProductItem::qrFilterRecord(const dataset::Query &query)
{
    return m_search.accepts(query);
}

void SearchProducts(TkivDBGrid &grid, ProductSearch &search, const QString &text)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    grid.setUpdatesEnabled(false);
    // The local struct's destructor undoes both steps in reverse order at scope exit, so they are
    // given back even when setText throws.
    struct Restore
    {
        TkivDBGrid &grid;
        ~Restore()
        {
            grid.setUpdatesEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } restore{grid};
    // The grid repaints only after this returns, when restore's destructor turns updates back on.
    search.setText(text);
}
