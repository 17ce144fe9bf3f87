#include "coprocessors/dsp1.h"

u8 dsp1_read(Dsp1*, int) { return 0; }
void dsp1_write(Dsp1*, int, u8) {}
void dsp1_sync(Dsp1*, u64) {}
void dsp1_reset(Dsp1*) {}
void dsp1_serialize(Dsp1*, StateStream*) {}
void dsp1_stream_clock(Dsp1*, StateStream*) {}
