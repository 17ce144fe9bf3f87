#include "interp_fixture.h"
#include "rom_runner.h"

#include "runtime/frame.h"
#include "runtime/interp_frame.h"

#include <gtest/gtest.h>

namespace {

u16 word_at(u32 offset) { return u16(g_ram[offset] | g_ram[offset + 1] << 8); }

TEST(InterpFrame, FirstFrameTakesTheResetVectorAndNoNmi) {
    for (const char* rom : {"nmi_counter_lorom.sfc", "nmi_counter_hirom.sfc"}) {
        SCOPED_TRACE(rom);
        RomRunner runner(rom);
        runner.run_frames(1);
        EXPECT_EQ(word_at(0), 0) << "NMI was enabled in the first frame, yet none is taken";
        EXPECT_EQ(runner.core().waiting, 1);
        runner.run_frames(4);
        EXPECT_EQ(word_at(0), 4);
    }
}

TEST(InterpFrame, RestartAndResetStartTheGameAgain) {
    RomRunner runner("nmi_counter_lorom.sfc");
    runner.run_frames(5);
    ASSERT_EQ(word_at(0), 4);

    rt_interp_restart(); // work RAM stays: only the reset code clears the counter
    runner.run_frames(1);
    EXPECT_EQ(word_at(0), 0);
    runner.run_frames(2);
    EXPECT_EQ(word_at(0), 2);

    rt_reset(0);
    EXPECT_EQ(runner.cpu().S, 0x01FF);
    runner.run_frames(1);
    EXPECT_EQ(runner.cpu().S, 0x1FFF) << "the reset code ran again";
    EXPECT_EQ(word_at(0), 0);
    runner.run_frames(3);
    EXPECT_EQ(word_at(0), 3);
}

TEST(InterpFrame, EveryFrameEndsAtTheStartOfLine225) {
    RomRunner runner("minimal_lorom.sfc");
    for (int frame = 0; frame < 3; ++frame) {
        runner.run_frames(1);
        const Machine* m = runner.machine();
        EXPECT_EQ(runner.cpu().master_cycles, 225ull * 1364 + u64(frame) * kMasterCyclesPerFrame);
        EXPECT_EQ(m->master_clock, runner.cpu().master_cycles);
        EXPECT_EQ(m->regs.v, 225);
        EXPECT_EQ(m->regs.h, 0);
    }
}

TEST(InterpFrame, IrqsWakeMainCodeFromWai) {
    RomRunner runner("hv_irq_v.sfc");
    runner.run_frames(3);
    EXPECT_EQ(word_at(0), 3) << "one V-IRQ per frame";
    EXPECT_EQ(word_at(2), 2) << "and NMIs after the first frame";
    EXPECT_EQ(runner.core().waiting, 1);
}

// Hand-made frames: main code at $8000, the native IRQ vector at $9000 (it marks $7E:0020).
struct HandFrame : InterpFixture {
    HandFrame() {
        code(0x8000, {0xE6, 0x10, 0x80, 0xFC});                         // INC $10; BRA back
        code(0x9000, {0xA9, 0x01, 0x85, 0x20, 0xAD, 0x11, 0x42, 0x40}); // mark, ack, RTI
        code(0xFFEE, {0x00, 0x90});
        rt_interp_resume_set(0x008000, 0);
    }
    ~HandFrame() { rt_interp_restart(); }
};

TEST(InterpFrame, PendingIrqWaitsWhileInterruptsAreMasked) {
    for (const u8 masked : {u8(1), u8(0)}) {
        SCOPED_TRACE(masked ? "I set" : "I clear");
        HandFrame f;
        g_cpu.i = masked;
        f.tm.m.regs.timeup = 1;
        g_ram[0x10] = g_ram[0x20] = 0;
        rt_interp_run_frame();
        EXPECT_EQ(g_ram[0x20], masked ? 0 : 1);
        EXPECT_GT(g_ram[0x10], 0) << "main code ran";
        EXPECT_EQ(g_cpu.i, masked) << "RTI gave main code its flags back";
    }
}

// A pending NMI belongs to the interpreted frame: a scheduled run outside it (as a recompiled
// title's bridge makes) goes on; the frame takes it, whatever I says.
TEST(InterpFrame, PendingNmiIsTakenByTheInterpretedFrameOnly) {
    HandFrame f;
    f.code(0x9100, {0xA9, 0x01, 0x85, 0x21, 0x40}); // mark $21; RTI
    f.code(0xFFEA, {0x00, 0x91});
    f.tm.m.nmi_flag = 1;
    bus_write_cpu_reg(&f.tm.m, 0x4200, 0x80);
    ASSERT_EQ(f.tm.m.regs.nmi_pending, 1);
    g_ram[0x10] = g_ram[0x21] = 0;
    const u64 start = g_cpu.master_cycles;
    interp_set_deadline(start + 20000);
    interp_run_scheduled(&g_cpu, 0x008000);
    interp_set_deadline(0);
    EXPECT_GT(g_cpu.master_cycles, start + 19000) << "ran on to its deadline";
    EXPECT_EQ(g_ram[0x21], 0);
    g_cpu.i = 1;
    rt_interp_run_frame();
    EXPECT_EQ(g_ram[0x21], 1);
    EXPECT_EQ(f.tm.m.regs.nmi_pending, 0);
}

TEST(InterpFrame, InterruptEntryKeepsTheStackBalancedInBothModes) {
    struct Case {
        u8 e;
        u16 s;
        u32 pushed;
    };
    for (const Case& c : {Case{0, 0x1FF0, 4}, Case{1, 0x01F0, 3}}) {
        SCOPED_TRACE(c.e ? "emulation" : "native");
        InterpFixture f;
        f.code(0x8000, {0x08, 0x68, 0x85, 0x30, 0x40}); // PHP; PLA; STA $30; RTI
        g_cpu.e = c.e;
        g_cpu.S = c.s;
        g_cpu.i = 0;
        g_cpu.d = 1;
        g_cpu.c = 1;
        rt_interp_resume_set(0x009ABC, 0);
        rt_interp_interrupt(0x8000, g_cpu.master_cycles + kMasterCyclesPerFrame);
        EXPECT_EQ(g_cpu.S, c.s);
        EXPECT_EQ(g_cpu.i, 0);
        EXPECT_EQ(g_cpu.d, 1);
        EXPECT_EQ(g_ram[0x30] & 0x0C, 0x04) << "the handler runs with I set and D clear";
        const u8* top = &g_ram[c.s];
        if (c.pushed == 4) {
            EXPECT_EQ(top[0], 0x00) << "native mode pushes the bank";
        }
        EXPECT_EQ(top[-int(c.pushed) + 3], 0x9A);
        EXPECT_EQ(top[-int(c.pushed) + 2], 0xBC);
        const u8 p = top[-int(c.pushed) + 1];
        EXPECT_EQ(p & 0x09, 0x09) << "C and D as main code had them";
        if (c.e) {
            EXPECT_EQ(p & 0x10, 0) << "an interrupt, not a BRK, on the shared vector";
        }
        rt_interp_restart();
    }
}

} // namespace

namespace {

// beam_timing.s latches the beam at points whose console position follows from the
// published cycle counts: the H-IRQ rises 3.5 dots after HTIME (2.5 into the line for V
// alone), the NMI at the start of line 225, H-blank at dot 274; an interrupt entry from WAI
// is a discarded fetch (8), an internal cycle (6), four pushes to WRAM and two vector reads
// from bank 0 ROM (8 each); LDA $2137 from slow ROM latches 26 cycles in; the DRAM refresh
// takes 40 cycles from cycle 538 of every line.  The console's wake from WAI adds 0-5
// cycles, so its dots lie in the ranges named.
TEST(InterpFrame, InterruptsAndFlagsReachTheCpuAtTheConsolesDots) {
    RomRunner runner("beam_timing.sfc");
    runner.run_frames(3);
    ASSERT_EQ(g_ram[8], 0xA5) << "the ROM went through all of it";
    struct Case {
        const char* what;
        u32 offset;
        u16 value;
    };
    const Case cases[] = {
        {"H-IRQ handler, HTIME 100: (414 + 1 + 62 + 26) / 4, console 125-127", 0, 125},
        {"H-blank flag seen by a poll of $4212: console 292-294", 2, 292},
        {"NMI handler: (0 + 62 + 26) / 4, console 22-24", 4, 22},
        {"the NMI handler's line", 6, 225},
    };
    for (const Case& c : cases)
        EXPECT_EQ(word_at(c.offset), c.value) << c.what;
}

// nmi_enable.s enables NMI in vblank while the flag is still up: the console raises the NMI
// at once, before the mark main code makes two instructions later.  Frame 1 starts at line
// 225 in the $4212 poll: the read that sees vblank, BPL 16, LDA #$80 16, STA $4200 30, then
// the entry 62 and the latch 26 put the handler at dot 47; frame 2's NMI comes as usual.
TEST(InterpFrame, NmiEnabledWhileTheFlagIsUpIsTakenAtOnce) {
    RomRunner runner("nmi_enable.sfc");
    runner.run_frames(2);
    EXPECT_EQ(g_ram[4], 1) << "one NMI in the frame that enabled it";
    EXPECT_EQ(word_at(2), 225);
    EXPECT_EQ(word_at(0), 47);
    EXPECT_EQ(g_ram[8], 0) << "taken before main code went on";
    runner.run_frames(1);
    EXPECT_EQ(g_ram[4], 2);
}

// hdma_timing.s runs a loop from an H+V IRQ at dot 200 of line 5 over the line's HDMA
// point: (4 x 200 + 14 + 1) + 62 for the entry, LDX 24, eight DEX/BNE of 36 but the last
// BNE 16, and LDA $2137 latches 26 in: cycle 1209, dot 302.  HDMA holds the CPU for 18
// cycles, 8 for the active channel and 8 for its byte: cycle 1243, dot 310.
TEST(InterpFrame, HdmaHoldsTheCpuForItsTransfers) {
    const struct {
        const char* rom;
        u16 dot;
    } cases[] = {{"hdma_timing_off.sfc", 302}, {"hdma_timing_on.sfc", 310}};
    for (const auto& c : cases) {
        RomRunner runner(c.rom);
        runner.run_frames(2);
        ASSERT_EQ(g_ram[2], 0xA5) << c.rom;
        EXPECT_EQ(word_at(0), c.dot) << c.rom;
    }
}

} // namespace
