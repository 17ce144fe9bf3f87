#include "chips/ppu_bg_canvas.h"

void ppu_bg_canvas_vram_write(u16, u16) {}

bool ppu_bg_canvas_active(int) { return false; }

u16 ppu_bg_canvas_fetch(int, int, int, int, u16, u16 live_entry) { return live_entry; }

u32 ppu_bg_canvas_origin_x(int) { return 0; }

u32 ppu_bg_canvas_origin_y(int) { return 0; }

i32 ppu_bg_canvas_reference_y(int) { return 0; }
