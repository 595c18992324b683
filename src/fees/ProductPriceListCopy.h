#pragma once

namespace fb {
class Transaction;
}

// Copies the fees of scheme `schemeId` (of one product, or of all when
// `productId` is -1) onto a scheme the user picks, from a start date and
// scaled by a percentage, in `transaction` (the Prices tab's). True when
// the user confirmed with OK.
bool ShowProductPriceListCopy(int schemeId, int productId, fb::Transaction &transaction);
