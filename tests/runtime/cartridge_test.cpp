/*
 * Checks the cartridge layer, from the header bytes up to save states. The header tests give ROM
 * images, loaded from disk or built in memory, to cart_parse_header and compare the board, save
 * RAM size and offset it reports. The mapping tests set up a TestMachine for one board, go through
 * cart_read, cart_write and cart_map, and look at tm.sram and tm.rom to see which byte was
 * reached. The state tests run cart_sync_state over a memory stream, whose last argument decides
 * whether that same call saves or loads.
 */
#include "machine_fixture.h"

#include "coprocessors/gsu.h"
#include "runtime/cartridge.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

namespace {

struct FixtureCase {
    const char* file;
    u8 chip_type;
    u32 sram_size;
    u32 header_offset;
};

TEST(CartHeaderFixtures, AssembledImagesParseIntoTheirBoards) {
    const FixtureCase cases[] = {
        {"minimal_lorom.sfc", CHIP_LOROM, 0, 0x7FC0},
        {"minimal_lorom_sram.sfc", CHIP_LOROM, 8192, 0x7FC0},
        {"minimal_hirom.sfc", CHIP_HIROM, 0, 0xFFC0},
        {"minimal_hirom_sram.sfc", CHIP_HIROM, 8192, 0xFFC0},
    };
    for (const FixtureCase& c : cases) {
        const std::vector<u8> image = load_test_rom(c.file);
        const CartHeader h = cart_parse_header(image.data(), u32(image.size()));
        EXPECT_TRUE(h.found) << c.file;
        EXPECT_EQ(h.error, "") << c.file;
        EXPECT_EQ(h.chip_type, c.chip_type) << c.file;
        EXPECT_EQ(h.sram_size, c.sram_size) << c.file;
        EXPECT_EQ(h.offset, c.header_offset) << c.file;
        EXPECT_STREQ(h.title, "ORRIN TEST MINIMAL") << c.file;
        // The checksum pair the build wrote must be the real one.
        u32 sum = 0;
        // The sum may include the checksum fields themselves: each checksum byte and its
        // complement add up to $FF, so the four bytes add $1FE whatever the checksum is.
        for (u8 b : image)
            sum += b;
        // Both words are little-endian, with the complement at $1C ahead of the checksum at $1E.
        // The casts to u16 drop the carries of the 32-bit sum before comparing.
        const u8* p = image.data() + h.offset;
        EXPECT_EQ(u16(p[0x1E] | p[0x1F] << 8), u16(sum)) << c.file;
        EXPECT_EQ(u16(p[0x1C] | p[0x1D] << 8), u16(~sum)) << c.file;
    }
}

// A HiROM-sized image with one header written at the given place.
std::vector<u8> image_with_header(u32 offset, u8 map, u8 type, u8 ram) {
    // 64 KB is enough for either header place, since the one at $FFC0 ends exactly at the end of
    // the image.
    std::vector<u8> image(0x10000, 0);
    u8* h = image.data() + offset;
    for (int i = 0; i < 21; ++i)
        h[i] = 'A';
    h[0x15] = map;
    h[0x16] = type;
    h[0x17] = 0x06;
    h[0x18] = ram;
    // The checksum at $1E stays 0, so $FFFF here makes the two words complements of each other.
    // They do not match the real byte sum, and the board cases below are still expected to parse.
    h[0x1C] = 0xFF;
    h[0x1D] = 0xFF;
    h[0x3D] = 0x80; // reset vector $8000
    return image;
}

TEST(CartHeader, BoardsFromMapAndTypeBytes) {
    struct Case {
        u32 offset;
        u8 map, type, ram;
        u8 chip;
        u32 sram;
    };
    // The RAM byte is a power of two in KB: $05 gives 1024 << 5 = 32768 and $01 gives 2048, while
    // the rows with $00 expect no RAM rather than 1 KB. The type byte picks the coprocessor, and
    // the map byte separates the LoROM and HiROM forms of the plain and DSP-1 boards.
    const Case cases[] = {
        {0x7FC0, 0x20, 0x00, 0x00, CHIP_LOROM, 0},
        {0x7FC0, 0x30, 0x02, 0x05, CHIP_LOROM, 32768},
        {0xFFC0, 0x31, 0x02, 0x03, CHIP_HIROM, 8192},
        {0xFFC0, 0x21, 0x00, 0x03, CHIP_HIROM, 0}, // no RAM in the type byte: the size is ignored
        {0x7FC0, 0x20, 0x03, 0x00, CHIP_DSP1_LOROM, 0},
        {0xFFC0, 0x21, 0x05, 0x01, CHIP_DSP1_HIROM, 2048},
        {0x7FC0, 0x20, 0x15, 0x00, CHIP_SUPERFX, 0},
        {0x7FC0, 0x23, 0x35, 0x03, CHIP_SA1, 8192},
        {0x7FC0, 0x32, 0x43, 0x00, CHIP_SDD1, 0},
        {0x7FC0, 0x20, 0xF3, 0x00, CHIP_CX4, 0},
    };
    for (const Case& c : cases) {
        const std::vector<u8> image = image_with_header(c.offset, c.map, c.type, c.ram);
        const CartHeader h = cart_parse_header(image.data(), u32(image.size()));
        // The casts to int make the failure message print numbers, since a u8 would be streamed as
        // a character.
        EXPECT_EQ(h.chip_type, c.chip) << std::hex << int(c.map) << "/" << int(c.type);
        EXPECT_EQ(h.sram_size, c.sram) << std::hex << int(c.map) << "/" << int(c.type);
        EXPECT_EQ(h.offset, c.offset);
    }
}

TEST(CartHeader, UnsupportedBoardsAreRefusedWithAReason) {
    const std::vector<u8> exhirom = image_with_header(0xFFC0, 0x25, 0x00, 0x00);
    const CartHeader a = cart_parse_header(exhirom.data(), u32(exhirom.size()));
    EXPECT_EQ(a.chip_type, CHIP_NONE);
    EXPECT_EQ(a.error, "the ROM header names no supported cartridge board (map $25, type $00)");

    const std::vector<u8> obc1 = image_with_header(0x7FC0, 0x20, 0x25, 0x00);
    EXPECT_EQ(cart_parse_header(obc1.data(), u32(obc1.size())).chip_type, CHIP_NONE);

    // The type byte must be one that declares RAM, here $02. With $00 the size byte would be
    // ignored and the refusal never reached; $0C would mean 1024 << 12, or 4 MB.
    const std::vector<u8> huge_ram = image_with_header(0x7FC0, 0x20, 0x02, 0x0C);
    const CartHeader b = cart_parse_header(huge_ram.data(), u32(huge_ram.size()));
    EXPECT_EQ(b.chip_type, CHIP_NONE);
    EXPECT_EQ(b.error, "the ROM header declares an impossible save RAM size ($0C)");

    // 256 bytes end long before the first header place at $7FC0, so the parser has to check the
    // size before it reads there.
    const std::vector<u8> tiny(0x100, 0);
    const CartHeader c = cart_parse_header(tiny.data(), u32(tiny.size()));
    EXPECT_FALSE(c.found);
    EXPECT_EQ(c.error, "the image is too small to hold an SNES internal header");
}

TEST(CartMapping, LoRomSaveRamIsOneByteAtBothBanks) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x40000), 0x8000);
    // Written through bank $70 and read through $F0, the byte must be the same one in tm.sram, not
    // a copy kept for each bank.
    cart_write(&tm.cart, 0x70, 0x0000, 0x9C);
    EXPECT_EQ(tm.sram[0], 0x9C);
    EXPECT_EQ(cart_read(&tm.cart, 0xF0, 0x0000), 0x9C);
    cart_write(&tm.cart, 0xFF, 0x0001, 0x44); // the cartridge itself answers up to $FF
    EXPECT_EQ(tm.sram[1], 0x44);
    // Banks $7E and $7F are the console's work RAM, so the cartridge must not offer ROM there
    // although the banks around them are its own.
    for (u16 a : {u16(0x0000), u16(0x8000), u16(0xFFFF)}) {
        EXPECT_EQ(cart_map(&tm.cart, 0x7E, a), nullptr);
        EXPECT_EQ(cart_map(&tm.cart, 0x7F, a), nullptr);
    }
    // A null from cart_map does not mean that nothing answers: the same address has just held save
    // RAM that cart_write reached. It means there is no ROM to point at.
    EXPECT_EQ(cart_map(&tm.cart, 0x70, 0x0000), nullptr) << "save RAM hides ROM there";
}

TEST(CartMapping, RomIsNeverWrittenAndHiRomSaveRamMirrors) {
    TestMachine tm(CHIP_HIROM, patterned_rom(0x40000), 0x800);
    const std::vector<u8> before = tm.rom;
    // Four different views of the ROM are tried, because each could take its own path through the
    // write code.
    for (u8 bank : {u8(0x00), u8(0x40), u8(0xC0), u8(0x80)})
        cart_write(&tm.cart, bank, 0x8000, 0x01);
    EXPECT_EQ(tm.rom, before);
    // The window starts at $6000, so $6800 is offset $800, which wraps to 0 in a 2 KB RAM. Using
    // bank $80 for the write and $00 for the read checks the bank mirror as well.
    cart_write(&tm.cart, 0x80, 0x6000, 0x77);
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x6800), 0x77) << "2 KB save RAM repeats in the window";
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x5000), 0) << "unmapped cartridge reads give 0";
}

TEST(CartMapping, ChipBoardsWithoutTheirChip) {
    // No GSU is attached here, and the board must still refuse to hand out its ROM directly, in
    // the LoROM banks as well as the linear ones.
    TestMachine tm(CHIP_SUPERFX, patterned_rom(0x40000));
    for (u8 bank : {u8(0x00), u8(0x40), u8(0x70), u8(0xC0)})
        EXPECT_EQ(cart_map(&tm.cart, bank, 0x8000), nullptr) << "SuperFX ROM belongs to the GSU";
}

TEST(CartState, SaveRamRoundTrips) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x40000), 0x2000);
    // The pattern makes neighbouring bytes differ, so data restored at a shifted offset would
    // show.
    for (u32 i = 0; i < 0x2000; ++i)
        tm.sram[i] = u8(i * 3);
    std::vector<u8> buffer(0x2000);
    StateStream save = state_stream_memory(buffer.data(), buffer.size(), true);
    cart_sync_state(&tm.cart, &save);
    ASSERT_FALSE(save.error);
    // The position equals the RAM size, so a plain board writes its save RAM and nothing around
    // it.
    EXPECT_EQ(save.position, 0x2000u);
    // Clearing the RAM makes the last check depend on the load. That check looks at the final
    // byte, $FD, to show that the copy reached the end.
    std::fill(tm.sram.begin(), tm.sram.end(), 0);
    StateStream load = state_stream_memory(buffer.data(), buffer.size(), false);
    cart_sync_state(&tm.cart, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(tm.sram[0x1FFF], u8(0x1FFF * 3));
}

// A SuperFX board with its GSU: the window, the RAM in both places, the GSU's ROM, and the
// GSU block in the state from version 9 on.
TEST(CartSuperFx, DispatchAndStateBlock) {
    TestMachine tm(CHIP_SUPERFX, patterned_rom(0x40000), 0x10000);
    Gsu gsu{};
    // The GSU is given the machine's own ROM and RAM buffers, so what it sees and what tm.sram
    // shows are the same bytes.
    gsu_attach(&gsu, tm.rom.data(), u32(tm.rom.size()), tm.sram.data(), u32(tm.sram.size()), 0);
    // The cartridge reaches the chip through this pointer, so it has to be set before the register
    // window at $3000 can answer.
    tm.cart.gsu = &gsu;
    cart_write(&tm.cart, 0x00, 0x3000, 0x34);
    EXPECT_EQ(cart_read(&tm.cart, 0x80, 0x3000), 0x34) << "R0 low through the register window";
    cart_write(&tm.cart, 0x70, 0x0005, 0x5A);
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x6005), 0x5A) << "$6000 shows the first 8 KB of RAM";
    EXPECT_EQ(cart_read(&tm.cart, 0xF0, 0x0005), 0x5A);
    cart_write(&tm.cart, 0x71, 0x0001, 0x77);
    EXPECT_EQ(tm.sram[0x10001 & 0xFFFF], 0x77) << "bank $71 mirrors within 64 KB";
    // Bank $01 at $8000 is the second 32 KB piece, offset $8000. In the linear view each bank
    // holds 64 KB from $40 up, so bank $41 starts at $10000.
    EXPECT_EQ(cart_read(&tm.cart, 0x01, 0x8000), tm.rom[0x8000]) << "LoROM view";
    EXPECT_EQ(cart_read(&tm.cart, 0x41, 0x0000), tm.rom[0x10000]) << "linear view";
    EXPECT_EQ(cart_read(&tm.cart, 0x00, 0x5000), 0);

    // Sized for the larger of the two layouts, since version 9 appends the GSU block after the 64
    // KB of RAM.
    std::vector<u8> buffer(0x10000 + kGsuStateBytes);
    for (u32 version : {8u, 9u}) {
        rt_set_state_version(version);
        StateStream save = state_stream_memory(buffer.data(), buffer.size(), true);
        cart_sync_state(&tm.cart, &save);
        EXPECT_FALSE(save.error);
        EXPECT_EQ(save.position, 0x10000u + (version >= 9 ? kGsuStateBytes : 0)) << version;
    }
    // The version is set without naming a machine, so it would otherwise stay at 9 for whatever
    // runs next.
    rt_set_state_version(0);

    // The reset takes the time from the global CPU clock. If last_master_time stayed at 0, the GSU
    // would appear to be five million cycles behind.
    g_cpu.master_cycles = 5'000'000;
    cart_reset(&tm.cart);
    EXPECT_EQ(gsu.last_master_time, 5'000'000u) << "a reset starts the GSU's clock from now";
    EXPECT_EQ(gsu.credit, 0);
}

} // namespace

TEST(CartridgeDsp1, RegisterWindowsOfEachBoard) {
    struct Case {
        const char* name;
        u8 chip;
        u32 rom_size;
        u8 bank;
        u16 address;
        int port;
    };
    // The port is 0 for data, 1 for status and -1 where the chip does not answer. On LoROM the ROM
    // size moves the window: at 512 KB it is found in bank $30, at 2 MB in bank $60 and no longer
    // in $30. The rows do not pin down the size at which it moves.
    const Case cases[] = {
        {"LoROM data register", CHIP_DSP1_LOROM, 0x80000, 0x30, 0x8000, 0},
        {"LoROM status register", CHIP_DSP1_LOROM, 0x80000, 0x3F, 0xC000, 1},
        {"LoROM, upper mirror", CHIP_DSP1_LOROM, 0x80000, 0xB5, 0xBFFF, 0},
        {"LoROM, below the window", CHIP_DSP1_LOROM, 0x80000, 0x2F, 0x8000, -1},
        {"LoROM, not in $6000", CHIP_DSP1_LOROM, 0x80000, 0x00, 0x6000, -1},
        {"large LoROM data register", CHIP_DSP1_LOROM, 0x200000, 0x60, 0x0000, 0},
        {"large LoROM status register", CHIP_DSP1_LOROM, 0x200000, 0xEF, 0x7FFF, 1},
        {"large LoROM, not in bank $30", CHIP_DSP1_LOROM, 0x200000, 0x30, 0x8000, -1},
        {"HiROM data register", CHIP_DSP1_HIROM, 0x100000, 0x00, 0x6000, 0},
        {"HiROM status register", CHIP_DSP1_HIROM, 0x100000, 0x9F, 0x7FFF, 1},
        {"HiROM, save RAM banks", CHIP_DSP1_HIROM, 0x100000, 0x20, 0x6000, -1},
        {"no DSP-1 on the board", CHIP_LOROM, 0x80000, 0x30, 0x8000, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Chip type and ROM size are the only fields filled in, so the decoding must work without
        // ROM data or an attached chip.
        Cartridge cart{};
        cart.chip_type = c.chip;
        cart.rom_size = c.rom_size;
        EXPECT_EQ(cart_dsp1_port(&cart, c.bank, c.address), c.port);
    }
}
