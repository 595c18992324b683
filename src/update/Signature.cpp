#include "update/Signature.h"
