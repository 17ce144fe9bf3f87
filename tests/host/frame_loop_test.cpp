// The frame loop in process on a test clock that moves only when the host sleeps: what it
// runs, presents and sleeps for, with a back end that counts its calls.
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/frame_pacer.h"
#include "host/present.h"
#include "host/title_descriptor.h"
#include "support/temp_dir.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// Time in seconds, moved by clock_sleep and by the heartbeat test. It is not reset between tests,
// so they must measure differences and not absolute values.
double g_now = 100.0;
std::vector<u32> g_sleeps;
// Runs after every sleep until it returns true, then is dropped. It lets a test change the loop's
// state while host_frame_loop is still running.
bool (*g_on_sleep)() = nullptr;
double clock_seconds() { return g_now; }
void clock_sleep(u32 ms) {
    g_sleeps.push_back(ms);
    // A sleep of 0 still moves the clock by 0.2 ms. Without that, a loop that yields until a
    // deadline would see time stand still and not finish.
    g_now += ms ? ms / 1000.0 : 0.0002;
    if (g_on_sleep && g_on_sleep()) g_on_sleep = nullptr;
}

int g_begins, g_ends, g_renders;
u32 g_surface[256 * 224];
// Hands out the same 256x224 buffer for every present. The pitch is in bytes: 256 pixels of 4
// bytes are 1024.
void begin(int, int, u32** pixels, int* pitch) {
    ++g_begins;
    *pixels = g_surface;
    *pitch = 256 * 4;
}
void end() { ++g_ends; }
void after_render(u32*, u32) { ++g_renders; }
std::vector<double> g_alphas;
// Draws nothing and just notes the alpha it was called with, which the decoupled presentation test
// looks at afterwards.
int compose(u32*, int, const u32*, int, int, double alpha) {
    g_alphas.push_back(alpha);
    return 0;
}
// About 120.2 presents per second, whatever rate is passed in.
double twice_the_guest(double) { return 2 * 60.098811862; }

class FrameLoop : public ::testing::Test {
  protected:
    void SetUp() override {
        // The temporary stream closes the file at the end of this statement, so the empty config
        // is on disk before config_load reads it.
        std::ofstream(dir.file("config.ini")) << "";
        config_load(dir.file("config.ini").c_str());
        saved_clock = g_host_clock;
        g_host_clock = {clock_seconds, clock_sleep};
        g_sleeps.clear();
        g_alphas.clear();
        g_begins = g_ends = g_renders = 0;
        // The flags are global; a turbo or paused left by another test would change how this loop
        // runs.
        g_loop = HostLoopFlags{};
        g_output = OutputBackend{};
        g_output.begin_frame = begin;
        g_output.end_frame = end;
        title.display_name = "Loop Test";
        title.after_render = after_render;
        g_title = &title;
        g_host.guest_hz = 60.098811862;
    }
    // Undoes what would outlive the fixture: g_title points at a member of it, and the clock and
    // output back end are globals.
    void TearDown() override {
        unsetenv("KORVATH_RUN_FRAMES");
        g_host_clock = saved_clock;
        g_title = nullptr;
        g_output = OutputBackend{};
    }
    // Runs the loop until the given number of frames and returns the frame counter, which starts
    // over with each run. log holds the standard error of the latest run, so check it before
    // running again.
    u32 run(const char* frames) {
        setenv("KORVATH_RUN_FRAMES", frames, 1);
        testing::internal::CaptureStderr();
        host_frame_loop();
        log = testing::internal::GetCapturedStderr();
        return g_host_frame_counter;
    }
    size_t sleeps_of(u32 ms) const {
        return static_cast<size_t>(std::count(g_sleeps.begin(), g_sleeps.end(), ms));
    }
    TempDir dir;
    TitleRunner runner{"demo.sfc"};
    TitleDescriptor title;
    HostClock saved_clock;
    std::string log;
};

TEST_F(FrameLoop, OneFrameRunsRendersAndPresentsOnce) {
    EXPECT_EQ(run("1"), 1u);
    EXPECT_EQ(g_renders, 1);
    EXPECT_EQ(g_begins, 1);
    EXPECT_EQ(g_ends, 1);
    EXPECT_NE(log.find("exit: RUN_FRAMES reached after 1 frames"), std::string::npos) << log;
    EXPECT_NE(log.find("video totals: simulations=1 presentations=1"), std::string::npos);
}

TEST_F(FrameLoop, FramesArePacedAtTheGuestRate) {
    const double start = g_now;
    EXPECT_EQ(run("61"), 61u);
    // The first frame waits for nothing, so 61 frames span 60 periods, or 60 / 60.0988 = 0.998 s.
    // The tolerance of 2 ms leaves room for sleeps in whole milliseconds.
    EXPECT_NEAR(g_now - start, 60 / 60.098811862, 0.002) << "sixty periods after the first";
    EXPECT_EQ(g_begins, 61) << "without a present_rate hook every frame is presented";
}

TEST_F(FrameLoop, TurboRunsBackToBackAndPresentsEverySixteenth) {
    g_loop.turbo = true;
    EXPECT_EQ(run("64"), 64u);
    EXPECT_TRUE(g_sleeps.empty()) << "no deadline waits";
    // 64 frames at one present in sixteen give 4.
    EXPECT_EQ(g_begins, 4);
}

TEST_F(FrameLoop, DecoupledPresentationAtTwiceTheGuestRate) {
    title.present_rate = twice_the_guest;
    title.compose = compose;
    run("60");
    // 60 frames take about one second, which at 120.2 Hz is about 120 presents. The range allows
    // for the edges of the run.
    EXPECT_GE(g_begins, 115);
    EXPECT_LE(g_begins, 121);
    // Presents that fall on a frame boundary would give values near 0 or 1, so at least one in the
    // middle shows that the fraction is really passed on.
    const bool fractions =
        std::any_of(g_alphas.begin(), g_alphas.end(), [](double a) { return a > 0.2 && a < 0.8; });
    EXPECT_TRUE(fractions) << "presents between frames carry the interval's fraction";
}

TEST_F(FrameLoop, PausedIterationsSleepSixteenMilliseconds) {
    g_loop.paused = true;
    // Ends the pause from inside the loop at the fifth 16 ms sleep, since a paused loop runs no
    // frames and would not reach its limit. The frame that follows must add no sixth such sleep.
    g_on_sleep = [] {
        if (std::count(g_sleeps.begin(), g_sleeps.end(), 16u) < 5) return false;
        g_loop.paused = false;
        return true;
    };
    EXPECT_EQ(run("1"), 1u);
    EXPECT_EQ(sleeps_of(16), 5u);
}

TEST_F(FrameLoop, BackToTheMenuKeepsTheMomentOrStaysInTheGame) {
    const std::string cwd = std::filesystem::current_path().string();
    // The saves folder is looked up relative to the working folder. The old one is restored at the
    // end, before the temporary folder goes away.
    std::filesystem::current_path(dir.path());
    setenv("KORVATH_MENU", "1", 1);
    g_loop.request_back_to_menu = true;
    EXPECT_EQ(run("3"), 3u) << "no saves folder: the game goes on";
    EXPECT_NE(log.find("menu: could not keep this moment; staying in the game"), std::string::npos)
        << log;
    // The failed request is used up, so the game does not try again on each frame.
    EXPECT_FALSE(g_loop.request_back_to_menu);

    std::filesystem::create_directory(dir.file("saves"));
    g_loop.request_back_to_menu = true;
    // Calls the loop directly because run() returns the frame counter and not the exit reason.
    setenv("KORVATH_RUN_FRAMES", "3", 1);
    testing::internal::CaptureStderr();
    const HostLoopExit exit = host_frame_loop();
    log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(exit, kLoopBackToMenu);
    // Zero frames: the request is handled before the first frame is run.
    EXPECT_NE(log.find("exit: back to the menu (Ctrl+L) after 0 frames"), std::string::npos) << log;
    EXPECT_GT(std::filesystem::file_size(dir.file("saves/menu_resume.sav")), 0u);

    setenv("KORVATH_MENU", "11", 1);
    g_loop.request_back_to_menu = true;
    EXPECT_EQ(run("2"), 2u) << "only exactly 1 hands back to a menu";

    // A moment that cannot be written keeps the game running and the earlier file whole.
    const std::string kept = read_file(dir.file("saves/menu_resume.sav"));
    // A folder with something in it takes the name of the temporary file, so that file can be
    // neither opened for writing nor simply removed first.
    std::filesystem::create_directories(dir.file("saves/menu_resume.sav.tmp") + "/held");
    setenv("KORVATH_MENU", "1", 1);
    g_loop.request_back_to_menu = true;
    EXPECT_EQ(run("2"), 2u) << "the write failed: the game goes on";
    EXPECT_EQ(read_file(dir.file("saves/menu_resume.sav")), kept);
    unsetenv("KORVATH_MENU");
    std::filesystem::current_path(cwd);
}

TEST_F(FrameLoop, ATimingFileThatCannotBeWrittenIsReported) {
    setenv("KORVATH_FRAME_TIMING", dir.file("no/such/timing.csv").c_str(), 1);
    run("2");
    unsetenv("KORVATH_FRAME_TIMING");
    EXPECT_NE(log.find("could not write frame timing file: " + dir.file("no/such/timing.csv")),
              std::string::npos)
        << log;
    // The timing summary still comes out when the file cannot be written, with one guest sample
    // for each of the two frames.
    EXPECT_NE(log.find("video profile: stage=guest count=2"), std::string::npos) << log;
}

TEST_F(FrameLoop, HeartbeatCountsLongGapsAsPaused) {
    host_heartbeat(0, true); // a fresh stretch from here
    testing::internal::CaptureStderr();
    for (u32 f = 1; f <= 10; ++f) {
        // Nine gaps of 1/60 s add up to 0.15 s, and 10 frames / 0.15 s = 66.7 fps. The longest of
        // them is 16.7 ms, shown as 17. The 2 s gap before frame 5 appears under paused instead.
        g_now += f == 5 ? 2.0 : 1 / 60.0;
        host_heartbeat(f, false);
    }
    host_heartbeat(10, true);
    const std::string out = testing::internal::GetCapturedStderr();
    // Ten frames in nine active gaps; the long one is paused time, not a late frame.
    EXPECT_NE(out.find("last stretch: frame=10 fps=66.7 late=0 worst=17ms"), std::string::npos)
        << out;
    EXPECT_NE(out.find("paused=2s"), std::string::npos) << out;
}

} // namespace
