#include "resources/ids.h"
#include "resources/resources.h"

std::vector<ACCELTABLEDEF> ProgramAccelTables() { return {}; }
