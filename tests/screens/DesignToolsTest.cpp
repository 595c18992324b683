#include "screens/DesignTools.h"

#include <gtest/gtest.h>
