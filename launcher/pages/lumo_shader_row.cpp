/*
 * Draws the shader row and keeps the preset list behind it. A scan walks the shaders root, relates
 * each preset file to the root's canonical form, drops the hidden ones and sorts the rest into the
 * global list. The stored setting is then compared with the presets by file identity rather than
 * by text, so two spellings of one path mark the same entry. A choice goes the other way: the
 * preset's path is reduced to a relative text and handed to the settings call. Each scan replaces
 * the list, so pointers into it last only until the next one.
 */
#include "launcher/pages/lumo_shader_row.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_fonts.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_settings_ops.h"
#include "launcher/pages/lumo_mod_files.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

std::vector<LumoShaderPreset> g_lumo_shader_presets;

namespace {

// Pixel sizes. The three button widths are also subtracted from the row to size the combo, so a
// changed button must keep using its constant in both places.
constexpr float kBrowseWidth = 78, kFolderWidth = 72, kClearWidth = 64, kButtonHeight = 30;
constexpr float kComboMinWidth = 120;

bool separator(char c) { return c == '/' || c == '\\'; }

// A file's identity: its volume and its number there.
struct FileId {
    dev_t volume = 0;
    ino_t number = 0;
    // Stays false when the file could not be looked up; volume and number mean nothing then.
    bool known = false;
    // Two unknown identities are unequal, so a missing stored file never matches a missing preset.
    bool operator==(const FileId& o) const {
        return known && o.known && volume == o.volume && number == o.number;
    }
};

// stat follows links, so a link and its target share one identity. A null path or a failed look-up
// gives an unknown id.
FileId file_id(const char* path) {
    struct stat st {};
    if (!path || stat(path, &st) != 0) return {};
    return {st.st_dev, st.st_ino, true};
}

// The files a stored path may name: itself, and itself under the executable's folder.  Taken
// once a frame, so each preset costs one look-up of its own.
struct StoredIds {
    FileId as_is, beside_program;
    explicit StoredIds(const char* stored) {
        // An empty setting leaves both ids unknown, which matches no preset.
        if (!stored || !stored[0]) return;
        as_is = file_id(stored);
        beside_program = file_id(lumo_asset_path(stored).c_str());
    }
    bool matches(const LumoShaderPreset& preset) const {
        // Spares one look-up per preset when the stored path names no existing file.
        if (!as_is.known && !beside_program.known) return false;
        const FileId id = file_id(preset.path.c_str());
        return id == as_is || id == beside_program;
    }
};

// A path taken apart by name: root name, root directory, then the elements between
// separators (a trailing separator leaves an empty last element).
struct PathParts {
    // "C:" or "//server"; empty for a path without one.
    std::string root_name;
    bool root_dir = false;
    // False when the path must not be related to any other by name.
    bool comparable = true;
    std::vector<std::string> elements;
};

// Works on the text alone and touches no disk: "C:\a\b\" gives root name "C:", a root directory
// and the elements "a", "b" and "".
PathParts split_path(const std::string& p) {
    PathParts parts;
    size_t i = 0;
    if (p.size() >= 4 && separator(p[0]) && separator(p[1]) && (p[2] == '?' || p[2] == '.') &&
        separator(p[3])) {
        // A device or long-path form that is not a plain drive has no name to compare.
        parts.comparable = false;
        return parts;
    }
    // The third character must not be a separator: "//server/share/x" has the root name "//server"
    // and the elements "share" and "x", while "///x" is just a root directory and "x".
    if (p.size() >= 3 && separator(p[0]) && separator(p[1]) && !separator(p[2])) {
        i = 2;
        while (i < p.size() && !separator(p[i])) ++i;
        // Rebuilt with forward slashes, so both spellings of a server name compare equal.
        parts.root_name = "//" + p.substr(2, i - 2);
    } else if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        parts.root_name = p.substr(0, 2);
        i = 2;
    }
    if (i < p.size() && separator(p[i])) parts.root_dir = true;
    while (i < p.size() && separator(p[i])) ++i;
    // Each pass starts on the first character of an element, as runs of separators have been
    // skipped as one.
    while (i < p.size()) {
        size_t end = i;
        while (end < p.size() && !separator(p[end])) ++end;
        parts.elements.push_back(p.substr(i, end - i));
        i = end;
        while (i < p.size() && separator(p[i])) ++i;
        // Only a separator that ends the text adds the empty element: "a/" gives "a" and "", "a"
        // gives just "a".
        if (end < p.size() && i == p.size()) parts.elements.emplace_back();
    }
    return parts;
}

bool long_drive_prefix(const std::string& p) {
    return p.size() >= 6 && p.compare(0, 4, "\\\\?\\") == 0 &&
           std::isalpha(static_cast<unsigned char>(p[4])) && p[5] == ':';
}

// Links are resolved for the part of the path that exists and the rest is only tidied, so the path
// need not exist in full. A failure gives an empty text and a false ok.
std::string weakly_canonical_text(const fs::path& path, bool* ok) {
    std::error_code ec;
    const fs::path canonical = fs::weakly_canonical(path, ec);
    *ok = !ec;
    return ec ? std::string() : canonical.generic_string();
}

// The text a chosen preset is stored as: under the shaders root for the SNES host, else
// relative to the working folder; its path as listed when it cannot be related.
std::string stored_text(const LumoModel* m, const LumoShaderPreset& preset) {
    const bool snes = m->host.system_name && std::strcmp(m->host.system_name, "SUPER NINTENDO") == 0;
    std::error_code ec;
    // Only the working folder look-up can set ec here; base_ok then stays false and the path is
    // stored as listed.
    const fs::path base = snes ? fs::path(lumo_shader_root()) : fs::current_path(ec);
    bool preset_ok = false, base_ok = false;
    const std::string canonical = weakly_canonical_text(preset.path, &preset_ok);
    const std::string canonical_base = ec ? std::string() : weakly_canonical_text(base, &base_ok);
    if (!preset_ok || !base_ok) return preset.path;
    const std::string relative = lumo_relative_path(canonical, canonical_base);
    if (relative.empty()) return preset.path;
    // For the SNES host "crt/a.glslp" is stored as "assets/shaders/crt/a.glslp", which names the
    // file from the executable's folder.
    return snes ? "assets/shaders/" + relative : relative;
}

void open_shader_folder() {
    std::error_code ec;
    // Created first so that there is a folder to open; a failure is ignored and the open is still
    // tried.
    fs::create_directories(lumo_shader_root(), ec);
    sdl3_open_url(lumo_mods_file_uri(lumo_shader_root().c_str()).c_str());
}

// The shown preset: the first that matches, else "Custom" or "None".
const char* shown_name(const char* stored) {
    // The result points into the preset list or at a literal, so it must be used before the next
    // scan.
    const StoredIds ids(stored);
    for (const LumoShaderPreset& preset : g_lumo_shader_presets)
        if (ids.matches(preset)) return preset.name.c_str();
    return stored[0] ? "Custom" : "None";
}

void preset_list(LumoModel* m) {
    // This scan replaces the names shown_name may have returned; the combo has drawn its preview
    // by then.
    lumo_shader_scan();
    const char* stored = m->settings.shader_path;
    // Taken once before the rows, so a click in this draw does not change which presets are marked
    // until the next one.
    const StoredIds ids(stored);
    if (ImGui::Selectable("None", !stored[0])) lumo_shader_clear(m);
    bool matched = false;
    for (size_t i = 0; i < g_lumo_shader_presets.size(); ++i) {
        const LumoShaderPreset& preset = g_lumo_shader_presets[i];
        const bool selected = ids.matches(preset);
        // Several presets can be the same file through links; each of them is marked.
        matched = matched || selected;
        // The index keeps ids apart where names are equal: "a-b.glsl" and "a_b.glsl" are both
        // shown as "A B".
        ImGui::PushID(static_cast<int>(i));
        if (ImGui::Selectable(preset.name.c_str(), selected))
            lumo_set_shader(m, stored_text(m, preset).c_str());
        if (selected) ImGui::SetItemDefaultFocus();
        lumo_imgui_set_item_tooltip(preset.path.c_str());
        ImGui::PopID();
    }
    // The setting names something outside the list. The greyed row shows that without being a
    // choice itself.
    if (stored[0] && !matched) {
        ImGui::BeginDisabled();
        ImGui::Selectable("Custom", true);
        ImGui::EndDisabled();
    }
}

} // namespace

const std::string& lumo_shader_root() {
    static const std::string root = lumo_asset_path("assets/shaders");
    return root;
}

// A file named just ".glsl" has no extension by the rules of std::filesystem, so it is no preset.
bool lumo_shader_is_preset_file(const std::string& path) {
    const std::string extension = lumo_str_lower(fs::path(path).extension().string().c_str());
    return extension == ".glsl" || extension == ".glslp";
}

// ".." begins with a dot too, so a link that leads out of the shaders root is hidden as well.
// Empty elements are passed over before their first character is read.
bool lumo_shader_path_hidden(const std::string& relative) {
    for (const std::string& element : split_path(relative).elements)
        if (!element.empty() && (element[0] == '_' || element[0] == '.')) return true;
    return false;
}

// Only the last extension goes, and only the first character of a word is raised:
// "handheld/lcd_3x.v2.glsl" becomes "Handheld Lcd 3x.v2".
std::string lumo_shader_display_name(const std::string& relative) {
    std::string name = relative;
    size_t leaf = 0;
    for (size_t i = 0; i < name.size(); ++i)
        if (separator(name[i])) leaf = i + 1;
    const std::string last = name.substr(leaf);
    const size_t dot = last.rfind('.');
    // A dot at the start of the file name is not an extension, so such a name is kept whole.
    if (last != "." && last != ".." && dot != std::string::npos && dot > 0)
        name.resize(leaf + dot);
    bool word_start = true;
    for (char& c : name) {
        if (c == '-' || c == '/' || c == '\\' || c == '_') c = ' ';
        if (c == ' ') {
            word_start = true;
        } else if (word_start) {
            // The cast matters: toupper is undefined for a negative char, which bytes above 127
            // can be.
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            word_start = false;
        }
    }
    return name;
}

// Looks the stored path up anew on each call; a loop over many presets should hold one StoredIds
// instead, as the row does.
bool lumo_shader_preset_matches(const LumoShaderPreset& preset, const char* stored) {
    return StoredIds(stored).matches(preset);
}

// Shared leading elements are dropped, and each one left in the base becomes a "..": "/a/b/c.glsl"
// from "/a/d" shares "a" and gives "../b/c.glsl".
std::string lumo_relative_path(const std::string& path, const std::string& base) {
    // With the prefix on one side only, that side stays not comparable and the result is empty.
    const bool strip = long_drive_prefix(path) && long_drive_prefix(base);
    const PathParts p = split_path(strip ? path.substr(4) : path);
    const PathParts b = split_path(strip ? base.substr(4) : base);
    if (!p.comparable || !b.comparable || p.root_name != b.root_name) return {};
    if (p.root_dir != b.root_dir) return {};
    size_t same = 0;
    while (same < p.elements.size() && same < b.elements.size() &&
           p.elements[same] == b.elements[same])
        ++same;
    int ups = 0;
    for (size_t i = same; i < b.elements.size(); ++i) {
        const std::string& e = b.elements[i];
        if (e == "..") {
            // A ".." left in the base cancels one step up, so a rest of "x/.." counts as none.
            --ups;
        } else if (!e.empty() && e != ".") {
            ++ups;
        }
    }
    // The base ends above the shared part, and the names needed to come back down are not known.
    if (ups < 0) return {};
    if (ups == 0 && same == p.elements.size()) return ".";
    std::string result;
    for (int i = 0; i < ups; ++i)
        result += result.empty() ? ".." : "/..";
    for (size_t i = same; i < p.elements.size(); ++i) {
        if (!result.empty()) result += '/';
        result += p.elements[i];
    }
    return result;
}

void lumo_shader_scan() {
    // Cleared before anything can fail, so an early return leaves an empty list rather than an old
    // one.
    g_lumo_shader_presets.clear();
    std::error_code ec;
    const fs::path root(lumo_shader_root());
    const fs::file_status status = fs::status(root, ec);
    if (ec || !fs::exists(status)) return;
    bool root_ok = false;
    const std::string canonical_root = weakly_canonical_text(root, &root_ok);
    // Within one walk the files of a folder share its canonical form; only links need
    // their own.
    fs::path folder, canonical_folder;
    bool folder_ok = false;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    // The increment reports through ec instead of throwing; an error ends the walk and keeps what
    // was found so far.
    for (const fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::directory_entry& entry = *it;
        std::error_code entry_ec;
        // Follows links, so a link to a regular file counts. An error here skips this entry alone.
        if (!entry.is_regular_file(entry_ec) || entry_ec) continue;
        if (!lumo_shader_is_preset_file(entry.path().string())) continue;
        if (!root_ok) continue;
        std::string canonical;
        // When it cannot be told whether the entry is a link, it is treated as one and resolved by
        // itself.
        if (entry.is_symlink(entry_ec) || entry_ec) {
            bool ok = false;
            canonical = weakly_canonical_text(entry.path(), &ok);
            if (!ok) continue;
        } else {
            // Remembers the last folder only; coming back to a folder after a subfolder resolves
            // it again.
            if (entry.path().parent_path() != folder) {
                folder = entry.path().parent_path();
                canonical_folder = fs::weakly_canonical(folder, entry_ec);
                folder_ok = !entry_ec;
            }
            if (!folder_ok) continue;
            canonical = (canonical_folder / entry.path().filename()).generic_string();
        }
        // The name and the hidden test use the resolved file, while the list keeps the path as
        // found.
        const std::string relative = lumo_relative_path(canonical, canonical_root);
        if (lumo_shader_path_hidden(relative)) continue;
        g_lumo_shader_presets.push_back(
            {lumo_shader_display_name(relative), entry.path().generic_string()});
    }
    // Equal names fall back to the path, so the order does not depend on how the folder is walked.
    std::sort(g_lumo_shader_presets.begin(), g_lumo_shader_presets.end(),
              [](const LumoShaderPreset& a, const LumoShaderPreset& b) {
                  return a.name != b.name ? a.name < b.name : a.path < b.path;
              });
}

void lumo_page_shader(LumoModel* m, const LumoTheme* theme, float label_width) {
    if (!m || !m->host.has_shaders) return;
    lumo_ui_setting_label("Shader", theme, label_width);
    lumo_shader_scan();
    const char* stored = m->settings.shader_path;
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    // The combo takes what three buttons and three gaps leave: with 500 available and a gap of 8
    // that is 500 - 214 - 24 = 262, and never less than 120.
    const float width = std::max(kComboMinWidth, ImGui::GetContentRegionAvail().x - kBrowseWidth -
                                                     kFolderWidth - kClearWidth - 3 * gap);
    ImGui::SetNextItemWidth(width);
    if (ImGui::BeginCombo("##shader_preset", shown_name(stored))) {
        preset_list(m);
        ImGui::EndCombo();
    }
    if (stored[0]) lumo_imgui_set_item_tooltip(stored);

    ImGui::SameLine(0, gap);
    if (ImGui::Button("Browse", ImVec2(kBrowseWidth, kButtonHeight))) {
        // The callback keeps the model pointer, so the model must outlive the dialog. The picked
        // path is passed on as given, without the shortening a preset gets.
        lumo_ui_pick_file(m, "Select GLSL shader", {"*.glsl", "*.glslp"},
                          "GLSL shader (.glsl .glslp)", [m](const char* path) {
                              if (path) lumo_set_shader(m, path);
                          });
    }
    ImGui::SameLine(0, gap);
    if (ImGui::Button("Folder", ImVec2(kFolderWidth, kButtonHeight))) open_shader_folder();
    lumo_imgui_set_item_tooltip("Open assets/shaders to add presets.");
    ImGui::SameLine(0, gap);
    ImGui::BeginDisabled(!m->settings.shader_path[0]);
    if (ImGui::Button("Clear", ImVec2(kClearWidth, kButtonHeight))) lumo_shader_clear(m);
    ImGui::EndDisabled();
}
