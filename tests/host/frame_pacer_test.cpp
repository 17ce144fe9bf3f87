// Pacing on a test clock: deadlines, re-anchoring, catch-up, skipped presents and the
// sleeping rule, all without sleeping.
#include "host/frame_pacer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// Feeds hand-picked times to the frame pacer and compares the deadlines, counters and blend factor
// it keeps with values worked out here. The pacer tests start from pacer_init and pass the current
// time into the calls, so they need no clock. The sleeping test instead swaps the global
// g_host_clock for two functions that share g_now and g_sleeps.
constexpr double kPeriod = 1.0 / kDefaultGuestRate;

TEST(FramePacer, DeadlinesReanchoringAndCatchUp) {
    struct Case {
        const char* name;
        double finished_at; // in periods after the start
        bool keep_schedule;
        double next_frame; // in periods after the start
    } cases[] = {
        {"on time: one period later", 0.5, false, 1.0},
        {"three periods late re-anchors to now plus one", 4.0, false, 5.0},
        {"three periods late keeping the schedule catches up", 4.0, true, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FramePacer p;
        pacer_init(&p, 10.0, kDefaultGuestRate, kDefaultGuestRate);
        EXPECT_TRUE(pacer_frame_due(&p, 10.0));
        pacer_frame_done(&p, 10.0 + c.finished_at * kPeriod, c.keep_schedule, 1.0);
        EXPECT_NEAR(p.next_frame, 10.0 + c.next_frame * kPeriod, 1e-9);
        EXPECT_EQ(p.frames_done, 1u);
    }
}

TEST(FramePacer, FramesFallDueAtTheGuestRate) {
    FramePacer p;
    pacer_init(&p, 0.0, kDefaultGuestRate, kDefaultGuestRate);
    int frames = 0;
    // The 0.1 ms steps see a frame slightly after its deadline. Deadlines must follow the previous
    // deadline: counted from now, each frame would take 16.7 ms and only about 599 would fit.
    for (double now = 0; now < 10.0; now += 0.0001) {
        if (!pacer_frame_due(&p, now)) continue;
        ++frames;
        pacer_frame_done(&p, now, false, 1.0);
    }
    EXPECT_NEAR(frames, 601, 1) << "60.0988 frames a second for ten seconds";
}

TEST(FramePacer, RatesPresentsAndAlpha) {
    FramePacer p;
    pacer_init(&p, 1.0, std::nan(""), -3);
    EXPECT_DOUBLE_EQ(p.guest_rate, kDefaultGuestRate);
    EXPECT_DOUBLE_EQ(p.present_rate, 60.0);

    pacer_init(&p, 0.0, 60.0, 120.0);
    pacer_presented(&p, 0.0);
    EXPECT_NEAR(p.next_present, 1.0 / 120, 1e-12);
    // The second slot was due at 1/120, about 0.0083. At 0.04 the slots 2/120, 3/120 and 4/120
    // have gone by as well, so the next one is 5/120.
    pacer_presented(&p, 0.04); // 3.8 periods late: three slots passed over
    EXPECT_EQ(p.skipped_presents, 3u);
    EXPECT_EQ(p.presents, 2u);
    EXPECT_NEAR(p.next_present, 5.0 / 120, 1e-12);

    pacer_init(&p, 0.0, 60.0, 60.0);
    pacer_frame_done(&p, 0.0, false, 1.0);
    EXPECT_DOUBLE_EQ(pacer_alpha(&p, 0.0), 0.0);
    EXPECT_NEAR(pacer_alpha(&p, 1.0 / 120), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(pacer_alpha(&p, 1.0), 1.0);
    // A deadline that is not a number gives alpha 1, and pacer_next_wake below ignores one in
    // favour of the other deadline.
    p.next_frame = std::nan("");
    EXPECT_DOUBLE_EQ(pacer_alpha(&p, 0.5), 1.0);
    p.next_frame = 2.0;
    p.next_present = std::nan("");
    EXPECT_DOUBLE_EQ(pacer_next_wake(&p), 2.0);
    p.next_present = 1.5;
    EXPECT_DOUBLE_EQ(pacer_next_wake(&p), 1.5);
}

// A clock that only moves when the host sleeps.
double g_now = 0;
std::vector<unsigned> g_sleeps;
double test_seconds() { return g_now; }
void test_sleep(unsigned ms) {
    g_sleeps.push_back(ms);
    // A yield has to move the clock too, or the waiting loop would never reach its deadline.
    g_now += ms ? ms / 1000.0 : 0.0001;
}

TEST(FramePacer, SleepsWholeMillisecondsThenYields) {
    const HostClock saved = g_host_clock;
    g_host_clock = {test_seconds, test_sleep};
    g_now = 0;
    g_sleeps.clear();
    host_sleep_until(0.0042);
    g_host_clock = saved;
    ASSERT_GE(g_sleeps.size(), 3u);
    EXPECT_EQ(g_sleeps[0], 3u) << "4.2 ms left: 3.7 truncated";
    for (size_t i = 1; i < g_sleeps.size(); ++i)
        EXPECT_EQ(g_sleeps[i], 0u) << "then yields";
    EXPECT_GE(g_now, 0.0042);
}

} // namespace
