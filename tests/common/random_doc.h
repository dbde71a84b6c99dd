// Random documents in memory, for round trips: every node kind (and a code outside them),
// bytes of the whole code page, empty names and texts, entry blobs with and without entries,
// blobs that do not read as entries, deep chains and wide levels, and random stamps, fonts
// and placements. The flags agree with the tree, as the program writes them.
#pragma once

#include "document/interchange.h"

#include <cstdint>

struct RandomDocOptions {
    size_t cNodes = 40;
    bool fOutlineOnly = false; // text nodes only, names and texts of printable characters
    bool fSingleRoot = false;  // no node beside the root
    long maxDepth = 1000;
};

InterDocument RandomDocument(uint32_t seed, const RandomDocOptions& options = {});
