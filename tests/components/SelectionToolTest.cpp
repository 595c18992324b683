#include "components/resizer/SelectionTool.h"

#include <gtest/gtest.h>
