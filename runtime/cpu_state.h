// The CPU register record that recompiled code and the interpreter share, work RAM, and the
// CPU-side memory access every guest read and write goes through.
#pragma once

#include "runtime/cartridge.h"
#include "runtime/types.h"

struct CpuState {
    u16 A, X, Y;
    u16 S;
    u16 D;
    u8 DB;
    u8 PB;
    u8 entry_value; // stored by rt_func_call just before it calls a recompiled entry
    u8 P;           // packed status, rebuilt from the flag bytes where a packed P is needed
    // Status flags as separate bytes, 0 or 1.  M and X select the recompiled entry point.
    u8 m, x, e, n, v, z, c, i, d;
    u8 open_bus;
    u8* wram;              // g_ram; kept across state loads
    u64 cycle_count;       // CPU cycles of interpreted instructions
    u64 master_cycles;     // the CPU clock in master cycles: "now" for the bus and the chips
    u64 instruction_start; // master cycles before the current interpreted instruction
};

constexpr u32 kWramSize = 131072;

extern CpuState g_cpu;
extern u8 g_ram[kWramSize];

// The cartridge's save RAM as the CPU side maps it (built with the machine).
extern u8* g_sram;
extern u32 g_sram_size;

// Bytes that stand for unmapped memory; rt_rom_pointer returns it when nothing is mapped.
extern const u8* g_open_bus_page;
// Every CPU-side access that reaches $2000-$5FFF adds 256 (once per word); those that reach
// the APU ports $2140-$217F add 256 to the second counter too.
extern u64 g_io_access_count;
extern u64 g_apu_port_access_count;
extern u8 g_memsel;     // bit 0 of the last $420D write: fast ROM timing in banks $80-$FF
extern u8 g_probe_mode; // bypasses MSU-1, mod APU filters and the APU port hooks
// Told of writes that touch WRAM offsets $1E72-$1E79 (offset, current instruction address).
extern void (*g_wram_write_hook)(u32 wram_offset, u32 pc24);

// One 4 KB page of the CPU's address space: where its bytes stand in host memory when a read
// of them has no effect but the byte (work RAM and plainly mapped ROM), else null, and the page
// must take the full routing (I/O, chip windows, save RAM, open bus).
struct CpuPage {
    const u8* base; // base[address & $FFF]
    bool wram;      // writable work RAM
    bool volatile_; // the low work-RAM mirror, which the interpreter treats as volatile
    u8 cycles[2];   // cpu_access_cycles of a page with a base, by MEMSEL
};
// The table of the running machine's 4096 pages (index = address24 >> 12); rebuilt whenever
// the cartridge, its ROM or the save RAM it maps has changed.
const CpuPage* cpu_pages();
// cpu_read8 of an address in a page that has a base, on the machine's cartridge (or none).
inline u8 cpu_read_page(CpuState* cpu, Cartridge* cart, const CpuPage& page, u32 address24) {
    cart_note_address(cart, u8(address24 >> 16), u16(address24));
    const u8 v = page.base[address24 & 0xFFF];
    cpu->open_bus = v;
    return v;
}

// cpu_write8 of an address in a writable work-RAM page, on the machine's cartridge (or none).
void cpu_write_wram_page(CpuState* cpu, Cartridge* cart, const CpuPage& page, u32 address24,
                         u8 value);

u8 cpu_read8(CpuState* cpu, u8 bank, u16 address);
u16 cpu_read16(CpuState* cpu, u8 bank, u16 address);
void cpu_write8(CpuState* cpu, u8 bank, u16 address, u8 value);
void cpu_write16(CpuState* cpu, u8 bank, u16 address, u16 value);

// Master cycles one bus access to the address costs.
u32 cpu_access_cycles(u32 address24);

i32 cpu_wram_offset(u8 bank, u16 address);
i32 cpu_sram_offset(u8 bank, u16 address);

// Whether pc24 and pc24 ^ $800000 reach the same ROM byte.
bool cpu_mirror_same(u32 pc24);
bool cpu_hirom_mirror_same(u32 pc24);

// I/O dispatch for $2000-$5FFF of banks $00-$3F/$80-$BF.
u8 rt_io_read(u16 address, u8 open_bus);
u16 rt_io_read16(u16 address);
void rt_io_write(u16 address, u8 value);
void rt_io_write16(u16 address, u16 value);

// Host pointer to the byte behind a 24-bit address for code and ROM fetches; never null.
const u8* rt_rom_pointer(u32 address24);

u8 rt_cpu_reg_read(u16 address);
void rt_cpu_reg_write(u16 address, u8 value);
