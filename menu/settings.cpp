/*
 * Holds the table of settings rows and moves their values between the game's ini files and the
 * menu. menu_load_settings_files drives a load: it rebuilds the RENDERER and FILTER choices, reads
 * the ini files, then has menu_setting_load turn each stored text into an index in current. After
 * a change, menu_setting_store writes the value behind that index back, and
 * menu_check_filter_renderer keeps filter and renderer in step. Rows are found by their position
 * in the table, so the section ranges and the fixed indexes depend on its order.
 */
#include "menu/settings.h"

#include "menu/ascii_fold.h"
#include "menu/controls.h"
#include "menu/toast.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <strings.h>

namespace {
constexpr size_t kValueSize = 600;
// This limit and the next stay well below kMenuMaxChoices, so a stored value that matches no entry
// still finds a free slot in menu_setting_load.
constexpr int kMaxRenderers = 12;
constexpr int kMaxShaderChoices = 39; // OFF and at most 38 files

// Storage of the choices the RENDERER and FILTER rows are given at run time.
struct ChoiceText {
    char label[64];
    char value[kValueSize];
};
} // namespace

// Slot i holds the text that choice_labels[i] and choice_values[i] of the row point to. It is
// static because the row keeps only the pointers.
static ChoiceText g_menu_renderer_texts[kMenuMaxChoices];
static ChoiceText g_menu_filter_texts[kMenuMaxChoices];
// Blank until menu_build_section_list words it. The GAME ROM row already points here, so the text
// can change without touching the row.
static char g_menu_game_rom_description[96];
static int g_menu_visible_sections[kMenuSectionCount];
static int g_menu_visible_section_count;

// Indexed by MenuSection, so the order must follow that enum.
static const char* const g_menu_section_names[kMenuSectionCount] = {
    "CONTROLS", "VIDEO", "SOUND",  "HOTKEYS", "SYSTEM", "SAVES",
    "EXTRAS",   "MODS",  "ASSIST", "UPDATES", "ABOUT"};

namespace {
using Texts = std::initializer_list<const char*>;

// A row of choices; what it starts with is also what RESTORE DEFAULTS goes back to.
MenuSetting choice(const char* label, MenuIniFile* file, const char* section, const char* key,
                   Texts labels, Texts values, int current, const char* description) {
    MenuSetting setting{label,   kMenuSettingChoice, file,   section, key, {}, {}, 0,
                        current, description,        current};
    int i = 0;
    for (const char* text : labels)
        setting.choice_labels[i++] = text;
    i = 0;
    for (const char* text : values)
        setting.choice_values[i++] = text;
    // The count comes from the values, so labels and values must be given in equal number and in
    // the same order.
    setting.count = i;
    return setting;
}

MenuSetting off_on(const char* label, MenuIniFile* file, const char* section, const char* key,
                   int current, const char* description) {
    return choice(label, file, section, key, {"OFF", "ON"}, {"0", "1"}, current, description);
}

MenuSetting action(const char* label, MenuSettingAction what, const char* description) {
    // An action row has no file or key, and current holds its MenuSettingAction, so kind must be
    // tested before current is used as a choice index.
    return MenuSetting{label, kMenuSettingAction, nullptr, nullptr, nullptr, {}, {}, 0,
                       what,  description,        what};
}
} // namespace

// clang-format off
static MenuSetting g_menu_settings[kMenuSettingCount] = {
    choice("DISPLAY", menu_config_ini(), "Graphics", "Fullscreen",
           {"WINDOW", "BORDERLESS", "EXCLUSIVE"}, {"0", "1", "2"}, 0,
           "WINDOW, OR FULL SCREEN: BORDERLESS SWITCHES APPS FASTER, EXCLUSIVE CAN HAVE LESS "
           "LAG. ALT+ENTER WHILE PLAYING."),
    choice("WINDOW SIZE", menu_config_ini(), "Graphics", "WindowScale",
           {"1X", "2X", "3X", "4X", "5X", "6X"}, {"1", "2", "3", "4", "5", "6"}, 2,
           "HOW BIG THE WINDOW IS, IN MULTIPLES OF THE SNES PICTURE."),
    choice("ASPECT", menu_config_ini(), "Graphics", "DisplayAspect",
           {"4:3 TV", "8:7 PIXEL", "1:1"}, {"4:3", "8:7", "1:1"}, 0,
           "4:3 LOOKS LIKE THE GAME ON A TV. 8:7 KEEPS EVERY PIXEL SQUARE."),
    // The render drivers and the shader files join these two at every load.
    choice("RENDERER", menu_config_ini(), "Graphics", "Renderer",
           {"AUTO", "OPENGL"}, {"auto", "opengl"}, 1,
           "WHAT DRAWS THE PICTURE. FILTERS NEED OPENGL: PICKING A FILTER SWITCHES TO IT."),
    choice("FILTER", menu_config_ini(), "Graphics", "Shader", {"OFF"}, {""}, 0,
           "SHADERS FROM THE GAME'S ASSETS/SHADERS FOLDER: CRT TVS, SCANLINES, SMOOTH UPSCALERS."),
    action("FILTER FILE", kMenuActionFilterFile,
           "PRESS A TO USE A SHADER FILE OF YOUR OWN (.GLSL OR .GLSLP)."),
    action("FILTER FOLDER", kMenuActionFilterFolder,
           "PRESS A TO OPEN THE SHADERS FOLDER. PRESETS PUT THERE SHOW UP IN FILTER."),
    off_on("SMOOTHING", menu_config_ini(), "Graphics", "LinearFiltering", 0,
           "OFF KEEPS THE PIXELS SHARP. ON BLURS THEM A LITTLE WHEN SCALED."),
    choice("VSYNC", menu_config_ini(), "Graphics", "VSync",
           {"OFF", "ON", "ADAPTIVE"}, {"0", "1", "adaptive"}, 1,
           "ON: NO TEARING. OFF: LEAST LAG, MAY TEAR. ADAPTIVE: SYNCS WHILE THE GAME KEEPS UP."),
    off_on("FRAME BLEND", menu_config_ini(), "Graphics", "FrameBlend", 0,
           "MIXES TWO FRAMES, SO FLICKERING SPRITES LOOK SEE-THROUGH LIKE ON A TV."),
    MenuSetting{"WIDESCREEN", kMenuSettingUnavailable, nullptr, nullptr, nullptr,
                {"UNAVAILABLE"}, {""}, 1, 0, nullptr, 0},
    off_on("AUDIO", menu_config_ini(), "Sound", "EnableAudio", 1,
           "TURN ALL GAME SOUND ON OR OFF."),
    choice("SAMPLE RATE", menu_config_ini(), "Sound", "AudioFreq",
           {"32040 HZ", "32000 HZ", "44100 HZ", "48000 HZ"}, {"32040", "32000", "44100", "48000"},
           1, "THE SOUND CARD'S RATE. 32040 IS THE SNES'S OWN. GAME AND MUSIC SPEED DO NOT CHANGE."),
    MenuSetting{"VOLUME", kMenuSettingSlider, menu_config_ini(), "Sound", "Volume", {}, {}, 21,
                20, "MASTER VOLUME. KEYPAD + AND - ALSO CHANGE IT WHILE PLAYING.", 20},
    off_on("START GAME DIRECTLY", menu_config_ini(), "General", "SkipLauncher", 0,
           "ON: OPENING THE GAME SKIPS THIS MENU AND STARTS PLAYING. HOLD SHIFT WHILE OPENING IT "
           "TO SEE THE MENU AGAIN."),
    off_on("AUTOSAVE", menu_config_ini(), "General", "Autosave", 0,
           "ON: QUITTING SAVES WHERE YOU ARE, AND THE NEXT START GOES ON FROM THERE."),
    off_on("ASK WHO PLAYS", menu_config_ini(), "Controller", "AskDevice", 1,
           "ON: WITH A CONTROLLER PLUGGED IN, START GAME ASKS WHICH ONE EACH PLAYER USES."),
    action("GAME ROM", kMenuActionGameRom, g_menu_game_rom_description),
    choice("RUN-AHEAD", menu_config_ini(), "General", "RunAhead",
           {"OFF", "1 FRAME", "2 FRAMES", "3 FRAMES", "4 FRAMES"}, {"0", "1", "2", "3", "4"}, 0,
           "CUTS INPUT LAG BY RUNNING THE GAME AHEAD. 1 FRAME IS PLENTY. NEEDS A FASTER PC."),
    action("RESTORE DEFAULTS", kMenuActionRestoreDefaults,
           "PUTS VIDEO, SOUND, SYSTEM AND CONTROLS BACK AS THEY CAME. SAVES ARE NOT TOUCHED."),
    action("IMPORT A SAVE", kMenuActionImportSave,
           "PRESS A TO USE A SAVE FILE (.SRM) FROM ANOTHER COPY OR AN EMULATOR. THE ONE YOU HAVE "
           "IS KEPT AS A .BAK FIRST."),
    action("DELETE THE SAVE", kMenuActionDeleteSave,
           "STARTS THE GAME'S OWN SAVE OVER. A COPY IS KEPT AS A .BAK FILE. SAVE STATES ARE NOT "
           "TOUCHED."),
    action("OPEN SAVES FOLDER", kMenuActionOpenSavesFolder,
           "PRESS A TO OPEN THE FOLDER WITH THE SAVE AND THE SAVE STATES."),
    off_on("CHECK ON START", menu_update_ini(), "Update", "CheckOnStart", 1,
           "ON: EACH TIME THE GAME STARTS IT LOOKS FOR A NEW VERSION AND OFFERS IT. YOUR SAVES "
           "ARE KEPT."),
    action("CHECK NOW", kMenuActionCheckNow, "PRESS A TO LOOK FOR A NEW VERSION ON GITHUB NOW."),
    action("SKIPPED VERSION", kMenuActionSkippedVersion,
           "A VERSION YOU CHOSE TO SKIP IS NOT OFFERED AGAIN. PRESS A TO HAVE IT OFFERED AGAIN."),
};
// clang-format on

namespace {
struct SectionRows {
    int section, first, count;
};
// Each section is a run of neighbouring rows in g_menu_settings. VIDEO takes 0 to 9 and SOUND 11
// to 13, so WIDESCREEN at 10 belongs to no section and the loading loop passes it by. Adding or
// moving a row means adjusting these numbers, and kMenuSettingRenderer and kMenuSettingFilter if
// those rows shift.
constexpr SectionRows kSectionRows[] = {{kMenuSectionVideo, 0, 10},
                                        {kMenuSectionSound, 11, 3},
                                        {kMenuSectionSystem, 14, 6},
                                        {kMenuSectionSaves, 20, 3},
                                        {kMenuSectionUpdates, 23, 3}};

struct DriverLabel {
    const char* driver;
    const char* label;
};
constexpr DriverLabel kDriverLabels[] = {{"direct3d", "DIRECT3D 9"},
                                         {"direct3d11", "DIRECT3D 11"},
                                         {"direct3d12", "DIRECT3D 12"},
                                         {"vulkan", "VULKAN"},
                                         {"gpu", "SDL GPU"},
                                         {"software", "SOFTWARE"},
                                         {"metal", "METAL"}};

char fold(char c) {
    if (c == '\\') return '/';
    // tolower needs a value in the unsigned char range, while a plain char can be negative for
    // bytes above 127.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

// Stored paths may be written with either separator.
bool same_choice_value(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        if (fold(*a) != fold(*b)) return false;
    }
    // True only if both texts ended together: "CRT\a.glsl" matches "crt/A.glsl", but "crt" does
    // not.
    return *a == *b;
}

// A run-time choice of the row, kept in the row's storage.
void add_choice(MenuSetting* setting, ChoiceText* storage, const char* label, const char* value) {
    // count must be below kMenuMaxChoices on entry. Both texts are copied, so label and value may
    // be local buffers of the caller.
    ChoiceText& text = storage[setting->count];
    std::snprintf(text.label, sizeof text.label, "%.63s", label);
    std::snprintf(text.value, sizeof text.value, "%s", value);
    setting->choice_labels[setting->count] = text.label;
    setting->choice_values[setting->count] = text.value;
    ++setting->count;
}

bool is_shader_file(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const char* extension = name.c_str() + dot;
    return text_equal_nocase(extension, ".glslp") || text_equal_nocase(extension, ".glsl");
}

// The shown name: the file name without its extension, '_' and '-' as spaces, upper case.
void shader_label(const std::string& name, char* label, size_t size) {
    std::snprintf(label, size, "%s", name.c_str());
    if (char* dot = std::strrchr(label, '.')) *dot = '\0';
    for (char* c = label; *c; ++c) {
        if (*c == '_' || *c == '-') *c = ' ';
    }
    menu_upper_ascii(label);
}

// Files are taken in the order the folder lists them; names beginning with '.' or '_' are
// left out, folders too.  Linked folders are not entered (a link back up would never end)
// and a path too long to store is left out.
void menu_scan_shader_folder(const std::filesystem::path& folder, const std::string& relative) {
    MenuSetting& filter = g_menu_settings[kMenuSettingFilter];
    std::error_code error;
    // The error_code forms keep a missing or unreadable folder from throwing here; the loop just
    // ends, and the choices found so far stay.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name[0] == '_') continue;
        // relative is the path below assets/shaders, so a.glsl in the folder crt becomes
        // "crt/a.glsl".
        const std::string path = relative.empty() ? name : relative + "/" + name;
        if (std::strlen("assets/shaders/") + path.size() >= kValueSize) continue;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) {
            // is_directory follows links, so a linked folder gets this far and has to be told
            // apart here.
            if (!it->is_symlink(kind_error)) menu_scan_shader_folder(it->path(), path);
        } else if (is_shader_file(name) && filter.count < kMaxShaderChoices) {
            char label[64];
            shader_label(name, label, sizeof label);
            add_choice(&filter, g_menu_filter_texts, label, ("assets/shaders/" + path).c_str());
        }
    }
}

bool menu_compare_shader_entries(const ChoiceText& a, const ChoiceText& b) {
    return strcasecmp(a.value, b.value) < 0;
}

void sort_shader_entries() {
    MenuSetting& filter = g_menu_settings[kMenuSettingFilter];
    // Slot 0 is OFF and stays first. The texts move between slots while the row's pointers keep
    // pointing at the same slots, so the row needs no update. Sorting changes which file an index
    // means, so it has to be done before menu_setting_load looks up the stored one.
    std::sort(g_menu_filter_texts + 1, g_menu_filter_texts + filter.count,
              menu_compare_shader_entries);
}
} // namespace

MenuSetting* menu_setting(int index) {
    return index >= 0 && index < kMenuSettingCount ? &g_menu_settings[index] : nullptr;
}

const char* menu_section_name(int section) {
    return section >= 0 && section < kMenuSectionCount ? g_menu_section_names[section] : "";
}

MenuSetting* menu_section_settings(int section, int* count) {
    for (const SectionRows& rows : kSectionRows) {
        if (rows.section != section) continue;
        *count = rows.count;
        return &g_menu_settings[rows.first];
    }
    *count = 0;
    return nullptr;
}

void menu_build_section_list(bool mods_running, bool wayfarer) {
    // The title has no extras, so EXTRAS is never listed.
    static const int kAlways[] = {kMenuSectionControls, kMenuSectionVideo,  kMenuSectionSound,
                                  kMenuSectionHotkeys,  kMenuSectionSystem, kMenuSectionSaves};
    // Starts from zero, so a call with other flags replaces the list. It holds at most nine
    // entries: six fixed ones, MODS, UPDATES and ABOUT.
    g_menu_visible_section_count = 0;
    for (int section : kAlways)
        g_menu_visible_sections[g_menu_visible_section_count++] = section;
    if (mods_running) g_menu_visible_sections[g_menu_visible_section_count++] = kMenuSectionMods;
    if (!wayfarer) g_menu_visible_sections[g_menu_visible_section_count++] = kMenuSectionUpdates;
    g_menu_visible_sections[g_menu_visible_section_count++] = kMenuSectionAbout;
    std::snprintf(g_menu_game_rom_description, sizeof g_menu_game_rom_description,
                  "YOUR %s (USA) ROM. PRESS A TO CHOOSE ANOTHER COPY OF IT.", "GLIMMERFEN");
}

int menu_visible_section_count() { return g_menu_visible_section_count; }

// index is a position in the shown list, not a MenuSection: without MODS, index 6 is UPDATES, or
// ABOUT if wayfarer was set. Outside the list the answer is -1.
int menu_visible_section(int index) {
    return index >= 0 && index < g_menu_visible_section_count ? g_menu_visible_sections[index] : -1;
}

void menu_fill_renderer_and_filter_lists(const char* game_folder) {
    MenuSetting& filter = g_menu_settings[kMenuSettingFilter];
    filter.count = 0;
    // OFF has to be entry 0: the sort leaves that slot alone, and menu_check_filter_renderer reads
    // index 0 as no filter.
    add_choice(&filter, g_menu_filter_texts, "OFF", "");
    menu_scan_shader_folder(std::string(game_folder) + "assets/shaders", "");
    sort_shader_entries();

    MenuSetting& renderer = g_menu_settings[kMenuSettingRenderer];
    renderer.count = 0;
    add_choice(&renderer, g_menu_renderer_texts, "AUTO", "auto");
    // OPENGL has to be entry 1, because menu_check_filter_renderer selects it by that index.
    add_choice(&renderer, g_menu_renderer_texts, "OPENGL", "opengl");
    const int drivers = sdl3_render_driver_count();
    for (int i = 0; i < drivers && renderer.count < kMaxRenderers; ++i) {
        const char* name = sdl3_render_driver_name(i);
        // OPENGL is already listed, and the OpenGL ES drivers are left out by their common start,
        // as with "opengles2".
        if (!name || std::strcmp(name, "opengl") == 0 || std::strncmp(name, "opengles", 8) == 0)
            continue;
        char label[64];
        // The upper-cased driver name is the fallback for drivers that kDriverLabels does not
        // know. Only the label is replaced: "direct3d11" is shown as DIRECT3D 11, but its value
        // stays direct3d11.
        std::snprintf(label, sizeof label, "%s", name);
        menu_upper_ascii(label);
        for (const DriverLabel& known : kDriverLabels) {
            if (std::strcmp(known.driver, name) == 0)
                std::snprintf(label, sizeof label, "%s", known.label);
        }
        add_choice(&renderer, g_menu_renderer_texts, label, name);
    }
}

void menu_setting_load(MenuSetting* setting) {
    // In an action row current is the action's number, so loading must leave it alone.
    if (setting->kind != kMenuSettingChoice && setting->kind != kMenuSettingSlider) return;
    char value[kValueSize];
    const bool found =
        menu_ini_copy(setting->file, setting->section, setting->key, value, sizeof value) &&
        value[0];
    if (setting->kind == kMenuSettingSlider) {
        // Numbers out of range are pulled to the nearest end, so 150 counts as 100. Text that is
        // no number counts as 0.
        const long percent = std::clamp(std::strtol(value, nullptr, 10), 0L, 100L);
        // Adding 2 rounds to the nearest step: 47 gives 49 / 5 = 9, which is 45 percent, and 48
        // gives 50 / 5 = 10, which is 50 percent. With no stored value the slider goes to 20, full
        // volume.
        setting->current = found ? static_cast<int>((percent + 2) / 5) : 20;
        return;
    }
    // With nothing stored the row keeps its index, which at the first load is the compiled-in one.
    if (!found) return;
    for (int i = 0; i < setting->count; ++i) {
        if (!same_choice_value(setting->choice_values[i], value)) continue;
        setting->current = i;
        return;
    }
    if (setting->count >= kMenuMaxChoices) return;
    // A shader path that is not in the scanned list, or a render driver not reported here, is
    // appended as a choice of its own, so a later store writes the same value back. Other rows
    // have only their fixed choices, and an unknown value leaves their index as it is.
    if (setting == &g_menu_settings[kMenuSettingFilter])
        add_choice(setting, g_menu_filter_texts, "OWN FILE", value);
    else if (setting == &g_menu_settings[kMenuSettingRenderer])
        add_choice(setting, g_menu_renderer_texts, value, value);
    else
        return;
    setting->current = setting->count - 1;
}

void menu_setting_store(const MenuSetting* setting) {
    if (setting->kind == kMenuSettingSlider) {
        char value[16];
        // Stored as a percentage, the form menu_setting_load reads: step 7 is written as 35 and
        // comes back as 37 / 5 = 7.
        std::snprintf(value, sizeof value, "%d", setting->current * 5);
        menu_ini_set(setting->file, setting->section, setting->key, value);
    } else if (setting->kind == kMenuSettingChoice) {
        menu_ini_set(setting->file, setting->section, setting->key,
                     setting->choice_values[setting->current]);
    }
}

void menu_check_filter_renderer(const MenuSetting* changed) {
    MenuSetting& filter = g_menu_settings[kMenuSettingFilter];
    MenuSetting& renderer = g_menu_settings[kMenuSettingRenderer];
    // AUTO does not count as OpenGL here, so a filter together with AUTO also goes on to the cases
    // below.
    if (filter.current == 0 ||
        text_equal_nocase(renderer.choice_values[renderer.current], "opengl"))
        return;
    // Rows are compared by address, so changed must be the table's own row, not a copy. The newest
    // choice wins: a new filter moves the renderer to OpenGL, while a new renderer is kept and
    // only brings a notice.
    if (changed == &filter) {
        renderer.current = 1;
        menu_setting_store(&renderer);
        menu_toast("FILTERS NEED OPENGL: THE RENDERER IS NOW OPENGL.");
    } else if (changed == &renderer) {
        menu_toast("THE FILTER ONLY SHOWS WITH OPENGL.");
    }
}

void menu_load_settings_files(const char* game_folder) {
    // The lists come first, because menu_setting_load searches them for the stored value and may
    // append to them. Refilling afterwards would drop the appended entry and leave current
    // pointing past the list or at another choice.
    menu_fill_renderer_and_filter_lists(game_folder);
    struct File {
        MenuIniFile* file;
        const char* name;
        IniHeaderRule rule;
    };
    const File files[] = {{menu_config_ini(), "config.ini", ini_header_rule_prefix},
                          {menu_keybinds_ini(), "keybinds.ini", menu_keybinds_header_rule},
                          {menu_update_ini(), "update.ini", ini_header_rule_prefix},
                          {menu_cheats_ini(), "cheats.ini", ini_header_rule_prefix}};
    for (const File& f : files)
        menu_ini_load(f.file, (std::string(game_folder) + f.name).c_str(), f.rule);
    for (const SectionRows& rows : kSectionRows) {
        for (int i = 0; i < rows.count; ++i)
            menu_setting_load(&g_menu_settings[rows.first + i]);
    }
    menu_load_player_sources();
}
