#include "runtime/func_table.h"

const char* g_rt_current_func = "(none)";
