// The layer's own inner interface, shared by its parts (window table, frames, controls,
// dialogs). Only platform/ includes this header; it is where Qt meets the PM-style API.
#pragma once

#include "platform/pm.h"

#include <QFont>
#include <QIcon>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pmi {

struct Window;

// Creates the Qt peer of a window of a system class (a control, a frame). parentWidget is
// where the peer goes (null for a top-level window). The peer is deleted with the window.
using PeerFactory = QWidget* (*)(Window& w, QWidget* parentWidget);

struct WindowClass {
    std::string name;
    PFNWP proc = nullptr;
    ULONG style = 0;
    ULONG cbWindowData = 0;
    PeerFactory makePeer = nullptr; // null: a plain client widget that turns input into messages
    // Re-codes the texts a window of the class keeps besides its window text.
    void (*recode)(Window& w, ULONG cpFrom, ULONG cpTo) = nullptr;
};

struct FrameInfo {
    ULONG flCreate = 0;    // FCF_* the frame was made with
    ULONG idResources = 0; // menu, accelerator table, icon and help subtable id
    SHORT xRestore = 0, yRestore = 0, cxRestore = 0, cyRestore = 0;
    bool minimized = false;
    bool maximized = false;
    const ACCELTABLEDEF* accel = nullptr;
    HPOINTER icon = 0;
    bool dialog = false;  // made from a dialog template
    bool unsaved = false; // the title shows "*" before the text
    // A frame inside a parent that became too small for it is shown pushed into reach; the
    // place it was given stays here (its left edge and its top edge's distance from the
    // parent's top) until it is moved, and it goes back there once the parent has room again.
    bool pushed = false;
    LONG xPlaced = 0, topPlaced = 0;
    ULONG made = 0; // frames count up as they are made: the order Ctrl+F6 goes round
};

struct Window {
    HWND hwnd = 0;
    HWND parent = 0; // HWND_DESKTOP for top-level windows
    HWND owner = 0;
    ULONG id = 0;
    const WindowClass* cls = nullptr;
    PFNWP proc = nullptr;
    std::string text; // bytes of the code page
    ULONG style = 0;
    LONG x = 0, y = 0, cx = 0, cy = 0; // PM coordinates: relative to the parent, origin lower left
    std::vector<uintptr_t> words;      // window words, 4 bytes of index each
    uintptr_t user = 0;                // QWL_USER
    std::map<ULONG, std::vector<char>> presParams;
    std::vector<HWND> children; // in z-order, bottom first
    QPointer<QWidget> peer;
    std::shared_ptr<void> instance;   // a control's own state
    std::unique_ptr<FrameInfo> frame; // for frame windows
    // A control's procedure should hold a copy of its instance while it runs: the window may
    // be destroyed from inside one of its own notifications.
    bool destroying = false;
    bool created = false; // WM_CREATE has returned
};

// ---- Built-in classes --------------------------------------------------------------------
// WinInitialize registers the frame and menu classes, and calls these registrations of the
// controls (each in its own file; declared weak so the layer links while one is missing).
void RegisterDialogClasses() __attribute__((weak)); // dialogs, static texts, buttons ...
void RegisterBuiltinClasses();
void DestroyAllWindows(); // WinTerminate: every window still there, children first

// ---- Window table -----------------------------------------------------------------------
Window* Find(HWND hwnd); // null for a stale, destroyed or wrong handle
const WindowClass* FindClass(const std::string& name);
void RegisterSystemClass(const WindowClass& cls);
// The Qt widget into which the children of this window go (null for the desktop).
QWidget* ChildArea(HWND hwnd);
// The height of the area a window's PM coordinates are measured in (its parent's height,
// or the screen's for top-level windows).
LONG ParentHeight(const Window& w);
// Applies the record's position, size and visibility to its peer.
void SyncPeerGeometry(Window& w);
// A peer reports a change the user made (move, resize): update the record and tell the window.
void NoteUserGeometry(HWND hwnd, const QRect& qtGeometry);

// Sends WM_CONTROL(id, code) with mp2 to the window's owner; returns what it answered.
MRESULT NotifyOwner(HWND hwndControl, USHORT code, MPARAM mp2);

// ---- Queue -------------------------------------------------------------------------------
// Runs a nested loop (dispatching posted messages and Qt events) until done() is true.
// Whatever makes done() true (a dialog's finished signal, say) must call WakeQueue(), since
// the loop sleeps until a posted message or a wake arrives. A WM_QUIT met inside the loop
// ends it and stays queued for the outer loop.
void RunModalLoop(const std::function<bool()>& done);
void WakeQueue();
bool QuitPending(); // a WM_QUIT waits in the queue
// Modal loops running now (RunModalLoop nests); when the last one ends, the desktop watch is
// told (ModalLoopsEnded).
int ModalDepth();

// ---- Timers, the worker thread, the desktop watch ------------------------------------------
void StopAllTimers(); // WinTerminate
void StopWorker();    // WinTerminate: the jobs handed over run to their end first
// The count of the user's input and the activation of the program (WM_APPACTIVATE).
void StartDesktopWatch(); // WinInitialize
void StopDesktopWatch();  // WinTerminate
void ModalLoopsEnded();
void ApplicationActiveChanged(bool fActive); // what Qt says of the program's state
// Posts to a window from any thread: from the window thread at once, from another one
// through Qt's event queue, on the window thread.
void PostFromAnyThread(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);
// The id of the menu item the pointer or keyboard highlights in an open menu, else 0, with
// the frame that owns that menu (for help on a highlighted item).
USHORT HighlightedMenuItem(HWND* phwndFrame);

// ---- Desktop modes and the scripted desktop ----------------------------------------------
bool Scripted();
bool Headless();
// For a modal implementation in scripted mode: records what was shown and takes the next
// expected step. Returns false (after reporting the failure) when none fits; the caller then
// answers as a cancelled interaction would.
bool ScriptTake(const PmShownModal& shown, PmScriptStep& step);
void NoteAlarm();
void SpyRecord(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2, bool posted);
extern bool g_spying; // the message spy records: checked before calling SpyRecord

// ---- Code page -----------------------------------------------------------------------------
QString ToUnicode(const char* pch, size_t cch);
inline QString ToUnicode(const std::string& s) {
    return ToUnicode(s.data(), s.size());
}
std::string FromUnicode(const QString& s); // a character the code page lacks becomes '?'
// False, and *pOut untouched, when a character of s has no byte in the code page.
bool FromUnicodeExact(const QString& s, std::string* pOut);
// A modal window minimized by the window manager is shown again at once.
void RefuseMinimize(QWidget* w);
// The text an editor shows: each byte as its code page character, control bytes (but tab and
// line feed) as the glyphs IBM PC code pages give them, so that every byte can be seen and
// comes back as itself. In UTF-8 each character shows as itself (control bytes too), each
// stray byte as U+FFFD. pOut takes at most cch characters; returns how many it took.
size_t ToShown(const char* pch, size_t cch, QChar* pOut);
QString ToShown(const char* pch, size_t cch);
// Back to bytes: the shown glyphs and the code page's own characters give their bytes; CR LF,
// CR and the Unicode line and paragraph separators give LF. FromShownExact is false (and
// *pOut untouched) when a character has no byte; FromShown puts '?' there.
bool FromShownExact(QStringView text, std::string* pOut);
std::string FromShown(QStringView text);
bool ShownHasByte(QChar c); // the character can be taken in as it stands
bool CodePageIsUtf8();
// The UTF-16 units the bytes show as (cch in a single-byte page).
size_t ShownLength(const char* pch, size_t cch);
// The first character of the text that the code page cannot hold (empty: none).
QString FirstMissing(QStringView text);
// Typed or pasted text that the code page may not hold: true when it holds it, or when the
// program's handler changed the code page so that it does now (the caller then converts the
// text anew); false (nothing asked again while the handler runs) when it must be refused.
bool OfferMissing(QStringView text);
bool MissHandlerSet(); // the program answers OfferMissing's question
// FromUnicode for text the user typed: a character the code page lacks goes to the
// program's convert question first (OfferMissing), then the text is converted.
std::string FromUnicodeOffered(const QString& text);
// Re-codes the texts every window of the layer holds (PmRecodeLayerText).
void RecodeWindows(ULONG cpFrom, ULONG cpTo);
// A text in one page in another (false, s untouched, when cpTo lacks a character of it).
bool RecodeText(ULONG cpFrom, ULONG cpTo, std::string* s);
// A menu or template text: "~" marks the mnemonic (becomes "&"), "~~" is a tilde of the
// text, "&" is doubled.
QString MnemonicText(const std::string& text);

// ---- Fonts -----------------------------------------------------------------------------------
// "%d.%s" (point size, face name) to a real font; unknown faces fall back to the default.
QFont FontFromNameSize(const std::string& nameSize);
QFont FontFromFattrs(const FATTRS& fattrs, LONG pointSize);
void FattrsFromFont(const QFont& font, FATTRS* pfattrs);
void MetricsFromFont(const QFont& font, FONTMETRICS* pfm);
// The font a window draws with: its PP_FONTNAMESIZE, else its ancestors', else the default.
QFont WindowFont(HWND hwnd);
QFont DefaultFont();

// ---- Pointers (icons) ------------------------------------------------------------------------
QIcon IconFromPointer(HPOINTER hptr);
QPixmap PixmapFromPointer(HPOINTER hptr);
void ReleasePointers(); // WinTerminate: before the application goes

// ---- Inside the window table (window.cpp) ----------------------------------------------------
// Makes a window record; its peer is the given widget, else the class's, else a client widget.
// Sends no WM_CREATE.
HWND CreateWindowRecord(HWND parent, const WindowClass* cls, PCSZ text, ULONG style, LONG x, LONG y,
                        LONG cx, LONG cy, HWND owner, HWND behind, ULONG id,
                        std::unique_ptr<FrameInfo> frame, QWidget* peer);
std::vector<HWND> TopLevelFrames();         // frames whose parent is the desktop, in creation order
QRect QtGeometry(const Window& w);          // the record's rectangle in its Qt parent's coordinates
HWND HwndFromWidget(const QWidget* widget); // the window of a widget or of its nearest ancestor
// After a window's size changed from oldCx by oldCy: its children's records and peers follow.
void SyncChildren(Window& w, LONG oldCx, LONG oldCy);
void FreeGraveyard();

// ---- Frames (frame.cpp) ----------------------------------------------------------------------
// The frame class's peer: title bar (for frames inside a client), menu bar, client area.
QWidget* MakeFramePeer(Window& w, QWidget* parentWidget);
void FrameLayout(Window& frame);       // places the client (and menu) inside the frame
void FrameSyncTopLevel(Window& frame); // applies a top-level frame's record to its window
// The frame's parent changed size: a maximized frame follows it, a minimized one stays in
// the row along its lower edge, others keep their distance from its top edge with their
// title bar inside it.
void FrameParentResized(Window& frame, LONG oldCx, LONG oldCy);
void FrameTitleChanged(Window& frame);
// A control without a text of its own (an editor, a container) is called by screen readers
// after the frame it is in, and follows the frame's title.
void NameAfterFrame(const Window& control, QWidget* peer);
inline constexpr char kNamedByFrame[] = "pmNamedByFrame";
// Frames for screen readers: windows and dialogs named by their titles. Once, at start.
void InstallFrameAccessibility();
QString FrameShownTitle(const Window& frame); // the text, after "*" while marked unsaved
void FrameForget(HWND hwnd);                  // the window is going: drop it as active or focused
void NoteFocus(HWND hwnd);
HWND NotedFocus();
HWND FrameOf(HWND hwnd);        // the frame a window belongs to (itself for a frame)
void ActivateFrame(HWND frame); // makes a frame the active one, with WM_ACTIVATE

// ---- Menus ---------------------------------------------------------------------------------
// A menu window (WC_MENU) made from a template, with its Qt menu or menu bar as peer.
HWND CreateMenuWindow(HWND hwndOwner, HWND hwndParent, const MENUDEF& def, ULONG id, bool bar);
HWND CreateSystemMenu(HWND hwndFrame, bool childFrame); // FID_SYSMENU of a frame
void RegisterFrameClasses();
void RegisterMenuClass();
void SetFrameCloseEnabled(HWND hwndFrame, bool enabled);

// An in-place editor of a control (a container's name, cell or title editor): while it has
// the keyboard, the keys it edits with (Ctrl+A, Shift+Insert, Ctrl+Insert, Shift+Delete,
// Delete, the letters...) are its own, and the window's accelerator keys take only the others.
void MarkInPlaceEditor(QWidget* editor);
bool IsInPlaceEditor(const QWidget* widget);

} // namespace pmi
