// The windows a fuzz target reads a tree into, on the offscreen desktop without questions: a
// main client, the tree frame inside it with its own procedure, and the tree's container.
// Aborts when the container cannot be made, since nothing could be fuzzed then.
#pragma once

#include "state/appstate.h"
#include "resources/ids.h"
#include "resources/resources.h"

#include <cstdlib>

inline void MakeFuzzTreeWindows(PFNWP pfnTree) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PmSetDesktopMode(PmDesktopMode::Headless);
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);
    WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "FuzzClient", WinDefWindowProc, 0, 4);
    WinRegisterClass(hab, "FuzzTree", pfnTree, 0, 4);
    ULONG fl = FCF_TITLEBAR | FCF_SIZEBORDER;
    WinCreateStdWindow(HWND_DESKTOP, 0, &fl, "FuzzClient", "PM Tavelin", 0, NULLHANDLE, 0,
                       &appState.hwndClient);
    WinCreateStdWindow(appState.hwndClient, 0, &fl, "FuzzTree", nullptr, 0, NULLHANDLE, 0,
                       &appState.hwndTree);
    appState.hwndCnr = WinCreateWindow(appState.hwndTree, WC_CONTAINER, nullptr, 0, 0, 0, 200, 200,
                                       appState.hwndTree, HWND_TOP, ID_CONTAINER, nullptr, nullptr);
    if (!appState.hwndCnr) std::abort();
}
