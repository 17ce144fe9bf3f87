/*
 * Checks that a saved machine state, and the host block at its end, survive a round trip through
 * the save and load calls. The tests set globals to known values, save, overwrite them and load,
 * so that a value the load fails to write back shows up. A state ends in a four-byte length and
 * the host block, and several tests cut or replace that tail at offsets counted back from the end.
 * Snapshots use their own save and restore calls and carry a host block too.
 */
#include "machine_fixture.h"

#include "chips/sdsp.h"
#include "host/title_game.h"
#include "runtime/apu_sync.h"
#include "runtime/host_block.h"
#include "runtime/interp_bridge.h"
#include "runtime/interp_frame.h"
#include "runtime/save_state.h"
#include "runtime/state_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// gtest builds a new fixture for each test, so tm is a new machine every time. It exists before
// SetUp attaches the game info and is destroyed only after TearDown has detached it.
class TitleState : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x8000)};
    void SetUp() override { rt_attach_game_info(&g_title_game_info); }
    void TearDown() override { rt_attach_game_info(nullptr); }

    static std::vector<u8> save() {
        // The first call passes no buffer and serves only to get the size. A function that returns
        // a value cannot use ASSERT, so a mismatch is recorded without ending the test.
        std::vector<u8> state(rt_save_state(nullptr, 0));
        EXPECT_EQ(rt_save_state(state.data(), state.size()), state.size());
        return state;
    }
};

TEST_F(TitleState, HostBlockTravelsWithTheState) {
    g_frame_counter = 321;
    g_memsel = 1;
    hdmaen_last = 0x44;
    g_cpu.master_cycles = 123456;
    g_cpu.A = 0xBEEF;
    g_apu_clocks.apu_frame_end = 777;
    rt_dram_refresh_set(11, 222);
    rt_interp_resume_set(0xC01234, 1);
    const std::vector<u8> state = save();

    g_frame_counter = 1;
    g_memsel = 0;
    hdmaen_last = 0;
    g_cpu.A = 0;
    g_apu_clocks.apu_frame_end = 0;
    rt_dram_refresh_set(0, 0);
    rt_interp_resume_set(0x008000, 0);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(g_frame_counter, 321u);
    EXPECT_EQ(g_memsel, 1);
    EXPECT_EQ(hdmaen_last, 0x44);
    EXPECT_EQ(g_cpu.A, 0xBEEF);
    EXPECT_EQ(g_cpu.wram, g_ram) << "the live work-RAM pointer is kept";
    EXPECT_EQ(g_apu_clocks.apu_frame_end, 777u);
    u64 acc = 0, mark = 0;
    rt_dram_refresh_get(&acc, &mark);
    EXPECT_EQ(acc, 11u);
    EXPECT_EQ(mark, 222u);
    u32 pc = 0;
    u8 waiting = 0;
    rt_interp_resume_get(&pc, &waiting);
    EXPECT_EQ(waiting, 1) << "blocked in WAI when saved";
}

TEST_F(TitleState, AStateCutShortInAnyBlockLeavesTheMachineAsItWas) {
    g_ram[0x200] = 0x11;
    g_frame_counter = 40;
    const std::vector<u8> state = save();
    g_ram[0x200] = 0x22;
    g_frame_counter = 41;
    g_cpu.A = 0x1357;
    const std::vector<u8> wram_before(g_ram, g_ram + kWramSize);
    const u64 epoch = rt_state_epoch();
    const size_t host_at = state.size() - kHostBlockSize - 4; // the host block's length field

    struct Cut {
        const char* block;
        size_t length;
    };
    // From host_at, 2 bytes on is the middle of the length field and 10 bytes on is six bytes into
    // the block. The live values differ from the saved ones (0x22 against 0x11, 41 against 40), so
    // a load that wrote anything before it noticed the missing end would show.
    for (const Cut& cut :
         {Cut{"machine body", state.size() / 2}, Cut{"host block length", host_at + 2},
          Cut{"host block header", host_at + 10}, Cut{"host block", state.size() - 100},
          Cut{"last byte", state.size() - 1}}) {
        EXPECT_FALSE(rt_load_state(state.data(), cut.length)) << cut.block;
        EXPECT_TRUE(std::equal(wram_before.begin(), wram_before.end(), g_ram)) << cut.block;
        EXPECT_EQ(g_frame_counter, 41u) << cut.block;
        EXPECT_EQ(g_cpu.A, 0x1357) << cut.block;
        EXPECT_EQ(rt_state_epoch(), epoch) << cut.block;
    }
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(g_ram[0x200], 0x11);
    EXPECT_EQ(g_frame_counter, 40u);
}

// Replaces the host block inside a saved state with one of another length.
std::vector<u8> with_host_block(const std::vector<u8>& state, const std::vector<u8>& block) {
    // Keeps everything before the length field, then adds the new length in the host's byte order
    // and the new block. The state passed in must end in a current-size block, or this offset
    // lands elsewhere.
    const size_t at = state.size() - kHostBlockSize - 4;
    std::vector<u8> out(state.begin(), state.begin() + long(at));
    const u32 size = u32(block.size());
    out.insert(out.end(), reinterpret_cast<const u8*>(&size),
               reinterpret_cast<const u8*>(&size) + 4);
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

TEST_F(TitleState, OlderHostBlocksConvert) {
    g_frame_counter = 50;
    g_apu_clocks.apu_base_rest = 1234;
    g_apu_clocks.frame_end_rest = 5678;
    const std::vector<u8> state = save();
    // Built before the globals change, so it holds the same frame counter, 50, as the saved state.
    // The older layouts below are cut from its bytes.
    HostStateBlock current;
    rt_host_block_build(&current);
    const u64 current_grant = g_apu_clocks.last_grant;

    // The current block keeps the parts of a clock carried between frames.
    g_apu_clocks.apu_base_rest = g_apu_clocks.frame_end_rest = 0;
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(g_apu_clocks.apu_base_rest, 1234u);
    EXPECT_EQ(g_apu_clocks.frame_end_rest, 5678u);

    // Version 6: no frame APU clocks; the live ones carry on.
    std::vector<u8> v6(current.bytes, current.bytes + 18576);
    // The version number is at byte 4 of the block. In version 8 the four clocks fill bytes 18576
    // to 18607, so a cut at 18576 leaves them out.
    const u32 six = 6;
    std::memcpy(v6.data() + 4, &six, 4);
    g_apu_clocks.last_grant = 999;
    g_frame_counter = 0;
    ASSERT_TRUE(
        rt_load_state(with_host_block(state, v6).data(), with_host_block(state, v6).size()));
    EXPECT_EQ(g_frame_counter, 50u);
    EXPECT_EQ(g_apu_clocks.last_grant, 999u);

    // Version 7: the frame APU clocks sat 40 bytes earlier.
    std::vector<u8> v7(current.bytes, current.bytes + 18568);
    const u32 seven = 7;
    std::memcpy(v7.data() + 4, &seven, 4);
    const u64 grant = 4242;
    // Four 8-byte clocks end this 18568-byte block, so they start at 18536 and the last is at
    // 18560, which is 18600 less 40.
    std::memcpy(v7.data() + 18560, &grant, 8); // the last of the four clocks
    g_frame_counter = 0;
    g_apu_clocks.last_grant = 0;
    ASSERT_TRUE(
        rt_load_state(with_host_block(state, v7).data(), with_host_block(state, v7).size()));
    EXPECT_EQ(g_frame_counter, 50u);
    EXPECT_EQ(g_apu_clocks.last_grant, 4242u);

    // Version 8: no parts of a clock carried between frames; they load as 0.
    std::vector<u8> v8(current.bytes, current.bytes + 18608);
    const u32 eight = 8;
    std::memcpy(v8.data() + 4, &eight, 4);
    g_frame_counter = 0;
    // A value of 77 is neither saved nor expected, so fields left alone by the load would be
    // noticed.
    g_apu_clocks.apu_base_rest = g_apu_clocks.frame_end_rest = 77;
    ASSERT_TRUE(
        rt_load_state(with_host_block(state, v8).data(), with_host_block(state, v8).size()));
    EXPECT_EQ(g_frame_counter, 50u);
    EXPECT_EQ(g_apu_clocks.last_grant, current_grant);
    EXPECT_EQ(g_apu_clocks.apu_base_rest, 0u);
    EXPECT_EQ(g_apu_clocks.frame_end_rest, 0u);

    // Any other length is not a host block: the machine body still loads, the host part not.
    g_frame_counter = 7;
    // The load still returns true, so its result does not tell a caller that the host part was
    // passed over.
    std::vector<u8> odd(100, 0);
    ASSERT_TRUE(
        rt_load_state(with_host_block(state, odd).data(), with_host_block(state, odd).size()));
    EXPECT_EQ(g_frame_counter, 7u);
}

} // namespace

namespace {

TEST_F(TitleState, SnapshotsRestoreWithoutCountingAsALoad) {
    std::vector<u8> snapshot(rt_snapshot_size());
    g_frame_counter = 99;
    g_ram[0x42] = 0x42;
    SDsp* dsp = tm.apu.dsp;
    ASSERT_NE(dsp, nullptr);
    dsp->ring[5] = StereoSample{123, -45};
    // The save returns the bytes it used, which may be fewer than rt_snapshot_size gave. The
    // restore needs exactly that count, because the host block must be the last thing in the data.
    const u64 size = rt_snapshot_save(snapshot.data(), snapshot.size());
    ASSERT_GT(size, 0u);
    EXPECT_LE(size, snapshot.size());

    g_frame_counter = 1;
    g_ram[0x42] = 0;
    dsp->ring[5] = StereoSample{7, 7}; // sound made since the snapshot stays
    const u64 epoch = rt_state_epoch();
    ASSERT_TRUE(rt_snapshot_restore(snapshot.data(), size));
    EXPECT_EQ(rt_state_epoch(), epoch);
    EXPECT_EQ(g_frame_counter, 99u);
    EXPECT_EQ(g_ram[0x42], 0x42);
    EXPECT_EQ(dsp->ring[5].left, 7);

    EXPECT_FALSE(rt_snapshot_restore(snapshot.data(), size - 1)) << "the host block must end it";
    std::vector<u8> bad(snapshot.begin(), snapshot.begin() + long(size));
    bad[size - kHostBlockSize - 2] = 0xFF; // a raster length past the data
    EXPECT_FALSE(rt_snapshot_restore(bad.data(), bad.size()));
}

} // namespace
