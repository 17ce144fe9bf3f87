#include "services/coverage.h"

namespace {
int g_game_default = 0;
CoverageRecentHook g_recent_hook = nullptr;
} // namespace

// Capture itself records nothing yet; the frame tick has nothing to flush.
void coverage_tick() {}
void coverage_set_game_default(int on) { g_game_default = on ? 1 : 0; }
void coverage_set_recent_hook(CoverageRecentHook hook) { g_recent_hook = hook; }
CoverageRecentHook coverage_recent_hook() { return g_recent_hook; }
