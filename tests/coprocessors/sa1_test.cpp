/*
 * Drives an emulated SA-1 coprocessor from both of its sides and checks registers, memory maps,
 * DMA, character conversion, arithmetic, timers, program execution and saved state. Most tests
 * build a small rig that owns the ROM, BW-RAM and clock, write through the main CPU's entry points
 * or the SA-1's own bus, and then read the chip's fields or memory directly. Time moves when a
 * test asks for it, by running the chip up to an absolute master clock value. Many tests walk a
 * table of cases and build a new rig for each row, so latched flags do not leak between rows. Two
 * tests build a complete machine instead, and these set the global CPU clock to 0 before and
 * after, because it outlives the test.
 */
#include "machine_fixture.h"

#include "coprocessors/sa1.h"

#include "runtime/bus.h"
#include "runtime/cartridge.h"
#include "runtime/cpu_state.h"
#include "runtime/frame.h"
#include "runtime/interp_frame.h"
#include "runtime/machine.h"
#include "runtime/save_state.h"
#include "runtime/state_file.h"
#include "support/saved_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// One SA-1 with its ROM, BW-RAM and clock.  `side_*` go through the SA-1's own bus, as its
// program would.
struct Sa1Rig {
    // The chip is given raw pointers into these two buffers, so a test may change their contents
    // but must not resize them. They are declared before the chip and so are destroyed after it.
    std::vector<u8> rom, bwram;
    // The chip holds a pointer to this clock. Running does not advance it: `run_to` takes its own
    // target, and a reset takes the chip's time from here.
    u64 clock = 0;
    std::unique_ptr<Sa1> owned = std::make_unique<Sa1>();
    Sa1& sa1 = *owned;

    // The defaults are 64 KB of ROM and 8 KB of BW-RAM. A BW-RAM size of 0 gives a chip without
    // any, which is passed on as a null pointer.
    explicit Sa1Rig(u32 rom_size = 0x10000, u32 bwram_size = 0x2000)
        : rom(rom_size), bwram(bwram_size) {
        // Neighbouring bytes differ by 7 and bytes 256 apart differ by 1, so a read from a
        // slightly wrong offset shows. For example, offset $7FE6 holds $4A + $7F = $C9. The
        // pattern repeats every 64 KB, so tests of larger ROMs must compare pointers as well as
        // values.
        for (u32 i = 0; i < rom_size; ++i)
            rom[i] = u8(i * 7 + (i >> 8));
        sa1_init(&sa1, rom.data(), rom_size, bwram.empty() ? nullptr : bwram.data(), bwram_size,
                 &clock);
    }

    void main_write(u16 a, u8 v) { sa1_cpu_write(&sa1, 0, a, v); }
    // The low byte goes first. This order matters where the high byte has an effect: a 16-bit
    // write at $2235 ends with $2236, which can start a transfer once the low half of the
    // destination is already in place.
    void main_write16(u16 a, u16 v) {
        main_write(a, u8(v));
        main_write(u16(a + 1), u8(v >> 8));
    }
    // $EE is the value handed in as the open bus, so a result of $EE means that nothing on the
    // chip answered the address.
    u8 main_read(u8 bank, u16 a) { return sa1_cpu_read(&sa1, bank, a, 0xEE); }
    void side_write(u32 a24, u8 v) { sa1.core.write8(&sa1, a24, v); }
    // Low byte first here too. At $2253 it is the high byte that completes the operand and runs
    // the arithmetic unit.
    void side_write16(u32 a24, u16 v) {
        side_write(a24, u8(v));
        side_write(a24 + 1, u8(v >> 8));
    }
    u8 side_read(u32 a24) { return sa1.core.read8(&sa1, a24); }
    // Reads the register block as raw bytes, so the tests pin its layout as well as its values.
    // The saved state uses the same layout, and the damage offsets in the state test are built
    // from these numbers.
    u8 reg_byte(int offset) const { return reinterpret_cast<const u8*>(&sa1.regs)[offset]; }

    // A program at $00:8000 (ROM offset 0), started from the reset vector.
    void start(const std::vector<u8>& code, u16 nmi = 0, u16 irq = 0) {
        // The code lands at the start of ROM, which `place` also writes to. Handlers placed at
        // $8040 and above therefore need the program to stay under 64 bytes.
        std::copy(code.begin(), code.end(), rom.begin());
        // The vectors must be written before $2200, because clearing the reset bit there is what
        // starts the core, and it starts at the address held at that moment.
        main_write16(0x2203, 0x8000);
        main_write16(0x2205, nmi);
        main_write16(0x2207, irq);
        // Clears the reset bit and the wait bit together, so the core is free to run at the next
        // `run_to`.
        main_write(0x2200, 0x00);
    }
    void place(u16 address, const std::vector<u8>& code) {
        // The address must be $8000 or above, since it becomes a ROM offset by subtraction: $8040
        // is offset $40.
        std::copy(code.begin(), code.end(), rom.begin() + (address - 0x8000));
    }
    // `t` is an absolute master clock value and not a duration. The chip stops at or after it,
    // since an instruction that has begun is finished: running to 1 can end at 8.
    void run_to(u64 t) { sa1_run_to(&sa1, t); }
};

struct RegCase {
    u16 address;
    u8 value;
    int offset; // in the register block
    u8 expected;
};

// Each write on a fresh chip, then the byte of the register block it should have set.
template <size_t N, typename Write>
void expect_register_cases(const RegCase (&cases)[N], Write write) {
    // `write` is a pointer to one of the rig's member functions, so the same checker serves both
    // sides of the chip.
    for (const RegCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "$" << c.address << " = $" << int(c.value)
                                        << ", byte " << std::dec << c.offset);
        Sa1Rig rig;
        (rig.*write)(c.address, c.value);
        // An expected 0 is used in two ways: for a bit that was clear in the value, and for a
        // write that must be ignored by this side.
        EXPECT_EQ(rig.reg_byte(c.offset), c.expected);
    }
}

TEST(Sa1Registers, MainCpuWritesLandInTheBlock) {
    // One write can fill several bytes, so an address appears once for each byte it sets. $D7 to
    // $2200 splits into bits 7, 6, 5 and 4 (1, 1, 0, 1) and the low nibble 7, and also latches two
    // pending flags. Out-of-range fields are capped: in $2231, depth 3 becomes 2, and a width code
    // of 6 ($18) or 7 ($1C) becomes 5.
    const RegCase cases[] = {
        {0x2200, 0xD7, 0, 1},
        {0x2200, 0xD7, 1, 1},
        {0x2200, 0xD7, 2, 0},
        {0x2200, 0xD7, 3, 1},
        {0x2200, 0xD7, 4, 7},
        {0x2200, 0xD7, 114, 1},
        {0x2200, 0xD7, 117, 1},
        {0x2200, 0x20, 2, 1},
        {0x2200, 0x20, 114, 0},
        {0x2201, 0xA0, 5, 1},
        {0x2201, 0xA0, 6, 1},
        {0x2201, 0x80, 6, 0},
        {0x2203, 0x34, 8, 0x34},
        {0x2204, 0x12, 9, 0x12},
        {0x2205, 0x56, 10, 0x56},
        {0x2206, 0x78, 11, 0x78},
        {0x2207, 0x9A, 12, 0x9A},
        {0x2208, 0xBC, 13, 0xBC},
        {0x2220, 0x85, 34, 1},
        {0x2220, 0x85, 38, 5},
        {0x2223, 0x0F, 37, 0},
        {0x2223, 0x0F, 41, 7},
        {0x2224, 0xFF, 42, 0x1F},
        {0x2226, 0x80, 45, 1},
        {0x2228, 0xF3, 47, 3},
        {0x2229, 0x5A, 48, 0x5A},
        {0x2231, 0x03, 58, 2},
        {0x2231, 0x01, 58, 1},
        {0x2231, 0x0C, 57, 3},
        {0x2231, 0x18, 57, 5},
        {0x2231, 0x1C, 57, 5},
        {0x2231, 0x80, 56, 1},
        {0x2232, 0x11, 60, 0x11},
        {0x2233, 0x22, 61, 0x22},
        {0x2234, 0x33, 62, 0x33},
        {0x2235, 0x44, 64, 0x44},
        {0x2236, 0x55, 65, 0x55},
        {0x2237, 0x66, 66, 0x66},
        // the SA-1's own registers do not answer the main CPU
        {0x2209, 0xFF, 17, 0},
        {0x220A, 0xFF, 18, 0},
        {0x2230, 0xFF, 50, 0},
        {0x2225, 0xFF, 44, 0},
        {0x2227, 0x80, 46, 0},
    };
    expect_register_cases(cases, &Sa1Rig::main_write);
}

TEST(Sa1Registers, SaOneSideWritesLandInTheBlock) {
    // Some fields are cut to their width: $FF to $2213 or $2215 keeps only one bit, because the
    // compare values have 9 bits. $2231 and $2234 answer here as well as to the main CPU. The
    // $2200 row writes 0 and still expects the reset byte to be 1, so the SA-1 cannot release
    // itself.
    const RegCase cases[] = {
        {0x2209, 0x53, 15, 1},
        {0x2209, 0x53, 16, 1},
        {0x2209, 0x53, 17, 3},
        {0x2209, 0x53, 112, 0},
        {0x2209, 0x80, 112, 1},
        {0x220A, 0xF0, 18, 1},
        {0x220A, 0xF0, 19, 1},
        {0x220A, 0xF0, 20, 1},
        {0x220A, 0xF0, 21, 1},
        {0x220A, 0x40, 18, 0},
        {0x220C, 0x12, 22, 0x12},
        {0x220D, 0x34, 23, 0x34},
        {0x220E, 0x56, 24, 0x56},
        {0x220F, 0x78, 25, 0x78},
        {0x2210, 0x83, 26, 1},
        {0x2210, 0x83, 27, 1},
        {0x2210, 0x83, 28, 1},
        {0x2210, 0x02, 28, 0},
        {0x2212, 0xFF, 30, 0xFF},
        {0x2213, 0xFF, 31, 1},
        {0x2214, 0xAB, 32, 0xAB},
        {0x2215, 0xFF, 33, 1},
        {0x2225, 0xFF, 43, 1},
        {0x2225, 0xFF, 44, 0x7F},
        {0x2227, 0x80, 46, 1},
        {0x222A, 0x3C, 49, 0x3C},
        {0x2230, 0xF7, 50, 1},
        {0x2230, 0xF7, 51, 1},
        {0x2230, 0xF7, 52, 1},
        {0x2230, 0xF7, 53, 1},
        {0x2230, 0xF7, 54, 1},
        {0x2230, 0xF7, 55, 3},
        {0x2230, 0x01, 54, 0},
        {0x2231, 0x07, 58, 2},
        {0x2234, 0x40, 62, 0x40},
        {0x2238, 0x34, 68, 0x34},
        {0x2239, 0x12, 69, 0x12},
        {0x223F, 0x80, 59, 1},
        // and the main CPU's do not answer the SA-1
        {0x2200, 0x00, 2, 1},
        {0x2226, 0x80, 45, 0},
        {0x2229, 0xFF, 48, 0},
    };
    expect_register_cases(cases, &Sa1Rig::side_write);
}

TEST(Sa1Registers, ResetValuesAndStatusReads) {
    Sa1Rig rig;
    EXPECT_EQ(rig.reg_byte(2), 1) << "held in reset";
    // The four bank registers start as 0, 1, 2 and 3, so the ROM windows show the first 4 MB in
    // order until a program changes them.
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(rig.reg_byte(38 + w), w);
    EXPECT_EQ(rig.reg_byte(47), 15);
    EXPECT_EQ(rig.reg_byte(106), 16);
    EXPECT_EQ(rig.sa1.open_bus, 0xFF);

    // $2300 for the main CPU; everything else of $2200-$23FF is open bus.
    rig.side_write(0x2209, 0xD3);
    // $D3 sets the pending bit, the two vector selects and message 3, and the main CPU reads all
    // of them back in the same positions.
    EXPECT_EQ(rig.main_read(0, 0x2300), 0xD3);
    EXPECT_EQ(rig.main_read(0, 0x2301), 0xEE);
    EXPECT_EQ(rig.main_read(0, 0x2200), 0xEE);
    EXPECT_EQ(rig.main_read(0, 0x2400), 0xEE);
    // It was $FF after the reset. The reads above passed in $EE, and the chip keeps that value for
    // its own open bus.
    EXPECT_EQ(rig.sa1.open_bus, 0xEE);
    // A 1 bit written to $2202 clears the pending flag and leaves the rest, so $D3 reads as $53
    // afterwards. That read goes through bank $80, which mirrors bank 0.
    rig.main_write(0x2202, 0x80);
    EXPECT_EQ(rig.main_read(0x80, 0x2300), 0x53);

    // $2301 for the SA-1: its pending sources and the main CPU's message.
    rig.main_write(0x2200, 0xB9);
    // $B9 has bit 5 set, which holds the core in reset but is not reported here. What remains is
    // the IRQ bit, the NMI bit and message 9: $99. Clearing $80 and then $10 through $220B leaves
    // $19 and then $09.
    EXPECT_EQ(rig.side_read(0x2301), 0x99);
    rig.side_write(0x220B, 0x80);
    EXPECT_EQ(rig.side_read(0x2301), 0x19);
    rig.side_write(0x220B, 0x10);
    EXPECT_EQ(rig.side_read(0x2301), 0x09);
}

TEST(Sa1Registers, IrqLinesToTheMainCpu) {
    Sa1Rig rig;
    EXPECT_FALSE(sa1_cpu_irq_pending(&rig.sa1));
    rig.side_write(0x2209, 0x80);
    EXPECT_FALSE(sa1_cpu_irq_pending(&rig.sa1)) << "pending but not enabled";
    // The request was latched while disabled, so enabling it afterwards raises the line without a
    // second request.
    rig.main_write(0x2201, 0x80);
    EXPECT_TRUE(sa1_cpu_irq_pending(&rig.sa1));
    rig.main_write(0x2202, 0x80);
    EXPECT_FALSE(sa1_cpu_irq_pending(&rig.sa1));
    // character conversion: starting type 1 makes its IRQ pending
    rig.side_write(0x2230, 0xB0);
    // $2201 and $2202 use bit 5 for the conversion IRQ and bit 7 for the SA-1's own request. The
    // two are enabled and cleared separately.
    rig.main_write(0x2201, 0x20);
    rig.main_write(0x2236, 0x00);
    EXPECT_TRUE(sa1_cpu_irq_pending(&rig.sa1));
    EXPECT_EQ(rig.main_read(0, 0x2300), 0x20);
    rig.main_write(0x2202, 0x20);
    EXPECT_FALSE(sa1_cpu_irq_pending(&rig.sa1));
    // A null chip has no IRQ, so a caller need not test for the chip first.
    EXPECT_FALSE(sa1_cpu_irq_pending(nullptr));
}

TEST(Sa1Arithmetic, ProductsQuotientsAndSums) {
    // `control` selects multiplication (0), division (1) or the cumulative sum (2). `repeats` is
    // how often `b` is written, and each write performs the operation once more.
    struct Case {
        const char* name;
        u8 control;
        u16 a, b;
        int repeats;
        u64 result; // 40 bits
        u8 overflow;
    };
    // A division puts the remainder above the quotient, and the remainder is never negative: -1000
    // / 7 gives -143 ($FF71) remainder 1, hence $0001FF71. The divisor is unsigned, so 65535 is
    // not -1. A product fills 32 bits and is not sign-extended to 40. 512 sums of $40000000 reach
    // $8000000000, one past the largest signed 40-bit value, and set the overflow flag; 511 do
    // not.
    const Case cases[] = {
        {"1234 * -56", 0, 1234, u16(-56), 1, 0xFFFEF210, 0},
        {"-32768 * -32768", 0, 0x8000, 0x8000, 1, 0x40000000, 0},
        {"1000 / 7", 1, 1000, 7, 1, 0x0006008E, 0},
        {"-1000 / 7", 1, u16(-1000), 7, 1, 0x0001FF71, 0},
        {"32767 / 65535", 1, 32767, 65535, 1, 0x7FFF0000, 0},
        {"-1 / 65535", 1, u16(-1), 65535, 1, 0xFFFEFFFF, 0},
        {"divide by 0", 1, 1234, 0, 1, 0, 0},
        {"sum of two", 2, 30000, 30000, 2, 1800000000, 0},
        {"sum of negatives", 2, u16(-2), 3, 5, 0xFFFFFFFFE2ull, 0},
        {"sum past 40 bits", 2, 0x8000, 0x8000, 512, 0x8000000000ull, 1},
        {"sum just below", 2, 0x8000, 0x8000, 511, 0x7FC0000000ull, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sa1Rig rig;
        rig.side_write(0x2250, c.control);
        rig.side_write16(0x2251, c.a);
        for (int k = 0; k < c.repeats; ++k)
            rig.side_write16(0x2253, c.b);
        u64 result = 0;
        // The result is read as five bytes from $2306 to $230A, lowest first.
        for (int k = 0; k < 5; ++k)
            result |= u64(rig.side_read(0x2306 + k)) << (8 * k);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(rig.side_read(0x230B), c.overflow << 7);
        EXPECT_EQ(rig.sa1.regs.math_a, c.a) << "the multiplicand stays";
        // The second operand is cleared once it is used, while the first stays, which is why the
        // loop above can repeat `b` alone.
        EXPECT_EQ(rig.sa1.regs.math_b, 0) << "the multiplier is written each time";
    }
    // A new cumulative sum starts from 0.
    Sa1Rig rig;
    // The first sum leaves 100. Writing $2250 again clears the total but keeps the operand 10, so
    // the next write gives 10 * 3 = 30 and not 130.
    rig.side_write(0x2250, 0x02);
    rig.side_write16(0x2251, 10);
    rig.side_write16(0x2253, 10);
    rig.side_write(0x2250, 0x02);
    rig.side_write16(0x2253, 3);
    EXPECT_EQ(rig.side_read(0x2306), 30);
}

TEST(Sa1Memory, BwRamWriteProtection) {
    // Each row sets both write enables and the size of the protected area, then tries one write
    // from one side.
    struct Case {
        u8 main_enable, sa1_enable, area;
        bool from_main;
        u32 offset;
        bool lands;
    };
    // The area covers the first 256 << `area` bytes: 0 protects up to $FF, 3 up to $7FF, and 4 up
    // to $FFF, so $1000 is free. Either enable lifts the protection for the main CPU, whichever
    // side set it.
    const Case cases[] = {
        {0, 0, 0, true, 0x00FF, false},
        {0, 0, 0, true, 0x0100, true},
        {1, 0, 0, true, 0x00FF, true},
        {0, 1, 0, true, 0x00FF, true},
        {0, 0, 3, false, 0x07FF, false},
        {0, 0, 3, false, 0x0800, true},
        {0, 0, 15, true, 0x1FFF, false},
        {0, 0, 4, true, 0x1000, true},
        // the area is judged on the address within 256 KB, not on the mirrored byte
        {0, 0, 0, true, 0x40000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "enables " << int(c.main_enable) << int(c.sa1_enable)
                                        << ", area " << int(c.area) << ", offset $" << std::hex
                                        << c.offset << (c.from_main ? " from main" : " from SA-1"));
        Sa1Rig rig;
        rig.main_write(0x2226, u8(c.main_enable << 7));
        rig.side_write(0x2227, u8(c.sa1_enable << 7));
        rig.main_write(0x2228, c.area);
        // BW-RAM is linear from bank $40, so offset $40000 becomes bank $44, address 0.
        const u8 bank = u8(0x40 + (c.offset >> 16));
        if (c.from_main)
            sa1_cpu_write(&rig.sa1, bank, u16(c.offset), 0x77);
        else
            rig.side_write(u32(bank) << 16 | (c.offset & 0xFFFF), 0x77);
        // The rig has 8 KB, so the offset is folded into it to find the byte a write would reach.
        // A new rig's BW-RAM is zero, so $77 can only come from this write.
        EXPECT_EQ(rig.bwram[c.offset & 0x1FFF] == 0x77, c.lands);
    }
}

TEST(Sa1Memory, IRamWriteEnablesPerBlock) {
    struct Case {
        bool from_main;
        u8 enables;
        u16 address;
        bool lands;
    };
    // Each enable bit covers 256 bytes: bit 0 is $3000-$30FF and bit 7 is $3700-$37FF. The SA-1
    // sees the same memory at $0000 and at $3000, and bit 2 opens both views of block 2. $3800
    // lies past the 2 KB and is refused with every bit set.
    const Case cases[] = {
        {true, 0x01, 0x3000, true},   {true, 0x01, 0x3100, false},  {true, 0x80, 0x37FF, true},
        {true, 0xFF, 0x3800, false},  {false, 0x04, 0x0200, true},  {false, 0x04, 0x3200, true},
        {false, 0xFB, 0x0200, false}, {false, 0x00, 0x0000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::hex << "$" << c.address << " enables $" << int(c.enables));
        Sa1Rig rig;
        if (c.from_main) {
            rig.main_write(0x2229, c.enables);
            rig.main_write(c.address, 0x66);
        } else {
            rig.side_write(0x222A, c.enables);
            rig.side_write(c.address, 0x66);
        }
        EXPECT_EQ(rig.sa1.iram[c.address & 0x7FF] == 0x66, c.lands);
    }
    // The SA-1 leaving reset loses its enables.
    Sa1Rig rig;
    // The enables are set first, so that the 0 afterwards can only come from the release. This is
    // why the SA-1 programs below begin by writing $222A themselves.
    rig.side_write(0x222A, 0xFF);
    rig.main_write(0x2200, 0x00);
    EXPECT_EQ(rig.reg_byte(49), 0);
}

TEST(Sa1Memory, WindowsOfTheMainCpu) {
    // 256 KB of BW-RAM lets bank $41 reach a byte of its own; 8 KB would fold it onto bank $40.
    Sa1Rig rig(0x10000, 0x40000);
    rig.bwram[0x2345] = 0x11;
    rig.bwram[0x12345] = 0x22;
    rig.sa1.iram[0x123] = 0x33;
    // Block 1 puts BW-RAM $2000-$3FFF at $6000, so $6345 reads offset $2345 in banks $00 and $BF
    // alike.
    rig.main_write(0x2224, 0x01);
    EXPECT_EQ(rig.main_read(0x00, 0x6345), 0x11);
    EXPECT_EQ(rig.main_read(0xBF, 0x6345), 0x11);
    EXPECT_EQ(rig.main_read(0x41, 0x2345), 0x22);
    EXPECT_EQ(rig.main_read(0x80, 0x3123), 0x33);
    // The map call returns a pointer straight into the buffer where a plain read would do. A null
    // result tells the caller to go through the read function.
    EXPECT_EQ(sa1_cpu_map(&rig.sa1, 0x00, 0x6345), &rig.bwram[0x2345]);
    EXPECT_EQ(sa1_cpu_map(&rig.sa1, 0x41, 0x2345), &rig.bwram[0x12345]);
    EXPECT_EQ(sa1_cpu_map(&rig.sa1, 0x00, 0x3123), &rig.sa1.iram[0x123]);
    EXPECT_EQ(sa1_cpu_map(&rig.sa1, 0x60, 0x0000), nullptr) << "the bitmap view is the SA-1's";
    EXPECT_EQ(rig.main_read(0x60, 0x0000), 0xEE);

    // Without BW-RAM: open bus, null, writes dropped.
    Sa1Rig bare(0x10000, 0);
    EXPECT_EQ(bare.main_read(0x40, 0x0000), 0xEE);
    EXPECT_EQ(sa1_cpu_map(&bare.sa1, 0x40, 0x0000), nullptr);
    // This write has no memory behind it, and the test passes if it simply returns.
    sa1_cpu_write(&bare.sa1, 0x40, 0x0000, 1);
    // With no chip at all, a read gives back the caller's open bus value, and the map gives null.
    EXPECT_EQ(sa1_cpu_read(nullptr, 0, 0x2300, 0x12), 0x12);
    EXPECT_EQ(sa1_cpu_map(nullptr, 0, 0x8000), nullptr);
}

TEST(Sa1Memory, BitmapViewOfTheSaOne) {
    Sa1Rig rig;
    // BW-RAM writes through the bitmap view need the write enable, since the low bytes used here
    // lie in the protected area.
    rig.side_write(0x2227, 0x80);
    rig.side_write(0x600003, 0xA); // 4 bpp: pixel 3 is the high nibble of byte 1
    rig.side_write(0x600002, 0x5);
    EXPECT_EQ(rig.bwram[1], 0xA5);
    EXPECT_EQ(rig.side_read(0x600003), 0x0A);
    rig.side_write(0x223F, 0x80); // 2 bpp: pixel 6 is bits 4-5 of byte 1
    rig.side_write(0x600006, 0xFF);
    // $A5 is 1010 0101. Pixel 6 replaces bits 4-5 with 11 and gives 1011 0101, $B5. Only the low
    // two bits of the $FF written are used. Pixel 4 is then the lowest pair, 01.
    EXPECT_EQ(rig.bwram[1], 0xB5);
    EXPECT_EQ(rig.side_read(0x600004), 0x01);
    // the $6000 window shows it too, by block
    rig.side_write(0x2225, 0x81);
    // Bit 7 of $2225 switches the window to the bitmap view, and block 1 starts it $2000 pixels
    // in.
    EXPECT_EQ(rig.side_read(0x006000), rig.side_read(0x602000));
    rig.side_write(0x2225, 0x00);
    // With bit 7 clear the window shows plain bytes again, so $6001 is byte 1 and not pixel 1.
    EXPECT_EQ(rig.side_read(0x006001), 0xB5);
}

TEST(Sa1SuperMmc, RomBanksByWindow) {
    struct Case {
        u8 reg; // $2220 + window, 0xFF for none
        u8 value;
        u8 bank;
        u16 address;
        i64 offset; // -1: no ROM
    };
    // Banks $C0-$FF show 1 MB per window and follow the bank register's low bits at any time. The
    // halves at $8000 in banks $00-$3F and $80-$BF follow it only with bit 7 set: value $05 leaves
    // $00:8000 at offset 0, and $85 moves it to $500000. Each such bank holds 32 KB, so $3F:8000
    // with $86 is $600000 + $1F * $8000 = $6F8000.
    const Case cases[] = {
        {0xFF, 0, 0x00, 0x8000, 0},        {0xFF, 0, 0x01, 0x8000, 0x8000},
        {0xFF, 0, 0x1F, 0xFFFF, 0xFFFFF},  {0xFF, 0, 0x20, 0x8000, 0x100000},
        {0xFF, 0, 0x80, 0x8000, 0x200000}, {0xFF, 0, 0xA0, 0x8000, 0x300000},
        {0xFF, 0, 0xBF, 0xFFFF, 0x3FFFFF}, {0xFF, 0, 0xC0, 0x0000, 0},
        {0xFF, 0, 0xD0, 0x0000, 0x100000}, {0xFF, 0, 0xE5, 0x1234, 0x251234},
        {0xFF, 0, 0xFF, 0xFFFF, 0x3FFFFF}, {0, 0x05, 0x00, 0x8000, 0},
        {0, 0x05, 0xC0, 0x0000, 0x500000}, {0, 0x85, 0x00, 0x8000, 0x500000},
        {0, 0x85, 0x1F, 0xFFFF, 0x5FFFFF}, {3, 0x87, 0xA0, 0x8000, 0x700000},
        {3, 0x87, 0xF3, 0x0000, 0x730000}, {1, 0x86, 0x3F, 0x8000, 0x6F8000},
        {0xFF, 0, 0x00, 0x5000, -1},       {0xFF, 0, 0x50, 0x0000, -1},
        {0xFF, 0, 0x7D, 0x8000, -1},       {0xFF, 0, 0x00, 0x2200, -1},
    };
    Sa1Rig rig(0x800000, 0x2000);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "$" << int(c.bank) << ":" << c.address
                                        << " reg " << int(c.reg) << " = " << int(c.value));
        // One 8 MB rig serves the whole table, so the reset is needed to put the bank registers
        // back to 0-3 before each row.
        sa1_reset(&rig.sa1);
        if (c.reg != 0xFF) rig.main_write(u16(0x2220 + c.reg), c.value);
        const u8* p = sa1_cpu_map(&rig.sa1, c.bank, c.address);
        if (c.offset < 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(rig.main_read(c.bank, c.address), 0xEE);
        } else {
            // The pointer is the exact check, because the ROM pattern gives equal bytes at offsets
            // 64 KB apart.
            EXPECT_EQ(p, rig.rom.data() + c.offset);
            EXPECT_EQ(rig.main_read(c.bank, c.address), rig.rom[c.offset]);
            // The SA-1's bus goes through the same bank registers as the main CPU's.
            EXPECT_EQ(rig.side_read(u32(c.bank) << 16 | c.address), rig.rom[c.offset]);
        }
    }
    // A ROM that is not a power of two wraps by its size.
    Sa1Rig odd(0x300000, 0x2000);
    // $F0:0000 asks for offset $300000, which is exactly the 3 MB size and so wraps to 0. $E1:0000
    // is $210000 and still fits.
    EXPECT_EQ(sa1_cpu_map(&odd.sa1, 0xF0, 0x0000), odd.rom.data() + 0x000000);
    EXPECT_EQ(sa1_cpu_map(&odd.sa1, 0xE1, 0x0000), odd.rom.data() + 0x210000);
}

TEST(Sa1SuperMmc, VectorsReplacedForEachSide) {
    struct Case {
        u8 control; // $2209
        u8 bank;
        u16 address;
        int replaced; // -1 when ROM answers
    };
    // Bit 4 of $2209 replaces the NMI vector at $FFEA with $220C-$220D, and bit 6 replaces the IRQ
    // vector at $FFEE with $220E-$220F. This holds in banks $00 and $80. Bank $01 and the
    // emulation-mode vector at $FFFA still come from ROM.
    const Case cases[] = {
        {0x10, 0x00, 0xFFEA, 0x34}, {0x10, 0x00, 0xFFEB, 0x12}, {0x10, 0x80, 0xFFEA, 0x34},
        {0x40, 0x00, 0xFFEE, 0x78}, {0x40, 0x80, 0xFFEF, 0x56}, {0x10, 0x00, 0xFFEE, -1},
        {0x40, 0x00, 0xFFEA, -1},   {0x00, 0x00, 0xFFEA, -1},   {0x50, 0x01, 0xFFEA, -1},
        {0x50, 0x00, 0xFFFA, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "$" << int(c.bank) << ":" << c.address
                                        << " with $2209 = " << int(c.control));
        Sa1Rig rig;
        rig.side_write16(0x220C, 0x1234);
        rig.side_write16(0x220E, 0x5678);
        rig.side_write(0x2209, c.control);
        const u8* p = sa1_cpu_map(&rig.sa1, c.bank, c.address);
        const u32 offset = u32(c.bank & 1) << 15 | (c.address & 0x7FFF);
        if (c.replaced < 0) {
            EXPECT_EQ(p, rig.rom.data() + offset);
            EXPECT_EQ(rig.main_read(c.bank, c.address), rig.rom[offset]);
        } else {
            // The replaced bytes live in registers, so there is no ROM pointer that would give the
            // right value.
            EXPECT_EQ(p, nullptr) << "callers fall back to the read";
            EXPECT_EQ(rig.main_read(c.bank, c.address), c.replaced);
        }
    }
    // The SA-1 itself takes its reset, NMI and IRQ vectors from $2203-$2208.
    Sa1Rig rig;
    rig.main_write16(0x2203, 0x8123);
    rig.main_write16(0x2205, 0x8456);
    rig.main_write16(0x2207, 0x8789);
    // Unlike the main CPU, the SA-1 gets its vectors replaced without any control bit, at both the
    // native ($FFEA, $FFEE) and emulation ($FFFA, $FFFE) addresses. $FFE6 is not one of them and
    // is read from ROM.
    const struct {
        u16 address;
        u8 value;
    } own[] = {{0xFFFC, 0x23}, {0xFFFD, 0x81}, {0xFFEA, 0x56},           {0xFFFB, 0x84},
               {0xFFEE, 0x89}, {0xFFFF, 0x87}, {0xFFE6, rig.rom[0x7FE6]}};
    for (const auto& o : own)
        EXPECT_EQ(rig.side_read(o.address), o.value) << std::hex << o.address;
}

TEST(Sa1Dma, NormalTransfers) {
    struct Case {
        const char* name;
        u8 control; // $2230
        u32 source, dest;
        u16 length;
        u32 moved, cost;
        u16 trigger; // the destination byte that starts it
    };
    // The low two bits of `control` pick the source (0 ROM, 1 BW-RAM, 2 I-RAM), bit 2 picks BW-RAM
    // as the destination, and bit 7 turns DMA on. ROM to I-RAM costs one cycle a byte, and a
    // transfer with BW-RAM at either end costs two, so 65536 bytes cost 131072.
    const Case cases[] = {
        {"ROM to I-RAM", 0x80, 0x008010, 0x000100, 16, 16, 16, 0x2236},
        {"BW-RAM to I-RAM", 0x81, 0x400010, 0x000200, 8, 8, 16, 0x2236},
        {"I-RAM to BW-RAM", 0x86, 0x000300, 0x400040, 8, 8, 16, 0x2237},
        {"ROM to BW-RAM", 0x84, 0x00C000, 0x400080, 4, 4, 8, 0x2237},
        {"length 0 moves 65536", 0x86, 0x000000, 0x400000, 0, 65536, 131072, 0x2237},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sa1Rig rig(0x10000, 0x20000);
        for (int k = 0; k < 0x800; ++k)
            rig.sa1.iram[k] = u8(k * 3 + 1);
        for (int k = 0; k < 0x100; ++k)
            rig.bwram[k] = u8(0x80 + k);
        rig.main_write(0x2226, 0x80);
        rig.side_write(0x2230, c.control);
        // Length and source must be in place before the destination, because the last destination
        // byte starts the transfer at once.
        rig.side_write16(0x2238, c.length);
        for (int k = 0; k < 3; ++k)
            rig.side_write(0x2232 + k, u8(c.source >> (8 * k)));
        rig.side_write(0x2235, u8(c.dest));
        rig.side_write(0x2236, u8(c.dest >> 8));
        if (c.trigger == 0x2237) {
            // For a BW-RAM destination the middle byte must not start anything, as the bank byte
            // is still to come. An unchanged length shows that nothing has run.
            EXPECT_EQ(rig.sa1.regs.dma_length, c.length) << "not started by $2236";
            rig.side_write(0x2237, u8(c.dest >> 16));
        }
        // every moved byte, from where it came
        std::vector<u8> expected;
        const u8 src_kind = c.control & 3;
        // At most 64 bytes are compared. The expected bytes can be read after the transfer because
        // no case has the same memory as source and destination.
        for (u32 k = 0; k < std::min<u32>(c.moved, 64); ++k) {
            const u32 s = c.source + k;
            expected.push_back(src_kind == 0   ? rig.rom[(s & 0x7FFF)]
                               : src_kind == 1 ? rig.bwram[s & 0x1FFFF]
                                               : rig.sa1.iram[s & 0x7FF]);
        }
        for (u32 k = 0; k < expected.size(); ++k) {
            const u32 d = c.dest + k;
            const u8 got = (c.control & 4) ? rig.bwram[d & 0x1FFFF] : rig.sa1.iram[d & 0x7FF];
            EXPECT_EQ(got, expected[k]) << "byte " << k;
        }
        EXPECT_EQ(rig.sa1.extra_cycles, c.cost);
        EXPECT_EQ(rig.sa1.regs.dma_length, 0);
        EXPECT_EQ(rig.sa1.regs.dma_irq_pending, 1);
        // Both addresses end just past the last byte moved: a length of 0 takes the source from
        // $000000 to $010000.
        EXPECT_EQ(rig.sa1.regs.dma_source_address, (c.source + c.moved) & 0xFFFFFF);
        EXPECT_EQ(rig.sa1.regs.dma_dest_address, (c.dest + c.moved) & 0xFFFFFF);
    }
    // Nothing starts while DMA is off, or for character conversion.
    for (u8 control : {u8(0x00), u8(0x04), u8(0xA0)}) {
        Sa1Rig rig;
        rig.side_write(0x2230, control);
        rig.side_write16(0x2238, 4);
        // This writes $2236 and $2237, so both possible triggers are tried. The length staying at
        // 4 shows that neither one started a transfer.
        rig.side_write16(0x2236, 0x0000);
        EXPECT_EQ(rig.sa1.regs.dma_length, 4) << int(control);
        EXPECT_EQ(rig.sa1.regs.dma_irq_pending, 0) << int(control);
    }
}

// A 4 bpp bitmap, one character wide (4 bytes a line), and its planes worked out by hand.
constexpr u8 kBitmapRows[8][4] = {
    {0x11, 0x11, 0x11, 0x11}, {0x0F, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x20},
    {0x05, 0x05, 0x05, 0x05}, {0x21, 0x43, 0x65, 0x87}, {0xFF, 0xFF, 0xFF, 0xFF},
    {0x00, 0x00, 0x00, 0x00}, {0x10, 0x32, 0x54, 0x76},
};
constexpr u8 kPlanes[32] = {
    0xFF, 0x00, 0x80, 0x80, 0x00, 0x01, 0xAA, 0x00, 0xAA, 0x66, 0xFF, 0xFF, 0x00, 0x00, 0x55, 0x33,
    0x00, 0x00, 0x80, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x1E, 0x01, 0xFF, 0xFF, 0x00, 0x00, 0x0F, 0x00,
};

TEST(Sa1CharacterConversion, BitmapReadAsFourBitCharacters) {
    Sa1Rig rig;
    for (int i = 0; i < 8; ++i)
        std::copy(kBitmapRows[i], kBitmapRows[i] + 4, rig.bwram.begin() + 4 * i);
    rig.side_write(0x2230, 0xB0); // DMA, character conversion, type 1
    rig.main_write(0x2231, 0x01); // 4 bpp, one character a row
    rig.main_write16(0x2232, 0x0000);
    rig.main_write(0x2234, 0x40);
    rig.main_write(0x2235, 0x00);
    EXPECT_FALSE(rig.sa1.projection);
    rig.main_write(0x2236, 0x01); // destination $0100 and go
    EXPECT_TRUE(rig.sa1.projection);
    EXPECT_EQ(sa1_cpu_map(&rig.sa1, 0x40, 0x0000), nullptr) << "the read must see the access";

    // This one read converts the complete character: all 32 bytes are in I-RAM afterwards,
    // although only the first was asked for.
    EXPECT_EQ(rig.main_read(0x40, 0x0000), kPlanes[0]);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(rig.sa1.iram[0x100 + k], kPlanes[k]) << "byte " << k;
    // Within the character the converted bytes are read back, not converted again.
    rig.bwram[0] = 0x00;
    // Byte 0 of the bitmap has changed since the conversion, but the answer comes from the
    // converted copy. The $6000 window gives the converted bytes too.
    EXPECT_EQ(rig.main_read(0x40, 0x0005), kPlanes[5]);
    EXPECT_EQ(rig.main_read(0x00, 0x601F), kPlanes[31]);
    // The next character is the bitmap's next row of characters: 8 lines further on.
    for (int i = 0; i < 8; ++i)
        std::fill_n(rig.bwram.begin() + 32 + 4 * i, 4, 0x11);
    // Crossing into the next 32 bytes starts a new conversion. Pixels of value 1 give $FF in plane
    // 0 and 0 in the others.
    EXPECT_EQ(rig.main_read(0x40, 0x0020), 0xFF);
    EXPECT_EQ(rig.sa1.iram[0x101], 0x00);
    // The new character has gone into the same 32-byte buffer at $0100: this byte was $55 for the
    // first one.
    EXPECT_EQ(rig.sa1.iram[0x10E], 0xFF);
    // The end bit stops it.
    rig.main_write(0x2231, 0x81);
    EXPECT_FALSE(rig.sa1.projection);
    // With the conversion ended, the same address shows the raw bitmap byte.
    EXPECT_EQ(rig.main_read(0x40, 0x0021), 0x11);
}

TEST(Sa1CharacterConversion, ColumnsOfAWiderBitmap) {
    // Two characters a row (8 bytes a line): the second character starts 4 bytes in.
    Sa1Rig rig;
    // Lines are now 8 bytes apart and the data sits in the right-hand column, so a conversion that
    // ignored the width would gather the wrong bytes.
    for (int i = 0; i < 8; ++i)
        std::copy(kBitmapRows[i], kBitmapRows[i] + 4, rig.bwram.begin() + 8 * i + 4);
    rig.side_write(0x2230, 0xB0);
    // Depth code 1 with width code 1: 4 bpp, two characters a row.
    rig.main_write(0x2231, 0x05);
    rig.main_write16(0x2232, 0x0000);
    rig.main_write(0x2234, 0x40);
    rig.main_write16(0x2235, 0x07F0); // the destination wraps within I-RAM
    // Offset $20 is the second character of 32 bytes. It is read without reading the first, so the
    // column must come from the address and not from a running count.
    EXPECT_EQ(rig.main_read(0x40, 0x0020), kPlanes[0]);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(rig.sa1.iram[(0x7F0 + k) & 0x7FF], kPlanes[k]) << "byte " << k;
}

TEST(Sa1CharacterConversion, TypeTwoRowsFromTheRegisterFile) {
    Sa1Rig rig;
    rig.side_write(0x2230, 0xA0); // DMA, character conversion, type 2
    rig.side_write(0x2231, 0x01); // 4 bpp
    rig.side_write16(0x2235, 0x0200);
    // Each line of the fixture as 8 pixels, one a byte, into alternating halves.
    auto write_line = [&](int line, const u8(&packed)[4]) {
        // Even lines use $2240-$2247 and odd lines $2248-$224F. Writing the last pixel of a half
        // converts that line.
        const u16 base = u16(0x2240 + (line & 1) * 8);
        // The left pixel of each packed byte is its low nibble. The $F0 added on top must be
        // ignored at 4 bpp.
        for (int p = 0; p < 8; ++p)
            rig.side_write(u16(base + p), u8(0xF0 | ((packed[p >> 1] >> ((p & 1) * 4)) & 15)));
    };
    for (int line = 0; line < 8; ++line)
        write_line(line, kBitmapRows[line]);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(rig.sa1.iram[0x200 + k], kPlanes[k]) << "first character, byte " << k;
    // The next 8 lines fill the second character of the buffer, then the first again.
    for (int line = 0; line < 8; ++line)
        write_line(line, kBitmapRows[7 - line]);
    EXPECT_EQ(rig.sa1.iram[0x220], kPlanes[14]);
    EXPECT_EQ(rig.sa1.iram[0x23E], kPlanes[16]);
    EXPECT_EQ(rig.sa1.iram[0x200], kPlanes[0]);
    // The seventeenth line wraps to the first line of the first character. Row 5 is solid, so
    // planes 0 and 3 of that line ($0200 and $0211) both become $FF.
    write_line(0, kBitmapRows[5]);
    EXPECT_EQ(rig.sa1.iram[0x200], 0xFF);
    EXPECT_EQ(rig.sa1.iram[0x211], 0xFF);
    // Without the conversion on, the pixels only sit in the registers.
    Sa1Rig off;
    // Character conversion is selected here, but the DMA enable bit is clear.
    off.side_write(0x2230, 0x20);
    for (int p = 0; p < 8; ++p)
        off.side_write(u16(0x2240 + p), 0x0F);
    EXPECT_EQ(off.sa1.iram[0], 0);
    EXPECT_EQ(off.sa1.regs.brf_low[7], 0x0F);
}

TEST(Sa1VariableLength, BitStreamFromRom) {
    Sa1Rig rig;
    const u8 stream[] = {0xB4, 0x5A, 0xC3, 0x0F, 0x81};
    std::copy(std::begin(stream), std::end(stream), rig.rom.begin() + 0x100);
    auto word = [&] { return u16(rig.side_read(0x230C) | rig.side_read(0x230D) << 8); };
    // A width field of 0 stands for 16 bits, so each step in this mode moves on by a full word.
    rig.side_write(0x2258, 0x80); // automatic mode, 16 bits a step
    rig.side_write16(0x2259, 0x8100);
    rig.side_write(0x225B, 0x00);
    EXPECT_EQ(word(), 0x5AB4);
    EXPECT_EQ(word(), 0x0FC3) << "reading the high byte stepped 16 bits";
    // fixed mode: the write of $2258 steps by its width
    rig.side_write16(0x2259, 0x8100);
    rig.side_write(0x225B, 0x00);
    rig.side_write(0x2258, 0x04);
    // The stream is taken lowest bit first, so skipping 4 bits of the bytes B4 5A C3 gives $35AB.
    EXPECT_EQ(word(), 0x35AB);
    EXPECT_EQ(word(), 0x35AB) << "reads do not step";
    // automatic, 3 bits a step, from bit 4
    rig.side_write(0x2258, 0x83);
    // Selecting automatic mode does not step, so the first word is unchanged. Each later one is
    // the stream moved on by 3 more bits.
    EXPECT_EQ(word(), 0x35AB);
    EXPECT_EQ(word(), 0x86B5);
    EXPECT_EQ(word(), 0xF0D6);
    // The position is 4 + 3 * 3 = 13 bits from $8100, which is one byte and 5 bits.
    EXPECT_EQ(rig.sa1.regs.varlen_address, 0x008101u);
    EXPECT_EQ(rig.sa1.regs.varlen_bit, 5);
}

// SA-1 programs (emulation mode after its reset; $0000-$07FF is I-RAM).
const std::vector<u8> kEnableIramThenWait = {
    0xA9, 0xFF, 0x8D, 0x2A, 0x22, // LDA #$FF : STA $222A
    0xA9, 0x90, 0x8D, 0x0A, 0x22, // LDA #$90 : STA $220A  IRQ and NMI from the main CPU
    0x58,                         // CLI
    0xCB, 0x80, 0xFD,             // WAI : BRA -3
};
// Clears the IRQ source before returning, so one request is served once. The count at $10 is in
// I-RAM, where the tests read it.
const std::vector<u8> kIrqHandler = {
    0xA9, 0x80, 0x8D, 0x0B, 0x22, // LDA #$80 : STA $220B  clear the source
    0xE6, 0x10,                   // INC $10
    0x40,                         // RTI
};
const std::vector<u8> kNmiHandler = {0xE6, 0x11, 0x40}; // INC $11 : RTI (the source stays)

TEST(Sa1Run, InterruptsFromTheMainCpu) {
    Sa1Rig rig;
    rig.place(0x8040, kIrqHandler);
    rig.place(0x8060, kNmiHandler);
    rig.start(kEnableIramThenWait, 0x8060, 0x8040);
    rig.run_to(2000);
    EXPECT_TRUE(rig.sa1.core.waiting);
    // Taken while the program waits. The same value after the interrupts shows that each entry was
    // matched by its return.
    const u16 stack = rig.sa1.core.S;
    for (int n = 1; n <= 3; ++n) {
        // Sets the IRQ bit with the reset and wait bits clear, so the request does not also stop
        // the core.
        rig.main_write(0x2200, 0x80);
        rig.run_to(2000 + 1000 * n);
        EXPECT_EQ(rig.sa1.iram[0x10], n);
        EXPECT_EQ(rig.sa1.regs.sa1_irq_pending, 0);
    }
    // The NMI enters once for its rise, although its handler leaves the source set.
    rig.main_write(0x2200, 0x10);
    rig.run_to(10000);
    EXPECT_EQ(rig.sa1.iram[0x11], 1);
    EXPECT_EQ(rig.sa1.core.S, stack);
    rig.main_write(0x2200, 0x10); // still set: no new rise
    rig.run_to(11000);
    EXPECT_EQ(rig.sa1.iram[0x11], 1);
    // Once the source is cleared, the next write of $10 counts as a rise again and the handler
    // runs a second time.
    rig.side_write(0x220B, 0x10);
    rig.main_write(0x2200, 0x10);
    rig.run_to(12000);
    EXPECT_EQ(rig.sa1.iram[0x11], 2);
    EXPECT_EQ(rig.sa1.core.S, stack);
}

TEST(Sa1Run, HeldOrWaitingTheClockStillRuns) {
    Sa1Rig rig;
    // An SA-1 cycle is two master cycles, so an odd target is passed by one. The chip is still
    // held in reset here, and its time and timer advance all the same.
    rig.run_to(1001);
    EXPECT_EQ(rig.sa1.time, 1002u) << "whole SA-1 cycles";
    EXPECT_EQ(rig.sa1.timer_h, 1002u);
    // A line is 1364 master cycles, so three lines and 10 cycles leave V at 3 and H at 10.
    rig.run_to(1364 * 3 + 10);
    EXPECT_EQ(rig.sa1.timer_v, 3);
    EXPECT_EQ(rig.sa1.timer_h, 10u);
    EXPECT_EQ(rig.sa1.instructions, 0u);
    // The wait bit holds a started SA-1.
    rig.start({0xE6, 0x10, 0x80, 0xFC}); // INC $10 : BRA -4
    // Set after the release, so it is this bit and not the reset that keeps the program counter
    // still while the time moves on.
    rig.main_write(0x2200, 0x40);
    const u16 pc = rig.sa1.core.PC;
    rig.run_to(100000);
    EXPECT_EQ(rig.sa1.core.PC, pc);
    EXPECT_EQ(rig.sa1.time, 100000u);
    rig.main_write(0x2200, 0x00);
    rig.run_to(100100);
    EXPECT_NE(rig.sa1.core.PC, pc);
    EXPECT_GT(rig.sa1.instructions, 0u);
}

TEST(Sa1Run, BwRamAccessesWaitACycle) {
    struct Case {
        const char* name;
        std::vector<u8> code;
        u64 master_cycles;
    };
    // The totals are the instruction's own cycles plus one for each BW-RAM access, times two. STA
    // absolute takes 4 cycles and so 8 master cycles in I-RAM, but 10 in BW-RAM. INC absolute
    // takes 6 and touches BW-RAM twice: (6 + 2) * 2 = 16.
    const Case cases[] = {
        {"STA abs to I-RAM", {0x8D, 0x00, 0x01}, 8},
        {"LDA abs from ROM", {0xAD, 0x00, 0x80}, 8},
        {"STA abs to the BW-RAM window", {0x8D, 0x00, 0x60}, 10},
        {"STA long to BW-RAM", {0x8F, 0x00, 0x00, 0x40}, 12},
        {"LDA long from the bitmap view", {0xAF, 0x00, 0x00, 0x60}, 12},
        {"INC abs in BW-RAM, read and write", {0xEE, 0x00, 0x60}, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sa1Rig rig;
        rig.start(c.code);
        rig.run_to(1); // exactly one instruction
        EXPECT_EQ(rig.sa1.time, c.master_cycles);
        EXPECT_EQ(rig.sa1.instructions, 1u);
    }
}

TEST(Sa1Run, TheSaOnesCoreKeepsNoneOfTheMainCpusRules) {
    Sa1Rig rig;
    rig.place(0x8040, {0xCB});   // WAI
    rig.start({0xA0, 0x05,       // LDY #$05
               0xF4, 0xAE, 0xC2, // PEA $C2AE: the title's rule for the main CPU clears Y
               0x00, 0x00},      // BRK
              0, 0x8040);
    // This must come after `start`, since leaving reset clears the enables. PEA and BRK push to
    // the stack, which is in I-RAM.
    rig.side_write(0x222A, 0xFF);
    testing::internal::CaptureStderr();
    // Advances in the smallest steps and stops as soon as LDY, PEA and BRK are done. A single
    // longer run would go on into the WAI and move the program counter past $8040.
    for (u64 t = 2; rig.sa1.instructions < 3; t += 2)
        rig.run_to(t);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no BRK warning";
    EXPECT_EQ(rig.sa1.core.Y, 5);
    EXPECT_EQ(rig.sa1.core.PC, 0x8040) << "BRK went through the SA-1's IRQ vector";
}

TEST(Sa1Run, TimerMatches) {
    struct Case {
        const char* name;
        u8 control; // $2210
        u16 h, v;   // compare values
        u64 first_match;
    };
    // H is compared in dots of 4 master cycles, so 100 matches at 400. A line is 1364 master
    // cycles in H/V mode and 2048 in linear mode (bit 7), so V = 300 in linear mode matches at 300
    // * 2048.
    const Case cases[] = {
        {"H", 0x01, 100, 0, 400},
        {"V", 0x02, 0, 2, 2 * 1364},
        {"H and V", 0x03, 10, 1, 1364 + 40},
        {"linear H and V", 0x83, 0, 1, 2048},
        {"linear V", 0x82, 0, 300, 300 * 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sa1Rig rig;
        rig.side_write(0x2210, c.control);
        rig.side_write16(0x2212, c.h);
        rig.side_write16(0x2214, c.v);
        // One SA-1 cycle before the match, so the flag is pinned to the exact cycle in which it
        // rises.
        rig.run_to(c.first_match - 2);
        EXPECT_EQ(rig.sa1.regs.timer_irq_pending, 0);
        rig.run_to(c.first_match);
        EXPECT_EQ(rig.sa1.regs.timer_irq_pending, 1);
    }
    // Unreachable compare values never match.
    Sa1Rig rig;
    rig.side_write(0x2210, 0x03);
    rig.side_write16(0x2212, 400); // past the 341 dots of a line
    // Two frames of 262 lines, so the counters pass through every position they can reach.
    rig.run_to(1364 * 262 * 2);
    EXPECT_EQ(rig.sa1.regs.timer_irq_pending, 0);
}

// A long run may work out its matches in one go, and that must agree with advancing cycle by
// cycle. Two chips with the same settings are compared at several stops.
TEST(Sa1Run, TimerInOneStepMatchesTimerInSmallSteps) {
    const u8 controls[] = {0x01, 0x02, 0x03, 0x81, 0x83};
    for (u8 control : controls) {
        SCOPED_TRACE(int(control));
        Sa1Rig whole, steps;
        for (Sa1Rig* r : {&whole, &steps}) {
            r->side_write(0x2210, control);
            r->side_write16(0x2212, 37);
            r->side_write16(0x2214, 5);
        }
        // The last stretch is longer than a frame of 1364 * 262 = 357368 master cycles, so in H/V
        // mode the wrap of V is covered too.
        for (u64 end : {5000u, 12000u, 30000u, 400000u}) {
            for (u64 t = steps.sa1.time + 2; t <= end; t += 2)
                steps.run_to(t);
            whole.run_to(end);
            EXPECT_EQ(whole.sa1.timer_h, steps.sa1.timer_h) << end;
            EXPECT_EQ(whole.sa1.timer_v, steps.sa1.timer_v) << end;
            EXPECT_EQ(whole.sa1.regs.timer_irq_pending, steps.sa1.regs.timer_irq_pending) << end;
            // The flag is cleared in both chips, so that the next comparison depends on matches in
            // its own stretch and not on an earlier one.
            whole.side_write(0x220B, 0x40);
            steps.side_write(0x220B, 0x40);
        }
    }
    // A switch to H/V mode with the counter past the line ends the line first.
    Sa1Rig rig;
    rig.side_write(0x2210, 0x80);
    rig.run_to(2000);
    rig.side_write(0x2210, 0x00);
    rig.run_to(2002);
    // H is 1 and not 2002 - 1364 = 638: the excess over the shorter line is dropped, not carried
    // into the next line.
    EXPECT_EQ(rig.sa1.timer_h, 1u);
    EXPECT_EQ(rig.sa1.timer_v, 1);
}

TEST(Sa1Run, WaitingCoreWakesOnEveryTimerMatch) {
    // Timer IRQ each line (H = 0); the handler counts and clears it.
    const std::vector<u8> program = {
        0xA9, 0xFF, 0x8D, 0x2A, 0x22, // LDA #$FF : STA $222A
        0xA9, 0x01, 0x8D, 0x10, 0x22, // LDA #$01 : STA $2210  H compare
        0xA9, 0x40, 0x8D, 0x0A, 0x22, // LDA #$40 : STA $220A  timer IRQ
        0x58, 0xCB, 0x80, 0xFD,       // CLI : WAI : BRA -3
    };
    const std::vector<u8> handler = {0xA9, 0x40, 0x8D, 0x0B, 0x22, 0xE6, 0x10, 0x40};
    Sa1Rig rig;
    rig.place(0x8040, handler);
    rig.start(program, 0, 0x8040);
    rig.run_to(1364 * 10 + 600);
    EXPECT_EQ(rig.sa1.iram[0x10], 10);
    EXPECT_TRUE(rig.sa1.core.waiting);
}

TEST(Sa1Run, ResetRebasesTheClock) {
    Sa1Rig rig;
    rig.clock = u64(1) << 50;
    // The chip takes its time from the clock here. If it restarted from 0, the next run would have
    // 2^50 cycles to catch up.
    sa1_reset(&rig.sa1);
    EXPECT_EQ(rig.sa1.time, rig.clock);
    rig.run_to(rig.clock + 100);
    EXPECT_EQ(rig.sa1.time, rig.clock + 100);
}


TEST(Sa1Run, ConsoleResetAfterALongRunReturnsAtOnce) {
    const std::vector<u8> image = load_test_rom("sa1.sfc");
    ASSERT_FALSE(image.empty());
    g_cpu.master_cycles = 0;
    Machine* m = machine_build(image.data(), image.size());
    ASSERT_NE(m, nullptr);
    Sa1* sa1 = m->cart->sa1;
    ASSERT_NE(sa1, nullptr);
    EXPECT_EQ(sa1->bwram_size, 8192u);
    // Stands in for a very long session. The reset must bring the chip level with this value, or
    // the short run below would have to cover all of it.
    g_cpu.master_cycles = u64(1) << 52;
    rt_reset(1);
    cart_run_to(m->cart, g_cpu.master_cycles + 1000);
    EXPECT_EQ(sa1->time, g_cpu.master_cycles + 1000);
    EXPECT_EQ(sa1->timer_h, 1000u) << "the timer counts from the reset";
    // A console reset leaves the SA-1 held, so the 1000 cycles moved only its clock and timer.
    EXPECT_EQ(sa1->regs.reset, 1);
    g_cpu.master_cycles = 0;
}

// Gives the chip's serialized state as plain bytes, so that two chips, or one chip before and
// after an action, can be compared as a whole.
std::vector<u8> save(Sa1* sa1) {
    return saved_state([&](StateStream* s) { sa1_serialize(sa1, s); });
}

TEST(Sa1State, RoundTripAndRefusedBlocks) {
    Sa1Rig a;
    a.place(0x8040, kIrqHandler);
    a.start(kEnableIramThenWait, 0x8060, 0x8040);
    a.run_to(3000);
    // The IRQ is left pending and not yet served, so the saved state has to carry it for the other
    // chip to run the handler.
    a.main_write(0x2200, 0x80);
    a.side_write(0x2210, 0x03);
    a.side_write16(0x2212, 17);
    a.side_write(0x2231, 0x06);
    a.main_write(0x2226, 0x80);
    a.bwram[5] = 0x99;
    sa1_set_last_bus_address(&a.sa1, 0x12345678);
    const std::vector<u8> bytes = save(&a.sa1);
    // The parts start with 28 bytes, the 128-byte register block and the 2 KB of I-RAM. ROM and
    // BW-RAM are not in the sum, so restoring the chip alone does not restore them.
    EXPECT_EQ(bytes.size(), 28u + 128 + 2048 + 8 + 8 + 4 + 2 + 4 + 4 + 4);

    Sa1Rig b;
    StateStream in = state_stream_memory(const_cast<u8*>(bytes.data()), bytes.size(), false);
    sa1_serialize(&b.sa1, &in);
    ASSERT_FALSE(in.error);
    EXPECT_EQ(save(&b.sa1), bytes);
    // Only the low 24 bits of the address given above are kept.
    EXPECT_EQ(b.sa1.last_bus_address, 0x345678u);
    // both run on alike
    b.rom = a.rom;
    // The ROM had to be copied first, because the block does not contain the program that the
    // restored core goes on running.
    a.run_to(9000);
    b.run_to(9000);
    EXPECT_EQ(save(&b.sa1), save(&a.sa1));
    EXPECT_EQ(b.sa1.iram[0x10], 1);

    // A bad byte anywhere that is judged refuses the block whole; a short one too.
    const struct {
        const char* name;
        // Offset in the saved block. Register bytes start at 28, so 28 + 58 is the depth code of
        // $2231. The values are just outside the legal ranges: depth ends at 2, width at 5 and the
        // area at 15. An $08 in the high byte of timer H makes it at least 2048, past even a
        // linear line.
        size_t at;
        u8 value;
    } bad[] = {{"core flag", 14, 2},          {"depth code", 28 + 58, 3},
               {"width", 28 + 57, 6},         {"protected area", 28 + 47, 16},
               {"pending flag", 28 + 112, 2}, {"timer H", 28 + 128 + 2048 + 16 + 1, 0x08}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        std::vector<u8> damaged = bytes;
        damaged[c.at] = c.value;
        Sa1Rig fresh;
        const std::vector<u8> before = save(&fresh.sa1);
        StateStream s = state_stream_memory(damaged.data(), damaged.size(), false);
        sa1_serialize(&fresh.sa1, &s);
        EXPECT_TRUE(s.error);
        // The chip must be untouched even when the bad byte comes late in the block, so a load
        // must not store fields as it goes.
        EXPECT_EQ(save(&fresh.sa1), before);
    }
    Sa1Rig fresh;
    const std::vector<u8> before = save(&fresh.sa1);
    StateStream shortened =
        state_stream_memory(const_cast<u8*>(bytes.data()), bytes.size() - 1, false);
    sa1_serialize(&fresh.sa1, &shortened);
    EXPECT_TRUE(shortened.error);
    EXPECT_EQ(save(&fresh.sa1), before);
    // A checking stream judges the same bytes by the same rules, so good data gives no error.
    StateStream checking = state_stream_checking(bytes.data(), bytes.size());
    sa1_serialize(&fresh.sa1, &checking);
    EXPECT_FALSE(checking.error);
    EXPECT_EQ(save(&fresh.sa1), before) << "a checking load commits nothing";
}

TEST(Sa1State, TheConsolesStateCarriesTheChip) {
    const std::vector<u8> image = load_test_rom("sa1.sfc");
    ASSERT_FALSE(image.empty());
    g_cpu.master_cycles = 0;
    Machine* m = machine_build(image.data(), image.size());
    ASSERT_NE(m, nullptr);
    rt_interp_restart();
    Sa1* sa1 = m->cart->sa1;
    // Called without a buffer, the save function returns the size needed. The second call must
    // then report exactly that size.
    std::vector<u8> state(rt_save_state(nullptr, 0));
    ASSERT_EQ(rt_save_state(state.data(), state.size()), state.size());
    const std::vector<u8> chip = save(sa1);

    rt_interp_run_frame(); // the SA-1 runs its program and interrupts the main CPU
    EXPECT_EQ(g_ram[0x14], 0xA5);
    // Without this, a load that did nothing would also pass the comparison below.
    EXPECT_NE(save(sa1), chip);
    ASSERT_TRUE(rt_load_state(state.data(), state.size()));
    EXPECT_EQ(save(sa1), chip);

    // A damaged SA-1 block leaves the chip as it is.
    rt_interp_run_frame();
    const std::vector<u8> ran = save(sa1);
    std::vector<u8> damaged = state;
    // Finds the chip's block by its contents, so the test does not depend on where it lies in the
    // console's state.
    const auto block = std::search(damaged.begin(), damaged.end(), chip.begin(), chip.end());
    ASSERT_NE(block, damaged.end()) << "the chip's block is in the state";
    // The same depth code offset as in the chip's own test, here with 7, which is out of range.
    block[28 + 58] = 7; // depth code
    EXPECT_FALSE(rt_load_state(damaged.data(), damaged.size()));
    // The chip must keep the state it ran to, neither the saved one nor a mixture of the two.
    EXPECT_EQ(save(sa1), ran);
    g_cpu.master_cycles = 0;
}

} // namespace
