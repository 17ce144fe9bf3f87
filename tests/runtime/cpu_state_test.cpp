/*
 * Checks where CPU reads and writes land (WRAM, save RAM, ROM, I/O or open bus) and what they
 * leave behind in counters, latches and chip state. Most tests build a TestMachine first and then
 * go through shared globals such as g_cpu and g_ram, so the machine has to stay alive for as long
 * as the accesses run. One table of addresses drives both a read test and a write test; the tests
 * after it cover words, access timing, register side effects and the direct page table. One test
 * runs a whole program through RomRunner instead and reads its results back from WRAM. The mod
 * filters and the VRAM watch are reached through global accessors, so the tests that set them also
 * reset them.
 */
#include "machine_fixture.h"
#include "rom_runner.h"

#include "mods/hooks.h"
#include "runtime/cpu_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// OpenBus and Unmapped are checked differently: OpenBus must return the latched byte, while
// Unmapped only requires rt_rom_pointer to give the shared g_open_bus_page.
enum class Target { Wram, Io, Sram, Rom, OpenBus, Unmapped };

// One address on one cartridge layout. The offset counts only for Wram, Sram and Rom; the other
// targets leave it 0 and no check reads it.
struct RouteCase {
    const char* name;
    u8 chip;
    u32 rom_size;
    u32 sram_size;
    u8 bank;
    u16 address;
    Target target;
    u32 offset; // into WRAM, save RAM or the ROM image
};

// 256 KB is eight 32 KB LoROM banks, so higher banks repeat the image. 3 MB is not a power of two,
// so its wrap cannot be done with a bit mask.
constexpr u32 k256K = 0x40000;
constexpr u32 k3M = 0x300000;

// LoROM ROM offsets are (bank & $7F) * 0x8000 plus the low 15 address bits, modulo the image size.
// Bank $5F at $8123 gives 0x2F8000 + 0x123 = 0x2F8123, and bank $60 gives 0x300000, which wraps to
// 0 in a 3 MB image. HiROM save RAM starts at $6000, so $00:7FFF is offset 0x1FFF.
const RouteCase kRoutes[] = {
    {"low mirror start", CHIP_LOROM, k256K, 0, 0x00, 0x0000, Target::Wram, 0x0000},
    {"low mirror in bank $80", CHIP_LOROM, k256K, 0, 0x80, 0x1FFF, Target::Wram, 0x1FFF},
    {"bank $7E", CHIP_LOROM, k256K, 0, 0x7E, 0x1234, Target::Wram, 0x1234},
    {"bank $7F top", CHIP_LOROM, k256K, 0, 0x7F, 0xFFFF, Target::Wram, 0x1FFFF},
    {"PPU register", CHIP_LOROM, k256K, 0, 0x00, 0x2100, Target::Io, 0},
    {"APU port", CHIP_LOROM, k256K, 0, 0x00, 0x2140, Target::Io, 0},
    {"I/O top in bank $BF", CHIP_LOROM, k256K, 0, 0xBF, 0x5FFF, Target::Io, 0},
    {"LoROM $6000 without save RAM", CHIP_LOROM, k256K, 0, 0x00, 0x6000, Target::OpenBus, 0},
    {"LoROM bank 0 ROM", CHIP_LOROM, k256K, 0, 0x00, 0x8000, Target::Rom, 0x0000},
    {"LoROM bank $81 ROM", CHIP_LOROM, k256K, 0, 0x81, 0x8000, Target::Rom, 0x8000},
    {"LoROM bank $40 low half", CHIP_LOROM, k256K, 0, 0x40, 0x1000, Target::Rom, 0x1000},
    {"LoROM $70 without save RAM is ROM", CHIP_LOROM, k256K, 0, 0x70, 0x0000, Target::Rom, 0x0000},
    {"LoROM save RAM at $70", CHIP_LOROM, k256K, 0x8000, 0x70, 0x0000, Target::Sram, 0x0000},
    {"LoROM save RAM top", CHIP_LOROM, k256K, 0x8000, 0x70, 0x7FFF, Target::Sram, 0x7FFF},
    {"LoROM save RAM at $F0", CHIP_LOROM, k256K, 0x8000, 0xF0, 0x0010, Target::Sram, 0x0010},
    {"LoROM save RAM mirror $7D", CHIP_LOROM, k256K, 0x8000, 0x7D, 0x0001, Target::Sram, 0x0001},
    {"LoROM $FE below $8000 with save RAM", CHIP_LOROM, k256K, 0x8000, 0xFE, 0x0000,
     Target::Unmapped, 0},
    {"LoROM 3 MB wraps by modulo", CHIP_LOROM, k3M, 0, 0x60, 0x8000, Target::Rom, 0x000000},
    {"LoROM 3 MB last bank", CHIP_LOROM, k3M, 0, 0x5F, 0x8123, Target::Rom, 0x2F8123},
    {"HiROM $00:8000", CHIP_HIROM, k256K, 0x2000, 0x00, 0x8000, Target::Rom, 0x8000},
    {"HiROM $C0:0000", CHIP_HIROM, k256K, 0x2000, 0xC0, 0x0000, Target::Rom, 0x0000},
    {"HiROM $40:1234", CHIP_HIROM, k256K, 0x2000, 0x40, 0x1234, Target::Rom, 0x1234},
    {"HiROM $C3:FFFF", CHIP_HIROM, k256K, 0x2000, 0xC3, 0xFFFF, Target::Rom, 0x3FFFF},
    {"HiROM save RAM $00:6000", CHIP_HIROM, k256K, 0x2000, 0x00, 0x6000, Target::Sram, 0x0000},
    {"HiROM save RAM $00:7FFF", CHIP_HIROM, k256K, 0x2000, 0x00, 0x7FFF, Target::Sram, 0x1FFF},
    {"HiROM save RAM $A1:6001", CHIP_HIROM, k256K, 0x2000, 0xA1, 0x6001, Target::Sram, 0x0001},
    {"HiROM I/O $80:4300", CHIP_HIROM, k256K, 0x2000, 0x80, 0x4300, Target::Io, 0},
    {"HiROM $30:6000 without save RAM", CHIP_HIROM, k256K, 0, 0x30, 0x6000, Target::Unmapped, 0},
    {"HiROM $00:0800 is WRAM", CHIP_HIROM, k256K, 0, 0x00, 0x0800, Target::Wram, 0x0800},
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failures
// instead of the raw bytes of the struct.
void PrintTo(const RouteCase& c, std::ostream* os) { *os << c.name; }

class CpuRouting : public ::testing::TestWithParam<RouteCase> {};

TEST_P(CpuRouting, ReadsReachTheirTarget) {
    const RouteCase& c = GetParam();
    TestMachine tm(c.chip, patterned_rom(c.rom_size), c.sram_size);
    // i * 7 alone repeats every 256 bytes as a u8; the i >> 9 term also shifts the pattern every
    // 512. Offset 0xFFFF holds 0x79 and 0x1FFFF holds 0xF9, so a read from the wrong WRAM bank
    // shows up.
    for (u32 i = 0; i < kWramSize; ++i)
        g_ram[i] = u8(i * 7 + (i >> 9) + 1);
    for (u32 i = 0; i < c.sram_size; ++i)
        tm.sram[i] = u8(0xC3 ^ i ^ (i >> 7));
    const u8 open_bus = 0x5A;
    // Set after the fills and just before the read, so an open-bus case can only pass by returning
    // this latch.
    g_cpu.open_bus = open_bus;
    const u64 io_before = g_io_access_count;
    const u32 a24 = u32(c.bank) << 16 | c.address;
    const u8 value = cpu_read8(&g_cpu, c.bank, c.address);

    // The counter moves by 256 for one I/O access, not by 1, and must stay still for every other
    // target.
    EXPECT_EQ(g_io_access_count - io_before, c.target == Target::Io ? 256u : 0u);
    // The full 24-bit address is recorded on the cartridge for all targets, WRAM and I/O included.
    EXPECT_EQ(tm.cart.last_bus_address, a24);
    switch (c.target) {
    case Target::Wram: EXPECT_EQ(value, g_ram[c.offset]); break;
    case Target::Sram: EXPECT_EQ(value, tm.sram[c.offset]); break;
    case Target::Rom:
        EXPECT_EQ(value, tm.rom[c.offset]);
        // Compares addresses, not bytes: the pointer must lead into the image itself, since an
        // equal byte elsewhere would pass the check above.
        EXPECT_EQ(rt_rom_pointer(a24), &tm.rom[c.offset]);
        break;
    case Target::OpenBus: EXPECT_EQ(value, open_bus); break;
    case Target::Unmapped: EXPECT_EQ(rt_rom_pointer(a24), g_open_bus_page); break;
    // The value depends on the register, so I/O rows rely on the access count and the latch check
    // below.
    case Target::Io: break;
    }
    // Whatever the target, the byte returned is also the byte left on the bus. For an open-bus row
    // that means the latch keeps 0x5A.
    EXPECT_EQ(g_cpu.open_bus, value);
}

TEST_P(CpuRouting, WritesLandOnlyInWritableTargets) {
    const RouteCase& c = GetParam();
    TestMachine tm(c.chip, patterned_rom(c.rom_size), c.sram_size);
    // A full copy, so a stray write anywhere in the image is caught and not just one at the mapped
    // offset.
    const std::vector<u8> rom_before = tm.rom;
    cpu_write8(&g_cpu, c.bank, c.address, 0xE7);
    EXPECT_EQ(tm.rom, rom_before) << "ROM is never written";
    // The latch takes the written byte even when nothing stores it, as with ROM.
    EXPECT_EQ(g_cpu.open_bus, 0xE7);
    if (c.target == Target::Wram) {
        EXPECT_EQ(g_ram[c.offset], 0xE7);
    } else if (c.target == Target::Sram) {
        EXPECT_EQ(tm.sram[c.offset], 0xE7);
    }
    // Both lookups return -1 outside their own memory, so an address can belong to WRAM or save
    // RAM but never to both.
    EXPECT_EQ(cpu_wram_offset(c.bank, c.address), c.target == Target::Wram ? i32(c.offset) : -1);
    EXPECT_EQ(cpu_sram_offset(c.bank, c.address), c.target == Target::Sram ? i32(c.offset) : -1);
}

// GoogleTest accepts only letters, digits and underscores in these names, so "bank $7E" becomes
// "bank__7E". Names must also stay unique after the replacement.
INSTANTIATE_TEST_SUITE_P(Table, CpuRouting, ::testing::ValuesIn(kRoutes), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(CpuWords, WramWordsWrapInsideTheirBank) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    // The word at $7E:FFFF takes its high byte from $7E:0000. The 0x99 at the start of bank $7F is
    // bait: a read that ran straight on would give 0x9934.
    g_ram[0xFFFF] = 0x34;
    g_ram[0x0000] = 0x12;
    g_ram[0x10000] = 0x99;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7E, 0xFFFF), 0x1234);
    // The high byte is read last, so it is what stays on the bus.
    EXPECT_EQ(g_cpu.open_bus, 0x12);

    cpu_write16(&g_cpu, 0x7E, 0xFFFF, 0xBEEF);
    EXPECT_EQ(g_ram[0xFFFF], 0xEF);
    EXPECT_EQ(g_ram[0x0000], 0xBE);
    EXPECT_EQ(g_ram[0x10000], 0x99) << "the word must not spill into bank $7F";

    cpu_write16(&g_cpu, 0x7F, 0xFFFF, 0xCAFE);
    EXPECT_EQ(g_ram[0x1FFFF], 0xFE);
    EXPECT_EQ(g_ram[0x10000], 0xCA);
    EXPECT_EQ(cpu_read16(&g_cpu, 0x7F, 0xFFFF), 0xCAFE);
}

TEST(CpuWords, LowMirrorEndTakesItsHighByteFromIo) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    g_ram[0x1FFF] = 0x42;
    // Bait again: carrying on through WRAM would give 0x7742 instead of 0x4242.
    g_ram[0x2000] = 0x77;
    const u64 io_before = g_io_access_count;
    // $2000 is open bus, which by then holds the low byte just read.
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x1FFF), 0x4242);
    EXPECT_EQ(g_io_access_count - io_before, 256u);

    cpu_write16(&g_cpu, 0x00, 0x1FFF, 0xA1B2);
    EXPECT_EQ(g_ram[0x1FFF], 0xB2);
    EXPECT_EQ(g_ram[0x2000], 0x77) << "the high byte goes to I/O, not WRAM";
    EXPECT_EQ(g_cpu.open_bus, 0xA1);
}

TEST(CpuWords, RomWordAtTheEndOfTheImageStaysInside) {
    // Exactly 32 KB, no slack after it: the high byte is mapped on its own ($00:0000 = WRAM).
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    // $00:FFFF + 1 wraps to $00:0000, the WRAM mirror. Loading both bytes through one ROM pointer
    // would read past the end of the vector.
    g_ram[0] = 0x6B;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0xFFFF), u16(tm.rom[0x7FFF] | 0x6B << 8));
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x8000), u16(tm.rom[0] | tm.rom[1] << 8));
}

TEST(CpuWords, SaveRamAndOpenBusWordsRouteEachByte) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K), 0x2000);
    tm.sram[0x1FFF] = 0x11;
    tm.sram[0x0000] = 0x22;
    // $70:1FFF + 1 = $70:2000, which the 8 KB save RAM mirrors at offset 0.
    EXPECT_EQ(cpu_read16(&g_cpu, 0x70, 0x1FFF), 0x2211);
    cpu_write16(&g_cpu, 0x70, 0x0100, 0x5566);
    EXPECT_EQ(tm.sram[0x100], 0x66);
    EXPECT_EQ(tm.sram[0x101], 0x55);
}

// Only ROM in banks $80 and up speeds up from 8 to 6 cycles with MEMSEL set. $4000-$41FF always
// costs 12, the rest of $2000-$5FFF costs 6, and $6000-$7FFF stays at 8 even in bank $80.
TEST(CpuAccessCycles, RegionsAndMemsel) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    struct Case {
        u32 address;
        u32 slow, fast; // MEMSEL 0, MEMSEL 1
    };
    const Case cases[] = {
        {0x008000, 8, 8},   {0x808000, 8, 6},   {0xBFFFFF, 8, 6}, {0x400000, 8, 8},
        {0x7E0000, 8, 8},   {0xC00000, 8, 6},   {0xFFFFFF, 8, 6}, {0x000000, 8, 8},
        {0x001FFF, 8, 8},   {0x002000, 6, 6},   {0x003FFF, 6, 6}, {0x004000, 12, 12},
        {0x004100, 12, 12}, {0x0041FF, 12, 12}, {0x004200, 6, 6}, {0x805FFF, 6, 6},
        {0x006000, 8, 8},   {0x807FFF, 8, 8},
    };
    for (const Case& c : cases) {
        // Each row sets MEMSEL back to 0 first, because the row before it left 1 there.
        cpu_write8(&g_cpu, 0x00, 0x420D, 0x00);
        EXPECT_EQ(cpu_access_cycles(c.address), c.slow) << std::hex << c.address;
        cpu_write8(&g_cpu, 0x00, 0x420D, 0x01);
        EXPECT_EQ(cpu_access_cycles(c.address), c.fast) << std::hex << c.address;
    }
}

TEST(CpuIo, ApuPortWordCountsOnceAndReadsBothPorts) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    tm.apu.output[0] = 0xAA;
    tm.apu.output[1] = 0xBB;
    const u64 io = g_io_access_count, apu = g_apu_port_access_count;
    EXPECT_EQ(cpu_read16(&g_cpu, 0x00, 0x2140), 0xBBAA);
    // A word to the APU ports is one access, so both counters move by 256 and not 512.
    EXPECT_EQ(g_io_access_count - io, 256u);
    EXPECT_EQ(g_apu_port_access_count - apu, 256u);
    EXPECT_EQ(g_cpu.open_bus, 0xBB);
}

// A function-local static lets the filter, a plain function without captures, share its log with
// the test. The log outlives the test, so it has to be cleared before use.
std::vector<std::pair<u16, u8>>& apu_writes_seen() {
    static std::vector<std::pair<u16, u8>> seen;
    return seen;
}
// A nonzero result consumes the write, and zero lets it go on to the APU.
int record_apu_write(u16 address, u8 value) {
    apu_writes_seen().push_back({address, value});
    return address == 0x2143 ? 1 : 0; // swallow port 3 only
}

TEST(CpuIo, ApuPortWordWritesHighByteFirstThroughTheModFilters) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    apu_writes_seen().clear();
    mods_apu_write_filters().push_back(record_apu_write);
    // The high byte 0x12 goes to $2142 before the low byte 0x34 goes to $2141, the reverse of the
    // usual low-then-high order. The log below fixes that order.
    cpu_write16(&g_cpu, 0x00, 0x2141, 0x1234);
    cpu_write8(&g_cpu, 0x00, 0x2143, 0x55);
    // Emptied before the checks, so the recorder does not stay installed for later tests whatever
    // their outcome.
    mods_apu_write_filters().clear();
    const std::vector<std::pair<u16, u8>> expected = {
        {0x2142, 0x12}, {0x2141, 0x34}, {0x2143, 0x55}};
    EXPECT_EQ(apu_writes_seen(), expected);
    EXPECT_EQ(tm.apu.input[2], 0x12);
    EXPECT_EQ(tm.apu.input[1], 0x34);
    EXPECT_EQ(tm.apu.input[3], 0x00) << "a consumed write never reaches the APU";
}

TEST(CpuIo, ReadingSlhvReturnsOpenBusAndLatchesTheBeam) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    tm.run(3 * 1364 + 400);
    g_cpu.open_bus = 0x3C;
    EXPECT_EQ(cpu_read8(&g_cpu, 0x00, 0x2137), 0x3C);
    EXPECT_EQ(tm.ppu->counter_latched, 1);
    EXPECT_EQ(tm.ppu->h_latch, 100);
    EXPECT_EQ(tm.ppu->v_latch, 3);
}

// Writes a word to $2118 on one machine and the two bytes on another; both must agree.
struct VramWordCase {
    u8 vmain;
    u16 address;
};

void PrintTo(const VramWordCase& c, std::ostream* os) {
    *os << "VMAIN $" << std::hex << int(c.vmain) << " at $" << c.address;
}

class VramWord : public ::testing::TestWithParam<VramWordCase> {};

TEST_P(VramWord, MatchesTwoByteWrites) {
    const VramWordCase c = GetParam();
    // Each call builds its own machine, so neither run sees VRAM or an address left by the other.
    // VRAM is copied out because the machine is destroyed on return.
    auto run = [&](bool as_word) {
        TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
        cpu_write8(&g_cpu, 0x00, 0x2115, c.vmain);
        cpu_write16(&g_cpu, 0x00, 0x2116, c.address);
        // Several words in a row make the address step matter. With VMAIN bit 7 clear the address
        // advances after the low byte, so the high 0x12 of the first word shares a VRAM word with
        // the low 0xCD of the second.
        for (u16 v : {u16(0x1234), u16(0xABCD), u16(0x0F0F)}) {
            if (as_word) {
                cpu_write16(&g_cpu, 0x00, 0x2118, v);
            } else {
                cpu_write8(&g_cpu, 0x00, 0x2118, u8(v));
                cpu_write8(&g_cpu, 0x00, 0x2119, u8(v >> 8));
            }
        }
        std::vector<u16> vram(tm.ppu->vram, tm.ppu->vram + 32768);
        return std::make_pair(vram, tm.ppu->vram_address);
    };
    const auto words = run(true);
    const auto bytes = run(false);
    EXPECT_EQ(words.second, bytes.second) << "VRAM address after the writes";
    EXPECT_TRUE(words.first == bytes.first) << "VRAM contents";
}

// VMAIN bit 7 picks which byte advances the address, bits 0-1 the step and bits 2-3 the address
// remap. The cases mix all three; $81 at $7FFF steps by 32 and so runs past the top of VRAM.
INSTANTIATE_TEST_SUITE_P(Vmain, VramWord,
                         ::testing::Values(VramWordCase{0x80, 0x1000}, VramWordCase{0x00, 0x1000},
                                           VramWordCase{0x81, 0x7FFF}, VramWordCase{0x84, 0x0123},
                                           VramWordCase{0x8B, 0x0456}, VramWordCase{0x0E, 0x0789}));

TEST(CpuIo, VramWordTellsTheModWatch) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    VramWatch& watch = mods_vram_watch();
    // The watch is global and records only while enabled, so it is switched off again at the end
    // of the test.
    watch.enabled = 1;
    watch.dirty = 0;
    cpu_write16(&g_cpu, 0x00, 0x2118, 0x1111);
    EXPECT_EQ(watch.dirty, 1);
    watch.enabled = 0;
}

TEST(CpuIo, UnmappedRomFetchReportsOnce) {
    // The threadsafe style runs the statement in a freshly started process, so the environment
    // variable and the exit do not touch the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The two addresses differ, yet only the first may be reported. The pattern is anchored at
    // both ends, so a second line would make the match fail.
    EXPECT_EXIT(
        {
            setenv("KORVATH_OFFRAILS_STDERR", "1", 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(k256K), 0x2000);
            rt_rom_pointer(0xFE0000);
            rt_rom_pointer(0xFE0001);
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[off-rails-romptr\\] addr=\\$FE0000 PB=\\$00 DB=\\$00 S=\\$0000 func=\\(none\\) "
        "interp=\\$000000\n$");
}

// The CPU's own registers leave some bits undriven: they read the last byte on the bus,
// which depends on how the program addressed the register.
TEST(CpuIo, PartlyDrivenRegistersReadTheOpenBus) {
    RomRunner runner("open_bus.sfc");
    runner.run_frames(1);
    // The marker is checked first: without it, the result bytes could be leftovers from a program
    // that stopped early.
    ASSERT_EQ(g_ram[0x1FF], 0xA5) << "the program ran to its end";
    // One row per result byte, in the order the program stores them from $0100 on. The mask drops
    // bits whose value is not fixed.
    struct Row {
        const char* read;
        u8 value, mask;
    };
    // LDA $4210 fetches $42 last, so the undriven bits 4-6 read as 4 and the low nibble is the CPU
    // version 2, giving 0x42. The long form fetches bank $00 last and gives 0x02. For $4212 only
    // bits 1-5 are undriven: 0x42 & 0x3E = 0x02.
    const Row rows[] = {
        {"LDA $4210", 0x42, 0xFF},   {"LDA $004210", 0x02, 0xFF}, {"LDA $3F4211", 0x3F, 0xFF},
        {"LDA $4211", 0x42, 0xFF},   {"LDA $4212", 0x02, 0x3E},   {"LDA $4016", 0x40, 0xFF},
        {"LDA $4017", 0x5C, 0xFF},   {"LDA $4200", 0x42, 0xFF},   {"LDA $430C", 0x43, 0xFF},
        {"LDA [$10]", 0x32, 0xFF},   {"BIT $4210 sets V", 0x40, 0x40},
        {"LDA $4210 low", 0x42, 0xFF}, {"LDA $4210 high", 0x42, 0xFF},
    };
    for (size_t k = 0; k < std::size(rows); ++k)
        EXPECT_EQ(g_ram[0x100 + k] & rows[k].mask, rows[k].value) << rows[k].read;
}

TEST(CpuMirror, SameByteInBothHalves) {
    {
        // Each block ends its machine's life before the next one is built, since they work through
        // the same globals.
        TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
        EXPECT_TRUE(cpu_mirror_same(0x008000));
        EXPECT_TRUE(cpu_mirror_same(0x878000));
        EXPECT_FALSE(cpu_mirror_same(0x7E8000)) << "WRAM banks map no ROM";
    }
    {
        TestMachine tm(CHIP_HIROM, patterned_rom(k256K));
        EXPECT_TRUE(cpu_mirror_same(0x00C000));
        // $40:1234 and $C0:1234 both reach ROM offset 0x1234 on a HiROM board.
        EXPECT_TRUE(cpu_mirror_same(0x401234));
        EXPECT_TRUE(cpu_hirom_mirror_same(0xC01234));
        EXPECT_FALSE(cpu_hirom_mirror_same(0x7E1234));
    }
    {
        TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
        EXPECT_FALSE(cpu_hirom_mirror_same(0x401234)) << "only HiROM boards mirror $40-$7D";
    }
}

// The direct pages must follow the cartridge: a board changed in place, save RAM that
// appears, or a chip whose mapping moves must never leave a stale page behind.
TEST(CpuPages, FollowTheCartridgeAsItChanges) {
    TestMachine tm(CHIP_LOROM, patterned_rom(k256K));
    // Pages are 4 KB and indexed by the top 12 address bits, so 0x700 is $70:0000 and 0x7E1 is
    // $7E:1000. A null base means the access has no direct page and goes through the full routing.
    EXPECT_EQ(cpu_pages()[0x700].base, &tm.rom[0]) << "$70:0000 is ROM without save RAM";
    EXPECT_EQ(cpu_pages()[0x808].base, &tm.rom[0]);
    EXPECT_EQ(cpu_pages()[0x7E1].base, &g_ram[0x1000]);
    EXPECT_EQ(cpu_pages()[0x001].base, &g_ram[0x1000]);
    EXPECT_EQ(cpu_pages()[0x002].base, nullptr) << "I/O takes the full routing";
    EXPECT_EQ(cpu_pages()[0x006].base, nullptr) << "LoROM $6000 is open bus";

    // The pointers are taken after assign, which may move the buffer. The cartridge fields and the
    // g_sram globals are changed together so that both describe the same save RAM.
    tm.sram.assign(0x8000, 0x9C);
    tm.cart.sram = tm.sram.data();
    tm.cart.sram_size = 0x8000;
    g_sram = tm.cart.sram;
    g_sram_size = 0x8000;
    // Save RAM gets no direct page here; the read below still finds it through the routing.
    EXPECT_EQ(cpu_pages()[0x700].base, nullptr);
    EXPECT_EQ(cpu_read8(&g_cpu, 0x70, 0x0000), 0x9C);

    // Only the chip type changes, with ROM and save RAM left alone, so the page table has to react
    // to that field by itself.
    tm.cart.chip_type = CHIP_SDD1;
    for (u32 page : {0x008u, 0x808u, 0xC00u, 0x400u})
        EXPECT_EQ(cpu_pages()[page].base, nullptr) << "S-DD1 banks move: page " << page;
    EXPECT_EQ(cpu_pages()[0x7F0].base, &g_ram[0x10000]) << "work RAM stays direct";
}

TEST(CpuPages, ChipWindowsTakeTheFullRouting) {
    {
        TestMachine tm(CHIP_DSP1_HIROM, patterned_rom(k256K));
        EXPECT_EQ(cpu_pages()[0x006].base, nullptr) << "DSP-1 data register";
        EXPECT_EQ(cpu_pages()[0x007].base, nullptr) << "DSP-1 status register";
        EXPECT_EQ(cpu_pages()[0xC00].base, &tm.rom[0]);
    }
    {
        TestMachine tm(CHIP_DSP1_LOROM, patterned_rom(k256K));
        EXPECT_EQ(cpu_pages()[0x308].base, nullptr) << "DSP-1 registers in banks $30-$3F";
        // Page 0x018 is $01:8000, the second 32 KB LoROM bank, so ordinary ROM stays direct beside
        // the chip's window.
        EXPECT_EQ(cpu_pages()[0x018].base, &tm.rom[0x8000 * 0x01]);
    }
    {
        TestMachine tm(CHIP_CX4, patterned_rom(k256K));
        EXPECT_EQ(cpu_pages()[0x006].base, nullptr) << "Cx4 registers and data RAM";
        EXPECT_EQ(cpu_pages()[0x008].base, &tm.rom[0]);
    }
    {
        TestMachine tm(CHIP_SUPERFX, patterned_rom(k256K));
        // ROM pages lose their direct base on this chip while WRAM keeps its own, so the chip type
        // must be weighed for each region.
        EXPECT_EQ(cpu_pages()[0x008].base, nullptr) << "the GSU answers ROM reads";
        EXPECT_EQ(cpu_pages()[0x000].base, &g_ram[0]);
    }
}

} // namespace
