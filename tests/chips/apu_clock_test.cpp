// One clock for every APU part: a batched run and a clock-by-clock run of the same
// program end in the same state, and every 32 clocks make exactly one sample.
#include "apu_fixture.h"

#include "services/apu_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Program {
    const char* name;
    std::vector<u8> code; // at $0200; empty = the boot ROM from reset
    bool cpu_writes;      // a schedule of CPU port writes is queued beside it
};

const Program kPrograms[] = {
    {"timer polling with a stored count",
     {
         0x8F, 0x03, 0xFA, // MOV $FA,#3
         0x8F, 0x07, 0xFC, // MOV $FC,#7
         0x8F, 0x05, 0xF1, // MOV $F1,#5      timers 0 and 2
         0xE4, 0xFD,       // MOV A,$FD
         0xF0, 0xFC,       // BEQ -4
         0xEB, 0xFF,       // MOV Y,$FF
         0xCB, 0xF5,       // MOV $F5,Y       (reads $F5 first)
         0xBC,             // INC A
         0xC4, 0xF4,       // MOV $F4,A
         0x2F, 0xF3,       // BRA to the poll
     },
     false},
    {"enable toggling and target writes",
     {
         0x8F, 0x01, 0xFA, // MOV $FA,#1
         0x8F, 0x01, 0xF1, // MOV $F1,#1
         0x8D, 0x00,       // MOV Y,#0
         0xE4, 0xFD,       // MOV A,$FD
         0xF0, 0xFC,       // BEQ -4
         0xFC,             // INC Y
         0xCB, 0xF4,       // MOV $F4,Y
         0x8F, 0x00, 0xF1, // MOV $F1,#0
         0x8F, 0x01, 0xF1, // MOV $F1,#1      restarts the count
         0xAB, 0xFA,       // INC $FA         writes a target
         0x2F, 0xEF,       // BRA to the poll
     },
     false},
    {"port echo through word and memory-to-memory moves",
     {
         0xBA, 0xF4,       // MOVW YA,$F4
         0xDA, 0xF6,       // MOVW $F6,YA
         0xFA, 0xF5, 0x10, // MOV $10,$F5
         0xE4, 0x10,       // MOV A,$10
         0xC4, 0xF4,       // MOV $F4,A
         0x2F, 0xF3,       // BRA to the start
     },
     true},
    {"S-DSP register traffic beside a timer",
     {
         0x8F, 0x02, 0xFB, // MOV $FB,#2
         0x8F, 0x02, 0xF1, // MOV $F1,#2
         0x8F, 0x4C, 0xF2, // MOV $F2,#$4C
         0xE4, 0xF3,       // MOV A,$F3
         0xBC,             // INC A
         0xC4, 0xF3,       // MOV $F3,A
         0x8F, 0x7C, 0xF2, // MOV $F2,#$7C
         0xE4, 0xF3,       // MOV A,$F3
         0xE4, 0xFE,       // MOV A,$FE
         0xC4, 0xF5,       // MOV $F5,A
         0x2F, 0xED,       // BRA to the $F2 write
     },
     true},
    {"multiply and divide, then SLEEP",
     {
         0xCD, 0x00, // MOV X,#0
         0x8D, 0x13, // MOV Y,#$13
         0xE8, 0x57, // MOV A,#$57
         0xCF,       // MUL YA
         0x3D,       // INC X
         0x9E,       // DIV YA,X
         0xC4, 0xF4, // MOV $F4,A
         0xD8, 0xF5, // MOV $F5,X
         0xC8, 0x40, // CMP X,#$40
         0xD0, 0xF1, // BNE to MOV Y
         0xEF,       // SLEEP
     },
     false},
    {"a voice playing a sample the program keeps rewriting",
     {
         0xE8, 0x04,       // MOV A,#4
         0xC5, 0x01, 0x03, // MOV $0301,A     directory: start and loop at $0400
         0xC5, 0x03, 0x03, // MOV $0303,A
         0xE8, 0xC3,       // MOV A,#$C3
         0xC5, 0x00, 0x04, // MOV $0400,A     one block, looping on itself
         0x8F, 0x5D, 0xF2, 0x8F, 0x03, 0xF3, // DIR = $03
         0x8F, 0x03, 0xF2, 0x8F, 0x10, 0xF3, // pitch $1000
         0x8F, 0x07, 0xF2, 0x8F, 0x7F, 0xF3, // GAIN direct, full
         0x8F, 0x00, 0xF2, 0x8F, 0x7F, 0xF3, // VOL
         0x8F, 0x0C, 0xF2, 0x8F, 0x7F, 0xF3, // MVOL
         0x8F, 0x6C, 0xF2, 0x8F, 0x20, 0xF3, // FLG: sound on, no echo writes
         0x8F, 0x4C, 0xF2, 0x8F, 0x01, 0xF3, // KON voice 0
         0xAC, 0x01, 0x04, // INC $0401       the bytes the voice decodes
         0xAC, 0x05, 0x04, // INC $0405
         0x2F, 0xF8,       // BRA to the first INC
     },
     false},
    {"reads of the echo buffer as the S-DSP writes it",
     {
         0x8F, 0x6D, 0xF2, 0x8F, 0x10, 0xF3, // ESA: the echo buffer at $1000
         0x8F, 0x0F, 0xF2, 0x8F, 0x7F, 0xF3, // FIR tap 0 and the feedback keep
         0x8F, 0x0D, 0xF2, 0x8F, 0x7F, 0xF3, // the buffer changing
         0xE8, 0x40, 0xC5, 0x01, 0x10,       // MOV A,#$40; MOV $1001,A
         0xE8, 0xC0, 0xC5, 0x03, 0x10,       // MOV A,#$C0; MOV $1003,A
         0x8F, 0x6C, 0xF2, 0x8F, 0x00, 0xF3, // FLG: echo writes on
         0xE5, 0x00, 0x10,                   // MOV A,$1000
         0x60,                               // CLRC
         0x84, 0x20,                         // ADC A,$20      a sum of every read
         0xC4, 0x20,                         // MOV $20,A
         0xE5, 0x01, 0x10,                   // MOV A,$1001
         0x44, 0x21,                         // EOR A,$21
         0xC4, 0x21,                         // MOV $21,A
         0xC4, 0xF4,                         // MOV $F4,A
         0x00,                               // NOP: 34 clocks, so reads drift through the sample
         0x2F, 0xEC,                         // BRA to the first read
     },
     false},
    {"the boot ROM waiting for the CPU", {}, true},
};

constexpr u64 kClocks = 24000;

void prepare(TestApu& t, const Program& p) {
    if (!p.code.empty()) t.start(0x0200, p.code);
    if (!p.cpu_writes) return;
    for (u32 i = 0; i < 60; ++i) {
        const u64 time = 37 + i * 397 + (i % 3 == 0 ? 500 : 0); // some arrive out of order
        ASSERT_TRUE(apu_port_queue_insert(&t.apu(), u8(i * 7), u8(i * 29 + 1), time));
        if (i % 5 == 0) {
            ASSERT_TRUE(apu_port_queue_insert(&t.apu(), u8(i), u8(~i), time));
        }
    }
}

std::string differences(TestApu& a, TestApu& b) {
    std::string out;
    auto field = [&out](const char* name, u64 x, u64 y) {
        if (x != y)
            out += std::string(" ") + name + "=" + std::to_string(x) + "/" + std::to_string(y);
    };
    const Apu &p = a.apu(), &q = b.apu();
    for (int t = 0; t < 3; ++t) {
        const std::string n = "timer" + std::to_string(t);
        field((n + ".divider").c_str(), p.timer[t].divider, q.timer[t].divider);
        field((n + ".counter").c_str(), p.timer[t].counter, q.timer[t].counter);
        field((n + ".output").c_str(), p.timer[t].output, q.timer[t].output);
        field((n + ".catch_up").c_str(), p.timer_catch_up[t], q.timer_catch_up[t]);
    }
    for (int i = 0; i < 4; ++i) {
        field(("input" + std::to_string(i)).c_str(), p.input[i], q.input[i]);
        field(("output" + std::to_string(i)).c_str(), p.output[i], q.output[i]);
    }
    field("clock", p.clock, q.clock);
    field("phase", p.phase, q.phase);
    field("cycles_left", p.cycles_left, q.cycles_left);
    field("dsp_catch_up", p.dsp_catch_up, q.dsp_catch_up);
    field("queue_read", p.queue_read, q.queue_read);
    field("pc", a.spc().pc, b.spc().pc);
    field("a", a.spc().a, b.spc().a);
    field("x", a.spc().x, b.spc().x);
    field("y", a.spc().y, b.spc().y);
    field("samples", a.dsp().ring_write, b.dsp().ring_write);
    field("dsp step", a.dsp().clock_state.step, b.dsp().clock_state.step);
    if (std::memcmp(a.dsp().ring, b.dsp().ring, sizeof a.dsp().ring) != 0) out += " sound";
    if (std::memcmp(a.dsp().regs, b.dsp().regs, sizeof a.dsp().regs) != 0) out += " dsp regs";
    if (std::memcmp(p.aram, q.aram, sizeof p.aram) != 0) out += " aram";
    return out;
}

TEST(ApuClock, BatchedAndClockByClockRunsEndAlike) {
    const u32 chunks[] = {1, 3, 32, 100, 777, 5000};
    for (const Program& program : kPrograms) {
        TestApu single, batched;
        prepare(single, program);
        prepare(batched, program);
        single.step(kClocks);
        u64 done = 0;
        for (int i = 0; done < kClocks; ++i) {
            const u32 n = u32(std::min<u64>(chunks[i % 6], kClocks - done));
            apu_run_clocks(&batched.apu(), n);
            done += n;
        }
        EXPECT_EQ(differences(single, batched), "") << program.name;
        EXPECT_EQ(single.apu().clock, kClocks) << program.name;
    }
}

TEST(ApuClock, EveryThirtyTwoClocksMakeOneSample) {
    // Single clocks, batches, and the two mixed as the CPU side mixes them (single clocks
    // to drain a full queue between catch-up batches).
    enum Mode { Single, Batched, Mixed };
    for (const Program& program : kPrograms) {
        for (Mode mode : {Single, Batched, Mixed}) {
            TestApu t;
            prepare(t, program);
            const u64 produced = audio_stats_state().counters.produced;
            for (u32 k = 1; k <= 600; ++k) {
                if (mode == Single) t.step(32);
                if (mode == Batched) apu_run_clocks(&t.apu(), 32);
                if (mode == Mixed) {
                    t.step(5);
                    apu_run_clocks(&t.apu(), 27);
                }
                ASSERT_EQ(t.dsp().ring_write, k) << program.name << ", mode " << mode;
            }
            EXPECT_EQ(audio_stats_state().counters.produced - produced, 600u)
                << "each sample is counted once";
        }
    }
}

} // namespace
