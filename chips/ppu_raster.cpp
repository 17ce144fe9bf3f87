#include "chips/ppu_raster.h"

#include "runtime/bus.h"

PpuRasterState g_ppu_raster;
u8 g_ppu_write_source = 0;
u8 g_ppu_capture_suppressed = 0;

void ppu_raster_swap_field() {
    g_ppu_raster.capture_field ^= 1;
    ++g_ppu_raster.swaps;
}

void ppu_raster_reset() { g_ppu_raster = PpuRasterState{}; }

void ppu_raster_log_write(u16, u16, u8) {}

void ppu_raster_log_oam_write(Ppu*) {}

// A write early in a line (before the point the PPU fetches for it) shapes the line before.
u16 ppu_raster_current_line() {
    if (!g_machine) return 0;
    const u16 v = g_machine->regs.v;
    if (g_machine->regs.h >= 600 || v == 225) return v;
    return v == 0 ? u16(kLinesPerFrame - 1) : u16(v - 1);
}
// Nothing is captured yet, so there is nothing to replay: the live registers are drawn.
void ppu_raster_begin_capture(Ppu*) {}
void ppu_latch_overscan(Ppu*) {}
void ppu_vblank_start(Ppu*) {}
void ppu_raster_begin_render(Ppu*) {}
void ppu_raster_replay_to_line(Ppu*, int) {}
int ppu_raster_take_hdmaen(u8*) { return 0; }
void ppu_raster_end_render(Ppu*) {}
