#include "update/Updater.h"
