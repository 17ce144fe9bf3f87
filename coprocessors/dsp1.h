// DSP-1 host port used by the cartridge.
// The chip itself comes with its own unit; until then a cartridge never carries one, and the
// entry points below answer as an absent chip would.
#pragma once

#include "runtime/types.h"

struct StateStream;
struct Dsp1;

// port 0 is the data register ($6xxx), port 1 the status register ($7xxx).
u8 dsp1_read(Dsp1* dsp1, int port);
void dsp1_write(Dsp1* dsp1, int port, u8 value);
void dsp1_sync(Dsp1* dsp1, u64 master_time);
void dsp1_reset(Dsp1* dsp1);
// The chip's last synchronised master time, carried after the save state's host block.
void dsp1_stream_clock(Dsp1* dsp1, StateStream* stream);
void dsp1_serialize(Dsp1* dsp1, StateStream* stream);
