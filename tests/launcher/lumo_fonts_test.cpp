/*
 * Builds the launcher's ImGui font atlas with real, missing and copied font files and checks the
 * glyphs, sizes and emoji that end up in it, then checks how asset paths are resolved. Emoji take
 * two builds: the first sets the pixel size, converting text then assigns a private character and
 * requests a rebuild, and the next build puts its picture into the atlas. The emoji cache and the
 * one-time backend report outlive a single test, so the emoji test resets the cache at both ends
 * and the report tests depend on being the process's first build.
 */
#include "launcher/lumo_fonts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_theme.h"
#include "platform/emoji_raster.h"
#include "platform/sdl3_compat.h"
#include "support/imgui_frame.h"
#include "support/temp_dir.h"

namespace {

std::string font_file(const char* name) { return std::string(LUMO_ASSET_DIR) + "/fonts/" + name; }

// True for a directory too, since just the success of stat is tested.
bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// The lookup without fallback returns null for a missing character, where FindGlyph would give the
// substitute glyph and hide the gap. The result points into the font's own glyph array, so look it
// up again after a rebuild.
const ImFontGlyph* glyph(ImWchar c) { return ImGui::GetIO().Fonts->Fonts[0]->FindGlyphNoFallback(c); }

LumoTheme default_theme() {
    LumoTheme theme;
    lumo_theme_default(&theme);
    return theme;
}

// Every sequence drawn as a solid green square of the asked size.
bool green_square(const char*, size_t, int size, LumoEmojiBitmap* out) {
    // Ownership of this block passes to the caller through out.
    auto* pixels = static_cast<uint8_t*>(std::malloc(size_t(size) * size * 4));
    for (int i = 0; i < size * size; ++i) {
        // Three different channel values, so a swap of red and blue on the way to the atlas would
        // show.
        pixels[i * 4 + 0] = 10;
        pixels[i * 4 + 1] = 200;
        pixels[i * 4 + 2] = 30;
        pixels[i * 4 + 3] = 255;
    }
    *out = {size, size, pixels};
    return true;
}

} // namespace

TEST(LumoFonts, MergesTheJapaneseAndSymbolFontsAtTheScaledSize) {
    const std::string ui = font_file("LatoLatin-Regular.ttf"), jp = font_file("NotoSansJP-Subset.ttf"),
                      symbols = font_file("NotoSansSymbols2-Regular.ttf");
    if (!exists(ui) || !exists(jp) || !exists(symbols)) GTEST_SKIP() << "launcher fonts not installed";
    ImGuiFrame frame;
    // At scale 2 the 18 pixel font is rasterised at 18 * 2 = 36, and the global scale of 1 / 2
    // brings it back to 18 units on screen with twice the detail.
    lumo_ui_build_fonts(default_theme(), 2.0f, ui.c_str(), jp.c_str(), symbols.c_str(),
                        font_file("OpenMoji-black-glyf.ttf").c_str());
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    // One font, because the further files are merged into the first; text can then mix scripts
    // without switching fonts.
    ASSERT_EQ(atlas->Fonts.Size, 1);
    EXPECT_EQ(atlas->Fonts[0]->FontSize, 36.0f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 0.5f);
    EXPECT_EQ(atlas->ConfigData[0].OversampleH, 2);
    EXPECT_EQ(atlas->ConfigData[0].OversampleV, 2);
    for (ImWchar c : {ImWchar('A'), ImWchar(0xE9), ImWchar(0x2014), ImWchar(0x3042), ImWchar(0x65E5),
                      ImWchar(0x2605), ImWchar(0x25B6), ImWchar(0x26A0)})
        EXPECT_NE(glyph(c), nullptr) << std::hex << c;
    EXPECT_EQ(glyph(0x0100), nullptr); // beyond every range given
    EXPECT_EQ(ImGui::GetStyle().WindowPadding.x, 24.0f);
    frame.frame([] { ImGui::TextUnformatted("\xE6\x97\xA5\xE6\x9C\xAC ok \xE2\x98\x85"); });
}

// A rebuild for a new emoji or scale reads no file: the fonts are kept from the first build.
TEST(LumoFonts, ARebuildNeedsNoFontFile) {
    const std::string jp = font_file("NotoSansJP-Subset.ttf");
    if (!exists(jp)) GTEST_SKIP() << "launcher fonts not installed";
    TempDir dir;
    // A copy, so that the test can delete the file without touching the installed one.
    const std::string copy = dir.file("jp.ttf");
    write_file(copy, read_bytes(jp));
    ImGuiFrame frame;
    lumo_ui_build_fonts(default_theme(), 1.0f, "", copy.c_str(), "", "");
    ASSERT_NE(glyph(0x3042), nullptr);
    std::remove(copy.c_str());
    // The same path is passed although the file is gone; the kana glyph below can then come just
    // from the data kept by the first build.
    lumo_ui_build_fonts(default_theme(), 2.0f, "", copy.c_str(), "", "");
    EXPECT_NE(glyph(0x3042), nullptr);
    EXPECT_EQ(ImGui::GetIO().Fonts->Fonts[0]->FontSize, 36.0f);
    frame.frame([] { ImGui::TextUnformatted("\xE3\x81\x82"); });
}

TEST(LumoFonts, MissingFilesFallBackOrAreSkipped) {
    ImGuiFrame frame;
    // A scale of 0 is taken as 1, which the font size of 18 and the global scale of 1 below
    // confirm. A null path is skipped like an empty one.
    lumo_ui_build_fonts(default_theme(), 0.0f, "/nonexistent/ui.ttf", "", "/nonexistent/symbols.ttf", nullptr);
    ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    ASSERT_EQ(atlas->Fonts.Size, 1);
    // ImGui's built-in font carries its size after the name, so just the 11 letters of
    // "ProggyClean" are compared.
    EXPECT_EQ(std::strncmp(atlas->ConfigData[0].Name, "ProggyClean", 11), 0);
    EXPECT_EQ(atlas->Fonts[0]->FontSize, 18.0f);
    EXPECT_EQ(ImGui::GetIO().FontGlobalScale, 1.0f);
    EXPECT_NE(glyph('A'), nullptr);
    EXPECT_EQ(glyph(0x3042), nullptr);
    EXPECT_FALSE(lumo_ui_add_font_file(nullptr, 18, 1, atlas->GetGlyphRangesDefault()));
    EXPECT_FALSE(lumo_ui_add_font_file("/nonexistent.ttf", 18, 1, atlas->GetGlyphRangesDefault()));
    EXPECT_FALSE(lumo_ui_add_font_file(font_file("LatoLatin-Regular.ttf").c_str(), 18, 1, nullptr));
    frame.frame([] { ImGui::TextUnformatted("still draws"); });
}

TEST(LumoFonts, ReportsTheEmojiBackendOnlyOnTheFirstBuild) {
    ImGuiFrame frame;
    testing::internal::CaptureStderr();
    lumo_ui_build_fonts(default_theme(), 1.0f, "", "", "", "");
    // Reading the text also ends the capture, which must happen before the next one starts:
    // GoogleTest allows one stderr capture at a time.
    const std::string first = testing::internal::GetCapturedStderr();
    testing::internal::CaptureStderr();
    lumo_ui_build_fonts(default_theme(), 1.0f, "", "", "", "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Run on its own (as ctest does), this is the process's first build.
    if (!first.empty()) {
        EXPECT_EQ(first, std::string("[lumo] color emoji backend: ") + lumo_emoji_backend_name() + "; flags: " +
                             (lumo_flags_sheet_loaded() ? "bundled sheet" : "provider") + "\n");
    }
}

TEST(LumoFonts, EmojiGlyphsAreCopiedInAndKeepTheirColours) {
    ImGuiFrame frame;
    LumoEmojiCache& cache = lumo_ui_emoji_cache();
    cache = LumoEmojiCache{};
    // Set before the build and the conversion, so no installed emoji font is needed.
    cache.render = green_square;
    lumo_ui_build_fonts(default_theme(), 1.0f, "", "", "", "");
    EXPECT_EQ(cache.pixel_size, 18);

    char text[64];
    lumo_ui_emoji_text("go \xF0\x9F\x9A\x80!", text, sizeof text);
    uint32_t cp = 0;
    // The private character follows "go " at byte 3 and takes three bytes, as U+E000 and its
    // neighbours do in UTF-8.
    ASSERT_EQ(lumo_utf8_decode(text + 3, 3, &cp), 3u);
    ASSERT_GE(cp, kLumoEmojiFirstCodepoint);
    EXPECT_TRUE(lumo_ui_emoji_rebuild_requested());
    EXPECT_EQ(glyph(static_cast<ImWchar>(cp)), nullptr); // shown from the next build on

    lumo_ui_build_fonts(default_theme(), 1.0f, "", "", "", "");
    EXPECT_FALSE(lumo_ui_emoji_rebuild_requested());
    const ImFontGlyph* g = glyph(static_cast<ImWchar>(cp));
    ASSERT_NE(g, nullptr);
    EXPECT_TRUE(g->Colored);
    // The 18 pixel picture plus one pixel of spacing.
    EXPECT_EQ(g->AdvanceX, 19.0f);
    unsigned char* pixels;
    int w, h;
    ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    // U and V are fractions of the texture, so their mean times its size is the glyph's centre,
    // away from edges and padding. For example, U0 = 0.25 and U1 = 0.5 in a 512 wide texture give
    // 192.
    const int cx = int((g->U0 + g->U1) / 2 * w), cy = int((g->V0 + g->V1) / 2 * h);
    const unsigned char* p = pixels + (size_t(cy) * w + cx) * 4;
    EXPECT_EQ(std::vector<int>(p, p + 4), (std::vector<int>{10, 200, 30, 255}));

    // Red text leaves the emoji's own colours alone.
    ImU32 emoji_col = 0, letter_col = 0;
    frame.frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 200));
        ImGui::Begin("emoji");
        ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(255, 0, 0, 255));
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
        for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer) {
            // The glyph's top left corner identifies its quad. Exact comparison of floats works
            // because ImGui copies the glyph's U0 and V0 into the vertex.
            if (v.uv.x == g->U0 && v.uv.y == g->V0) emoji_col = v.col;
            else if (v.col == IM_COL32(255, 0, 0, 255)) letter_col = v.col;
        }
        ImGui::End();
    });
    // The vertex colour multiplies the texture, so white leaves the picture unchanged. The
    // letters' red below shows that the pushed colour was in force.
    EXPECT_EQ(emoji_col, IM_COL32(255, 255, 255, 255));
    EXPECT_EQ(letter_col, IM_COL32(255, 0, 0, 255));
    cache = LumoEmojiCache{}; // the green squares stay out of later tests

}

// Run by ctest with XDG_DATA_DIRS naming no colour emoji font; skipped where the font is found.
TEST(LumoFontsWithoutEmojiFont, TheBackendIsNoneAndTextStaysUtf8) {
    if (!emoji_raster_font_path().empty()) GTEST_SKIP() << "a colour emoji font is installed";
    ImGuiFrame frame;
    testing::internal::CaptureStderr();
    lumo_ui_build_fonts(default_theme(), 1.0f, "", "", "", "");
    // The exact text needs the first build of the process and no flag sheet loaded, so this test
    // cannot follow another font build.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[lumo] color emoji backend: none; flags: provider\n");
    EXPECT_FALSE(lumo_emoji_available());
    char out[32];
    lumo_ui_emoji_text("ok \xF0\x9F\x98\x80", out, sizeof out);
    EXPECT_STREQ(out, "ok \xF0\x9F\x98\x80");
    EXPECT_FALSE(lumo_ui_emoji_rebuild_requested());
}

TEST(LumoAssetPath, RelativePathsHangOffTheProgramFolder) {
    const std::string base = sdl3_base_path();
    ASSERT_FALSE(base.empty());
    ASSERT_EQ(base.back(), '/');
    struct Case {
        const char* path;
        std::string want;
    };
    // A path counts as absolute when it starts with a slash, or with a letter, a colon and a
    // slash; backslashes are turned into slashes either way. "1:/x" has no drive letter and "C:"
    // no slash, so both are put after the base folder. Empty and null give the folder itself.
    const Case cases[] = {
        {"C:/x", "C:/x"},
        {"c:\\games\\x.png", "c:/games/x.png"},
        {"/x", "/x"},
        {"\\x", "/x"},
        {"assets\\img\\a.png", base + "assets/img/a.png"},
        {"assets/fonts/LatoLatin-Regular.ttf", base + "assets/fonts/LatoLatin-Regular.ttf"},
        {"1:/x", base + "1:/x"},
        {"C:", base + "C:"},
        {"", base},
        {nullptr, base},
    };
    for (const Case& c : cases) EXPECT_EQ(lumo_asset_path(c.path), c.want) << (c.path ? c.path : "(null)");
}
