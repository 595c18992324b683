#include "screens/TCSProperties.h"
