// The S-DSP one sample at a time: BRR decoding, envelopes and their rates, voices and their
// key events, noise, the echo and its FIR, the register file, the ring and the state block.
// Some rules depend on switches read once per process; the tests read the same switches
// and ctest runs them again under the other settings.
#include "chips/sdsp.h"

#include "chips/dsp_rig.h"

#include "runtime/bus.h"
#include "runtime/save_state.h"
#include "services/apu_stats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// An empty variable counts as unset. Base 0 accepts decimal, 0x hexadecimal and leading-zero
// octal; text that is no number gives 0, not the fallback.
long long env_setting(const char* name, long long fallback) {
    const char* v = std::getenv(name);
    return v && *v ? std::strtoll(v, nullptr, 0) : fallback;
}
// Samples between taking a key-on and decoding the first block. At 0 or below the key-on is
// immediate, and the voice tests then take their other branch.
int kon_delay() { return int(env_setting("KORVATH_DSP_KON_DELAY", 5)); }
// The sample of an end block at which ENDX rises. A negative value ties ENDX to the moment the
// following block is due instead.
long long endx_at() { return env_setting("KORVATH_DSP_ENDX_AT", 4); }

// Restores the process-wide interpolation setting.
struct InterpolationGuard {
    // Being a destructor, this also runs when an ASSERT leaves the test early, so a chosen mode
    // cannot leak into later tests in the same process.
    ~InterpolationGuard() { dsp_set_interpolation(DSP_INTERP_GAUSSIAN); }
};

// --- BRR ---

TEST(SDspBrr, EveryFilterAndShiftDecodesAsTheChipDoes) {
    // last and prev are the two samples before the block, newest first, which filters 1 to 3 build
    // on; first and final are the block's first six and last two samples. At shift 12 the nibble 7
    // becomes 28672, halved to 14336. Filter 1 takes 15/16 of the last sample: 1000 gives 937,
    // then 878. In the overflow case 14336 + 30000 clamps to 32767, and dropping its top bit
    // leaves -1. The negative clamp, -32768, loses its top bit the same way and becomes 0.
    struct Case {
        const char* name;
        u8 header;
        std::array<u8, 8> data;
        i16 last, prev;
        std::array<i16, 6> first;
        std::array<i16, 2> final;
    } cases[] = {
        {"filter 0, shift 0 halves the nibble",
         0x00,
         {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
         0,
         0,
         {0, 0, 1, 1, 2, 2},
         {-1, -1}},
        {"filter 0, shift 12",
         0xC0,
         {0x7F, 0x18},
         0,
         0,
         {14336, -2048, 2048, -16384, 0, 0},
         {0, 0}},
        {"shift 13 keeps only the sign",
         0xD0,
         {0x7F, 0x81},
         0,
         0,
         {0, -2048, -2048, 0, 0, 0},
         {0, 0}},
        {"shift 15 keeps only the sign", 0xF0, {0x8F}, 0, 0, {-2048, -2048, 0, 0, 0, 0}, {0, 0}},
        {"filter 1 decays the history",
         0x04,
         {},
         1000,
         500,
         {937, 878, 823, 771, 722, 676},
         {375, 351}},
        {"filter 2", 0x08, {}, 1000, 500, {1437, 1801, 2085, 2285, 2400, 2432}, {240, -87}},
        {"filter 3", 0x0C, {}, 1000, 500, {1389, 1682, 1893, 2034, 2115, 2147}, {1357, 1233}},
        {"filter 1 with shift 4",
         0x44,
         {0x7F},
         -200,
         0,
         {-132, -132, -124, -117, -110, -104},
         {-61, -58}},
        {"an overflow clamps, then keeps 15 bits",
         0xC4,
         {0x70},
         32000,
         0,
         {-1, -1, -1, -1, -1, -1},
         {-1, -1}},
        {"the negative clamp becomes 0",
         0xC8,
         {0x80},
         -16384,
         0,
         {0, 15360, -3488, 11719, -7159, 8134},
         {-15798, 1665}},
    };
    for (const Case& c : cases) {
        DspRig rig;
        rig.block(0x1000, c.header, c.data);
        DspVoice& v = rig.v(0);
        v.brr_addr = 0x1000;
        v.brr_last = c.last;
        v.brr_prev = c.prev;
        // Marks the tail of the old buffer. The decode has to move these three to the front, since
        // interpolation at the start of a block still needs the samples before it.
        v.buf[16] = 7, v.buf[17] = 8, v.buf[18] = 9;
        dsp_brr_decode_block(&rig.d(), 0);
        EXPECT_EQ((std::array<i16, 3>{v.buf[0], v.buf[1], v.buf[2]}), (std::array<i16, 3>{7, 8, 9}))
            << c.name << ": the previous block's last three samples stay in front";
        for (int k = 0; k < 6; ++k)
            EXPECT_EQ(v.buf[3 + k], c.first[k]) << c.name << ", sample " << k;
        EXPECT_EQ(v.buf[17], c.final[0]) << c.name;
        EXPECT_EQ(v.buf[18], c.final[1]) << c.name;
        // The filter history must end up as the last two decoded samples, because the next block's
        // filter continues from them.
        EXPECT_EQ(v.brr_last, v.buf[18]) << c.name;
        EXPECT_EQ(v.brr_prev, v.buf[17]) << c.name;
        // A block is nine bytes: one header and eight bytes holding sixteen nibbles.
        EXPECT_EQ(v.brr_addr, 0x1009) << c.name;
    }
}

// A block's flags act only when the block after it is decoded, so each case decodes twice. The
// first call stores the flags and moves to $1009; the second picks the address by them and then
// advances nine more bytes, hence next + 9.
TEST(SDspBrr, EndAndLoopFlagsChooseTheNextBlock) {
    struct Case {
        const char* name;
        u8 flags;
        u16 next;
        bool released;
    } cases[] = {
        {"no flags: the next block follows", 0, 0x1009, false},
        {"loop alone: still the next block", 2, 0x1009, false},
        {"end and loop: back to the loop start", 3, 0x3000, false},
        {"end without loop: to the loop start, released and silent", 1, 0x3000, true},
    };
    for (const Case& c : cases) {
        DspRig rig;
        rig.ready();
        rig.source(0, 0x1000, 0x3000);
        rig.block(0x1000, u8(0xB0 | c.flags), {0x11});
        rig.block(0x1009, 0xB0, {0x22});
        rig.block(0x3000, 0xB0, {0x33});
        // Reset may leave ENDX at $FF, which would hide whether the decode raises the bit.
        rig.d().regs[0x7C] = 0;
        DspVoice& v = rig.v(0);
        v.brr_addr = 0x1000;
        dsp_brr_decode_block(&rig.d(), 0);
        EXPECT_EQ(v.brr_flags, c.flags) << c.name;
        // With a setting of 0 or more, the end block only marks the voice as pending. No sample
        // runs in this test, so the register bit itself stays clear.
        EXPECT_EQ(rig.d().endx_pending[0], endx_at() >= 0 && (c.flags & 1)) << c.name;
        // A sounding voice is set up by hand so that the silent release of the end-without-loop
        // case can be told from a voice that was never playing.
        v.env_level = 1000;
        v.env_mode = DSP_ENV_SUSTAIN;
        dsp_brr_decode_block(&rig.d(), 0);
        EXPECT_EQ(v.brr_addr, c.next + 9) << c.name;
        EXPECT_EQ(v.env_mode, c.released ? DSP_ENV_RELEASE : DSP_ENV_SUSTAIN) << c.name;
        EXPECT_EQ(v.env_level, c.released ? 0 : 1000) << c.name;
        EXPECT_EQ((rig.d().regs[0x7C] & 1) != 0, endx_at() < 0 && (c.flags & 1))
            << c.name << ": a negative ENDX_AT raises ENDX as the block after the end is due";
    }
}

TEST(SDspBrr, EndxRisesAtTheConfiguredSampleOfTheEndBlock) {
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x12, 0x34, 0x56, 0x78}); // end and loop: plays forever
    rig.write(0x02, 0x00);
    rig.write(0x03, 0x10); // one BRR sample per output sample
    rig.write(0x7C, 0);
    rig.key_on(0);
    int raised_at = -1;
    // Twenty samples reach past the sixteen of a block, so the later of the two possible moments
    // is covered as well. The loop stops at the first rise, because ENDX stays set until it is
    // written.
    for (int k = 1; k <= 20 && raised_at < 0; ++k) {
        rig.run();
        if (rig.d().regs[0x7C] & 1) raised_at = k;
    }
    // Sample k after the decode plays position k of the block; the next block is due at 16.
    EXPECT_EQ(raised_at, endx_at() >= 0 ? int(endx_at()) : 16);
    rig.write(0x7C, 0x55);
    EXPECT_EQ(rig.d().regs[0x7C], 0) << "any write clears all of ENDX";
}

// --- envelopes ---

TEST(SDspEnvelope, EachStepFollowsItsModeAndSwitchesAtTheBounds) {
    // Each case takes one step from level. The exponential modes subtract ((level - 1) >> 8) + 1:
    // 2047 loses 8, 512 loses 2 and 1 loses 1, while at 0 the shift gives -1 and the step is 0.
    // The mode changes after the level moves: 1984 + 32 = 2016 ends the attack, and 1795 - 8 =
    // 1787 falls below the bound 1792 and ends the decay.
    enum Kind { Adsr, Gain };
    struct Case {
        const char* name;
        Kind kind;
        u8 mode;
        u8 gain_mode;
        u16 attack_period;
        u16 sustain_bound;
        i16 level;
        i16 expected;
        u8 expected_mode;
    } cases[] = {
        {"release takes 8", Adsr, DSP_ENV_RELEASE, 0, 0, 0, 100, 92, DSP_ENV_RELEASE},
        {"release stops at 0", Adsr, DSP_ENV_RELEASE, 0, 0, 0, 5, 0, DSP_ENV_RELEASE},
        {"attack adds 32", Adsr, DSP_ENV_ATTACK, 0, 10, 0, 0, 32, DSP_ENV_ATTACK},
        {"attack at 2016 turns to decay", Adsr, DSP_ENV_ATTACK, 0, 10, 0, 1984, 2016,
         DSP_ENV_DECAY},
        {"attack rate 15 adds 1024", Adsr, DSP_ENV_ATTACK, 0, 1, 0, 0, 1024, DSP_ENV_ATTACK},
        {"attack rate 15 tops out at 2047", Adsr, DSP_ENV_ATTACK, 0, 1, 0, 1024, 2047,
         DSP_ENV_DECAY},
        {"decay is exponential", Adsr, DSP_ENV_DECAY, 0, 0, 1792, 2047, 2039, DSP_ENV_DECAY},
        {"decay below the sustain bound turns to sustain", Adsr, DSP_ENV_DECAY, 0, 0, 1792, 1795,
         1787, DSP_ENV_SUSTAIN},
        {"sustain is exponential", Adsr, DSP_ENV_SUSTAIN, 0, 0, 0, 512, 510, DSP_ENV_SUSTAIN},
        {"sustain reaches 0", Adsr, DSP_ENV_SUSTAIN, 0, 0, 0, 1, 0, DSP_ENV_SUSTAIN},
        {"sustain stays at 0", Adsr, DSP_ENV_SUSTAIN, 0, 0, 0, 0, 0, DSP_ENV_SUSTAIN},
        {"GAIN linear down", Gain, DSP_ENV_SUSTAIN, 0, 0, 0, 100, 68, DSP_ENV_SUSTAIN},
        {"GAIN linear down stops at 0", Gain, DSP_ENV_SUSTAIN, 0, 0, 0, 20, 0, DSP_ENV_SUSTAIN},
        {"GAIN exponential down", Gain, DSP_ENV_SUSTAIN, 1, 0, 0, 2047, 2039, DSP_ENV_SUSTAIN},
        {"GAIN linear up", Gain, DSP_ENV_SUSTAIN, 2, 0, 0, 1000, 1032, DSP_ENV_SUSTAIN},
        {"GAIN linear up tops out", Gain, DSP_ENV_SUSTAIN, 2, 0, 0, 2040, 2047, DSP_ENV_SUSTAIN},
        {"GAIN bent up below 1536", Gain, DSP_ENV_SUSTAIN, 3, 0, 0, 1535, 1567, DSP_ENV_SUSTAIN},
        {"GAIN bent up from 1536", Gain, DSP_ENV_SUSTAIN, 3, 0, 0, 1536, 1544, DSP_ENV_SUSTAIN},
        {"GAIN bent up tops out", Gain, DSP_ENV_SUSTAIN, 3, 0, 0, 2045, 2047, DSP_ENV_SUSTAIN},
        {"GAIN in attack mode still turns to decay", Gain, DSP_ENV_ATTACK, 2, 0, 0, 2000, 2032,
         DSP_ENV_DECAY},
        {"GAIN in decay mode still turns to sustain", Gain, DSP_ENV_DECAY, 0, 0, 1024, 1040, 1008,
         DSP_ENV_SUSTAIN},
    };
    for (const Case& c : cases) {
        DspRig rig;
        DspVoice& v = rig.v(3);
        v.gain_on = c.kind == Gain;
        v.gain_mode = c.gain_mode;
        v.env_mode = c.mode;
        // In the attack cases the period also picks the step size: 1 means 1024 a step, 10 means
        // 32.
        v.attack_period = c.attack_period;
        v.sustain_bound = c.sustain_bound;
        v.env_level = c.level;
        dsp_envelope_step(&rig.d(), 3);
        EXPECT_EQ(v.env_level, c.expected) << c.name;
        EXPECT_EQ(v.env_mode, c.expected_mode) << c.name;
    }
}

TEST(SDspEnvelope, RegistersChooseRatesFromTheTable) {
    // The periods follow from the rate numbers: AR 10 gives rate 10 * 2 + 1 = 21, DR 7 gives 7 * 2
    // + 16 = 30, and the low five bits of GAIN are the rate itself, so $8D is rate 13. The sustain
    // bound is (SL + 1) * 256. SL 7 gives 2048, above the highest level 2047, so decay ends on its
    // first step.
    struct Case {
        u8 reg, value;
        // A pointer to the member lets one table check different fields of the voice.
        u16 DspVoice::*field;
        u16 expected;
    } cases[] = {
        {0x05, 0x00, &DspVoice::attack_period, 2048}, // AR 0: rate 1
        {0x05, 0x0F, &DspVoice::attack_period, 1},    // AR 15: rate 31
        {0x05, 0x0A, &DspVoice::attack_period, 20},   // AR 10: rate 21
        {0x05, 0x00, &DspVoice::decay_period, 64},    // DR 0: rate 16
        {0x05, 0x70, &DspVoice::decay_period, 2},     // DR 7: rate 30
        {0x06, 0x00, &DspVoice::sustain_period, 0},   // SR 0 never steps
        {0x06, 0x01, &DspVoice::sustain_period, 2048},
        {0x06, 0xE0, &DspVoice::sustain_bound, 2048}, // SL 7
        {0x06, 0x1F, &DspVoice::sustain_bound, 256},  // SL 0
        {0x07, 0x9F, &DspVoice::gain_period, 1},
        {0x07, 0x8D, &DspVoice::gain_period, 128},
    };
    for (const Case& c : cases) {
        DspRig rig;
        rig.write(c.reg, c.value);
        EXPECT_EQ(rig.v(0).*c.field, c.expected) << std::hex << int(c.reg) << "=" << int(c.value);
    }
}

TEST(SDspEnvelope, RatesFallDueAtTheirOffsetsInTheCounterCycle) {
    // A rate is due when the counter plus its offset is a multiple of the period: 496 + 1040 =
    // 1536 for rate 2, and 744 + 536 = 1280 for rate 3. The offsets keep different rates from all
    // stepping in the same sample.
    struct Case {
        u16 period;
        i32 due_at; // the counter value nearest 0 at which it is due
    } cases[] = {
        {2048, 0},   // rate 1, offset 0
        {1536, 496}, // rate 2, offset 1040
        {1280, 744}, // rate 3, offset 536
        {1024, 0},   // rate 4, offset 0
        {2, 0},      // rate 30, offset 0
        {1, 0},
    };
    for (const Case& c : cases) {
        DspRig rig;
        int due = 0, first = -1;
        // The walk covers the counter's full cycle of 30720 values. Each period listed divides
        // that number, so the count of due samples is exact: 20 for period 1536, 24 for 1280.
        for (i32 counter = 0; counter <= 30719; ++counter) {
            rig.d().counter = counter;
            if (!dsp_rate_due(&rig.d(), c.period)) continue;
            if (first < 0) first = counter;
            ++due;
        }
        EXPECT_EQ(first, c.due_at) << "period " << c.period;
        EXPECT_EQ(due, 30720 / c.period) << "period " << c.period;
    }
    DspRig rig;
    EXPECT_FALSE(dsp_rate_due(&rig.d(), 0)) << "rate 0 never falls due";
}

TEST(SDspEnvelope, AdsrRunsThroughAttackDecaySustainAndRelease) {
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    rig.write(0x05, 0xFF); // ADSR, attack 15, decay 7 (every 2 samples)
    rig.write(0x06, 0xC0); // sustain level 6 (bound 1792), sustain rate 0
    rig.key_on(0);
    DspVoice& v = rig.v(0);
    std::vector<int> levels{v.env_level}; // an immediate key-on has already taken one step
    // Decay needs 32 steps of 8 to go from 2047 to 1791, one every 2 samples, or 64 samples. A
    // hundred therefore reach sustain under either key-on setting.
    for (int i = 0; i < 100; ++i) {
        rig.run();
        levels.push_back(v.env_level);
    }
    // After a delayed key-on the list begins with a 0 from before the attack, which is skipped; an
    // immediate one begins with 1024 already.
    const size_t first = levels[0] == 0 ? 1 : 0;
    EXPECT_EQ(levels[first], 1024) << "attack 15 adds 1024 a sample";
    EXPECT_EQ(levels[first + 1], 2047);
    EXPECT_EQ(rig.d().regs[0x08], v.env_level >> 4) << "ENVX shows the level's top 7 bits";
    // Decay takes ((level - 1) >> 8) + 1 each time it falls due, until below 1792.
    std::vector<int> decay;
    // Decay is due only every second sample, so each level appears twice in the list; keeping the
    // changes alone leaves the steps.
    for (size_t i = first + 2; i < levels.size(); ++i)
        if (levels[i] != levels[i - 1]) decay.push_back(levels[i]);
    ASSERT_GE(decay.size(), 4u);
    EXPECT_EQ(std::vector<int>(decay.begin(), decay.begin() + 4),
              (std::vector<int>{2039, 2031, 2023, 2015}));
    EXPECT_EQ(v.env_mode, DSP_ENV_SUSTAIN);
    EXPECT_EQ(v.env_level, 1791) << "the first level below the bound";
    const int sustained = v.env_level;
    rig.run(100);
    EXPECT_EQ(v.env_level, sustained) << "sustain rate 0 holds the level";

    rig.write(0x5C, 0x01); // key off: release, 8 a sample
    // Key events are taken every other sample, so two samples are enough for the release to begin
    // whichever comes first. How many steps it has taken by then may vary, so the level is read
    // here and not assumed.
    rig.run(2);
    const int released = v.env_level;
    EXPECT_EQ(v.env_mode, DSP_ENV_RELEASE);
    rig.run(10);
    EXPECT_EQ(v.env_level, released - 80);
    // 300 samples of 8 come to 2400, more than the highest level, so the envelope must have
    // reached 0 and stayed there.
    rig.run(300);
    EXPECT_EQ(v.env_level, 0);
}

TEST(SDspEnvelope, GainSetsOrSlidesTheLevel) {
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {});
    rig.gain(0, 0x5F); // direct: $5F << 4
    rig.key_on(0);
    DspVoice& v = rig.v(0);
    rig.run();
    EXPECT_EQ(v.env_level, 0x5F << 4) << "a direct GAIN sets the level every sample";
    // Bit 7 switches from a direct level to a slide that continues from the current one: 1520 is
    // below 1536 and gains 32, and 1552 onward gains 8 a step.
    rig.write(0x07, 0xFF); // bent up at rate 31: every sample
    std::vector<int> levels;
    for (int i = 0; i < 4; ++i) {
        rig.run();
        levels.push_back(v.env_level);
    }
    EXPECT_EQ(levels, (std::vector<int>{1552, 1560, 1568, 1576})) << "+32 below 1536, then +8";
    rig.write(0x07, 0x9F); // linear down, every sample
    rig.run();
    EXPECT_EQ(v.env_level, 1576 - 32);
    // Bit 7 has to stay set here: a plain 0 would be a direct GAIN of 0 and silence the voice
    // instead of holding it.
    rig.write(0x07, 0x80); // rate 0: never steps
    rig.run(50);
    EXPECT_EQ(v.env_level, 1576 - 32);
}

// --- voices ---

TEST(SDspVoice, KeyOnWaitsItsDelayThenStartsTheFirstBlock) {
    DspRig rig;
    rig.ready();
    rig.tone();
    rig.gain(0, 0x7F);
    DspVoice& v = rig.v(0);
    // Values that no key-on would produce, so the later checks prove that the address is read from
    // the directory and the position is cleared.
    v.brr_addr = 0x5555;
    v.pos = 0x3456;
    rig.d().regs[0x7C] = 0x01;
    // Written directly, not through the rig's key_on, because each sample from the write onward is
    // checked.
    rig.write(0x4C, 0x01);
    rig.run(); // every-other flag clear: nothing yet
    EXPECT_EQ(v.kon, 1);
    rig.run(); // taken
    EXPECT_EQ(v.kon, 0);
    const int delay = kon_delay();
    if (delay > 0) {
        EXPECT_EQ(rig.d().kon_delay[0], delay);
        EXPECT_EQ(rig.d().regs[0x7C] & 1, 0) << "a delayed key-on clears ENDX";
        // The address comes from the directory as soon as the wait begins and stays at $1000; the
        // decode on the last waiting sample moves it nine bytes on. Decoding earlier would break
        // the timing that ENDX and the first sound are measured from.
        for (int i = 1; i <= delay; ++i) {
            rig.run();
            EXPECT_EQ(v.out, 0) << "silent while it waits, sample " << i;
            EXPECT_EQ(v.brr_addr, i < delay ? 0x1000 : 0x1009) << "decoded on the last one";
        }
    } else {
        EXPECT_EQ(rig.d().regs[0x7C] & 1, 1) << "an immediate key-on leaves ENDX";
        EXPECT_EQ(v.brr_addr, 0x1009) << "it decodes its first block at once";
    }
    EXPECT_EQ(v.pos, 0) << "from the start of the block";
    EXPECT_EQ(v.buf[3], 7168) << "its first sample";
    rig.run(4);
    EXPECT_GT(v.out, 0) << "then it plays";
}

TEST(SDspVoice, PitchAdvancesThePositionAndModulationScalesIt) {
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    for (int n : {0, 1})
        rig.gain(n, 0x7F);
    rig.write(0x02, 0xFF);
    rig.write(0x03, 0xFF); // only 14 bits count
    EXPECT_EQ(rig.v(0).pitch, 0x3FFF);
    rig.write(0x02, 0x00);
    rig.write(0x03, 0x08); // half speed
    rig.write(0x12, 0x00);
    rig.write(0x13, 0x10);
    rig.write(0x2D, 0x02); // voice 1 follows voice 0's output
    // One write keys both voices, so they start in the same sample and voice 1 has a playing
    // neighbour from then on.
    rig.write(0x4C, 0x03);
    rig.run(12);
    // The position is 16 bits wide, four for the sample and twelve for the fraction, and wraps
    // once per block. Casting the difference back to u16 keeps it right when the wrap falls
    // between the two readings.
    const u16 before0 = rig.v(0).pos, before1 = rig.v(1).pos;
    rig.run();
    EXPECT_EQ(u16(rig.v(0).pos - before0), 0x0800);
    const int out0 = rig.v(0).out;
    // The output has to be well away from 0, where the scale is exactly 1024/1024 and modulation
    // could not be told from none. An output of 2048, for example, gives (128 + 1024) * 4096 >> 10
    // = 4608 in place of 4096.
    ASSERT_GT(out0, 2000) << "voice 0 is playing";
    EXPECT_EQ(u16(rig.v(1).pos - before1), (((out0 >> 4) + 1024) * 0x1000) >> 10)
        << "this sample's output of the voice before scales the pitch";
}

// The expected values are those before the envelope. In the wrapping case the first three products
// add up to 16390, just past the 15-bit limit of 16383, and 16390 - 32768 = -16378. Clamping there
// would give 16383 instead.
TEST(SDspVoice, GaussianInterpolationWeighsFourNeighbours) {
    struct Case {
        const char* name;
        std::array<i16, 4> samples;
        int phase;
        int expected;
    } cases[] = {
        {"a constant at phase 0", {8000, 8000, 8000, 8000}, 0, 8003},
        {"a constant midway", {8000, 8000, 8000, 8000}, 128, 7999},
        {"a constant at phase 255", {8000, 8000, 8000, 8000}, 255, 8003},
        {"an impulse at the centre, phase 0", {0, 10000, 0, 0}, 0, 6372},
        {"an impulse at the centre, midway", {0, 10000, 0, 0}, 128, 4711},
        {"an impulse at the centre, phase 255", {0, 10000, 0, 0}, 255, 1826},
        {"the first three wrap before the fourth is added", {16383, 16383, 16383, 0}, 0, -16378},
    };
    for (const Case& c : cases) {
        DspRig rig;
        rig.ready();
        rig.gain(0, 0x7F); // direct, 2032
        DspVoice& v = rig.v(0);
        for (int k = 0; k < 4; ++k)
            v.buf[5 + k] = c.samples[k];
        // The top four bits of the position choose the first of four buffer entries and the next
        // eight the phase: entry 5 at phase 128 is $5800.
        v.pos = u16(5 << 12 | c.phase << 4);
        rig.run(); // pitch 0: the position stays
        // A level of 2032 scales by 2032/2048, so 8003 becomes 7940. OUTX is the output shifted
        // down by 7 more, here 62.
        EXPECT_EQ(v.out, (c.expected * 2032) >> 11) << c.name;
        EXPECT_EQ(rig.d().regs[0x09], u8((c.expected * 2032) >> 18)) << c.name << ": OUTX";
    }
}

TEST(SDspVoice, NoiseReplacesTheSampleAndRunsItsFifteenBitSequence) {
    DspRig rig;
    rig.ready();
    EXPECT_EQ(rig.d().noise, -16384) << "reset leaves $4000 in the generator";
    rig.write(0x6C, 0x3F); // noise at rate 31: every sample
    std::vector<int> seq;
    for (int i = 0; i < 16; ++i) {
        rig.run();
        seq.push_back(rig.d().noise);
    }
    // Each step shifts the 15 bits right and feeds bit 0 xor bit 1 into bit 14, which is also the
    // sign. So 2 gives $4001, read as -16383, then $6000 or -8192, then $3000 or 12288.
    EXPECT_EQ(seq, (std::vector<int>{8192, 4096, 2048, 1024, 512, 256, 128, 64, 32, 16, 8, 4, 2,
                                     -16383, -8192, 12288}));
    int period = 0;
    const i16 start = rig.d().noise;
    // The generator visits each nonzero 15-bit value once before repeating, 32767 in all. The
    // limit of 40000 ends the loop if a changed feedback never returns to the start.
    do {
        rig.run();
        ++period;
    } while (rig.d().noise != start && period < 40000);
    EXPECT_EQ(period, 32767);

    rig.gain(0, 0x7F);
    rig.write(0x3D, 0x01); // voice 0 plays noise
    rig.run();
    // Taken before the sample runs, because the voices are computed first and the generator steps
    // after them.
    const int noise_before = rig.d().noise;
    rig.run();
    EXPECT_EQ(rig.v(0).out, (noise_before * 2032) >> 11)
        << "a voice hears the generator before this sample steps it";

    rig.write(0x6C, 0x20); // rate 0: the generator stops
    const i16 held = rig.d().noise;
    rig.run(50);
    EXPECT_EQ(rig.d().noise, held);
}

// --- mixing, FLG ---

TEST(SDspMix, FlgMutesAndResets) {
    DspRig rig;
    EXPECT_EQ(rig.d().mute, 1) << "reset mutes";
    EXPECT_EQ(rig.d().soft_reset, 1) << "and holds the voices in reset";
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77, 0x77});
    rig.gain(0, 0x7F);
    rig.write(0x00, 0x7F);
    rig.write(0x01, 0x40);
    rig.write(0x03, 0x04);
    rig.key_on(0);
    rig.run(4);
    EXPECT_GT(rig.last().left, 1000);
    EXPECT_GT(rig.last().left, rig.last().right) << "each side has its own volume";

    // Bit 6 mutes; bit 5 is set too and keeps echo writes off. Bit 7 stays clear, so the voices
    // are not reset.
    rig.write(0x6C, 0x60); // mute
    const u32 written = rig.d().ring_write;
    rig.run(3);
    EXPECT_EQ(rig.d().ring_write, written + 3) << "a muted chip still fills the ring";
    EXPECT_EQ(rig.last().left, 0);
    EXPECT_EQ(rig.last().right, 0);
    EXPECT_NE(rig.v(0).out, 0) << "the voices play on behind the mute";

    // This value clears the mute bit again, so the silence checked below comes from the voices
    // held in reset and not from the mute.
    rig.write(0x6C, 0xA0); // soft reset
    rig.run();
    EXPECT_EQ(rig.v(0).env_mode, DSP_ENV_RELEASE);
    EXPECT_EQ(rig.v(0).env_level, 0);
    EXPECT_EQ(rig.last().left, 0);
}

TEST(SDspMix, VoicesAndMainVolumeClampAtSixteenBits) {
    DspRig rig;
    rig.ready();
    for (int n = 0; n < 8; ++n) {
        // The noise generator feeds all eight voices the same steady sample, so no BRR data or
        // key-on is needed.
        rig.v(n).noise_on = 1;
        rig.gain(n, 0x7F);
        rig.write(u8(n * 16 + 0), 0x7F);
        rig.write(u8(n * 16 + 1), 0x80); // -128
    }
    rig.d().noise = 16000; // held: the noise rate is 0
    rig.run();
    // Each voice gives about 15750 on the left, so the sum reaches 32767 with the third. The main
    // volume then scales that to 32511; clamping only after the volume would leave 32767.
    EXPECT_EQ(rig.last().left, 32767 * 127 >> 7)
        << "eight loud voices clamp before the main volume";
    EXPECT_EQ(rig.last().right, -32768 * 127 >> 7);
}

// --- echo ---

// Runs the echo step alone with an inverting echo volume, so the left output is -FIR.
int fir_output(DspRig& rig, std::array<i8, 8> c, std::array<i16, 8> history, int position,
               i16 newest) {
    SDsp& d = rig.d();
    std::memcpy(d.fir, c.data(), 8);
    std::memcpy(d.fir_hist_l, history.data(), sizeof d.fir_hist_l);
    // Puts the next write position where the caller wants it: the step stores the newest frame
    // there before it weighs the taps.
    d.fir_pos = u8(position);
    // -128 >> 7 is exactly -1, so the left output is the FIR result negated with no loss. A volume
    // of 127 would turn 900 into 892.
    d.evol_l = -128;
    d.esa_base = 0x4000;
    d.echo_offset = 0;
    // The echo step halves samples read from RAM to 15 bits, so the value is stored doubled.
    rig.word(0x4000, u16(newest * 2));
    int left = 0, right = 0;
    dsp_echo_sample(&d, &left, &right);
    return left;
}

TEST(SDspEcho, FirTapsRunFromTheOldestFrameToTheNewest) {
    const std::array<i16, 8> history = {100, 200, 300, 400, 500, 600, 700, 800};
    // Position 5 takes the newest frame; position 6 then holds the oldest.
    const int expected[8] = {700, 800, 100, 200, 300, 400, 500, 900};
    // One tap at a time is given weight, so each output names the frame that tap reads. The newest
    // frame overwrites the 600 at position 5, tap 0 starts at position 6 with 700, and the taps
    // wrap round to position 0 for 100. The 600 is never heard.
    for (int tap = 0; tap < 8; ++tap) {
        DspRig rig;
        std::array<i8, 8> c{};
        c[tap] = 64; // a weight of one half at the >> 6 scale: the sample itself
        EXPECT_EQ(fir_output(rig, c, history, 5, 900), -expected[tap]) << "C" << tap;
    }
}

TEST(SDspEcho, FirWrapsBeforeTheLastTapAndClampsAfterIt) {
    // fir is the result before the echo volume. A tap of 127 on 16383 gives 32510; seven of them
    // make 227570, which wraps to 30962. The last tap is added differently: 32510 + 32510 = 65020
    // clamps to 32767, and clearing bit 0 leaves 32766.
    struct Case {
        const char* name;
        std::array<i8, 8> c;
        i16 level; // every history frame and the newest one
        int fir;
    } cases[] = {
        {"seven loud taps wrap", {127, 127, 127, 127, 127, 127, 127, 0}, 16383, 30962},
        {"the last tap's overflow clamps", {127, 0, 0, 0, 0, 0, 0, 127}, 16383, 32766},
        {"the negative clamp", {-128, 0, 0, 0, 0, 0, 0, -128}, 16383, -32768},
        {"bit 0 is cleared", {0, 0, 0, 0, 0, 0, 0, 64}, 901, 900},
    };
    for (const Case& c : cases) {
        DspRig rig;
        std::array<i16, 8> history;
        // All frames are equal, so the position passed below has no influence on the result.
        history.fill(c.level);
        const int left = fir_output(rig, c.c, history, 3, c.level);
        // The inverting volume turns a FIR result of -32768 into 32768, which the output clamps to
        // 32767; the expectation has to be clamped the same way.
        EXPECT_EQ(left, std::clamp(-c.fir, -32768, 32767)) << c.name;
    }
}

TEST(SDspEcho, InputIsTheEchoVoicesPlusFeedbackWrittenWithoutBitZero) {
    DspRig rig;
    SDsp& d = rig.d();
    d.esa_base = 0x4000;
    // A length of 512 frames keeps the offset from wrapping, so the second step further down works
    // on the next frame, at $4004.
    d.echo_length = d.echo_remaining = 512;
    d.echo_write = 1;
    d.fir[7] = 64;
    rig.word(0x4000, 2 * 600); // the newest frame: FIR output 600 on the left
    rig.v(0).out = 1001;
    // Voices enter the echo at a scale of volume >> 6: 1001 * 64 >> 6 is 1001 on the left, and
    // 1001 * 32 >> 6 is 500 on the right.
    rig.v(0).vol_l = 64;
    rig.v(0).vol_r = 32;
    rig.v(0).eon = 1;
    rig.v(1).out = 5000; // not in the echo
    rig.v(1).vol_l = 64;
    // Feedback uses >> 7, so 64 is one half: 600 becomes 300, and 1001 + 300 = 1301 is stored as
    // 1300. The right side has no FIR output to feed back.
    d.efb = 64;
    int left = 0, right = 0;
    dsp_echo_sample(&d, &left, &right);
    const u16 written_l = u16(d.aram[0x4000] | d.aram[0x4001] << 8);
    const u16 written_r = u16(d.aram[0x4002] | d.aram[0x4003] << 8);
    EXPECT_EQ(written_l, (1001 + 300) & ~1) << "voice 0 plus half the FIR output, bit 0 cleared";
    EXPECT_EQ(written_r, 500) << "the right side with its own volume";

    // The offset has moved on by one four-byte frame. Voice 0 still feeds the echo, so a write
    // here would replace the marker.
    rig.word(0x4004, 0x1234);
    rig.write(0x6C, 0x20); // FLG bit 5
    EXPECT_EQ(d.echo_write, 0);
    dsp_echo_sample(&d, &left, &right);
    EXPECT_EQ(d.aram[0x4004] | d.aram[0x4005] << 8, 0x1234) << "writes off leave the buffer";
}

// echo_length is the length asked for, echo_remaining what the current pass still has to run; the
// new length is loaded only at a wrap. That keeps the offset from being cut off or overrun in the
// middle of a pass.
TEST(SDspEcho, DelayChangesTakeEffectWhenTheBufferWraps) {
    DspRig rig;
    SDsp& d = rig.d();
    int left = 0, right = 0;
    auto step = [&] { dsp_echo_sample(&d, &left, &right); };
    rig.write(0x7D, 0x00);
    EXPECT_EQ(d.echo_length, 1) << "EDL 0 is one 4-byte frame";
    step();
    step();
    EXPECT_EQ(d.echo_offset, 0);

    rig.write(0x7D, 0x01); // 512 frames, from the next wrap on
    step();                // the one-frame buffer wraps here
    EXPECT_EQ(d.echo_remaining, 512);
    // The step that wrapped left the offset at 0, so 99 more bring it to 99.
    for (int i = 1; i < 100; ++i)
        step();
    EXPECT_EQ(d.echo_offset, 99);
    rig.write(0x7D, 0x02);
    EXPECT_EQ(d.echo_length, 1024);
    // These 412 steps finish the pass that began with 512 frames, though echo_length already says
    // 1024.
    for (int i = 100; i <= 511; ++i)
        step();
    EXPECT_EQ(d.echo_offset, 511) << "the old length still runs";
    step();
    EXPECT_EQ(d.echo_offset, 0) << "it wraps after 512 frames";
    for (int i = 0; i < 1023; ++i)
        step();
    EXPECT_EQ(d.echo_offset, 1023) << "and then runs the new length";
    step();
    EXPECT_EQ(d.echo_offset, 0);
}

TEST(SDspEcho, EchoOfAVoiceComesBackAfterTheDelay) {
    DspRig rig;
    rig.ready();
    rig.write(0x6C, 0x00); // echo writes on
    rig.write(0x6D, 0x40); // ESA $4000
    rig.write(0x7D, 0x01); // 512 frames
    rig.write(0x7F, 0x7F); // C7: the newest frame only
    rig.write(0x2C, 0x7F);
    rig.write(0x3C, 0x7F);
    rig.write(0x0C, 0x00); // no dry signal: only the echo is heard
    rig.write(0x1C, 0x00);
    rig.d().voice[0].noise_on = 1;
    rig.d().noise = 12000; // held: the noise rate is 0
    rig.gain(0, 0x7F);
    rig.write(0x00, 0x7F);
    rig.write(0x01, 0x7F);
    rig.run(); // the one-frame buffer of the reset wraps into the new length
    // The voice joins the echo only after that wrap, so its first write goes to frame 0, which is
    // read again exactly 512 samples later.
    rig.write(0x4D, 0x01);
    std::vector<int> heard;
    for (int i = 0; i < 520; ++i) {
        rig.run();
        heard.push_back(rig.last().left);
    }
    EXPECT_EQ(heard[0], 0);
    EXPECT_EQ(heard[510], 0);
    EXPECT_NE(heard[512], 0) << "the voice returns one buffer length later";
}

// --- registers ---

TEST(SDspRegisters, WritesDecodeIntoTheVoicesAndGlobals) {
    // For voice registers the high digit of the address is the voice and the low digit the
    // register, so $32 and $33 are the pitch of voice 3: $D2 keeps $12 and the pitch is $1234. No
    // sample runs in this test, so the values checked come from the writes alone.
    DspRig rig;
    SDsp& d = rig.d();
    rig.write(0x10, 0xF0);
    rig.write(0x21, 0x22);
    rig.write(0x32, 0x34);
    rig.write(0x33, 0xD2);
    rig.write(0x44, 0x99);
    rig.write(0x55, 0x7A);
    rig.write(0x67, 0x25);
    rig.write(0x2F, 0x81);
    rig.write(0x0C, 0x90);
    rig.write(0x1C, 0x10);
    rig.write(0x2C, 0xA0);
    rig.write(0x3C, 0x20);
    rig.write(0x0D, 0xC0);
    rig.write(0x2D, 0x81);
    rig.write(0x3D, 0x42);
    rig.write(0x4D, 0x24);
    rig.write(0x5C, 0x18);
    rig.write(0x5D, 0x12);
    rig.write(0x6D, 0x34);
    rig.write(0x6C, 0x1C);
    rig.write(0x7D, 0x25);
    EXPECT_EQ(d.voice[1].vol_l, -16);
    EXPECT_EQ(d.voice[2].vol_r, 0x22);
    EXPECT_EQ(d.voice[3].pitch, 0x1234) << "the high byte keeps 6 bits";
    EXPECT_EQ(d.voice[4].srcn, 0x99);
    EXPECT_EQ(d.voice[5].gain_on, 1) << "ADSR1 bit 7 clear: GAIN";
    EXPECT_EQ(d.voice[6].gain_direct, 1);
    EXPECT_EQ(d.voice[6].gain_level, 0x25 << 4);
    EXPECT_EQ(d.fir[2], -127);
    EXPECT_EQ(d.mvol_l, -112);
    EXPECT_EQ(d.mvol_r, 16);
    EXPECT_EQ(d.evol_l, -96);
    EXPECT_EQ(d.evol_r, 32);
    EXPECT_EQ(d.efb, -64);
    // The weights tell the voices apart: $81 selects voices 0 and 7, giving 1 + 2, and voice 1
    // would add 4 if it were set by mistake.
    EXPECT_EQ(d.voice[0].pmon + d.voice[7].pmon * 2 + d.voice[1].pmon * 4, 3);
    EXPECT_EQ(d.voice[1].noise_on + d.voice[6].noise_on, 2);
    // Voice 0 is added to show that its bit stays clear, since $24 selects only voices 2 and 5.
    EXPECT_EQ(d.voice[2].eon + d.voice[5].eon + d.voice[0].eon, 2);
    EXPECT_EQ(d.voice[3].koff + d.voice[4].koff, 2);
    // The directory and echo registers hold page numbers, so $12 becomes address $1200.
    EXPECT_EQ(d.dir_base, 0x1200);
    EXPECT_EQ(d.esa_base, 0x3400);
    EXPECT_EQ(d.soft_reset, 0);
    EXPECT_EQ(d.mute, 0);
    EXPECT_EQ(d.echo_write, 1);
    EXPECT_EQ(d.noise_period, dsp_rate_table[0x1C]);
    EXPECT_EQ(d.echo_length, 5 << 9) << "EDL keeps its low 4 bits";
    EXPECT_EQ(dsp_read_reg(&d, 0x33), 0xD2) << "the register file keeps what was written";

    rig.write(0x4C, 0x05);
    EXPECT_EQ(d.voice[0].kon + d.voice[2].kon, 2);
    // Each write replaces the pending flags of all voices. Voice 2 is cancelled only because no
    // sample has run to take its key-on.
    rig.write(0x4C, 0x01);
    EXPECT_EQ(d.voice[2].kon, 0) << "a 0 bit cancels a key-on not yet taken";

    rig.write(0x08, 0x55);
    rig.write(0x09, 0x66);
    EXPECT_EQ(dsp_read_reg(&d, 0x08), 0x55) << "ENVX and OUTX writes reach only the register file";
    EXPECT_EQ(d.voice[0].env_level, 0);
}

TEST(SDspRegisters, ResetLeavesTheChipSilentAndInReset) {
    DspRig rig;
    SDsp& d = rig.d();
    // Leftovers of earlier play that the reset has to clear.
    d.ring_write = 77;
    d.voice[3].env_level = 900;
    dsp_reset(&d);
    // The value of ENDX after reset depends on whether the per-clock mode is enabled, so the test
    // asks for the switch and passes under both settings.
    EXPECT_EQ(d.regs[0x7C], dsp_per_clock_enabled() ? 0x00 : 0xFF);
    EXPECT_EQ(d.regs[0x6C], 0) << "the register file keeps FLG 0";
    EXPECT_EQ(d.mute + d.soft_reset, 2);
    EXPECT_EQ(d.echo_length, 1);
    EXPECT_EQ(d.echo_remaining, 1);
    EXPECT_EQ(d.ring_write, 0u);
    EXPECT_EQ(d.voice[3].env_level, 0);
    EXPECT_EQ(d.voice[3].env_mode, DSP_ENV_ATTACK);
    // The clock pipeline's own copy does hold the reset value of FLG: reset, mute and echo writes
    // off. It differs on purpose from the 0 in the register file.
    EXPECT_EQ(d.clock_state.regs[0x6C], 0xE0);
    EXPECT_EQ(d.aram, rig.aram()) << "the RAM stays connected";
}

TEST(SDspRegisters, ResetLeavesTheEnvelopeInDirectGain) {
    // A program that never writes ADSR1 plays in GAIN mode: its reset value 0 selects it.
    DspRig rig;
    rig.ready();
    rig.tone();
    // Bit 7 clear makes this a direct level, $7F << 4 = 2032. ENVX is that level >> 4, so $7F
    // comes back.
    rig.write(0x07, 0x7F);
    rig.key_on(0);
    rig.run(4);
    EXPECT_EQ(dsp_read_reg(&rig.d(), 0x08), 0x7F) << "ENVX";
    EXPECT_NE(rig.v(0).out, 0);
}

// --- the ring ---

TEST(SDspRing, FillsConsumesAndDropsWhenFull) {
    DspRig rig;
    SDsp& d = rig.d();
    rig.run(10);
    EXPECT_EQ(dsp_ring_fill(&d), 10u);
    d.ring[(d.ring_read + 3) % kDspRingSize] = StereoSample{12, -34};
    i16 l, r;
    dsp_ring_peek(&d, 3, &l, &r);
    EXPECT_EQ(l, 12);
    EXPECT_EQ(r, -34);
    dsp_ring_consume(&d, 4);
    EXPECT_EQ(dsp_ring_fill(&d), 6u);
    // Six samples are waiting; asking for more may only empty the ring, because a read count past
    // the write count would look like a huge fill.
    dsp_ring_consume(&d, 100);
    EXPECT_EQ(dsp_ring_fill(&d), 0u) << "no more than is waiting";

    // Leaves one free slot. Of the three samples run below, one is stored and two are dropped.
    d.ring_read = 0xFFFFFF00u; // the counts are free-running
    d.ring_write = d.ring_read + kDspRingSize - 1;
    // The counters belong to the whole process, so only the difference over this test has meaning.
    const u64 dropped = audio_stats_state().counters.dropped;
    rig.run(3);
    EXPECT_EQ(dsp_ring_fill(&d), kDspRingSize);
    EXPECT_EQ(audio_stats_state().counters.dropped - dropped, 2u) << "a full ring drops and counts";

    d.hidden = 1;
    const u64 produced = audio_stats_state().counters.produced;
    // One slot is freed first, so the ring has room and only the hidden flag can keep the next
    // sample out.
    dsp_ring_consume(&d, 1);
    rig.run();
    EXPECT_EQ(dsp_ring_fill(&d), kDspRingSize - 1) << "hidden samples stay out of the ring";
    EXPECT_EQ(audio_stats_state().counters.produced, produced);
}

TEST(SDspRing, WritePositionAndSnapshot) {
    DspRig rig;
    SDsp& d = rig.d();
    rig.run(20);
    dsp_ring_consume(&d, 5);
    // Moving the count back from 20 to 12 discards the newest eight samples; the five already read
    // limit how far back it can go.
    dsp_ring_set_write_pos(&d, 12);
    EXPECT_EQ(dsp_ring_write_pos(&d), 12u);
    dsp_ring_set_write_pos(&d, 2);
    EXPECT_EQ(dsp_ring_write_pos(&d), 5u) << "never below the read count";
    EXPECT_EQ(dsp_ring_write_pos(nullptr), 0u);
    dsp_ring_set_write_pos(nullptr, 3);

    rig.run(7);
    auto snap = std::make_unique<DspRingSnapshot>();
    dsp_ring_save(&d, snap.get());
    // A copy of all slots, not only the waiting ones, since the restore must bring back the whole
    // ring.
    const std::vector<StereoSample> kept(d.ring, d.ring + kDspRingSize);
    rig.run(30);
    // Moves the read count from 5 to 14, so the restore has to wind back both counts as well as
    // the contents.
    dsp_ring_consume(&d, 9);
    dsp_ring_restore(&d, snap.get());
    EXPECT_EQ(d.ring_write, snap->ring_write);
    EXPECT_EQ(d.ring_read, 5u);
    EXPECT_EQ(std::memcmp(d.ring, kept.data(), sizeof d.ring), 0);
    // A null argument on either side must be ignored; getting past these two calls is the check.
    dsp_ring_save(&d, nullptr);
    dsp_ring_restore(nullptr, snap.get());
}

// --- interpolation ---

TEST(SDspInterpolation, SettingNamesAndFallback) {
    InterpolationGuard guard;
    EXPECT_STREQ(dsp_interpolation_name(0), "Gaussian (hardware)");
    EXPECT_STREQ(dsp_interpolation_name(1), "Cubic");
    EXPECT_STREQ(dsp_interpolation_name(2), "Sinc (Lanczos)");
    EXPECT_STREQ(dsp_interpolation_name(3), "?");
    dsp_set_interpolation(2);
    EXPECT_EQ(dsp_get_interpolation(), 2);
    dsp_set_interpolation(3);
    EXPECT_EQ(dsp_get_interpolation(), 0) << "an unknown mode selects Gaussian";
}

TEST(SDspInterpolation, CubicAndSincFromTheirFormulas) {
    InterpolationGuard guard;
    // Cubic reads the four samples from i on. Midway they weigh -1, 9, 9 and -1 sixteenths: a lone
    // 1000 gives 562.5, rounded to 563, and the steep case gives 20000, limited to 16383. Sinc
    // reads further to both sides of the position, which is why the table fills the buffer from
    // its start.
    struct Case {
        const char* name;
        int mode;
        std::array<i16, 8> samples; // buf[0..7]
        int i, phase;
        int expected;
    } cases[] = {
        {"Cubic at phase 0 is the second sample", 1, {0, 0, 0, 0, 111, 222, 333, 444}, 4, 0, 222},
        {"Cubic through a line", 1, {0, 0, 0, 0, 0, 100, 200, 300}, 4, 128, 150},
        {"Cubic rounds half away from zero", 1, {0, 0, 0, 0, 0, 0, 1000, 0}, 4, 128, 563},
        {"Cubic is limited to 15 bits",
         1,
         {0, 0, 0, 0, -16000, 16000, 16000, -16000},
         4,
         128,
         16383},
        {"Sinc at phase 0 is the sample before i", 2, {0, 0, 0, 777, 0, 0, 0, 0}, 4, 0, 777},
        {"Sinc of a constant is the constant",
         2,
         {500, 500, 500, 500, 500, 500, 500, 500},
         4,
         77,
         500},
    };
    for (const Case& c : cases) {
        DspRig rig;
        dsp_set_interpolation(c.mode);
        std::memcpy(rig.v(2).buf, c.samples.data(), sizeof c.samples);
        // The rest of the buffer repeats the last value, so taps beyond the eight listed samples
        // read a known level and a constant stays a constant.
        for (int k = 8; k < 19; ++k)
            rig.v(2).buf[k] = c.samples[7];
        EXPECT_EQ(dsp_alt_interpolate(&rig.d(), 2, c.i, c.phase), c.expected) << c.name;
    }
}

TEST(SDspInterpolation, SincReachesIntoThePreviousBlockUntilTheModeChanges) {
    InterpolationGuard guard;
    dsp_set_interpolation(2);
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x11});
    rig.write(0x03, 0x10);
    rig.key_on(0);
    rig.run(16); // the next block is due: its buffer goes to the history first
    // The block loops onto itself with filter 0, so each pass decodes to the same values. A decode
    // carries over only entries 16 to 18; entry 15 is gone from the buffer and can be found only
    // in the history.
    const int before = rig.v(0).buf[15];
    ASSERT_NE(before, 0);
    EXPECT_EQ(dsp_alt_interpolate(&rig.d(), 0, 0, 0), before)
        << "position -1 of this block is position 15 of the last";
    // Going to another mode and back ends in the same setting, so the 0 below can only come from
    // the cleared history.
    dsp_set_interpolation(1);
    dsp_set_interpolation(2);
    EXPECT_EQ(dsp_alt_interpolate(&rig.d(), 0, 0, 0), 0) << "a mode change clears the history";
}

TEST(SDspInterpolation, TheMainMixHearsTheChosenModeWhileOutStaysGaussian) {
    InterpolationGuard guard;
    // Each mode plays the same notes on a fresh rig, returning the left mix and storing the
    // voice's output. The samples alternate between 14336 and 0, and half speed lands between
    // them, where the two curves differ most visibly; a flat wave would hardly show the mode.
    auto play = [](int mode, int* out) {
        dsp_set_interpolation(mode);
        DspRig rig;
        rig.ready();
        rig.source(0, 0x1000, 0x1000);
        rig.block(0x1000, 0xC3, {0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70, 0x70});
        rig.gain(0, 0x7F);
        rig.write(0x00, 0x7F);
        rig.write(0x03, 0x08);
        rig.key_on(0);
        rig.run(5);
        *out = rig.v(0).out;
        return rig.last().left;
    };
    int out_gaussian, out_cubic;
    const int gaussian = play(0, &out_gaussian);
    const int cubic = play(1, &out_cubic);
    // The voice output stays the same in both modes; only the mix changes with the setting.
    EXPECT_EQ(out_gaussian, out_cubic);
    EXPECT_NE(gaussian, cubic);
}

// --- state ---

// A rig playing two voices with echo, some way into the sound.
void play_something(DspRig& rig) {
    // Covers the parts of the state that change over time: voice 0 plays BRR at pitch $0800, voice
    // 1 plays noise stepping at rate 10, both run ADSR envelopes, and both feed an echo with
    // feedback at $6000.
    rig.ready();
    rig.write(0x6C, 0x0A);
    rig.write(0x6D, 0x60);
    rig.write(0x7D, 0x01);
    rig.write(0x0F, 0x40);
    rig.write(0x2C, 0x40);
    rig.write(0x0D, 0x30);
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x17, 0x2F, 0x3E, 0x4D, 0x5C, 0x6B, 0x7A, 0x09});
    for (int n : {0, 1}) {
        rig.write(u8(n * 16 + 0), 0x50);
        rig.write(u8(n * 16 + 3), u8(0x08 + n * 4));
        rig.write(u8(n * 16 + 5), 0xCA);
    }
    rig.write(0x3D, 0x02);
    rig.write(0x4D, 0x03);
    rig.write(0x4C, 0x03);
    rig.run(300);
}

TEST(SDspState, RoundTripResumesTheSameSound) {
    // The state version is a setting of the whole process, so the test sets it first and puts it
    // back to 0 at the end.
    rt_set_state_version(0);
    DspRig a;
    play_something(a);
    const std::vector<u8> state = save_dsp(a.d());
    EXPECT_EQ(state.size(), kDspStateBlock + 8 + 4 + 8 + 588);

    DspRig b;
    // The 64 KB are not part of the DSP state, so they are copied separately; without them the
    // second chip would decode other samples and read another echo.
    std::memcpy(b.aram(), a.aram(), 65536);
    StateStream load = state_stream_memory(const_cast<u8*>(state.data()), state.size(), false);
    dsp_serialize(&b.d(), &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(load.position, state.size());
    // Saving what was just loaded must give the same bytes, which shows that no stored field is
    // lost on the way in.
    EXPECT_EQ(save_dsp(b.d()), state);
    EXPECT_EQ(b.d().aram, b.aram()) << "the connection to its RAM stays";
    // Equal states prove little if something unsaved drives the sound, so both run on and are
    // compared again.
    a.run(200);
    b.run(200);
    EXPECT_EQ(save_dsp(a.d()), save_dsp(b.d())) << "both go on to the same samples";

    rt_set_state_version(10);
    EXPECT_EQ(save_dsp(a.d()).size(), kDspStateBlock) << "version 10 has the block alone";
    rt_set_state_version(0);
}

TEST(SDspState, ABadOrCheckedLoadChangesNothing) {
    rt_set_state_version(0);
    DspRig a;
    play_something(a);
    std::vector<u8> state = save_dsp(a.d());
    DspRig b;
    const std::vector<u8> untouched = save_dsp(b.d());

    StateStream check = state_stream_checking(state.data(), state.size());
    dsp_serialize(&b.d(), &check);
    EXPECT_FALSE(check.error);
    EXPECT_EQ(save_dsp(b.d()), untouched) << "a checking pass stores nothing";

    // The ring is made to claim one sample more than its size. Both counts are far from 0 because
    // they run freely: only their difference can be judged, never their values.
    const u32 too_many = 0x12345678u + kDspRingSize + 1;
    const u32 read = 0x12345678u;
    // The offsets are those of the write and read counts in the saved block, so they have to move
    // with any change to the fields before them.
    std::memcpy(state.data() + 33652, &too_many, 4);
    std::memcpy(state.data() + 33656, &read, 4);
    StateStream bad = state_stream_memory(state.data(), state.size(), false);
    dsp_serialize(&b.d(), &bad);
    EXPECT_TRUE(bad.error) << "a ring holding more than it can is damage";
    EXPECT_EQ(save_dsp(b.d()), untouched);

    // The data ends inside the block, after many fields could already be read. None of them may
    // reach the chip, so a load has to be complete and accepted before it is stored.
    StateStream cut = state_stream_memory(state.data(), 1000, false);
    dsp_serialize(&b.d(), &cut);
    EXPECT_TRUE(cut.error);
    EXPECT_EQ(save_dsp(b.d()), untouched);
}

TEST(SDspState, RebuildAfterAnOlderStateClearsThePendingKeyEvents) {
    DspRig rig;
    SDsp& d = rig.d();
    d.kon_delay[2] = 3;
    d.endx_pending[4] = 1;
    d.regs[0x5D] = 0x42;
    d.clock_state.step = 9;
    dsp_rebuild_clock_state(&d);
    EXPECT_EQ(d.kon_delay[2], 0);
    EXPECT_EQ(d.endx_pending[4], 0);
    // The counter starts again from the last value of its 0 to 30719 cycle.
    EXPECT_EQ(d.counter, 30719);
    EXPECT_EQ(d.clock_state.step, 0);
    EXPECT_EQ(d.clock_state.regs[0x5D], 0x42) << "the pipeline's copy follows the register file";
}

// --- mirror ---

TEST(SDspMirror, HearsOnlyTheKeptVoicesWithItsOwnEcho) {
    // The two rigs differ only in the volume of voice 1. Their noise is held at one value, so both
    // voices give a steady level and the rigs can be compared at any sample.
    auto build = [](DspRig& rig, u8 volume1) {
        rig.ready();
        rig.write(0x6C, 0x00);
        rig.write(0x6D, 0x60);
        rig.write(0x7D, 0x01);
        rig.write(0x7F, 0x40);
        rig.write(0x2C, 0x40);
        for (int n : {0, 1}) {
            rig.v(n).noise_on = 1;
            rig.gain(n, 0x7F);
            rig.write(u8(n * 16 + 0), n == 0 ? 0x30 : volume1);
        }
        rig.write(0x4D, 0x03);
        rig.d().noise = 9000;
    };
    DspRig solo, mirrored;
    build(solo, 0x00); // voice 1 silent
    build(mirrored, 0x7F);
    ASSERT_NE(dsp_mirror_create(&mirrored.d()), nullptr);
    mirrored.run(5);
    EXPECT_NE(mirrored.last().left, 0);
    // Bit 0 stands for voice 0. The mask is set after a few unmasked samples, so the mirror has to
    // follow a change made during play.
    dsp_mirror_set_mask(&mirrored.d(), 0x01);
    // 512 frames of four bytes take $800 bytes. The 600 samples that follow pass through the whole
    // buffer at least once.
    std::vector<u8> echo_before(mirrored.aram() + 0x6000, mirrored.aram() + 0x6800);
    for (int i = 0; i < 600; ++i) {
        solo.run();
        mirrored.run();
    }
    // The mirror's echo started later than the solo rig's; compare the dry part only.
    solo.write(0x2C, 0);
    mirrored.write(0x2C, 0);
    solo.run();
    mirrored.run();
    EXPECT_EQ(mirrored.last().left, solo.last().left) << "only voice 0 is heard";
    EXPECT_NE(std::vector<u8>(mirrored.aram() + 0x6000, mirrored.aram() + 0x6800), echo_before)
        << "the main echo still writes its buffer";
    // The mirror keeps echo memory of its own, laid out at the same addresses as the chip's RAM.
    // Sharing the buffer would put the masked mix into the main echo.
    const u8* own = mirrored.d().mirror->echo;
    EXPECT_TRUE(std::any_of(own + 0x6000, own + 0x6800, [](u8 b) { return b != 0; }))
        << "and the mirror writes its own";
    dsp_reset(&mirrored.d());
    EXPECT_EQ(mirrored.d().mirror->mask, 0x01) << "a reset keeps the mask";
    // Destroying also clears the chip's pointer, so later samples do not reach a mirror that is
    // gone.
    dsp_mirror_destroy(&mirrored.d());
    EXPECT_EQ(mirrored.d().mirror, nullptr);
}

} // namespace
