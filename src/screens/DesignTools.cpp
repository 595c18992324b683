#include "screens/DesignTools.h"
