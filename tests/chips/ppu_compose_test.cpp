// Line composition: colour math, the clip and prevent regions, window logic, brightness and
// forced blank, each checked through both paths; then the two paths against each other on
// noisy PPU states, and what only the per-pixel path draws.
#include "chips/ppu.h"
#include "chips/ppu_compose.h"
#include "chips/ppu_line.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <set>
#include <vector>

namespace {

constexpr u32 kPaths[] = {PPU_RENDER_LAYER_PATH, 0};
const char* path_name(u32 flags) { return flags ? "layer path" : "per-pixel path"; }

u16 bgr(int r, int g, int b) { return u16(r | g << 5 | b << 10); }
u32 rgb8(int r, int g, int b) { return u32(r) << 16 | u32(g) << 8 | u32(b); }
// The 5-bit components at full brightness.
u32 full(int r, int g, int b) {
    auto e = [](int v) { return (v << 3) | (v >> 2); };
    return rgb8(e(r), e(g), e(b));
}

// Mode 1: BG1 (main) solid CGRAM 1 except a transparent tile column at 80-87; BG2 (sub)
// solid CGRAM 18 except a transparent tile column at 160-167; OBJ characters at $4000, tile 0
// solid colour 1.
class Compose : public ::testing::Test {
  protected:
    std::unique_ptr<Ppu> holder = std::make_unique<Ppu>();
    Ppu* ppu = holder.get();
    std::vector<u32> pixels = std::vector<u32>(size_t(kPpuMaxMargin * 2 + 256) * 224);

    void SetUp() override {
        ppu_reset(ppu);
        PpuRegs& r = ppu->regs;
        r.inidisp = 0x0F;
        r.bgmode = 0x01;
        r.bgsc[0] = 0x00;
        r.bgsc[1] = 0x04;
        r.bgnba = 0x0011; // BG1 and BG2 characters at $1000
        r.obsel = 0x02;   // OBJ characters at $4000
        r.tm = 0x01;
        r.ts = 0x02;
        solid_tile(0x1000, 1, 1);
        solid_tile(0x1000, 2, 2);
        solid_tile(0x4000, 0, 1);
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col) {
                ppu->vram[row * 32 + col] = col == 10 ? 0 : 0x0001;
                ppu->vram[0x400 + row * 32 + col] = col == 20 ? 0 : u16(0x0400 | 2);
            }
        for (int n = 0; n < 128; ++n)
            ppu->oam[2 * n] = 224 << 8;
        output(0);
    }

    void solid_tile(int base, int tile, int colour) {
        for (int row = 0; row < 8; ++row) {
            ppu->vram[base + tile * 16 + row] =
                u16((colour & 1 ? 0xFF : 0) | (colour & 2 ? 0xFF00 : 0));
            ppu->vram[base + tile * 16 + 8 + row] =
                u16((colour & 4 ? 0xFF : 0) | (colour & 8 ? 0xFF00 : 0));
        }
    }

    void output(u32 flags, int margin = 0) {
        ppu_set_widescreen_margin(ppu, margin);
        ASSERT_TRUE(ppu_set_output(ppu, pixels.data(), (256 + 2 * margin) * 4, flags));
    }
    int width() const { return 256 + 2 * ppu->margin_obj_left; }
    // Draws line 10 and returns its row, indexed by screen column.
    const u32* line10() {
        std::fill(pixels.begin(), pixels.end(), 0xDEADBEEF);
        ppu_render_line(ppu, 10);
        return pixels.data() + 9 * width() + ppu->margin_obj_left;
    }
};

// --- Colour math -------------------------------------------------------------------------

struct MathCase {
    const char* name;
    u8 cgwsel, cgadsub;
    u16 main, sub, fixed, backdrop;
    int column; // 40: BG1 over BG2; 84: backdrop over BG2; 164: BG1 over a transparent sub
    u32 expect;
};

class ColourMath : public Compose, public ::testing::WithParamInterface<MathCase> {};

TEST_P(ColourMath, GivesTheSameColourOnBothPaths) {
    const MathCase& c = GetParam();
    ppu->regs.cgwsel = c.cgwsel;
    ppu->regs.cgadsub = c.cgadsub;
    ppu->regs.coldata = c.fixed;
    ppu->cgram[0] = c.backdrop;
    ppu->cgram[1] = c.main;
    ppu->cgram[18] = c.sub;
    for (u32 flags : kPaths) {
        output(flags);
        EXPECT_EQ(line10()[c.column], c.expect) << path_name(flags);
    }
}

const u16 kMain = bgr(20, 10, 4), kSub = bgr(15, 25, 8), kFixed = bgr(6, 3, 31);
const u16 kWhite = bgr(31, 31, 31), kDim = bgr(2, 2, 2);

INSTANTIATE_TEST_SUITE_P(
    Cases, ColourMath,
    ::testing::Values(
        MathCase{"NoMath", 0x02, 0x00, kMain, kSub, kFixed, kDim, 40, full(20, 10, 4)},
        MathCase{"AddSub", 0x02, 0x01, kMain, kSub, kFixed, kDim, 40, full(31, 31, 12)},
        MathCase{"AddSubHalf", 0x02, 0x41, kMain, kSub, kFixed, kDim, 40, full(17, 17, 6)},
        MathCase{"SubtractSub", 0x02, 0x81, kMain, kSub, kFixed, kDim, 40, full(5, 0, 0)},
        MathCase{"SubtractSubHalf", 0x02, 0xC1, kMain, kSub, kFixed, kDim, 40, full(2, 0, 0)},
        MathCase{"AddFixed", 0x00, 0x01, kMain, kSub, kFixed, kDim, 40, full(26, 13, 31)},
        MathCase{"AddFixedHalf", 0x00, 0x41, kMain, kSub, kFixed, kDim, 40, full(13, 6, 17)},
        MathCase{"SubtractFixed", 0x00, 0x81, kMain, kSub, kFixed, kDim, 40, full(14, 7, 0)},
        MathCase{"WhitePlusWhiteClamps", 0x02, 0x01, kWhite, kWhite, 0, kDim, 40, 0xFFFFFF},
        MathCase{"WhitePlusWhiteHalf", 0x02, 0x41, kWhite, kWhite, 0, kDim, 40, 0xFFFFFF},
        MathCase{"TransparentSubGivesTheFixedColourUnhalved", 0x02, 0x41, kMain, kSub, kFixed, kDim,
                 164, full(26, 13, 31)},
        MathCase{"OtherLayersBitOnly", 0x02, 0x02, kMain, kSub, kFixed, kDim, 40, full(20, 10, 4)},
        MathCase{"BackdropMath", 0x02, 0x20, kMain, kSub, kFixed, kDim, 84, full(17, 27, 10)},
        MathCase{"BackdropWithoutItsBit", 0x02, 0x01, kMain, kSub, kFixed, kDim, 84, full(2, 2, 2)},
        MathCase{"FixedZeroChangesNothing", 0x00, 0x01, kMain, kSub, 0, kDim, 40, full(20, 10, 4)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Compose, ObjPalettesZeroToThreeNeverTakeMath) {
    ppu->regs.tm = 0x11;
    ppu->regs.cgwsel = 0x02;
    ppu->regs.cgadsub = 0x10;
    ppu->cgram[18] = kSub;
    for (int p = 0; p < 8; ++p) {
        ppu->oam[2 * p] = u16((8 + 16 * p) | (9 << 8));
        ppu->oam[2 * p + 1] = u16(0x3000 | (p << 9));
        ppu->cgram[128 + 16 * p + 1] = kMain;
    }
    for (u32 flags : kPaths) {
        output(flags);
        const u32* row = line10();
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(row[8 + 16 * p + 3], p < 4 ? full(20, 10, 4) : full(31, 31, 12))
                << "palette " << p << ", " << path_name(flags);
    }
}

// Clip (CGWSEL bits 6-7) and prevent (bits 4-5) inside or outside colour window 1 [64, 127].
TEST_F(Compose, ClipAndPreventRegions) {
    ppu->regs.wobjsel = 0x20;
    ppu->regs.wh[0] = 64;
    ppu->regs.wh[1] = 127;
    ppu->cgram[1] = kMain;
    ppu->cgram[18] = kSub;
    // Per selector: {outside, inside} where the main colour is kept / math happens.
    const bool kept[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    const bool math[4][2] = {{true, true}, {false, true}, {true, false}, {false, false}};
    for (u32 flags : kPaths) {
        output(flags);
        for (bool half : {false, true})
            for (int clip = 0; clip < 4; ++clip)
                for (int prevent = 0; prevent < 4; ++prevent) {
                    ppu->regs.cgwsel = u8(clip << 6 | prevent << 4 | 0x02);
                    ppu->regs.cgadsub = half ? 0x41 : 0x01;
                    const u32* row = line10();
                    for (int inside = 0; inside < 2; ++inside) {
                        const bool k = kept[clip][inside], m = math[prevent][inside];
                        // A clipped pixel takes the addend whole, never halved.
                        const u32 expect = k && m ? (half ? full(17, 17, 6) : full(31, 31, 12))
                                           : k    ? full(20, 10, 4)
                                           : m    ? full(15, 25, 8)
                                                  : 0u;
                        EXPECT_EQ(row[inside ? 96 : 32], expect)
                            << "clip " << clip << " prevent " << prevent << " inside " << inside
                            << (half ? " half" : "") << ", " << path_name(flags);
                    }
                }
    }
}

// Both windows, W1 [64, 127] and W2 [96, 191], each logic and an inverted window 1: BG1
// masked on the main screen, and the colour window clipping inside.
TEST_F(Compose, EveryWindowLogic) {
    struct Case {
        const char* name;
        u8 logic;
        bool invert1;
        bool inside[5]; // at columns 32, 72, 110, 150, 220
    };
    const Case cases[] = {
        {"Or", 0, false, {false, true, true, true, false}},
        {"And", 1, false, {false, false, true, false, false}},
        {"Xor", 2, false, {false, true, false, true, false}},
        {"Xnor", 3, false, {true, false, true, false, true}},
        {"OrInverted", 0, true, {true, false, true, true, true}},
        {"AndInverted", 1, true, {false, false, false, true, false}},
    };
    const int columns[5] = {32, 72, 110, 150, 220};
    PpuRegs& r = ppu->regs;
    r.wh[0] = 64;
    r.wh[1] = 127;
    r.wh[2] = 96;
    r.wh[3] = 191;
    ppu->cgram[0] = kDim;
    ppu->cgram[1] = kMain;
    for (u32 flags : kPaths) {
        output(flags);
        for (const Case& c : cases) {
            const u8 sel = u8(0x0A | (c.invert1 ? 1 : 0));
            // BG1 masked by its window on the main screen.
            r.w12sel = sel;
            r.wobjsel = 0;
            r.wbglog = c.logic;
            r.wobjlog = 0;
            r.tmw = 0x01;
            r.cgwsel = 0;
            const u32* row = line10();
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(row[columns[i]], c.inside[i] ? full(2, 2, 2) : full(20, 10, 4))
                    << c.name << " BG1 at " << columns[i] << ", " << path_name(flags);
            // The colour window clipping inside.
            r.w12sel = 0;
            r.tmw = 0;
            r.wobjsel = u8(sel << 4);
            r.wobjlog = u8(c.logic << 2);
            r.cgwsel = 0x80;
            row = line10();
            for (int i = 0; i < 5; ++i)
                EXPECT_EQ(row[columns[i]], c.inside[i] ? 0u : full(20, 10, 4))
                    << c.name << " colour window at " << columns[i] << ", " << path_name(flags);
        }
    }
}

TEST_F(Compose, BrightnessLevels) {
    // Component 31 at each INIDISP brightness 0-15.
    const u8 expect[16] = {0x00, 0x10, 0x21, 0x31, 0x42, 0x52, 0x63, 0x73,
                           0x8C, 0x9C, 0xAD, 0xBD, 0xCE, 0xDE, 0xEF, 0xFF};
    ppu->cgram[1] = kWhite;
    for (u32 flags : kPaths) {
        output(flags);
        for (int b = 0; b < 16; ++b) {
            ppu->regs.inidisp = u8(b);
            EXPECT_EQ(line10()[40], expect[b] * 0x010101u)
                << "brightness " << b << ", " << path_name(flags);
        }
    }
}

TEST_F(Compose, APaletteWriteShowsOnTheNextLineDrawn) {
    // Between two lines of one frame, with and without math on BG1.
    for (u32 flags : kPaths) {
        output(flags);
        for (u8 cgadsub : {0x00, 0x01}) {
            ppu->regs.cgadsub = cgadsub;
            ppu->cgram[1] = kMain;
            EXPECT_EQ(line10()[40], full(20, 10, 4));
            ppu->cgram[1] = kWhite;
            EXPECT_EQ(line10()[40], 0xFFFFFFu) << path_name(flags) << ", CGADSUB " << int(cgadsub);
        }
    }
}

TEST_F(Compose, ForcedBlankIsBlackAndLeavesTheObjFlags) {
    for (int n = 0; n < 40; ++n) {
        ppu->oam[2 * n] = u16((6 * n) | (9 << 8));
        ppu->oam[2 * n + 1] = 0x3000;
    }
    ppu->regs.tm = 0x11;
    ppu->cgram[1] = kWhite;
    ppu->regs.inidisp = 0x8F;
    for (u32 flags : kPaths) {
        output(flags, 16);
        const u32* row = line10() - 16;
        for (int x = 0; x < 288; ++x)
            ASSERT_EQ(row[x], 0u) << "column " << x - 16 << ", " << path_name(flags);
        EXPECT_EQ(ppu->range_over, 0) << "sprites are not evaluated";
        EXPECT_EQ(ppu->obj_present, 0);
    }
    ppu->regs.inidisp = 0x0F;
    line10();
    EXPECT_EQ(ppu->range_over, 1);
}

TEST_F(Compose, ObjExportTakesItsObjsAndCanCutThemOut) {
    std::vector<u32> exported(256 * 224, 0xDEADBEEF);
    PpuExport& x = ppu->exports[4];
    x.buffer = exported.data();
    x.pitch = 256 * 4;
    x.first_column = 0;
    x.end_column = 100;
    x.first_line = 5;
    x.end_line = 20;
    x.first_obj = 1;
    x.obj_count = 1;
    ppu->regs.tm = 0x11;
    ppu->cgram[0] = kDim;
    ppu->cgram[1] = kMain;
    ppu->cgram[128 + 16 * 4 + 1] = kWhite;
    for (int n : {0, 1}) {
        ppu->oam[2 * n] = u16((20 + 40 * n) | (9 << 8)); // at 20 and 60
        ppu->oam[2 * n + 1] = 0x3800;                    // palette 4, in front
    }
    output(PPU_RENDER_LAYER_PATH);
    for (u8 flags : {u8(0), u8(1)}) {
        x.flags = flags;
        const u32* row = line10();
        const u32* out = exported.data() + 9 * 256;
        EXPECT_EQ(out[63], 0xFF000000u | full(31, 31, 31)) << "OBJ 1 is exported";
        EXPECT_EQ(out[23], 0u) << "OBJ 0 is not in the export's range";
        EXPECT_EQ(out[150], 0u) << "the rest of the row is cleared";
        EXPECT_EQ(row[23], full(31, 31, 31));
        EXPECT_EQ(row[63], flags ? full(20, 10, 4) : full(31, 31, 31))
            << (flags ? "cut out of the picture" : "and still drawn");
    }
    x.buffer = nullptr;
}

// --- The two paths against each other ---------------------------------------------------

struct Differential {
    const char* name;
    u8 bgmode, mosaic, m7sel;
    u8 tm, ts, tmw, tsw;
    u8 w12sel, w34sel, wobjsel, wbglog, wobjlog;
    u8 cgwsel, cgadsub;
};

class BothPaths : public Compose, public ::testing::WithParamInterface<Differential> {
  protected:
    static constexpr int kMargin = 29; // not a multiple of any mosaic size
};

// Noise in VRAM, CGRAM and OAM, scrolls, the mode-7 matrix and the window edges; the case
// gives the mode and what is shown, windowed and mixed.
TEST_P(BothPaths, DrawIdenticalRows) {
    const Differential& c = GetParam();
    std::mt19937 random(u32(c.bgmode * 131 + c.tm * 7 + c.cgadsub));
    for (u16& w : ppu->vram)
        w = u16(random());
    for (u16& w : ppu->cgram)
        w = u16(random() & 0x7FFF);
    for (u16& w : ppu->oam)
        w = u16(random());
    for (u8& b : ppu->oam_high)
        b = u8(random());
    PpuRegs& r = ppu->regs;
    r.inidisp = 0x0F;
    r.obsel = u8(random());
    r.bgmode = c.bgmode;
    r.mosaic = c.mosaic;
    for (u8& sc : r.bgsc)
        sc = u8(random());
    r.bgnba = u16(random());
    r.m7sel = c.m7sel;
    for (int n = 0; n < 4; ++n) {
        r.hofs[n] = u16(random() & 0x3FF);
        r.vofs[n] = u16(random() & 0x3FF);
    }
    r.m7a = u16(random());
    r.m7b = u16(random() & 0x1FF);
    r.m7c = u16(random() & 0x1FF);
    r.m7d = u16(random());
    r.m7x = u16(random() & 0x1FFF);
    r.m7y = u16(random() & 0x1FFF);
    r.m7hofs = u16(random() & 0x1FFF);
    r.m7vofs = u16(random() & 0x1FFF);
    r.coldata = u16(random() & 0x7FFF);
    for (u8& w : r.wh)
        w = u8(random());
    r.tm = c.tm;
    r.ts = c.ts;
    r.tmw = c.tmw;
    r.tsw = c.tsw;
    r.w12sel = c.w12sel;
    r.w34sel = c.w34sel;
    r.wobjsel = c.wobjsel;
    r.wbglog = c.wbglog;
    r.wobjlog = c.wobjlog;
    r.cgwsel = c.cgwsel;
    r.cgadsub = c.cgadsub;

    // The margins too, where blocks of horizontal mosaic continue left of column 0.  Only the
    // layer path keeps BG3 (without a HUD start line) and window edges out of them, so the
    // margin pass leaves both out.
    for (int margin : {0, kMargin}) {
        if (margin) {
            r.tm &= ~4;
            r.ts &= ~4;
            r.tmw = r.tsw = 0;
        }
        const int w = 256 + 2 * margin;
        std::vector<u32> frames[2];
        for (int k = 0; k < 2; ++k) {
            output(kPaths[k], margin);
            for (int line = 0; line <= 224; ++line)
                ppu_render_line(ppu, line);
            frames[k] = std::vector<u32>(pixels.begin(), pixels.begin() + w * 224);
            ppu->interlace_field ^= 1; // both paths see the same field
        }
        EXPECT_GT(std::set<u32>(frames[0].begin(), frames[0].end()).size(), 64u)
            << "a busy picture";
        int wrong = 0;
        for (int i = 0; i < w * 224 && wrong < 5; ++i)
            if (frames[0][i] != frames[1][i]) {
                ++wrong;
                ADD_FAILURE() << "margin " << margin << ", line " << i / w + 1 << " column "
                              << i % w - margin << ": layer path " << std::hex << frames[0][i]
                              << ", per-pixel path " << frames[1][i];
            }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BothPaths,
    ::testing::Values(
        // name, BGMODE, MOSAIC, M7SEL, TM, TS, TMW, TSW, W12SEL, W34SEL, WOBJSEL, WBGLOG,
        // WOBJLOG, CGWSEL, CGADSUB
        Differential{"Mode0", 0x00, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode0WindowsHalfAdd", 0x00, 0, 0, 0x1F, 0x1F, 0x0F, 0x03, 0x8B, 0xA2, 0x03,
                     0x1B, 0x00, 0x02, 0x5F},
        Differential{"Mode0Mosaic", 0x00, 0x3F, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode1", 0x01, 0, 0, 0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode1Bg3InFront", 0x09, 0, 0, 0x17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode1SixteenSubtract", 0xF1, 0, 0, 0x17, 0x17, 0, 0, 0, 0, 0x20, 0, 0, 0x12,
                     0x93},
        Differential{"Mode1Mosaic", 0x01, 0x57, 0, 0x17, 0x05, 0, 0, 0, 0, 0, 0, 0, 0x02, 0x45},
        Differential{"Mode1ObjWindowAndClip", 0x01, 0, 0, 0x17, 0x12, 0x10, 0x10, 0, 0, 0xBB, 0,
                     0x06, 0x62, 0x3F},
        Differential{"Mode2", 0x02, 0, 0, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode2Sixteen", 0x72, 0, 0, 0x13, 0x13, 0x02, 0, 0x0E, 0, 0, 0x04, 0, 0x02,
                     0x03},
        Differential{"Mode2Mosaic", 0x02, 0x23, 0, 0x13, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode3ClipOutside", 0x03, 0, 0, 0x13, 0, 0, 0, 0, 0, 0x30, 0, 0x08, 0x40,
                     0x01},
        Differential{"Mode3Mosaic", 0x33, 0x43, 0, 0x13, 0x02, 0, 0, 0, 0, 0, 0, 0, 0x02, 0xC1},
        Differential{"Mode7", 0x07, 0, 0, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode7Flipped", 0x07, 0, 0x03, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode7Transparent", 0x07, 0, 0x80, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode7TileZero", 0x07, 0, 0xC1, 0x11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
        Differential{"Mode7MosaicWindowMath", 0x07, 0x31, 0x02, 0x11, 0x11, 0x01, 0, 0x03, 0, 0x20,
                     0, 0, 0x22, 0x51}),
    [](const auto& info) { return std::string(info.param.name); });

// --- What only the per-pixel path draws --------------------------------------------------

TEST_F(Compose, DirectColourAndExtbgTakeThePerPixelPath) {
    // Mode 3 BG1 with direct colour: 8-bit colour BBGGGRRR plus the palette's bits.
    PpuRegs& r = ppu->regs;
    r.bgmode = 0x03;
    r.cgwsel = 0x01;
    r.bgnba = 0x0001;
    for (int row = 0; row < 8; ++row) {
        // Tile 1 (32 words at 8 bpp): colour 0b10'101'011 everywhere.
        const u8 c = 0b10101011;
        for (int k = 0; k < 4; ++k) {
            const u8 lo = (c >> (2 * k)) & 1 ? 0xFF : 0, hi = (c >> (2 * k + 1)) & 1 ? 0xFF : 0;
            ppu->vram[0x1000 + 32 + 8 * k + row] = u16(lo | hi << 8);
        }
    }
    for (int i = 0; i < 1024; ++i)
        ppu->vram[i] = u16(1 | 5 << 10); // palette 5: red bit 1 and blue bit 2
    output(PPU_RENDER_LAYER_PATH);
    EXPECT_EQ(line10()[40], full(0b011 << 2 | 1 << 1, 0b101 << 2, 0b10 << 3 | 1 << 2));

    // Mode 7 EXTBG: BG2 is bits 0-6 with bit 7 its priority; OBJ priority 1 sits between.
    r = PpuRegs{};
    r.inidisp = 0x0F;
    r.bgmode = 0x07;
    r.setini = 0x40;
    r.m7a = r.m7d = 0x0100;
    r.tm = 0x12;
    r.obsel = 0x02;
    std::fill(ppu->vram, ppu->vram + 0x4000, u16(0));
    for (int i = 0; i < 64; ++i)
        ppu->vram[64 + i] = u16(((i & 7) < 4 ? 0x85 : 0x05) << 8); // tile 1
    ppu->vram[128] = 1; // map (0, 1), under line 10, is tile 1
    ppu->cgram[0x05] = bgr(31, 0, 0);
    ppu->cgram[129] = bgr(0, 31, 0);
    ppu->oam[0] = u16(0 | 9 << 8);
    ppu->oam[1] = u16(0x1000); // priority 1
    const u32* row = line10();
    EXPECT_EQ(row[1], full(31, 0, 0)) << "BG2 priority 1 in front of OBJ priority 1";
    EXPECT_EQ(row[5], full(0, 31, 0)) << "OBJ priority 1 in front of BG2 priority 0";
}

TEST_F(Compose, HiresModesShowTheOddColumnsOnTheMainScreen) {
    // Mode 5, BG1 4 bpp with 16-pixel-wide tiles: screen column x shows tile column 2x + 1.
    PpuRegs& r = ppu->regs;
    r.bgmode = 0x05;
    for (int row = 0; row < 8; ++row) {
        ppu->vram[0x1000 + 16 + row] = 0x5555; // tile 1: colour 3 in odd pixels
        ppu->vram[0x1000 + 32 + row] = 0xAAAA; // tile 2: colour 3 in even pixels only
    }
    for (int i = 0; i < 1024; ++i)
        ppu->vram[i] = 1;
    ppu->cgram[3] = kWhite;
    output(PPU_RENDER_LAYER_PATH);
    const u32* row = line10();
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(row[x], x < 4 ? 0xFFFFFFu : 0u) << "column " << x;
}

} // namespace
