#include "resources/ids.h"
#include "resources/resources.h"

std::vector<HELPTABLEDEF> ProgramHelpTables() { return {}; }
