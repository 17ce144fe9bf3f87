// APU port events and audio statistics.
#pragma once

#include "runtime/types.h"

void apu_events_cpu_read(u32 port, u8 value);
// Marks who runs the APU now (0 the audio fill, 1 the CPU side's catch-up).
void audio_stats_set_producer(int producer);
