// MSU-1 registers at $2000-$2007 and its audio track.
#pragma once

#include "runtime/types.h"

// Looks for the data pack named by KORVATH_MSU1 when a title is attached.
void msu1_init();
bool msu1_active();
u8 msu1_read(u16 address);
void msu1_write(u16 address, u8 value);
// Adds the playing track into an interleaved stereo block.
void msu1_mix(i16* out, int frames);
