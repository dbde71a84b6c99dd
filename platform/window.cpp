// The window table: 32-bit handles naming records that hold the truth about every window
// (tree, ids, class, text, style, position, visibility, words, presentation parameters);
// Qt peers mirror them.
#include "platform/pmi.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cstring>

namespace pmi {
namespace {

// The low 20 bits of a handle hold its slot index plus this base, so no handle falls below 0x100
// and Find can turn small values away at once.
constexpr HWND kIndexBase = 0x100;
constexpr HWND kIndexMask = 0xFFFFF;

// entries and generations run in parallel, indexed by slot. A free slot has a null entry and its
// index in freeSlots; its generation is already the one its next handle will carry.
struct Table {
    std::vector<std::unique_ptr<Window>> entries;
    std::vector<uint16_t> generations;
    std::vector<uint32_t> freeSlots;
    // Callers further up the stack may still hold a Window* while a window procedure destroys that
    // window, so the record outlives its handle until FreeGraveyard.
    std::vector<std::unique_ptr<Window>> graveyard; // destroyed records, freed at a safe point
    // Records keep pointers to these entries. A std::map node stays put as other classes are
    // added, and registering a name again overwrites it in place.
    std::map<std::string, WindowClass> classes;
};

Table g_table; // every window's record; looked up on every message

inline Table& table() {
    return g_table;
}

// Takes over the record, gives it a slot and writes the handle into it. The slot freed last is
// reused first. Slot 0 at generation 1 gives 0x100100; once released, its next handle is 0x200100.
HWND Allocate(std::unique_ptr<Window> w) {
    Table& t = table();
    uint32_t index;
    if (!t.freeSlots.empty()) {
        index = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(t.entries.size());
        t.entries.emplace_back();
        t.generations.push_back(1);
    }
    HWND h = (HWND(t.generations[index] & 0x7FF) << 20) | (index + kIndexBase);
    w->hwnd = h;
    t.entries[index] = std::move(w);
    return h;
}

// Ends a handle's life without freeing its record. The handle must name a live window, since
// nothing is checked here; DestroyTree looks it up first.
void Release(HWND h) {
    Table& t = table();
    uint32_t index = (h & kIndexMask) - kIndexBase;
    t.graveyard.push_back(std::move(t.entries[index]));
    t.generations[index] = static_cast<uint16_t>((t.generations[index] + 1) & 0x7FF);
    // After 0x7FF the generation goes on at 1, not 0, so the upper bits of a handle are never all
    // zero.
    if (t.generations[index] == 0) t.generations[index] = 1;
    t.freeSlots.push_back(index);
}

// A window of an application class: paints through WM_PAINT, turns clicks into messages.
class ClientWidget : public QWidget {
  public:
    // The widget keeps the handle, not the record, so an event that arrives after the window is
    // gone finds nothing and is dropped.
    ClientWidget(HWND hwnd, QWidget* parent) : QWidget(parent), hwnd_(hwnd) {
        setAttribute(Qt::WA_OpaquePaintEvent, false);
        // Qt fills the widget with its palette background before paintEvent, so a window whose
        // procedure draws nothing still has a background.
        setAutoFillBackground(true);
        setFocusPolicy(Qt::ClickFocus);
    }

  protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override {
        Window* w = Find(hwnd_);
        if (!w) return;
        if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
        const QPoint p = e->position().toPoint();
        // Qt counts y down from the top, PM up from the lower edge. With cy 100, Qt's row 0
        // becomes 99 and row 99 becomes 0.
        WinSendMsg(hwnd_, WM_BUTTON1DOWN, MPFROM2SHORT(p.x(), w->cy - 1 - p.y()),
                   MPFROM2SHORT(0, 0));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        Window* w = Find(hwnd_);
        if (!w || e->button() != Qt::LeftButton) return;
        const QPoint p = e->position().toPoint();
        WinSendMsg(hwnd_, WM_BUTTON1DBLCLK, MPFROM2SHORT(p.x(), w->cy - 1 - p.y()),
                   MPFROM2SHORT(0, 0));
    }
    // A resize that came from the record itself ends in NoteUserGeometry's comparison, because the
    // record was written before the peer; only a resize made on the Qt side goes further.
    void resizeEvent(QResizeEvent*) override { NoteUserGeometry(hwnd_, geometry()); }

  private:
    HWND hwnd_;
};

// Presentation spaces: a window's font, and a painter while WM_PAINT runs.
struct PresSpace {
    // An HPS is an index into spaces(). The painter belongs to the space from WinBeginPaint until
    // WinEndPaint deletes it; spaces from WinGetPS and WinGetScreenPS have none.
    HWND hwnd = 0;
    QFont font;
    QPainter* painter = nullptr;
    QRect update;
    bool inUse = false;
};
std::vector<PresSpace>& spaces() {
    static std::vector<PresSpace> s(1); // handle 0 is never used
    return s;
}
// One entry for each paint event under way, innermost last. WinBeginPaint reads the last one to
// learn which widget it may paint on and which area needs it.
struct PaintScope {
    HWND hwnd = 0;
    QWidget* widget = nullptr;
    QRect rect;
};
std::vector<PaintScope>& paintScopes() {
    static std::vector<PaintScope> s;
    return s;
}

void ClientWidget::paintEvent(QPaintEvent* e) {
    // A window that answers TRUE to WM_ERASEBACKGROUND has its update area erased in the
    // window colour before it paints.
    Window* w = Find(hwnd_);
    if (!w) return;
    // The rectangle in PM's order of left, bottom, right, top. With cy 100, a Qt area at top 10 of
    // height 20 becomes bottom 70 and top 90.
    RECTL rcl{e->rect().left(), w->cy - (e->rect().top() + e->rect().height()),
              e->rect().left() + e->rect().width(), w->cy - e->rect().top()};
    if (LONGFROMMR(WinSendMsg(hwnd_, WM_ERASEBACKGROUND, 0, MPFROMP(&rcl)))) {
        // This painter must be gone before WM_PAINT is sent: WinBeginPaint opens another on the
        // same widget, and Qt allows one active painter on a device at a time.
        QPainter p(this);
        p.fillRect(e->rect(), palette().color(QPalette::Base));
    }
    paintScopes().push_back({hwnd_, this, e->rect()});
    WinSendMsg(hwnd_, WM_PAINT, 0, 0);
    paintScopes().pop_back();
}

// Reuses the first free space or appends one. Appending can move the vector's contents, so a
// PresSpace* fetched earlier must not be used after this call.
HPS AllocSpace(HWND hwnd, const QFont& font) {
    auto& s = spaces();
    for (size_t i = 1; i < s.size(); ++i) {
        if (!s[i].inUse) {
            s[i] = PresSpace{hwnd, font, nullptr, {}, true};
            return static_cast<HPS>(i);
        }
    }
    s.push_back(PresSpace{hwnd, font, nullptr, {}, true});
    return static_cast<HPS>(s.size() - 1);
}

PresSpace* FindSpace(HPS hps) {
    auto& s = spaces();
    if (hps == 0 || hps >= s.size() || !s[hps].inUse) return nullptr;
    return &s[hps];
}

void DestroyTree(Window* w);

} // namespace

// The one way from a handle to its record. The result is null for zero, for HWND_DESKTOP, for
// values never given out and for windows already destroyed, so callers also use it to ask whether
// a window still lives.
Window* Find(HWND h) {
    if (h < kIndexBase) return nullptr;
    Table& t = table();
    // If the low bits are below the base, the subtraction wraps to a huge unsigned index, which
    // the size test then rejects.
    uint32_t index = (h & kIndexMask) - kIndexBase;
    if (index >= t.entries.size()) return nullptr;
    Window* w = t.entries[index].get();
    // The slot may hold a newer window by now. Comparing the whole handle, generation included,
    // keeps a stale handle from reaching it.
    if (!w || w->hwnd != h) return nullptr;
    return w;
}

const WindowClass* FindClass(const std::string& name) {
    auto it = table().classes.find(name);
    return it == table().classes.end() ? nullptr : &it->second;
}

void RegisterSystemClass(const WindowClass& cls) {
    // Replacing a class leaves the procedure of existing windows alone, since each copied it at
    // creation, but their cls pointer sees the new contents.
    table().classes[cls.name] = cls;
}

// Null for the desktop or an unknown parent, which makes the new peer a Qt top-level widget.
QWidget* ChildArea(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->peer.data() : nullptr;
}

// The height against which a window's y is flipped: the parent's cy, or the primary screen's
// height when the parent has no record, as with the desktop.
LONG ParentHeight(const Window& w) {
    if (Window* p = Find(w.parent)) return p->cy;
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().height() : 768;
}

QRect QtGeometry(const Window& w) {
    // Turns the lower edge into Qt's top edge. In a parent 400 high, a window at y 50 with cy 100
    // gets the Qt top 400 - 150 = 250.
    return QRect(w.x, ParentHeight(w) - (w.y + w.cy), w.cx, w.cy);
}

// Pushes the record's place and visibility out to the peer, so the record must be up to date
// before the call.
void SyncPeerGeometry(Window& w) {
    if (!w.peer) return;
    if (w.frame && w.parent == HWND_DESKTOP) return FrameSyncTopLevel(w);
    const QRect r = QtGeometry(w);
    if (w.peer->geometry() != r) w.peer->setGeometry(r);
    const bool visible = (w.style & WS_VISIBLE) != 0;
    // isVisibleTo asks whether the peer would show if its parent did. Plain isVisible is false
    // under a hidden parent and would look like a difference each time.
    if (w.peer->isVisibleTo(w.peer->parentWidget()) != visible && w.peer->parentWidget())
        w.peer->setVisible(visible);
    else if (!w.peer->parentWidget() && w.peer->isVisible() != visible && !Headless())
        w.peer->setVisible(visible);
}

// After a window's size changed: frames inside it keep their distance from its top edge
// (FrameParentResized); other children keep their PM position, measured from its lower edge,
// and their Qt positions follow. A frame's own menu bar and client are FrameLayout's.
void SyncChildren(Window& w, LONG oldCx, LONG oldCy) {
    // The loop runs over a copy of the list and looks each handle up again, so children may come
    // or go while it runs.
    for (HWND c : std::vector<HWND>(w.children))
        if (Window* cw = Find(c)) {
            if (w.frame && (cw->id == FID_MENU || cw->id == FID_CLIENT)) continue;
            if (cw->frame) FrameParentResized(*cw, oldCx, oldCy);
            if (Window* again = Find(c)) SyncPeerGeometry(*again);
        }
}

// The opposite direction to SyncPeerGeometry: takes a geometry Qt already has into the record.
// Unchanged geometry returns early, which ends the echo between the two, and a plain move sends no
// WM_SIZE.
void NoteUserGeometry(HWND hwnd, const QRect& g) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return;
    const LONG newY = ParentHeight(*w) - (g.y() + g.height());
    if (w->x == g.x() && w->y == newY && w->cx == g.width() && w->cy == g.height()) return;
    const LONG oldCx = w->cx, oldCy = w->cy;
    w->x = g.x();
    w->y = newY;
    w->cx = g.width();
    w->cy = g.height();
    if (oldCx != w->cx || oldCy != w->cy) {
        // Runs after w->cy is set, because the children's Qt positions are computed from it. If
        // the height grows from 100 to 120, a child at y 10 with cy 20 moves from Qt top 70 to 90.
        SyncChildren(*w, oldCx, oldCy);
        if (w->frame) FrameLayout(*w);
        WinSendMsg(hwnd, WM_SIZE, MPFROM2SHORT(oldCx, oldCy), MPFROM2SHORT(w->cx, w->cy));
    }
}

// Sends the owner WM_CONTROL with the control's id and the code packed in mp1, and hands back the
// owner's answer. Without a live owner the result is 0.
MRESULT NotifyOwner(HWND hwndControl, USHORT code, MPARAM mp2) {
    Window* w = Find(hwndControl);
    if (!w) return 0;
    return WinSendMsg(w->owner, WM_CONTROL, MPFROM2SHORT(w->id, code), mp2);
}

// Builds the record, links it into its parent and gives it a peer, but sends no WM_CREATE and
// leaves created alone; WinCreateWindow does both afterwards. cls must not be null.
HWND CreateWindowRecord(HWND parent, const WindowClass* cls, PCSZ text, ULONG style, LONG x, LONG y,
                        LONG cx, LONG cy, HWND owner, HWND behind, ULONG id,
                        std::unique_ptr<FrameInfo> frame, QWidget* peer) {
    auto rec = std::make_unique<Window>();
    rec->parent = parent;
    rec->owner = owner;
    rec->id = id;
    rec->cls = cls;
    rec->proc = cls->proc;
    rec->text = text ? text : "";
    rec->style = style;
    rec->x = x;
    rec->y = y;
    rec->cx = cx;
    rec->cy = cy;
    // Bytes are rounded up to words of four: 6 bytes give (6 + 3) / 4 = 2. Each word is a
    // uintptr_t, so a pointer fits under a single index.
    rec->words.assign((cls->cbWindowData + 3) / 4, 0);
    rec->frame = std::move(frame);
    HWND h = Allocate(std::move(rec));
    Window* w = Find(h);
    if (Window* p = Find(parent)) {
        // Children are kept bottom first. Any value of behind other than HWND_BOTTOM, a sibling's
        // handle included, puts the window on top.
        if (behind == HWND_BOTTOM)
            p->children.insert(p->children.begin(), h);
        else
            p->children.push_back(h);
    }
    QWidget* area = ChildArea(parent);
    // A peer passed in wins over the class's makePeer, and a class without makePeer gets a
    // ClientWidget.
    if (peer) {
        w->peer = peer;
    } else if (cls->makePeer) {
        w->peer = cls->makePeer(*w, area);
    } else {
        w->peer = new ClientWidget(h, area);
    }
    if (w->peer) {
        // This property is the way back from a widget to its window, read by HwndFromWidget.
        w->peer->setProperty("pmHwnd", QVariant::fromValue<uint>(h));
        // With a parent window that has no peer, the widget would be a Qt top level of its own, so
        // it is kept hidden.
        if (!w->peer->parentWidget() && !area && parent != HWND_DESKTOP) w->peer->hide();
        if (!w->frame || parent != HWND_DESKTOP) SyncPeerGeometry(*w);
    }
    return h;
}

// Walks up from the widget, so an inner part of a composite peer resolves to the window around it.
// A property naming a dead window is passed over and the walk goes on.
HWND HwndFromWidget(const QWidget* widget) {
    for (const QWidget* q = widget; q; q = q->parentWidget()) {
        QVariant v = q->property("pmHwnd");
        if (v.isValid()) {
            HWND h = v.toUInt();
            if (Find(h)) return h;
        }
    }
    return 0;
}

// To be called only when no code up the stack still uses the Window* of a destroyed window.
void FreeGraveyard() {
    table().graveyard.clear();
}

bool RecodeText(ULONG cpFrom, ULONG cpTo, std::string* s) {
    return PmConvertText(cpFrom, cpTo, s->data(), s->size(), s, nullptr);
}

void RecodeWindows(ULONG cpFrom, ULONG cpTo) {
    Table& t = table();
    for (size_t i = 0; i < t.entries.size(); ++i) {
        Window* w = t.entries[i].get();
        if (!w || w->destroying) continue;
        RecodeText(cpFrom, cpTo, &w->text);
        if (w->cls && w->cls->recode) w->cls->recode(*w, cpFrom, cpTo);
    }
}

// The order is that of the slots, which are reused; it tells nothing of stacking or age.
std::vector<HWND> TopLevelFrames() {
    std::vector<HWND> frames;
    for (const auto& w : table().entries)
        if (w && !w->destroying && w->frame && w->parent == HWND_DESKTOP) frames.push_back(w->hwnd);
    return frames;
}

namespace {
// Destroys children before their parent, so each parent gets WM_DESTROY after its children are
// gone. Setting destroying first makes a WinDestroyWindow from inside that message return FALSE
// instead of starting over.
void DestroyTree(Window* w) {
    w->destroying = true;
    const HWND h = w->hwnd;
    // A copy, since each child takes itself out of this list as it goes.
    for (HWND c : std::vector<HWND>(w->children))
        if (Window* cw = Find(c)) DestroyTree(cw);
    // Sent while the handle is still valid, so the procedure can read its window words and text
    // one last time.
    WinSendMsg(h, WM_DESTROY, 0, 0);
    w = Find(h);
    if (!w) return;
    if (Window* p = Find(w->parent)) {
        auto& ch = p->children;
        ch.erase(std::remove(ch.begin(), ch.end(), h), ch.end());
    }
    FrameForget(h);
    if (w->peer) {
        QWidget* peer = w->peer;
        peer->setProperty("pmHwnd", QVariant());
        peer->hide();
        peer->setParent(nullptr);
        // The destruction may have begun in one of this widget's own event handlers, such as a
        // click, so Qt deletes it later. Its property is cleared above so that it no longer leads
        // to the window meanwhile.
        peer->deleteLater();
    }
    w->instance.reset();
    Release(h);
}
} // namespace

void DestroyAllWindows() {
    Table& t = table();
    for (size_t i = 0; i < t.entries.size(); ++i) {
        Window* w = t.entries[i].get();
        // Starts from windows whose parent has no record, those of the desktop among them;
        // DestroyTree takes the rest. The size is read anew each round, as a WM_DESTROY handler
        // may add entries.
        if (w && !Find(w->parent)) DestroyTree(w);
    }
    // Carries out the deferred deletions now, without an event loop, so the peers are gone before
    // the records are freed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    FreeGraveyard();
    spaces().resize(1);
}

} // namespace pmi

using pmi::Find;
using pmi::Window;

// Here rather than with the queue, so that the lookup of the window inlines on this hot path.
MRESULT WinSendMsg(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // The procedure runs right here on the caller's stack. It may destroy any window, so callers
    // that go on using a record look it up again. A result of 0 can also mean there was no such
    // window.
    pmi::Window* w = pmi::Find(hwnd);
    if (!w || !w->proc) return 0;
    if (pmi::g_spying) pmi::SpyRecord(hwnd, msg, mp1, mp2, false);
    return w->proc(hwnd, msg, mp1, mp2);
}

BOOL WinRegisterClass(HAB, PCSZ pszClassName, PFNWP pfnWndProc, ULONG flStyle, ULONG cbWindowData) {
    if (!pszClassName || !pfnWndProc) return FALSE;
    pmi::WindowClass cls;
    cls.name = pszClassName;
    cls.proc = pfnWndProc;
    cls.style = flStyle;
    cls.cbWindowData = cbWindowData;
    pmi::RegisterSystemClass(cls);
    return TRUE;
}

HWND WinCreateWindow(HWND hwndParent, PCSZ pszClass, PCSZ pszName, ULONG flStyle, LONG x, LONG y,
                     LONG cx, LONG cy, HWND hwndOwner, HWND hwndInsertBehind, ULONG id,
                     PVOID pCtlData, PVOID) {
    if (!pszClass) return NULLHANDLE;
    // The desktop has no record, so it must be let through before the lookup.
    if (hwndParent != HWND_DESKTOP && !Find(hwndParent)) return NULLHANDLE;
    const pmi::WindowClass* cls = pmi::FindClass(pszClass);
    if (!cls) return NULLHANDLE;
    HWND h = pmi::CreateWindowRecord(hwndParent, cls, pszName, flStyle, x, y, cx, cy, hwndOwner,
                                     hwndInsertBehind, id, nullptr, nullptr);
    // By now the window is in its parent's list and has its peer, so a WM_CREATE handler can
    // already create children in it.
    MRESULT r = WinSendMsg(h, WM_CREATE, pCtlData, 0);
    // The handler may have destroyed its own window, in which case there is nothing left to
    // return.
    Window* w = Find(h);
    if (!w) return NULLHANDLE;
    if (LONGFROMMR(r) != 0) { // the window refused to be created
        WinDestroyWindow(h);
        return NULLHANDLE;
    }
    w->created = true;
    return h;
}

BOOL WinDestroyWindow(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || w->destroying) return FALSE;
    pmi::DestroyTree(w);
    return TRUE;
}

BOOL WinIsWindow(HAB, HWND hwnd) {
    return Find(hwnd) ? TRUE : FALSE;
}

HWND WinQueryWindow(HWND hwnd, LONG cmd) {
    Window* w = Find(hwnd);
    if (!w) return NULLHANDLE;
    if (cmd == QW_PARENT) return w->parent;
    if (cmd == QW_OWNER) return w->owner;
    // The top and bottom are of the window's own children; next and previous of its siblings.
    if (cmd == QW_TOP) return w->children.empty() ? NULLHANDLE : w->children.back();
    if (cmd == QW_BOTTOM) return w->children.empty() ? NULLHANDLE : w->children.front();
    // Windows on the desktop have no parent record, so QW_NEXT and QW_PREV give NULLHANDLE for
    // them.
    Window* p = Find(w->parent);
    if (!p) return NULLHANDLE;
    const auto& ch = p->children; // bottom first
    auto it = std::find(ch.begin(), ch.end(), hwnd);
    if (it == ch.end()) return NULLHANDLE;
    switch (cmd) {
    case QW_NEXT:
        // With the children A, B, C from bottom to top, the next of B is A and the previous is C.
        return it == ch.begin() ? NULLHANDLE : *(it - 1); // the window below
    case QW_PREV:
        return (it + 1) == ch.end() ? NULLHANDLE : *(it + 1);
    }
    return NULLHANDLE;
}

HWND WinWindowFromID(HWND hwndParent, ULONG id) {
    Window* p = Find(hwndParent);
    if (!p) return NULLHANDLE;
    // Looks at direct children only, from the bottom up; of several with the same id the lowest
    // wins.
    for (HWND c : p->children)
        if (Window* cw = Find(c); cw && cw->id == id) return c;
    return NULLHANDLE;
}

ULONG WinQueryWindowUShortId(HWND hwnd) {
    Window* w = Find(hwnd);
    return w ? w->id : 0;
}

HAB WinQueryAnchorBlock(HWND hwnd) {
    return (hwnd == HWND_DESKTOP || Find(hwnd)) ? 1 : 0;
}

PFNWP WinSubclassWindow(HWND hwnd, PFNWP pfnwp) {
    Window* w = Find(hwnd);
    if (!w || !pfnwp) return nullptr;
    PFNWP old = w->proc;
    // Takes effect with the next message sent. The caller needs the returned procedure to pass on
    // what the new one doesn't handle.
    w->proc = pfnwp;
    return old;
}

namespace {
// Turns a byte offset into a word. With 8 bytes of window data, index 4 is words[1], while 8 and 6
// give null.
uintptr_t* WordSlot(Window* w, LONG index) {
    if (index == QWL_USER) return &w->user;
    if (index < 0 || index % 4 != 0) return nullptr;
    size_t slot = static_cast<size_t>(index) / 4;
    return slot < w->words.size() ? &w->words[slot] : nullptr;
}
// For frames these indexes name fields of the frame's own data, not window words, so the UShort
// functions ask here first.
SHORT* RestoreField(Window* w, LONG index) {
    if (!w->frame) return nullptr;
    switch (index) {
    case QWS_XRESTORE:
        return &w->frame->xRestore;
    case QWS_YRESTORE:
        return &w->frame->yRestore;
    case QWS_CXRESTORE:
        return &w->frame->cxRestore;
    case QWS_CYRESTORE:
        return &w->frame->cyRestore;
    }
    return nullptr;
}
} // namespace

ULONG WinQueryWindowULong(HWND hwnd, LONG index) {
    Window* w = Find(hwnd);
    uintptr_t* slot = w ? WordSlot(w, index) : nullptr;
    return slot ? static_cast<ULONG>(*slot) : 0;
}
BOOL WinSetWindowULong(HWND hwnd, LONG index, ULONG ul) {
    Window* w = Find(hwnd);
    uintptr_t* slot = w ? WordSlot(w, index) : nullptr;
    if (!slot) return FALSE;
    *slot = ul;
    return TRUE;
}
PVOID WinQueryWindowPtr(HWND hwnd, LONG index) {
    Window* w = Find(hwnd);
    uintptr_t* slot = w ? WordSlot(w, index) : nullptr;
    return slot ? reinterpret_cast<PVOID>(*slot) : nullptr;
}
BOOL WinSetWindowPtr(HWND hwnd, LONG index, PVOID p) {
    Window* w = Find(hwnd);
    uintptr_t* slot = w ? WordSlot(w, index) : nullptr;
    if (!slot) return FALSE;
    *slot = reinterpret_cast<uintptr_t>(p);
    return TRUE;
}
USHORT WinQueryWindowUShort(HWND hwnd, LONG index) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    if (SHORT* f = RestoreField(w, index)) return static_cast<USHORT>(*f);
    uintptr_t* slot = WordSlot(w, index & ~3);
    if (!slot) return 0;
    // Bit 1 of the index picks the half. Index 6 leads to the word at offset 4, and a shift of 2 *
    // 8 = 16 gives its upper half.
    return static_cast<USHORT>(*slot >> ((index & 2) * 8));
}
BOOL WinSetWindowUShort(HWND hwnd, LONG index, USHORT us) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (SHORT* f = RestoreField(w, index)) {
        *f = static_cast<SHORT>(us);
        return TRUE;
    }
    uintptr_t* slot = WordSlot(w, index & ~3);
    if (!slot) return FALSE;
    // Only the chosen 16 bits change: storing 5 at index 2 turns 0x00020001 into 0x00050001.
    const int shift = (index & 2) * 8;
    *slot = (*slot & ~(uintptr_t(0xFFFF) << shift)) | (uintptr_t(us) << shift);
    return TRUE;
}

BOOL WinSetWindowText(HWND hwnd, PCSZ pszText) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    w->text = pszText ? pszText : "";
    if (w->frame) pmi::FrameTitleChanged(*w);
    // The message carries no text; the record was set first so that the procedure can read it
    // there.
    WinSendMsg(hwnd, WM_SETWINDOWPARAMS, 0, 0);
    return TRUE;
}

LONG WinQueryWindowText(HWND hwnd, LONG cchBufferMax, PCHAR pchBuffer) {
    Window* w = Find(hwnd);
    if (!w || cchBufferMax <= 0 || !pchBuffer) return 0;
    // Gives the procedure a chance to bring the record's text up to date before it is copied,
    // hence the second lookup after it.
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, 0, 0);
    w = Find(hwnd);
    if (!w) return 0;
    // One byte is kept for the terminator: a buffer of 5 receives 4 bytes of a longer text, and 4
    // is returned.
    const size_t n = std::min(w->text.size(), static_cast<size_t>(cchBufferMax - 1));
    std::memcpy(pchBuffer, w->text.data(), n);
    pchBuffer[n] = '\0';
    return static_cast<LONG>(n);
}

LONG WinQueryWindowTextLength(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    WinSendMsg(hwnd, WM_QUERYWINDOWPARAMS, 0, 0);
    w = Find(hwnd);
    return w ? static_cast<LONG>(w->text.size()) : 0;
}

BOOL WinShowWindow(HWND hwnd, BOOL fShow) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // The zeros for place and size count for nothing, as neither SWP_MOVE nor SWP_SIZE is given.
    return WinSetWindowPos(hwnd, 0, 0, 0, 0, 0, fShow ? SWP_SHOW : SWP_HIDE);
}

BOOL WinIsWindowVisible(HWND hwnd) {
    for (Window* w = Find(hwnd); w; w = Find(w->parent))
        if (!(w->style & WS_VISIBLE)) return FALSE;
    // The loop ends both at the top of the tree and for an unknown handle; this tells the two
    // apart.
    return Find(hwnd) ? TRUE : FALSE;
}

BOOL WinEnableWindow(HWND hwnd, BOOL fEnable) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    if (fEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (w->peer) w->peer->setEnabled(fEnable != FALSE);
    WinSendMsg(hwnd, WM_ENABLE, MPFROMSHORT(fEnable ? 1 : 0), 0);
    return TRUE;
}

BOOL WinIsWindowEnabled(HWND hwnd) {
    Window* w = Find(hwnd);
    // Unlike visibility, this looks at the window's own flag only, not at its parents.
    return (w && !(w->style & WS_DISABLED)) ? TRUE : FALSE;
}

BOOL WinSetFocus(HWND, HWND hwndFocus) {
    Window* w = Find(hwndFocus);
    if (!w) return FALSE;
    if (w->peer) {
        QWidget* target = w->peer->focusProxy() ? w->peer->focusProxy() : w->peer.data();
        target->setFocus(Qt::OtherFocusReason);
    }
    // Noted in our own state as well, because Qt may have no focus widget; WinQueryFocus then
    // falls back on it.
    pmi::NoteFocus(hwndFocus);
    return TRUE;
}

HWND WinQueryFocus(HWND) {
    if (HWND h = pmi::HwndFromWidget(QApplication::focusWidget())) return h;
    return pmi::NotedFocus();
}

BOOL WinInvalidateRect(HWND hwnd, const RECTL*, BOOL) {
    Window* w = Find(hwnd);
    if (!w) return FALSE;
    // The rectangle is ignored and the whole peer repainted. Qt only schedules this, so WM_PAINT
    // comes later and several calls may merge into one.
    if (w->peer) w->peer->update();
    return TRUE;
}

BOOL WinQueryWindowRect(HWND hwnd, PRECTL prcl) {
    if (!prcl) return FALSE;
    SWP swp{};
    if (!WinQueryWindowPos(hwnd, &swp)) return FALSE;
    *prcl = RECTL{0, 0, swp.cx, swp.cy};
    return TRUE;
}

BOOL WinQueryTaskSizePos(HAB, ULONG, PSWP pswp) {
    if (!pswp) return FALSE;
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect all = screen ? screen->geometry() : QRect(0, 0, 1024, 768);
    const QRect avail = screen ? screen->availableGeometry() : all;
    const int cx = std::min(avail.width() * 3 / 4, 1280);
    const int cy = std::min(avail.height() * 3 / 4, 960);
    const int qx = avail.x() + (avail.width() - cx) / 2;
    const int qy = avail.y() + (avail.height() - cy) / 2;
    *pswp = SWP{};
    pswp->fl = SWP_SIZE | SWP_MOVE;
    pswp->x = qx;
    // Measured from the bottom of the whole screen, not of the available area. With 1920x1040
    // available at the top of 1920x1080, cy is 780, qy 130 and y 1080 - 910 = 170.
    pswp->y = all.height() - (qy + cy);
    pswp->cx = cx;
    pswp->cy = cy;
    return TRUE;
}

namespace {
// A point of a window in Qt global coordinates (or the desktop's own, for HWND_DESKTOP).
bool ToGlobal(HWND hwnd, const POINTL& p, QPoint& out) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenH = screen ? screen->geometry().height() : 768;
    if (hwnd == HWND_DESKTOP) {
        out = QPoint(p.x, screenH - 1 - p.y);
        return true;
    }
    Window* w = Find(hwnd);
    if (!w || !w->peer) return false;
    // A point names a pixel, so the flip subtracts 1; rectangles, whose coordinates are edges, are
    // flipped without it.
    out = w->peer->mapToGlobal(QPoint(p.x, w->cy - 1 - p.y));
    return true;
}
bool FromGlobal(HWND hwnd, const QPoint& g, POINTL& out) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenH = screen ? screen->geometry().height() : 768;
    if (hwnd == HWND_DESKTOP) {
        out = POINTL{g.x(), screenH - 1 - g.y()};
        return true;
    }
    Window* w = Find(hwnd);
    if (!w || !w->peer) return false;
    const QPoint l = w->peer->mapFromGlobal(g);
    out = POINTL{l.x(), w->cy - 1 - l.y()};
    return true;
}
} // namespace

BOOL WinMapWindowPoints(HWND hwndFrom, HWND hwndTo, PPOINTL prgptl, LONG cwpt) {
    if (!prgptl || cwpt < 0) return FALSE;
    // Points are converted in place by way of Qt's global coordinates. With a count of 0 the
    // handles aren't checked and the result is TRUE.
    for (LONG i = 0; i < cwpt; ++i) {
        QPoint g;
        if (!ToGlobal(hwndFrom, prgptl[i], g) || !FromGlobal(hwndTo, g, prgptl[i])) return FALSE;
    }
    return TRUE;
}

BOOL WinQueryPointerPos(HWND, PPOINTL pptl) {
    if (!pptl) return FALSE;
    return FromGlobal(HWND_DESKTOP, QCursor::pos(), *pptl) ? TRUE : FALSE;
}

// ---- Painting and presentation spaces -------------------------------------------------------

HPS WinBeginPaint(HWND hwnd, HPS, PRECTL prclPaint) {
    Window* w = Find(hwnd);
    if (!w) return 0;
    HPS hps = pmi::AllocSpace(hwnd, pmi::WindowFont(hwnd));
    pmi::PresSpace* ps = pmi::FindSpace(hps);
    auto& scopes = pmi::paintScopes();
    QRect update(0, 0, w->cx, w->cy);
    // Qt lets a widget be painted only during its paint event. Outside one for this window the
    // space gets no painter, its update area is the whole window, and WinFillRect draws nothing.
    if (!scopes.empty() && scopes.back().hwnd == hwnd) {
        ps->painter = new QPainter(scopes.back().widget);
        update = scopes.back().rect;
    }
    ps->update = update;
    if (prclPaint)
        *prclPaint = RECTL{update.left(), w->cy - (update.top() + update.height()),
                           update.left() + update.width(), w->cy - update.top()};
    return hps;
}

BOOL WinEndPaint(HPS hps) {
    pmi::PresSpace* ps = pmi::FindSpace(hps);
    if (!ps) return FALSE;
    // The painter has to end before the widget's paintEvent returns, so each WinBeginPaint needs
    // its WinEndPaint within the same WM_PAINT.
    delete ps->painter;
    ps->painter = nullptr;
    ps->inUse = false;
    return TRUE;
}

BOOL WinFillRect(HPS hps, const RECTL* prcl, LONG lColor) {
    pmi::PresSpace* ps = pmi::FindSpace(hps);
    if (!ps || !prcl) return FALSE;
    if (!ps->painter) return TRUE; // nothing on screen to paint (outside WM_PAINT)
    Window* w = Find(ps->hwnd);
    if (!w) return FALSE;
    QColor color;
    switch (lColor) {
    case CLR_WHITE:
        color = Qt::white;
        break;
    case CLR_BLACK:
        color = Qt::black;
        break;
    case SYSCLR_WINDOW: // the background of a window's client: the desktop's base colour
        color = w->peer ? w->peer->palette().color(QPalette::Base) : QColor(Qt::white);
        break;
    default:
        color = w->peer ? w->peer->palette().color(QPalette::Window) : QColor(Qt::white);
        break;
    }
    // The same flip back into Qt: with cy 100, yTop 90 and yBottom 70 give top 10 and height 20.
    const QRect r(prcl->xLeft, w->cy - prcl->yTop, prcl->xRight - prcl->xLeft,
                  prcl->yTop - prcl->yBottom);
    ps->painter->fillRect(r, color);
    return TRUE;
}

HPS WinGetPS(HWND hwnd) {
    if (!Find(hwnd)) return 0;
    // Good for font metrics only, as the space has no painter.
    return pmi::AllocSpace(hwnd, pmi::WindowFont(hwnd));
}

HPS WinGetScreenPS(HWND) {
    return pmi::AllocSpace(HWND_DESKTOP, pmi::DefaultFont());
}

BOOL WinReleasePS(HPS hps) {
    pmi::PresSpace* ps = pmi::FindSpace(hps);
    // A space with a painter came from WinBeginPaint and must go through WinEndPaint, which
    // deletes it.
    if (!ps || ps->painter) return FALSE;
    ps->inUse = false;
    return TRUE;
}

BOOL GpiQueryFontMetrics(HPS hps, LONG lMetricsLength, PFONTMETRICS pfmMetrics) {
    pmi::PresSpace* ps = pmi::FindSpace(hps);
    if (!ps || !pfmMetrics || lMetricsLength <= 0) return FALSE;
    FONTMETRICS fm;
    pmi::MetricsFromFont(ps->font, &fm);
    // Copies no more than the caller asked for, so a shorter buffer gets just the leading fields.
    std::memcpy(pfmMetrics, &fm, std::min<size_t>(sizeof(fm), static_cast<size_t>(lMetricsLength)));
    return TRUE;
}

// ---- Default processing and built-in classes ------------------------------------------------

MRESULT WinDefWindowProc(HWND hwnd, ULONG msg, MPARAM, MPARAM) {
    switch (msg) {
    case WM_CLOSE:
        // Closing any window that leaves WM_CLOSE to this default ends the program's message loop;
        // a window meant to close alone must handle it.
        WinPostMsg(NULLHANDLE, WM_QUIT, 0, 0);
        return 0;
    case WM_ERASEBACKGROUND:
        // FALSE tells ClientWidget::paintEvent to skip the fill in the base colour, so the palette
        // background stays.
        return MRFROMLONG(FALSE);
    case WM_PAINT: {
        RECTL rcl;
        HPS hps = WinBeginPaint(hwnd, 0, &rcl);
        WinEndPaint(hps);
        return 0;
    }
    }
    return 0;
}

void pmi::RegisterBuiltinClasses() {
    RegisterFrameClasses();
    RegisterMenuClass();
    // Each of these is called only if present. Where one is absent its classes stay unknown, and
    // WinCreateWindow returns NULLHANDLE for them.
    if (PmRegisterContainerClass) PmRegisterContainerClass();
    if (PmRegisterMleClass) PmRegisterMleClass();
    if (PmRegisterListBoxClass) PmRegisterListBoxClass();
    if (RegisterDialogClasses) RegisterDialogClasses();
}
