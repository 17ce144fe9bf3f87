// Raster capture and replay.  Lines are drawn after the frame's code has run, so every write
// to a picture register is logged with the beam line it belongs to, OAM changes are kept as
// per-line snapshots, and the render replays them line by line through the PPU's own register
// write before putting the live registers back.  Also the two frame-boundary latches, the
// per-frame copy of the PPU write log and the raster block of in-memory snapshots.
#pragma once

#include "chips/ppu.h"
#include "runtime/types.h"

#include <cstddef>

// A frame that rewrites 32 colours on every visible line fits: 224 x (1 + 64) writes.
constexpr u32 kRasterMaxWrites = 16384;
constexpr u32 kRasterMaxSnapshots = 8;

// Lines in a field count from the start of vblank: beam line 225 is 0, 261 is 36, 0 is 37
// and 224 is 261.
struct RasterWrite {
    u16 line;
    u16 address; // $2100-$2133, or $420C
    u8 value;
    u8 spare;
};
static_assert(sizeof(RasterWrite) == 6);

// The OAM as it stood after the OAMDATA writes of one line.
struct RasterOamSnapshot {
    u16 line;
    u8 oam[512];
    u8 oam_high[32];
};

// CGRAM with the state of its write port.
struct RasterCgram {
    u16 colours[256];
    u8 address, flipflop, latch;
};

// One capture field: from the start of vblank to the end of line 224.
struct RasterField {
    PpuRegs baseline;
    u8 scroll_latch, hscroll_latch, mode7_latch; // the PPU's write latches at field open
    u8 hdmaen_last;
    u32 write_count;
    u32 dropped; // writes that found the field full
    RasterWrite writes[kRasterMaxWrites];
    u8 oam[512], oam_high[32]; // at field open
    RasterCgram cgram; // at field open; a render brings it to the end of line 224
    u32 snapshot_count;
    u32 snapshot_open; // the last snapshot has its line but not yet its contents
    u32 snapshot_overflow;
    RasterOamSnapshot snapshots[kRasterMaxSnapshots];
};

struct RasterFields {
    RasterField fields[2];
    u8 current; // the field being captured
    u8 capture_on;
    u8 completed; // the other field holds a finished one
    u8 replaying;
    const RasterField* drawn;
    u32 write_cursor, snapshot_cursor;
    u8 hdmaen_held, hdmaen_value;
    // The live state put back after a render.
    PpuRegs live_regs;
    u8 live_oam_address, live_oam_high_table, live_oam_flipflop, live_oam_latch;
    u8 live_oam[512], live_oam_high[32];
    RasterCgram live_cgram;
    u32 messages;
};

extern RasterFields g_raster_fields;
// Which unit is writing PPU registers: 0 CPU, 1 general DMA, 2 HDMA, 3 raster replay.
extern u8 g_ppu_write_source;
// Stops the PPU write log and raster capture logging while set.
extern u8 g_ppu_capture_suppressed;

// Frame-boundary latches, taken before capture begins.
void ppu_latch_overscan(Ppu* ppu);
void ppu_vblank_start(Ppu* ppu);

void ppu_raster_begin_capture(Ppu* ppu);
// The beam leaves line 224: the field closes and the other one opens.
void ppu_raster_swap_field();
void ppu_raster_field_open(RasterField* field, const Ppu* ppu);
void ppu_raster_field_close(RasterField* field, const Ppu* ppu);
// The beam line a PPU register write belongs to.
u16 ppu_raster_current_line();
// A logged register's write on a beam line (0-261).
void ppu_raster_log_write(u16 address, u16 line, u8 value);
// An OAMDATA write is about to change OAM: the field keeps the line's OAM as a snapshot.
void ppu_raster_log_oam_write(Ppu* ppu);

void ppu_raster_begin_render(Ppu* ppu);
// Applies the drawn field's writes and snapshots up to a beam line (0-261).
void ppu_raster_replay_to_line(Ppu* ppu, int line);
// 1 with the HDMAEN value the replay reached, once; 0 when none is held.
int ppu_raster_take_hdmaen(u8* value);
void ppu_raster_end_render(Ppu* ppu);

void ppu_raster_reset();
// The raster block: 0 when it does not fit (or out is null or capacity below 2).
size_t ppu_raster_save_block(u8* out, size_t capacity);
bool ppu_raster_load_block(const u8* in, size_t length);

// Copies the write-log entries of one frame, oldest first: those after the previous frame's
// last drawn line (line -1) and then the frame's own.  Returns the number copied.
int ppu_write_log_copy_frame(u32 frame, PpuWriteLogEntry* out, int capacity, int* truncated);
