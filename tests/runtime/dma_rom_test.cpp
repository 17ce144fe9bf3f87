#include "rom_runner.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// What the PPU holds after each line's HDMA point.
struct LineValues {
    u16 bg1_hofs, coldata, bg2_hofs, bg2_vofs;
    bool operator==(const LineValues&) const = default;
};

std::ostream& operator<<(std::ostream& out, const LineValues& v) {
    return out << std::hex << "hofs1 " << v.bg1_hofs << " coldata " << v.coldata << " hofs2 "
               << v.bg2_hofs << " vofs2 " << v.bg2_vofs;
}

// The values dma_hdma.s's tables give line by line.
LineValues expected_line(int line) {
    LineValues v{};
    if (line < 100)
        v.bg1_hofs = 0x134;
    else if (line < 103)
        v.bg1_hofs = u16(line - 99);
    else if (line < 153)
        v.bg1_hofs = 0x3FF;
    else if (line < 158)
        v.bg1_hofs = u16(10 + line - 153);
    else
        v.bg1_hofs = 0x200;
    v.coldata = line < 16 ? u16(line * 0x421) : 0x7FFF; // terminated after line 127: it holds
    const int bg2 = line < 2 ? 0 : line == 2 ? 1 : 2;
    v.bg2_hofs = u16(0x10 + bg2);
    v.bg2_vofs = u16(0x20 + bg2);
    return v;
}

TEST(DmaRom, FillsTheMemoriesAndRunsHdmaEveryLine) {
    RomRunner runner("dma_hdma.sfc");
    runner.run_frames(2); // the first frame ends as the beam reaches the vblank it waits for
    ASSERT_EQ(g_ram[0], 0x5A) << "the ROM reached its idle loop with HDMA on";
    Machine* m = runner.machine();
    const Ppu& ppu = *m->ppu;

    for (int w = 0; w < 128; ++w) {
        const u16 word = u16(u8(w * 26 + 7) | u8(w * 26 + 13 + 7) << 8);
        ASSERT_EQ(ppu.vram[0x1000 + w], word) << "VRAM word " << w;
    }
    EXPECT_EQ(ppu.vram[0x1080], 0) << "and nothing past it";
    for (int k = 0; k < 32; ++k)
        ASSERT_EQ(ppu.cgram[k], u16(u8(k * 37 + 11) | ((k * 11 + 5) & 0x7F) << 8))
            << "colour " << k;
    EXPECT_EQ(ppu.cgram[32], 0);
    auto oam_byte = [](int i) { return u8(i * 7 + i / 256); };
    for (int w = 0; w < 256; ++w)
        ASSERT_EQ(ppu.oam[w], u16(oam_byte(2 * w) | oam_byte(2 * w + 1) << 8)) << "OAM word " << w;
    for (int j = 0; j < 32; ++j)
        ASSERT_EQ(ppu.oam_high[j], oam_byte(512 + j)) << "high table byte " << j;

    // The ROM now idles in WAI: from here the beam alone runs HDMA, line by line.
    bus_set_hdma_timing(m, true);
    auto advance = [&](u64 cycles) {
        g_cpu.master_cycles += cycles;
        bus_catch_up(m, g_cpu.master_cycles);
    };
    // Just past a line's HDMA point.
    auto past_hdma_point = [&](u32 line) {
        const BusRegisters& r = m->regs;
        const u32 h = kHdmaPoint + 64;
        advance(r.v == line && r.h < h ? h - r.h : bus_cycles_to_line(m, line) + h);
        ASSERT_EQ(r.v, line);
        ASSERT_GE(r.h, kHdmaPoint);
    };
    // Two frames line by line: each frame start reloads the tables.
    for (int frame = 0; frame < 2; ++frame) {
        advance(bus_cycles_to_line(m, 260));
        for (int line = 0; line < 225; ++line) {
            ASSERT_NO_FATAL_FAILURE(past_hdma_point(u32(line)));
            const LineValues got{ppu.regs.hofs[0], ppu.regs.coldata, ppu.regs.hofs[1],
                                 ppu.regs.vofs[1]};
            ASSERT_EQ(got, expected_line(line)) << "frame " << frame << " line " << line;
        }
    }
}

} // namespace

namespace {

u16 wram_word(u32 offset) { return u16(g_ram[offset] | g_ram[offset + 1] << 8); }

TEST(DmaRom, TheCpuIsHaltedForTheWholeTransfer) {
    RomRunner runner("dma_clock.sfc");
    runner.run_frames(2);
    // 100 x (256 x 8 + overhead) master cycles are about 152 lines, the loop's own
    // instructions about 11 more.
    const u16 after = wram_word(0x1000);
    EXPECT_GE(after, 160);
    EXPECT_LE(after, 170);
    EXPECT_EQ(wram_word(0x1002), 225) << "NMI still comes at the start of vblank";
    EXPECT_EQ(g_ram[0x10000 + 100 * 256 - 1], runner.machine()->cart->rom[0xFF]);
}

} // namespace
