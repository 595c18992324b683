#include "components/resizer/SelectionTool.h"
