/*
 * Finds the recompiled routine for a guest address and refuses it when the work RAM it was
 * compiled from has changed. A lookup searches the registered table, or the built-in one if none
 * is registered, picks the entry for the CPU's M and X flags and then checks the RAM guard; a null
 * result means that no recompiled body may run. Beside this it keeps the stack of running function
 * names, which also switches write logging on and off, and prints sections of the run report.
 */
#include "runtime/func_table.h"

#include "runtime/cpu_state.h"
#include "runtime/game_module.h"
#include "runtime/write_log.h"
#include "services/report_writer.h"

#include <cstdio>
#include <cstdlib>

namespace {

const FuncTableEntry* g_registered_funcs = nullptr;
u32 g_registered_func_count = 0;
const RamGuard* g_registered_guards = nullptr;
u32 g_registered_guard_count = 0;

struct RejectCounter {
    u32 site;
    u64 count;
};
RejectCounter g_reject_counters[32];
int g_reject_counter_count = 0;

int g_wlog_level = -1; // stack index of the call being write-logged

// Searches the half-open range [lo, hi) and needs the table sorted by ascending pc. A count of 0
// returns null without touching the table, so a null table is fine then.
template <typename T> const T* binary_search(const T* table, u32 count, u32 pc) {
    u32 lo = 0, hi = count;
    while (lo < hi) {
        const u32 mid = lo + (hi - lo) / 2;
        if (table[mid].pc == pc) return &table[mid];
        if (table[mid].pc < pc)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

bool is_power_of_two(u64 n) { return n && (n & (n - 1)) == 0; }

const char* wlog_function_prefix() {
    // Read on the first use and kept for the rest of the run.
    static const char* prefix = [] {
        const char* v = std::getenv("KORVATH_WLOG_FUNC_PREFIX");
        return (v && *v) ? v : "vram_payload_handler_M";
    }();
    return prefix;
}

// The entry that lookups by flags use: pc itself, else its ROM mirror.
RecompiledEntry entry_or_mirror(CpuState* cpu, u32 pc) {
    pc &= 0xFFFFFF;
    if (RecompiledEntry e = rt_func_entry(cpu, pc)) return e;
    // The mirror differs in bit 23 alone: $008000 pairs with $808000. It is also tried when pc has
    // a routine but none for the present flags.
    if (cpu_mirror_same(pc)) return rt_func_entry(cpu, pc ^ 0x800000);
    return nullptr;
}

} // namespace

void (*g_rt_flush_callback)(CpuState*) = nullptr;
void (*g_rt_cycle_callback)(void*, u64) = nullptr;
const char* g_rt_stack_names[kRtStackCapacity];
volatile int g_rt_stack_depth = 0;
const char* g_rt_current_func = "(none)";
AbandonRecords g_rt_abandons;

// The tables are used in place, so they must stay alive and unchanged while registered. A null
// table zeroes the counts and the guards too, so no part of the old set remains.
void rt_func_register_table(const FuncTableEntry* table, u32 count, const RamGuard* guards,
                            u32 guard_count) {
    g_registered_funcs = table;
    g_registered_func_count = table ? count : 0;
    g_registered_guards = table ? guards : nullptr;
    g_registered_guard_count = table && guards ? guard_count : 0;
}

const FuncTableEntry* rt_func_find(u32 pc) {
    if (g_registered_funcs) return binary_search(g_registered_funcs, g_registered_func_count, pc);
    return binary_search(g_game_funcs, g_game_func_count, pc);
}

RecompiledEntry rt_func_entry(CpuState* cpu, u32 pc) {
    const FuncTableEntry* entry = rt_func_find(pc);
    if (!entry) return nullptr;
    // M is bit 1 and X bit 0 of the index: M=1 with X=0 picks entry 2. The pc is compared as
    // given, so callers must pass it already cut to 24 bits.
    const RecompiledEntry e = entry->entries[((cpu->m & 1) << 1) | (cpu->x & 1)];
    if (!e || rt_ram_guard_reject(cpu, pc)) return nullptr;
    return e;
}

bool rt_func_exists(CpuState* cpu, u32 pc) { return entry_or_mirror(cpu, pc) != nullptr; }

u8 rt_func_kind(u32 pc) {
    pc &= 0xFFFFFF;
    if (const FuncTableEntry* e = rt_func_find(pc)) return e->kind;
    if (cpu_mirror_same(pc))
        if (const FuncTableEntry* e = rt_func_find(pc ^ 0x800000)) return e->kind;
    return 0;
}

int rt_func_call(CpuState* cpu, u32 pc, u8 value) {
    const RecompiledEntry e = entry_or_mirror(cpu, pc);
    if (!e) return 0;
    // Stored only once an entry is found; a failed call leaves the CPU untouched.
    cpu->entry_value = value;
    return e(cpu);
}

const RamGuard* rt_ram_guard_find(u32 pc) {
    pc &= 0xFFFFFF;
    // A registered table without guards searches nothing and does not fall back to the built-in
    // guards, which describe other code.
    if (g_registered_funcs) return binary_search(g_registered_guards, g_registered_guard_count, pc);
    return binary_search(g_game_guards, g_game_guard_count, pc);
}

// True means that the recompiled body must not run. The bytes are hashed again at every lookup,
// because the game can rewrite work RAM at any time.
bool rt_ram_guard_reject(CpuState* cpu, u32 pc) {
    pc &= 0xFFFFFF;
    const u8 bank = u8(pc >> 16);
    if (bank != 0x7E && bank != 0x7F) return false;
    if (const RamGuard* guard = rt_ram_guard_find(pc)) {
        u32 hash = 0x811C9DC5u;
        for (u32 i = 0; i < guard->length; ++i) {
            // The address wraps within its bank: after $7EFFFF comes $7E0000, not $7F0000. The XOR
            // must come before the multiply, as in FNV-1a, or no stored hash would match.
            hash ^= cpu_read8(cpu, bank, u16(pc + i));
            hash *= 16777619u;
        }
        if (hash == guard->hash) return false;
        const u64 n = rt_ram_guard_count(pc);
        // Reports the 1st, 2nd, 4th, 8th rejection and so on, so a routine refused on every call
        // does not flood the log.
        if (is_power_of_two(n)) {
            std::fprintf(
                stderr,
                "[ram-guard] $%06X live WRAM bytes no longer match the recompiled snapshot "
                "(expected FNV %08X, got %08X); running interpreter floor [x%llu]\n",
                pc, guard->hash, hash, (unsigned long long)n);
            std::fflush(stderr);
        }
        return true;
    }
    // A work-RAM routine without a guard is refused as well, since nothing shows that its bytes
    // are still those it was compiled from.
    const u64 n = rt_ram_guard_count(pc);
    if (is_power_of_two(n)) {
        std::fprintf(stderr,
                     "[ram-guard] $%06X has an AOT body but no guard record; refusing to bounce, "
                     "running interpreter floor [x%llu]\n",
                     pc, (unsigned long long)n);
        std::fflush(stderr);
    }
    return true;
}

// Counts a rejection and returns the new total, so a call is not a mere query. The table holds 32
// sites; when it is full, a further site adds to the first slot's count and gets that total back.
u64 rt_ram_guard_count(u32 site) {
    for (int i = 0; i < g_reject_counter_count; ++i)
        if (g_reject_counters[i].site == site) return ++g_reject_counters[i].count;
    if (g_reject_counter_count < 32) {
        g_reject_counters[g_reject_counter_count++] = {site, 1};
        return 1;
    }
    return ++g_reject_counters[0].count;
}

void rt_flush_hook(CpuState* cpu) {
    if (g_rt_flush_callback) g_rt_flush_callback(cpu);
}

void rt_stack_push(const char* name) {
    const int depth = g_rt_stack_depth;
    if (depth < kRtStackCapacity) {
        g_rt_stack_names[depth] = name;
        g_rt_stack_depth = depth + 1;
        // Only the outermost matching function starts the log; matching functions it calls run
        // inside the same section. An empty name pointer is never compared.
        if (g_wlog_level < 0 && wlog_active() && name) {
            const char* prefix = wlog_function_prefix();
            size_t n = 0;
            while (prefix[n] && name[n] == prefix[n])
                ++n;
            if (!prefix[n]) {
                g_wlog_level = depth;
                wlog_enter(name);
            }
        }
    } else if (std::getenv("KORVATH_STACK_CAP_ABORT")) {
        std::fprintf(stderr, "\n[tessel-stack-cap] next=%s depth=%d\n", name ? name : "(null)",
                     depth);
        rt_stack_print();
        std::fflush(stderr);
        std::abort();
    }
    // Set even when the stack is full, so the current name stays right although the depth no
    // longer grows.
    g_rt_current_func = name;
}

void rt_stack_pop() {
    const int depth = g_rt_stack_depth;
    if (depth > 0) {
        // A function logged at index 3 was pushed to depth 4, so the pop at depth 4 closes its
        // log. With no log the level is -1 and the sum 0, which a positive depth never equals.
        if (depth == g_wlog_level + 1) {
            wlog_exit();
            g_wlog_level = -1;
        }
        g_rt_stack_depth = depth - 1;
        // The caller's name is two below the old depth, as the top entry is the one being removed.
        g_rt_current_func = depth > 1 ? g_rt_stack_names[depth - 2] : "(none)";
    } else {
        g_rt_current_func = "(none)";
    }
}

void rt_stack_reset() { g_rt_stack_depth = 0; }

void rt_stack_print() {
    std::fprintf(stderr, "Tessel call stack (%d deep):\n", int(g_rt_stack_depth));
    // The depth is read again on every line: a crash handler may print while it changes.
    for (int line = 0; line < kRtStackCapacity; ++line) {
        const int depth = g_rt_stack_depth;
        if (line >= depth) break;
        const char* name = g_rt_stack_names[depth - 1 - line];
        std::fprintf(stderr, "  [%d] %s\n", line, name ? name : "(null)");
    }
}

// Writes one member of a JSON object with a trailing comma, so another member must follow it.
void rt_report_unresolved_abandons(ReportWriter* out) {
    const AbandonRecords& a = g_rt_abandons;
    report_printf(
        out,
        "  \"unresolved_abandons\": {\n    \"total_hits\": %llu,\n    \"distinct_sites\": %d,\n"
        "    \"overflowed_hits\": %llu,\n    \"sites\": [",
        (unsigned long long)a.total_hits, a.distinct_sites, (unsigned long long)a.overflowed_hits);
    // Code elsewhere sets the count, so it is held to 0-256, the size of the sites array, before
    // it is used as a bound.
    const int count = a.distinct_sites < 0 ? 0 : a.distinct_sites > 256 ? 256 : a.distinct_sites;
    for (int i = 0; i < count; ++i) {
        const AbandonSite& s = a.sites[i];
        report_printf(out,
                      "%s\n      {\"site\": \"0x%06X\", \"hits\": %llu, \"first_frame\": %d, "
                      "\"last_frame\": %d, \"last_hrv\": %u}",
                      i ? "," : "", s.site, (unsigned long long)s.hits, s.first_frame, s.last_frame,
                      unsigned(s.last_hrv));
    }
    report_printf(out, "\n    ]\n  },\n");
}

// Keeps the keys in the report with fixed contents; no balance is measured here.
void rt_report_stack_balance(ReportWriter* out) {
    report_printf(out, "  \"stack_balance\": [],\n");
    report_printf(out, "  \"stack_balance_disabled\": true,\n");
}

void rt_report_dispatch_log(ReportWriter* out) {
    report_printf(
        out, "  \"dispatch_log\": {\"disabled\":true,\"total\":0,\"shown\":0,\"events\":[]},\n");
}
