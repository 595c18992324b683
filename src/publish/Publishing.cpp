#include "publish/Publishing.h"
