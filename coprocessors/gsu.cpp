/*
 * Interprets the Super FX's GSU one instruction at a time, with its code cache, pixel caches and
 * ROM and RAM buffers paced by the master clock. gsu_run_to turns elapsed master time into credit,
 * and each step spends it through gsu_consume, which also completes pending buffer accesses. A CPU
 * write to the high byte of R15 starts a run; STOP or a cleared GO ends it. A matching start can
 * also be captured and run again after STOP, plotting into separate character buffers. gsu_attach
 * must supply ROM and RAM before anything runs.
 */
#include "coprocessors/gsu.h"

#include "runtime/save_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

namespace {

// SFR bits.
constexpr u16 kZ = 1 << 1, kCY = 1 << 2, kS = 1 << 3, kOV = 1 << 4, kGO = 1 << 5, kR = 1 << 6;
// ALT1 and ALT2 are the two lowest bits of the high byte, so shifting SFR right by 8 and masking
// with 3 gives the alt number 0 to 3 that the handlers take.
constexpr u16 kALT1 = 1 << 8, kALT2 = 1 << 9, kB = 1 << 12, kIRQ = 1 << 15;
constexpr u16 kPrefixes = kALT1 | kALT2 | kB;

constexpr u8 kCfgrIrqMask = 0x80, kCfgrFastMult = 0x20;
constexpr u8 kScmrRan = 0x08, kScmrRon = 0x10;
constexpr u8 kPorTransparent = 0x01, kPorDither = 0x02, kPorHighNibble = 0x04,
             kPorFreezeHigh = 0x08, kPorObj = 0x10;

// Master cycles charged for an idle step, and also the least credit at which gsu_run_to will run
// an instruction.
constexpr i64 kIdleStep = 6;
// Bounds the work of one gsu_run_to call; credit left at the bound stays for the next call.
constexpr u32 kStepsPerRun = 2000000;
// Counted in instructions, not cycles: it ends a replay that does not reach STOP.
constexpr u32 kReplaySteps = 20000000;
// Bank and address together fill only 24 bits, so this value cannot equal the address of an
// instruction.
constexpr u32 kNoAddress = 0xFFFFFFFF;

// A ring of the last 4096 starts. count keeps running and is masked on use, and latest names the
// chip that made the newest entry, so that stop() fills in a time only for that chip.
struct StartLog {
    GsuStartEvent events[4096];
    u32 count;
    const Gsu* latest;
};
StartLog g_gsu_start_log;

// Master cycles of one memory access: 5 at 21 MHz, 6 at 10.7 MHz.
u32 mem_cycles(const Gsu* g) { return g->clsr ? 5 : 6; }
// Master cycles of one GSU clock.
u32 clock_cycles(const Gsu* g) { return g->clsr ? 1 : 2; }

// Banks 00 to 3F hold 32 KB each, so bit 15 is dropped and the bank moves down one bit: 0x018000
// becomes ROM offset 0x8000. Banks 40 to 5F map straight through, 70 and 71 are RAM, and other
// banks read as 0. The masks wrap an address that runs past the memory.
u8 gsu_bus_read(const Gsu* g, u32 a) {
    const u8 bank = u8(a >> 16);
    if (bank <= 0x3F) return g->rom[(((a >> 1) & 0x1F8000) | (a & 0x7FFF)) & g->rom_mask];
    if (bank <= 0x5F) return g->rom[a & g->rom_mask];
    if (bank == 0x70 || bank == 0x71) return g->ram[a & g->ram_mask];
    return 0;
}

// Time spent here also runs down both buffers. The ROM byte is read and the RAM byte stored when
// their wait reaches zero, using ROMBR, R14 and RAMBR as they stand at that moment. Credit may go
// below zero; gsu_run_to makes up the debt from later time.
void gsu_consume(Gsu* g, u32 n) {
    if (g->rom_wait) {
        g->rom_wait -= std::min(n, g->rom_wait);
        if (!g->rom_wait) {
            g->sfr &= u16(~kR);
            g->rom_value = gsu_bus_read(g, u32(g->rombr) << 16 | g->r[14]);
        }
    }
    if (g->ram_wait) {
        g->ram_wait -= std::min(n, g->ram_wait);
        if (!g->ram_wait)
            g->ram[(u32(g->rambr) << 16 | g->ram_address) & g->ram_mask] = g->ram_data;
    }
    g->credit -= n;
}

// Spending exactly what is left of the wait completes the pending access; with nothing pending it
// costs nothing.
void wait_rom(Gsu* g) { gsu_consume(g, g->rom_wait); }
void wait_ram(Gsu* g) { gsu_consume(g, g->ram_wait); }

void invalidate_cache(Gsu* g) { std::memset(g->line_valid, 0, sizeof g->line_valid); }

// A code byte outside the cache's valid lines: a line fill, or a plain bus fetch.
[[gnu::noinline]] u8 fetch_uncached(Gsu* g, u16 pc) {
    if (u16(pc - g->cbr) < 512) {
        const u32 line = (pc & 0x1FF) >> 4;
        const u32 base = u32(g->pbr) << 16 | (pc & 0xFFF0);
        // The whole aligned line is read even when one byte is wanted, for 16 accesses: 80 master
        // cycles at the fast clock or 96 at the slow one.
        for (u32 k = 0; k < 16; ++k) {
            gsu_consume(g, mem_cycles(g));
            g->cache[line * 16 + k] = gsu_bus_read(g, base + k);
        }
        g->line_valid[line] = 1;
        return g->cache[pc & 0x1FF];
    }
    // A fetch that bypasses the cache first lets the buffer on the same memory finish. For code in
    // RAM this also means a byte just stored is seen.
    if (g->pbr >= 0x60)
        wait_ram(g);
    else
        wait_rom(g);
    gsu_consume(g, mem_cycles(g));
    return gsu_bus_read(g, u32(g->pbr) << 16 | pc);
}

// Code bytes come from the cache when they lie in its 512-byte window above CBR.
inline u8 gsu_fetch(Gsu* g, u16 pc) {
    if (u16(pc - g->cbr) < 512 && g->line_valid[(pc & 0x1FF) >> 4]) {
        gsu_consume(g, clock_cycles(g));
        return g->cache[pc & 0x1FF];
    }
    return fetch_uncached(g, pc);
}

// The byte after the opcode; the pipeline moves on past it.
u8 gsu_fetch_operand(Gsu* g) {
    // The operand is already in the pipeline, so it is taken before R15 moves on. The plain
    // increment leaves R15's written mark alone, and gsu_step still adds its own one at the end.
    const u8 b = g->pipeline;
    ++g->r[15];
    g->pipeline = gsu_fetch(g, g->r[15]);
    g->predicted = u32(g->pbr) << 16 | g->r[15]; // the pipeline's byte runs next
    return b;
}

u8 gsu_ram_read(Gsu* g, u16 addr) {
    // The buffered store has to land first, or a load right after a store to the same address
    // would return the old byte.
    wait_ram(g);
    gsu_consume(g, mem_cycles(g));
    return gsu_bus_read(g, ((u32(g->rambr) << 16) | addr) + 0x700000);
}

void gsu_ram_write_buffered(Gsu* g, u16 addr, u8 v) {
    // There is room for one pending byte, so an earlier store is completed before this one
    // replaces it. The new byte reaches RAM only when gsu_consume has run the wait down.
    wait_ram(g);
    g->ram_wait = mem_cycles(g);
    g->ram_address = addr;
    g->ram_data = v;
}

// Words sit at a and a ^ 1.
u16 ram_read_word(Gsu* g, u16 a) {
    // The low byte is at the given address even when that is odd: a word at 0x1001 has its high
    // byte at 0x1000.
    const u8 lo = gsu_ram_read(g, a);
    return u16(lo | gsu_ram_read(g, a ^ 1) << 8);
}
void ram_write_word(Gsu* g, u16 a, u16 v) {
    // The second store waits out the first, so on return only the high byte is still pending.
    gsu_ram_write_buffered(g, a, u8(v));
    gsu_ram_write_buffered(g, a ^ 1, u8(v >> 8));
}

// The written mark tells gsu_step what an instruction did: a marked R14 starts a ROM read and a
// marked R15 suppresses the usual advance.
void set_reg(Gsu* g, u32 n, u16 v) {
    g->r[n] = v;
    g->written[n] = 1;
}

void set_flag(Gsu* g, u16 bit, bool on) { g->sfr = on ? u16(g->sfr | bit) : u16(g->sfr & ~bit); }
bool flag(const Gsu* g, u16 bit) { return (g->sfr & bit) != 0; }

void set_sz(Gsu* g, u16 v) {
    set_flag(g, kZ, v == 0);
    set_flag(g, kS, (v & 0x8000) != 0);
}

// The destination write of most instructions, with S and Z from the result.
void result(Gsu* g, u16 v) {
    set_reg(g, g->dreg, v);
    set_sz(g, v);
}

// Source and destination fall back to R0, so a prefix lasts only until the next instruction that
// calls this.
void end_prefixes(Gsu* g) {
    g->sfr &= u16(~kPrefixes);
    g->sreg = g->dreg = 0;
}

// With COLR at 0x12 and v at 0xAB, the high-nibble mode gives 0x1A, the frozen high half gives
// 0x1B, and neither gives 0xAB. The high-nibble mode wins when both bits are set.
void colr_set(Gsu* g, u8 v) {
    if (g->por & kPorHighNibble)
        g->colr = u8((g->colr & 0xF0) | (v >> 4));
    else if (g->por & kPorFreezeHigh)
        g->colr = u8((g->colr & 0xF0) | (v & 0x0F));
    else
        g->colr = v;
}

u32 bits_per_pixel(const Gsu* g) {
    static constexpr u8 kDepth[4] = {2, 4, 4, 8};
    return kDepth[g->scmr & 3];
}

// Finds the character holding the pixel, then its row of plane bytes. Characters run down columns
// of 16, 20 or 24. With 4 bits per pixel, height 0 and SCBR 0, pixel (10, 20) is in character 2 +
// 1 * 16 = 18, so the address is 0x700000 + 18 * 32 + 4 * 2 = 0x700248.
u32 gsu_plot_address(const Gsu* g, u32 x, u32 y) {
    const u32 height = ((g->scmr >> 4) & 2) | ((g->scmr >> 2) & 1);
    u32 c;
    if ((g->por & kPorObj) || height == 3) {
        // The sprite layout splits the picture into four 128 x 128 quarters of 256 characters, 16
        // to a row: x 128, y 0 is character 256.
        c = ((y & 0x80) << 2) | ((x & 0x80) << 1) | ((y & 0x78) << 1) | ((x >> 3) & 0x0F);
    } else {
        static constexpr u32 kColumn[3] = {16, 20, 24};
        c = ((y >> 3) & 0x1F) + (x >> 3) * kColumn[height];
    }
    return bits_per_pixel(g) * 8 * c + u32(g->scbr) * 1024 + (y & 7) * 2 + 0x700000;
}

// Plane bytes live in the RAM banks; anything else is not memory.
u8* plane_byte(Gsu* g, u32 address) {
    // An address below 0x700000 wraps to a huge unsigned offset, so the single comparison covers
    // both ends.
    const u32 off = address - 0x700000;
    return off < 0x20000 ? &g->ram[off & g->ram_mask] : nullptr;
}

// Turns up to eight cached pixels into one byte for each bit plane. The tag holds the character
// column in its low five bits and y above them. An empty mask costs nothing, and the mask is
// cleared at the end so the same pixels are not written twice.
void gsu_flush_pixel_cache(Gsu* g, GsuPixelCache* c) {
    if (!c->mask) return;
    wait_ram(g);
    const u32 base = gsu_plot_address(g, u32(c->tag & 0x1F) << 3, c->tag >> 5);
    const u32 bpp = bits_per_pixel(g);
    for (u32 i = 0; i < bpp; ++i) {
        u8 data = 0;
        for (u32 k = 0; k < 8; ++k)
            data |= u8(((c->colour[k] >> i) & 1) << k);
        // Planes come in pairs: 0 and 1 are adjacent bytes, 2 and 3 sit 16 bytes further on, and
        // so on.
        u8* p = plane_byte(g, base + (i & 1) + (i >> 1) * 16);
        // A partly covered row must keep the pixels that were not drawn, so each plane is read
        // first. At 4 bits per pixel that makes eight accesses instead of four.
        if (c->mask != 0xFF) {
            gsu_consume(g, mem_cycles(g));
            const u8 old = p ? *p : 0;
            data = u8((old & ~c->mask) | (data & c->mask));
        }
        gsu_consume(g, mem_cycles(g));
        if (p) *p = data;
    }
    c->mask = 0;
}

// The secondary must be written out before it is overwritten. The row moved into it reaches RAM at
// a later retire, at STOP or at RPIX.
void retire_primary(Gsu* g) {
    gsu_flush_pixel_cache(g, &g->secondary);
    g->secondary = g->primary;
    g->primary.mask = 0;
}

// The colour PLOT draws and whether it draws at all; dither picks a nibble by the parity.
[[gnu::always_inline]] inline bool plot_colour(const Gsu* g, u32 parity, u8* colour) {
    const u32 bpp = bits_per_pixel(g);
    u8 c = g->colr;
    // COLR 0x5A draws colour A on even parity and 5 on odd; 8-bit colour is not dithered.
    if ((g->por & kPorDither) && bpp != 8) c = (parity & 1) ? c >> 4 : c & 0x0F;
    *colour = c;
    // The transparent bit, when set, makes colour 0 drawn as well. Otherwise the zero test covers
    // the whole byte only in 8-bit colour without the frozen high half, and the low nibble in the
    // other cases.
    const bool whole_byte = bpp == 8 && !(g->por & kPorFreezeHigh);
    return (g->por & kPorTransparent) || (whole_byte ? c : c & 0x0F) != 0;
}

// Index of a pixel in the widescreen character buffers, or -1 outside them.
i32 replay_index(const Gsu* g, u32 x, u32 y) {
    const u32 i = g->ws.width * y + x;
    return x < g->ws.width && y < g->ws.height && i < kGsuReplayChars ? i32(i) : -1;
}

// PLOT while replaying draws into the character buffers instead of RAM.
[[gnu::noinline]] void replay_plot(Gsu* g) {
    const GsuWidescreen& w = g->ws;
    const u32 x = g->r[1], y = g->r[2] & 0xFF;
    u8 c;
    const i32 i = replay_index(g, x, y);
    // In a replay x is shifted right by the margin; putting the margin into the parity cancels
    // that, so the dither pattern stays with the picture even when the margin is odd.
    if (plot_colour(g, x ^ y ^ w.margin, &c) && i >= 0) {
        w.chars_a[i] = c;
        if (w.chars_b) w.chars_b[i] = c != 0;
    }
    g->r[1] = u16(x + 1);
}

void plot(Gsu* g) {
    if (g->ws.replay_active) {
        replay_plot(g);
        return;
    }
    const u16 x = g->r[1], y = g->r[2];
    u8 c;
    if (plot_colour(g, x ^ y, &c)) {
        // The tag names a row of eight pixels from the low eight bits of x and y: (10, 20) gives
        // 20 * 32 + 1 = 641, and bit 5 within the row. Moving to another row retires the old one.
        const u16 tag = u16(((y << 5) & 0x1FFF) | ((x >> 3) & 0x1F));
        if (tag != g->primary.tag) {
            retire_primary(g);
            g->primary.tag = tag;
        }
        const u32 bit = 7 - (x & 7);
        g->primary.colour[bit] = c;
        g->primary.mask |= u8(1 << bit);
        // A full row is retired at once. The tag becomes 0xFFFF, which PLOT cannot form because
        // its tags have 13 bits, so the next pixel opens a new row.
        if (g->primary.mask == 0xFF) {
            retire_primary(g);
            g->primary.tag = 0xFFFF;
        }
    }
    // R1 moves on even when the pixel was transparent.
    g->r[1] = u16(x + 1);
}

// The colour of a pixel assembled from its planes in RAM.
u16 read_pixel(Gsu* g, u32 x, u32 y) {
    const u32 base = gsu_plot_address(g, x, y);
    const u32 bpp = bits_per_pixel(g);
    u16 v = 0;
    for (u32 i = 0; i < bpp; ++i) {
        gsu_consume(g, mem_cycles(g));
        const u8* p = plane_byte(g, base + (i & 1) + (i >> 1) * 16);
        if (p) v |= u16(((*p >> (7 - (x & 7))) & 1) << i);
    }
    return v;
}

u16 rpix(Gsu* g) {
    if (g->ws.replay_active) {
        // A replay reads back from the buffer it draws into, and gets 0 outside it.
        const i32 i = replay_index(g, g->r[1], g->r[2] & 0xFF);
        return i >= 0 ? g->ws.chars_a[i] : 0;
    }
    // Cached pixels must reach RAM before the read. The secondary goes first because its pixels
    // were drawn earlier.
    gsu_flush_pixel_cache(g, &g->secondary);
    gsu_flush_pixel_cache(g, &g->primary);
    return read_pixel(g, g->r[1] & 0xFF, g->r[2] & 0xFF);
}

// The end of a run, by STOP or by the CPU clearing GO: nothing of the run is left in the
// pipeline or the prefixes, so the next start begins at R15.
void halt(Gsu* g) {
    // 0x01 is NOP: the first step of the next start runs it while fetching the real first byte at
    // R15. With no predicted address, a hook cannot match that NOP.
    g->pipeline = 0x01;
    g->sfr &= u16(~(kGO | kPrefixes));
    g->sreg = g->dreg = 0;
    g->predicted = kNoAddress;
}

void stop(Gsu* g) {
    // The secondary cache writes itself out; only the primary waits for RPIX.
    gsu_flush_pixel_cache(g, &g->secondary);
    GsuWidescreen& w = g->ws;
    // Replays are only marked as due here; after_stop runs them once the step is over.
    if (w.copy && w.copy->arm_result) {
        w.copy->arm_result = 0;
        w.copy->run_pending = 1;
    }
    if (w.snapshot_taken) {
        w.snapshot_taken = 0;
        if (w.mode == 1) w.replay_requested = 1;
    }
    if (!(g->cfgr & kCfgrIrqMask)) {
        g->irq_line = 1;
        g->sfr |= kIRQ;
    }
    // Only the first stop of the newest start is recorded, and only for the chip that made it.
    // Unspent credit is time the chip has not yet reached: at master time 1000 with 40 left, the
    // stop was at 960.
    if (g_gsu_start_log.latest == g && g_gsu_start_log.count) {
        GsuStartEvent& e = g_gsu_start_log.events[(g_gsu_start_log.count - 1) & 4095];
        if (!e.stop_master) e.stop_master = g->last_master_time - u64(std::max<i64>(g->credit, 0));
    }
    halt(g);
}

u16 ram_word(const Gsu* g, u32 offset) {
    return u16(g->ram[offset & g->ram_mask] | g->ram[(offset + 1) & g->ram_mask] << 8);
}
void set_ram_word(Gsu* g, u32 offset, u16 v) {
    g->ram[offset & g->ram_mask] = u8(v);
    g->ram[(offset + 1) & g->ram_mask] = u8(v >> 8);
}

// Replay on a copy: the copy takes the whole record and the RAM at the matching start.
void arm_replay_copy(Gsu* g, GsuReplayCopy* c) {
    // Copying the record also copies its RAM pointer, which must be turned to the copy's own
    // buffer or the replay would write the game's RAM. Clearing the copy link, mode and hooks
    // keeps the replay from arming another replay or running hooks.
    c->gsu = *g;
    std::memcpy(c->ram, g->ram, g->ram_size);
    c->gsu.ram = c->ram;
    GsuWidescreen& cw = c->gsu.ws;
    cw.copy = nullptr;
    c->gsu.hooks = nullptr;
    c->gsu.hook_count = 0;
    cw.mode = 0;
    cw.snapshot_taken = cw.replay_requested = cw.replay_active = 0;
    // The callback comes last, when the copy is complete; a nonzero result asks for the replay at
    // STOP.
    c->arm_result = c->arm(c->context, g, c->ram);
    c->run_pending = 0;
}

// Replay in place: the record and the RAM kept at the matching start, with the bounds the
// game put in RAM, for a replay once it stops.
void take_replay_snapshot(Gsu* g) {
    GsuWidescreen& w = g->ws;
    const u16 left = ram_word(g, w.left_offset), right = ram_word(g, w.right_offset);
    const u32 width = w.margin * 2u + right + 1;
    // A margin of 40 and a right bound of 223 need 304 columns. Bounds that are out of order or
    // need more than 800 leave this start without a snapshot.
    if (width > 800 || right < left) return;
    // These are set before the record is copied, because the replay takes its width from the
    // snapshot's own fields.
    w.left = left;
    w.right = right;
    w.width = u16(width);
    *w.snapshot = *g;
    std::memcpy(w.snapshot_ram, g->ram, g->ram_size);
    w.snapshot_taken = 1;
}

void start(Gsu* g) {
    g->sfr |= kGO;
    g->ws.last_start_r15 = g->r[15];
    GsuStartEvent& e = g_gsu_start_log.events[g_gsu_start_log.count & 4095];
    e = {g->last_master_time, 0, u32(g->pbr) << 16 | g->r[15]};
    ++g_gsu_start_log.count;
    g_gsu_start_log.latest = g;

    GsuWidescreen& w = g->ws;
    GsuReplayCopy* c = w.copy;
    // The capture belongs here, before the run's first instruction changes registers or RAM. Mode
    // 2 hands over to the copy's callbacks, mode 1 keeps a snapshot in place.
    if (w.mode == 2 && c && c->arm && c->ram && g->pbr == c->match_pbr && g->r[15] == c->match_r15)
        arm_replay_copy(g, c);
    if (w.mode == 1 && w.margin && g->pbr == w.match_pbr && g->r[15] == w.match_r15 && w.chars_a &&
        w.snapshot && w.snapshot_ram)
        take_replay_snapshot(g);
}

// The instructions, one handler per opcode group: n is the opcode's low nibble, alt the
// ALT1/ALT2 prefix bits.  A handler ends the prefixes itself unless it is one.
using OpHandler = void (*)(Gsu* g, u32 n, u32 alt);

u16 sreg_value(const Gsu* g) { return g->r[g->sreg]; }
// The second operand of the ALU groups: Rn, or #n under ALT2.
u16 operand(const Gsu* g, u32 n, u32 alt) { return (alt & 2) ? u16(n) : g->r[n]; }

void op_stop(Gsu* g, u32, u32) { stop(g); }
void op_nop(Gsu* g, u32, u32) { end_prefixes(g); }

void op_cache(Gsu* g, u32, u32) {
    // A loop that passes the same CACHE again keeps its filled lines; they are dropped only when
    // the window moves.
    if ((g->r[15] & 0xFFF0) != g->cbr) {
        g->cbr = g->r[15] & 0xFFF0;
        invalidate_cache(g);
    }
    end_prefixes(g);
}

void op_lsr(Gsu* g, u32, u32) {
    const u16 s = sreg_value(g);
    set_flag(g, kCY, s & 1);
    result(g, s >> 1);
    end_prefixes(g);
}

void op_rol(Gsu* g, u32, u32) {
    const u16 s = sreg_value(g);
    const u16 r = u16(s << 1 | (flag(g, kCY) ? 1 : 0));
    set_flag(g, kCY, (s & 0x8000) != 0);
    result(g, r);
    end_prefixes(g);
}

// After a compare, 6 and 7 are the signed tests, greater or equal and less. C and D are the
// unsigned ones, since a subtraction leaves CY set when there was no borrow.
bool branch_taken(const Gsu* g, u32 n) {
    const bool s = flag(g, kS), ov = flag(g, kOV);
    switch (n) {
    case 0x5: return true;
    case 0x6: return s == ov;
    case 0x7: return s != ov;
    case 0x8: return !flag(g, kZ);
    case 0x9: return flag(g, kZ);
    case 0xA: return !s;
    case 0xB: return s;
    case 0xC: return !flag(g, kCY);
    case 0xD: return flag(g, kCY);
    case 0xE: return !ov;
    default: return ov;
    }
}

// The prefixes stay across a branch.
void op_branch(Gsu* g, u32 n, u32) {
    // Reading the offset puts the next byte in the pipeline, and that byte runs whether or not the
    // branch is taken. The offset counts from it: a branch at 0x8000 with offset 5 goes to 0x8007.
    const i8 offset = i8(gsu_fetch_operand(g));
    if (branch_taken(g, n)) set_reg(g, 15, u16(g->r[15] + offset));
}

// TO Rn, or MOVE Rn after WITH.
void op_to(Gsu* g, u32 n, u32) {
    // As a prefix this leaves SFR alone, so an ALT given earlier still applies to the next
    // instruction. As MOVE it changes no S or Z.
    if (!flag(g, kB)) {
        g->dreg = u8(n);
        return;
    }
    set_reg(g, n, sreg_value(g));
    end_prefixes(g);
}

void op_with(Gsu* g, u32 n, u32) {
    // B turns a following TO or FROM into a move.
    g->sreg = g->dreg = u8(n);
    g->sfr |= kB;
}

// FROM Rn, or MOVES after WITH.
void op_from(Gsu* g, u32 n, u32) {
    if (!flag(g, kB)) {
        g->sreg = u8(n);
        return;
    }
    result(g, g->r[n]);
    // MOVES puts bit 7 of the value in OV, so one instruction tests the sign of both the word and
    // its low byte.
    set_flag(g, kOV, g->r[n] & 0x80);
    end_prefixes(g);
}

// Opcodes 3D, 3E and 3F add 1, 2 and 3. The bits are ORed in, so ALT1 followed by ALT2 acts as
// ALT3.
void op_alt(Gsu* g, u32 n, u32) { g->sfr = u16((g->sfr & ~kB) | (n - 12) << 8); }

// STW (Rn), STB (Rn) under ALT1.
void op_store(Gsu* g, u32 n, u32 alt) {
    // Kept for SBK, which stores back to the last address used without naming it.
    g->last_ram_address = g->r[n];
    if (alt & 1)
        gsu_ram_write_buffered(g, g->r[n], u8(sreg_value(g)));
    else
        ram_write_word(g, g->r[n], sreg_value(g));
    end_prefixes(g);
}

// LDW (Rn), LDB (Rn) under ALT1.
void op_load(Gsu* g, u32 n, u32 alt) {
    g->last_ram_address = g->r[n];
    set_reg(g, g->dreg, (alt & 1) ? gsu_ram_read(g, g->r[n]) : ram_read_word(g, g->r[n]));
    end_prefixes(g);
}

void op_loop(Gsu* g, u32, u32) {
    // R12 at 1 falls through. R12 at 0 wraps to 0xFFFF and goes on looping.
    const u16 r = u16(g->r[12] - 1);
    set_reg(g, 12, r);
    set_sz(g, r);
    if (r) set_reg(g, 15, g->r[13]);
    end_prefixes(g);
}

// PLOT, RPIX under ALT1.
void op_plot(Gsu* g, u32, u32 alt) {
    if (alt & 1)
        result(g, rpix(g));
    else
        plot(g);
    end_prefixes(g);
}

void op_swap(Gsu* g, u32, u32) {
    const u16 s = sreg_value(g);
    result(g, u16(s >> 8 | s << 8));
    end_prefixes(g);
}

// COLOR, CMODE under ALT1.
void op_color(Gsu* g, u32, u32 alt) {
    if (alt & 1)
        g->por = sreg_value(g) & 0x1F;
    else
        colr_set(g, u8(sreg_value(g)));
    end_prefixes(g);
}

void op_not(Gsu* g, u32, u32) {
    result(g, u16(~sreg_value(g)));
    end_prefixes(g);
}

// ADD, ADC (ALT1), ADD #n (ALT2), ADC #n (ALT3).
void op_add(Gsu* g, u32 n, u32 alt) {
    const u16 a = sreg_value(g), b = operand(g, n, alt);
    const u32 r = u32(a) + b + ((alt & 1) && flag(g, kCY) ? 1 : 0);
    // OV needs operands of one sign and a result of the other: 0x7FFF + 1 sets OV and not CY,
    // while 0xFFFF + 1 sets CY and not OV.
    set_flag(g, kOV, (~(a ^ b) & (a ^ r) & 0x8000) != 0);
    set_flag(g, kCY, r > 0xFFFF);
    result(g, u16(r));
    end_prefixes(g);
}

// SUB, SBC (ALT1), SUB #n (ALT2), CMP (ALT3): CY means no borrow.
void op_sub(Gsu* g, u32 n, u32 alt) {
    // operand() does not fit here, because ALT3 compares with Rn, not with #n. For 3 - 5 the
    // result is 0xFFFE with S set and CY clear.
    const u16 a = sreg_value(g), b = alt == 2 ? u16(n) : g->r[n];
    const i32 r = i32(a) - i32(b) - (alt == 1 && !flag(g, kCY) ? 1 : 0);
    set_flag(g, kOV, ((a ^ b) & (a ^ u32(r)) & 0x8000) != 0);
    set_flag(g, kCY, r >= 0);
    if (alt == 3)
        set_sz(g, u16(r));
    else
        result(g, u16(r));
    end_prefixes(g);
}

void op_merge(Gsu* g, u32, u32) {
    const u16 r = u16((g->r[7] & 0xFF00) | g->r[8] >> 8);
    set_reg(g, g->dreg, r);
    // These flags report whether the top bits of either byte are set, and Z is set when its bits
    // are not zero, the reverse of its usual sense. R7 0x1234 and R8 0x5678 give 0x1256, which
    // sets OV, CY and Z and leaves S clear.
    set_flag(g, kOV, r & 0xC0C0);
    set_flag(g, kS, r & 0x8080);
    set_flag(g, kCY, r & 0xE0E0);
    set_flag(g, kZ, r & 0xF0F0);
    end_prefixes(g);
}

// AND, BIC (ALT1), with #n under ALT2.
void op_and(Gsu* g, u32 n, u32 alt) {
    const u16 s = sreg_value(g), b = operand(g, n, alt);
    result(g, (alt & 1) ? u16(s & ~b) : u16(s & b));
    end_prefixes(g);
}

// OR, XOR (ALT1), with #n under ALT2.
void op_or(Gsu* g, u32 n, u32 alt) {
    const u16 s = sreg_value(g), b = operand(g, n, alt);
    result(g, (alt & 1) ? u16(s ^ b) : u16(s | b));
    end_prefixes(g);
}

// MULT, UMULT (ALT1), with #n under ALT2: 8 x 8 bits.
void op_mult(Gsu* g, u32 n, u32 alt) {
    const u16 s = sreg_value(g), b = operand(g, n, alt);
    // Only the low bytes take part: 0xFF times 2 is 0xFFFE signed and 0x01FE unsigned.
    result(g, (alt & 1) ? u16(u8(s) * u8(b)) : u16(i8(s) * i8(b)));
    if (!(g->cfgr & kCfgrFastMult)) gsu_consume(g, clock_cycles(g));
    end_prefixes(g);
}

void op_sbk(Gsu* g, u32, u32) {
    ram_write_word(g, g->last_ram_address, sreg_value(g));
    end_prefixes(g);
}

void op_link(Gsu* g, u32 n, u32) {
    // R15 is one past the opcode here, so LINK 4 at 0x8000 gives 0x8005. That leaves room for a
    // three-byte IWT R15 and the byte that runs after it.
    set_reg(g, 11, u16(g->r[15] + n));
    end_prefixes(g);
}

void op_sex(Gsu* g, u32, u32) {
    result(g, u16(i8(sreg_value(g))));
    end_prefixes(g);
}

// ASR, DIV2 (ALT1), which rounds -1 to 0.
void op_asr(Gsu* g, u32, u32 alt) {
    const u16 s = sreg_value(g);
    set_flag(g, kCY, s & 1);
    // The shift rounds down, so -3 becomes -2 in both forms; the two differ for -1 alone, and CY
    // is set there either way.
    result(g, (alt & 1) && s == 0xFFFF ? 0 : u16(i16(s) >> 1));
    end_prefixes(g);
}

void op_ror(Gsu* g, u32, u32) {
    const u16 s = sreg_value(g);
    const u16 r = u16(s >> 1 | (flag(g, kCY) ? 0x8000 : 0));
    set_flag(g, kCY, s & 1);
    result(g, r);
    end_prefixes(g);
}

// JMP Rn, LJMP Rn (ALT1): bank from Rn, address from Sreg, the cache moved there.
void op_jmp(Gsu* g, u32 n, u32 alt) {
    // The byte already in the pipeline came from the old place and runs before the target. Cached
    // lines carry no bank, so a change of PBR has to drop them.
    if (alt & 1) {
        const u16 s = sreg_value(g);
        g->pbr = g->r[n] & 0x7F;
        set_reg(g, 15, s);
        g->cbr = s & 0xFFF0;
        invalidate_cache(g);
    } else {
        set_reg(g, 15, g->r[n]);
    }
    end_prefixes(g);
}

// LOB and HIB: a byte result, S from its bit 7.
void byte_result(Gsu* g, u16 v) {
    // S cannot come from set_sz here: bit 15 of a byte result is 0.
    set_reg(g, g->dreg, v);
    set_flag(g, kZ, v == 0);
    set_flag(g, kS, v & 0x80);
    end_prefixes(g);
}
void op_lob(Gsu* g, u32, u32) { byte_result(g, sreg_value(g) & 0xFF); }
void op_hib(Gsu* g, u32, u32) { byte_result(g, sreg_value(g) >> 8); }

// FMULT, LMULT (ALT1): Sreg x R6 signed, the high word to Dreg, LMULT's low word to R4.
void op_fmult(Gsu* g, u32, u32 alt) {
    const i32 p = i32(i16(sreg_value(g))) * i32(i16(g->r[6]));
    const u16 high = u16(u32(p) >> 16);
    // Dreg is written before R4, so when both are R4 the low word stays. CY takes bit 15 of the
    // product, the highest bit lost from the high word: 0x4000 times 0x4000 gives 0x1000 with CY
    // clear.
    set_reg(g, g->dreg, high);
    if (alt & 1) set_reg(g, 4, u16(p));
    set_flag(g, kS, p < 0);
    set_flag(g, kZ, high == 0);
    set_flag(g, kCY, (p & 0x8000) != 0);
    gsu_consume(g, ((g->cfgr & kCfgrFastMult) ? 3 : 7) * clock_cycles(g));
    end_prefixes(g);
}

// SMS/SM (ALT2) store Rn to a RAM word, LMS/LM (ALT1) load it; without a prefix IBT/IWT load
// the immediate.
void move_or_load(Gsu* g, u32 alt, u32 n, u16 address, u16 immediate) {
    if (alt == 2) {
        g->last_ram_address = address;
        ram_write_word(g, address, g->r[n]);
    } else if (alt & 1) {
        g->last_ram_address = address;
        set_reg(g, n, ram_read_word(g, address));
    } else {
        set_reg(g, n, immediate);
    }
    end_prefixes(g);
}

void op_ibt(Gsu* g, u32 n, u32 alt) {
    const u8 byte = gsu_fetch_operand(g);
    // The short address counts words: byte 0x80 means RAM address 0x0100, but as an immediate it
    // is 0xFF80.
    move_or_load(g, alt, n, u16(byte << 1), u16(i8(byte)));
}

void op_iwt(Gsu* g, u32 n, u32 alt) {
    const u8 lo = gsu_fetch_operand(g);
    const u16 word = u16(lo | gsu_fetch_operand(g) << 8);
    move_or_load(g, alt, n, word, word);
}

// Works on Rn itself and ignores Sreg and Dreg. INC R14 therefore also starts the ROM read of the
// next data byte.
void op_inc(Gsu* g, u32 n, u32) {
    const u16 r = u16(g->r[n] + 1);
    set_reg(g, n, r);
    set_sz(g, r);
    end_prefixes(g);
}

void op_dec(Gsu* g, u32 n, u32) {
    const u16 r = u16(g->r[n] - 1);
    set_reg(g, n, r);
    set_sz(g, r);
    end_prefixes(g);
}

// GETC, RAMB (ALT2), ROMB (ALT3), each after its buffer settles.
void op_getc(Gsu* g, u32, u32 alt) {
    // A pending access uses the bank register at the moment it completes, so changing the bank
    // before the wait would send it to the wrong place.
    if (alt == 2) {
        wait_ram(g);
        g->rambr = sreg_value(g) & 1;
    } else if (alt == 3) {
        wait_rom(g);
        g->rombr = sreg_value(g) & 0x7F;
    } else {
        wait_rom(g);
        colr_set(g, g->rom_value);
    }
    end_prefixes(g);
}

// GETB, GETBH (ALT1), GETBL (ALT2), GETBS (ALT3).
void op_getb(Gsu* g, u32, u32 alt) {
    // Waits for the byte that the last write to R14 asked for; with no read pending, the last byte
    // is returned again. Sreg 0x1234 and byte 0xAB give 0x00AB, 0xAB34, 0x12AB and 0xFFAB for ALT
    // 0 to 3. Flags stay as they are.
    wait_rom(g);
    const u8 b = g->rom_value;
    const u16 s = sreg_value(g);
    const u16 v = alt == 0   ? b
                  : alt == 1 ? u16(b << 8 | (s & 0x00FF))
                  : alt == 2 ? u16((s & 0xFF00) | b)
                             : u16(i8(b));
    set_reg(g, g->dreg, v);
    end_prefixes(g);
}

struct OpTable {
    OpHandler op[256];
};

// Filled in at compile time. The ranges cover 0x00 to 0xFF without a gap, which is why gsu_execute
// can call through the table without a null check.
constexpr OpTable build_op_table() {
    OpTable t{};
    auto range = [&t](u32 first, u32 last, OpHandler h) {
        for (u32 i = first; i <= last; ++i)
            t.op[i] = h;
    };
    range(0x00, 0x00, op_stop);
    range(0x01, 0x01, op_nop);
    range(0x02, 0x02, op_cache);
    range(0x03, 0x03, op_lsr);
    range(0x04, 0x04, op_rol);
    range(0x05, 0x0F, op_branch);
    range(0x10, 0x1F, op_to);
    range(0x20, 0x2F, op_with);
    range(0x30, 0x3B, op_store);
    range(0x3C, 0x3C, op_loop);
    range(0x3D, 0x3F, op_alt);
    range(0x40, 0x4B, op_load);
    range(0x4C, 0x4C, op_plot);
    range(0x4D, 0x4D, op_swap);
    range(0x4E, 0x4E, op_color);
    range(0x4F, 0x4F, op_not);
    range(0x50, 0x5F, op_add);
    range(0x60, 0x6F, op_sub);
    range(0x70, 0x70, op_merge);
    range(0x71, 0x7F, op_and);
    range(0x80, 0x8F, op_mult);
    range(0x90, 0x90, op_sbk);
    range(0x91, 0x94, op_link);
    range(0x95, 0x95, op_sex);
    range(0x96, 0x96, op_asr);
    range(0x97, 0x97, op_ror);
    range(0x98, 0x9D, op_jmp);
    range(0x9E, 0x9E, op_lob);
    range(0x9F, 0x9F, op_fmult);
    range(0xA0, 0xAF, op_ibt);
    range(0xB0, 0xBF, op_from);
    range(0xC0, 0xC0, op_hib);
    range(0xC1, 0xCF, op_or);
    range(0xD0, 0xDE, op_inc);
    range(0xDF, 0xDF, op_getc);
    range(0xE0, 0xEE, op_dec);
    range(0xEF, 0xEF, op_getb);
    range(0xF0, 0xFF, op_iwt);
    return t;
}

constexpr OpTable kOps = build_op_table();

// Runs one opcode under the prefix state in SFR; R15 already points past it.
inline void gsu_execute(Gsu* g, u8 op) { kOps.op[op](g, op & 15u, (g->sfr >> 8) & 3u); }

// A hook at the instruction about to run may skip it; true when one did.
[[gnu::noinline]] bool run_hook(Gsu* g) {
    for (u32 k = 0; k < g->hook_count; ++k) {
        const GsuHook& h = g->hooks[k];
        // predicted is compared, not R15, because after a jump the pipeline still holds the byte
        // behind it while R15 already points at the target.
        if (h.address != g->predicted) continue;
        g->hook_handled = 0;
        h.run(g, h.address, h.context);
        // A hook that does not claim the instruction lets it run as normal, and later hooks at the
        // same address are not tried.
        if (!g->hook_handled) return false;
        g->hook_handled = 0;
        // Rebuilds what a normal step leaves: the byte at the resume address in the pipeline and
        // R15 one past it.
        const u16 pc = g->hook_resume_pc;
        g->predicted = u32(g->pbr) << 16 | pc;
        g->pipeline = gsu_fetch(g, pc);
        g->r[15] = u16(pc + 1);
        return true;
    }
    return false;
}

[[gnu::always_inline]] inline void gsu_step(Gsu* g) {
    if (g->hook_count && run_hook(g)) return;
    // The next byte is fetched before this opcode runs, so the byte after a jump is executed
    // before the target is reached.
    const u8 op = g->pipeline;
    g->pipeline = gsu_fetch(g, g->r[15]);
    g->predicted = u32(g->pbr) << 16 | g->r[15];
    // Cleared before the handler runs, so that a mark left by an earlier jump does not hold R15
    // still.
    g->written[15] = 0;
    gsu_execute(g, op);
    // The R flag stays up until gsu_consume has counted the wait down and read the byte. Writing
    // R14 again meanwhile restarts the wait.
    if (g->written[14]) {
        g->sfr |= kR;
        g->written[14] = 0;
        g->rom_wait = mem_cycles(g);
    }
    if (!g->written[15]) ++g->r[15];
}

// Runs a record on its own until it stops; false when it is still running after the cap.
bool run_until_stop(Gsu* g) {
    // Credit is not looked at, so the run goes to its STOP at once, whatever the master time.
    for (u32 k = 0; k < kReplaySteps && (g->sfr & kGO); ++k)
        gsu_step(g);
    return !(g->sfr & kGO);
}

void gsu_run_replay_copy(GsuReplayCopy* c) {
    c->run_pending = 0;
    const bool stopped = run_until_stop(&c->gsu);
    // A null record tells the callback that the run hit the step cap.
    if (c->done) c->done(c->context, stopped ? &c->gsu : nullptr);
}

// The snapshot's run again on copies of its record and RAM, drawing into the character
// buffers with the bounds widened by the margin on both sides.
bool gsu_widescreen_replay(Gsu* g) {
    const GsuWidescreen& w = g->ws;
    if (w.mode != 1 || !w.snapshot || !w.snapshot_ram || !w.chars_a) return false;
    std::unique_ptr<u8[]> ram(new (std::nothrow) u8[g->ram_size]);
    std::unique_ptr<Gsu> r(new (std::nothrow) Gsu(*w.snapshot));
    if (!ram || !r) return false;
    // The run writes to scratch RAM, so the game's memory stays as it was; the character buffers
    // are still the shared ones and receive the picture.
    std::memcpy(ram.get(), w.snapshot_ram, g->ram_size);
    r->ram = ram.get();
    r->ws.copy = nullptr;
    r->hooks = nullptr;
    r->hook_count = 0;
    // Words are cleared in the scratch RAM alone, and an offset whose second byte would fall
    // outside RAM is skipped.
    for (u32 k = 0; k < std::min<u32>(w.clear_count, 8); ++k)
        if (w.clear_offsets[k] + 1u < g->ram_size) set_ram_word(r.get(), w.clear_offsets[k], 0);
    // Pixels still cached at the snapshot must be in RAM before the picture is read. It is then
    // copied into the buffer shifted right by the margin, so that RPIX finds what was drawn before
    // this start.
    gsu_flush_pixel_cache(r.get(), &r->secondary);
    gsu_flush_pixel_cache(r.get(), &r->primary);
    for (u32 y = 0; y < w.height; ++y)
        for (u32 x = 0; x <= w.right; ++x)
            if (const i32 i = replay_index(r.get(), x + w.margin, y); i >= 0)
                w.chars_a[i] = u8(read_pixel(r.get(), x & 0xFF, y));
    // With margin 40 and bounds 0 and 223 the words become 40 and 303, and 303 is the last of the
    // 304 columns.
    set_ram_word(r.get(), w.left_offset, u16(w.left + w.margin));
    set_ram_word(r.get(), w.right_offset, u16(w.margin * 2 + w.right));
    r->ws.replay_active = 1;
    if (run_until_stop(r.get())) return true;
    std::fprintf(stderr, "[superfx] widescreen replay exceeded guard\n");
    return false;
}

// What a STOP leaves for the widescreen replay to do.
[[gnu::noinline]] void after_stop(Gsu* g) {
    // Called from gsu_run_to and not from the replays' own loop, so one replay cannot set off
    // another.
    GsuWidescreen& w = g->ws;
    if (w.copy && w.copy->run_pending) gsu_run_replay_copy(w.copy);
    if (w.replay_requested) {
        w.replay_requested = 0;
        // Clearing first keeps the previous picture from showing where this run draws nothing.
        if (w.chars_a) std::memset(w.chars_a, 0, kGsuReplayChars);
        if (w.chars_b) std::memset(w.chars_b, 0, kGsuReplayChars);
        w.replay_succeeded = gsu_widescreen_replay(g);
    }
}

// The save block's little-endian fields in their fixed places.
struct Block {
    u8* p;
    bool out;
    // Bytes are placed by shifting, so the block does not depend on the host's byte order: 0x1234
    // is stored as 34 12.
    template <typename T> void at(u32 offset, T& v) {
        if (out)
            for (u32 k = 0; k < sizeof(T); ++k)
                p[offset + k] = u8(u64(v) >> (8 * k));
        else {
            u64 x = 0;
            for (u32 k = 0; k < sizeof(T); ++k)
                x |= u64(p[offset + k]) << (8 * k);
            v = T(x);
        }
    }
    void bytes(u32 offset, u8* data, u32 n) {
        if (out)
            std::memcpy(p + offset, data, n);
        else
            std::memcpy(data, p + offset, n);
    }
    void cache(u32 offset, GsuPixelCache& c) {
        at(offset, c.tag);
        at(offset + 2, c.mask);
        bytes(offset + 3, c.colour, 8);
    }
};

// One list serves both directions, so saving and loading cannot disagree about a place. The
// offsets are the format itself, and moving one makes earlier blocks unreadable. ROM, RAM, hooks
// and widescreen fields are not in it.
void block_fields(Gsu* g, Block b) {
    for (u32 i = 0; i < 16; ++i) {
        b.at(i * 4, g->r[i]);
        b.at(i * 4 + 2, g->written[i]);
    }
    b.at(64, g->sfr);
    b.at(66, g->pbr);
    b.at(67, g->rombr);
    b.at(68, g->rambr);
    b.at(70, g->cbr);
    u8* regs[] = {&g->scbr, &g->scmr, &g->colr, &g->por,     &g->bramr,
                  &g->vcr,  &g->cfgr, &g->clsr, &g->pipeline};
    for (u32 i = 0; i < 9; ++i)
        b.at(72 + i, *regs[i]);
    b.at(82, g->last_ram_address);
    b.at(84, g->sreg);
    b.at(85, g->dreg);
    b.at(88, g->rom_wait);
    b.at(92, g->rom_value);
    b.at(96, g->ram_wait);
    b.at(100, g->ram_address);
    b.at(102, g->ram_data);
    b.bytes(103, g->cache, 512);
    b.bytes(615, g->line_valid, 32);
    b.cache(648, g->primary);
    b.cache(660, g->secondary);
    b.at(672, g->last_master_time);
    b.at(680, g->credit);
    b.at(688, g->irq_line);
}

// A block this chip could have written: registers in range, buffer waits no longer than
// one memory access.
bool block_sane(const Gsu& g) {
    // sreg and dreg index the 16 registers directly, so a larger value would read outside the
    // array.
    return g.sreg < 16 && g.dreg < 16 && g.rom_wait <= 6 && g.ram_wait <= 6 && (g.cbr & 15) == 0;
}

} // namespace

// The buffers are used in place and must outlive the record. The record has to be initialised
// beforehand, because the reset carries over its hooks and some widescreen fields.
void gsu_attach(Gsu* gsu, u8* rom, u32 rom_size, u8* ram, u32 ram_size, u64 master_time) {
    gsu->rom = rom;
    gsu->rom_size = rom_size;
    gsu->ram = ram;
    gsu->ram_size = ram_size;
    gsu_reset(gsu, master_time);
}

u8 gsu_cpu_read_register(Gsu* g, u16 a) {
    // The window starts at CBR's place in the cache: with CBR 0x8010, address 0x3100 reads byte
    // 0x010.
    if (a >= 0x3100 && a <= 0x32FF) return g->cache[(a - 0x3100 + g->cbr) & 0x1FF];
    if (a >= 0x3000 && a <= 0x301F) return u8(g->r[(a >> 1) & 15] >> ((a & 1) * 8));
    switch (a) {
    case 0x3030: return u8(g->sfr);
    case 0x3031: {
        // The value is taken before IRQ is cleared, so the CPU sees the bit once and the same read
        // acknowledges the interrupt.
        const u8 v = u8(g->sfr >> 8);
        g->irq_line = 0;
        g->sfr &= u16(~kIRQ);
        return v;
    }
    case 0x3034: return g->pbr;
    case 0x3036: return g->rombr;
    case 0x303B: return g->vcr;
    case 0x303C: return g->rambr;
    case 0x303E: return u8(g->cbr);
    case 0x303F: return u8(g->cbr >> 8);
    default: return 0;
    }
}

void gsu_cpu_write_register(Gsu* g, u16 a, u8 v) {
    if (a >= 0x3100 && a <= 0x32FF) {
        const u32 i = (a - 0x3100 + g->cbr) & 0x1FF;
        g->cache[i] = v;
        // The last byte of a line makes it valid, so code has to be uploaded in ascending order
        // within each line.
        if ((i & 15) == 15) g->line_valid[i >> 4] = 1;
        return;
    }
    if (a >= 0x3000 && a <= 0x301F) {
        const u32 n = (a >> 1) & 15;
        g->r[n] = (a & 1) ? u16((g->r[n] & 0x00FF) | v << 8) : u16((g->r[n] & 0xFF00) | v);
        // A CPU write does not pass through gsu_step, so the ROM read is started here.
        if (n == 14) {
            g->sfr |= kR;
            g->rom_wait = mem_cycles(g);
        }
        // The high byte of R15 is the trigger, so the low byte and the other registers must be
        // written before it.
        if (a == 0x301F) start(g);
        return;
    }
    switch (a) {
    case 0x3030: {
        const bool was_running = flag(g, kGO);
        g->sfr = u16((g->sfr & 0xFF00) | v);
        // Clearing GO ends the run without stop(): no interrupt is raised and no replay is
        // requested.
        if (was_running && !(v & kGO)) {
            g->cbr = 0;
            invalidate_cache(g);
            halt(g);
        }
        break;
    }
    case 0x3031: g->sfr = u16((g->sfr & 0x00FF) | v << 8); break;
    case 0x3033: g->bramr = v & 1; break;
    case 0x3034:
        // Cached lines hold bytes of the old bank and would be run as code of the new one.
        g->pbr = v & 0x7F;
        invalidate_cache(g);
        break;
    case 0x3037: g->cfgr = v & 0xA0; break;
    case 0x3038: g->scbr = v; break;
    case 0x3039: g->clsr = v & 1; break;
    case 0x303A: g->scmr = v & 0x3F; break;
    default: break;
    }
}

u8 gsu_cpu_read_ram(Gsu* g, u32 offset, u8 open_bus) {
    // While the chip runs and owns the RAM, the CPU gets the bus value that the caller passed in.
    if (flag(g, kGO) && (g->scmr & kScmrRan)) return open_bus;
    return g->ram[offset & g->ram_mask];
}

void gsu_cpu_write_ram(Gsu* g, u32 offset, u8 v) { g->ram[offset & g->ram_mask] = v; }

u8 gsu_cpu_read_rom(Gsu* g, u32 offset) {
    // What the CPU's vector fetches see while the GSU holds the ROM: vectors into WRAM.
    static constexpr u8 kVectors[16] = {0, 1, 0, 1, 4, 1, 0, 1, 0, 1, 8, 1, 0, 1, 12, 1};
    if (flag(g, kGO) && (g->scmr & kScmrRon)) return kVectors[offset & 15];
    return g->rom[offset & g->rom_mask];
}

void gsu_run_to(Gsu* g, u64 t) {
    const u64 previous = g->last_master_time;
    g->last_master_time = t;
    // When time goes backwards, the clock is taken over and no instruction runs.
    if (t < previous) {
        g->credit = 0;
        return;
    }
    g->credit += i64(t - previous);
    u32 steps = 0;
    // The last instruction may cost more than the credit left; the negative balance delays the
    // next one.
    while (g->credit >= kIdleStep && steps < kStepsPerRun) {
        if (!flag(g, kGO)) {
            // Idle steps all cost the same: take them at once.
            const u64 idle = std::min<u64>(u64(g->credit / kIdleStep), kStepsPerRun - steps);
            // With 100 cycles of credit this takes 16 idle steps for 96 and keeps 4. A ROM or RAM
            // access still pending completes here too.
            gsu_consume(g, u32(idle * kIdleStep));
            break;
        }
        gsu_step(g);
        ++steps;
        if (!flag(g, kGO)) after_stop(g);
    }
}

void gsu_reset(Gsu* g, u64 master_time) {
    u8* rom = g->rom;
    u8* ram = g->ram;
    const u32 rom_size = g->rom_size, ram_size = g->ram_size;
    const GsuWidescreen w = g->ws;
    const GsuHook* hooks = g->hooks;
    const u16 hook_count = g->hook_count;
    *g = Gsu{};
    g->hooks = hooks;
    g->hook_count = hook_count;
    g->predicted = kNoAddress;
    g->ws.mode = w.mode;
    g->ws.chars_a = w.chars_a;
    g->ws.chars_b = w.chars_b;
    g->ws.snapshot = w.snapshot;
    g->ws.snapshot_ram = w.snapshot_ram;
    g->ws.margin = w.margin;
    g->ws.copy = w.copy;
    // A replay armed before the reset belongs to a run that no longer exists.
    if (w.copy) w.copy->arm_result = w.copy->run_pending = 0;
    g->rom = rom;
    g->rom_size = rom_size;
    // Size minus one works as a wrapping mask for sizes that are a power of two.
    g->rom_mask = rom_size - 1;
    g->ram = ram;
    g->ram_size = ram_size;
    g->ram_mask = ram_size - 1;
    g->vcr = 4;
    g->primary.tag = g->secondary.tag = 0xFFFF;
    g->pipeline = 0x01;
    g->last_master_time = master_time;
}

void gsu_serialize(Gsu* g, StateStream* s) {
    u8 block[kGsuStateBytes] = {};
    if (s->writing) block_fields(g, {block, true});
    state_scratch(s, block, sizeof block);
    if (s->writing || s->error) return;
    // Loading works on a copy, so a refused block leaves the running chip unchanged. The copy
    // starts from the live record, which keeps the pointers, masks and hooks that the block lacks.
    Gsu loaded = *g;
    block_fields(&loaded, {block, false});
    if (!block_sane(loaded)) {
        s->error = 1;
        return;
    }
    if (!state_commits(s)) return;
    *g = loaded;
    // The predicted address is not in the block, so it is derived again as one byte before R15; a
    // chip that is not running has none.
    g->predicted = flag(g, kGO) ? u32(g->pbr) << 16 | u16(g->r[15] - 1) : kNoAddress;
    g->hook_handled = 0;
}

u8 gsu_irq_line(Gsu* g) { return g->irq_line; }

int gsu_start_log_copy(GsuStartEvent* out, int n) {
    // Copies the newest entries, oldest of them first. After 5000 starts, asking for 10 begins at
    // start 4990, which is slot 894. A negative n copies nothing.
    const u32 held = std::min<u32>(g_gsu_start_log.count, 4096);
    const u32 take = n < 0 ? 0 : std::min(u32(n), held);
    for (u32 k = 0; k < take; ++k)
        out[k] = g_gsu_start_log.events[(g_gsu_start_log.count - take + k) & 4095];
    return int(take);
}
