// A floating-point re-synthesis of the eight voices beside the per-sample S-DSP.  It mixes
// the voices again from the same voice state, compares its level with the canonical mix
// over long windows, calibrates its gain against it, and only while the two agree (engaged)
// stands in for the dry main mix.  When they stop agreeing it disengages and says so once.
#pragma once

#include "runtime/types.h"

struct SDsp;

constexpr u32 kShadowWindow = 1024;   // entries of a window
constexpr u32 kShadowDecimation = 64; // samples per entry

struct DspShadow {
    float level_canon_l, level_canon_r, level_shadow_l, level_shadow_r;
    float window_canon[kShadowWindow][2];
    float window_shadow[kShadowWindow][2];
    u32 window_pos;
    u32 decimation;
    u32 bad_windows;
    float gain;
    u8 calibrated;
    float ratio_samples[3];
    u32 ratio_count;
    u8 engaged;
    u32 engage_threshold; // good windows in a row needed to engage, at most 16
    u32 good_streak;
    u32 degrade_count;
    char degraded[160]; // empty when nothing is to be reported
    float last_correlation, last_ratio;
    u8 low_correlation; // correlation low although the level ratio is in range
    u8 enabled;
};

// Replaces the canonical pair with the shadow's while it is engaged; without a shadow, or
// while it is not enabled, the outputs are the inputs.
void dsp_shadow_process(DspShadow* shadow, SDsp* dsp, i32 left, i32 right, i32* out_left,
                        i32* out_right);
void dsp_shadow_synth(DspShadow* shadow, const SDsp* dsp, float* left, float* right);
// True when this sample completed a window and it was measured.
bool dsp_shadow_measure(DspShadow* shadow, float canon_l, float canon_r, float shadow_l,
                        float shadow_r, float* correlation, float* ratio);
// 0 nothing decided, 1 a good window, 2 a bad one.
int dsp_shadow_judge(DspShadow* shadow, float canon_l, float canon_r, float shadow_l,
                     float shadow_r);

// Created enabled, at unit gain, engaging after two good windows; freed with the S-DSP's
// owner.
DspShadow* dsp_shadow_create(SDsp* dsp);
void dsp_shadow_destroy(SDsp* dsp);
