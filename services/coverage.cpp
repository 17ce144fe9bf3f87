#include "services/coverage.h"

// Capture is off until its switch sources are read; while off, nothing is recorded.
i32 g_coverage_capture_on = 0;
CoverageSite* g_coverage_sites = nullptr;

namespace {
CoverageRecentHook g_recent_hook = nullptr;
u64 g_sequence = 0;
} // namespace

i32 coverage_enabled() { return g_coverage_capture_on; }
void coverage_set_game_default(bool) {}
i32 coverage_note_site(u32, u32, u8, u8, i32) { return -1; }
u64 coverage_next_sequence() { return ++g_sequence; }
void coverage_add_main_cost(u32, u8, u8, u32) {}
void coverage_add_cost(u8, u32, u8, u8, u32) {}
void coverage_note_ram_routine(u32, u32, u8) {}
void coverage_journal_site(CoverageSite*) {}
void coverage_upkeep() {}
void coverage_tick() {}
void coverage_set_recent_hook(CoverageRecentHook hook) { g_recent_hook = hook; }
CoverageRecentHook coverage_recent_hook() { return g_recent_hook; }
