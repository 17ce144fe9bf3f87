// The widescreen background canvas: told of every VRAM word change.
#pragma once

#include "runtime/types.h"

void ppu_bg_canvas_vram_write(u16 word_address, u16 value);
