#include "ProductPriceListCopy.h"

bool ShowProductPriceListCopy(int, int, fb::Transaction &)
{
    return false;
}
