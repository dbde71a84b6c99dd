// Menus (WC_MENU): menu bars and popup menus made from the templates in the resources. The
// items live here as data; their QActions mirror them. Opening a submenu sends WM_INITMENU
// to the owner, choosing an item posts WM_COMMAND (WM_SYSCOMMAND for system menu items).
//
// Items can be inserted and deleted at run time in any submenu (text items and separators).
//
// Not done here: bitmaps, owner-drawn items, submenus made at run time.
#include "platform/pmi.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QGuiApplication>
#include <QScreen>

#include <cstring>

namespace pmi {
namespace {

// The action belongs to its Qt parent, not to the item; it stays null until Fill runs, and for a
// separator in a menu bar. Inserting or deleting can move items within their vector, so no
// MenuItem pointer may be kept past such a change.
struct MenuItem {
    SHORT id = 0;
    std::string text;
    USHORT style = 0;
    USHORT attr = 0;
    std::vector<MenuItem> sub;
    QAction* action = nullptr;
};

struct MenuState {
    HWND hwnd = 0;
    bool bar = false;
    std::vector<MenuItem> items;
};

// The item last hovered, shared by all menus; a default value means none.
struct Highlight {
    USHORT id = 0;
    HWND owner = 0;
};
Highlight& highlight() {
    static Highlight h;
    return h;
}

// The class name check is what makes the cast valid. The shared pointer keeps the state alive for
// the caller even if the window goes away meanwhile.
std::shared_ptr<MenuState> StateOf(HWND hwnd) {
    Window* w = Find(hwnd);
    if (!w || !w->cls || w->cls->name != WC_MENU) return nullptr;
    return std::static_pointer_cast<MenuState>(w->instance);
}

std::vector<MenuItem> Copy(const std::vector<MENUITEMDEF>& defs) {
    std::vector<MenuItem> out;
    out.reserve(defs.size());
    for (const MENUITEMDEF& d : defs) {
        MenuItem m;
        m.id = d.id;
        m.text = d.text;
        m.style = d.afStyle;
        m.attr = d.afAttribute;
        m.sub = Copy(d.submenu);
        out.push_back(std::move(m));
    }
    return out;
}

// Searches depth first, an item before its submenu, so with duplicate ids the first one in that
// order wins. Without deep, nested items are not looked at.
MenuItem* FindItem(std::vector<MenuItem>& items, SHORT id, bool deep) {
    for (MenuItem& m : items) {
        if (m.id == id) return &m;
        if (deep && !m.sub.empty())
            if (MenuItem* found = FindItem(m.sub, id, deep)) return found;
    }
    return nullptr;
}

void ApplyAttr(MenuItem& m) {
    if (!m.action) return;
    m.action->setEnabled(!(m.attr & MIA_DISABLED));
    // Checkable has to be set before checked, or the mark would not show. Once an item has been
    // checkable it stays so, and clearing MIA_CHECKED just removes the mark.
    m.action->setCheckable((m.attr & MIA_CHECKED) != 0 || m.action->isCheckable());
    m.action->setChecked((m.attr & MIA_CHECKED) != 0);
}

// Looked up at the time of each event, not when the menu is built, because WinPopupMenu can give
// the menu another owner.
HWND OwnerOf(HWND menu) {
    Window* w = Find(menu);
    return w ? w->owner : 0;
}

// Declared ahead because Fill and AddSubmenu call each other, one level of the menu per round.
void Fill(HWND menu, QWidget* target, std::vector<MenuItem>& items);

QMenu* AddSubmenu(HWND menu, QWidget* target, MenuItem& m) {
    QMenu* sub = nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(target))
        sub = bar->addMenu(MnemonicText(m.text));
    else
        sub = static_cast<QMenu*>(target)->addMenu(MnemonicText(m.text));
    m.action = sub->menuAction();
    // The handlers capture the id by value: a reference to the item would dangle once an insertion
    // moves the vector's elements.
    const SHORT id = m.id;
    // Sent, not posted, so that the owner can still enable, check or insert items before the
    // submenu appears.
    QObject::connect(sub, &QMenu::aboutToShow, sub, [menu, id] {
        WinSendMsg(OwnerOf(menu), WM_INITMENU, MPFROMSHORT(id), MPFROMHWND(menu));
    });
    QObject::connect(sub, &QMenu::aboutToHide, sub, [menu, id] {
        WinSendMsg(OwnerOf(menu), WM_MENUEND, MPFROMSHORT(id), MPFROMHWND(menu));
    });
    // Filled after the connections above: Qt runs slots in the order they were connected, so the
    // highlight that Fill's own handler clears is still set while the owner handles WM_MENUEND.
    Fill(menu, sub, m.sub);
    return sub;
}

// A text item's or a separator's action, placed before `before` (null: at the end).
void AddItem(HWND menu, QWidget* target, MenuItem& m, QAction* before) {
    auto* action = new QAction(MnemonicText(m.text), target);
    if (m.style & MIS_SEPARATOR) action->setSeparator(true);
    target->insertAction(before, action);
    m.action = action;
    // A separator sends no messages, but its action is recorded, so items can be inserted before
    // it and it can be deleted.
    if (m.style & MIS_SEPARATOR) return;
    const SHORT id = m.id;
    const bool sys = (m.style & MIS_SYSCOMMAND) != 0;
    QObject::connect(action, &QAction::triggered, action, [menu, id, sys] {
        // Posted, so the owner acts on the command from its message queue and not inside Qt's
        // signal.
        WinPostMsg(OwnerOf(menu), sys ? WM_SYSCOMMAND : WM_COMMAND, MPFROMSHORT(id),
                   MPFROM2SHORT(CMDSRC_MENU, FALSE));
    });
    QObject::connect(action, &QAction::hovered, action, [menu, id] {
        // Set before the message goes out, so HighlightedMenuItem already answers with this item
        // while the owner handles WM_MENUSELECT.
        highlight() = Highlight{static_cast<USHORT>(id), OwnerOf(menu)};
        WinSendMsg(OwnerOf(menu), WM_MENUSELECT, MPFROM2SHORT(id, FALSE), MPFROMHWND(menu));
    });
    ApplyAttr(m);
}

void Fill(HWND menu, QWidget* target, std::vector<MenuItem>& items) {
    for (MenuItem& m : items) {
        // Separators are shown in popup menus only; in a bar the item stays in the data without an
        // action.
        if (m.style & MIS_SEPARATOR && !qobject_cast<QMenu*>(target)) continue;
        // An item with children becomes a submenu even if its style lacks MIS_SUBMENU. AddSubmenu
        // leaves the attributes alone, hence the ApplyAttr here; AddItem applies its own.
        if (m.style & MIS_SUBMENU || !m.sub.empty()) {
            AddSubmenu(menu, target, m);
            ApplyAttr(m);
            continue;
        }
        AddItem(menu, target, m, nullptr);
    }
    if (auto* qm = qobject_cast<QMenu*>(target)) {
        QObject::connect(qm, &QMenu::aboutToHide, qm, [] { highlight() = Highlight{}; });
    }
}

MRESULT OnSetItemAttr(HWND hwnd, MenuState& s, SHORT id, bool deep, USHORT mask, USHORT value) {
    MenuItem* m = FindItem(s.items, id, deep);
    if (!m) return MRFROMLONG(FALSE);
    // Bits outside the mask keep their value. With attr 0101, mask 0011 and value 0010 (binary),
    // 0100 is kept and 0010 added, giving 0110.
    m->attr = static_cast<USHORT>((m->attr & ~mask) | (value & mask));
    ApplyAttr(*m);
    // The frame's close control follows the SC_CLOSE item, but only when the mask touches the
    // disabled bit. This relies on the menu's parent being the frame, as CreateSystemMenu
    // arranges.
    if (id == static_cast<SHORT>(SC_CLOSE) && (mask & MIA_DISABLED))
        SetFrameCloseEnabled(WinQueryWindow(hwnd, QW_PARENT), !(m->attr & MIA_DISABLED));
    return MRFROMLONG(TRUE);
}

MRESULT OnSetItemText(MenuState& s, SHORT id, PCSZ text) {
    MenuItem* m = FindItem(s.items, id, true);
    if (!m || !text) return MRFROMLONG(FALSE);
    m->text = text;
    if (m->action) m->action->setText(MnemonicText(m->text));
    return MRFROMLONG(TRUE);
}

// Returns the full length even when the copy is cut short: "Open" with cchMax 3 puts "Op" and a
// terminator in the buffer and returns 4. A null buffer or a zero size just asks for the length.
MRESULT OnQueryItemText(MenuState& s, SHORT id, USHORT cchMax, PCHAR buf) {
    MenuItem* m = FindItem(s.items, id, true);
    if (!m) return 0;
    if (buf && cchMax > 0) {
        const size_t n = std::min<size_t>(m->text.size(), cchMax - 1u);
        std::memcpy(buf, m->text.data(), n);
        buf[n] = '\0';
    }
    return MRFROMLONG(m->text.size());
}

// The items of submenu idSubmenu (0: the menu's own) and the widget that shows them.
std::vector<MenuItem>* ItemsOf(MenuState& s, SHORT idSubmenu, QWidget** ppTarget) {
    Window* w = Find(s.hwnd);
    if (idSubmenu == 0) {
        *ppTarget = w ? w->peer.data() : nullptr;
        return &s.items;
    }
    MenuItem* sub = FindItem(s.items, idSubmenu, true);
    // A plain item, or a submenu without a widget, cannot take new items.
    if (!sub || !(sub->style & MIS_SUBMENU) || !sub->action) return nullptr;
    *ppTarget = sub->action->menu<QMenu*>();
    return &sub->sub;
}

MRESULT OnInsertItem(MenuState& s, const MENUITEM* pItem, PCSZ text) {
    QWidget* target = nullptr;
    std::vector<MenuItem>* items = pItem ? ItemsOf(s, pItem->idSubmenu, &target) : nullptr;
    if (!items || !target || (pItem->afStyle & MIS_SUBMENU)) return MRFROMSHORT(MIT_ERROR);
    // A negative position appends and one past the end is clamped: with 5 items, -1 and 9 both
    // give 5, while 2 inserts before the third item.
    const size_t at =
        pItem->iPosition < 0 ? items->size() : std::min<size_t>(pItem->iPosition, items->size());
    MenuItem m;
    m.id = static_cast<SHORT>(pItem->id);
    m.text = text ? text : "";
    m.style = pItem->afStyle;
    m.attr = pItem->afAttribute;
    // Read before the insertion, after which this index holds the new item, whose action is still
    // null.
    QAction* before = at < items->size() ? (*items)[at].action : nullptr;
    auto it = items->insert(items->begin() + static_cast<std::ptrdiff_t>(at), std::move(m));
    AddItem(s.hwnd, target, *it, before);
    return MRFROMSHORT(items->size());
}

// Deletes the item id from items or, deep, from their submenus; the count left where it was.
MRESULT DeleteItem(std::vector<MenuItem>& items, SHORT id, bool deep) {
    for (auto it = items.begin(); it != items.end(); ++it) {
        // A submenu item itself is never deleted, even if its id matches; the search goes on
        // inside it when deep is set.
        if (it->id == id && !(it->style & MIS_SUBMENU)) {
            // Deleting the QAction also takes it out of the widget. It has to go before the erase,
            // which destroys the item holding the pointer.
            delete it->action;
            items.erase(it);
            return MRFROMSHORT(items.size());
        }
        // Zero items left is a valid result, so the recursive call is tested against MIT_ERROR and
        // not against zero.
        if (deep && !it->sub.empty())
            if (MRESULT r = DeleteItem(it->sub, id, deep); SHORT1FROMMR(r) != USHORT(MIT_ERROR))
                return r;
    }
    return MRFROMSHORT(MIT_ERROR);
}

MRESULT MenuWndProc(HWND hwnd, ULONG msg, MPARAM mp1, MPARAM mp2) {
    std::shared_ptr<MenuState> s = StateOf(hwnd);
    if (!s) return WinDefWindowProc(hwnd, msg, mp1, mp2);
    switch (msg) {
    case MM_SETITEMATTR:
        // The low half of mp1 is the item id, the high half says whether submenus are searched;
        // mp2 carries the mask below and the new bits above.
        return OnSetItemAttr(hwnd, *s, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                             SHORT2FROMMP(mp1) != 0, SHORT1FROMMP(mp2), SHORT2FROMMP(mp2));
    case MM_QUERYITEMATTR: {
        MenuItem* m =
            FindItem(s->items, static_cast<SHORT>(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0);
        // Zero means either that no masked bit is set or that there is no such item.
        return m ? MRFROMLONG(m->attr & SHORT1FROMMP(mp2)) : 0;
    }
    case MM_SETITEMTEXT:
        return OnSetItemText(*s, static_cast<SHORT>(SHORT1FROMMP(mp1)),
                             static_cast<PCSZ>(PVOIDFROMMP(mp2)));
    case MM_QUERYITEMTEXT:
        return OnQueryItemText(*s, static_cast<SHORT>(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1),
                               static_cast<PCHAR>(PVOIDFROMMP(mp2)));
    case MM_QUERYITEMTEXTLENGTH: {
        MenuItem* m = FindItem(s->items, static_cast<SHORT>(SHORT1FROMMP(mp1)), true);
        return m ? MRFROMLONG(m->text.size()) : 0;
    }
    case MM_QUERYITEMCOUNT:
        // Counts the top level alone, separators included.
        return MRFROMLONG(s->items.size());
    case MM_INSERTITEM:
        return OnInsertItem(*s, static_cast<const MENUITEM*>(PVOIDFROMMP(mp1)),
                            static_cast<PCSZ>(PVOIDFROMMP(mp2)));
    case MM_DELETEITEM:
        return DeleteItem(s->items, static_cast<SHORT>(SHORT1FROMMP(mp1)), SHORT2FROMMP(mp1) != 0);
    }
    return WinDefWindowProc(hwnd, msg, mp1, mp2);
}

// CreateMenuWindow makes the widget and hands it to CreateWindowRecord, so the class has none to
// make.
QWidget* NoPeer(Window&, QWidget*) {
    return nullptr;
}

} // namespace

HWND CreateMenuWindow(HWND hwndOwner, HWND hwndParent, const MENUDEF& def, ULONG id, bool bar) {
    const WindowClass* cls = FindClass(WC_MENU);
    QWidget* peer = nullptr;
    if (bar) {
        auto* mb = new QMenuBar(ChildArea(hwndParent));
        // Keeps the bar inside the window on platforms that would otherwise move it to a global
        // menu bar.
        mb->setNativeMenuBar(false);
        peer = mb;
    } else {
        peer = new QMenu();
    }
    const HWND h = CreateWindowRecord(hwndParent, cls, nullptr, bar ? WS_VISIBLE : 0, 0, 0, 0, 0,
                                      hwndOwner, HWND_TOP, id, nullptr, peer);
    Window* w = Find(h);
    auto state = std::make_shared<MenuState>();
    state->hwnd = h;
    state->bar = bar;
    state->items = Copy(def.items);
    w->instance = state;
    // Filled from the state's own copy, not from def, because the action pointers are stored in
    // the items that later messages search.
    Fill(h, peer, state->items);
    if (bar) peer->show();
    return h;
}

HWND CreateSystemMenu(HWND hwndFrame, bool childFrame) {
    Window* f = Find(hwndFrame);
    if (!f) return 0;
    const ULONG fcf = f->frame ? f->frame->flCreate : 0;
    MENUDEF def{FID_SYSMENU, {}};
    auto add = [&def](USHORT id, const char* text) {
        def.items.push_back(
            MENUITEMDEF{static_cast<SHORT>(id), text, MIS_TEXT | MIS_SYSCOMMAND, 0, {}});
    };
    if (fcf & (FCF_MINBUTTON | FCF_MAXBUTTON)) add(SC_RESTORE, "~Restore");
    if (fcf & FCF_MINBUTTON) add(SC_MINIMIZE, "Mi~nimize");
    if (fcf & FCF_MAXBUTTON) add(SC_MAXIMIZE, "Ma~ximize");
    // Separates Close from the entries above, if there are any. A frame with just FCF_MINBUTTON
    // gets Restore, Minimize, separator, Close; one with neither button gets Close alone.
    if (!def.items.empty()) def.items.push_back(MENUITEMDEF{0, "", MIS_SEPARATOR, 0, {}});
    add(SC_CLOSE, childFrame ? "~Close\tCtrl+F4" : "~Close\tAlt+F4");
    return CreateMenuWindow(hwndFrame, hwndFrame, def, FID_SYSMENU, false);
}

// Has to run before the first menu is created, since CreateMenuWindow finds the class by name.
void RegisterMenuClass() {
    WindowClass cls;
    cls.name = WC_MENU;
    cls.proc = MenuWndProc;
    cls.makePeer = NoPeer;
    RegisterSystemClass(cls);
}

// Returns 0 when nothing is highlighted; phwndFrame may be null.
USHORT HighlightedMenuItem(HWND* phwndFrame) {
    if (phwndFrame) *phwndFrame = FrameOf(highlight().owner);
    return highlight().id;
}

} // namespace pmi

using pmi::Find;

HWND WinLoadMenu(HWND hwndFrame, HMODULE, ULONG idMenu) {
    const MENUDEF* def = PmFindMenu(idMenu);
    if (!def) return NULLHANDLE;
    return pmi::CreateMenuWindow(hwndFrame, HWND_DESKTOP, *def, idMenu, false);
}

BOOL WinPopupMenu(HWND hwndParent, HWND hwndOwner, HWND hwndMenu, LONG x, LONG y, LONG idItem,
                  ULONG fs) {
    pmi::Window* m = Find(hwndMenu);
    if (!m || !m->peer) return FALSE;
    auto* menu = qobject_cast<QMenu*>(m->peer.data());
    if (!menu) return FALSE;
    // Set before anything is shown or posted, so the item handlers reach this owner; it remains
    // the owner after the menu closes.
    m->owner = hwndOwner;
    // In a scripted run the menu is not shown: the step's action may work on the menu by its
    // handle, then a nonzero answer is posted as if that item had been chosen.
    if (pmi::Scripted()) {
        PmShownModal shown{PmModalKind::PopupMenu, {}, {}, fs, hwndOwner, 0};
        PmScriptStep step;
        if (!pmi::ScriptTake(shown, step)) return TRUE;
        if (step.action) step.action(reinterpret_cast<void*>(static_cast<uintptr_t>(hwndMenu)));
        if (step.answer)
            WinPostMsg(hwndOwner, WM_COMMAND, MPFROMSHORT(step.answer),
                       MPFROM2SHORT(CMDSRC_MENU, FALSE));
        return TRUE;
    }
    if (pmi::Headless()) return TRUE;
    POINTL pt{x, y};
    WinMapWindowPoints(hwndParent, HWND_DESKTOP, &pt, 1);
    QScreen* screen = QGuiApplication::primaryScreen();
    const int screenH = screen ? screen->geometry().height() : 768;
    (void)idItem;
    // Shared between the handler and the loop condition, so the flag stays valid for whichever
    // lives longer.
    auto closed = std::make_shared<bool>(false);
    QObject::connect(
        menu, &QMenu::aboutToHide, menu,
        [closed] {
            *closed = true;
            // Wakes the loop below so that it tests its condition again. The connection is
            // single-shot, so repeated popups of one menu do not pile up handlers.
            pmi::WakeQueue();
        },
        Qt::SingleShotConnection);
    // Window coordinates count y upwards from the bottom of the screen, Qt's downwards from the
    // top: at height 768, y 0 becomes 767 and y 767 becomes 0.
    menu->popup(QPoint(pt.x, screenH - 1 - pt.y));
    // Also ends when the menu window is destroyed while open, in case no closing signal arrives.
    pmi::RunModalLoop([closed, hwndMenu] { return *closed || !Find(hwndMenu); });
    return TRUE;
}
