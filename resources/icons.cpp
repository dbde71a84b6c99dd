/*
 * Supplies an empty icon list, so mkicon.cpp draws its fallback book.
 */
#include "resources/ids.h"
#include "resources/resources.h"

std::vector<ICONDEF> ProgramIcons() { return {}; }
