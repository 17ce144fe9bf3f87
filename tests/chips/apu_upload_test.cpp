// End to end: a ROM of ours uploads a sound program through the boot ROM's handshake on
// $2140-$2143, runs it and reads back what it computed.  The test keeps the APU level
// with the CPU in short slices, the way the CPU side's synchronisation will.
#include "rom_runner.h"

#include <gtest/gtest.h>

namespace {

TEST(ApuUpload, ProgramSentThroughTheBootRomRunsAndAnswers) {
    g_ram[0x13] = 0;
    RomRunner runner("apu_upload.sfc");
    Apu* apu = runner.machine()->apu;
    const u64 slice = kMasterCyclesPerLine / 2;
    for (int i = 0; i < 10 * 262 * 2 && g_ram[0x13] != 0xA5; ++i) {
        runner.run_cycles(slice);
        const u64 target = g_cpu.master_cycles * 17088 / kMasterCyclesPerFrame;
        if (target > apu->clock) apu_run_clocks(apu, u32(target - apu->clock));
    }
    ASSERT_EQ(g_ram[0x13], 0xA5) << "the program never answered";
    EXPECT_EQ(g_ram[0x10], 0xDE) << "$37 x $12 = $03DE";
    EXPECT_EQ(g_ram[0x11], 0x03);
    EXPECT_EQ(g_ram[0x12], 0x8D) << "$03DE / 7 = $8D";
    EXPECT_EQ(apu->aram[0x0200], 0x78) << "the upload landed at $0200";
    EXPECT_EQ(apu->ipl_enabled, 0) << "the program switched the boot ROM off";
}

} // namespace
