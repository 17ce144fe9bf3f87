#include "chips/ppu_raster.h"

PpuRasterState g_ppu_raster;
u8 g_ppu_write_source = 0;

void ppu_raster_swap_field() {
    g_ppu_raster.capture_field ^= 1;
    ++g_ppu_raster.swaps;
}

void ppu_raster_reset() { g_ppu_raster = PpuRasterState{}; }

void ppu_raster_log_write(u16, u16, u8) {}
