// Coverage capture: where a run left recompiled code for the interpreter, what interpreted
// code cost by target, and the work-RAM routines it called.  Discoveries are appended to a
// JSON-lines journal as they happen; the whole picture is exported as one JSON manifest.
#pragma once

#include "runtime/types.h"

#include <cstdio>

struct ReportWriter;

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

// The resolved switch, read directly by the interpreter and the SA-1 runner.
extern i32 g_coverage_capture_on;
extern CoverageSite* g_coverage_sites;
extern u32 g_coverage_site_count;

// The switch, from lowest to highest precedence: game default or mod, config.ini, the
// environment, the command line.
i32 coverage_enabled();
void coverage_set_launch_override(i32 expose_mod, i32 config_value, i32 launch_value);
void coverage_set_game_default(bool on);
void coverage_set_mod_enabled(bool on);
const char* coverage_source_name();
bool coverage_mod_exposed();
bool coverage_failed();
bool coverage_has_identity();
// The ROM's SHA-256 as text, from whatever identified the ROM; no manifest is written
// without it.
void coverage_set_rom_sha256(const char* hex);

// Recording.  The site's number, or -1 when capture is off or the site was refused; a
// negative mode notes a pending site.
i32 coverage_note_site(u32 site, u32 target, u8 entry_bits, u8 kind, i32 mode);
u64 coverage_next_sequence();
const char* coverage_fallback_reason(u32 target, u8 entry_bits, const CoverageSite* sites,
                                     u32 count);
void coverage_add_main_cost(u32 target, u8 entry_bits, u8 emulation, u32 cycles);
void coverage_add_cost(u8 processor, u32 target, u8 entry_bits, u8 emulation, u32 cycles);
void coverage_note_ram_routine(u32 entry, u32 caller, u8 entry_bits);
void coverage_journal_site(CoverageSite* site);

// Files and reporting.
void coverage_prepare_paths(const char* title);
const char* coverage_manifest_path(const char* title);
std::FILE* coverage_open_journal(const char* title);
void coverage_flush_journal();
void coverage_close_journal();
void coverage_write_header(std::FILE* f, const char* title, bool discovery);
void coverage_write_sites(std::FILE* f, const char* indent);
void coverage_write_site(std::FILE* f, const CoverageSite* site);
void coverage_write_costs(std::FILE* f);
void coverage_write_manifest(const char* path, const char* title);
bool coverage_replace_file(const char* from, const char* to);
void coverage_export(const char* title);
// The upkeep (journal flush each second, export every 5 s): once per emulated frame, and
// from the interpreter after every 16384 instructions, which it counts itself.
void coverage_tick();
// The run-report member "execution_share".
void coverage_write_execution_share(ReportWriter* w);

using CoverageRecentHook = void (*)(int count, std::FILE* out);
// The interpreter's recent-history printer, for post-mortem dumps.
void coverage_set_recent_hook(CoverageRecentHook hook);
CoverageRecentHook coverage_recent_hook();
