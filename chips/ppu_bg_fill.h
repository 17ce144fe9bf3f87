// Margin fills: a layer drawn into a scratch line over its 256 columns (and whatever margins
// it may draw itself) is merged into the target by maximum, its margins filled by the rule
// the widescreen policy names.
#pragma once

#include "runtime/types.h"

struct Ppu;

// Margins taken from the picture's other edge (wrap) or its own edge (mirror).
void ppu_bg_fill_wrap_or_mirror(const Ppu* ppu, u16* target, const u16* scratch, bool wrap,
                                int left, int right);
// The 256 columns stretched over the whole OBJ-margin span.
void ppu_bg_fill_stretch(const Ppu* ppu, u16* target, const u16* scratch);
// Margins limited to, mirrored into or repeated from an override rectangle.
void ppu_bg_fill_rect(const Ppu* ppu, u16* target, const u16* scratch, int layer, int rect);
// Destination ranges scaled from source ranges of the layer's scale group.
void ppu_bg_fill_scaled(const Ppu* ppu, u16* target, const u16* scratch, int layer, int group);
