// The widescreen background canvas: a large map of the tile entries a game wrote as it
// scrolled, so the margins can show real neighbouring tiles.  This unit holds what the PPU
// calls; nothing configures a canvas yet, so every query gives the live entry.
#pragma once

#include "runtime/types.h"

// Told of every VRAM word change.
void ppu_bg_canvas_vram_write(u16 word_address, u16 value);
bool ppu_bg_canvas_active(int canvas);
// The entry for the tile at screen column x on the scrolled line y.
u16 ppu_bg_canvas_fetch(int canvas, int x, int y, int scroll_x, u16 map_address, u16 live_entry);
u32 ppu_bg_canvas_origin_x(int canvas);
u32 ppu_bg_canvas_origin_y(int canvas);
i32 ppu_bg_canvas_reference_y(int canvas);
