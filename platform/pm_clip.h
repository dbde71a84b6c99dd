// The clipboard, the system atom table and giveable shared memory.
#pragma once

#include "platform/pm_types.h"
