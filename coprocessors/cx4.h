// The Cx4 (HG51B S169): a 24-bit accumulator machine with a two-page program cache filled
// from the cartridge ROM, a 1024-entry data ROM of constants, 3 KB of data RAM and a
// register window at $7F40-$7FFF seen by the main CPU.
#pragma once

#include "runtime/types.h"

#include <cstdint>

struct StateStream;

// Told of every data-RAM write: the instruction's address (-1 for the main CPU), the RAM
// offset, the byte index of a WRRAM and the value written.
using Cx4RamWriteHook = void (*)(uintptr_t context, i32 instruction_address, u32 offset,
                                 u32 byte_index, u32 value);

struct Cx4ExecutionStart {
    u32 sequence;
    u16 pb;
    u8 pc;
    u32 cache_base;
};

constexpr u32 kCx4DataRomEntries = 1024;
constexpr u32 kCx4DataRamSize = 3072;
constexpr u32 kCx4MasterRatio = 21477272; // master cycles per 20,000,000 chip cycles
constexpr u32 kCx4ChipRatio = 20000000;

struct Cx4 {
    u16 cache[2][256];
    u32 data_rom[kCx4DataRomEntries]; // 24 bits each
    u8 data_ram[kCx4DataRamSize];

    // Registers.
    u16 pb; // page base of the running code (15 bits)
    u8 pc;
    u8 n, z, c, v, i;
    u32 a;   // 24 bits
    u16 p;   // 15 bits
    u64 mul; // 48 bits
    u32 mdr, rom, ram, mar, dpr;
    u32 gpr[16];

    // I/O state.
    u8 lock;
    u8 halt;
    u8 irq_disable;
    u8 rom_mode;
    u8 vectors[32];
    u8 rom_wait, ram_wait;
    u8 suspend_enable, suspend_duration;
    u8 cache_enable; // a cache fill is pending
    u8 cache_page;
    u8 page_lock[2];
    u32 page_address[2];
    u32 cache_base;
    u16 cache_pb;
    u8 cache_pc;
    u8 dma_enable;
    u32 dma_source, dma_target;
    u16 dma_length;
    u8 bus_enable, bus_reading, bus_writing, bus_pending;
    u32 bus_address;

    u32 stack[8]; // (PB << 8) | PC

    const u8* rom_bytes;
    u32 rom_size;
    u8* sram;
    u32 sram_size;
    u8 mapping_mode; // 0: ROM in LoROM layout, save RAM at $70-$77; 1: ROM linear, save RAM at
                     // $30-$3F

    u8 irq_line;
    u8 data_rom_loaded;

    u64 last_master_time;
    i64 pending;
    u32 remainder;
    u32 guard;

    Cx4RamWriteHook ram_write_hook;
    uintptr_t hook_context;
    u32 instruction_address; // kept only while a hook is set

    // Diagnostics.
    Cx4ExecutionStart starts[4096];
    u32 start_count;
    u64 instruction_count;
    u32 rdrom_count;
    u32 rdrom_warned;
    u8 rom_entries_read[kCx4DataRomEntries / 8];
    u32 rom_reads_by_quarter[4];
    u32 lowest_entry_read, highest_entry_read, entry_read_seen;
};

constexpr u32 kCx4DataRomFileSize = kCx4DataRomEntries * 3;

// Fills the data ROM from 1024 little-endian 3-byte entries.
void cx4_load_firmware(Cx4* cx4, const u8* bytes);
// Sets up a new chip on the cartridge's ROM and save RAM (LoROM layout) and loads the user's
// data ROM file; a missing file is said once, in the log and the run report.
void cx4_init(Cx4* cx4, const u8* rom, u32 rom_size, u8* sram, u32 sram_size);

u8 cx4_cpu_read(Cx4* cx4, u16 address);
void cx4_cpu_write(Cx4* cx4, u16 address, u8 value);
bool cx4_busy(Cx4* cx4);
u8 cx4_cpu_read_vector(Cx4* cx4, u16 address);
// The chip's data RAM behind $6000-$7FFF, or null when the address is not in it.
const u8* cx4_ram_pointer(Cx4* cx4, u16 address);
void cx4_sync(Cx4* cx4, u64 master_time);
// Clears the chip; its clock starts again at master_time.
void cx4_reset(Cx4* cx4, u64 master_time);
// The chip's last synchronised master time, carried after the save state's host block.
void cx4_stream_clock(Cx4* cx4, StateStream* stream);
void cx4_serialize(Cx4* cx4, StateStream* stream);
// The chip's IRQ line to the main CPU.
u8 cx4_irq_line(Cx4* cx4);

// One instruction, as the step loop runs it after fetching; for tests of the instruction set.
void cx4_execute(Cx4* cx4, u16 opcode);
