// The rewind strip as a modal on a test clock that moves only when the host sleeps: how a
// held direction steps through the history, and what stays away from the guest afterwards.
#include "host/modal.h"

#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/frame_pacer.h"
#include "host/input.h"
#include "host/present.h"
#include "host/title_descriptor.h"
#include "runtime/controller.h"
#include "services/rewind.h"
#include "support/temp_dir.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <vector>

namespace {

constexpr u32 kLeft = 0x40, kRight = 0x80, kB = 0x01;

double g_ms = 0; // the test clock, moved only by sleeping; a yield moves it 0.2 ms
std::function<void()> g_after_sleep;
double clock_seconds() { return g_ms / 1000.0; }
void clock_sleep(u32 ms) {
    g_ms += ms ? ms : 0.2;
    if (g_after_sleep) g_after_sleep();
}

// A surface of the size asked for, as a backend gives: the picture an earlier test presented
// sets that size, and a fixed one overran into the globals after it.
std::vector<u32> g_surface;
void begin(int width, int height, u32** pixels, int* pitch) {
    g_surface.assign(size_t(width) * size_t(height), 0);
    *pixels = g_surface.data();
    *pitch = width * 4;
}
void end() {}

class RewindStrip : public ::testing::Test {
  protected:
    void SetUp() override {
        saved_clock = g_host_clock;
        g_host_clock = {clock_seconds, clock_sleep};
        g_ms = 0;
        g_output = OutputBackend{};
        g_output.begin_frame = begin;
        g_output.end_frame = end;
        g_loop = HostLoopFlags{};
        g_input = HostInputWords{};
        testing::internal::CaptureStderr();
        rewind_configure(1, 60, 1);
        rewind_init();
        for (int f = 0; f < 40; ++f) {
            rt_run_frame(1u << 30);
            runner.render();
            rewind_capture_thumb(runner.pixels().data(), TitleRunner::kWidth, TitleRunner::kHeight);
            rewind_capture_tick();
        }
        testing::internal::GetCapturedStderr();
    }
    void TearDown() override {
        g_after_sleep = nullptr;
        g_host_clock = saved_clock;
        g_output = OutputBackend{};
        g_input = HostInputWords{};
        rewind_shutdown();
    }
    TitleRunner runner{"demo.sfc"};
    HostClock saved_clock;
};

// The keyboard word the strip reads, as a function of the time.
struct Hold {
    u64 from, to;
    u32 bits;
};

TEST_F(RewindStrip, AHeldDirectionStepsOnceThenAfter350ThenEvery90) {
    const std::vector<Hold> holds = {
        {8, 800, kLeft},     // held from the second pump on
        {800, 1200, kRight}, // the other way: a new hold
        {1300, 5000, kB},    // B closes the strip, and is still down then
    };
    // Each pump sleeps 8 ms: a step made at pump time t is seen at t + 8.
    std::vector<u64> step_times;
    std::vector<int> positions;
    g_after_sleep = [&] {
        if (rewind_scrub_position() != (positions.empty() ? 0 : positions.back())) {
            step_times.push_back(static_cast<u64>(g_ms) - 8);
            positions.push_back(rewind_scrub_position());
        }
        g_input.keyboard12 = 0;
        for (const Hold& h : holds)
            if (g_ms >= h.from && g_ms < h.to) g_input.keyboard12 |= h.bits;
    };
    ASSERT_EQ(rewind_begin_scrub(), 1);
    bool running = true;
    testing::internal::CaptureStderr();
    host_rewind_modal(&running);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(running);
    EXPECT_FALSE(rewind_is_scrubbing());
    EXPECT_NE(log.find("rewind filmstrip CLOSED after 164 pumps"), std::string::npos) << log;

    // Left: at once, after 350 ms (the first pump at or past it), then every 90 ms on that
    // schedule; Right: at once, and again 350 ms later; B leaves the history as it was.
    EXPECT_EQ(step_times, (std::vector<u64>{8, 360, 448, 544, 632, 720, 800, 1152, 1304}));
    EXPECT_EQ(positions, (std::vector<int>{1, 2, 3, 4, 5, 6, 5, 4, 0}));

    // B is still down: the guest does not see it until it is let go.
    EXPECT_EQ(g_loop.suppress & kB, kB);
    EXPECT_FALSE(g_loop.browser_open);
}
// The save-state browser inside the frame loop, closed by B on player 1's pad while player 2
// holds B too: both are still down when it closes, and the guest sees them only after they
// were let go and pressed again.
std::vector<u16> g_seat_pads[2]; // what the host gave the guest's two seats, per frame
void record_seat_pads(const FrameStats*) {
    for (int seat = 0; seat < 2; ++seat)
        g_seat_pads[seat].push_back(g_controller_ports.seat_pads[seat]);
}

TEST(BrowserClose, AButtonHeldAtTheCloseStaysFromTheGuestUntilLetGo) {
    TempDir dir;
    write_file(dir.file("config.ini"), "");
    testing::internal::CaptureStderr();
    config_load(dir.file("config.ini").c_str());
    TitleRunner runner{"demo.sfc"};
    const HostClock saved_clock = g_host_clock;
    g_host_clock = {clock_seconds, clock_sleep};
    g_output = OutputBackend{};
    g_output.begin_frame = begin;
    g_output.end_frame = end;
    TitleDescriptor title;
    title.display_name = "Browser Test";
    title.frame_stats = record_seat_pads;
    g_title = &title;
    g_host.guest_hz = 60.098811862;
    g_loop = HostLoopFlags{};
    g_input = HostInputWords{};
    for (auto& pads : g_seat_pads)
        pads.clear();
    g_after_sleep = [] {
        const u32 frame = g_host_frame_counter;
        const bool down = g_loop.browser_open || frame < 6 || frame >= 9;
        g_input.pad12 = down ? kB | kB << 12 : 0;
    };
    g_loop.request_save_menu = true;
    setenv("KORVATH_RUN_FRAMES", "14", 1);
    host_frame_loop();
    const std::string log = testing::internal::GetCapturedStderr();
    unsetenv("KORVATH_RUN_FRAMES");
    g_after_sleep = nullptr;
    g_host_clock = saved_clock;
    g_output = OutputBackend{};
    g_title = nullptr;
    g_input = HostInputWords{};

    EXPECT_NE(log.find("save-state browser CLOSED after 2 pumps"), std::string::npos) << log;
    for (const std::vector<u16>& pads : g_seat_pads) {
        ASSERT_EQ(pads.size(), 14u);
        for (size_t f = 0; f < 9; ++f)
            EXPECT_EQ(pads[f], 0) << "frame " << f + 1;
        EXPECT_NE(pads.back(), 0) << "B pressed anew reaches the guest";
    }
}
} // namespace
