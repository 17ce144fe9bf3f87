/*
 * Exercises the launcher's emoji layer from raw bytes up to pixels: decoding and encoding UTF-8,
 * measuring and finding emoji sequences, and drawing them from a flag sheet or a font. Sequence
 * lengths and offsets are in bytes. The flag sheet is state kept between lumo_flags_ calls, so the
 * tests that ask about a flag's presence or drawing install their own sheet first. A drawn bitmap
 * is released with lumo_emoji_bitmap_free before its test ends.
 */
#include "launcher/lumo_emoji.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/emoji_raster.h"
#include "support/png_file.h"
#include "support/temp_dir.h"

#include "support/utf8_text.h"

namespace {

// A 26 x 26 sheet of cw x ch cells, all transparent.
struct Sheet {
    // Size of one cell in pixels; the whole sheet is 26 times as large on each side.
    int cw, ch;
    std::vector<uint8_t> rgba;
    // Zero bytes give each pixel alpha 0, and a cell with nothing but such pixels is no flag. For
    // 20 x 15 cells this is 520 * 390 * 4 = 811200 bytes.
    Sheet(int cell_w, int cell_h) : cw(cell_w), ch(cell_h), rgba(size_t(26 * cw) * 26 * ch * 4, 0) {}
    // The first letter picks the row and the second the column, so J,P and P,J are different
    // cells. With 20 x 15 cells J,P starts at px = 15 * 20 = 300, py = 9 * 15 = 135, which is byte
    // (135 * 520 + 300) * 4 = 282000. The letters must be capitals, as the index is not checked
    // here.
    uint8_t* at(char first, char second, int x, int y) {
        const int px = (second - 'A') * cw + x, py = (first - 'A') * ch + y;
        return &rgba[(size_t(py) * 26 * cw + px) * 4];
    }
    // p holds one pixel as R, G, B, A; more than four values would run into the next pixel.
    void set(char first, char second, int x, int y, std::initializer_list<uint8_t> p) {
        std::copy(p.begin(), p.end(), at(first, second, x, y));
    }
    bool load() { return lumo_flags_sheet_set(rgba.data(), 26 * cw, 26 * ch); }
};

// Regional indicators start at U+1F1E6 for A, so 0x1F1EF is offset 9, J, and 0x1F1F5 is offset 15,
// P. Each takes four bytes, eight together.
const std::string kJapan = utf8({0x1F1EF, 0x1F1F5});

} // namespace

// Broken input yields U+FFFD and uses one byte, so a caller's loop moves on and can pick up again
// at the next byte. Empty input uses 0, so such a loop must stop on the length.
TEST(LumoUtf8, DecodesWithoutCheckingForms) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t code_point;
        size_t used;
    };
    // Three-byte example: E2 82 AC gives 0x2 << 12 | 0x02 << 6 | 0x2C = 0x20AC. The literals are
    // split before "A" because A is a hex digit and would otherwise join the escape.
    const Case cases[] = {
        {"empty", "", 0, 0},
        {"ascii", "A", 0x41, 1},
        {"two bytes", "\xC3\xA9", 0xE9, 2},
        {"three bytes", "\xE2\x82\xAC", 0x20AC, 3},
        {"four bytes", "\xF0\x9F\x98\x80", 0x1F600, 4},
        {"over-long form kept", "\xC0\x80", 0, 2},
        {"surrogate kept", "\xED\xA0\x80", 0xD800, 3},
        {"stray continuation", "\x80" "A", 0xFFFD, 1},
        {"cut sequence", "\xE2\x82", 0xFFFD, 1},
        {"lead without continuation", "\xC3" "A", 0xFFFD, 1},
        {"0xF8", "\xF8\x80\x80\x80\x80", 0xFFFD, 1},
        {"0xFF", "\xFF", 0xFFFD, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A value no case expects, so the empty input shows that the decoder writes the 0 itself.
        uint32_t cp = 12345;
        EXPECT_EQ(lumo_utf8_decode(c.bytes.data(), c.bytes.size(), &cp), c.used);
        EXPECT_EQ(cp, c.code_point);
    }
    // The length given bounds the read, not the terminator.
    uint32_t cp;
    EXPECT_EQ(lumo_utf8_decode("\xF0\x9F\x98\x80", 3, &cp), 1u);
    EXPECT_EQ(cp, 0xFFFDu);
}

TEST(LumoUtf8, EncodesEveryLengthAndDecodesBack) {
    struct Case {
        uint32_t code_point;
        int bytes;
    };
    // Both sides of each change in length are covered: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF and
    // 0x10000.
    for (const Case c : {Case{0x41, 1}, {0x7F, 1}, {0x80, 2}, {0x7FF, 2}, {0x800, 3}, {0xE000, 3},
                         {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4}}) {
        // Room for the longest form but no terminator, which is why the decode below is given the
        // length.
        char out[4];
        ASSERT_EQ(lumo_utf8_encode(c.code_point, out), c.bytes) << std::hex << c.code_point;
        uint32_t back;
        EXPECT_EQ(lumo_utf8_decode(out, c.bytes, &back), size_t(c.bytes));
        EXPECT_EQ(back, c.code_point);
    }
}

TEST(LumoEmojiSequence, LengthsByTheRules) {
    // Tag characters are ASCII shifted up by 0xE0000, so these five spell gbeng in 20 bytes. With
    // the flag before and U+E007F after, the sequence is 4 + 20 + 4 = 28 bytes; without that end
    // mark just the flag's 4 count.
    const std::string tags = utf8({0xE0067, 0xE0062, 0xE0065, 0xE006E, 0xE0067});
    struct Case {
        const char* name;
        std::string text;
        size_t length;
    };
    // A length of 0 means that no sequence starts at the first byte. U+FE0F and U+20E3 take three
    // bytes each, so the keycap with variation is 1 + 3 + 3 = 7.
    const Case cases[] = {
        {"digit and keycap", "1" + utf8({0x20E3}), 4},
        {"digit, variation and keycap", "1" + utf8({0xFE0F, 0x20E3}), 7},
        {"hash keycap", "#" + utf8({0x20E3}), 4},
        {"digit alone", "1", 0},
        {"digit and variation only", "7" + utf8({0xFE0F}), 0},
        {"heart alone", utf8({0x2764}), 0},
        {"heart and variation", utf8({0x2764, 0xFE0F}), 6},
        {"text symbol, variation, skin tone", utf8({0x261D, 0xFE0F, 0x1F3FB}), 10},
        {"thumbs up and skin tone", utf8({0x1F44D, 0x1F3FD}), 8},
        {"face and variation", utf8({0x1F600, 0xFE0F}), 7},
        {"skin tone takes no second one", utf8({0x1F3FB, 0x1F3FC}), 4},
        {"tag flag", utf8({0x1F3F4}) + tags + utf8({0xE007F}), 28},
        {"tag run without its end", utf8({0x1F3F4}) + tags, 4},
        {"lone regional indicator", utf8({0x1F1EF}), 4},
        {"regional pair", kJapan, 8},
        {"regional triple takes two", kJapan + utf8({0x1F1FA}), 8},
        {"watch (list A, BMP)", utf8({0x231A}), 3},
        {"plain letter", "a", 0},
        {"copyright without variation", utf8({0xA9}), 0},
        {"empty", "", 0},
        {"malformed byte", "\xFF", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lumo_emoji_cluster_len(c.text.data(), c.text.size()), c.length);
    }
}

// A joiner belongs to the match when another sequence follows it; otherwise the match ends before
// it. The family is 4 + 3 + 4 + 3 + 4 = 18 bytes, found at 1 after the x.
TEST(LumoEmojiSequence, FindJoinsSequencesAcrossJoiners) {
    const std::string man = utf8({0x1F468}), woman = utf8({0x1F469}), girl = utf8({0x1F467});
    const std::string zwj = utf8({0x200D});
    struct Case {
        const char* name;
        std::string text;
        size_t from;
        bool found;
        size_t start, length;
    };
    // from may fall inside a character: with from = 1 the man's other three bytes are passed over
    // as stray continuations, and the girl is found at 4 + 1 = 5.
    const Case cases[] = {
        {"sequence in text", "hi " + utf8({0x1F44D, 0x1F3FD}) + " there", 0, true, 3, 8},
        {"joined pair", man + zwj + woman, 0, true, 0, 11},
        {"joined family", "x" + man + zwj + woman + zwj + girl + "y", 0, true, 1, 18},
        {"trailing joiner left out", man + zwj, 0, true, 0, 4},
        {"joiner before plain text", man + zwj + "a", 0, true, 0, 4},
        {"no sequence", "plain text", 0, false, 0, 0},
        {"after malformed bytes", "\x80\xFF" + woman, 0, true, 2, 4},
        {"from past the first", man + " " + girl, 1, true, 5, 4},
        {"from the end", man, 4, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t start = 99, length = 99;
        EXPECT_EQ(lumo_emoji_find(c.text.data(), c.text.size(), c.from, &start, &length), c.found);
        if (!c.found) continue;
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(length, c.length);
    }
}

TEST(LumoFlags, LettersOfExactlyOnePair) {
    char a = 0, b = 0;
    EXPECT_TRUE(lumo_flag_letters(kJapan.data(), kJapan.size(), &a, &b));
    EXPECT_EQ(a, 'J');
    EXPECT_EQ(b, 'P');
    const std::string az = utf8({0x1F1E6, 0x1F1FF});
    EXPECT_TRUE(lumo_flag_letters(az.data(), az.size(), &a, &b));
    EXPECT_EQ(a, 'A');
    EXPECT_EQ(b, 'Z');
    // The last two are eight bytes long like a real pair, so the length alone cannot decide.
    for (const std::string& not_pair : {kJapan.substr(0, 4), kJapan + "x", utf8({0x1F600, 0x1F600}), std::string("ABCDEFGH")})
        EXPECT_FALSE(lumo_flag_letters(not_pair.data(), not_pair.size(), &a, &b));
}

TEST(LumoFlags, SheetSidesMustBeMultiplesOf26) {
    struct Case {
        int width, height;
        bool taken;
    };
    for (const Case c : {Case{520, 390, true}, {500, 390, false}, {26, 26, true}, {0, 26, false}, {520, 25, false}}) {
        // The lower bound of 1 keeps the buffer non-empty for width 0, so that refusal is about
        // the size and not about a null pointer.
        std::vector<uint8_t> rgba(size_t(std::max(c.width, 1)) * std::max(c.height, 1) * 4, 255);
        EXPECT_EQ(lumo_flags_sheet_set(rgba.data(), c.width, c.height), c.taken) << c.width << "x" << c.height;
    }
    // 520 x 390 cells are 20 x 15: a flag drawn 15 high is 20 wide.
    Sheet sheet(20, 15);
    sheet.set('J', 'P', 0, 0, {1, 2, 3, 255});
    ASSERT_TRUE(sheet.load());
    LumoEmojiBitmap flag{};
    ASSERT_TRUE(lumo_flag_render('J', 'P', 15, &flag));
    EXPECT_EQ(flag.width, 20);
    EXPECT_EQ(flag.height, 15);
    lumo_emoji_bitmap_free(&flag);
    // A refused sheet keeps the one before.
    std::vector<uint8_t> narrow(size_t(500) * 390 * 4, 0);
    EXPECT_FALSE(lumo_flags_sheet_set(narrow.data(), 500, 390));
    EXPECT_TRUE(lumo_flag_present('J', 'P'));
    // The free above cleared the record, so no stale pointer is left in it.
    EXPECT_EQ(flag.pixels, nullptr);
    EXPECT_EQ(flag.width, 0);
}

TEST(LumoFlags, PresenceAndAreaWeightedDrawing) {
    Sheet sheet(2, 2);
    // Cell J,P: opaque red and blue over a transparent green row.
    sheet.set('J', 'P', 0, 0, {255, 0, 0, 255});
    sheet.set('J', 'P', 1, 0, {0, 0, 255, 255});
    sheet.set('J', 'P', 0, 1, {0, 255, 0, 0});
    sheet.set('J', 'P', 1, 1, {0, 255, 0, 0});
    // Alpha 1 in a single pixel is enough for the cell to count as a flag.
    sheet.set('Z', 'Z', 1, 1, {9, 9, 9, 1});
    ASSERT_TRUE(sheet.load());
    EXPECT_TRUE(lumo_flags_sheet_loaded());
    EXPECT_TRUE(lumo_flag_present('J', 'P'));
    EXPECT_TRUE(lumo_flag_present('j', 'p'));
    EXPECT_TRUE(lumo_flag_present('Z', 'Z'));
    EXPECT_FALSE(lumo_flag_present('P', 'J'));
    // '[' comes right after 'Z' in ASCII, so this is the first value past the range.
    EXPECT_FALSE(lumo_flag_present('[', 'A'));
    EXPECT_FALSE(lumo_flag_present('J', '1'));

    LumoEmojiBitmap one{};
    ASSERT_TRUE(lumo_flag_render('J', 'P', 1, &one));
    ASSERT_EQ(one.width, 1);
    // Colour is weighted by alpha, so the transparent green adds nothing: red is 255 * 255 / 510 =
    // 127.5, rounded to 128, and blue the same. Alpha is the plain mean, 510 / 4 = 127.5, also
    // 128.
    EXPECT_EQ(std::vector<uint8_t>(one.pixels, one.pixels + 4), (std::vector<uint8_t>{128, 0, 128, 128}));
    lumo_emoji_bitmap_free(&one);

    LumoEmojiBitmap out{};
    EXPECT_FALSE(lumo_flag_render('J', 'P', 0, &out));
    EXPECT_FALSE(lumo_flag_render('J', 'P', 1025, &out));
    EXPECT_FALSE(lumo_flag_render('A', 'A', 4, &out)); // an empty cell is no flag
    EXPECT_EQ(out.pixels, nullptr);

    // The sequence's own drawing goes to the sheet for a pair it has.
    LumoEmojiBitmap drawn{};
    // Each source pixel of the 2 x 2 cell covers 2 x 2 output pixels here, so the first one stays
    // pure red.
    ASSERT_TRUE(lumo_emoji_render(kJapan.data(), kJapan.size(), 4, &drawn));
    EXPECT_EQ(drawn.width, 4);
    EXPECT_EQ(drawn.height, 4);
    EXPECT_EQ(std::vector<uint8_t>(drawn.pixels, drawn.pixels + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    lumo_emoji_bitmap_free(&drawn);
    lumo_emoji_bitmap_free(nullptr);
}

TEST(LumoEmojiRender, RefusesBadRequestsWithTheRecordZeroed) {
    // Filled with non-zero values to show that a refusal clears them. The pointer is not from the
    // heap, so a refusal must overwrite it and not free it.
    LumoEmojiBitmap out{3, 3, reinterpret_cast<uint8_t*>(&out)};
    EXPECT_FALSE(lumo_emoji_render(nullptr, 4, 16, &out));
    EXPECT_EQ(out.pixels, nullptr);
    EXPECT_FALSE(lumo_emoji_render("\xF0\x9F\x98\x80", 0, 16, &out));
    EXPECT_FALSE(lumo_emoji_render("\xF0\x9F\x98\x80", 4, 0, &out));
    EXPECT_FALSE(lumo_emoji_render("\xF0\x9F\x98\x80", 4, 16, nullptr));
    EXPECT_EQ(out.width, 0);
}

TEST(LumoEmojiRender, TheProviderIsTheSystemFont) {
    if (emoji_raster_font_path().empty()) GTEST_SKIP() << "no colour emoji font installed";
    EXPECT_TRUE(lumo_emoji_available());
    EXPECT_STREQ(lumo_emoji_backend_name(), "freetype");
    LumoEmojiBitmap out{};
    ASSERT_TRUE(lumo_emoji_render("\xF0\x9F\x98\x80", 4, 18, &out));
    EXPECT_EQ(out.height, 18);
    lumo_emoji_bitmap_free(&out);
}

TEST(LumoFlags, LoadsTheSheetFromAPng) {
    TempDir dir;
    // An opaque sheet: every cell is a flag.
    const std::vector<uint32_t> opaque(size_t(520) * 390, 0x00C01020);
    const std::string good = dir.path() + "/flags.png", narrow = dir.path() + "/narrow.png";
    ASSERT_TRUE(write_png(good, opaque.data(), 520, 390, 520));
    ASSERT_TRUE(write_png(narrow, opaque.data(), 500, 390, 500));
    EXPECT_FALSE(lumo_flags_sheet_load(""));
    EXPECT_FALSE(lumo_flags_sheet_load(nullptr));
    EXPECT_FALSE(lumo_flags_sheet_load((dir.path() + "/missing.png").c_str()));
    EXPECT_FALSE(lumo_flags_sheet_load(narrow.c_str()));
    ASSERT_TRUE(lumo_flags_sheet_load(good.c_str()));
    EXPECT_TRUE(lumo_flag_present('Z', 'A'));
    LumoEmojiBitmap flag{};
    ASSERT_TRUE(lumo_flag_render('Z', 'A', 30, &flag));
    // Cells are 20 x 15, so a height of 30 gives a width of 30 * 20 / 15 = 40.
    EXPECT_EQ(flag.width, 40);
    EXPECT_EQ(std::vector<uint8_t>(flag.pixels, flag.pixels + 4), (std::vector<uint8_t>{0xC0, 0x10, 0x20, 255}));
    lumo_emoji_bitmap_free(&flag);
}
