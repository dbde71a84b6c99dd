// Accelerator tables by their frames' resource ids: the tree window's (258), the page
// window's (263), the address book window's (264), the to-do list window's (265) and the
// list window's (266).
#include "platform/pm.h"
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

// The page window (263).
ACCELTABLEDEF PageAccels() {
    // Each row gives flags, a key and the command that key sends: AF_CHAR rows go by character,
    // AF_VIRTUALKEY rows by key code such as VK_INSERT. PageMenu prints the same keys as plain
    // label text after a tab, so a key changed here must be changed there too. Ctrl+S means Save
    // in this table but Sort in the address book's.
    return {ID_PAGEWND,
            {
                {AF_CHAR | AF_CONTROL, 'i', IDM_PAGE_IMPORT},
                {AF_CHAR | AF_CONTROL, 's', IDM_PAGE_SAVE},
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_PAGE_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_PAGE_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_PAGE_PASTE},
                {AF_CHAR | AF_CONTROL, 'f', IDM_PAGE_FIND},
                {AF_CHAR | AF_CONTROL, 'n', IDM_PAGE_FINDNEXT},
                {AF_CHAR | AF_CONTROL, 'h', IDM_PAGE_REPLACE},
            }};
}

// The address book window (264).
ACCELTABLEDEF AddrAccels() {
    // The rows match the keys named in AddrMenu one for one. Import, Save and Font name no key
    // there and so have no row here.
    return {ID_ADDRWND,
            {
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_ADDR_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_ADDR_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_ADDR_PASTE},
                {AF_CHAR | AF_CONTROL, 'a', IDM_ADDR_ADD},
                {AF_CHAR | AF_CONTROL, 'd', IDM_ADDR_DELETE},
                {AF_CHAR | AF_CONTROL, 's', IDM_ADDR_SORT},
                {AF_CHAR | AF_CONTROL, 'z', IDM_ADDR_UNDO},
                {AF_CHAR | AF_CONTROL, 'y', IDM_ADDR_REDO},
            }};
}

// The to-do list window (265).
ACCELTABLEDEF ToDoAccels() {
    // The keys are shared with the other entry lists, but the rows must carry this window's own
    // ids: Add is 714 here and 614 in the address book. The three sorts and three date changes
    // have no key.
    return {ID_TODOWND,
            {
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_TODO_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_TODO_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_TODO_PASTE},
                {AF_CHAR | AF_CONTROL, 'a', IDM_TODO_ADD},
                {AF_CHAR | AF_CONTROL, 'd', IDM_TODO_DELETE},
                {AF_CHAR | AF_CONTROL, 'z', IDM_TODO_UNDO},
                {AF_CHAR | AF_CONTROL, 'y', IDM_TODO_REDO},
            }};
}

// The two-column list window (266).
ACCELTABLEDEF Lst2Accels() {
    // These are the to-do list's seven keys with this window's ids, so Undo is 816 here and 719
    // there.
    return {ID_LST2WND,
            {
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_LST2_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_LST2_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_LST2_PASTE},
                {AF_CHAR | AF_CONTROL, 'a', IDM_LST2_ADD},
                {AF_CHAR | AF_CONTROL, 'd', IDM_LST2_DELETE},
                {AF_CHAR | AF_CONTROL, 'z', IDM_LST2_UNDO},
                {AF_CHAR | AF_CONTROL, 'y', IDM_LST2_REDO},
            }};
}

// The tree window (258): every key its Edit menu names.
ACCELTABLEDEF TreeAccels() {
    // Ctrl+A is Paste after in this window, while in the three entry lists it adds an entry.
    return {ID_TREEWND,
            {
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_TREE_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_TREE_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_TREE_PASTE},
                {AF_CHAR | AF_CONTROL, 'a', IDM_TREE_PASTEAFTER},
                {AF_CHAR | AF_CONTROL, 'z', IDM_TREE_UNDO},
                {AF_CHAR | AF_CONTROL, 'y', IDM_TREE_REDO},
                {AF_CHAR | AF_CONTROL | AF_SHIFT, 'f', IDM_TREE_FINDDOC},
                {AF_VIRTUALKEY | AF_CONTROL, VK_UP, IDM_TREE_MOVEUP},
                {AF_VIRTUALKEY | AF_CONTROL, VK_DOWN, IDM_TREE_MOVEDOWN},
            }};
}

} // namespace

std::vector<ACCELTABLEDEF> ProgramAccelTables() {
    // Each table carries its frame's id as its first member. A new table has to be listed here as
    // well, or callers never receive it.
    return {TreeAccels(), PageAccels(), AddrAccels(), ToDoAccels(), Lst2Accels()};
}
