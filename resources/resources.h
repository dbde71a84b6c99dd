// The program's compiled-in resources, one file per kind.
#pragma once

#include "platform/pm_res.h"

std::vector<MENUDEF> ProgramMenus();               // menus.cpp
std::vector<ACCELTABLEDEF> ProgramAccelTables();   // accels.cpp
std::vector<ICONDEF> ProgramIcons();               // icons.cpp
std::vector<DLGTEMPLATEDEF> ProgramDialogs();      // dialogs.cpp
std::vector<HELPTABLEDEF> ProgramHelpTables();     // helptable.cpp

// All of them together, made once; hand it to PmSetResources.
const PMRESOURCES& ProgramResources();
