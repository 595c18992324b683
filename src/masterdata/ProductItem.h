#pragma once

#include "ListFrame.h"
#include "ProductSearch.h"

class QFrame;
class QLineEdit;

// The Item sub-tab: every product with a live search over its item and
// description. The list is read without the products' DETAIL, which the
// product dialog reads for the one row it opens.
class TfrmProductItem : public TkivListFrame
{
public:
    TfrmProductItem(QWidget *owner, fb::Connection &connection);

    // Also prepares the search over the rows just read.
    void Load() override;

    // Components, by their names.
    QFrame *pnSearch = nullptr;
    QLineEdit *dbSearch = nullptr;

    void dbSearchChange();
    bool qrFilterRecord(const dataset::Query &query);

protected:
    // New and Edit open `showDialog` instead of the product item dialog.
    TfrmProductItem(QWidget *owner, fb::Connection &connection, ShowDialog showDialog);

private:
    ProductSearch m_search;
};

// What a change of the search box does in the product lists: the filter
// follows the new text with the hourglass shown and the grid not drawn,
// both given back whatever happens.
void SearchProducts(TkivDBGrid &grid, ProductSearch &search, const QString &text);
