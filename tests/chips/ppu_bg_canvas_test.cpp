// The widescreen BG canvas: what VRAM writes store, what queries return, and a mode-1 line
// whose margins come from the canvas.
#include "chips/ppu_bg_canvas.h"

#include "chips/ppu.h"
#include "chips/ppu_bg.h"
#include "chips/ppu_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr u32 kEntries = kBgCanvasColumns * kBgCanvasRows;

// One canvas with its arrays, configured for the test and cleared again after it.
class Canvas : public ::testing::Test {
  protected:
    // The canvas gets raw pointers into the fixture's vectors, so neither vector may be resized
    // while a test runs.
    void SetUp() override {
        c.enabled = 1;
        c.entries = entries.data();
        c.written = written.data();
    }
    void TearDown() override {
        // The canvases are global. Without this reset the next test would inherit the settings,
        // along with pointers into vectors that die with this fixture.
        for (BgCanvas& canvas : g_bg_canvases)
            canvas = BgCanvas{};
    }
    u16 entry(u32 column, u32 row) const { return entries[row * kBgCanvasColumns + column]; }
    bool is_written(u32 column, u32 row) const {
        const u32 i = row * kBgCanvasColumns + column;
        // One bit per entry, row by row, lowest bit first: entry 13 is bit 5 of byte 1.
        return (written[i >> 3] >> (i & 7)) & 1;
    }
    // Fills the arrays directly, so the fetch tests do not depend on the VRAM write path. The bit
    // matters as much as the value, because a fetch treats an entry without it as missing.
    void put(u32 column, u32 row, u16 value) {
        const u32 i = row * kBgCanvasColumns + column;
        entries[i] = value;
        written[i >> 3] |= u8(1u << (i & 7));
    }

    BgCanvas& c = g_bg_canvases[0];
    std::vector<u16> entries = std::vector<u16>(kEntries, 0);
    std::vector<u8> written = std::vector<u8>(kEntries / 8, 0);
};

TEST(BgCanvasUnconfigured, GivesTheLiveEntryAndIgnoresWrites) {
    // -1 can never be a valid index, so the functions have to check the number before they use it.
    for (int canvas : {0, 1, 2, -1}) {
        EXPECT_FALSE(ppu_bg_canvas_active(canvas));
        for (int x : {-40, 0, 300})
            EXPECT_EQ(ppu_bg_canvas_fetch(canvas, x, 5, 0, 0x400, 0x1234), 0x1234);
    }
    ppu_bg_canvas_vram_write(0, 7); // nothing to store into: must not crash
    EXPECT_EQ(ppu_bg_canvas_origin_x(2), 0u);
}

TEST_F(Canvas, WritesLandWhereTheScrollPutsThem) {
    c.map_base = 0x0400;
    c.origin_x = 4 * 256; // screen 4
    c.origin_y = 40;      // tile row 5
    ppu_bg_canvas_vram_write(0x0400 + 3 * 32 + 5, 0xAAAA);
    // Map row 3 lies above the origin's row 5, so it counts as the next time round: (3 - 5) & 31 =
    // 30, which gives canvas row 35.
    EXPECT_EQ(entry(4 * 32 + 5, 5 + ((3 - 5) & 31)), 0xAAAA) << "first row at or after row 5";
    EXPECT_TRUE(is_written(4 * 32 + 5, 35));
    ppu_bg_canvas_vram_write(0x0400 + 1023, 0xBBBB);
    EXPECT_EQ(entry(4 * 32 + 31, 5 + ((31 - 5) & 31)), 0xBBBB);
    // One word past the end of the 1024-word map and one word before its start: neither may be
    // stored while the map is 32 columns wide.
    ppu_bg_canvas_vram_write(0x0400 + 1024, 0xCCCC);
    ppu_bg_canvas_vram_write(0x03FF, 0xCCCC);
    for (u16 e : entries)
        ASSERT_NE(e, 0xCCCC) << "outside a 32-column map";

    // A wide map's second half belongs to the neighbouring screen in the scroll direction.
    c.wide = 1;
    c.scroll_direction = -1;
    // Word 1024 + 2 is column 2, row 0 of the second half. Scrolling left puts it on screen 3, at
    // canvas column 98; scrolling right puts it on screen 5, at column 162. Row 0 becomes 5 + 27 =
    // 32 both times.
    ppu_bg_canvas_vram_write(0x0400 + 1024 + 2, 0xDDDD);
    EXPECT_EQ(entry(3 * 32 + 2, 5 + ((0 - 5) & 31)), 0xDDDD);
    c.scroll_direction = 1;
    ppu_bg_canvas_vram_write(0x0400 + 1024 + 2, 0xEEEE);
    EXPECT_EQ(entry(5 * 32 + 2, 5 + ((0 - 5) & 31)), 0xEEEE);
}

TEST_F(Canvas, OffScreenTilesComeFromTheCanvas) {
    c.origin_x = 1024;
    // Origin 1024 makes canvas column 128 the screen's column 0, so x = -8 reads column 127 and x
    // = 256 reads column 160. With origin_y 0, y = 16 is row 2.
    put(1024 / 8 - 1, 2, 0x0111);  // the tile left of the screen, tile row 2
    put(1024 / 8 + 32, 2, 0x0222); // the tile right of it
    EXPECT_EQ(ppu_bg_canvas_fetch(0, -8, 16, 0, 0, 0x0999), 0x0111);
    EXPECT_EQ(ppu_bg_canvas_fetch(0, 256, 16, 0, 0, 0x0999), 0x0222);
    EXPECT_EQ(ppu_bg_canvas_fetch(0, 248, 16, 0, 0, 0x0999), 0x0999) << "on screen: live";
    EXPECT_EQ(ppu_bg_canvas_fetch(0, -16, 16, 0, 0, 0x0999), 0x0999) << "not written: live";
    // The counters are kept per side, 0 for the left margin and 1 for the right. The one miss is
    // the query at x = -16.
    EXPECT_EQ(c.stats.hits[0], 1u);
    EXPECT_EQ(c.stats.hits[1], 1u);
    EXPECT_EQ(c.stats.misses[0], 1u);
    // Stored plus one so that 0 can mean "no fallback", which still leaves 0x0000 usable as a
    // fallback entry.
    c.fallback_plus_one = 0x0777 + 1;
    EXPECT_EQ(ppu_bg_canvas_fetch(0, -16, 16, 0, 0, 0x0999), 0x0777);
}

// Supplies an entry yet refuses to have it stored. The test shows that the entry is still used in
// the margin but gives way to the live one on screen.
int refusing_provider(void* context, int, int, u16* entry) {
    *entry = *static_cast<u16*>(context);
    return BG_CANVAS_REFUSE;
}

int storing_provider(void*, int column, int row, u16* entry) {
    *entry = u16(column + row * 100);
    return BG_CANVAS_STORE;
}

TEST_F(Canvas, ProviderResults) {
    u16 own = 0x0555;
    c.provider = refusing_provider;
    c.provider_context = &own;
    c.origin_x = 1024;
    c.origin_y = 64;
    EXPECT_EQ(ppu_bg_canvas_fetch(0, -8, 0, 0, 0, 0x0999), 0x0555) << "off screen: its own";
    c.canvas_on_screen = 1;
    EXPECT_EQ(ppu_bg_canvas_fetch(0, 8, 0, 0, 0, 0x0999), 0x0999) << "on screen: live";

    c.canvas_on_screen = 0;
    c.provider = storing_provider;
    // x = -8 from origin 1024 is column 127, and origin_y 64 is row 8, so the provider answers
    // 927.
    EXPECT_EQ(ppu_bg_canvas_fetch(0, -8, 0, 0, 0, 0x0999), 127 + 8 * 100);
    EXPECT_TRUE(is_written(127, 8)) << "kept in the canvas";
    EXPECT_EQ(entry(127, 8), 127 + 8 * 100);
}

TEST_F(Canvas, RepeatingRowsContinuePastTheKeptColumns) {
    // With no arrays and no provider, repeat detection and the live map have to be enough to make
    // the canvas active.
    c.entries = nullptr;
    c.written = nullptr;
    c.repeat_detection = 1;
    // Two 32 x 32 halves, columns 32-63 starting at word 1024. Row 3 repeats every 8 columns;
    // columns 1 and 5 hold the same entry, so a single match 4 columns apart must not pass for a
    // shorter period.
    std::vector<u16> live(2048);
    for (int col = 0; col < 64; ++col)
        live[(col & 32 ? 1024 : 0) + 3 * 32 + (col & 31)] =
            u16(0x100 + (col % 8 == 5 ? 1 : col % 8));
    c.live_map = live.data();
    ASSERT_TRUE(ppu_bg_canvas_active(0));
    const int scroll = 8 * 10; // key column 10
    auto map = [](int col) { return u16((col & 32 ? 1024 : 0) + 3 * 32 + (col & 31)); };
    // Column 50 lies 40 past the key: 40 mod 8 = 0, the key column's own entry.
    EXPECT_EQ(ppu_bg_canvas_fetch(0, 300, 0, scroll, map(50), 0xFFFF), live[map(10)]);
    EXPECT_EQ(c.stats.repeat_hits[1], 1u);
    EXPECT_EQ(ppu_bg_canvas_fetch(0, 300, 0, scroll, map(20), 0xFFFF), 0xFFFF)
        << "within the 32 kept columns: live";
}

TEST_F(Canvas, MarginColumnsOfALineAreDrawnFromTheCanvas) {
    auto ppu = std::make_unique<Ppu>();
    ppu_reset(ppu.get());
    ppu_set_widescreen_margin(ppu.get(), 32);
    PpuRegs& r = ppu->regs;
    r.inidisp = 0x0F;
    r.bgmode = 1;
    r.bgnba = 0x0001; // BG1 characters at $1000
    r.tm = 1;
    for (int row = 0; row < 8; ++row) {
        // A 4 bpp tile takes 16 words. The low byte of the first eight is bit plane 0 and the high
        // byte plane 1, so these rows give solid colours 1 and 2.
        ppu->vram[0x1000 + 16 + row] = 0x00FF; // tile 1: colour 1
        ppu->vram[0x1000 + 32 + row] = 0xFF00; // tile 2: colour 2
    }
    for (int i = 0; i < 1024; ++i)
        ppu->vram[i] = 1;
    c.origin_x = 1024;
    // Columns 128-159 are the screen itself and stay unwritten. The 32-pixel margins need columns
    // 124-127 and 160-163.
    for (u32 row = 0; row < 32; ++row)
        for (u32 column = 0; column < 300; ++column)
            if (column < 128 || column >= 160) put(column, row, 2);

    const int line = 20;
    auto colours = [&] {
        ppu_line_clear(ppu.get(), ppu->line[0]);
        ppu_draw_bg_layers(ppu.get(), line, 0);
        std::vector<int> out;
        // The low byte of a line entry is the colour index, which with palette 0 is simply the
        // tile's colour.
        for (int x = -32; x < 288; ++x)
            out.push_back(ppu->line[0][kPpuLineOrigin + x] & 0xFF);
        return out;
    };
    std::vector<int> expected(320, 1);
    std::fill(expected.begin(), expected.begin() + 32, 2);
    std::fill(expected.end() - 32, expected.end(), 2);
    EXPECT_EQ(colours(), expected);
    c.enabled = 0;
    EXPECT_EQ(colours(), std::vector<int>(320, 1)) << "the wrapped tilemap without the canvas";
}

} // namespace
