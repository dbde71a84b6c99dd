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

// The code page: names and texts are bytes of the code page (437 unless set). 1208 is UTF-8;
// the others are single-byte pages as glibc's iconv knows them ("CPnnn"). 0, or a number that
// is neither, is taken as 437. In UTF-8, bytes that are not valid UTF-8 show as U+FFFD, one a
// byte, and stay as they are while their text is not edited.
#define PM_CP_UTF8 1208
void PmSetCodePage(ULONG codePage);
ULONG PmQueryCodePage();
// 1208, or a single-byte code page that iconv knows.
BOOL PmIsKnownCodePage(ULONG codePage);
// Converts text between two code pages (whatever the current one is), exactly: FALSE, with
// the character in UTF-8 in *pMissingUtf8 (when given) and *pOut untouched, at the first
// character that cpTo cannot hold. Bytes that are not valid UTF-8 in a 1208 text go over as
// they are to 1208, and are a missing U+FFFD to any other page. Unknown pages are 437.
BOOL PmConvertText(ULONG cpFrom, ULONG cpTo, const char* pch, size_t cch, std::string* pOut,
                   std::string* pMissingUtf8);
// The offset of the first byte that is not part of a valid UTF-8 character, or npos
// (overlong forms, surrogates, values past U+10FFFF and cut characters are not valid).
size_t PmFindInvalidUtf8(const char* pch, size_t cch);
// The bytes of [pch, pch + cch) that hold whole characters of the code page: cch, less a
// UTF-8 character the end cuts. Text handed over in pieces is cut there.
size_t PmWholeCharsLength(const char* pch, size_t cch);
// Asked when text typed or pasted into a control (editor, entry field, a container's name,
// cell or title editor) holds a character the code page lacks, with that character in UTF-8,
// before the input is refused. The handler may change the code page (to 1208, after
// converting what it holds, PmRecodeLayerText included) and return TRUE: the input is then
// taken under the new page. FALSE, or no handler: the input is refused, with the alarm.
typedef BOOL (*PFNCODEPAGEMISS)(const char* pszCharUtf8);
void PmSetCodePageMissHandler(PFNCODEPAGEMISS pfn);
// Re-codes every text the layer keeps as bytes (editors' texts with their selections, entry
// fields, window texts, list box items) from one code page to another after the program
// changed the code page; selections stay on the same characters, and an editor keeps its undo
// where it shows the same characters. A text cpTo cannot hold stays as it was. Containers
// show the program's own strings: the program re-codes those and invalidates the records.
void PmRecodeLayerText(ULONG cpFrom, ULONG cpTo);
// WinMessageBox with its text and title in UTF-8 whatever the code page is (a text that must
// name a character the page lacks); the scripted desktop records the UTF-8 text.
ULONG PmMessageBoxUtf8(HWND hwndParent, HWND hwndOwner, const char* pszTextUtf8,
                       const char* pszTitleUtf8, USHORT idWindow, ULONG flStyle);
std::string PmCodePageToUtf8(const char* pch, size_t cch);
// The characters an editor shows for the bytes, as UTF-8: what PmCodePageToUtf8 gives, but in
// a single-byte page a control byte that shows a glyph (0x14 as the pilcrow of code page 437)
// is that glyph, which the page's text input takes back to the byte.
std::string PmCodePageShownUtf8(const char* pch, size_t cch);
std::string PmUtf8ToCodePage(const std::string& utf8); // a character the page lacks becomes '?'
// False (and *pOut untouched) when the text holds a character the code page cannot hold.
bool PmUtf8ToCodePageExact(const std::string& utf8, std::string* pOut);
// How many conversions of text into the code page so far put '?' for a character the page
// lacks (typed text the controls hand over, pasted text, font names). A receiver that must not
// store such text (a node's name) takes the count when the typing begins and compares it when
// the text arrives: the user's text is the only one converted while a control has the focus.
ULONG PmQueryCodePageLossCount();
