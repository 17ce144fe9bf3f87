// End to end: a ROM of ours uploads a sound program through the boot ROM's handshake on
// $2140-$2143, runs it and reads back what it computed.  The test keeps the APU level
// with the CPU in short slices, the way the CPU side's synchronisation will.
#include "rom_runner.h"

#include "chips/apu.h"
#include "runtime/apu_sync.h"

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

namespace {

u16 word_at(u32 offset) { return u16(g_ram[offset] | g_ram[offset + 1] << 8); }

double sound_cycles(u64 master) {
    return double(master) * kApuClocksPerFrame / kMasterCyclesPerFrame;
}

// Master cycles from reset to a latch the ROM left at (dot, line) in WRAM, within frame 0.
u64 latched_at(u32 offset) {
    return u64(word_at(offset + 2)) * kMasterCyclesPerLine + word_at(offset) * 4u;
}

// The boot ROM clears its zero page (2388 cycles after 6 of set-up) and shows $AA $BB 10
// cycles later; once started, each byte costs the boot ROM's loop 25 cycles (CMP Y,$F4 3,
// BNE 2, MOV A,$F5 3, MOV $F4,Y 4, MOV [$00]+Y,A 7, INC Y 2, BNE 4), the CPU's loop being
// shorter.  So 128 more bytes take 3200 more sound-CPU cycles, 17088 of them per frame.
TEST(ApuUpload, TheBootRomsHandshakeTakesItsOwnCycles) {
    u64 ends[2] = {};
    for (int k = 0; k < 2; ++k) {
        RomRunner runner(k ? "ipl_timing_384.sfc" : "ipl_timing_256.sfc");
        runner.run_frames(1);
        ASSERT_EQ(g_ram[8], 0xA5) << "the upload ends within the first frame";
        EXPECT_EQ(runner.machine()->apu->core->pc, 0x0200) << "and the program runs";
        // Seen within the CPU's 68-cycle poll and latched a few cycles later.
        EXPECT_NEAR(sound_cycles(latched_at(0)), 2404 + 5, 5) << "$BB seen";
        ends[k] = latched_at(4);
    }
    // Without the access-cycle model a read falls at its instruction's start and may see the
    // CPU's byte a few cycles early.
    if (apu_access_model()) {
        EXPECT_NEAR(sound_cycles(ends[1] - ends[0]), 128 * 25, 1.0);
    }
}

} // namespace
