// The float re-synthesis beside the per-sample S-DSP: its window measurement, calibration,
// engaging and degrading, and its mix against the canonical one.
#include "chips/sdsp_shadow.h"

#include "chips/dsp_rig.h"
#include "chips/sdsp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace {

// One measurement comes out per this many calls, so the tests feed whole multiples of it; a
// partial window would shift every later one.
constexpr u32 kWindowSamples = kShadowWindow * kShadowDecimation;

// Drives a shadow by sample pairs alone, with no chip behind it. A threshold of 2 makes it engage
// on the second good window, and the window counts in the tests rely on that.
struct ShadowRig {
    std::unique_ptr<DspShadow> s = std::make_unique<DspShadow>();
    ShadowRig() {
        s->gain = 1;
        s->engage_threshold = 2;
        s->enabled = 1;
    }
    // One window of a level that rises and falls slowly; the shadow at `scale` of it.
    // Returns the last judgement.
    int window(float canon_level, float scale, bool correlated = true) {
        int result = 0;
        for (u32 i = 0; i < kWindowSamples; ++i) {
            // Three whole swings fit in a window, moving the level between 0.5 and 2.5 times
            // canon_level while the sign flips each sample. The uncorrelated wave swings seven
            // times as fast, so its level does not follow.
            const float phase = float(i) / kWindowSamples * 6.2831853f * 3;
            const float c = canon_level * (1.5f + std::sin(phase)) * (i % 2 ? 1 : -1);
            const float other = correlated ? c : canon_level * (1.5f + std::sin(phase * 7 + 1));
            result = dsp_shadow_judge(s.get(), c, c, other * scale, other * scale);
        }
        return result;
    }
};

TEST(SDspShadow, SilenceNeverEngagesCalibratesOrDegrades) {
    ShadowRig r;
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(r.window(0.0005f, 2.0f), 0);
    EXPECT_FALSE(r.s->engaged);
    EXPECT_FALSE(r.s->calibrated);
    EXPECT_EQ(r.s->ratio_count, 0u);
    EXPECT_EQ(r.s->degrade_count, 0u);
}

TEST(SDspShadow, AConstantCanonicalLevelCorrelatesFully) {
    ShadowRig r;
    float correlation = 0, ratio = 0;
    int measured = 0;
    // The first window lets the smoothed levels settle; the second is steady.
    for (u32 i = 0; i < 2 * kWindowSamples; ++i)
        measured += dsp_shadow_measure(r.s.get(), 0.3f, -0.3f, 0.3f, float(i % 5) / 10,
                                       &correlation, &ratio);
    ASSERT_EQ(measured, 2);
    // A flat level has no variation to compare and is reported as full correlation, not as a
    // failure.
    EXPECT_EQ(correlation, 1.0f);
    // The right shadow's magnitudes 0, 0.1, 0.2, 0.3 and 0.4 average 0.2 while the left stays at
    // 0.3; their mean 0.25 over the canonical 0.3 gives about 0.83.
    EXPECT_NEAR(ratio, (0.3f + 0.2f) / 2 / 0.3f, 0.05f);
}

TEST(SDspShadow, ATwiceAsLoudShadowCalibratesToHalfAndThenEngages) {
    ShadowRig r;
    EXPECT_EQ(r.window(0.1f, 2.0f), 0);
    EXPECT_EQ(r.window(0.1f, 2.0f), 0);
    EXPECT_FALSE(r.s->calibrated);
    EXPECT_EQ(r.window(0.1f, 2.0f), 0) << "the third agreeing ratio calibrates";
    ASSERT_TRUE(r.s->calibrated);
    EXPECT_NEAR(r.s->gain, 0.5f, 0.02f);
    EXPECT_GT(r.s->last_correlation, 0.9f);

    // The gain is the shadow's own: here the caller applies it by scaling the input.
    const float scale = 2.0f * r.s->gain;
    EXPECT_EQ(r.window(0.1f, scale), 1);
    EXPECT_FALSE(r.s->engaged) << "two good windows in a row are needed";
    EXPECT_EQ(r.window(0.1f, scale), 1);
    EXPECT_TRUE(r.s->engaged);
}

TEST(SDspShadow, DisengagesAfterThreeBadWindowsAndSaysSoOnce) {
    ShadowRig r;
    // At scale 1 with gain 1 the ratio is accepted as it stands, so no calibrating windows come
    // first and two good ones engage.
    r.window(0.1f, 1.0f);
    r.window(0.1f, 1.0f);
    ASSERT_TRUE(r.s->engaged);
    EXPECT_EQ(r.window(0.1f, 1.0f, false), 2);
    EXPECT_EQ(r.window(0.1f, 1.0f), 1) << "a good window takes one bad one back";
    EXPECT_EQ(r.s->bad_windows, 0u);
    // The count starts from 0 again here, so the earlier bad window does not shorten the way to
    // degrading.
    for (int w = 0; w < 3; ++w)
        r.window(0.1f, 1.0f, false);
    EXPECT_FALSE(r.s->engaged);
    EXPECT_EQ(r.s->degrade_count, 1u);
    EXPECT_EQ(r.s->engage_threshold, 4u) << "re-engaging takes twice as long";
    EXPECT_EQ(std::string(r.s->degraded).rfind("shadow/canon correlation ", 0), 0u);
    EXPECT_NE(std::string(r.s->degraded).find("(driver variant or unsupported feature)"),
              std::string::npos);

    // Through the S-DSP the text is printed once and cleared.
    DspRig rig;
    testing::internal::CaptureStderr();
    i32 l, rr;
    dsp_shadow_process(r.s.get(), &rig.d(), 0, 0, &l, &rr);
    dsp_shadow_process(r.s.get(), &rig.d(), 0, 0, &l, &rr);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[audio] SNES S-DSP shadow DEGRADED: shadow/canon correlation", 0), 0u);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "once";
    EXPECT_EQ(r.s->degraded[0], 0);
    // Ten windows would pass the limit of three several times over, yet the threshold may not
    // double again without an engagement in between.
    for (int w = 0; w < 10; ++w)
        r.window(0.1f, 1.0f, false);
    EXPECT_EQ(r.s->engage_threshold, 4u) << "no more reports while disengaged";
}

TEST(SDspShadow, EngagesOnAPlayingVoiceAndThenMixesItsOwnWave) {
    DspRig rig;
    rig.ready();
    rig.source(0, 0x1000, 0x1000);
    rig.block(0x1000, 0xB3, {0x17, 0x2F, 0x3E, 0x4D, 0x5C, 0x6B, 0x7A, 0x09});
    for (const auto& [reg, value] : {std::pair<u8, u8>{0x00, 0x50}, {0x01, 0x40}, {0x03, 0x04}})
        rig.write(reg, value); // volumes and pitch $0400
    rig.gain(0, 0x7F);
    rig.key_on(0);
    ASSERT_NE(dsp_shadow_create(&rig.d()), nullptr);
    DspShadow& s = *rig.d().shadow;
    rig.run(int(kWindowSamples) * 3);
    EXPECT_TRUE(s.engaged) << "correlation " << s.last_correlation << ", ratio " << s.last_ratio;
    EXPECT_NEAR(s.last_ratio, 1.0f, 0.15f);

    // Engaged, the dry mix is the shadow's: its own wave at a level the judgement accepts.
    DspRig canon;
    // The assignment copies pointers too, so both rigs would share one RAM and one shadow. The
    // copy therefore gets no shadow and its own 64 KB before either runs, and starts from the same
    // state.
    canon.d() = rig.d();
    canon.d().aram = rig.aram();
    canon.d().shadow = nullptr;
    std::unique_ptr<u8[]> ram(new u8[65536]);
    std::memcpy(ram.get(), rig.aram(), 65536);
    canon.d().aram = ram.get();
    // A full ring drops new samples, and the comparison would then read old ones.
    rig.d().ring_read = rig.d().ring_write; // the output kept up
    canon.d().ring_read = canon.d().ring_write;
    rig.run(200);
    canon.run(200);
    double diff = 0, level = 0, shadow_level = 0;
    for (u32 i = 0; i < 200; ++i) {
        // ring_write is a running count, so the slot comes from the modulo: i = 0 is the oldest of
        // the last 200 samples, i = 199 the newest.
        const StereoSample a = rig.d().ring[(rig.d().ring_write - 200 + i) % kDspRingSize];
        const StereoSample b = canon.d().ring[(canon.d().ring_write - 200 + i) % kDspRingSize];
        diff += std::abs(a.left - b.left);
        shadow_level += std::abs(a.left);
        level += std::abs(b.left);
    }
    EXPECT_GT(diff, 0);
    // Only the level is held to the canonical one, within wide bounds, because the two waves
    // differ sample by sample.
    EXPECT_GT(shadow_level, level * 0.55);
    EXPECT_LT(shadow_level, level * 1.6);
    dsp_shadow_destroy(&rig.d());
}

TEST(SDspShadow, WithoutAShadowOrDisabledTheMixPassesThrough) {
    DspRig rig;
    i32 l = 0, r = 0;
    dsp_shadow_process(nullptr, &rig.d(), 123, -456, &l, &r);
    EXPECT_EQ(l, 123);
    EXPECT_EQ(r, -456);
    ShadowRig off;
    off.s->enabled = 0;
    // Engaged is set by hand so that the enabled flag alone keeps the mix unchanged.
    off.s->engaged = 1;
    dsp_shadow_process(off.s.get(), &rig.d(), 7, 8, &l, &r);
    EXPECT_EQ(l, 7);
    EXPECT_EQ(r, 8);
    EXPECT_EQ(off.s->decimation, 0u) << "nothing measured";
}

} // namespace
