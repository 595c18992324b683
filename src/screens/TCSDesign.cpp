#include "screens/TCSDesign.h"
