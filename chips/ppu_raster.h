// Raster capture: mid-frame register writes, recorded per line for replay at render time.
// This unit holds the write tag, the beam-line rule and the field swap; capture itself is
// never switched on yet, so logging a write does nothing.
#pragma once

#include "runtime/types.h"

struct Ppu;

struct PpuRasterState {
    u8 capture_field; // the field being captured; the other one is replayed
    u32 swaps;        // field swaps since reset
};

extern PpuRasterState g_ppu_raster;
// Which unit is writing PPU registers: 0 CPU, 1 general DMA, 2 HDMA, 3 raster replay.
extern u8 g_ppu_write_source;
// Stops the PPU write log and raster capture logging while set.
extern u8 g_ppu_capture_suppressed;

void ppu_raster_swap_field();
void ppu_raster_reset();
void ppu_raster_log_write(u16 address, u16 line, u8 value);
// An OAMDATA write is about to change OAM: the field keeps the line's OAM as a snapshot.
void ppu_raster_log_oam_write(Ppu* ppu);
// The beam line a PPU register write belongs to.
u16 ppu_raster_current_line();

struct Ppu;
// Frame start of the interpreted frame: capture the field's writes from here on.
void ppu_raster_begin_capture(Ppu* ppu);
// Vertical-blank latches taken at the start of every later frame.
void ppu_latch_overscan(Ppu* ppu);
void ppu_vblank_start(Ppu* ppu);
// Render-time replay of the captured field, line by line.
void ppu_raster_begin_render(Ppu* ppu);
void ppu_raster_replay_to_line(Ppu* ppu, int line);
// 1 with the HDMAEN value the replay reached, once; 0 when none is held.
int ppu_raster_take_hdmaen(u8* value);
void ppu_raster_end_render(Ppu* ppu);
