#include "update/UpdateCheck.h"
