#include "resources/ids.h"
#include "resources/resources.h"

std::vector<DLGTEMPLATEDEF> ProgramDialogs() { return {}; }
