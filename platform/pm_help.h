// The help manager.
#pragma once

#include "platform/pm_types.h"
