#include "screens/DesignDocument.h"
