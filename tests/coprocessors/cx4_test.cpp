#include "coprocessors/cx4.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Instruction words by family and fields.
constexpr u16 op(u32 family, u32 shift_or_sub, u32 operand) {
    return u16(family << 10 | shift_or_sub << 8 | operand);
}
constexpr u16 kHalt = 0xFC00;
constexpr u16 ld_a_imm(u8 v) { return u16(0x6400 | v); }
constexpr u16 st_a_gpr(u8 n) { return u16(0xE000 | (0x60 + n)); }

struct Cx4Chip : ::testing::Test {
    std::unique_ptr<Cx4> chip = std::make_unique<Cx4>();
    std::vector<u8> rom = std::vector<u8>(0x20000, 0);
    Cx4* c = chip.get();
    u64 now = 0;

    void SetUp() override {
        c->rom_bytes = rom.data();
        c->rom_size = u32(rom.size());
        cx4_reset(c, 0);
    }
    // Words at ROM offset 0, which the chip sees at $00:8000.
    void program(std::initializer_list<u16> words, u32 offset = 0) {
        for (u16 w : words) {
            rom[offset++] = u8(w);
            rom[offset++] = u8(w >> 8);
        }
    }
    void write_cpu(u16 address, u8 v) { cx4_cpu_write(c, address, v); }
    // Start at PC 0 of page base PB 0 with the cache base at $008000, as a game does.
    void start(u32 base = 0x008000) {
        write_cpu(0x7F49, u8(base));
        write_cpu(0x7F4A, u8(base >> 8));
        write_cpu(0x7F4B, u8(base >> 16));
        write_cpu(0x7F4D, 0);
        write_cpu(0x7F4E, 0);
        write_cpu(0x7F4F, 0);
    }
    void run(u64 master_cycles) {
        now += master_cycles;
        cx4_sync(c, now);
    }
    // One instruction on preset registers.
    void exec(u16 opcode) { cx4_execute(c, opcode); }
};

TEST_F(Cx4Chip, ShiftInstructions) {
    struct Case {
        const char* name;
        u32 a;
        u16 opcode;
        u32 expected;
    };
    const Case cases[] = {
        {"ASR 4 of a negative", 0x800000, op(51, 0, 4), 0xF80000},
        {"ASR 24 of a negative", 0x800000, op(51, 0, 24), 0xFFFFFF},
        {"ASR 24 of a positive", 0x400000, op(51, 0, 24), 0x000000},
        {"ASR 25 leaves A", 0x800000, op(51, 0, 25), 0x800000},
        {"SHR 4", 0x800000, op(49, 0, 4), 0x080000},
        {"SHR 24", 0x800000, op(49, 0, 24), 0x000000},
        {"SHR 25 counts as 0", 0x800000, op(49, 0, 25), 0x800000},
        {"SHL 23", 0x000001, op(55, 0, 23), 0x800000},
        {"SHL 24", 0x000001, op(55, 0, 24), 0x000000},
        {"SHL 25 counts as 0", 0x000001, op(55, 0, 25), 0x000001},
        {"ROR 1", 0x000001, op(53, 0, 1), 0x800000},
        {"ROR 8", 0x123456, op(53, 0, 8), 0x561234},
        {"ROR 24 leaves A", 0x123456, op(53, 0, 24), 0x123456},
        {"SHR by a register", 0x000100, op(48, 0, 0x60), 0x000010},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->a = k.a;
        c->gpr[0] = 4;
        exec(k.opcode);
        EXPECT_EQ(c->a, k.expected);
        EXPECT_EQ(c->n, (k.expected >> 23) & 1);
        EXPECT_EQ(c->z, k.expected == 0);
    }
}

TEST_F(Cx4Chip, ArithmeticInstructions) {
    struct Case {
        const char* name;
        u32 a;
        u16 opcode;
        u32 expected_a;
        int n, z, carry, overflow; // -1: not looked at
    };
    const Case cases[] = {
        {"ADD wraps with carry", 0xFFFFFF, op(33, 0, 1), 0x000000, 0, 1, 1, 0},
        {"ADD overflows into the sign", 0x7FFFFF, op(33, 0, 1), 0x800000, 1, 0, 0, 1},
        {"ADD of A shifted by 1", 0x000001, op(33, 1, 1), 0x000003, 0, 0, 0, 0},
        {"ADD of A shifted by 8", 0x000001, op(33, 2, 1), 0x000101, 0, 0, 0, 0},
        {"ADD of A shifted by 16", 0x000001, op(33, 3, 1), 0x010001, 0, 0, 0, 0},
        {"SUB with a borrow", 0x000005, op(37, 0, 7), 0xFFFFFE, 1, 0, 0, -1},
        {"SUB without", 0x000007, op(37, 0, 5), 0x000002, 0, 0, 1, -1},
        {"SUB across the sign", 0x800000, op(37, 0, 1), 0x7FFFFF, 0, 0, 1, -1},
        {"SUBR", 0x000005, op(35, 0, 7), 0x000002, 0, 0, 1, -1},
        {"CMP keeps A", 0x000005, op(21, 0, 5), 0x000005, 0, 1, 1, -1},
        {"CMPR keeps A", 0x000005, op(19, 0, 4), 0x000005, 1, 0, 0, -1},
        {"XNOR", 0x0000F0, op(41, 0, 0x3C), 0xFFFF33, 1, 0, -1, -1},
        {"XOR", 0x0000F0, op(43, 0, 0x3C), 0x0000CC, 0, 0, -1, -1},
        {"AND", 0x0000F0, op(45, 0, 0x3C), 0x000030, 0, 0, -1, -1},
        {"OR", 0x0000F0, op(47, 0, 0x3C), 0x0000FC, 0, 0, -1, -1},
        {"AND of a register constant", 0x123456, op(44, 0, 0x52), 0x003400, 0, 0, -1, -1},
        {"sign-extend 8 bits", 0x000080, 0x5900, 0xFFFF80, 1, 0, -1, -1},
        {"sign-extend 16 bits", 0x008000, 0x5A00, 0xFF8000, 1, 0, -1, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->a = k.a;
        exec(k.opcode);
        EXPECT_EQ(c->a, k.expected_a);
        EXPECT_EQ(c->n, k.n);
        EXPECT_EQ(c->z, k.z);
        if (k.carry >= 0) {
            EXPECT_EQ(c->c, k.carry);
        }
        if (k.overflow >= 0) {
            EXPECT_EQ(c->v, k.overflow);
        }
    }
    c->a = 0xFFFFFF; // -1 × 3 over 48 bits
    exec(op(39, 0, 3));
    EXPECT_EQ(c->mul, 0xFFFFFFFFFFFDull);
    c->a = 0x400000;
    c->gpr[2] = 0x000400;
    exec(op(38, 0, 0x62));
    EXPECT_EQ(c->mul, 0x000100000000ull);
    exec(0x6000 | 0x01); // LD A, MUL high
    EXPECT_EQ(c->a, 0x000100u);
}

TEST_F(Cx4Chip, MemoryInstructions) {
    c->ram = 0x123456;
    c->a = 0xC05; // folds onto $805
    exec(op(58, 1, 0));
    EXPECT_EQ(c->data_ram[0x805], 0x34);
    EXPECT_EQ(cx4_cpu_read(c, 0x6805), 0x34);
    c->dpr = 0x100;
    exec(op(59, 2, 0x10)); // WRRAM byte 2 to DPR + $10
    EXPECT_EQ(c->data_ram[0x110], 0x12);

    c->ram = 0;
    c->a = 0x805;
    exec(op(26, 0, 0));
    exec(op(27, 1, 0x10)); // RDRAM byte 1 from DPR + $10
    EXPECT_EQ(c->ram, 0x001234u);

    // The main CPU's $6C00-$6FFF is the register window, never data RAM.
    cx4_cpu_write(c, 0x6C00 | 0x380, 0xAB);
    EXPECT_EQ(c->gpr[0], 0xABu);
    EXPECT_EQ(cx4_ram_pointer(c, 0x6C00), nullptr);
    EXPECT_EQ(cx4_ram_pointer(c, 0x6805), &c->data_ram[0x805]);

    // RDROM by the accumulator and by the immediate.
    c->data_rom_loaded = 1;
    c->data_rom[0x155] = 0xABCDEF;
    c->data_rom[0x3FF] = 0x111111;
    c->a = 0x555; // only the low 10 bits count
    exec(0x7000);
    EXPECT_EQ(c->rom, 0xABCDEFu);
    exec(0x7400 | 0x3FF);
    EXPECT_EQ(c->rom, 0x111111u);

    // A bus read of ROM through register $2E completes after its wait states.
    rom[0x10] = 0x5A;
    c->mar = 0x008010;
    c->rom_wait = 2;
    exec(0x6000 | 0x2E);
    EXPECT_TRUE(cx4_busy(c));
    c->pending = 100;
    exec(0x1C00); // WAIT
    EXPECT_FALSE(cx4_busy(c));
    EXPECT_EQ(c->mdr, 0x5Au);
    EXPECT_EQ(c->pending, 100 - 3);
}

TEST_F(Cx4Chip, DataRomMissingIsSaidOncePerChip) {
    testing::internal::CaptureStderr();
    exec(0x7400 | 1);
    exec(0x7400 | 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(c->rom, 0u);
    EXPECT_NE(err.find("[cx4] RDROM executed before the HG51B S169 data ROM was initialized"),
              std::string::npos);
    EXPECT_EQ(err.find("[cx4] RDROM", 1), std::string::npos) << err;
    EXPECT_EQ(c->rdrom_count, 2u);
}

TEST_F(Cx4Chip, ProgramRunsFromTheCacheAndHalts) {
    // Sum 5 + 4 + ... + 1 in GPR 1 through a subroutine, counting down in GPR 0.
    program({
        ld_a_imm(5), st_a_gpr(0), ld_a_imm(0), st_a_gpr(1), // 0-3
        op(10, 0, 11),                                      // 4: JSR 11
        0x6060, op(37, 0, 1), st_a_gpr(0),                  // 5-7: GPR0 -= 1
        op(3, 0, 10),                                       // 8: JZ 10
        op(2, 0, 4),                                        // 9: JMP 4
        kHalt,                                              // 10
        0x6061, op(32, 0, 0x60), st_a_gpr(1),               // 11-13: GPR1 += GPR0
        0x3C00,                                             // 14: RTS
    });
    write_cpu(0x7F50, 0x00); // no wait states
    start();
    run(100000);
    EXPECT_EQ(c->gpr[1], 15u);
    EXPECT_EQ(c->gpr[0], 0u);
    EXPECT_TRUE(c->halt);
    EXPECT_EQ(cx4_irq_line(c), 1);
    EXPECT_EQ(c->start_count, 1u);
    // Status: halted, idle, I flag.
    EXPECT_EQ(cx4_cpu_read(c, 0x7F5E), 0x02);
    // $7F5E clears the I flag but not the line; $7F51 with bit 0 drops the line.
    write_cpu(0x7F5E, 0);
    EXPECT_EQ(cx4_irq_line(c), 1);
    write_cpu(0x7F51, 1);
    EXPECT_EQ(cx4_irq_line(c), 0);
}

TEST_F(Cx4Chip, CallStackHoldsEightAndDropsTheOldest) {
    for (int k = 0; k < 9; ++k) {
        c->pc = u8(0x10 + k);
        exec(op(10, 0, 0x40));
    }
    EXPECT_EQ(c->stack[0], 0x18u);
    EXPECT_EQ(c->stack[7], 0x11u);
    for (int k = 0; k < 8; ++k)
        exec(0x3C00);
    EXPECT_EQ(c->pc, 0x11);
    exec(0x3C00); // the dropped entry comes back as 0
    EXPECT_EQ(c->pc, 0);
}

TEST_F(Cx4Chip, SkipAndConditionalJumps) {
    struct Case {
        const char* name;
        u8 z, carry, n, v;
        u16 opcode;
        u8 pc_after;
    };
    const Case cases[] = {
        {"JZ taken", 1, 0, 0, 0, op(3, 0, 0x40), 0x40},
        {"JZ not taken", 0, 0, 0, 0, op(3, 0, 0x40), 0x01},
        {"JC taken", 0, 1, 0, 0, op(4, 0, 0x40), 0x40},
        {"JN taken", 0, 0, 1, 0, op(5, 0, 0x40), 0x40},
        {"JV taken", 0, 0, 0, 1, op(6, 0, 0x40), 0x40},
        {"SKIP when C set, C set", 0, 1, 0, 0, 0x2501, 0x02},
        {"SKIP when C set, C clear", 0, 0, 0, 0, 0x2501, 0x01},
        {"SKIP when Z clear, Z clear", 0, 0, 0, 0, 0x2600, 0x02},
        {"SKIP when N set, N set", 0, 0, 1, 0, 0x2701, 0x02},
        {"SKIP when V clear, V set", 0, 0, 0, 1, 0x2400, 0x01},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        c->z = k.z;
        c->c = k.carry;
        c->n = k.n;
        c->v = k.v;
        c->pc = 1; // as after the fetch of the instruction at 0
        exec(k.opcode);
        EXPECT_EQ(c->pc, k.pc_after);
    }
    // A far jump loads the page base from P.
    c->p = 0x123;
    exec(op(2, 2, 0x05));
    EXPECT_EQ(c->pb, 0x123);
    EXPECT_EQ(c->pc, 0x05);
}

TEST_F(Cx4Chip, CacheFillAndLocks) {
    program({kHalt});
    program({kHalt}, 0x200); // page base 1
    write_cpu(0x7F50, 0x00);
    // A fill started by $7F48 while halted is pending until the chip runs.
    write_cpu(0x7F49, 0x00);
    write_cpu(0x7F4A, 0x80);
    write_cpu(0x7F4B, 0x00);
    write_cpu(0x7F48, 1);
    EXPECT_TRUE(cx4_busy(c));
    EXPECT_EQ(cx4_cpu_read(c, 0x7F53) & 0xC0, 0xC0);
    // Meanwhile the CPU's vectors come from the chip's vector bytes.
    write_cpu(0x7F6A, 0x34);
    EXPECT_EQ(cx4_cpu_read_vector(c, 0xFFEA), 0x34);
    run(10000);
    EXPECT_FALSE(cx4_busy(c));
    EXPECT_EQ(c->page_address[0], 0x008000u); // loaded into the other page
    EXPECT_EQ(c->cache[0][0], kHalt);

    // Lock both pages: a start whose code neither holds halts at its first step.
    write_cpu(0x7F4C, 3);
    EXPECT_EQ(cx4_cpu_read(c, 0x7F4C), 3);
    write_cpu(0x7F4D, 1); // page base 1: address $008200, not cached
    write_cpu(0x7F4F, 0);
    run(1000);
    EXPECT_TRUE(c->halt);
    EXPECT_EQ(c->instruction_count, 0u);
    EXPECT_EQ(cx4_irq_line(c), 1);

    // With one page free the same start loads it and runs.
    write_cpu(0x7F4C, 1);
    write_cpu(0x7F4F, 0);
    run(10000);
    EXPECT_EQ(c->page_address[1], 0x008200u);
    EXPECT_EQ(c->instruction_count, 1u);
}

TEST_F(Cx4Chip, DmaCopiesAndLocksBetweenTwoRomAreas) {
    for (int k = 0; k < 16; ++k)
        rom[0x100 + k] = u8(0xA0 + k);
    auto dma = [&](u32 source, u32 target, u16 length) {
        for (int k = 0; k < 3; ++k) {
            write_cpu(u16(0x7F40 + k), u8(source >> (8 * k)));
            write_cpu(u16(0x7F45 + k), u8(target >> (8 * k)));
        }
        write_cpu(0x7F43, u8(length));
        write_cpu(0x7F44, u8(length >> 8));
    };
    dma(0x008100, 0x006010, 16);
    EXPECT_TRUE(cx4_busy(c));
    run(10000);
    EXPECT_FALSE(cx4_busy(c));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(c->data_ram[0x10 + k], 0xA0 + k);

    dma(0x008100, 0xC00000, 4); // ROM to ROM
    run(10000);
    EXPECT_EQ(c->lock, 1);
    EXPECT_TRUE(c->dma_enable);
    write_cpu(0x7F53, 0);
    EXPECT_EQ(c->lock, 0);
}

TEST_F(Cx4Chip, OneSecondOfMasterCyclesIsTwentyMillionChipCycles) {
    program({op(2, 0, 0)}); // JMP 0: three cycles each time round
    write_cpu(0x7F50, 0x00);
    start();
    // In frame-sized steps, so the remainder has to carry across calls.
    const u64 second = kCx4MasterRatio;
    while (now + 357368 < second)
        run(357368);
    run(second - now);
    EXPECT_EQ(c->remainder, 0u);
    const i64 first_fill = 256; // 256 words at one cycle each
    EXPECT_EQ(first_fill + i64(c->instruction_count) * 3 + c->pending, 20000000);

    cx4_reset(c, 5000000);
    EXPECT_EQ(c->last_master_time, 5000000u);
    cx4_sync(c, 5000001);
    EXPECT_EQ(c->remainder, 20000000u); // one master cycle, nothing from before the reset
}

TEST_F(Cx4Chip, SaveBlockRoundTripsAndRefusesDamage) {
    c->pb = 0x1234;
    c->pc = 0x56;
    c->a = 0xABCDEF;
    c->gpr[15] = 0x010203;
    c->lock = 1;
    c->dma_source = 0x00C0DE;
    c->stack[0] = 0x7FFFFF;
    c->irq_line = 1;
    c->pending = -2;
    c->remainder = 12345;
    c->cache[1][255] = 0xBEEF;
    c->data_ram[3071] = 0x77;
    c->last_master_time = 999;

    StateStream size = state_stream_memory(nullptr, 0, true);
    cx4_serialize(c, &size);
    ASSERT_EQ(size.position, 4337u);
    std::vector<u8> block(4337);
    StateStream out = state_stream_memory(block.data(), block.size(), true);
    cx4_serialize(c, &out);
    EXPECT_EQ(block[1023], 0xBE);
    EXPECT_EQ(block[1024 + 3071], 0x77);
    EXPECT_EQ(block[4096] | block[4097] << 8, 0x1234);
    EXPECT_EQ(block[4098], 0x56);
    EXPECT_EQ(block[4104], 0xEF);
    EXPECT_EQ(block[4140 + 60], 0x03);
    EXPECT_EQ(block[4208], 1);
    EXPECT_EQ(block[4272], 0xDE);
    EXPECT_EQ(block[4292 + 2], 0x7F);
    EXPECT_EQ(block[4324], 1);
    EXPECT_EQ(block[4325], 0xFE);
    EXPECT_EQ(block[4333] | block[4334] << 8, 12345);

    auto fresh = std::make_unique<Cx4>();
    cx4_reset(fresh.get(), 0);
    StateStream in = state_stream_memory(block.data(), block.size(), false);
    cx4_serialize(fresh.get(), &in);
    EXPECT_FALSE(in.error);
    EXPECT_EQ(fresh->pb, 0x1234);
    EXPECT_EQ(fresh->gpr[15], 0x010203u);
    EXPECT_EQ(fresh->pending, -2);
    EXPECT_EQ(fresh->cache[1][255], 0xBEEF);
    EXPECT_EQ(fresh->last_master_time, 0u); // carried apart, by the clock stream

    // A short stream changes nothing.
    auto other = std::make_unique<Cx4>();
    cx4_reset(other.get(), 0);
    StateStream short_in = state_stream_memory(block.data(), block.size() - 1, false);
    cx4_serialize(other.get(), &short_in);
    EXPECT_TRUE(short_in.error);
    EXPECT_EQ(other->pb, 0);
    // Nor does a page past the two, or a credit of cycles that the first sync would run.
    for (const u32 at : {4208u + 41, 4325u + 7}) {
        std::vector<u8> damaged = block;
        damaged[at] = at == 4208 + 41 ? 2 : 0x00;
        StateStream bad = state_stream_memory(damaged.data(), damaged.size(), false);
        cx4_serialize(other.get(), &bad);
        EXPECT_TRUE(bad.error) << at;
        EXPECT_EQ(other->a, 0u);
    }

    u8 clock[8];
    StateStream clock_out = state_stream_memory(clock, 8, true);
    cx4_stream_clock(c, &clock_out);
    StateStream clock_in = state_stream_memory(clock, 8, false);
    cx4_stream_clock(fresh.get(), &clock_in);
    EXPECT_EQ(fresh->last_master_time, 999u);
}

} // namespace

#include "rom_runner.h"
#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/state_file.h"

namespace {

TEST(Cx4Board, TheCpuStartsAProgramAndReadsItsResult) {
    testing::internal::CaptureStderr();
    RomRunner runner("cx4_math.sfc");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[cx4] data ROM missing; Cx4 results that use it will be wrong. Set "
                       "KORVATH_CX4_ROM or place cx4.rom nearby."),
              std::string::npos)
        << err;
    Cartridge* cart = runner.machine()->cart;
    ASSERT_EQ(cart->chip_type, CHIP_CX4);
    ASSERT_NE(cart->cx4, nullptr);
    runner.run_frames(3);
    EXPECT_EQ(g_ram[0x00], 0xA5);
    EXPECT_EQ(g_ram[0x10], 0x56);
    EXPECT_EQ(g_ram[0x11], 0x34);
    EXPECT_EQ(g_ram[0x12], 0x12);
    EXPECT_EQ(cart->cx4->start_count, 1u);

    // A save state carries the chip (its clock travels in the host's block, not here).
    std::vector<u8> state(rt_save_state(nullptr, 0));
    ASSERT_FALSE(state.empty());
    ASSERT_EQ(rt_save_state(state.data(), state.size()), state.size());
    cx4_cpu_write(cart->cx4, 0x6010, 0x00);
    runner.run_frames(1);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(cart->cx4->data_ram[0x10], 0x56);

    // After a console reset the chip's clock starts at the machine's time, not at 0.
    rt_reset(0);
    EXPECT_EQ(cart->cx4->last_master_time, g_cpu.master_cycles);
    EXPECT_GT(g_cpu.master_cycles, 0u);
}

} // namespace
