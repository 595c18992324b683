#include "publish/PublishPanel.h"
