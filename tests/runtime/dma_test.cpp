/*
 * Runs the DMA controller of a test machine and checks the bytes it moves, the channel records it
 * leaves, the cycles it charges and the block it saves. General DMA tests fill a channel through
 * its registers and write $420B; the transfer is finished when that write returns. HDMA tests lay
 * a table in WRAM, arm the channel, load the table with dma_hdma_init and then step it one line at
 * a time, in that order. Much of the output goes to $2180, whose address m->wmadd advances with
 * each byte, so order and length can be read back from WRAM.
 */
#include "machine_fixture.h"

#include "chips/ppu_raster.h"
#include "runtime/save_state.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Googletest builds a new fixture for each test, so channel records and the clock start afresh.
// The two pointers refer into tm, which has to stay declared before them because members are
// initialised in declaration order.
class Dma : public ::testing::Test {
  protected:
    TestMachine tm{CHIP_LOROM, patterned_rom(0x40000)};
    Machine* m = &tm.m;
    DmaController* c = &tm.dma;

    // Sets a channel up through its registers, as guest code does.
    void channel(int ch, u8 dmap, u8 b, u32 a24, u16 size) {
        // The shift binds tighter than the OR, so channel 5 gives $4350 and its registers run
        // upward from there.
        const u16 base = u16(0x4300 | ch << 4);
        snes_write(m, base + 0, dmap);
        snes_write(m, base + 1, b);
        snes_write(m, base + 2, u8(a24));
        snes_write(m, base + 3, u8(a24 >> 8));
        snes_write(m, base + 4, u8(a24 >> 16));
        // The size is a 16-bit byte count. For general DMA a value of 0 stands for 65536 bytes,
        // which SizeZeroMovesAWholeBankAndTheAddressWrapsInsideIt relies on.
        snes_write(m, base + 5, u8(size));
        snes_write(m, base + 6, u8(size >> 8));
    }
    // Bit n of the mask starts channel n. The whole transfer runs inside this call, so a test can
    // look at memory and records right after it.
    void start(u8 mask) { bus_write_cpu_reg(m, 0x420B, mask); }
    // Sets the WRAM address that the next access to $2180 uses. B-bus registers are named by their
    // low byte, so 0x81 is $2181. The third byte picks the bank: 0x00000 is $7E:0000 and 0x10000
    // is $7F:0000.
    void wram_port(u32 address) {
        bus_write_b(m, 0x81, u8(address));
        bus_write_b(m, 0x82, u8(address >> 8));
        bus_write_b(m, 0x83, u8(address >> 16));
    }
};

TEST_F(Dma, RegistersReadBackAsWritten) {
    // The reset puts $FF in the registers, which gives the first two reads and the check on
    // channel 4 at the end a known starting value.
    dma_reset(c);
    EXPECT_EQ(snes_read(m, 0x4350), 0xFF) << "DMAP after reset";
    EXPECT_EQ(snes_read(m, 0x4355), 0xFF);
    struct Case {
        u8 reg, value, read_back;
    };
    // Rows run in order on one channel, and the values they leave are checked as fields below.
    // DMAP is written twice so that its bits are seen both set and clear. Registers $C to $E take
    // the write but read back 0.
    const Case cases[] = {
        {0x0, 0xC9, 0xC9}, {0x0, 0x3A, 0x3A}, {0x1, 0x18, 0x18}, {0x2, 0x34, 0x34},
        {0x3, 0x12, 0x12}, {0x4, 0x7E, 0x7E}, {0x5, 0x00, 0x00}, {0x6, 0x08, 0x08},
        {0x7, 0x7F, 0x7F}, {0x8, 0xCD, 0xCD}, {0x9, 0xAB, 0xAB}, {0xA, 0x83, 0x83},
        {0xB, 0x5A, 0x5A}, {0xC, 0x77, 0x00}, {0xD, 0x77, 0x00}, {0xE, 0x77, 0x00},
    };
    for (const Case& k : cases) {
        snes_write(m, 0x4350 | k.reg, k.value);
        EXPECT_EQ(snes_read(m, 0x4350 | k.reg), k.read_back) << "register " << int(k.reg);
    }
    const DmaChannel& ch = c->channels[5];
    EXPECT_EQ(ch.a_address, 0x1234);
    EXPECT_EQ(ch.size, 0x0800);
    // Low byte $CD from $4358 and high byte $AB from $4359.
    EXPECT_EQ(ch.table_address, 0xABCD);
    // The second DMAP value, $3A, is 0011 1010 in binary: direction 0, bit 5 set, decrement and
    // fixed both set, and mode 2 in the low three bits.
    EXPECT_EQ(ch.mode, 2);
    EXPECT_EQ(ch.fixed, 1);
    EXPECT_EQ(ch.bit5, 1);
    EXPECT_EQ(ch.direction, 0);
    snes_write(m, 0x435F, 0xE1);
    EXPECT_EQ(snes_read(m, 0x435B), 0xE1) << "$43xB and $43xF are one register";
    EXPECT_EQ(c->channels[4].b_address, 0xFF) << "other channels untouched";
}

// The four APU output ports read back distinct bytes, so a B-to-A transfer from $2140 lays
// the mode's B-address pattern out in WRAM.
TEST_F(Dma, EachModeWalksItsUnitPattern) {
    struct Case {
        u8 mode;
        // The B-address offset of each of the six bytes. The pattern is four steps long, so six
        // bytes also show it starting over: mode 4 gives 0 1 2 3 and then 0 1.
        u8 offsets[6];
    };
    const Case cases[] = {
        {0, {0, 0, 0, 0, 0, 0}}, {1, {0, 1, 0, 1, 0, 1}}, {2, {0, 0, 0, 0, 0, 0}},
        {3, {0, 0, 1, 1, 0, 0}}, {4, {0, 1, 2, 3, 0, 1}}, {5, {0, 1, 0, 1, 0, 1}},
        {6, {0, 0, 0, 0, 0, 0}}, {7, {0, 0, 1, 1, 0, 0}},
    };
    for (const Case& k : cases) {
        for (u8 i = 0; i < 4; ++i)
            tm.apu.output[i] = u8(0xA0 + i);
        // The filler covers two bytes more than the transfer, so a seventh byte would show up as a
        // changed $EE.
        std::memset(g_ram + 0x3000, 0xEE, 8);
        // Bit 7 of DMAP turns the direction to B-to-A, and B address $40 is APU port $2140. In
        // mode 3 the six bytes come from ports 0 0 1 1 0 0 and arrive as A0 A0 A1 A1 A0 A0.
        channel(2, u8(0x80 | k.mode), 0x40, 0x7E3000, 6);
        start(0x04);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(g_ram[0x3000 + i], 0xA0 + k.offsets[i])
                << "mode " << int(k.mode) << " byte " << i;
        EXPECT_EQ(g_ram[0x3006], 0xEE) << "mode " << int(k.mode) << " stops after 6 bytes";
        // Six bytes stop halfway through the four-step pattern, yet the index is back at 0. A
        // value left at 2 would make the channel's next transfer begin in the middle of its
        // pattern.
        EXPECT_EQ(c->channels[2].unit_index, 0) << "mode " << int(k.mode);
        EXPECT_EQ(c->channels[2].size, 0);
        EXPECT_EQ(c->channels[2].a_address, 0x3006);
    }
}

TEST_F(Dma, ModeOneOfThreeBytesWritesLowHighLow) {
    g_ram[0x100] = 0x11;
    g_ram[0x101] = 0x22;
    g_ram[0x102] = 0x33;
    // With bit 7 of $2115 set, the VRAM address moves on after a write to $2119, not after one to
    // $2118. Both bytes of a pair therefore land in the same word.
    bus_write_b(m, 0x15, 0x80); // VMAIN: step after the high byte
    bus_write_b(m, 0x16, 0x00);
    bus_write_b(m, 0x17, 0x10);
    channel(0, 0x01, 0x18, 0x7E0100, 3);
    start(0x01);
    // $11 goes to the low half and $22 to the high half of word $1000, which then steps the
    // address to $1001.
    EXPECT_EQ(tm.ppu->vram[0x1000], 0x2211);
    // The third byte fills just the low half of this word, so the high half is masked off. It also
    // leaves the address at $1001, because no high byte followed.
    EXPECT_EQ(tm.ppu->vram[0x1001] & 0xFF, 0x33);
    EXPECT_EQ(tm.ppu->vram_address, 0x1001);
    EXPECT_EQ(c->channels[0].unit_index, 0);
    EXPECT_EQ(c->transfer_active, 0);
    EXPECT_EQ(c->channels[0].dma_enabled, 0);
}

TEST_F(Dma, SizeZeroMovesAWholeBankAndTheAddressWrapsInsideIt) {
    // The page number is mixed into each byte, so equal offsets in neighbouring pages differ:
    // offset $0000 holds $00 and offset $0100 holds $01. A copy displaced by a whole page would
    // not compare equal.
    for (u32 i = 0; i < 0x10000; ++i)
        g_ram[0x10000 + i] = u8(i ^ i >> 8);
    // The port starts in bank $7E and 65536 bytes fill exactly that bank, so the source in bank
    // $7F is not overwritten while it is being read.
    wram_port(0x00000);
    channel(1, 0x00, 0x80, 0x7F8000, 0); // $7F:8000, 65536 bytes, to WMDATA
    start(0x02);
    EXPECT_EQ(m->wmadd, 0x10000u) << "65536 bytes went through the port";
    EXPECT_EQ(g_ram[0x0000], g_ram[0x18000]);
    EXPECT_EQ(g_ram[0x7FFF], g_ram[0x1FFFF]);
    EXPECT_EQ(g_ram[0x8000], g_ram[0x10000]) << "after $7F:FFFF comes $7F:0000, not $80:0000";
    EXPECT_EQ(std::memcmp(g_ram + 0x8000, g_ram + 0x10000, 0x8000), 0);
    EXPECT_EQ(c->channels[1].a_bank, 0x7F);
    // 65536 steps in a 16-bit address come back to where they began, and the bank byte takes no
    // carry on the way.
    EXPECT_EQ(c->channels[1].a_address, 0x8000);
    EXPECT_EQ(c->channels[1].size, 0);
}

TEST_F(Dma, FixedAndDecrementingSources) {
    struct Case {
        const char* name;
        // Bit 3 of DMAP holds the source address still and bit 4 makes it count down. With neither
        // set it counts up.
        u8 dmap;
        u16 start;
        u8 expected[4];
        // Where the source address stands after four bytes. Counting down from $0002 reads $0002,
        // $0001, $0000 and $FFFF, which leaves $FFFE.
        u16 end;
    };
    // Source bytes at $7E:0000-0003 are 10 11 12 13, and $7E:FFFF is FF.
    const Case cases[] = {
        {"increment", 0x00, 0x0001, {0x11, 0x12, 0x13, 0x14}, 0x0005},
        {"fixed", 0x08, 0x0001, {0x11, 0x11, 0x11, 0x11}, 0x0001},
        {"decrement", 0x10, 0x0002, {0x12, 0x11, 0x10, 0xFF}, 0xFFFE},
        {"fixed wins over decrement", 0x18, 0x0002, {0x12, 0x12, 0x12, 0x12}, 0x0002},
    };
    for (const Case& k : cases) {
        for (int i = 0; i < 5; ++i)
            g_ram[i] = u8(0x10 + i);
        // This is the byte a decrementing source reaches after $7E:0000, since the address wraps
        // within its bank.
        g_ram[0xFFFF] = 0xFF;
        // The port moved on by four bytes in the previous case, so each case points it back at
        // $4000.
        wram_port(0x4000);
        channel(3, k.dmap, 0x80, 0x7E0000 | k.start, 4);
        start(0x08);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(g_ram[0x4000 + i], k.expected[i]) << k.name << " byte " << i;
        EXPECT_EQ(c->channels[3].a_address, k.end) << k.name;
    }
}

TEST_F(Dma, ChannelsOfOneWriteRunLowestFirst) {
    std::memset(g_ram + 0x200, 0xB5, 3);
    std::memset(g_ram + 0x300, 0xB1, 2);
    wram_port(0x5000);
    // Channel 5 is set up before channel 1 on purpose of the check: the result must follow channel
    // numbers, not the order of the register writes. Both feed the same port, so the order they
    // ran in is the order of the bytes in WRAM.
    channel(5, 0x00, 0x80, 0x7E0200, 3);
    channel(1, 0x00, 0x80, 0x7E0300, 2);
    // $22 has bits 1 and 5 set.
    start(0x22);
    const u8 expected[] = {0xB1, 0xB1, 0xB5, 0xB5, 0xB5};
    EXPECT_EQ(std::memcmp(g_ram + 0x5000, expected, 5), 0);
    EXPECT_EQ(m->wmadd, 0x5005u) << "both finished inside the one write";
    EXPECT_EQ(c->transfer_active, 0);
    // A step with no channel left to serve reports false.
    EXPECT_FALSE(dma_step(c));
}

TEST_F(Dma, BToAMovesFromTheBBus) {
    for (int i = 0; i < 4; ++i)
        g_ram[0x6000 + i] = u8(0xC0 + i);
    // In this direction $2180 is read instead of written, and each read moves the port address on,
    // so four reads fetch $7E:6000 to $7E:6003.
    wram_port(0x6000);
    channel(0, 0x80, 0x80, 0x7E7000, 4); // WMDATA into $7E:7000
    start(0x01);
    EXPECT_EQ(std::memcmp(g_ram + 0x7000, g_ram + 0x6000, 4), 0);
}

// Master cycles an MDMAEN write holds the CPU for, at chosen beam positions: the body
// (8 per byte, 8 per channel) moved onto the 8-cycle grid and up to the next multiple of 6.
TEST_F(Dma, TransferChargesItsMasterCycles) {
    struct Case {
        u32 line, h;
        u8 mask;
        // One size per channel. Entries a row doesn't list are 0, which would mean 65536 bytes,
        // but just the channels in the mask run.
        u16 sizes[8];
        // Mask $21 with sizes 1 and 2 has a body of 3 * 8 + 2 * 8 = 40 cycles and is charged 54,
        // which is 9 * 6. A size of 0 has a body of 65536 * 8 + 8 = 524296 and is charged 524310.
        // An empty mask costs nothing.
        u64 charge;
    };
    const Case cases[] = {
        {10, 0, 0x01, {1}, 30},
        {10, 0, 0x21, {1, 0, 0, 0, 0, 2}, 54},
        {10, 4, 0x01, {1}, 36},
        {10, 0, 0x01, {0}, 524310},
        {10, 0, 0x00, {}, 0},
        {261, 1358, 0x01, {1}, 30}, // near the frame start: 6 cycles later on the grid
        {261, 1346, 0x01, {1}, 36}, // and 12 here
    };
    for (const Case& k : cases) {
        // The charge depends on where the clock stands when the write comes, so each row starts a
        // machine of its own and runs it to the chosen beam position.
        TestMachine fresh(CHIP_LOROM, patterned_rom(0x40000));
        fresh.run(u64(k.line) * kMasterCyclesPerLine + k.h);
        for (int ch = 0; ch < 8; ++ch) {
            DmaChannel& record = fresh.dma.channels[ch];
            record.size = k.sizes[ch];
            record.direction = 0;
            record.a_bank = 0x7E;
            record.b_address = 0x84; // a B register that ignores writes
        }
        // Taken after the setup, so the difference covers the $420B write alone.
        const u64 before = fresh.m.master_clock;
        bus_write_cpu_reg(&fresh.m, 0x420B, k.mask);
        EXPECT_EQ(fresh.m.master_clock - before, k.charge) << "line " << k.line << " h " << k.h;
    }
}

TEST_F(Dma, GeneralDmaTagsItsBytes) {
    // The hook is a plain function pointer and its lambda can't capture, so what it records has to
    // live in a static. The value outlasts the test body, hence the separate assignment on the
    // next line.
    static u8 source_seen;
    source_seen = 0xFF;
    // A byte sent to $2180 ends up as a WRAM write, so this hook runs while the byte is being
    // moved. That is the moment when the source tag can be seen.
    g_bus_wram_watch_hook = [](u32, u8, const char*) { source_seen = g_ppu_write_source; };
    channel(0, 0x00, 0x80, 0x7E0000, 1);
    start(0x01);
    // The hook is global. Left in place, it would also run for WRAM writes in later tests.
    g_bus_wram_watch_hook = nullptr;
    // 1 tags general DMA; HDMA uses 2, as Hdma.TagsItsBytes checks.
    EXPECT_EQ(source_seen, 1);
    EXPECT_EQ(g_ppu_write_source, 0) << "put back after each byte";
}

TEST_F(Dma, VramHookSeesTheTransferStart) {
    struct Seen {
        u8 bank;
        u16 address, vram, size;
        int calls;
    };
    static Seen seen;
    seen = {};
    g_dma_vram_hook = [](u8 bank, u16 a, u16 vram, u16 size) {
        // The right side is built from the old value before it is assigned, so the call count
        // carries on while the other fields are replaced.
        seen = {bank, a, vram, size, seen.calls + 1};
    };
    // Together these two writes set the VRAM address to $0240.
    bus_write_b(m, 0x16, 0x40);
    bus_write_b(m, 0x17, 0x02);
    channel(0, 0x01, 0x18, 0x7E1234, 0x0200);
    channel(1, 0x00, 0x80, 0x7E1234, 0x0010); // not VRAM: not reported
    start(0x03);
    g_dma_vram_hook = nullptr;
    // One call stands for the whole $0200-byte transfer, not one for each byte or unit.
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.bank, 0x7E);
    EXPECT_EQ(seen.address, 0x1234);
    EXPECT_EQ(seen.vram, 0x0240) << "the VRAM address before the bytes move";
    EXPECT_EQ(seen.size, 0x0200);
}

TEST_F(Dma, OamHookHearsOfEachSpritePosition) {
    struct Call {
        u8 bank;
        u16 address;
        u8 sprite;
    };
    static std::vector<Call> calls;
    calls.clear();
    g_dma_oam_hook = [](u8 bank, u16 a, u8 sprite) {
        calls.push_back({bank, a, sprite});
        // OAM takes its bytes in pairs, and the flip-flop returns to 0 with the second one.
        // Reading 0 here means the word was complete before the hook ran.
        EXPECT_EQ(g_ppu->oam_flipflop, 0) << "told after the byte is in";
    };
    // OAM address 0 in the low table is the first word of sprite 0. Each sprite takes two words
    // there, so eight bytes cover two sprites, and the hook reports just the first word of each.
    bus_write_b(m, 0x02, 0x00);
    bus_write_b(m, 0x03, 0x00);
    channel(0, 0x00, 0x04, 0x7E0400, 8); // sprites 0 and 1: position and attribute words
    start(0x01);
    // Bit 0 of $2103 selects the high table, which holds no position words.
    bus_write_b(m, 0x03, 0x01);
    channel(0, 0x00, 0x04, 0x7E0400, 4); // the high table tells nothing
    start(0x01);
    g_dma_oam_hook = nullptr;
    // An assertion, not an expectation, because the lines below index the vector.
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].bank, 0x7E);
    EXPECT_EQ(calls[0].address, 0x0401) << "the byte that completed the word";
    EXPECT_EQ(calls[0].sprite, 0);
    EXPECT_EQ(calls[1].address, 0x0405);
    EXPECT_EQ(calls[1].sprite, 1);
}

// HDMA: tables in WRAM, units written to WMDATA so each line's bytes can be told apart.
class Hdma : public Dma {
  protected:
    // Output starts at $7E:8000, clear of the tables and indirect data the tests place between
    // $1000 and $3003.
    static constexpr u32 kOut = 0x8000;

    void SetUp() override { wram_port(kOut); }
    // Copies straight into WRAM without touching $2180, so placing a table leaves the port address
    // at kOut.
    void table(u32 at, std::initializer_list<u8> bytes) {
        std::memcpy(g_ram + at, bytes.begin(), bytes.size());
    }
    // The size registers are left at 0 because HDMA uses them differently: in indirect mode they
    // hold the data pointer, loaded from the table. $43x7 supplies the bank for that pointer,
    // while the table stays in bank $7E.
    void hdma_channel(int ch, u8 dmap, u8 b, u16 table_at, u8 indirect_bank = 0x7E) {
        channel(ch, dmap, b, 0x7E0000 | table_at, 0);
        snes_write(m, u16(0x4307 | ch << 4), indirect_bank);
    }
    // The bytes each HDMA line wrote to the port, line by line.
    std::vector<std::vector<u8>> lines(int n) {
        std::vector<std::vector<u8>> out;
        for (int i = 0; i < n; ++i) {
            // The port address before and after a line marks off what that line wrote: moving from
            // $8000 to $8002 gives two bytes, and no movement gives an empty entry. This works for
            // channels aimed at $2180, whose address advances.
            const u32 before = m->wmadd;
            dma_hdma_line(c);
            out.emplace_back(g_ram + before, g_ram + m->wmadd);
        }
        return out;
    }
    using Lines = std::vector<std::vector<u8>>;
};

TEST_F(Hdma, DirectTableWithCountedEntries) {
    table(0x1000, {0x03, 0x11, 0x02, 0x22, 0x00, 0x99});
    hdma_channel(0, 0x00, 0x80, 0x1000);
    dma_arm(c, 0x01, true);
    dma_hdma_init(c);
    EXPECT_EQ(lines(8), (Lines{{0x11}, {}, {}, {0x22}, {}, {}, {}, {}}))
        << "an entry transfers on its first line and waits out its count; $00 ends the table";
    EXPECT_EQ(c->channels[0].hdma_terminated, 1);
    EXPECT_EQ(c->channels[0].table_address, 0x1005);
}

TEST_F(Hdma, RepeatEntriesTransferEveryLine) {
    table(0x1000, {0x83, 0xA1, 0xA2, 0xA3, 0x80, 0xB1, 0x01, 0xC1, 0x00});
    hdma_channel(2, 0x00, 0x80, 0x1000);
    dma_arm(c, 0x04, true);
    dma_hdma_init(c);
    const Lines got = lines(133);
    EXPECT_EQ(Lines(got.begin(), got.begin() + 5), (Lines{{0xA1}, {0xA2}, {0xA3}, {0xB1}, {}}));
    for (int i = 4; i < 131; ++i)
        EXPECT_TRUE(got[i].empty()) << "$80 transfers once, then waits 127 lines; line " << i;
    EXPECT_EQ(got[131], std::vector<u8>{0xC1});
    EXPECT_TRUE(got[132].empty());
}

TEST_F(Hdma, IndirectTableReadsThroughItsPointers) {
    // Each entry is a line count and a two-byte pointer, low byte first. The first names $2000 for
    // two lines; the second, with its repeat bit set, names $2010 and takes a new unit on both of
    // its lines.
    table(0x1000, {0x02, 0x00, 0x20, 0x82, 0x10, 0x20, 0x00});
    table(0x2000, {0x51, 0x52});
    table(0x2010, {0x61, 0x62, 0x63, 0x64});
    hdma_channel(7, 0x42, 0x80, 0x1000); // indirect, mode 2 (two bytes to one register)
    dma_arm(c, 0x80, true);
    dma_hdma_init(c);
    EXPECT_EQ(c->channels[7].size, 0x2000) << "the first pointer is loaded at the frame start";
    EXPECT_EQ(lines(5), (Lines{{0x51, 0x52}, {}, {0x61, 0x62}, {0x63, 0x64}, {}}));
    // Two units of two bytes were read from $2010, so the pointer ends four bytes on.
    EXPECT_EQ(c->channels[7].size, 0x2014);
    // Two three-byte entries and the end marker make seven bytes.
    EXPECT_EQ(c->channels[7].table_address, 0x1007);
}

// The console's HDMA holds the CPU for 18 cycles when any channel takes part, 8 per active
// channel and 8 per byte it reads from a table or moves.  The counting walk steps the
// tables as the real one does but writes nothing.
TEST_F(Hdma, CountingWalkGivesTheCyclesAndMovesNothing) {
    table(0x1000, {0x02, 0x11, 0x81, 0x22, 0x00});             // direct, mode 0
    table(0x1100, {0x01, 0x00, 0x20, 0x00});                   // indirect, mode 1
    table(0x2000, {0x51, 0x52});
    hdma_channel(0, 0x00, 0x80, 0x1000);
    hdma_channel(3, 0x41, 0x80, 0x1100);
    dma_arm(c, 0x09, true);
    // Channel 0 reads one counter byte; channel 3 reads a counter and two pointer bytes. That is
    // 18 + 8 * 4 = 50 cycles.
    EXPECT_EQ(dma_hdma_init_cycles(c), 18u + 8 * (1 + 3)) << "counters, and the pointer";
    // The four lines come to 66, 34, 42 and 0 cycles. The flat 18 goes away too once no channel is
    // active.
    const u32 expected[] = {
        18 + 8 * (1 + 1) + 8 * (1 + 2 + 1), // both move; channel 3's next entry ends it
        18 + 8 * (1 + 1),                   // channel 0 waits and loads its next entry
        18 + 8 * (1 + 1 + 1),               // channel 0 moves and loads the end
        0,                                  // nothing left
    };
    const u32 port = m->wmadd;
    // Asking for the cost also advances the tables, so it is called once for each line, in line
    // order.
    for (u32 line = 0; line < 4; ++line)
        EXPECT_EQ(dma_hdma_line_cycles(c), expected[line]) << "line " << line;
    EXPECT_EQ(m->wmadd, port) << "no byte reached the B bus";
    // The channel state has moved as far as a real walk would take it: past the end marker on
    // channel 0, and two data bytes on for channel 3.
    EXPECT_EQ(c->channels[0].table_address, 0x1005);
    EXPECT_EQ(c->channels[3].size, 0x2002);
}

TEST_F(Hdma, IndirectPointerWrapsInItsBank) {
    // The pointer is $FFFF, and the indirect bank set below is $7F. Mode 2 reads two bytes, so the
    // unit straddles the end of the bank: $7F:FFFF and then $7F:0000.
    table(0x1000, {0x01, 0xFF, 0xFF, 0x00});
    g_ram[0x1FFFF] = 0x71;
    g_ram[0x10000] = 0x72;
    hdma_channel(1, 0x42, 0x80, 0x1000, 0x7F);
    dma_arm(c, 0x02, true);
    dma_hdma_init(c);
    EXPECT_EQ(lines(1), (Lines{{0x71, 0x72}}));
}

TEST_F(Hdma, UnitLengthByMode) {
    // Bytes moved per line in modes 0 to 7.
    const u8 length[8] = {1, 2, 2, 4, 4, 4, 2, 4};
    for (u8 mode = 0; mode < 8; ++mode) {
        table(0x1000, {0x01, 1, 2, 3, 4, 0x00});
        table(0x1100, {0x01, 0x00, 0x30, 0x00});
        hdma_channel(3, mode, 0x84, 0x1000); // $2184-$2187 ignore writes
        hdma_channel(4, u8(0x40 | mode), 0x84, 0x1100);
        // Both channels are still enabled from the previous mode. Switching them off first makes
        // the next call count them as newly enabled.
        dma_arm(c, 0x00, true);
        dma_arm(c, 0x18, true);
        dma_hdma_init(c);
        dma_hdma_line(c);
        // A one-line entry is used up at once, so the line also reads the next counter, which
        // accounts for the final + 1. In mode 0 that is counter, one data byte and next counter,
        // ending at $1003.
        EXPECT_EQ(c->channels[3].table_address, 0x1001 + length[mode] + 1)
            << "direct, mode " << int(mode);
        EXPECT_EQ(c->channels[4].size, 0x3000 + length[mode]) << "indirect, mode " << int(mode);
    }
}

TEST_F(Hdma, DirectionBitStillWritesTheBBus) {
    table(0x1000, {0x01, 0x5C, 0x00});
    // Bit 7 of DMAP would reverse a general transfer. The table byte still has to arrive in WRAM
    // through $2180.
    hdma_channel(0, 0x80, 0x80, 0x1000);
    dma_arm(c, 0x01, true);
    dma_hdma_init(c);
    EXPECT_EQ(lines(1), (Lines{{0x5C}}));
}

TEST_F(Hdma, TerminatedChannelRestartsAtTheNextFrame) {
    table(0x1000, {0x01, 0x31, 0x00});
    hdma_channel(0, 0x00, 0x80, 0x1000);
    dma_arm(c, 0x01, true);
    dma_hdma_init(c);
    const Lines first = lines(225);
    EXPECT_EQ(first[0], std::vector<u8>{0x31});
    for (int i = 1; i < 225; ++i)
        ASSERT_TRUE(first[i].empty()) << "line " << i;
    // No new dma_arm is needed. An enabled channel gets its table start and counter back here, and
    // its terminated mark is cleared.
    dma_hdma_init(c);
    EXPECT_EQ(c->channels[0].hdma_terminated, 0);
    EXPECT_EQ(lines(2), (Lines{{0x31}, {}}));
}

// Through the beam: a channel switched on at line 50 only loads its table at that line's
// HDMA point and starts moving on line 51; the frame start then reloads it for line 0.
TEST_F(Hdma, ChannelEnabledMidFrame) {
    // Two entries of one line each and then the end, so the table is used up two lines after it
    // starts.
    table(0x1000, {0x81, 0x41, 0x81, 0x42, 0x00});
    hdma_channel(6, 0x00, 0x80, 0x1000);
    // A little past the HDMA point, so that the line's HDMA has been done when the checks look.
    constexpr u32 kPast = kHdmaPoint + 16;
    auto at_line = [&](u32 line, u32 h) {
        const u64 target = u64(line) * kMasterCyclesPerLine + h;
        // Positions are absolute and the distance is taken from the current clock, so cycles spent
        // on HDMA don't shift later stops. The difference is unsigned: a target must not lie
        // behind the clock.
        tm.run(target - m->master_clock);
    };
    at_line(50, 100);
    bus_write_cpu_reg(m, 0x420C, 0x40);
    EXPECT_EQ(dma_flag(c), 0x40);
    at_line(50, kPast);
    EXPECT_EQ(m->wmadd, kOut) << "nothing moves at the first HDMA point";
    // The pending mark is dropped once the table has been loaded. The address of $1001 shows that
    // just the counter byte was read.
    EXPECT_EQ(dma_flag(c), 0);
    EXPECT_EQ(c->channels[6].table_address, 0x1001);
    at_line(51, kPast);
    EXPECT_EQ(m->wmadd, kOut + 1);
    EXPECT_EQ(g_ram[kOut], 0x41) << "the first entry, on the following line";
    at_line(52, kPast);
    EXPECT_EQ(g_ram[kOut + 1], 0x42);
    at_line(261, 0);
    EXPECT_EQ(m->wmadd, kOut + 2) << "terminated for the rest of the frame";
    tm.run(kMasterCyclesPerLine + kPast);
    EXPECT_EQ(m->wmadd, kOut + 3);
    EXPECT_EQ(g_ram[kOut + 2], 0x41) << "line 0 of the next frame starts the table again";
}

TEST_F(Hdma, ArmingTracksInitPending) {
    // The mask gives the complete set of enabled channels, not additions to it. Channels that were
    // off before become pending until dma_hdma_init loads them.
    dma_arm(c, 0x05, true);
    EXPECT_EQ(dma_flag(c), 0x05);
    dma_arm(c, 0x07, true);
    EXPECT_EQ(dma_flag(c), 0x07) << "only the newly enabled channel joins";
    dma_hdma_init(c);
    EXPECT_EQ(dma_flag(c), 0x00);
    // Channels 0 to 2 were loaded by the call above and go on running, so just bit 3 becomes
    // pending.
    dma_arm(c, 0x0F, true);
    EXPECT_EQ(dma_flag(c), 0x08) << "channels already running are not re-armed";
    dma_arm(c, 0x01, true);
    EXPECT_EQ(dma_flag(c), 0x00) << "a channel switched off drops its pending load";
    EXPECT_EQ(c->channels[1].hdma_enabled, 0);
    dma_set_flag(c, 0x81);
    EXPECT_EQ(dma_flag(c), 0x81);
    // Without a controller the flag reads as 0 and setting it has to be harmless.
    EXPECT_EQ(dma_flag(nullptr), 0);
    dma_set_flag(nullptr, 1);
}

TEST_F(Hdma, TagsItsBytes) {
    table(0x1000, {0x01, 0x00, 0x00});
    hdma_channel(0, 0x00, 0x80, 0x1000);
    static u8 source_seen;
    source_seen = 0xFF;
    g_bus_wram_watch_hook = [](u32, u8, const char*) { source_seen = g_ppu_write_source; };
    dma_arm(c, 0x01, true);
    dma_hdma_init(c);
    dma_hdma_line(c);
    g_bus_wram_watch_hook = nullptr;
    EXPECT_EQ(source_seen, 2);
    EXPECT_EQ(g_ppu_write_source, 0);
}

// State block.
std::vector<u8> save_block(DmaController* c) {
    // The block is eight channel records of 26 bytes, 208 in all, and a 14-byte tail.
    std::vector<u8> out(222);
    StateStream s = state_stream_memory(out.data(), out.size(), true);
    dma_sync_state(c, &s);
    EXPECT_FALSE(s.error);
    EXPECT_EQ(s.position, 222u);
    return out;
}

// Gives the channels differing values, so records loaded into the wrong place show up. Mode stays
// within 0 to 7 and the unit index within 0 to 3, since a load refuses values beyond those.
// hdma_init_pending is left to the caller.
void scramble(DmaController* c) {
    for (int i = 0; i < 8; ++i) {
        DmaChannel& ch = c->channels[i];
        ch.b_address = u8(0x10 + i);
        ch.a_address = u16(0x1000 * i + 0x23);
        ch.a_bank = u8(0x80 + i);
        ch.size = u16(0x0101 * i);
        ch.table_address = u16(0x4000 + i);
        ch.line_counter = u8(0x80 | i);
        ch.hdma_enabled = i & 1;
        ch.mode = u8(i);
        ch.unit_index = u8(i & 3);
        ch.hdma_terminated = i == 6;
    }
    c->cycle_counter = 0x12345678;
    c->transfer_active = 1;
}

TEST_F(Hdma, StateBlockRoundTrips) {
    scramble(c);
    c->hdma_init_pending = 0x0C;
    const std::vector<u8> block = save_block(c);
    EXPECT_EQ(std::memcmp(block.data(), c->channels, 208), 0) << "records as laid out";
    // Two zero bytes, then the cycle counter at offset 210 with its low byte first, the active
    // flag at 214 and seven more zeros.
    const u8 tail[14] = {0, 0, 0x78, 0x56, 0x34, 0x12, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(block.data() + 208, tail, sizeof tail), 0);

    DmaController saved = *c;
    dma_reset(c);
    // A value that neither the reset nor the saved controller would give, to show that loading
    // leaves this field as it was.
    c->hdma_init_pending = 0x30;
    StateStream load = state_stream_memory(const_cast<u8*>(block.data()), block.size(), false);
    dma_sync_state(c, &load);
    ASSERT_FALSE(load.error);
    EXPECT_EQ(load.position, 222u);
    EXPECT_EQ(std::memcmp(c->channels, saved.channels, sizeof saved.channels), 0);
    EXPECT_EQ(c->cycle_counter, 0x12345678u);
    EXPECT_EQ(c->transfer_active, 1);
    EXPECT_EQ(c->hdma_init_pending, 0x30) << "not part of the block";
}

// A 216-byte block is recognised by the "PPU0" chunk header right behind it.
std::vector<u8> older_body(const DmaController& from, u32 counter, u8 active) {
    // Here the counter follows the records directly at 208 and the active flag is at 212, where
    // the 222-byte block has them at 210 and 214. The extra eight bytes are the next chunk's
    // header, and they have to be there for the layout to be recognised.
    std::vector<u8> body(216 + 8);
    std::memcpy(body.data(), from.channels, 208);
    std::memcpy(body.data() + 208, &counter, 4);
    body[212] = active;
    const u32 magic = 0x30555050, size = 66656;
    std::memcpy(body.data() + 216, &magic, 4);
    std::memcpy(body.data() + 220, &size, 4);
    return body;
}

TEST_F(Hdma, OlderBlockLoadsItsOwnLayout) {
    scramble(c);
    const DmaController source = *c;
    // The same body goes through both entry points: dma_load_legacy_block is told the layout,
    // while dma_sync_state has to detect it. They also differ in hdma_init_pending, which the
    // first clears and the second leaves alone.
    for (bool legacy : {false, true}) {
        std::vector<u8> body = older_body(source, 0x00000ABC, 5);
        dma_reset(c);
        c->hdma_init_pending = 0xFF;
        StateStream load = state_stream_memory(body.data(), body.size(), false);
        if (legacy)
            dma_load_legacy_block(c, &load);
        else
            dma_sync_state(c, &load);
        ASSERT_FALSE(load.error) << legacy;
        // The stream stops before the chunk header, so whoever reads next still finds it.
        EXPECT_EQ(load.position, 216u) << legacy;
        EXPECT_EQ(std::memcmp(c->channels, source.channels, 208), 0) << legacy;
        EXPECT_EQ(c->cycle_counter, 0xABCu) << "bytes 208-211";
        EXPECT_EQ(c->transfer_active, 1) << "stored as a truth value";
        EXPECT_EQ(c->hdma_init_pending, legacy ? 0x00 : 0xFF);
    }
    // Without the chunk header behind it, the same bytes are not the older layout.
    std::vector<u8> body = older_body(source, 1, 1);
    body[216] = 'X';
    // The full length of the current layout, so the bytes can be read as such a block once the
    // header no longer matches.
    body.resize(222);
    StateStream load = state_stream_memory(body.data(), body.size(), false);
    dma_sync_state(c, &load);
    EXPECT_EQ(load.position, 222u);
}

TEST_F(Hdma, BadBlocksLeaveTheControllerAlone) {
    scramble(c);
    std::vector<u8> block = save_block(c);
    dma_reset(c);
    // The state that each refused load has to leave behind.
    const DmaController before = *c;
    auto refused = [&](std::vector<u8> bytes, const char* why) {
        StateStream load = state_stream_memory(bytes.data(), bytes.size(), false);
        dma_sync_state(c, &load);
        EXPECT_TRUE(load.error) << why;
        EXPECT_EQ(std::memcmp(c->channels, before.channels, sizeof before.channels), 0) << why;
        EXPECT_EQ(c->cycle_counter, 0u) << why;
    };
    refused(std::vector<u8>(block.begin(), block.begin() + 221), "short");
    std::vector<u8> bad_mode = block;
    // The mode byte lies at offset 16 of a record, so this is byte 94, in channel 3. Channels 0 to
    // 2 ahead of it are valid and still must not be copied: the block has to be checked before the
    // controller is changed.
    bad_mode[26 * 3 + 16] = 9;
    refused(bad_mode, "mode 9");
    std::vector<u8> bad_unit = block;
    // Offset 24 of channel 5's record, byte 154. Patterns have four steps, so 3 is the highest
    // index.
    bad_unit[26 * 5 + 24] = 4;
    refused(bad_unit, "unit index 4");
}

TEST_F(Dma, ResetValues) {
    scramble(c);
    c->hdma_init_pending = 3;
    dma_reset(c);
    for (const DmaChannel& ch : c->channels) {
        EXPECT_EQ(ch.b_address, 0xFF);
        EXPECT_EQ(ch.a_address, 0xFFFF);
        EXPECT_EQ(ch.size, 0xFFFF);
        EXPECT_EQ(ch.line_counter, 0xFF);
        EXPECT_EQ(ch.mode, 7);
        // ORing the flags lets one check cover all four, since the result is 0 just when each of
        // them is.
        EXPECT_EQ(ch.hdma_enabled | ch.dma_enabled | ch.unit_index | ch.hdma_terminated, 0);
    }
    EXPECT_EQ(c->hdma_init_pending | c->transfer_active, 0);
    EXPECT_EQ(c->cycle_counter, 0u);
    EXPECT_EQ(c->machine, m) << "the back pointer stays";
}

// KORVATH_DMA_DEBUG is read once per process, and the LoROM source warning shows once per
// run: the case runs in a fresh process.
TEST(DmaDiagnostics, CappedLinesAndTheOneSourceWarning) {
    // In this style the child starts the test program again instead of carrying on from a fork, so
    // values read once per process are read anew.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The loop writes $4302 41 times and 40 lines appear. The last write still takes effect, which
    // is why the next line shows $1028 with low byte $28. $4303 and $4304 print although $4302 has
    // used up its lines. Until the high byte is written the address shows the $FF from reset.
    // $80:1028 lies below $8000, where a LoROM board has no ROM. Both $420B writes start the
    // channel, but the anchored pattern allows one warning.
    EXPECT_EXIT(
        {
            setenv("KORVATH_DMA_DEBUG", "", 1);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x40000));
            for (u8 i = 0; i <= 40; ++i)
                snes_write(&tm.m, 0x4302, i);
            snes_write(&tm.m, 0x4303, 0x10);
            snes_write(&tm.m, 0x4304, 0x80);
            snes_write(&tm.m, 0x4300, 0x00);
            snes_write(&tm.m, 0x4301, 0x80);
            snes_write(&tm.m, 0x4305, 0x01);
            snes_write(&tm.m, 0x4306, 0x00);
            bus_write_cpu_reg(&tm.m, 0x420B, 0x01);
            bus_write_cpu_reg(&tm.m, 0x420B, 0x01);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^(\\[DMA_CFG\\] ch0 \\$432\\(aAdr_lo\\)=\\$[0-9A-F]{2} -> aAdr=\\$FF[0-9A-F]{2}\n){40}"
        "\\[DMA_CFG\\] ch0 \\$433\\(aAdr_hi\\)=\\$10 -> aAdr=\\$1028\n"
        "\\[DMA_CFG\\] ch0 \\$434\\(bank\\)=\\$80 \\(was \\$FF\\) src=\\$80:1028\n"
        "\\[dma\\] channel 0 armed from \\$80:1028, which is not ROM on this cartridge "
        "\\(1 bytes to \\$2180\\)\n$");
}

} // namespace
