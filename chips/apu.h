// The sound unit as the CPU side sees it: the four ports each way and its clock.
#pragma once

#include "runtime/types.h"

struct StateStream;

struct Apu {
    u8 input[4];            // CPU-to-APU ports, read by the sound program at $F4-$F7
    u8 output[4];           // APU-to-CPU ports, read by the CPU at $2140-$2143
    u64 clock;              // SMP clocks run since reset
    u8 mapping_established; // frame-mode time mapping set
};

void apu_reset(Apu* apu);
void apu_run_clocks(Apu* apu, u32 clocks);
void apu_serialize(Apu* apu, StateStream* stream);
