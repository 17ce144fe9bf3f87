#include "interp_fixture.h"

#include "runtime/controller.h"
#include "runtime/frame.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string last_reason() {
    return printed([](std::FILE* out) { interp_dump_resume(1, out); });
}

// A HiROM image (banks $C0-$C3) with the machine at a chosen line and the CPU in native mode
// with 8-bit registers, direct page 0 and code in bank $C0.
struct HiromLoop : InterpFixture {
    u64 instructions_before = cpu65816_insn_total();

    HiromLoop() : InterpFixture(CHIP_HIROM, 0x40000) {
        g_cpu.PB = 0xC0;
        g_cpu.i = 0;
    }
    void at_line(u32 line) {
        g_cpu.master_cycles = u64(line) * kMasterCyclesPerLine;
        bus_catch_up(&tm.m, g_cpu.master_cycles);
    }
    void v_irq_at(u16 line) {
        tm.m.regs.virq_enable = 1;
        tm.m.regs.vtime = line;
    }
    u64 instructions() const { return cpu65816_insn_total() - instructions_before; }
    // The code at $C09000 with I set, scheduled from entry until a frame's time has passed;
    // returns that deadline.
    u64 run_loop(const std::vector<u8>& loop, u32 entry = 0xC09000) {
        g_cpu.i = 1;
        for (u32 k = 0; k < loop.size(); ++k)
            code(0xC09000 + k, {loop[k]});
        const u64 deadline = g_cpu.master_cycles + kMasterCyclesPerFrame;
        interp_set_deadline(deadline);
        EXPECT_EQ(interp_run_scheduled(&g_cpu, entry), 1);
        interp_set_deadline(0);
        return deadline;
    }
};

TEST(WaitLoops, SchedulerYieldsFromALoopThatOnlyRepeats) {
    struct Case {
        const char* name;
        std::vector<u8> loop;
        bool quiescent;
    };
    const Case cases[] = {
        // LDA $C0A000; BRA back: a ROM read, no write, nothing volatile.
        {"ROM poll", {0xAF, 0x00, 0xA0, 0xC0, 0x80, 0xFA}, true},
        {"BRA to itself", {0x80, 0xFE}, true},
        // LDA $10; BEQ back: low work RAM is volatile, so the loop is not idle by itself.
        {"low-RAM poll", {0xA5, 0x10, 0xF0, 0xFC}, false},
        // INC $7E2000; BRA back: every pass writes.
        {"store loop", {0xEE, 0x00, 0x20, 0x80, 0xFB}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiromLoop f;
        const u64 deadline = f.run_loop(c.loop);
        if (c.quiescent) {
            // Matches are taken oldest first, so the repeat shows once the oldest record of
            // the loop's state has been replaced: within one turn of the 64-slot history.
            EXPECT_LT(f.instructions(), 100u);
            EXPECT_NE(last_reason().find("quiescent"), std::string::npos) << last_reason();
            EXPECT_EQ(interp_resume_pc() & 0xFFF000, 0xC09000u);
        } else {
            EXPECT_GE(g_cpu.master_cycles, deadline);
            EXPECT_NE(last_reason().find("deadline"), std::string::npos) << last_reason();
        }
    }
}

// The shortcut's exit decides how much of the frame the CPU then idles, so it must come at
// the very same instruction, and at the state the loop was first seen in.
TEST(WaitLoops, QuiescentExitComesAtAFixedStep) {
    struct Case {
        const char* name;
        std::vector<u8> code; // at $C09000
        u32 entry;
        u64 instructions;
        u32 resume;
    };
    const Case cases[] = {
        {"BRA to itself", {0x80, 0xFE}, 0xC09000, 65, 0xC09000},
        // LDA $C0A000; BRA back
        {"two-instruction loop", {0xAF, 0x00, 0xA0, 0xC0, 0x80, 0xFA}, 0xC09000, 66, 0xC09000},
        // entered at the BRA: the exit is at the BRA too
        {"entered mid-loop", {0xAF, 0x00, 0xA0, 0xC0, 0x80, 0xFA}, 0xC09004, 66, 0xC09004},
        // LDX #3; DEX; BNE back; BRA back to the LDX: X runs 3, 2, 1, 0 each pass
        {"counting loop", {0xA2, 0x03, 0xCA, 0xD0, 0xFD, 0x80, 0xF9}, 0xC09000, 72, 0xC09000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiromLoop f;
        f.run_loop(c.code, c.entry);
        EXPECT_NE(last_reason().find("quiescent"), std::string::npos) << last_reason();
        EXPECT_EQ(f.instructions(), c.instructions);
        EXPECT_EQ(interp_resume_pc(), c.resume);
    }
}

// LDA $D9; BEQ $84B2 at the known place, and after it LDA #$77; STA $7E0010; WAI.
void place_d9_loop(InterpFixture& f, u8 operand = 0xD9) {
    f.code(0xC084B2, {0xA5, operand, 0xF0, 0xFC});
    f.code(0xC084B6, {0xA9, 0x77, 0x8F, 0x10, 0x00, 0x7E, 0xCB});
}

TEST(WaitLoops, DirectPageWaitRunsNativelyUntilTheLine216Irq) {
    HiromLoop f;
    place_d9_loop(f);
    f.v_irq_at(216);
    g_ram[0xD9] = 0;
    EXPECT_EQ(f.scheduled(0xC084B2), 1);
    EXPECT_EQ(f.instructions(), 0u) << "the loop took no interpreter steps";
    EXPECT_EQ(interp_resume_pc(), 0xC084B4u);
    EXPECT_NE(last_reason().find("d9_irq"), std::string::npos) << last_reason();
    EXPECT_EQ(f.tm.m.regs.v, 216);
    EXPECT_EQ(f.tm.m.regs.timeup, 1);
    EXPECT_EQ(g_cpu.A & 0xFF, 0);
}

TEST(WaitLoops, DirectPageWaitStopsAtTheDeadline) {
    HiromLoop f;
    place_d9_loop(f);
    f.v_irq_at(216);
    g_ram[0xD9] = 0;
    g_cpu.z = 1; // as the LDA $D9 before the branch left it
    interp_set_deadline(100 * kMasterCyclesPerLine);
    EXPECT_EQ(interp_run_scheduled(&g_cpu, 0xC084B4), 1);
    interp_set_deadline(0);
    EXPECT_NE(last_reason().find("d9_deadline"), std::string::npos) << last_reason();
    EXPECT_GE(g_cpu.master_cycles, 100u * kMasterCyclesPerLine);
    EXPECT_LT(g_cpu.master_cycles, 100u * kMasterCyclesPerLine + 40);
    EXPECT_EQ(f.tm.m.regs.timeup, 0);
}

TEST(WaitLoops, DirectPageWaitFallsThroughToTheByteAfterTheBranch) {
    HiromLoop f;
    place_d9_loop(f);
    f.v_irq_at(216);
    g_ram[0xD9] = 1;
    g_ram[0x10] = 0;
    EXPECT_EQ(f.scheduled(0xC084B2), 1);
    EXPECT_EQ(g_ram[0x10], 0x77);
    EXPECT_EQ(interp_resume_pc(), 0xC084BDu) << "stopped at the WAI after the loop";
    EXPECT_EQ(f.instructions(), 3u);
}

[[noreturn]] void run_d9_lookalike() {
    HiromLoop f;
    place_d9_loop(f, 0xD8); // LDA $D8: another loop, interpreted as it stands
    f.v_irq_at(216);
    const bool ok = f.scheduled(0xC084B2) == 1 && f.instructions() > 1000 &&
                    last_reason().find("irq_pending") != std::string::npos;
    std::exit(ok ? 0 : 1);
}

TEST(WaitLoops, DirectPageShortcutNeedsItsExactCode) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_d9_lookalike(), testing::ExitedWithCode(0), "");
}

TEST(WaitLoops, VerticalBlankWaitsJumpToTheirLastIteration) {
    struct Case {
        const char* name;
        u32 pc;
        std::vector<u8> loop; // the WAI follows it
        u32 start_line;
        u16 v_irq; // 0 = none
        u32 frame;
        u64 end_min, end_max;
        const char* reason;
        bool skipped;
    };
    const u64 vblank = 225ull * kMasterCyclesPerLine;
    const Case cases[] = {
        {"BPL on $4212",
         0xC0849E,
         {0xAD, 0x12, 0x42, 0x10, 0xFB},
         10,
         0,
         20,
         vblank,
         vblank + 150,
         "wai",
         true},
        {"BPL on $xx4212",
         0xC2DB39,
         {0xAF, 0x12, 0x42, 0x00, 0x10, 0xFA},
         10,
         0,
         20,
         vblank,
         vblank + 150,
         "wai",
         true},
        {"BPL, V-IRQ ahead",
         0xC0849E,
         {0xAD, 0x12, 0x42, 0x10, 0xFB},
         10,
         100,
         20,
         100 * 1364,
         100 * 1364 + 100,
         "irq_pending",
         true},
        {"BMI waits out the blank",
         0xCC0538,
         {0xAD, 0x12, 0x42, 0x30, 0xFB},
         230,
         0,
         20,
         kMasterCyclesPerFrame,
         kMasterCyclesPerFrame + 150,
         "wai",
         true},
        {"before frame 11",
         0xC0849E,
         {0xAD, 0x12, 0x42, 0x10, 0xFB},
         10,
         0,
         10,
         vblank,
         vblank + 150,
         "wai",
         false},
        {"a PC not on the list",
         0xC09000,
         {0xAD, 0x12, 0x42, 0x10, 0xFB},
         10,
         0,
         20,
         vblank,
         vblank + 150,
         "wai",
         false},
    };
    const u32 saved_frame = g_frame_counter;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiromLoop f;
        for (u32 k = 0; k < c.loop.size(); ++k)
            f.code(c.pc + k, {c.loop[k]});
        f.code(c.pc + u32(c.loop.size()), {0xCB});
        f.at_line(c.start_line);
        if (c.v_irq) f.v_irq_at(c.v_irq);
        g_frame_counter = c.frame;
        const u64 apu_before = f.tm.apu.clock;
        f.instructions_before = cpu65816_insn_total();
        EXPECT_EQ(interp_run_scheduled(&g_cpu, c.pc), 1); // no deadline: the shortcut's case
        EXPECT_GE(g_cpu.master_cycles, c.end_min);
        EXPECT_LE(g_cpu.master_cycles, c.end_max);
        EXPECT_NE(last_reason().find(c.reason), std::string::npos) << last_reason();
        if (c.skipped) {
            EXPECT_LT(f.instructions(), 12u);
            // The skipped time reached the sound unit (SMP clocks per master cycle).
            const double skipped = double(c.end_min - c.start_line * 1364ull);
            EXPECT_GT(double(f.tm.apu.clock - apu_before), skipped * 0.0478 * 0.95);
        } else {
            EXPECT_GT(f.instructions(), 1000u);
        }
    }
    g_frame_counter = saved_frame;
}

TEST(WaitLoops, YieldModePollGateEndsStablePollsAndJoypadWaits) {
    struct Case {
        const char* name;
        std::vector<u8> loop;
        u16 pad;
        const char* reason;
        u32 resume;
    };
    const Case cases[] = {
        // LDA $10; BEQ back, nothing changes: the second visit of the loop head ends it.
        {"stable poll", {0xA5, 0x10, 0xF0, 0xFC, 0xCB}, 0, "stable_poll", 0xC09000},
        // LDA $4218; BNE +5; LDA $4219; BEQ back: waiting for a button.
        {"joypad wait",
         {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6, 0xCB},
         0,
         "joypad_wait",
         0xC09000},
        {"a button is down",
         {0xAD, 0x18, 0x42, 0xD0, 0x05, 0xAD, 0x19, 0x42, 0xF0, 0xF6, 0xCB},
         0x0100, // A
         "wai",
         0xC0900B},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HiromLoop f;
        g_cpu.i = 1;
        for (u32 k = 0; k < c.loop.size(); ++k)
            f.code(0xC09000 + k, {c.loop[k]});
        g_ram[0x10] = 0;
        joy_set_buttons(0, c.pad);
        f.tm.m.pad1 = c.pad; // a plain pad on port 1 reads the machine's word
        joy_auto_read(&f.tm.m);
        EXPECT_EQ(f.yielding(0xC09000, 0xC0FFF0, 0x0050, 1), 1);
        EXPECT_NE(last_reason().find(c.reason), std::string::npos) << last_reason();
        EXPECT_EQ(interp_resume_pc(), c.resume);
        EXPECT_LT(f.instructions(), 20u);
    }
    joy_set_buttons(0, 0);
}

[[noreturn]] void run_joypad_lookalike() {
    setenv("KORVATH_INTERP_STEP_CAP", "1000", 1);
    HiromLoop f;
    // BNE +4 instead of +5: not the pattern, so the loop runs until the step cap.
    f.code(0xC09000, {0xAD, 0x18, 0x42, 0xD0, 0x04, 0xAD, 0x19, 0x42, 0xF0, 0xF6});
    const bool ok = f.yielding(0xC09000, 0xC0FFF0, 0x0050, 1) == 0 &&
                    last_reason().find("step_cap") != std::string::npos;
    std::exit(ok ? 0 : 1);
}

TEST(WaitLoops, JoypadWaitNeedsItsExactBytes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(run_joypad_lookalike(), testing::ExitedWithCode(0), "");
}

TEST(WaitLoops, PollSitesLetALoopFastForwardToTheDeadline) {
    for (const bool listed : {true, false}) {
        SCOPED_TRACE(listed ? "poll site listed" : "no poll sites");
        HiromLoop f;
        g_cpu.i = 1;
        f.code(0xC09000, {0xA5, 0x10, 0xF0, 0xFC}); // LDA $10; BEQ back
        g_ram[0x10] = 0;
        g_interp_poll_sites[0] = 0xC09000;
        g_interp_poll_site_count = listed ? 1 : 0;
        const u64 deadline = g_cpu.master_cycles + 50 * kMasterCyclesPerLine;
        interp_set_deadline(deadline);
        EXPECT_EQ(interp_run_scheduled(&g_cpu, 0xC09000), 1);
        interp_set_deadline(0);
        g_interp_poll_site_count = 0;
        EXPECT_GE(g_cpu.master_cycles, deadline);
        EXPECT_LT(g_cpu.master_cycles, deadline + 60);
        EXPECT_NE(last_reason().find("deadline"), std::string::npos) << last_reason();
        if (listed)
            EXPECT_LT(f.instructions(), 12u);
        else
            EXPECT_GT(f.instructions(), 1000u);
        EXPECT_EQ(f.tm.m.master_clock, g_cpu.master_cycles) << "the machine was caught up";
    }
}

} // namespace
