// The options of the program's command line, and the code page of new documents that they and
// the settings file ("codepage=N", state/settings.h) choose.
#pragma once

#include "platform/pm.h"

#include <string>

// "--codepage N" (or "--codepage=N") anywhere, then at most one document.
struct StartOptions {
    ULONG ulCodePage = 0;        // 0: not given
    std::string document;        // empty: none
    bool fManyDocuments = false; // more than one document was named (none is opened)
    std::string problem;         // an option the program could not use, in words
};
StartOptions ParseStartOptions(int argc, char** argv);

// The code page of new documents: the command line's, else the settings' "codepage", else
// 1208 (UTF-8). A number that is no code page, or a code page the layer does not know, is told
// on standard error and passed over.
ULONG NewDocumentCodePageOf(const StartOptions& options);
