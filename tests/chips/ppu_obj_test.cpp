// Sprites: range evaluation and its limits, drawing, sizes, flips, wraps and interlace, the
// widescreen X rules, the motion tracker and injected sprites.
#include "chips/ppu.h"
#include "chips/ppu_line.h"
#include "chips/ppu_obj.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

namespace {

// The buffer index of screen column 0. Margin columns to the left have negative numbers and still
// land inside the array.
constexpr int kO = kPpuLineOrigin;

// Characters at $0000 (OBSEL name base 0), second table at $1000 (name select 0): every row
// of tile t is solid, colour 1 + (t + 3 row) % 15, so a pixel tells tile and row.
int char_colour(int tile, int row) { return 1 + (tile + 3 * row) % 15; }

class Obj : public ::testing::Test {
  protected:
    // Must stay above ppu, whose initialiser reads it: members are initialised in the order of
    // declaration.
    std::unique_ptr<Ppu> holder = std::make_unique<Ppu>();
    Ppu* ppu = holder.get();

    void SetUp() override {
        ppu_reset(ppu);
        for (int t = 0; t < 1024; ++t)
            for (int row = 0; row < 8; ++row) {
                // Four bit planes make one pixel: bits 0 and 1 go to the low and high byte of word
                // row, bits 2 and 3 to the same bytes of word 8 + row. Colour 5 therefore stores
                // 0x00FF in both words.
                const int c = char_colour(t, row);
                const u16 p01 = u16((c & 1 ? 0xFF : 0) | (c & 2 ? 0xFF00 : 0));
                const u16 p23 = u16((c & 4 ? 0xFF : 0) | (c & 8 ? 0xFF00 : 0));
                ppu->vram[t * 16 + row] = p01;
                ppu->vram[t * 16 + 8 + row] = p23;
            }
        for (int n = 0; n < 128; ++n)
            put(n, 0, 224, 0, 0); // below the picture
    }

    // Writes one OAM entry. X has nine bits: eight in the first word and the ninth in the high
    // table, beside the size bit. That table packs four OBJs into a byte, so OBJ 5 uses bits 2-3
    // of byte 1 and the other three pairs are kept. In attr, bit 0 selects the second table.
    void put(int n, int x, int y, int tile, int attr, bool big = false) {
        ppu->oam[2 * n] = u16((x & 0xFF) | (y & 0xFF) << 8);
        ppu->oam[2 * n + 1] = u16((tile & 0xFF) | (attr & 0xFF) << 8);
        u8& pair = ppu->oam_high[n >> 2];
        const int shift = 2 * (n & 3);
        pair = u8((pair & ~(3 << shift)) | (((x >> 8) & 1) | (big ? 2 : 0)) << shift);
    }

    // Line index i drawn into a cleared OBJ line.
    bool draw(int i) {
        // Without clearing, entries from the previous draw would still be there and count as
        // drawn.
        std::fill(ppu->obj_line, ppu->obj_line + kPpuLineSize, u16(0));
        ppu_line_clear(ppu, ppu->obj_line);
        return ppu_obj_draw_line(ppu, i);
    }
    // The whole entry, needed to recognise the backdrop; colour() below keeps only the low four
    // bits, the colour within the palette.
    u16 at(int column) const { return ppu->obj_line[kO + column]; }
    int colour(int column) const { return at(column) & 15; }
};

// --- Range and time limits ---------------------------------------------------------------

TEST_F(Obj, FortyOnALineDrawThirtyTwoAndSetRangeOver) {
    // OBJs eight pixels wide stand six apart, so neighbours overlap by two columns and all 40 end
    // by column 241, inside the picture. Attribute 0x30 is priority 3, palette 0, no flips, first
    // table.
    for (int n = 0; n < 40; ++n)
        put(n, 6 * n, 50, n, 0x30);
    for (u32 flags : {0u, PPU_RENDER_NO_SPRITE_LIMIT}) {
        ppu->render_flags = flags;
        // Cleared by hand so that a flag set in the first pass cannot be taken for one set in the
        // second.
        ppu->range_over = ppu->time_over = 0;
        EXPECT_TRUE(draw(50));
        const int drawn = flags ? 40 : 32;
        for (int n = 0; n < 40; ++n) {
            // Columns 6n + 2 to 6n + 5 belong to OBJ n alone.
            if (n < drawn)
                EXPECT_EQ(colour(6 * n + 3), char_colour(n, 0)) << "OBJ " << n;
            else
                EXPECT_EQ(at(6 * n + 3), kPpuBackdrop) << "OBJ " << n;
        }
        EXPECT_EQ(ppu->range_over, flags ? 0 : 1);
        EXPECT_EQ(ppu->time_over, 0) << "32 slivers are within the limit";
    }
}

TEST_F(Obj, SliverLimitDropsTheFrontMostSlivers) {
    ppu->regs.obsel = 0x20; // 8x8 / 32x32
    struct Case {
        const char* name;
        int last_x; // of the ninth OBJ
        bool time_over;
    };
    const Case cases[] = {
        {"36 slivers", 224, true},
        {"two slivers right of 255 are free", 240, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Eight 32-pixel OBJs give 32 slivers and the ninth adds four. At X 224 all four count,
        // which makes 36 against a limit of 34. At X 240 the two at columns 256 and 264 are free,
        // which leaves exactly 34.
        for (int n = 0; n < 8; ++n)
            put(n, 28 * n, 10, 4 * n, 0x30, true);
        put(8, c.last_x, 10, 0x40, 0x30, true);
        ppu->time_over = 0;
        draw(10);
        EXPECT_EQ(ppu->time_over, c.time_over ? 1 : 0);
        // OBJ 0 is drawn last, so its third and fourth slivers are the 35th and 36th.
        EXPECT_EQ(colour(8), char_colour(1, 0));
        // Columns 16-23 and 24-31 are OBJ 0's third and fourth slivers. The check ends at 27
        // because OBJ 1 begins at 28 and would show there.
        for (int column : {16, 23, 24, 27}) {
            if (c.time_over)
                EXPECT_EQ(at(column), kPpuBackdrop) << "column " << column;
            else
                EXPECT_EQ(colour(column), char_colour(column / 8, 0)) << "column " << column;
        }
        EXPECT_EQ(colour(c.last_x + 5), char_colour(0x40, 0)) << "the first drawn stays";
    }
}

TEST_F(Obj, PriorityRotationPicksTheFrontObj) {
    put(7, 100, 20, 1, 0x30);
    put(8, 100, 20, 2, 0x30);
    draw(20);
    EXPECT_EQ(colour(100), char_colour(1, 0)) << "lower numbers in front";
    // The OAM address counts words and an OBJ has two of them, so word 0x10 is OBJ 8. It takes
    // effect only while bit 7 of OAMADDH is set.
    ppu->regs.oamaddl = 0x10;
    ppu->regs.oamaddh = 0x80;
    draw(20);
    EXPECT_EQ(colour(100), char_colour(2, 0)) << "OBJ 8 is evaluated first";
    ppu->regs.oamaddh = 0x00;
    draw(20);
    EXPECT_EQ(colour(100), char_colour(1, 0)) << "rotation needs OAMADDH bit 7";

    // Rotation also decides which 32 of 40 are taken.
    for (int n = 0; n < 40; ++n)
        put(n, 6 * n, 60, n, 0x30);
    // Evaluation now starts at OBJ 8, so OBJs 8 to 39 fill the 32 places and 0 to 7, reached after
    // the wrap, find none left.
    ppu->regs.oamaddh = 0x80;
    draw(60);
    EXPECT_EQ(at(6 * 3 + 3), kPpuBackdrop) << "OBJs 0-7 come last and are dropped";
    EXPECT_EQ(colour(6 * 39 + 3), char_colour(39, 0));
}

// --- Geometry --------------------------------------------------------------------------------

TEST_F(Obj, EverySizeSettingHasItsWidthAndHeight) {
    struct Size {
        int w, h;
    };
    // Settings 6 and 7 are the console's rectangular ones.
    const Size sizes[8][2] = {{{8, 8}, {16, 16}},   {{8, 8}, {32, 32}},   {{8, 8}, {64, 64}},
                              {{16, 16}, {32, 32}}, {{16, 16}, {64, 64}}, {{32, 32}, {64, 64}},
                              {{16, 32}, {32, 64}}, {{16, 32}, {32, 32}}};
    for (int setting = 0; setting < 8; ++setting) {
        for (int big = 0; big < 2; ++big) {
            ppu->regs.obsel = u8(setting << 5);
            put(0, 40, 30, 0, 0x30, big);
            // The size is measured from the picture: the first and last line with any drawn
            // column, and the widest line. This works because every character is solid. A first
            // line of -1 would mean that nothing was drawn.
            int first_line = -1, last_line = -1, width = 0;
            for (int i = 0; i < 224; ++i) {
                draw(i);
                int w = 0;
                for (int c = 0; c < 256; ++c)
                    w += at(c) != kPpuBackdrop;
                if (!w) continue;
                if (first_line < 0) first_line = i;
                last_line = i;
                width = std::max(width, w);
            }
            EXPECT_EQ(first_line, 30) << "setting " << setting << " big " << big;
            EXPECT_EQ(last_line - first_line + 1, sizes[setting][big].h)
                << "setting " << setting << " big " << big;
            EXPECT_EQ(width, sizes[setting][big].w) << "setting " << setting << " big " << big;
        }
    }
}

// The range pass takes sixteen OBJs at a time: each OBJ's Y and size bit must be its own, in
// every lane, wrapping past line 255 too.
TEST_F(Obj, EachObjCoversTheLinesOfItsOwnYAndSize) {
    ppu->regs.obsel = 6 << 5; // 16x32 and 32x64: two heights, neither the width
    for (int n = 0; n < 128; ++n) {
        // The mix of sizes has no period of sixteen, so a size bit taken from a neighbouring lane
        // shows up as a wrong height.
        const bool big = n % 3 == 1 || n % 7 == 0;
        // Since 53 is odd, the 128 OBJs get 128 different Y values.
        const int y = (n * 53 + 7) & 0xFF;
        const int h = big ? 64 : 32;
        put(n, 100, y, 0, 0x30, big);
        for (int i = 0; i < 224; ++i) {
            draw(i);
            const bool on = ((i - y) & 0xFF) < h;
            ASSERT_EQ(at(100) != kPpuBackdrop, on) << "OBJ " << n << " Y " << y << " line " << i;
        }
        // Only one OBJ at a time may cover column 100, or it would hide errors of the next.
        put(n, 0, 224, 0, 0); // back below the picture
    }
}

TEST_F(Obj, TilesFlipsAndNameTables) {
    ppu->regs.obsel = 0x20 | 0x08; // 8x8 / 32x32, second table 2 x 4096 words past the first
    struct Case {
        const char* name;
        int tile, attr;
        int column, row; // inside the 32x32 OBJ
        int expect_tile, expect_row;
    };
    // Tiles lie sixteen to a row. Column 9, row 17 is the second tile across and third down, hence
    // +1 and +32, at its row 1. A horizontal flip mirrors column 9 to 22, the third tile; a
    // vertical flip mirrors row 17 to 14, the second tile row at row 6. Stepping right wraps
    // within the sixteen, 0x2E + 2 giving 0x20, and stepping down wraps within the 256-tile table,
    // 0xF0 + 0x20 giving 0x10.
    const Case cases[] = {
        {"plain", 0x22, 0x30, 9, 17, 0x22 + 1 + 32, 1},
        {"h-flip", 0x22, 0x70, 9, 17, 0x22 + 2 + 32, 1},
        {"v-flip", 0x22, 0xB0, 9, 17, 0x22 + 1 + 16, 6},
        {"both", 0x22, 0xF0, 0, 0, 0x22 + 3 + 48, 7},
        {"column wraps in the row", 0x2E, 0x30, 17, 0, 0x20, 0},
        {"row wraps in the table", 0xF0, 0x30, 0, 16, 0x10, 0},
        {"second table", 0x05, 0x31, 0, 0, 0x200 + 0x05, 0},
    };
    for (const Case& c : cases) {
        put(0, 50, 100, c.tile, c.attr, true);
        draw(100 + c.row);
        EXPECT_EQ(colour(50 + c.column), char_colour(c.expect_tile, c.expect_row)) << c.name;
    }
}

TEST_F(Obj, EntriesCarryPriorityPaletteAndTheNoMathCode) {
    for (int attr : {0x00, 0x0E, 0x06, 0x08, 0x10, 0x2A, 0x3C}) {
        put(0, 0, 0, 3, attr);
        draw(0);
        // For attribute 0x2A the palette is 5 and the priority 2, so the entry is 0xA4D4: priority
        // code 10, layer 4 and CGRAM index 128 + 80 + 4 = 212.
        const int palette = (attr >> 1) & 7, priority = (attr >> 4) & 3;
        const u16 e = at(0);
        EXPECT_EQ(e >> 12, priority * 4 + 2) << std::hex << attr;
        EXPECT_EQ((e >> 8) & 15, palette < 4 ? 6 : 4) << "palettes 0-3 never take math";
        EXPECT_EQ(e & 0xFF, 128 + palette * 16 + char_colour(3, 0)) << "the CGRAM index";
    }
}

TEST_F(Obj, YWrapsAndObjInterlaceHalvesTheHeight) {
    put(0, 0, 250, 0, 0x30, true); // 16x16
    draw(0);
    EXPECT_EQ(colour(0), char_colour(0, 6)) << "row 6 on the first line";
    draw(9);
    EXPECT_EQ(colour(0), char_colour(16, 7));
    draw(10);
    EXPECT_EQ(at(0), kPpuBackdrop);

    put(0, 0, 40, 0, 0x30, true);
    ppu->regs.setini = 0x02;
    for (u8 field : {u8(0), u8(1)}) {
        ppu->interlace_field = field;
        draw(42); // row 2 of 8 lines: sprite row 5 or 4
        const int row = field ? 4 : 5;
        EXPECT_EQ(colour(0), char_colour(0, row)) << "field " << int(field);
        draw(47);
        EXPECT_EQ(colour(0), char_colour(16, (field ? 14 : 15) - 8));
        draw(48);
        EXPECT_EQ(at(0), kPpuBackdrop) << "eight lines tall";
    }
}

TEST_F(Obj, XWrapsWithoutAMarginAndReachesIntoOne) {
    struct Case {
        int x9, margin, drawn_at;
    };
    // An X of 256 plus the margin or more has 512 taken off. With a margin of 64, 319 is the last
    // position kept on the right and 320 becomes -192; without one, 300 already becomes -212.
    const Case cases[] = {{300, 0, -212}, {300, 64, 300}, {508, 0, -4},   {508, 64, -4},
                          {255, 0, 255},  {319, 64, 319}, {320, 64, -192}};
    for (const Case& c : cases) {
        ppu_set_widescreen_margin(ppu, c.margin);
        put(0, c.x9, 0, 0, 0);
        EXPECT_EQ(ppu_obj_x(ppu, 0), c.drawn_at) << c.x9 << " margin " << c.margin;
    }
    ppu_set_widescreen_margin(ppu, 64);
    // Drawn as well as computed, as the OBJ now lies wholly in the right margin.
    put(0, 300, 0, 0, 0x30);
    draw(0);
    EXPECT_EQ(colour(300), char_colour(0, 0));
    ppu_set_widescreen_margin(ppu, 0);
    put(0, 508, 0, 0, 0x30);
    draw(0);
    EXPECT_EQ(colour(0), char_colour(0, 0)) << "columns -4 to 3";
    EXPECT_EQ(colour(3), char_colour(0, 0));
    EXPECT_EQ(at(4), kPpuBackdrop);
}

TEST_F(Obj, MarginObjsAreNotCountedAndStillDrawnBeyondTheLimit) {
    ppu_set_widescreen_margin(ppu, 64);
    // These 32 OBJs fill columns 0 to 255 side by side and use up the range limit exactly.
    for (int n = 0; n < 32; ++n)
        put(n, 8 * n, 5, n, 0x30);
    put(32, 100, 5, 0x50, 0x30);
    put(33, 100, 5, 0x51, 0x30);
    for (int k = 0; k < 10; ++k)
        put(34 + k, 260 + 4 * k, 5, 0x60 + k, 0x30);
    draw(5);
    EXPECT_EQ(ppu->range_over, 1);
    EXPECT_EQ(ppu->time_over, 0) << "margin slivers past column 255 are free";
    EXPECT_EQ(colour(100), char_colour(12, 0)) << "OBJs 32 and 33 are over the limit";
    // The right half of each margin OBJ is its own: the next one is behind it.
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(colour(260 + 4 * k + 5), char_colour(0x60 + k, 0)) << "margin OBJ " << k;
}

// --- Widescreen policy --------------------------------------------------------------------

TEST_F(Obj, PolicyOverridesRestrictionsAndHudSplit) {
    ppu_set_widescreen_margin(ppu, 32);
    PpuWidescreenPolicy& ws = ppu->ws;
    put(3, 270, 0, 0, 0);
    EXPECT_EQ(ppu_obj_x(ppu, 3), 270);
    ws.obj_right_restricted = 1;
    EXPECT_EQ(ppu_obj_x(ppu, 3), 270 - 512) << "not in the allowed set";
    // One bit per OBJ, eight to a byte, so 0x08 in byte 0 is OBJ 3.
    ws.obj_right_allowed[0] = 0x08;
    EXPECT_EQ(ppu_obj_x(ppu, 3), 270);
    ws.obj_x_override_on = 1;
    ws.obj_x_override[3] = 271;
    ws.obj_x_override_valid[0] = 0x08;
    EXPECT_EQ(ppu_obj_x(ppu, 3), 270) << "the stored low 9 bits must match X";
    // -754 has the same low nine bits as 270, so this override counts as belonging to the current
    // X. It can thus place an OBJ further out than nine bits reach, while a stale one is ignored
    // once X has changed.
    ws.obj_x_override[3] = 270 - 512 * 2;
    EXPECT_EQ(ppu_obj_x(ppu, 3), 270 - 1024);

    // HUD split: OBJs 10-11 on lines above 40 move towards the output's edges.
    ws.obj_hud_lines = 40;
    ws.hud_obj_first_a = 10;
    ws.hud_obj_count_a = 2;
    ws.hud_first_column = 64;
    ws.hud_end_column = 192;
    struct Case {
        int n, y, x, out;
    };
    const Case cases[] = {{10, 10, 20, 20 - 32}, {11, 10, 100, 100}, {10, 10, 200, 232},
                          {10, 230, 20, -12},    {10, 40, 20, 20},   {12, 10, 20, 20},
                          {10, 10, -5, -5},      {10, 10, 260, 260}};
    for (const Case& c : cases)
        EXPECT_EQ(ppu_obj_hud_x(ppu, c.n, c.y, c.x), c.out) << c.n << " " << c.y << " " << c.x;
}

TEST_F(Obj, LeftEdgeRuleNeedsAllowedOrMovingObjs) {
    ppu_set_widescreen_margin(ppu, 32);
    ppu->ws.obj_left_edge = 1;
    put(0, 512 - 20, 0, 0, 0x30); // columns -20 to -13, only in the margin
    draw(0);
    EXPECT_EQ(at(-16), kPpuBackdrop) << "neither allowed nor moving";
    ppu->ws.obj_left_allowed[0] = 1;
    draw(0);
    EXPECT_EQ(colour(-16), char_colour(0, 0));
    ppu->ws.obj_left_allowed[0] = 0;
    // Set directly here in place of running the tracker; a count other than 0 means the OBJ moved
    // recently.
    ppu->obj_tracker.motion[0] = 2;
    draw(0);
    EXPECT_EQ(colour(-16), char_colour(0, 0)) << "a moving OBJ may enter the margin";
}

TEST_F(Obj, MotionTrackerCountsFramesSinceASmoothMove) {
    put(5, 10, 30, 7, 0x30);
    // The tracker is called with a line number and takes one lower than the last as the start of a
    // new frame. It compares positions only then.
    ppu_obj_track_motion(ppu, 1);
    EXPECT_EQ(ppu->obj_tracker.motion[5], 0) << "first seen";
    ppu_obj_track_motion(ppu, 100);
    put(5, 12, 30, 7, 0x30);
    ppu_obj_track_motion(ppu, 150); // same frame: only the line moves on
    EXPECT_EQ(ppu->obj_tracker.motion[5], 0);
    ppu_obj_track_motion(ppu, 1);
    EXPECT_EQ(ppu->obj_tracker.motion[5], 4);
    // Each frame at rest takes one off the count, so it reads 3, 2, 1 and then 0.
    for (int frame = 3; frame >= 0; --frame) {
        ppu_obj_track_motion(ppu, 200);
        ppu_obj_track_motion(ppu, 1);
        EXPECT_EQ(ppu->obj_tracker.motion[5], frame);
    }
    put(5, 11, 30, 7, 0x30);
    ppu_obj_track_motion(ppu, 0);
    EXPECT_EQ(ppu->obj_tracker.motion[5], 4);
    put(5, 49, 30, 7, 0x30);
    ppu_obj_track_motion(ppu, 200);
    // The jump does not clear the count; it merely fails to renew it, so 4 falls to 3 as at rest.
    ppu_obj_track_motion(ppu, 1);
    EXPECT_EQ(ppu->obj_tracker.motion[5], 3) << "a jump of 38 is no smooth move";
    // X changes by only one, but a new tile number means that the slot was reused, so the count
    // drops to 0 at once.
    put(5, 50, 30, 8, 0x30);
    ppu_obj_track_motion(ppu, 0);
    EXPECT_EQ(ppu->obj_tracker.motion[5], 0) << "another tile is another OBJ";
}

// --- Injected sprites -------------------------------------------------------------------------

TEST_F(Obj, InjectedSpritesSitBehindTheirSlotsObj) {
    put(4, 100, 20, 1, 0x30); // in front of the injected sprite
    put(6, 104, 20, 2, 0x30); // behind it
    // Bit 15 marks a pixel as opaque and the other bits are its colour.
    std::vector<u16> pixels(16 * 4, 0x8000 | 0x1234);
    pixels[16 + 1] = 0x0555; // not opaque
    PpuInjectedSprite s{};
    s.x = 96;
    s.y = 19;
    s.width = 16;
    s.height = 4;
    s.stride = 16;
    s.priority = 2;
    s.math = 1;
    s.slot = 5;
    s.order_key = 1;
    s.pixels = pixels.data();
    // The PPU gets a plain pointer to this local, so the later change to s.slot takes effect
    // without injecting again.
    ppu->injected = &s;
    ppu->injected_count = 1;
    EXPECT_TRUE(draw(20));
    EXPECT_EQ(at(96), u16(0xA4C0)) << "priority 2, math on";
    // The pixel's own colour goes to a separate array, since the line entry has room only for a
    // palette index.
    EXPECT_EQ(ppu->obj_override[kO + 96], 0x9234);
    EXPECT_EQ(colour(101), char_colour(1, 0)) << "OBJ 4 stays in front";
    EXPECT_EQ(at(110), u16(0xA4C0)) << "in front of OBJ 6";
    EXPECT_EQ(ppu->obj_override[kO + 97], 0) << "a clear pixel leaves the column";
    s.slot = 200;
    // The override of the previous draw must be gone too; the helper clears only obj_line, so the
    // drawing has to reset it.
    draw(20);
    EXPECT_EQ(ppu->obj_override[kO + 96], 0) << "slots above 127 are skipped";
    // The fixture's PPU outlives s and pixels, so the pointer is taken back before they go out of
    // scope.
    ppu->injected = nullptr;
    ppu->injected_count = 0;
}

} // namespace
