// SuperFX (GSU): the graphics RISC of a SuperFX cartridge, its register window at
// $3000-$32FF, the ROM/RAM arbitration with the main CPU, and its run against the master
// clock (one credit per master cycle).
#pragma once

#include "runtime/types.h"

struct StateStream;

// A bitplane pixel cache: eight pixels of one character row waiting to be written.
struct GsuPixelCache {
    u16 tag;      // (y << 5) | (x >> 3); 0xFFFF = none
    u8 mask;      // pending pixels, bit 7 - (x & 7)
    u8 colour[8]; // by the same bit index
};

struct Gsu;
struct GsuReplayCopy;

// Widescreen replay: a run of the GSU drawn again, wider, into character buffers of the
// host's.  Off unless a host sets the mode, the buffers and the match fields (after a reset,
// which keeps only the mode, the buffers, the snapshot buffers, the copy and the margin).
struct GsuWidescreen {
    u32 mode;    // 0 off, 1 replay in place, 2 replay on a copy
    u8* chars_a; // kGsuReplayChars bytes each: colours, and which of them are opaque
    u8* chars_b;
    Gsu* snapshot;    // one whole record, taken at the matching start
    u8* snapshot_ram; // the RAM size
    u16 width, margin;
    u8 height;
    u8 clear_count; // RAM words cleared before a replay
    u16 clear_offsets[8];
    u8 snapshot_taken, replay_requested, replay_active, replay_succeeded;
    u16 left, right; // the bounds read from RAM at the snapshot
    u16 last_start_r15;
    u16 match_r15;
    u16 left_offset, right_offset; // RAM offsets of the bound words
    u8 match_pbr;
    GsuReplayCopy* copy;
};

// A native routine that may stand in for the GSU code at a 24-bit address: it sets the
// handled flag and the resume PC to skip the instruction there.
struct GsuHook {
    u32 address; // PBR << 16 | PC
    void (*run)(Gsu* gsu, u32 address, void* context);
    void* context;
};

struct Gsu {
    u8* rom;
    u32 rom_size, rom_mask; // powers of two
    u8* ram;
    u32 ram_size, ram_mask;

    u16 r[16]; // R15 is the program counter
    u8 written[16];
    u16 sfr;
    u8 pbr, rombr, rambr;
    u16 cbr; // cache base, a multiple of 16
    u8 scbr, scmr, colr, por, bramr, vcr, cfgr, clsr;
    u8 pipeline; // the prefetched next opcode
    u16 last_ram_address;
    u8 sreg, dreg;
    u32 rom_wait; // master cycles until the ROM buffer holds ROMBR:R14
    u8 rom_value;
    u32 ram_wait; // master cycles until the buffered RAM write lands
    u16 ram_address;
    u8 ram_data;
    u8 cache[512];
    u8 line_valid[32];
    GsuPixelCache primary, secondary;
    u64 last_master_time;
    i64 credit; // master cycles the GSU may still spend; negative after an overrun
    u8 irq_line;
    u32 predicted;        // PBR << 16 | PC of the instruction about to run; 0xFFFFFFFF when stopped
    const GsuHook* hooks; // owned by whoever registers them; none in this system
    u16 hook_count;
    u8 hook_handled;
    u16 hook_resume_pc;
    GsuWidescreen ws;
};

// A second GSU that runs each matching start again on a copy of the RAM, once the main GSU
// has stopped; its owner provides the RAM buffer and the two calls.
struct GsuReplayCopy {
    Gsu gsu;
    u8* ram; // the main GSU's RAM size
    u8 match_pbr;
    u16 match_r15;
    u8 arm_result;
    u8 run_pending;
    u8 (*arm)(void* context, Gsu* main, u8* copy_ram);
    void (*done)(void* context, Gsu* copy); // null when the copy did not stop
    void* context;
};

constexpr u32 kGsuReplayChars = 153600; // 800 x 192

// One GSU run: when it started, when it stopped (0 while it runs) and where.
struct GsuStartEvent {
    u64 start_master;
    u64 stop_master;
    u32 pc24;
};

// Points the GSU at its ROM and RAM (sizes powers of two) and resets it at the given time.
void gsu_attach(Gsu* gsu, u8* rom, u32 rom_size, u8* ram, u32 ram_size, u64 master_time);

u8 gsu_cpu_read_register(Gsu* gsu, u16 address);
void gsu_cpu_write_register(Gsu* gsu, u16 address, u8 value);
// While the GSU runs and owns the RAM (SCMR RAN), the CPU sees open bus.
u8 gsu_cpu_read_ram(Gsu* gsu, u32 offset, u8 open_bus);
void gsu_cpu_write_ram(Gsu* gsu, u32 offset, u8 value);
u8 gsu_cpu_read_rom(Gsu* gsu, u32 offset);
void gsu_run_to(Gsu* gsu, u64 master_time);
// A console reset: the GSU stops and its clock starts again from master_time.
void gsu_reset(Gsu* gsu, u64 master_time);
void gsu_serialize(Gsu* gsu, StateStream* stream);
// The GSU's IRQ line to the main CPU (raised at STOP, cleared by reading $3031).
u8 gsu_irq_line(Gsu* gsu);
// Copies the last min(n, starts logged, 4096) runs, oldest first; returns how many.
int gsu_start_log_copy(GsuStartEvent* out, int n);

// The save-state block's size.
constexpr u32 kGsuStateBytes = 696;
