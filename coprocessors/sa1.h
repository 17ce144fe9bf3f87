// SA-1: the cartridge's second 65816 with its register file, I-RAM, BW-RAM, Super MMC ROM
// banking, character conversion, DMA, H/V timer, arithmetic unit and variable-length bit
// reader.  The processor is the shared interpreter core; this unit gives it its own bus and
// clocks it against the master time of the console.
#pragma once

#include "runtime/cpu65816.h"
#include "runtime/types.h"

#include <cstddef>

struct StateStream;

// The register file, byte for byte as the save state lays it out (16- and 32-bit fields
// little-endian).  The main CPU writes $2200-$2229, the SA-1 its own registers from $2209
// on; both write $2231-$2237.
struct Sa1Registers {
    u8 irq_to_sa1;        // $2200 bit 7 as last written
    u8 wait;              // $2200 bit 6: the SA-1 does not run while set
    u8 reset;             // $2200 bit 5: held in reset
    u8 nmi_to_sa1;        // $2200 bit 4 as last written
    u8 message_to_sa1;    // $2200 bits 0-3
    u8 main_irq_enable;   // $2201 bit 7
    u8 chconv_irq_enable; // $2201 bit 5
    u8 spare7;
    u16 reset_vector; // $2203/$2204
    u16 nmi_vector;   // $2205/$2206
    u16 irq_vector;   // $2207/$2208
    u8 spare14;
    u8 main_irq_override; // $2209 bit 6
    u8 main_nmi_override; // $2209 bit 4
    u8 message_to_main;   // $2209 bits 0-3
    u8 sa1_irq_enable;    // $220A bit 7: IRQ from the main CPU
    u8 timer_irq_enable;  // $220A bit 6
    u8 dma_irq_enable;    // $220A bit 5
    u8 sa1_nmi_enable;    // $220A bit 4
    u16 main_nmi_vector;  // $220C/$220D
    u16 main_irq_vector;  // $220E/$220F
    u8 timer_linear;      // $2210 bit 7
    u8 timer_v_enable;    // $2210 bit 1
    u8 timer_h_enable;    // $2210 bit 0
    u8 spare29;
    u16 timer_h_compare;    // $2212/$2213, dots
    u16 timer_v_compare;    // $2214/$2215, lines
    u8 mmc_projection[4];   // $2220-$2223 bit 7, windows C, D, E, F
    u8 mmc_block[4];        // $2220-$2223 bits 0-2
    u8 main_bwram_block;    // $2224 bits 0-4, 8 KB units
    u8 sa1_bitmap_window;   // $2225 bit 7: the SA-1's $6000-$7FFF shows the bitmap view
    u8 sa1_bwram_block;     // $2225 bits 0-6
    u8 main_bwram_write;    // $2226 bit 7
    u8 sa1_bwram_write;     // $2227 bit 7
    u8 bwram_protect;       // $2228 bits 0-3: 256 << n bytes from offset 0
    u8 main_iram_write;     // $2229, one bit per 256-byte block
    u8 sa1_iram_write;      // $222A; cleared when the SA-1 leaves reset
    u8 dma_enable;          // $2230 bit 7
    u8 dma_priority;        // $2230 bit 6
    u8 chconv_dma;          // $2230 bit 5
    u8 chconv_type1;        // $2230 bit 4
    u8 dma_dest;            // $2230 bit 2: 0 I-RAM, 1 BW-RAM
    u8 dma_source;          // $2230 bits 0-1: 0 ROM, 1 BW-RAM, 2 I-RAM
    u8 chconv_end;          // $2231 bit 7
    u8 chconv_width;        // $2231 bits 2-4: 1 << n characters per row, at most 5
    u8 chconv_depth;        // $2231 bits 0-1: 0 8 bpp, 1 4 bpp, 2 2 bpp
    u8 bitmap_2bpp;         // $223F bit 7: the bitmap view packs 2 bits per pixel, else 4
    u32 dma_source_address; // $2232-$2234
    u32 dma_dest_address;   // $2235-$2237
    u16 dma_length;         // $2238/$2239; 0 means 65536
    u8 math_control;        // $2250 bits 0-1: bit 0 divide, bit 1 cumulative sum
    u8 math_overflow;       // $230B bit 7
    u16 math_a;             // $2251/$2252
    u16 math_b;             // $2253/$2254
    u32 math_result;        // $2306-$2309
    u8 math_result_top;     // $230A, bits 32-39 of a cumulative sum
    u8 sa1_open_bus;        // the last byte on the SA-1's own bus
    u16 timer_h_latch;      // $2302/$2303, latched by a read of $2302
    u16 timer_v_latch;      // $2304/$2305
    u8 nmi_line;            // NMI source level the core last saw; the NMI enters on its rise
    u8 varlen_auto;         // $2258 bit 7: reading $230D steps the bit stream
    u32 varlen_address;     // $2259-$225B, the ROM byte the stream stands at
    u8 varlen_bit;          // bit within that byte, 0-7
    u8 chconv_line;         // type 2: line 0-15 over the two-character buffer
    u8 brf_low[8];          // $2240-$2247: type 2 pixels, one a byte
    u8 spare102[4];
    u8 varlen_width; // $2258 bits 0-3, bits a step (16 for 0); 16 after reset
    u8 spare107[5];
    u8 main_irq_pending;   // to the main CPU
    u8 chconv_irq_pending; // to the main CPU
    u8 sa1_irq_pending;    // from the main CPU
    u8 timer_irq_pending;
    u8 dma_irq_pending;
    u8 sa1_nmi_pending;
    u8 brf_high[8]; // $2248-$224F
    u8 spare126[2];
};
static_assert(sizeof(Sa1Registers) == 128);
static_assert(offsetof(Sa1Registers, reset_vector) == 8);
static_assert(offsetof(Sa1Registers, main_irq_override) == 15);
static_assert(offsetof(Sa1Registers, main_nmi_vector) == 22);
static_assert(offsetof(Sa1Registers, timer_h_compare) == 30);
static_assert(offsetof(Sa1Registers, mmc_projection) == 34);
static_assert(offsetof(Sa1Registers, main_bwram_block) == 42);
static_assert(offsetof(Sa1Registers, main_bwram_write) == 45);
static_assert(offsetof(Sa1Registers, sa1_iram_write) == 49);
static_assert(offsetof(Sa1Registers, chconv_end) == 56);
static_assert(offsetof(Sa1Registers, dma_source_address) == 60);
static_assert(offsetof(Sa1Registers, dma_length) == 68);
static_assert(offsetof(Sa1Registers, varlen_address) == 88);
static_assert(offsetof(Sa1Registers, varlen_width) == 106);
static_assert(offsetof(Sa1Registers, main_irq_pending) == 112);

struct Sa1 {
    u8* rom;
    u32 rom_size; // 0 or a null pointer: no ROM
    u8* bwram;    // the cartridge's save RAM
    u32 bwram_size;
    const u64* clock; // the console's master clock, read when the console resets
    u8 iram[2048];
    Cpu65816 core;
    Sa1Registers regs;
    u64 time; // master cycles
    u64 instructions;
    u32 timer_h; // master cycles into the line
    u16 timer_v;
    u8 reserved;
    u8 projection;      // character conversion type 1 running: BW-RAM reads convert
    u8 open_bus;        // last byte through the main CPU's port
    u8 interrupt_entry; // of the current step: 0 none, 1 NMI, 2 IRQ
    u32 extra_cycles;   // charged to the current step by DMA
    u32 last_bus_address;
};

// Wires the chip to its memories and the master clock and resets it.  Memories stay owned
// by the caller.
void sa1_init(Sa1* sa1, u8* rom, u32 rom_size, u8* bwram, u32 bwram_size, const u64* clock);

// The main CPU's side.  Every entry point accepts a null chip and answers as an absent one.
u8* sa1_cpu_map(Sa1* sa1, u8 bank, u16 address);
u8 sa1_cpu_read(Sa1* sa1, u8 bank, u16 address, u8 open_bus);
void sa1_cpu_write(Sa1* sa1, u8 bank, u16 address, u8 value);
void sa1_set_last_bus_address(Sa1* sa1, u32 address24);
void sa1_run_to(Sa1* sa1, u64 master_time);
// Back to power-on; the SA-1's clock starts again at the console's master time.
void sa1_reset(Sa1* sa1);
void sa1_serialize(Sa1* sa1, StateStream* stream);
// True when the SA-1 drives the main CPU's IRQ line.
bool sa1_cpu_irq_pending(Sa1* sa1);
