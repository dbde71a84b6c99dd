#include "resources/ids.h"
#include "resources/resources.h"

std::vector<MENUDEF> ProgramMenus() { return {}; }
