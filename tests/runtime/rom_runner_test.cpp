/*
 * Boots two small test ROMs for one frame each and checks the work RAM mark, native mode, the
 * stack pointer and the WAI.
 */
#include "rom_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(RomRunner, MinimalRomsBootAndMarkWram) {
    for (const char* rom : {"minimal_lorom.sfc", "minimal_hirom_sram.sfc"}) {
        g_ram[0] = 0;
        RomRunner runner(rom);
        runner.run_frames(1);
        EXPECT_EQ(g_ram[0], 0xA5) << rom;
        EXPECT_EQ(runner.core().flag_e, 0) << rom;
        EXPECT_EQ(runner.core().S, 0x1FFF) << rom;
        EXPECT_EQ(runner.core().waiting, 1) << "idles in WAI";
    }
}

} // namespace
