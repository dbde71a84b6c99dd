// Closing the document: the save question, then the tree goes down.
#include "document/docfile.h"

#include "state/appstate.h"
#include "document/doclock.h"
#include "document/ondisk.h"
#include "document/recovery.h"
#include "document/walk.h"
#include "resources/ids.h"

void (*pfnDocumentClosed)() = nullptr;

void EndNameEdit() {
    if (!appState.hwndCnr) return;
    WinSendMsg(appState.hwndCnr, CM_CLOSEEDIT, MPVOID, MPVOID);
    // The container ends the edit with CN_ENDEDIT; should no edit have been open after all,
    // the flag must not keep Enter from opening nodes.
    appState.fEditing = FALSE;
}

// Ends a text being typed into a cell or a column title of an open entry list window, as
// Enter would: the window keeps it and marks the document modified.
void EndEntryEdits() {
    if (!docState.pRoot) return;
    VisitTree(docState.pRoot, 0, [](NodeRecord* pNode, LONG, bool) {
        const NodeData* pData = pNode->pNodeData;
        const bool fList = pNode->ulKind == NK_ADDRBOOK || pNode->ulKind == NK_TODOLIST ||
                           pNode->ulKind == NK_LIST;
        if (fList && pData && pData->hwndFrame && pData->hwndContent)
            WinSendMsg(pData->hwndContent, CM_CLOSEEDIT, MPVOID, MPVOID);
    });
}

ULONG CloseDocument() {
    // What is being typed is part of the document: kept, and asked about like any change.
    EndNameEdit();
    EndEntryEdits();
    ULONG ulAnswer = MBID_NO;
    if (docState.fModified) {
        ulAnswer = WinMessageBox(HWND_DESKTOP, appState.hwndClient,
                                 "This tavelin has been modified. Save changes ?", "PM Tavelin", 0,
                                 MB_YESNOCANCEL | MB_ICONQUESTION);
        switch (ulAnswer) {
        case MBID_YES:
            WinSendMsg(appState.hwndClient, WM_COMMAND, MPFROMSHORT(IDM_SAVE),
                       MPFROM2SHORT(CMDSRC_OTHER, FALSE));
            // A Save that wrote nothing (Save as cancelled, a file that could not be
            // written) leaves the document modified: keep it rather than lose the changes
            // the user asked to save.
            if (docState.fModified) return MBID_CANCEL;
            break;
        case MBID_NO:
            docState.fModified = FALSE;
            break;
        default:
            return MBID_CANCEL;
        }
    }
    RecoveryBaseLost(); // nothing of the tree is followed while it goes
    if (docState.pRoot) WalkTree(docState.pRoot, 0, WALK_DESTROY, nullptr);
    docState.pRoot = nullptr;
    docState.pCurrent = nullptr;
    docState.cNodes = 0;
    // The document has ended normally: nothing of it is left to recover, and its file is
    // no longer open here.
    DiscardRecoveryCopy();
    ForgetRecoveryNotices();
    docLock.Release();
    docFileIdentity = {};
    docCutCopyTaken.clear();
    if (pfnDocumentClosed) pfnDocumentClosed();
    // No node is left to read its content from the files the document was read from.
    ReleaseContentFiles();
    return ulAnswer;
}
