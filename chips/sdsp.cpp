/*
 * Produces one stereo sample per dsp_run_sample call: the eight voices decode, interpolate and
 * shape their samples, then come the dry mix, echo, mute, noise step and output ring. Register
 * writes are decoded at once into voice and global fields, which the sample steps read instead of
 * the raw register bytes. Voices must run in ascending order, since pitch modulation reads the
 * preceding voice's fresh output. The alternative interpolations keep their state in process-wide
 * arrays, and only the dry mix hears them. Loading a state checks everything in scratch storage
 * before the live S-DSP changes.
 */
#include "chips/sdsp.h"

#include "chips/sdsp_shadow.h"
#include "runtime/bus.h"
#include "runtime/env.h"
#include "runtime/save_state.h"
#include "services/apu_stats.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

// The hardware's interpolation table: four neighbouring entries weigh the four samples
// around the pitch counter and sum to about 2048.
const i16 dsp_gaussian_table[512] = {
    0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000, 0x000,
    0x000, 0x000, 0x000, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001, 0x001,
    0x001, 0x002, 0x002, 0x002, 0x002, 0x002, 0x002, 0x002, 0x003, 0x003, 0x003, 0x003, 0x003,
    0x004, 0x004, 0x004, 0x004, 0x004, 0x005, 0x005, 0x005, 0x005, 0x006, 0x006, 0x006, 0x006,
    0x007, 0x007, 0x007, 0x008, 0x008, 0x008, 0x009, 0x009, 0x009, 0x00A, 0x00A, 0x00A, 0x00B,
    0x00B, 0x00B, 0x00C, 0x00C, 0x00D, 0x00D, 0x00E, 0x00E, 0x00F, 0x00F, 0x00F, 0x010, 0x010,
    0x011, 0x011, 0x012, 0x013, 0x013, 0x014, 0x014, 0x015, 0x015, 0x016, 0x017, 0x017, 0x018,
    0x018, 0x019, 0x01A, 0x01B, 0x01B, 0x01C, 0x01D, 0x01D, 0x01E, 0x01F, 0x020, 0x020, 0x021,
    0x022, 0x023, 0x024, 0x024, 0x025, 0x026, 0x027, 0x028, 0x029, 0x02A, 0x02B, 0x02C, 0x02D,
    0x02E, 0x02F, 0x030, 0x031, 0x032, 0x033, 0x034, 0x035, 0x036, 0x037, 0x038, 0x03A, 0x03B,
    0x03C, 0x03D, 0x03E, 0x040, 0x041, 0x042, 0x043, 0x045, 0x046, 0x047, 0x049, 0x04A, 0x04C,
    0x04D, 0x04E, 0x050, 0x051, 0x053, 0x054, 0x056, 0x057, 0x059, 0x05A, 0x05C, 0x05E, 0x05F,
    0x061, 0x063, 0x064, 0x066, 0x068, 0x06A, 0x06B, 0x06D, 0x06F, 0x071, 0x073, 0x075, 0x076,
    0x078, 0x07A, 0x07C, 0x07E, 0x080, 0x082, 0x084, 0x086, 0x089, 0x08B, 0x08D, 0x08F, 0x091,
    0x093, 0x096, 0x098, 0x09A, 0x09C, 0x09F, 0x0A1, 0x0A3, 0x0A6, 0x0A8, 0x0AB, 0x0AD, 0x0AF,
    0x0B2, 0x0B4, 0x0B7, 0x0BA, 0x0BC, 0x0BF, 0x0C1, 0x0C4, 0x0C7, 0x0C9, 0x0CC, 0x0CF, 0x0D2,
    0x0D4, 0x0D7, 0x0DA, 0x0DD, 0x0E0, 0x0E3, 0x0E6, 0x0E9, 0x0EC, 0x0EF, 0x0F2, 0x0F5, 0x0F8,
    0x0FB, 0x0FE, 0x101, 0x104, 0x107, 0x10B, 0x10E, 0x111, 0x114, 0x118, 0x11B, 0x11E, 0x122,
    0x125, 0x129, 0x12C, 0x130, 0x133, 0x137, 0x13A, 0x13E, 0x141, 0x145, 0x148, 0x14C, 0x150,
    0x153, 0x157, 0x15B, 0x15F, 0x162, 0x166, 0x16A, 0x16E, 0x172, 0x176, 0x17A, 0x17D, 0x181,
    0x185, 0x189, 0x18D, 0x191, 0x195, 0x19A, 0x19E, 0x1A2, 0x1A6, 0x1AA, 0x1AE, 0x1B2, 0x1B7,
    0x1BB, 0x1BF, 0x1C3, 0x1C8, 0x1CC, 0x1D0, 0x1D5, 0x1D9, 0x1DD, 0x1E2, 0x1E6, 0x1EB, 0x1EF,
    0x1F3, 0x1F8, 0x1FC, 0x201, 0x205, 0x20A, 0x20F, 0x213, 0x218, 0x21C, 0x221, 0x226, 0x22A,
    0x22F, 0x233, 0x238, 0x23D, 0x241, 0x246, 0x24B, 0x250, 0x254, 0x259, 0x25E, 0x263, 0x267,
    0x26C, 0x271, 0x276, 0x27B, 0x280, 0x284, 0x289, 0x28E, 0x293, 0x298, 0x29D, 0x2A2, 0x2A6,
    0x2AB, 0x2B0, 0x2B5, 0x2BA, 0x2BF, 0x2C4, 0x2C9, 0x2CE, 0x2D3, 0x2D8, 0x2DC, 0x2E1, 0x2E6,
    0x2EB, 0x2F0, 0x2F5, 0x2FA, 0x2FF, 0x304, 0x309, 0x30E, 0x313, 0x318, 0x31D, 0x322, 0x326,
    0x32B, 0x330, 0x335, 0x33A, 0x33F, 0x344, 0x349, 0x34E, 0x353, 0x357, 0x35C, 0x361, 0x366,
    0x36B, 0x370, 0x374, 0x379, 0x37E, 0x383, 0x388, 0x38C, 0x391, 0x396, 0x39B, 0x39F, 0x3A4,
    0x3A9, 0x3AD, 0x3B2, 0x3B7, 0x3BB, 0x3C0, 0x3C5, 0x3C9, 0x3CE, 0x3D2, 0x3D7, 0x3DC, 0x3E0,
    0x3E5, 0x3E9, 0x3ED, 0x3F2, 0x3F6, 0x3FB, 0x3FF, 0x403, 0x408, 0x40C, 0x410, 0x415, 0x419,
    0x41D, 0x421, 0x425, 0x42A, 0x42E, 0x432, 0x436, 0x43A, 0x43E, 0x442, 0x446, 0x44A, 0x44E,
    0x452, 0x455, 0x459, 0x45D, 0x461, 0x465, 0x468, 0x46C, 0x470, 0x473, 0x477, 0x47A, 0x47E,
    0x481, 0x485, 0x488, 0x48C, 0x48F, 0x492, 0x496, 0x499, 0x49C, 0x49F, 0x4A2, 0x4A6, 0x4A9,
    0x4AC, 0x4AF, 0x4B2, 0x4B5, 0x4B7, 0x4BA, 0x4BD, 0x4C0, 0x4C3, 0x4C5, 0x4C8, 0x4CB, 0x4CD,
    0x4D0, 0x4D2, 0x4D5, 0x4D7, 0x4D9, 0x4DC, 0x4DE, 0x4E0, 0x4E3, 0x4E5, 0x4E7, 0x4E9, 0x4EB,
    0x4ED, 0x4EF, 0x4F1, 0x4F3, 0x4F5, 0x4F6, 0x4F8, 0x4FA, 0x4FB, 0x4FD, 0x4FF, 0x500, 0x502,
    0x503, 0x504, 0x506, 0x507, 0x508, 0x50A, 0x50B, 0x50C, 0x50D, 0x50E, 0x50F, 0x510, 0x511,
    0x511, 0x512, 0x513, 0x514, 0x514, 0x515, 0x516, 0x516, 0x517, 0x517, 0x517, 0x518, 0x518,
    0x518, 0x518, 0x518, 0x519, 0x519,
};

// Samples between two steps, indexed by the 5-bit rate; entry 0 means never. The nonzero periods
// are all different, so a period can be mapped back to its rate index.
constexpr u16 dsp_rate_table[kDspRatePeriods] = {
    0,  2048, 1536, 1280, 1024, 768, 640, 512, 384, 320, 256, 192, 160, 128, 96, 80,
    64, 48,   40,   32,   24,   20,  16,  12,  10,  8,   6,   5,   4,   3,   2,  1,
};

constexpr DspRateTables dsp_rate_tables = [] {
    DspRateTables t{};
    constexpr u16 offsets[3] = {0, 1040, 536};
    for (int i = 1; i < kDspRatePeriods; ++i) {
        const u16 period = dsp_rate_table[i];
        t.index_of_period[period] = u8(i);
        t.offset[i] = i < 30 ? offsets[(i - 1) % 3] : 0;
        // The reciprocal is 2^32 divided by the period, rounded up: a period of 3 gives
        // 1431655766. In index_of_period, 0 marks a period the rate table does not have.
        t.reciprocal[i] = ((u64(1) << 32) + period - 1) / period;
    }
    return t;
}();

namespace {

// The counter takes 30720 values, a multiple of every nonzero period in the rate table, so its
// wrap neither shortens nor lengthens an interval.
constexpr i32 kCounterStart = 30719;

struct DspSettings {
    bool global_counter;
    // Position within a block, in samples, from which a pending end flag shows in ENDX. A negative
    // value skips the pending step and raises ENDX when the block after the end block is decoded.
    long long endx_at;
    u8 kon_delay;
};

const DspSettings& settings() {
    // The environment is read on first use only; later changes to it have no effect in this
    // process.
    static const DspSettings s = [] {
        DspSettings r{};
        const char* g = std::getenv("KORVATH_DSP_GLOBAL_COUNTER");
        // The shared counter is the default, and only a value beginning with 0 selects separate
        // counters per voice.
        r.global_counter = !g || g[0] != '0';
        r.endx_at = rt_env_int("KORVATH_DSP_ENDX_AT", 4);
        r.kon_delay = u8(std::clamp<long long>(rt_env_int("KORVATH_DSP_KON_DELAY", 5), 0, 255));
        return r;
    }();
    return s;
}

// Process-wide state of the alternative interpolations.
int dsp_interpolation = DSP_INTERP_GAUSSIAN;
i32 dsp_alt_out[8];
// The voice's sample buffer as it was before the latest decode. Sinc reads backwards into it near
// the start of a block.
i16 dsp_alt_hist[8][19];
float dsp_sinc_table[256][8];
bool dsp_sinc_built = false;

int clamp16(int x) { return std::clamp(x, -32768, 32767); }

u16 aram_word(const u8* aram, u16 address) {
    // Both byte addresses wrap at 64 KB, so a word at $FFFF takes its high byte from $0000.
    return u16(aram[address] | aram[u16(address + 1)] << 8);
}

u16 directory_entry(const SDsp* d, const DspVoice& v, u16 offset) {
    // Directory entries are four bytes, the start address and then the loop address. With the base
    // at $3C00, source 5 has its start word at $3C14 and its loop word at $3C16.
    return aram_word(d->aram, u16(d->dir_base + 4 * v.srcn + offset));
}

int gaussian(const i16* buf, int i, int phase) {
    const i16* g = dsp_gaussian_table;
    int sum = (buf[i] * g[255 - phase]) >> 10;
    sum += (buf[i + 1] * g[511 - phase]) >> 10;
    sum += (buf[i + 2] * g[256 + phase]) >> 10;
    sum = i16(sum); // the first three products wrap as the hardware's adder does
    sum += (buf[i + 3] * g[phase]) >> 10;
    return clamp16(sum) >> 1;
}

void build_sinc_table() {
    constexpr double pi = 3.14159265358979323846;
    auto sinc = [](double u) { return u == 0 ? 1.0 : std::sin(pi * u) / (pi * u); };
    for (int c = 0; c < 256; ++c) {
        double w[8], sum = 0;
        for (int k = 0; k < 8; ++k) {
            const double x = k - 3 - c / 256.0;
            w[k] = x == 0 ? 1.0 : sinc(x) * sinc(x / 4);
            sum += w[k];
        }
        // Dividing by the sum gives each row a total weight of 1, so a constant signal keeps its
        // level at every phase.
        for (int k = 0; k < 8; ++k)
            dsp_sinc_table[c][k] = float(w[k] / sum);
    }
    dsp_sinc_built = true;
}

// The voice's sample at its pitch counter: noise, or the interpolated BRR samples.
struct VoiceSample {
    int gaussian; // what `out` and the registers see
    int alt;      // what the main mix hears with Cubic or Sinc
};

VoiceSample voice_sample(const SDsp* d, int v) {
    const DspVoice& vc = d->voice[v];
    if (vc.noise_on) return {d->noise, d->noise};
    // The top four bits of the position pick the sample in the block and the next eight the phase:
    // $5A30 gives sample 5, phase 163. The low four bits only accumulate.
    const int i = vc.pos >> 12, phase = (vc.pos >> 4) & 255;
    const int g = gaussian(vc.buf, i, phase);
    return {g, dsp_interpolation == DSP_INTERP_GAUSSIAN ? g : dsp_alt_interpolate(d, v, i, phase)};
}

void key_on(SDsp* d, int v) {
    DspVoice& vc = d->voice[v];
    vc.kon = 0;
    // The old flags must go before the next decode, which would otherwise act on the previous
    // sound's end flag and replace the start address with the loop address.
    vc.brr_flags = 0;
    vc.brr_addr = directory_entry(d, vc, 0);
    std::memset(vc.buf, 0, sizeof vc.buf);
    std::memset(dsp_alt_hist[v], 0, sizeof dsp_alt_hist[v]);
    vc.env_level = 0;
    vc.env_mode = DSP_ENV_ATTACK;
}

inline bool rate_due(const SDsp* d, u16 period) {
    if (period == 0) return false;
    // The bound keeps a period from a loaded state from indexing past the table; such a period
    // falls back to a plain remainder without an offset.
    const int i = period <= 2048 ? dsp_rate_tables.index_of_period[period] : 0;
    // A period the table lacks can only come from a state.
    if (i == 0) return u32(d->counter) % period == 0;
    return dsp_index_due(u32(d->counter), i);
}

u16 envelope_period(const DspVoice& vc) {
    if (vc.gain_on) return vc.gain_period;
    if (vc.env_mode == DSP_ENV_ATTACK) return vc.attack_period;
    if (vc.env_mode == DSP_ENV_DECAY) return vc.decay_period;
    return vc.sustain_period;
}

void envelope_tick(SDsp* d, int v, const DspSettings& s) {
    DspVoice& vc = d->voice[v];
    // Release comes before GAIN and ignores the rates: it steps on every sample, so a full level
    // of 2047 reaches 0 after 256 samples.
    if (vc.env_mode == DSP_ENV_RELEASE) {
        dsp_envelope_step(d, v);
        return;
    }
    if (vc.gain_on && vc.gain_direct) {
        // A direct level bypasses dsp_envelope_step, so the envelope mode stays where it was.
        vc.env_level = vc.gain_level;
        return;
    }
    const u16 period = envelope_period(vc);
    if (s.global_counter) {
        if (rate_due(d, period)) dsp_envelope_step(d, v);
    } else if (++vc.rate_count >= period && period != 0) {
        vc.rate_count = 0;
        dsp_envelope_step(d, v);
    }
}

void voice_tick(SDsp* d, int v, const DspSettings& s) {
    DspVoice& vc = d->voice[v];
    const u8 bit = u8(1 << v);
    // The voice is silent throughout the delay, including the sample on which it runs out. That
    // sample decodes the first block, and playback advances from the next one.
    if (d->kon_delay[v]) {
        vc.out = 0;
        vc.env_level = 0;
        dsp_alt_out[v] = 0;
        if (--d->kon_delay[v] == 0) {
            vc.pos = 0;
            dsp_brr_decode_block(d, v);
        }
        return;
    }

    int pitch = vc.pitch;
    if (v > 0 && vc.pmon)
        pitch = std::min(0x3FFF, (((d->voice[v - 1].out >> 4) + 1024) * pitch) >> 10);
    // Passing $FFFF means the block's 16 samples are used up. The registers and the clamp above
    // limit the pitch to $3FFF, so one step needs at most one new block. The position then wraps:
    // $F800 + $1000 continues at $0800 in the new block.
    if (vc.pos + pitch > 0xFFFF) {
        if (dsp_interpolation == DSP_INTERP_SINC)
            std::memcpy(dsp_alt_hist[v], vc.buf, sizeof vc.buf);
        dsp_brr_decode_block(d, v);
    }
    vc.pos = u16(vc.pos + pitch);
    if (d->endx_pending[v] && (vc.pos >> 12) >= s.endx_at) {
        d->endx_pending[v] = 0;
        d->regs[0x7C] |= bit;
    }

    VoiceSample sample = voice_sample(d, v);

    // Key bits are looked at on every second sample. Key-off wins over key-on, and a key-on passed
    // over this way stays set until it is acted on or KON is rewritten.
    if (d->every_other) {
        if (vc.koff) {
            vc.env_mode = DSP_ENV_RELEASE;
        } else if (vc.kon) {
            key_on(d, v);
            if (s.kon_delay) {
                d->kon_delay[v] = s.kon_delay;
                dsp_alt_out[v] = 0;
                d->regs[0x7C] &= u8(~bit);
                d->endx_pending[v] = 0;
                vc.out = 0;
                return;
            }
            // Without a delay the voice starts at once, from the start of its first block.
            vc.pos = 0;
            dsp_brr_decode_block(d, v);
            // The sample taken above still belongs to the old sound, so it is fetched again from
            // the new block.
            sample = voice_sample(d, v);
        }
    }
    // Applied after key-on, so a voice starting without a delay is silenced as well.
    if (d->soft_reset) {
        vc.env_mode = DSP_ENV_RELEASE;
        vc.env_level = 0;
    }
    envelope_tick(d, v, s);

    const int env = vc.env_level;
    d->regs[v * 16 + 8] = u8(env >> 4);
    // OUTX is the voice output shifted down by another 7 bits. A sample of 8192 at envelope 2047
    // gives an output of 8188 and an OUTX of 63.
    d->regs[v * 16 + 9] = u8((sample.gaussian * env) >> 18);
    vc.out = i16((sample.gaussian * env) >> 11);
    dsp_alt_out[v] = (sample.alt * env) >> 11;
}

// The dry mix of the voices the mask keeps, through the main volume.
void mix_voices(const SDsp* d, u8 mask, int* left, int* right) {
    int l = 0, r = 0;
    for (int v = 0; v < 8; ++v) {
        if (!(mask & (1 << v))) continue;
        const DspVoice& vc = d->voice[v];
        const int o = dsp_interpolation == DSP_INTERP_GAUSSIAN ? vc.out : dsp_alt_out[v];
        // Clamping after each voice, not once at the end, makes the result depend on voice order
        // when the sum overflows.
        l = clamp16(l + ((o * vc.vol_l) >> 6));
        r = clamp16(r + ((o * vc.vol_r) >> 6));
    }
    *left = clamp16((l * d->mvol_l) >> 7);
    *right = clamp16((r * d->mvol_r) >> 7);
}

// The mirror follows the main S-DSP's voices and echo position but hears only the kept
// voices and keeps its own echo memory and FIR history.
void mirror_mix(SDsp* d, int* left, int* right) {
    SDsp& m = d->mirror->dsp;
    const u8 mask = d->mirror->mask;
    std::memcpy(m.regs, d->regs, offsetof(SDsp, reserved1) - offsetof(SDsp, regs));
    for (int v = 0; v < 8; ++v)
        if (!(mask & (1 << v))) m.voice[v].out = 0;
    mix_voices(&m, mask, left, right);
    dsp_echo_sample(&m, left, right);
}

void noise_tick(SDsp* d, const DspSettings& s) {
    if (s.global_counter) {
        if (!rate_due(d, d->noise_period)) return;
    } else {
        if (++d->noise_count < d->noise_period || d->noise_period == 0) return;
        d->noise_count = 0;
    }
    const int n = d->noise & 0x7FFF;
    // The two lowest bits are combined into bit 14 as the value shifts right. $4000 steps to
    // $2000, while 1 steps to $4000, which the next line sign-extends from 15 bits to -16384.
    const int stepped = (n >> 1) | (((n ^ (n >> 1)) & 1) << 14);
    d->noise = i16(stepped << 1) >> 1;
}

int fir_tap(const i8* c, const i16* h, int p) {
    int sum = 0;
    for (int k = 0; k < 7; ++k)
        sum += (c[k] * h[(p + 1 + k) & 7]) >> 6;
    sum = i16(sum); // the first seven taps wrap; the newest is added before the clamp
    sum += (c[7] * h[p]) >> 6;
    return clamp16(sum) & ~1;
}

i16 aram_sample(const u8* aram, u16 address) { return i16(aram_word(aram, address)); }

void aram_store(u8* aram, u16 address, int value) {
    // The lowest bit of a stored echo sample is always clear.
    aram[address] = u8(value & 0xFE);
    aram[u16(address + 1)] = u8(value >> 8);
}

void voice_registers(DspVoice& vc, u8 reg, u8 value) {
    switch (reg) {
    case 0x0: vc.vol_l = i8(value); break;
    case 0x1: vc.vol_r = i8(value); break;
    case 0x2: vc.pitch = u16((vc.pitch & 0x3F00) | value); break;
    case 0x3: vc.pitch = u16((vc.pitch & 0x00FF) | (value & 0x3F) << 8); break;
    case 0x4: vc.srcn = value; break;
    case 0x5:
        // ADSR1 of $8F selects rate 31 for attack, a period of 1, and rate 16 for decay, a period
        // of 64. The top bit clear hands the envelope to GAIN.
        vc.attack_period = dsp_rate_table[2 * (value & 15) + 1];
        vc.decay_period = dsp_rate_table[2 * ((value >> 4) & 7) + 16];
        vc.gain_on = (value & 0x80) ? 0 : 1;
        break;
    case 0x6:
        vc.sustain_period = dsp_rate_table[value & 0x1F];
        // The bound runs from 256 to 2048 in steps of 256. At 2048 the level is always below it,
        // so the first decay step already moves on to sustain.
        vc.sustain_bound = u16(((value >> 5) + 1) * 256);
        break;
    case 0x7:
        vc.gain_direct = (value & 0x80) ? 0 : 1;
        // Only the fields of the selected form change; the other form keeps its earlier values
        // unused.
        if (vc.gain_direct) {
            vc.gain_level = i16((value & 0x7F) << 4);
        } else {
            vc.gain_mode = (value >> 5) & 3;
            vc.gain_period = dsp_rate_table[value & 0x1F];
        }
        break;
    default: break; // ENVX and OUTX are the voice's own outputs
    }
}

void per_voice_bits(SDsp* d, u8 DspVoice::*field, u8 value) {
    for (int v = 0; v < 8; ++v)
        d->voice[v].*field = (value >> v) & 1;
}

} // namespace

// --- registers ---

u8 dsp_read_reg(SDsp* dsp, u8 reg) { return dsp->regs[reg & 0x7F]; }

void dsp_write_reg(SDsp* d, u8 reg, u8 value) {
    reg &= 0x7F;
    audio_events_dsp_write(reg, value);
    const u8 low = reg & 15;
    // A write updates both the decoded field and the raw byte in regs. Changing one without the
    // other would let sound and register reads disagree.
    if (low <= 7) voice_registers(d->voice[reg >> 4], low, value);
    if (low == 0xF) d->fir[reg >> 4] = i8(value);
    switch (reg) {
    case 0x0C: d->mvol_l = i8(value); break;
    case 0x1C: d->mvol_r = i8(value); break;
    case 0x2C: d->evol_l = i8(value); break;
    case 0x3C: d->evol_r = i8(value); break;
    case 0x0D: d->efb = i8(value); break;
    case 0x2D: per_voice_bits(d, &DspVoice::pmon, value); break;
    case 0x3D: per_voice_bits(d, &DspVoice::noise_on, value); break;
    case 0x4C: per_voice_bits(d, &DspVoice::kon, value); break;
    case 0x4D: per_voice_bits(d, &DspVoice::eon, value); break;
    case 0x5C: per_voice_bits(d, &DspVoice::koff, value); break;
    case 0x5D: d->dir_base = u16(value << 8); break;
    case 0x6C:
        d->soft_reset = (value >> 7) & 1;
        d->mute = (value >> 6) & 1;
        d->echo_write = (value & 0x20) ? 0 : 1;
        d->noise_period = dsp_rate_table[value & 0x1F];
        break;
    case 0x6D: d->esa_base = u16(value << 8); break;
    // The length counts four-byte stereo entries: EDL 4 gives 2048 entries, or 8192 bytes. EDL 0
    // still uses one entry, which is rewritten on every sample.
    case 0x7D: d->echo_length = (value & 15) ? u16((value & 15) << 9) : 1; break;
    default: break;
    }
    d->regs[reg] = reg == 0x7C ? 0 : value; // any write to ENDX clears it
    if (dsp_per_clock_enabled()) dsp_clock_write_reg(d, reg, value);
}

// --- the steps of a sample ---

bool dsp_rate_due(const SDsp* d, u16 period) { return rate_due(d, period); }

void dsp_envelope_step(SDsp* d, int v) {
    DspVoice& vc = d->voice[v];
    int e = vc.env_level;
    // The step shrinks with the level: 8 at 2047, 1 at 1 and 0 at 0, so the fall slows down
    // towards silence.
    const int exponential = ((e - 1) >> 8) + 1;
    if (vc.env_mode == DSP_ENV_RELEASE) {
        vc.env_level = i16(std::max(0, e - 8));
        return;
    }
    if (vc.gain_on) {
        switch (vc.gain_mode) {
        case 0: e -= 32; break;
        case 1: e -= exponential; break;
        case 2: e += 32; break;
        // The bent line rises by 32 up to 1536 and by 8 from there on.
        default: e += e < 1536 ? 32 : 8; break;
        }
    } else if (vc.env_mode == DSP_ENV_ATTACK) {
        // The fastest attack needs two steps: 0 to 1024, then 2048, which the clamp makes 2047.
        e += vc.attack_period == 1 ? 1024 : 32;
    } else {
        e -= exponential;
    }
    e = std::clamp(e, 0, 2047);
    vc.env_level = i16(e);
    // These transitions also run while GAIN drives the level, so switching back to ADSR resumes in
    // the mode the level has reached. One step changes the mode at most once.
    if (vc.env_mode == DSP_ENV_ATTACK && e >= 2016)
        vc.env_mode = DSP_ENV_DECAY;
    else if (vc.env_mode == DSP_ENV_DECAY && e < vc.sustain_bound)
        vc.env_mode = DSP_ENV_SUSTAIN;
}

void dsp_brr_decode_block(SDsp* d, int v) {
    DspVoice& vc = d->voice[v];
    const DspSettings& s = settings();
    // The last three samples of the old block move to the front, since interpolation at the start
    // of the new block still spans them.
    std::memcpy(vc.buf, vc.buf + 16, 3 * sizeof vc.buf[0]);
    // The flags are those of the block just finished: bit 0 ends the sound, bit 1 loops it. Both
    // cases continue at the loop address, but an end without a loop also silences the voice.
    if (vc.brr_flags & 1) {
        vc.brr_addr = directory_entry(d, vc, 2);
        if (vc.brr_flags == 1) {
            vc.env_mode = DSP_ENV_RELEASE;
            vc.env_level = 0;
        }
        if (s.endx_at < 0) d->regs[0x7C] |= u8(1 << v);
    }
    const u8 header = d->aram[vc.brr_addr++];
    vc.brr_flags = header & 3;
    // This is the header of the block now starting, so ENDX rises while the end block plays, not
    // after it.
    if (s.endx_at >= 0 && (header & 1)) d->endx_pending[v] = 1;
    int a = vc.brr_last, b = vc.brr_prev;
    for (int k = 0; k < 16; ++k) {
        const u8 byte = d->aram[vc.brr_addr];
        if (k & 1) ++vc.brr_addr;
        // The high nibble comes first. Flipping bit 3 and subtracting 8 sign-extends it: 15
        // becomes -1 and 7 stays 7.
        const int n = ((((k & 1) ? byte : byte >> 4) & 15) ^ 8) - 8;
        // The hardware keeps 15 bits: the clamped value loses its top bit.
        const int x = i16(dsp_brr_sample(n, header, a, b) * 2) >> 1;
        vc.buf[3 + k] = i16(x);
        b = a;
        a = x;
    }
    vc.brr_last = i16(a);
    vc.brr_prev = i16(b);
}

void dsp_echo_sample(SDsp* d, int* left, int* right) {
    // The entry is read before it is overwritten below, so what is stored now returns one buffer
    // length later: 512 samples for EDL 1.
    const u16 a = u16(d->esa_base + 4 * d->echo_offset);
    const int p = d->fir_pos & 7;
    d->fir_hist_l[p] = i16(aram_sample(d->aram, a) >> 1);
    d->fir_hist_r[p] = i16(aram_sample(d->aram, u16(a + 2)) >> 1);
    const int fl = fir_tap(d->fir, d->fir_hist_l, p);
    const int fr = fir_tap(d->fir, d->fir_hist_r, p);
    *left = clamp16(*left + ((d->evol_l * fl) >> 7));
    *right = clamp16(*right + ((d->evol_r * fr) >> 7));

    int el = 0, er = 0;
    for (const DspVoice& vc : d->voice) {
        if (!vc.eon) continue;
        // Echo input comes from the Gaussian output even when Cubic or Sinc is selected, so that
        // choice does not alter what echo writes to ARAM.
        el = clamp16(el + ((vc.out * vc.vol_l) >> 6));
        er = clamp16(er + ((vc.out * vc.vol_r) >> 6));
    }
    el = clamp16(el + ((d->efb * fl) >> 7));
    er = clamp16(er + ((d->efb * fr) >> 7));
    if (d->echo_write) {
        aram_store(d->aram, a, el);
        aram_store(d->aram, u16(a + 2), er);
    }
    // The position advances even with echo writes off, so the buffer is still read round and
    // round.
    ++d->echo_offset;
    d->fir_pos = u8((p + 1) & 7);
    // A new EDL takes effect only when the buffer wraps.
    if (d->echo_remaining-- == 1) {
        d->echo_remaining = d->echo_length;
        d->echo_offset = 0;
    }
}

int dsp_alt_interpolate(const SDsp* d, int v, int i, int phase) {
    const i16* buf = d->voice[v].buf;
    double r;
    if (dsp_interpolation == DSP_INTERP_SINC) {
        if (!dsp_sinc_built) build_sinc_table();
        r = 0;
        for (int k = 0; k < 8; ++k) {
            // The taps end at buf[i + 3], the last sample the other methods use too, so no later
            // block is needed. At i = 0 the four oldest fall before the buffer and come from
            // entries 12 to 15 of the history.
            const int j = i - 4 + k;
            r += (j < 0 ? dsp_alt_hist[v][j + 16] : buf[j]) * double(dsp_sinc_table[phase][k]);
        }
    } else {
        const double t = phase / 256.0;
        const double p0 = buf[i], p1 = buf[i + 1], p2 = buf[i + 2], p3 = buf[i + 3];
        // A Catmull-Rom curve between p1 and p2; at phase 0 it gives exactly p1.
        r = 0.5 * (2 * p1 + (p2 - p0) * t + (2 * p0 - 5 * p1 + 4 * p2 - p3) * t * t +
                   (3 * (p1 - p2) + p3 - p0) * t * t * t);
    }
    return int(std::clamp(std::lround(r), -16384L, 16383L));
}

void dsp_run_sample(SDsp* d) {
    // Stepped once before the voices, so every envelope and the noise test the same count in this
    // sample.
    if (--d->counter < 0) d->counter = kCounterStart;
    const DspSettings& s = settings();
    int left, right;
    for (int v = 0; v < 8; ++v)
        voice_tick(d, v, s);
    mix_voices(d, 0xFF, &left, &right);
    if (d->shadow) dsp_shadow_process(d->shadow, d, left, right, &left, &right);
    int mirror_left = 0, mirror_right = 0;
    const bool mirrored = dsp_mirror_active(d);
    // This has to run before the main echo step, which moves the echo position the mirror copies.
    // The main echo still runs while the mirror is heard, so ARAM develops as usual.
    if (mirrored) mirror_mix(d, &mirror_left, &mirror_right);
    dsp_echo_sample(d, &left, &right);
    if (mirrored) {
        left = mirror_left;
        right = mirror_right;
    }
    // Muting comes after the echo step and silences the output only; voices and echo carry on.
    if (d->mute) left = right = 0;
    noise_tick(d, s);
    dsp_ring_push(d, left, right);
    d->every_other ^= 1;
}

// --- the output ring ---

u32 dsp_ring_fill(const SDsp* dsp) { return dsp->ring_write - dsp->ring_read; }

void dsp_ring_push(SDsp* d, int left, int right) {
    if (d->hidden) return;
    // A full ring drops the new sample and keeps the waiting ones, but the statistics still hear
    // of it. A hidden S-DSP reports nothing.
    const bool full = dsp_ring_fill(d) >= kDspRingSize;
    if (!full) d->ring[d->ring_write++ % kDspRingSize] = StereoSample{i16(left), i16(right)};
    audio_stats_sample(i16(left), i16(right), full, dsp_ring_fill(d));
}

void dsp_ring_consume(SDsp* d, u32 count) {
    // Asking for more than is waiting takes what there is, so the read count never passes the
    // write count.
    const u32 n = std::min(count, dsp_ring_fill(d));
    if (n == 0) return;
    const u32 before = d->ring_read;
    d->ring_read += n;
    audio_stats_consume(before, n, dsp_ring_fill(d));
}

void dsp_ring_peek(const SDsp* d, u32 offset, i16* left, i16* right) {
    // The offset is not compared with the fill; the caller stays below it to get samples still
    // waiting.
    const StereoSample& s = d->ring[(d->ring_read + offset) % kDspRingSize];
    *left = s.left;
    *right = s.right;
}

u32 dsp_ring_write_pos(const SDsp* d) { return d ? d->ring_write : 0; }

void dsp_ring_set_write_pos(SDsp* d, u32 count) {
    if (!d) return;
    // Counts are free-running: "below" is judged by the signed distance from the read
    // count, and the ring never claims more samples than it holds.
    const i32 ahead = i32(count - d->ring_read);
    // With the read count at 100, a request for 90 leaves the ring empty at 100.
    d->ring_write =
        ahead < 0 ? d->ring_read : d->ring_read + std::min<u32>(u32(ahead), kDspRingSize);
}

void dsp_ring_save(const SDsp* d, DspRingSnapshot* out) {
    if (!d || !out) return;
    std::memcpy(out->ring, d->ring, sizeof out->ring);
    out->ring_write = d->ring_write;
    out->ring_read = d->ring_read;
}

void dsp_ring_restore(SDsp* d, const DspRingSnapshot* in) {
    if (!d || !in) return;
    std::memcpy(d->ring, in->ring, sizeof d->ring);
    d->ring_write = in->ring_write;
    d->ring_read = in->ring_read;
}

// --- interpolation ---

int dsp_get_interpolation() { return dsp_interpolation; }

void dsp_set_interpolation(int mode) {
    if (mode < 0 || mode > DSP_INTERP_SINC) mode = DSP_INTERP_GAUSSIAN;
    // Building the table here spares the first Sinc sample that work.
    if (mode == DSP_INTERP_SINC && !dsp_sinc_built) build_sinc_table();
    // The history is only filled while Sinc is active, so a mode change clears what would
    // otherwise be old samples.
    if (mode != dsp_interpolation) std::memset(dsp_alt_hist, 0, sizeof dsp_alt_hist);
    dsp_interpolation = mode;
}

const char* dsp_interpolation_name(int mode) {
    switch (mode) {
    case DSP_INTERP_GAUSSIAN: return "Gaussian (hardware)";
    case DSP_INTERP_CUBIC: return "Cubic";
    case DSP_INTERP_SINC: return "Sinc (Lanczos)";
    default: return "?";
    }
}

// --- the mirror ---

DspMirror* dsp_mirror_create(SDsp* d) {
    if (!d->mirror) {
        d->mirror = static_cast<DspMirror*>(std::calloc(1, sizeof(DspMirror)));
        if (!d->mirror) return nullptr;
        // The mirror's echo writes go to its own memory and leave the main ARAM alone.
        d->mirror->dsp.aram = d->mirror->echo;
        // A full mask keeps the new mirror inactive until dsp_mirror_set_mask drops a voice.
        d->mirror->mask = 255;
    }
    return d->mirror;
}

void dsp_mirror_destroy(SDsp* d) {
    std::free(d->mirror);
    d->mirror = nullptr;
}

void dsp_mirror_set_mask(SDsp* d, u8 mask) {
    if (d->mirror) d->mirror->mask = mask;
}

bool dsp_mirror_active(const SDsp* d) {
    return d->mirror && d->mirror->mask != 255 && !d->mirror->hold;
}

// --- reset and state ---

void dsp_reset(SDsp* d) {
    d->hidden = 0;
    if (DspMirror* m = d->mirror) {
        std::memset(&m->dsp, 0, sizeof m->dsp);
        std::memset(m->echo, 0, sizeof m->echo);
        // The clear above wiped this pointer too. The mirror's mask and hold lie outside the
        // cleared parts and survive a reset.
        m->dsp.aram = m->echo;
    }
    std::memset(d->kon_delay, 0, sizeof d->kon_delay);
    d->counter = 0;
    std::memset(d->endx_pending, 0, sizeof d->endx_pending);
    std::memset(d->regs, 0, kDspStateBlock); // the voices, globals and ring with it
    // The envelope registers read 0 after reset, which means GAIN mode with a direct level
    // of 0; programs that never write ADSR1 rely on it.
    for (DspVoice& vc : d->voice)
        for (u8 reg = 0x5; reg <= 0x7; ++reg)
            voice_registers(vc, reg, 0);
    d->regs[0x7C] = 0xFF;
    d->mute = 1;
    d->soft_reset = 1;
    d->noise = i16(0xC000); // the 15-bit value $4000
    // The echo wrap test looks for 1 before decrementing, so the count must not start at 0.
    d->echo_length = d->echo_remaining = 1;
    dsp_clock_reset(d);
    if (dsp_per_clock_enabled()) d->regs[0x7C] = 0;
}

namespace {

// Staging area for the fields saved after the main block from state version 11 on; they reach the
// S-DSP only once all checks have passed.
struct LaterFields {
    u8 kon_delay[8];
    i32 counter;
    u8 endx_pending[8];
    DspClockState clock_state;
};

} // namespace

void dsp_serialize(SDsp* d, StateStream* s) {
    const bool with_later = rt_state_version() >= 11;
    if (s->writing) {
        state_bytes(s, d->regs, kDspStateBlock);
        if (!with_later) return;
        // The load below reads these in the same order, so both sides must change together.
        state_bytes(s, d->kon_delay, sizeof d->kon_delay);
        state_value(s, d->counter);
        state_bytes(s, d->endx_pending, sizeof d->endx_pending);
        state_value(s, d->clock_state);
        return;
    }
    auto scratch = std::make_unique<SDsp>();
    LaterFields later{};
    state_scratch(s, scratch->regs, kDspStateBlock);
    if (with_later) {
        state_scratch(s, later.kon_delay, sizeof later.kon_delay);
        state_scratch(s, &later.counter, sizeof later.counter);
        state_scratch(s, later.endx_pending, sizeof later.endx_pending);
        state_scratch(s, &later.clock_state, sizeof later.clock_state);
    }
    if (s->error) return;
    // A ring that claims more waiting samples than it holds is damage, not state.
    if (scratch->ring_write - scratch->ring_read > kDspRingSize) {
        s->error = 1;
        return;
    }
    // The per-sample counter runs 30719 down to 0; beyond that its countdown would overflow.
    if (with_later && (later.counter < 0 || later.counter > kCounterStart)) {
        s->error = 1;
        return;
    }
    const bool filler = with_later && dsp_clock_state_is_filler(later.clock_state);
    if (with_later && !filler && !dsp_clock_state_valid(later.clock_state)) {
        s->error = 1;
        return;
    }
    if (!state_commits(s)) return;
    std::memcpy(d->regs, scratch->regs, kDspStateBlock);
    // For an older state, the key-on delays, counter, pending end flags and clock state are left
    // here as they were.
    if (!with_later) return;
    std::memcpy(d->kon_delay, later.kon_delay, sizeof d->kon_delay);
    d->counter = later.counter;
    std::memcpy(d->endx_pending, later.endx_pending, sizeof d->endx_pending);
    d->clock_state = later.clock_state;
    // An older build ran the per-sample model under the pipeline's name, so its
    // per-sample state is whole: the pipeline is derived from it as for version 10.
    if (filler) dsp_rebuild_clock_state(d);
}
