// Accelerator tables: the page window's (263).
#include "platform/pm.h"
#include "resources/ids.h"
#include "resources/resources.h"

namespace {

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

} // namespace

std::vector<ACCELTABLEDEF> ProgramAccelTables() {
    return {PageAccels()};
}
