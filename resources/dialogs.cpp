// Dialog templates: positions and sizes in dialog units, origin at the lower left.
#include "resources/ids.h"
#include "resources/resources.h"

#include "platform/pm.h"

namespace {

// Alignment is left out on purpose of use: each control ORs in its own DT_ flag, as the labels do
// with DT_LEFT and the figures with DT_RIGHT. It has no WS_TABSTOP, so Tab passes these texts by.
constexpr ULONG kStaticText = WS_VISIBLE | WS_GROUP | SS_TEXT;
const char kNoFigure[] = "--------------------"; // 20 hyphens until a node is shown

DLGTEMPLATEDEF AboutDialog() {
    // After the id, title, frame flags and style come x, y, width and height, here 65, 39, 187 and
    // 105. As y grows upward, the icon at y 78 is the top control and OK at y 12 the lowest. The
    // text "#256" of the SS_ICON control is a resource number, not a caption, so it has to follow
    // IDP_PROGRAM if that id changes.
    return DLGTEMPLATEDEF{
        IDD_ABOUT,
        "",
        0,
        WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_BORDER | FS_NOBYTEALIGN,
        65,
        39,
        187,
        105,
        437,
        {
            {WC_STATIC, "#256", WS_VISIBLE | SS_ICON, 81, 78, 22, 16, IDC_ABOUT_ICON},
            {WC_STATIC, "PM Tavelin", WS_VISIBLE | SS_TEXT | DT_CENTER, 9, 66, 171, 8, IDC_STATIC},
            {WC_STATIC, "Version 1.0", WS_VISIBLE | SS_TEXT | DT_CENTER, 6, 54, 171, 8,
             IDC_ABOUT_VERSION},
            {WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 75, 12, 38, 13,
             IDC_ABOUT_OK},
        },
    };
}

// The labels stand 3 units in from the dialog's left border, as the figures end 3 units
// before its right one.
DLGTEMPLATEDEF StatisticsDialog() {
    // WS_VISIBLE is missing from the dialog's style, unlike in the other templates, so the dialog
    // starts hidden until something shows it. Each figure's x and width add up to 120, for example
    // 45 + 75 for the size and 33 + 87 for the creation date, which leaves 3 of the 123 units. To
    // move a figure's left edge, change both numbers by the same amount.
    return DLGTEMPLATEDEF{
        IDD_STATS,
        "Statistics",
        FCF_TITLEBAR,
        WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER,
        12,
        6,
        123,
        54,
        437,
        {
            {WC_STATIC, "Size:", kStaticText | DT_LEFT, 3, 42, 27, 8, IDC_STATIC},
            {WC_STATIC, kNoFigure, kStaticText | DT_RIGHT, 45, 42, 75, 8, IDC_STATS_SIZE},
            {WC_STATIC, "Entries:", kStaticText | DT_LEFT, 3, 33, 33, 8, IDC_STATIC},
            {WC_STATIC, kNoFigure, kStaticText | DT_RIGHT, 42, 33, 78, 8, IDC_STATS_ENTRIES},
            {WC_STATIC, "Create:", kStaticText | DT_LEFT, 3, 21, 30, 8, IDC_STATIC},
            {WC_STATIC, kNoFigure, kStaticText | DT_RIGHT, 33, 21, 87, 8, IDC_STATS_CREATE},
            {WC_STATIC, "Write:", kStaticText | DT_LEFT, 3, 12, 27, 8, IDC_STATIC},
            {WC_STATIC, kNoFigure, kStaticText | DT_RIGHT, 36, 12, 84, 8, IDC_STATS_WRITE},
            {WC_STATIC, "Access:", kStaticText | DT_LEFT, 3, 4, 33, 8, IDC_STATIC},
            {WC_STATIC, kNoFigure, kStaticText | DT_RIGHT, 36, 3, 84, 8, IDC_STATS_ACCESS},
        },
    };
}

// Modeless, one or more per page window; no text limit is set on the field, so it takes the
// entry field's default of 32 characters.
DLGTEMPLATEDEF SearchDialog() {
    constexpr ULONG kTabStop = WS_VISIBLE | WS_TABSTOP;
    // Tab follows the order of the items: text field, check box, Find, Cancel. Control ids need to
    // be unique only inside one dialog: 997 is Find here and OK in the About and Edit Date
    // dialogs. Escape reaches a PM dialog as DID_CANCEL, not as the Cancel button's 998, so the
    // two arrive as different commands.
    return DLGTEMPLATEDEF{
        IDD_SEARCH,
        "Search",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | FS_DLGBORDER,
        12,
        6,
        222,
        75,
        437,
        {
            {WC_STATIC, "Find:", kStaticText | DT_LEFT, 6, 60, 24, 8, IDC_STATIC},
            {WC_ENTRYFIELD, "", kTabStop | ES_AUTOSCROLL | ES_MARGIN, 38, 59, 176, 8,
             IDC_SEARCH_TEXT},
            {WC_STATIC, "Options", WS_VISIBLE | SS_GROUPBOX, 6, 24, 126, 24, IDC_STATIC},
            {WC_BUTTON, "Case sensitive", kTabStop | BS_AUTOCHECKBOX, 12, 27, 75, 10,
             IDC_SEARCH_CASE},
            {WC_BUTTON, "Find", kTabStop | BS_PUSHBUTTON | BS_DEFAULT, 6, 3, 40, 14,
             IDC_SEARCH_FIND},
            {WC_BUTTON, "Cancel", kTabStop | BS_PUSHBUTTON, 54, 3, 40, 14, IDC_SEARCH_CANCEL},
        },
    };
}

// Modeless like Search, one or more per page window: the text to find, what replaces it, the
// case as Search has it, and Replace (the selected match, then the next one is selected),
// Replace all and Cancel.
DLGTEMPLATEDEF ReplaceDialog() {
    constexpr ULONG kTabStop = WS_VISIBLE | WS_TABSTOP;
    return DLGTEMPLATEDEF{
        IDD_REPLACE,
        "Replace",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | FS_DLGBORDER,
        12,
        6,
        222,
        90,
        437,
        {
            {WC_STATIC, "Find:", kStaticText | DT_LEFT, 6, 75, 50, 8, IDC_STATIC},
            {WC_ENTRYFIELD, "", kTabStop | ES_AUTOSCROLL | ES_MARGIN, 60, 74, 154, 8,
             IDC_SEARCH_TEXT},
            {WC_STATIC, "Replace with:", kStaticText | DT_LEFT, 6, 60, 52, 8, IDC_STATIC},
            {WC_ENTRYFIELD, "", kTabStop | ES_AUTOSCROLL | ES_MARGIN, 60, 59, 154, 8,
             IDC_REPLACE_WITH},
            {WC_STATIC, "Options", WS_VISIBLE | SS_GROUPBOX, 6, 24, 126, 24, IDC_STATIC},
            {WC_BUTTON, "Case sensitive", kTabStop | BS_AUTOCHECKBOX, 12, 27, 75, 10,
             IDC_SEARCH_CASE},
            {WC_BUTTON, "Replace", kTabStop | BS_PUSHBUTTON | BS_DEFAULT, 6, 3, 48, 14,
             IDC_REPLACE_ONE},
            {WC_BUTTON, "Replace all", kTabStop | BS_PUSHBUTTON, 60, 3, 56, 14, IDC_REPLACE_ALL},
            {WC_BUTTON, "Cancel", kTabStop | BS_PUSHBUTTON, 122, 3, 40, 14, IDC_SEARCH_CANCEL},
        },
    };
}

// The to-do list's Edit Date dialog: year, month and day in three spin buttons.
DLGTEMPLATEDEF EditDateDialog() {
    constexpr ULONG kSpin =
        WS_VISIBLE | WS_TABSTOP | WS_GROUP | SPBS_NUMERICONLY | SPBS_JUSTCENTER | SPBS_MASTER;
    return DLGTEMPLATEDEF{
        IDD_EDITDATE,
        "Edit Date",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | WS_CLIPSIBLINGS | WS_SAVEBITS | FS_DLGBORDER | FS_MOUSEALIGN,
        12,
        6,
        160,
        54,
        437,
        {
            {WC_STATIC, "Year", kStaticText, 6, 39, 24, 8, IDC_STATIC},
            // The limits of a year typed in: a number past them ends at the nearer one.
            {WC_STATIC, "Years 1900-3000", kStaticText, 100, 6, 58, 8, IDC_STATIC},
            {WC_STATIC, "Month", kStaticText, 54, 39, 24, 8, IDC_STATIC},
            {WC_STATIC, "Day", kStaticText, 102, 39, 24, 8, IDC_STATIC},
            {WC_BUTTON, "OK", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 3, 40, 14,
             IDC_DATE_OK},
            {WC_BUTTON, "Cancel", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 54, 3, 40, 14,
             IDC_DATE_CANCEL},
            {WC_SPINBUTTON, "", kSpin, 6, 24, 39, 12, IDC_DATE_YEAR},
            {WC_SPINBUTTON, "", kSpin, 54, 24, 39, 12, IDC_DATE_MONTH},
            {WC_SPINBUTTON, "", kSpin, 102, 24, 39, 12, IDC_DATE_DAY},
        },
    };
}

// Modeless, one for the tree window. The results list takes most of it; Open is the default
// button, so Enter in the text field opens the selected result.
DLGTEMPLATEDEF FindDocDialog() {
    constexpr ULONG kTabStop = WS_VISIBLE | WS_TABSTOP;
    // Text field, results list and status line share the right edge 314 (38 + 276, 6 + 308, 164 +
    // 150). The list spans y 24 to 163, between the buttons, which end at 18, and the check boxes,
    // which start at 167. Close has the id DID_CANCEL, so the button and the Escape key give the
    // same command.
    return DLGTEMPLATEDEF{
        IDD_FINDDOC,
        "Find in document",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | FS_DLGBORDER,
        12,
        6,
        320,
        200,
        437,
        {
            {WC_STATIC, "Find:", kStaticText | DT_LEFT, 6, 185, 24, 8, IDC_STATIC},
            {WC_ENTRYFIELD, "", kTabStop | ES_AUTOSCROLL | ES_MARGIN, 38, 185, 276, 8,
             IDC_FINDDOC_TEXT},
            {WC_BUTTON, "Case sensitive", kTabStop | BS_AUTOCHECKBOX, 6, 167, 80, 10,
             IDC_FINDDOC_CASE},
            {WC_BUTTON, "Names only", kTabStop | BS_AUTOCHECKBOX, 92, 167, 80, 10,
             IDC_FINDDOC_NAMES},
            {WC_LISTBOX, "", kTabStop, 6, 24, 308, 139, IDC_FINDDOC_RESULTS},
            {WC_BUTTON, "Open", kTabStop | BS_PUSHBUTTON | BS_DEFAULT, 6, 4, 46, 14,
             IDC_FINDDOC_OPEN},
            {WC_BUTTON, "Stop", kTabStop | BS_PUSHBUTTON, 58, 4, 46, 14, IDC_FINDDOC_STOP},
            {WC_BUTTON, "Close", kTabStop | BS_PUSHBUTTON, 110, 4, 46, 14, DID_CANCEL},
            {WC_STATIC, "", kStaticText | DT_LEFT | DT_VCENTER, 164, 7, 150, 8, IDC_FINDDOC_STATUS},
        },
    };
}

// Modeless, one for each export under way: what is written where, how far it is, and Stop
// (Close once it has ended).
DLGTEMPLATEDEF TransferDialog() {
    return DLGTEMPLATEDEF{
        IDD_TRANSFER,
        "Exporting",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | FS_DLGBORDER,
        24,
        24,
        240,
        62,
        437,
        {
            {WC_STATIC, "", kStaticText | DT_LEFT, 6, 46, 228, 8, IDC_TRANSFER_TEXT},
            {WC_STATIC, "", kStaticText | DT_LEFT, 6, 28, 228, 8, IDC_TRANSFER_STATUS},
            {WC_BUTTON, "Stop", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_DEFAULT, 6, 4, 46, 14,
             IDC_TRANSFER_STOP},
        },
    };
}

// Modal: the notes of an import, one a line, to read and to copy.
DLGTEMPLATEDEF ImportNotesDialog() {
    constexpr ULONG kTabStop = WS_VISIBLE | WS_TABSTOP;
    return DLGTEMPLATEDEF{
        IDD_IMPORTNOTES,
        "Import notes",
        FCF_TITLEBAR | FCF_SYSMENU,
        WS_VISIBLE | FS_DLGBORDER,
        12,
        6,
        320,
        170,
        437,
        {
            {WC_STATIC, "", kStaticText | DT_LEFT, 6, 155, 308, 8, IDC_NOTES_TEXT},
            {WC_LISTBOX, "", kTabStop, 6, 24, 308, 127, IDC_NOTES_LIST},
            {WC_BUTTON, "OK", kTabStop | BS_PUSHBUTTON | BS_DEFAULT, 6, 4, 46, 14, DID_OK},
            {WC_BUTTON, "~Copy", kTabStop | BS_PUSHBUTTON, 58, 4, 46, 14, IDC_NOTES_COPY},
        },
    };
}

} // namespace

std::vector<DLGTEMPLATEDEF> ProgramDialogs() {
    return {AboutDialog(),    StatisticsDialog(), SearchDialog(),   ReplaceDialog(),
            EditDateDialog(), FindDocDialog(),    TransferDialog(), ImportNotesDialog()};
}
