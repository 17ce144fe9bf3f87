/*
 * Steps 65816 code through a Cpu65816 core and joins it to native functions where those exist.
 * interp_enter saves the bridge state in g_b, picks a mode and lets interp_run loop until some
 * check returns 0 or more. The core's memory callbacks add up bus time, which after the step moves
 * the master clock, the bus and the APU debt in g_interp_counters.pending. The core holds the
 * registers during a step; they go to CpuState before native code runs and come back after it. A
 * run hands over by setting g_b.resume_pc or by arming an unwind for an outer entry.
 */
#include "runtime/interp_bridge.h"

#include "chips/apu.h"
#include "coprocessors/sdd1.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/func_table.h"
#include "runtime/host_link.h"
#include "runtime/interp_frame.h"
#include "services/coverage.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

// pending holds master cycles the APU has not been given yet. writes and volatile_changes together
// tell a scheduler run whether the code still makes progress.
InterpCounters g_interp_counters;
// Up to eight addresses are compared, on their low 23 bits. A volatile read by an instruction at
// one of them is left out of volatile_reads_outside_poll.
u32 g_interp_poll_sites[8];
i32 g_interp_poll_site_count = 0;
// Consulted before a step when the count is above zero; the first entry with a matching address
// and a handler decides.
const InterpNativePrimitive* g_interp_native_primitives = nullptr;
i32 g_interp_native_primitive_count = 0;
void (*g_interp_pre_instruction_hook)(u32, u8, u8) = nullptr;
void (*g_interp_pre_call_hook)(u32, u8, u8) = nullptr;
// Non-zero makes handle_call treat an armed unwind as a deadline unwind, which the nearest
// scheduler or yield-mode run takes whatever its depth. clear_unwind resets it.
u32 g_interp_deadline_unwind_request = 0;
// Must be sorted by the low 23 bits of the address, since always_interpreted searches it by
// halving.
const u32* g_interp_always_interpret = nullptr;
i32 g_interp_always_interpret_count = 0;

namespace {

// ---------------------------------------------------------------------------------------
// Switches, read once

struct PcRange {
    bool on;
    u32 lo, hi;
    // Both ends count: with 008000-0080FF, $0080FF is inside and $008100 is not. A range that was
    // not set contains nothing.
    bool contains(u32 pc) const { return on && pc >= lo && pc <= hi; }
};

// Takes two hexadecimal numbers joined by a dash. An unset variable, or text without both numbers,
// gives a range that is switched off.
PcRange read_range(const char* name) {
    const char* v = std::getenv(name);
    unsigned long lo = 0, hi = 0;
    if (v && std::sscanf(v, "%lx-%lx", &lo, &hi) == 2) return {true, u32(lo), u32(hi)};
    return {false, 0, 0};
}

// A snapshot of the environment, taken at the first call to sw(). Changing one of these variables
// later has no effect.
struct Switches {
    // Compared with InterpRun::step, which can be set back to 0 during a run, so it limits steps
    // since the last reset and not the length of the run.
    u32 step_cap;
    u64 flush_threshold;
    bool no_apu;
    bool bounce;
    bool trace;
    bool dtrace;
    // Prints a line once per this many steps; 0 or less is off.
    long long pctrace;
    PcRange ibrwatch;
    // A negative value stands for all frames.
    long long ibrwatch_frame;
    PcRange cyc_watch;
    bool xce_trace, c2watch, trap_badpb, yield_diag, apu_port_diag, regwrite_diag;
    bool step_diag; // any of the per-instruction traces and watches above
};

Switches read_switches() {
    Switches s{};
    long long cap = 2000000;
    if (const char* v = std::getenv("KORVATH_INTERP_STEP_CAP"); v && *v) {
        char* end = nullptr;
        const long long parsed = std::strtoll(v, &end, 10);
        if (end != v) cap = parsed;
    }
    // Clamped so that a tiny value does not end runs almost at once and a huge one still fits 32
    // bits: 10 becomes 1000, the default 2000000 stays. Text without a leading number keeps the
    // default.
    s.step_cap = cap < 1000 ? 1000u : cap > 0xFFFFFFFFll ? 0xFFFFFFFFu : u32(cap);
    // With 1024 the debt is paid once that many master cycles have gathered. A negative value
    // becomes 0, which lets a step pay its time right away.
    const long long threshold = rt_env_int("KORVATH_LLE_APU_FLUSH_THRESH", 1024);
    s.flush_threshold = threshold < 0 ? 0 : u64(threshold);
    s.no_apu = rt_env_set("KORVATH_INTERP_NOAPU");
    const char* bounce = std::getenv("KORVATH_LLE_BOUNCE");
    // On unless the value begins with 0, so an unset or empty variable leaves it on. When off,
    // scheduler and yield-mode runs interpret into their calls instead of using native functions.
    s.bounce = !(bounce && bounce[0] == '0');
    s.trace = rt_env_set("KORVATH_INTERP_TRACE");
    s.dtrace = rt_env_set("KORVATH_INTERP_DTRACE");
    s.pctrace = rt_env_int("KORVATH_INTERP_PCTRACE", 0);
    s.ibrwatch = read_range("KORVATH_IBRWATCH");
    s.ibrwatch_frame = rt_env_int("KORVATH_IBRWATCH_FRAME", -1);
    s.cyc_watch = read_range("KORVATH_CYC_WATCH");
    s.xce_trace = rt_env_set("KORVATH_XCE_TRACE");
    s.c2watch = rt_env_set("KORVATH_C2WATCH");
    s.trap_badpb = rt_env_set("KORVATH_TRAP_BADPB");
    s.yield_diag = rt_env_set("KORVATH_YIELD_DIAG");
    s.apu_port_diag = rt_env_set("KORVATH_APU_PORT_DIAG");
    s.regwrite_diag = rt_env_set("KORVATH_REGWRITE_DIAG");
    // interp_run tests this one flag per step, so a new per-step trace must be added here as well
    // or it stays silent.
    s.step_diag = s.trace || s.dtrace || s.pctrace > 0 || s.cyc_watch.on || s.xce_trace ||
                  s.c2watch || s.trap_badpb;
    return s;
}

// Inlined: after the first call, a guard test on the hot paths.
[[gnu::always_inline]] inline const Switches& sw() {
    static const Switches s = read_switches();
    return s;
}

// ---------------------------------------------------------------------------------------
// Bridge state (process-wide)

struct Bridge {
    // Master cycles of the bus accesses made so far in the current step, with their number below.
    // Both return to zero before the next step.
    u64 access_sum;
    u32 access_count;
    // Set around a core step and clear between steps, so a read made between steps adds no time.
    u32 accounting_on;
    bool last_reg_valid;
    // The I/O register touched last in this step and its offset in master cycles from the step's
    // start. The next offset belongs to the address that follows it.
    u16 last_reg;
    u32 last_reg_offset, last_reg_next_offset;
    // One entry per slot, holding the value last seen at a volatile address; see cache_note for
    // the slot.
    InterpCacheEntry cache[64];
    // Where the scheduler should continue; 0 means no address is held.
    u32 resume_pc;
    u32 wai_stop;
    // Master time at which a scheduler run stops; 0 switches the test off.
    u64 deadline;
    // Nesting of interp_enter calls. An unwind names its owner by this number.
    i32 depth;
    // How many of the nested entries are scheduler or yield-mode runs.
    i32 sched_count;
    i32 desc_pc; // descriptor of the innermost yield-mode entry (0 = none)
    u16 desc_flag;
    u8 desc_value;
    u16 exit_level;
    bool inside_bridge, yield_call;
    // owner_depth is the value of depth at which handle_call takes an armed unwind and continues
    // at unwind_pc.
    u32 unwind_armed, unwind_pc, owner_depth;
    u32 current_pc;
    // False while native code called from a run executes, although that run is still on the host's
    // stack.
    bool running;
    bool at_poll_site;
    u64 upkeep_count;
    const CpuPage* pages; // cpu_pages() as of the running run's start; null outside a run
    Cartridge* cart;      // the machine's cartridge, with pages
};
Bridge g_b;

// Post-mortem dumps (the write-log halt among them) print the recent instructions.
const bool g_recent_hook_installed = (coverage_set_recent_hook(interp_dump_recent), true);

// One change of a resume or unwind address, kept for the dumps. depth and sched hold the low 8
// bits of the bridge's counters.
struct ResumeEntry {
    u32 from, to, frame;
    u16 s;
    u8 reason, action, depth, sched;
};
ResumeEntry g_resume_ring[1024];
// Counts all additions and is masked to get the index, so addition 1024 overwrites slot 0. The
// ring size must stay a power of two. The dumps work out both the newest entry and the fill level
// from this count.
u64 g_resume_count = 0;

// A repeated transfer raises count and last_frame of an existing entry, so a tight loop does not
// flood the ring.
struct EdgeEntry {
    u32 from, to, first_frame, last_frame, count;
    u16 s;
    u8 kind, opcode;
};
EdgeEntry g_edges[16384];
u64 g_edge_count = 0;

struct RecentEntry {
    u32 pc, frame;
    u16 s;
    u8 opcode;
};
// Holds the latest steps of all runs, nested ones included, and is filled even with the traces
// off, so a dump after a failure has something to show.
RecentEntry g_recent[8192];
u64 g_recent_count = 0;

// g_rt_current_func is set to point at these names, so a slot is filled once and not reused for
// another address. A name takes 14 characters and its terminator, which fits the 20 bytes.
char g_region_names[4096][20];
u8 g_region_used[4096];
u32 g_region_keys[4096];

enum EdgeKind : u8 {
    kEdgeBranch = 1,
    kEdgeJump = 2,
    kEdgeCall = 3,
    kEdgeReturn = 4,
    kEdgeVector = 5,
    kEdgeExternal = 6,
    kEdgeAotCall = 7,
    kEdgeEntry = 8,
};

enum ResumeAction : u8 { kActionSet = 0, kActionArm = 1, kActionConsume = 2, kActionRestore = 3 };

// The reason value is the position in the table, so a new reason needs its name at the matching
// place and a higher bound in the return.
const char* reason_name(u8 r) {
    static const char* const names[] = {
        "irq_pending",     "deadline",    "d9_irq",          "d9_deadline",
        "quiescent",       "stable_poll", "joypad_wait",     "nested_handoff",
        "yield_flag",      "wai",         "deadline_unwind", "yield_unwind",
        "yield_primitive", "step_cap",    "external",        "rollback"};
    return r < 16 ? names[r] : "?";
}

const char* action_name(u8 a) {
    static const char* const names[] = {"set", "unwind_arm", "unwind_consume", "restore"};
    return a < 4 ? names[a] : "?";
}

// Position 0 is a filler, because the edge kinds start at 1.
const char* edge_kind_name(u8 k) {
    static const char* const names[] = {"?",      "branch",   "jump",     "call", "return",
                                        "vector", "external", "aot_call", "entry"};
    return k <= 8 ? names[k] : "?";
}

// Ignores bit 23, so a routine and its mirror compare equal: $008000 and $808000 match, $008000
// and $408000 do not.
bool same23(u32 a, u32 b) { return ((a ^ b) & 0x7FFFFF) == 0; }

// Null without a machine or without a cartridge; callers test for it.
Cartridge* current_cart() { return g_machine ? g_machine->cart : nullptr; }

// Bit 22 is clear in banks $00-$3F and $80-$BF, where the low addresses lead to work RAM and I/O
// registers.
bool system_bank(u32 a) { return (a & 0x400000) == 0; }

// $802100 is in the range; $7E2100 is not, since it lies in work RAM.
bool in_io_range(u32 a) {
    const u16 addr = u16(a);
    return system_bank(a) && addr >= 0x2000 && addr < 0x6000;
}

// Includes the mirrors of the four ports, so $2144 and $217C count as well.
bool apu_port(u32 a) {
    const u16 addr = u16(a);
    return system_bank(a) && addr >= 0x2140 && addr <= 0x217F;
}

// A frame on an SA-1 cartridge outside frame mode keeps its APU time apart.
bool sa1_frame_holds_apu() {
    const Cartridge* cart = current_cart();
    // While this holds, neither interp_run nor interp_add_pending puts cycles into the pending APU
    // debt.
    return rt_in_frame() && !rt_frame_mode() && cart && cart->chip_type == CHIP_SA1 && cart->sa1;
}

// A code byte as it stands, without bus side effects (open bus elsewhere).
u8 peek8(CpuState* cpu, u32 a) {
    // The lookups go straight to the memory behind an address, so a peek adds no bus time and does
    // not disturb an I/O register.
    a &= 0xFFFFFF;
    const u8 bank = u8(a >> 16);
    const u16 addr = u16(a);
    if (const i32 off = cpu_wram_offset(bank, addr); off >= 0) return g_ram[off];
    if (const i32 off = cpu_sram_offset(bank, addr); off >= 0) return g_sram[off];
    if (Cartridge* cart = current_cart())
        if (const u8* p = cart_map(cart, bank, addr)) return *p;
    return cpu->open_bus;
}

// ---------------------------------------------------------------------------------------
// Accounting and the last-read cache

// An access to a page with a base, which is never I/O.  kInStep: an instruction is running,
// so accounting is on and the run's page table is set.
template <bool kInStep> void account_page(const CpuPage& page) {
    // A plain memory access replaces the last register as the latest access, so
    // interp_access_offset gives its fallback from here on.
    g_b.last_reg_valid = false;
    if (!kInStep && !g_b.accounting_on) return;
    ++g_b.access_count;
    // The page carries two costs, and the comparison picks the second when g_memsel is non-zero.
    g_b.access_sum += page.cycles[g_memsel != 0];
}

// Charges a routed access and, for an I/O register, notes when in the step it happens. The offset
// is the time before the access plus 2: after 24 cycles of earlier accesses it is 26, and if this
// access takes 6 cycles the following address gets 32.
void account(u32 a) {
    if (!g_b.accounting_on) {
        g_b.last_reg_valid = false;
        return;
    }
    const u64 before = g_b.access_sum;
    ++g_b.access_count;
    g_b.access_sum += cpu_access_cycles(a);
    if (in_io_range(a)) {
        g_b.last_reg_valid = true;
        g_b.last_reg = u16(a);
        g_b.last_reg_offset = u32(before + 2);
        g_b.last_reg_next_offset = u32(g_b.access_sum + 2);
    } else {
        g_b.last_reg_valid = false;
    }
}

// Finds out whether a volatile address gave a new value. $002140 goes to slot 33: $21 xor $00 xor
// $40 is $61, and its low six bits are $21. An empty slot, or one holding another address, counts
// as a change as well.
void cache_note(u32 a, u8 value) {
    InterpCacheEntry& e = g_b.cache[((a >> 8) ^ (a >> 16) ^ a) & 63];
    if (!e.valid || e.address != a || e.value != value) {
        ++g_interp_counters.volatile_changes;
        e.address = a;
        e.value = value;
        e.valid = 1;
    }
}

void count_volatile_read() {
    ++g_interp_counters.volatile_reads;
    if (!g_b.at_poll_site) ++g_interp_counters.volatile_reads_outside_poll;
}

bool reads_rom(u8 bank, u16 addr) {
    Cartridge* cart = current_cart();
    if (!cart) return false;
    // On an S-DD1 cartridge, banks $C0 and up go through the chip and do not count as plain ROM.
    if (cart->chip_type == CHIP_SDD1 && bank >= 0xC0) return false;
    return cart_map(cart, bank, addr) != nullptr;
}

// Everything but a direct page: I/O, chip windows, save RAM and open bus.
[[gnu::noinline]] u8 read_routed(CpuState* cpu, u32 a) {
    // Charged before the read, so that code behind cpu_read8 can already ask interp_access_offset
    // where in the step this access lies.
    account(a);
    const u8 bank = u8(a >> 16);
    const u16 addr = u16(a);
    // Work RAM stays out of non_rom_reads, both in its own banks and in the mirror below $2000.
    if (bank != 0x7E && bank != 0x7F) {
        if (!system_bank(a) || addr >= 0x8000) {
            if (!reads_rom(bank, addr)) ++g_interp_counters.non_rom_reads;
        } else if (addr >= 0x2000) {
            ++g_interp_counters.non_rom_reads;
        }
    }
    const bool vol = interp_is_volatile_addr(a);
    if (vol) count_volatile_read();
    // The APU must receive its pending time before the port is read, or the value would be as old
    // as the last flush.
    if (apu_port(a)) interp_flush_apu(cpu);
    const u8 v = cpu_read8(cpu, bank, addr);
    if (vol) cache_note(a, v);
    return v;
}

// Work RAM and plainly mapped ROM are never I/O, non-ROM reads or APU ports, and only the
// low work-RAM mirror is volatile.  kInStep as for account_page: the core's reads and its
// opcode fetch.
template <bool kInStep> [[gnu::always_inline]] inline u8 read_paged(CpuState* cpu, u32 a) {
    a &= 0xFFFFFF;
    const CpuPage* pages = g_b.pages;
    Cartridge* cart = g_b.cart;
    // Outside a run g_b.pages is null, so table and cartridge are looked up for this one access.
    if (!kInStep && !pages) {
        pages = cpu_pages();
        cart = current_cart();
    }
    // A page covers 4 KB, so $7E1234 uses entry $7E1. A page without a base needs the routed path.
    const CpuPage& page = pages[a >> 12];
    if (!page.base) return read_routed(cpu, a);
    account_page<kInStep>(page);
    if (page.volatile_) count_volatile_read();
    const u8 v = cpu_read_page(cpu, cart, page, a);
    if (page.volatile_) cache_note(a, v);
    return v;
}

// A work-RAM write through the run's page table; false when the address is not work RAM
// (or no run is on).
template <bool kInStep> [[gnu::always_inline]] inline bool write_wram(CpuState* cpu, u32 a, u8 v) {
    // The index below relies on the callers having cut the address to 24 bits, as core_write8 and
    // interp_write8 do.
    const CpuPage* pages = g_b.pages;
    if (!kInStep && !pages) return false;
    const CpuPage& page = pages[a >> 12];
    if (!page.wram) return false;
    account_page<kInStep>(page);
    ++g_interp_counters.writes;
    cpu_write_wram_page(cpu, g_b.cart, page, a, v);
    return true;
}

void locked_apu_sync() {
    // Without a machine or an APU there is nothing to sync, and the lock is not taken.
    if (!g_machine || !g_machine->apu) return;
    MachineLockGuard lock;
    rt_apu_sync();
}

// Every write but work RAM's, which never takes the register-write trace.
[[gnu::noinline]] void write_routed(CpuState* cpu, u32 a, u8 value) {
    const u16 addr = u16(a);
    const bool regdiag = sw().regwrite_diag && system_bank(a) && addr >= 0x2100 && addr <= 0x43FF;
    if (regdiag) std::fprintf(stderr, "[regwrite] -> $%04X = %02X\n", addr, value);
    account(a);
    ++g_interp_counters.writes;
    if (!apu_port(a)) {
        cpu_write8(cpu, u8(a >> 16), addr, value);
    } else {
        if (sw().apu_port_diag) {
            static int printed = 0;
            if (printed < 131072) {
                ++printed;
                std::fprintf(stderr, "[apu_port] write $%04X=%02X master=%llu\n", addr, value,
                             (unsigned long long)cpu->master_cycles);
            }
        }
        // The order matters: pending time is settled against the old port value, then the port
        // changes, then the APU is synced under the lock.
        interp_flush_apu(cpu);
        cpu_write8(cpu, u8(a >> 16), addr, value);
        locked_apu_sync();
    }
    if (regdiag) std::fprintf(stderr, "[regwrite]    $%04X done\n", addr);
}

// ---------------------------------------------------------------------------------------
// Rings

void resume_ring_add(u32 from, u32 to, u8 reason, u8 action, u16 s) {
    ResumeEntry& e = g_resume_ring[g_resume_count++ & 1023];
    e = {from & 0xFFFFFF, to & 0xFFFFFF, g_frame_counter, s,
         reason,          action,        u8(g_b.depth),   u8(g_b.sched_count)};
}

void record_edge(u32 from, u32 to, u8 kind, u8 opcode, u16 s) {
    // Looks back over at most eight entries, newest first, and merges a repeat into the one it
    // finds. A loop that alternates between a few transfers therefore settles into a fixed set of
    // entries. The opcode is not part of the comparison.
    const u64 n = std::min<u64>(g_edge_count, 8);
    for (u64 k = 1; k <= n; ++k) {
        EdgeEntry& e = g_edges[(g_edge_count - k) & 16383];
        if (e.from == from && e.to == to && e.kind == kind) {
            ++e.count;
            e.last_frame = g_frame_counter;
            return;
        }
    }
    g_edges[g_edge_count++ & 16383] = {from, to,   g_frame_counter, g_frame_counter, 1,
                                       s,    kind, opcode};
}

// unwind_pc keeps its value, which the message at the end of interp_enter still prints.
void clear_unwind() {
    g_b.unwind_armed = 0;
    g_b.owner_depth = 0;
    g_interp_deadline_unwind_request = 0;
}

// The address times a fixed odd factor gives the first slot, and the search moves on until it
// meets the address or an empty slot. Slots are not emptied again, so an empty one proves the
// address is new. Once 4096 different addresses are stored, further ones share a single text.
const char* region_name(u32 pc24) {
    pc24 &= 0xFFFFFF;
    const u32 base = pc24 * u32(-1615);
    for (u32 k = 0; k < 4096; ++k) {
        const u32 slot = (k + base) & 4095;
        if (!g_region_used[slot]) {
            g_region_used[slot] = 1;
            g_region_keys[slot] = pc24;
            std::snprintf(g_region_names[slot], sizeof g_region_names[slot], "interp@$%06X", pc24);
            return g_region_names[slot];
        }
        if (g_region_keys[slot] == pc24) return g_region_names[slot];
    }
    return "interp@(table full)";
}

// ---------------------------------------------------------------------------------------
// Instruction lengths (8-bit immediates) and edge kinds

constexpr u8 kLength[256] = {
    // 0 1  2  3  4  5  6  7  8  9  A  B  C  D  E  F
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // 0x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // 1x
    3, 2, 4, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // 2x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // 3x
    1, 2, 2, 2, 3, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // 4x
    2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 4, 3, 3, 4, // 5x
    1, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // 6x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // 7x
    2, 2, 3, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // 8x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // 9x
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // Ax
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // Bx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // Cx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // Dx
    2, 2, 2, 2, 2, 2, 2, 2, 1, 2, 1, 1, 3, 3, 3, 4, // Ex
    2, 2, 2, 2, 3, 2, 2, 2, 1, 3, 1, 1, 3, 3, 3, 4, // Fx
};

// P = N V M X D I Z C from the core's flag bytes (each 0 or 1), which lie in memory as
// C Z V N I D X M: one multiply carries each byte's bit to its place in the top byte.  The
// partial products never meet, so nothing carries into it.
static_assert(offsetof(Cpu65816, flag_m) == offsetof(Cpu65816, flag_c) + 7);
// The flags are loaded as one 64-bit word, and the shifts below count on flag_c being its lowest
// byte.
static_assert(std::endian::native == std::endian::little);
// flag_c starts at bit 0 and must reach bit 56, the lowest bit of the top byte, so its factor is 1
// << 56. flag_n starts at bit 24 and needs 39 more to reach bit 63. With just C and N set the
// result is $81.
u8 packed_p(const Cpu65816& c) {
    u64 flags;
    std::memcpy(&flags, &c.flag_c, sizeof flags);
    constexpr u64 kGather = 1ull << 56 | 1ull << 49 | 1ull << 46 | 1ull << 39 | 1ull << 26 |
                            1ull << 19 | 1ull << 12 | 1ull << 5;
    return u8((flags * kGather) >> 56);
}

// The lengths again for each M, X pair (index X | M << 1), so a step looks its length up
// once: the accumulator immediates grow by one with M clear, the index ones with X clear.
struct LengthTable {
    u8 n[4][256];
};
constexpr LengthTable kLengthByWidth = [] {
    LengthTable t{};
    for (int mx = 0; mx < 4; ++mx)
        for (int op = 0; op < 256; ++op) {
            int n = kLength[op];
            // Low five bits of $09 mark the accumulator immediates. LDA # ($A9) takes 2 bytes with
            // M set and 3 with M clear.
            if ((op & 0x1F) == 0x09 && !(mx & 2)) ++n;
            // The immediates of LDY, LDX, CPY and CPX: $A2 takes 2 bytes with X set and 3 with X
            // clear.
            if ((op == 0xA0 || op == 0xA2 || op == 0xC0 || op == 0xE0) && !(mx & 1)) ++n;
            t.n[mx][op] = u8(n);
        }
    return t;
}();

u8 width_bits(const Cpu65816& c) { return u8(c.flag_x | c.flag_m << 1); } // X | M << 1

u32 instruction_length(u8 op, u8 width) { return kLengthByWidth.n[width & 3][op]; }

// What the loop does after an instruction besides going on: one table load per step.
enum FlowClass : u8 { kFlowCall = 1, kFlowReturn = 2, kFlowIndirectJump = 4 };
constexpr std::array<u8, 256> kFlow = [] {
    std::array<u8, 256> t{};
    // JSR, JSL and JSR (abs,X) are calls, RTS and RTL returns, and the last group jumps through a
    // pointer. RTI is left out because interp_run tests for it by opcode in handler runs.
    t[0x20] = t[0x22] = t[0xFC] = kFlowCall;
    t[0x60] = t[0x6B] = kFlowReturn;
    t[0x6C] = t[0x7C] = t[0xDC] = kFlowIndirectJump;
    return t;
}();

// Classifies the instruction that ran before PC moved somewhere unexpected. kEdgeExternal is left
// for a move that the instruction itself does not explain, such as an interrupt.
u8 edge_kind(u8 op) {
    switch (op) {
    case 0x00:
    case 0x02: return kEdgeVector;
    case 0x10:
    case 0x30:
    case 0x50:
    case 0x70:
    case 0x80:
    case 0x82:
    case 0x90:
    case 0xB0:
    case 0xD0:
    case 0xF0: return kEdgeBranch;
    case 0x20:
    case 0x22:
    case 0xFC: return kEdgeCall;
    case 0x40:
    case 0x60:
    case 0x6B: return kEdgeReturn;
    case 0x4C:
    case 0x5C:
    case 0x6C:
    case 0x7C:
    case 0xDC: return kEdgeJump;
    default: return kEdgeExternal;
    }
}

// ---------------------------------------------------------------------------------------
// Calls that are always interpreted

// Targets are compared on the low 23 bits, so a mirror in the other half matches.
int interp_target_compare(u32 a, u32 b) {
    a &= 0x7FFFFF;
    b &= 0x7FFFFF;
    return a < b ? -1 : a > b ? 1 : 0;
}

int target_compare(const void* a, const void* b) {
    return interp_target_compare(*static_cast<const u32*>(a), *static_cast<const u32*>(b));
}

struct InterpretTargets {
    bool single_set;
    u32 single;
    u32* list;
    size_t count;
};

bool read_target_file(InterpretTargets& t) {
    const char* path = std::getenv("KORVATH_LLE_INTERP_TARGET_FILE");
    // An unset or empty path and a file that does not open give false and leave the list as it
    // was.
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "r");
    if (!f) return false;
    size_t capacity = 0;
    char line[64];
    while (std::fgets(line, sizeof line, f)) {
        char* end = nullptr;
        const unsigned long v = std::strtoul(line, &end, 16);
        // A line that does not begin with a hexadecimal number adds nothing, so blank lines do no
        // harm.
        if (end == line) continue;
        if (t.count == capacity) {
            // The capacity goes 256, 512, 1024 and so on, which keeps the number of reallocations
            // low for long lists.
            const size_t grown = capacity ? capacity * 2 : 256;
            u32* list = static_cast<u32*>(std::realloc(t.list, grown * sizeof(u32)));
            if (!list) break; // keep what was read
            t.list = list;
            capacity = grown;
        }
        t.list[t.count++] = u32(v) & 0xFFFFFF;
    }
    std::fclose(f);
    return true;
}

const InterpretTargets& interpret_targets() {
    // Built at the first call and kept for the life of the process, so the list is not freed.
    static const InterpretTargets t = [] {
        InterpretTargets r{};
        if (const char* v = std::getenv("KORVATH_LLE_INTERP_TARGET"); v && *v) {
            char* end = nullptr;
            const unsigned long pc = std::strtoul(v, &end, 16);
            if (end != v) {
                r.single_set = true;
                r.single = u32(pc) & 0xFFFFFF;
            }
        }
        read_target_file(r);
        // The file may name addresses in any order, while in_sorted needs them ordered by their
        // low 23 bits.
        if (r.count) std::qsort(r.list, r.count, sizeof(u32), target_compare);
        return r;
    }();
    return t;
}

// Narrows the half-open range from lo to hi until the address is found or the range is empty; a
// count of 0 gives false without reading the list. The list must be sorted by
// interp_target_compare.
bool in_sorted(const u32* list, size_t count, u32 pc) {
    size_t lo = 0, hi = count;
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        const int c = interp_target_compare(list[mid], pc);
        if (c == 0) return true;
        if (c < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    return false;
}

// One match is enough, in the single address from the environment, the program's own table or the
// list from the file.
bool always_interpreted(u32 target) {
    const InterpretTargets& t = interpret_targets();
    if (t.single_set && same23(t.single, target)) return true;
    if (g_interp_always_interpret_count > 0 &&
        in_sorted(g_interp_always_interpret, size_t(g_interp_always_interpret_count), target))
        return true;
    return t.count && in_sorted(t.list, t.count, target);
}

// ---------------------------------------------------------------------------------------
// Registers and coverage

void copy_regs_in(const CpuState* cpu, Cpu65816* c) {
    // P is not read: the separate flag bytes are the source, and interp_copy_regs_out packs P from
    // them. PC is not copied either, so start_run and handle_call set it themselves.
    c->A = cpu->A;
    c->X = cpu->X;
    c->Y = cpu->Y;
    c->S = cpu->S;
    c->D = cpu->D;
    c->DB = cpu->DB;
    c->PB = cpu->PB;
    c->flag_c = cpu->c;
    c->flag_z = cpu->z;
    c->flag_v = cpu->v;
    c->flag_n = cpu->n;
    c->flag_i = cpu->i;
    c->flag_d = cpu->d;
    c->flag_x = cpu->x;
    c->flag_m = cpu->m;
    c->flag_e = cpu->e;
}

// X in bit 0, M in bit 1, E in bit 2: emulation mode with 8-bit registers gives 7, native mode
// with 16-bit registers gives 0.
u8 entry_bits(const Cpu65816& c) { return u8(width_bits(c) | c.flag_e << 2); }

void note_coverage_site(u32 site, u32 target, const Cpu65816& c, u8 kind) {
    const u8 bits = entry_bits(c);
    const i32 index = coverage_note_site(site, target, bits, kind, 1);
    // A negative index or a missing table means the site is not being tracked, and nothing is
    // counted.
    if (index < 0 || !g_coverage_sites) return;
    CoverageSite& s = g_coverage_sites[index];
    ++s.observed_hits;
    s.sequence = coverage_next_sequence();
    s.last_frame = g_frame_counter;
    coverage_note_ram_routine(target, site, bits);
    // Bit 3 marks a site that has gone to the journal, so repeated hits do not write it again.
    if (!(s.flags & 8)) {
        s.flags |= 8;
        coverage_journal_site(&s);
    }
}

// ---------------------------------------------------------------------------------------
// Core callbacks

u8 core_read8(void* context, u32 a) { return read_paged<true>(static_cast<CpuState*>(context), a); }
// Work RAM is tried first through the page table. What that refuses takes the routed path, with
// its register trace and APU handling.
void core_write8(void* context, u32 a, u8 v) {
    CpuState* cpu = static_cast<CpuState*>(context);
    a &= 0xFFFFFF;
    if (!write_wram<true>(cpu, a, v)) write_routed(cpu, a, v);
}
bool core_read16(void* context, u32 a, u32 b, u16* v) {
    return interp_read16(static_cast<CpuState*>(context), a, b, v);
}
bool core_write16(void* context, u32 a, u32 b, u16 v, bool rmw) {
    return interp_write16(static_cast<CpuState*>(context), a, b, v, rmw);
}

// ---------------------------------------------------------------------------------------
// Diagnostics of a run

void print_prior(const InterpRun* r, u32 limit) {
    // The ring keeps 256 steps and may hold fewer, so n is the smallest of the three limits.
    // Counting k down prints the oldest step first.
    const u32 n = std::min({r->trace_count, limit, 256u});
    for (u32 k = n; k > 0; --k) {
        const InterpPathEntry& e = r->trace_ring[(r->trace_count - k) & 255];
        std::fprintf(stderr, " $%06X/%02X", e.pc, e.opcode);
    }
    std::fputc('\n', stderr);
}

void dump_spin(const InterpRun* r) {
    std::fprintf(stderr, "[interp_trace] BAIL entry=$%06X total_steps=%ld\n", r->entry_pc,
                 long(r->total_steps));
    std::fprintf(stderr, "[interp_trace] entry path:\n");
    // head keeps the first eight steps and the ring the latest ones, so the output shows both how
    // the run came in and where it circles.
    const u64 head = std::min<u64>(r->total_steps, 8);
    for (u64 k = 0; k < head; ++k)
        std::fprintf(stderr, "    [%d] $%06X op=$%02X\n", int(k), r->head[k].pc, r->head[k].opcode);
    const u64 last = std::min<u64>({r->total_steps, 48, r->trace_count});
    std::fprintf(stderr, "[interp_trace] last %ld steps (the spin):\n", long(last));
    for (u64 k = last; k > 0; --k) {
        const InterpPathEntry& e = r->trace_ring[(r->trace_count - k) & 255];
        std::fprintf(stderr, "    $%06X op=$%02X\n", e.pc, e.opcode);
    }
    interp_dump_edges(64, stderr);
    interp_dump_resume(32, stderr);
}

void opcode_diagnostics(InterpRun* r, u8 op, const Switches& s) {
    const Cpu65816& c = r->core;
    const u32 pc24 = r->pc24;
    if (op == 0x02 && s.trace) {
        static int printed = 0;
        if (printed < 8) {
            ++printed;
            std::fprintf(stderr,
                         "[interp_cop] pc=$%06X m=%u x=%u db=$%02X sp=$%04X a=$%04X prior:", pc24,
                         c.flag_m, c.flag_x, c.DB, c.S, c.A);
            print_prior(r, 16);
        }
    }
    // $FB is XCE, which exchanges carry and E. The step has not run yet, so flag_c is the E to
    // come.
    if (op == 0xFB && s.xce_trace)
        std::fprintf(stderr, "[xce] f=%d pc=$%06X e=%d->%d sp=$%04X\n", int(g_frame_counter), pc24,
                     c.flag_e, c.flag_c, c.S);
    if (s.c2watch && pc24 >= 0xC2FC40 && pc24 <= 0xC2FF00) {
        static int printed = 0;
        if (printed < 3000) {
            ++printed;
            Cartridge* cart = current_cart();
            Sdd1* sdd1 = cart && cart->chip_type == CHIP_SDD1 ? cart->sdd1 : nullptr;
            u8 regs[4];
            for (int k = 0; k < 4; ++k)
                regs[k] = sdd1 ? sdd1_read_register(sdd1, u16(0x4804 + k)) : 0xFF;
            std::fprintf(stderr,
                         "[c2w] f=%d pc=$%06X m=%u x=%u e=%u db=$%02X sp=$%04X a=$%04X b=%02X %02X "
                         "%02X %02X r4804=%02X r4805=%02X r4806=%02X r4807=%02X\n",
                         int(g_frame_counter), pc24, c.flag_m, c.flag_x, c.flag_e, c.DB, c.S, c.A,
                         op, peek8(r->cpu, pc24 + 1), peek8(r->cpu, pc24 + 2),
                         peek8(r->cpu, pc24 + 3), regs[0], regs[1], regs[2], regs[3]);
        }
    }
    if (s.trap_badpb) {
        const u8 pb = c.PB;
        // Ends the process once the program bank is in $40-$7D or at $C0 and above. The work RAM
        // banks $7E and $7F pass.
        if ((pb >= 0x40 && pb <= 0x7D) || pb >= 0xC0) {
            std::fprintf(stderr,
                         "[trap-badpb] interp entered PB=$%02X at pc=$%06X op=$%02X frame=%d "
                         "sp=$%04X \xE2\x80\x94 corrupted control transfer\n",
                         pb, pc24, op, int(g_frame_counter), c.S);
            dump_spin(r);
            interp_dump_recent(512, stderr);
            std::fflush(stderr);
            std::exit(43);
        }
    }
}

void report_cap(InterpRun* r, u32 pc, u8 op) {
    // Counts across all runs, so a program that keeps hitting the cap prints this report at most
    // 32 times.
    static int bails = 0;
    if (bails >= 32) return;
    ++bails;
    const Cpu65816& c = r->core;
    const u8 flag = r->yield_pc != 0 ? peek8(r->cpu, r->yield_flag) : 0;
    std::fprintf(stderr,
                 "[interp_cap] entry=$%06X last=$%06X op=$%02X m=%u x=%u db=$%02X sp=$%04X "
                 "a=$%04X flag=$%02X\n",
                 r->entry_pc, pc, op, c.flag_m, c.flag_x, c.DB, c.S, c.A, flag);
    std::fprintf(stderr, "[interp_cap] head:");
    for (u64 k = 0; k < std::min<u64>(r->total_steps, 8); ++k)
        std::fprintf(stderr, " $%06X/%02X", r->head[k].pc, r->head[k].opcode);
    std::fputc('\n', stderr);
    std::fprintf(stderr, "[interp_cap] edges:");
    for (u64 k = std::min<u64>(g_edge_count, 8); k > 0; --k) {
        const EdgeEntry& e = g_edges[(g_edge_count - k) & 16383];
        std::fprintf(stderr, " $%06X>$%06X(%s x%u)", e.from, e.to, edge_kind_name(e.kind), e.count);
    }
    std::fputc('\n', stderr);
}

// ---------------------------------------------------------------------------------------
// Calls out of interpreted code

constexpr i32 kGoOn = -1;

// Called after the core has executed the call: the return address is on the stack and PC is the
// target. Going on at that point interprets the callee. If a native function is used instead, its
// status and any armed unwind decide between continuing behind the call, continuing at the
// unwind's address and ending the run. A result of 0 or more ends the run.
i32 handle_call(InterpRun* r, u32 site, u8 op) {
    CpuState* cpu = r->cpu;
    Cpu65816& c = r->core;
    const u32 target = u32(c.PB) << 16 | c.PC;
    // The lookup and the native function work on CpuState, which must show the registers as they
    // are after the call instruction.
    interp_copy_regs_out(&c, cpu);

    const bool forced =
        ((r->scheduler || r->yield_mode) && !sw().bounce) || always_interpreted(target);
    const bool has_function = rt_func_exists(cpu, target);
    if (forced || !has_function) {
        // A target without a function is noted for coverage. A call that is interpreted by force
        // although a function exists is not.
        if (!has_function && g_coverage_capture_on) note_coverage_site(site, target, c, 3);
        if (r->trace)
            std::fprintf(stderr,
                         "[ibr] call op=$%02X pc=$%06X -> $%06X (interp into target) sp=$%04X\n",
                         op, site, target, c.S);
        return kGoOn;
    }

    // A debt that has reached the threshold is paid first, so the native code does not start with
    // an APU far behind the CPU.
    if (g_interp_counters.pending >= interp_apu_flush_threshold()) interp_flush_apu(cpu);
    const bool was_running = g_b.running;
    // interp_bridge_running() must answer false while native code runs; the old value comes back
    // after the call.
    g_b.running = false;
    if (g_interp_pre_call_hook) g_interp_pre_call_hook(target, c.flag_m, c.flag_x);
    const u16 sp_pre = c.S;
    record_edge(site, target, kEdgeAotCall, op, c.S);
    g_b.current_pc = 0;
    // Bit 0 marks a long call (opcode $22), and bit 1 is set for the calls made here. JSR
    // therefore passes 2 and JSL passes 3, while stop_list passes 0.
    const int status = rt_func_call(cpu, target, u8(2 | (op == 0x22 ? 1 : 0)));
    // Native code adds its time to pending through interp_add_pending. The refresh is accounted
    // before the hook gets to settle that debt.
    if (g_interp_counters.pending > 0) {
        rt_dram_refresh_account();
        rt_flush_hook(cpu);
    }
    g_b.running = was_running;
    // The function changed the registers in CpuState, so the core's copies are stale until here.
    copy_regs_in(cpu, &c);
    if (r->trace)
        std::fprintf(
            stderr, "[ibr] call op=$%02X pc=$%06X -> $%06X sp_pre=$%04X aot_ret=%d sp_post=$%04X\n",
            op, site, target, sp_pre, status, c.S);

    // A signed 16-bit distance survives a wrap of S. With an exit level of $1FF0 and S at $1FF2 it
    // is 2, so the frame this run was entered with is gone; 0 or less means it is still there.
    const bool above_exit = i16(u16(c.S - r->exit_level)) > 0;
    // Status 0 is a plain return. Status 1 is taken as one too while no unwind is armed, except in
    // a run without a yield address whose stack has risen above the exit level.
    if (status == 0 || (status == 1 && !g_b.unwind_armed && !(r->yield_pc == 0 && above_exit))) {
        const u32 length = op == 0x22 ? 4 : 3;
        c.PB = u8(site >> 16);
        // The return address is rebuilt from the call site plus what rt_func_kind adds. A JSR at
        // $008000 goes on at $008003 with 0 and at $008005 with 2. The cast keeps the sum within
        // the bank.
        c.PC = u16(site + length + rt_func_kind(target));
        // Entries that asked for it get a new step budget here; without it, a long series of calls
        // could add up to the cap.
        if (r->restart_steps_after_calls) r->step = 0;
        return kGoOn;
    }
    // The callee did not return in the normal way, and no unwind says where to go. A scheduler or
    // yield-mode run ends with 0, while other runs report outwards.
    if (!g_b.unwind_armed) {
        if (r->scheduler || r->yield_mode) {
            static int printed = 0;
            if (printed < 8) {
                ++printed;
                std::fprintf(stderr,
                             "[interp_bridge] yield-mode NLR exit (non-unwind) _air=%d "
                             "target=$%06X frame=%d site=$%06X sp_pre=$%04X sp=$%04X "
                             "s_enter=$%04X - contained bail\n",
                             status, target, int(g_frame_counter), site, sp_pre, c.S,
                             r->exit_level);
            }
            interp_flush_apu(cpu);
            return 0;
        }
        interp_copy_regs_out(&c, cpu);
        interp_flush_apu(cpu);
        // The outermost entry reports 1. Deeper ones pass on status + 2, so a status of 1 arrives
        // as 3.
        return g_b.depth < 2 ? 1 : status + 2;
    }

    // An unwind travels back to the entry that owns it.
    if (g_interp_deadline_unwind_request) {
        // A deadline unwind stops at the first scheduler or yield-mode run on the way out, which
        // keeps its address as the resume point. Other runs end and leave it armed, so the next
        // entry outwards sees it.
        if (r->scheduler || r->yield_mode) {
            const u32 to = g_b.unwind_pc;
            interp_record_resume(to, kResumeDeadlineUnwind, c.S);
            clear_unwind();
            g_b.resume_pc = to;
        }
        return interp_finish(r);
    }
    // The unwind belongs to another depth, so this run ends and leaves it armed.
    if (g_b.depth != i32(g_b.owner_depth)) return interp_finish(r);
    const u32 to = g_b.unwind_pc;
    if (g_frame_counter > 5389 && std::getenv("KORVATH_YIELD_STACK_DIAG"))
        std::fprintf(stderr,
                     "[yield_stack] frame=%d bounce=$%06X sp_pre=$%04X sp_unwind=$%04X "
                     "resume=$%06X\n",
                     int(g_frame_counter), target, sp_pre, c.S, to);
    resume_ring_add(site, to, kResumeYieldUnwind, kActionConsume, c.S);
    clear_unwind();
    // Even the owner may have lost its frame. A plain run with S above its exit level cannot
    // continue, so it gives the address to its caller through out_resume.
    if (r->plain && i16(u16(c.S - r->exit_level)) > 0) {
        if (r->out_resume) *r->out_resume = to;
        return interp_finish(r);
    }
    // The owner goes on interpreting where the nested run left off, with the registers copied in
    // after the native call.
    c.PB = u8(to >> 16);
    c.PC = u16(to);
    record_edge(site, to, kEdgeExternal, op, c.S);
    if (r->trace)
        std::fprintf(stderr,
                     "[ibr] yield-unwind -> $%06X sp=$%04X yield_pc=$%06X sched=%d depth=%d\n", to,
                     c.S, u32(g_b.desc_pc) & 0xFFFFFF, g_b.sched_count, g_b.depth);
    return kGoOn;
}

// ---------------------------------------------------------------------------------------
// The loop

void start_run(InterpRun* r) {
    CpuState* cpu = r->cpu;
    Cpu65816& c = r->core;
    // A new core for each run, so a WAI, STP or interrupt line left in an earlier core does not
    // carry over.
    c = Cpu65816{};
    c.context = cpu;
    c.read8 = core_read8;
    c.write8 = core_write8;
    c.read16 = core_read16;
    c.write16 = core_write16;
    c.brk_warning = 1;
    c.main_cpu = 1;
    copy_regs_in(cpu, &c);
    // Must come after copy_regs_in, which has just loaded PB with the bank found in CpuState. The
    // entry address decides where the run starts.
    c.PB = u8(r->entry_pc >> 16);
    c.PC = u16(r->entry_pc);

    const Switches& s = sw();
    // Decided once per run: a run that starts outside the watched range prints no such lines, even
    // if it passes through the range later.
    r->trace = s.ibrwatch.contains(r->entry_pc) &&
               (s.ibrwatch_frame < 0 || s.ibrwatch_frame == (long long)g_frame_counter);
    if (r->trace)
        std::fprintf(stderr, "[ibr] ENTER frame=%d pc=$%06X s_exit=$%04X cpu->S=$%04X\n",
                     int(g_frame_counter), r->entry_pc, r->exit_level, cpu->S);
    // An origin of 0 goes with the entry kind; no instruction led here.
    record_edge(0, r->entry_pc, kEdgeEntry, 0, c.S);
    wait_loops_clear(&r->wait);
    std::memset(r->cycle_ring, 0, sizeof r->cycle_ring);
    r->trace_count = 0;
    r->step = 0;
    r->total_steps = 0;
    r->expected_next = r->entry_pc;
    r->handler_frame_left = false;
    r->has_prev = false;
}

bool at_poll_site(u32 pc24) {
    for (i32 k = 0; k < g_interp_poll_site_count && k < 8; ++k)
        if (same23(g_interp_poll_sites[k], pc24)) return true;
    return false;
}

// Native primitives may stand in for an instruction; true when the core was redirected.
bool run_native_primitive(InterpRun* r) {
    for (i32 k = 0; k < g_interp_native_primitive_count; ++k) {
        const InterpNativePrimitive& p = g_interp_native_primitives[k];
        // An entry without a handler is passed over, so a later entry for the same address can
        // still serve.
        if (!same23(p.pc, r->pc24) || !p.handler) continue;
        Cpu65816& c = r->core;
        // The handler works on CpuState and may change it, so the registers go out before the call
        // and come back after it. Without a redirect the instruction at this address still runs.
        interp_copy_regs_out(&c, r->cpu);
        u32 redirect = 0;
        const bool redirected =
            p.handler(r->cpu, r->pc24, c.flag_v ? 0xFF : 0, c.flag_n ? 0xFF : 0, &redirect);
        copy_regs_in(r->cpu, &c);
        if (redirected) {
            c.PB = u8(redirect >> 16);
            c.PC = u16(redirect);
            return true;
        }
        return false;
    }
    return false;
}

// Two ways to leave at a yield address. A plain run nested under a yield-mode entry arms an unwind
// for the depth above when it reaches that entry's address with the flag at the wanted value. The
// yield-mode run itself ends at its own address once the flag holds the value. The flag is peeked,
// so the test costs no bus time.
i32 yield_checks(InterpRun* r) {
    Cpu65816& c = r->core;
    const u32 pc24 = r->pc24;
    if (r->plain && g_b.sched_count > 0 && g_b.desc_pc != 0 && g_b.depth > 1 &&
        same23(pc24, u32(g_b.desc_pc)) && peek8(r->cpu, g_b.desc_flag) == g_b.desc_value) {
        if (r->trace)
            std::fprintf(
                stderr, "[ibr] nested yield hand-off -> $%06X sp=$%04X flag=$%02X owner_depth=%d\n",
                pc24, c.S, g_b.desc_value, g_b.depth - 1);
        return interp_exit_to_scheduler(r->cpu, &c, pc24, 0, kResumeNestedHandoff);
    }
    if (!r->yield_mode || !same23(pc24, u32(r->yield_pc))) return kGoOn;
    const u8 flag = peek8(r->cpu, r->yield_flag);
    // Recognises the five bytes AD lo hi D0 FB: an LDA of the flag and a BNE with offset -5, which
    // counted from the end of the BNE leads back to the LDA.
    const bool primitive = peek8(r->cpu, pc24) == 0xAD &&
                           peek8(r->cpu, pc24 + 1) == u8(r->yield_flag) &&
                           peek8(r->cpu, pc24 + 2) == u8(r->yield_flag >> 8) &&
                           peek8(r->cpu, pc24 + 3) == 0xD0 && peek8(r->cpu, pc24 + 4) == 0xFB;
    if (flag == r->yield_value) {
        interp_set_resume(pc24, kResumeYieldFlag, c.S);
        return interp_finish(r);
    }
    // Makes the loop's LDA read a single byte from the bank the code runs in, whatever DB and M
    // were on arrival.
    if (primitive) {
        c.DB = c.PB;
        c.flag_m = 1;
    }
    if (sw().yield_diag && r->total_steps > 16) {
        static int printed = 0;
        if (printed < 64) {
            ++printed;
            std::fprintf(stderr,
                         "[yield_diag] pc=$%06X flag=$%02X want=$%02X m=%u x=%u db=$%02X sp=$%04X "
                         "a=$%04X z=%u\n",
                         pc24, flag, r->yield_value, c.flag_m, c.flag_x, c.DB, c.S, c.A, c.flag_z);
        }
    }
    // More than 16 steps into the run and still at the loop: ending here, without a new resume
    // address, keeps the spin from using up the step cap.
    if (primitive && r->total_steps > 16) return interp_finish(r);
    return kGoOn;
}

// Ends the run with 1 at a listed address or its mirror. A native function found there runs first
// on the registers just copied out; they are not copied back, since this core is finished.
i32 stop_list(InterpRun* r) {
    for (i32 k = 0; k < r->stop_count; ++k) {
        if (!same23(r->stop_pcs[k], r->pc24)) continue;
        interp_copy_regs_out(&r->core, r->cpu);
        interp_flush_apu(r->cpu);
        if (rt_func_exists(r->cpu, r->pc24)) {
            rt_func_call(r->cpu, r->pc24, 0);
            if (g_interp_counters.pending > 0) {
                rt_dram_refresh_account();
                rt_flush_hook(r->cpu);
            }
        }
        return 1;
    }
    return kGoOn;
}

void bookkeeping(InterpRun* r, u8 op, u8 width, bool diag) {
    const Cpu65816& c = r->core;
    const u32 pc24 = r->pc24;
    // head keeps the first eight steps of the run and is not overwritten, unlike the rings.
    if (r->total_steps < 8) r->head[r->total_steps] = {pc24, op};
    if (diag && sw().trace) r->trace_ring[r->trace_count++ & 255] = {pc24, op};
    g_recent[g_recent_count++ & 8191] = {pc24, g_frame_counter, c.S, op};
    // Compares PC with the address behind the previous instruction, so a branch that is not taken
    // leaves no edge.
    if (pc24 != r->expected_next && r->total_steps > 1)
        record_edge(r->prev_pc, pc24, edge_kind(r->prev_opcode), r->prev_opcode, c.S);
    // Stays within the bank: a 2-byte instruction at $00FFFF is followed by $000001. The width
    // must be the one from before the step, because the instruction may change M or X.
    r->expected_next = (pc24 & 0xFF0000) | u16(pc24 + instruction_length(op, width));
}

// A round tests the stop conditions, tries the wait-loop shortcuts, runs one instruction, charges
// its time and then looks at what the instruction did. The stop tests come first, so a resume
// address recorded there names an instruction that has not run yet and can be started from.
i32 interp_run(InterpRun* r) {
    start_run(r);
    CpuState* cpu = r->cpu;
    Cpu65816& c = r->core;
    const Switches& s = sw();
    const u32 cap = s.step_cap;
    // Looked up at every entry rather than once, so a debugger may switch it mid-run.
    const bool wlog_state = std::getenv("KORVATH_WLOG_STATE") != nullptr;
    // One test per step stands for all of them while every trace is off.
    const bool diag = s.step_diag || wlog_state;

    // Nothing a run does changes the cartridge or its mapping, so one look-up serves every step.
    g_b.pages = cpu_pages();
    g_b.cart = current_cart();
    // Taken at the start, so this loop treats its APU time the same way for the whole run.
    const bool holds_apu = sa1_frame_holds_apu();
    // Nested entries restore the depth and the descriptor, so these hold for the whole run:
    // whether the poll gate runs and whether a yield flag is watched.
    const bool inside_yield = g_b.sched_count > 0 && g_b.desc_pc != 0 && g_b.depth > 1;
    const bool poll_gate =
        wait_loops_poll_gate_on() && (r->yield_mode || (!r->scheduler && inside_yield));
    const bool yield_watch = r->yield_mode || (r->plain && inside_yield);
    const bool clocked_chip = cart_has_clocked_chip(g_b.cart);
    u32* const out_pc = r->out_pc;
    // Both counts only grow within a run, so their sum moves whenever either does.
    const auto progress = [] {
        return g_interp_counters.writes + g_interp_counters.volatile_changes;
    };
    u64 progress_mark = progress();

    for (;;) {
        rt_probe_step();
        const u32 pc24 = u32(c.PB) << 16 | c.PC;
        r->pc24 = pc24;
        // A handler run normally ends at its RTI. Once S is more than 2 bytes above the entry
        // level, the code has pulled the frame some other way, and from then on the deadline
        // applies as it does to a scheduler run. The mark stays even if S drops again.
        if (r->handler && i16(u16(c.S - r->exit_level)) > 2) r->handler_frame_left = true;
        rt_dram_refresh_account();
        if (diag && s.pctrace > 0 && r->total_steps % u64(s.pctrace) == 0)
            std::fprintf(stderr, "[pctrace] step=%ld pc=%06X op=%02X\n", long(r->total_steps), pc24,
                         peek8(cpu, pc24));
        interp_copy_regs_out(&c, cpu);

        if (r->scheduler && r->total_steps > 0 &&
            ((!c.flag_i && rt_irq_pending()) || rt_nmi_pending())) {
            interp_set_resume(pc24, kResumeIrqPending, c.S);
            return interp_finish(r);
        }
        if ((r->scheduler || r->handler_frame_left) && g_b.deadline &&
            cpu->master_cycles >= g_b.deadline) {
            interp_set_resume(pc24, kResumeDeadline, c.S);
            return interp_finish(r);
        }
        if (r->scheduler) {
            // A shortcut ends the run with a result of 0 or more. The vblank one is tried with no
            // deadline, a machine present and interrupts enabled, the spin one if none before it
            // ended the run. kWaitMovedOn starts the round again, so PC and the stop tests are
            // evaluated anew.
            const i32 d9 = wait_loops_d9(r);
            i32 ended = d9 >= 0 ? d9 : -1;
            if (ended < 0 && !g_b.deadline && g_machine && !c.flag_i) ended = wait_loops_vblank(r);
            if (ended < 0) ended = wait_loops_spin(r);
            if (ended >= 0) return ended;
            if (d9 == kWaitMovedOn) continue;
        }
        // A redirect returns to the top without counting a step, so the new address passes the
        // same stop tests before it runs.
        if (g_interp_native_primitive_count > 0 && run_native_primitive(r)) continue;

        if (diag && s.trace && r->has_prev && (r->prev_pc & 0x8000) && !(pc24 & 0x8000)) {
            static int printed = 0;
            if (printed < 8) {
                ++printed;
                std::fprintf(stderr,
                             "[interp_low_exec] from=$%06X/%02X to=$%06X m=%u x=%u db=$%02X "
                             "sp=$%04X a=$%04X prior:",
                             r->prev_pc, r->prev_opcode, pc24, c.flag_m, c.flag_x, c.DB, c.S, c.A);
                print_prior(r, 64);
            }
        }

        if (poll_gate) {
            const i32 ended = wait_loops_poll_gate(r);
            if (ended >= 0) return ended;
        }
        if (yield_watch)
            if (const i32 ended = yield_checks(r); ended >= 0) return ended;
        if (r->stop_count > 0)
            if (const i32 ended = stop_list(r); ended >= 0) return ended;

        // The opcode is read once, as the instruction's first bus access (a read of an I/O
        // register acts once); a core that waits, stopped or enters an interrupt reads it apart.
        const bool fetch_here = !(c.stopped | c.waiting | c.nmi_pending | c.irq_line);
        u8 op = fetch_here ? 0 : interp_read8(cpu, pc24);
        const u16 s_before = c.S, d_before = c.D;
        // Kept from before the step: coverage and the length table need the widths the opcode was
        // decoded with, and SEP, REP or XCE may change them.
        const u8 mx_before = width_bits(c), e_before = c.flag_e;

        // Opens the account of this step. Whatever the fetch and the core access until it is
        // closed is charged to the instruction.
        g_b.accounting_on = 1;
        g_b.access_sum = 0;
        g_b.access_count = 0;
        g_b.last_reg_valid = false;
        g_b.current_pc = pc24;
        if (diag && wlog_state) interp_copy_regs_out(&c, cpu);
        cpu->instruction_start = cpu->master_cycles;
        if (g_interp_pre_instruction_hook) g_interp_pre_instruction_hook(pc24, c.flag_m, c.flag_x);
        g_b.at_poll_site = g_interp_poll_site_count > 0 && at_poll_site(pc24);
        if (diag && s.pctrace > 0 && r->total_steps < 4)
            std::fprintf(stderr, "[pctrace] step=%ld pre-runOpcode pc=%06X\n", long(r->total_steps),
                         pc24);
        // Fetched with accounting on, so the opcode's bus time belongs to this instruction.
        if (fetch_here) op = read_paged<true>(cpu, pc24);
        bookkeeping(r, op, mx_before, diag);
        if (diag) opcode_diagnostics(r, op, s);
        const u8 flow = kFlow[op];

        const u32 cycles = fetch_here ? cpu65816_step_fetched(&c, op) : cpu65816_step(&c);

        g_b.at_poll_site = false;
        g_b.accounting_on = 0;
        const u32 cost = std::max<u32>(cycles, 1);
        // Accesses cost what their address takes, and the remaining core cycles are internal at 6
        // master cycles apiece. With 5 cycles, 4 accesses and a sum of 30 the step takes 36. The
        // comparison keeps the unsigned difference from wrapping when there are more accesses than
        // cycles.
        const u64 delta =
            g_b.access_sum + 6ull * (cost > g_b.access_count ? cost - g_b.access_count : 0);
        cpu->cycle_count += cost;
        cpu->master_cycles += delta;
        rt_dram_refresh_account();
        cpu->instruction_start = cpu->master_cycles;
        // The clock has moved, so the bus catches up with it, and after the bus a cartridge chip
        // that has its own clock.
        if (g_machine) {
            bus_catch_up(g_machine, cpu->master_cycles);
            if (clocked_chip) cart_run_to(g_machine->cart, cpu->master_cycles);
        }
        if (diag && s.pctrace > 0 && r->total_steps < 4)
            std::fprintf(stderr, "[pctrace] step=%ld post-runOpcode cyc=%d pc=%02X:%04X\n",
                         long(r->total_steps), int(cycles), c.PB, c.PC);
        if (g_coverage_capture_on) {
            coverage_add_main_cost(pc24, mx_before, e_before, cost);
            // The mask lets the upkeep run once in 16384 captured steps.
            if ((++g_b.upkeep_count & 16383) == 0) coverage_tick();
        }
        if (diag && s.dtrace && c.D != d_before)
            std::fprintf(stderr,
                         "[interp_d] f=%d pc=$%06X op=$%02X D=$%04X->$%04X S=$%04X->$%04X\n",
                         int(g_frame_counter), pc24, op, d_before, c.D, s_before, c.S);
        if (diag && s.cyc_watch.contains(pc24))
            std::fprintf(stderr,
                         "[cyc] f=%d pc=$%06X op=$%02X cyc=%d bus_xfers=%u bus_master=%llu "
                         "internal=%u master_delta=%llu now=%llu\n",
                         int(g_frame_counter), pc24, op, int(cycles), g_b.access_count,
                         (unsigned long long)g_b.access_sum,
                         cost > g_b.access_count ? cost - g_b.access_count : 0,
                         (unsigned long long)delta, (unsigned long long)cpu->master_cycles);

        // The step's time joins the APU debt, which is paid when it reaches the threshold; a
        // single step can carry it well past that value.
        if (!holds_apu) {
            g_interp_counters.pending += delta;
            if (g_interp_counters.pending >= s.flush_threshold) interp_flush_apu(cpu);
        }
        // The index follows step, so after a reset of step the ring fills from the front again.
        // The cycle count is limited to 255 to fit its byte.
        r->cycle_ring[r->step & 63] = {delta, u8(std::min<u32>(cost, 255)), cpu->open_bus};

        // A write or a changed volatile value shows that the code is getting somewhere: the APU
        // debt is paid at once and the step budget starts over. In a scheduler run the cap
        // therefore measures a stretch without either.
        if (r->scheduler && progress_mark != progress()) {
            progress_mark = progress();
            interp_flush_apu(cpu);
            r->step = 0;
        }

        // PC is already past the WAI, so the scheduler continues behind it. A plain run has no
        // scheduler to wait in and simply goes on.
        if (c.waiting) {
            c.waiting = 0;
            if (!r->plain) {
                g_b.wai_stop = 1;
                interp_set_resume(u32(c.PB) << 16 | c.PC, kResumeWai, c.S);
                return interp_finish(r);
            }
        }
        // STP halts the processor until reset: a later run starts at the STP again.
        if (c.stopped && !r->plain) {
            interp_set_resume(pc24, kResumeQuiescent, c.S);
            return interp_finish(r);
        }
        // $40 is RTI. It has already executed, so PC and the flags are those of the interrupted
        // code.
        if (r->handler && op == 0x40) return interp_finish(r);

        r->prev_pc = pc24;
        r->prev_opcode = op;
        r->has_prev = true;
        // step is 0 at the first instruction and again after a reset above, so this may be written
        // more than once. It is PC after the instruction but before handle_call can move it.
        if (out_pc && r->step == 0) *out_pc = u32(c.PB) << 16 | c.PC;

        if ((flow & kFlowIndirectJump) && g_coverage_capture_on) {
            const u32 target = u32(c.PB) << 16 | c.PC;
            interp_copy_regs_out(&c, cpu);
            // Kind 4 stands for a jump through a pointer, where handle_call uses 3 for calls. The
            // jump is interpreted whether or not a function exists.
            if (!rt_func_exists(cpu, target)) note_coverage_site(pc24, target, c, 4);
        }
        if (flow & kFlowCall)
            if (const i32 ended = handle_call(r, pc24, op); ended >= 0) return ended;
        if ((flow & kFlowReturn) && r->plain) {
            // S above the entry level means that this return took the address which was on the
            // stack at entry. With an exit level of $1FF0 the final RTS leaves S at $1FF2 and ends
            // the run, while the return from a JSR made inside the run ends at $1FF0 and goes on.
            const bool exits = i16(u16(c.S - r->exit_level)) > 0;
            if (r->trace)
                std::fprintf(stderr,
                             "[ibr] ret  op=$%02X pc=$%06X sp=$%04X (s_enter=$%04X exit=%d)\n", op,
                             u32(c.PB) << 16 | c.PC, c.S, r->exit_level, exits ? 1 : 0);
            if (exits) {
                if (r->out_resume) *r->out_resume = u32(c.PB) << 16 | c.PC;
                return interp_finish(r);
            }
        }

        ++r->step;
        ++r->total_steps;
        // Tested after the step, so interp_bail finds PC at the instruction that would have come
        // next.
        if (r->step >= cap) return interp_bail(r);
    }
}

} // namespace

// ---------------------------------------------------------------------------------------
// Entries

i32 interp_enter(CpuState* cpu, u32 pc24, u16 exit_level, u32* out_pc, u32* out_resume,
                 i32 yield_pc, u16 yield_flag_address, u8 yield_value,
                 i32 restart_steps_after_calls, const u32* stop_pcs, i32 stop_count, i32 handler) {
    // Runs nest, because native code called from a run may enter another one. What the outer run
    // relies on is saved here and put back after the inner one.
    const bool saved_running = g_b.running;
    const i32 saved_desc_pc = g_b.desc_pc;
    const u16 saved_desc_flag = g_b.desc_flag;
    const u8 saved_desc_value = g_b.desc_value;
    const u16 saved_exit_level = g_b.exit_level;
    const bool saved_inside = g_b.inside_bridge, saved_yield_call = g_b.yield_call;
    const char* saved_func = g_rt_current_func;
    const CpuPage* saved_pages = g_b.pages;
    Cartridge* saved_cart = g_b.cart;
    // Installed at each entry and left in place on return; interp_add_pending itself ignores time
    // that arrives while no entry is active.
    g_rt_cycle_callback = interp_add_pending;
    g_rt_flush_callback = interp_flush_pending;
    g_b.running = true;

    if (yield_pc != 0) {
        ++g_b.sched_count;
        // yield_pc selects the mode: 0 is a plain or handler run, -2 the scheduler, and another
        // value is the address of a yield loop. A scheduler entry leaves the descriptor of an
        // enclosing yield-mode entry in place.
        if (yield_pc != -2) {
            g_b.desc_pc = yield_pc;
            g_b.desc_flag = yield_flag_address;
            g_b.desc_value = yield_value;
        }
    }
    ++g_b.depth;
    g_b.yield_call = yield_pc != 0;
    g_b.exit_level = exit_level;
    g_b.inside_bridge = true;
    const char* name = region_name(pc24);
    g_rt_current_func = name;
    rt_stack_push(name);

    InterpRun run;
    run.cpu = cpu;
    run.entry_pc = pc24 & 0xFFFFFF;
    run.exit_level = exit_level;
    run.out_pc = out_pc;
    run.out_resume = out_resume;
    run.yield_pc = yield_pc;
    run.yield_flag = yield_flag_address;
    run.yield_value = yield_value;
    run.restart_steps_after_calls = restart_steps_after_calls;
    run.stop_pcs = stop_pcs;
    // A null list counts as empty whatever stop_count says.
    run.stop_count = stop_pcs ? stop_count : 0;
    // The conditions exclude one another, so exactly one of handler, scheduler, yield_mode and
    // plain is set.
    run.handler = yield_pc == 0 && handler != 0;
    run.scheduler = yield_pc == -2;
    run.yield_mode = yield_pc != 0 && yield_pc != -2;
    run.plain = yield_pc == 0 && handler == 0;
    const i32 result = interp_run(&run);

    g_b.current_pc = 0;
    rt_stack_pop();
    --g_b.depth;
    g_b.desc_pc = saved_desc_pc;
    g_b.desc_flag = saved_desc_flag;
    g_b.desc_value = saved_desc_value;
    g_b.exit_level = saved_exit_level;
    g_b.inside_bridge = saved_inside;
    g_b.yield_call = saved_yield_call;
    g_rt_current_func = saved_func;
    // The outer loop's reads use the page table without testing it, so it must be back before that
    // loop steps again. At the outermost exit this restores null, which sends later accesses to
    // the look-up path.
    g_b.pages = saved_pages;
    g_b.cart = saved_cart;

    if (yield_pc != 0) {
        --g_b.sched_count;
        // An unwind still armed here is dropped; otherwise a later handle_call could follow an
        // address that belongs to a stack already gone.
        if (g_b.unwind_armed) {
            clear_unwind();
            std::fprintf(stderr,
                         "[interp_bridge] stale LLE yield unwind cleared at scheduler exit "
                         "(pc=$%06X)\n",
                         g_b.unwind_pc);
        }
    }
    g_b.running = saved_running;
    return result;
}

// S must already lie below the interrupt frame, since the RTI that ends the run pulls that frame.
i32 interp_run_handler(CpuState* cpu, u32 pc24) {
    return interp_enter(cpu, pc24, cpu->S, nullptr, nullptr, 0, 0, 0, 0, nullptr, 0, 1);
}

// -2 selects the scheduler mode. When the run ends at an interrupt, the deadline, a WAI, an STP or
// the step cap, the address to continue at is in interp_resume_pc().
i32 interp_run_scheduled(CpuState* cpu, u32 pc24) {
    return interp_enter(cpu, pc24, cpu->S, nullptr, nullptr, -2, 0, 0, 0, nullptr, 0, 0);
}

// 0 removes the deadline.
void interp_set_deadline(u64 master_time) { g_b.deadline = master_time; }
u64 interp_deadline() { return g_b.deadline; }
u32 interp_resume_pc() { return g_b.resume_pc; }

// Reading clears the mark, so one WAI is reported once.
u32 interp_take_wai() {
    const u32 w = g_b.wai_stop;
    g_b.wai_stop = 0;
    return w;
}

// The ring gets an entry if there was an address to clear. An armed unwind goes as well, so that
// it cannot supply an old address later.
void interp_clear_resume() {
    if (g_b.resume_pc != 0) resume_ring_add(g_b.resume_pc, 0, kResumeExternal, kActionSet, 0);
    g_b.resume_pc = 0;
    g_b.wai_stop = 0;
    clear_unwind();
}

bool interp_bridge_running() { return g_b.running; }
void interp_set_bridge_running(bool running) { g_b.running = running; }

// interp_run adds a step's time to master_cycles after the step, so during it the position of an
// access has to come from here. The address behind the last register is accepted too and gets the
// later offset. Other addresses, and calls outside a step, get the fallback.
u32 interp_access_offset(u16 address, u32 fallback) {
    if (!g_b.accounting_on || !g_b.last_reg_valid) return fallback;
    if (address == g_b.last_reg) return g_b.last_reg_offset;
    if (address == u16(g_b.last_reg + 1)) return g_b.last_reg_next_offset;
    return fallback;
}

// Zero-based: after three accesses the result is 2. Without a step or an access it is 0 as well.
u32 interp_access_cycle() {
    return g_b.accounting_on && g_b.access_count ? g_b.access_count - 1 : 0;
}

u32 interp_current_pc() { return g_b.current_pc; }

// ---------------------------------------------------------------------------------------
// Save state

void interp_state_save(InterpBridgeBlock* b) {
    // Nesting depth, yield descriptor and unwind state are not written, as they describe entries
    // on the host's own stack.
    if (!b) return;
    *b = InterpBridgeBlock{};
    b->magic = kInterpBridgeMagic;
    b->pending_master_cycles = g_interp_counters.pending;
    b->write_count = g_interp_counters.writes;
    b->volatile_read_count = g_interp_counters.volatile_reads;
    b->volatile_change_count = g_interp_counters.volatile_changes;
    b->access_master_sum = g_b.access_sum;
    b->access_count = g_b.access_count;
    b->accounting_on = g_b.accounting_on;
    b->resume_pc = g_b.resume_pc;
    b->wai_stop = g_b.wai_stop;
    b->deadline = g_b.deadline;
    for (int k = 0; k < 64; ++k)
        b->cache[k] = {g_b.cache[k].address, g_b.cache[k].value, g_b.cache[k].valid, {0, 0}};
}

void interp_state_apply(const InterpBridgeBlock* b) {
    // A missing block or a wrong magic leaves the current state as it is.
    if (!b || b->magic != kInterpBridgeMagic) return;
    // Logged before the value is replaced, because the entry needs both the old and the new
    // address.
    if (b->resume_pc != g_b.resume_pc)
        resume_ring_add(g_b.resume_pc, b->resume_pc, kResumeRollback, kActionRestore, 0);
    g_interp_counters.pending = b->pending_master_cycles;
    g_interp_counters.writes = b->write_count;
    g_interp_counters.volatile_reads = b->volatile_read_count;
    g_interp_counters.volatile_changes = b->volatile_change_count;
    g_b.access_sum = b->access_master_sum;
    g_b.access_count = b->access_count;
    g_b.accounting_on = b->accounting_on;
    g_b.resume_pc = b->resume_pc;
    g_b.wai_stop = b->wai_stop;
    g_b.deadline = b->deadline;
    for (int k = 0; k < 64; ++k)
        g_b.cache[k] = {b->cache[k].address, b->cache[k].value, b->cache[k].valid, {0, 0}};
}

// ---------------------------------------------------------------------------------------
// Rings

void interp_dump_recent(i32 count, std::FILE* out) {
    if (!out) out = stderr;
    const u64 recorded = std::min<u64>(g_recent_count, 8192);
    // A count below 1, or above what the ring holds, prints all that is held.
    const u64 n = (count >= 1 && u64(count) <= recorded) ? u64(count) : recorded;
    std::fprintf(out, "[interp_recent] last %d interp steps (of %llu total):\n", int(n),
                 (unsigned long long)g_recent_count);
    // k counts back from the next free slot, so starting at n prints the oldest step first.
    for (u64 k = n; k > 0; --k) {
        const RecentEntry& e = g_recent[(g_recent_count - k) & 8191];
        std::fprintf(out, "  f%-6d $%06X op=%02X sp=%04X\n", int(e.frame), e.pc, e.opcode, e.s);
    }
    // A quarter as many edges as steps: 512 steps bring 128 edges. Below 4 steps the quarter would
    // be 0, so the step count itself is passed.
    interp_dump_edges(int(n) / 4 < 1 ? int(n) : int(n) / 4, out);
    interp_dump_resume(64, out);
}

void interp_dump_edges(i32 count, std::FILE* out) {
    if (!out) out = stderr;
    const u64 recorded = std::min<u64>(g_edge_count, 16384);
    const u64 n = (count < 1 || u64(count) > recorded) ? recorded : u64(count);
    std::fprintf(out, "[interp_edges] last %d control transfers (of %llu recorded):\n", int(n),
                 (unsigned long long)g_edge_count);
    for (u64 k = n; k > 0; --k) {
        const EdgeEntry& e = g_edges[(g_edge_count - k) & 16383];
        std::fprintf(out, "  f%-6d..%-6d %-8s $%06X -> $%06X op=%02X sp=%04X x%u\n",
                     int(e.first_frame), int(e.last_frame), edge_kind_name(e.kind), e.from, e.to,
                     e.opcode, e.s, e.count);
    }
}

void interp_dump_resume(i32 count, std::FILE* out) {
    if (!out) out = stderr;
    const u64 recorded = std::min<u64>(g_resume_count, 1024);
    const u64 n = (count < 1 || u64(count) > recorded) ? recorded : u64(count);
    std::fprintf(out, "[interp_resume] last %d resume-PC writes (of %llu total):\n", int(n),
                 (unsigned long long)g_resume_count);
    for (u64 k = n; k > 0; --k) {
        const ResumeEntry& e = g_resume_ring[(g_resume_count - k) & 1023];
        std::fprintf(out, "  f%-6d %-15s %-14s $%06X -> $%06X sp=%04X depth=%d sched=%d\n",
                     int(e.frame), reason_name(e.reason), action_name(e.action), e.from, e.to, e.s,
                     int(e.depth), int(e.sched));
    }
}

// ---------------------------------------------------------------------------------------
// Hooks and bus adapters

void interp_add_pending(void*, u64 master_cycles) {
    // Time counts only while an entry is active, and not in an SA-1 frame that keeps its APU time
    // apart.
    if (g_b.depth > 0 && g_machine && !sa1_frame_holds_apu())
        g_interp_counters.pending += master_cycles;
}

void interp_flush_pending(CpuState* cpu) {
    if (g_b.depth <= 0 || !g_machine || g_interp_counters.pending == 0) return;
    // A smaller debt stays and is paid by a later call.
    if (g_interp_counters.pending < interp_apu_flush_threshold()) return;
    // The bus reaches the master clock before the APU is given its time.
    bus_catch_up(g_machine, cpu->master_cycles);
    interp_flush_apu(cpu);
}

u64 interp_apu_flush_threshold() { return sw().flush_threshold; }

// Settles the pending master cycles; the counter is 0 on each way out, so the same time is not
// paid twice.
void interp_flush_apu(CpuState* cpu) {
    if (sw().no_apu) {
        // With the APU switched off the debt is dropped, or it would stay above the threshold and
        // ask for a flush at each step.
        g_interp_counters.pending = 0;
        return;
    }
    if (g_interp_counters.pending == 0) return;
    // Held until return, so the audio thread, which shares this lock, does not come in between the
    // budget, the catch-up and the sync.
    MachineLockGuard lock;
    Machine* m = g_machine;
    const Cartridge* cart = current_cart();
    const bool sa1 = cart && cart->chip_type == CHIP_SA1 && cart->sa1;
    const bool mapped = rt_frame_mode() && m && m->apu && m->apu->mapping_established;
    // Inside a frame, an SA-1 cartridge, or frame mode with an established mapping, gets no budget
    // from here. The time of the touch is noted and the pending cycles are discarded below.
    if (rt_in_frame() && (sa1 || mapped)) {
        g_apu_clocks.last_touch = cpu->master_cycles;
    } else if (m) {
        // SMP clocks per master cycle.
        m->regs.apu_budget += double(g_interp_counters.pending) * 0.0478162566318193;
        g_apu_clocks.last_touch = cpu->master_cycles;
        // The budget must be raised before this call, which lets the APU use it. A debt of 1024
        // master cycles comes to about 48.96 clocks.
        bus_apu_catch_up(m);
    }
    rt_apu_sync();
    g_interp_counters.pending = 0;
}

bool interp_is_volatile_addr(u32 a) {
    a &= 0xFFFFFF;
    // Outside the system banks the answer depends on the cartridge alone: volatile with an S-DD1,
    // not volatile otherwise.
    if (!system_bank(a)) {
        const Cartridge* cart = current_cart();
        return cart && cart->chip_type == CHIP_SDD1;
    }
    // Low work RAM is included, so a new value in a polled variable counts as progress for a
    // scheduler run. $2134-$217F holds the PPU's readable registers and the APU ports, $4016 and
    // $4017 are the controller ports, and $4212 shows blanking and joypad status.
    const u16 addr = u16(a);
    return addr < 0x2000 || (addr >= 0x2134 && addr <= 0x217F) ||
           (addr >= 0x3000 && addr <= 0x32FF) || addr == 0x4016 || addr == 0x4017 || addr == 0x4212;
}

u8 interp_read8(CpuState* cpu, u32 a) { return read_paged<false>(cpu, a); }

bool interp_read16(CpuState* cpu, u32 a, u32 b, u16* value) {
    a &= 0xFFFFFF;
    b &= 0xFFFFFF;
    const u16 addr = u16(a);
    // Handles a word whose two bytes follow each other in the I/O range of a system bank; $5FFE is
    // the last start, with its second byte at $5FFF. On false nothing has been read or charged,
    // and the whole access is still to be done.
    if (b != ((a + 1) & 0xFFFFFF) || !system_bank(a) || addr < 0x2000 || addr > 0x5FFE)
        return false;
    // A word takes two bus accesses and is charged as such, although the read counters below rise
    // by one.
    account(a);
    account(b);
    ++g_interp_counters.non_rom_reads;
    const bool vol = interp_is_volatile_addr(a) || interp_is_volatile_addr(b);
    if (vol) count_volatile_read();
    // One flush before the word read means no APU time is handed over between the two port bytes.
    if (apu_port(a) || apu_port(b)) interp_flush_apu(cpu);
    const u16 v = cpu_read16(cpu, u8(a >> 16), addr);
    if (sw().apu_port_diag && addr == 0x2140) {
        static int printed = 0;
        static u32 last = 0xFFFFFFFFu;
        // Prints when the value differs from the last one printed, so a loop polling the port does
        // not fill the output.
        if (printed < 256 && v != last) {
            ++printed;
            last = v;
            std::fprintf(stderr, "[apu_port] read $2140=%04X pc-master=%llu pending=%llu\n", v,
                         (unsigned long long)cpu->master_cycles,
                         (unsigned long long)g_interp_counters.pending);
        }
    }
    if (vol) {
        // Each byte has its own cache entry, so a change in either half is noticed.
        cache_note(a, u8(v));
        cache_note(b, u8(v >> 8));
    }
    *value = v;
    return true;
}

// Outside a run write_wram declines for want of a page table, so even a work-RAM write then takes
// the routed path.
void interp_write8(CpuState* cpu, u32 a, u8 value) {
    a &= 0xFFFFFF;
    if (!write_wram<false>(cpu, a, value)) write_routed(cpu, a, value);
}

bool interp_write16(CpuState* cpu, u32 a, u32 b, u16 value, bool read_modify_write) {
    a &= 0xFFFFFF;
    b &= 0xFFFFFF;
    const u16 addr = u16(a);
    // The same address rule as interp_read16. A read-modify-write is refused too, with nothing
    // written or charged.
    if (read_modify_write || b != ((a + 1) & 0xFFFFFF) || !system_bank(a) || addr < 0x2000 ||
        addr > 0x5FFE)
        return false;
    account(a);
    account(b);
    ++g_interp_counters.writes;
    // Either byte may be the port: a word at $213F has its second byte at $2140.
    const bool port = apu_port(a) || apu_port(b);
    if (port) {
        if (sw().apu_port_diag) {
            static int printed = 0;
            if (printed < 131072) {
                ++printed;
                std::fprintf(stderr, "[apu_port] writew $%04X=%04X master=%llu\n", addr, value,
                             (unsigned long long)cpu->master_cycles);
            }
        }
        interp_flush_apu(cpu);
    }
    cpu_write16(cpu, u8(a >> 16), addr, value);
    // Follows the order of write_routed, with pending time settled before the ports change and the
    // sync after it.
    if (port) locked_apu_sync();
    return true;
}

// ---------------------------------------------------------------------------------------
// Shared with the wait-loop shortcuts

u32 interp_step_cap() { return sw().step_cap; }

// The reverse of copy_regs_in, and it packs P from the flag bytes as well. PC is not stored, so a
// run that stops passes it on as a resume address.
void interp_copy_regs_out(const Cpu65816* c, CpuState* cpu) {
    cpu->A = c->A;
    cpu->X = c->X;
    cpu->Y = c->Y;
    cpu->S = c->S;
    cpu->D = c->D;
    cpu->DB = c->DB;
    cpu->PB = c->PB;
    cpu->c = c->flag_c;
    cpu->z = c->flag_z;
    cpu->v = c->flag_v;
    cpu->n = c->flag_n;
    cpu->i = c->flag_i;
    cpu->d = c->flag_d;
    cpu->x = c->flag_x;
    cpu->m = c->flag_m;
    cpu->e = c->flag_e;
    cpu->P = packed_p(*c);
}

// Logs the change without making it. The origin is the present resume_pc, so this must come before
// the new value is stored.
void interp_record_resume(u32 pc, u8 reason, u16 s) {
    resume_ring_add(g_b.resume_pc, pc, reason, kActionSet, s);
}

void interp_set_resume(u32 pc, u8 reason, u16 s) {
    interp_record_resume(pc, reason, s);
    g_b.resume_pc = pc & 0xFFFFFF;
}

i32 interp_exit_to_scheduler(CpuState* cpu, const Cpu65816* core, u32 pc, u32 flag, u8 reason) {
    // With flag 0 the address travels as an unwind; any other value stores it as the resume
    // address directly. Both ways end the calling run with 1.
    if (flag == 0) {
        resume_ring_add(g_b.unwind_armed ? g_b.unwind_pc : 0, pc, reason, kActionArm, core->S);
        g_b.unwind_armed = 1;
        g_b.unwind_pc = pc & 0xFFFFFF;
        // The entry just outside this one takes the unwind, in handle_call, once the native code
        // between the two has returned. From depth 3 the owner is 2.
        g_b.owner_depth = u32(g_b.depth - 1);
        g_interp_deadline_unwind_request = 0;
    } else {
        interp_set_resume(pc, reason, core->S);
    }
    interp_copy_regs_out(core, cpu);
    interp_flush_apu(cpu);
    return 1;
}

// The common ending: the caller finds the registers in CpuState and the APU debt settled. The
// result of 1 stops the loop, where interp_bail gives 0.
i32 interp_finish(InterpRun* r) {
    interp_copy_regs_out(&r->core, r->cpu);
    interp_flush_apu(r->cpu);
    return 1;
}

// Ends a run that used up its steps. The resume address is the next instruction, so a scheduler
// can take the run up again; a handler run leaves the resume address alone.
i32 interp_bail(InterpRun* r) {
    static u32 last_bail_pc = 0xFFFFFFFFu;
    const Cpu65816& c = r->core;
    const u32 pc = u32(c.PB) << 16 | c.PC;
    const u8 op = peek8(r->cpu, pc);
    report_cap(r, pc, op);
    if (sw().trace) dump_spin(r);
    if (!r->handler) interp_set_resume(pc, kResumeStepCap, c.S);
    interp_copy_regs_out(&c, r->cpu);
    interp_flush_apu(r->cpu);
    // A loop that hits the cap at one address again and again prints this once, until another
    // address comes up.
    if (pc != last_bail_pc) {
        last_bail_pc = pc;
        std::fprintf(stderr,
                     "[diag] PC=$%06X op=$%02X m=%u x=%u db=$%02X a=$%04X x16=$%04X y16=$%04X "
                     "sp=$%04X\n",
                     pc, op, c.flag_m, c.flag_x, c.DB, c.A, c.X, c.Y, c.S);
        if (op == 0xCD) {
            // The operand's low byte comes first, so $CD $10 $42 compares A with $4210 in bank DB.
            const u16 operand = u16(peek8(r->cpu, pc + 1) | peek8(r->cpu, pc + 2) << 8);
            std::fprintf(stderr, "  -> CMP $%04X mem=$%02X\n", operand,
                         peek8(r->cpu, u32(c.DB) << 16 | operand));
        }
    }
    return 0;
}
