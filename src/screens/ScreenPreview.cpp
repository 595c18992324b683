#include "screens/ScreenPreview.h"
