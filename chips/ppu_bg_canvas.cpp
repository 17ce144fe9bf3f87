#include "chips/ppu_bg_canvas.h"

// The canvas keeps no tilemap copy until the widescreen canvas is in use.
void ppu_bg_canvas_vram_write(u16, u16) {}
