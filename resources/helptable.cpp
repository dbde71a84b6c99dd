// Help table 7: for each frame its help subtable and extended help panel. Every subtable maps
// each of its ids (the frame and its menu items) to the help panel of the same number.
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

std::vector<USHORT> Range(USHORT first, USHORT last) {
    std::vector<USHORT> ids;
    for (USHORT id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

std::vector<USHORT> Join(std::initializer_list<std::vector<USHORT>> parts) {
    std::vector<USHORT> ids;
    for (const auto& part : parts)
        ids.insert(ids.end(), part.begin(), part.end());
    return ids;
}

HELPTABLEDEF ProgramHelpTable() {
    HELPTABLEDEF table;
    table.id = ID_HELPTABLE;
    for (USHORT frame : {ID_MAINWND, ID_TREEWND, ID_PAGEWND, ID_ADDRWND, ID_TODOWND, ID_LST2WND})
        table.entries.push_back({frame, frame, frame});
    table.subtables = {
        // Main window and its menu bar.
        {ID_MAINWND,
         {300, 301, 302, 303, 304, 305, 306, 310, 311, 340, 341, 342, 390, 391, 392, 393, 394,
          399}},
        // Tree window: Add, Edit and View.
        {ID_TREEWND, Join({{258, 400}, Range(260, 266), Range(410, 419), Range(420, 422)})},
        // Page window.
        {ID_PAGEWND, {263, 500, 502, 503, 504, 510, 511, 512, 513, 514, 515, 516, 517, 520, 521}},
        // Address book window.
        {ID_ADDRWND, Join({{264, 600, 601, 602, 603, 604}, Range(610, 617)})},
        // To-do list window.
        {ID_TODOWND, Join({{265, 700}, Range(701, 706), Range(710, 720)})},
        // Two-column list window.
        {ID_LST2WND, Join({{266, 800}, Range(801, 805), Range(810, 817)})},
    };
    return table;
}

} // namespace

std::vector<HELPTABLEDEF> ProgramHelpTables() {
    return {ProgramHelpTable()};
}
