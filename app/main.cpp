// PM Tavelin: start-up, the message loop and shut-down.
#include "state/appstate.h"
#include "app/startup.h"
#include "app/transfer.h"
#include "resources/resources.h"

int main(int argc, char** argv) {
    PmSetResources(&ProgramResources());
    HAB hab = WinInitialize(0);          // 1. anchor block
    HMQ hmq = WinCreateMsgQueue(hab, 0); //    and message queue
    // 2, 3. the main client's class and the main window, with the tree window and the
    // Statistics dialog inside it
    HWND hwndFrame = CreateMainWindow(hab);
    CreateHelp(hab, hwndFrame);      // 4. help
    PlaceMainWindow(hab, hwndFrame); // 5. the main window, shown
    PlaceTreeWindow();               // 6. the tree window, shown
    PlaceStatistics();               // 7. the Statistics dialog, hidden
    RegisterNodeWindowClasses(hab);  // 8. node window classes
    AddFormatAtoms();                // 9. clipboard formats
    SetUpDialogRecords();            // 10. the shared file and font dialogs
    InstallTransferCommands();       //     Import and Export of other formats
    LoadStartDocument(argc, argv);   // 11. the document, or a posted New
    QMSG qmsg;                       // 12. the message loop
    while (WinGetMsg(hab, &qmsg, NULLHANDLE, 0, 0))
        WinDispatchMsg(hab, &qmsg);
    ShutDown(hwndFrame);     // 13. help, atoms, windows,
    WinDestroyMsgQueue(hmq); //     queue,
    WinTerminate(hab);       //     anchor block
    DosExit(EXIT_PROCESS, 0);
}
