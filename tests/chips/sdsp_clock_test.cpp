// The S-DSP clock by clock: against the per-sample model on the same sound, resumed from an
// older state, its key and ENDX timing, its state block, the mirror, and a long busy run
// pinned sample for sample.
#include "chips/sdsp_clock.h"

#include "chips/apu_fixture.h"
#include "chips/busy_sound.h"
#include "chips/dsp_rig.h"
#include "chips/sdsp.h"
#include "runtime/bus.h"
#include "runtime/save_state.h"
#include "services/hashes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

// The comparisons need the pipeline to hear register writes and the per-sample model under
// its own default rules.
bool models_comparable() {
    for (const char* name :
         {"KORVATH_DSP_KON_DELAY", "KORVATH_DSP_ENDX_AT", "KORVATH_DSP_GLOBAL_COUNTER"})
        if (std::getenv(name)) return false;
    return dsp_per_clock_enabled();
}

// Looping tones at $1000 and $1100, a constant level at $1200.
void brr_samples(DspRig& rig) {
    rig.source(0, 0x1000, 0x1009);
    rig.block(0x1000, 0xB0, {0x17, 0x2F, 0x3E, 0x4D, 0x5C, 0x6B, 0x7A, 0x09});
    rig.block(0x1009, 0x97, {0x91, 0xA2, 0xB3, 0xC4, 0xD5, 0xE6, 0xF7, 0x08});
    rig.source(1, 0x1100, 0x1100);
    rig.block(0x1100, 0xC8, {0x70, 0x7F, 0x1E, 0x2D, 0xF3, 0xE4, 0x81, 0x92});
    rig.block(0x1109, 0xA3, {0x33, 0x44, 0x55, 0x66, 0x77, 0x00, 0x99, 0xAA});
    rig.source(2, 0x1200, 0x1200);
    rig.block(0x1200, 0xC3, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11});
}

void voice(DspRig& rig, int v, u8 srcn, u16 pitch, u8 adsr1, u8 adsr2, u8 gain) {
    const u8 base = u8(v * 16);
    const u8 values[8] = {
        u8(0x28 + 8 * v), u8(0x60 - 8 * v), u8(pitch), u8(pitch >> 8), srcn, adsr1, adsr2, gain};
    for (u8 r = 0; r < 8; ++r)
        rig.write(u8(base + r), values[r]);
}

struct RegWrite {
    int sample; // before this compared sample (1 or later)
    u8 reg, value;
};

enum class Start {
    // The per-sample model plays a while, then the pipeline is derived from its state as
    // after an older state's load.
    Resumed,
    // Both from reset.  Only at pitch $1000 do the two key-ons line up: the console's ring
    // starts on the block's first sample, the per-sample model's three zeros earlier.
    // The programs write only FLG on the way.
    FromReset,
};

struct VoiceSpec {
    int v;
    u8 srcn;
    u16 pitch;
    u8 adsr1, adsr2, gain;
};

struct Program {
    const char* name;
    Start start;
    std::vector<VoiceSpec> voices;
    std::vector<std::pair<u8, u8>> regs; // then every voice is keyed on
    std::vector<RegWrite> writes;
    // Sample i of the pipeline is compared with sample i + lag of the per-sample model.
    int lag = 0;
};

void set_up(DspRig& rig, const Program& p) {
    u8 kon = 0;
    for (const VoiceSpec& s : p.voices) {
        voice(rig, s.v, s.srcn, s.pitch, s.adsr1, s.adsr2, s.gain);
        kon |= u8(1 << s.v);
    }
    for (const auto& [reg, value] : p.regs)
        rig.write(reg, value);
    rig.write(0x4C, kon);
}

struct Twin {
    DspRig ps, clk;
    std::vector<StereoSample> per_sample, per_clock;
};

constexpr int kSettle = 40;

// The two models' next samples.  A resumed pipeline first makes again the sample the
// per-sample model made last; from reset it is one sample ahead.
void run_twin(Twin& t, const Program& p, int samples) {
    const bool resumed = p.start == Start::Resumed;
    t.ps.ready();
    brr_samples(t.ps);
    set_up(t.ps, p);
    if (resumed) {
        t.ps.run(kSettle);
        dsp_rebuild_clock_state(&t.ps.d());
        std::memcpy(t.clk.aram(), t.ps.aram(), 65536);
        t.clk.d() = t.ps.d();
        t.clk.d().aram = t.clk.aram();
        // The console steps its rate counter just before voice 0's envelope, and a rebuilt
        // pipeline starts after voice 0's turn: voices 1-7 run their first envelopes on the
        // count the per-sample model has already left, so it is set one count back.
        t.ps.d().counter += 1;
    } else {
        std::memcpy(t.clk.aram(), t.ps.aram(), 65536);
        t.clk.d() = t.ps.d(); // the writes so far, on a pipeline that has not run
        t.clk.d().aram = t.clk.aram();
        t.ps.run();
    }
    const int total = samples + 12;
    t.ps.d().ring_write = t.ps.d().ring_read = 0;
    t.clk.d().ring_write = t.clk.d().ring_read = 0;
    for (int i = 0; i <= total; ++i) {
        for (const RegWrite& w : p.writes) {
            // KON and KOFF are latched a sample before the voices take them; the other
            // registers these programs write are read where the per-sample model reads them.
            const int lead = w.reg == 0x4C || w.reg == 0x5C ? 1 : 0;
            if (w.sample == i) t.ps.write(w.reg, w.value);
            if (w.sample == i + lead) dsp_write_reg(&t.clk.d(), w.reg, w.value);
        }
        if (i < total) t.ps.run();
        dsp_clock_run(&t.clk.d(), 32);
    }
    const int clk_first = resumed ? 1 : 0;
    for (int i = 0; i < samples; ++i) {
        t.per_sample.push_back(t.ps.d().ring[8 + i + p.lag]);
        t.per_clock.push_back(t.clk.d().ring[8 + i + clk_first]);
    }
}

int first_difference(const Twin& t) {
    for (size_t i = 0; i < t.per_sample.size(); ++i)
        if (t.per_sample[i].left != t.per_clock[i].left ||
            t.per_sample[i].right != t.per_clock[i].right)
            return int(i);
    return -1;
}

TEST(SDspClock, AgreesWithThePerSampleModelSampleForSample) {
    if (!models_comparable()) GTEST_SKIP() << "the per-sample model runs under other rules";
    const std::vector<std::pair<u8, u8>> echo0 = {{0x6D, 0x60}, {0x7D, 0},    {0x0F, 0x50},
                                                  {0x1F, 0x18}, {0x7F, 0x20}, {0x2C, 0x40},
                                                  {0x3C, 0x30}, {0x0D, 0x40}, {0x4D, 0x02}};
    std::vector<std::pair<u8, u8>> echo2 = echo0;
    echo2[1].second = 2;
    echo2.back().second = 0x42;
    const std::vector<RegWrite> echo_on = {{40, 0x6C, 0x00}};
    const Program programs[] = {
        {"a looping BRR tone", Start::Resumed, {{1, 0, 0x0C00, 0x00, 0x00, 0x7F}}, {}, {}},
        {"two tones at other pitches and GAIN levels",
         Start::Resumed,
         {{2, 0, 0x0C00, 0x00, 0x00, 0x7F}, {5, 1, 0x1733, 0x00, 0x00, 0x50}},
         {},
         {}},
        {"ADSR attack, decay and sustain",
         Start::Resumed,
         {{3, 0, 0x0900, 0xDA, 0x4C, 0x00}},
         {},
         {}},
        {"GAIN linear and bent increase",
         Start::Resumed,
         {{3, 0, 0x0900, 0x00, 0x00, 0xCC}, {4, 0, 0x0B00, 0x00, 0x00, 0xEE}},
         {},
         {}},
        {"GAIN fixed, then linear and exponential decrease",
         Start::Resumed,
         {{3, 0, 0x0900, 0x00, 0x00, 0x7F}},
         {},
         {{40, 0x37, 0x9A}, {300, 0x37, 0x7F}, {320, 0x37, 0xB4}}},
        // The console modulates with the previous voice's output of the sample before; the
        // per-sample model with this sample's.  A constant modulator hides the difference.
        {"pitch modulation by a constant level",
         Start::Resumed,
         {{1, 2, 0x1000, 0x00, 0x00, 0x7F}, {2, 0, 0x0A00, 0x00, 0x00, 0x7F}},
         {{0x2D, 0x04}},
         {}},
        // The console steps the generator at the count its envelopes use and its voices hear
        // the new value at once; the per-sample model's voices hear it two samples later.
        {"noise",
         Start::Resumed,
         {{4, 0, 0x0C00, 0x00, 0x00, 0x7F}},
         {{0x3D, 0x10}, {0x6C, 0x3A}},
         {},
         2},
        {"KOFF, then release",
         Start::Resumed,
         {{1, 0, 0x0C00, 0x00, 0x00, 0x7F}},
         {},
         {{20, 0x5C, 0x02}, {21, 0x5C, 0x00}}},
        // A resumed voice 0 has its next sample's first steps behind it already, so it
        // plays one sample late.
        {"voice 0 after a resume", Start::Resumed, {{0, 0, 0x0C00, 0x00, 0x00, 0x7F}}, {}, {}, -1},
        // The echo latches ESA on the sample before it writes, so from reset its writes are
        // switched on only once the latch holds it.
        {"echo with EDL 0", Start::FromReset, {{1, 0, 0x1000, 0x00, 0x00, 0x7F}}, echo0, echo_on},
        {"echo with EDL 2 and feedback",
         Start::FromReset,
         {{1, 0, 0x1000, 0x00, 0x00, 0x7F}, {6, 1, 0x1000, 0x00, 0x00, 0x60}},
         echo2,
         echo_on},
    };
    for (const Program& p : programs) {
        Twin t;
        run_twin(t, p, 2400);
        const int f = first_difference(t);
        EXPECT_EQ(f, -1) << p.name << ": per-sample " << t.per_sample[std::max(f, 0)].left
                         << ", per-clock " << t.per_clock[std::max(f, 0)].left;
        int heard = 0;
        for (const StereoSample& s : t.per_clock)
            heard += s.left != 0;
        EXPECT_GT(heard, 1000) << p.name << " is heard";
    }
}

// Steps the pipeline to the start of the next sample, then through n whole samples.
void samples_of(DspRig& rig, int n) { dsp_clock_run(&rig.d(), u32(n) * 32); }

// A pipeline playing voice 1 from source 0, some way in.
void pipeline_playing(DspRig& rig, u16 pitch = 0x0C00) {
    rig.ready();
    brr_samples(rig);
    voice(rig, 1, 0, pitch, 0x00, 0x00, 0x7F);
    rig.write(0x4C, 0x02);
    samples_of(rig, 40);
}

// The console hears a key-on one sample sooner than the per-sample model, and starts it on
// the block's first four samples where the per-sample model interpolates three zeros in
// front of them.
TEST(SDspClock, KeyOnStartsOnTheBlocksFirstSamplesOneSampleSooner) {
    if (!models_comparable()) GTEST_SKIP() << "the per-sample model runs under other rules";
    const Program p{"",
                    Start::Resumed,
                    {{1, 0, 0x1000, 0x00, 0x00, 0x7F}},
                    {},
                    {{20, 0x5C, 0x02}, {40, 0x5C, 0x00}, {300, 0x4C, 0x02}}};
    Twin t;
    run_twin(t, p, 400);
    const auto heard_after = [](const std::vector<StereoSample>& v) {
        for (size_t i = 290; i < v.size(); ++i)
            if (v[i].left != 0) return int(i);
        return -1;
    };
    const int ps = heard_after(t.per_sample), clk = heard_after(t.per_clock);
    ASSERT_GT(ps, 292) << "silent until the key-on (the comparison starts 8 samples in)";
    EXPECT_EQ(clk, ps - 1);

    // The first decoded group of the block, at full scale, at phase 0, under GAIN $7F.
    const u8* block = t.clk.aram() + 0x1000;
    int ring[4], a = 0, b = 0;
    for (int k = 0; k < 4; ++k) {
        const u8 byte = block[1 + k / 2];
        const int nibble = ((((k & 1) ? byte : byte >> 4) & 15) ^ 8) - 8;
        ring[k] = i16(dsp_brr_sample(nibble, block[0], a, b) * 2);
        b = a;
        a = ring[k] >> 1;
    }
    const i16* g = dsp_gaussian_table;
    int sample =
        i16((ring[0] * g[255] >> 11) + (ring[1] * g[511] >> 11) + (ring[2] * g[256] >> 11));
    sample = (sample + (ring[3] * g[0] >> 11)) & ~1;
    const int out = (sample * 2032 >> 11) & ~1;
    const int left = ((out * 0x30) >> 7) * 0x7F >> 7;
    EXPECT_EQ(t.per_clock[size_t(clk)].left, left);
}

// The console silences a voice as soon as its decoder reaches a block that ends without a
// loop; the per-sample model plays that block first.
TEST(SDspClock, AnEndWithoutLoopSilencesTheVoiceWhenTheDecoderReachesIt) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    rig.ready();
    rig.source(3, 0x1300, 0x1300);
    rig.block(0x1300, 0xB0, {0x17, 0x2F, 0x3E, 0x4D, 0x5C, 0x6B, 0x7A, 0x09});
    rig.block(0x1309, 0xB1, {0x17, 0x2F, 0x3E, 0x4D, 0x5C, 0x6B, 0x7A, 0x09});
    voice(rig, 2, 3, 0x0800, 0x00, 0x00, 0x7F);
    rig.write(0x4C, 0x04);
    int reached = -1;
    for (int i = 0; i < 80 && reached < 0; ++i) {
        samples_of(rig, 1);
        if (rig.d().clock_state.voice[2].brr_addr == 0x1309) reached = i;
    }
    ASSERT_GE(reached, 0);
    const SDsp& d = rig.d();
    samples_of(rig, 1);
    EXPECT_NE(d.ring[(d.ring_write - 1) % kDspRingSize].left, 0) << "the sample already made";
    samples_of(rig, 40);
    for (u32 i = d.ring_write - 40; i != d.ring_write; ++i)
        ASSERT_EQ(d.ring[i % kDspRingSize].left, 0) << i;
    EXPECT_EQ(d.clock_state.voice[2].env_mode, DSP_CLK_RELEASE);
    EXPECT_NE(d.regs[0x7C] & 0x04, 0) << "ENDX";
}

// The console compares the sustain level on every sample with the level the decay's next
// step would reach, due or not; the per-sample model only after a step, with the level
// reached.  So the console holds on the last level above the boundary.
TEST(SDspClock, TheDecayHoldsOnTheLastLevelAboveTheSustainBoundary) {
    if (!models_comparable()) GTEST_SKIP() << "the per-sample model runs under other rules";
    DspRig clk, ps;
    for (DspRig* rig : {&clk, &ps}) {
        rig->ready();
        brr_samples(*rig);
        voice(*rig, 2, 0, 0x0C00, 0x8F, 0x80, 0x00); // decay rate 0, sustain level 4, held
        rig->write(0x4C, 0x04);
    }
    samples_of(clk, 12000); // about 130 decay steps, 64 samples apart
    ps.run(12000);
    const DspClockVoice& v = clk.d().clock_state.voice[2];
    EXPECT_EQ(v.env_mode, DSP_CLK_SUSTAIN);
    EXPECT_GE(v.env, 1280);
    EXPECT_LT(v.env - 1 - ((v.env - 1) >> 8), 1280) << "its next step would cross";
    EXPECT_EQ(ps.v(2).env_mode, DSP_ENV_SUSTAIN);
    EXPECT_LT(ps.v(2).env_level, 1280);
}

// Under GAIN the decay's end is judged against the GAIN byte itself, as the chip reads the
// register of the mode in force.
TEST(SDspClock, UnderGainTheDecayEndsOnTheGainBytesLevel) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    rig.ready();
    brr_samples(rig);
    voice(rig, 2, 0, 0x0C00, 0x8F, 0x60, 0x08); // attack at once, a slow decay to SL 3
    rig.write(0x4C, 0x04);
    samples_of(rig, 20);
    const DspClockVoice& v = rig.d().clock_state.voice[2];
    ASSERT_EQ(v.env_mode, DSP_CLK_DECAY);
    rig.write(0x25, 0x0F); // GAIN $08 in force: level 128, whose top bits match $08 >> 5
    samples_of(rig, 4);
    EXPECT_EQ(v.env, 0x80);
    EXPECT_EQ(v.env_mode, DSP_CLK_SUSTAIN);
}

// A version-10 state carries only the per-sample state; the pipeline derived from it plays
// on as the per-sample model does straight through.
TEST(SDspClock, RebuiltFromAnOlderStateRunsOnAsStraightThrough) {
    if (!models_comparable()) GTEST_SKIP() << "the per-sample model runs under other rules";
    DspRig straight;
    straight.ready();
    brr_samples(straight);
    voice(straight, 1, 0, 0x0C00, 0x00, 0x00, 0x7F);
    voice(straight, 3, 1, 0x1555, 0x00, 0x00, 0x60);
    voice(straight, 4, 1, 0x0377, 0x00, 0x00, 0x70);
    voice(straight, 6, 0, 0x2100, 0x8F, 0x00, 0x00);
    straight.write(0x4C, 0x5A);
    straight.run(50);
    straight.write(0x5C, 0x40); // voice 6 releases, one step a sample
    straight.run(7);

    rt_set_state_version(10);
    const std::vector<u8> state = save_dsp(straight.d());
    DspRig resumed;
    std::memcpy(resumed.aram(), straight.aram(), 65536);
    StateStream load = state_stream_memory(const_cast<u8*>(state.data()), state.size(), false);
    dsp_serialize(&resumed.d(), &load);
    rt_set_state_version(0);
    ASSERT_FALSE(load.error);
    dsp_rebuild_clock_state(&resumed.d());

    const u32 from = straight.d().ring_write, resumed_from = resumed.d().ring_write;
    straight.run(300);
    samples_of(resumed, 301);
    int silent = 0;
    for (u32 i = 0; i < 300; ++i) {
        const StereoSample a = straight.d().ring[(from + i) % kDspRingSize];
        const StereoSample b = resumed.d().ring[(resumed_from + 1 + i) % kDspRingSize];
        ASSERT_EQ(a.left, b.left) << i;
        ASSERT_EQ(a.right, b.right) << i;
        silent += a.left == 0;
    }
    EXPECT_LT(silent, 10);
}

TEST(SDspClock, BatchedStepsFinishSamplesWhereSingleStepsDo) {
    DspRig one, many;
    const std::pair<u8, u8> echo[] = {{0x6C, 0x00}, {0x6D, 0x60}, {0x7D, 0x01}, {0x0F, 0x60},
                                      {0x2C, 0x60}, {0x0D, 0x60}, {0x4D, 0x02}};
    for (DspRig* rig : {&one, &many}) {
        pipeline_playing(*rig);
        for (const auto& [reg, value] : echo) // so that the echo steps have work too
            rig->write(reg, value);
    }
    const u32 runs[] = {1, 5, 26, 27, 28, 31, 32, 33, 64, 100, 3};
    for (u32 n : runs) {
        for (u32 i = 0; i < n; ++i)
            dsp_clock_step(&one.d());
        dsp_clock_run(&many.d(), n);
        ASSERT_EQ(one.d().clock_state.step, many.d().clock_state.step) << n;
        ASSERT_EQ(one.d().ring_write, many.d().ring_write) << n;
    }
    EXPECT_EQ(save_dsp(one.d()), save_dsp(many.d()));
}

// The chip keeps each volume product to 16 bits before it sums and limits them: an echo
// input of -32768 at EVOL -128 gives +32768, which wraps to -32768.
TEST(SDspClock, TheEchoVolumeProductWrapsToSixteenBitsBeforeTheLimit) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    rig.ready(); // echo writes off: the buffer keeps its full-scale negative frame
    rig.word(0x6000, 0x8000);
    rig.word(0x6002, 0x8000);
    const std::pair<u8, u8> echo[] = {{0x6D, 0x60}, {0x7D, 0x00}, {0x0F, 0x7F},
                                      {0x7F, 0x7F}, {0x2C, 0x80}, {0x3C, 0x7F}};
    for (const auto& [reg, value] : echo)
        rig.write(reg, value);
    samples_of(rig, 12); // the history fills with the one frame
    const SDsp& d = rig.d();
    ASSERT_EQ(d.clock_state.echo_in[0], -32768);
    const StereoSample s = d.ring[(d.ring_write - 1) % kDspRingSize];
    EXPECT_EQ(s.left, -32768) << "EVOL -128";
    EXPECT_EQ(s.right, (-32768 * 0x7F) >> 7) << "EVOL 127";
}

// --- key and register timing ---

TEST(SDspClock, KeyOnTakesEffectAtStepThirtyOfAFlaggedSampleAndZeroCancelsIt) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    rig.ready();
    brr_samples(rig);
    SDsp& d = rig.d();
    samples_of(rig, 1);
    if (d.clock_state.every_other) samples_of(rig, 1); // the flag is set at this sample's step 29
    ASSERT_EQ(d.clock_state.step, 0);
    dsp_clock_write_reg(&d, 0x4C, 0x01);
    dsp_clock_run(&d, 30); // steps 0-29
    EXPECT_EQ(d.clock_state.voice[0].kon_delay, 0);
    dsp_clock_step(&d); // step 30
    EXPECT_EQ(d.clock_state.voice[0].kon_delay, 5) << "voice 0 takes it at once";

    dsp_clock_run(&d, 1); // the next sample is not flagged, the one after it is
    dsp_clock_write_reg(&d, 0x4C, 0x02);
    dsp_clock_run(&d, 32 + 20);
    dsp_clock_write_reg(&d, 0x4C, 0x00);
    samples_of(rig, 4);
    EXPECT_EQ(d.clock_state.voice[1].kon_delay, 0) << "a 0 before step 30 cancels it";
    EXPECT_EQ(d.clock_state.voice[1].env_mode, DSP_CLK_RELEASE) << "never keyed on";
}

TEST(SDspClock, WritingEndxClearsItInBothRegisterFilesAtOnce) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    pipeline_playing(rig, 0x3FFF);
    SDsp& d = rig.d();
    ASSERT_NE(d.regs[0x7C] & 0x02, 0) << "the looping voice raised ENDX";
    dsp_clock_run(&d, 5);
    d.clock_state.endx_buf = 0xFF;
    dsp_clock_write_reg(&d, 0x7C, 0x55);
    EXPECT_EQ(d.regs[0x7C], 0);
    EXPECT_EQ(d.clock_state.regs[0x7C], 0);
    EXPECT_EQ(d.clock_state.endx_buf, 0);
}

TEST(SDspClock, VoicesPublishEnvxAndOutxInBothRegisterFiles) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    DspRig rig;
    pipeline_playing(rig);
    const SDsp& d = rig.d();
    EXPECT_EQ(d.regs[0x18], 0x7F) << "ENVX of GAIN $7F";
    EXPECT_EQ(d.clock_state.regs[0x18], d.regs[0x18]);
    EXPECT_EQ(d.clock_state.regs[0x19], d.regs[0x19]);
    int changes = 0;
    u8 last = d.regs[0x19];
    for (int i = 0; i < 64; ++i) {
        samples_of(rig, 1);
        changes += d.regs[0x19] != last;
        last = d.regs[0x19];
    }
    EXPECT_GT(changes, 20) << "OUTX follows the wave";
}

TEST(SDspClock, WithThePipelineOffNothingReachesIt) {
    if (dsp_per_clock_enabled()) GTEST_SKIP() << "only with KORVATH_DSP_PER_CLOCK=0";
    TestApu t;
    t.park();
    const DspClockState before = t.dsp().clock_state;
    dsp_write_reg(&t.dsp(), 0x2C, 0x55);
    t.step(200);
    apu_run_clocks(&t.apu(), 1000);
    EXPECT_EQ(std::memcmp(&before, &t.dsp().clock_state, sizeof before), 0);
    EXPECT_EQ(t.dsp().regs[0x2C], 0x55);
    EXPECT_GT(dsp_ring_fill(&t.dsp()), 30u) << "the per-sample model made the sound";
}

TEST(SDspClock, TheApuRunsOneStepPerClock) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline is off";
    TestApu t;
    t.park();
    t.step(100);
    EXPECT_EQ(t.dsp().clock_state.step, 100 % 32);
    apu_run_clocks(&t.apu(), 1000);
    EXPECT_EQ(t.dsp().clock_state.step, 1100 % 32);
    EXPECT_EQ(t.dsp().ring_write, 1100u / 32 + (1100 % 32 > 27 ? 1 : 0));
}

// --- the state block ---

DspClockState& pipeline_block(std::vector<u8>& state) {
    return *reinterpret_cast<DspClockState*>(state.data() + state.size() - sizeof(DspClockState));
}

TEST(SDspClockState, ARunningPipelineResumesFromItsBlock) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    rt_set_state_version(0);
    DspRig a;
    pipeline_playing(a);
    dsp_clock_run(&a.d(), 13); // in the middle of a sample
    const std::vector<u8> state = save_dsp(a.d());
    DspRig b;
    std::memcpy(b.aram(), a.aram(), 65536);
    StateStream load = state_stream_memory(const_cast<u8*>(state.data()), state.size(), false);
    dsp_serialize(&b.d(), &load);
    ASSERT_FALSE(load.error);
    samples_of(a, 100);
    samples_of(b, 100);
    EXPECT_EQ(save_dsp(a.d()), save_dsp(b.d()));
    EXPECT_EQ(std::memcmp(a.aram(), b.aram(), 65536), 0);
}

TEST(SDspClockState, AnOlderBuildsFillerBlockIsDerivedFromThePerSampleState) {
    rt_set_state_version(0);
    DspRig a;
    a.ready();
    brr_samples(a);
    voice(a, 2, 0, 0x0C00, 0x00, 0x00, 0x7F);
    a.write(0x4C, 0x04);
    a.run(60); // an older build ran the per-sample model under the pipeline's name
    std::vector<u8> state = save_dsp(a.d());
    DspClockState& block = pipeline_block(state);
    std::memset(&block, 0, sizeof block);
    std::memcpy(block.regs, a.d().regs, sizeof block.regs);
    block.step = 17;
    ASSERT_TRUE(dsp_clock_state_is_filler(block));

    DspRig b;
    std::memcpy(b.aram(), a.aram(), 65536);
    StateStream load = state_stream_memory(state.data(), state.size(), false);
    dsp_serialize(&b.d(), &load);
    ASSERT_FALSE(load.error);
    dsp_rebuild_clock_state(&a.d());
    EXPECT_EQ(std::memcmp(&a.d().clock_state, &b.d().clock_state, sizeof(DspClockState)), 0);
    EXPECT_EQ(b.d().clock_state.noise, u32(a.d().noise & 0x7FFF));
    EXPECT_EQ(b.d().counter, 30719);
}

TEST(SDspClockState, APipelineOutOfRangeIsRefused) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    rt_set_state_version(0);
    struct Case {
        const char* name;
        void (*damage)(DspClockState&);
    } cases[] = {
        {"step", [](DspClockState& c) { c.step = 32; }},
        {"counter", [](DspClockState& c) { c.counter = 30720; }},
        {"noise", [](DspClockState& c) { c.noise = 0x8000; }},
        {"a stuck noise generator", [](DspClockState& c) { c.noise = 0; }},
        {"echo history position", [](DspClockState& c) { c.echo_hist_pos = 8; }},
        {"ring position", [](DspClockState& c) { c.voice[3].ring_pos = 9; }},
        {"interpolation position", [](DspClockState& c) { c.voice[5].interp_pos = -1; }},
        {"envelope", [](DspClockState& c) { c.voice[0].env = 0x800; }},
        {"envelope mode", [](DspClockState& c) { c.voice[7].env_mode = 4; }},
        {"key-on delay", [](DspClockState& c) { c.voice[1].kon_delay = 6; }},
        {"main output", [](DspClockState& c) { c.main_out[1] = 40000; }},
        {"BRR offset", [](DspClockState& c) { c.voice[2].brr_offset = 4; }},
        {"echo length", [](DspClockState& c) { c.echo_length = 0x8000; }},
        {"echo offset", [](DspClockState& c) { c.echo_offset = 0xFFFE; }},
    };
    DspRig a;
    pipeline_playing(a);
    const std::vector<u8> good = save_dsp(a.d());
    for (const Case& k : cases) {
        std::vector<u8> state = good;
        k.damage(pipeline_block(state));
        DspRig b;
        const std::vector<u8> untouched = save_dsp(b.d());
        StateStream load = state_stream_memory(state.data(), state.size(), false);
        dsp_serialize(&b.d(), &load);
        EXPECT_TRUE(load.error) << k.name;
        EXPECT_EQ(save_dsp(b.d()), untouched) << k.name;
    }
    // The per-sample counter just ahead of the pipeline's block and the ENDX-pending flags.
    for (const i32 counter : {-1, 30720, i32(0x80000000)}) {
        std::vector<u8> state = good;
        std::memcpy(state.data() + state.size() - sizeof(DspClockState) - 12, &counter, 4);
        DspRig b;
        StateStream load = state_stream_memory(state.data(), state.size(), false);
        dsp_serialize(&b.d(), &load);
        EXPECT_TRUE(load.error) << "per-sample counter " << counter;
        EXPECT_EQ(b.d().counter, 0) << counter;
    }
}

// --- the mirror ---

TEST(SDspClock, TheMirrorHearsOnlyItsVoices) {
    if (!dsp_per_clock_enabled()) GTEST_SKIP() << "the pipeline hears no writes";
    auto build = [](DspRig& rig, u8 volume2) {
        rig.ready();
        brr_samples(rig);
        voice(rig, 1, 0, 0x0C00, 0x00, 0x00, 0x7F);
        voice(rig, 2, 1, 0x0933, 0x00, 0x00, 0x7F);
        rig.write(0x20, volume2);
        rig.write(0x21, volume2);
        rig.write(0x4C, 0x06);
    };
    DspRig solo, mirrored;
    build(solo, 0x00);
    build(mirrored, 0x60);
    ASSERT_NE(dsp_mirror_create(&mirrored.d()), nullptr);
    dsp_mirror_set_mask(&mirrored.d(), 0x02);
    samples_of(solo, 80);
    samples_of(mirrored, 80);
    int heard = 0;
    for (u32 i = 0; i < 80; ++i) {
        ASSERT_EQ(solo.d().ring[i].left, mirrored.d().ring[i].left) << i;
        ASSERT_EQ(solo.d().ring[i].right, mirrored.d().ring[i].right) << i;
        heard += solo.d().ring[i].left != 0;
    }
    EXPECT_GT(heard, 40);
    dsp_mirror_destroy(&mirrored.d());
}

// --- a long busy run, pinned ---

// The sums of the busy sound under each setting the test variants use; settings not listed
// play as the default does.  They pin every sample, the register file (ENVX, OUTX, ENDX)
// after every frame and the whole saved state at the end, so a faster S-DSP or SMP loop must
// leave all of it as it was.
struct BusyPin {
    const char* setting; // null: the default
    u32 plain, mirrored;
};
constexpr BusyPin kBusyPins[] = {
    {"KORVATH_DSP_PER_CLOCK", 0xA1B2AAE5, 0x18FF26D8},
    {"KORVATH_SPC_ACCESS_CYCLES", 0x61A2023A, 0x916A957F},
    {"KORVATH_SPC_TIMER_PHASE", 0x47B2A751, 0xA630FAF3},
    {nullptr, 0x56A8D880, 0x47A0C9A9},
};

u32 busy_run_sum(int frames, int mirror_mask) {
    TestApu t;
    busy_sound_set_up(&t.apu(), &t.spc(), &t.dsp());
    if (mirror_mask >= 0) {
        EXPECT_NE(dsp_mirror_create(&t.dsp()), nullptr);
        dsp_mirror_set_mask(&t.dsp(), u8(mirror_mask));
    }
    u32 sum = 0;
    for (int f = 0; f < frames; ++f) {
        apu_run_clocks(&t.apu(), kBusySoundFrameClocks);
        SDsp& d = t.dsp();
        for (; d.ring_read != d.ring_write; ++d.ring_read)
            sum = crc32_update(sum, &d.ring[d.ring_read % kDspRingSize], sizeof(StereoSample));
        sum = crc32_update(sum, d.regs, sizeof d.regs);
    }
    const std::vector<u8> state = saved_state([&](StateStream* s) { apu_serialize(&t.apu(), s); });
    sum = crc32_update(sum, state.data(), state.size());
    if (t.dsp().mirror) {
        const SDsp& m = t.dsp().mirror->dsp;
        sum = crc32_update(sum, &m.clock_state, sizeof m.clock_state);
        sum = crc32_update(sum, t.dsp().mirror->echo, sizeof t.dsp().mirror->echo);
    }
    dsp_mirror_destroy(&t.dsp());
    return sum;
}

TEST(SDspClock, ALongBusyRunPlaysThePinnedSound) {
    const BusyPin* pin = kBusyPins;
    while (pin->setting && !std::getenv(pin->setting))
        ++pin;
    constexpr int kFrames = 300; // five seconds, some forty key-ons of all eight voices
    EXPECT_EQ(busy_run_sum(kFrames, -1), pin->plain) << std::hex << "no mirror";
    EXPECT_EQ(busy_run_sum(kFrames, 0x5A), pin->mirrored) << std::hex << "a mirror of four voices";
}

} // namespace
