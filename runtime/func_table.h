// The recompiled-function table: finding the generated entry for a guest address under the
// CPU's M and X flags, the work-RAM guard, and the call-name stack.
#pragma once

#include "runtime/types.h"

struct CpuState;
struct ReportWriter;

using RecompiledEntry = int (*)(CpuState* cpu);

// One recompiled routine; tables are sorted by ascending pc.
struct FuncTableEntry {
    u32 pc;
    RecompiledEntry entries[4]; // indexed (M << 1) | X; null where not recompiled
    u8 kind;                    // handed to the interpreter bridge; 0 means no entry
};

// The bytes a work-RAM routine was recompiled from, by their FNV-1a hash.
struct RamGuard {
    u32 pc;
    u32 length;
    u32 hash;
};

// A registered table replaces the compiled-in one; its guard table comes with it (a guard
// count of 0 means no routine has a guard).  A null table goes back to the compiled-in one.
void rt_func_register_table(const FuncTableEntry* table, u32 count, const RamGuard* guards,
                            u32 guard_count);

const FuncTableEntry* rt_func_find(u32 pc);
RecompiledEntry rt_func_entry(CpuState* cpu, u32 pc);
bool rt_func_exists(CpuState* cpu, u32 pc);
u8 rt_func_kind(u32 pc);
// Calls the entry for pc (or its ROM mirror) after storing value in the entry-value byte;
// 0 when there is none.
int rt_func_call(CpuState* cpu, u32 pc, u8 value);

const RamGuard* rt_ram_guard_find(u32 pc);
bool rt_ram_guard_reject(CpuState* cpu, u32 pc);
u64 rt_ram_guard_count(u32 site);

// The interpreter bridge's pending-cycle flush, when it installed one.
extern void (*g_rt_flush_callback)(CpuState* cpu);
// The bridge's cycle hook: generated code may hand it master cycles it ran (context is its
// own); nothing in the runtime calls it.
extern void (*g_rt_cycle_callback)(void* context, u64 master_cycles);
void rt_flush_hook(CpuState* cpu);

constexpr int kRtStackCapacity = 64;
extern const char* g_rt_stack_names[kRtStackCapacity];
extern volatile int g_rt_stack_depth;
// Name of the innermost recompiled function running, "(none)" when none is.
extern const char* g_rt_current_func;

void rt_stack_push(const char* name);
void rt_stack_pop();
void rt_stack_reset();
void rt_stack_print();

// Frames abandoned at a site, for the run report; code outside the runtime records them.
struct AbandonSite {
    u32 site;
    u64 hits;
    i32 first_frame;
    i32 last_frame;
    u8 last_hrv;
};
struct AbandonRecords {
    AbandonSite sites[256];
    u64 total_hits;
    i32 distinct_sites;
    u64 overflowed_hits;
};
extern AbandonRecords g_rt_abandons;

void rt_report_unresolved_abandons(ReportWriter* out);
void rt_report_stack_balance(ReportWriter* out);
void rt_report_dispatch_log(ReportWriter* out);
