// The recompiled-function table and the call-name stack.
#pragma once

// Name of the innermost recompiled function running, "(none)" when none is.
extern const char* g_rt_current_func;
