#include "screens/DesignClipboard.h"

#include <gtest/gtest.h>
