// The SPC700 side of the APU bus: timers, the $F0-$FF registers, the boot ROM overlay,
// reset and the save block.
#include "apu_fixture.h"

#include "runtime/bus.h"
#include "runtime/save_state.h"
#include "support/saved_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// Clocks in one divider period of timers 0, 1 and 2.
constexpr u8 kReload[3] = {128, 128, 16};

// Puts timer t at the start of a divider period, enabled with the given target.
void arm(TestApu& t, int timer, u8 target) {
    apu_io_write(&t.apu(), u16(0xFA + timer), target);
    // The divider counts down, so starting one below the reload value puts the first tick exactly
    // one full period away: 128 clocks for timer 0, with nothing at 127.
    t.apu().timer[timer].divider = u8(kReload[timer] - 1);
    u8 enables = u8(1 << timer);
    // $F1 holds the enable bits of all three timers, so those already running must be written
    // again or this write would stop them. Bit 7 stays clear, which also maps the boot ROM out;
    // the callers run from $0200 and do not need it.
    for (int i = 0; i < 3; ++i)
        enables |= u8(t.apu().timer[i].enable << i);
    apu_io_write(&t.apu(), 0xF1, enables);
}

// Goes through the bus, so reading also clears the count. A test that needs the value twice must
// keep it.
u8 read_output(TestApu& t, int timer) { return apu_io_read(&t.apu(), u16(0xFD + timer)); }

// The output is the clocks divided by the period, then by the target, both rounded down. Timer 1
// with target 3 after 128 * 7 clocks has 7 ticks and gives 2. Cases one clock short of a step pin
// its exact position.
TEST(ApuTimers, CountDividerPeriodsUpToTheTarget) {
    struct Case {
        int timer;
        u8 target;
        u64 clocks;
        u8 output;
    } cases[] = {
        {0, 1, 128 - 1, 0},       {0, 1, 128, 1},       {0, 1, 128 * 5, 5}, {1, 3, 128 * 3 - 1, 0},
        {1, 3, 128 * 3, 1},       {1, 3, 128 * 7, 2},   {2, 1, 16 - 1, 0},  {2, 1, 16, 1},
        {2, 1, 16 * 20, 20 & 15}, // the output is 4 bits wide
        {2, 0, 16 * 256 - 1, 0},  // a target of 0 means 256
        {2, 0, 16 * 256, 1},      {0, 0, 128 * 512, 2},
    };
    for (const Case& c : cases) {
        TestApu t;
        // With the core asleep, no program can read an output or write a timer register during the
        // run.
        t.park();
        arm(t, c.timer, c.target);
        t.step(c.clocks);
        EXPECT_EQ(read_output(t, c.timer), c.output)
            << "timer " << c.timer << " target " << int(c.target) << " after " << c.clocks;
    }
}

TEST(ApuTimers, OutputsAreClearedByTheirRead) {
    TestApu t;
    t.park();
    arm(t, 0, 1);
    arm(t, 2, 1);
    t.step(128 * 3);
    EXPECT_EQ(read_output(t, 0), 3);
    EXPECT_EQ(read_output(t, 0), 0) << "the second read finds the cleared count";
    // 384 clocks are 24 ticks of timer 2, and four bits keep 24 - 16 = 8.
    EXPECT_EQ(read_output(t, 2), (128 * 3 / 16) & 15);
    EXPECT_EQ(read_output(t, 2), 0);
    EXPECT_EQ(read_output(t, 1), 0) << "a disabled timer never counts";
}

// Six ticks against a target of 4 leave one output and two ticks counted towards the next. Writing
// the enable bit again must keep both; only going from off to on clears them. The divider is
// outside this and runs on throughout.
TEST(ApuTimers, EnableRestartsOnlyADisabledTimerAndNeverTheDivider) {
    TestApu t;
    t.park();
    arm(t, 0, 4);
    t.step(128 * 6); // output 1, stage 2 at 2
    ASSERT_EQ(t.apu().timer[0].output, 1);
    ASSERT_EQ(t.apu().timer[0].counter, 2);

    apu_io_write(&t.apu(), 0xF1, 0x01); // already on
    EXPECT_EQ(t.apu().timer[0].output, 1);
    EXPECT_EQ(t.apu().timer[0].counter, 2);

    apu_io_write(&t.apu(), 0xF1, 0x00);
    t.step(50);
    const u8 divider = t.apu().timer[0].divider;
    // Six whole periods brought the divider back to 127, so 50 more clocks leave 77.
    EXPECT_EQ(divider, u8(127 - 50)) << "the divider runs while the timer is off";
    EXPECT_EQ(t.apu().timer[0].counter, 2) << "stage 2 holds while off";
    apu_io_write(&t.apu(), 0xF1, 0x01);
    EXPECT_EQ(t.apu().timer[0].output, 0);
    EXPECT_EQ(t.apu().timer[0].counter, 0);
    EXPECT_EQ(t.apu().timer[0].divider, divider);
}

TEST(ApuTimers, ResetStartsTheDividersAtTheConfiguredPhase) {
    // A phase of p starts each divider p clocks into its period; 0 is a whole period.
    const char* setting = std::getenv("KORVATH_SPC_TIMER_PHASE");
    // The expected phase follows the environment setting when there is one, and otherwise depends
    // on the access model. This keeps the test valid in each configuration.
    const int phase = setting ? std::atoi(setting) : apu_access_model() ? 1 : 0;
    TestApu t;
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(t.apu().timer[i].divider, kReload[i] - phase % kReload[i]) << "timer " << i;
    EXPECT_EQ(t.apu().cycles_left, apu_access_model() ? 3 : 7);
}

// Ticks are counted only while bit 3 is set and bit 0 is clear. $09 has both bits set and counts
// nothing. $FA adds the wait-state bits, which slow the core but not the timers.
TEST(ApuTimers, TestRegisterBitsThreeAndZeroGateTheCount) {
    struct Case {
        u8 test;
        u8 output;
    } cases[] = {{0x0A, 5}, {0x08, 5}, {0x00, 0}, {0x09, 0}, {0x01, 0}, {0xFA, 5}};
    for (const Case& c : cases) {
        TestApu t;
        t.park();
        apu_io_write(&t.apu(), 0xF0, c.test);
        arm(t, 0, 1);
        t.step(128 * 5);
        EXPECT_EQ(read_output(t, 0), c.output) << "TEST $" << std::hex << int(c.test);
    }
    TestApu t;
    t.park();
    arm(t, 0, 1);
    t.step(128 * 2);
    apu_io_write(&t.apu(), 0xF0, 0x0B); // halt
    t.step(128 * 4);
    apu_io_write(&t.apu(), 0xF0, 0x0A);
    t.step(128);
    // Two ticks before the halt and one after it; the four periods in between add nothing.
    EXPECT_EQ(read_output(t, 0), 3) << "a halted timer resumes where it stopped";
}

// Bits 4-5 stretch RAM and idle cycles and bits 6-7 stretch register cycles, each to 1, 2, 5 or 10
// clocks. $5A selects 2 for both, so the move takes 2 * 2 + 2 = 6 clocks and NOP takes 4.
TEST(ApuBus, TestRegisterWaitStatesStretchCycles) {
    // MOV A,$F4 is two RAM cycles and one register cycle; NOP a RAM cycle and an idle one.
    struct Case {
        u8 test;
        u8 mov_clocks, nop_clocks;
    } cases[] = {
        {0x0A, 3, 2}, {0x1A, 2 * 2 + 1, 4}, {0x2A, 2 * 5 + 1, 10}, {0x3A, 2 * 10 + 1, 20},
        {0x4A, 2 + 2, 2}, {0x8A, 2 + 5, 2}, {0xCA, 2 + 10, 2}, {0x5A, 2 * 2 + 2, 4},
    };
    for (const Case& c : cases) {
        TestApu t;
        apu_io_write(&t.apu(), 0xF0, c.test);
        t.start(0x0200, {0xE4, 0xF4, 0x00});
        // spc_step runs one whole instruction and returns its clocks, so the second call meets the
        // NOP.
        EXPECT_EQ(spc_step(&t.spc()), c.mov_clocks) << "MOV A,$F4 with TEST $" << std::hex
                                                    << int(c.test);
        EXPECT_EQ(spc_step(&t.spc()), c.nop_clocks) << "NOP with TEST $" << std::hex
                                                    << int(c.test);
    }
}

TEST(ApuBus, PortClearBitsAndTheBootRomOverlay) {
    TestApu t;
    Apu& a = t.apu();
    std::memcpy(a.input, "\x11\x22\x33\x44", 4);
    // Bit 4 clears inputs 0 and 1, bit 5 in the next write clears inputs 2 and 3, and bit 7 keeps
    // the boot ROM readable.
    apu_io_write(&a, 0xF1, 0x90); // bit 4, boot ROM kept
    EXPECT_EQ(std::vector<u8>(a.input, a.input + 4), (std::vector<u8>{0, 0, 0x33, 0x44}));
    apu_io_write(&a, 0xF1, 0xA0);
    EXPECT_EQ(std::vector<u8>(a.input, a.input + 4), (std::vector<u8>{0, 0, 0, 0}));

    apu_io_write(&a, 0xFFC0, 0x5A);
    EXPECT_EQ(a.aram[0xFFC0], 0x5A) << "writes under the boot ROM reach RAM";
    EXPECT_EQ(apu_io_read(&a, 0xFFC0), 0xCD);
    EXPECT_EQ(apu_io_read(&a, 0xFFFF), 0xFF);
    // With bit 7 clear, the same address shows the byte that was stored underneath.
    apu_io_write(&a, 0xF1, 0x00);
    EXPECT_EQ(apu_io_read(&a, 0xFFC0), 0x5A);
}

// Each register is written with its own low address byte, so a value that turns up in the wrong
// place can be traced to its source.
TEST(ApuBus, RegisterPageReadsAndWrites) {
    TestApu t;
    Apu& a = t.apu();
    for (u16 r = 0xF0; r <= 0xFF; ++r)
        apu_io_write(&a, r, u8(r));
    for (u16 r = 0xF0; r <= 0xFF; ++r)
        EXPECT_EQ(a.aram[r], u8(r)) << "every write also lands in RAM";

    struct Case {
        u16 address;
        u8 value;
    } reads[] = {
        {0xF0, 0},    {0xF1, 0},    {0xF2, 0xF2}, {0xF4, 0}, {0xF7, 0},
        {0xF8, 0xF8}, {0xF9, 0xF9}, {0xFA, 0},    {0xFB, 0}, {0xFC, 0},
    };
    // $F4 and $F7 read 0 although they were just written, because a port read returns the CPU's
    // side and a write goes to the output side. $F8 and $F9 act as plain RAM, while the control
    // and target registers read as 0.
    for (const Case& c : reads)
        EXPECT_EQ(apu_io_read(&a, c.address), c.value) << std::hex << c.address;
    EXPECT_EQ(std::vector<u8>(a.output, a.output + 4), (std::vector<u8>{0xF4, 0xF5, 0xF6, 0xF7}));

    // $F2/$F3 reach the S-DSP's register file; addresses $80 and up are read-only mirrors.
    apu_io_write(&a, 0xF2, 0x2C);
    apu_io_write(&a, 0xF3, 0x66);
    EXPECT_EQ(t.dsp().regs[0x2C], 0x66);
    apu_io_write(&a, 0xF2, 0xAC);
    // $AC is $2C with bit 7 set: the write is dropped, but the read below still returns the
    // register at $2C.
    apu_io_write(&a, 0xF3, 0x77);
    EXPECT_EQ(t.dsp().regs[0x2C], 0x66);
    EXPECT_EQ(apu_io_read(&a, 0xF3), 0x66);
}

TEST(ApuBus, ResetRunsTheBootRomFromItsVector) {
    TestApu t;
    EXPECT_EQ(t.spc().pc, 0xFFC0);
    EXPECT_EQ(apu_ipl_rom[0], 0xCD);
    EXPECT_EQ(apu_ipl_rom[1], 0xEF);
    // The ROM's last two bytes lie at $FFFE and $FFFF and form the reset vector, low byte first:
    // $FFC0.
    EXPECT_EQ(apu_ipl_rom[62], 0xC0);
    EXPECT_EQ(apu_ipl_rom[63], 0xFF);
    // The boot ROM clears the zero page and then offers $AA $BB to the CPU.
    t.apu().aram[0x0010] = 0x99;
    t.step(20000);
    EXPECT_EQ(t.apu().aram[0x0010], 0);
    EXPECT_EQ(t.apu().output[0], 0xAA);
    EXPECT_EQ(t.apu().output[1], 0xBB);
}

// Saves with the same apu_serialize that the tests load with; the stream decides the direction.
std::vector<u8> save(Apu& a) {
    return saved_state([&](StateStream* s) { apu_serialize(&a, s); });
}

// The program polls timer 0 in a loop, so the state is taken with the timers and the core in
// motion and not at their reset values.
TEST(ApuState, SaveBlockRoundTripsAndRejectsATruncatedBody) {
    // The version is a global setting, and 0 selects the newest layout.
    rt_set_state_version(0);
    TestApu t;
    t.start(0x0200, {0x8F, 0x02, 0xFA, 0x8F, 0x01, 0xF1, 0xE4, 0xFD, 0x2F, 0xFC});
    t.step(3000);
    apu_io_write(&t.apu(), 0xF2, 0x45);
    const std::vector<u8> state = save(t.apu());

    TestApu other;
    StateStream load = state_stream_memory(const_cast<u8*>(state.data()), state.size(), false);
    apu_serialize(&other.apu(), &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(load.position, state.size());
    // Saving the loaded copy must give identical bytes, which covers every field in the block
    // without naming each one.
    EXPECT_EQ(save(other.apu()), state);
    EXPECT_EQ(other.spc().pc, t.spc().pc);
    EXPECT_EQ(other.apu().dsp_address, 0x45);
    EXPECT_EQ(std::memcmp(other.apu().timer, t.apu().timer, sizeof t.apu().timer), 0);

    TestApu damaged;
    damaged.apu().aram[0x1234] = 0x77;
    // 60000 bytes cannot hold the 65536 bytes of audio RAM, so the load must fail. The marker lies
    // far below the cut and would show a loader that stored bytes before it had the whole block.
    StateStream cut = state_stream_memory(const_cast<u8*>(state.data()), 60000, false);
    apu_serialize(&damaged.apu(), &cut);
    EXPECT_TRUE(cut.error);
    EXPECT_EQ(damaged.apu().aram[0x1234], 0x77) << "a short block changes nothing";
}

TEST(ApuState, OlderStatesCarryNoCatchUpCounters) {
    TestApu t;
    rt_set_state_version(10);
    const std::vector<u8> v10 = save(t.apu());
    rt_set_state_version(0);
    const std::vector<u8> v11 = save(t.apu());
    EXPECT_EQ(v11.size(), v10.size() + 4 + 7 + 608) << "the S-DSP's own version-11 fields too";

    // Values other than zero, so the zeros expected below can only come from the load.
    t.apu().timer_catch_up[1] = 3;
    t.apu().dsp_catch_up = 2;
    t.spc().access_index = 5;
    // The version 10 bytes must also be read under version 10, since the layout follows the global
    // setting and not the data.
    rt_set_state_version(10);
    StateStream load = state_stream_memory(const_cast<u8*>(v10.data()), v10.size(), false);
    apu_serialize(&t.apu(), &load);
    // Restored before the assertion, because a failed ASSERT leaves the test at once and would
    // pass version 10 on to later tests.
    rt_set_state_version(0);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(t.apu().timer_catch_up[1], 0);
    EXPECT_EQ(t.apu().dsp_catch_up, 0);
    EXPECT_EQ(t.spc().access_index, 0);
}

} // namespace
