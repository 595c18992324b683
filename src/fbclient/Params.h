#pragma once

#include <QString>
#include <QVariant>

#include <utility>
#include <vector>

namespace fb {

// Named parameter values: {{"SCHEME_ID", 5}, {"PRODUCT_ID", 7}}.
using ParamList = std::vector<std::pair<QString, QVariant>>;

} // namespace fb
