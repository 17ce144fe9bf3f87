// The background layers of our static screen ROMs (tests/roms/bg_screens.s), drawn into the
// layer-path line buffer and compared with a per-pixel model of what each ROM puts on screen;
// then the widescreen rules, checked against the same layer drawn without them.
#include "rom_runner.h"

#include "chips/ppu.h"
#include "chips/ppu_bg.h"
#include "chips/ppu_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// --- What the ROM builds (the formulas in bg_screens.s) ----------------------------------

u16 rom_entry(int col, int row, int salt) {
    // The tile number runs from 1 to 32, so character 0 is not used as a base. Priority changes
    // every four rows, odd columns are flipped horizontally, and rows 2 and 3 of every four
    // vertically. Example: column 1, row 4, salt 2 gives tile 16, palette 5, priority and
    // horizontal flip, or 0x7410.
    const int tile = 1 + ((col + 3 * row + salt + 5 * (col >> 5) + 11 * (row >> 5)) & 31);
    const int palette = (col ^ row ^ (col >> 5) ^ ((row >> 5) << 1)) & 7;
    return u16(tile | palette << 10 | ((row >> 2) & 1) << 13 | (col & 1) << 14 |
               ((row >> 1) & 1) << 15);
}

// Character 10 at x = 7, y = 3 in 4 bpp: 70 + 7 + 6 = 83, and 83 & 15 = 3. A result of 0 is a
// transparent pixel.
int rom_colour(int ch, int x, int y, int bpp) { return (7 * ch + x + 2 * y) & ((1 << bpp) - 1); }

// Rounds towards minus infinity for positive b, where C++ division rounds towards zero. Column -1
// with 8-pixel tiles must fall in tile -1, not in tile 0.
int floor_div(int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

struct RefLayer {
    int salt; // also the layer number
    int bpp;
    bool big;
    int cols, rows; // map size in entries
    int hofs, vofs;
    // Base keys for entries with and without the priority bit. The palette offset and the colour
    // are added to them, and the largest key wins the pixel.
    u16 z_high, z_low;
    int mosaic = 1;
    bool opt = false;
    bool margins = true; // BG3 keeps out of the margins without a policy
};

struct OptSource {
    int hofs, vofs; // BG3, 8x8 tiles, 32 x 32 map, salt 2
};

// The key a layer puts at screen column c of line, or 0 where it is transparent.
u16 ref_key(const RefLayer& L, int c, int line, const OptSource* opt) {
    if (!L.margins && (c < 0 || c > 255)) return 0;
    const int ly = line - (line - 1) % L.mosaic;
    // The floor keeps blocks whole left of the screen: with size 4, column -1 shows column -4.
    const int u = floor_div(c, L.mosaic) * L.mosaic;
    int hofs = L.hofs, y = ly + L.vofs;
    if (L.opt) {
        // The fine scroll decides where the tile columns begin. With hofs & 7 = 5, columns 0-2 are
        // tile column 0, which takes no offset, and column 3 starts tile column 1.
        const int t = floor_div(u + (hofs & 7), 8);
        if (t >= 1) {
            // Tile column 1 reads the first BG3 column of its coarse scroll: for hofs 0x0D that is
            // 8 / 8 = map column 1.
            const int col3 = (((opt->hofs & ~7) + 8 * (t - 1)) & 1023) / 8 % 32;
            const u16 h = rom_entry(col3, (opt->vofs / 8) % 32, 2);
            const u16 v = rom_entry(col3, ((opt->vofs + 8) / 8) % 32, 2);
            const u16 enable = L.salt == 0 ? 0x2000 : 0x4000;
            // A horizontal offset replaces the coarse scroll and keeps the layer's fine scroll. A
            // vertical one replaces vofs completely; the flag bits still in v disappear in the
            // mask with 1023 below.
            if (h & enable) hofs = (h & 0x3F8) | (hofs & 7);
            if (v & enable) y = ly + v;
        }
    }
    const int x = (u + hofs) & 1023;
    y &= 1023;
    const int size = L.big ? 16 : 8;
    const u16 e = rom_entry((x / size) % L.cols, (y / size) % L.rows, L.salt);
    int px = x % size, py = y % size;
    // The flip covers the whole tile, so in a 16-pixel tile the 8-pixel characters change places
    // as well.
    if (e & 0x4000) px = size - 1 - px;
    if (e & 0x8000) py = size - 1 - py;
    // Characters sit 16 to a row, so pixel (9, 10) of a 16-pixel tile comes from character + 1 +
    // 16.
    const int ch = (e & 0x3FF) + px / 8 + 16 * (py / 8);
    const int colour = rom_colour(ch, px % 8, py % 8, L.bpp);
    if (!colour) return 0;
    const int palette = (e >> 10) & 7;
    // A palette spans 4 colours in 2 bpp and 16 in 4 bpp. In 8 bpp the pixel already covers the
    // full 256, so the palette bits add nothing.
    const int offset = L.bpp == 2 ? palette * 4 : L.bpp == 4 ? palette * 16 : 0;
    return u16(((e & 0x2000) ? L.z_high : L.z_low) + offset + colour);
}

u16 ref_entry(const std::vector<RefLayer>& layers, int c, int line, const OptSource* opt) {
    // A transparent layer returns 0 and cannot beat the backdrop. Taking the maximum also makes
    // the order of the layers in the list irrelevant.
    u16 best = kPpuBackdrop;
    for (const RefLayer& L : layers)
        best = std::max(best, ref_key(L, c, line, opt));
    return best;
}

// Mode 7 as the ROM sets it up: plane position from the matrix, tile from the plane grid.
u16 ref_mode7(int c, int line, u8 m7sel) {
    const int a = 0xE5, b = 0x47, cc = -0x3D, d = 0xE1, cx = 0x80, cy = 0x70;
    const int h = -16 - cx, v = 0x20 - cy; // both within 10 signed bits
    const int y = (m7sel & 2) ? 255 - line : line;
    const int xs = (m7sel & 1) ? 255 - c : c;
    // Each of these products loses its low six bits before the sum, rounding down: 0x47 * 1 = 71
    // counts as 64. The a * xs and cc * xs terms are kept exact, so adding everything up first
    // would give different pixels.
    auto floor64 = [](int n) { return floor_div(n, 64) * 64; };
    const int X = floor64(b * y) + floor64(a * h) + floor64(b * v) + cx * 256 + a * xs;
    const int Y = floor64(cc * h) + floor64(d * y) + floor64(d * v) + cy * 256 + cc * xs;
    const int px = floor_div(X, 256), py = floor_div(Y, 256);
    const bool outside = px < 0 || px >= 1024 || py < 0 || py >= 1024;
    int tile;
    // Outside the plane, bit 7 clear wraps round, bit 7 alone shows the backdrop, and bits 7 and 6
    // together repeat tile 0.
    if (outside && (m7sel & 0x80)) {
        if (!(m7sel & 0x40)) return kPpuBackdrop;
        tile = 0;
    } else {
        tile = (((px & 1023) >> 3) + ((py & 1023) >> 3)) & 15;
    }
    // Tile 3 at pixel (5, 1) gives 48 + 4 = 0x34, hence key 0x5034. Colour 0 appears only in tile
    // 0, along its diagonal, and shows the backdrop.
    const int colour = tile * 16 + ((px & 7) ^ (py & 7));
    return colour ? u16(0x5000 + colour) : kPpuBackdrop;
}

// --- Running a screen --------------------------------------------------------------------

class BgScreen {
  public:
    explicit BgScreen(int mode) : runner_("bg_mode" + std::to_string(mode) + ".sfc") {
        // The ROM writes 0xA5 to WRAM 0 when its screen is built. The loop gives up after 60
        // frames, so a test has to check ready() before it draws.
        for (int frame = 0; frame < 60 && g_ram[0] != 0xA5; ++frame)
            runner_.run_frames(1);
    }
    bool ready() const { return g_ram[0] == 0xA5; }
    Ppu* ppu() { return runner_.machine()->ppu; }

    // The main-screen buffer of one line, every column filled first so that columns the
    // layers must not reach show as 0.
    const u16* draw(int line, int screen = 0) {
        Ppu* p = ppu();
        std::fill(p->line[screen], p->line[screen] + kPpuLineSize, 0);
        ppu_tables_update(p);
        // Puts the backdrop into the columns the line covers, margins included. The columns beyond
        // keep the 0 from the fill, which is what expect_screen looks for.
        ppu_line_clear(p, p->line[screen]);
        ppu_draw_bg_layers(p, line, screen);
        // Points at screen column 0, so negative indices reach the left margin. The next draw of
        // the same screen overwrites the buffer; copy the line if it is needed later.
        return p->line[screen] + kPpuLineOrigin;
    }

  private:
    RomRunner runner_;
};

const int kLines[] = {1, 2, 5, 8, 9, 31, 64, 100, 113, 150, 200, 223, 224};

void expect_screen(BgScreen& screen, const std::vector<RefLayer>& layers, int margin,
                   const OptSource* opt = nullptr) {
    for (int line : kLines) {
        const u16* got = screen.draw(line);
        int wrong = 0;
        for (int c = -margin; c < 256 + margin; ++c) {
            const u16 want = ref_entry(layers, c, line, opt);
            // Counts each wrong column but prints no more than four per line, so one broken layer
            // does not flood the log.
            if (got[c] != want && wrong++ < 4)
                ADD_FAILURE() << "line " << line << " column " << c << ": got $" << std::hex
                              << got[c] << ", want $" << want;
        }
        EXPECT_EQ(wrong, 0) << "line " << line;
        EXPECT_EQ(got[-margin - 1], 0) << "nothing left of the margin, line " << line;
        EXPECT_EQ(got[256 + margin], 0) << "nothing right of the margin, line " << line;
    }
}

// Both key bases matter: BG1 and BG2 with priority, then BG1 and BG2 without, then BG3 and BG4
// with priority and the same two without. The low bytes 0x00, 0x20, 0x40 and 0x60 give each layer
// its own 32 colours of mode 0.
const std::vector<RefLayer> kMode0 = {
    {0, 2, false, 32, 32, 0x003, 0x005, 0xC000, 0x8000},
    {1, 2, false, 64, 32, 0x105, 0x0FF, 0xB120, 0x7120},
    {2, 2, true, 64, 64, 0x2F3, 0x208, 0x3240, 0x1240, 1, false, false},
    {3, 2, false, 32, 32, 0x3FE, 0x001, 0x3160, 0x1160},
};

TEST(BgScreens, Mode0FourTwoBppLayersWithMapSizesAndScroll) {
    BgScreen screen(0);
    ASSERT_TRUE(screen.ready());
    expect_screen(screen, kMode0, 0);
}

TEST(BgScreens, Mode1SixteenPixelTilesMosaicAndFrontBg3) {
    BgScreen screen(1);
    ASSERT_TRUE(screen.ready());
    // BG3's priority tiles at 0xF200 lie above everything else here, while its other tiles at
    // 0x1200 lie below both layers. The 4 at the end of BG2's entry is its mosaic size.
    expect_screen(screen,
                  {{0, 4, true, 64, 64, 0x1A7, 0x2E0, 0xC000, 0x8000},
                   {1, 4, false, 64, 64, 0x111, 0x10A, 0xB100, 0x7100, 4},
                   {2, 2, false, 32, 32, 0, 0, 0xF200, 0x1200, 1, false, false}},
                  0);
}

TEST(BgScreens, Mode2OffsetPerTile) {
    BgScreen screen(2);
    ASSERT_TRUE(screen.ready());
    const OptSource opt{0x0D, 0x20};
    const std::vector<RefLayer> layers = {
        {0, 4, false, 32, 32, 0x05, 0x00, 0xC000, 0x4000, 1, true},
        {1, 4, false, 64, 32, 0x0A, 0x07, 0x8100, 0x1100, 1, true}};
    expect_screen(screen, layers, 0, &opt);

    // By hand, BG1 alone on line 1: BG3's row-4 entries all enable BG1 (priority bit), so
    // tile column 1 (screen columns 3-10) takes the horizontal offset of BG3 map column 1.
    Ppu* ppu = screen.ppu();
    ppu->regs.tm = 0x01;
    const u16* got = screen.draw(1);
    const u16 h = rom_entry(1, 4, 2), v = rom_entry(1, 5, 2);
    ASSERT_TRUE(h & 0x2000);
    ASSERT_TRUE(v & 0x2000);
    const int x = ((h & 0x3F8) | 5) + 3, y = (1 + v) & 1023; // screen column 3
    const u16 e = rom_entry(x / 8 % 32, y / 8 % 32, 0);
    const int px = (e & 0x4000) ? 7 - x % 8 : x % 8, py = (e & 0x8000) ? 7 - y % 8 : y % 8;
    const int colour = rom_colour(e & 0x3FF, px, py, 4);
    const u16 want = colour ? u16(((e & 0x2000) ? 0xC000 : 0x4000) + ((e >> 10) & 7) * 16 + colour)
                            : kPpuBackdrop;
    EXPECT_EQ(got[3], want) << "the vertical word replaces BG1VOFS outright";
    // Tile column 0 (columns 0-2) keeps the registers' scroll.
    const u16 e0 = rom_entry(0, 0, 0);
    const int c0 = rom_colour(e0 & 0x3FF, (e0 & 0x4000) ? 7 - 5 : 5, (e0 & 0x8000) ? 6 : 1, 4);
    EXPECT_EQ(got[0], c0 ? u16(((e0 & 0x2000) ? 0xC000 : 0x4000) + ((e0 >> 10) & 7) * 16 + c0)
                         : kPpuBackdrop);
}

TEST(BgScreens, Mode3EightBppWithMosaicAndSixteenPixelBg2) {
    BgScreen screen(3);
    ASSERT_TRUE(screen.ready());
    expect_screen(screen,
                  {{0, 8, false, 64, 32, 0x0F8, 0x003, 0xC000, 0x4000, 2},
                   {1, 4, true, 32, 32, 0x020, 0x1F0, 0x8100, 0x1100}},
                  0);
}

TEST(BgScreens, Modes4To6AreLeftToThePerPixelPath) {
    for (int mode : {4, 5, 6}) {
        BgScreen screen(mode);
        ASSERT_TRUE(screen.ready()) << "mode " << mode;
        EXPECT_EQ(screen.ppu()->regs.bgmode & 7, mode);
        // A ROM with no layers enabled would also leave just the backdrop, so this makes sure that
        // there was something to skip.
        EXPECT_NE(screen.ppu()->regs.tm, 0);
        const u16* got = screen.draw(100);
        EXPECT_TRUE(std::all_of(got, got + 256, [](u16 e) { return e == kPpuBackdrop; }))
            << "mode " << mode;
    }
}

TEST(BgScreens, Mode7PlaneWithEachOutsideRuleAndFlip) {
    BgScreen screen(7);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    int outside_seen = 0;
    // The three outside rules come first, then a horizontal flip (bit 0) and a vertical one (bit
    // 1).
    for (u8 m7sel : {u8(0xC0), u8(0x80), u8(0x00), u8(0xC1), u8(0x82)}) {
        ppu->regs.m7sel = m7sel;
        for (int line : kLines) {
            const u16* got = screen.draw(line);
            int wrong = 0;
            for (int c = 0; c < 256; ++c) {
                const u16 want = ref_mode7(c, line, m7sel);
                if (got[c] != want && wrong++ < 4)
                    ADD_FAILURE() << "M7SEL $" << std::hex << int(m7sel) << std::dec << " line "
                                  << line << " column " << c << ": got $" << std::hex << got[c]
                                  << ", want $" << want;
                // Counts columns that are backdrop under rule 0x80 but show tile 0 under 0xC0,
                // which can only lie outside the plane. Without enough of them the outside rules
                // would go untested.
                if (m7sel == 0x80 && want == kPpuBackdrop && ref_mode7(c, line, 0xC0) != want)
                    ++outside_seen;
            }
            EXPECT_EQ(wrong, 0) << "M7SEL " << int(m7sel) << " line " << line;
        }
    }
    EXPECT_GT(outside_seen, 50) << "the screen reaches outside the plane";
}

TEST(BgScreens, Margin64BgLayersButBg3StayOnScreen) {
    BgScreen screen(0);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu_set_widescreen_margin(ppu, 64);
    expect_screen(screen, kMode0, 64);

    // Each layer alone: the columns it reaches.
    for (int n = 0; n < 4; ++n) {
        ppu->regs.tm = u8(1 << n);
        // The extremes are gathered over the whole set of lines, because on a single line the
        // outermost pixel may be transparent.
        int first = 999, last = -999;
        for (int line : kLines) {
            const u16* got = screen.draw(line);
            for (int c = -kPpuLineOrigin; c < kPpuLineSize - kPpuLineOrigin; ++c) {
                // 0 is a column the line never covered and the backdrop one where the layer drew
                // nothing; neither counts as reached.
                if (got[c] == 0 || got[c] == kPpuBackdrop) continue;
                first = std::min(first, c);
                last = std::max(last, c);
            }
        }
        EXPECT_EQ(first, n == 2 ? 0 : -64) << "BG" << n + 1;
        EXPECT_EQ(last, n == 2 ? 255 : 319) << "BG" << n + 1;
    }
}

TEST(BgScreens, Mode7PlaneContinuesIntoTheMargins) {
    BgScreen screen(7);
    ASSERT_TRUE(screen.ready());
    ppu_set_widescreen_margin(screen.ppu(), 40);
    for (int line : {1, 120, 224}) {
        const u16* got = screen.draw(line);
        // The test leaves M7SEL as the ROM set it, so the model gets 0xC0 here.
        for (int c = -40; c < 296; ++c)
            ASSERT_EQ(got[c], ref_mode7(c, line, 0xC0)) << "line " << line << " column " << c;
    }
}

TEST(BgScreens, SubScreenDrawsTheTsLayers) {
    BgScreen screen(0);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    // TM is empty and TS holds BG2 alone, so a mix-up of the two registers would show on both
    // screens.
    ppu->regs.ts = 0x02;
    ppu->regs.tm = 0x00;
    const u16* sub = screen.draw(50, 1);
    for (int c = 0; c < 256; ++c)
        ASSERT_EQ(sub[c], ref_entry({kMode0[1]}, c, 50, nullptr)) << c;
    const u16* main = screen.draw(50, 0);
    EXPECT_TRUE(std::all_of(main, main + 256, [](u16 e) { return e == kPpuBackdrop; }));
}

// --- Keys and priorities -----------------------------------------------------------------

TEST(BgKeys, AnEqualKeyNeverReplacesAPixel) {
    BgScreen screen(1);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu->regs.bgmode = 0x01;
    ppu->regs.mosaic = 0;
    ppu->regs.tm = 0x01;
    // Both calls return the same buffer with the same line in it, so the two pointers form a valid
    // range in whichever order they are evaluated.
    const std::vector<u16> alone(screen.draw(40), screen.draw(40) + 256);
    // The same layer drawn over itself changes nothing, and a buffer already holding each
    // pixel's own key (colour 0) keeps it.
    u16* line = ppu->line[0];
    ppu_bg_render_4bpp(ppu, line, 40, 0, 0, 0xC000, 0x8000);
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), line + kPpuLineOrigin));
    // Lowers a pixel such as 0xC035 to 0xC030, the same priority and palette with colour 0. It has
    // to survive the next render, so the comparison must leave the colour bits out.
    for (int c = 0; c < 256; ++c)
        if (alone[c] != kPpuBackdrop) line[kPpuLineOrigin + c] = u16(alone[c] & 0xFFF0);
    ppu_bg_render_4bpp(ppu, line, 40, 0, 0, 0xC000, 0x8000);
    for (int c = 0; c < 256; ++c)
        if (alone[c] != kPpuBackdrop) {
            ASSERT_EQ(line[kPpuLineOrigin + c], alone[c] & 0xFFF0) << c;
        }
}

TEST(BgKeys, FrontBg3BeatsObjPriority3AndBackBg3DoesNot) {
    BgScreen screen(1);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu->regs.tm = 0x14; // BG3 and OBJ
    ppu->obj_present = 1;
    // The sprite line is filled by hand with one priority-3 key. 0xE485 lies between BG3's front
    // key base 0xF200 and every other BG3 key.
    std::fill(ppu->obj_line, ppu->obj_line + kPpuLineSize, u16(0xE485));
    const RefLayer bg3{2, 2, false, 32, 32, 0, 0, 0xF200, 0x1200, 1, false, false};
    for (bool front : {true, false}) {
        // Bit 3 of BGMODE brings BG3's priority tiles to the front; the two values differ in
        // nothing else.
        ppu->regs.bgmode = front ? 0x19 : 0x11;
        const u16* low = screen.draw(12); // tile row 1: BG3 priority 0
        const std::vector<u16> got(low, low + 256);
        const u16* high = screen.draw(40); // tile row 5: priority 1
        for (int c = 0; c < 256; ++c) {
            EXPECT_EQ(got[c], 0xE485) << "low-priority BG3 stays behind OBJ, column " << c;
            const u16 key = ref_key(bg3, c, 40, nullptr);
            EXPECT_EQ(high[c], front && key ? key : 0xE485) << "column " << c;
        }
    }
}

TEST(BgKeys, MosaicBlocksCountFromColumnZeroIntoTheMargins) {
    BgScreen screen(1);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu->regs.bgmode = 0x01;
    ppu->regs.tm = 0x02;
    ppu->regs.mosaic = 0x32; // size 4 on BG2
    ppu_set_widescreen_margin(ppu, 16);
    const u16* got = screen.draw(3);
    const RefLayer bg2{1, 4, false, 64, 64, 0x111, 0x10A, 0xB100, 0x7100};
    for (int c = -16; c < 272; ++c)
        ASSERT_EQ(got[c], ref_entry({bg2}, floor_div(c, 4) * 4, 1, nullptr)) << c;
    EXPECT_EQ(got[-1], got[-4]);
    EXPECT_EQ(got[0], got[3]);
}

// --- Widescreen policy -------------------------------------------------------------------

// BG1 of the mode-1 screen as plain 8x8 4 bpp tiles, alone on the main screen.
class Policy : public ::testing::Test {
  protected:
    BgScreen screen{1};
    Ppu* ppu = screen.ppu();
    static constexpr int kLine = 30;

    void SetUp() override {
        ASSERT_TRUE(screen.ready());
        ppu->regs.bgmode = 0x01;
        ppu->regs.mosaic = 0;
        ppu->regs.tm = 0x01;
        // Both references are taken before a test sets any policy, with the same drawing code, so
        // the tests below check where columns come from and not what the layer looks like.
        picture_ = capture(0);   // the 256 columns
        // Wider than the margin of 64 under test, because some policies fetch from beyond it: a
        // right shift of 16 makes column 319 read column 335.
        natural_ = capture(100); // the layer reaching into margins of 100
        ppu_set_widescreen_margin(ppu, 64);
    }

    std::vector<u16> capture(int margin) {
        ppu_set_widescreen_margin(ppu, margin);
        const u16* got = screen.draw(kLine);
        return std::vector<u16>(got - 100, got + 356);
    }
    // Outside the screen this stands for a margin with nothing drawn, hence the backdrop.
    u16 picture(int c) const { return c >= 0 && c < 256 ? picture_[100 + c] : kPpuBackdrop; }
    u16 natural(int c) const { return natural_[100 + c]; }
    const u16* draw() { return screen.draw(kLine); }

    std::vector<u16> picture_, natural_;
};

TEST_F(Policy, MirrorAndWrapFillsTakeTheMarginsFromThePicture) {
    for (bool wrap : {false, true}) {
        ppu_set_widescreen_margin(ppu, 64);
        (wrap ? ppu->ws.wrap_fill_layers : ppu->ws.mirror_fill_layers) = 0x01;
        const u16* got = draw();
        for (int c = 0; c < 256; ++c)
            ASSERT_EQ(got[c], picture(c)) << c;
        // The two mirrored sides differ. On the left, column -1 shows column 1 and the edge column
        // is not doubled; on the right, column 256 shows column 255, so the edge appears twice.
        // Wrapping gives 255 and 0 instead.
        for (int k = 1; k <= 64; ++k)
            ASSERT_EQ(got[-k], picture(wrap ? 256 - k : k)) << "wrap " << wrap << " column " << -k;
        for (int k = 0; k < 64; ++k)
            ASSERT_EQ(got[256 + k], picture(wrap ? k : 255 - k))
                << "wrap " << wrap << " column " << 256 + k;
    }
}

TEST_F(Policy, HiddenLineRangesDropWrapOrStretchTheMargins) {
    for (int range = 0; range < 3; ++range) {
        // Setting the margin again also has to clear the policy. Otherwise ranges 0 and 1 would
        // still cover this line in the check after the loop.
        ppu_set_widescreen_margin(ppu, 64);
        ppu->ws.hidden_start[range][0] = kLine - 1;
        ppu->ws.hidden_end[range][0] = kLine + 1;
        const u16* got = draw();
        for (int c = -64; c < 320; ++c) {
            // Range 2 stretches 256 columns over 384: column -64 shows 0, column 100 shows 164 *
            // 256 / 384 = 109, and column 319 shows 255.
            u16 want;
            if (range == 0)
                want = picture(c); // the margins stay clear
            else if (range == 1)
                want = picture(c < 0 ? c + 256 : c >= 256 ? c - 256 : c);
            else
                want = picture(std::clamp((64 + c) * 256 / 384, 0, 255));
            ASSERT_EQ(got[c], want) << "range " << range << " column " << c;
        }
    }
    // Outside the range the layer draws its margins itself.
    ppu->ws.hidden_start[2][0] = kLine + 1;
    ppu->ws.hidden_end[2][0] = kLine + 5;
    const u16* got = draw();
    for (int c = -64; c < 320; ++c)
        ASSERT_EQ(got[c], natural(c)) << c;
}

TEST_F(Policy, LayerMasksKeepLayersOutOfTheMargins) {
    struct Case {
        u8 PpuWidescreenPolicy::*mask;
        u8 value;
        bool margins;
    };
    // no_margin_layers names the layers to keep out, while a non-zero extended_layers names the
    // ones let in. That is why 0x02, BG2, bars BG1 in the third case but not in the second.
    const Case cases[] = {{&PpuWidescreenPolicy::no_margin_layers, 0x01, false},
                          {&PpuWidescreenPolicy::no_margin_layers, 0x02, true},
                          {&PpuWidescreenPolicy::extended_layers, 0x02, false},
                          {&PpuWidescreenPolicy::extended_layers, 0x01, true}};
    for (const Case& k : cases) {
        ppu_set_widescreen_margin(ppu, 64);
        ppu->ws.*k.mask = k.value;
        const u16* got = draw();
        for (int c = -64; c < 320; ++c)
            ASSERT_EQ(got[c], k.margins ? natural(c) : picture(c)) << int(k.value) << " " << c;
    }
}

TEST_F(Policy, RectangleClipsTheLayerInModeOne) {
    // Rectangle columns are given in the layer's scrolled coordinates, so screen column a is
    // entered as s + a.
    const int s = ppu->regs.hofs[0];
    struct Case {
        int a, b;       // rectangle columns on screen
        int from, to;   // columns drawn
        int from2, to2; // and these beyond the screen (clip-mode fill)
    };
    // A rectangle crossing both screen edges limits how far the layer reaches into the margins.
    // One inside the screen leaves the 256 columns whole and the margins empty, and one in the
    // right margin adds its own columns to the screen.
    const Case cases[] = {
        {-20, 280, -20, 280, 0, 0}, {40, 200, 0, 256, 0, 0}, {290, 300, 0, 256, 290, 300}};
    for (const Case& k : cases) {
        ppu_set_widescreen_margin(ppu, 64);
        ppu->ws.rect_start_line[0][0] = 1;
        ppu->ws.rect_end_line[0][0] = 200;
        ppu->ws.rect_first_column[0][0] = u16(s + k.a);
        ppu->ws.rect_end_column[0][0] = u16(s + k.b);
        ppu->ws.rect_layers[0] = 0x01;
        const u16* got = draw();
        for (int c = -64; c < 320; ++c) {
            const bool drawn = (c >= k.from && c < k.to) || (c >= k.from2 && c < k.to2);
            ASSERT_EQ(got[c], drawn ? natural(c) : kPpuBackdrop) << k.a << " " << c;
        }
    }
}

TEST_F(Policy, RectangleFillsMirrorOrRepeatInside) {
    const int s = ppu->regs.hofs[0];
    for (int period : {0, 16}) {
        ppu_set_widescreen_margin(ppu, 64);
        ppu->ws.rect_start_line[1][0] = 1;
        ppu->ws.rect_end_line[1][0] = 200;
        ppu->ws.rect_first_column[1][0] = u16(s - 20); // a = -20
        ppu->ws.rect_end_column[1][0] = u16(s + 280);  // b = 280
        ppu->ws.rect_period[1][0] = u16(period);
        const u16* got = draw();
        for (int c = -64; c < 320; ++c) {
            int src = c;
            // Without a period, column -21 mirrors to -20 and 280 to 279, so the edge column
            // appears twice. With period 16 they take columns -5 and 264, 16 columns further in.
            if (c < -20) src = period ? -20 + 15 - (-20 - c - 1) % 16 : -40 - c - 1;
            if (c >= 280) src = period ? 264 + (c - 280) % 16 : 560 - c - 1;
            ASSERT_EQ(got[c], natural(src)) << "period " << period << " column " << c;
        }
    }
}

TEST_F(Policy, ScaledGroupMapsSourceRangesOntoTheLine) {
    ppu->ws.scale_start[2][0] = 1;
    ppu->ws.scale_end[2][0] = 100;
    ppu->ws.scale_count[2][0] = 2;
    // Each item holds a source range and then a destination range, ends excluded. Both halves of
    // the picture grow from 128 to 192 columns.
    ppu->ws.scale_items[(2 * 4 + 0) * 8 + 0] = {0, 128, -64, 128};
    ppu->ws.scale_items[(2 * 4 + 0) * 8 + 1] = {128, 256, 128, 320};
    const u16* got = draw();
    for (int j = -64; j < 320; ++j) {
        // Samples at the centre of each destination column: -64 gives 128 / 384 = 0 and 127 gives
        // 383 * 128 / 384 = 127, so the source stays inside its half.
        const int src = j < 128 ? (2 * (j + 64) + 1) * 128 / (2 * 192)
                                : 128 + (2 * (j - 128) + 1) * 128 / (2 * 192);
        ASSERT_EQ(got[j], picture(src)) << j;
    }
}

TEST_F(Policy, MarginScrollShiftsMoveTheMarginSources) {
    ppu->ws.shift_left[0] = 8;
    ppu->ws.shift_right[0] = 16;
    const u16* got = draw();
    // Column -1 shows natural column -9 and column 256 shows 272. The screen itself does not move.
    for (int c = -64; c < 320; ++c)
        ASSERT_EQ(got[c], natural(c < 0 ? c - 8 : c >= 256 ? c + 16 : c)) << c;
}

TEST_F(Policy, BandSplitMovesThePictureEdgesIntoTheMargins) {
    ppu->ws.band_start[0][0] = 1;
    ppu->ws.band_end[0][0] = 100;
    ppu->ws.band_first_column[0][0] = 16;
    ppu->ws.band_end_column[0][0] = 240;
    const u16* got = draw();
    for (int c = -64; c < 320; ++c) {
        // Picture columns 0-15 move to -64..-49 and 240-255 to 304..319. The gaps they leave stay
        // backdrop up to the middle band.
        u16 want = kPpuBackdrop;
        if (c < -48) want = picture(c + 64);
        if (c >= 16 && c < 240) want = natural(c);
        if (c >= 304) want = picture(c - 64);
        ASSERT_EQ(got[c], want) << c;
    }
}

TEST_F(Policy, Bg3HudSplitOnTheHudLines) {
    ppu->regs.tm = 0x04;
    ppu_set_widescreen_margin(ppu, 0);
    const std::vector<u16> hud(screen.draw(kLine), screen.draw(kLine) + 256);
    ppu_set_widescreen_margin(ppu, 64);
    ppu->ws.bg3_hud = 0x80 | (kLine + 1);
    ppu->ws.hud_first_column = 16;
    ppu->ws.hud_end_column = 240;
    const u16* got = draw();
    for (int c = -64; c < 320; ++c) {
        u16 want = kPpuBackdrop;
        if (c < -48) want = hud[c + 64];
        if (c >= 16 && c < 240) want = hud[c];
        if (c >= 304) want = hud[c - 64];
        ASSERT_EQ(got[c], want) << c;
    }
    ppu->ws.bg3_hud = 0x80 | kLine; // the line is below the HUD
    got = draw();
    for (int c = -64; c < 320; ++c)
        ASSERT_EQ(got[c], c >= 0 && c < 256 ? hud[c] : kPpuBackdrop) << c;
}

TEST(BgCapture, PlanesHoldTheChosenLayerAndBg1Palettes) {
    BgScreen screen(1);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu->regs.bgmode = 0x01;
    ppu->regs.mosaic = 0;
    ppu->bg_capture = 2;
    screen.draw(77);
    const RefLayer bg1{0, 4, false, 64, 64, 0x1A7, 0x2E0, 0, 0};
    const RefLayer bg2{1, 4, false, 64, 64, 0x111, 0x10A, 0, 0};
    for (int c = 0; c < 256; ++c) {
        const u16 k2 = ref_key(bg2, c, 77, nullptr);
        EXPECT_EQ(ppu->bg_capture_a[76][c], k2 ? (k2 & 0x7F) : 0) << c;
        const u16 k1 = ref_key(bg1, c, 77, nullptr);
        // Plane b is checked only where BG1 has a pixel; the test says nothing about its
        // transparent columns.
        if (k1) {
            EXPECT_EQ(ppu->bg_capture_b[76][c], k1 & 0x70) << c;
        }
    }
    ppu->regs.bgmode = 0x00; // mode 0 leaves the planes alone
    ppu->bg_capture_a[10][0] = 0x99;
    screen.draw(11);
    EXPECT_EQ(ppu->bg_capture_a[10][0], 0x99);
}

TEST(BgExport, ExportedLayerGoesToItsBufferAndCanBeCutOut) {
    BgScreen screen(0);
    ASSERT_TRUE(screen.ready());
    Ppu* ppu = screen.ppu();
    ppu->regs.tm = 0x01;
    const std::vector<u16> plain(screen.draw(20), screen.draw(20) + 256);
    // 272 columns cover -8 to 263. The fill value shows whether a row was written at all, since an
    // exported transparent pixel is 0.
    std::vector<u32> rows(224 * 272, 0x12345678);
    PpuExport& x = ppu->exports[0];
    x = PpuExport{rows.data(), 272 * 4, -8, 264, 10, 30, 0, 0, 0};
    const u16* got = screen.draw(20);
    const u32* row = rows.data() + 19 * 272;
    for (int c = 0; c < 256; ++c) {
        ASSERT_EQ(got[c], plain[c]) << "merged back, column " << c;
        const u8 index = u8(plain[c]);
        if (plain[c] == kPpuBackdrop) {
            EXPECT_EQ(row[c + 8], 0u) << c;
        } else {
            const u16 colour = ppu->cgram[index];
            // Opaque ARGB: red comes from the low five bits of the CGRAM word, green from the
            // middle and blue from the high ones, each passed through the PPU's table.
            const u32 want = 0xFF000000u | u32(ppu->tables[colour & 31]) << 16 |
                             u32(ppu->tables[(colour >> 5) & 31]) << 8 |
                             ppu->tables[(colour >> 10) & 31];
            EXPECT_EQ(row[c + 8], want) << c;
        }
    }
    EXPECT_EQ(rows[18 * 272], 0x12345678u) << "other rows untouched";

    x.flags = 1; // cut out of the picture inside [-8, 264)
    got = screen.draw(20);
    EXPECT_TRUE(std::all_of(got, got + 256, [](u16 e) { return e == kPpuBackdrop; }));
    x.first_line = 25; // not active on line 20: drawn as usual
    got = screen.draw(20);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), got));
}

} // namespace
