// Writes the program's icon (the 32 by 32 artwork of icon resource 256) as PNG files for the
// desktop, one per size given, each scaled up by whole pixels:
//   pmtavelin-icon OUTDIR SIZE...   writes OUTDIR/pmtavelin-SIZE.png
#include "resources/ids.h"
#include "resources/resources.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// CRC-32 as PNG needs it, one bit at a time. Inverting on entry and exit lets a caller pass an
// earlier result as crc to continue over more bytes; with n of 0 it comes back unchanged.
uint32_t Crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; ++i) {
        crc ^= p[i];
        // The mask 0 - (crc & 1) is all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Most significant byte first, the order of PNG and of the zlib checksum: 0x12345678 becomes 12 34
// 56 78.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

void Chunk(std::vector<uint8_t>& png, const char* type, const std::vector<uint8_t>& data) {
    // The length counts the data alone, while the CRC below covers the type and the data.
    Put32(png, static_cast<uint32_t>(data.size()));
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    Put32(png, Crc32(body.data(), body.size()));
}

// A zlib stream of stored (uncompressed) blocks.
std::vector<uint8_t> Zlib(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> z = {0x78, 0x01};
    size_t pos = 0;
    // The loop runs at least once, so empty input still gets the final block that a stream must
    // have.
    do {
        // A stored block's length has 16 bits. An icon of size 128 has 128 * 513 = 65664 raw bytes
        // and needs two blocks, of 65535 and 129.
        size_t n = std::min<size_t>(raw.size() - pos, 65535);
        bool last = pos + n == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(n));
        z.push_back(static_cast<uint8_t>(n >> 8));
        // The length is repeated as its complement, low byte first like the length itself.
        z.push_back(static_cast<uint8_t>(~n));
        z.push_back(static_cast<uint8_t>(~n >> 8));
        z.insert(z.end(), raw.begin() + pos, raw.begin() + pos + n);
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the uncompressed bytes.
    uint32_t a = 1, b = 0;
    for (uint8_t c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    Put32(z, (b << 16) | a);
    return z;
}

bool WritePng(const ICONDEF& icon, int size, const std::string& path) {
    const int rows = static_cast<int>(icon.rows.size());
    if (rows == 0) return false;
    std::vector<uint8_t> raw;
    for (int y = 0; y < size; ++y) {
        raw.push_back(0); // no filter
        // Nearest source row: from 32 rows to size 48, y 0 and 1 take row 0, y 2 takes row 1, and
        // y 3 and 4 take row 2.
        const std::string& row = icon.rows[static_cast<size_t>(y * rows / size)];
        for (int x = 0; x < size; ++x) {
            size_t col = static_cast<size_t>(x) * row.size() / static_cast<size_t>(size);
            // An empty row gives column 0, which this check turns into a transparent pixel.
            char c = col < row.size() ? row[col] : '.';
            uint32_t rgb = 0;
            bool opaque = false;
            // The search does not stop at a match, so the last of duplicate keys wins. '.' and
            // characters missing from the palette stay transparent.
            for (const auto& [key, value] : icon.palette)
                if (key == c && c != '.') {
                    rgb = value;
                    opaque = true;
                }
            raw.push_back(static_cast<uint8_t>(rgb >> 16));
            raw.push_back(static_cast<uint8_t>(rgb >> 8));
            raw.push_back(static_cast<uint8_t>(rgb));
            raw.push_back(opaque ? 255 : 0);
        }
    }
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<uint8_t> ihdr;
    Put32(ihdr, static_cast<uint32_t>(size));
    Put32(ihdr, static_cast<uint32_t>(size));
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA
    Chunk(png, "IHDR", ihdr);
    Chunk(png, "IDAT", Zlib(raw));
    Chunk(png, "IEND", {});
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
    // fclose comes first so that the file is closed even after a short write, and an error while
    // flushing counts as failure.
    return std::fclose(f) == 0 && ok;
}

// Used only while the program's resources hold no icon 256: a plain open book.
ICONDEF FallbackIcon() {
    ICONDEF icon;
    icon.id = IDP_PROGRAM;
    icon.palette = {{'k', 0x1f2a44}, {'w', 0xfdfbf3}, {'b', 0x2f6db5}, {'g', 0x9aa4b5}};
    for (int y = 0; y < 32; ++y) {
        std::string row(32, '.');
        if (y >= 5 && y <= 27)
            for (int x = 2; x < 30; ++x) {
                bool edge = y == 5 || y == 27 || x == 2 || x == 29 || x == 15 || x == 16;
                // Text lines fall on rows 9, 12 and so on to 24; without y > 8, row 6 would match
                // too, as -3 % 3 is 0.
                bool line = (y - 9) % 3 == 0 && y > 8 && y < 25 && x > 4 && x < 27 && x != 15 &&
                            x != 16 && x != 14 && x != 17;
                row[static_cast<size_t>(x)] = edge   ? (x == 15 || x == 16 ? 'b' : 'k')
                                              : line ? 'g'
                                                     : 'w';
            }
        icon.rows.push_back(row);
    }
    return icon;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s OUTDIR SIZE...\n", argv[0]);
        return 2;
    }
    // Points into icons or at fallback, so both must outlive the loop. If several icons have the
    // id, the last is taken.
    const ICONDEF* icon = nullptr;
    std::vector<ICONDEF> icons = ProgramIcons();
    for (const ICONDEF& i : icons)
        if (i.id == IDP_PROGRAM) icon = &i;
    const ICONDEF fallback = FallbackIcon();
    if (!icon) icon = &fallback;
    // The first failing size ends the run; files already written stay.
    for (int i = 2; i < argc; ++i) {
        int size = std::atoi(argv[i]);
        std::string path = std::string(argv[1]) + "/pmtavelin-" + argv[i] + ".png";
        if (size <= 0 || !WritePng(*icon, size, path)) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], path.c_str());
            return 1;
        }
    }
    return 0;
}
