// The background layers BG1-BG4 of one line, drawn into a line buffer of the layer path as
// priority keys: entry = z (the layer's fixed value for the tile's priority) + palette offset
// + colour index, so layers combine by one comparison per pixel.  A layer writes a pixel
// only where the entry there is below its key; mode 7 writes without comparing.
#pragma once

#include "runtime/types.h"

struct Ppu;
struct PpuRegs;
struct PpuSpans;

// Draws the current mode's layers into the screen's buffer (0 main, 1 sub) for line 1-224,
// with the OBJ line merged first (modes 0-3, by copy) or last (mode 7, by maximum) when the
// line has OBJs.  Modes 4-6 belong to the per-pixel path and draw nothing here.
void ppu_draw_bg_layers(Ppu* ppu, int line, int screen);
// The layer's cleared export scratch line when its export is active on the line, else the
// screen's buffer.
u16* ppu_bg_line_target(Ppu* ppu, int line, int screen, int layer);

// Layer dispatch: picks the renderer and draws straight into the target or, when the
// widescreen policy fills the margins, through a scratch line and a fill.
void ppu_bg_draw_layer_2bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                            u16 z_low, bool mosaic);
void ppu_bg_draw_layer_4bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                            u16 z_low, bool mosaic);

void ppu_bg_render_2bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                        u16 z_low);
void ppu_bg_render_2bpp_mosaic(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                               u16 z_low);
void ppu_bg_render_4bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                        u16 z_low);
void ppu_bg_render_4bpp_mosaic(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                               u16 z_low);
void ppu_bg_render_16x16(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                         u16 z_low, int bpp, bool mosaic);
// Mode 3 BG1, 8x8 or 16x16 tiles.
void ppu_bg_render_8bpp(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                        u16 z_low);
// Mode 2 BG1 or BG2 with the offsets BG3's tilemap gives per tile column.
void ppu_bg_render_opt(Ppu* ppu, u16* target, int line, int screen, int layer, u16 z_high,
                       u16 z_low);
void ppu_bg_render_mode7(Ppu* ppu, u16* target, int line, int screen, u16 z);

// The first column of the horizontal mosaic block holding a column.  Blocks run from column 0
// both ways, as the console's blocks would continue into the margins.
int ppu_mosaic_column(int column, int size);

// The tilemap word address of a tile position (in tiles) under a BGnSC setting.
u16 ppu_bg_map_address(u8 sc, int tile_x, int tile_y);
// The mode-7 colour at plane position (x, y) in 1/256 pixels, 0 where transparent.
int ppu_bg_mode7_colour(const u16* vram, u8 m7sel, int x, int y);
// A 13-bit signed mode-7 register value.
inline int ppu_bg_signed13(int v) { return (v & 0x1000) ? (v | ~0x1FFF) : (v & 0x1FFF); }
// A scroll's distance from the centre, kept to 10 bits with the sign of the difference.
inline int ppu_bg_mode7_clip(int d) { return d < 0 ? (d | ~0x3FF) : (d & 0x3FF); }
// The plane position of column 0 on line y (mosaic and flip already applied).
void ppu_bg_mode7_start(const PpuRegs& regs, int y, int* x0, int* y0);

// Replaces a plain span list by the five spans of the layer's margin band on this line;
// false when no band applies.
bool ppu_bg_band_split_spans(const Ppu* ppu, PpuSpans* spans, int layer, int line);
