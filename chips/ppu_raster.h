// Raster capture: mid-frame register writes, recorded per line for replay at render time.
#pragma once

#include "runtime/types.h"

struct PpuRasterState {
    u8 capture_field; // the field being captured; the other one is replayed
    u32 swaps;        // field swaps since reset
};

extern PpuRasterState g_ppu_raster;
// Which unit is writing PPU registers now: 0 CPU, 1 general DMA, 2 HDMA, 3 raster replay.
extern u8 g_ppu_write_source;

void ppu_raster_swap_field();
void ppu_raster_reset();
void ppu_raster_log_write(u16 address, u16 line, u8 value);
