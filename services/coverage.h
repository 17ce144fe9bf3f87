// Coverage capture: where a run left recompiled code for the interpreter, what interpreted
// code cost by target, and the work-RAM routines it called.
#pragma once

#include "runtime/types.h"

#include <cstdio>

struct CoverageSite {
    u32 site_pc;
    u32 target_pc;
    u8 entry_bits; // bit 0 X, bit 1 M, bit 2 E at the site
    u8 kind;       // 1 indirect_goto, 2 bank_miss, 3 call_gap, 4 goto_gap, else indirect_dispatch
    u64 completed_hits;
    u64 observed_hits;
    u64 yielded_hits;
    u64 pending_hits;
    u64 sequence;
    u32 flags; // bit 0 journaled as pending, bit 3 journaled as observed
    const char* fallback_reason;
    u64 bail_hits;
    u32 first_frame, last_frame;
};

// The resolved switch, read directly by the interpreter.
extern i32 g_coverage_capture_on;
extern CoverageSite* g_coverage_sites;

i32 coverage_enabled();
void coverage_set_game_default(bool on);

// The site's number, or -1 when capture is off or the site was refused.
i32 coverage_note_site(u32 site, u32 target, u8 entry_bits, u8 kind, i32 mode);
u64 coverage_next_sequence();
void coverage_add_main_cost(u32 target, u8 entry_bits, u8 emulation, u32 cycles);
void coverage_add_cost(u8 processor, u32 target, u8 entry_bits, u8 emulation, u32 cycles);
void coverage_note_ram_routine(u32 entry, u32 caller, u8 entry_bits);
void coverage_journal_site(CoverageSite* site);
// Periodic upkeep while capture is on: every 16384 interpreted instructions.
void coverage_upkeep();

// Once per emulated frame.
void coverage_tick();

using CoverageRecentHook = void (*)(int count, std::FILE* out);
// The interpreter's recent-history printer, for post-mortem dumps.
void coverage_set_recent_hook(CoverageRecentHook hook);
CoverageRecentHook coverage_recent_hook();
