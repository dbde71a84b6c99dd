// The verbs of tvl beyond check, dump and resave, and what they share with main.
#pragma once

#include "tools/formats/files.h"

// The verbs, called by main with the arguments after the verb.
int TvlExportMain(int argc, char** argv);
int TvlImportMain(int argc, char** argv);

// The headless desktop the document code needs (main window, tree window, container).
bool TvlSetUpDesktop();
