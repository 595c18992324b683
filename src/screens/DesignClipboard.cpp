#include "screens/DesignClipboard.h"
