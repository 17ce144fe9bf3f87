/*
 * Draws emoji with whatever colour font the machine has and checks size, colour and rough shape,
 * as exact pixels differ between fonts. The drawing tests skip themselves when no font is found. A
 * refused drawing must give null and set both sizes to zero.
 */
#include "platform/emoji_raster.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

// Owns one drawn picture of four bytes per pixel and frees it with free, which accepts null after
// a failed draw. A copy would free the same pixels twice, so it is passed by reference.
struct Drawn {
    uint8_t* pixels = nullptr;
    int width = 0, height = 0;
    ~Drawn() { std::free(pixels); }
};

// Visible pixels whose channels differ clearly: the glyph came out in colour.
int coloured_pixels(const Drawn& d) {
    int count = 0;
    for (int i = 0; i < d.width * d.height; ++i) {
        const uint8_t* p = d.pixels + i * 4;
        // The gap between the strongest and weakest channel: a grey of 120, 120, 120 gives 0, a
        // yellow of 255, 200, 40 gives 215.
        const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        count += p[3] > 128 && spread > 48;
    }
    return count;
}

} // namespace

TEST(EmojiRaster, DrawsSequencesInColourFromTheSystemFont) {
    if (emoji_raster_font_path().empty()) GTEST_SKIP() << "no colour emoji font installed";
    struct Case {
        const char* name;
        const char* utf8;
    };
    const Case cases[] = {
        {"grinning face", "\xF0\x9F\x98\x80"},
        {"woman technologist", "\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"},
        {"thumbs up, medium skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
        {"flag of Japan", "\xF0\x9F\x87\xAF\xF0\x9F\x87\xB5"},
        {"keycap one", "1\xEF\xB8\x8F\xE2\x83\xA3"},
    };
    // The plain face is the yardstick for the widths below; its UTF-8 form is 4 bytes long.
    Drawn face;
    face.pixels = emoji_raster_draw(cases[0].utf8, 4, 32, &face.width, &face.height);
    ASSERT_NE(face.pixels, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drawn d;
        d.pixels = emoji_raster_draw(c.utf8, std::strlen(c.utf8), 32, &d.width, &d.height);
        ASSERT_NE(d.pixels, nullptr);
        EXPECT_EQ(d.height, 32);
        // Shaping made the sequence one glyph, not a row of its parts.
        EXPECT_LE(d.width, face.width * 3 / 2);
        // With a face 38 wide, widths from 20 to 57 pass, while two glyphs side by side would take
        // about 76.
        EXPECT_GT(d.width, face.width / 2);
        // At least 129 clearly coloured pixels, just over an eighth of a 32 by 32 square.
        EXPECT_GT(coloured_pixels(d), 32 * 32 / 8);
    }
    // The font draws the joined family as one (grey) pictogram.
    const char* family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    Drawn d;
    d.pixels = emoji_raster_draw(family, std::strlen(family), 32, &d.width, &d.height);
    ASSERT_NE(d.pixels, nullptr);
    EXPECT_EQ(d.width, face.width);
}

TEST(EmojiRaster, RefusesWhatItCannotDraw) {
    if (emoji_raster_font_path().empty()) GTEST_SKIP() << "no colour emoji font installed";
    struct Case {
        const char* name;
        const char* utf8;
        int size;
    };
    const Case cases[] = {
        {"a letter the font lacks", "Q", 32},
        {"malformed bytes", "\xFF\xFE\x80", 32},
        {"empty", "", 32},
        {"size 0", "\xF0\x9F\x98\x80", 0},
        {"size 1025", "\xF0\x9F\x98\x80", 1025},
        {"wider than 1024 at that height", "\xF0\x9F\x98\x80", 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -1 shows that the call itself wrote the zeros.
        int w = -1, h = -1;
        EXPECT_EQ(emoji_raster_draw(c.utf8, std::strlen(c.utf8), c.size, &w, &h), nullptr);
        EXPECT_EQ(w, 0);
        EXPECT_EQ(h, 0);
    }
    // The extremes of the size range are drawn.
    for (int size : {1, 900}) {
        Drawn d;
        d.pixels = emoji_raster_draw("\xF0\x9F\x98\x80", 4, size, &d.width, &d.height);
        ASSERT_NE(d.pixels, nullptr) << size;
        EXPECT_EQ(d.height, size);
        // At height 900 this still admits a glyph 1.13 times as wide as it is tall.
        EXPECT_LE(d.width, 1024);
    }
}

TEST(EmojiRaster, FindsTheFontOnlyUnderTheDataFolders) {
    const char* old = std::getenv("XDG_DATA_DIRS");
    const std::string saved = old ? old : "";
    // One entry is relative and the other does not exist, so neither may yield a font. The
    // variable must be read afresh here, not answered from a path found by an earlier test.
    setenv("XDG_DATA_DIRS", "relative/share:/nonexistent-data-folder", 1);
    EXPECT_EQ(emoji_raster_font_path(), "");
    if (old) setenv("XDG_DATA_DIRS", saved.c_str(), 1);
    else unsetenv("XDG_DATA_DIRS");
}
