// Compiled-in resources as data: menus, accelerator tables, icons, dialog templates
// and help tables. The program hands its tables to the layer with PmSetResources.
#pragma once

#include "platform/pm_types.h"

#include <string>
#include <vector>

struct MENUITEMDEF {
    SHORT id;
    std::string text; // "~" marks the mnemonic, "\t" starts the accelerator text
    USHORT afStyle;   // MIS_*
    USHORT afAttribute;
    std::vector<MENUITEMDEF> submenu; // items of a MIS_SUBMENU item
};
struct MENUDEF {
    ULONG id;
    std::vector<MENUITEMDEF> items;
};

// Accelerator options.
#define AF_CHAR 0x0001
#define AF_VIRTUALKEY 0x0002
#define AF_SCANCODE 0x0004
#define AF_SHIFT 0x0008
#define AF_CONTROL 0x0010
#define AF_ALT 0x0020
#define AF_LONEKEY 0x0040
#define AF_SYSCOMMAND 0x0100
#define AF_HELP 0x0200

// Virtual keys.
#define VK_BACKSPACE 0x05
#define VK_TAB 0x06
#define VK_NEWLINE 0x08
#define VK_ESC 0x0f
#define VK_SPACE 0x10
#define VK_PAGEUP 0x11
#define VK_PAGEDOWN 0x12
#define VK_END 0x13
#define VK_HOME 0x14
#define VK_LEFT 0x15
#define VK_UP 0x16
#define VK_RIGHT 0x17
#define VK_DOWN 0x18
#define VK_INSERT 0x1a
#define VK_DELETE 0x1b
#define VK_ENTER 0x1e
#define VK_F1 0x20
#define VK_F2 0x21
#define VK_F3 0x22
#define VK_F4 0x23
#define VK_F5 0x24
#define VK_F6 0x25
#define VK_F7 0x26
#define VK_F8 0x27
#define VK_F9 0x28
#define VK_F10 0x29
#define VK_F11 0x2a
#define VK_F12 0x2b

struct ACCELDEF {
    USHORT fs;  // AF_*
    USHORT key; // a character for AF_CHAR, a VK_* code for AF_VIRTUALKEY
    USHORT cmd;
};
struct ACCELTABLEDEF {
    ULONG id;
    std::vector<ACCELDEF> keys;
};

// A 32 by 32 colour icon as pixel art: each row is 32 characters, each character a
// palette entry; '.' is transparent.
struct ICONDEF {
    ULONG id;
    std::vector<std::pair<char, uint32_t>> palette; // character, 0xRRGGBB
    std::vector<std::string> rows;
};

// Dialog templates: positions and sizes in dialog units of the dialog's font,
// origin at the lower left of the dialog's client area.
struct DLGITEMDEF {
    std::string pszClass; // WC_STATIC, WC_BUTTON, ...
    std::string text;
    ULONG flStyle;
    SHORT x, y, cx, cy;
    USHORT id;
};
struct DLGTEMPLATEDEF {
    ULONG id;
    std::string title;
    ULONG flCreateFlags; // FCF_*
    ULONG flStyle;       // WS_*, FS_*
    SHORT x, y, cx, cy;
    USHORT usCodePage;
    std::vector<DLGITEMDEF> items;
};

// Help tables: for each frame resource id its subtable and extended help panel.
struct HELPTABLEENTRY {
    USHORT idAppWindow;
    USHORT idSubTable;
    USHORT idExtPanel;
};
struct HELPSUBTABLEDEF {
    USHORT id;
    std::vector<USHORT> ids; // each id maps to the help panel of the same number
};
struct HELPTABLEDEF {
    USHORT id;
    std::vector<HELPTABLEENTRY> entries;
    std::vector<HELPSUBTABLEDEF> subtables;
};

struct PMRESOURCES {
    std::vector<MENUDEF> menus;
    std::vector<ACCELTABLEDEF> accelTables;
    std::vector<ICONDEF> icons;
    std::vector<DLGTEMPLATEDEF> dialogs;
    std::vector<HELPTABLEDEF> helpTables;
};

// The tables the layer reads for WinLoadMenu, WinLoadPointer, WinLoadDlg, frames and help.
// The layer keeps the pointer; the tables must outlive every window.
void PmSetResources(const PMRESOURCES* pResources);
const PMRESOURCES* PmQueryResources();

const MENUDEF* PmFindMenu(ULONG id);
const ACCELTABLEDEF* PmFindAccelTable(ULONG id);
const ICONDEF* PmFindIcon(ULONG id);
const DLGTEMPLATEDEF* PmFindDialog(ULONG id);
const HELPTABLEDEF* PmFindHelpTable(ULONG id);
