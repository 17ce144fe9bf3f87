// Widescreen rules: how each layer may reach into the margins beside the 256-column picture.
// The title's own code fills the policy; with it all zero BG1, BG2, BG4 and OBJ use their
// margins and BG3 does not.  Lines are screen lines 1-224, ranges half-open [start, end).
#pragma once

#include "runtime/types.h"

struct Ppu;

constexpr int kPpuMaxMargin = 272;

struct PpuScaleItem {
    i16 source_first, source_end;
    i16 dest_first, dest_end;
};

struct PpuWidescreenPolicy {
    // HUD split: bits 0-6 the BG3 HUD line count (0 = none); bit 7 forces the split and lets
    // the HUD layers extend beyond the BG margins.
    u8 bg3_hud;
    u8 hud_first_column, hud_end_column;
    u8 hud_obj_first_a, hud_obj_count_a; // HUD OBJ range A
    u8 obj_hud_lines;                    // OBJ HUD line count, 0 = off
    u8 hud_obj_first_b, hud_obj_count_b; // HUD OBJ range B
    u8 bg3_start_line;                   // BG3 uses its margins from this line on; 0 = never
    u8 extended_layers;                  // 0 = every layer may; else only these
    u8 no_margin_layers, mirror_fill_layers, wrap_fill_layers;
    // Per layer, three ranges of lines without margins: the second wrap-fills them with the
    // OBJ margins, the third stretch-fills them.
    u8 hidden_start[3][4], hidden_end[3][4];
    u8 band_start[2][4], band_end[2][4], band_first_column[2][4], band_end_column[2][4];
    u8 shift_left[4], shift_right[4]; // tilemap source of the margins, in pixels
    // Two override rectangles per layer, OBJ (4) included.
    u8 rect_start_line[2][5], rect_end_line[2][5];
    u16 rect_first_column[2][5], rect_end_column[2][5];
    u8 rect_layers[2]; // per rectangle: layers clipped to it instead of filled from it
    u16 rect_period[2][5];
    u8 rect_scroll_layer[2][5]; // 1-4: that BG's HOFS is the scroll, else the layer's own
    // Six scale groups per BG layer; the items of group g and layer n are
    // scale_items[(g * 4 + n) * 8 ...], scale_count[g][n] of them.
    u8 scale_start[6][4], scale_end[6][4], scale_count[6][4];
    PpuScaleItem scale_items[192];
    u8 widen_layers; // windows of these layers grow by the margins
    u8 widen_flags;  // bit 0 window 1, bit 1 window 2
    // OBJ rules.
    u8 obj_left_edge;
    u8 obj_left_allowed[16];
    u8 obj_right_restricted;
    u8 obj_right_allowed[16];
    u8 obj_x_override_on;
    i16 obj_x_override[128];
    u8 obj_x_override_valid[16];
};
// The margin layer n (0-3 BG, 4 OBJ) may use on this line: 0 or margin.
int ppu_ws_layer_margin(const Ppu* ppu, int layer, int line, int margin);
// The scale group (0-5) covering the line for BG layer n, else -1.
int ppu_ws_scale_group(const Ppu* ppu, int layer, int line);
// The override rectangle (0, 1) covering the line for layer n, else -1.
int ppu_ws_rect(const Ppu* ppu, int layer, int line);
// The column range an override rectangle limits the layer to, in mode 1 only.
bool ppu_ws_rect_bounds(const Ppu* ppu, int layer, int line, int* first, int* end);
// The first BG layer whose margin band covers the line, else -1.
int ppu_ws_band_layer(const Ppu* ppu, int line);
// The band (0, 1) of BG layer n that covers the line with an active column range, else -1.
int ppu_ws_band(const Ppu* ppu, int layer, int line);
// Whether the line lies in the layer's hidden-line range 0, 1 or 2.
bool ppu_ws_in_hidden(const Ppu* ppu, int layer, int line, int range);
// OBJ n lies in HUD OBJ range A or B.
bool ppu_ws_hud_obj(const Ppu* ppu, int n);
// The HUD split applies to OBJs on this line (or at this OBJ Y): the OBJ HUD line count is
// set, the line is above it or beyond 223, and a HUD OBJ range is not empty.
bool ppu_ws_obj_hud_line(const Ppu* ppu, int line);
// The scroll an override rectangle of the layer is placed by.
int ppu_ws_rect_scroll(const Ppu* ppu, int layer, int rect);
