// Dialogs, their controls, and the standard file and font dialogs.
#pragma once

#include "platform/pm_types.h"

#define DID_OK 1
#define DID_CANCEL 2
#define DID_ERROR 0xffff
