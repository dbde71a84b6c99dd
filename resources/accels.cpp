// Accelerator tables of the node windows, by their frames' resource ids: the page window's
// (263) and the address book window's (264).
#include "platform/pm.h"
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

// The page window (263).
ACCELTABLEDEF PageAccels() {
    return {ID_PAGEWND,
            {
                {AF_CHAR | AF_CONTROL, 'i', IDM_PAGE_IMPORT},
                {AF_CHAR | AF_CONTROL, 's', IDM_PAGE_SAVE},
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_PAGE_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_PAGE_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_PAGE_PASTE},
                {AF_CHAR | AF_CONTROL, 'f', IDM_PAGE_FIND},
                {AF_CHAR | AF_CONTROL, 'n', IDM_PAGE_FINDNEXT},
            }};
}

// The address book window (264).
ACCELTABLEDEF AddrAccels() {
    return {ID_ADDRWND,
            {
                {AF_VIRTUALKEY | AF_SHIFT, VK_DELETE, IDM_ADDR_CUT},
                {AF_VIRTUALKEY | AF_CONTROL, VK_INSERT, IDM_ADDR_COPY},
                {AF_VIRTUALKEY | AF_SHIFT, VK_INSERT, IDM_ADDR_PASTE},
                {AF_CHAR | AF_CONTROL, 'a', IDM_ADDR_ADD},
                {AF_CHAR | AF_CONTROL, 'd', IDM_ADDR_DELETE},
                {AF_CHAR | AF_CONTROL, 's', IDM_ADDR_SORT},
            }};
}

} // namespace

std::vector<ACCELTABLEDEF> ProgramAccelTables() {
    return {PageAccels(), AddrAccels()};
}
