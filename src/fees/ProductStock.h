#pragma once

#include "ProductPrice.h"

// The Stock tab: the active stock, non-stock, sundry and service items
// (TYPE 50 and above) with a search, and the one price of the selected
// item, typed in directly. The price is a PRODUCT_PRICE row of no scheme
// (SCHEME_ID 0) starting on 1 January 2000, made the first time an item
// without one is selected.
class TfrmProductStock : public TkivPriceFrame
{
public:
    TfrmProductStock(QWidget *owner, fb::Connection &connection);

    // Opens or reads again the item list, then the selected item's price.
    void Load() override;

    // Components, by their names.
    QFrame *pnProductPrice = nullptr;
    QLabel *laEach = nullptr;
    TkivDBEdit *dbEach = nullptr;
    QFrame *pnProductPriceBottom = nullptr;

    void qrProductItemAfterScroll();
    void qrProductPriceNewRecord();

protected:
    void LoadPrices() override;

private:
    void kivFrameCreate();
    // Stores the price row of the selected item. Another user may store the
    // same row at the same moment (the unique index on product, scheme and
    // start refuses the second): then theirs is read instead.
    void CreatePriceRow(int productId);
};
