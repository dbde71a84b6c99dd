/*
 * Gathers all resource lists into one object, built on the first call and then shared by
 * reference.
 */
#include "resources/resources.h"

const PMRESOURCES& ProgramResources() {
    static const PMRESOURCES resources{ProgramMenus(), ProgramAccelTables(), ProgramIcons(),
                                       ProgramDialogs(), ProgramHelpTables()};
    return resources;
}
