#pragma once

#include <QString>

namespace codes {

// The name of a chart code: surface combinations for 1..31 (and the 5001..5031 / 6001..6031 forms
// that map back), the listed treatment codes with their ranges, an empty text for 0 and for the
// codes the vocabulary leaves empty, and the code's decimal digits for any other code.
QString ChartName(int code);

} // namespace codes
