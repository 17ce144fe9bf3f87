#include "chips/ppu_raster.h"

PpuRasterState g_ppu_raster;

void ppu_raster_swap_field() {
    g_ppu_raster.capture_field ^= 1;
    ++g_ppu_raster.swaps;
}

void ppu_raster_reset() { g_ppu_raster = PpuRasterState{}; }

void ppu_raster_log_write(u16, u16, u8) {}

// Nothing is captured yet, so there is nothing to replay: the live registers are drawn.
void ppu_raster_begin_capture(Ppu*) {}
void ppu_latch_overscan(Ppu*) {}
void ppu_vblank_start(Ppu*) {}
void ppu_raster_begin_render(Ppu*) {}
void ppu_raster_replay_to_line(Ppu*, int) {}
int ppu_raster_take_hdmaen(u8*) { return 0; }
void ppu_raster_end_render(Ppu*) {}
