// The S-DSP clock by clock: one of its 32 steps per SMP clock, so that the SPC700's register
// reads and writes meet the chip in the middle of a sample.  Samples are held at the
// hardware's full scale here.  The record lies as the save-state block stores it.
#pragma once

#include "runtime/types.h"

#include <cstddef>

struct SDsp;

enum : u8 { DSP_CLK_RELEASE = 0, DSP_CLK_ATTACK = 1, DSP_CLK_DECAY = 2, DSP_CLK_SUSTAIN = 3 };

struct DspClockVoice {
    i32 env;
    i32 hidden_env;
    i32 interp_pos; // bits 12 and up: the step into the ring
    u8 env_mode;
    u8 reserved0;
    u16 brr_addr;  // the block being decoded
    u8 brr_offset; // of the next byte pair in the block: 1, 3, 5, 7
    u8 kon_delay;
    u8 envx;
    u8 ring_pos; // where the next four decoded samples go: 0, 4 or 8
    i16 ring[12];
};
static_assert(sizeof(DspClockVoice) == 44);

struct DspClockState {
    u8 regs[128];
    u8 step; // the next step to run, 0-31
    u8 reserved0;
    u16 counter; // 30719 down to 0
    u32 noise;   // 15 bits
    u8 outx_buf, envx_buf, endx_buf;
    u8 reserved1;
    i32 voice_out; // of the voice in flight; the next voice's pitch modulation reads it
    i32 main_out[2];
    i32 pitch;
    u16 dir_entry;
    u16 brr_next;
    u8 dir, non, pmon, eon;
    u8 kon, kon_written, koff, every_other;
    u8 srcn, brr_header, brr_byte, looped;
    u8 adsr1;
    u8 reserved2[3];
    i32 echo_in[2];
    i32 echo_out[2];
    i16 echo_hist[8][2];
    u16 echo_ptr;
    u16 echo_length; // bytes
    u16 echo_offset; // bytes
    u8 echo_hist_pos;
    u8 esa;
    u8 echo_enabled;
    u8 reserved3[3];
    DspClockVoice voice[8];
};
static_assert(sizeof(DspClockState) == 588 && offsetof(DspClockState, counter) == 130 &&
              offsetof(DspClockState, voice_out) == 140 && offsetof(DspClockState, pitch) == 152 &&
              offsetof(DspClockState, dir) == 160 && offsetof(DspClockState, adsr1) == 172 &&
              offsetof(DspClockState, echo_in) == 176 &&
              offsetof(DspClockState, echo_hist) == 192 &&
              offsetof(DspClockState, echo_ptr) == 224 && offsetof(DspClockState, esa) == 231 &&
              offsetof(DspClockState, voice) == 236);

// KORVATH_DSP_PER_CLOCK, read once: on unless it begins with '0'.
bool dsp_per_clock_enabled();
void dsp_clock_step(SDsp* dsp);
// The same as that many single steps.
void dsp_clock_run(SDsp* dsp, u32 steps);
void dsp_clock_reset(SDsp* dsp);
// Every register write while the pipeline is on: its copy, the main register file, and the
// latches a write reaches at once.
void dsp_clock_write_reg(SDsp* dsp, u8 reg, u8 value);
// Derives the pipeline from the per-sample state, after a state that carried no pipeline.
void dsp_rebuild_clock_state(SDsp* dsp);
// Whether a loaded pipeline record can be resumed: every counter and position in range.
bool dsp_clock_state_valid(const DspClockState& c);
// A record that no pipeline could have written (its generator is 0): an older build kept
// only the step and the register copy there.
bool dsp_clock_state_is_filler(const DspClockState& c);
