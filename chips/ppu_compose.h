// One scanline from PPU state to a row of the frame buffer: the line entry with its per-frame
// bookkeeping, the layer path (line buffers of keys from the BG and OBJ renderers, resolved
// by maximum) and the per-pixel path (a priority list walked for every pixel), colour
// math between the main and sub screens or the fixed colour, the clip and prevent regions of
// the colour window, brightness and forced blank.
//
// Layer codes: 0-3 BG1-BG4, 4 OBJ with palette 4-7, 5 backdrop, 6 OBJ with palette 0-3.
#pragma once

#include "runtime/types.h"

struct Ppu;

// Line 0 only starts the frame (ppu_frame_start), for a caller that steps the beam through
// it; lines 1-224 are drawn.
void ppu_render_line(Ppu* ppu, int line);
// The line core: sprites, then (with draw) the picture, then (with capture) mode-7 capture.
void ppu_draw_line(Ppu* ppu, int line, bool draw, bool capture);
void ppu_compose_layer_line(Ppu* ppu, int line);
void ppu_compose_pixel_line(Ppu* ppu, int line);
// One pixel of the per-pixel path into the output row.
void ppu_compose_pixel(Ppu* ppu, int x, int line);
// What a screen (0 main, 1 sub) shows at a column: 5-bit components and the layer code.
int ppu_pixel_pick(const Ppu* ppu, int x, int line, int screen, int* r, int* g, int* b);
// The colour index of BG layer n at its own column and line before scrolling (after mosaic,
// hires and interlace), or 0 where it is transparent or its tile has the other priority.
// Mode 7's layers take the screen column and line.
int ppu_pixel_bg(const Ppu* ppu, int x, int y, int layer, int priority);
// BG3's tilemap word for offset-per-tile: tile column (0 = the first full column's source)
// and row 0 (horizontal word) or 1 (vertical word).
u16 ppu_pixel_opt_entry(const Ppu* ppu, int column, int row);
// Whether a column lies inside the window of a layer (0-3 BG, 4 OBJ, 5 colour window).
bool ppu_pixel_window(const Ppu* ppu, int layer, int column);
