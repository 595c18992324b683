#include "screens/ScreenPreview.h"

#include <gtest/gtest.h>
