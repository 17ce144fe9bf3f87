#include "coprocessors/gsu.h"

#include "runtime/save_state.h"

#include <algorithm>
#include <cstring>

namespace {

// SFR bits.
constexpr u16 kZ = 1 << 1, kCY = 1 << 2, kS = 1 << 3, kOV = 1 << 4, kGO = 1 << 5, kR = 1 << 6;
constexpr u16 kALT1 = 1 << 8, kALT2 = 1 << 9, kB = 1 << 12, kIRQ = 1 << 15;
constexpr u16 kPrefixes = kALT1 | kALT2 | kB;

constexpr u8 kCfgrIrqMask = 0x80, kCfgrFastMult = 0x20;
constexpr u8 kScmrRan = 0x08, kScmrRon = 0x10;
constexpr u8 kPorTransparent = 0x01, kPorDither = 0x02, kPorHighNibble = 0x04,
             kPorFreezeHigh = 0x08, kPorObj = 0x10;

constexpr i64 kIdleStep = 6;
constexpr u32 kStepsPerRun = 2000000;

struct StartLog {
    GsuStartEvent events[4096];
    u32 count;
    const Gsu* latest;
};
StartLog g_start_log;

// Master cycles of one memory access: 5 at 21 MHz, 6 at 10.7 MHz.
u32 mem_cycles(const Gsu* g) { return g->clsr ? 5 : 6; }
// Master cycles of one GSU clock.
u32 clock_cycles(const Gsu* g) { return g->clsr ? 1 : 2; }

u8 bus_read(const Gsu* g, u32 a) {
    const u8 bank = u8(a >> 16);
    if (bank <= 0x3F) return g->rom[(((a >> 1) & 0x1F8000) | (a & 0x7FFF)) & g->rom_mask];
    if (bank <= 0x5F) return g->rom[a & g->rom_mask];
    if (bank == 0x70 || bank == 0x71) return g->ram[a & g->ram_mask];
    return 0;
}

void consume(Gsu* g, u32 n) {
    if (g->rom_wait) {
        g->rom_wait -= std::min(n, g->rom_wait);
        if (!g->rom_wait) {
            g->sfr &= u16(~kR);
            g->rom_value = bus_read(g, u32(g->rombr) << 16 | g->r[14]);
        }
    }
    if (g->ram_wait) {
        g->ram_wait -= std::min(n, g->ram_wait);
        if (!g->ram_wait)
            g->ram[(u32(g->rambr) << 16 | g->ram_address) & g->ram_mask] = g->ram_data;
    }
    g->credit -= n;
}

void wait_rom(Gsu* g) { consume(g, g->rom_wait); }
void wait_ram(Gsu* g) { consume(g, g->ram_wait); }

void invalidate_cache(Gsu* g) { std::memset(g->line_valid, 0, sizeof g->line_valid); }

// Code bytes come from the cache when they lie in its 512-byte window above CBR.
u8 fetch(Gsu* g, u16 pc) {
    const u16 d = u16(pc - g->cbr);
    if (d < 512) {
        const u32 line = (pc & 0x1FF) >> 4;
        if (g->line_valid[line]) {
            consume(g, clock_cycles(g));
        } else {
            const u32 base = u32(g->pbr) << 16 | (pc & 0xFFF0);
            for (u32 k = 0; k < 16; ++k) {
                consume(g, mem_cycles(g));
                g->cache[line * 16 + k] = bus_read(g, base + k);
            }
            g->line_valid[line] = 1;
        }
        return g->cache[pc & 0x1FF];
    }
    if (g->pbr >= 0x60)
        wait_ram(g);
    else
        wait_rom(g);
    consume(g, mem_cycles(g));
    return bus_read(g, u32(g->pbr) << 16 | pc);
}

// The byte after the opcode; the pipeline moves on past it.
u8 fetch_operand(Gsu* g) {
    const u8 b = g->pipeline;
    ++g->r[15];
    g->pipeline = fetch(g, g->r[15]);
    return b;
}

u8 ram_read(Gsu* g, u16 addr) {
    wait_ram(g);
    consume(g, mem_cycles(g));
    return bus_read(g, ((u32(g->rambr) << 16) | addr) + 0x700000);
}

void ram_write_buffered(Gsu* g, u16 addr, u8 v) {
    wait_ram(g);
    g->ram_wait = mem_cycles(g);
    g->ram_address = addr;
    g->ram_data = v;
}

// Words sit at a and a ^ 1.
u16 ram_read_word(Gsu* g, u16 a) {
    const u8 lo = ram_read(g, a);
    return u16(lo | ram_read(g, a ^ 1) << 8);
}
void ram_write_word(Gsu* g, u16 a, u16 v) {
    ram_write_buffered(g, a, u8(v));
    ram_write_buffered(g, a ^ 1, u8(v >> 8));
}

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

// LOB and HIB: a byte result, S from its bit 7.
void byte_result(Gsu* g, u16 v) {
    set_reg(g, g->dreg, v);
    set_flag(g, kZ, v == 0);
    set_flag(g, kS, v & 0x80);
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
}

void end_prefixes(Gsu* g) {
    g->sfr &= u16(~kPrefixes);
    g->sreg = g->dreg = 0;
}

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

u32 plot_address(const Gsu* g, u32 x, u32 y) {
    const u32 height = ((g->scmr >> 4) & 2) | ((g->scmr >> 2) & 1);
    u32 c;
    if ((g->por & kPorObj) || height == 3) {
        c = ((y & 0x80) << 2) | ((x & 0x80) << 1) | ((y & 0x78) << 1) | ((x >> 3) & 0x0F);
    } else {
        static constexpr u32 kColumn[3] = {16, 20, 24};
        c = ((y >> 3) & 0x1F) + (x >> 3) * kColumn[height];
    }
    return bits_per_pixel(g) * 8 * c + u32(g->scbr) * 1024 + (y & 7) * 2 + 0x700000;
}

// Plane bytes live in the RAM banks; anything else is not memory.
u8* plane_byte(Gsu* g, u32 address) {
    const u32 off = address - 0x700000;
    return off < 0x20000 ? &g->ram[off & g->ram_mask] : nullptr;
}

void flush_pixel_cache(Gsu* g, GsuPixelCache* c) {
    if (!c->mask) return;
    wait_ram(g);
    const u32 base = plot_address(g, u32(c->tag & 0x1F) << 3, c->tag >> 5);
    const u32 bpp = bits_per_pixel(g);
    for (u32 i = 0; i < bpp; ++i) {
        u8 data = 0;
        for (u32 k = 0; k < 8; ++k)
            data |= u8(((c->colour[k] >> i) & 1) << k);
        u8* p = plane_byte(g, base + (i & 1) + (i >> 1) * 16);
        if (c->mask != 0xFF) {
            consume(g, mem_cycles(g));
            const u8 old = p ? *p : 0;
            data = u8((old & ~c->mask) | (data & c->mask));
        }
        consume(g, mem_cycles(g));
        if (p) *p = data;
    }
    c->mask = 0;
}

void retire_primary(Gsu* g) {
    flush_pixel_cache(g, &g->secondary);
    g->secondary = g->primary;
    g->primary.mask = 0;
}

void plot(Gsu* g) {
    const u16 x = g->r[1], y = g->r[2];
    const u32 bpp = bits_per_pixel(g);
    u8 c = g->colr;
    if ((g->por & kPorDither) && bpp != 8) c = ((x ^ y) & 1) ? c >> 4 : c & 0x0F;
    const bool whole_byte = bpp == 8 && !(g->por & kPorFreezeHigh);
    const bool opaque = (g->por & kPorTransparent) || (whole_byte ? c : c & 0x0F) != 0;
    if (opaque) {
        const u16 tag = u16(((y << 5) & 0x1FFF) | ((x >> 3) & 0x1F));
        if (tag != g->primary.tag) {
            retire_primary(g);
            g->primary.tag = tag;
        }
        const u32 bit = 7 - (x & 7);
        g->primary.colour[bit] = c;
        g->primary.mask |= u8(1 << bit);
        if (g->primary.mask == 0xFF) {
            retire_primary(g);
            g->primary.tag = 0xFFFF;
        }
    }
    g->r[1] = u16(x + 1);
}

u16 rpix(Gsu* g) {
    flush_pixel_cache(g, &g->secondary);
    flush_pixel_cache(g, &g->primary);
    const u32 x = g->r[1] & 0xFF, y = g->r[2] & 0xFF;
    const u32 base = plot_address(g, x, y);
    const u32 bpp = bits_per_pixel(g);
    u16 v = 0;
    for (u32 i = 0; i < bpp; ++i) {
        consume(g, mem_cycles(g));
        const u8* p = plane_byte(g, base + (i & 1) + (i >> 1) * 16);
        if (p) v |= u16(((*p >> (7 - (x & 7))) & 1) << i);
    }
    return v;
}

void stop(Gsu* g) {
    if (!(g->cfgr & kCfgrIrqMask)) {
        g->irq_line = 1;
        g->sfr |= kIRQ;
    }
    if (g_start_log.latest == g && g_start_log.count) {
        GsuStartEvent& e = g_start_log.events[(g_start_log.count - 1) & 4095];
        if (!e.stop_master) e.stop_master = g->last_master_time - u64(std::max<i64>(g->credit, 0));
    }
    g->pipeline = 0x01;
    g->sfr &= u16(~(kGO | kPrefixes));
    g->sreg = g->dreg = 0;
}

void start(Gsu* g) {
    g->sfr |= kGO;
    GsuStartEvent& e = g_start_log.events[g_start_log.count & 4095];
    e = {g->last_master_time, 0, u32(g->pbr) << 16 | g->r[15]};
    ++g_start_log.count;
    g_start_log.latest = g;
}

bool branch_taken(const Gsu* g, u8 op) {
    const bool s = flag(g, kS), ov = flag(g, kOV);
    switch (op) {
    case 0x05: return true;
    case 0x06: return s == ov;
    case 0x07: return s != ov;
    case 0x08: return !flag(g, kZ);
    case 0x09: return flag(g, kZ);
    case 0x0A: return !s;
    case 0x0B: return s;
    case 0x0C: return !flag(g, kCY);
    case 0x0D: return flag(g, kCY);
    case 0x0E: return !ov;
    default: return ov;
    }
}

void add(Gsu* g, u16 a, u16 b, u32 carry_in, bool store) {
    const u32 r = u32(a) + b + carry_in;
    set_flag(g, kOV, (~(a ^ b) & (a ^ r) & 0x8000) != 0);
    set_flag(g, kCY, r > 0xFFFF);
    if (store)
        result(g, u16(r));
    else
        set_sz(g, u16(r));
}

void sub(Gsu* g, u16 a, u16 b, u32 borrow_in, bool store) {
    const i32 r = i32(a) - i32(b) - i32(borrow_in);
    set_flag(g, kOV, ((a ^ b) & (a ^ u32(r)) & 0x8000) != 0);
    set_flag(g, kCY, r >= 0);
    if (store)
        result(g, u16(r));
    else
        set_sz(g, u16(r));
}

// Runs one opcode under the prefix state in SFR; R15 already points past it.
void execute(Gsu* g, u8 op) {
    const u32 alt = (g->sfr >> 8) & 3;
    const u32 n = op & 0x0F;
    const u16 s = g->r[g->sreg];
    switch (op >> 4) {
    case 0x0:
        switch (op) {
        case 0x00: stop(g); return;
        case 0x01: break;
        case 0x02:
            if ((g->r[15] & 0xFFF0) != g->cbr) {
                g->cbr = g->r[15] & 0xFFF0;
                invalidate_cache(g);
            }
            break;
        case 0x03:
            set_flag(g, kCY, s & 1);
            result(g, s >> 1);
            break;
        case 0x04: {
            const u16 r = u16(s << 1 | (flag(g, kCY) ? 1 : 0));
            set_flag(g, kCY, (s & 0x8000) != 0);
            result(g, r);
            break;
        }
        default: {
            const i8 offset = i8(fetch_operand(g));
            if (branch_taken(g, op)) set_reg(g, 15, u16(g->r[15] + offset));
            return; // the prefixes stay
        }
        }
        break;
    case 0x1:
        if (!flag(g, kB)) {
            g->dreg = u8(n);
            return;
        }
        set_reg(g, n, s);
        break;
    case 0x2:
        g->sreg = g->dreg = u8(n);
        g->sfr |= kB;
        return;
    case 0x3:
        if (n <= 11) {
            g->last_ram_address = g->r[n];
            if (alt & 1)
                ram_write_buffered(g, g->r[n], u8(s));
            else
                ram_write_word(g, g->r[n], s);
        } else if (n == 12) {
            const u16 r = u16(g->r[12] - 1);
            set_reg(g, 12, r);
            set_sz(g, r);
            if (r) set_reg(g, 15, g->r[13]);
        } else {
            g->sfr = u16((g->sfr & ~kB) | (n - 12) << 8);
            return;
        }
        break;
    case 0x4:
        if (n <= 11) {
            g->last_ram_address = g->r[n];
            set_reg(g, g->dreg, (alt & 1) ? ram_read(g, g->r[n]) : ram_read_word(g, g->r[n]));
        } else if (n == 12) {
            if (alt & 1)
                result(g, rpix(g));
            else
                plot(g);
        } else if (n == 13) {
            result(g, u16(s >> 8 | s << 8));
        } else if (n == 14) {
            if (alt & 1)
                g->por = s & 0x1F;
            else
                colr_set(g, u8(s));
        } else {
            result(g, u16(~s));
        }
        break;
    case 0x5: {
        const u16 b = (alt & 2) ? u16(n) : g->r[n];
        add(g, s, b, (alt & 1) && flag(g, kCY) ? 1 : 0, true);
        break;
    }
    case 0x6: {
        const u16 b = alt == 2 ? u16(n) : g->r[n];
        sub(g, s, b, alt == 1 && !flag(g, kCY) ? 1 : 0, alt != 3);
        break;
    }
    case 0x7:
        if (n == 0) {
            const u16 r = u16((g->r[7] & 0xFF00) | g->r[8] >> 8);
            set_reg(g, g->dreg, r);
            set_flag(g, kOV, r & 0xC0C0);
            set_flag(g, kS, r & 0x8080);
            set_flag(g, kCY, r & 0xE0E0);
            set_flag(g, kZ, r & 0xF0F0);
        } else {
            const u16 b = (alt & 2) ? u16(n) : g->r[n];
            result(g, (alt & 1) ? u16(s & ~b) : u16(s & b));
        }
        break;
    case 0x8: {
        const u16 b = (alt & 2) ? u16(n) : g->r[n];
        const u16 r = (alt & 1) ? u16(u8(s) * u8(b)) : u16(i8(s) * i8(b));
        result(g, r);
        if (!(g->cfgr & kCfgrFastMult)) consume(g, clock_cycles(g));
        break;
    }
    case 0x9:
        if (n == 0) {
            ram_write_word(g, g->last_ram_address, s);
        } else if (n <= 4) {
            set_reg(g, 11, u16(g->r[15] + n));
        } else if (n == 5) {
            result(g, u16(i8(s)));
        } else if (n == 6) {
            set_flag(g, kCY, s & 1);
            result(g, (alt & 1) && s == 0xFFFF ? 0 : u16(i16(s) >> 1));
        } else if (n == 7) {
            const u16 r = u16(s >> 1 | (flag(g, kCY) ? 0x8000 : 0));
            set_flag(g, kCY, s & 1);
            result(g, r);
        } else if (n <= 13) {
            if (alt & 1) {
                g->pbr = g->r[n] & 0x7F;
                set_reg(g, 15, s);
                g->cbr = s & 0xFFF0;
                invalidate_cache(g);
            } else {
                set_reg(g, 15, g->r[n]);
            }
        } else if (n == 14) {
            byte_result(g, s & 0xFF);
        } else {
            const i32 p = i32(i16(s)) * i32(i16(g->r[6]));
            set_reg(g, g->dreg, u16(u32(p) >> 16));
            if (alt & 1) set_reg(g, 4, u16(p));
            set_flag(g, kS, p < 0);
            set_flag(g, kZ, u16(u32(p) >> 16) == 0);
            set_flag(g, kCY, (p & 0x8000) != 0);
            consume(g, ((g->cfgr & kCfgrFastMult) ? 3 : 7) * clock_cycles(g));
        }
        break;
    case 0xA: {
        const u8 operand = fetch_operand(g);
        move_or_load(g, alt, n, u16(operand << 1), u16(i8(operand)));
        break;
    }
    case 0xB:
        if (!flag(g, kB)) {
            g->sreg = u8(n);
            return;
        }
        result(g, g->r[n]);
        set_flag(g, kOV, g->r[n] & 0x80);
        break;
    case 0xC:
        if (n == 0) {
            byte_result(g, s >> 8);
        } else {
            const u16 b = (alt & 2) ? u16(n) : g->r[n];
            result(g, (alt & 1) ? u16(s ^ b) : u16(s | b));
        }
        break;
    case 0xD:
        if (n < 15) {
            const u16 r = u16(g->r[n] + 1);
            set_reg(g, n, r);
            set_sz(g, r);
        } else if (alt == 2) {
            wait_ram(g);
            g->rambr = s & 1;
        } else if (alt == 3) {
            wait_rom(g);
            g->rombr = s & 0x7F;
        } else {
            wait_rom(g);
            colr_set(g, g->rom_value);
        }
        break;
    case 0xE:
        if (n < 15) {
            const u16 r = u16(g->r[n] - 1);
            set_reg(g, n, r);
            set_sz(g, r);
        } else {
            wait_rom(g);
            const u8 b = g->rom_value;
            const u16 v = alt == 0   ? b
                          : alt == 1 ? u16(b << 8 | (s & 0x00FF))
                          : alt == 2 ? u16((s & 0xFF00) | b)
                                     : u16(i8(b));
            set_reg(g, g->dreg, v);
        }
        break;
    default: {
        const u8 lo = fetch_operand(g);
        const u16 imm = u16(lo | fetch_operand(g) << 8);
        move_or_load(g, alt, n, imm, imm);
        break;
    }
    }
    end_prefixes(g);
}

void step(Gsu* g) {
    const u8 op = g->pipeline;
    g->pipeline = fetch(g, g->r[15]);
    g->written[15] = 0;
    execute(g, op);
    if (g->written[14]) {
        g->sfr |= kR;
        g->written[14] = 0;
        g->rom_wait = mem_cycles(g);
    }
    if (!g->written[15]) ++g->r[15];
}

// The save block's little-endian fields in their fixed places.
struct Block {
    u8* p;
    bool out;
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
    return g.sreg < 16 && g.dreg < 16 && g.rom_wait <= 6 && g.ram_wait <= 6 && (g.cbr & 15) == 0;
}

} // namespace

void gsu_attach(Gsu* gsu, u8* rom, u32 rom_size, u8* ram, u32 ram_size, u64 master_time) {
    gsu->rom = rom;
    gsu->rom_size = rom_size;
    gsu->ram = ram;
    gsu->ram_size = ram_size;
    gsu_reset(gsu, master_time);
}

u8 gsu_cpu_read_register(Gsu* g, u16 a) {
    if (a >= 0x3100 && a <= 0x32FF) return g->cache[(a - 0x3100 + g->cbr) & 0x1FF];
    if (a >= 0x3000 && a <= 0x301F) return u8(g->r[(a >> 1) & 15] >> ((a & 1) * 8));
    switch (a) {
    case 0x3030: return u8(g->sfr);
    case 0x3031: {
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
        if ((i & 15) == 15) g->line_valid[i >> 4] = 1;
        return;
    }
    if (a >= 0x3000 && a <= 0x301F) {
        const u32 n = (a >> 1) & 15;
        g->r[n] = (a & 1) ? u16((g->r[n] & 0x00FF) | v << 8) : u16((g->r[n] & 0xFF00) | v);
        if (n == 14) {
            g->sfr |= kR;
            g->rom_wait = mem_cycles(g);
        }
        if (a == 0x301F) start(g);
        return;
    }
    switch (a) {
    case 0x3030: {
        const bool was_running = flag(g, kGO);
        g->sfr = u16((g->sfr & 0xFF00) | v);
        if (was_running && !(v & kGO)) {
            g->cbr = 0;
            invalidate_cache(g);
        }
        break;
    }
    case 0x3031: g->sfr = u16((g->sfr & 0x00FF) | v << 8); break;
    case 0x3033: g->bramr = v & 1; break;
    case 0x3034:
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
    if (t < previous) {
        g->credit = 0;
        return;
    }
    g->credit += i64(t - previous);
    u32 steps = 0;
    while (g->credit >= kIdleStep && steps < kStepsPerRun) {
        if (!flag(g, kGO)) {
            // Idle steps all cost the same: take them at once.
            const u64 idle = std::min<u64>(u64(g->credit / kIdleStep), kStepsPerRun - steps);
            consume(g, u32(idle * kIdleStep));
            break;
        }
        step(g);
        ++steps;
    }
}

void gsu_reset(Gsu* g, u64 master_time) {
    u8* rom = g->rom;
    u8* ram = g->ram;
    const u32 rom_size = g->rom_size, ram_size = g->ram_size;
    *g = Gsu{};
    g->rom = rom;
    g->rom_size = rom_size;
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
    Gsu loaded = *g;
    block_fields(&loaded, {block, false});
    if (!block_sane(loaded)) {
        s->error = 1;
        return;
    }
    if (state_commits(s)) *g = loaded;
}

u8 gsu_irq_line(Gsu* g) { return g->irq_line; }

int gsu_start_log_copy(GsuStartEvent* out, int n) {
    const u32 held = std::min<u32>(g_start_log.count, 4096);
    const u32 take = n < 0 ? 0 : std::min(u32(n), held);
    for (u32 k = 0; k < take; ++k)
        out[k] = g_start_log.events[(g_start_log.count - take + k) & 4095];
    return int(take);
}
