// Seams for tests and command-line tools.
//
// The desktop runs in one of three modes:
//  - interactive: modal things are real dialogs the user answers;
//  - scripted (tests): each modal thing takes the next expected interaction from a script,
//    is answered at once and recorded; one that was not expected fails the test loudly;
//  - headless (tools): message boxes go to standard error and take their default answer,
//    and no window is ever shown.
#pragma once

#include "platform/pm_types.h"

#include <functional>
#include <string>
#include <vector>

enum class PmDesktopMode { Interactive, Scripted, Headless };
void PmSetDesktopMode(PmDesktopMode mode);
PmDesktopMode PmQueryDesktopMode();

// Kinds of modal interaction.
enum class PmModalKind { MessageBox, FileDialog, FontDialog, Dialog, PopupMenu };

// What a modal interaction showed, as the scripted desktop recorded it.
struct PmShownModal {
    PmModalKind kind;
    std::string title; // message box caption, dialog title
    std::string text;  // message box text (bytes as the program passed them)
    ULONG style = 0;   // message box style, dialog template id, popup options
    HWND owner = 0;
    ULONG answer = 0; // what the script answered (MBID_*, DID_*, command id)
};

// One expected interaction. The action runs while the modal thing is up (a dialog's handle
// for Dialog, the FILEDLG/FONTDLG record for the standard dialogs) and may fill it in; the
// answer is what the modal call returns (MBID_* for message boxes; DID_OK or DID_CANCEL
// for the standard dialogs; the value given to WinDismissDlg is kept for Dialog when the
// action dismisses it, else the answer is used; a command id, or 0 for none, for popups).
struct PmScriptStep {
    PmModalKind kind;
    ULONG answer = 0;
    std::string expectText; // if not empty, the shown text or title must contain it
    ULONG dialogId = 0;     // for Dialog: the template id that must be shown (0: any)
    std::function<void(void* pModal)> action;
};

void PmScriptExpect(const PmScriptStep& step);
void PmScriptExpectMessageBox(ULONG answer, const std::string& expectText = {});
void PmScriptExpectFileDialog(const std::string& path); // empty path: the user cancels
void PmScriptClear();
std::vector<PmShownModal> PmScriptShown();
size_t PmScriptPending(); // expected interactions not yet used
// Called with a description of any unexpected modal interaction or unmet expectation.
void PmScriptSetFailureHandler(std::function<void(const std::string&)> handler);

// The scripted desktop's own failure report, for modal implementations in the layer.
void PmScriptFail(const std::string& what);

// The clock DosGetDateTime reads: held at *pdt from now on (for tests that compare stamps
// byte for byte), or the system's own again with nullptr.
struct DATETIME;
void PmFixDateTime(const DATETIME* pdt);

ULONG PmAlarmCount();
void PmResetAlarmCount();

// Message spy: records what windows were sent and posted, in order.
struct PmSpiedMessage {
    HWND hwnd;
    ULONG msg;
    MPARAM mp1;
    MPARAM mp2;
    bool posted;
};
void PmSpyStart(); // clears and starts recording every window's messages
void PmSpyStop();
std::vector<PmSpiedMessage> PmSpyMessages(HWND hwnd = 0); // 0: all windows

// Runs the queue until it is empty (dispatching posted messages and Qt events); tests use it
// where a user would wait for the program to settle.
void PmProcessPending();

// Runs the queue until the display shows every visible top-level window (it has exposed the
// window, and the window has painted itself onto it), and, when hwndActive is given, until
// that frame is the active window. Programs that take pictures of their own screen wait for
// this: a display under load maps and exposes windows late. FALSE after msTimeout.
BOOL PmWaitShown(HWND hwndActive, ULONG msTimeout);

// The code page: names and texts are bytes of a single-byte code page (437 unless set).
void PmSetCodePage(ULONG codePage);
ULONG PmQueryCodePage();
std::string PmCodePageToUtf8(const char* pch, size_t cch);
std::string PmUtf8ToCodePage(const std::string& utf8); // a character the page lacks becomes '?'
// False (and *pOut untouched) when the text holds a character the code page cannot hold.
bool PmUtf8ToCodePageExact(const std::string& utf8, std::string* pOut);
// How many conversions of text into the code page so far put '?' for a character the page
// lacks (typed text the controls hand over, pasted text, font names). A receiver that must not
// store such text (a node's name) takes the count when the typing begins and compares it when
// the text arrives: the user's text is the only one converted while a control has the focus.
ULONG PmQueryCodePageLossCount();
