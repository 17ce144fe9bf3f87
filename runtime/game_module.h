// The game module's tables: the recompiler's output when the source tree holds a generated
// module, else the built-in empty ones (every frame then runs through the interpreter).
// Sorted by pc; a registered table replaces them at run time.
#pragma once

#include "runtime/func_table.h"

extern const FuncTableEntry g_game_funcs[];
extern const u32 g_game_func_count;
extern const RamGuard g_game_guards[];
extern const u32 g_game_guard_count;
