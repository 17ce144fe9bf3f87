#include "runtime/bus.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "coprocessors/sdd1.h"
#include "runtime/apu_sync.h"
#include "runtime/cartridge.h"
#include "runtime/controller.h"
#include "runtime/cpu_state.h"
#include "runtime/dma.h"
#include "runtime/env.h"
#include "runtime/frame.h"
#include "runtime/host_link.h"
#include "runtime/interp_bridge.h"
#include "runtime/save_state.h"
#include "services/apu_stats.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

Machine* g_machine = nullptr;
Machine* g_bus_latch_machine = nullptr;
u8 g_bus_irq_timers_off = 0;
u8 g_bus_nmi_flag_suppressed = 0;
void (*g_bus_dma_charge_hook)(Machine*, u64) = nullptr;
void (*g_bus_wram_watch_hook)(u32, u8, const char*) = nullptr;
u8 g_bus_catch_up_off = 0;
void (*g_hv_latch_hook)(u16*, u16*) = nullptr;
u8 hdmaen_last = 0;

namespace {

constexpr u32 kVisibleEnd = 225; // first line of vblank
constexpr u32 kMaxPiece = std::numeric_limits<u32>::max();

u32 g_state_version = STATE_VERSION;

// While a frame is captured its HDMA runs later, in the render; meanwhile this copy of the
// channels steps through the tables line by line, moving nothing, to tell what the
// console's HDMA takes from the CPU.  Rebuilt at every frame start.
DmaController g_hdma_shadow{};
bool g_hdma_shadow_on = false; // a channel of the copy is enabled

void hdma_shadow_changed() {
    g_hdma_shadow_on = false;
    for (const DmaChannel& ch : g_hdma_shadow.channels)
        g_hdma_shadow_on |= ch.hdma_enabled != 0;
}

// The CPU is held while HDMA runs; only running code has a clock to hold.
void hold_cpu_for_hdma(u32 cycles) {
    if (cycles && interp_bridge_running()) g_cpu.master_cycles += cycles;
}

// A channel the copy does not run takes the registers as they stand before it starts.
void hdma_shadow_arm(Machine* m, u8 w) {
    if (!m->dma) return;
    for (int i = 0; i < 8; ++i)
        if (!g_hdma_shadow.channels[i].hdma_enabled)
            g_hdma_shadow.channels[i] = m->dma->channels[i];
    g_hdma_shadow.machine = m;
    dma_arm(&g_hdma_shadow, w, true);
    hdma_shadow_changed();
}

void hdma_shadow_frame_start(Machine* m) {
    if (!m->dma) return;
    g_hdma_shadow = *m->dma;
    hdma_shadow_changed();
    hold_cpu_for_hdma(dma_hdma_init_cycles(&g_hdma_shadow));
}

bool nmi_flag_visible(const Machine* m) { return m->nmi_flag && !g_bus_nmi_flag_suppressed; }

// The beam leaves a line: NMI and the raster field swap after line 224, and at the frame
// wrap the NMI flag falls and the PPU starts its frame.  True when a new frame starts.
bool next_line(Machine* m, u32& h, u32& v) {
    h = 0;
    if (v == 224) {
        if (m->regs.nmi_read_early)
            m->regs.nmi_read_early = 0;
        else if (!g_bus_nmi_flag_suppressed)
            m->nmi_flag = 1;
        ppu_raster_swap_field();
    }
    if (++v < kLinesPerFrame) return false;
    v = 0;
    m->nmi_flag = 0;
    if (m->ppu) ppu_frame_start(m->ppu);
    return true;
}

// Steps 3-4 of a beam step: the auto-joypad read starts at line 225 and runs for a while.
void autojoy_step(Machine* m, u32 h, u32 v, u32 step) {
    BusRegisters& r = m->regs;
    if (r.autojoy_enable && v == kVisibleEnd && h == 0) {
        r.autojoy_busy = kAutoJoypadCycles;
        joy_auto_read(m);
    }
    if (r.autojoy_busy > 0)
        r.autojoy_busy = u16(step >= r.autojoy_busy ? 0 : r.autojoy_busy - step);
}

// A poll of HVBJOY moves the beam a little on its own, so wait loops see it progress; the
// master clock, HDMA and the IRQ timer are left alone.
void hvbjoy_poll_advance(Machine* m, u32 n) {
    BusRegisters& r = m->regs;
    u32 h = r.h, v = r.v;
    while (n > 0) {
        const u32 step = std::min(n, kMasterCyclesPerLine - h);
        autojoy_step(m, h, v, step);
        h += step;
        n -= step;
        if (h >= kMasterCyclesPerLine && next_line(m, h, v)) r.irq_raised_this_frame = 0;
    }
    r.h = u16(h);
    r.v = u16(v);
    r.in_vblank = v >= kVisibleEnd;
}

bool hblank_exact() {
    static const int setting = [] {
        const char* v = std::getenv("KORVATH_HBLANK_EXACT");
        return v ? (v[0] != '0' ? 1 : 0) : -1;
    }();
    if (setting >= 0) return setting == 1;
    // Interpreted code counts its cycles, so the flag can follow the read's own cycle.
    return interp_bridge_running() || rt_apu_master_clock_mode();
}

// The H-blank flag is set from dot 274 to the start of dot 1.  Code without a cycle count
// of its own sees it from the end of the picture on.
constexpr u64 kHblankStart = 274 * 4, kHblankEnd = 4;
constexpr u32 kPictureEnd = 1024;

u8 read_hvbjoy(Machine* m) {
    BusRegisters& r = m->regs;
    if (!interp_bridge_running() && !m->hvbjoy_catch_up) hvbjoy_poll_advance(m, 64);
    bool hblank, vblank = r.in_vblank || r.v >= kVisibleEnd;
    if (hblank_exact()) {
        // Both flags as they stand at the read's own cycle, which may lie past the beam.
        const u64 t = rt_cpu_cycles() + interp_access_offset(0x4212, 20);
        const u64 p = r.h + (t > m->master_clock ? t - m->master_clock : 0);
        const u64 h = p % kMasterCyclesPerLine;
        hblank = h < kHblankEnd || h >= kHblankStart;
        vblank = (r.v + p / kMasterCyclesPerLine) % kLinesPerFrame >= kVisibleEnd;
    } else {
        hblank = r.h >= kPictureEnd;
    }
    return u8((r.autojoy_busy > 0 ? 0x01 : 0) | (hblank ? 0x40 : 0) | (vblank ? 0x80 : 0));
}

// A read of RDNMI in the first cycle after the flag rises returns it set without clearing
// it, so a loop that polls the flag can see one vblank twice.
constexpr i64 kNmiHoldCycles = 6;

// RDNMI at the moment of its read within the instruction, which may lie past the beam.
u8 read_rdnmi(Machine* m) {
    BusRegisters& r = m->regs;
    bool flag = nmi_flag_visible(m), hold = false;
    if (!g_bus_nmi_flag_suppressed && (r.v == 224 || r.v == 225)) {
        const u64 t = rt_cpu_cycles() + interp_access_offset(0x4210, 0);
        const i64 p = i64(r.h) + (t > m->master_clock ? i64(t - m->master_clock) : 0);
        const i64 since_rise = r.v == 225 ? p : p - i64(kMasterCyclesPerLine);
        if (since_rise >= 0) {
            hold = since_rise < kNmiHoldCycles;
            if (r.v == 224) { // the flag rises within this instruction, before the read
                flag = true;
                if (!hold) r.nmi_read_early = 1;
            }
        }
    }
    const u8 v = u8(0x02 | ((flag || r.nmi_in_service) ? 0x80 : 0));
    if (!hold) m->nmi_flag = 0;
    r.nmi_in_service = 0;
    return v;
}

u8 read_apu_port(Machine* m, u16 addr) {
    MachineLockGuard lock;
    rt_apu_sync_port(addr);
    const u8 value = rt_apu_port_read_hooks(addr, m->apu ? m->apu->output[addr & 3] : 0);
    rt_port_log(addr, 'R', value);
    apu_events_cpu_read(addr & 3, value);
    return value;
}

void wram_watch(u32 offset, u8 value, const char* tag) {
    if (g_bus_wram_watch_hook) g_bus_wram_watch_hook(offset, value, tag);
}

struct DmaSettings {
    bool align;
    long long lead;
    long long end_speed;
    bool lead_set, end_speed_set;
};

const DmaSettings& dma_settings() {
    static const DmaSettings settings = [] {
        const char* align = std::getenv("KORVATH_DMA_ALIGN");
        return DmaSettings{!(align && align[0] == '0'), rt_env_int("KORVATH_DMA_LEAD", 30),
                           rt_env_int("KORVATH_DMA_END_SPEED", 6), rt_env_set("KORVATH_DMA_LEAD"),
                           rt_env_set("KORVATH_DMA_END_SPEED")};
    }();
    return settings;
}

constexpr u32 kNoOffset = 0xFFFFFFFFu;
// An access's offset falls 2 cycles into it; a $42xx write lasts 6.
constexpr i64 kIoWriteRest = 4;

u32 dma_channel_size(const DmaController* dma, int ch) {
    const u16 size = dma->channels[ch].size;
    return size ? size : 0x10000;
}

// Master cycles from the beam's position to the first HDMA point at or after `offset`
// (one of lines 0-224); UINT64_MAX when there is none before `limit`.
u64 next_hdma_point(const BusRegisters& r, u64 offset, u64 limit) {
    u64 at = kHdmaPoint > r.h ? kHdmaPoint - r.h : kHdmaPoint + kMasterCyclesPerLine - r.h;
    u32 line = kHdmaPoint > r.h ? r.v : (r.v + 1) % kLinesPerFrame;
    if (offset > at) {
        const u64 lines = (offset - at + kMasterCyclesPerLine - 1) / kMasterCyclesPerLine;
        at += lines * kMasterCyclesPerLine;
        line = u32((line + lines) % kLinesPerFrame);
    }
    for (; at < limit; at += kMasterCyclesPerLine, line = (line + 1) % kLinesPerFrame)
        if (line < kVisibleEnd) return at;
    return std::numeric_limits<u64>::max();
}

// Master cycles of DRAM refresh in the first `p` cycles counted from a line's start.
u64 refresh_before(u64 p) {
    const u64 into = p % kMasterCyclesPerLine;
    const u64 part =
        into > kDramRefreshPoint ? std::min<u64>(into - kDramRefreshPoint, kDramRefreshCycles) : 0;
    return p / kMasterCyclesPerLine * kDramRefreshCycles + part;
}

// The beam offset from position `h` at which a transfer that is at offset `at` has run
// `cycles` more of its own: the refresh halts it for its 40 cycles of every line.
u64 transfer_advance(u32 h, u64 at, u64 cycles) {
    const u64 own = h + at - refresh_before(h + at) + cycles;
    constexpr u64 kOwnPerLine = kMasterCyclesPerLine - kDramRefreshCycles;
    const u64 into = own % kOwnPerLine;
    const u64 end = own / kOwnPerLine * kMasterCyclesPerLine + into +
                    (into > kDramRefreshPoint ? kDramRefreshCycles : 0);
    return end - h;
}

// The bytes each channel of a general DMA moves: an HDMA start on a channel ends that
// channel's transfer there, with its count left over.  Channels run one after the other,
// 8 master cycles of overhead each and 8 per byte, after 8 to start; the DRAM refresh
// holds the transfer meanwhile.
void dma_bytes_moved(Machine* m, u8 w, u32 (&moved)[8]) {
    const u32 h = m->regs.h;
    u64 t = transfer_advance(h, 0, 8);
    for (int ch = 0; ch < 8; ++ch) {
        moved[ch] = 0;
        if (!(w & (1 << ch))) continue;
        t = transfer_advance(h, t, 8);
        const u32 size = dma_channel_size(m->dma, ch);
        moved[ch] = size;
        if (m->dma->channels[ch].hdma_enabled) {
            const u64 cut = next_hdma_point(m->regs, t, transfer_advance(h, t, u64(size) * 8));
            if (cut != std::numeric_limits<u64>::max()) {
                const u64 own = cut - t - (refresh_before(h + cut) - refresh_before(h + t));
                moved[ch] = u32((own + 7) / 8);
            }
        }
        t = transfer_advance(h, t, u64(moved[ch]) * 8);
    }
}

// Master cycles a general DMA of the channels in w halts the CPU for.
u64 dma_charge(Machine* m, u8 w, const u32 (&moved)[8]) {
    u64 body = 0;
    for (int ch = 0; ch < 8; ++ch)
        if (w & (1 << ch)) body += u64(moved[ch]) * 8 + 8;
    const DmaSettings& cfg = dma_settings();
    if (!cfg.align) return body + 12;
    if (w == 0) return 0;
    i64 lead = cfg.lead, e = cfg.end_speed;
    // Interpreted code knows its cycles: the transfer starts as the $420B write ends, and
    // the CPU resumes on the edge of its next cycle, an opcode fetch where it runs.
    if (interp_bridge_running()) {
        const u32 write = interp_access_offset(0x420B, kNoOffset);
        if (!cfg.lead_set && write != kNoOffset) lead = i64(write) + kIoWriteRest;
        if (!cfg.end_speed_set) e = cpu_access_cycles(interp_current_pc());
    }
    i64 now = i64(rt_cpu_cycles()) + lead;
    const BusRegisters& r = m->regs;
    i64 s = i64(m->master_clock) - r.h;
    if (r.v == 261) s += kMasterCyclesPerLine;
    if ((r.v == 0 || r.v == 261) && s != 0) {
        const i64 u = s + (s % 8) + 12;
        if (now - 18 < u && u <= now - 6)
            now += 6;
        else if (now - 6 < u && u <= now)
            now += 12;
    }
    const i64 c = i64(body) - (now % 8) + 16;
    return u64(e > 0 ? c + e - (c % e) : c);
}

void start_general_dma(Machine* m, u8 w) {
    static int traced = 0;
    if (bus_reg_trace_on() && w && traced < 30) {
        ++traced;
        for (int ch = 0; ch < 8; ++ch) {
            if (!(w & (1 << ch))) continue;
            const DmaChannel& c = m->dma->channels[ch];
            std::fprintf(stderr, "[DMA_TRIG] ch%d bAdr=$%02X src=%02X:%04X size=$%04X\n", ch,
                         c.b_address, c.a_bank, c.a_address, c.size);
        }
    }
    u32 moved[8];
    dma_bytes_moved(m, w, moved);
    const u64 charge = dma_charge(m, w, moved);
    static const bool log = rt_env_set("KORVATH_DMA_LOG");
    if (log) {
        u64 body = 0;
        for (int ch = 0; ch < 8; ++ch)
            if (w & (1 << ch)) body += u64(moved[ch]) * 8 + 8;
        std::fprintf(stderr, "[dma] now=%llu ch=%02X body=%llu charge=%llu\n",
                     (unsigned long long)rt_cpu_cycles(), w, (unsigned long long)body,
                     (unsigned long long)charge);
    }
    if (g_bus_dma_charge_hook) {
        g_bus_dma_charge_hook(m, charge);
    } else {
        // An IRQ match ends a beam run early; the transfer still takes its whole time.
        for (u64 left = charge; left > 0;) {
            const u32 ran = bus_run(m, u32(std::min<u64>(left, kMaxPiece)), true);
            m->master_clock += ran;
            left -= ran;
        }
        // The CPU is halted for the transfer: its clock moves with the beam, or the next
        // catch-up would wind the beam's clock back and the frame's deadline come early.
        g_cpu.master_cycles += charge;
        interp_add_pending(nullptr, charge);
    }
    // A cut channel moves its share as a transfer of that size; its count then holds what
    // was left.
    u32 size[8];
    u8 armed = w;
    for (int ch = 0; ch < 8; ++ch) {
        size[ch] = dma_channel_size(m->dma, ch);
        if (!(w & (1 << ch)) || moved[ch] == size[ch]) continue;
        if (moved[ch] == 0) armed &= u8(~(1 << ch));
        m->dma->channels[ch].size = u16(moved[ch]);
    }
    dma_arm(m->dma, armed, false);
    while (dma_step(m->dma)) {
    }
    for (int ch = 0; ch < 8; ++ch)
        if ((w & (1 << ch)) && moved[ch] < size[ch])
            m->dma->channels[ch].size = u16(size[ch] - moved[ch]);
}

// The multiply/divide unit, brought up to the CPU's current cycle: one bit per cycle after
// the write that started it.  Outside the interpreter there is no cycle to go by, so it
// finishes at once.
void alu_run(Machine* m) {
    BusRegisters& r = m->regs;
    const bool timed = interp_bridge_running();
    const u32 now = u32(g_cpu.cycle_count + interp_access_cycle());
    if (r.alu_mpy_left || r.alu_div_left) {
        u32 steps = timed ? now - r.alu_cycle : 16;
        for (; steps > 0 && r.alu_mpy_left; --steps, --r.alu_mpy_left) {
            if (r.rddiv & 1) r.rdmpy = u16(r.rdmpy + r.alu_shift);
            r.rddiv >>= 1;
            r.alu_shift <<= 1;
        }
        for (; steps > 0 && r.alu_div_left; --steps, --r.alu_div_left) {
            r.alu_shift >>= 1;
            r.rddiv = u16(r.rddiv << 1);
            if (r.rdmpy >= r.alu_shift) {
                r.rdmpy = u16(r.rdmpy - r.alu_shift);
                r.rddiv |= 1;
            }
        }
    }
    r.alu_cycle = now;
}

// The master cycle of a line at which the timer IRQ rises: 3.5 dots after the H counter
// reaches HTIME, or 2.5 dots into line VTIME when only V-IRQ is on.  The counter never
// reaches an HTIME past 339 (no match); HTIME 339 rises at the line's last cycle.
u32 irq_match_point(const BusRegisters& r) {
    if (!r.hirq_enable) return 10;
    if (r.htime > 339) return kMasterCyclesPerLine;
    return std::min<u32>(u32(r.htime) * 4 + 14, kMasterCyclesPerLine - 1);
}

bool alu_busy(const BusRegisters& r) { return r.alu_mpy_left || r.alu_div_left; }

// WRMPYB starts a multiply: RDDIV shifts WRMPYB:WRMPYA out bit by bit and ends as WRMPYB.
// A write while the unit is busy only clears the product.
void start_multiply(Machine* m, u8 b) {
    BusRegisters& r = m->regs;
    alu_run(m);
    r.rdmpy = 0;
    if (alu_busy(r)) return;
    r.rddiv = u16(b << 8 | r.wrmpya);
    r.alu_shift = b;
    r.alu_mpy_left = 8;
    if (!interp_bridge_running()) alu_run(m);
}

// WRDIVB starts a divide: a restoring division, one quotient bit per cycle.  A write while
// the unit is busy only reloads the dividend.
void start_divide(Machine* m, u8 divisor) {
    BusRegisters& r = m->regs;
    alu_run(m);
    r.rdmpy = r.wrdiv;
    if (alu_busy(r)) return;
    r.alu_shift = u32(divisor) << 16;
    r.alu_div_left = 16;
    if (!interp_bridge_running()) alu_run(m);
}

void write_nmitimen(Machine* m, u8 w) {
    BusRegisters& r = m->regs;
    // The NMI line is the flag and the enable together: enabling it while the flag is up
    // raises it at once.
    if (!r.nmi_enable && (w & 0x80) && nmi_flag_visible(m)) r.nmi_pending = 1;
    r.autojoy_enable = w & 1;
    if (!r.autojoy_enable) r.autojoy_busy = 0;
    r.hirq_enable = (w >> 4) & 1;
    r.virq_enable = (w >> 5) & 1;
    r.nmi_enable = (w >> 7) & 1;
    static int traced = 0;
    if (bus_reg_trace_on() && traced < 20) {
        ++traced;
        std::fprintf(stderr, "[CPU_W] $4200=$%02X (NMI=%d IRQ_h=%d IRQ_v=%d AJR=%d)\n", w,
                     (w >> 7) & 1, (w >> 4) & 1, (w >> 5) & 1, w & 1);
    }
    if (!r.hirq_enable && !r.virq_enable) r.timeup = 0;
}

} // namespace

namespace {

// Whether n cycles from dot h of line v stay inside the line and meet nothing the loop below
// acts on: the HDMA point, the auto-joypad read, an IRQ match (passed or to come).  Most runs
// are one instruction's few cycles, and they are only a move of the beam.
bool quiet_within_line(const BusRegisters& r, u32 h, u32 v, u32 n, bool events) {
    if (h == 0 || h + n >= kMasterCyclesPerLine || r.autojoy_busy > 0) return false;
    if (v < kVisibleEnd && h < kHdmaPoint && h + n >= kHdmaPoint) return false;
    if (!events || g_bus_irq_timers_off || !(r.hirq_enable || r.virq_enable)) return true;
    if (r.virq_enable && v != r.vtime) return true;
    const u32 match = irq_match_point(r);
    return match >= kMasterCyclesPerLine || (match >= h && match >= h + n);
}

// A run quiet_within_line passed: only the beam moves.
void move_beam(BusRegisters& r, u32 h) {
    r.h = u16(h);
    r.in_vblank = r.v >= kVisibleEnd;
}

} // namespace

u32 bus_run(Machine* m, u32 n, bool events) {
    BusRegisters& r = m->regs;
    u32 h = r.h, v = r.v, sum = 0;
    if (quiet_within_line(r, h, v, n, events)) {
        move_beam(r, h + n);
        return n;
    }
    const bool hdma_on = !r.hdma_beam_off;
    bool shadow_on = !hdma_on && g_hdma_shadow_on;
    while (n > 0) {
        u32 step = std::min(n, kMasterCyclesPerLine - h);
        if (events && v < kVisibleEnd && h < kHdmaPoint && kHdmaPoint - h < step &&
            (hdma_on || shadow_on || r.autojoy_busy > 0))
            step = kHdmaPoint - h;
        autojoy_step(m, h, v, step);
        if (events && !g_bus_irq_timers_off && (r.hirq_enable || r.virq_enable)) {
            const bool line_matches = !r.virq_enable || v == r.vtime;
            const u32 match = irq_match_point(r);
            if (line_matches && match < kMasterCyclesPerLine) {
                if (match < h) {
                    const u32 key = v << 16 | match;
                    if (!r.irq_raised_this_frame && key != r.missed_key) {
                        ++r.missed_count;
                        r.missed_key = key;
                        r.missed_line = u16(v);
                        r.missed_lateness = u16(h - match);
                    }
                } else if (match < h + step) {
                    ++r.irq_raised_count;
                    r.timeup = 1;
                    r.irq_raised_this_frame = 1;
                    sum += match - h + 1;
                    r.h = u16(match + 1);
                    r.v = u16(v);
                    r.in_vblank = v >= kVisibleEnd;
                    return sum;
                }
            }
        }
        h += step;
        n -= step;
        sum += step;
        if (events && v < kVisibleEnd && h == kHdmaPoint) {
            if (hdma_on)
                dma_hdma_line(m->dma);
            else if (shadow_on)
                hold_cpu_for_hdma(dma_hdma_line_cycles(&g_hdma_shadow));
        }
        if (h >= kMasterCyclesPerLine && next_line(m, h, v)) {
            if (events) {
                if (hdma_on) {
                    dma_hdma_init(m->dma);
                } else {
                    hdma_shadow_frame_start(m);
                    shadow_on = g_hdma_shadow_on;
                }
                if ((r.hirq_enable || r.virq_enable) && !r.irq_raised_this_frame) {
                    ++r.silent_frames;
                    r.silent_vtime = r.vtime;
                }
            }
            r.irq_raised_this_frame = 0;
        }
    }
    r.h = u16(h);
    r.v = u16(v);
    r.in_vblank = v >= kVisibleEnd;
    return sum;
}

void bus_advance(Machine* m, u32 cycles) { m->master_clock += bus_run(m, cycles, true); }

namespace {

[[gnu::noinline]] void catch_up_through_events(Machine* m, u64 t) {
    if (g_bus_catch_up_off) return;
    if (t < m->master_clock) {
        m->master_clock = t;
        return;
    }
    while (m->master_clock < t) {
        const u32 piece = u32(std::min<u64>(t - m->master_clock, kMaxPiece));
        const u32 ran = bus_run(m, piece, true);
        m->master_clock += ran;
        if (ran < piece) break; // an IRQ matched: let the CPU take it
    }
}

} // namespace

void bus_catch_up(Machine* m, u64 t) {
    // Most catch-ups follow one instruction: a few cycles inside a line, which only move the
    // beam.  Everything else takes the full run.
    BusRegisters& r = m->regs;
    if (!g_bus_catch_up_off && t > m->master_clock && t - m->master_clock < kMasterCyclesPerLine) {
        const u32 n = u32(t - m->master_clock);
        if (quiet_within_line(r, r.h, r.v, n, true)) {
            move_beam(r, r.h + n);
            m->master_clock = t;
            return;
        }
    }
    catch_up_through_events(m, t);
}

u32 bus_cycles_to_irq(Machine* m) {
    const BusRegisters& r = m->regs;
    if (r.timeup || (!r.hirq_enable && !r.virq_enable)) return 0;
    const i64 a = irq_match_point(r);
    if (a >= kMasterCyclesPerLine) return 0;
    const i64 h = r.h;
    if (!r.virq_enable) return u32(h < a ? a - h : a - h + kMasterCyclesPerLine);
    if (r.vtime >= kLinesPerFrame) return 0;
    i64 lines;
    if (r.vtime > r.v)
        lines = i64(r.vtime) - r.v;
    else if (r.vtime < r.v)
        lines = i64(r.vtime) - r.v + kLinesPerFrame;
    else
        lines = h < a ? 0 : kLinesPerFrame;
    const i64 result = lines * kMasterCyclesPerLine + a - h;
    return result > i64(kMaxPiece) ? kMaxPiece : u32(result);
}

u32 bus_cycles_to_line(Machine* m, u32 line) {
    const BusRegisters& r = m->regs;
    if (line >= kLinesPerFrame || (line == r.v && r.h == 0)) return 0;
    const u32 lines = r.v < line ? line - r.v : line + kLinesPerFrame - r.v;
    return lines * kMasterCyclesPerLine - r.h;
}

void bus_hv_latch(u16* dot, u16* line) {
    Machine* m = g_bus_latch_machine;
    if (!m) return;
    u32 offset = interp_access_offset(0x2137, kNoOffset);
    if (offset == kNoOffset) offset = interp_access_offset(0x4201, 0);
    const u64 t = rt_cpu_cycles() + offset;
    i64 p = i64(m->regs.h) + i64(t - m->master_clock);
    i64 l = m->regs.v;
    // Whole lines at once: the latch may lie far from where the beam was last run to.
    i64 lines = p / kMasterCyclesPerLine;
    p -= lines * kMasterCyclesPerLine;
    if (p < 0) {
        p += kMasterCyclesPerLine;
        --lines;
    }
    l = ((l + lines) % kLinesPerFrame + kLinesPerFrame) % kLinesPerFrame;
    // Dots 323 and 327 last 6 master cycles, every other dot 4.
    const u32 d = p < 1292   ? u32(p / 4)
                  : p < 1298 ? 323
                  : p < 1310 ? u32((p - 2) / 4)
                  : p < 1316 ? 327
                             : u32((p - 4) / 4);
    static const bool log = rt_env_set("KORVATH_HV_LOG");
    if (log)
        std::fprintf(stderr, "[hv] h=%lld v=%d dot=%u at=%llu\n", (long long)p, int(l), d,
                     (unsigned long long)t);
    *dot = u16(d);
    *line = u16(l);
}

void bus_apu_catch_up(Machine* m) {
    BusRegisters& r = m->regs;
    if (rt_apu_master_clock_mode()) {
        r.apu_budget = 0;
        return;
    }
    r.apu_budget = std::min(r.apu_budget, 10000.0);
    const u32 n = r.apu_budget > 0 ? u32(r.apu_budget) : 0;
    if (m->apu) rt_apu_owe_clocks(m->apu, n);
    r.apu_budget = std::max(0.0, r.apu_budget - n);
}

u8 snes_read(Machine* m, u32 a24) {
    const u8 bank = u8(a24 >> 16);
    const u16 addr = u16(a24);
    if (bank == 0x7E || bank == 0x7F) return m->wram[a24 & 0x1FFFF];
    if ((bank & 0x40) == 0) {
        if (addr < 0x2000) return m->wram[addr];
        if (addr >= 0x2100 && addr <= 0x21FF) return bus_read_b(m, u8(addr));
        if (addr == 0x4016 || addr == 0x4017 || (addr >= 0x4200 && addr <= 0x421F))
            return bus_read_cpu_reg(m, addr);
        if (addr >= 0x4300 && addr <= 0x437F) return dma_read_reg(m->dma, u8(addr));
    }
    return cart_read(m->cart, bank, addr);
}

void snes_write(Machine* m, u32 a24, u8 v) {
    const u8 bank = u8(a24 >> 16);
    const u16 addr = u16(a24);
    if (bank == 0x7E || bank == 0x7F) {
        m->wram[a24 & 0x1FFFF] = v;
        wram_watch(a24 & 0x1FFFF, v, "snes_write");
    } else if ((bank & 0x40) == 0) {
        if (addr < 0x2000) {
            m->wram[addr] = v;
            wram_watch(addr, v, "snes_write_mirror");
        } else if (addr >= 0x2100 && addr <= 0x2183) {
            bus_write_b(m, u8(addr), v);
        } else if (addr == 0x4016 || (addr >= 0x4200 && addr <= 0x421F)) {
            bus_write_cpu_reg(m, addr, v);
        } else if (addr >= 0x4300 && addr <= 0x437F) {
            dma_write_reg(m->dma, u8(addr), v);
            if (m->cart && m->cart->chip_type == CHIP_SDD1 && m->cart->sdd1)
                sdd1_watch_dma_register(m->cart->sdd1, addr, v);
        }
    }
    cart_write(m->cart, bank, addr, v);
}

u8 bus_read_b(Machine* m, u8 reg) {
    if (reg < 0x40) return m->ppu ? ppu_read_register(m->ppu, reg) : 0;
    if (reg < 0x80) return read_apu_port(m, u16(0x2100 | reg));
    if (reg == 0x80) {
        const u8 v = m->wram[m->wmadd & 0x1FFFF];
        m->wmadd = (m->wmadd + 1) & 0x1FFFF;
        return v;
    }
    return 0;
}

void bus_write_b(Machine* m, u8 reg, u8 v) {
    if (reg < 0x40) {
        if (m->ppu) ppu_write_register(m->ppu, reg, v);
    } else if (reg < 0x80) {
        rt_apu_port_write(u16(0x2100 | reg), v);
    } else if (reg == 0x80) {
        const u32 offset = m->wmadd & 0x1FFFF;
        m->wram[offset] = v;
        wram_watch(offset, v, "wmdata");
        m->wmadd = (m->wmadd + 1) & 0x1FFFF;
    } else if (reg == 0x81) {
        m->wmadd = (m->wmadd & 0x1FF00) | v;
    } else if (reg == 0x82) {
        m->wmadd = (m->wmadd & 0x100FF) | u32(v) << 8;
    } else if (reg == 0x83) {
        m->wmadd = (m->wmadd & 0x0FFFF) | u32(v & 1) << 16;
    }
}

u8 bus_read_cpu_reg(Machine* m, u16 addr) {
    BusRegisters& r = m->regs;
    switch (addr) {
    case 0x4016:
    case 0x4017: return joy_serial_read(m, addr & 1);
    case 0x4210: return read_rdnmi(m);
    case 0x4211: {
        const u8 v = u8(r.timeup << 7);
        r.timeup = 0;
        return v;
    }
    case 0x4212: return read_hvbjoy(m);
    case 0x4213: return joy_wrio_bits();
    case 0x4214: alu_run(m); return u8(r.rddiv);
    case 0x4215: alu_run(m); return u8(r.rddiv >> 8);
    case 0x4216: alu_run(m); return u8(r.rdmpy);
    case 0x4217: alu_run(m); return u8(r.rdmpy >> 8);
    default:
        if (addr >= 0x4218 && addr <= 0x421F) return joy_read_reg(m, addr);
        return 0;
    }
}

void bus_write_cpu_reg(Machine* m, u16 addr, u8 w) {
    BusRegisters& r = m->regs;
    switch (addr) {
    case 0x4016: joy_latch(m, w); break;
    case 0x4200: write_nmitimen(m, w); break;
    case 0x4201:
        if (r.wrio_bit7 && !(w & 0x80) && m->ppu) ppu_read_register(m->ppu, 0x37);
        r.wrio_bit7 = w >> 7;
        joy_set_wrio(m, w);
        break;
    case 0x4202: r.wrmpya = w; break;
    case 0x4203: start_multiply(m, w); break;
    case 0x4204: r.wrdiv = u16((r.wrdiv & 0xFF00) | w); break;
    case 0x4205: r.wrdiv = u16((r.wrdiv & 0x00FF) | w << 8); break;
    case 0x4206: start_divide(m, w); break;
    case 0x4207: r.htime = u16((r.htime & 0x100) | w); break;
    case 0x4208: r.htime = u16((r.htime & 0x0FF) | (w & 1) << 8); break;
    case 0x4209:
        r.vtime = u16((r.vtime & 0x100) | w);
        if (r.virq_enable && r.v < kVisibleEnd && r.vtime < r.v) {
            ++r.vtime_behind_count;
            r.vtime_behind_value = r.vtime;
            r.vtime_behind_line = r.v;
        }
        break;
    case 0x420A: r.vtime = u16((r.vtime & 0x0FF) | (w & 1) << 8); break;
    case 0x420B: start_general_dma(m, w); break;
    case 0x420C:
        hdmaen_last = w;
        ppu_write_log_add(0x420C, w);
        ppu_raster_log_write(0x420C, r.v, w);
        dma_arm(m->dma, w, true);
        hdma_shadow_arm(m, w);
        break;
    default: break;
    }
}

bool bus_reg_trace_on() {
    static const bool on = rt_env_on("KORVATH_REG_TRACE");
    return on;
}

void bus_set_hdma_timing(Machine* m, bool on) { m->regs.hdma_beam_off = on ? 0 : 1; }
void bus_set_irq_timers(bool on) { g_bus_irq_timers_off = on ? 0 : 1; }

void bus_reset(Machine* m, bool clear_wram) {
    rt_apu_settle();
    cart_reset(m->cart);
    bus_cpu_record_reset(m->cpu_record);
    if (m->apu) apu_reset(m->apu);
    if (m->dma) {
        dma_reset(m->dma);
        g_hdma_shadow = *m->dma;
        hdma_shadow_changed();
    }
    if (m->ppu) ppu_reset(m->ppu);
    ppu_raster_reset();
    if (clear_wram) std::memset(m->wram, 0, kWramSize);
    BusRegisters& r = m->regs;
    r.htime = r.vtime = 0x1FF;
    m->wmadd = 0;
    r.h = r.v = 0;
    r.apu_budget = 0;
    r.hirq_enable = r.virq_enable = r.nmi_enable = 0;
    r.nmi_in_service = r.timeup = 0;
    m->nmi_flag = 0;
    m->hvbjoy_catch_up = 0;
    r.in_vblank = 0;
    r.autojoy_enable = 0;
    r.autojoy_busy = 0;
    m->joypad_latch_line = 0;
    m->serial_shift1 = m->serial_shift2 = 0;
    m->latched_pad1 = m->latched_pad2 = 0;
    joy_reset();
    r.wrio_bit7 = 1;
    g_hv_latch_hook = bus_hv_latch;
    r.rddiv = 0x0101;
    g_bus_latch_machine = m;
    r.wrmpya = 0xFF;
    r.rdmpy = 0xFE01;
    r.wrdiv = 0xFFFF;
    r.alu_mpy_left = r.alu_div_left = 0;
    r.nmi_read_early = 0;
    r.nmi_pending = 0;
}

namespace {

// The 40-byte register form of the oldest states.
void load_old_register_block(BusRegisters& r, const u8 (&old)[40]) {
    u8 block[sizeof(BusRegisters)] = {};
    std::memcpy(block, old, 26);
    std::memcpy(&r, block, sizeof block);
    r.in_vblank = old[26] ? 1 : 0;
    r.autojoy_enable = old[27] ? 1 : 0;
    std::memcpy(&r.autojoy_busy, old + 28, 2);
    std::memcpy(&r.rdmpy, old + 32, 2);
    std::memcpy(&r.wrdiv, old + 34, 2);
    std::memcpy(&r.rddiv, old + 36, 2);
    std::memcpy(&r.reserved6, old + 38, 2);
}

} // namespace

void bus_sync_state(Machine* m, StateStream* s) {
    rt_apu_settle();
    const u32 version = rt_state_version();
    bus_cpu_record_sync(m->cpu_record, s);
    if (m->apu) apu_serialize(m->apu, s);
    const bool oldest = !s->writing && version <= 7 && dma_state_is_older_layout(s);
    if (oldest)
        dma_load_legacy_block(m->dma, s);
    else
        dma_sync_state(m->dma, s);
    if (m->ppu) ppu_serialize(m->ppu, s);
    cart_sync_state(m->cart, s);
    if (version >= 6) {
        if (oldest) {
            u8 old[40];
            state_scratch(s, old, sizeof old);
            if (state_commits(s)) load_old_register_block(m->regs, old);
        } else {
            state_value(s, m->regs);
        }
    }
    state_bytes(s, m->wram, kWramSize);
    state_value(s, m->wmadd);
    if (version >= 7) {
        state_value(s, m->joypad_latch_line);
        state_value(s, m->serial_shift1);
        state_value(s, m->serial_shift2);
        state_value(s, m->latched_pad1);
        state_value(s, m->latched_pad2);
    } else if (state_commits(s)) {
        m->joypad_latch_line = m->serial_shift1 = m->serial_shift2 = 0;
        m->latched_pad1 = m->latched_pad2 = 0;
    }
    if (version >= 8) joy_sync_state(s);
    if (version >= 10)
        state_value(s, m->nmi_flag);
    else if (state_commits(s))
        m->nmi_flag = 0;
    if (!s->checking) m->cpu_record->e = 0;
}

u32 rt_state_version() { return g_state_version; }
void rt_set_state_version(u32 version) { g_state_version = version ? version : STATE_VERSION; }

void bus_cpu_record_reset(MachineCpuRecord* r) {
    *r = MachineCpuRecord{};
    r->S = 0x0100;
    r->i = r->x = r->m = r->e = 1;
}

void bus_cpu_record_sync(MachineCpuRecord* r, StateStream* s) { state_value(s, *r); }
