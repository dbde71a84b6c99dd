/*
 * Runs a placeholder node window: WMU_LOADNODE stores the node's pointer in the window words and
 * places the frame, and WM_CLOSE reads that pointer back to update the node. The window class must
 * therefore reserve room for a pointer at offset 0.
 */
#include "app/nodestandin.h"

#include "document/node.h"
#include "document/placement.h"

namespace {

MRESULT OnLoadNode(HWND hwnd, MPARAM mp1) {
    auto* pNode = static_cast<NodeRecord*>(PVOIDFROMMP(mp1));
    if (!pNode || !pNode->pNodeData) return 0;
    WinSetWindowPtr(hwnd, 0, pNode);
    ApplyPlacement(pNode->pNodeData);
    pNode->pNodeData->flState |= NS_WINDOWOPEN;
    return 0;
}

MRESULT OnClose(HWND hwnd) {
    auto* pNode = static_cast<NodeRecord*>(WinQueryWindowPtr(hwnd, 0));
    // Null when no node was loaded; then the frame is simply destroyed.
    if (pNode && pNode->pNodeData) {
        pNode->pNodeData->flState &= ~NS_WINDOWOPEN;
        pNode->pNodeData->hwndFrame = NULLHANDLE;
    }
    // Destroying the frame destroys this client with it, so hwnd must not be used afterwards.
    WinDestroyWindow(WinQueryWindow(hwnd, QW_PARENT));
    return 0;
}

MRESULT OnPaint(HWND hwnd) {
    RECTL rcl = {};
    HPS hps = WinBeginPaint(hwnd, NULLHANDLE, &rcl);
    WinFillRect(hps, &rcl, SYSCLR_WINDOW);
    WinEndPaint(hps);
    return 0;
}

} // namespace

MRESULT NodeStandInWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    switch (msg) {
    case WMU_LOADNODE:
        return OnLoadNode(hwnd, mp1);
    case WM_CLOSE:
        return OnClose(hwnd);
    case WM_PAINT:
        return OnPaint(hwnd);
    case WM_ACTIVATE: {
        // On deactivation the help instance is told NULLHANDLE instead of this frame.
        HWND frame = SHORT1FROMMP(mp1) ? WinQueryWindow(hwnd, QW_PARENT) : NULLHANDLE;
        WinSendMsg(WinQueryHelpInstance(hwnd), HM_SET_ACTIVE_WINDOW, MPFROMHWND(frame),
                   MPFROMHWND(frame));
        return 0;
    }
    case WM_ERASEBACKGROUND:
        return MRFROMLONG(TRUE);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}
