// A small program on the window layer for the end-to-end test: a top-level frame with a menu
// bar and a child frame inside its client. Once the display shows the frame it saves a
// screenshot, says it is ready, and then idles in its message loop until it is told to quit.
#include "platform/pmi.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

MRESULT SampleProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_PAINT) {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, 0, &rcl);
        WinFillRect(hps, &rcl, SYSCLR_WINDOW);
        WinEndPaint(hps);
        return 0;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

PMRESOURCES Resources() {
    PMRESOURCES r;
    r.menus.push_back(MENUDEF{
        1,
        {MENUITEMDEF{
             10, "~File", MIS_TEXT | MIS_SUBMENU, 0, {MENUITEMDEF{11, "~New", MIS_TEXT, 0, {}}}},
         MENUITEMDEF{20,
                     "~Help",
                     MIS_TEXT | MIS_SUBMENU | MIS_HELP,
                     0,
                     {MENUITEMDEF{21, "~About", MIS_TEXT, 0, {}}}}}});
    return r;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string shot = argv[1], ready = argv[2];
    static PMRESOURCES res = Resources();
    PmSetResources(&res);
    HAB hab = WinInitialize(0);
    HMQ hmq = WinCreateMsgQueue(hab, 0);
    WinRegisterClass(hab, "Sample", SampleProc, 0, 4);
    ULONG fcf = FCF_TITLEBAR | FCF_SYSMENU | FCF_MENU | FCF_SIZEBORDER | FCF_MINMAX;
    HWND client = 0, childClient = 0;
    HWND frame =
        WinCreateStdWindow(HWND_DESKTOP, 0, &fcf, "Sample", "Sample main window", 0, 0, 1, &client);
    WinSetWindowPos(frame, HWND_TOP, 100, 100, 800, 600, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    HWND child =
        WinCreateStdWindow(client, 0, &fcf, "Sample", "Child frame", 0, 0, 1, &childClient);
    WinSetWindowPos(child, HWND_TOP, 40, 60, 360, 260, SWP_SIZE | SWP_MOVE | SWP_SHOW);
    if (!PmWaitShown(frame, 60000)) {
        std::fprintf(stderr, "the display did not show the window within 60 s\n");
        return 1;
    }
    QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromStdString(shot));
    std::ofstream(ready) << "ready\n";
    std::signal(SIGTERM, [](int) { WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0); });
    QMSG qmsg;
    while (WinGetMsg(hab, &qmsg, 0, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    WinDestroyWindow(frame);
    WinDestroyMsgQueue(hmq);
    WinTerminate(hab);
    return 0;
}
