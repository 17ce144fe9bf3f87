// The build without a generated module: nothing is recompiled.  The guard table holds only
// its end marker.
#include "runtime/game_module.h"

const FuncTableEntry g_game_funcs[1] = {{0xFFFFFFFFu, {}, 0}};
const u32 g_game_func_count = 0;
const RamGuard g_game_guards[1] = {{0xFFFFFFFFu, 0, 0}};
const u32 g_game_guard_count = 1;
