// Stand-in for the S-DSP until its signal path is built: the register file as the SPC700
// sees it, and the two clocking models (one whole sample every 32 SMP clocks, or one of
// 32 pipeline steps per clock), each writing silence into the output ring.
#pragma once

#include "runtime/types.h"

struct StateStream;

constexpr u32 kDspRingSize = 8192;

struct StereoSample {
    i16 left, right;
};

struct DspClockState {
    u8 step; // the next pipeline step, 0-31
};

struct SDsp {
    u8* aram;
    DspClockState clock_state;
    u8 regs[128];
    StereoSample ring[kDspRingSize];
    u32 ring_write, ring_read; // free-running counts
};

void dsp_reset(SDsp* dsp);
u8 dsp_read_reg(SDsp* dsp, u8 reg);
void dsp_write_reg(SDsp* dsp, u8 reg, u8 value);
// One whole output sample.
void dsp_run_sample(SDsp* dsp);
// Whether the per-clock pipeline is the model in force (KORVATH_DSP_PER_CLOCK, read once).
bool dsp_per_clock_enabled();
// One pipeline step; the sample is finished at step 27.
void dsp_clock_step(SDsp* dsp);
u32 dsp_ring_fill(const SDsp* dsp);
void dsp_serialize(SDsp* dsp, StateStream* stream);
