// Menu templates: the main window's menu bar (256), the tree window's (258), the page
// window's (263), the address book window's (264), the to-do list window's (265) and the list
// window's (266); the tree's and the three entry lists' are also their windows' context menus.
#include "platform/pm.h"
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

// Makes a plain command entry with no children. In the text, "~" marks the letter that picks the
// item from the keyboard, and a tab sets off the key name shown at the right. That key name is
// only a label: the key itself works through the row in accels.cpp with the same command id.
MENUITEMDEF Item(SHORT id, const char* text) {
    return {id, text, MIS_TEXT, 0, {}};
}
// Every separator has the id -1, so one of them cannot be told from another by id; code that needs
// a particular separator has to go by its position.
MENUITEMDEF Separator() {
    return {-1, "", MIS_SEPARATOR, 0, {}};
}
// Makes an entry that opens a nested menu. The items are taken by value and moved into the result,
// so a caller can pass a braced list of Item and Separator results directly.
MENUITEMDEF Submenu(SHORT id, const char* text, std::vector<MENUITEMDEF> items,
                    USHORT extraStyle = 0) {
    // Combining the styles with | gives a type wider than USHORT, and a braced list refuses to
    // narrow it without the cast. extraStyle adds to the two basic styles and cannot remove them.
    return {id, text, static_cast<USHORT>(MIS_TEXT | MIS_SUBMENU | extraStyle), 0,
            std::move(items)};
}

// IDM_ABOUT stands in two places, as About under File and as Product information under Help. Both
// send the same command, and code that looks an item up by this id must reckon with two matches.
MENUDEF MainMenu() {
    // The recent documents (from IDM_RECENTSEP) and the list of open windows (from IDM_WINDOWSEP)
    // have ids in ids.h but no entries here, so the File and Window menus start without them. Help
    // is the one submenu that passes an extra style, MIS_HELP.
    return {ID_MAINWND,
            {
                Submenu(IDM_FILE, "~File",
                        {Item(IDM_NEW, "~New..."), Item(IDM_OPEN, "~Open..."),
                         Item(IDM_SAVE, "~Save..."), Item(IDM_SAVEAS, "Save ~as..."), Separator(),
                         Item(IDM_IMPORT, "~Import..."), Item(IDM_EXPORT, "~Export..."),
                         Separator(), Item(IDM_ABOUT, "~About...")}),
                Submenu(IDM_VIEW, "~View", {Item(IDM_STATISTICS, "~Statistics")}),
                Submenu(IDM_WINDOW, "~Window",
                        {Item(IDM_CASCADE, "~Cascade"), Item(IDM_TILE, "~Tile")}),
                Submenu(IDM_HELP, "~Help",
                        {Item(IDM_HELPINDEX, "Help ~index"), Item(IDM_HELPGENERAL, "~General help"),
                         Item(IDM_HELPUSING, "~Using help"), Item(IDM_HELPKEYS, "~Keys help"),
                         Separator(), Item(IDM_ABOUT, "~Product information")},
                        MIS_HELP),
            }};
}

// The command ids under Add are the node kinds themselves, 260 to 266, and the same numbers serve
// as icon ids. IDM_ADD_PAGE, for example, is 263, as are IDP_PAGE and the page window's
// ID_PAGEWND, so none of them can be renumbered alone.
MENUDEF TreeMenu() {
    // The keys shown under Edit have their rows in TreeAccels. Delete and Detail name no key and
    // have no row there.
    return {
        ID_TREEWND,
        {
            Submenu(IDM_TREE_ADD, "~Add",
                    {Item(IDM_ADD_BOOK, "~Book"), Item(IDM_ADD_CHAPTER, "~Chapter"),
                     Item(IDM_ADD_SECTION, "~Section"), Item(IDM_ADD_PAGE, "~Page"), Separator(),
                     Item(IDM_ADD_ADDRBOOK, "~Address book"), Item(IDM_ADD_TODOLIST, "~To-Do list"),
                     Item(IDM_ADD_LIST, "~List")}),
            Submenu(IDM_TREE_EDIT, "~Edit",
                    {Item(IDM_TREE_UNDO, "~Undo\tCtrl+Z"), Item(IDM_TREE_REDO, "~Redo\tCtrl+Y"),
                     Separator(), Item(IDM_TREE_CUT, "Cu~t\tShift+Delete"),
                     Item(IDM_TREE_COPY, "~Copy\tCtrl+Insert"),
                     Item(IDM_TREE_PASTE, "~Paste\tShift+Insert"),
                     Item(IDM_TREE_PASTEAFTER, "Paste ~after\tCtrl+A"), Separator(),
                     Item(IDM_TREE_DELETE, "D~elete"), Separator(),
                     Item(IDM_TREE_MOVEUP, "Move ~up\tCtrl+Up"),
                     Item(IDM_TREE_MOVEDOWN, "Move do~wn\tCtrl+Down"), Separator(),
                     Item(IDM_TREE_DETAIL, "~Detail..."), Separator(),
                     Item(IDM_TREE_FINDDOC, "~Find in document...\tCtrl+Shift+F")}),
            Submenu(IDM_TREE_VIEW, "~View",
                    {Item(IDM_TREE_ICON, "~Icon"), Separator(), Item(IDM_TREE_FONT, "~Font...")}),
        }};
}

// Clear shows Delete as its key, but PageAccels has no row for it, unlike the other keys shown in
// this menu. Within Edit each item marks a different letter, which is why Cut marks its t and
// Clear its e: Copy already has the c.
MENUDEF PageMenu() {
    // Word wrap is built like any other item, with nothing here to show whether wrapping is on.
    return {ID_PAGEWND,
            {
                Submenu(IDM_PAGE_FILE, "~File",
                        {Item(IDM_PAGE_IMPORT, "~Import...\tCtrl+I"),
                         Item(IDM_PAGE_SAVE, "~Save...\tCtrl+S"), Separator(),
                         Item(IDM_PAGE_FONT, "Font...")}),
                Submenu(IDM_PAGE_EDIT, "~Edit",
                        {Item(IDM_PAGE_CUT, "Cu~t\tShift+Delete"),
                         Item(IDM_PAGE_COPY, "~Copy\tCtrl+Insert"),
                         Item(IDM_PAGE_PASTE, "~Paste\tShift+Insert"),
                         Item(IDM_PAGE_CLEAR, "Cl~ear\tDelete"), Separator(),
                         Item(IDM_PAGE_FIND, "~Find...\tCtrl+F"),
                         Item(IDM_PAGE_FINDNEXT, "Find ~next\tCtrl+N"),
                         Item(IDM_PAGE_REPLACE, "~Replace...\tCtrl+H")}),
                Submenu(IDM_PAGE_VIEW, "~View", {Item(IDM_PAGE_WRAP, "~Word wrap")}),
            }};
}

// The address book window's menu bar (264), also its context menu.
MENUDEF AddrMenu() {
    // Sort takes Ctrl+S in this window, so Save shows no key, whereas the page window gives Ctrl+S
    // to Save. Undo and Redo come first under Edit although their ids, 616 and 617, are the last
    // of the group: the order of this list sets the position, not the number.
    return {
        ID_ADDRWND,
        {
            Submenu(IDM_ADDR_FILE, "~File",
                    {Item(IDM_ADDR_IMPORT, "~Import..."), Item(IDM_ADDR_SAVE, "~Save..."),
                     Separator(), Item(IDM_ADDR_SORT, "Sort\tCtrl+S"), Separator(),
                     Item(IDM_ADDR_FONT, "Font")}),
            Submenu(IDM_ADDR_EDIT, "~Edit",
                    {Item(IDM_ADDR_UNDO, "~Undo\tCtrl+Z"), Item(IDM_ADDR_REDO, "~Redo\tCtrl+Y"),
                     Separator(), Item(IDM_ADDR_CUT, "Cu~t\tShift+Delete"),
                     Item(IDM_ADDR_COPY, "~Copy\tCtrl+Insert"),
                     Item(IDM_ADDR_PASTE, "~Paste\tShift+Insert"), Separator(),
                     Item(IDM_ADDR_ADD, "~Add\tCtrl+A"), Item(IDM_ADDR_DELETE, "~Delete\tCtrl+D")}),
        }};
}

// The to-do list window's menu bar (265), also its context menu.
MENUDEF ToDoMenu() {
    // Each sort under File has a counterpart under Edit that changes the same date: entry, target
    // or completion. The ids used here lie in 700 to 706 and 710 to 720, the ranges the help table
    // lists for this window, so an item with an id outside them needs an addition there too.
    return {
        ID_TODOWND,
        {
            Submenu(IDM_TODO_FILE, "~File",
                    {Item(IDM_TODO_IMPORT, "~Import..."), Item(IDM_TODO_SAVE, "~Save..."),
                     Separator(), Item(IDM_TODO_SORTENTRY, "Sort by entry date"),
                     Item(IDM_TODO_SORTTARGET, "Sort by target date"),
                     Item(IDM_TODO_SORTDONE, "Sort by completion date"), Separator(),
                     Item(IDM_TODO_FONT, "Font")}),
            Submenu(IDM_TODO_EDIT, "~Edit",
                    {Item(IDM_TODO_UNDO, "~Undo\tCtrl+Z"), Item(IDM_TODO_REDO, "~Redo\tCtrl+Y"),
                     Separator(), Item(IDM_TODO_CUT, "Cu~t\tShift+Delete"),
                     Item(IDM_TODO_COPY, "~Copy\tCtrl+Insert"),
                     Item(IDM_TODO_PASTE, "~Paste\tShift+Insert"), Separator(),
                     Item(IDM_TODO_ADD, "~Add\tCtrl+A"), Item(IDM_TODO_DELETE, "~Delete\tCtrl+D"),
                     Separator(), Item(IDM_TODO_ENTRYDATE, "Change entry date"),
                     Item(IDM_TODO_TARGETDATE, "Change target date"),
                     Item(IDM_TODO_DONEDATE, "Change completion date")}),
        }};
}

// The two-column list window's menu bar (266), also its context menu.
MENUDEF Lst2Menu() {
    // Sorting has one command per column, 803 and 804, and neither names a key. The Edit part has
    // the same items as the address book's, but with 8xx ids.
    return {
        ID_LST2WND,
        {
            Submenu(IDM_LST2_FILE, "~File",
                    {Item(IDM_LST2_IMPORT, "~Import..."), Item(IDM_LST2_SAVE, "~Save..."),
                     Separator(), Item(IDM_LST2_SORT1, "Sort by column 1"),
                     Item(IDM_LST2_SORT2, "Sort by column 2"), Separator(),
                     Item(IDM_LST2_FONT, "Font")}),
            Submenu(IDM_LST2_EDIT, "~Edit",
                    {Item(IDM_LST2_UNDO, "~Undo\tCtrl+Z"), Item(IDM_LST2_REDO, "~Redo\tCtrl+Y"),
                     Separator(), Item(IDM_LST2_CUT, "Cu~t\tShift+Delete"),
                     Item(IDM_LST2_COPY, "~Copy\tCtrl+Insert"),
                     Item(IDM_LST2_PASTE, "~Paste\tShift+Insert"), Separator(),
                     Item(IDM_LST2_ADD, "~Add\tCtrl+A"), Item(IDM_LST2_DELETE, "~Delete\tCtrl+D")}),
        }};
}

} // namespace

std::vector<MENUDEF> ProgramMenus() {
    // The templates are built afresh on each call and returned by value, so changing a returned
    // one does not affect the next call.
    return {MainMenu(), TreeMenu(), PageMenu(), AddrMenu(), ToDoMenu(), Lst2Menu()};
}
