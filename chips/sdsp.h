// The sound unit's signal processor, one whole output sample at a time: eight BRR voices
// with pitch, pitch modulation, noise, ADSR and GAIN envelopes, the main and echo mixes
// with an 8-tap FIR, and a ring of finished stereo samples that the CPU side resamples.
// Voice samples are held at half the hardware's scale (15 significant bits).
#pragma once

#include "chips/sdsp_clock.h"
#include "runtime/types.h"

#include <algorithm>
#include <cstddef>

struct StateStream;
struct DspShadow;
struct DspMirror;

constexpr u32 kDspRingSize = 8192;
constexpr int kDspRatePeriods = 32;

struct StereoSample {
    i16 left, right;
};

enum : u8 { DSP_ENV_ATTACK = 0, DSP_ENV_DECAY = 1, DSP_ENV_SUSTAIN = 2, DSP_ENV_RELEASE = 4 };

struct DspVoice {
    u16 pitch;
    u16 pos; // bits 12-15 the sample within the block, bits 4-11 the interpolation phase
    u8 pmon;
    u8 reserved0;
    i16 buf[19]; // 3 samples kept from the previous block, then the 16 of the current one
    u8 srcn;
    u8 reserved1;
    u16 brr_addr;
    u8 brr_flags; // header bits 0-1 (end, loop) of the current block
    u8 reserved2;
    i16 brr_last, brr_prev;
    u8 noise_on;
    u8 reserved3;
    u16 attack_period, decay_period, sustain_period, gain_period;
    u16 rate_count; // used only without the global counter
    u8 env_mode;
    u8 reserved4;
    u16 sustain_bound;
    u8 gain_on, gain_mode, gain_direct;
    u8 reserved5;
    i16 gain_level;
    i16 env_level; // 0-2047
    u8 kon, koff;
    i16 out; // feeds the next voice's pitch modulation and the echo
    i8 vol_l, vol_r;
    u8 eon;
    u8 reserved6;
};
static_assert(sizeof(DspVoice) == 86 && offsetof(DspVoice, buf) == 6 &&
              offsetof(DspVoice, brr_addr) == 46 && offsetof(DspVoice, attack_period) == 56 &&
              offsetof(DspVoice, env_mode) == 66 && offsetof(DspVoice, gain_level) == 74 &&
              offsetof(DspVoice, out) == 80 && offsetof(DspVoice, eon) == 84);

struct SDsp {
    u8* aram;
    u8 hidden; // run-ahead's hidden frames keep their samples out of the ring
    DspShadow* shadow;
    DspMirror* mirror;
    u8 kon_delay[8];
    i32 counter; // global rate counter, 30719 down to 0
    u8 endx_pending[8];
    DspClockState clock_state;
    // The save-state block starts here and runs to the end, laid out as it lies.
    u8 regs[128];
    DspVoice voice[8];
    u16 dir_base;
    u8 every_other;
    u8 mute;
    u8 soft_reset;
    i8 mvol_l, mvol_r;
    u8 reserved0;
    i16 noise; // the 15-bit generator, sign-extended
    u16 noise_period, noise_count;
    u8 echo_write;
    i8 evol_l, evol_r, efb;
    u16 esa_base;
    u16 echo_length; // in 4-byte frames
    u16 echo_remaining;
    u16 echo_offset; // in frames
    u8 fir_pos;
    i8 fir[8];
    u8 reserved1;
    i16 fir_hist_l[8], fir_hist_r[8];
    StereoSample ring[kDspRingSize];
    u32 ring_write, ring_read; // free-running; fill = write - read
    u8 reserved2[4];
};
constexpr size_t kDspStateBlock = 33664;
static_assert(offsetof(SDsp, regs) % 4 == 0 &&
                  offsetof(SDsp, dir_base) - offsetof(SDsp, regs) == 816 &&
                  offsetof(SDsp, noise) - offsetof(SDsp, regs) == 824 &&
                  offsetof(SDsp, esa_base) - offsetof(SDsp, regs) == 834 &&
                  offsetof(SDsp, fir_pos) - offsetof(SDsp, regs) == 842 &&
                  offsetof(SDsp, fir_hist_l) - offsetof(SDsp, regs) == 852 &&
                  offsetof(SDsp, ring) - offsetof(SDsp, regs) == 884 &&
                  offsetof(SDsp, ring_write) - offsetof(SDsp, regs) == 33652 &&
                  sizeof(SDsp) - offsetof(SDsp, regs) == kDspStateBlock,
              "the save-state block is the record from regs on as it lies");

// The ring and both counts, kept around an in-memory state load.
struct DspRingSnapshot {
    StereoSample ring[kDspRingSize];
    u32 ring_write, ring_read;
};
static_assert(sizeof(DspRingSnapshot) == 32776);

// A second S-DSP that hears only some voices, with its own echo memory.  Mask bit v keeps
// voice v; a mask of 255 or a non-zero hold leaves it inactive.
struct DspMirror {
    SDsp dsp;
    u8 echo[65536];
    u8 mask;
    u8 hold;
};

enum DspInterpolation : int {
    DSP_INTERP_GAUSSIAN = 0,
    DSP_INTERP_CUBIC = 1,
    DSP_INTERP_SINC = 2,
};

extern const i16 dsp_gaussian_table[512];
extern const u16 dsp_rate_table[kDspRatePeriods];

// Where in the counter's cycle each rate falls due: rates repeat in threes with three
// offsets, so that neighbouring rates do not all tick on the same sample.
struct DspRateTables {
    u8 index_of_period[2049]; // 0 for a period the table does not have
    u16 offset[kDspRatePeriods];
    // ceil(2^32 / period): the due test's division as a multiplication, exact for every
    // counter value plus offset below 2^16.
    u64 reciprocal[kDspRatePeriods];
};
extern const DspRateTables dsp_rate_tables;

// Inline: the pipeline asks it for every voice's envelope on every sample.
inline bool dsp_index_due(u32 counter, int i) {
    const u32 x = counter + dsp_rate_tables.offset[i];
    const u32 period = dsp_rate_table[i];
    // A counter out of range can only come from a state.
    if (x > 0xFFFF) return x % period == 0;
    return u32((x * dsp_rate_tables.reciprocal[i]) >> 32) * period == x;
}

void dsp_reset(SDsp* dsp);
u8 dsp_read_reg(SDsp* dsp, u8 reg);
void dsp_write_reg(SDsp* dsp, u8 reg, u8 value);
// One whole output sample.
void dsp_run_sample(SDsp* dsp);
void dsp_serialize(SDsp* dsp, StateStream* stream);

// The steps of a sample, for tests of their rules.
bool dsp_rate_due(const SDsp* dsp, u16 period);
// Whether rate index 0-31 falls due at this counter value (index 0 never does).
inline bool dsp_counter_due(u32 counter, int rate) {
    return rate > 0 && rate < kDspRatePeriods && dsp_index_due(counter, rate);
}
void dsp_envelope_step(SDsp* dsp, int voice);
void dsp_brr_decode_block(SDsp* dsp, int voice);
// One BRR sample before the 16-bit wrap: the signed nibble shifted by the header's range
// and filtered from the two previous samples a and b, all at half scale, limited.  Inline:
// the pipeline decodes four at a time with one header.
inline int dsp_brr_sample(int nibble, u8 header, int a, int b) {
    int x = header < 208 ? (nibble * (1 << (header >> 4))) >> 1 : (nibble < 0 ? -2048 : 0);
    switch ((header >> 2) & 3) {
    case 1: x += a + (-a >> 4); break;
    case 2: x += 2 * a + (-3 * a >> 5) - b + (b >> 4); break;
    case 3: x += 2 * a + (-13 * a >> 6) - b + ((3 * b) >> 4); break;
    default: break;
    }
    return std::clamp(x, -32768, 32767);
}
void dsp_echo_sample(SDsp* dsp, int* left, int* right);
// The sample of a voice at block position i and phase with Cubic or Sinc.
int dsp_alt_interpolate(const SDsp* dsp, int voice, int i, int phase);

// The output ring.  The position calls accept a null S-DSP.
u32 dsp_ring_fill(const SDsp* dsp);
void dsp_ring_consume(SDsp* dsp, u32 count);
void dsp_ring_peek(const SDsp* dsp, u32 offset, i16* left, i16* right);
u32 dsp_ring_write_pos(const SDsp* dsp);
// Never below the read count.
void dsp_ring_set_write_pos(SDsp* dsp, u32 count);
void dsp_ring_save(const SDsp* dsp, DspRingSnapshot* out);
void dsp_ring_restore(SDsp* dsp, const DspRingSnapshot* in);
// A finished sample into the ring, unless hidden; told to the audio statistics.
void dsp_ring_push(SDsp* dsp, int left, int right);

// One setting for every S-DSP of the process.
int dsp_get_interpolation();
// A mode above 2 selects Gaussian.
void dsp_set_interpolation(int mode);
const char* dsp_interpolation_name(int mode);

// The mirror is created inactive (mask 255) and freed with the S-DSP's owner.
DspMirror* dsp_mirror_create(SDsp* dsp);
void dsp_mirror_destroy(SDsp* dsp);
void dsp_mirror_set_mask(SDsp* dsp, u8 mask);
bool dsp_mirror_active(const SDsp* dsp);
