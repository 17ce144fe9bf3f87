// Coverage capture as the runtime drives it.
#pragma once

#include <cstdio>

using CoverageRecentHook = void (*)(int count, std::FILE* out);

// Once per emulated frame.
void coverage_tick();
// The game module's default for capture (0 off, 1 on).
void coverage_set_game_default(int on);
// The interpreter's recent-history printer, for post-mortem dumps.
void coverage_set_recent_hook(CoverageRecentHook hook);
CoverageRecentHook coverage_recent_hook();
