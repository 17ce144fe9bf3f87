// The "Shader" row of the DISPLAY section: none, a preset found under the install's
// "assets/shaders", or any GLSL file picked by hand.  The folder is walked again on every
// draw, so presets dropped in while the launcher is open show up at once.  UI thread only.
#pragma once

#include <string>
#include <vector>

struct LumoModel;
struct LumoTheme;

struct LumoShaderPreset {
    std::string name; // shown in the combo
    std::string path; // the file as found, with '/' separators
};

// Sorted by name, byte by byte; rebuilt by every scan.
extern std::vector<LumoShaderPreset> g_lumo_shader_presets;

// "assets/shaders" beside the executable, fixed at its first use.
const std::string& lumo_shader_root();

// Draws the row when the host offers shaders.  A label width above 0 places the combo that
// far from the row's start, else one column gap after the label.
void lumo_page_shader(LumoModel* model, const LumoTheme* theme, float label_width);

// Rebuilds g_lumo_shader_presets from the shaders root; a missing folder leaves it empty.
void lumo_shader_scan();

// crt/crt-royale.glslp -> "Crt Crt Royale".
std::string lumo_shader_display_name(const std::string& relative);
// ".glsl" or ".glslp", in any case.
bool lumo_shader_is_preset_file(const std::string& path);
// Some element of the relative path begins with '_' or '.'.
bool lumo_shader_path_hidden(const std::string& relative);
// The stored path names the preset's file, as it is or relative to the executable's folder.
bool lumo_shader_preset_matches(const LumoShaderPreset& preset, const char* stored);

// The path relative to base, by name alone ('/' or '\' separate, "C:" and "\\server" are
// root names, "\\?\C:" prefixes on both are dropped); empty when none exists.  The result
// uses '/'.
std::string lumo_relative_path(const std::string& path, const std::string& base);
