/*
 * Advances the sound chip in 32 steps per output sample, so that registers and memory are used at
 * the step where the schedule places them. A table assigns voice operations to steps; the voices
 * pass values through shared latches in DspClockState (pitch, brr_next, voice_out), so the order
 * of steps, and of pairs within a step, matters. Voices add into main and echo sums, the echo
 * steps filter and write back the echo, and step 27 pushes the finished sample. An active mirror
 * keeps its own sums and echo. The remaining functions reset this state, rebuild it from the
 * per-sample state and validate it.
 */
#include "chips/sdsp_clock.h"

#include "chips/sdsp.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr u16 kCounterStart = 30719;
constexpr u8 kNoVoice = 9;

// V3A, V3B and V3C are the three parts of V3. Voice 0 runs them at steps 22, 25 and 30; the other
// voices do all of V3 in one step.
enum : u8 { V1 = 1, V2, V3, V4, V5, V6, V7, V8, V9, V3A = 31, V3B = 32, V3C = 33 };

struct ClockPair {
    u8 voice, op;
};
// Pairs run from left to right, and the order counts: at step 4 voice 1's V6 copies voice_out
// before voice 2's V3 overwrites it.
struct ClockRow {
    ClockPair pairs[3];
};

constexpr ClockPair none{kNoVoice, 0};

// Which voice does what at each of the 32 steps of a sample.  Each voice's nine operations
// follow one another three steps apart from the voice before it.
constexpr ClockRow dsp_clock_step_table[32] = {
    {{{0, V5}, {1, V2}, none}},    {{{0, V6}, {1, V3}, none}},     {{{0, V7}, {1, V4}, {3, V1}}},
    {{{0, V8}, {1, V5}, {2, V2}}}, {{{0, V9}, {1, V6}, {2, V3}}},  {{{1, V7}, {2, V4}, {4, V1}}},
    {{{1, V8}, {2, V5}, {3, V2}}}, {{{1, V9}, {2, V6}, {3, V3}}},  {{{2, V7}, {3, V4}, {5, V1}}},
    {{{2, V8}, {3, V5}, {4, V2}}}, {{{2, V9}, {3, V6}, {4, V3}}},  {{{3, V7}, {4, V4}, {6, V1}}},
    {{{3, V8}, {4, V5}, {5, V2}}}, {{{3, V9}, {4, V6}, {5, V3}}},  {{{4, V7}, {5, V4}, {7, V1}}},
    {{{4, V8}, {5, V5}, {6, V2}}}, {{{4, V9}, {5, V6}, {6, V3}}},  {{{0, V1}, {5, V7}, {6, V4}}},
    {{{5, V8}, {6, V5}, {7, V2}}}, {{{5, V9}, {6, V6}, {7, V3}}},  {{{1, V1}, {6, V7}, {7, V4}}},
    {{{6, V8}, {7, V5}, {0, V2}}}, {{{0, V3A}, {6, V9}, {7, V6}}}, {{{7, V7}, none, none}},
    {{{7, V8}, none, none}},       {{{0, V3B}, {7, V9}, none}},    {{none, none, none}},
    {{none, none, none}},          {{none, none, none}},           {{none, none, none}},
    {{{0, V3C}, none, none}},      {{{0, V4}, {2, V1}, none}},
};

// Ring index i modulo 12 for every index the decoder (at most 11 + 11) and the interpolation
// (at most 7 + 8 + 3) can form.
struct Wrap12 {
    u8 of[24];
};
constexpr Wrap12 kWrap12 = [] {
    Wrap12 w{};
    for (int i = 0; i < 24; ++i)
        w.of[i] = u8(i % 12);
    return w;
}();

int clamp16(int x) { return std::clamp(x, -32768, 32767); }

u8 vreg(const DspClockState& c, int v, int r) { return c.regs[v * 16 + r]; }

// Little-endian; the second byte's address wraps, so a word at 0xFFFF takes its high byte from
// address 0.
u16 aram_word(const u8* aram, u16 address) {
    return u16(aram[address] | aram[u16(address + 1)] << 8);
}

// The mirror that hears some voices beside this chip, while it is active.
struct MirrorView {
    SDsp* dsp; // null when there is none
    u8 mask;
};

// Only while the mirror is active.
MirrorView dsp_mirror_refresh(SDsp* d) {
    // Copied before every step, so the mirror follows register writes. Its sums, echo history and
    // echo position stay its own. global_step is not run on the mirror, so eon, which is latched
    // there, has to be copied as well.
    DspClockState& m = d->mirror->dsp.clock_state;
    std::memcpy(m.regs, d->clock_state.regs, sizeof m.regs);
    m.eon = d->clock_state.eon;
    return {&d->mirror->dsp, d->mirror->mask};
}

// For each phase, the four weights in the order of the samples they weigh, oldest first, so
// that one row serves an interpolation.
struct GaussianRows {
    i16 w[256][4];
};
const GaussianRows kGaussianRows = [] {
    GaussianRows t{};
    for (int f = 0; f < 256; ++f) {
        t.w[f][0] = dsp_gaussian_table[255 - f];
        t.w[f][1] = dsp_gaussian_table[511 - f];
        t.w[f][2] = dsp_gaussian_table[256 + f];
        t.w[f][3] = dsp_gaussian_table[f];
    }
    return t;
}();

// Bits 12 and up of the position pick the first sample, counted from the oldest in the ring, and
// bits 4-11 the phase: 0x1234 starts at sample 1 with phase 0x23. ring_pos is both the oldest
// sample and the next place to decode into.
int dsp_clock_interpolate(const DspClockVoice& vc) {
    const int p = vc.interp_pos;
    const i16* w = kGaussianRows.w[(p >> 4) & 255];
    const u8* at = kWrap12.of + (p >> 12) + vc.ring_pos; // the four samples' ring indices
    const i16* r = vc.ring;
    int out = (r[at[0]] * w[0]) >> 11;
    out += (r[at[1]] * w[1]) >> 11;
    out += (r[at[2]] * w[2]) >> 11;
    out = i16(out); // the first three products wrap as the chip's adder does
    out += (r[at[3]] * w[3]) >> 11;
    return clamp16(out) & ~1;
}

// Decodes two bytes into the four oldest ring slots. The first byte was latched in V3B and the
// second is read here. ring_pos must be 0, 4 or 8, so that pos stays below 12 without wrapping
// inside the loop.
void dsp_clock_brr_decode(const u8* aram, const DspClockState& c, DspClockVoice& vc) {
    unsigned nybbles = unsigned(c.brr_byte) << 8 | aram[u16(vc.brr_addr + vc.brr_offset + 1)];
    int pos = vc.ring_pos;
    for (int k = 0; k < 4; ++k, ++pos) {
        const int nibble = i16(u16(nybbles)) >> 12;
        nybbles <<= 4;
        // The filters work on the previous samples at half scale.
        const int a = vc.ring[kWrap12.of[pos + 11]] >> 1;
        const int b = vc.ring[kWrap12.of[pos + 10]] >> 1;
        // The sample is limited at half scale, and doubling then wraps to 16 bits: 20000 becomes
        // 40000, stored as -25536. The filters of later samples see the wrapped value.
        vc.ring[pos] = i16(dsp_brr_sample(nibble, c.brr_header, a, b) * 2);
    }
    vc.ring_pos = u8(pos == 12 ? 0 : pos);
}

// Per voice, so that its registers are fixed offsets.
template <int V> void dsp_clock_envelope(DspClockState& c, int env) {
    // A candidate level is computed on every sample but stored only when its rate falls due. Mode
    // changes and hidden_env follow the candidate, so they can come before the stored level moves.
    DspClockVoice& vc = c.voice[V];
    // Release ignores the rate counter: it drops 8 on every sample and stops at 0.
    if (vc.env_mode == DSP_CLK_RELEASE) {
        vc.env = std::max(0, env - 8);
        return;
    }
    int rate;
    // The level that ends the decay: ADSR2 with ADSR, the GAIN byte itself with GAIN.
    int env_data = vreg(c, V, 6);
    if (c.adsr1 & 0x80) {
        if (vc.env_mode >= DSP_CLK_DECAY) {
            // Exponential fall: 2047 loses 1 + (2046 >> 8) = 8. At 0 the shift gives -1, so the
            // step is 0 and the level stays there.
            env -= 1 + ((env - 1) >> 8);
            rate = vc.env_mode == DSP_CLK_DECAY ? ((c.adsr1 >> 4) & 7) * 2 + 16 : env_data & 0x1F;
        } else {
            // An attack value of 15 gives rate 31 and steps of 1024; lower values step by 32.
            rate = (c.adsr1 & 15) * 2 + 1;
            env += rate < 31 ? 32 : 1024;
        }
    } else {
        env_data = vreg(c, V, 7);
        const int mode = env_data >> 5;
        if (mode < 4) {
            // Direct gain: bit 7 is clear here, so the level is at most 127 * 16 = 2032.
            env = env_data * 16;
            rate = 31;
        } else {
            rate = env_data & 0x1F;
            // Mode 6 always rises by 32, while mode 7 slows to 8 once the previous candidate
            // reached 0x600. The unsigned comparison makes a negative hidden_env count as high
            // too.
            if (mode == 4)
                env -= 32;
            else if (mode == 5)
                env -= 1 + ((env - 1) >> 8);
            else
                env += mode == 7 && u32(vc.hidden_env) >= 0x600 ? 8 : 32;
        }
    }
    // Compares the top three bits of the level, before limiting: with 3 in the top bits of
    // env_data, the decay ends once the candidate lies in 0x300-0x3FF.
    if ((env >> 8) == (env_data >> 5) && vc.env_mode == DSP_CLK_DECAY)
        vc.env_mode = DSP_CLK_SUSTAIN;
    // Kept before limiting, because mode 7 looks at the unlimited value on the next sample.
    vc.hidden_env = env;
    // An attack from 2016 reaches 2048 and turns into decay at once, even if the rate is not due
    // and the stored level stays 2016.
    if (u32(env) > 0x7FF) {
        env = env < 0 ? 0 : 0x7FF;
        if (vc.env_mode == DSP_CLK_ATTACK) vc.env_mode = DSP_CLK_DECAY;
    }
    if (dsp_counter_due(c.counter, rate)) vc.env = env;
}

// Makes the voice's sample for this step. On entry voice_out still belongs to the voice before,
// which is what pitch modulation needs; on exit it holds this voice's output for V4 to V6 and for
// the next voice's modulation.
template <int V> void dsp_clock_voice_v3c(DspClockState& c) {
    DspClockVoice& vc = c.voice[V];
    constexpr u8 bit = u8(1 << V);
    // The delay and the envelope are held in locals: read again after the byte stores
    // below, they would wait behind them.
    u8 delay = vc.kon_delay;
    int env = vc.env;
    if (c.pmon & bit) c.pitch += ((c.voice_out >> 5) * c.pitch) >> 10;
    if (delay) {
        if (delay == 5) {
            vc.brr_addr = c.brr_next;
            vc.brr_offset = 1;
            vc.ring_pos = 0;
            c.brr_header = 0; // this sample ignores the header
        }
        env = vc.env = vc.hidden_env = 0;
        // The delay counts 5 to 0 over five samples. After the decrement, 3, 2 and 1 set the
        // position to 0x4000, which makes V4 decode: three groups of four fill the 12-sample ring,
        // and brr_offset goes from 1 to 7. At 4 and 0 nothing is decoded.
        vc.kon_delay = --delay;
        // Decoding runs only on the last three samples of the delay.
        vc.interp_pos = (delay & 3) ? 0x4000 : 0;
        c.pitch = 0;
    }
    int sample = dsp_clock_interpolate(vc);
    if (c.non & bit) sample = i16(c.noise * 2);
    c.voice_out = ((sample * env) >> 11) & ~1;
    vc.envx = u8(env >> 4);
    // Soft reset, or a block with the end bit but no loop bit, silences the voice at once.
    // voice_out was computed before this, so the current sample is still heard.
    if ((c.regs[0x6C] & 0x80) || (c.brr_header & 3) == 1) {
        vc.env_mode = DSP_CLK_RELEASE;
        env = vc.env = 0;
    }
    if (c.every_other) {
        // Key-off is applied first, so a voice with both bits set on the same sample starts its
        // attack.
        if (c.koff & bit) vc.env_mode = DSP_CLK_RELEASE;
        if (c.kon & bit) {
            delay = vc.kon_delay = 5;
            vc.env_mode = DSP_CLK_ATTACK;
        }
    }
    if (!delay) dsp_clock_envelope<V>(c, env);
}

inline void dsp_clock_voice_output(DspClockState& c, int v, int channel, int voice_out) {
    const int amount = (voice_out * i8(vreg(c, v, channel))) >> 7;
    c.main_out[channel] = clamp16(c.main_out[channel] + amount);
    // Without a branch: the echo sum is always within 16 bits, so adding 0 leaves it.
    const int echo_amount = amount & -((c.eon >> v) & 1);
    c.echo_out[channel] = clamp16(c.echo_out[channel] + echo_amount);
}

// V8 and V9: a voice's OUTX or ENVX, which the SPC700 reads in the main register file.
void publish(SDsp* d, int reg, u8 value) { d->regs[reg] = d->clock_state.regs[reg] = value; }

// V2 loaded the low eight bits; this adds the upper six, so an unmodulated pitch is at most
// 0x3FFF.
void v3a(DspClockState& c, int v) { c.pitch |= (vreg(c, v, 3) & 0x3F) << 8; }

void v3b(SDsp* d, const DspClockVoice& vc) {
    d->clock_state.brr_byte = d->aram[u16(vc.brr_addr + vc.brr_offset)];
    d->clock_state.brr_header = d->aram[vc.brr_addr];
}

// Volume and echo are applied separately for the chip and the mirror, but voice_out is computed
// once, by the chip.
template <int V> void voice_outputs(SDsp* d, MirrorView m, int channel) {
    DspClockState& c = d->clock_state;
    dsp_clock_voice_output(c, V, channel, c.voice_out);
    if (m.dsp && (m.mask & (1 << V)))
        dsp_clock_voice_output(m.dsp->clock_state, V, channel, c.voice_out);
}

template <int V, int OP> inline void dsp_clock_voice_op(SDsp* d, MirrorView m) {
    DspClockState& c = d->clock_state;
    DspClockVoice& vc = c.voice[V];
    if constexpr (OP == V1) {
        // Works one voice behind: the entry is formed from the srcn that the previous V1 loaded,
        // then this voice's number is latched. Voice 3's V1 at step 2 thus prepares the entry that
        // voice 2's V2 reads at step 3. Swapping the two lines would give voices the wrong sample.
        c.dir_entry = u16((c.dir * 64 + c.srcn) * 4);
        c.srcn = vreg(c, V, 4);
    } else if constexpr (OP == V2) {
        // A directory entry holds the start address and then the loop address. During the key-on
        // delay the start is fetched, otherwise the loop address for V4 to jump to.
        c.brr_next = aram_word(d->aram, u16(c.dir_entry + (vc.kon_delay ? 0 : 2)));
        c.adsr1 = vreg(c, V, 5);
        c.pitch = vreg(c, V, 2);
    } else if constexpr (OP == V3A) {
        v3a(c, V);
    } else if constexpr (OP == V3B) {
        v3b(d, vc);
    } else if constexpr (OP == V3C) {
        dsp_clock_voice_v3c<V>(c);
    } else if constexpr (OP == V3) {
        v3a(c, V);
        v3b(d, vc);
        dsp_clock_voice_v3c<V>(c);
    } else if constexpr (OP == V4) {
        c.looped = 0;
        if (vc.interp_pos >= 0x4000) {
            dsp_clock_brr_decode(d->aram, c, vc);
            vc.brr_offset = u8(vc.brr_offset + 2);
            // Offset 0 is the header and 1 to 8 are data, taken two at a time, so the offset runs
            // 1, 3, 5, 7 and the next step leaves the block.
            if (vc.brr_offset >= 9) {
                vc.brr_addr = u16(vc.brr_addr + 9);
                if (c.brr_header & 1) {
                    vc.brr_addr = c.brr_next;
                    c.looped = u8(1 << V);
                }
                vc.brr_offset = 1;
            }
        }
        // The group just consumed is dropped by the mask. Modulation can nearly double the pitch,
        // from 16383 to 32750, so the sum is limited; at most one group is decoded per sample.
        vc.interp_pos = std::min((vc.interp_pos & 0x3FFF) + c.pitch, 0x7FFF);
        voice_outputs<V>(d, m, 0);
    } else if constexpr (OP == V5) {
        voice_outputs<V>(d, m, 1);
        c.endx_buf = u8(c.regs[0x7C] | c.looped);
        // On the first sample after a key-on the voice's end flag is cleared, whatever looped
        // says.
        if (vc.kon_delay == 5) c.endx_buf &= u8(~(1 << V));
    } else if constexpr (OP == V6) {
        c.outx_buf = u8(c.voice_out >> 8);
    } else if constexpr (OP == V7) {
        publish(d, 0x7C, c.endx_buf);
        c.envx_buf = vc.envx;
    } else if constexpr (OP == V8) {
        publish(d, V * 16 + 9, c.outx_buf);
    } else if constexpr (OP == V9) {
        publish(d, V * 16 + 8, c.envx_buf);
    }
}

// The third pair runs through the same dispatcher as the first two.
template <int S, int K> inline void run_pair(SDsp* d, MirrorView m) {
    constexpr ClockPair p = dsp_clock_step_table[S].pairs[K];
    if constexpr (p.voice != kNoVoice) dsp_clock_voice_op<p.voice, p.op>(d, m);
}

void echo_write(SDsp* d, int channel) {
    DspClockState& c = d->clock_state;
    // The left write uses the flag sampled at step 28 and the right write the one sampled at step
    // 29, so a register change between them can stop one channel alone.
    if (!c.echo_enabled) return;
    const u16 a = u16(c.echo_ptr + 2 * channel);
    d->aram[a] = u8(c.echo_out[channel]);
    d->aram[u16(a + 1)] = u8(c.echo_out[channel] >> 8);
}

// echo_hist_pos is the newest entry, so tap 0 weighs the oldest sample and tap 7 the newest.
int fir(const DspClockState& c, int tap, int channel) {
    return (c.echo_hist[(c.echo_hist_pos + tap + 1) & 7][channel] * i8(c.regs[tap * 16 + 0xF])) >>
           6;
}

void read_history(SDsp* d, int channel) {
    DspClockState& c = d->clock_state;
    const i16 s = i16(aram_word(d->aram, u16(c.echo_ptr + 2 * channel)));
    c.echo_hist[c.echo_hist_pos][channel] = i16(s >> 1);
}

// Each volume product is kept to 16 bits before the two are summed and limited, so -32768
// at volume -128 comes out as -32768, not +32767.
int echo_main(const DspClockState& c, int channel) {
    const int mvol = i8(c.regs[0x0C + channel * 0x10]), evol = i8(c.regs[0x2C + channel * 0x10]);
    return clamp16(i16((c.main_out[channel] * mvol) >> 7) + i16((c.echo_in[channel] * evol) >> 7));
}

template <int S> void dsp_clock_echo_step(SDsp* d) {
    DspClockState& c = d->clock_state;
    if constexpr (S == 22) {
        // The address is latched here and used again by the writes at steps 29 and 30, so they
        // replace the frame just read although echo_offset has moved on by then.
        c.echo_ptr = u16(c.esa * 256 + c.echo_offset);
        c.echo_hist_pos = (c.echo_hist_pos + 1) & 7;
        read_history(d, 0);
        c.echo_in[0] = fir(c, 0, 0);
        c.echo_in[1] = fir(c, 0, 1);
    } else if constexpr (S == 23) {
        read_history(d, 1);
        for (int ch = 0; ch < 2; ++ch)
            c.echo_in[ch] += fir(c, 1, ch) + fir(c, 2, ch);
    } else if constexpr (S == 24) {
        for (int ch = 0; ch < 2; ++ch)
            c.echo_in[ch] += fir(c, 3, ch) + fir(c, 4, ch) + fir(c, 5, ch);
    } else if constexpr (S == 25) {
        for (int ch = 0; ch < 2; ++ch) {
            // The first seven taps wrap to 16 bits; the last is added afterwards and the total is
            // limited. The order decides how a loud echo overflows.
            const int sum = i16(c.echo_in[ch] + fir(c, 6, ch)) + fir(c, 7, ch);
            c.echo_in[ch] = clamp16(sum) & ~1;
        }
    } else if constexpr (S == 26) {
        c.main_out[0] = echo_main(c, 0);
        const int efb = i8(c.regs[0x0D]);
        for (int ch = 0; ch < 2; ++ch)
            c.echo_out[ch] = clamp16(c.echo_out[ch] + i16((c.echo_in[ch] * efb) >> 7)) & ~1;
    } else if constexpr (S == 27) {
        c.main_out[1] = echo_main(c, 1);
    } else if constexpr (S == 28) {
        c.echo_enabled = (c.regs[0x6C] & 0x20) ? 0 : 1;
    } else if constexpr (S == 29) {
        // A new length is taken only when the offset is 0. With length 0 the advance to 4 wraps
        // back at once, so a single frame is reused.
        if (c.echo_offset == 0) c.echo_length = u16((c.regs[0x7D] & 15) * 2048);
        c.echo_offset = u16(c.echo_offset + 4);
        if (c.echo_offset >= c.echo_length) c.echo_offset = 0;
        echo_write(d, 0);
        c.esa = c.regs[0x6D];
        // Cleared between the write and step 31, where voice 0 begins adding the next sample's
        // left output.
        c.echo_out[0] = 0;
        c.echo_enabled = (c.regs[0x6C] & 0x20) ? 0 : 1;
    } else if constexpr (S == 30) {
        echo_write(d, 1);
        c.echo_out[1] = 0;
    }
}

template <int S> void global_step(DspClockState& c) {
    if constexpr (S == 27) {
        c.pmon = c.regs[0x2D] & 0xFE;
    } else if constexpr (S == 28) {
        // Latched once, after the last voice output of a sample and before voice 0's V3C at step
        // 30, so the eight voices agree on noise and echo.
        c.non = c.regs[0x3D];
        c.eon = c.regs[0x4D];
        c.dir = c.regs[0x5D];
    } else if constexpr (S == 29) {
        c.every_other ^= 1;
        if (c.every_other) c.kon_written &= u8(~c.kon); // a key-on is taken once
    } else if constexpr (S == 30) {
        // Keys are polled on every second sample. This runs before the voice pairs of step 30, so
        // voice 0 already sees the new bits there.
        if (c.every_other) {
            c.kon = c.kon_written;
            c.koff = c.regs[0x5C];
        }
        c.counter = c.counter == 0 ? kCounterStart : u16(c.counter - 1);
        const int rate = c.regs[0x6C] & 0x1F;
        // Bits 0 and 1 are combined into bit 14 while the rest shifts down. A value of 0 would
        // stay 0 for good, hence the non-zero start values.
        if (rate && dsp_counter_due(c.counter, rate))
            c.noise = (c.noise >> 1) | (((c.noise ^ (c.noise >> 1)) & 1) << 14);
    }
}

// One step; M: an active mirror hears the kept voices beside this chip.
template <int S, bool M> [[gnu::always_inline]] inline void step(SDsp* d) {
    DspClockState& c = d->clock_state;
    const MirrorView m = M ? dsp_mirror_refresh(d) : MirrorView{nullptr, 0};
    global_step<S>(c);
    run_pair<S, 0>(d, m);
    run_pair<S, 1>(d, m);
    run_pair<S, 2>(d, m);
    dsp_clock_echo_step<S>(d);
    if (M) dsp_clock_echo_step<S>(m.dsp);
    if constexpr (S == 27) {
        // Step 27 completes the right channel, so both sums are ready. With an active mirror its
        // mix goes to the ring in place of the chip's own, while the chip's state goes on
        // unchanged.
        DspClockState& heard = M ? m.dsp->clock_state : c;
        const int left = heard.main_out[0], right = heard.main_out[1];
        // Both sums restart here because voice 0's V4 at step 31 already belongs to the next
        // sample.
        c.main_out[0] = c.main_out[1] = 0;
        if (M) m.dsp->clock_state.main_out[0] = m.dsp->clock_state.main_out[1] = 0;
        if (c.regs[0x6C] & 0x40)
            dsp_ring_push(d, 0, 0);
        else
            dsp_ring_push(d, left, right);
    }
}

// Enters the sample at its next step and runs on through the following steps without
// dispatching again; the step number is stored once, on the way out.
template <bool M> void run_steps(SDsp* d, u32 steps) {
    // clang-format off
#define DSP_STEP(S)                                                                                \
    case S:                                                                                        \
        step<S, M>(d);                                                                             \
        if (--steps == 0) { d->clock_state.step = (S + 1) & 31; return; }                          \
        [[fallthrough]];
    // Entered at step 30 with 4 steps, it runs 30 and 31, sets the step to 0, re-enters for 0 and
    // 1, and stores 2. Until the exit the stored step is stale, so the code of a step must not
    // read it.
    while (steps > 0) {
        switch (d->clock_state.step & 31) {
        DSP_STEP(0)  DSP_STEP(1)  DSP_STEP(2)  DSP_STEP(3)  DSP_STEP(4)  DSP_STEP(5)  DSP_STEP(6)
        DSP_STEP(7)  DSP_STEP(8)  DSP_STEP(9)  DSP_STEP(10) DSP_STEP(11) DSP_STEP(12) DSP_STEP(13)
        DSP_STEP(14) DSP_STEP(15) DSP_STEP(16) DSP_STEP(17) DSP_STEP(18) DSP_STEP(19) DSP_STEP(20)
        DSP_STEP(21) DSP_STEP(22) DSP_STEP(23) DSP_STEP(24) DSP_STEP(25) DSP_STEP(26) DSP_STEP(27)
        DSP_STEP(28) DSP_STEP(29) DSP_STEP(30) DSP_STEP(31)
        default: break;
        }
        d->clock_state.step = 0;
    }
#undef DSP_STEP
    // clang-format on
}

u8 per_sample_mode(u8 mode) {
    switch (mode) {
    case DSP_ENV_ATTACK: return DSP_CLK_ATTACK;
    case DSP_ENV_DECAY: return DSP_CLK_DECAY;
    case DSP_ENV_SUSTAIN: return DSP_CLK_SUSTAIN;
    default: return DSP_CLK_RELEASE;
    }
}

// The ring that the next interpolations of a per-sample voice need, with the BRR position
// just behind it and the interpolation position counted from the ring's start.
void rebuild_voice(SDsp* d, int v) {
    const DspVoice& pv = d->voice[v];
    DspClockState& c = d->clock_state;
    DspClockVoice& vc = c.voice[v];
    // The interpolation at block position i starts at buf[i]. Each case below puts that sample
    // within the oldest four of the ring and leaves interp_pos below 0x4000.
    const int i = pv.pos >> 12;
    const u16 current_block = u16(pv.brr_addr - 9);
    auto fill = [&](int first) {
        for (int k = 0; k < 12; ++k)
            vc.ring[k] = i16(pv.buf[first + k] * 2);
    };
    if (i < 3) {
        // The buffer has nothing older than buf[0], so slot 0 merely repeats it; the added 0x1000
        // starts the position behind it. The ring then ends with the block's eighth sample, which
        // is why decoding resumes at offset 5.
        vc.ring[0] = i16(pv.buf[0] * 2);
        for (int k = 1; k < 12; ++k)
            vc.ring[k] = i16(pv.buf[k - 1] * 2);
        vc.brr_addr = current_block;
        vc.brr_offset = 5;
        vc.interp_pos = pv.pos + 0x1000;
        return;
    }
    // Position 13 gives n = 10 and whole = 8: the ring starts with the block's samples 4 to 15,
    // one group of the next block is decoded over the oldest four, and interp_pos points at sample
    // 2 from there.
    const int n = i - 3, whole = n & ~3;
    vc.interp_pos = pv.pos - whole * 4096 - 0x3000;
    if (whole == 0) {
        fill(3);
        vc.brr_addr = current_block;
        vc.brr_offset = 7;
        return;
    }
    fill(7);
    // The current block is used up, so decoding goes on in the following one, or at the loop
    // address if the end bit is set.
    vc.brr_addr =
        (pv.brr_flags & 1) ? aram_word(d->aram, u16(d->dir_base + 4 * pv.srcn + 2)) : pv.brr_addr;
    vc.brr_offset = 1;
    for (int g = 0; g < (whole - 4) / 4; ++g) {
        c.brr_header = d->aram[vc.brr_addr];
        c.brr_byte = d->aram[u16(vc.brr_addr + vc.brr_offset)];
        dsp_clock_brr_decode(d->aram, c, vc);
        vc.brr_offset = u8(vc.brr_offset + 2);
    }
    // The latches were borrowed for decoding and must not carry one voice's bytes into the next.
    c.brr_header = c.brr_byte = 0;
}

bool in16(i32 x) { return x >= -32768 && x <= 32767; }

} // namespace

bool dsp_per_clock_enabled() {
    // Read once per process: unset or any value not starting with 0 means on, and later changes to
    // the environment have no effect.
    static const bool on = [] {
        const char* v = std::getenv("KORVATH_DSP_PER_CLOCK");
        return !v || v[0] != '0';
    }();
    return on;
}

void dsp_clock_step(SDsp* d) { dsp_clock_run(d, 1); }

void dsp_clock_run(SDsp* d, u32 steps) {
    if (steps == 0) return;
    // The mirror's mask and hold change only between runs.
    if (d->mirror && dsp_mirror_active(d))
        run_steps<true>(d, steps);
    else
        run_steps<false>(d, steps);
}

void dsp_clock_reset(SDsp* d) {
    DspClockState& c = d->clock_state;
    std::memset(&c, 0, sizeof c);
    // These bits set soft reset, mute and echo writes off, as the steps above test them.
    c.regs[0x6C] = 0xE0;
    c.every_other = 1;
    c.noise = 0x4000;
}

void dsp_clock_write_reg(SDsp* d, u8 reg, u8 value) {
    DspClockState& c = d->clock_state;
    reg &= 0x7F;
    c.regs[reg] = d->regs[reg] = value;
    // Any voice's ENVX or OUTX address replaces the shared buffer, so a value written just before
    // a V8 or V9 is what that step publishes.
    if ((reg & 15) == 8) c.envx_buf = value;
    if ((reg & 15) == 9) c.outx_buf = value;
    if (reg == 0x4C) c.kon_written = value;
    // Writing ENDX clears it whatever the value. The buffer is cleared too, or a pending V7 would
    // bring the old flags back.
    if (reg == 0x7C) {
        c.endx_buf = 0;
        c.regs[0x7C] = d->regs[0x7C] = 0;
    }
}

void dsp_rebuild_clock_state(SDsp* d) {
    DspClockState& c = d->clock_state;
    std::memset(&c, 0, sizeof c);
    std::memcpy(c.regs, d->regs, sizeof c.regs);
    c.dir = c.regs[0x5D];
    c.non = c.regs[0x3D];
    c.eon = c.regs[0x4D];
    c.pmon = c.regs[0x2D] & 0xFE;
    c.koff = c.regs[0x5C];
    c.esa = c.regs[0x6D];
    c.every_other = d->every_other & 1;
    c.counter = kCounterStart;
    c.noise = u32(d->noise & 0x7FFF);
    if (c.noise == 0) c.noise = 0x4000;

    for (int k = 0; k < 8; ++k) {
        c.echo_hist[k][0] = d->fir_hist_l[k];
        c.echo_hist[k][1] = d->fir_hist_r[k];
    }
    // fir_pos is the next slot to write, while echo_hist_pos is the newest one, hence one less.
    c.echo_hist_pos = u8((d->fir_pos - 1) & 7);
    c.echo_length = u16((c.regs[0x7D] & 15) * 2048);
    const u32 offset = u32(d->echo_offset) * 4;
    // The per-sample offset counts 4-byte frames and this one bytes. An offset beyond the current
    // length restarts at 0.
    c.echo_offset = u16(c.echo_length && offset >= c.echo_length ? 0 : offset);
    c.echo_enabled = d->echo_write;

    for (int v = 0; v < 8; ++v) {
        const DspVoice& pv = d->voice[v];
        DspClockVoice& vc = c.voice[v];
        vc.env_mode = per_sample_mode(pv.env_mode);
        vc.env = vc.hidden_env = pv.env_level & 0x7FF;
        vc.envx = u8(pv.env_level >> 4);
        // Pending key-ons go in as written bits, to be taken at the next poll.
        if (pv.kon) c.kon_written |= u8(1 << v);
        rebuild_voice(d, v);
    }
    std::memset(d->kon_delay, 0, sizeof d->kon_delay);
    std::memset(d->endx_pending, 0, sizeof d->endx_pending);
    d->counter = kCounterStart;
}

bool dsp_clock_state_valid(const DspClockState& c) {
    if (c.step > 31 || c.counter > kCounterStart || c.noise == 0 || c.noise > 0x7FFF ||
        c.every_other > 1 || c.echo_hist_pos > 7 || c.pitch < 0 || c.pitch > 0xFFFF ||
        !in16(c.voice_out))
        return false;
    // The echo walks whole frames through at most 15 x 2 KB.
    if (c.echo_length % 0x800 != 0 || c.echo_length > 0x7800 || c.echo_offset % 4 != 0 ||
        c.echo_offset >= 0x7800)
        return false;
    for (int ch = 0; ch < 2; ++ch)
        if (!in16(c.main_out[ch]) || !in16(c.echo_in[ch]) || !in16(c.echo_out[ch])) return false;
    for (const DspClockVoice& vc : c.voice) {
        // These limits keep the ring and table indices in bounds. brr_offset is odd within a
        // block; 0 is the cleared value before a first key-on.
        if (vc.env < 0 || vc.env > 0x7FF || vc.interp_pos < 0 || vc.interp_pos > 0x7FFF ||
            vc.env_mode > DSP_CLK_SUSTAIN || vc.kon_delay > 5 || vc.ring_pos % 4 != 0 ||
            vc.ring_pos > 8 || vc.hidden_env < -0x800 || vc.hidden_env > 0xFFF ||
            (vc.brr_offset != 0 && (vc.brr_offset % 2 == 0 || vc.brr_offset > 7)))
            return false;
    }
    return true;
}

bool dsp_clock_state_is_filler(const DspClockState& c) {
    // Bytes before reserved0 are not looked at; a single non-zero byte from there to the end makes
    // the result false.
    const u8* bytes = reinterpret_cast<const u8*>(&c);
    return std::all_of(bytes + offsetof(DspClockState, reserved0), bytes + sizeof c,
                       [](u8 b) { return b == 0; });
}
