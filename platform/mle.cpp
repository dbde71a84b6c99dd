// The multi-line entry field (WC_MLE): the text of a page, as bytes of the code page.
//
// The window procedure only unpacks the message parameters and calls the typed handler of
// each message; the handlers change the plain state (mle_state.cpp) and leave the Qt view
// (mle_peer.cpp) a note of what it has to show, which it catches up with once.
//
// What this editor does not do:
//  - no word wrap, no read-only style, no border, no margins or tab stops of the program's;
//  - no window text (WM_QUERYWINDOWPARAMS and WinSetWindowText leave the editor's text alone):
//    the text moves through the import and export area only;
//  - no undo messages (the user's Ctrl+Z and Ctrl+Y undo and redo in the view), no
//    notifications but MLN_CHANGE and MLN_CLPBDFAIL;
//  - formats CF_TEXT and no translation only (no Windows format, no rich text).
#include "platform/mle.h"
#include "platform/clipint.h"
#include "platform/textsearch.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <cstring>

namespace pmmle {

namespace {

// Program changes up to this many bytes reach the view as edits (which its undo keeps); more,
// or more than a quarter of the text, and the view takes the whole text anew.
constexpr size_t kEditsMax = 256 * 1024;

MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2);

MleInfo* InfoOf(HWND hwnd) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w || !w->instance || !w->cls || w->cls->proc != MleWndProc) return nullptr;
    return static_cast<MleInfo*>(w->instance.get());
}

void Notify(MleInfo* info, USHORT code, ULONG detail = 0) {
    pmi::NotifyOwner(info->hwnd, code, MPFROMLONG(detail));
}

void Schedule(MleInfo* info) {
    if (info->view) info->view->ScheduleCatchUp();
}

// The program changed the text (the state is already new): the view is told what to redo.
// oneStep: the change is one step of the view's Undo whatever its size (edits that add up to
// much otherwise make the view take the whole text anew, which forgets its Undo).
void NoteChange(MleInfo* info, const TextChange& change, bool oneStep = false) {
    PendingView& p = info->pending;
    p.selection = true;
    if (!p.full) {
        const MleState& s = info->state;
        const size_t before = s.text.size() + change.removed - change.inserted;
        if (before == 0 && p.edits.empty()) {
            p.full = true; // the view is empty: it takes the text in one go
        } else {
            PendingView::Edit* last = p.edits.empty() ? nullptr : &p.edits.back();
            if (last && !change.removed && !last->removed && change.from >= last->from &&
                change.pos == last->from + last->bytes.size() &&
                change.to == change.pos + change.inserted) {
                // The next piece of an import (with the end of the last one it completes).
                last->bytes = s.text.Substr(last->from, change.to - last->from);
            } else {
                p.edits.push_back({change.viewPos, change.viewRemoved, change.from,
                                   s.text.Substr(change.from, change.to - change.from)});
            }
            p.cbEdits += change.inserted + change.removed;
            if (!oneStep && (p.cbEdits > kEditsMax || p.cbEdits > s.text.size() / 4 + 4096)) {
                p.full = true;
                p.edits.clear();
                p.cbEdits = 0;
            }
        }
    }
    Schedule(info);
}

// Replaces the selection by the bytes and puts the cursor behind them.
bool ReplaceSelection(MleInfo* info, const std::string& bytes) {
    MleState& s = info->state;
    const size_t pos = s.MinSel(), removed = s.MaxSel() - s.MinSel();
    TextChange change;
    if (!s.Replace(pos, removed, bytes, &change)) return false;
    s.anchor = s.cursor = s.Snap(pos + bytes.size());
    NoteChange(info, change);
    return true;
}

void RefusePaste(MleInfo* info, ULONG why) {
    WinAlarm(HWND_DESKTOP, WA_WARNING);
    Notify(info, MLN_CLPBDFAIL, why);
}

// ---- Message handlers -----------------------------------------------------------------

MRESULT Mle_OnCreate(HWND hwnd) {
    pmi::Window* w = pmi::Find(hwnd);
    if (!w) return MRFROMLONG(TRUE);
    if (!w->instance) { // no view: the state alone
        auto info = std::make_shared<MleInfo>();
        info->hwnd = hwnd;
        w->instance = info;
    }
    static_cast<MleInfo*>(w->instance.get())->style = w->style;
    return 0;
}

void Mle_OnDestroy(MleInfo* info) {
    info->destroyed = true;
    if (info->view) info->view->Detach();
    info->view = nullptr;
}

BOOL Mle_SetTextLimit(MleInfo* info, LONG limit) {
    if (limit >= 0 && info->state.text.size() > static_cast<size_t>(limit)) return FALSE;
    info->state.limit = limit < 0 ? -1 : limit;
    return TRUE;
}

BOOL Mle_SetChanged(MleInfo* info, bool changed) {
    const BOOL was = info->state.changed ? TRUE : FALSE;
    info->state.changed = changed;
    return was;
}

ULONG Mle_QuerySel(const MleInfo* info, USHORT how) {
    const MleState& s = info->state;
    switch (how) {
    case MLFQS_MINMAXSEL:
        return static_cast<ULONG>((s.MinSel() & 0xFFFF) | ((s.MaxSel() & 0xFFFF) << 16));
    case MLFQS_MINSEL:
        return static_cast<ULONG>(s.MinSel());
    case MLFQS_MAXSEL:
        return static_cast<ULONG>(s.MaxSel());
    case MLFQS_ANCHORSEL:
        return static_cast<ULONG>(s.anchor);
    case MLFQS_CURSORSEL:
        return static_cast<ULONG>(s.cursor);
    }
    return 0;
}

// Positions beyond the text stand at its end; the view shows the cursor when it catches up.
BOOL Mle_SetSel(MleInfo* info, LONG anchor, LONG cursor) {
    MleState& s = info->state;
    const size_t end = s.text.size();
    s.anchor = anchor < 0 ? end : s.Snap(static_cast<size_t>(anchor)); // never in a character
    s.cursor = cursor < 0 ? end : s.Snap(static_cast<size_t>(cursor));
    info->pending.selection = true;
    info->pending.reveal = true;
    Schedule(info);
    return TRUE;
}

// Negative lengths reach the end of the text.
ULONG Mle_QueryFormatTextLength(const MleInfo* info, LONG start, LONG cch) {
    if (start < 0) return 0;
    const size_t n = cch < 0 ? SIZE_MAX : static_cast<size_t>(cch);
    return static_cast<ULONG>(info->state.FormatLength(static_cast<size_t>(start), n));
}

BOOL Mle_SetFont(MleInfo* info, const FATTRS* pfattrs) {
    if (!pfattrs) return FALSE;
    if (info->view) info->view->ApplyFont(*pfattrs);
    return TRUE;
}

BOOL Mle_SetFormat(MleInfo* info, ULONG format) {
    if (format != MLFIE_CFTEXT && format != MLFIE_NOTRANS) return FALSE;
    info->state.format = format;
    return TRUE;
}

BOOL Mle_SetImportExport(MleInfo* info, char* area, ULONG cb) {
    info->state.area = area;
    info->state.cbArea = area ? cb : 0;
    return TRUE;
}

ULONG Mle_Import(MleInfo* info, PIPT pipt, ULONG cb) {
    if (!pipt || *pipt < 0) return 0;
    size_t ipt = static_cast<size_t>(*pipt);
    TextChange change;
    const ULONG taken = info->state.Import(&ipt, cb, &change);
    if (taken) {
        *pipt = static_cast<IPT>(ipt);
        NoteChange(info, change);
    }
    return taken;
}

ULONG Mle_Export(MleInfo* info, PIPT pipt, PULONG pcb) {
    if (!pipt || !pcb || *pipt < 0) return 0;
    size_t ipt = static_cast<size_t>(*pipt);
    const ULONG written = info->state.Export(&ipt, *pcb);
    *pipt = static_cast<IPT>(ipt);
    *pcb -= std::min(*pcb, written);
    return written;
}

ULONG Mle_Delete(MleInfo* info, LONG start, LONG cch) {
    MleState& s = info->state;
    if (start < 0 || cch <= 0 || static_cast<size_t>(start) >= s.text.size()) return 0;
    const size_t pos = s.Snap(static_cast<size_t>(start)); // whole characters
    const size_t n = s.Snap(pos + std::min(static_cast<size_t>(cch), s.text.size() - pos)) - pos;
    TextChange change;
    if (!n || !s.Replace(pos, n, {}, &change)) return 0;
    NoteChange(info, change);
    return static_cast<ULONG>(n);
}

BOOL Mle_Copy(MleInfo* info) {
    const MleState& s = info->state;
    if (s.MinSel() == s.MaxSel()) return FALSE;
    pmi::SetClipboardText(s.text.Substr(s.MinSel(), s.MaxSel() - s.MinSel()));
    return TRUE;
}

BOOL Mle_Clear(MleInfo* info) {
    if (info->state.MinSel() == info->state.MaxSel()) return FALSE;
    ReplaceSelection(info, {});
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    Notify(info, MLN_CHANGE);
    return TRUE;
}

BOOL Mle_Cut(MleInfo* info) {
    return Mle_Copy(info) && Mle_Clear(info);
}

BOOL Mle_Paste(MleInfo* info) {
    std::string bytes;
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    switch (pmi::QueryClipboardTextOffered(&bytes)) {
    case pmi::TextFound::None:
        return FALSE;
    case pmi::TextFound::Foreign:
        RefusePaste(info, MLPF_FOREIGNTEXT);
        return FALSE;
    case pmi::TextFound::Text:
        break;
    }
    if (!ReplaceSelection(info, bytes)) {
        RefusePaste(info, MLPF_NOROOM);
        return FALSE;
    }
    Notify(info, MLN_CHANGE);
    return TRUE;
}

// The first match in [start, stop) of the text, searched over the bytes on both sides of the
// text's gap; with MLFSEARCH_SELECTMATCH it becomes the selection, which the view scrolls to.
LONG Mle_ChangeAll(MleInfo* info, ULONG style, MLE_SEARCHDATA* pData);

BOOL Mle_Search(MleInfo* info, ULONG style, MLE_SEARCHDATA* pData) {
    if (!pData || pData->cb < sizeof(MLE_SEARCHDATA)) return FALSE;
    pData->cchFound = 0;
    if (style & MLFSEARCH_CHANGEALL) return Mle_ChangeAll(info, style, pData);
    MleState& s = info->state;
    const size_t size = s.text.size();
    const size_t start = pData->iptStart < 0 ? s.cursor : static_cast<size_t>(pData->iptStart);
    const size_t stop = pData->iptStop < 0 ? size : std::min<size_t>(pData->iptStop, size);
    if (!pData->pchFind || pData->cchFind <= 0 || start >= stop) return FALSE;
    const pmi::TextMatcher matcher(pData->pchFind, static_cast<size_t>(pData->cchFind),
                                   (style & MLFSEARCH_CASESENSITIVE) != 0);
    const char* runs[2] = {nullptr, nullptr};
    size_t cch[2] = {0, 0};
    int n = 0;
    s.text.ForEachRun(start, stop - start, [&](const char* p, size_t c) {
        runs[n] = p;
        cch[n++] = c;
    });
    const size_t hit = matcher.Find(runs[0], cch[0], runs[1], cch[1]);
    if (hit == pmi::TextMatcher::npos) return FALSE;
    pData->iptStart = static_cast<IPT>(start + hit);
    pData->cchFound = static_cast<USHORT>(matcher.size());
    if (style & MLFSEARCH_SELECTMATCH) {
        s.anchor = start + hit;
        s.cursor = start + hit + matcher.size();
        info->pending.selection = true;
        info->pending.reveal = true;
        Schedule(info);
    }
    return TRUE;
}

// Replace all: the span from the first match to the end of the last is rebuilt with the
// replacements and put back as one change.
LONG Mle_ChangeAll(MleInfo* info, ULONG style, MLE_SEARCHDATA* pData) {
    MleState& s = info->state;
    const size_t size = s.text.size();
    const size_t start = pData->iptStart < 0 ? s.cursor : static_cast<size_t>(pData->iptStart);
    const size_t stop = pData->iptStop < 0 ? size : std::min<size_t>(pData->iptStop, size);
    if (!pData->pchFind || pData->cchFind <= 0 || start >= stop) return 0;
    std::string replacement;
    if (pData->pchReplace && pData->cchReplace > 0)
        replacement.assign(pData->pchReplace, static_cast<size_t>(pData->cchReplace));
    const pmi::TextMatcher matcher(pData->pchFind, static_cast<size_t>(pData->cchFind),
                                   (style & MLFSEARCH_CASESENSITIVE) != 0);
    std::vector<size_t> hits;
    for (size_t from = start; from + matcher.size() <= stop;) {
        const char* runs[2] = {nullptr, nullptr};
        size_t cch[2] = {0, 0};
        int n = 0;
        s.text.ForEachRun(from, stop - from, [&](const char* p, size_t c) {
            runs[n] = p;
            cch[n++] = c;
        });
        const size_t hit = matcher.Find(runs[0], cch[0], runs[1], cch[1]);
        if (hit == pmi::TextMatcher::npos) break;
        hits.push_back(from + hit);
        from += hit + matcher.size();
    }
    if (hits.empty()) return 0;
    const size_t first = hits.front(), end = hits.back() + matcher.size();
    std::string span;
    size_t at = first;
    for (size_t hit : hits) {
        span += s.text.Substr(at, hit - at);
        span += replacement;
        at = hit + matcher.size();
    }
    TextChange change;
    if (!s.Replace(first, end - first, span, &change)) {
        pData->iptStart = -1;
        return 0;
    }
    s.anchor = s.cursor = s.Snap(first + span.size());
    pData->iptStart = static_cast<IPT>(first);
    NoteChange(info, change, true);
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    Notify(info, MLN_CHANGE);
    return static_cast<LONG>(hits.size());
}

BOOL Mle_Insert(MleInfo* info, const char* psz) {
    if (!psz) return FALSE;
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    if (!ReplaceSelection(info, psz)) return FALSE;
    Notify(info, MLN_CHANGE);
    return TRUE;
}

BOOL Mle_SetWrap(MleInfo* info, bool wrap) {
    info->wrap = wrap;
    pmi::Window* w = pmi::Find(info->hwnd);
    if (auto* edit = w ? qobject_cast<QPlainTextEdit*>(w->peer.data()) : nullptr)
        edit->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    return TRUE;
}

[[gnu::noinline]] MRESULT MleDispatch(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    if (msg == WM_CREATE) return Mle_OnCreate(hwnd);
    MleInfo* info = InfoOf(hwnd);
    if (!info) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case WM_DESTROY:
        Mle_OnDestroy(info);
        break;
    case MLM_SETTEXTLIMIT:
        return MRFROMLONG(Mle_SetTextLimit(info, static_cast<LONG>(LONGFROMMP(mp1))));
    case MLM_QUERYTEXTLIMIT:
        return MRFROMLONG(info->state.limit);
    case MLM_QUERYCHANGED:
        return MRFROMLONG(info->state.changed ? TRUE : FALSE);
    case MLM_SETCHANGED:
        return MRFROMLONG(Mle_SetChanged(info, LONGFROMMP(mp1) != 0));
    case MLM_QUERYSEL:
        return MRFROMLONG(Mle_QuerySel(info, SHORT1FROMMP(mp1)));
    case MLM_SETSEL:
        return MRFROMLONG(Mle_SetSel(info, static_cast<LONG>(LONGFROMMP(mp1)),
                                     static_cast<LONG>(LONGFROMMP(mp2))));
    case MLM_QUERYTEXTLENGTH:
        return MRFROMLONG(static_cast<ULONG>(info->state.text.size()));
    case MLM_QUERYFORMATTEXTLENGTH:
        return MRFROMLONG(Mle_QueryFormatTextLength(info, static_cast<LONG>(LONGFROMMP(mp1)),
                                                    static_cast<LONG>(LONGFROMMP(mp2))));
    case MLM_SETFONT:
        return MRFROMLONG(Mle_SetFont(info, static_cast<const FATTRS*>(PVOIDFROMMP(mp1))));
    case MLM_FORMAT:
        return MRFROMLONG(Mle_SetFormat(info, SHORT1FROMMP(mp1)));
    case MLM_SETIMPORTEXPORT:
        return MRFROMLONG(
            Mle_SetImportExport(info, static_cast<char*>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2)));
    case MLM_IMPORT:
        return MRFROMLONG(Mle_Import(info, static_cast<PIPT>(PVOIDFROMMP(mp1)), LONGFROMMP(mp2)));
    case MLM_EXPORT:
        return MRFROMLONG(Mle_Export(info, static_cast<PIPT>(PVOIDFROMMP(mp1)),
                                     static_cast<PULONG>(PVOIDFROMMP(mp2))));
    case MLM_DELETE:
        return MRFROMLONG(Mle_Delete(info, static_cast<LONG>(LONGFROMMP(mp1)),
                                     static_cast<LONG>(LONGFROMMP(mp2))));
    case MLM_CUT:
        return MRFROMLONG(Mle_Cut(info));
    case MLM_COPY:
        return MRFROMLONG(Mle_Copy(info));
    case MLM_PASTE:
        return MRFROMLONG(Mle_Paste(info));
    case MLM_CLEAR:
        return MRFROMLONG(Mle_Clear(info));
    case MLM_SEARCH:
        return MRFROMLONG(
            Mle_Search(info, LONGFROMMP(mp1), static_cast<MLE_SEARCHDATA*>(PVOIDFROMMP(mp2))));
    case MLM_INSERT:
        return MRFROMLONG(Mle_Insert(info, static_cast<const char*>(PVOIDFROMMP(mp1))));
    case MLM_SETWRAP:
        return MRFROMLONG(Mle_SetWrap(info, LONGFROMMP(mp1) != 0));
    case MLM_QUERYWRAP:
        return MRFROMLONG(info->wrap ? TRUE : FALSE);
    case WM_PAINT:
        return 0; // the view draws itself
    default:
        break;
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

MRESULT MleWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    return MleDispatch(hwnd, msg, mp1, mp2);
}

QWidget* MakeMlePeer(pmi::Window& w, QWidget* parentWidget) {
    auto info = std::make_shared<MleInfo>();
    info->hwnd = w.hwnd;
    info->style = w.style;
    w.instance = info;
    QWidget* peer = MakeMleView(info.get(), parentWidget, &info->view);
    pmi::NameAfterFrame(w, peer);
    return peer;
}

} // namespace

// ---- Called by the view ------------------------------------------------------------------

void Mle_ViewChanged(MleInfo* info, size_t pos, size_t removed, const std::string& bytes) {
    MleState& s = info->state;
    info->foreignTold = false;
    pos = std::min(pos, s.text.size());
    removed = std::min(removed, s.text.size() - pos);
    try {
        const size_t unitsOut = s.ViewOf(pos + removed) - s.ViewOf(pos);
        const TextChange change = s.Splice(pos, removed, bytes.data(), bytes.size());
        // Stray bytes beside the change joined with it into other characters than the view
        // shows: the view takes the text anew.
        if ((change.from != pos || change.to != pos + bytes.size()) &&
            change.viewInserted + unitsOut !=
                change.viewRemoved + pmi::ShownLength(bytes.data(), bytes.size())) {
            info->pending.full = true;
            info->pending.edits.clear();
            Schedule(info);
        }
    } catch (const std::bad_alloc&) {
        // The view holds what memory could not: the state keeps the text as it was, and the
        // view is brought back to it.
        info->pending.full = true;
        info->pending.edits.clear();
        Schedule(info);
    }
    s.crJoin = std::string::npos;
    s.changed = true;
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    Notify(info, MLN_CHANGE);
}

void Mle_ViewSelection(MleInfo* info, size_t anchor, size_t cursor) {
    info->state.anchor = info->state.Snap(anchor);
    info->state.cursor = info->state.Snap(cursor);
}

bool Mle_UserPaste(MleInfo* info, bool ok, const std::string& bytes) {
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    const MleState& s = info->state;
    const size_t removed = s.MaxSel() - s.MinSel();
    ULONG why = 0;
    if (!ok)
        why = MLPF_FOREIGNTEXT;
    else if (bytes.size() > removed && bytes.size() - removed > s.Room())
        why = MLPF_NOROOM;
    if (!why) return true;
    RefusePaste(info, why);
    return false;
}

void Mle_Refuse(MleInfo* info, bool foreign) {
    if (!foreign || info->foreignTold) {
        WinAlarm(HWND_DESKTOP, WA_WARNING);
        return;
    }
    info->foreignTold = true;
    std::shared_ptr<MleInfo> keep = info->shared_from_this();
    RefusePaste(info, MLPF_FOREIGNTEXT);
}

namespace {

// Control bytes but tab and line feed: a single-byte page shows them as glyphs.
bool HasControlBytes(const std::string& text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return (b < 0x20 && b != '\t' && b != '\n') || b == 0x7F;
    });
}

// The text in the new page, piece by piece between the marks (the selection and the place of
// a CR to join), so that each mark stays on the same characters.
void RecodeMle(pmi::Window& w, ULONG cpFrom, ULONG cpTo) {
    MleInfo* info = InfoOf(w.hwnd);
    if (!info) return;
    if (info->view) info->view->CatchUpNow(); // the view and the state agree from here on
    MleState& s = info->state;
    const std::string old = s.text.Substr(0, s.text.size());
    std::vector<size_t> marks = {s.anchor, s.cursor};
    if (s.crJoin != std::string::npos) marks.push_back(s.crJoin);
    std::vector<size_t> cuts = marks;
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::string out;
    std::vector<size_t> moved(cuts.size());
    size_t from = 0;
    for (size_t k = 0; k <= cuts.size(); ++k) {
        const size_t to = k < cuts.size() ? std::min(cuts[k], old.size()) : old.size();
        std::string piece = old.substr(from, to - from);
        if (!pmi::RecodeText(cpFrom, cpTo, &piece)) return; // the text stays as it was
        out += piece;
        if (k < cuts.size()) moved[k] = out.size();
        from = to;
    }
    auto movedOf = [&](size_t pos) {
        return moved[static_cast<size_t>(std::lower_bound(cuts.begin(), cuts.end(), pos) -
                                         cuts.begin())];
    };
    try {
        GapText text;
        text.Insert(0, out.data(), out.size());
        s.SetText(std::move(text));
    } catch (const std::bad_alloc&) {
        return;
    }
    s.anchor = movedOf(s.anchor);
    s.cursor = movedOf(s.cursor);
    if (s.crJoin != std::string::npos) s.crJoin = movedOf(s.crJoin);
    // From a single-byte page to UTF-8 the view shows the same characters, with its undo,
    // unless it showed control bytes as glyphs; otherwise it takes the text anew.
    const bool sameView = cpFrom != PM_CP_UTF8 && cpTo == PM_CP_UTF8 && !HasControlBytes(old);
    info->pending = PendingView{};
    info->pending.full = !sameView;
    info->pending.selection = true;
    Schedule(info);
}

} // namespace

} // namespace pmmle

// ---- Registration and seams ------------------------------------------------------------------

void PmRegisterMleClass() {
    pmi::WindowClass cls;
    cls.name = WC_MLE;
    cls.proc = pmmle::MleWndProc;
    cls.makePeer = pmmle::MakeMlePeer;
    cls.recode = pmmle::RecodeMle;
    pmi::RegisterSystemClass(cls);
}

void PmMleCatchUp(HWND hwndMle) {
    pmmle::MleInfo* info = pmmle::InfoOf(hwndMle);
    if (info && info->view) info->view->CatchUpNow();
}

void PmSetMleMemoryLimit(size_t cbMax) {
    pmmle::g_cbMemoryLimit = cbMax;
}

pmmle::MleState* PmMleState(HWND hwndMle) {
    pmmle::MleInfo* info = pmmle::InfoOf(hwndMle);
    return info ? &info->state : nullptr;
}

QPlainTextEdit* PmMlePeer(HWND hwndMle) {
    pmi::Window* w = pmi::Find(hwndMle);
    return w && pmmle::InfoOf(hwndMle) ? qobject_cast<QPlainTextEdit*>(w->peer.data()) : nullptr;
}
