// The program's resource tables as the layer reads them.
#include "platform/pm_res.h"

namespace {
// Keeps one pointer to the caller's resource tables and answers lookups by id from it; the tables
// are not copied, so they must outlive their use here.
const PMRESOURCES* g_resources = nullptr;

// Linear search: with duplicate ids the first entry wins. The result points into the vector
// itself, so changing that vector can leave it dangling.
template <typename T> const T* FindById(const std::vector<T>& v, ULONG id) {
    for (const T& item : v)
        if (item.id == id) return &item;
    return nullptr;
}
} // namespace

void PmSetResources(const PMRESOURCES* pResources) {
    g_resources = pResources;
}
const PMRESOURCES* PmQueryResources() {
    return g_resources;
}

const MENUDEF* PmFindMenu(ULONG id) {
    return g_resources ? FindById(g_resources->menus, id) : nullptr;
}
const ACCELTABLEDEF* PmFindAccelTable(ULONG id) {
    return g_resources ? FindById(g_resources->accelTables, id) : nullptr;
}
const ICONDEF* PmFindIcon(ULONG id) {
    return g_resources ? FindById(g_resources->icons, id) : nullptr;
}
const DLGTEMPLATEDEF* PmFindDialog(ULONG id) {
    return g_resources ? FindById(g_resources->dialogs, id) : nullptr;
}
const HELPTABLEDEF* PmFindHelpTable(ULONG id) {
    return g_resources ? FindById(g_resources->helpTables, id) : nullptr;
}
