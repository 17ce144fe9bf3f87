// The atlas through the OpenGL back end on a virtual display: colour emoji reach the screen in
// their own colours after the rebuild they ask for.
#include "launcher/lumo_fonts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/imgui_compat.h"
#include "launcher/lumo_emoji.h"
#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_script.h"
#include "launcher/lumo_theme.h"
#include "platform/emoji_raster.h"
#include "platform/gl_api.h"
#include "platform/sdl3_compat.h"
#include "support/xvfb_display.h"

namespace {

constexpr int kWidth = 360, kHeight = 80;

std::string font(const char* name) { return std::string(LUMO_ASSET_DIR) + "/fonts/" + name; }

void build(const LumoTheme& theme) {
    lumo_ui_build_fonts(theme, 1.0f, font("LatoLatin-Regular.ttf").c_str(), font("NotoSansJP-Subset.ttf").c_str(),
                        font("NotoSansSymbols2-Regular.ttf").c_str(), font("OpenMoji-black-glyf.ttf").c_str());
}

// One frame of the text on the theme's background; the picture's RGBA rows, bottom row first.
std::vector<uint8_t> draw(const LumoTheme& theme, const char* text) {
    lumo_imgui_backends_new_frame();
    ImGui::NewFrame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImVec2(kWidth, kHeight));
    ImGui::Begin("##emoji", nullptr, ImGuiWindowFlags_NoDecoration);
    ImGui::TextUnformatted(text);
    ImGui::End();
    ImGui::Render();
    const LumoColour& bg = theme.colours[kLumoColBackground];
    g_gl.Viewport(0, 0, kWidth, kHeight);
    g_gl.ClearColor(bg.r, bg.g, bg.b, 1.0f);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    lumo_imgui_render_draw_data();
    std::vector<uint8_t> rgba(size_t(kWidth) * kHeight * 4);
    g_gl.PixelStorei(GL_PACK_ALIGNMENT, 1);
    g_gl.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

// Pixels that are clearly red: the rocket's flame, the heart and the flag's disc.
int red_pixels(const std::vector<uint8_t>& rgba) {
    int count = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) count += rgba[i] > 150 && rgba[i + 1] < 90 && rgba[i + 2] < 110;
    return count;
}

} // namespace

TEST(LumoFontsWindow, ColourEmojiReachTheScreenAfterTheirRebuild) {
#if defined(__SANITIZE_ADDRESS__)
    // Drawing through Mesa's JIT under the sanitizers' whole-stack unwinding deadlocks in the
    // unwinder; the atlas and its emoji are tested headless there.
    GTEST_SKIP() << "drawing through Mesa under AddressSanitizer";
#endif
    if (emoji_raster_font_path().empty()) GTEST_SKIP() << "no colour emoji font installed";
    static XvfbDisplay display;
    ASSERT_FALSE(display.name().empty()) << "scripts/setup installs Xvfb";
    setenv("DISPLAY", display.name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    ASSERT_TRUE(sdl3_init(kSdlInitVideo)) << sdl3_error();
    sdl3_gl_request_core_profile(3, 3);
    SdlWindow* window = sdl3_create_window("emoji", kWidth, kHeight, kSdlWindowOpenGl);
    ASSERT_NE(window, nullptr) << sdl3_error();
    SdlGlContext* context = sdl3_gl_create_context(window);
    ASSERT_NE(context, nullptr) << sdl3_error();
    ASSERT_GE(gl_api_load(sdl3_gl_get_proc_address), 33);
    ImGui::CreateContext();
    ImGui::GetIO().IniFilename = nullptr;
    ASSERT_TRUE(lumo_imgui_backends_init(window, context));

    // The sheet the build draws: the flag below comes from it.
    const std::string sheet = std::string(LUMO_ASSET_DIR) + "/img/flags.png";
    ASSERT_TRUE(lumo_flags_sheet_load(sheet.c_str())) << sheet;
    LumoTheme theme;
    lumo_theme_default(&theme);
    testing::internal::CaptureStderr();
    build(theme);
    // Run on its own (as ctest does), this is the process's first build, which says so.
    const std::string line = testing::internal::GetCapturedStderr();
    if (!line.empty()) {
        EXPECT_EQ(line, "[lumo] color emoji backend: freetype; flags: bundled sheet\n");
    }
    char text[128];
    lumo_ui_emoji_text("Glimmerfen \xF0\x9F\x9A\x80 \xE2\x9D\xA4\xEF\xB8\x8F \xF0\x9F\x87\xAF\xF0\x9F\x87\xB5 \xE6\x97\xA5\xE6\x9C\xAC",
                       text, sizeof text);
    // Until the rebuild the private characters have no glyphs.
    EXPECT_LT(red_pixels(draw(theme, text)), 10);
    ASSERT_TRUE(lumo_ui_emoji_rebuild_requested());
    build(theme);
    draw(theme, text);
    const std::vector<uint8_t> shown = draw(theme, text);
    EXPECT_GT(red_pixels(shown), 60);
    if (const char* dir = std::getenv("LUMO_TEST_SHOT_DIR"))
        lumo_script_screenshot((std::string(dir) + "/emoji_text.png").c_str(), kWidth, kHeight);

    lumo_imgui_backends_shutdown();
    ImGui::DestroyContext();
    sdl3_gl_destroy_context(context);
    sdl3_destroy_window(window);
    g_gl = GlApi{};
    sdl3_quit();
}
