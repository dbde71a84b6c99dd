// The window layer the program calls. Only platform/ sees the toolkit beneath it.
#pragma once

#include "platform/pm_types.h"
#include "platform/pm_win.h"
#include "platform/pm_gpi.h"
#include "platform/pm_res.h"
#include "platform/pm_cnr.h"
#include "platform/pm_mle.h"
#include "platform/pm_dlg.h"
#include "platform/pm_list.h"
#include "platform/pm_clip.h"
#include "platform/pm_help.h"
#include "platform/pm_dos.h"
#include "platform/pm_text.h"
#include "platform/pm_test.h"
