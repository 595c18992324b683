#include "import/PracticeImport.h"
