// The page text the benchmarks measure with: lines of about 80 bytes of code page 437, with
// letters above 127 in every line.
#pragma once

#include "platform/pm_types.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Returns cb bytes from malloc.
inline BYTE* MakePageText(size_t cb) {
    // A hex escape takes in every hex digit after it, so a literal is split where the next
    // character is e or 5; "\xe1e" would be one escape.
    static const char* const words[] = {"Gr\x81\xe1"
                                        "e",
                                        "K\x94ln",
                                        "\x8erger",
                                        "\xab f\x81r",
                                        "caf\x82",
                                        "na\x8bve",
                                        "Stra\xe1"
                                        "e",
                                        "\x9c"
                                        "5",
                                        "Fahrrad",
                                        "lorem",
                                        "ipsum",
                                        "\x90t\x82"};
    auto* p = static_cast<BYTE*>(std::malloc(cb));
    size_t off = 0, line = 0;
    // The fixed seed makes equal sizes give equal bytes, which lets bench_page compare sums from
    // two processes.
    unsigned seed = 1;
    while (off < cb) {
        std::string s = std::to_string(++line) + ":";
        // The longest word adds 8 bytes with its space, so from 73 a line reaches at most 81, 82
        // with its newline.
        while (s.size() < 74) {
            seed = seed * 1103515245u + 12345u;
            s += ' ';
            s += words[(seed >> 16) % (sizeof words / sizeof *words)];
        }
        s += '\n';
        // The last line is cut to fit, so the text may end without a newline, and no terminating
        // zero is added.
        const size_t n = std::min(s.size(), cb - off);
        std::memcpy(p + off, s.data(), n);
        off += n;
    }
    return p;
}
