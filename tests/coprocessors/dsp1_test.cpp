/*
 * Drives the DSP-1 emulation one instruction at a time: small encoders build instruction words,
 * the fixture puts them in program_rom, dsp1_step runs them and the tests read the registers back.
 * State set by hand goes in after dsp1_reset, which takes pc back to 0 and leaves the program in
 * place. Later tests use the outer calls instead: dsp1_sync with master time, the host port, the
 * save stream, the timing trace and dsp1_init with a firmware file on disk.
 */
#include "coprocessors/dsp1.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// uPD7725 instruction words.
constexpr u32 op_word(u32 alu, u32 p_select, bool use_b, u32 source, u32 destination) {
    // Bits 22-23 stay clear, which marks the word as an OP. Bits 8-14, the RP and DP modifiers,
    // are left at 0 for a test to OR in. Fields are not masked, so a source above 15 would run
    // into bit 8. p_select 1 feeds the ALU from the source bus, 2 from M.
    return p_select << 20 | alu << 16 | u32(use_b) << 15 | source << 4 | destination;
}
// The condition fills bits 13-21 and the target bits 2-12, so a target is at most $7FF. Condition
// $100 with target $555 gives $800000 | $200000 | $1554 = $A01554.
constexpr u32 jp_word(u32 condition, u32 target) {
    return 2u << 22 | condition << 13 | target << 2;
}
// The immediate sits in bits 6-21, above a 4-bit destination. LD of $1234 to DR (6) is $C00000 |
// $48D00 | 6 = $C48D06.
constexpr u32 ld_word(u16 value, u32 destination) {
    return 3u << 22 | u32(value) << 6 | destination;
}
// The type bits alone: no ALU operation, no move and no pointer change, so a step of it shows
// nothing but the return.
constexpr u32 rt_word() { return 1u << 22; }

enum Source : u32 { SRC_A = 1, SRC_TR = 3, SRC_DR_RQM = 8, SRC_SR = 10 };
// clang-format off
enum Alu : u32 {
    // Each value goes unchanged into bits 16-19 of the word, so the order of the names is the
    // encoding. It starts at 1 because 0 means no ALU operation, which the tests use for plain
    // moves.
    ALU_OR = 1, ALU_AND, ALU_XOR, ALU_SUB, ALU_ADD, ALU_SBB, ALU_ADC, ALU_DEC, ALU_INC,
    ALU_CMP, ALU_SHR1, ALU_SHL1, ALU_SHL2, ALU_SHL4, ALU_XCHG
};
// clang-format on

struct Dsp1Chip : ::testing::Test {
    std::unique_ptr<Dsp1> chip = std::make_unique<Dsp1>();
    // Borrowed from chip, and declared after it because members are initialised in that order.
    // gtest builds a new fixture for each test, so no test sees another's chip.
    Dsp1* d = chip.get();

    void SetUp() override {
        // No file is loaded here, and without this flag dsp1_sync runs nothing, as the bare chip
        // in ClockRatioAndMissingFirmware shows.
        d->firmware_present = 1;
        dsp1_reset(d, 0);
    }
    // Writes the words from at onwards and leaves pc alone, so a test that wants to run a word
    // again has to put pc back itself.
    void program(std::initializer_list<u32> words, u16 at = 0) {
        for (u32 w : words)
            d->program_rom[at++] = w;
    }
};

// Runs one instruction per case, with the operand in TR, on A and then on B. ADC, SBB and SHL1
// take their carry from the other accumulator's flags: ADC gives 1 + 1 + 1 = 3, SBB 5 - 1 - 1 = 3,
// and SHL1 of $8000 gives 1. SHL2 and SHL4 shift ones in, so 1 becomes $7 and $1F.
TEST_F(Dsp1Chip, AluResultsAndFlags) {
    struct Case {
        const char* name;
        Alu alu;
        u16 a, operand;
        u8 other_carry;
        Dsp1Flags before;
        u16 result;
        Dsp1Flags after; // ov0, ov1, z, c, s0, s1
    };
    const Dsp1Flags clear{};
    // clang-format off
    const Case cases[] = {
        {"ADD into the sign", ALU_ADD, 0x7FFF, 1, 0, clear, 0x8000, {1, 1, 0, 0, 1, 1}},
        {"ADD with carry out", ALU_ADD, 0xFFFF, 1, 0, clear, 0x0000, {0, 0, 1, 1, 0, 0}},
        {"SUB with borrow", ALU_SUB, 0x0000, 1, 0, clear, 0xFFFF, {0, 0, 0, 1, 1, 1}},
        {"SUB overflow", ALU_SUB, 0x8000, 1, 0, clear, 0x7FFF, {1, 1, 0, 0, 0, 0}},
        {"ADC takes the other carry", ALU_ADC, 0x0001, 1, 1, clear, 0x0003, {0, 0, 0, 0, 0, 0}},
        {"SBB takes the other carry", ALU_SBB, 0x0005, 1, 1, clear, 0x0003, {0, 0, 0, 0, 0, 0}},
        {"INC overflow", ALU_INC, 0x7FFF, 0, 0, clear, 0x8000, {1, 1, 0, 0, 1, 1}},
        {"DEC borrow", ALU_DEC, 0x0000, 0, 0, clear, 0xFFFF, {0, 0, 0, 1, 1, 1}},
        // A second overflow in a row: OV1 tells whether the two cancelled; S1 holds.
        {"ADD after an overflow", ALU_ADD, 0x7FFF, 1, 0, {0, 1, 0, 0, 0, 0}, 0x8000,
         {1, 0, 0, 0, 1, 0}},
        {"OR clears the carry", ALU_OR, 0x00F0, 0x0F00, 0, {1, 1, 0, 1, 0, 0}, 0x0FF0,
         {0, 0, 0, 0, 0, 0}},
        {"AND to zero", ALU_AND, 0x00F0, 0x0F00, 0, clear, 0x0000, {0, 0, 1, 0, 0, 0}},
        {"XOR", ALU_XOR, 0xFFFF, 0x00FF, 0, clear, 0xFF00, {0, 0, 0, 0, 1, 1}},
        {"CMP", ALU_CMP, 0x00FF, 0, 0, clear, 0xFF00, {0, 0, 0, 0, 1, 1}},
        {"SHR1 keeps the sign", ALU_SHR1, 0x8001, 0, 0, {1, 1, 0, 0, 0, 0}, 0xC000,
         {0, 0, 0, 1, 1, 0}},
        {"SHL1 shifts the other carry in", ALU_SHL1, 0x8000, 0, 1, clear, 0x0001,
         {0, 0, 0, 1, 0, 0}},
        {"SHL2", ALU_SHL2, 0x0001, 0, 0, clear, 0x0007, {0, 0, 0, 0, 0, 0}},
        {"SHL4", ALU_SHL4, 0x0001, 0, 0, clear, 0x001F, {0, 0, 0, 0, 0, 0}},
        {"XCHG", ALU_XCHG, 0x1234, 0, 0, clear, 0x3412, {0, 0, 0, 0, 0, 0}},
    };
    // clang-format on
    for (const Case& k : cases) {
        for (bool use_b : {false, true}) {
            SCOPED_TRACE(std::string(k.name) + (use_b ? " on B" : " on A"));
            // Takes pc back to 0, where program puts the word, and drops what the last pass left.
            // The state of the case must therefore be set after it.
            dsp1_reset(d, 0);
            (use_b ? d->b : d->a) = k.a;
            (use_b ? d->flag_b : d->flag_a) = k.before;
            (use_b ? d->flag_a : d->flag_b).c = k.other_carry;
            d->tr = k.operand;
            program({op_word(k.alu, 1, use_b, SRC_TR, 0)});
            dsp1_step(d);
            EXPECT_EQ(use_b ? d->b : d->a, k.result);
            const Dsp1Flags& f = use_b ? d->flag_b : d->flag_a;
            EXPECT_EQ(f.ov0, k.after.ov0);
            EXPECT_EQ(f.ov1, k.after.ov1);
            EXPECT_EQ(f.z, k.after.z);
            EXPECT_EQ(f.c, k.after.c);
            EXPECT_EQ(f.s0, k.after.s0);
            // In these cases S1 follows S0 only if OV1 was clear before the instruction. SHR1
            // starts with OV1 set, so $C000 ends with S0 = 1 and S1 still 0.
            EXPECT_EQ(f.s1, k.after.s1);
        }
    }
}

// Destination numbers are the chip's own: 3 is TR, 4 DP, 5 RP, 10 K, 13 L and 15 RAM[DP]. Each
// step moves pc on, so it is put back to 2 whenever the word there is to run again.
TEST_F(Dsp1Chip, OperandsMultiplierAndPointers) {
    // K × L after every instruction: M the high half, N the low half shifted up.
    program({ld_word(0x4000, 10), ld_word(0x6000, 13)});
    dsp1_step(d);
    dsp1_step(d);
    // $4000 × $6000 = $18000000. The product is taken one bit up, as $30000000, so M is $3000 and
    // N is 0.
    EXPECT_EQ(d->m, 0x3000);
    EXPECT_EQ(d->n, 0x0000);
    // Source 7 is $8000 while A's S1 is clear and $7FFF when it is set.
    program({op_word(0, 0, false, 7, 3)}, 2);
    dsp1_step(d);
    EXPECT_EQ(d->tr, 0x8000);
    d->flag_a.s1 = 1;
    d->pc = 2;
    dsp1_step(d);
    EXPECT_EQ(d->tr, 0x7FFF);
    // DP low nibble +1 then the high nibble flipped; RP decremented.
    d->dp = 0x1F;
    // The edge case: RP has 10 bits, so one decrement from 0 wraps it to $3FF.
    d->rp = 0;
    d->pc = 2;
    // Bit 13 asks for the step of DP's low nibble, the field at bit 9 holds the mask XORed into
    // its high nibble (3 flips $30), and bit 8 decrements RP.
    d->program_rom[2] = op_word(0, 0, false, 0, 0) | 1u << 13 | 3u << 9 | 1u << 8;
    dsp1_step(d);
    EXPECT_EQ(d->dp, 0x20); // the low nibble wraps to $10, then $10 ^ $30
    EXPECT_EQ(d->rp, 0x3FF);
    // An OP that loads RP does not decrement it; one that loads DP does not modify it.
    d->tr = 0x0123;
    d->pc = 2;
    d->program_rom[2] = op_word(0, 0, false, SRC_TR, 5) | 1u << 8;
    dsp1_step(d);
    // Had the decrement run as well, this would read $122.
    EXPECT_EQ(d->rp, 0x123);
    d->pc = 2;
    d->program_rom[2] = op_word(0, 0, false, SRC_TR, 4) | 1u << 13 | 3u << 9;
    dsp1_step(d);
    // DP keeps the low 8 bits of TR. With the modifiers applied it would be $24 ^ $30 = $14.
    EXPECT_EQ(d->dp, 0x23);
    // LD 11 loads K and L from the data ROM at RP; LD 12 loads L and K from RAM[DP | $40].
    d->data_rom[0x123] = 0x0777;
    // $63 is the present DP, $23, with bit 6 set. LD 12 reads there without changing DP, so the
    // last LD still stores at $23.
    d->data_ram[0x63] = 0x0555;
    program({ld_word(0x1111, 11), ld_word(0x2222, 12), ld_word(0xBEEF, 15)}, 3);
    d->pc = 3;
    dsp1_step(d);
    EXPECT_EQ(d->k, 0x1111);
    EXPECT_EQ(d->l, 0x0777);
    dsp1_step(d);
    EXPECT_EQ(d->l, 0x2222);
    EXPECT_EQ(d->k, 0x0555);
    dsp1_step(d);
    EXPECT_EQ(d->data_ram[0x23], 0xBEEF);
}

// Each case runs a single JP at address 0: a taken jump lands on $555, any other leaves pc at 1.
// The flag lists are in the order ov0, ov1, z, c, s0, s1. Cases that share a condition but differ
// in state show that the bit is really looked at.
TEST_F(Dsp1Chip, JumpConditions) {
    struct Case {
        const char* name;
        u32 condition;
        Dsp1Flags a, b;
        u16 dp;
        u8 rqm;
        bool jumps;
    };
    const Dsp1Flags none{};
    const Case cases[] = {
        {"A carry clear", 0x080, none, none, 0, 0, true},
        {"A carry set, clear", 0x082, none, none, 0, 0, false},
        {"A carry set", 0x082, {0, 0, 0, 1, 0, 0}, none, 0, 0, true},
        {"B carry set", 0x086, none, {0, 0, 0, 1, 0, 0}, 0, 0, true},
        {"A zero", 0x08A, {0, 0, 1, 0, 0, 0}, none, 0, 0, true},
        {"B zero clear", 0x08C, none, {0, 0, 1, 0, 0, 0}, 0, 0, false},
        {"A OV0 set", 0x092, {1, 0, 0, 0, 0, 0}, none, 0, 0, true},
        {"B OV0 set", 0x096, none, {1, 0, 0, 0, 0, 0}, 0, 0, true},
        {"A OV1 set", 0x09A, {0, 1, 0, 0, 0, 0}, none, 0, 0, true},
        {"B OV1 clear", 0x09C, none, none, 0, 0, true},
        {"A S0 set", 0x0A2, {0, 0, 0, 0, 1, 0}, none, 0, 0, true},
        {"B S0 set", 0x0A6, none, {0, 0, 0, 0, 1, 0}, 0, 0, true},
        {"A S1 set", 0x0AA, {0, 0, 0, 0, 0, 1}, none, 0, 0, true},
        {"B S1 set", 0x0AE, none, {0, 0, 0, 0, 0, 1}, 0, 0, true},
        {"DP low zero", 0x0B0, none, none, 0x30, 0, true},
        {"DP low not zero", 0x0B1, none, none, 0x30, 0, false},
        {"DP low $F", 0x0B2, none, none, 0x3F, 0, true},
        {"DP low not $F", 0x0B3, none, none, 0x3F, 0, false},
        {"RQM clear", 0x0BC, none, none, 0, 0, true},
        {"RQM set", 0x0BE, none, none, 0, 1, true},
        {"RQM set, clear", 0x0BE, none, none, 0, 0, false},
        {"always", 0x100, none, none, 0, 0, true},
        {"always, other form", 0x101, none, none, 0, 0, true},
        {"no such condition", 0x081, none, none, 0, 0, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        dsp1_reset(d, 0);
        d->flag_a = k.a;
        d->flag_b = k.b;
        d->dp = k.dp;
        // RQM is set straight in the chip, without a DR transfer, so the two wait conditions can
        // be checked alone.
        d->rqm = k.rqm;
        program({jp_word(k.condition, 0x555)});
        dsp1_step(d);
        EXPECT_EQ(d->pc, k.jumps ? 0x555 : 1);
    }
    // Condition 0 jumps to SO.
    dsp1_reset(d, 0);
    d->so = 0xF123;
    program({jp_word(0, 0)});
    dsp1_step(d);
    // SO holds 16 bits, but pc takes the low 11: $F123 & $7FF = $123.
    EXPECT_EQ(d->pc, 0x123);
}

// Condition $140 is a call. The one at k goes to k + 1 and pushes k + 1, so the program walks in a
// line through 17 nested calls. The first sixteen fill stack[0] to stack[15] with 1 to 16, and the
// next comes round to stack[0].
TEST_F(Dsp1Chip, SixteenCallsDeepTheStackWraps) {
    for (u16 k = 0; k < 17; ++k)
        d->program_rom[k] = jp_word(0x140, k + 1u);
    d->program_rom[17] = rt_word();
    for (int k = 0; k < 17; ++k)
        dsp1_step(d);
    EXPECT_EQ(d->sp, 1);
    EXPECT_EQ(d->stack[0], 17); // the seventeenth call overwrote the first
    dsp1_step(d);               // RT
    EXPECT_EQ(d->pc, 17);
    EXPECT_EQ(d->sp, 0);
    d->program_rom[17] = rt_word();
    dsp1_step(d);
    // Popping with sp at 0 wraps to 15, where the sixteenth call left 16.
    EXPECT_EQ(d->sp, 15);
    EXPECT_EQ(d->pc, 16);
}

// RQM and DRS belong to the host port, so the program's load of SR must not alter them. Both are
// raised by hand first, since the later load of $0000 would clear them if they were stored like
// the other bits.
TEST_F(Dsp1Chip, LoadingSrKeepsTheHostPortBits) {
    d->rqm = 1;
    d->drs = 1;
    program({ld_word(0xFFFF, 7), op_word(0, 0, false, SRC_SR, 3), ld_word(0x0000, 7)});
    dsp1_step(d);
    EXPECT_EQ(d->rqm, 1);
    EXPECT_EQ(d->drs, 1);
    // DRC set hides DRS; bits 2-6 and 12 are not stored.
    EXPECT_EQ(dsp1_status_word(d), 0xEF83);
    dsp1_step(d);
    // The program reads the same word as the host: $FFFF without $007C and $1000.
    EXPECT_EQ(d->tr, 0xEF83);
    dsp1_step(d);
    // DRC is now 0, so DRS shows again: $8000 for RQM plus $1000.
    EXPECT_EQ(dsp1_status_word(d), 0x9000);
    // Port 1 hands over the high byte only, which has RQM in bit 7 and DRS in bit 4.
    EXPECT_EQ(dsp1_read(d, 1), 0x90);
}

// Plays both sides of DR: dsp1_step is the chip, dsp1_read and dsp1_write on port 0 are the host.
// RQM up means the chip is waiting for the host, so the order of the calls is itself under test.
TEST_F(Dsp1Chip, DataRegisterHandshake) {
    // 8 bits: the chip's DR write raises RQM; a host read or write takes it down.
    d->drc = 1;
    program({ld_word(0x1234, 6), op_word(0, 0, false, SRC_DR_RQM, 3)});
    dsp1_step(d);
    EXPECT_EQ(d->rqm, 1);
    EXPECT_EQ(dsp1_read(d, 0), 0x34);
    EXPECT_EQ(d->rqm, 0);
    dsp1_write(d, 0, 0x56);
    // An 8-bit write replaces the low byte alone; the $12 of the chip's word stays above it.
    EXPECT_EQ(d->dr, 0x1256);
    dsp1_step(d); // reading DR for the host asks for the next byte
    EXPECT_EQ(d->tr, 0x1256);
    EXPECT_EQ(d->rqm, 1);
    dsp1_write(d, 0, 0x80);
    EXPECT_EQ(d->rqm, 0);
    EXPECT_EQ(d->command_histogram[0x80], 1u);

    // 16 bits: low byte then high byte; RQM falls only after the second.
    d->drc = 0;
    // DR and RQM are set by hand, as if the chip had just put out a word.
    d->dr = 0xBEEF;
    d->rqm = 1;
    EXPECT_EQ(dsp1_read(d, 0), 0xEF);
    EXPECT_EQ(d->rqm, 1);
    EXPECT_EQ(dsp1_read(d, 1) & 0x10, 0x10); // DRS
    // DRS picks the half: 0 for the first byte, 1 for this one. It falls back to 0 together with
    // RQM.
    EXPECT_EQ(dsp1_read(d, 0), 0xBE);
    EXPECT_EQ(d->rqm, 0);
    EXPECT_EQ(d->drs, 0);
    d->rqm = 1;
    dsp1_write(d, 0, 0x11);
    EXPECT_EQ(d->rqm, 1);
    dsp1_write(d, 0, 0x22);
    EXPECT_EQ(d->dr, 0x2211);
    EXPECT_EQ(d->rqm, 0);
    dsp1_write(d, 1, 0xFF); // SR is read-only
    EXPECT_EQ(d->dr, 0x2211);
}

TEST_F(Dsp1Chip, ClockRatioAndMissingFirmware) {
    program({jp_word(0x100, 0)}); // spin
    // The clock adds 7,600,000 to remainder for each master cycle and runs one instruction for
    // each kDsp1MasterRatio it holds. A span of exactly the ratio therefore gives 7,600,000
    // instructions and leaves 0.
    dsp1_sync(d, kDsp1MasterRatio);
    EXPECT_EQ(d->instructions, 7600000u);
    EXPECT_EQ(d->remainder, 0u);
    dsp1_sync(d, kDsp1MasterRatio + 1);
    // One further cycle is worth less than an instruction, so it waits here and nothing runs.
    EXPECT_EQ(d->remainder, 7600000u);
    EXPECT_EQ(d->instructions, 7600000u);
    // Time going back only moves the mark.
    dsp1_sync(d, 100);
    EXPECT_EQ(d->last_master_time, 100u);

    auto bare = std::make_unique<Dsp1>();
    dsp1_reset(bare.get(), 0);
    testing::internal::CaptureStderr();
    dsp1_sync(bare.get(), 1000);
    dsp1_sync(bare.get(), 2000);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string message = "[dsp1] firmware missing; DSP-1 will not execute. Set "
                                "KORVATH_DSP1_ROM or place dsp1b.rom/dsp1.rom nearby.";
    EXPECT_NE(err.find(message), std::string::npos) << err;
    // Searches again from one character after the first hit; npos means the second sync stayed
    // silent.
    EXPECT_EQ(err.find(message, err.find(message) + 1), std::string::npos) << "said once";
    EXPECT_EQ(bare->instructions, 0u);
    // Time that passes without firmware is not kept as owed cycles.
    EXPECT_EQ(bare->pending, 0);

    // A reset starts the clock again at the time given.
    dsp1_reset(d, 5000);
    EXPECT_EQ(d->last_master_time, 5000u);
    EXPECT_EQ(d->remainder, 0u);
}

// Gives fields values that can be found at known bytes, saves and checks the block, loads it into
// a fresh chip, then loads copies with one byte spoiled.
TEST_F(Dsp1Chip, SaveBlockRoundTripsAndRefusesDamage) {
    d->data_ram[255] = 0xABCD;
    d->stack[15] = 0x7FF;
    d->pc = 0x123;
    d->sp = 7;
    d->dr = 0xBEEF;
    d->rqm = 1;
    d->so_ack = 1;
    d->flag_b.s1 = 1;
    d->pending = -1;
    d->remainder = 99;
    d->engine.phase = DSP1_RESULTS;
    d->engine.result_words = 2;
    d->engine.output_byte = 3;
    d->engine.projection.les = 0x0123;

    // A stream without a buffer only counts, so this pass gives the size to allocate for the real
    // one.
    StateStream size = state_stream_memory(nullptr, 0, true);
    dsp1_serialize(d, &size);
    // RAM, registers, flags of A, flags of B, pending, remainder and engine, in that order. The
    // offsets below are sums of these: 512 + 76 + 6 = 594 for the flags of B, 612 for the engine.
    ASSERT_EQ(size.position, 512u + 76 + 6 + 6 + 8 + 4 + 104);
    std::vector<u8> block(size.position);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    dsp1_serialize(d, &out);
    EXPECT_EQ(block[511], 0xAB);
    // Words are little-endian, and stack[15] is the last of 16, hence byte 30 of the register
    // part.
    EXPECT_EQ(block[512 + 30] | block[512 + 31] << 8, 0x7FF);
    EXPECT_EQ(block[512 + 32] | block[512 + 33] << 8, 0x123);
    EXPECT_EQ(block[512 + 38], 7);
    EXPECT_EQ(block[512 + 60], 0xEF);
    EXPECT_EQ(block[512 + 72], 1); // RQM
    EXPECT_EQ(block[512 + 74], 1); // SO acknowledge
    EXPECT_EQ(block[594 + 5], 1);  // S1 of B
    EXPECT_EQ(block[600], 0xFF);
    EXPECT_EQ(block[608], 99);
    EXPECT_EQ(block[612 + 24], 0x23); // Les
    EXPECT_EQ(block[612 + 60], DSP1_RESULTS);

    auto fresh = std::make_unique<Dsp1>();
    StateStream in = state_stream_memory(block.data(), block.size(), false);
    dsp1_serialize(fresh.get(), &in);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(fresh->pc, 0x123);
    EXPECT_EQ(fresh->dr, 0xBEEF);
    EXPECT_EQ(fresh->engine.output_byte, 3);
    EXPECT_EQ(fresh->pending, -1);

    struct Damage {
        const char* name;
        u32 at;
        u8 value;
    };
    // How each value leaves its range: the stack has 16 words, so 16 is one too far; $08 makes pc
    // $823; two result words are bytes 0-3, so 4 is past them; a top byte of 0 turns pending from
    // -1 into a huge positive count.
    const Damage damages[] = {
        {"stack pointer past the stack", 512 + 38, 16},
        {"program counter past the ROM", 512 + 33, 0x08},
        {"result byte past the results", 612 + 65, 4},
        {"unknown phase", 612 + 60, 4},
        {"a credit of cycles still to run", 600 + 7, 0x00},
    };
    for (const Damage& k : damages) {
        SCOPED_TRACE(k.name);
        std::vector<u8> bad = block;
        bad[k.at] = k.value;
        auto other = std::make_unique<Dsp1>();
        StateStream s = state_stream_memory(bad.data(), bad.size(), false);
        dsp1_serialize(other.get(), &s);
        EXPECT_TRUE(s.error);
        // A refused block must not be half applied; pc would read $123 had it been copied before
        // the check.
        EXPECT_EQ(other->pc, 0);
    }
}

} // namespace

namespace {

// Runs only with KORVATH_DSP1_TIMING_TRACE=1 (its own ctest entry), which is read once.
TEST(Dsp1TimingTrace, NamesEachRequestAndTheComputedCommand) {
    const char* on = std::getenv("KORVATH_DSP1_TIMING_TRACE");
    if (!on || on[0] != '1') GTEST_SKIP() << "needs KORVATH_DSP1_TIMING_TRACE=1";
    auto chip = std::make_unique<Dsp1>();
    Dsp1* d = chip.get();
    // A firmware that takes a command byte and two words and answers with K × L.
    const u32 program[] = {
        ld_word(0x0400, 7),              // 0: 8-bit transfers
        ld_word(0x0000, 6),              // 1: DR, RQM: ready for a command
        jp_word(0x0BE, 2),               // 2: wait while RQM
        ld_word(0x0000, 7),              // 3: 16-bit transfers
        op_word(0, 0, false, 8, 3),      // 4: TR = DR, ask for a word
        jp_word(0x0BE, 5),               // 5
        op_word(0, 0, false, 8, 10),     // 6: K = DR, ask for a word
        jp_word(0x0BE, 7),               // 7
        op_word(0, 0, false, 9, 13),     // 8: L = DR
        op_word(ALU_OR, 2, false, 0, 0), // 9: A = M
        op_word(0, 0, false, SRC_A, 6),  // 10: DR = A, RQM
        jp_word(0x100, 11),              // 11: done
    };
    // The reset below keeps the program and the firmware flag.
    std::copy(std::begin(program), std::end(program), d->program_rom);
    d->firmware_present = 1;
    dsp1_reset(d, 0);
    u64 now = 0;
    // Plays the host waiting for RQM, for at most 200 syncs of 3 master cycles. It returns at once
    // when RQM is already up, so a transfer must be complete before the next wait.
    auto run_until_rqm = [&] {
        for (int k = 0; k < 200 && !d->rqm; ++k)
            dsp1_sync(d, now += 3);
        return d->rqm != 0;
    };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(run_until_rqm());
    dsp1_write(d, 0, 0x00);
    // The firmware has gone over to 16-bit transfers by now, so each word goes low byte first and
    // RQM drops after the second byte.
    for (u16 word : {0x4000, 0x4000}) {
        ASSERT_TRUE(run_until_rqm());
        dsp1_write(d, 0, u8(word));
        dsp1_write(d, 0, u8(word >> 8));
    }
    ASSERT_TRUE(run_until_rqm());
    const std::string err = testing::internal::GetCapturedStderr();
    // $4000 × $4000 = $10000000; one bit up that is $20000000, and M is its high half.
    EXPECT_EQ(d->dr, 0x2000);
    // The texts end at the equals sign because the cycle counts are not pinned.
    EXPECT_NE(err.find("[dsp1-timing] command=00 stage=1 dsp_cycles="), std::string::npos) << err;
    EXPECT_NE(err.find("[dsp1-timing] command=00 stage=3 dsp_cycles="), std::string::npos) << err;
    EXPECT_NE(err.find("[dsp1-compute] command=00 input=4000,4000 dsp_cycles="), std::string::npos)
        << err;
}

} // namespace

#include "support/temp_dir.h"

#include <fstream>

namespace {

TEST(Dsp1Firmware, TheInterpreterLoadsTheUsersFileInItsLayout) {
    TempDir dir;
    // The file holds 2048 program words of 3 bytes, then 1024 data words of 2. The bytes set here
    // pin the first and last word of each part; the very last byte is the high half of data word
    // 1023, hence $AB00.
    std::string bytes(kDsp1FirmwareSize, '\0');
    bytes[0] = 0x11; // first instruction $331211, little-endian
    bytes[1] = 0x12;
    bytes[2] = 0x33;
    bytes[3 * 2047 + 2] = char(0xC0);
    bytes[3 * 2048] = 0x34; // first data word $1234
    bytes[3 * 2048 + 1] = 0x12;
    bytes[kDsp1FirmwareSize - 1] = char(0xAB);
    const std::string path = dir.file("dsp1b.rom");
    // The temporary stream closes at the end of this statement, so the whole file is on disk
    // before dsp1_init reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    setenv("KORVATH_DSP1_ROM", path.c_str(), 1);
    auto chip = std::make_unique<Dsp1>();
    dsp1_init(chip.get(), true);
    // Removed before the checks, so that the engine chip below and later tests do not see it.
    unsetenv("KORVATH_DSP1_ROM");
    EXPECT_EQ(chip->engine_mode, 0u);
    EXPECT_TRUE(chip->firmware_present);
    EXPECT_EQ(chip->program_rom[0], 0x331211u);
    EXPECT_EQ(chip->program_rom[2047], 0xC00000u);
    EXPECT_EQ(chip->data_rom[0], 0x1234);
    EXPECT_EQ(chip->data_rom[1023], 0xAB00);

    // The command engine needs no file.
    auto engine = std::make_unique<Dsp1>();
    dsp1_init(engine.get(), false);
    EXPECT_EQ(engine->engine_mode, 1u);
    EXPECT_FALSE(engine->firmware_present);
}

} // namespace
