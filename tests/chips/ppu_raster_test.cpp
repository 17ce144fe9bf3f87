// Raster capture and replay: what a field logs and when, OAM snapshots, the line-by-line
// replay with its held HDMAEN, the register restore after a render, the frame-boundary
// latches, the raster block and the per-frame copy of the write log.
#include "machine_fixture.h"

#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

class Raster : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
    Ppu* ppu = tm.ppu.get();
    // The log is global, so it outlives the fixture and its machine.
    RasterFields& R = g_raster_fields;

    // Leaves capture off for the next test. BlockRoundTripsBothFields relies on this, since its
    // first save expects the two-byte "capture off" block.
    void TearDown() override { ppu_raster_reset(); }

    // Only stores the counters. No time passes and no event fires, so a test may jump backwards or
    // skip lines freely.
    void beam(u16 v, u16 h) {
        tm.m.regs.v = v;
        tm.m.regs.h = h;
    }
    // Goes straight to the PPU and not over the bus. reg is the low byte of the address, so 0x0D
    // is $210D. HDMAEN has no such route and is written with bus_write_cpu_reg.
    void write(u8 reg, u8 v) { ppu_write_register(ppu, reg, v); }
    // Opens a field at the start of vblank.
    void capture() {
        beam(225, 0);
        ppu_raster_begin_capture(ppu);
    }
    // There are two fields and R.current is 0 or 1, so XOR with 1 gives the other one. A swap
    // exchanges the roles without moving data: a reference taken from current() before the swap
    // still names the same field, which completed() then returns.
    RasterField& current() { return R.fields[R.current]; }
    RasterField& completed() { return R.fields[R.current ^ 1]; }
};

// --- Capture -----------------------------------------------------------------------------------

TEST_F(Raster, WritesAreLoggedByTheirVblankRelativeLine) {
    struct Case {
        u16 v, h, line;
    };
    const Case cases[] = {{100, 10, 136}, {100, 700, 137}, {0, 10, 36},    {0, 600, 37},
                          {225, 10, 0},   {261, 700, 36},  {224, 800, 261}};
    capture();
    for (const Case& c : cases) {
        beam(c.v, c.h);
        write(0x0D, 0x12);
    }
    // Must stop the test on a mismatch, since the loop below would otherwise read entries this
    // field never wrote.
    ASSERT_EQ(current().write_count, std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(current().writes[i].line, cases[i].line)
            << "v " << cases[i].v << " h " << cases[i].h;
        EXPECT_EQ(current().writes[i].address, 0x210D);
    }
    // HDMAEN comes from the bus with the raw line.
    beam(100, 10);
    // At the same beam position, h 10, a PPU write was filed under 136. This one gets 100 + 37 =
    // 137 because the early-write rule is not applied to it.
    bus_write_cpu_reg(&tm.m, 0x420C, 0x81);
    EXPECT_EQ(current().writes[std::size(cases)].line, 137);
    EXPECT_EQ(current().writes[std::size(cases)].address, 0x420C);
}

// Each way of staying out of the log is tried within one open field, and the single count of 0
// covers them all. Source and suppression are globals, so each is put back before the next
// attempt.
TEST_F(Raster, WhatIsNotLogged) {
    capture();
    for (u8 reg : {u8(0x04), u8(0x15), u8(0x16), u8(0x17), u8(0x18), u8(0x19), u8(0x34), u8(0x3F)})
        write(reg, 0x01);
    g_ppu_write_source = 3;
    write(0x2C, 0x01);
    g_ppu_write_source = 0;
    g_ppu_capture_suppressed = 1;
    write(0x2C, 0x02);
    g_ppu_capture_suppressed = 0;
    // Capture follows the machine's own PPU; a second instance in the same process must leave the
    // field alone.
    auto other = std::make_unique<Ppu>();
    ppu_reset(other.get());
    ppu_write_register(other.get(), 0x2C, 0x03); // not the machine's PPU
    EXPECT_EQ(current().write_count, 0u);
    ppu_raster_reset();
    write(0x2C, 0x04);
    EXPECT_EQ(current().write_count, 0u) << "capture is off";
}

TEST_F(Raster, VramChangesAtOnceAndIsNeverReplayed) {
    capture();
    // VMAIN 0x80 steps after the high byte, so the pair 0x34, 0x12 lands as one word at 0x1000.
    write(0x15, 0x80);
    write(0x16, 0x00);
    write(0x17, 0x10);
    write(0x18, 0x34);
    write(0x19, 0x12);
    EXPECT_EQ(ppu->vram[0x1000], 0x1234);
    beam(224, 1363);
    ppu_raster_swap_field();
    ppu_raster_begin_render(ppu);
    ppu_raster_replay_to_line(ppu, 223);
    ppu_raster_end_render(ppu);
    EXPECT_EQ(ppu->vram[0x1000], 0x1234);
}

TEST_F(Raster, CgramWritesAreReplayedAtTheirLine) {
    // CGADD first, then the low and the high byte, so each call logs three writes and leaves no
    // half-written pair behind.
    auto colour = [&](u8 index, u16 c) {
        write(0x21, index);
        write(0x22, u8(c));
        write(0x22, u8(c >> 8));
    };
    capture();
    colour(5, 0x1111); // in vblank: the palette the frame starts with
    // Every visible line rewrites 32 colours, as a raster palette effect does.
    for (u16 v = 1; v <= 224; ++v) {
        // At h 1100 the write counts for line v itself and so shows from line v + 1.
        beam(v, 1100);
        write(0x21, 0);
        // Colour k becomes k << 8 | v, which names both the colour and the line it came from. With
        // CGADD this makes 65 writes a line, or 14560 over 224 lines, plus three for each of the
        // two colour() calls.
        for (int k = 0; k < 32; ++k) {
            write(0x22, u8(v));
            write(0x22, u8(k));
        }
        if (v == 100) colour(5, 0x2222); // on top of line 100's colours
    }
    beam(224, 1363);
    ppu_raster_swap_field();
    EXPECT_EQ(completed().dropped, 0u) << "a full frame of palette writes fits";
    beam(230, 700);
    colour(5, 0x3333); // after the field: the live palette
    ppu_raster_begin_render(ppu);
    ppu_raster_replay_to_line(ppu, 0);
    EXPECT_EQ(ppu->cgram[5], 0x1111) << "before line 1";
    ppu_raster_replay_to_line(ppu, 49);
    EXPECT_EQ(ppu->cgram[5], 0x0531) << "line 49's colour for line 50";
    EXPECT_EQ(ppu->cgram[31], 0x1F31);
    ppu_raster_replay_to_line(ppu, 100);
    EXPECT_EQ(ppu->cgram[5], 0x2222);
    ppu_raster_replay_to_line(ppu, 223);
    EXPECT_EQ(ppu->cgram[6], 0x06DF);
    ppu_raster_end_render(ppu);
    EXPECT_EQ(ppu->cgram[5], 0x3333) << "the live palette comes back";
    EXPECT_EQ(ppu->cgram[6], 0x06E0) << "line 224's writes are part of it";
    EXPECT_EQ(current().cgram.colours[6], 0x06E0) << "the next field starts from line 224's";
}

TEST_F(Raster, AFullFieldCountsWhatItDrops) {
    capture();
    // The bound is inclusive, so one write more than the field can hold is made. The extra one is
    // counted and not stored.
    for (u32 i = 0; i <= kRasterMaxWrites; ++i)
        write(0x2C, u8(i));
    EXPECT_EQ(current().write_count, kRasterMaxWrites);
    EXPECT_EQ(current().dropped, 1u);
}

TEST_F(Raster, OamSnapshotsPerLineAndTheOverflowMergesIntoTheLast) {
    capture();
    write(0x02, 0);
    write(0x03, 0);
    for (int k = 0; k < 9; ++k) {
        beam(u16(10 + k), 700);
        write(0x04, u8(k)); // two bytes: OBJ 0's X and Y
        write(0x04, u8(0x40 + k));
    }
    RasterField& f = current();
    EXPECT_EQ(f.snapshot_count, 8u);
    EXPECT_EQ(f.snapshot_overflow, 1u);
    // The last snapshot stays open until the field is swapped, so that further writes can still go
    // into it.
    EXPECT_EQ(f.snapshot_open, 1u);
    EXPECT_EQ(f.snapshots[0].line, 10 + 37);
    EXPECT_EQ(f.snapshots[0].oam[1], 0x40) << "the OAM after line 10's writes";
    // A snapshot's image is taken when a later line first writes OAM, before that write lands.
    EXPECT_EQ(f.snapshots[0].oam[2], 0) << "and before line 11's";
    EXPECT_EQ(f.snapshots[1].oam[2], 1);
    beam(224, 1363);
    ppu_raster_swap_field();
    EXPECT_EQ(f.snapshot_open, 0u);
    EXPECT_EQ(f.snapshots[7].line, 18 + 37) << "the eighth carries the ninth line";
    EXPECT_EQ(f.snapshots[7].oam[16], 8) << "and the OAM after it";
}

// --- Replay ------------------------------------------------------------------------------------

TEST_F(Raster, ReplayDrawsEachLineFromItsWritesAndPutsTheLiveStateBack) {
    capture();
    beam(230, 0);
    write(0x0D, 0x11); // BG1HOFS $011 during vblank
    write(0x0D, 0x00);
    beam(50, 700);
    write(0x0D, 0x22);
    write(0x0D, 0x00);
    write(0x05, 0x01);
    write(0x02, 0x00); // OAM written on line 60
    write(0x03, 0x00);
    beam(60, 700);
    write(0x04, 0x77);
    write(0x04, 0x20);
    beam(120, 700);
    write(0x0D, 0x33);
    write(0x0D, 0x00);
    beam(224, 1363);
    ppu_raster_swap_field();
    // The guest goes on in the next field.
    beam(226, 100);
    write(0x2C, 0x1F);
    write(0x04, 0x99); // OAM word 1 now starts 0x99
    write(0x04, 0x01);
    // Poked past the register write, so neither the log nor the baseline holds it. The end of the
    // render has to notice the difference and keep the live value.
    ppu->regs.setini = 0x04; // as a state load would: no field has seen it

    ppu_raster_begin_render(ppu);
    EXPECT_EQ(ppu->regs.hofs[0], 0) << "the drawn field's baseline";
    EXPECT_EQ(ppu->oam[0], 0) << "and its OAM at field open";
    struct Step {
        int line;
        u16 hofs;
        u8 bgmode;
        u16 oam0;
    };
    const Step steps[] = {{261, 0x011, 0, 0x0000}, {49, 0x011, 0, 0x0000},
                          {50, 0x022, 1, 0x0000},  {60, 0x022, 1, 0x2077},
                          {119, 0x022, 1, 0x2077}, {120, 0x033, 1, 0x2077}};
    for (const Step& s : steps) {
        ppu_raster_replay_to_line(ppu, s.line);
        EXPECT_EQ(ppu->regs.hofs[0], s.hofs) << "line " << s.line;
        EXPECT_EQ(ppu->regs.bgmode, s.bgmode) << "line " << s.line;
        EXPECT_EQ(ppu->oam[0], s.oam0) << "line " << s.line;
        EXPECT_EQ(ppu->regs.setini, 0) << "drawn from the baseline";
    }
    // The message count is global and capped, so earlier tests may have used it up. The text is
    // looked for only while fewer than three have been printed.
    const u32 printed = R.messages;
    testing::internal::CaptureStderr();
    ppu_raster_end_render(ppu);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ppu->regs.hofs[0], 0x033);
    EXPECT_EQ(ppu->regs.tm, 0x1F) << "the next field's writes are applied";
    EXPECT_EQ(ppu->regs.setini, 0x04) << "the guest reads back what it has";
    EXPECT_EQ(ppu->oam[0], 0x2077);
    EXPECT_EQ(ppu->oam[1], 0x0199);
    EXPECT_EQ(ppu->oam_address, 2) << "the OAM address as the guest left it";
    if (printed < 3) {
        EXPECT_NE(err.find("[raster] kept 1 register byte(s)"), std::string::npos);
    }
}

TEST_F(Raster, TheStaleBaselineMessageIsPrintedAtMostThreeTimes) {
    // The threadsafe style starts the test program afresh for the child, so the message count
    // begins at 0 there whatever ran before.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            for (int i = 0; i < 5; ++i) {
                capture();
                beam(224, 1363);
                ppu_raster_swap_field();
                // Each pass opens its field with the value the pass before left and then changes
                // it, so all five passes find one stale byte. Only three print, and the count goes
                // out as the exit code.
                ppu->regs.cgadsub = u8(i + 1);
                ppu_raster_begin_render(ppu);
                ppu_raster_end_render(ppu);
            }
            std::exit(int(g_raster_fields.messages));
        },
        ::testing::ExitedWithCode(3), "kept 1 register byte\\(s\\) the drawn field's baseline");
}

TEST_F(Raster, OnlyTheLaterOfTwoHdmaenWritesInOneStepIsTaken) {
    capture();
    beam(10, 100);
    bus_write_cpu_reg(&tm.m, 0x420C, 0x01);
    bus_write_cpu_reg(&tm.m, 0x420C, 0x06);
    beam(30, 100);
    bus_write_cpu_reg(&tm.m, 0x420C, 0x08);
    beam(224, 1363);
    ppu_raster_swap_field();
    ppu_raster_begin_render(ppu);
    u8 v = 0;
    ppu_raster_replay_to_line(ppu, 261);
    // Returns 0 while no write has been passed, and leaves nothing to take.
    EXPECT_EQ(ppu_raster_take_hdmaen(&v), 0);
    ppu_raster_replay_to_line(ppu, 20);
    EXPECT_EQ(ppu_raster_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x06);
    EXPECT_EQ(ppu_raster_take_hdmaen(&v), 0) << "given once";
    ppu_raster_replay_to_line(ppu, 30);
    EXPECT_EQ(ppu_raster_take_hdmaen(&v), 1);
    EXPECT_EQ(v, 0x08);
    ppu_raster_end_render(ppu);
}

TEST_F(Raster, FrameBoundaryLatches) {
    // Sets both the overscan bit (2) and the interlace bit (0). The internal OAM address is made
    // different from the one in the registers, so a reload can be told from no reload.
    ppu->regs.setini = 0x05;
    ppu->regs.oamaddl = 0x40;
    ppu->regs.oamaddh = 0x01;
    ppu->oam_address = 0x10;
    ppu->oam_flipflop = 1;
    ppu->regs.inidisp = 0x80;
    ppu_latch_overscan(ppu);
    ppu_vblank_start(ppu);
    EXPECT_EQ(ppu->overscan_latch, 1);
    EXPECT_EQ(ppu->interlace_latch, 1);
    EXPECT_EQ(ppu->oam_address, 0x10) << "forced blank keeps the OAM address";
    ppu->regs.inidisp = 0x0F;
    ppu->regs.setini = 0;
    // Called alone this time. With forced blank off it reloads the OAM address from OAMADDL/H and
    // clears the flip-flop, and it also takes the interlace bit anew.
    ppu_vblank_start(ppu);
    EXPECT_EQ(ppu->oam_address, 0x40);
    EXPECT_EQ(ppu->oam_high_table, 1);
    EXPECT_EQ(ppu->oam_flipflop, 0);
    EXPECT_EQ(ppu->interlace_latch, 0);
}

// --- Raster block ------------------------------------------------------------------------------

TEST_F(Raster, BlockRoundTripsBothFields) {
    // Two bytes of head and two fields of 103820: 1148 fixed bytes, 6 for each of 16384 writes,
    // and 8 snapshots of 2 + 544 bytes.
    std::vector<u8> block(207642); // the largest block
    EXPECT_EQ(ppu_raster_save_block(block.data(), block.size()), 2u) << "capture off";
    EXPECT_EQ(block[0], 0);
    EXPECT_TRUE(ppu_raster_load_block(block.data(), 2));
    EXPECT_EQ(R.capture_on, 0);

    capture();
    beam(40, 700);
    write(0x2C, 0x11);
    write(0x04, 0x55);
    beam(224, 1363);
    ppu_raster_swap_field();
    beam(230, 700);
    write(0x2D, 0x22);
    write(0x04, 0x66); // an open snapshot: its line only
    const size_t n = ppu_raster_save_block(block.data(), block.size());
    // Each field has one 6-byte write and one 2-byte snapshot line. Only the closed snapshot adds
    // its image: 512 bytes of the low OAM table and 32 of the high one.
    const size_t first = 1148 + 6 + 2, second = 1148 + 6 + 2 + 544;
    EXPECT_EQ(n, 2 + first + second);
    EXPECT_EQ(ppu_raster_save_block(block.data(), n - 1), 0u) << "does not fit";
    EXPECT_EQ(ppu_raster_save_block(nullptr, n), 0u);

    const RasterField saved_current = current(), saved_completed = completed();
    ppu_raster_reset();
    // Wipes both fields so that what is checked after the load can only have come from the block.
    std::memset(&R.fields, 0, sizeof R.fields);
    ASSERT_TRUE(ppu_raster_load_block(block.data(), n));
    EXPECT_EQ(R.capture_on, 1);
    EXPECT_EQ(R.completed, 1);
    EXPECT_EQ(current().write_count, saved_current.write_count);
    EXPECT_EQ(current().writes[0].address, 0x212D);
    EXPECT_EQ(current().snapshot_open, 1u);
    EXPECT_EQ(completed().write_count, 1u);
    EXPECT_EQ(completed().writes[0].line, 40 + 37);
    EXPECT_EQ(completed().snapshots[0].line, saved_completed.snapshots[0].line);
    EXPECT_EQ(std::memcmp(completed().snapshots[0].oam, saved_completed.snapshots[0].oam, 512), 0);
    std::vector<u8> again(n);
    EXPECT_EQ(ppu_raster_save_block(again.data(), again.size()), n);
    // Saving what was loaded must give the same bytes, which covers the fields not compared one by
    // one.
    EXPECT_EQ(again, std::vector<u8>(block.begin(), block.begin() + long(n)));
}

TEST_F(Raster, BadBlocksLeaveCaptureOff) {
    capture();
    write(0x2C, 0x11);
    std::vector<u8> block(207642);
    const size_t n = ppu_raster_save_block(block.data(), block.size());
    ASSERT_GT(n, 2u);
    struct Case {
        const char* name;
        size_t offset;
        u32 value;
        size_t length;
    };
    // Offsets count from the 2-byte head. The entries start at 76 and push what follows them by 6
    // bytes for the one write, hence the + 6. Inside an entry the address sits at byte 2. Offset 0
    // means the bytes stay as saved and only the length is cut.
    const Case cases[] = {
        {"too many writes", 2 + 68, kRasterMaxWrites + 1, n},
        {"9 snapshots", 2 + 1136 + 6, 9, n},
        {"open flag without a snapshot", 2 + 1140 + 6, 1, n},
        {"a write no capture could log", 2 + 76 + 2, 0x2118, n},
        {"short", 0, 0, n - 1},
        {"shorter than the head", 0, 0, 40},
    };
    for (const Case& c : cases) {
        std::vector<u8> bad(block.begin(), block.begin() + long(n));
        // The address is two bytes wide; copying four would also overwrite the entry's value. The
        // counts and the flag take four.
        if (c.offset) std::memcpy(bad.data() + c.offset, &c.value, c.name[0] == 'a' ? 2 : 4);
        // Turns capture on before each load, so the 0 checked below shows that the failed load
        // switched it off.
        ppu_raster_begin_capture(ppu);
        EXPECT_FALSE(ppu_raster_load_block(bad.data(), c.length)) << c.name;
        EXPECT_EQ(R.capture_on, 0) << c.name;
    }
    EXPECT_FALSE(ppu_raster_load_block(nullptr, n));
    EXPECT_FALSE(ppu_raster_load_block(block.data(), 1));
}

// --- Write log ---------------------------------------------------------------------------------

TEST(WriteLog, CopyFrameTakesTheWritesAfterThePreviousFramesLastLineFirst) {
    const u32 saved_frame = g_frame_counter;
    g_ppu_write_log_count = 0; // empty, as at start-up: a full ring from a run before looks lossy
    auto log = [](u32 frame, u16 line, u8 value) {
        g_frame_counter = frame;
        g_ppu_write_log_frame = frame;
        g_ppu_write_log_line = line;
        ppu_write_log_add(0x420C, value);
    };
    log(70001, 100, 1); // frame F - 1, on screen: not F's
    log(70001, 225, 2); // after F - 1's last line
    log(70002, 0, 3);
    log(70002, 50, 4);
    log(70002, 225, 5); // F + 1's
    PpuWriteLogEntry out[8];
    // Starts at a value the call never reports, so the 0 checked below shows that it was written.
    int truncated = -1;
    ASSERT_EQ(ppu_write_log_copy_frame(70002, out, 8, &truncated), 3);
    EXPECT_EQ(truncated, 0);
    EXPECT_EQ(out[0].value, 2);
    EXPECT_EQ(out[0].frame, 70002u);
    EXPECT_EQ(out[0].line, 0xFFFF) << "line -1";
    EXPECT_EQ(out[1].value, 3);
    EXPECT_EQ(out[2].value, 4);
    EXPECT_EQ(out[2].line, 50);
    EXPECT_EQ(ppu_write_log_copy_frame(70002, out, 2, nullptr), 2) << "at most the capacity";

    // A full ring whose oldest entry is already F's may have lost some of them.
    for (u32 i = 0; i < kPpuWriteLogSize; ++i)
        log(70003, u16(i % 200), 6);
    // The lines stay below 200, so every entry belongs to 70003. With the ring full, its oldest
    // entry is one of them and earlier ones may have been overwritten, which truncated reports.
    EXPECT_EQ(ppu_write_log_copy_frame(70003, out, 8, &truncated), 8);
    EXPECT_EQ(truncated, 1);
    g_frame_counter = saved_frame;
    // The log's state is global, so it is emptied again for the tests that follow.
    g_ppu_write_log_count = 0;
    g_ppu_write_log_frame = -1;
    g_ppu_write_log_line = 225;
}

} // namespace
