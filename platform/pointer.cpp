// Pointers: the program's icons, drawn from the pixel art of its resources.
#include "platform/pmi.h"

#include <QImage>
#include <QPixmap>

namespace pmi {
namespace {

// Draws icon resources into pixmaps and hands them out as handles, which are indexes into one
// shared table. WinLoadPointer reuses the entry already loaded for an id or appends a new one;
// PixmapFromPointer and IconFromPointer read it back. Entries stay until ReleasePointers, so
// handles hold until then.
struct Pointer {
    ULONG id = 0;
    QPixmap pixmap;
    bool inUse = false;
};

std::vector<Pointer>& pointers() {
    static std::vector<Pointer> p(1); // handle 0 is none
    return p;
}

QImage ImageOf(const ICONDEF& def) {
    QImage img(32, 32, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 32 && y < static_cast<int>(def.rows.size()); ++y) {
        const std::string& row = def.rows[y];
        for (int x = 0; x < 32 && x < static_cast<int>(row.size()); ++x) {
            if (row[x] == '.' || row[x] == ' ') continue;
            // The first palette entry for a character wins; a character with none leaves its pixel
            // transparent.
            for (const auto& [c, rgb] : def.palette) {
                if (c == row[x]) {
                    // The palette colour gets full alpha: 0x00FF00 is stored as 0xFF00FF00, opaque
                    // green.
                    img.setPixel(x, y, 0xFF000000u | rgb);
                    break;
                }
            }
        }
    }
    return img;
}

} // namespace

// Slot 0 stays, so the next load gets handle 1 again. WinTerminate calls this before deleting its
// QApplication, which pixmaps must not outlive.
void ReleasePointers() { pointers().resize(1); }

QPixmap PixmapFromPointer(HPOINTER hptr) {
    auto& p = pointers();
    if (hptr == 0 || hptr >= p.size() || !p[hptr].inUse) return QPixmap();
    return p[hptr].pixmap;
}

QIcon IconFromPointer(HPOINTER hptr) {
    QPixmap pm = PixmapFromPointer(hptr);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

} // namespace pmi

HPOINTER WinLoadPointer(HWND, HMODULE, ULONG idres) {
    const ICONDEF* def = PmFindIcon(idres);
    if (!def) return NULLHANDLE;
    auto& p = pmi::pointers();
    for (size_t i = 1; i < p.size(); ++i)
        if (p[i].inUse && p[i].id == idres) return static_cast<HPOINTER>(i);
    p.push_back(pmi::Pointer{idres, QPixmap::fromImage(pmi::ImageOf(*def)), true});
    return static_cast<HPOINTER>(p.size() - 1);
}

BOOL WinDestroyPointer(HPOINTER hptr) {
    auto& p = pmi::pointers();
    if (hptr == 0 || hptr >= p.size() || !p[hptr].inUse) return FALSE;
    return TRUE; // loaded pointers are shared and live as long as the program
}
