#pragma once

#include "dataset/Query.h"

// Opens the fee dialog on the Prices tab's fee query: a new fee (insert) or
// the dates of the current one (edit). True when the user confirmed with OK.
bool ShowProductPriceProperties(dataset::Query &dataSet, dataset::State mode);
