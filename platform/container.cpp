// The container control (WC_CONTAINER): records in a tree view or a details view.
//
// The window procedure only unpacks the message parameters and calls the typed handler of
// each message; the handlers change the plain state (container_state.cpp) and let the Qt
// peer (container_peer.cpp) catch up on the next turn of the event loop.
//
// Both views are the container's own (container_tree.cpp, container_details.cpp): they build
// their rows from the records when they are about to draw, and hold the selection in the
// records' emphasis.
//
// What this container does not do:
//  - no icon, name or flowed views (CV_ICON and CV_TEXT only choose what the tree shows),
//    no container title (CA_CONTAINERTITLE), no owner drawing, no bitmaps;
//  - no drop target for other windows and no drag image: a drag tells the owner CN_INITDRAG,
//    and a tree view whose owner answers TRUE carries the drag among its own records;
//  - no filtering, no CM_OPENEDIT; CM_INVALIDATERECORD redraws the whole view, whatever
//    records it names;
//  - no notifications for focus, scrolling, expansion and collapse, the cursored record or
//    help (CN_SETFOCUS, CN_SCROLL, CN_EXPANDTREE, CN_COLLAPSETREE, CN_HELP);
//  - CFA_STRING and CFA_DATE columns only; a column's cxWidth is ignored (columns fit their
//    content), and so are the separator attributes (the view draws its own grid);
//  - the invalidate flags of inserts and removals are not needed: the view always catches up;
//  - no source emphasis for the context menu; the cursored record (CRA_CURSORED, one at
//    most) moves with the tree view's cursor and with every record selected by message,
//    without a notice; a record made cursored by message is scrolled into view (when its
//    branch is expanded) as the view catches up;
//  - freed records stay with the container, for reuse, until the container is destroyed.
#include "platform/container.h"
#include "platform/container_peer.h"
#include "platform/pmi.h"

#include <QFontMetrics>
#include <QSplitter>
#include <QRect>

#include <cstring>

namespace pmcnr {

namespace {

// Declared ahead of its body because FindInfo compares a window class's procedure with this
// address to tell containers from other windows.
MRESULT ContainerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

// The container messaged last: a program talks to one container many times in a row.
struct {
    // Filled by FindInfo on a successful lookup and emptied by Container_OnDestroy. The info
    // pointer is a raw one and keeps nothing alive, so an entry must not outlast its container.
    HWND hwnd = 0;
    CnrInfo* info = nullptr;
} g_last;

// The cast of the instance rests on the procedure test: only a window whose class runs
// ContainerWndProc carries a CnrInfo. A failed lookup returns null and leaves g_last as it was, so
// asking about a foreign window does not cost the cached container its place.
CnrInfo* FindInfo(HWND hwnd) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w || !w->instance || !w->cls || w->cls->proc != ContainerWndProc) return nullptr;
    g_last = {hwnd, static_cast<CnrInfo*>(w->instance.get())};
    return g_last.info;
}

// On every message: the repeated case stays inline.
inline CnrInfo* InfoOf(HWND hwnd) {
    if (hwnd && hwnd == g_last.hwnd) [[likely]]
        return g_last.info;
    return FindInfo(hwnd);
}

ULONG IdOf(const CnrInfo* info) {
    const pmi::Window* w = pmi::Find(info->hwnd);
    return w ? w->id : 0;
}

// The state changed: the view catches up later.
void Changed(CnrInfo* info) {
    if (info->peer) info->peer->ScheduleCatchUp();
}

// Sends the owner one CN_EMPHASIS per change. The state holds all the changes before the first
// notice goes out, so an owner that queries the emphasis from its handler sees the finished
// result, not a half-way one.
void NotifyEmphasis(CnrInfo* info, const std::vector<EmphasisChange>& changes) {
    if (changes.empty()) return;
    // Scheduled before the owner is called, because the loop below may return early when the owner
    // destroys the container.
    Changed(info);
    // The owner may destroy the window inside a notice, and the window's reference may go with it.
    // This one keeps info readable for the test of destroyed after each notice.
    std::shared_ptr<CnrInfo> keep = info->shared_from_this();
    for (const EmphasisChange& c : changes) {
        NOTIFYRECORDEMPHASIS nre{info->hwnd, c.record, c.mask};
        pmi::NotifyOwner(info->hwnd, CN_EMPHASIS, &nre);
        if (info->destroyed) return;
    }
}

// Copies the edit out of info->edit, so it has to be called while that edit is still set;
// Container_EndEdit builds its data before it clears the edit for this reason. cbText counts the
// terminating zero.
CNREDITDATA EditData(const CnrInfo* info, ULONG cbText) {
    CNREDITDATA ced{};
    ced.cb = sizeof(CNREDITDATA);
    ced.hwndCnr = info->hwnd;
    ced.pRecord = info->edit.record;
    ced.pFieldInfo = info->edit.field;
    ced.ppszText = info->edit.ppszText;
    ced.cbText = cbText;
    ced.id = IdOf(info);
    return ced;
}

// Bytes with the terminating zero: "abc" gives 4, while an empty string, a null string and a null
// address all give 1.
ULONG TextSize(PSZ* ppsz) {
    return ppsz && *ppsz ? static_cast<ULONG>(std::strlen(*ppsz)) + 1 : 1;
}

// ---- Message handlers -----------------------------------------------------------------

MRESULT Container_OnCreate(HWND hwnd) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w) return MRFROMLONG(TRUE);
    if (!w->instance) { // no peer (a desktop without windows): the state alone
        auto info = std::make_shared<CnrInfo>();
        info->hwnd = hwnd;
        info->state.SetStyle(w->style);
        // With no peer to ask, the spacing is worked out from the font: a height of 16 gives rows
        // of 18.
        info->state.SetLineSpacing(QFontMetrics(pmi::WindowFont(hwnd)).height() + 2);
        w->instance = info;
        return 0;
    }
    auto* info = static_cast<CnrInfo*>(w->instance.get());
    info->state.SetStyle(w->style);
    if (info->peer) {
        // The font goes in before the spacing is read back, so the state stores the figure the
        // peer gives with the window's own font applied.
        info->peer->ApplyFont(pmi::WindowFont(hwnd));
        info->state.SetLineSpacing(info->peer->LineSpacing());
    }
    return 0;
}

// Marks the end for code further up the stack: the notifying loops hold a reference and stop once
// they see destroyed. WM_DESTROY still goes on to WinDefWindowProc afterwards.
void Container_OnDestroy(CnrInfo* info) {
    info->destroyed = true;
    // The cache holds a raw pointer; left in place, it would answer later messages for this handle
    // with an object that may be gone.
    if (g_last.info == info) g_last = {};
    info->edit = CnrInfo::Edit{}; // the owner is going too: no more notifications
    // Comes after the edit is cleared: an editor that closes during the detaching finds no active
    // edit, and Container_CommitEdit and Container_EndEdit then return without calling the owner.
    if (info->peer) info->peer->Detach();
}

void Container_OnPresParamChanged(CnrInfo* info, ULONG id) {
    if (id != PP_FONTNAMESIZE || !info->peer) return;
    info->peer->ApplyFont(pmi::WindowFont(info->hwnd));
}

PRECORDCORE Container_AllocRecord(CnrInfo* info, ULONG cbOwn, ULONG count) {
    return info->state.AllocRecord(cbOwn, count);
}

namespace {

// One callback for all containers of the process, set by PmSetContainerWatch; null means nobody
// watches.
PFNCNRWATCH pfnWatch = nullptr;

// The watcher is called after the state has changed, with one exception: CNRW_REMOVING comes
// before, while the record is still in its place.
void Watch(CnrInfo* info, PRECORDCORE record, ULONG change) {
    if (pfnWatch) pfnWatch(info->hwnd, record, change);
}

} // namespace

ULONG Container_InsertRecord(CnrInfo* info, PRECORDCORE record, PRECORDINSERT pri) {
    if (!pri) return 0;
    ULONG n = info->state.InsertRecord(record, *pri);
    // Nothing went in, so there is nothing to report and no reason to redraw.
    if (!n) return n;
    if (pfnWatch) {
        PRECORDCORE rec = record;
        // Follows the caller's chain and stops at the count or at the chain's end, whichever comes
        // first: a count of 2 on a chain of three reports the first two.
        for (ULONG i = 0; rec && i < pri->cRecordsInsert; ++i, rec = rec->preccNextRecord)
            Watch(info, rec, CNRW_INSERTED);
    }
    Changed(info);
    return n;
}

BOOL Container_MoveTree(CnrInfo* info, const TREEMOVE* pMove) {
    // Moving the siblings along is not supported; such a request is turned down before the state
    // is touched.
    if (!pMove || pMove->flMoveSiblings) return FALSE;
    if (!info->state.MoveTree(pMove->preccMove, pMove->preccNewParent, pMove->pRecordOrder))
        return FALSE;
    Watch(info, pMove->preccMove, CNRW_MOVED);
    Changed(info);
    return TRUE;
}

LONG Container_RemoveRecord(CnrInfo* info, PRECORDCORE* records, ULONG count, ULONG flags) {
    // Reported ahead of the removal, because afterwards IsInserted would no longer pick out the
    // records that were really in the container. Entries that are not inserted are passed over.
    if (pfnWatch && records)
        for (ULONG i = 0; i < count; ++i)
            if (info->state.IsInserted(records[i])) Watch(info, records[i], CNRW_REMOVING);
    LONG left = info->state.RemoveRecords(records, count, flags);
    // Zero is a success too and redraws the view; only a negative result means failure and leaves
    // the view alone.
    if (left >= 0) Changed(info);
    return left;
}

BOOL Container_FreeRecord(CnrInfo* info, PRECORDCORE* records, ULONG count) {
    return info->state.FreeRecords(records, count) ? TRUE : FALSE;
}

PRECORDCORE Container_QueryRecord(CnrInfo* info, PRECORDCORE record, ULONG cmd) {
    return info->state.QueryRecord(record, cmd);
}

PRECORDCORE Container_QueryRecordEmphasis(CnrInfo* info, PRECORDCORE after, ULONG emphasis) {
    // CMA_FIRST travels in the place of a record pointer. It has to become null, meaning from the
    // beginning, before the next line treats the value as a record.
    if (reinterpret_cast<uintptr_t>(after) == CMA_FIRST) after = nullptr;
    // The pointer value -1 reports a bad starting record, which keeps it apart from null, the
    // answer when no record matches.
    if (after && !info->state.IsInserted(after)) return reinterpret_cast<PRECORDCORE>(-1);
    return info->state.QueryEmphasis(after, emphasis);
}

PRECORDCORE Container_QueryRecordFromRect(CnrInfo* info, PRECORDCORE after, PQUERYRECFROMRECT pq) {
    // Where a record lies is known only to the drawn view, so without a peer the answer is null.
    if (!pq || !info->peer) return nullptr;
    if (reinterpret_cast<uintptr_t>(after) == CMA_FIRST) after = nullptr;
    if (after && !info->state.IsInserted(after)) return reinterpret_cast<PRECORDCORE>(-1);
    const pmi::Window* w = pmi::Find(info->hwnd);
    if (!w) return nullptr;
    // PM coordinates of the container (origin lower left, y up) to the peer's.
    const RECTL& rc = pq->rect;
    // Flips the y axis: in a window 300 high, a rectangle from (10,150) to (60,200) becomes x 10,
    // y 100, 50 wide and 50 high. The minimum of 1 lets a rectangle without width or height still
    // probe one pixel, as an empty QRect would meet nothing.
    QRect r(rc.xLeft, w->cy - rc.yTop, std::max<LONG>(1, rc.xRight - rc.xLeft),
            std::max<LONG>(1, rc.yTop - rc.yBottom));
    // The second argument is true unless the caller asked for CMA_COMPLETE, so partial cover is
    // the default.
    return info->peer->RecordFromRect(r, !(pq->fsSearch & CMA_COMPLETE), after);
}

BOOL Container_SetRecordEmphasis(CnrInfo* info, PRECORDCORE record, bool on, ULONG attr) {
    std::vector<EmphasisChange> changes;
    // A refusal leaves before the cursor moves or the owner hears anything.
    if (!info->state.SetEmphasis(record, on, attr, &changes)) return FALSE;
    // A record the program selects is where the keyboard goes on from; one it makes
    // cursored comes into sight too.
    if (on && (attr & CRA_SELECTED)) info->state.SetCursored(CnrState::NodeOf(record));
    // The catch-up is scheduled here as well, because NotifyEmphasis returns at once when nothing
    // changed. Making the already cursored record cursored again therefore still scrolls it into
    // view.
    if (on && (attr & CRA_CURSORED)) {
        info->revealCursor = true;
        Changed(info);
    }
    // Last, since the owner may destroy the container during the notices; nothing after this
    // touches info.
    NotifyEmphasis(info, changes);
    return TRUE;
}

BOOL Container_ExpandTree(CnrInfo* info, PRECORDCORE record) {
    if (!info->state.SetExpanded(record, true)) return FALSE;
    Watch(info, record, CNRW_EXPANDED);
    Changed(info);
    return TRUE;
}

BOOL Container_CollapseTree(CnrInfo* info, PRECORDCORE record) {
    if (!info->state.SetExpanded(record, false)) return FALSE;
    // A collapse is reported with the same code as an expansion, so a watcher has to look at the
    // record to learn which of the two it was.
    Watch(info, record, CNRW_EXPANDED);
    Changed(info);
    return TRUE;
}

BOOL Container_SortRecord(CnrInfo* info, PFNCNRSORT compare, PVOID arg) {
    if (!compare) return FALSE;
    info->state.Sort(compare, arg);
    // A sort concerns the whole container, hence the null record.
    Watch(info, nullptr, CNRW_SORTED);
    Changed(info);
    return TRUE;
}

BOOL Container_SetCnrInfo(CnrInfo* info, PCNRINFO pci, ULONG flags) {
    if (!pci) return FALSE;
    ULONG changed = info->state.SetCnrInfo(*pci, flags);
    // The state returns the flags of what it changed, and only these three reach the peer. Other
    // fields are stored without a new layout.
    if (info->peer && (changed & (CMA_FLWINDOWATTR | CMA_PFIELDINFOLAST | CMA_XVERTSPLITBAR))) {
        // False here, since no columns were added; Container_InsertDetailFieldInfo passes true.
        // The line spacing is read again once the peer has taken on the new settings.
        info->peer->Reconfigure(false);
        info->state.SetLineSpacing(info->peer->LineSpacing());
    }
    return TRUE;
}

ULONG Container_QueryCnrInfo(CnrInfo* info, PCNRINFO pci, ULONG cb) {
    return info->state.QueryCnrInfo(pci, cb);
}

PFIELDINFO Container_AllocDetailFieldInfo(CnrInfo* info, ULONG count) {
    return info->state.AllocFields(count);
}

ULONG Container_InsertDetailFieldInfo(CnrInfo* info, PFIELDINFO first, PFIELDINFOINSERT pfi) {
    if (!pfi) return 0;
    ULONG n = info->state.InsertFields(first, *pfi);
    if (n && info->peer) info->peer->Reconfigure(true);
    return n;
}

PFIELDINFO Container_QueryDetailFieldInfo(CnrInfo* info, PFIELDINFO field, ULONG cmd) {
    return info->state.QueryField(field, cmd);
}

BOOL Container_InvalidateDetailFieldInfo(CnrInfo* info) {
    if (info->peer) info->peer->Invalidate();
    return TRUE;
}

// Answers with the text the open editor shows, which the record may not hold yet. It fails when no
// edit is open, when the edited record has left the container, or when the text cannot be
// expressed exactly in the code page.
BOOL Container_QueryEditText(CnrInfo* info, PCNREDITTEXT pText) {
    if (!pText || !info->edit.active || !info->edit.shownText) return FALSE;
    if (info->edit.record && !info->state.IsInserted(info->edit.record)) return FALSE;
    const QString shown = info->edit.shownText();
    const char* psz = *info->edit.ppszText;
    // Compared as Unicode, because a byte that has no proper character would not survive the trip
    // to the editor and back. If the text was edited, the exact conversion below refuses a
    // character it cannot express instead of putting another in its place.
    if (psz && shown == pmi::ToUnicode(psz, std::strlen(psz))) {
        pText->text = psz; // not edited: its own bytes, stray ones too
    } else if (!pmi::FromUnicodeExact(shown, &pText->text)) {
        return FALSE;
    }
    // Filled in only on success, so the caller should look at the result before using these
    // fields.
    pText->pRecord = info->edit.record;
    pText->pFieldInfo = info->edit.field;
    pText->ppszText = info->edit.ppszText;
    return TRUE;
}

BOOL Container_CloseEdit(CnrInfo* info) {
    if (!info->edit.active) return FALSE;
    // A copy, because closing the editor normally reaches Container_EndEdit, which resets
    // info->edit and would destroy the function object while it is still running.
    std::function<void()> close = info->edit.closeKeeping;
    if (close) close();
    // Does nothing when the editor has already ended the edit, so CN_ENDEDIT is not sent twice.
    Container_EndEdit(info); // should the editor have gone already
    return TRUE;
}

[[gnu::noinline]] MRESULT ContainerDispatch(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // Comes before the lookup, because a window without a peer has no instance until
    // Container_OnCreate makes one.
    if (msg == WM_CREATE) return Container_OnCreate(hwnd);
    CnrInfo* info = InfoOf(hwnd);
    if (!info) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    // The window messages leave the switch by break and so reach WinDefWindowProc as well; the
    // container messages return their own result directly.
    case WM_DESTROY:
        Container_OnDestroy(info);
        break;
    case WM_PRESPARAMCHANGED:
        Container_OnPresParamChanged(info, LONGFROMMP(mp1));
        break;
    case CM_ALLOCRECORD:
        return MRFROMP(Container_AllocRecord(info, LONGFROMMP(mp1), SHORT1FROMMP(mp2)));
    case CM_INSERTRECORD:
        return MRFROMLONG(Container_InsertRecord(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                                 static_cast<PRECORDINSERT>(PVOIDFROMMP(mp2))));
    case CM_REMOVERECORD:
        // mp2 packs two values: the count in the low half and the flags in the high half, so
        // 0x00020003 means three records with flags 2.
        return MRFROMLONG(Container_RemoveRecord(info, static_cast<PRECORDCORE*>(PVOIDFROMMP(mp1)),
                                                 SHORT1FROMMP(mp2), SHORT2FROMMP(mp2)));
    case CM_MOVETREE:
        return MRFROMLONG(Container_MoveTree(info, static_cast<const TREEMOVE*>(PVOIDFROMMP(mp1))));
    case CM_FREERECORD:
        return MRFROMLONG(Container_FreeRecord(info, static_cast<PRECORDCORE*>(PVOIDFROMMP(mp1)),
                                               SHORT1FROMMP(mp2)));
    case CM_QUERYRECORD:
        return MRFROMP(Container_QueryRecord(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                             SHORT1FROMMP(mp2)));
    case CM_QUERYRECORDEMPHASIS:
        return MRFROMP(Container_QueryRecordEmphasis(
            info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2)));
    case CM_QUERYRECORDFROMRECT:
        return MRFROMP(
            Container_QueryRecordFromRect(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                          static_cast<PQUERYRECFROMRECT>(PVOIDFROMMP(mp2))));
    case CM_SETRECORDEMPHASIS:
        // Here the low half of mp2 is the switch, any nonzero value meaning on, and the high half
        // holds the emphasis bits.
        return MRFROMLONG(Container_SetRecordEmphasis(info,
                                                      static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                                      SHORT1FROMMP(mp2) != 0, SHORT2FROMMP(mp2)));
    case CM_EXPANDTREE:
        return MRFROMLONG(Container_ExpandTree(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1))));
    case CM_COLLAPSETREE:
        return MRFROMLONG(Container_CollapseTree(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1))));
    case CM_SORTRECORD:
        // mp1 is a function address and not a data pointer, hence the different cast; mp2 is
        // handed to the comparison untouched.
        return MRFROMLONG(Container_SortRecord(info, reinterpret_cast<PFNCNRSORT>(mp1), mp2));
    case CM_SETCNRINFO:
        return MRFROMLONG(
            Container_SetCnrInfo(info, static_cast<PCNRINFO>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2)));
    case CM_QUERYCNRINFO:
        return MRFROMLONG(Container_QueryCnrInfo(info, static_cast<PCNRINFO>(PVOIDFROMMP(mp1)),
                                                 SHORT1FROMMP(mp2)));
    case CM_ALLOCDETAILFIELDINFO:
        return MRFROMP(Container_AllocDetailFieldInfo(info, SHORT1FROMMP(mp1)));
    case CM_INSERTDETAILFIELDINFO:
        return MRFROMLONG(
            Container_InsertDetailFieldInfo(info, static_cast<PFIELDINFO>(PVOIDFROMMP(mp1)),
                                            static_cast<PFIELDINFOINSERT>(PVOIDFROMMP(mp2))));
    case CM_QUERYDETAILFIELDINFO:
        return MRFROMP(Container_QueryDetailFieldInfo(
            info, static_cast<PFIELDINFO>(PVOIDFROMMP(mp1)), SHORT1FROMMP(mp2)));
    case CM_INVALIDATEDETAILFIELDINFO:
    case CM_INVALIDATERECORD: // the texts and icons the records hold now
        return MRFROMLONG(Container_InvalidateDetailFieldInfo(info));
    case CM_CLOSEEDIT:
        return MRFROMLONG(Container_CloseEdit(info));
    case CM_QUERYEDITTEXT:
        return MRFROMLONG(
            Container_QueryEditText(info, static_cast<PCNREDITTEXT>(PVOIDFROMMP(mp1))));
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// A program walks its records with one CM_QUERYRECORD per step: that message is answered
// here, without the frame of the full dispatch.
MRESULT ContainerWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    // When the handle has no container, control falls through to the dispatch, which sends the
    // message to WinDefWindowProc.
    if (msg == CM_QUERYRECORD)
        if (CnrInfo* info = InfoOf(hwnd))
            return MRFROMP(Container_QueryRecord(info, static_cast<PRECORDCORE>(PVOIDFROMMP(mp1)),
                                                 SHORT1FROMMP(mp2)));
    return ContainerDispatch(hwnd, msg, mp1, mp2);
}

QWidget* MakeContainerPeer(pmi::Window& w, QWidget* parentWidget) {
    auto info = std::make_shared<CnrInfo>();
    info->hwnd = w.hwnd;
    info->state.SetStyle(w.style);
    // The window's instance now shares ownership of the info; the peer receives a bare pointer and
    // does not keep it alive.
    w.instance = info;
    auto* peer = new CnrPeer(info.get(), parentWidget);
    // A QPointer turns null by itself when Qt deletes the widget, which is why the handlers test
    // info->peer each time they use it.
    info->peer = peer;
    pmi::NameAfterFrame(w, peer->Tree());
    pmi::NameAfterFrame(w, peer->Details());
    return peer;
}

} // namespace

// ---- Called by the peer ------------------------------------------------------------------

void Container_UserEmphasis(CnrInfo* info, const std::vector<PRECORDCORE>& lose,
                            const std::vector<PRECORDCORE>& gain) {
    std::vector<EmphasisChange> changes;
    changes.reserve(lose.size() + gain.size());
    // Losses come before gains, so when the selection moves from one record to another the owner
    // hears of the old one first. SetEmphasis appends to changes, and the notices follow that
    // order.
    for (PRECORDCORE r : lose)
        info->state.SetEmphasis(r, false, CRA_SELECTED, &changes);
    for (PRECORDCORE r : gain)
        info->state.SetEmphasis(r, true, CRA_SELECTED, &changes);
    // Unlike NotifyEmphasis, this schedules no catch-up: the gesture came from the view, which
    // draws the emphasis straight from the records.
    if (changes.empty()) return;
    // Held for the same reason as in NotifyEmphasis: the owner may destroy the container between
    // two notices.
    std::shared_ptr<CnrInfo> keep = info->shared_from_this();
    for (const EmphasisChange& c : changes) {
        NOTIFYRECORDEMPHASIS nre{info->hwnd, c.record, c.mask};
        pmi::NotifyOwner(info->hwnd, CN_EMPHASIS, &nre);
        if (info->destroyed) return;
    }
}

void Container_UserExpand(CnrInfo* info, PRECORDCORE record, bool expanded) {
    // The view made the gesture itself, so only the watcher is told, and only when the state
    // accepted the change.
    if (info->state.SetExpanded(record, expanded)) Watch(info, record, CNRW_EXPANDED);
}

void Container_NotifyEnter(CnrInfo* info, PRECORDCORE record, bool fromKey) {
    NOTIFYRECORDENTER nre{info->hwnd, fromKey ? ULONG(TRUE) : ULONG(FALSE), record};
    pmi::NotifyOwner(info->hwnd, CN_ENTER, &nre);
}

void Container_NotifyContextMenu(CnrInfo* info, PRECORDCORE record) {
    pmi::NotifyOwner(info->hwnd, CN_CONTEXTMENU, record);
}

bool Container_NotifyInitDrag(CnrInfo* info, PRECORDCORE record, LONG x, LONG y) {
    CNRDRAGINIT cdi{info->hwnd, record, x, y, 0, 0};
    return LONGFROMMR(pmi::NotifyOwner(info->hwnd, CN_INITDRAG, &cdi)) != 0;
}

bool Container_NotifyDrag(CnrInfo* info, USHORT code, PRECORDCORE record, PRECORDCORE target,
                          ULONG where, bool copy) {
    CNRDRAGTARGET cdt{info->hwnd, record, target, where, copy ? BOOL(TRUE) : BOOL(FALSE)};
    return LONGFROMMR(pmi::NotifyOwner(info->hwnd, code, &cdt)) != 0;
}

void Container_UserSplitbar(CnrInfo* info, LONG x) {
    info->state.SetSplitbar(x);
}

// Read-only can be set at several levels, and one is enough to refuse: the container's style, the
// record, or the column, with a separate flag for the column's title.
bool Container_CanEdit(const CnrInfo* info, PRECORDCORE record, PFIELDINFO field) {
    if (!info || (info->state.Style() & CCS_READONLY)) return false;
    // A title needs a column that belongs to this container and shows text, not a bitmap or icon.
    if (!record) // a column title
        return field && info->state.IsField(field) && !(field->flTitle & CFA_FITITLEREADONLY) &&
               !(field->flTitle & CFA_BITMAPORICON);
    if (!info->state.IsInserted(record) || (record->flRecordAttr & CRA_RECORDREADONLY))
        return false;
    if (!field) return true; // pszTree
    // Only string columns can be edited, so a date cell is refused even when nothing marks it
    // read-only.
    return (field->flData & CFA_STRING) && !(field->flData & CFA_FIREADONLY);
}

// Returns the address of the string pointer and not the string, because the owner may put in a new
// buffer during CN_REALLOCPSZ and the new pointer has to be read from the same place.
PSZ* Container_TextPointer(const CnrInfo* info, PRECORDCORE record, PFIELDINFO field) {
    if (!record) return field ? reinterpret_cast<PSZ*>(&field->pTitleData) : nullptr;
    if (!field) return &record->pszTree;
    const Node* n = CnrState::NodeOf(record);
    // The offset comes from the program, so it is checked against the record's real size. With
    // 8-byte pointers and a record of 64 bytes, 56 is the last offset that passes; 60 is
    // misaligned and 64 would read past the end.
    if (field->offStruct % alignof(PSZ) != 0 || field->offStruct + sizeof(PSZ) > n->RecordBytes())
        return nullptr;
    return reinterpret_cast<PSZ*>(reinterpret_cast<char*>(record) + field->offStruct);
}

bool Container_BeginEdit(CnrInfo* info, PRECORDCORE record, PFIELDINFO field, const void* editor,
                         std::function<void()> closeKeeping, std::function<QString()> shownText) {
    // One edit at a time: a second begin is refused while the first is open.
    if (info->edit.active || !Container_CanEdit(info, record, field)) return false;
    PSZ* ppsz = Container_TextPointer(info, record, field);
    if (!ppsz) return false;
    // Set before CN_BEGINEDIT, so that an owner asking for the edit text from its handler already
    // finds the edit. The values go by position and must follow the order of the members of
    // CnrInfo::Edit.
    info->edit = CnrInfo::Edit{
        true, record, field, ppsz, editor, std::move(closeKeeping), std::move(shownText)};
    CNREDITDATA ced = EditData(info, TextSize(ppsz));
    pmi::NotifyOwner(info->hwnd, CN_BEGINEDIT, &ced);
    return true;
}

// Writes the text in two steps: the owner is asked for room with CN_REALLOCPSZ, then the bytes are
// copied into whatever buffer the pointer names after the answer.
void Container_CommitEdit(CnrInfo* info, const std::string& text) {
    if (!info->edit.active) return;
    // The program may have removed the record while its editor was open; the text is then dropped.
    // A column title has no record and skips the test.
    if (info->edit.record && !info->state.IsInserted(info->edit.record)) return;
    PSZ* ppsz = info->edit.ppszText;
    // A null string does not count as unchanged, even against an empty text: the owner is still
    // asked to provide a buffer.
    if (*ppsz && text == *ppsz) return; // unchanged: nothing to reallocate
    CNREDITDATA ced = EditData(info, static_cast<ULONG>(text.size()) + 1);
    std::shared_ptr<CnrInfo> keep = info->shared_from_this();
    if (!pmi::NotifyOwner(info->hwnd, CN_REALLOCPSZ, &ced)) return; // the owner refused
    // Everything is looked at again, since during the notice the owner may have destroyed the
    // container, closed the edit, or agreed without supplying a buffer.
    if (info->destroyed || !info->edit.active || !*ppsz) return;
    // Copies the terminating zero too, so an owner that agrees must provide at least the cbText
    // bytes it was told: 4 for "abc".
    std::memcpy(*ppsz, text.c_str(), text.size() + 1);
    if (info->peer) info->peer->Invalidate();
}

void Container_CommitEditText(CnrInfo* info, const QString& text) {
    if (!info->edit.active) return;
    if (info->edit.record && !info->state.IsInserted(info->edit.record)) return;
    const char* psz = *info->edit.ppszText;
    if (psz && text == pmi::ToUnicode(psz, std::strlen(psz))) return; // not edited
    // The conversion may put a question to the program, and the container may be destroyed before
    // the answer comes. The reference keeps destroyed readable, and Container_CommitEdit checks
    // the edit and its record afresh.
    std::shared_ptr<CnrInfo> keep = info->shared_from_this();
    const std::string bytes = pmi::FromUnicodeOffered(text);
    if (!info->destroyed) Container_CommitEdit(info, bytes);
}

void Container_EndEdit(CnrInfo* info, const void* editor) {
    // The editor's address is compared so that an old editor closing late cannot end an edit that
    // another one has opened since.
    if (!info->edit.active || (editor && info->edit.editor != editor)) return;
    PSZ* ppsz = info->edit.ppszText;
    // For a removed record the owner gets a null text address and a size of 1, and the old string
    // is not read.
    if (info->edit.record && !info->state.IsInserted(info->edit.record)) ppsz = nullptr;
    CNREDITDATA ced = EditData(info, TextSize(ppsz));
    ced.ppszText = ppsz;
    // The order matters: ced has been filled from the edit, which is cleared before the notice, so
    // an owner that sends CM_CLOSEEDIT from its handler gets FALSE and can also begin a new edit.
    info->edit = CnrInfo::Edit{};
    pmi::NotifyOwner(info->hwnd, CN_ENDEDIT, &ced);
}

} // namespace pmcnr

// Returns the previous callback so that a caller can put it back later; null stops the watching.
PFNCNRWATCH PmSetContainerWatch(PFNCNRWATCH pfn) {
    PFNCNRWATCH before = pmcnr::pfnWatch;
    pmcnr::pfnWatch = pfn;
    return before;
}

BOOL PmIsRecordInserted(HWND hwndCnr, PRECORDCORE precc) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    return info && precc && info->state.IsInserted(precc) ? TRUE : FALSE;
}

// ---- Registration and seams ------------------------------------------------------------------

void PmRegisterContainerClass() {
    pmi::WindowClass cls;
    cls.name = WC_CONTAINER;
    // Has to be the very function FindInfo compares with, or no window of this class would be
    // recognized as a container.
    cls.proc = pmcnr::ContainerWndProc;
    cls.makePeer = pmcnr::MakeContainerPeer;
    pmi::RegisterSystemClass(cls);
}

pmcnr::CnrState* PmContainerState(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    // Points into the CnrInfo itself, so it is good only as long as the container exists.
    return info ? &info->state : nullptr;
}

QWidget* PmContainerPeer(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    return info ? info->peer.data() : nullptr;
}

void PmContainerCatchUp(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    // Does at once what Changed puts off, so a caller can look at the rows without running the
    // event loop.
    if (info && info->peer) info->peer->CatchUpNow();
}

QAbstractScrollArea* PmContainerTree(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    if (!info || !info->peer || !info->peer->TreeMode()) return nullptr;
    return info->peer->Tree();
}

std::vector<std::pair<PRECORDCORE, ULONG>> PmContainerShownRows(HWND hwndCnr) {
    std::vector<std::pair<PRECORDCORE, ULONG>> out;
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    if (!info || !info->peer) return out;
    // Shown() is whichever view is in use, so the same call serves the tree and the details view.
    for (const auto& row : info->peer->Shown()->ShownRows())
        out.emplace_back(row.record, row.depth);
    return out;
}

QRect PmContainerItemRect(HWND hwndCnr, PRECORDCORE record) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    if (!info || !info->peer) return {};
    return info->peer->Tree()->ItemRect(record);
}

int PmContainerRowBuilds(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    return info && info->peer ? info->peer->Shown()->Builds() : 0;
}

namespace {

// The common gate of the functions below: null for a window that is no container, one without a
// peer, or one showing the tree. Each of them then returns its own neutral value.
pmcnr::CnrDetailsView* DetailsOf(HWND hwndCnr) {
    pmcnr::CnrInfo* info = pmcnr::InfoOf(hwndCnr);
    if (!info || !info->peer || info->peer->TreeMode()) return nullptr;
    return info->peer->Details();
}

} // namespace

QAbstractScrollArea* PmContainerDetails(HWND hwndCnr) {
    return DetailsOf(hwndCnr);
}

QWidget* PmContainerPane(HWND hwndCnr, int pane) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    // An index other than 0 or 1 gives null and never reaches the view.
    return d && (pane == 0 || pane == 1) ? d->Pane(pane) : nullptr;
}

QWidget* PmContainerSplitter(HWND hwndCnr) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->Splitter() : nullptr;
}

int PmContainerColumnPane(HWND hwndCnr, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    // The fallback is -1 and not 0, because 0 is a real pane, the left one.
    return d ? d->PaneOf(column) : -1;
}

int PmContainerColumnWidth(HWND hwndCnr, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->ColumnWidth(column) : 0;
}

int PmContainerTitleWidth(HWND hwndCnr, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->TitleWidth(column) : 0;
}

QRect PmContainerTitleRect(HWND hwndCnr, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->TitleRect(column) : QRect();
}

QRect PmContainerCellRect(HWND hwndCnr, PRECORDCORE record, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->CellRect(record, column) : QRect();
}

QString PmContainerCellText(HWND hwndCnr, PRECORDCORE record, int column) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->CellText(record, column) : QString();
}

int PmContainerTitleHeight(HWND hwndCnr) {
    pmcnr::CnrDetailsView* d = DetailsOf(hwndCnr);
    return d ? d->HeaderHeight() : 0;
}
