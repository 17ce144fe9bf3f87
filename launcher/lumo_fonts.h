// The launcher's font atlas: the UI font with Japanese merged in, the symbol fonts, and the
// colour-emoji glyphs copied in as pixels; and where the launcher's assets are.
#pragma once

#include <imgui.h>
#include <string>

struct LumoTheme;

// The font files, relative to the program's folder (resolve them with lumo_asset_path).
inline constexpr const char* kLumoFontUi = "assets/fonts/LatoLatin-Regular.ttf";
inline constexpr const char* kLumoFontJapanese = "assets/fonts/NotoSansJP-Subset.ttf";
inline constexpr const char* kLumoFontSymbols = "assets/fonts/NotoSansSymbols2-Regular.ttf";
inline constexpr const char* kLumoFontEmoji = "assets/fonts/OpenMoji-black-glyf.ttf";

// Rebuilds the atlas at the theme's font size for the display scale (not positive: 1) and
// then the style.  A missing UI font falls back to ImGui's default font; a missing Japanese,
// symbol or emoji font is skipped.  Each font file is read once a process and kept.  Needs a
// current ImGui context; re-creates the OpenGL back end's font texture when that back end is
// running.
void lumo_ui_build_fonts(const LumoTheme& theme, float scale, const char* ui_font,
                         const char* cjk_font, const char* symbol_font, const char* emoji_font);

// Adds a font file merged into the atlas's last font at size x density pixels (density not
// positive: 1), 2 x 2 oversampled and pixel-snapped.  False, and nothing added, without a
// path or ranges or when the file does not open.
bool lumo_ui_add_font_file(const char* path, float size, float density, const ImWchar* ranges);

// A path relative to the program's folder; '\' becomes '/'.  Absolute paths ("/x", "C:/x")
// stay as they are; the empty path gives the folder itself.
std::string lumo_asset_path(const char* relative);
