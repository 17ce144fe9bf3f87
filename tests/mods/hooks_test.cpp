/*
 * Registers small hooks that log a letter or digit to a shared string, fires the C entry points,
 * and reads the string to see which hooks ran and in what order. The hook lists and the VRAM watch
 * outlive a test, so they are put back after use.
 */
#include "mods/hooks.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

std::string g_calls;

int pass_a(uint16_t, uint8_t) {
    g_calls += "a";
    return 0;
}
int consume_b(uint16_t, uint8_t) {
    g_calls += "b";
    return 1;
}
int never_c(uint16_t, uint8_t) {
    g_calls += "c";
    return 1;
}
int throws_filter(uint16_t, uint8_t) { throw std::runtime_error("bad filter"); }
void tick_1() { g_calls += "1"; }
void tick_throws() { throw 42; }
void tick_2() { g_calls += "2"; }

class ModHooks : public ::testing::Test {
  protected:
    void SetUp() override { g_calls.clear(); }
    void TearDown() override {
        mods_apu_write_filters().clear();
        mods_frame_hooks().clear();
    }
};

TEST_F(ModHooks, NoFiltersConsumeNothing) {
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 1), 0);
    snes_mod_runtime_frame_tick_c();
}

TEST_F(ModHooks, FiltersRunInOrderUntilOneConsumes) {
    // The null entry is stepped over, and a return of 1 ends the walk: pass_a gives 0, consume_b
    // gives 1, so never_c stays silent.
    mods_apu_write_filters() = {pass_a, nullptr, consume_b, never_c};
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2141, 2), 1);
    EXPECT_EQ(g_calls, "ab");
}

TEST_F(ModHooks, AThrowingHookIsReportedAndEndsTheRound) {
    mods_apu_write_filters() = {pass_a, throws_filter, consume_b};
    testing::internal::CaptureStderr();
    EXPECT_EQ(snes_mod_runtime_filter_apu_write_c(0x2140, 0), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mods: snes_mod_runtime_filter_apu_write_c failed: bad filter\n");
    EXPECT_EQ(mods_last_error(), "Mods are unavailable: bad filter");

    mods_frame_hooks() = {tick_1, tick_throws, tick_2};
    testing::internal::CaptureStderr();
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mods: snes_mod_runtime_frame_tick_c failed: unknown exception\n");
    // The "a" is still there from the filter round, since only SetUp clears the log; tick_1 adds
    // "1" and the throw keeps tick_2 out.
    EXPECT_EQ(g_calls, "a1");
}

TEST_F(ModHooks, VramWatchMarksDirtyOnlyWhenEnabled) {
    VramWatch& watch = mods_vram_watch();
    watch.dirty = 0;
    mods_note_vram_write(0x1234);
    EXPECT_EQ(watch.dirty, 0);
    watch.enabled = 1;
    mods_note_vram_write(0x1234);
    EXPECT_EQ(watch.dirty, 1);
    // TearDown does not touch the watch, so it is switched off here for later tests.
    watch.enabled = 0;
}

} // namespace
