// The mode-7 capture against our mode-7 ROMs: what it records must let the HD compositor
// redraw each line exactly where the PPU drew it, and the fit must recover the perspective
// the ROM's HDMA writes.
#include "picture_runner.h"

#include "chips/ppu_bg.h"
#include "chips/ppu_mode7_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace {

// Lets the unique_ptr below release a session through the C-style API, so a test that returns
// early from a failed ASSERT still frees it.
struct SessionDeleter {
    void operator()(Mode7CaptureSession* s) const { ppu_mode7_capture_free(s); }
};
using Session = std::unique_ptr<Mode7CaptureSession, SessionDeleter>;

struct CaptureDeleter {
    void operator()(Mode7Capture* c) const { ppu_mode7_capture_destroy(c); }
};
using Capture = std::unique_ptr<Mode7Capture, CaptureDeleter>;

// Widens a 15-bit colour with red in the low bits to 0xRRGGBB. Repeating the top three of the five
// bits at the bottom makes the range reach both ends: 31 becomes 248 | 7 = 255, 16 becomes 128 | 4
// = 132 and 0 stays 0.
u32 rgb(u16 bgr) {
    auto expand = [](u32 q) { return (q << 3) | (q >> 2); };
    return expand(bgr & 31) << 16 | expand((bgr >> 5) & 31) << 8 | expand((bgr >> 10) & 31);
}

// The line redrawn from the record alone, the way the compositor does at scale 1 for pictures
// without colour math at full brightness.
u32 redraw(const Mode7Capture& c, const Mode7CaptureLine& l, u32 i) {
    // Array indexes start at the leftmost stored column while the transform counts screen columns,
    // so with a margin of 16 index 0 is x = -16.
    const int x = l.column0 + int(i);
    // The start and the steps are in 1/256 texel. Flips are already folded into x0, y0, a and c,
    // so the sum is used as it is.
    const int index =
        ppu_bg_mode7_colour(c.snapshot[l.snapshot]->words, l.m7sel, l.x0 + l.a * x, l.y0 + l.c * x);
    // A line code holds priority in bits 12-15, layer in bits 8-11 and the CGRAM index below. BG1
    // gets priority 5, and colour index 0 is transparent, which lets the backdrop through.
    u16 main = (l.coverage[i] & MODE7_COVER_BG1_MAIN) && index ? u16(0x5000 | index) : kPpuBackdrop;
    // Priority sits in the top bits, so comparing whole codes picks the front layer. OBJ
    // priorities 0 to 3 are coded 2, 6, 10 and 14: only priority 0 loses to BG1's 5.
    if ((l.coverage[i] & MODE7_COVER_OBJ_MAIN) && l.obj_code[i] > main) main = l.obj_code[i];
    const int layer = (main >> 8) & 15;
    // Layer codes 4 and 6 are both OBJ. Their colour comes from the per-column record and not from
    // the line's CGRAM copy.
    if (layer == 4 || layer == 6) return rgb(l.obj_colour[i]);
    return rgb(l.cgram[main & 0xFF]);
}

// Boots a ROM, binds a capture session to its PPU and records exactly one frame. The member order
// matters: run is built first because the session attaches to its PPU, and it is destroyed last,
// so the session is freed while that PPU still exists.
class Mode7Rom {
  public:
    explicit Mode7Rom(const char* rom, u32 lines = 224, int margin = 0)
        : run(rom, PPU_RENDER_LAYER_PATH, margin), session(ppu_mode7_capture_new()) {
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // does not compile in a constructor.
        EXPECT_TRUE(run.run_until_ready());
        EXPECT_TRUE(ppu_mode7_capture_attach(session.get(), run.ppu(), lines));
        run.frame();
    }
    const Mode7Capture* result() const { return ppu_mode7_capture_result(session.get()); }

    PictureRunner run;
    Session session;
};

// Compares the redrawn row with the recorded pixels. The ASSERT stops at the first wrong column
// and leaves only this helper; the calling test goes on with its next line.
void expect_redrawn(const Mode7Capture& c, u32 line_index) {
    const Mode7CaptureLine& l = c.line[line_index];
    for (u32 i = 0; i < c.width; ++i)
        ASSERT_EQ(redraw(c, l, i), l.pixels[i]) << "line " << l.line << " column " << i;
}

TEST(Mode7CaptureRom, RotationLinesAreTheLinesThePpuDrew) {
    Mode7Rom rom("mode7_rotation.sfc");
    const Mode7Capture* c = rom.result();
    ASSERT_NE(c, nullptr);
    Mode7CaptureView view;
    ASSERT_TRUE(ppu_mode7_capture_view(c, &view));
    EXPECT_EQ(view.width, 256u);
    EXPECT_EQ(view.lines, 224u);
    EXPECT_EQ(view.snapshot_count, 1u) << "VRAM does not change during the frame";
    EXPECT_EQ(view.factor, 1u);

    const PpuRegs& r = rom.run.ppu()->regs;
    for (u32 i = 0; i < 224; ++i) {
        const Mode7CaptureLine& l = c->line[i];
        ASSERT_EQ(l.kind, MODE7_KIND_PERSPECTIVE);
        ASSERT_EQ(l.line, i + 1);
        // 1024 bytes are one row of 256 four-byte pixels.
        ASSERT_EQ(0, std::memcmp(l.pixels, rom.run.pixels() + i * 256, 1024));
        // The PPU's own start of the line, flipped horizontally by M7SEL bit 0.
        int x0, y0;
        ppu_bg_mode7_start(r, int(i + 1), &x0, &y0);
        // With the horizontal flip, column x shows source column 255 - x. So x0 + a * (255 - x) is
        // rewritten as (x0 + 255a) - a * x: the start moves by 255 steps and A and C change sign,
        // while B and D, the steps between lines, do not.
        EXPECT_EQ(l.x0, x0 + 255 * i16(r.m7a));
        EXPECT_EQ(l.y0, y0 + 255 * i16(r.m7c));
        EXPECT_EQ(l.a, -i16(r.m7a));
        EXPECT_EQ(l.c, -i16(r.m7c));
        EXPECT_EQ(l.b, i16(r.m7b));
        EXPECT_EQ(l.d, i16(r.m7d));
        EXPECT_EQ(l.m7sel, 0xC1);
        EXPECT_EQ(l.brightness, 15);
        EXPECT_EQ(l.first_column, 0);
        EXPECT_EQ(l.end_column, 256);
        expect_redrawn(*c, i);
        // The exact transform differs from the renderer's only by its dropped low bits.
        Mode7Sample s;
        ASSERT_EQ(ppu_mode7_capture_sample(c, i, 0.5, &s), 1);
        // The sample's position is the left edge of the first pixel, so half a step is added to
        // reach the centre that x0 describes. The tolerance of 192 units is three quarters of a
        // texel.
        EXPECT_NEAR(s.x + s.step_x / 2, l.x0, 3 * 64);
        EXPECT_NEAR(s.y + s.step_y / 2, l.y0, 3 * 64);
        EXPECT_EQ(s.step_x, l.a);
        EXPECT_EQ(s.step_y, l.c);
    }
    // The window masks BG1 on columns 40-80 of the main screen; the OBJ shows over it.
    const Mode7CaptureLine& l = c->line[84];
    // Both window edges are inside the mask: columns 39 and 81 are the nearest ones that still
    // show BG1. Without a margin the array index equals the screen column.
    EXPECT_EQ(l.coverage[39] & MODE7_COVER_BG1_MAIN, MODE7_COVER_BG1_MAIN);
    EXPECT_EQ(l.coverage[40] & MODE7_COVER_BG1_MAIN, 0);
    EXPECT_EQ(l.coverage[80] & MODE7_COVER_BG1_MAIN, 0);
    EXPECT_EQ(l.coverage[81] & MODE7_COVER_BG1_MAIN, MODE7_COVER_BG1_MAIN);
    EXPECT_EQ(l.coverage[0] & (MODE7_COVER_BG1_SUB | MODE7_COVER_OBJ_SUB), 0) << "TS is 0";
    EXPECT_EQ((l.obj_code[100] >> 8) & 15, 6) << "OBJ palette 0 at the OBJ's first column";
    EXPECT_EQ(l.obj_colour[100], l.cgram[l.obj_code[100] & 0xFF]);
    // A constant matrix is stored as it is.
    EXPECT_EQ(c->line[100].fit_flags, 0);
    // With no fit flag set, fit_base holds the matrix value itself; with the flag set it holds the
    // base of the line fitted to its reciprocal.
    EXPECT_EQ(c->line[100].fit_base[0], i16(r.m7a));
}

TEST(Mode7CaptureRom, PerspectiveIsCapturedAndFitted) {
    Mode7Rom rom("mode7_perspective.sfc");
    const Mode7Capture* c = rom.result();
    ASSERT_NE(c, nullptr);
    for (u32 i = 0; i < 63; ++i) {
        EXPECT_EQ(c->line[i].kind, MODE7_KIND_PICTURE) << "line " << i + 1 << " is mode 1";
        EXPECT_EQ(0, std::memcmp(c->line[i].pixels, rom.run.pixels() + i * 256, 1024));
    }
    for (u32 i = 63; i < 224; ++i) {
        const Mode7CaptureLine& l = c->line[i];
        ASSERT_EQ(l.kind, MODE7_KIND_PERSPECTIVE);
        const int line = int(i + 1), a = (32768 + (line - 32) / 2) / (line - 32);
        EXPECT_EQ(l.m7a, a) << "line " << line;
        EXPECT_EQ(l.m7d, a);
        EXPECT_EQ(l.a, a);
        EXPECT_EQ(l.d, a);
        EXPECT_EQ(l.m7b, 0);
        EXPECT_EQ(l.m7c, 0);
        ASSERT_EQ(l.m7x, 0x80);
        ASSERT_EQ(l.m7y, 0x1C0);
        ASSERT_EQ(l.m7hofs, 0);
        ASSERT_EQ(l.m7vofs, 0x100);
        // The matrix differs from line to line, so the PPU's registers after the frame cannot
        // describe this one. They are rebuilt here from the expected values; those not set stay 0.
        PpuRegs r{};
        r.m7a = r.m7d = u16(a);
        r.m7x = 0x80, r.m7y = 0x1C0, r.m7vofs = 0x100;
        int x0, y0;
        ppu_bg_mode7_start(r, line, &x0, &y0);
        EXPECT_EQ(l.x0, x0);
        EXPECT_EQ(l.y0, y0);
        expect_redrawn(*c, i);
        // A and D come from the reciprocal fit, B and C are constant 0.
        ASSERT_EQ(l.fit_flags, 0b1001) << "line " << line;
        // Within the rounding of the ROM's table.
        EXPECT_NEAR(l.fit_slope[0] * 32768, 1, 0.01);
        EXPECT_NEAR(l.fit_base[0] * 32768, -32, 1);
        Mode7Sample s;
        ASSERT_EQ(ppu_mode7_capture_sample(c, i, 0.5, &s), 1);
        EXPECT_NEAR(s.step_x, a, std::max(2.0, 0.025 * a));
        EXPECT_EQ(s.step_y, 0);
    }
}

TEST(Mode7CaptureRom, WidescreenRowsKeepTheirScreenColumns) {
    Mode7Rom rom("mode7_rotation.sfc", 224, 16);
    const Mode7Capture* c = rom.result();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->width, 288u);
    for (u32 i = 0; i < 224; ++i) {
        const Mode7CaptureLine& l = c->line[i];
        ASSERT_EQ(l.column0, -16);
        ASSERT_EQ(l.first_column, -16);
        ASSERT_EQ(l.end_column, 272);
        // Rows are 256 + 2 * 16 = 288 pixels here, so both the row offset and the compared size
        // use 288.
        ASSERT_EQ(0, std::memcmp(l.pixels, rom.run.pixels() + i * 288, 288 * 4));
        expect_redrawn(*c, i);
    }

    // Without BG1 margins the margins hold what mode 7 did not draw: the HD path keeps them.
    rom.run.ppu()->ws.no_margin_layers = 1;
    rom.run.frame();
    // The result is asked for again after the second frame, as the earlier pointer belongs to the
    // first.
    c = rom.result();
    ASSERT_NE(c, nullptr);
    const Mode7CaptureLine& l = c->line[100];
    EXPECT_EQ(l.first_column, 0);
    EXPECT_EQ(l.end_column, 256);
    for (u32 i = 0; i < 288; ++i)
        ASSERT_EQ(l.native_only[i], i < 16 || i >= 272) << i;
    expect_redrawn(*c, 100);
}

TEST(Mode7CaptureRom, TallerPicturePublishesWithBlackUndrawnLines) {
    Mode7Rom rom("mode7_rotation.sfc", 239);
    const Mode7Capture* c = rom.result();
    ASSERT_NE(c, nullptr) << "the PPU draws 224 lines; the capture still publishes";
    ASSERT_EQ(c->lines, 239u);
    EXPECT_EQ(c->line[223].kind, MODE7_KIND_PERSPECTIVE);
    for (u32 i = 224; i < 239; ++i) {
        EXPECT_EQ(c->line[i].kind, MODE7_KIND_PICTURE);
        EXPECT_EQ(c->line[i].pixels[0], 0u);
    }
}

TEST(Mode7CaptureRom, FrameWithoutMode7PublishesNothing) {
    PictureRunner run("bg_mode1.sfc");
    ASSERT_TRUE(run.run_until_ready());
    Session s(ppu_mode7_capture_new());
    ASSERT_TRUE(ppu_mode7_capture_attach(s.get(), run.ppu(), 224));
    run.frame();
    EXPECT_EQ(ppu_mode7_capture_result(s.get()), nullptr);
    // The capture is created only when a mode-7 line turns up, so frames without one cost no
    // capture memory.
    EXPECT_EQ(s->current, nullptr) << "nothing allocated";
}

TEST(Mode7CaptureSession, AttachRulesAndReset) {
    PictureRunner run("mode7_rotation.sfc");
    ASSERT_TRUE(run.run_until_ready());
    Session a(ppu_mode7_capture_new()), b(ppu_mode7_capture_new());
    // A refused line count leaves the session unbound and usable: the same session attaches with
    // 224 lines just below.
    EXPECT_FALSE(ppu_mode7_capture_attach(a.get(), run.ppu(), 0));
    EXPECT_FALSE(ppu_mode7_capture_attach(a.get(), run.ppu(), 241));
    ASSERT_TRUE(ppu_mode7_capture_attach(a.get(), run.ppu(), 224));
    EXPECT_FALSE(ppu_mode7_capture_attach(b.get(), run.ppu(), 224)) << "one binding per PPU";
    for (u32 factor : {0u, 5u})
        EXPECT_FALSE(ppu_mode7_capture_set_supersample(a.get(), factor));
    EXPECT_TRUE(ppu_mode7_capture_set_supersample(a.get(), 3));
    run.frame();
    const Mode7Capture* c = ppu_mode7_capture_result(a.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->factor, 3u);
    Mode7Sample s;
    // The fraction within a line runs from 0 up to but not including 1. NaN needs its own case
    // because it fails every ordered comparison, so a test written only as "below 0 or at least 1"
    // would let it through.
    for (double f : {1.0, -0.1, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_EQ(ppu_mode7_capture_sample(c, 0, f, &s), 0) << f;
    EXPECT_EQ(ppu_mode7_capture_sample(c, 224, 0, &s), 0);

    // The reset discards the finished capture, so c must not be read after this.
    ppu_reset(run.ppu());
    EXPECT_EQ(run.ppu()->mode7_session, a.get()) << "reset keeps the binding";
    EXPECT_EQ(ppu_mode7_capture_result(a.get()), nullptr) << "and drops its captures";

    // A null PPU means detach, and the line count of 0 that was refused above is accepted with it.
    // Only then can the second session bind.
    ASSERT_TRUE(ppu_mode7_capture_attach(a.get(), nullptr, 0));
    EXPECT_EQ(run.ppu()->mode7_session, nullptr);
    EXPECT_TRUE(ppu_mode7_capture_attach(b.get(), run.ppu(), 224));
}

// Clears the whole record first, so one buffer can be reused for many lines and snapshot stays 0.
// A caller must therefore have added a snapshot already. Returning the pointer lets the result be
// passed straight on.
Mode7CaptureLine* perspective_line(Mode7CaptureLine* l, int line, double a) {
    std::memset(l, 0, sizeof *l);
    l->kind = MODE7_KIND_PERSPECTIVE;
    l->line = u16(line);
    l->m7a = l->m7d = a;
    return l;
}

TEST(Mode7Capture, SnapshotsAreSharedAndLimited) {
    Capture c(ppu_mode7_capture_create(256, 4));
    ASSERT_NE(c, nullptr);
    std::vector<u16> vram(32768, 0);
    // Changing a single word makes each content distinct, so every call must take the next index
    // until the table is full.
    for (u32 n = 0; n < kMode7MaxSnapshots; ++n) {
        vram[0] = u16(n);
        ASSERT_EQ(ppu_mode7_capture_snapshot_vram(c.get(), vram.data()), int(n));
    }
    vram[0] = 7;
    EXPECT_EQ(ppu_mode7_capture_snapshot_vram(c.get(), vram.data()), 7) << "same content reused";
    vram[0] = 9999;
    // Reuse still works when the table is full; only new content fails, and that failure sticks,
    // so finish refuses the capture as well.
    EXPECT_EQ(ppu_mode7_capture_snapshot_vram(c.get(), vram.data()), -1);
    EXPECT_TRUE(c->failed) << "a 513th content fails the capture";
    EXPECT_FALSE(ppu_mode7_capture_finish(c.get()));
}

TEST(Mode7Capture, PreparedLinesAreValidated) {
    Capture c(ppu_mode7_capture_create(256, 2));
    std::vector<u16> vram(32768, 0);
    ASSERT_EQ(ppu_mode7_capture_snapshot_vram(c.get(), vram.data()), 0);
    auto l = std::make_unique<Mode7CaptureLine>();
    struct Case {
        const char* what;
        void (*change)(Mode7CaptureLine&);
        bool accepted;
    };
    // Exactly one snapshot and no tilemap exist in this capture, which is why index 1 is out of
    // range for both. The matrix value 40000 does not fit a signed 16-bit register, whose largest
    // value is 32767.
    const Case cases[] = {
        {"picture", [](Mode7CaptureLine& x) { x.kind = 1; }, true},
        {"kind 0", [](Mode7CaptureLine& x) { x.kind = 0; }, false},
        {"kind 5", [](Mode7CaptureLine& x) { x.kind = 5; }, false},
        {"brightness 16", [](Mode7CaptureLine& x) { x.kind = 1, x.brightness = 16; }, false},
        {"tilemap beyond count", [](Mode7CaptureLine& x) { x.kind = 1, x.tilemap = 1; }, false},
        {"no snapshot", [](Mode7CaptureLine& x) { x.kind = 2, x.snapshot = 1; }, false},
        {"perspective", [](Mode7CaptureLine& x) { x.kind = 4, x.m7a = 256, x.line = 10; }, true},
        {"matrix too large", [](Mode7CaptureLine& x) { x.kind = 4, x.m7b = 40000; }, false},
        {"line 513", [](Mode7CaptureLine& x) { x.kind = 4, x.line = 513; }, false},
        {"affine", [](Mode7CaptureLine& x) { x.kind = 3, x.affine_base[2] = 256; }, true},
        {"affine NaN", [](Mode7CaptureLine& x) { x.kind = 3, x.affine_change[1] = std::nan(""); },
         false},
        {"affine far off", [](Mode7CaptureLine& x) { x.kind = 3, x.affine_base[2] = 2e6; }, false},
    };
    for (const Case& k : cases) {
        std::memset(l.get(), 0, sizeof *l);
        k.change(*l);
        // The fit is worked out from all lines together, so flags supplied with a prepared line
        // must be cleared when it is accepted.
        l->fit_flags = 0xF;
        EXPECT_EQ(ppu_mode7_capture_add_line(c.get(), 0, *l), k.accepted) << k.what;
        if (k.accepted) {
            EXPECT_EQ(c->line[0].fit_flags, 0) << k.what;
        }
    }
    EXPECT_FALSE(ppu_mode7_capture_add_line(c.get(), 2, *l)) << "index beyond the lines";
}

TEST(Mode7Capture, FitRecoversAPerspectiveAndRefusesASignChange) {
    struct Case {
        const char* what;
        double (*a)(int line);
        u8 flags;
    };
    const Case cases[] = {
        {"1/A linear", [](int line) { return 1 / (0.002 * line + 0.01); }, 1},
        {"rounded", [](int line) { return std::round(8192.0 / (line + 8)); }, 1},
        {"constant", [](int) { return 300.0; }, 0},
        {"crosses zero", [](int line) { return 100.0 - line; }, 0},
    };
    for (const Case& k : cases) {
        Capture c(ppu_mode7_capture_create(256, 200));
        std::vector<u16> vram(32768, 0);
        ASSERT_EQ(ppu_mode7_capture_snapshot_vram(c.get(), vram.data()), 0);
        auto l = std::make_unique<Mode7CaptureLine>();
        for (int i = 0; i < 200; ++i) {
            perspective_line(l.get(), i + 1, k.a(i + 1));
            // A constant D keeps its flag clear, so the expected flags concern A alone.
            l->m7d = 256;
            ASSERT_TRUE(ppu_mode7_capture_add_line(c.get(), u32(i), *l)) << k.what;
        }
        // The flags and coefficients read below exist only after finish, which needs every line in
        // place.
        ASSERT_TRUE(ppu_mode7_capture_finish(c.get()));
        EXPECT_EQ(c->line[50].fit_flags, k.flags) << k.what;
        if (k.flags) {
            Mode7Sample s;
            ASSERT_EQ(ppu_mode7_capture_sample(c.get(), 120, 0.5, &s), 1);
            EXPECT_NEAR(s.step_x, k.a(121), 0.025 * k.a(121)) << k.what;
        }
    }
    // With the first exact fit: the slope and base of 1/A come back.
    Capture c(ppu_mode7_capture_create(256, 100));
    std::vector<u16> vram(32768, 0);
    ppu_mode7_capture_snapshot_vram(c.get(), vram.data());
    auto l = std::make_unique<Mode7CaptureLine>();
    for (int i = 0; i < 100; ++i)
        ppu_mode7_capture_add_line(c.get(), u32(i),
                                   *perspective_line(l.get(), i + 1, 1 / (0.003 * (i + 1) + 0.05)));
    ASSERT_TRUE(ppu_mode7_capture_finish(c.get()));
    // The values are unrounded doubles here, so the tolerances can be far tighter than for a ROM's
    // integer table.
    EXPECT_NEAR(c->line[0].fit_slope[0], 0.003, 1e-12);
    EXPECT_NEAR(c->line[0].fit_base[0], 0.05, 1e-10);
}

TEST(Mode7Capture, LineTransformFollowsTheFlips) {
    PpuRegs r{};
    // In 1/256 units A and D are 1.0, B is 0.125 and C, 0xFFE0, is -32 or -0.125.
    r.m7a = 0x0100, r.m7b = 0x0020, r.m7c = 0xFFE0, r.m7d = 0x0100;
    r.m7x = 0x0080, r.m7y = 0x0070, r.m7hofs = 0x1FF0, r.m7vofs = 0x0020;
    for (u8 flips = 0; flips < 4; ++flips) {
        const Mode7LineTransform t = ppu_mode7_line_transform(r, flips, 10);
        const int y = (flips & 2) ? 255 - 10 : 10;
        int x0, y0;
        ppu_bg_mode7_start(r, y, &x0, &y0);
        const double sx = (flips & 1) ? -1 : 1, sy = (flips & 2) ? -1 : 1;
        // A horizontal flip starts 255 pixels along the row, which adds 255 * A to x and 255 * C
        // to y, in 1/256 units.
        EXPECT_NEAR(t.start_x * 256, x0 + ((flips & 1) ? 255 * 256 : 0), 3 * 64);
        EXPECT_NEAR(t.start_y * 256, y0 + ((flips & 1) ? 255 * -32 : 0), 3 * 64);
        // The horizontal flip negates only the step per pixel (A and C), the vertical flip only
        // the step per line (B and D).
        EXPECT_EQ(t.pixel_x, sx * 1.0);
        EXPECT_EQ(t.pixel_y, sx * -0.125);
        EXPECT_EQ(t.line_x, sy * 0.125);
        EXPECT_EQ(t.line_y, sy * 1.0);
    }
}

} // namespace
