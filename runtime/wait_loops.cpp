/*
 * Recognises guest code that does nothing but wait, so that the interpreter need not step through
 * every idle lap. The checks look at the step in progress and compare it with earlier steps kept
 * in the run's WaitLoopTables, or with known code bytes. A result of -1 lets the step go on; other
 * results end the run through the scheduler or report that the loop was left. The global
 * interpreter counters are the evidence: an unchanged write or read count between two visits shows
 * that nothing the loop depends on has moved. Where time is skipped, the CPU clock, the bus and
 * the APU are brought forward together.
 */
#include "runtime/wait_loops.h"

#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/interp_bridge.h"

#include <bit>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace {

struct Switches {
    bool d9, poll_gate, vblank_ff, vff_log;
};

// These default on; a value that does not begin with '0' turns one off.
bool turned_off(const char* name) {
    // An unset variable leaves its shortcut on, and so does "0"; "1" turns it off.
    const char* v = std::getenv(name);
    return v && v[0] != '0';
}

const Switches& sw() {
    // The environment is read on the first call only; later changes to it have no effect.
    static const Switches s{!turned_off("KORVATH_NO_D9FF"), !turned_off("KORVATH_NO_POLLGATE"),
                            !turned_off("KORVATH_NO_VBLANK_FF"), rt_env_on("KORVATH_VFF_LOG")};
    return s;
}

// A ROM byte as the cartridge maps it (0 where it maps none), without touching the bus.
u8 rom_byte(u32 a) {
    Cartridge* cart = g_machine ? g_machine->cart : nullptr;
    const u8* p = cart ? cart_map(cart, u8(a >> 16), u16(a)) : nullptr;
    return p ? *p : 0;
}

// A code byte in the bank of pc24 at a 16-bit offset from it.
u8 code_byte(u32 pc24, int offset) {
    // The offset wraps inside the bank: offset -1 from C00000 reads C0FFFF, not BFFFFF.
    const u32 a = (pc24 & 0xFF0000) | u16(pc24 + offset);
    // Work RAM is tried first because code can run from there. A negative offset means the address
    // is not work RAM.
    if (const i32 off = cpu_wram_offset(u8(a >> 16), u16(a)); off >= 0) return g_ram[off];
    return rom_byte(a);
}

bool at_poll_site(u32 pc24) {
    // Bit 23 is masked out, so a site at C084B2 also matches 4084B2. At most eight sites are
    // looked at.
    for (i32 k = 0; k < g_interp_poll_site_count && k < 8; ++k)
        if (((g_interp_poll_sites[k] ^ pc24) & 0x7FFFFF) == 0) return true;
    return false;
}

// Needed after every change of the master count made here: the bus and the cartridge must reach
// the CPU's time before anything reads them.
void catch_up(CpuState* cpu) {
    cpu->instruction_start = cpu->master_cycles;
    bus_catch_up(g_machine, cpu->master_cycles);
    cart_run_to(g_machine->cart, cpu->master_cycles);
}

// ---------------------------------------------------------------------------------------
// Spin detection

// The core's registers from A to the last flag, as WaitSpinRegs lays them out.
constexpr size_t kRegBytes = offsetof(Cpu65816, flag_e) + 1 - offsetof(Cpu65816, A);
// Registers are copied and compared as one run of raw bytes, so both structs must agree in length
// and in the place of their fields. A member added or moved in only one of them has to fail here.
static_assert(kRegBytes == offsetof(WaitSpinRegs, e) + 1);
static_assert(offsetof(Cpu65816, PC) - offsetof(Cpu65816, A) == offsetof(WaitSpinRegs, pc) &&
              offsetof(Cpu65816, PB) - offsetof(Cpu65816, A) == offsetof(WaitSpinRegs, pb) &&
              offsetof(Cpu65816, flag_c) - offsetof(Cpu65816, A) == offsetof(WaitSpinRegs, c) &&
              offsetof(Cpu65816, flag_x) - offsetof(Cpu65816, A) == offsetof(WaitSpinRegs, xflag));

// Leaves the repeat counts alone; wait_loops_spin fills them in afterwards.
void store_spin_record(WaitSpinRecord& s, const InterpRun* r, const void* live) {
    const InterpCounters& k = g_interp_counters;
    s.pc = r->pc24;
    std::memcpy(&s.regs, live, kRegBytes);
    s.writes = k.writes;
    s.volatile_reads = k.volatile_reads;
    s.volatile_reads_outside_poll = k.volatile_reads_outside_poll;
    s.non_rom_reads = k.non_rom_reads;
    s.step = r->step;
}

constexpr u64 kSpinK = 0x9E3779B97F4A7C15ull;

// The bucket of the detection rule: the state, the write count and the volatile reads
// outside poll sites.  A match must fall in the current state's bucket.
u32 spin_bucket(u32 pc, const WaitSpinRegs& g, u64 writes, u64 outside_poll) {
    constexpr u64 K = kSpinK;
    // Each round multiplies before mixing in the next fields, so the same value in another field
    // gives another hash.
    u64 h = (u64(g.a) << 32 | u64(g.x) << 16 | g.y) ^ (u64(pc) * K);
    h = h * K ^ (u64(g.s) << 32 | u64(g.d) << 16 | u64(g.db) << 8 | g.pb);
    h = h * K ^ (u64(g.xflag) << 56 | u64(g.m) << 48 | u64(g.dflag) << 40 | u64(g.i) << 32 |
                 u64(g.n) << 24 | u64(g.v) << 16 | u64(g.z) << 8 | g.c);
    h = h * K ^ g.e;
    h = h * K ^ writes;
    h = h * K ^ outside_poll;
    // The top six bits remain, a bucket from 0 to 63.
    return u32((h * K) >> 58);
}

u32 record_bucket(const WaitSpinRecord& s) {
    return spin_bucket(s.pc, s.regs, s.writes, s.volatile_reads_outside_poll);
}

// A cheap sieve over part of what a match must share (the PC, A, X, Y and S, taken as one
// word, and the write count): records under another key can never match, so only the few
// under this one are compared and bucketed.
constexpr u32 kEmptyKey = 64;
// A, X, Y and S must fill exactly the first eight bytes, because quick_key loads them as a single
// word.
static_assert(offsetof(WaitSpinRegs, s) + sizeof(u16) == 8);
u32 quick_key(u32 pc, const void* live, u64 writes) {
    u64 axys;
    std::memcpy(&axys, live, sizeof axys);
    return u32((((axys + pc) ^ writes) * kSpinK) >> 58);
}

// The same PC, registers, flags and write count.
bool same_state(const WaitSpinRecord& a, u32 pc24, const void* live) {
    return a.pc == pc24 && std::memcmp(&a.regs, live, kRegBytes) == 0 &&
           a.writes == g_interp_counters.writes;
}

void take_registers(Cpu65816& c, const WaitSpinRecord& s) {
    // Overwrites everything from A to the last flag, PC and bank included.
    std::memcpy(&c.A, &s.regs, kRegBytes);
}

// An HDMA channel still feeding the APU ports or the WRAM port makes the loop's time matter.
bool hdma_feeds_ports(const DmaController* dma) {
    if (!dma) return false;
    for (const DmaChannel& ch : dma->channels)
        if (ch.hdma_enabled && !ch.hdma_terminated && ch.b_address >= 0x7D && ch.b_address <= 0x83)
            return true;
    return false;
}

bool irq_timer_on(const Machine* m) { return m->regs.hirq_enable || m->regs.virq_enable; }

// Replays a polling loop's recorded cost up to the deadline; -1 when it refuses.
i32 poll_fast_forward(InterpRun* r, const WaitSpinRecord& match) {
    Machine* m = g_machine;
    // The length of one lap in steps. At most 32 is accepted, so the 64-entry rings still hold the
    // whole lap.
    const u32 distance = r->step - match.step;
    if (distance > 32 || !m) return -1;
    Cpu65816& c = r->core;
    // A timer interrupt could break into the loop before the deadline, so the recorded lap cannot
    // stand for the future.
    if (!c.flag_i && irq_timer_on(m)) return -1;
    const Cartridge* cart = m->cart;
    // These coprocessors run beside the CPU and could change what the loop is polling.
    if (cart && (cart->gsu || cart->cx4 || cart->sa1)) return -1;
    if (hdma_feeds_ports(m->dma)) return -1;
    // Walks the lap once. It needs at least one known poll site, and no step with interrupts
    // enabled while a timer is on, even if the current step has them masked.
    bool polls = false, i_clear = false;
    for (u32 k = 0; k < distance; ++k) {
        const WaitSpinRecord& s = r->wait.spin[(match.step + k) & 63];
        polls |= at_poll_site(s.pc);
        i_clear |= s.regs.i == 0;
    }
    if (!polls || (i_clear && irq_timer_on(m))) return -1;

    CpuState* cpu = r->cpu;
    const u64 deadline = interp_deadline();
    const u32 cap = interp_step_cap();
    u32 k = 0;
    // Only the cost of each step is replayed, not its work. For a lap of 3 steps recorded from
    // step 100, k = 4 takes step 101, found at index 101 & 63 = 37.
    while (cpu->master_cycles < deadline && r->step < cap) {
        const InterpCycleRecord& rec = r->cycle_ring[(match.step + k % distance) & 63];
        cpu->cycle_count += rec.cycles;
        cpu->master_cycles += rec.master_cycles;
        rt_dram_refresh_account();
        cpu->open_bus = rec.open_bus;
        g_interp_counters.pending += rec.master_cycles;
        // Flushed inside the loop, so the APU's debt does not grow over the whole skipped stretch.
        if (g_interp_counters.pending >= interp_apu_flush_threshold()) {
            bus_catch_up(m, cpu->master_cycles);
            interp_flush_apu(cpu);
        }
        ++k;
        ++r->step;
        ++r->total_steps;
    }
    // The stop can fall in the middle of a lap: 7 replayed steps of a 3-step lap end on the record
    // at 7 % 3 = 1. Its registers and PC are what the guest would hold there.
    const WaitSpinRecord& at = r->wait.spin[(match.step + k % distance) & 63];
    take_registers(c, at);
    catch_up(cpu);
    // Reaching the step cap ends the run as a bail, not as a normal wait, even if the deadline has
    // been reached as well.
    if (r->step >= cap) return interp_bail(r);
    return interp_exit_to_scheduler(cpu, &c, at.pc, 1, kResumeDeadline);
}

// ---------------------------------------------------------------------------------------
// The $D9 wait loop: LDA $D9; BEQ back, waiting for the IRQ at line 216

bool d9_rom_matches() {
    // The last byte, FC, is a branch of -4: from 84B6 back to 84B2. The bytes are compared once,
    // and the answer is kept for the life of the process.
    static const bool matches = rom_byte(0xC084B2) == 0xA5 && rom_byte(0xC084B3) == 0xD9 &&
                                rom_byte(0xC084B4) == 0xF0 && rom_byte(0xC084B5) == 0xFC;
    return matches;
}

// The pending interrupt is tested before the deadline and so wins when both hold. The exit PC is
// the instruction not yet run. A deadline of 0 means there is none.
i32 d9_exit_test(InterpRun* r) {
    const Cpu65816& c = r->core;
    const u32 pc = u32(c.PB) << 16 | c.PC;
    if (!c.flag_i && g_machine->regs.timeup)
        return interp_exit_to_scheduler(r->cpu, &c, pc, 1, kResumeD9Irq);
    const u64 deadline = interp_deadline();
    if (deadline && r->cpu->master_cycles >= deadline)
        return interp_exit_to_scheduler(r->cpu, &c, pc, 1, kResumeD9Deadline);
    return -1;
}

// The BEQ at $84B4; true when it fell through to the code after it.
bool d9_branch(InterpRun* r) {
    Cpu65816& c = r->core;
    CpuState* cpu = r->cpu;
    // A taken branch costs one cycle more than one that falls through. Together with the load, a
    // full lap is 6 cycles and 36 master cycles.
    if (c.flag_z) {
        c.PC = 0x84B2;
        cpu->cycle_count += 3;
        cpu->master_cycles += 18;
    } else {
        c.PC = 0x84B6; // the byte after the two-byte branch
        cpu->cycle_count += 2;
        cpu->master_cycles += 12;
    }
    catch_up(cpu);
    return !c.flag_z;
}

void d9_load(InterpRun* r) {
    Cpu65816& c = r->core;
    CpuState* cpu = r->cpu;
    cpu->cycle_count += 3;
    cpu->master_cycles += 18;
    const u8 v = g_ram[0x00D9];
    // The accumulator is eight bits wide here, so its high byte must survive. A value of 80 sets N
    // and clears Z, and the branch then falls through.
    c.A = u16((c.A & 0xFF00) | v);
    c.flag_z = v == 0;
    c.flag_n = v >> 7;
    c.PC = 0x84B4;
    catch_up(cpu);
}

// ---------------------------------------------------------------------------------------
// Vertical-blank waits on HVBJOY

constexpr u32 kVblankWaitPcs[22] = {
    0xC0849E, 0xC084A1, 0xC084A3, 0xC084A6, 0xC20B51, 0xC20B57, 0xC20B82, 0xC20B87,
    0xC2DB39, 0xC2DB3E, 0xC618D1, 0xC618D6, 0xC8F40F, 0xC8F414, 0xC8F425, 0xC8F42A,
    0xCA6D13, 0xCA6D18, 0xCC0538, 0xCC053D, 0xCC054E, 0xCC0553,
};

// The master time of the loop's last iteration before the beam event it waits for; 0 when
// the shortcut does not apply.
u64 vblank_target(u32 pc24, u64 master, const Machine* m) {
    u64 period, mark;
    u8 branch;
    // Both forms load $4212, with a two-byte or a three-byte address. The longer one takes 6 more
    // master cycles per lap and has its branch one byte further on. A listed address that does not
    // start such a load yields 0.
    if (code_byte(pc24, 0) == 0xAD && code_byte(pc24, 1) == 0x12 && code_byte(pc24, 2) == 0x42) {
        period = 42;
        mark = 306941;
        branch = code_byte(pc24, 3);
    } else if (code_byte(pc24, 0) == 0xAF && code_byte(pc24, 1) == 0x12 &&
               code_byte(pc24, 2) == 0x42) {
        period = 48;
        mark = 306947;
        branch = code_byte(pc24, 4);
    } else {
        return 0;
    }
    const BusRegisters& regs = m->regs;
    // Position in the frame, in master cycles; line n starts at n * 1364.
    const u64 intra = master % kMasterCyclesPerFrame;
    const u32 v = regs.v;
    const u32 vtime = regs.vtime;
    if (branch == 0x10 && v > 0 && v < 225) {
        if (regs.virq_enable && v < vtime && vtime <= 224 && intra < u64(vtime) * 1364) {
            const u64 d = u64(vtime) * 1364 - intra - 1;
            return d / period > 0 ? master + d - d % period : 0;
        }
        if (intra > 306900 || 306900 - intra < period) return 0;
        // Only whole laps are skipped, so the loop stays in phase. From intra 306800 with period
        // 42, 141 is cut to 126, three laps, landing at 306926, the first lap start past 225 *
        // 1364 = 306900.
        return master + (mark - intra) - (mark - intra) % period;
    }
    if (branch == 0x30 && v >= 225 && v <= 261 &&
        !(regs.virq_enable && v <= vtime && vtime < 262)) {
        const u64 left = kMasterCyclesPerFrame - intra;
        if (left < period) return 0;
        // Rounds down to whole laps, so it never passes the frame's end: 1000 cycles left with
        // period 42 become 966, or 23 laps.
        return master + left - left % period;
    }
    return 0;
}

} // namespace

// A step of 0 marks a record as empty. Key 64 lies just above the 0 to 63 that quick_key returns,
// so a slot's first use unlinks it from a list no lookup visits.
void wait_loops_clear(WaitLoopTables* t) {
    std::memset(t, 0, sizeof *t);
    std::memset(t->slot_key, kEmptyKey, sizeof t->slot_key);
}

bool wait_loops_poll_gate_on() { return sw().poll_gate; }

// Compares this step with recorded earlier ones and then records it. A state must come back twice
// before the run ends: in a two-step loop first recorded at step 10, step 12 stores repeats = 1,
// and step 14 reaches 2 and exits.
i32 wait_loops_spin(InterpRun* r) {
    WaitLoopTables& t = r->wait;
    const InterpCounters& k = g_interp_counters;
    const Cpu65816& c = r->core;
    // A record keeps the core's registers with the PC of the step being checked, which the
    // core still holds unless the $D9 shortcut ran on this step.
    WaitSpinRegs moved;
    const void* live = &c.A;
    if (c.PC != u16(r->pc24)) {
        std::memcpy(&moved, &c.A, kRegBytes);
        moved.pc = u16(r->pc24);
        live = &moved;
    }
    const u32 key = quick_key(r->pc24, live, k.writes);
    u32 repeats = 0, poll_repeats = 0;
    u32 bucket = 0xFFFFFFFFu; // worked out on the first candidate
    bool fast_forward_refused = false;
    // Each set bit is a slot of the ring holding a record under this key. slots & (slots - 1)
    // drops the lowest bit, so the slots are visited in rising order.
    for (u64 slots = t.key_slots[key]; slots; slots &= slots - 1) {
        const WaitSpinRecord& match = t.spin[std::countr_zero(slots)];
        // Passes over empty records, records from a later step number and those more than 256
        // steps old.
        if (match.step == 0 || r->step < match.step || r->step - match.step > 256 ||
            !same_state(match, r->pc24, live))
            continue;
        if (bucket == 0xFFFFFFFFu) {
            WaitSpinRegs now;
            std::memcpy(&now, live, kRegBytes);
            bucket = spin_bucket(r->pc24, now, k.writes, k.volatile_reads_outside_poll);
        }
        if (record_bucket(match) != bucket) continue;
        // The lap may read volatile registers, but only at poll sites, and it has read nothing
        // else outside ROM. Time alone can end such a loop, so its cost can be replayed.
        if (g_interp_poll_site_count > 0 && !fast_forward_refused &&
            match.volatile_reads_outside_poll == k.volatile_reads_outside_poll &&
            match.non_rom_reads == k.non_rom_reads) {
            poll_repeats = match.poll_repeats + 1;
            if (poll_repeats > 1 && interp_deadline()) {
                if (const i32 ended = poll_fast_forward(r, match); ended >= 0) return ended;
                // One refusal holds for the rest of this step; further candidates are not tried
                // for the replay.
                fast_forward_refused = true;
            }
        }
        // No volatile read at all since the match, so another lap would give the same result. Only
        // something outside the loop can end it.
        if (match.volatile_reads == k.volatile_reads) {
            repeats = match.repeats + 1;
            if (repeats < 2) break;
            return interp_exit_to_scheduler(r->cpu, &r->core, r->pc24, 1, kResumeQuiescent);
        }
    }
    const u32 slot = r->step & 63;
    // The slot must leave its old key's list before it is reused, or that list would point to a
    // record of another key.
    t.key_slots[t.slot_key[slot]] &= ~(1ull << slot);
    WaitSpinRecord& rec = t.spin[slot];
    store_spin_record(rec, r, live);
    // The counts travel with the newest record, which is how the next lap knows how often the
    // state has come back.
    rec.repeats = repeats;
    rec.poll_repeats = poll_repeats;
    t.slot_key[slot] = u8(key);
    t.key_slots[key] |= 1ull << slot;
    return -1;
}

i32 wait_loops_d9(InterpRun* r) {
    const Cpu65816& c = r->core;
    // The PC first: it rules out nearly every step at once.
    if (c.PB != 0xC0 || (c.PC != 0x84B2 && c.PC != 0x84B4) || !sw().d9 || !g_machine)
        return -1;
    // With interrupts masked the awaited IRQ could not arrive. The other tests make the load an
    // eight-bit read of address 0000D9, which is what d9_load does.
    if (c.flag_i || !c.flag_m || c.flag_e || c.D != 0) return -1;
    const BusRegisters& regs = g_machine->regs;
    if (!regs.virq_enable || regs.vtime != 216 || !d9_rom_matches()) return -1;
    // A normal lap is test, load, test, branch. When the run enters at 84B4, the pending branch
    // goes first, so that the load starts from 84B2.
    for (;;) {
        if (const i32 ended = d9_exit_test(r); ended >= 0) return ended;
        if (r->core.PC == 0x84B4 && d9_branch(r)) return kWaitMovedOn;
        d9_load(r);
        if (const i32 ended = d9_exit_test(r); ended >= 0) return ended;
        if (d9_branch(r)) return kWaitMovedOn;
    }
}

// Moves the clock up to the end of the wait and still returns -1: the load at pc24 then runs as
// usual and sees the beam at its new place.
i32 wait_loops_vblank(InterpRun* r) {
    const u32 pc24 = r->pc24;
    bool listed = false;
    for (u32 pc : kVblankWaitPcs)
        listed |= pc == pc24;
    if (!listed) return -1;
    Machine* m = g_machine;
    CpuState* cpu = r->cpu;
    const u64 master = cpu->master_cycles;
    if (sw().vff_log)
        std::fprintf(stderr,
                     "[VFF] entry f=%d pc=%06X m=%llu intra=%llu v=%u h=%u beamML=%llu "
                     "apu_pend=%llu\n",
                     int(g_frame_counter), pc24, (unsigned long long)master,
                     (unsigned long long)(master % kMasterCyclesPerFrame), m->regs.v, m->regs.h,
                     (unsigned long long)m->master_clock,
                     (unsigned long long)g_interp_counters.pending);
    // The shortcut stays off for the first frames, and also while a horizontal IRQ is enabled,
    // since vblank_target takes only the vertical one into account.
    if (!sw().vblank_ff || g_frame_counter <= 10 || m->regs.hirq_enable) return -1;
    const u64 target = vblank_target(pc24, master, m);
    // Covers the 0 that stands for no shortcut as well as a target that is not ahead.
    if (target <= master) return -1;
    const u64 skip = target - master;
    if (sw().vff_log)
        std::fprintf(stderr,
                     "[VFF] fire f=%d pc=%06X m=%llu v=%u h=%u d=%llu target=%llu skip=%llu\n",
                     int(g_frame_counter), pc24, (unsigned long long)master, m->regs.v, m->regs.h,
                     (unsigned long long)(target - master), (unsigned long long)target,
                     (unsigned long long)skip);
    // The APU takes the skipped time in pieces it can run in one catch-up each.
    u64 rest = g_interp_counters.pending + skip;
    for (int k = 0; k < 64 && rest > 0; ++k) {
        const u64 chunk = rest < 188220 ? rest : 188220;
        g_interp_counters.pending = chunk;
        rest -= chunk;
        interp_flush_apu(cpu);
    }
    // Zero unless 64 pieces were not enough; whatever is left stays owed.
    g_interp_counters.pending += rest;
    // The clock moves only after the APU has had its share, and the bus then follows to the same
    // time.
    cpu->master_cycles = target;
    bus_catch_up(m, target);
    return -1;
}

// Looks for tight loops by their backward jumps, then for one known button wait. The yield mode is
// passed on with either exit.
i32 wait_loops_poll_gate(InterpRun* r) {
    const Cpu65816& c = r->core;
    const u32 pc24 = r->pc24;
    const u8 flag = r->yield_mode ? 1 : 0;
    const u8 op = code_byte(pc24, 0);
    WaitLoopTables& t = r->wait;
    // Only a jump back of at most 64 bytes within the bank counts as a loop head, for example from
    // 808010 to 808000.
    if (r->has_prev && (r->prev_pc >> 16) == (pc24 >> 16) && r->prev_pc > pc24 &&
        r->prev_pc - pc24 <= 64) {
        WaitGateRecord now{pc24,
                           c.A,
                           c.X,
                           c.Y,
                           c.S,
                           c.D,
                           c.DB,
                           c.flag_c,
                           c.flag_z,
                           c.flag_v,
                           c.flag_n,
                           c.flag_i,
                           c.flag_d,
                           c.flag_m,
                           c.flag_x,
                           c.flag_e,
                           g_interp_counters.writes,
                           g_interp_counters.non_rom_reads,
                           r->step};
        // At most one record is kept for a PC, because a hit is overwritten in place below.
        int found = -1;
        for (int k = 3; k >= 0 && found < 0; --k)
            if (t.gate[k].step != 0 && t.gate[k].pc == pc24) found = k;
        if (found >= 0) {
            const WaitGateRecord& e = t.gate[found];
            const bool same = r->step >= e.step && r->step - e.step <= 256 && e.a == now.a &&
                              e.x == now.x && e.y == now.y && e.s == now.s && e.d == now.d &&
                              e.db == now.db && e.c == now.c && e.z == now.z && e.v == now.v &&
                              e.n == now.n && e.i == now.i && e.dflag == now.dflag &&
                              e.m == now.m && e.xflag == now.xflag && e.e == now.e &&
                              e.writes == now.writes;
            // Equal registers, no writes and no read outside ROM since the last visit: the next
            // lap can only repeat this one.
            if (same && e.non_rom_reads == now.non_rom_reads)
                return interp_exit_to_scheduler(r->cpu, &c, pc24, flag, kResumeStablePoll);
            // The lap differed, so the newest visit becomes the one to compare with.
            t.gate[found] = now;
        } else {
            t.gate[t.gate_next] = now;
            // New loop heads replace the four records in turn.
            t.gate_next = (t.gate_next + 1) & 3;
        }
    }
    // LDA $4218; BNE +5; LDA $4219; BEQ back: waiting for a button.
    static constexpr u8 kJoypadWait[8] = {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42};
    // Z is set, so this BEQ will be taken: no button has been seen in either byte.
    if (op == 0xF0 && c.flag_z) {
        bool match = true;
        // Compares the eight bytes just before the branch, at offsets -8 to -1.
        for (int k = 0; k < 8 && match; ++k)
            match = code_byte(pc24, k - 8) == kJoypadWait[k];
        const i8 offset = i8(code_byte(pc24, 1));
        if (match && offset < 0) {
            // Relative to the byte after the two-byte branch: an offset of F6 is -10 and leads to
            // pc24 - 8, the first load. The run resumes there, with the branch already taken.
            const u32 target = (pc24 & 0xFF0000) | u16(pc24 + 2 + offset);
            return interp_exit_to_scheduler(r->cpu, &c, target, flag, kResumeJoypadWait);
        }
    }
    return -1;
}
