// Raster capture: mid-frame register writes, recorded per line for replay at render time.
#pragma once

#include "runtime/types.h"

struct PpuRasterState {
    u8 capture_field; // the field being captured; the other one is replayed
    u32 swaps;        // field swaps since reset
};

extern PpuRasterState g_ppu_raster;

void ppu_raster_swap_field();
void ppu_raster_reset();
void ppu_raster_log_write(u16 address, u16 line, u8 value);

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
