// The toolkit's pieces that tests can hold without a screen: the font, wrapping, the hint
// bar's regions, hit-testing and the painted background.
#include "menu/draw.h"

#include "menu_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(MenuFont, TextureCellsHoldTheGlyphRows) {
    std::vector<uint32_t> font(kMenuFontTextureWidth * kMenuFontTextureHeight);
    menu_font_pixels(font.data());
    // Reads one glyph row back as bits. Glyphs lie side by side in cells 8 pixels wide, starting
    // with the space (code 32), so 'A' (65) begins at x 33 * 8 = 264. Each pixel must be fully
    // clear or fully white.
    auto row_bits = [&](char c, int row) {
        int bits = 0;
        for (int column = 0; column < 8; ++column) {
            const uint32_t p = font[row * kMenuFontTextureWidth + (c - 32) * 8 + column];
            EXPECT_TRUE(p == 0 || p == 0xFFFFFFFFu);
            if (p) bits |= 0x80 >> column;
        }
        // For the top row of 'A', columns 2 to 4 are set: 0x20 + 0x10 + 0x08 = 0x38, and the shift
        // gives the 0x1c expected below.
        return bits >> 1; // bit 0x40 is the leftmost column; column 7 stays empty
    };
    const int expected_a[7] = {0x1c, 0x36, 0x63, 0x63, 0x7f, 0x63, 0x63};
    for (int row = 0; row < 7; ++row) {
        EXPECT_EQ(row_bits('A', row), expected_a[row]) << row;
        EXPECT_EQ(row_bits('a', row), expected_a[row]) << "lower case draws the capitals";
    }
    for (char c = 32; c < 127; ++c)
        EXPECT_EQ(row_bits(c, 7), 0) << "row 7 is empty";
}

TEST(MenuFont, CharactersOutsideTheFontDrawAsQuestionMarks) {
    MenuFolder folder;
    MenuCanvas canvas;
    menu_reset_state(folder.path());
    canvas.renderer();
    // Draws on black at the top left at scale 1 and returns the first 8 pixel rows, the height of
    // one glyph cell. Clearing first keeps the previous text out of the comparison.
    auto draw = [&](const char* text) {
        sdl3_set_draw_color(MenuCanvas::renderer(), 0, 0, 0, 255);
        sdl3_render_clear(MenuCanvas::renderer());
        menu_draw_text(text, 0, 0, 1, kMenuWhite);
        std::vector<uint32_t> pixels(kMenuWidth * kMenuHeight);
        sdl3_read_pixels(MenuCanvas::renderer(), pixels.data(), kMenuWidth, kMenuHeight);
        return std::vector<uint32_t>(pixels.begin(), pixels.begin() + 8 * kMenuWidth);
    };
    // The two bytes are one accented letter in UTF-8, yet each byte draws its own question mark.
    EXPECT_EQ(draw("\xC3\xA9"), draw("??"));
    // Guards the line above: two blank pictures would also be equal.
    EXPECT_NE(draw("A"), draw("?"));
}

TEST(MenuWrap, BreaksAtSpacesCutsLongWordsAndMarksTheCut) {
    struct Case {
        std::string text;
        int columns, max_lines;
        std::vector<std::string> lines;
    };
    const std::string word50(50, 'W');
    // For the cut cases, "AAAA BBBB" is 9 letters and the three dots make exactly 12, so the mark
    // fits. "AAAAAAA" with dots would be 10 in 9 columns, so it stays bare. In the last case the
    // dash becomes "-", the ellipsis three dots, and the accented letter is dropped.
    const Case cases[] = {
        {word50, 44, 5, {std::string(44, 'W'), std::string(6, 'W')}},
        {"ONE TWO THREE", 7, 5, {"ONE TWO", "THREE"}},     // a space right at the column counts
        {"  ONE   TWO", 20, 5, {"ONE   TWO"}},             // leading spaces are skipped
        {"AAAA BBBB CCCC", 12, 1, {"AAAA BBBB..."}},       // cut short: marked
        {"AAAAAAA BBBB", 9, 1, {"AAAAAAA"}},               // no room for the mark
        {"a\xE2\x80\x94" "b\xE2\x80\xA6" "c\xC3\xA9", 44, 2, {"a-b...c"}}, // folded first
    };
    for (const Case& c : cases) {
        char lines[8][kMenuWrapLineSize];
        const int count = menu_wrap_text(c.text.c_str(), c.columns, c.max_lines, lines);
        // An assert, since the loop below would read past c.lines if more lines came back than
        // expected.
        ASSERT_EQ(count, static_cast<int>(c.lines.size())) << c.text;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(lines[i], c.lines[i]) << c.text;
    }
}

TEST(MenuHints, OnlyTheNamedButtonsRecordRegions) {
    MenuCanvas canvas;
    canvas.renderer();
    menu_hits_clear();
    const MenuHint hints[] = {{"+", "CHOOSE"}, {"A", "OK"}, {"B", "BACK"}, {"L R", "SECTION"},
                              {"START", "PLAY"}};
    menu_draw_hint_bar(hints, 5);
    std::vector<int> inputs;
    for (int i = 0; i < menu_hit_count(); ++i) {
        EXPECT_EQ(menu_hit(i)->kind, kMenuHitHintButton);
        EXPECT_EQ(menu_hit(i)->y, 656);
        EXPECT_EQ(menu_hit(i)->h, 44);
        inputs.push_back(menu_hit(i)->index);
    }
    // "+" records no region at all, and "L R" records a single one that acts as R, so five hints
    // give four regions.
    EXPECT_EQ(inputs, (std::vector<int>{kMenuA, kMenuB, kMenuR, kMenuStart}));
    // "+" CHOOSE takes 16 + 16 + 12 + 96 + 40 pixels before A's box at x 228.
    EXPECT_EQ(menu_hit(0)->x, 228 - 4);
}

TEST(MenuHits, TheLastRegionOfThePreviousFrameWins) {
    menu_hits_clear();
    menu_hit_add(100, 100, 50, 50, kMenuHitSectionTab, 1, 0);
    menu_hit_add(120, 120, 50, 50, kMenuHitSectionTab, 2, 0);
    EXPECT_EQ(menu_hit_test(130, 130), nullptr) << "only committed regions are hit";
    menu_hits_commit();
    // Emptying the list being filled must not touch the committed one, so the tests below still
    // find both regions.
    menu_hits_clear();
    ASSERT_NE(menu_hit_test(130, 130), nullptr);
    // (130, 130) lies in both squares and the later one wins; (110, 110) lies only in the first.
    // The second square covers 120 to 169, which leaves 170 outside.
    EXPECT_EQ(menu_hit_test(130, 130)->index, 2);
    EXPECT_EQ(menu_hit_test(110, 110)->index, 1);
    EXPECT_EQ(menu_hit_test(170, 170), nullptr) << "right and bottom edges are outside";
    // Five more than the list holds: the extra ones are dropped and the count stays at the limit.
    for (int i = 0; i < kMenuMaxHits + 5; ++i)
        menu_hit_add(0, 0, 1, 1, kMenuHitPageRow, i, 0);
    EXPECT_EQ(menu_hit_count(), kMenuMaxHits);
}

TEST(MenuBackground, PaintedFramesArePinned) {
    std::vector<uint32_t> pixels(kMenuBackgroundWidth * kMenuBackgroundHeight);
    struct Case {
        uint64_t frame;
        float angle, time;
        uint32_t crc;
    };
    const Case cases[] = {{0, 0.0f, 0.0f, 0x10413487}, {120, 0.35f * 3, 30.0f, 0x189a848a}};
    for (const Case& c : cases) {
        menu_paint_background(pixels.data(), c.frame, c.angle, c.time);
        EXPECT_EQ(pixels[0], 0xFF06061Au) << "the sky's top band";
        EXPECT_EQ(pixels[71 * kMenuBackgroundWidth], 0xFF7C50ACu) << "its last band";
        // Covers every byte of the picture, so one changed pixel changes the result. The enlarged
        // copy made below is only for the kept picture and plays no part in the check.
        const uint32_t crc = crc32_compute(pixels.data(), pixels.size() * 4);
        std::vector<uint32_t> big(kMenuWidth * kMenuHeight);
        for (int y = 0; y < kMenuHeight; ++y)
            for (int x = 0; x < kMenuWidth; ++x)
                big[y * kMenuWidth + x] = pixels[(y / 4) * kMenuBackgroundWidth + x / 4];
        menu_keep_picture(big, "background_" + std::to_string(c.frame));
        EXPECT_EQ(crc, c.crc) << std::hex << crc;
    }
    // Star 0 at (11, 5) twinkles out in the frames where frame / 8 is a multiple of 23.
    menu_paint_background(pixels.data(), 0, 0, 0);
    EXPECT_EQ(pixels[5 * kMenuBackgroundWidth + 11], 0xFF06061Au);
    // 8 / 8 is 1, not a multiple of 23, so the star shows where frame 0 had plain sky.
    menu_paint_background(pixels.data(), 8, 0, 0);
    EXPECT_EQ(pixels[5 * kMenuBackgroundWidth + 11], 0xFFF8F0C0u);
}
