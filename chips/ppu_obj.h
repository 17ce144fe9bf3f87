// Sprites: the range evaluation of the 128 OAM entries for one line with the 32-per-line and
// 34-sliver limits, drawing into the OBJ line buffer, the widescreen X rules, the HUD split,
// the left-edge rule with its motion tracker, and sprites the title's code injects.
//
// An OBJ pixel entry is 0x2480 | priority << 14 | no-math << 9 | palette << 4 | colour: its
// low byte is the CGRAM index and palettes 0-3 carry layer code 6, which never takes math.
#pragma once

#include "runtime/types.h"

struct Ppu;

struct PpuInjectedSprite {
    i32 x; // screen column of the left edge
    i32 y; // line index (line - 1) of the top row
    u16 width, height;
    u16 stride;  // pixels per row, at least width
    u8 priority; // 0-3
    u8 math;     // non-zero: takes colour math
    u8 slot;     // sits in the OBJ order just behind this OBJ; above 127 skipped
    u8 reserved[3];
    u32 order_key;     // 0 skips the record
    const u16* pixels; // BGR555, bit 15 opaque
};
static_assert(sizeof(PpuInjectedSprite) == 32);

// Evaluates and draws line index i (line - 1); true when any sliver or injected pixel was
// drawn.
bool ppu_obj_draw_line(Ppu* ppu, int i);
// X as drawn: the 9-bit X, or a right-margin position when the margin reaches it.
int ppu_obj_x(const Ppu* ppu, int n);
// X after the HUD split moves HUD OBJs towards the output's edges.
int ppu_obj_hud_x(const Ppu* ppu, int n, int y, int x);
// Buffers start at screen column `origin` and are `width` entries long; keys are compared
// so that the lowest is in front.
bool ppu_obj_draw_injected(const PpuInjectedSprite* list, u64 count, int i, int origin, int width,
                           int first_obj, u16* obj_line, u16* override_line, u64* order_keys);
// Once per frame: which OBJs moved smoothly, for the left-edge rule.
void ppu_obj_track_motion(Ppu* ppu, int line);
