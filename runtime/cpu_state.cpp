/*
 * Routes CPU reads and writes by bank and address to work RAM, I/O registers, a cartridge chip,
 * save RAM or ROM. Byte accesses first try a table of 4 KB pages holding direct pointers; what the
 * table cannot serve goes through load8 and store8, which test the regions in a fixed order.
 * Accesses leave their last byte in open_bus, because later reads of undriven addresses or bits
 * return it. The I/O functions take the time from g_cpu.master_cycles and bring the bus or the
 * cartridge up to it before accesses whose result depends on timing. The table is rebuilt lazily
 * when the machine, cartridge or save RAM it was built from changes.
 */
#include "runtime/cpu_state.h"

#include "chips/apu.h"
#include "chips/ppu.h"
#include "coprocessors/cx4.h"
#include "coprocessors/msu1.h"
#include "coprocessors/sa1.h"
#include "mods/hooks.h"
#include "runtime/apu_sync.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/dma.h"
#include "runtime/env.h"
#include "runtime/func_table.h"
#include "runtime/host_link.h"
#include "runtime/interp_bridge.h"
#include "runtime/write_log.h"

#include <cstdio>

CpuState g_cpu;
u8 g_ram[kWramSize];

namespace {
// Two bytes, not one: cpu_read16 takes p[0] and p[1] from whatever rt_rom_pointer returns, and
// that can be this page.
const u8 kUnmappedPage[2] = {0, 0};
}

// Returned by rt_rom_pointer when nothing maps the address, so a replacement must also hold at
// least two readable bytes.
const u8* g_open_bus_page = kUnmappedPage;
u8* g_sram = nullptr;
// Must be a power of two when save RAM is present, since cpu_sram_offset wraps with size - 1. Zero
// means no save RAM, whatever g_sram holds.
u32 g_sram_size = 0;
u64 g_io_access_count = 0;
u64 g_apu_port_access_count = 0;
// Bit 0 of the last value written to $420D. Nonzero lowers accesses to $8000-$FFFF in banks
// $80-$BF, and to all of banks $C0-$FF, from 8 to 6 master cycles.
u8 g_memsel = 0;
// While nonzero, $2000-$2007 reads give open bus and writes there are dropped, and APU port writes
// bypass the mod filter.
u8 g_probe_mode = 0;
// Called after the store with the WRAM offset and the current PC, for writes that touch offsets
// $1E72-$1E79. May be null.
void (*g_wram_write_hook)(u32, u32) = nullptr;

namespace {

// Both counters advance by this much per counted access, so they are not plain access counts. A
// 16-bit access that starts in the I/O range is counted once.
constexpr u32 kIoAccessWeight = 256;

Cartridge* current_cart() { return g_machine ? g_machine->cart : nullptr; }
u8 chip_of(const Cartridge* cart) { return cart ? cart->chip_type : u8(CHIP_NONE); }

// True for banks $00-$3F and $80-$BF, the ones that see the low WRAM mirror and the I/O registers.
bool bit6_clear(u8 bank) { return (bank & 0x40) == 0; }
bool is_io(u8 bank, u16 a) { return bit6_clear(bank) && a >= 0x2000 && a < 0x6000; }
bool is_apu_port(u16 a) { return a >= 0x2140 && a <= 0x217F; }

void count_io(u16 a) {
    g_io_access_count += kIoAccessWeight;
    if (is_apu_port(a)) g_apu_port_access_count += kIoAccessWeight;
}

// Addresses the cartridge's chip answers itself (after WRAM and I/O are ruled out).
bool in_coprocessor_window(const Cartridge* cart, u8 bank, u16 a) {
    // With these two chips everything outside WRAM and I/O goes to the cartridge code, ROM and
    // save RAM included, so the later save RAM and ROM branches are not reached for them.
    switch (chip_of(cart)) {
    case CHIP_SUPERFX:
    case CHIP_SA1: return true;
    case CHIP_CX4: return bit6_clear(bank) && a >= 0x6000 && a <= 0x7FFF;
    case CHIP_DSP1_LOROM:
    case CHIP_DSP1_HIROM: return cart_dsp1_port(cart, bank, a) >= 0;
    default: return false;
    }
}

// Bits of the CPU's own registers that nothing drives on a read: they keep the last byte the
// bus carried.  $4017's bits 2-4 are tied high.
u8 undriven_bits(u16 a) {
    if (a == 0x4016) return 0xFC;
    if (a == 0x4017) return 0xE0;
    if (a >= 0x4200 && a <= 0x420F) return 0xFF; // write-only
    if (a == 0x4210) return 0x70;
    if (a == 0x4211) return 0x7F;
    if (a == 0x4212) return 0x3E;
    // The low digit selects the register within a channel: $43xC-$43xE are wholly undriven, the
    // others wholly driven.
    if (a >= 0x4300 && a <= 0x437F) {
        const u8 reg = a & 0x0F;
        return reg >= 0x0C && reg <= 0x0E ? 0xFF : 0;
    }
    return 0;
}

u8 with_open_bus(u16 a, u8 value, u8 open_bus) {
    // Example for $4210 (mask $70): value $82 with open bus $42 gives $82 | $40 = $C2. For $4017
    // (mask $E0): value $01 with open bus $40 gives $01 | $40 | $1C = $5D.
    const u8 mask = undriven_bits(a);
    const u8 tied_high = a == 0x4017 ? 0x1C : 0;
    return u8((value & ~mask) | (open_bus & mask) | tied_high);
}

bool ppu_read_log_on() {
    // The environment is looked up on the first call only; changing the variable later has no
    // effect.
    static const bool on = rt_env_set("KORVATH_PPU_READ_LOG");
    return on;
}

// One byte with the routing of a single access, after the bus address was noted.
u8 load8(CpuState* cpu, u8 bank, u16 a) {
    u8 v;
    if (bank == 0x7E) {
        v = g_ram[a];
    } else if (bank == 0x7F) {
        v = g_ram[0x10000 + a];
    } else if (bit6_clear(bank) && a < 0x2000) {
        v = g_ram[a];
    } else if (is_io(bank, a)) {
        count_io(a);
        v = rt_io_read(a, cpu->open_bus);
    } else {
        Cartridge* cart = current_cart();
        // The chip test must precede save RAM and ROM, because chip ports can lie at addresses
        // those would otherwise answer.
        if (in_coprocessor_window(cart, bank, a)) {
            v = cart_read(cart, bank, a);
        } else if (const i32 off = cpu_sram_offset(bank, a); off >= 0) {
            v = g_sram[off];
        } else if (chip_of(cart) == CHIP_LOROM && bit6_clear(bank) && a >= 0x6000 && a <= 0x7FFF) {
            // Nothing answers here on a LoROM board, so the previous bus byte is read again rather
            // than falling through to the ROM lookup.
            v = cpu->open_bus;
        } else {
            v = *rt_rom_pointer((u32(bank) << 16) | a);
        }
    }
    // Latched after the read, because the I/O and open-bus branches above need the previous byte.
    cpu->open_bus = v;
    return v;
}

// Master cycles of one access, for either MEMSEL setting.
u32 access_cycles(u32 a24, bool memsel) {
    const u8 bank = u8(a24 >> 16);
    const u16 a = u16(a24);
    // The order of the tests matters: past the first two only banks $00-$3F and $80-$BF remain, so
    // the offset alone decides except for ROM. With memsel set, $80:8000 costs 6 while $00:8000
    // still costs 8.
    if (bank >= 0x40 && bank <= 0x7F) return 8;
    if (bank >= 0xC0) return memsel ? 6 : 8;
    if (a >= 0x8000) return (bank >= 0x80 && memsel) ? 6 : 8;
    if (a < 0x2000) return 8;
    if (a < 0x4000) return 6;
    if (a < 0x4200) return 12;
    if (a < 0x6000) return 6;
    return 8;
}

// What the page table was built from; any change rebuilds it.
struct PageKey {
    const Machine* machine;
    const Cartridge* cart;
    const u8* rom;
    u32 rom_size, cart_sram_size;
    u8 chip;
    const u8* sram;
    u32 sram_size;
};
PageKey g_page_key;
bool g_pages_built = false;
// One entry per 4 KB of the 24-bit space, indexed by address >> 12, which equals bank << 4 |
// offset >> 12.
CpuPage g_pages[4096];

bool pages_current() {
    const PageKey& k = g_page_key;
    const Cartridge* cart = current_cart();
    // The cartridge pointer is compared before its fields are. If both are null there is nothing
    // further to compare.
    if (g_machine != k.machine || cart != k.cart || g_sram != k.sram || g_sram_size != k.sram_size)
        return false;
    return !cart || (cart->rom == k.rom && cart->rom_size == k.rom_size &&
                     cart->sram_size == k.cart_sram_size && cart->chip_type == k.chip);
}

// A ROM page the CPU reads straight: no chip window or save RAM at either end (their edges
// fall on 4 KB boundaries), and one unbroken run of the image in between.  Boards whose
// mapping moves while the game runs (SA-1, S-DD1) always take the full routing.
const u8* plain_rom_page(Cartridge* cart, u8 bank, u16 first) {
    const u8 chip = chip_of(cart);
    if (chip == CHIP_NONE || chip == CHIP_SUPERFX || chip == CHIP_SA1 || chip == CHIP_SDD1)
        return nullptr;
    const u16 last = u16(first + 0xFFF);
    for (const u16 a : {first, last}) {
        if (in_coprocessor_window(cart, bank, a) || cpu_sram_offset(bank, a) >= 0) return nullptr;
    }
    const u8* p = cart_map(cart, bank, first);
    // Both ends must map, exactly $FFF bytes apart. A page that is unmapped or split across the
    // image gets no base and keeps the full routing.
    return p && cart_map(cart, bank, last) == p + 0xFFF ? p : nullptr;
}

// Rare: once per machine, so kept out of the lookup.
[[gnu::noinline, gnu::cold]] void build_pages() {
    Cartridge* cart = current_cart();
    g_page_key = {g_machine,
                  cart,
                  cart ? cart->rom : nullptr,
                  cart ? cart->rom_size : 0,
                  cart ? cart->sram_size : 0,
                  chip_of(cart),
                  g_sram,
                  g_sram_size};
    g_pages_built = true;
    for (u32 page = 0; page < 4096; ++page) {
        // Page $7E3 covers $7E3000-$7E3FFF: bank $7E, and the shift cut to 16 bits leaves first =
        // $3000.
        const u8 bank = u8(page >> 4);
        const u16 first = u16(page << 12);
        CpuPage& p = g_pages[page];
        p = {};
        if (const i32 off = cpu_wram_offset(bank, first); off >= 0) {
            p = {g_ram + off, true, bank != 0x7E && bank != 0x7F, {}};
        } else if (!is_io(bank, first) && cart) {
            // I/O pages keep a null base, so their accesses always reach the register code with
            // its side effects. Without a cartridge only WRAM pages get a base.
            p.base = plain_rom_page(cart, bank, first);
        }
        // A page with a base lies outside $2000-$7FFF, where one cost holds for the page.
        p.cycles[0] = u8(access_cycles(u32(page) << 12, false));
        // Both costs are stored, indexed by the MEMSEL setting, so a write to $420D does not
        // require a rebuild.
        p.cycles[1] = u8(access_cycles(u32(page) << 12, true));
    }
}

void wram_hook(u32 offset) {
    // Compares WRAM offsets, not bus addresses, so a write through the low-bank mirror is reported
    // just like one through bank $7E.
    if (g_wram_write_hook && offset >= 0x1E72 && offset <= 0x1E79)
        g_wram_write_hook(offset, interp_current_pc());
}

// One byte with the routing of a single write, after the address, open bus and logs.
void store8(u8 bank, u16 a, u8 v) {
    // Same order of regions as load8. A write that matches none of them, such as one to plain ROM,
    // is dropped.
    if (const i32 off = cpu_wram_offset(bank, a); off >= 0) {
        g_ram[off] = v;
        wram_hook(u32(off));
    } else if (is_io(bank, a)) {
        count_io(a);
        rt_io_write(a, v);
    } else if (Cartridge* cart = current_cart(); in_coprocessor_window(cart, bank, a)) {
        cart_write(cart, bank, a, v);
    } else if (const i32 off = cpu_sram_offset(bank, a); off >= 0) {
        g_sram[off] = v;
    }
}

void log_write(u8 bank, u16 a, u16 v, int width) {
    if (!wlog_any()) return;
    if (wlog_active()) wlog_write(bank, a, v, width);
    wlog_addr_write(bank, a, v, width, nullptr);
}

} // namespace

const CpuPage* cpu_pages() {
    // The key is checked on each call, so callers should fetch the table anew instead of keeping
    // entries across a change of machine or cartridge.
    if (!g_pages_built || !pages_current()) build_pages();
    return g_pages;
}

u8 cpu_read8(CpuState* cpu, u8 bank, u16 a) {
    const u32 a24 = u32(bank) << 16 | a;
    if (const CpuPage& page = cpu_pages()[a24 >> 12]; page.base)
        return cpu_read_page(cpu, current_cart(), page, a24);
    if (Cartridge* cart = current_cart()) cart_note_address(cart, bank, a);
    return load8(cpu, bank, a);
}

u16 cpu_read16(CpuState* cpu, u8 bank, u16 a) {
    Cartridge* cart = current_cart();
    if (cart) cart_note_address(cart, bank, a);
    // Wraps within the bank: the word at $7E:FFFF takes its high byte from $7E:0000, not from
    // $7F:0000.
    const u16 next = u16(a + 1);
    u8 lo, hi;
    const u8* base = cpu_pages()[u32(bank) << 4 | a >> 12].base;
    // The direct path needs both bytes in one page, as the next page may belong to another region
    // or lie elsewhere in the image.
    if (base && (a & 0xFFF) != 0xFFF) {
        lo = base[a & 0xFFF];
        hi = base[(a & 0xFFF) + 1];
    } else if (bank == 0x7E || bank == 0x7F) {
        const u32 base = bank == 0x7F ? 0x10000 : 0;
        lo = g_ram[base + a];
        hi = g_ram[base + next];
    } else if (bit6_clear(bank) && a < 0x2000) {
        lo = g_ram[a];
        // At $1FFF the high byte comes from $2000, an I/O address that may return open bus, so the
        // low byte has to be latched first.
        cpu->open_bus = lo;
        hi = a == 0x1FFF ? cpu_read8(cpu, bank, 0x2000) : g_ram[next];
    } else if (is_io(bank, a)) {
        count_io(a);
        // The port pair is read in one call so both bytes are sampled together; going byte by byte
        // would release the machine lock between them.
        if (is_apu_port(a)) {
            const u16 w = rt_io_read16(a);
            cpu->open_bus = u8(w >> 8);
            return w;
        }
        lo = rt_io_read(a, cpu->open_bus);
        // The high register's undriven bits must show the low byte just read, not the byte from
        // before this access.
        cpu->open_bus = lo;
        hi = rt_io_read(next, cpu->open_bus);
    } else if (!in_coprocessor_window(cart, bank, a) && cpu_sram_offset(bank, a) < 0 &&
               !(chip_of(cart) == CHIP_LOROM && bit6_clear(bank) && a >= 0x6000 && a < 0x8000)) {
        const u8* p = rt_rom_pointer((u32(bank) << 16) | a);
        lo = p[0];
        cpu->open_bus = lo;
        // The last byte of the image has nothing after it: map the high byte on its own.
        const bool last_rom_byte = cart && cart->rom && p == cart->rom + cart->rom_size - 1;
        hi = last_rom_byte ? cpu_read8(cpu, bank, next) : p[1];
    } else {
        // Chip windows, save RAM and open bus: each byte where it belongs.
        lo = load8(cpu, bank, a);
        hi = load8(cpu, bank, next);
    }
    cpu->open_bus = hi;
    return u16(lo | hi << 8);
}

void cpu_write_wram_page(CpuState* cpu, Cartridge* cart, const CpuPage& page, u32 a24, u8 v) {
    const u8 bank = u8(a24 >> 16);
    const u16 a = u16(a24);
    cart_note_address(cart, bank, a);
    cpu->open_bus = v;
    log_write(bank, a, v, 1);
    // The base points into g_ram, so the difference recovers the flat offset. For $7F:3456 the
    // base is g_ram + $13000 and the offset becomes $13456.
    const u32 off = u32(page.base - g_ram) + (a & 0xFFF);
    g_ram[off] = v;
    wram_hook(off);
}

void cpu_write8(CpuState* cpu, u8 bank, u16 a, u8 v) {
    const u32 a24 = u32(bank) << 16 | a;
    // Tests wram rather than base: ROM pages have a base too, and writes to them must go through
    // store8, never into the image.
    if (const CpuPage& page = cpu_pages()[a24 >> 12]; page.wram)
        return cpu_write_wram_page(cpu, current_cart(), page, a24, v);
    if (Cartridge* cart = current_cart()) cart_note_address(cart, bank, a);
    cpu->open_bus = v;
    log_write(bank, a, v, 1);
    store8(bank, a, v);
}

void cpu_write16(CpuState* cpu, u8 bank, u16 a, u16 v) {
    if (Cartridge* cart = current_cart()) cart_note_address(cart, bank, a);
    const u8 lo = u8(v), hi = u8(v >> 8);
    const u16 next = u16(a + 1);
    // A word is noted and logged once, with width 2, even when its bytes are then stored
    // separately.
    log_write(bank, a, v, 2);
    const i32 off = cpu_wram_offset(bank, a);
    const i32 off_next = cpu_wram_offset(bank, next);
    // False when the word leaves WRAM ($00:1FFF, next is $2000) or wraps in its bank ($7E:FFFF,
    // next is $7E:0000). Those cases reach the last branch, which routes each byte on its own.
    if (off >= 0 && off_next == off + 1) {
        g_ram[off] = lo;
        g_ram[off_next] = hi;
        // True when either byte lies in $1E72-$1E79, that is for words starting at $1E71-$1E79.
        // The hook runs once per word, after both bytes are stored.
        if (g_wram_write_hook && off_next >= 0x1E72 && off <= 0x1E79) {
            // The byte that lies in the watched range; $1E74 and $1E78 report their high byte.
            const u32 reported =
                (off == 0x1E71 || off == 0x1E74 || off == 0x1E78) ? u32(off_next) : u32(off);
            g_wram_write_hook(reported, interp_current_pc());
        }
    } else if (is_io(bank, a)) {
        cpu->open_bus = lo;
        count_io(a);
        rt_io_write16(a, v);
    } else {
        cpu->open_bus = lo;
        store8(bank, a, lo);
        store8(bank, next, hi);
    }
    cpu->open_bus = hi;
}

u32 cpu_access_cycles(u32 a24) { return access_cycles(a24, g_memsel != 0); }

// Returns a flat offset into g_ram, $00000-$1FFFF, or -1 when the address is not WRAM.
i32 cpu_wram_offset(u8 bank, u16 a) {
    if (bank == 0x7E) return a;
    if (bank == 0x7F) return 0x10000 + a;
    if (bit6_clear(bank) && a < 0x2000) return a;
    return -1;
}

i32 cpu_sram_offset(u8 bank, u16 a) {
    if (!g_sram || g_sram_size == 0) return -1;
    const u32 mask = g_sram_size - 1;
    switch (chip_of(current_cart())) {
    case CHIP_LOROM:
        // Each bank supplies 32 KB. $71:0123 gives $8123 before masking; with 8 KB of save RAM the
        // mask $1FFF turns that into $0123.
        if (a < 0x8000 && ((bank >= 0x70 && bank <= 0x7D) || (bank >= 0xF0 && bank <= 0xFD)))
            return i32(((u32(bank & 0x0F) << 15) | a) & mask);
        return -1;
    case CHIP_DSP1_LOROM:
    case CHIP_DSP1_HIROM:
        // Banks $20-$3F and $A0-$BF all show the same window of at most 8 KB; the bank number does
        // not enter the offset.
        if ((bank & 0x60) == 0x20 && a >= 0x6000 && a <= 0x7FFF) return i32(a & mask & 0x1FFF);
        return -1;
    case CHIP_HIROM:
        // Each bank supplies 8 KB. $21:6010 gives $21 << 13 | $10 = $42010, which an 8 KB save RAM
        // wraps to $0010.
        if (bit6_clear(bank) && a >= 0x6000 && a <= 0x7FFF)
            return i32(((u32(bank & 0x3F) << 13) | (a & 0x1FFF)) & mask);
        return -1;
    default: return -1;
    }
}

// Tells whether the address and its twin with bank bit 7 flipped reach the same image byte. The
// mapped pointers are compared, not the contents, and an unmapped address counts as different.
bool cpu_mirror_same(u32 pc) {
    const u8 bank = u8(pc >> 16);
    const u16 a = u16(pc);
    if (bit6_clear(bank) && a >= 0x8000) {
        Cartridge* cart = current_cart();
        if (!cart) return true;
        const u8* p = cart_map(cart, bank, a);
        return p && p == cart_map(cart, bank ^ 0x80, a);
    }
    return cpu_hirom_mirror_same(pc);
}

bool cpu_hirom_mirror_same(u32 pc) {
    Cartridge* cart = current_cart();
    const u8 bank = u8(pc >> 16);
    const u8 low_bank = bank & 0x7F;
    // Banks $7E and $7F are left out because they are WRAM, so their twins $FE and $FF cannot
    // match. A missing cartridge also fails here, before cart_map is called.
    if (chip_of(cart) != CHIP_HIROM || low_bank < 0x40 || low_bank > 0x7D) return false;
    const u8* p = cart_map(cart, bank, u16(pc));
    return p && p == cart_map(cart, bank ^ 0x80, u16(pc));
}

u8 rt_io_read(u16 a, u8 open_bus) {
    Machine* m = g_machine;
    Cartridge* cart = current_cart();
    const u8 chip = chip_of(cart);
    // Must come before the generic decoding: with an SA-1, $3000-$37FF belongs to the chip, and
    // the gap $2400-$2FFF reads as open bus.
    if (chip == CHIP_SA1 && cart->sa1 && a >= 0x2200 && a < 0x3800) {
        if (a <= 0x23FF || a >= 0x3000) {
            // The chip runs up to the CPU's present time first, so the read sees what it has done
            // by now.
            cart_run_to(cart, g_cpu.master_cycles);
            return sa1_cpu_read(cart->sa1, 0, a, open_bus);
        }
        return open_bus;
    }
    if (a < 0x2000) return open_bus;
    if (a <= 0x2007) return (msu1_active() && !g_probe_mode) ? msu1_read(a) : open_bus;
    if (a >= 0x2100 && a <= 0x213F) {
        if (!g_ppu) return open_bus;
        u8 v;
        if (a == 0x2137) {
            // Reading $2137 matters for its side effect in the PPU, which depends on the beam
            // position, so the bus is caught up first. The register's own result is discarded and
            // open bus returned.
            if (m) bus_catch_up(m, g_cpu.master_cycles);
            ppu_read_register(g_ppu, 0x37);
            v = open_bus;
        } else {
            v = ppu_read_register(g_ppu, u8(a));
        }
        if (ppu_read_log_on())
            std::fprintf(stderr, "[ppur] %04X %02X %llu\n", a, v,
                         (unsigned long long)g_cpu.master_cycles);
        return v;
    }
    if (!m) return open_bus;
    if (is_apu_port(a)) return snes_read(m, a);
    if (a == 0x2180) return bus_read_b(m, 0x80);
    if (a >= 0x3000 && a <= 0x32FF) {
        if (chip != CHIP_SUPERFX) return open_bus;
        cart_run_to(cart, g_cpu.master_cycles);
        return cart_read(cart, 0, a);
    }
    if (a == 0x4016 || a == 0x4017) return with_open_bus(a, bus_read_cpu_reg(m, a), open_bus);
    if (a == 0x4212 && m->hvbjoy_catch_up) bus_catch_up(m, g_cpu.master_cycles);
    if (a >= 0x4200 && a <= 0x421F) return with_open_bus(a, rt_cpu_reg_read(a), open_bus);
    if (a >= 0x4300 && a <= 0x437F)
        return g_dma ? with_open_bus(a, dma_read_reg(g_dma, u8(a)), open_bus) : open_bus;
    if (a >= 0x4800 && a <= 0x4807 && chip == CHIP_SDD1) {
        cart_run_to(cart, g_cpu.master_cycles);
        return cart_read(cart, 0, a);
    }
    return open_bus;
}

u16 rt_io_read16(u16 a) {
    const u16 next = u16(a + 1);
    if (!is_apu_port(a) || !g_machine || !g_machine->apu) {
        const u8 lo = rt_io_read(a, g_cpu.open_bus);
        g_cpu.open_bus = lo;
        const u8 hi = rt_io_read(next, g_cpu.open_bus);
        g_cpu.open_bus = hi;
        return u16(lo | hi << 8);
    }
    u8 lo, hi;
    {
        // Held while both ports are sampled and released before the read hooks and logging run.
        MachineLockGuard lock;
        rt_apu_sync_port(a);
        // Four ports repeat through $2140-$217F, so only the low two bits select one; a read at
        // $2143 pairs port 3 with port 0.
        lo = g_machine->apu->output[a & 3];
        // In master clock mode the second port gets its own sync, so its byte may come from a
        // later moment than the first.
        if (rt_apu_master_clock_mode()) rt_apu_sync_port(next);
        hi = g_machine->apu->output[next & 3];
    }
    // The hooks' return values replace the bytes, so the log, open bus and the CPU all see the
    // hooked values.
    lo = rt_apu_port_read_hooks(a, lo);
    hi = rt_apu_port_read_hooks(next, hi);
    rt_port_log(a, 'R', lo);
    rt_port_log(next, 'R', hi);
    g_cpu.open_bus = hi;
    return u16(lo | hi << 8);
}

void rt_io_write(u16 a, u8 v) {
    Machine* m = g_machine;
    // Done before any decoding, so that the time up to this write is processed with the old
    // register values.
    if (m) bus_catch_up(m, g_cpu.master_cycles);
    Cartridge* cart = current_cart();
    const u8 chip = chip_of(cart);
    if (chip == CHIP_SA1 && cart->sa1 && a >= 0x2200 && a < 0x3800) {
        if (a <= 0x23FF || a >= 0x3000) {
            cart_run_to(cart, g_cpu.master_cycles);
            cart_write(cart, 0, a, v);
        }
        return;
    }
    if (a >= 0x2000 && a <= 0x2007) {
        if (msu1_active() && !g_probe_mode) msu1_write(a, v);
        return;
    }
    if (a >= 0x2100 && a <= 0x213F) {
        if (g_ppu) ppu_write_register(g_ppu, u8(a), v);
        return;
    }
    if (is_apu_port(a)) {
        // A true result means the filter consumed the write, and the port never receives it.
        if (!g_probe_mode && snes_mod_runtime_filter_apu_write_c(a, v)) return;
        rt_apu_port_write(a, v);
        return;
    }
    if (!m) return;
    if (a >= 0x2180 && a <= 0x2183) {
        bus_write_b(m, u8(a), v);
    } else if (a >= 0x3000 && a <= 0x32FF) {
        if (chip == CHIP_SUPERFX) {
            cart_run_to(cart, g_cpu.master_cycles);
            cart_write(cart, 0, a, v);
        }
    } else if (a == 0x4016) {
        bus_write_cpu_reg(m, 0x4016, v);
    } else if (a >= 0x4200 && a <= 0x421F) {
        // Both copies are taken on the way through; the register write below still happens.
        if (a == 0x420C) hdmaen_last = v;
        if (a == 0x420D) g_memsel = v & 1;
        rt_cpu_reg_write(a, v);
    } else if (a >= 0x4300 && a <= 0x437F) {
        if (g_dma) dma_write_reg(g_dma, u8(a), v);
    } else if (a >= 0x4800 && a <= 0x4807 && chip == CHIP_SDD1) {
        cart_run_to(cart, g_cpu.master_cycles);
        cart_write(cart, 0, a, v);
    }
}

void rt_io_write16(u16 a, u16 v) {
    const u8 lo = u8(v), hi = u8(v >> 8);
    if (a == 0x2118 && g_ppu) {
        // Same result as the two byte writes, without dispatching each through the bus.
        if (g_machine) bus_catch_up(g_machine, g_cpu.master_cycles);
        ppu_write_vram_word(g_ppu, v);
    } else if (is_apu_port(a)) {
        // High port first, so that its byte is already in place when the low port changes. The
        // other registers take the low byte first.
        rt_io_write(u16(a + 1), hi);
        rt_io_write(a, lo);
    } else {
        rt_io_write(a, lo);
        rt_io_write(u16(a + 1), hi);
    }
}

const u8* rt_rom_pointer(u32 a24) {
    Cartridge* cart = current_cart();
    const u8 bank = u8(a24 >> 16);
    const u16 a = u16(a24);
    if (chip_of(cart) == CHIP_CX4 && bit6_clear(bank) && a >= 0x6000 && a <= 0x7FFF) {
        if (const u8* p = cx4_ram_pointer(cart->cx4, a)) return p;
    }
    // WRAM banks are never looked up in the cartridge, so they end in the fallback below.
    const u8* p = (bank == 0x7E || bank == 0x7F) ? nullptr : cart_map(cart, bank, a);
    if (p) return p;
    static bool reported = false;
    if (!reported) {
        // Set before the environment check, so at most one message appears per process and later
        // misses skip the check.
        reported = true;
        if (rt_env_on("KORVATH_OFFRAILS_STDERR"))
            std::fprintf(
                stderr,
                "[off-rails-romptr] addr=$%06X PB=$%02X DB=$%02X S=$%04X func=%s interp=$%06X\n",
                a24 & 0xFFFFFF, g_cpu.PB, g_cpu.DB, g_cpu.S,
                g_rt_current_func ? g_rt_current_func : "<none>", interp_current_pc());
    }
    return g_open_bus_page;
}

// Yields 0, not open bus, when no machine exists; rt_io_read returns open bus for that case before
// it gets here.
u8 rt_cpu_reg_read(u16 address) { return g_machine ? bus_read_cpu_reg(g_machine, address) : 0; }

void rt_cpu_reg_write(u16 address, u8 value) {
    if (g_machine) bus_write_cpu_reg(g_machine, address, value);
}
