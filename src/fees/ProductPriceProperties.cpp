#include "ProductPriceProperties.h"

bool ShowProductPriceProperties(dataset::Query &, dataset::State)
{
    return false;
}
