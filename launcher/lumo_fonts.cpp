#include "launcher/lumo_fonts.h"

#include <backends/imgui_impl_opengl3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "launcher/lumo_emoji.h"
#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_theme.h"
#include "platform/sdl3_compat.h"

namespace {

// Glyph ranges must outlive the atlas.
constexpr ImWchar kUiRanges[] = {0x0020, 0x00FF, 0x2010, 0x2027, 0};
constexpr ImWchar kSymbolRanges[] = {0x2000, 0x206F, 0x2190, 0x21FF, 0x2300, 0x23FF, 0x2460, 0x24FF, 0x25A0,
                                     0x25FF, 0x2600, 0x26FF, 0x2700, 0x27BF, 0x2B00, 0x2BFF, 0};


float density_or_one(float density) { return density > 0 ? density : 1.0f; }

// Each font file's bytes, read the first time it is asked for and kept for the process: the
// atlas is rebuilt for every new emoji and scale, and then reads no file.  Null, and asked
// again next time, when the file cannot be read whole.
std::vector<unsigned char>* font_bytes(const char* path) {
    static std::map<std::string, std::vector<unsigned char>> kept;
    if (!path || !*path) return nullptr;
    if (auto found = kept.find(path); found != kept.end()) return &found->second;
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return nullptr;
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    for (size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;)
        bytes.insert(bytes.end(), block, block + n);
    const bool whole = !std::ferror(file) && !bytes.empty();
    std::fclose(file);
    return whole ? &kept.emplace(path, std::move(bytes)).first->second : nullptr;
}

// A font file into the atlas from the kept bytes, which the atlas only borrows.
ImFont* add_font(ImFontAtlas* atlas, const char* path, float pixels, ImFontConfig config,
                 const ImWchar* ranges) {
    std::vector<unsigned char>* bytes = font_bytes(path);
    if (!bytes) return nullptr;
    config.FontDataOwnedByAtlas = false;
    if (!config.Name[0]) {
        const char* slash = std::strrchr(path, '/');
        std::snprintf(config.Name, sizeof config.Name, "%s, %.0fpx", slash ? slash + 1 : path, pixels);
    }
    return atlas->AddFontFromMemoryTTF(bytes->data(), static_cast<int>(bytes->size()), pixels,
                                       &config, ranges);
}

bool g_backend_line_printed = false;

} // namespace

bool lumo_ui_add_font_file(const char* path, float size, float density, const ImWchar* ranges) {
    if (!ranges) return false;
    ImFontConfig config;
    config.MergeMode = true;
    config.OversampleH = config.OversampleV = 2;
    config.PixelSnapH = true;
    return add_font(ImGui::GetIO().Fonts, path, size * density_or_one(density), config, ranges);
}

void lumo_ui_build_fonts(const LumoTheme& theme, float scale, const char* ui_font,
                         const char* cjk_font, const char* symbol_font, const char* emoji_font) {
    ImGuiIO& io = ImGui::GetIO();
    ImFontAtlas* atlas = io.Fonts;
    // Before the renderer's first frame there is no texture yet, and that frame uploads it;
    // the build itself forgets the texture id.
    const bool uploaded = atlas->TexID != nullptr;
    atlas->Clear();
    // ImGui 1.86 has no rasteriser density: glyphs are made at size x scale and drawn at the
    // inverse global scale.
    const float density = density_or_one(scale);
    const float size = theme.metrics[kLumoMetricFontSize];
    const float pixels = size * density;

    ImFontConfig config;
    config.OversampleH = config.OversampleV = 2;
    ImFont* font = nullptr;
    font = add_font(atlas, ui_font, pixels, config, kUiRanges);
    if (!font) {
        ImFontConfig fallback;
        fallback.SizePixels = pixels;
        font = atlas->AddFontDefault(&fallback);
    }
    ImFontConfig merged = config;
    merged.MergeMode = true;
    add_font(atlas, cjk_font, pixels, merged, atlas->GetGlyphRangesJapanese());
    lumo_ui_add_font_file(symbol_font, size, density, kSymbolRanges);
    // The monochrome emoji font's ranges all lie above U+FFFF, beyond ImGui's 16-bit
    // characters; the colour glyphs below stand in for it.
    (void)emoji_font;

    lumo_ui_register_emoji_glyphs(atlas, font, pixels);
    atlas->Build();
    lumo_ui_fill_emoji_glyphs(atlas, font);

    if (!g_backend_line_printed) {
        g_backend_line_printed = true;
        std::fprintf(stderr, "[lumo] color emoji backend: %s; flags: %s\n", lumo_emoji_backend_name(),
                     lumo_flags_sheet_loaded() ? "bundled sheet" : "provider");
    }
    if (io.BackendRendererUserData && uploaded) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    io.FontGlobalScale = 1.0f / density;
    lumo_theme_apply_style(theme);
}

std::string lumo_asset_path(const char* relative) {
    std::string path = relative ? relative : "";
    for (char& c : path)
        if (c == '\\') c = '/';
    const bool absolute = (!path.empty() && path[0] == '/') ||
                          (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) &&
                           path[1] == ':' && path[2] == '/');
    if (absolute) return path;
    std::string base = sdl3_base_path();
    for (char& c : base)
        if (c == '\\') c = '/';
    if (!base.empty() && !path.empty() && base.back() != '/') base += '/';
    return base + path;
}
