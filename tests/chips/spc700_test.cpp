// The SPC700 core against the APU bus: what its accesses do to timers and ports, the
// cycle numbering of those accesses, the side-effect-free look-ahead, halting and the
// core's own choices.  The instruction set itself is checked by the third-party vectors.
#include "apu_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Runs the core's next instruction directly.
u8 run_one(TestApu& t) { return spc_step(&t.spc()); }

TEST(SpcCore, HaltedCoreCostsOneClockAndStaysPut) {
    for (u8 op : {u8(0xEF), u8(0xFF)}) {
        TestApu t;
        t.start(0x0300, {op, 0x00});
        EXPECT_EQ(run_one(t), 3);
        EXPECT_TRUE(t.spc().halted);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(run_one(t), 1);
            EXPECT_EQ(t.spc().pc, 0x0301);
        }
    }
}

TEST(SpcCore, OwnChoicesForInterruptFlagAndDivide) {
    TestApu t;
    t.start(0x0300, {0xA0, 0xC0});
    EXPECT_EQ(run_one(t), 2) << "EI";
    EXPECT_TRUE(t.spc().flag_i);
    EXPECT_EQ(run_one(t), 2) << "DI";
    EXPECT_FALSE(t.spc().flag_i);

    struct Case {
        u8 a, x, y;
        u8 want_a, want_y, want_v;
    } cases[] = {
        {0x34, 0x00, 0x12, 0xFF, 0x34, 1}, // X = 0
        {0x00, 0x02, 0x10, 0x00, 0x00, 1}, // $1000 / 2 = $800: low 8 bits kept
        {0xE1, 0x53, 0x80, 0x8D, 0x2A, 1}, // fits in 9 bits
        {0x64, 0x0A, 0x00, 0x0A, 0x00, 0}, // 100 / 10
    };
    for (const Case& c : cases) {
        t.start(0x0300, {0x9E});
        t.spc().a = c.a;
        t.spc().x = c.x;
        t.spc().y = c.y;
        EXPECT_EQ(run_one(t), 12);
        EXPECT_EQ(t.spc().a, c.want_a) << int(c.y) << ":" << int(c.a) << " / " << int(c.x);
        EXPECT_EQ(t.spc().y, c.want_y);
        EXPECT_EQ(t.spc().flag_v, c.want_v);
    }
}

TEST(SpcCore, StoresReadTheirTargetFirst) {
    struct Case {
        const char* what;
        std::vector<u8> code;
        bool clears;
    } cases[] = {
        {"MOV dp,A", {0xC4, 0xFD}, true},
        {"MOV !abs,A", {0xC5, 0xFD, 0x00}, true},
        {"MOV dp,X", {0xD8, 0xFD}, true},
        {"MOV dp,Y", {0xCB, 0xFD}, true},
        {"MOV (X),A", {0xC6}, true},
        {"MOV dp,#imm", {0x8F, 0x00, 0xFD}, true},
        {"MOVW dp,YA", {0xDA, 0xFD}, true},
        {"MOV (X)+,A", {0xAF}, false},
        {"MOV dp,dp", {0xFA, 0x00, 0xFD}, false},
    };
    for (const Case& c : cases) {
        TestApu t;
        t.start(0x0300, c.code);
        t.spc().x = 0xFD;
        t.apu().timer[0].output = 5;
        run_one(t);
        EXPECT_EQ(t.apu().timer[0].output, c.clears ? 0 : 5) << c.what;
    }
}

TEST(SpcCore, PortReadsSeeQueuedWritesUpToTheirCycle) {
    // Each access is numbered by its bus cycle: a read at cycle k of an instruction that
    // starts at clock c sees the writes queued up to c + k.
    struct Case {
        const char* what;
        std::vector<u8> code;
        u8 port;   // the port read
        int cycle; // the cycle of that read
        u8 Spc700::*reg;
    } cases[] = {
        {"MOV A,dp", {0xE4, 0xF4}, 0, 2, &Spc700::a},
        {"MOV A,!abs", {0xE5, 0xF6, 0x00}, 2, 3, &Spc700::a},
        {"MOVW YA,dp, low byte", {0xBA, 0xF4}, 0, 2, &Spc700::a},
        {"MOVW YA,dp, high byte after an idle cycle", {0xBA, 0xF4}, 1, 4, &Spc700::y},
        {"MOV dp,dp reads its source before the second operand", {0xFA, 0xF5, 0x10}, 1, 2, nullptr},
        {"OR dp,dp likewise", {0x09, 0xF5, 0x10}, 1, 2, nullptr},
    };
    for (const Case& c : cases) {
        for (int offset : {c.cycle, c.cycle + 1}) {
            TestApu t;
            t.start(0x0300, c.code);
            Apu& a = t.apu();
            t.step(a.cycles_left); // up to the instruction's first clock
            ASSERT_TRUE(apu_port_queue_insert(&a, c.port, 0x5C, a.clock + u64(offset)));
            t.step(1);
            const u8 got = c.reg ? t.spc().*c.reg : a.aram[0x10];
            const bool seen = apu_access_model() && offset <= c.cycle;
            EXPECT_EQ(got, seen ? 0x5C : 0) << c.what << ", write at +" << offset;
        }
    }
}

TEST(SpcCore, LookAheadFindsTheLastPortAccessCycle) {
    struct Case {
        const char* what;
        std::vector<u8> code;
        int cycle;
    } cases[] = {
        {"NOP", {0x00}, -1},
        {"MOV A,$F3 (not a CPU port)", {0xE4, 0xF3}, -1},
        {"MOV A,$F4", {0xE4, 0xF4}, 2},
        {"MOV $F4,A: the write is the last cycle", {0xC4, 0xF4}, 3},
        {"MOV $F4,#imm", {0x8F, 0x11, 0xF4}, 4},
        {"MOVW YA,$F4", {0xBA, 0xF4}, 4},
        {"MOVW $F4,YA: two writes on the last two cycles", {0xDA, 0xF4}, 4},
        {"MOV $F5,$F4", {0xFA, 0xF4, 0xF5}, 4},
        {"CMPW YA,$F4: a read numbered past the end counts as the last cycle", {0x5A, 0xF4}, 3},
        {"a taken branch", {0xD0, 0x02}, -1},
    };
    for (const Case& c : cases) {
        TestApu t;
        t.start(0x0300, c.code);
        EXPECT_EQ(spc_peek_port_access(&t.spc()), c.cycle) << c.what;
    }
    TestApu t;
    t.start(0x0300, {0xC4, 0xF4});
    t.spc().halted = 1;
    EXPECT_EQ(spc_peek_port_access(&t.spc()), -1) << "a halted core accesses nothing";
}

TEST(SpcCore, LookAheadChangesNothing) {
    const std::vector<u8> programs[] = {
        {0xE4, 0xFD},       // MOV A,$FD: a timer read
        {0xC4, 0xF5},       // MOV $F5,A
        {0xC4, 0xF3},       // MOV $F3,A: an S-DSP write
        {0xE4, 0xF3},       // MOV A,$F3: an S-DSP read
        {0x2D},             // PUSH A
        {0x3F, 0x00, 0x04}, // CALL
        {0xEF},             // SLEEP
    };
    for (const std::vector<u8>& code : programs) {
        TestApu t;
        t.start(0x0300, code);
        t.spc().a = 0x99;
        t.apu().timer[0].output = 7;
        apu_io_write(&t.apu(), 0xF2, 0x20);
        t.step(t.apu().cycles_left);
        const Apu snapshot_apu = t.apu();
        const Spc700 snapshot_spc = t.spc();
        const SDsp snapshot_dsp = t.dsp();

        spc_peek_port_access(&t.spc());
        EXPECT_EQ(std::memcmp(&snapshot_spc, &t.spc(), offsetof(Spc700, la_port_write_count) + 1),
                  0)
            << std::hex << int(code[0]);
        EXPECT_EQ(std::memcmp(snapshot_apu.aram, t.apu().aram, 65576), 0) << int(code[0]);
        EXPECT_EQ(std::memcmp(snapshot_apu.timer_catch_up, t.apu().timer_catch_up, 4), 0);
        EXPECT_EQ(std::memcmp(snapshot_dsp.regs, t.dsp().regs, sizeof t.dsp().regs), 0);
        EXPECT_EQ(snapshot_dsp.clock_state.step, t.dsp().clock_state.step);
        EXPECT_EQ(snapshot_dsp.ring_write, t.dsp().ring_write);
    }
}

// The halt dump of KORVATH_SPC_TRACE: the instructions since the last halt, at most 65536.
TEST(SpcTrace, HaltDumpListsTheInstructionsSinceTheLastHalt) {
    const bool on = std::getenv("KORVATH_SPC_TRACE") != nullptr;
    TestApu t;
    auto halt_after = [&t](const std::vector<u8>& code) {
        t.start(0x0400, code);
        t.spc().halted = 0;
        testing::internal::CaptureStderr();
        while (!t.spc().halted)
            run_one(t);
        return testing::internal::GetCapturedStderr();
    };
    auto lines = [](const std::string& text) {
        return size_t(std::count(text.begin(), text.end(), '\n'));
    };
    halt_after({0xEF}); // whatever ran before is dumped here

    const std::string first = halt_after({0x00, 0xE8, 0x01, 0xBC, 0xEF});
    const std::string second = halt_after({0x00, 0xFF});
    // More than 65536 instructions: DBNZ Y 256 times inside 256 passes of INC X, then SLEEP.
    const std::string full = halt_after({0xCD, 0x00, // MOV X,#0
                                         0xFE, 0xFE, // DBNZ Y,self
                                         0x3D,       // INC X
                                         0xD0, 0xFB, // BNE to DBNZ
                                         0xEF});     // SLEEP
    if (!on) {
        EXPECT_EQ(first + second + full, "");
        return;
    }
    EXPECT_EQ(first.substr(0, first.find('\n') + 1),
              "[spc] HALT at pc=0404 opcode=ef (SLEEP) after 4 traced insns\n");
    EXPECT_EQ(lines(first), 5u);
    EXPECT_NE(first.find("[spc] 0401: e8\n[spc] 0403: bc\n"), std::string::npos);
    EXPECT_EQ(second.substr(0, second.find('\n') + 1),
              "[spc] HALT at pc=0401 opcode=ff (STOP) after 2 traced insns\n");
    EXPECT_EQ(lines(second), 3u);
    EXPECT_NE(full.find("after 65536 traced insns\n"), std::string::npos);
    EXPECT_EQ(lines(full), 65537u);
    const std::string last = "[spc] 0407: ef\n";
    EXPECT_EQ(full.compare(full.size() - last.size(), last.size(), last), 0) << "oldest first";
}

} // namespace
