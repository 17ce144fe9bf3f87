/*
 * Tests the on-screen display: toasts, the status line with frame rate and turbo, and the volume
 * bar. The display reads time through g_osd_clock, which the fixture points at plain variables, so
 * a test moves time by adding to them. The tests then ask for the finished image and judge it by
 * its size, by single pixels or against a picture drawn by hand. Display state and fake time
 * outlast a test, so time only ever moves forward.
 */
#include "services/osd.h"

#include "services/overlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

u64 g_now_ms = 0;
u64 g_counter = 0;
u64 fake_ms() { return g_now_ms; }
u64 fake_counter() { return g_counter; }
// 1000 ticks a second make one counter step a millisecond.
u64 fake_frequency() { return 1000; }

// The display is one static record: every case starts from a quiet one on a fake clock.
class Osd : public ::testing::Test {
  protected:
    void SetUp() override {
        g_osd_clock = OsdClock{fake_ms, fake_counter, fake_frequency};
        osd_set_fps_visible(false);
        osd_set_turbo(false);
        g_now_ms += 100000; // any toast or bar of an earlier case has expired
        osd_image(nullptr, nullptr, nullptr);
    }
    static int height_now() {
        int w = 0, h = 0;
        u32* p = nullptr;
        return osd_image(&p, &w, &h) ? h : 0;
    }
    static int width_now() {
        int w = 0, h = 0;
        osd_image(nullptr, &w, &h);
        return w;
    }
};

TEST_F(Osd, ToastsLastTheirTimeAndEmptyOnesAreIgnored) {
    osd_toast("", 500);
    osd_toast(nullptr, 500);
    EXPECT_EQ(height_now(), 0);
    osd_toast("Slot 3 saved", 0); // 0 means the default 2000 ms
    EXPECT_EQ(height_now(), 24);
    // Each character is 16 pixels wide and the box adds 8: 12 characters give 200.
    EXPECT_EQ(width_now(), 16 * 12 + 8);
    g_now_ms += 1999;
    EXPECT_EQ(height_now(), 24);
    g_now_ms += 1;
    // Nonzero start values show that osd_image clears its outputs when there is nothing to show;
    // this pointer is never followed.
    u32* p = reinterpret_cast<u32*>(1);
    int w = 1, h = 1;
    EXPECT_EQ(osd_image(&p, &w, &h), 0);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(w + h, 0);
}

TEST_F(Osd, LongToastIsCutAndTwoLinesStack) {
    osd_toast(std::string(70, 'x').c_str(), 1000);
    // Only 63 of the 70 characters are kept, giving 1016 pixels.
    EXPECT_EQ(width_now(), 16 * 63 + 8);
    osd_set_turbo(true);
    EXPECT_EQ(height_now(), 42) << "status above the toast";
    EXPECT_EQ(width_now(), 16 * 63 + 8) << "as wide as the longer text";
}

// The display's picture is exactly this one line of text on its dark box.
void expect_shows(const std::string& text) {
    const int w = int(16 * text.size() + 8), h = 24;
    std::vector<u32> expected(size_t(w * h));
    overlay_fill_rect(expected.data(), w, h, 0, 0, w, h, 0xFF202020u);
    osd_draw_text2x(expected.data(), w, h, 2, 2, text.c_str(), 0xFFFFFFFFu);
    u32* pixels = nullptr;
    int width = 0, height = 0;
    // The size checks must come before the comparison, which reads as many pixels as the expected
    // picture holds. A failed ASSERT leaves only this helper, not the calling test.
    ASSERT_EQ(osd_image(&pixels, &width, &height), 1) << text;
    ASSERT_EQ(width, w) << text;
    ASSERT_EQ(height, h) << text;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pixels)) << "shows \"" << text << '"';
}

TEST_F(Osd, FrameRateFromTheCounter) {
    osd_set_fps_visible(true);
    g_counter = 5000;
    osd_fps_tick(); // only remembers the counter
    expect_shows("0 FPS");
    for (int i = 0; i < 10; ++i) {
        g_counter += 20; // 50 frames a second at 1 kHz
        osd_fps_tick();
    }
    expect_shows("50 FPS");
    // The rates average (125 + 83.3) / 2 = 104.2, shown as 104; averaging the times, 10 ms, would
    // give 100. The ten earlier frames must have left the average, or it would be near 97.
    for (int i = 0; i < 64; ++i) {
        g_counter += i % 2 ? 8 : 12; // 125 and 83.3 a second: the mean of the rates
        osd_fps_tick();
    }
    expect_shows("104 FPS");
    osd_set_turbo(true);
    expect_shows("104 FPS  TURBO");
    osd_set_fps_visible(false);
    EXPECT_EQ(width_now(), 16 * 5 + 8) << "TURBO alone";
    osd_set_turbo(false);
    EXPECT_EQ(height_now(), 0);
}

TEST_F(Osd, VolumeBarRowsAndLifetime) {
    struct Case {
        int level;
        int bar_rows;
    };
    // The bar has 128 rows for level 100, so 50 fills 64; 150 is held to the full bar.
    for (const Case c : {Case{100, 128}, Case{50, 64}, Case{0, 0}, Case{150, 128}}) {
        osd_volume_show(c.level);
        u32* p = nullptr;
        int w = 0, h = 0;
        ASSERT_EQ(osd_volume_image(&p, &w, &h), 1);
        ASSERT_EQ(w, 60);
        ASSERT_EQ(h, 160);
        int rows = 0;
        // Counts white pixels down the middle column, over the 128 rows the bar can fill.
        for (int y = 4; y < 132; ++y)
            rows += p[y * 60 + 30] == 0xFFFFFFFFu;
        EXPECT_EQ(rows, c.bar_rows) << c.level;
        EXPECT_EQ(p[0], 0xC0202020u);
    }
    g_now_ms += 1499;
    osd_volume_show(100); // the same level again restarts the time
    // Now 2998 ms after the first showing but 1499 after the second, so the bar is still up; it
    // goes at 1500.
    g_now_ms += 1499;
    EXPECT_EQ(osd_volume_image(nullptr, nullptr, nullptr), 1);
    g_now_ms += 1;
    EXPECT_EQ(osd_volume_image(nullptr, nullptr, nullptr), 0);
}

} // namespace
