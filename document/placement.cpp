// Capturing and applying window placements.
#include "document/placement.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

// Notes where a frame stands and puts it back there. CapturePlacement takes the frame's position,
// or its restore rectangle while it is minimized or maximized; ApplyPlacement uses that record if
// PlacementFits accepts it in the present parent, and otherwise works out a default in the same
// swpWindow. The restore rectangle is kept in 16-bit window words, which are reached through
// QueryRestoreRect and SetRestoreRect.
struct RestoreRect {
    LONG x, y, cx, cy;
};

RestoreRect QueryRestoreRect(HWND hwnd) {
    // The words come back unsigned; the cast to SHORT restores the sign, so 0xFFF6 is read as -10
    // and not as 65526.
    return {static_cast<SHORT>(WinQueryWindowUShort(hwnd, QWS_XRESTORE)),
            static_cast<SHORT>(WinQueryWindowUShort(hwnd, QWS_YRESTORE)),
            static_cast<SHORT>(WinQueryWindowUShort(hwnd, QWS_CXRESTORE)),
            static_cast<SHORT>(WinQueryWindowUShort(hwnd, QWS_CYRESTORE))};
}

void SetRestoreRect(HWND hwnd, LONG x, LONG y, LONG cx, LONG cy) {
    WinSetWindowUShort(hwnd, QWS_XRESTORE, static_cast<USHORT>(x));
    WinSetWindowUShort(hwnd, QWS_YRESTORE, static_cast<USHORT>(y));
    WinSetWindowUShort(hwnd, QWS_CXRESTORE, static_cast<USHORT>(cx));
    WinSetWindowUShort(hwnd, QWS_CYRESTORE, static_cast<USHORT>(cy));
}

// The area the default placement divides, when the parent itself has no usable size: its
// restore rectangle, and for a parent that keeps none (a client window) the restore rectangle
// of the nearest frame above it, else the desktop.
void ParentRestoreArea(HWND hwndParent, SWP& swp) {
    for (HWND hwnd = hwndParent; hwnd && hwnd != HWND_DESKTOP;
         hwnd = WinQueryWindow(hwnd, QW_PARENT)) {
        RestoreRect r = QueryRestoreRect(hwnd);
        // A window with no usable restore size is passed over and its parent tried next.
        if (r.cx > 0 && r.cy > 0) {
            swp.x = r.x;
            swp.y = r.y;
            swp.cx = r.cx;
            swp.cy = r.cy;
            return;
        }
    }
    SWP desk = {};
    WinQueryWindowPos(HWND_DESKTOP, &desk);
    swp.x = desk.x;
    swp.y = desk.y;
    swp.cx = desk.cx;
    swp.cy = desk.cy;
}

} // namespace

bool PlacementFits(const SWP& swp, const SWP& parent) {
    const int64_t x = swp.x, y = swp.y, cx = swp.cx, cy = swp.cy;
    SWP desk = {};
    WinQueryWindowPos(HWND_DESKTOP, &desk);
    const int64_t cxMost = std::max<int64_t>(desk.cx, parent.cx);
    const int64_t cyMost = std::max<int64_t>(desk.cy, parent.cy);
    const bool fPartsOnScreen = cx <= cxMost && cy <= cyMost && x < cxMost && y < cyMost;
    return fPartsOnScreen && cx > 0 && cy > 0 && x + cx > 0 && y + cy > 0 &&
           x + cx <= int64_t(parent.x) + parent.cx && y + cy <= int64_t(parent.y) + parent.cy &&
           parent.cy != 0;
}

bool PlacementFitsScreen(const SWP& swp, const SWP& parent) {
    SWP desk = {};
    WinQueryWindowPos(HWND_DESKTOP, &desk);
    SWP large = parent;
    large.cx = std::max(desk.cx, parent.cx);
    large.cy = std::max(desk.cy, parent.cy);
    return PlacementFits(swp, large);
}

void CapturePlacement(NodeData* pRecord) {
    SWP& swp = pRecord->swpWindow;
    swp = SWP{};
    // The place the window was given, not where a main window made smaller pushed it.
    PmQueryPlacedWindowPos(pRecord->hwndFrame, &swp);
    if (swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE)) {
        RestoreRect r = QueryRestoreRect(pRecord->hwndFrame);
        swp.x = r.x;
        swp.y = r.y;
        swp.cx = r.cx;
        swp.cy = r.cy;
    }
}

namespace {

// Whether another frame inside the parent has its top left corner where swp's would be.
bool CornerTaken(HWND hwndFrame, const std::vector<HWND>& frames, const SWP& swp) {
    for (HWND f : frames) {
        if (f == hwndFrame) continue;
        SWP other = {};
        PmQueryPlacedWindowPos(f, &other);
        if (other.x == swp.x && int64_t(other.y) + other.cy == int64_t(swp.y) + swp.cy) return true;
    }
    return false;
}

void StepAwayFromOthers(HWND hwndFrame, HWND hwndParent, LONG W, SWP& swp) {
    std::vector<HWND> frames(PmQueryChildFrames(hwndParent, nullptr, 0));
    if (frames.empty()) return;
    PmQueryChildFrames(hwndParent, frames.data(), static_cast<ULONG>(frames.size()));
    for (size_t step = 0; step < frames.size() && CornerTaken(hwndFrame, frames, swp); ++step) {
        if (swp.x + CASCADE_STEP + swp.cx > W || swp.y < CASCADE_STEP) return; // no room
        swp.x += CASCADE_STEP;
        swp.y -= CASCADE_STEP;
    }
}

} // namespace

void ApplyPlacement(NodeData* pRecord) {
    const HWND hwndFrame = pRecord->hwndFrame;
    const HWND hwndParent = WinQueryWindow(hwndFrame, QW_PARENT);
    SWP& swp = pRecord->swpWindow;

    if (pRecord->cbContent != 0) {
        SWP parent = {};
        WinQueryWindowPos(hwndParent, &parent);
        if (PlacementFitsScreen(swp, parent)) {
            // The stored rectangle, shown, in the state the two bits record.
            const ULONG flState = swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE);
            if (WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                                SWP_SIZE | SWP_MOVE | SWP_SHOW | SWP_ZORDER | flState)) {
                if (flState) SetRestoreRect(hwndFrame, swp.x, swp.y, swp.cx, swp.cy);
                // Saved in a larger main window: pushed into reach, as a main window made
                // smaller pushes its frames.
                PmKeepTitleInReach(hwndFrame);
                return;
            }
        }
    }

    swp = SWP{};
    WinQueryWindowPos(hwndParent, &swp);
    if (swp.cx == 0 || swp.cy == 0 || (swp.fl & (SWP_MINIMIZE | SWP_MAXIMIZE)))
        ParentRestoreArea(hwndParent, swp);
    const LONG W = swp.cx, H = swp.cy;
    swp.x = W / 4;
    swp.y = H / 4;
    swp.cx = W / 2;
    swp.cy = (H / 4) * 3;
    if (hwndParent != HWND_DESKTOP) StepAwayFromOthers(hwndFrame, hwndParent, W, swp);
    WinSetWindowPos(hwndFrame, HWND_TOP, swp.x, swp.y, swp.cx, swp.cy,
                    SWP_SIZE | SWP_MOVE | SWP_SHOW);
}
