// The PPU's register file, memory ports, latches, write log and save chunk.
#include "machine_fixture.h"

#include "chips/ppu.h"
#include "chips/ppu_raster.h"
#include "runtime/frame.h"
#include "runtime/save_state.h"
#include "support/saved_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Gives each test a PPU that starts from reset, to be reached through its ports. Registers go in
// and out by write() and read(), while the memories, latches and counters are checked directly in
// the Ppu struct. Tests that touch the g_ppu globals have to put them back themselves, since these
// are not part of the fixture.
class PpuPorts : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
    Ppu* ppu = tm.ppu.get();

    void write(u8 reg, u8 v) { ppu_write_register(ppu, reg, v); }
    // Sends the bytes to the same register in order, as the paired ports need: low byte first,
    // then high.
    void write(u8 reg, std::initializer_list<u8> bytes) {
        for (u8 b : bytes)
            write(reg, b);
    }
    u8 read(u8 reg) { return ppu_read_register(ppu, reg); }
    // Each of the two writes also reloads the read buffer, so the address must be complete before
    // a read is expected to give its word.
    void set_vram_address(u16 a) {
        write(0x16, u8(a));
        write(0x17, u8(a >> 8));
    }
};

// --- VRAM port -------------------------------------------------------------------------

struct VramWriteCase {
    const char* name;
    u8 vmain;
    u16 start;
    char bytes;             // 'P' pairs $2118 then $2119, 'L' $2118 alone, 'H' $2119 alone
    // Physical addresses, after remapping and with bit 15 dropped. end is the raw address
    // register, which keeps stepping without either.
    std::vector<u16> words; // word addresses the three writes land at
    u16 end;                // VMADD afterwards
};

class VramWrites : public PpuPorts, public ::testing::WithParamInterface<VramWriteCase> {};

TEST_P(VramWrites, LandAndStepAsVmainSays) {
    const VramWriteCase& c = GetParam();
    write(0x15, c.vmain);
    set_vram_address(c.start);
    // Only 'P' sets both. The byte left out must stay 0 in memory, which the expected word
    // accounts for.
    const bool low = c.bytes != 'H', high = c.bytes != 'L';
    for (int i = 0; i < 3; ++i) {
        if (low) write(0x18, u8(0x10 + i));
        if (high) write(0x19, u8(0xA0 + i));
    }
    for (int i = 0; i < 3; ++i) {
        const u16 w = ppu->vram[c.words[i]];
        // For write 1, 'P' gives 0xA111, 'H' 0xA100 and 'L' 0x0011.
        const int expected = high ? (0xA0 + i) << 8 | (low ? 0x10 + i : 0) : 0x10 + i;
        EXPECT_EQ(w, expected) << "write " << i << " at $" << std::hex << c.words[i];
    }
    EXPECT_EQ(ppu->vram_address, c.end);
    // The generation moves once for each byte written, not once for each word, so three pairs
    // count six.
    EXPECT_EQ(ppu->vram_generation, c.bytes == 'P' ? 6u : 3u);
}

// Remap1 shows the split between the two addresses. 0x21 has its low eight bits rotated left by 3
// and lands at 0x09, the next raw address 0x22 lands at 0x11, yet the register simply goes from
// 0x21 to 0x24. In WrapsAt16Bits the raw 0xFF80 writes word 0x7F80, then overflows to 0x0000.
INSTANTIATE_TEST_SUITE_P(
    Vmain, VramWrites,
    ::testing::Values(
        VramWriteCase{"AfterHighStep1", 0x80, 0x1000, 'P', {0x1000, 0x1001, 0x1002}, 0x1003},
        VramWriteCase{"AfterHighStep32", 0x81, 0x1000, 'P', {0x1000, 0x1020, 0x1040}, 0x1060},
        VramWriteCase{"AfterHighStep128", 0x82, 0x1000, 'P', {0x1000, 0x1080, 0x1100}, 0x1180},
        VramWriteCase{"Step3IsAlso128", 0x83, 0x1000, 'H', {0x1000, 0x1080, 0x1100}, 0x1180},
        VramWriteCase{"AfterLowStep1", 0x00, 0x2000, 'L', {0x2000, 0x2001, 0x2002}, 0x2003},
        VramWriteCase{"AfterLowStep32", 0x01, 0x2000, 'L', {0x2000, 0x2020, 0x2040}, 0x2060},
        VramWriteCase{"WrapsAt16Bits", 0x82, 0xFF80, 'H', {0x7F80, 0x0000, 0x0080}, 0x0100},
        VramWriteCase{"Remap1", 0x84, 0x0021, 'H', {0x0009, 0x0011, 0x0019}, 0x0024},
        VramWriteCase{"Remap2", 0x88, 0x00C1, 'H', {0x000B, 0x0013, 0x001B}, 0x00C4},
        VramWriteCase{"Remap3", 0x8C, 0x0281, 'H', {0x000D, 0x0015, 0x001D}, 0x0284},
        VramWriteCase{"AddressBit15Ignored", 0x80, 0x8005, 'H', {0x0005, 0x0006, 0x0007}, 0x8008}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PpuPorts, LowByteWriteAdvancesOnlyWithIncrementAfterLow) {
    write(0x15, 0x80);
    set_vram_address(0x0400);
    write(0x18, 0x11);
    EXPECT_EQ(ppu->vram_address, 0x0400) << "VMAIN $80 waits for the high byte";
    write(0x19, 0x22);
    EXPECT_EQ(ppu->vram_address, 0x0401);
    EXPECT_EQ(ppu->vram[0x0400], 0x2211);
    // Changing VMAIN leaves the address alone; only the next low-byte write steps it, to 0x0402.
    write(0x15, 0x00);
    write(0x18, 0x33);
    EXPECT_EQ(ppu->vram_address, 0x0402);
}

struct RemapCase {
    u8 mode;
    u16 in, out;
};

// Mode 1 rotates the low 8 bits left by 3, mode 2 the low 9 and mode 3 the low 10, while the bits
// above stay put. For example, 0x1234 in mode 1 has the low byte 0x34, which becomes 0xA1, giving
// 0x12A1. Ten set bits rotate into themselves, so 0x7FFF does not change in mode 3.
TEST_F(PpuPorts, RemapModesRotateTheLowAddressBits) {
    const RemapCase cases[] = {
        {0, 0xABCD, 0xABCD}, {1, 0x0001, 0x0008}, {1, 0x0020, 0x0001}, {1, 0xFFE0, 0xFF07},
        {2, 0x0001, 0x0008}, {2, 0x0040, 0x0001}, {2, 0x01C0, 0x0007}, {3, 0x0001, 0x0008},
        {3, 0x0080, 0x0001}, {3, 0x0380, 0x0007}, {3, 0x7FFF, 0x7FFF}, {1, 0x1234, 0x12A1},
    };
    for (const RemapCase& c : cases) {
        // The mode sits in bits 2 and 3 of VMAIN.
        write(0x15, u8(0x80 | c.mode << 2));
        set_vram_address(c.in);
        EXPECT_EQ(ppu_vram_remap_address(ppu), c.out)
            << "mode " << int(c.mode) << " address $" << std::hex << c.in;
    }
}

TEST_F(PpuPorts, AddressWritePrefetchesAndReadsStepByTheirByte) {
    // The low byte is the word's index and the high byte is 0x11 times index + 1, so either byte
    // tells which word it came from: 0x1100, 0x2201, 0x3302 and so on.
    for (u16 i = 0; i < 8; ++i)
        ppu->vram[0x300 + i] = u16(0x1100 * (i + 1) + i);
    // Increment after low: $2139 reads step, $213A reads return the buffer only.
    write(0x15, 0x00);
    set_vram_address(0x300);
    EXPECT_EQ(ppu->vram_read_buffer, 0x1100) << "loaded by the address write";
    EXPECT_EQ(read(0x39), 0x00);
    EXPECT_EQ(ppu->vram_address, 0x301);
    EXPECT_EQ(read(0x3A), 0x11) << "still the word fetched before the step";
    // A stepping read returns the buffer, refills it from the present address and only then steps.
    // The buffer therefore trails the address, and the first word is seen twice: the third read is
    // the first to give a byte of $301.
    EXPECT_EQ(read(0x39), 0x00) << "buffer reloaded from $300 before stepping";
    EXPECT_EQ(ppu->vram_address, 0x302);
    EXPECT_EQ(read(0x39), 0x01);
    // Increment after high, step 32.
    write(0x15, 0x81);
    // Setting the address again fills the buffer with 0x3302. Under VMAIN 0x81 the low read leaves
    // the address alone and the high read moves it by 32, from 0x302 to 0x322.
    set_vram_address(0x302);
    EXPECT_EQ(read(0x39), 0x02);
    EXPECT_EQ(ppu->vram_address, 0x302);
    EXPECT_EQ(read(0x3A), 0x33);
    EXPECT_EQ(ppu->vram_address, 0x322);
    EXPECT_EQ(ppu->vram_generation, 0u) << "reads change nothing";
}

TEST_F(PpuPorts, VramWordWriteIsTheTwoByteWrites) {
    std::vector<std::pair<u32, u8>> bytes;
    // The hook captures nothing, so it reaches the test's vector through a static pointer.
    static std::vector<std::pair<u32, u8>>* seen;
    seen = &bytes;
    g_ppu_vram_write_hook = [](u32 a, u8 v) { seen->push_back({a, v}); };
    write(0x15, 0x84);
    // Remap mode 1 sends 0x21 to word 0x09, which is byte addresses 0x12 and 0x13. The hook thus
    // sees the remapped address and not the register.
    set_vram_address(0x0021);
    ppu_write_vram_word(ppu, 0xBEEF);
    // Cleared before the vector goes out of scope, as a later VRAM write would otherwise push into
    // it.
    g_ppu_vram_write_hook = nullptr;
    EXPECT_EQ(ppu->vram[0x0009], 0xBEEF);
    EXPECT_EQ(ppu->vram_address, 0x0022);
    EXPECT_EQ(ppu->vram_generation, 2u);
    const std::vector<std::pair<u32, u8>> expected = {{0x12, 0xEF}, {0x13, 0xBE}};
    EXPECT_EQ(bytes, expected) << "byte addresses in VRAM, low byte first";
}

// --- CGRAM and OAM ports -----------------------------------------------------------------

TEST_F(PpuPorts, CgramPairsKeepAllSixteenBitsAndWrap) {
    write(0x21, 0xFF);
    // The first pair fills colour 255. The address then wraps, so the second pair fills colour 0.
    write(0x22, {0x34, 0xF2, 0x78, 0x56});
    EXPECT_EQ(ppu->cgram[0xFF], 0xF234) << "bit 15 is stored";
    EXPECT_EQ(ppu->cgram[0x00], 0x5678) << "address wraps to 0";
    EXPECT_EQ(ppu->cgram_address, 0x01);
    write(0x22, 0x99);
    write(0x21, 0x10); // drops the half-written pair
    write(0x22, {0xCD, 0xAB});
    EXPECT_EQ(ppu->cgram[0x10], 0xABCD);
    // The lone 0x99 was held in the latch and never stored.
    EXPECT_EQ(ppu->cgram[0x01], 0x0000);

    write(0x21, 0xFF);
    EXPECT_EQ(read(0x3B), 0x34);
    EXPECT_EQ(read(0x3B), 0x72) << "bit 7 of the high byte reads clear";
    EXPECT_EQ(ppu->cgram_address, 0x00);
    // Reads one byte of colour 0 and leaves the pair half read, so that the CGADD write after it
    // has a flip-flop to reset.
    EXPECT_EQ(read(0x3B), 0x78);
    write(0x21, 0x10);
    EXPECT_EQ(read(0x3B), 0xCD) << "CGADD restarts with the low byte";
}

TEST_F(PpuPorts, OamLowTableRunsIntoTheHighTable) {
    write(0x02, 0xFF);
    write(0x03, 0x00);
    // In the low table a word is stored when its second byte arrives. Word 255 is the last, so the
    // address wraps to 0 and the table bit flips.
    write(0x04, {0x11, 0x22});
    EXPECT_EQ(ppu->oam[0xFF], 0x2211);
    EXPECT_EQ(ppu->oam_high_table, 1) << "wrap past word 255 selects the high table";
    write(0x04, {0x33, 0x44, 0x55});
    EXPECT_EQ(ppu->oam_high[0], 0x33);
    EXPECT_EQ(ppu->oam_high[1], 0x44);
    EXPECT_EQ(ppu->oam_high[2], 0x55) << "high-table bytes land one at a time";
    // One for the low-table word and one for each of the three high-table bytes.
    EXPECT_EQ(ppu->oam_generation, 4u);

    // The high table repeats every 16 words; its wrap selects the low table again.
    write(0x02, 0xFF);
    // OAMADDH bit 0 selects the high table. Word 255 taken modulo 16 is word 15, so the two bytes
    // land at 30 and 31.
    write(0x03, 0x01);
    EXPECT_EQ(ppu->oam_address, 0xFF);
    write(0x04, {0x66, 0x77});
    EXPECT_EQ(ppu->oam_high[30], 0x66);
    EXPECT_EQ(ppu->oam_high[31], 0x77);
    EXPECT_EQ(ppu->oam_high_table, 0);
    EXPECT_EQ(ppu->oam_address, 0);
    write(0x04, {0x88, 0x99});
    EXPECT_EQ(ppu->oam[0], 0x9988);
}

TEST_F(PpuPorts, OamAddressWritesReloadTheInternalAddress) {
    write(0x02, 0x40);
    write(0x04, 0x12); // half a pair, dropped by the next address write
    // Either address register reloads the whole internal address from both, so this one restores
    // 0x40 and also clears the flip-flop set by the lone data byte.
    write(0x03, 0x01);
    EXPECT_EQ(ppu->oam_address, 0x40);
    EXPECT_EQ(ppu->oam_high_table, 1);
    EXPECT_EQ(ppu->oam_flipflop, 0);
    write(0x02, 0x41);
    EXPECT_EQ(ppu->oam_high_table, 1) << "OAMADDL keeps OAMADDH's table bit";
    // Bit 7 is set and bit 0 clear; only bit 0 chooses the table, so the low table comes back.
    write(0x03, 0x80);
    EXPECT_EQ(ppu->oam_address, 0x41);
    EXPECT_EQ(ppu->oam_high_table, 0);
}

TEST_F(PpuPorts, OamReadsWalkLikeWrites) {
    ppu->oam[0xFF] = 0xBBAA;
    ppu->oam_high[0] = 0xCC;
    ppu->oam_high[1] = 0xDD;
    ppu->oam_high[31] = 0xEE;
    write(0x02, 0xFF);
    write(0x03, 0x00);
    EXPECT_EQ(read(0x38), 0xAA);
    EXPECT_EQ(read(0x38), 0xBB);
    EXPECT_EQ(read(0x38), 0xCC);
    EXPECT_EQ(read(0x38), 0xDD);
    // The read address went from low word 255 to high word 0, and two more bytes moved it to word
    // 1.
    EXPECT_EQ(ppu->oam_address, 0x01);
    write(0x02, 0xFF);
    write(0x03, 0x01);
    // Passes over byte 30 so that the next read gives byte 31, the last before the wrap.
    read(0x38);
    EXPECT_EQ(read(0x38), 0xEE);
    EXPECT_EQ(ppu->oam_high_table, 0);
    EXPECT_EQ(ppu->oam_generation, 0u);
}

TEST_F(PpuPorts, OamFirstWordWriteDropsTheObjXOverride) {
    // One bit for each OBJ, eight to a byte: OBJ 9 is bit 1 of byte 1.
    ppu->ws.obj_x_override_valid[1] = 0xFF; // OBJs 8-15
    write(0x02, 0x12);                      // OBJ 9, first word
    write(0x04, {0x00, 0x00, 0x00, 0x00});  // words $12 and $13
    // Word $12 = 18 is the first of OBJ 9's two words, the one holding X, so bit 1 is cleared and
    // 0xFF becomes 0xFD. Word $13 follows in the same OBJ and clears nothing else.
    EXPECT_EQ(ppu->ws.obj_x_override_valid[1], 0xFD);
}

// --- Scroll and mode-7 latches -----------------------------------------------------------

struct LatchStep {
    u8 reg, value;
};

struct LatchCase {
    const char* name;
    std::vector<LatchStep> steps;
    // A byte offset lets one table reach different fields. In the hofs and vofs arrays each
    // background takes two bytes, so hofs + 4 is BG3.
    size_t offset; // into PpuRegs
    u16 expected;
};

class ScrollLatches : public PpuPorts, public ::testing::WithParamInterface<LatchCase> {};

// All steps of a case run on one fresh PPU, so the shared latches carry over from one step to the
// next and nowhere else.
TEST_P(ScrollLatches, CombineTheBytesAsTheConsoleDoes) {
    const LatchCase& c = GetParam();
    for (const LatchStep& s : c.steps)
        write(s.reg, s.value);
    u16 value;
    // Copied as bytes because the field is known only by its offset; the low byte of the u16 comes
    // first.
    std::memcpy(&value, reinterpret_cast<const u8*>(&ppu->regs) + c.offset, 2);
    EXPECT_EQ(value, c.expected);
}

// HofsFineFromPreviousHofs works out as 0x01 << 8, bits 3-7 from the 0xF8 written to the VOFS
// register, and bits 0-2 from the earlier HOFS byte 0x05: 0x1FD. ColdataChannels sets all three
// channels to 31, then green to 1 and red to 10: 31 << 10 | 1 << 5 | 10 = 0x7C2A. Thirteen-bit
// registers drop the top three bits, so 0xF000 becomes 0x1000.
INSTANTIATE_TEST_SUITE_P(
    Pairs, ScrollLatches,
    ::testing::Values(
        LatchCase{"Bg1Hofs", {{0x0D, 0x34}, {0x0D, 0x01}}, offsetof(PpuRegs, hofs), 0x134},
        LatchCase{"M7HofsSamePair", {{0x0D, 0x34}, {0x0D, 0x01}}, offsetof(PpuRegs, m7hofs), 0x134},
        LatchCase{
            "M7HofsThirteenBits", {{0x0D, 0xFF}, {0x0D, 0xFF}}, offsetof(PpuRegs, m7hofs), 0x1FFF},
        LatchCase{"HofsTenBits", {{0x0F, 0xFF}, {0x0F, 0xFF}}, offsetof(PpuRegs, hofs) + 2, 0x3FF},
        // The fine bits come from the previous HOFS byte, the coarse ones from any scroll byte.
        LatchCase{"HofsFineFromPreviousHofs",
                  {{0x11, 0x05}, {0x12, 0xF8}, {0x11, 0x01}},
                  offsetof(PpuRegs, hofs) + 4,
                  0x1FD},
        LatchCase{"VofsUsesAnyScrollByte",
                  {{0x0F, 0x77}, {0x14, 0x02}},
                  offsetof(PpuRegs, vofs) + 6,
                  0x277},
        LatchCase{"Bg1VofsAndM7Vofs", {{0x0E, 0xCD}, {0x0E, 0x1B}}, offsetof(PpuRegs, vofs), 0x3CD},
        LatchCase{"M7Vofs", {{0x0E, 0xCD}, {0x0E, 0x1B}}, offsetof(PpuRegs, m7vofs), 0x1BCD},
        LatchCase{"M7ASixteenBits", {{0x1B, 0x80}, {0x1B, 0xFF}}, offsetof(PpuRegs, m7a), 0xFF80},
        LatchCase{"M7LatchSharedAcrossRegisters",
                  {{0x1B, 0x12}, {0x1C, 0x34}},
                  offsetof(PpuRegs, m7b),
                  0x3412},
        LatchCase{"M7XThirteenBits", {{0x1F, 0xFF}, {0x1F, 0xFF}}, offsetof(PpuRegs, m7x), 0x1FFF},
        LatchCase{"M7YThirteenBits", {{0x20, 0x00}, {0x20, 0xF0}}, offsetof(PpuRegs, m7y), 0x1000},
        LatchCase{"BgnbaBytes", {{0x0B, 0x21}, {0x0C, 0x43}}, offsetof(PpuRegs, bgnba), 0x4321},
        LatchCase{"ColdataChannels",
                  {{0x32, 0xFF}, {0x32, 0x41}, {0x32, 0x2A}},
                  offsetof(PpuRegs, coldata),
                  0x7C2A}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PpuPorts, PlainRegistersLandInTheirPackedBytes) {
    const u8 regs[] = {0x00, 0x01, 0x05, 0x07, 0x08, 0x09, 0x0A, 0x1A, 0x23, 0x24, 0x25, 0x26,
                       0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x33};
    // Paired with regs by index, so both lists must keep the same length and order. The layout
    // does not follow the addresses throughout: $2130 goes to byte 63 and $2131 to byte 62, and
    // byte 51 is passed over.
    const size_t offsets[] = {0,  1,  4,  6,  7,  8,  9,  12, 48, 49, 50, 52,
                              53, 54, 55, 56, 57, 58, 59, 60, 61, 63, 62, 13};
    for (size_t i = 0; i < std::size(regs); ++i) {
        // Every register gets its own value, so a write that lands in another's byte is noticed.
        write(regs[i], u8(0x40 + i));
        EXPECT_EQ(reinterpret_cast<const u8*>(&ppu->regs)[offsets[i]], 0x40 + i)
            << "$21" << std::hex << int(regs[i]);
    }
    EXPECT_EQ(ppu->regs.reserved, 0);
    write(0x06, 0x3F);
    EXPECT_EQ(ppu->regs.mosaic, 0x3F);
}

// --- Reads -------------------------------------------------------------------------------

TEST_F(PpuPorts, MultiplyIsSignedM7ATimesSignedM7BHigh) {
    struct Case {
        u16 m7a;
        u8 b_high;
        i32 product;
    };
    // $1C is written twice and only its second byte, the high one, takes part. 0x8000 x 0x80 is
    // -32768 x -128 = 0x400000, the largest product there is.
    const Case cases[] = {{0xFFFF, 0x02, -2},       {0x1234, 0x10, 0x12340},
                          {0x8000, 0x80, 0x400000}, {0x7FFF, 0x80, -0x3FFF80},
                          {0x0100, 0xFF, -0x100},   {0x0000, 0x7F, 0}};
    for (const Case& c : cases) {
        write(0x1B, u8(c.m7a));
        write(0x1B, u8(c.m7a >> 8));
        write(0x1C, 0x00);
        write(0x1C, c.b_high);
        // As an unsigned number, a negative product keeps its two's complement bytes: -2 reads
        // back as FE, FF, FF.
        const u32 p = u32(c.product);
        EXPECT_EQ(read(0x34), u8(p)) << std::hex << c.m7a << " x " << int(c.b_high);
        EXPECT_EQ(read(0x35), u8(p >> 8));
        EXPECT_EQ(read(0x36), u8(p >> 16));
    }
}

TEST_F(PpuPorts, SlhvLatchesOnlyWithWrioBit7) {
    tm.run(5 * 1364 + 800);
    EXPECT_EQ(read(0x37), 0);
    EXPECT_EQ(ppu->counter_latched, 1);
    EXPECT_EQ(ppu->v_latch, 5);
    EXPECT_EQ(ppu->h_latch, 200);
    EXPECT_EQ(read(0x3C), 200);
    EXPECT_EQ(read(0x3D), 5);
    EXPECT_EQ(read(0x3C), 0) << "second OPHCT read gives bit 8";

    // 0x40 is the latched flag on top of the constant 0x03. Reading STAT78 clears it, so the
    // second read gives 0x03 alone.
    EXPECT_EQ(read(0x3F), 0x43) << "latched flag in bit 6 once";
    EXPECT_EQ(read(0x3F), 0x03);
    EXPECT_EQ(read(0x3C), 200) << "STAT78 restarts both counters with their low byte";
    EXPECT_EQ(read(0x3D), 5);

    tm.m.regs.wrio_bit7 = 0;
    // Moves the beam on one line; had the read of $2137 latched, v_latch would be 6.
    tm.run(1364);
    read(0x37);
    EXPECT_EQ(ppu->v_latch, 5) << "WRIO bit 7 clear: no latch";
    EXPECT_EQ(ppu->counter_latched, 0);
}

TEST_F(PpuPorts, CountersGiveBitEightOnTheSecondRead) {
    ppu->h_latch = 0x1AB;
    ppu->v_latch = 0x105;
    // Each counter has its own flip-flop, so the reads of $213D in between do not disturb the
    // sequence of $213C: low byte, bit 8, low byte again.
    EXPECT_EQ(read(0x3C), 0xAB);
    EXPECT_EQ(read(0x3D), 0x05);
    EXPECT_EQ(read(0x3D), 0x01);
    EXPECT_EQ(read(0x3C), 0x01);
    EXPECT_EQ(read(0x3C), 0xAB);
}

TEST_F(PpuPorts, StatusRegistersCarryTheirFlags) {
    EXPECT_EQ(read(0x3E), 0x01);
    ppu->time_over = 1;
    // Time over is bit 7 and range over bit 6, above a constant 1. Reading does not clear them, so
    // the first flag is still there beside the second.
    EXPECT_EQ(read(0x3E), 0x81);
    ppu->range_over = 1;
    EXPECT_EQ(read(0x3E), 0xC1);
    ppu->interlace_field = 1;
    EXPECT_EQ(read(0x3F), 0x83);
    for (u8 r : {u8(0x00), u8(0x18), u8(0x33), u8(0x40), u8(0xFF)})
        EXPECT_EQ(read(r), 0) << "not a read register: $21" << std::hex << int(r);
}

// --- Write log and raster line -----------------------------------------------------------

TEST_F(PpuPorts, WriteLogSkipsTheDataPortsAndTagsLineAndSource) {
    // The count keeps running across tests, so entries are found relative to where it stood here.
    const u32 start = g_ppu_write_log_count;
    g_frame_counter = 7;
    g_ppu_write_log_frame = 6;
    g_ppu_write_log_line = 100;
    for (u8 r : {u8(0x04), u8(0x18), u8(0x19), u8(0x22), u8(0x34), u8(0x40)})
        write(r, 0x55);
    EXPECT_EQ(g_ppu_write_log_count, start) << "data ports and read registers are not logged";

    write(0x0D, 0x12); // before this frame's first drawn line
    g_ppu_write_log_frame = 7;
    g_ppu_write_source = 2;
    write(0x2C, 0x13);
    g_ppu_write_source = 0;
    ppu_write_log_add(0x420C, 0x81);
    g_ppu_capture_suppressed = 1;
    // Suppression stops both routes into the log, the register write and the direct
    // ppu_write_log_add.
    write(0x2C, 0x00);
    ppu_write_log_add(0x420C, 0x00);
    g_ppu_capture_suppressed = 0;
    // Put back ahead of the ASSERT, which may leave the test early and would otherwise hand these
    // values to later tests.
    g_frame_counter = 0;
    g_ppu_write_log_frame = -1;
    g_ppu_write_log_line = 225;

    ASSERT_EQ(g_ppu_write_log_count, start + 3);
    // The count never wraps with the ring; the mask turns it into a slot, which needs the size to
    // be a power of two.
    auto entry = [&](u32 i) { return g_ppu_write_log[(start + i) & (kPpuWriteLogSize - 1)]; };
    EXPECT_EQ(entry(0).frame, 7u);
    EXPECT_EQ(entry(0).line, 0) << "no line drawn yet this frame";
    EXPECT_EQ(entry(0).address, 0x210D);
    EXPECT_EQ(entry(0).value, 0x12);
    EXPECT_EQ(entry(1).line, 100);
    EXPECT_EQ(entry(1).address, 0x212C);
    EXPECT_EQ(entry(1).source, 2);
    EXPECT_EQ(entry(2).address, 0x420C);
    EXPECT_EQ(entry(2).value, 0x81);
    EXPECT_EQ(entry(2).source, 0);
}

TEST_F(PpuPorts, RasterLoggedRegisters) {
    for (u32 a = 0x2100; a <= 0x21FF; ++a) {
        // CGRAM data at $2122 counts as logged, although the write log leaves it out: replay must
        // restore colours at their lines, whereas VRAM data is not replayed and OAM is kept as
        // snapshots.
        const bool data =
            a == 0x2104 || (a >= 0x2115 && a <= 0x2119) || a > 0x2133;
        EXPECT_EQ(ppu_raster_logged_register(u16(a)), !data) << std::hex << a;
    }
    EXPECT_TRUE(ppu_raster_logged_register(0x420C));
    EXPECT_FALSE(ppu_raster_logged_register(0x420B));
}

TEST_F(PpuPorts, EarlyWritesBelongToThePreviousLine) {
    struct Case {
        u16 v, h, line;
    };
    const Case cases[] = {{100, 599, 99}, {100, 600, 100}, {0, 10, 261},
                          {225, 0, 225},  {226, 0, 225},   {261, 1363, 261}};
    for (const Case& c : cases) {
        tm.m.regs.v = c.v;
        tm.m.regs.h = c.h;
        EXPECT_EQ(ppu_raster_current_line(), c.line) << "v " << c.v << " h " << c.h;
    }
}

// --- Reset, output and margins -----------------------------------------------------------

TEST_F(PpuPorts, ResetKeepsTheOutputAndStartsTheTracker) {
    u32 pixels[256];
    ASSERT_TRUE(ppu_set_output(ppu, pixels, 1024, PPU_RENDER_LAYER_PATH));
    // Set after the output, whose 1024-byte rows hold just 256 pixels. The reset is then expected
    // to drop the margin but keep the buffer, pitch and flags.
    ppu_set_widescreen_margin(ppu, 16);
    write(0x2C, 0x1F);
    ppu->vram[5] = 1;
    ppu->vram_generation = 9;
    ppu_reset(ppu);
    EXPECT_EQ(ppu->frame_buffer, pixels);
    EXPECT_EQ(ppu->pitch, 1024);
    EXPECT_EQ(ppu->render_flags, PPU_RENDER_LAYER_PATH);
    EXPECT_EQ(ppu->regs.tm, 0);
    EXPECT_EQ(ppu->vram[5], 0);
    EXPECT_EQ(ppu->vram_generation, 0u);
    EXPECT_EQ(ppu->margin_output, 0);
    EXPECT_EQ(ppu->address_step, 1);
    EXPECT_EQ(ppu->obj_tracker.line, -1);
    EXPECT_EQ(ppu->obj_tracker.use_motion_counters, 1);
}

TEST_F(PpuPorts, OutputPitchMustHoldTheMargins) {
    u32 pixels[400];
    // The margin has to be known first, because the pitch is checked against it: 256 + 2 * 64 =
    // 384 pixels, or 1536 bytes a row. A row of 1024 bytes is refused.
    ppu_set_widescreen_margin(ppu, 64);
    EXPECT_FALSE(ppu_set_output(ppu, pixels, 256 * 4, 0));
    EXPECT_EQ(ppu->frame_buffer, nullptr) << "a short row is never drawn into";
    EXPECT_TRUE(ppu_set_output(ppu, pixels, 384 * 4, 0));
    EXPECT_EQ(ppu->frame_buffer, pixels);
    EXPECT_TRUE(ppu_set_output(ppu, nullptr, 0, 0)) << "no output at all is fine";
}

TEST_F(PpuPorts, WidescreenMarginIsCappedAndClearsThePolicy) {
    ppu->ws.bg3_start_line = 5;
    ppu->ws.obj_x_override_on = 1;
    // 300 is above the cap of 272 and a negative margin becomes 0. Each call also clears the
    // widescreen settings made above, so a caller has to set those after the margin.
    ppu_set_widescreen_margin(ppu, 300);
    for (u16 m : {ppu->margin_bg_left, ppu->margin_bg_right, ppu->margin_output,
                  ppu->margin_obj_left, ppu->margin_obj_right})
        EXPECT_EQ(m, 272);
    EXPECT_EQ(ppu->ws.bg3_start_line, 0);
    EXPECT_EQ(ppu->ws.obj_x_override_on, 0);
    ppu_set_widescreen_margin(ppu, -5);
    EXPECT_EQ(ppu->margin_bg_left, 0);
}

TEST(PpuOutput, LayerMaskComesFromTheEnvironmentOnce) {
    // The mask is read once in a process, so this needs a child that starts afresh; otherwise an
    // earlier call could already have fixed it. The exit code is the mask, and 7 would mean the
    // second value had been read.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto ppu = std::make_unique<Ppu>();
            setenv("KORVATH_LAYER_MASK", "0x13", 1);
            ppu_set_output(ppu.get(), nullptr, 0, 0);
            setenv("KORVATH_LAYER_MASK", "7", 1);
            ppu_set_output(ppu.get(), nullptr, 0, 0);
            std::exit(g_ppu_layer_mask);
        },
        ::testing::ExitedWithCode(0x13), "");
}

// --- Save chunk and latch record ---------------------------------------------------------

std::vector<u8> save_chunk(Ppu* ppu) {
    // ppu_serialize handles both directions and the stream decides which, so save and load share
    // one layout.
    return saved_state([&](StateStream* s) { ppu_serialize(ppu, s); });
}

// Takes its own copy of the bytes, as the stream wants a writable buffer.
bool load_chunk(Ppu* ppu, std::vector<u8> bytes) {
    StateStream s = state_stream_memory(bytes.data(), bytes.size(), false);
    ppu_serialize(ppu, &s);
    // Success also means that every byte was used; a chunk with something left over counts as a
    // failure.
    return !s.error && s.position == bytes.size();
}

// Copies instead of casting, because an offset need not be aligned for T.
template <typename T> T at(const std::vector<u8>& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}

TEST_F(PpuPorts, SaveChunkGoldenLayout) {
    write(0x05, 0x13); // BGMODE
    write(0x33, 0x04); // SETINI
    write(0x32, 0xFF); // COLDATA
    ppu->cgram[1] = 0x1234;
    ppu->cgram[255] = 0x7FFF;
    ppu->oam[0] = 0xA1B2;
    ppu->oam[255] = 0xC3D4;
    ppu->oam_high[31] = 0xE5;
    ppu->vram[0] = 0xF00D;
    ppu->vram[32767] = 0xCAFE;
    ppu->vram_address = 0x1234; // latches travel in the host block, not here
    const std::vector<u8> b = save_chunk(ppu);
    // 8 bytes of tag and length, 64 of registers, 512 of CGRAM, 512 and 32 of OAM and 65536 of
    // VRAM. The sections start at 8, 72, 584, 1096 and 1128, and the stored length leaves out the
    // first 8 bytes.
    ASSERT_EQ(b.size(), 66664u);
    EXPECT_EQ(std::memcmp(b.data(), "PPU0", 4), 0);
    EXPECT_EQ(at<u32>(b, 4), 66656u);
    EXPECT_EQ(b[8 + 4], 0x13);
    EXPECT_EQ(b[8 + 13], 0x04);
    EXPECT_EQ(at<u16>(b, 8 + 46), 0x7FFF);
    EXPECT_EQ(at<u16>(b, 72 + 2), 0x1234);
    EXPECT_EQ(at<u16>(b, 72 + 510), 0x7FFF);
    EXPECT_EQ(at<u16>(b, 584), 0xA1B2);
    EXPECT_EQ(at<u16>(b, 584 + 510), 0xC3D4);
    EXPECT_EQ(b[1096 + 31], 0xE5);
    EXPECT_EQ(at<u16>(b, 1128), 0xF00D);
    EXPECT_EQ(at<u16>(b, 1128 + 65534), 0xCAFE);
}

TEST_F(PpuPorts, SaveLoadRoundTripMovesGenerationsOnlyOnChange) {
    ppu->vram[100] = 0x4444;
    ppu->oam[3] = 0x0102;
    write(0x2C, 0x11);
    // Set by hand after the writes, so that any later movement comes from saving or loading alone.
    ppu->vram_generation = 10;
    ppu->oam_generation = 20;
    const std::vector<u8> saved = save_chunk(ppu);
    EXPECT_EQ(ppu->vram_generation, 10u) << "saving changes nothing";
    EXPECT_EQ(ppu->oam_generation, 20u);

    ASSERT_TRUE(load_chunk(ppu, saved));
    EXPECT_EQ(ppu->vram_generation, 10u) << "same VRAM: no bump";
    EXPECT_EQ(ppu->oam_generation, 20u);

    // Two VRAM words and one high-table byte now differ from the chunk. Loading compares before it
    // copies, and a change in either OAM table moves the one OAM generation.
    ppu->vram[100] = 0;
    ppu->vram[200] = 1;
    ppu->oam_high[0] = 9;
    write(0x2C, 0x00);
    ASSERT_TRUE(load_chunk(ppu, saved));
    EXPECT_EQ(ppu->vram_generation, 11u) << "one bump however many words differ";
    EXPECT_EQ(ppu->oam_generation, 21u);
    EXPECT_EQ(ppu->vram[100], 0x4444);
    EXPECT_EQ(ppu->vram[200], 0);
    EXPECT_EQ(ppu->oam_high[0], 0);
    EXPECT_EQ(ppu->regs.tm, 0x11);
}

TEST_F(PpuPorts, ShortChunkLeavesThePpuAsItWas) {
    std::vector<u8> saved = save_chunk(ppu);
    // Changes the first VRAM byte in the chunk. A loader that copied as it read would have put it
    // into vram[0] before running out of data.
    saved[1128] = 0x77;
    saved.resize(saved.size() - 1);
    ppu->vram[0] = 0x1111;
    EXPECT_FALSE(load_chunk(ppu, saved));
    EXPECT_EQ(ppu->vram[0], 0x1111);
    EXPECT_EQ(ppu->vram_generation, 0u);
}

TEST_F(PpuPorts, LatchRecordGoldenLayout) {
    // Neighbouring fields mostly get different values, so that two of them exchanged in the record
    // would show up.
    ppu->vram_address = 0x1234;
    ppu->vram_read_buffer = 0x5678;
    ppu->increment_after_high = 1;
    ppu->remap_mode = 2;
    ppu->address_step = 32;
    ppu->cgram_address = 0x9A;
    ppu->cgram_flipflop = 1;
    ppu->cgram_latch = 0xBC;
    ppu->scroll_latch = 0xDE;
    ppu->hscroll_latch = 0xF0;
    ppu->mode7_latch = 0x11;
    ppu->mosaic_origin = 0x22;
    ppu->m7_line_x = -2;
    ppu->m7_line_y = 0x01020304;
    ppu->h_latch = 0x155;
    ppu->v_latch = 0x106;
    ppu->ophct_flipflop = 1;
    ppu->opvct_flipflop = 0;
    ppu->counter_latched = 1;
    ppu->time_over = 1;
    ppu->range_over = 0;
    ppu->interlace_field = 1;
    ppu->overscan_latch = 1;
    ppu->interlace_latch = 0;
    ppu->oam_address = 0x77;
    ppu->oam_high_table = 1;
    ppu->oam_flipflop = 1;
    ppu->oam_latch = 0x88;
    ppu->obj_tracker.line = 42;
    ppu->obj_tracker.x[0] = -3;
    ppu->obj_tracker.x[127] = 300;
    ppu->obj_tracker.key[5] = 0xDEADBEEF;
    ppu->obj_tracker.seen[15] = 0x80;
    ppu->obj_tracker.motion[127] = 4;

    // Filled with 0xAA so that padding the export fails to write is noticed: bytes 14, 15, 298 and
    // 299 have to come out as 0.
    std::vector<u8> b(sizeof(PpuLatchState), 0xAA);
    ppu_export_latches(ppu, reinterpret_cast<PpuLatchState*>(b.data()));
    ASSERT_EQ(b.size(), 956u);
    const std::vector<u8> head = {0x34, 0x12, 0x78, 0x56, 1,    2,    32,   0x9A, 1,    0xBC, 0xDE,
                                  0xF0, 0x11, 0x22, 0,    0,    0xFE, 0xFF, 0xFF, 0xFF, 4,    3,
                                  2,    1,    0x55, 0x01, 0x06, 0x01, 1,    0,    1,    1,    0,
                                  1,    1,    0,    0x77, 1,    1,    0x88, 42,   0};
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 42), head);
    // The tracker's arrays follow the 42-byte head: 128 X positions of two bytes, two bytes of
    // padding, 128 keys of four bytes from 300, 16 seen bytes from 812 and 128 motion bytes from
    // 828, which ends at 956.
    EXPECT_EQ(at<i16>(b, 42), -3);
    EXPECT_EQ(at<i16>(b, 42 + 254), 300);
    EXPECT_EQ(b[298], 0);
    EXPECT_EQ(b[299], 0);
    EXPECT_EQ(at<u32>(b, 300 + 20), 0xDEADBEEFu);
    EXPECT_EQ(b[812 + 15], 0x80);
    EXPECT_EQ(b[828 + 127], 4);

    // Import makes the flag bytes 0/1 and round-trips the rest.
    b[4] = 0x80;
    b[8] = 2;
    b[30] = 0xFF;
    b[37] = 0x10;
    b[38] = 3;
    b[36] = 0x99;
    auto other = std::make_unique<Ppu>();
    ppu_import_latches(other.get(), reinterpret_cast<const PpuLatchState*>(b.data()));
    EXPECT_EQ(other->increment_after_high, 1);
    EXPECT_EQ(other->cgram_flipflop, 1);
    EXPECT_EQ(other->counter_latched, 1);
    EXPECT_EQ(other->oam_high_table, 1);
    EXPECT_EQ(other->oam_flipflop, 1);
    EXPECT_EQ(other->oam_address, 0x99);
    EXPECT_EQ(other->m7_line_x, -2);
    EXPECT_EQ(other->obj_tracker.key[5], 0xDEADBEEFu);
    std::vector<u8> again(sizeof(PpuLatchState));
    ppu_export_latches(other.get(), reinterpret_cast<PpuLatchState*>(again.data()));
    // Brings the expected record to what the import makes of the flags, after which the whole
    // export has to match byte for byte.
    b[4] = b[8] = b[30] = b[37] = b[38] = 1;
    EXPECT_EQ(again, b);

    ppu_export_latches(nullptr, reinterpret_cast<PpuLatchState*>(b.data()));
    ppu_import_latches(ppu, nullptr);
    EXPECT_EQ(ppu->vram_address, 0x1234) << "null pointers do nothing";
}

TEST_F(PpuPorts, AfterStateLoadRestartsTheTracker) {
    // Gives the tracker a past that does not fit the loaded state. Afterwards it stands as after
    // ppu_reset: line -1, nothing seen, and motion counters in use again.
    ppu->obj_tracker.line = 50;
    ppu->obj_tracker.motion[3] = 4;
    ppu->obj_tracker.seen[0] = 1;
    ppu->obj_tracker.use_motion_counters = 0;
    ppu_after_state_load(ppu);
    ppu_after_state_load(nullptr);
    EXPECT_EQ(ppu->obj_tracker.line, -1);
    EXPECT_EQ(ppu->obj_tracker.motion[3], 0);
    EXPECT_EQ(ppu->obj_tracker.seen[0], 0);
    EXPECT_EQ(ppu->obj_tracker.use_motion_counters, 1);
}

} // namespace
