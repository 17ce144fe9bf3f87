#include "services/apu_stats.h"

// The journal records nothing until it is switched on by its own settings.
void apu_events_cpu_read(u32, u8) {}
void audio_stats_set_producer(int) {}
