/*
 * Tests the software drawing routines that the overlay is built from: blending and scaling,
 * clipped shapes, the menu font, and button icons. Each test draws into a small pixel buffer and
 * then counts colours, reads single pixels or turns the picture into rows of text. Pixels are
 * 32-bit with alpha in the top byte. Only the button labels are state kept between calls, so their
 * test sets them before it draws.
 */
#include "services/overlay.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Canvas {
    int w, h;
    std::vector<u32> px;
    Canvas(int width, int height, u32 fill = 0)
        : w(width), h(height), px(size_t(width * height), fill) {}
    // Rows lie one after another without padding, so the pitch is w * 4 bytes. Coordinates are not
    // checked.
    u32 at(int x, int y) const { return px[size_t(y * w + x)]; }
    int count(u32 colour) const { return int(std::count(px.begin(), px.end(), colour)); }
};

// The canvas as rows of '#' (colour) and '.' (anything else), for glyph comparisons.
std::vector<std::string> picture(const Canvas& c, u32 colour) {
    std::vector<std::string> rows;
    for (int y = 0; y < c.h; ++y) {
        std::string row;
        for (int x = 0; x < c.w; ++x)
            row += c.at(x, y) == colour ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(OverlayBlend, AlphaZeroKeepsFullReplacesAndHalfMixes) {
    struct Case {
        u32 src, dst, expected;
    };
    // Channels mix as (src * a + dst * (255 - a)) / 255, and the result is opaque. With alpha 0x80
    // over blue, red becomes 128 and blue 127; with alpha 0x40 over zero, 0x20 becomes 32 * 64 /
    // 255 = 8.
    const Case cases[] = {
        {0x00FF0000u, 0xFF0000FFu, 0xFF0000FFu},
        {0xFFFF0000u, 0xFF0000FFu, 0xFFFF0000u},
        {0x80FF0000u, 0xFF0000FFu, 0xFF80007Fu},
        {0x40204060u, 0x00000000u, 0xFF081018u},
    };
    for (const Case& c : cases) {
        u32 dst = c.dst;
        overlay_blend_scaled(&dst, 4, 1, 1, &c.src, 1, 1, 0, 0, 1, 1);
        EXPECT_EQ(dst, c.expected) << std::hex << c.src << " over " << c.dst;
    }
}

TEST(OverlayBlend, FitAndScaleGeometry) {
    std::vector<u32> src(128 * 112, 0xFF112233u);
    Canvas full(512, 448);
    overlay_blend_fit(full.px.data(), 512 * 4, 512, 448, src.data(), 128, 112);
    EXPECT_EQ(full.count(0xFF112233u), 512 * 448);

    // The height limits the scale to 2, so the picture is 256 wide and centred: columns 128 to 383
    // are drawn and the bars beside them stay untouched.
    Canvas wide(512, 224);
    overlay_blend_fit(wide.px.data(), 512 * 4, 512, 224, src.data(), 128, 112);
    EXPECT_EQ(wide.count(0xFF112233u), 256 * 224);
    EXPECT_EQ(wide.at(127, 100), 0u);
    EXPECT_EQ(wide.at(128, 0), 0xFF112233u);
    EXPECT_EQ(wide.at(383, 223), 0xFF112233u);
    EXPECT_EQ(wide.at(384, 0), 0u);

    // Nearest neighbour: destination j takes source src_w * j / w; a pitch wider than the row.
    const u32 two[2] = {1, 2};
    std::vector<u32> out(8 * 2, 0);
    // Pitches are in bytes: 32 for the destination, 8 for the source. For j = 0 to 4, 2 * j / 5
    // gives 0, 0, 0, 1, 1; the sixth pixel lies outside the width of 5 and stays 0.
    overlay_scale_copy(out.data(), 8 * 4, 5, 1, two, 8, 2, 1);
    EXPECT_EQ(std::vector<u32>(out.begin(), out.begin() + 6), (std::vector<u32>{1, 1, 1, 2, 2, 0}));
    overlay_blend_scaled(nullptr, 4, 1, 1, two, 1, 1, 0, 0, 1, 1); // nothing to draw into: no crash
}

TEST(OverlayPrimitives, ClipAndCircles) {
    Canvas c(10, 10);
    // The rectangle spans -5 to 2 on both axes, so only 0 to 2 remains.
    overlay_fill_rect(c.px.data(), 10, 10, -5, -5, 8, 8, 7);
    EXPECT_EQ(c.count(7), 9) << "only the inside 3x3 corner";
    Canvas dot(5, 5);
    // Radius 0 still draws the centre pixel.
    overlay_fill_circle(dot.px.data(), 5, 5, 2, 2, 0, 9);
    EXPECT_EQ(dot.count(9), 1);
    overlay_fill_circle(dot.px.data(), 5, 5, 0, 0, 2, 9); // a quarter of it is inside
    // A pixel belongs to the circle when x² + y² <= 4, so (1, 1) does and (2, 1) does not. The
    // earlier dot at (2, 2) has 8 and is counted apart.
    EXPECT_EQ(dot.count(9), 1 + 6); // (0..2, 0..2) inside the radius: six pixels
    Canvas frame(6, 4);
    overlay_draw_frame_rect(frame.px.data(), 6, 4, 0, 0, 6, 4, 5);
    EXPECT_EQ(picture(frame, 5),
              (std::vector<std::string>{"######", "#....#", "#....#", "######"}));
}

TEST(OverlayText, MenuFontShapesAndCase) {
    Canvas a(8, 8);
    overlay_draw_glyph(a.px.data(), 8, 8, 0, 0, 'a', 1,
                       1); // drawn as 'A': rows 0C 1E 33 33 3F 33 33 00
    // The lowest bit of a font row is the leftmost pixel: 0C sets bits 2 and 3, hence "..##....".
    EXPECT_EQ(picture(a, 1),
              (std::vector<std::string>{"..##....", ".####...", "##..##..", "##..##..", "######..",
                                        "##..##..", "##..##..", "........"}));
    Canvas word(32, 8), upper(32, 8);
    overlay_draw_text(word.px.data(), 32, 8, 0, 0, "save", 1, 1);
    overlay_draw_text(upper.px.data(), 32, 8, 0, 0, "SAVE", 1, 1);
    EXPECT_EQ(word.px, upper.px);
    Canvas odd(8, 8), question(8, 8);
    // '[' is drawn as the question mark.
    overlay_draw_glyph(odd.px.data(), 8, 8, 0, 0, '[', 1, 1);
    overlay_draw_glyph(question.px.data(), 8, 8, 0, 0, '?', 1, 1);
    EXPECT_EQ(odd.px, question.px);
    Canvas big(16, 16);
    overlay_draw_glyph(big.px.data(), 16, 16, 0, 0, '!', 1, 2); // 18 3C 3C 18 18 00 18 00 doubled
    // Scale 2 turns each set bit into 4 pixels; the rows have 16 bits set, so 64 pixels.
    EXPECT_EQ(big.count(1), 4 * (2 + 4 + 4 + 2 + 2 + 2));
    // Null text draws nothing; the different colour keeps this check apart from the glyph already
    // there.
    overlay_draw_text(big.px.data(), 16, 16, 0, 0, nullptr, 2, 1);
    EXPECT_EQ(big.count(2), 0);
    EXPECT_EQ(g_overlay_font['~' - 0x20][0], 0x6E);
}

TEST(OverlayButtons, LabelGenerationAndIcons) {
    // Empties the labels first, so the count that follows does not depend on earlier calls. The
    // returned number rises by one for each slot that changes, so three new labels add 3.
    const u32 start = overlay_set_button_labels("", "", "");
    EXPECT_EQ(overlay_set_button_labels("\x01", "\x02", "LB"), start + 3);
    EXPECT_EQ(overlay_set_button_labels("\x01", "\x02", "LB"), start + 3)
        << "same labels: no change";
    EXPECT_EQ(overlay_set_button_labels("\x01", "\x02", "RBX"), start + 4)
        << "only the pair is kept, one slot changed";
    EXPECT_STREQ(overlay_button_label(2), "RB");

    Canvas cross(19, 19);
    overlay_draw_button_icon(cross.px.data(), 19, 19, 0, 0, 'A'); // label 1: the cross symbol
    EXPECT_EQ(cross.at(9, 0), 0xFF7FA6FFu) << "the ring";
    EXPECT_EQ(cross.at(9, 4), 0xFF171B25u) << "the dark face";
    EXPECT_EQ(cross.at(5, 5), 0xFF7FA6FFu) << "the cross starts at its corner";
    EXPECT_EQ(cross.at(9, 9), 0xFF7FA6FFu);

    Canvas boxed(24, 20);
    // Slot 2 holds "RB" and belongs to X. The box reaches a pixel left of the given x, so x = 2
    // colours column 1.
    overlay_draw_button_icon(boxed.px.data(), 24, 20, 2, 0, 'X'); // two characters: a box
    EXPECT_EQ(boxed.at(1, 2), 0xFFB8BDC8u);
    EXPECT_EQ(boxed.at(20, 15), 0xFFB8BDC8u);

    // Clears the labels; otherwise B would still be drawn with the one set for slot 1 above.
    overlay_set_button_labels(nullptr, nullptr, nullptr);
    Canvas plain(19, 19);
    overlay_draw_button_icon(plain.px.data(), 19, 19, 0, 0, 'B'); // no label: its own letter
    EXPECT_EQ(plain.at(9, 0), 0xFFFF6B6Bu);
}

} // namespace
