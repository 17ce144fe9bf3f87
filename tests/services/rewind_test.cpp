#include "title_runner.h"

#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "services/overlay.h"
#include "services/rewind.h"
#include "support/png_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kRom = "runahead_input.sfc";

std::vector<u8> state_now() {
    std::vector<u8> state(rt_save_state(nullptr, 0));
    state.resize(rt_save_state(state.data(), state.size()));
    return state;
}

// One moment the ring may have kept: the machine's state bytes and the picture shown.
struct Moment {
    std::vector<u8> state;
    std::vector<u32> picture;
};

class Rewind : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name :
             {"KORVATH_REWIND", "KORVATH_REWIND_DEPTH", "KORVATH_REWIND_INTERVAL"})
            unsetenv(name);
        rewind_shutdown();
    }
    void TearDown() override { SetUp(); }

    // The frame loop's part: run, render, offer the picture, tick.
    static void play(TitleRunner& run, int frames, std::vector<Moment>* moments = nullptr) {
        for (int i = 0; i < frames; ++i) {
            rt_run_frame(u32(i / 3) & 0xFF);
            run.render();
            rewind_capture_thumb(run.pixels().data(), TitleRunner::kWidth, TitleRunner::kHeight);
            rewind_capture_tick();
            if (moments) moments->push_back({state_now(), run.pixels()});
        }
    }

    static std::string init_line() {
        testing::internal::CaptureStderr();
        rewind_init();
        return testing::internal::GetCapturedStderr();
    }
};

TEST_F(Rewind, SettingsFromTheConfigAndTheEnvironment) {
    // In a fresh process: nothing configured, nothing in the environment.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            rewind_configure(1, 0, 0);
            rewind_init();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[snes_rewind\\] 60 snapshots every 6 frames \\(6.0s of history\\)\n$");

    struct Case {
        const char* variable;
        const char* value;
        int depth, interval; // configured
        const char* line;
    };
    const Case cases[] = {
        {"KORVATH_REWIND_DEPTH", "2", 30, 6, "4 snapshots every 6 frames (0.4s of history)"},
        {"KORVATH_REWIND_DEPTH", "500", 30, 6, "240 snapshots every 6 frames (24.0s of history)"},
        {"KORVATH_REWIND_INTERVAL", "0", 60, 6, "60 snapshots every 1 frames (1.0s of history)"},
        {"KORVATH_REWIND_INTERVAL", "99", 60, 6, "60 snapshots every 60 frames (60.0s of history)"},
        {"KORVATH_REWIND_INTERVAL", "", 30, 12, "30 snapshots every 12 frames (6.0s of history)"},
        {"KORVATH_REWIND", "", 30, 12, "30 snapshots every 12 frames (6.0s of history)"},
        {"KORVATH_REWIND", "1", 20, 3, "20 snapshots every 3 frames (1.0s of history)"},
        // Below the variable's range the configured depth is still a ring.
        {"KORVATH_REWIND", "1", 2, 6, "2 snapshots every 6 frames (0.2s of history)"},
    };
    for (const Case& c : cases) {
        SetUp();
        setenv(c.variable, c.value, 1);
        rewind_configure(1, c.depth, c.interval);
        EXPECT_EQ(init_line(), std::string("[snes_rewind] ") + c.line + "\n")
            << c.variable << "=" << c.value;
    }
    SetUp();
    rewind_configure(1, 20, 3);
    rewind_configure(1, 0, 0);
    EXPECT_EQ(init_line(), "[snes_rewind] 20 snapshots every 3 frames (1.0s of history)\n")
        << "a configured 0 keeps what was there";
    EXPECT_EQ(init_line(), "") << "once until shut down";

    for (const char* off : {"0", "0x", "00"}) {
        SetUp();
        setenv("KORVATH_REWIND", off, 1);
        EXPECT_EQ(init_line(), "") << off;
    }
    SetUp();
    rewind_configure(0, 10, 1);
    EXPECT_EQ(init_line(), "") << "disabled by the config";
    rewind_configure(1, 60, 6);
}

TEST_F(Rewind, CapturesEveryIntervalFramesOnceAllowed) {
    TitleRunner run(kRom);
    setenv("KORVATH_REWIND", "0", 1);
    init_line();
    play(run, 12);
    EXPECT_EQ(rewind_count(), 0) << "disabled: nothing is captured";
    EXPECT_EQ(rewind_begin_scrub(), 0);

    SetUp();
    rewind_configure(1, 60, 6);
    init_line();
    play(run, 5);
    EXPECT_EQ(rewind_count(), 0);
    testing::internal::CaptureStderr();
    play(run, 1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rewind_count(), 1) << "the sixth tick captures";
    EXPECT_EQ(log.rfind("[snes_rewind] snapshot is ", 0), 0u) << log;
    EXPECT_EQ(rewind_begin_scrub(), 0) << "one snapshot is not enough to scrub";
    play(run, 6);
    EXPECT_EQ(rewind_count(), 2);
    ASSERT_EQ(rewind_begin_scrub(), 1);
    play(run, 6);
    EXPECT_EQ(rewind_count(), 2) << "no captures while scrubbing";
    rewind_cancel_scrub();
    EXPECT_FALSE(rewind_is_scrubbing());
}

// The filmstrip's thumbnail cell of a picture: the 128 x 112 thumbnail of the picture, then
// that scaled to 72 x 63, both nearest neighbour.
u32 cell_pixel(const std::vector<u32>& picture, int x, int y) {
    const int tx = 128 * x / 72, ty = 112 * y / 63;
    return picture[size_t(224 * ty / 112) * 256 + 256 * tx / 128] | 0xFF000000u;
}

// The columns show the positions around the chosen one, the oldest on the left.
void expect_filmstrip_shows(const std::vector<Moment>& moments, int count, int position) {
    u32* strip = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(rewind_render(&strip, &width, &height), 1);
    ASSERT_EQ(width, kRewindStripWidth);
    ASSERT_EQ(height, kRewindStripHeight);
    const int first = std::max(std::min(std::max(position - 3, 0), count - 6), 0);
    for (int column = 0; column < 6; ++column) {
        const int shown = first + 5 - column;
        if (shown >= count) continue;
        const std::vector<u32>& picture = moments[moments.size() - 1 - size_t(shown)].picture;
        const int x0 = 12 + 78 * column;
        int wrong = 0;
        for (int y = 1; y < 62; ++y)
            for (int x = 1; x < 71; ++x)
                wrong += strip[(42 + y) * width + x0 + x] != cell_pixel(picture, x, y);
        EXPECT_EQ(wrong, 0) << "column " << column << " showing position " << shown;
        // The chosen one has a white outline two pixels thick over the thumbnail's edge.
        const bool chosen = shown == position;
        EXPECT_EQ(strip[41 * width + x0 + 10], chosen ? 0xFFFFFFFFu : 0xFF404048u) << column;
        EXPECT_EQ(strip[42 * width + x0 + 10] == 0xFFFFFFFFu, chosen) << column;
    }
}

// Taking the game back restores the kept moment byte for byte and drops the newer ones;
// the next capture follows the restored moment.
TEST_F(Rewind, TakesTheGameBackToTheChosenMoment) {
    constexpr int kDepth = 16;
    struct Case {
        int steps, position;
    };
    const Case cases[] = {{1, 1}, {10, 10}, {kDepth + 4, kDepth - 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE("steps back: " + std::to_string(c.steps));
        SetUp();
        TitleRunner run(kRom);
        rewind_configure(1, kDepth, 1);
        init_line();
        std::vector<Moment> moments;
        testing::internal::CaptureStderr();
        play(run, kDepth + 8, &moments);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(rewind_count(), kDepth);

        ASSERT_EQ(rewind_begin_scrub(), 1);
        rewind_scrub_step(+1);
        EXPECT_EQ(rewind_scrub_position(), 0) << "newer than the newest stays there";
        for (int i = 0; i < c.steps; ++i)
            rewind_scrub_step(-1);
        ASSERT_EQ(rewind_scrub_position(), c.position);
        expect_filmstrip_shows(moments, kDepth, c.position);

        const Moment& chosen = moments[moments.size() - 1 - size_t(c.position)];
        rewind_commit();
        EXPECT_FALSE(rewind_is_scrubbing());
        EXPECT_EQ(state_now(), chosen.state);
        EXPECT_EQ(rewind_count(), kDepth - c.position);

        std::vector<Moment> later;
        play(run, 1, &later);
        EXPECT_EQ(rewind_count(), kDepth - c.position + 1);
        ASSERT_EQ(rewind_begin_scrub(), 1);
        rewind_scrub_step(-1);
        rewind_commit();
        EXPECT_EQ(state_now(), chosen.state) << "the new capture came right after it";
    }
}

// The strip over pictures of our own (a gradient with a stripe per moment), so that only
// the strip's drawing decides its pixels.
TEST_F(Rewind, FilmstripPicture) {
    TitleRunner run(kRom);
    rewind_configure(1, 8, 6);
    init_line();
    std::vector<u32> picture(256 * 224);
    testing::internal::CaptureStderr();
    for (u32 frame = 0; frame < 18; ++frame) {
        rt_run_frame(0);
        for (u32 y = 0; y < 224; ++y)
            for (u32 x = 0; x < 256; ++x)
                picture[y * 256 + x] = x << 16 | y << 8 | ((x / 32 == frame / 6) ? 0xFF : 0x40);
        rewind_capture_thumb(picture.data(), 256, 224);
        rewind_capture_tick();
    }
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(rewind_count(), 3);
    ASSERT_EQ(rewind_begin_scrub(), 1);
    rewind_scrub_step(-1);
    u32* strip = nullptr;
    int width = 0, height = 0;
    ASSERT_EQ(rewind_render(&strip, &width, &height), 1);
    const char* dir = std::getenv("ORRIN_PICTURE_DIR");
    if (dir && *dir) write_png(std::string(dir) + "/rewind_strip.png", strip, width, height, width);
    // Three snapshots fill the three right-hand columns; the left ones stay background.
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(strip[60 * width + 12 + 78 * column + 30] == 0xE0101014u, column < 3) << column;
    // Pinned after looking at it: title, -0.1S, the timeline half full, three thumbnails with
    // their stripes moving right from the oldest to the newest, the middle one chosen, the
    // footer with A SELECT and B BACK.
    EXPECT_EQ(crc32_compute(strip, size_t(width) * height * 4), 0x7C796AC2u);
    rewind_cancel_scrub();
    EXPECT_EQ(rewind_render(&strip, &width, &height), 0);
}

// The time back in the corner: interval x position frames, in tenths of a second.
TEST_F(Rewind, TimeBackText) {
    TitleRunner run(kRom);
    rewind_configure(1, 16, 6);
    init_line();
    testing::internal::CaptureStderr();
    play(run, 16 * 6);
    testing::internal::GetCapturedStderr();
    const std::pair<int, const char*> cases[] = {
        {0, "-0.0S"}, {1, "-0.1S"}, {5, "-0.5S"}, {10, "-1.0S"}, {15, "-1.5S"}};
    for (const auto& [position, text] : cases) {
        ASSERT_EQ(rewind_begin_scrub(), 1);
        for (int i = 0; i < position; ++i)
            rewind_scrub_step(-1);
        u32* strip = nullptr;
        int width = 0, height = 0;
        rewind_render(&strip, &width, &height);
        std::vector<u32> expected(size_t(width) * 26, 0xE0101014u);
        overlay_draw_text(expected.data(), width, 26, 500 - 16 * 5, 10, text, 0xFFE2E5EBu, 2);
        int wrong = 0;
        for (int y = 10; y < 26; ++y)
            for (int x = 300; x < width; ++x)
                wrong += strip[y * width + x] != expected[size_t(y) * width + x];
        EXPECT_EQ(wrong, 0) << text;
        rewind_cancel_scrub();
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSpaceLimitWorks = false; // the sanitizer reserves far more
#else
constexpr bool kAddressSpaceLimitWorks = true;
#endif

// Caps this process's address space at what it uses now plus the given megabytes.
void limit_address_space(long megabytes) {
    long pages = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld", &pages) != 1) pages = 0;
        std::fclose(f);
    }
    const rlim_t limit = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(megabytes) << 20);
    const rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
}

// A ring that cannot have all its slots keeps a smaller one, says so once and goes on.
TEST_F(Rewind, ARingThatDoesNotFitShrinksInsteadOfFailing) {
    if (!kAddressSpaceLimitWorks) GTEST_SKIP() << "no address-space limit under the sanitizer";
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TitleRunner run(kRom);
            rewind_configure(1, 240, 1);
            limit_address_space(48);
            rewind_init();
            play(run, 400);
            const int kept = rewind_count();
            const bool scrubbed = rewind_begin_scrub() == 1;
            rewind_scrub_step(-1);
            rewind_commit();
            std::exit(kept >= 2 && kept < 240 && scrubbed ? 0 : 1);
        },
        ::testing::ExitedWithCode(0),
        "could not allocate snapshot [0-9]+; keeping [0-9]+\n(.|\n)*$");

    EXPECT_EXIT(
        {
            rewind_configure(1, 240, 1);
            limit_address_space(8);
            rewind_init();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "could not allocate 240 slots; keeping (120|60|30|15)\n");
}

} // namespace
