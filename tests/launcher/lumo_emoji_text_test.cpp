#include "launcher/lumo_emoji_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "services/text.h"
#include "support/utf8_text.h"

namespace {

const std::string kRocket = utf8({0x1F680});
const std::string kHeart = utf8({0x2764, 0xFE0F});
const std::string kThumbTone = utf8({0x1F44D, 0x1F3FD});
const std::string kFamily = utf8({0x1F468, 0x200D, 0x1F469, 0x200D, 0x1F467});
const std::string kKeycap = "1" + utf8({0xFE0F, 0x20E3});
const std::string kJapan = utf8({0x1F1EF, 0x1F1F5});

// A fake provider: every sequence but a refused one becomes a side x side bitmap.
int g_calls = 0;
int g_side = 18;
std::string g_refused;
bool fake_render(const char* utf8_text, size_t length, int, LumoEmojiBitmap* out) {
    ++g_calls;
    *out = {};
    if (std::string(utf8_text, length) == g_refused) return false;
    out->width = out->height = g_side;
    out->pixels = static_cast<uint8_t*>(std::calloc(size_t(g_side) * g_side, 4));
    return true;
}

// A cache whose fonts were built at 18 pixels.
struct Fixture : testing::Test {
    LumoEmojiCache cache;
    void SetUp() override {
        g_calls = 0;
        g_side = 18;
        g_refused.clear();
        cache.render = fake_render;
        lumo_ui_register_emoji_glyphs(cache, nullptr, nullptr, 18.0f);
    }
    std::string to_private(const std::string& text, size_t size = 1024) {
        std::string out(size, '\xAA');
        lumo_ui_emoji_text(cache, text.c_str(), out.data(), size);
        return out.c_str();
    }
    std::string to_utf8(const std::string& text, size_t size = 1024) {
        std::string out(size, '\xAA');
        lumo_ui_emoji_text_to_utf8(cache, text.c_str(), out.data(), size);
        return out.c_str();
    }
    // The n-th of many distinct sequences: a face with or without each skin tone.
    static std::string distinct(int n) {
        const uint32_t base = 0x1F400 + uint32_t(n / 6);
        return n % 6 ? utf8({base, 0x1F3FA + uint32_t(n % 6)}) : utf8({base});
    }
};

using LumoEmojiText = Fixture;

} // namespace

TEST_F(LumoEmojiText, EachDistinctSequenceGetsTheNextPrivateCharacter) {
    EXPECT_EQ(to_private("a" + kRocket + "b" + kHeart + kRocket), "a" + utf8({0xE000}) + "b" + utf8({0xE001, 0xE000}));
    EXPECT_EQ(g_calls, 2); // the second rocket was not drawn again
    EXPECT_TRUE(cache.rebuild_requested);
    ASSERT_EQ(cache.entries.size(), 2u);
    EXPECT_EQ(cache.entries[1].sequence, kHeart);
    EXPECT_EQ(cache.entries[1].code_point, 0xE001u);
    EXPECT_EQ(cache.entries[1].atlas_rect, -1);
    EXPECT_EQ(cache.bytes, 2u * 18 * 18 * 4);
    EXPECT_EQ(lumo_ui_emoji_codepoint(cache, kRocket.data(), kRocket.size()), 0xE000u);
    EXPECT_EQ(g_calls, 2);
}

TEST_F(LumoEmojiText, TextBeforeTheFirstFontBuildStaysUtf8) {
    LumoEmojiCache unbuilt;
    unbuilt.render = fake_render;
    char out[64];
    lumo_ui_emoji_text(unbuilt, ("x" + kRocket).c_str(), out, sizeof out);
    EXPECT_EQ(out, "x" + kRocket);
    EXPECT_EQ(g_calls, 0);
    EXPECT_TRUE(unbuilt.entries.empty());
}

TEST_F(LumoEmojiText, AFailedSequenceStaysUtf8AndIsNotTriedAgain) {
    g_refused = kFamily;
    EXPECT_EQ(to_private(kFamily + kFamily + kRocket), kFamily + kFamily + utf8({0xE001}));
    EXPECT_EQ(g_calls, 2);
    ASSERT_EQ(cache.entries.size(), 2u);
    EXPECT_FALSE(cache.entries[0].ready);
    // Its code point is taken, and converting it back still gives the sequence.
    EXPECT_EQ(to_utf8(utf8({0xE000})), kFamily);
}

TEST_F(LumoEmojiText, RoundTripsByteForByte) {
    const std::string texts[] = {
        "plain ascii",
        "",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC " + kRocket + kThumbTone + " " + kFamily + kKeycap + kJapan + kHeart,
        "broken \x80\xFF bytes " + kRocket + " and a cut \xE2\x82",
        "digits 123 and " + utf8({0x2764}) + " without its selector",
        kFamily + utf8({0x200D}) + "trailing joiner",
    };
    for (const std::string& text : texts) {
        const std::string once = to_private(text);
        EXPECT_EQ(to_utf8(once), text);
        EXPECT_EQ(to_private(to_utf8(once)), once);
    }
}

TEST_F(LumoEmojiText, OutputBuffersAreCutAtWholePieces) {
    char small[3] = {'x', 'x', 'x'};
    lumo_ui_emoji_text(cache, kRocket.c_str(), small, sizeof small);
    EXPECT_STREQ(small, ""); // three private bytes and the terminator do not fit
    char four[4];
    lumo_ui_emoji_text(cache, kRocket.c_str(), four, sizeof four);
    EXPECT_EQ(std::string(four), utf8({0xE000}));
    // Plain text is cut between characters, never inside one.
    EXPECT_EQ(to_private("ab\xE6\x97\xA5", 5), "ab");
    EXPECT_EQ(to_private("ab\xE6\x97\xA5" + kRocket + "z", 6), "ab\xE6\x97\xA5");
    // The reverse conversion stops before a sequence that does not fit.
    EXPECT_EQ(to_utf8("a" + utf8({0xE000}), 5), "a");
    // Nothing is written through a missing or empty buffer.
    lumo_ui_emoji_text(cache, "abc", nullptr, 8);
    char untouched = 'u';
    lumo_ui_emoji_text(cache, "abc", &untouched, 0);
    lumo_ui_emoji_text_to_utf8(cache, "abc", &untouched, 0);
    EXPECT_EQ(untouched, 'u');
    char out[8] = "junk";
    lumo_ui_emoji_text(cache, nullptr, out, sizeof out);
    EXPECT_STREQ(out, "");
}

TEST_F(LumoEmojiText, PrivateCharactersBeyondTheEntriesStayAsTheyAre) {
    to_private(kRocket);
    const std::string beyond = utf8({0xE001, 0xE400, 0xDFFF});
    EXPECT_EQ(to_utf8(beyond), beyond);
    // A lead byte whose continuation is a plain letter is no private character (U+E001 here).
    to_private(kHeart);
    EXPECT_EQ(to_utf8("\xEE\x80" "A"), "\xEE\x80" "A");
}

TEST_F(LumoEmojiText, TheCacheStopsAt1024EntriesAndAtItsByteBudget) {
    g_side = 4;
    for (int i = 0; i < 2000; ++i) {
        const std::string sequence = distinct(i);
        ASSERT_EQ(lumo_emoji_cluster_len(sequence.data(), sequence.size()), sequence.size()) << i;
        const uint32_t cp = lumo_ui_emoji_codepoint(cache, sequence.data(), sequence.size());
        EXPECT_EQ(cp, i < 1024 ? kLumoEmojiFirstCodepoint + uint32_t(i) : 0u) << i;
    }
    EXPECT_EQ(cache.entries.size(), kLumoEmojiMaxEntries);
    EXPECT_EQ(g_calls, 1024);
    // The 1025th stays as its own bytes in text.
    EXPECT_EQ(to_private(distinct(1024)), distinct(1024));

    // Large bitmaps reach the 8 MiB budget first: entries are made while the total is below it.
    LumoEmojiCache big;
    big.render = fake_render;
    lumo_ui_register_emoji_glyphs(big, nullptr, nullptr, 18.0f);
    g_side = 512; // 1 MiB each
    for (int i = 0; i < 20; ++i) lumo_ui_emoji_codepoint(big, distinct(i).data(), distinct(i).size());
    EXPECT_EQ(big.entries.size(), 8u);
    EXPECT_EQ(big.bytes, kLumoEmojiMaxBytes);
}

TEST_F(LumoEmojiText, ANewPixelSizeRedrawsEveryEntryWithinTheBudget) {
    to_private(kRocket + kHeart + kJapan);
    ASSERT_EQ(g_calls, 3);
    lumo_ui_register_emoji_glyphs(cache, nullptr, nullptr, 18.4f); // rounds to the same size
    EXPECT_EQ(g_calls, 3);
    g_side = 1024; // 4 MiB each: the third is past the budget
    lumo_ui_register_emoji_glyphs(cache, nullptr, nullptr, 36.0f);
    EXPECT_EQ(cache.pixel_size, 36);
    EXPECT_EQ(g_calls, 5);
    EXPECT_TRUE(cache.entries[0].ready);
    EXPECT_TRUE(cache.entries[1].ready);
    EXPECT_FALSE(cache.entries[2].ready);
    EXPECT_TRUE(cache.entries[2].pixels.empty());
    for (const LumoEmojiEntry& entry : cache.entries) EXPECT_EQ(entry.atlas_rect, -1);
}

TEST_F(LumoEmojiText, ReadyEntriesGetGlyphRectanglesInTheAtlas) {
    to_private(kRocket + kHeart);
    g_refused = kJapan;
    to_private(kJapan);
    ImFontAtlas atlas;
    ImFont* font = atlas.AddFontDefault();
    lumo_ui_register_emoji_glyphs(cache, &atlas, font, 18.0f);
    ASSERT_EQ(cache.entries.size(), 3u);
    EXPECT_GE(cache.entries[0].atlas_rect, 0);
    EXPECT_GE(cache.entries[1].atlas_rect, 0);
    EXPECT_EQ(cache.entries[2].atlas_rect, -1);
    const ImFontAtlasCustomRect* rect = atlas.GetCustomRectByIndex(cache.entries[1].atlas_rect);
    EXPECT_EQ(rect->GlyphID, 0xE001);
    EXPECT_EQ(rect->Width, 18);
    EXPECT_EQ(rect->GlyphAdvanceX, 19.0f);
    // Without a font nothing is placed.
    lumo_ui_register_emoji_glyphs(cache, &atlas, nullptr, 18.0f);
    EXPECT_EQ(cache.entries[0].atlas_rect, -1);
}

TEST(LumoEmojiInput, ATypedSequenceBecomesOnePrivateCharacter) {
    LumoEmojiCache& cache = lumo_ui_emoji_cache();
    cache = LumoEmojiCache{};
    cache.render = fake_render;
    lumo_ui_register_emoji_glyphs(cache, nullptr, nullptr, 18.0f);
    const std::string typed = "ab" + kHeart + "c";
    char buffer[64];
    std::strcpy(buffer, typed.c_str());
    ImGuiInputTextCallbackData data;
    data.EventFlag = ImGuiInputTextFlags_CallbackEdit;
    data.Flags = ImGuiInputTextFlags_CallbackEdit;
    data.Buf = buffer;
    data.BufSize = sizeof buffer;
    data.BufTextLen = int(typed.size());
    data.CursorPos = 2 + int(kHeart.size()); // just after the heart
    EXPECT_EQ(lumo_ui_emoji_input_callback(&data), 0);
    const uint32_t cp = lumo_ui_emoji_codepoint(kHeart.data(), kHeart.size());
    ASSERT_NE(cp, 0u);
    EXPECT_EQ(std::string(buffer), "ab" + utf8({cp}) + "c");
    EXPECT_EQ(data.BufTextLen, 6);
    EXPECT_EQ(data.CursorPos, 5);
    EXPECT_EQ(data.SelectionStart, 5);
    EXPECT_EQ(data.SelectionEnd, 5);

    // Already private text, and other events, are left alone.
    data.CursorPos = 1;
    lumo_ui_emoji_input_callback(&data);
    EXPECT_EQ(data.CursorPos, 1);
    std::strcpy(buffer, typed.c_str());
    data.BufTextLen = int(typed.size());
    data.EventFlag = ImGuiInputTextFlags_CallbackAlways;
    lumo_ui_emoji_input_callback(&data);
    EXPECT_EQ(std::string(buffer), typed);
    cache = LumoEmojiCache{};
}

TEST_F(LumoEmojiText, ATenKilobyteTextFillsTheBufferSafely) {
    std::string title;
    while (title.size() < 10240) title += "%s%n " + kRocket + "\xE6\x97\xA5" + distinct(int(title.size() % 700));
    char out[256];
    lumo_ui_emoji_text(cache, title.c_str(), out, sizeof out);
    const size_t length = std::strlen(out);
    EXPECT_LE(length, sizeof out - 1);
    EXPECT_EQ(text_utf8_fit(out, length), length); // ends on a whole character
    EXPECT_EQ(std::string(out).rfind("%s%n ", 0), 0u);
    char back[256];
    lumo_ui_emoji_text_to_utf8(cache, out, back, sizeof back);
    EXPECT_EQ(title.rfind(back, 0), 0u); // a prefix of the title, cut at a whole piece
}
