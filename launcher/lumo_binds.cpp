/*
 * Connects the launcher model to the binding store of the current console, which is picked from
 * the profile id. A change goes to that console's store, and the model then gets the matching
 * display text. lumo_binds_init comes first: it remembers the file paths that later calls read and
 * loads the stores. Player numbers start at 1 in the set, reset and refresh calls, while p and the
 * model's arrays start at 0. Pad settings are keyed by GUID: PSX and N64 share one kind of pad
 * store, and the SNES keeps its profiles in Controller sections of the config file.
 */
#include "launcher/lumo_binds.h"

#include "launcher/lumo_bind_file.h"
#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_default_keybinds.h"
#include "launcher/lumo_gb_binds.h"
#include "launcher/lumo_genesis_binds.h"
#include "launcher/lumo_ini.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_n64_binds.h"
#include "launcher/lumo_nes_binds.h"
#include "launcher/lumo_pad_binds.h"
#include "launcher/lumo_pad_info.h"
#include "launcher/lumo_psx_binds.h"
#include "launcher/lumo_snes_binds.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// gb and gbc share kGb. kOther covers a missing or unlisted profile id and is served by the
// default keybinds, as the GBA and the SNES keys are.
enum Console { kSnes, kPsx, kN64, kNes, kGenesis, kGb, kGba, kOther };

// A null model gives kOther, so a caller that has tested for one named console needs no null check
// of its own before it reads the model.
Console console_of(const LumoModel* model) {
    if (!model || !model->profile || !model->profile->id) return kOther;
    struct Id {
        const char* id;
        Console console;
    };
    static constexpr Id kIds[] = {{"snes", kSnes},       {"psx", kPsx}, {"n64", kN64},
                                  {"nes", kNes},         {"genesis", kGenesis},
                                  {"gb", kGb},           {"gbc", kGb},  {"gba", kGba}};
    for (const Id& entry : kIds)
        if (std::strcmp(model->profile->id, entry.id) == 0) return entry.console;
    return kOther;
}

// Only the fallback name differs between these five: once the host has named a bindings file, each
// of them returns that path.
const char* psx_path() { return lumo_binds_bindings_path("keybinds.ini"); }
const char* n64_path() { return lumo_binds_bindings_path("input.cfg"); }
const char* nes_path() { return lumo_binds_bindings_path("keybinds.ini"); }
const char* genesis_path() { return lumo_binds_bindings_path("settings.ini"); }
const char* gb_path() { return lumo_binds_bindings_path("runtime_prefs.ini"); }

// Default keybinds rows of the launcher inputs: up down left right a b x y l r start select,
// and on the GBA up down left right a b l r start select.
constexpr int kRowOf12[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};
// With no x and y, l is input 6 here and maps to row 4, the row that input 8 reaches through
// kRowOf12.
constexpr int kRowOfGba[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};

// The name is the key looked up in the KeyMap section of the config file; the default text is
// shown as long as that section does not set it.
struct Hotkey {
    const char* name;
    const char* default_text;
};
// The position is the index into model->hotkey_text and the one lumo_binds_set_hotkey takes. The
// loops and the range check there spell out 20 and 19, so a new entry has to change them too.
constexpr Hotkey kHotkeys[20] = {
    {"Fullscreen", "Alt+Return"}, {"Reset", "Ctrl+R"},      {"Pause", "Shift+P"},
    {"PauseDimmed", "P"},         {"Turbo", "Tab"},         {"WindowBigger", ""},
    {"WindowSmaller", ""},        {"VolumeUp", "Keypad +"}, {"VolumeDown", "Keypad -"},
    {"DisplayPerf", "F"},         {"ToggleRenderer", "R"},  {"SolarBrighter", ""},
    {"SolarDimmer", ""},          {"SolarLive", ""},        {"Rewind", "F8"},
    {"SaveStateMenu", "F7"},      {"OpenLauncher", "Ctrl+L"}, {"TurboToggle", "F9"},
    {"QuickSave", "F5"},          {"QuickLoad", "Shift+F5"}};
// Runs parallel to kPsxAssistDefaults and to the assist_key settings: index 2 is Turbo, whose
// default is 43.
constexpr const char* kAssistNames[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
// F8, F7, Tab, F9.
constexpr int32_t kPsxAssistDefaults[4] = {65, 64, 43, 66};

// The size is deduced from the array, so a plain pointer does not compile and the limit cannot
// differ from the real one.
template <size_t N> void put(char (&to)[N], const char* text) { text_copy_utf8(to, N, text); }

// Tested before p = player - 1 is used as an index, which keeps p within 0 to 7.
bool valid_player(int player) { return player >= 1 && player <= 8; }

LumoSettings& settings(LumoModel* model) { return model->settings; }

// p is the index from 0. Source 2 means a gamepad, and the GUID and claim of a player count only
// together with it.
bool on_gamepad(const LumoModel* model, int p) { return model->settings.input_source[p] == 2; }

const char* guid_of(const LumoModel* model, int p) { return model->settings.pad_guid[p]; }

bool has_guid(const LumoModel* model, int p) { return guid_of(model, p)[0] != '\0'; }

int clamp_deadzone(int value) { return std::clamp(value, 0, 100); }

// A name from a device, fit for one line of a settings file.
std::string one_line(const char* text) {
    // A line break inside a name would end the value early, and the rest would be read as another
    // line of the file. Null becomes an empty string.
    std::string line = text ? text : "";
    std::replace(line.begin(), line.end(), '\r', ' ');
    std::replace(line.begin(), line.end(), '\n', ' ');
    return line;
}

std::string controller_section(const char* guid) {
    // The prefix takes 11 of the 95 usable characters, which leaves 84 for the GUID.
    char section[96];
    std::snprintf(section, sizeof section, "Controller.%s", guid);
    return section;
}

// Pad profiles written here live in the config file, not in the console's bindings file.
void set_profile_key(const char* guid, const char* key, const std::string& value) {
    lumo_ini_set(lumo_binds_config_path(), controller_section(guid).c_str(), key, value.c_str());
}

void pad_display_name(LumoModel* model, int p) {
    pad_binds_display_name(guid_of(model, p), model->pad_name[p], sizeof model->pad_name[p]);
}

// Slot 0 is the main key and slot 1 the alternative one; each has its own text array.
void psx_key_texts(LumoModel* model, int player) {
    const int p = player - 1;
    for (int i = 0; i < kPsxInputs; ++i) {
        lumo_binds_key_text(binds_psx_get_key(psx_path(), p, i, 0), model->key_text[p][i],
                            sizeof model->key_text[p][i]);
        lumo_binds_key_text(binds_psx_get_key(psx_path(), p, i, 1), model->alt_key_text[p][i],
                            sizeof model->alt_key_text[p][i]);
    }
}

// Sources belong to the pad and not to the player: they are looked up by GUID, so two players with
// the same GUID show the same texts.
void store_source_texts(LumoModel* model, int player, const PadBindSpec* spec, const char* store,
                        int inputs) {
    const int p = player - 1;
    for (int i = 0; i < inputs; ++i)
        pad_binds_source(spec, store, guid_of(model, p), i, model->pad_source_text[p][i],
                         sizeof model->pad_source_text[p][i]);
}

// Player stays 1-based for the default keybinds but not for the model. The input index goes
// through the row table, as launcher order and row order differ: up is input 0 but row 8.
void default_key_texts(LumoModel* model, int player, bool gba) {
    const int p = player - 1;
    const int inputs = gba ? 10 : 12;
    for (int i = 0; i < inputs; ++i)
        lumo_binds_key_text(binds_default_get(player, gba ? kRowOfGba[i] : kRowOf12[i]),
                            model->key_text[p][i], sizeof model->key_text[p][i]);
}

void snes_source_texts(LumoModel* model, int player) {
    SnesPadList list;
    binds_snes_read_controls_ordered(player - 1, list);
    for (int i = 0; i < kSnesPadSources; ++i)
        binds_snes_button_label(list[i], model->pad_source_text[player - 1][i],
                                sizeof model->pad_source_text[player - 1][i]);
}

void genesis_texts(LumoModel* model, int player) {
    const int p = player - 1;
    for (int i = 0; i < kGenesisInputs; ++i) {
        lumo_binds_key_text(binds_genesis_get_key(genesis_path(), p, i), model->key_text[p][i],
                            sizeof model->key_text[p][i]);
        const GenesisPadSource pad = binds_genesis_get_pad(genesis_path(), p, i);
        lumo_binds_describe_source(pad.type, pad.code, pad.sign, model->pad_source_text[p][i],
                                   sizeof model->pad_source_text[p][i]);
    }
}

// Fills only the first player's row, with slot 0 as the main key and slot 1 as the alternative.
void gb_texts(LumoModel* model) {
    for (int i = 0; i < kGbInputs; ++i) {
        lumo_binds_key_text(binds_gb_get_key(gb_path(), i, 0), model->key_text[0][i],
                            sizeof model->key_text[0][i]);
        lumo_binds_key_text(binds_gb_get_key(gb_path(), i, 1), model->alt_key_text[0][i],
                            sizeof model->alt_key_text[0][i]);
    }
}

// The key texts are read from device 0, slot 0, without the player's number, so every row shows
// the same keys. That is why a change to an N64 key calls lumo_binds_refresh_all. The pad texts do
// depend on the player, through the GUID.
void n64_texts(LumoModel* model, int player) {
    const int p = player - 1;
    for (int i = 0; i < kN64Inputs; ++i) {
        int32_t type = 0, code = -1;
        binds_n64_get(n64_path(), 0, i, 0, &type, &code);
        binds_n64_label(type, code, model->key_text[p][i], sizeof model->key_text[p][i]);
    }
    store_source_texts(model, player, &g_n64_pad_spec, binds_n64_store(), kN64Inputs);
}

// The pad store of a console with one; null for the others.
const PadBindSpec* pad_spec(Console console, const char** store) {
    // The comma expression sets *store before the spec is returned. For a console without a pad
    // store *store is left alone, so callers start it at null and go by the returned spec.
    if (console == kPsx) return *store = binds_psx_store(), &g_psx_pad_spec;
    if (console == kN64) return *store = binds_n64_store(), &g_n64_pad_spec;
    return nullptr;
}

// Does nothing unless the console is the expected one and the player is on a gamepad with a known
// GUID, because the GUID is the key of the stored profile.
void save_pad_profile(LumoModel* model, int player, Console console) {
    const char* store = nullptr;
    const PadBindSpec* spec = pad_spec(console, &store);
    if (!model || console_of(model) != console || !valid_player(player)) return;
    const int p = player - 1;
    if (!on_gamepad(model, p) || !has_guid(model, p)) return;
    // Repairs the name before it is stored, so the profile gets a display name made from the GUID
    // in place of an unusable one.
    if (!pad_binds_name_usable(model->pad_name[p])) pad_display_name(model, p);
    // The custom flag is read from the store and handed back unchanged, so saving a deadzone does
    // not turn a name the user chose into an ordinary device name.
    pad_binds_set_device(spec, store, guid_of(model, p), model->pad_name[p],
                         pad_binds_name_custom(spec, store, guid_of(model, p)),
                         clamp_deadzone(settings(model).deadzone[p]));
    // On the PSX only this player's row is rebuilt; on the N64 all eight are, as its key bindings
    // are common to the players.
    if (console == kPsx)
        lumo_binds_refresh_player(model, player);
    else
        lumo_binds_refresh_all(model);
}

// A null or empty name changes neither store nor model. The store is changed by GUID, but only
// this player's pad_name follows, even if another player has the same pad.
void rename_pad(LumoModel* model, int player, const char* name, Console console) {
    const char* store = nullptr;
    const PadBindSpec* spec = pad_spec(console, &store);
    if (!model || console_of(model) != console || !valid_player(player) || !name || !*name) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    pad_binds_rename(spec, store, guid_of(model, p), name);
    put(model->pad_name[p], name);
}

void delete_pad_profile(LumoModel* model, int player, Console console) {
    const char* store = nullptr;
    const PadBindSpec* spec = pad_spec(console, &store);
    if (!model || console_of(model) != console || !valid_player(player)) return;
    if (!has_guid(model, player - 1)) return;
    // guid_of points into the model's settings, which lumo_set_input_source is about to change in
    // the loop below; the copy keeps the value to compare with for the later players.
    const std::string guid = guid_of(model, player - 1);
    pad_binds_forget(spec, store, guid.c_str());
    // Each gamepad player with the forgotten GUID is moved to source 1, not just the one the call
    // names.
    for (int i = 0; i < 8; ++i)
        if (on_gamepad(model, i) && guid == guid_of(model, i))
            lumo_set_input_source(model, i, 1, 0, nullptr, nullptr);
    lumo_binds_refresh_all(model);
}

// The player limit of the SNES pad synchronisation, capped at 8.
int snes_players(const LumoModel* model) { return std::min(model->host.max_players, 8); }

// A claim is the pad's instance id plus 1, so that 0 can mean no claim: instance 0 is held as 1.
// The player's own claim is passed over, and only the first n players are looked at.
bool claimed_by_other(const LumoModel* model, int n, int player, uint32_t instance) {
    for (int j = 0; j < n; ++j)
        if (j != player && on_gamepad(model, j) &&
            static_cast<uint32_t>(model->settings.pad_claim[j]) == instance + 1u)
            return true;
    return false;
}
} // namespace

// Codes in the PSX mouse range are not keyboard scancodes, so they are sorted out first and named
// by the PSX store. A code of 0 or less, or one with an empty name, reads "(unbound)". A null
// buffer or a size of 0 is left untouched.
void lumo_binds_key_text(int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    if (code >= kPsxMouseFirst && code <= kPsxMouseLast) {
        text_copy_utf8(out, size, binds_psx_key_name(code));
        return;
    }
    const char* name = code > 0 ? sdl3_scancode_name(static_cast<uint32_t>(code)) : "";
    text_copy_utf8(out, size, *name ? name : "(unbound)");
}

void lumo_binds_describe_source(int type, int code, int sign, char* out, size_t size) {
    if (!out || size == 0) return;
    char text[32] = {};
    // Type 1 is a button and type 2 an axis, whose direction is in sign. For other types the text
    // stays empty and becomes "(unbound)".
    if (type == 1 || type == 2) pad_binds_source_name(type, code, sign, text, sizeof text);
    text_copy_utf8(out, size, text[0] ? text : "(unbound)");
}

// Here player is the index from 0, and it is skipped so that a player does not collide with
// itself. A GUID left on a player who is not on a gamepad does not count, and an empty GUID is
// never taken.
bool lumo_binds_guid_taken(const LumoModel* model, int player, const char* guid) {
    if (!model || !guid || !*guid) return false;
    for (int j = 0; j < 8; ++j)
        if (j != player && on_gamepad(model, j) && std::strcmp(guid_of(model, j), guid) == 0)
            return true;
    return false;
}

void lumo_binds_init(LumoModel* model, const char* config_path, const char* bindings_path) {
    // The paths are remembered before the null check, so they hold even when there is no model,
    // and before the switch, whose loads read them.
    lumo_binds_remember_config_path(config_path);
    lumo_binds_remember_bindings_path(bindings_path);
    if (!model) return;
    switch (console_of(model)) {
    case kPsx:
        binds_psx_load(psx_path());
        pad_binds_reload(&g_psx_pad_spec, binds_psx_store());
        // Takes names from the pad store, so it has to follow the reload.
        lumo_binds_psx_refresh_pad_names(model);
        break;
    case kN64:
        binds_n64_reload(n64_path());
        pad_binds_reload(&g_n64_pad_spec, binds_n64_store());
        break;
    case kNes:
        // With assist actions the NES bindings file is not loaded, and the zapper switches come
        // from the settings, where a negative value means off. The other NES functions test the
        // same flag to stay away from the file's keys.
        if (!model->host.has_assist_actions) {
            binds_nes_load(nes_path());
            bool mouse = true, crosshair = true;
            binds_nes_get_zapper(nes_path(), &mouse, &crosshair);
            model->zapper_mouse_on = mouse;
            model->zapper_crosshair_on = crosshair;
        } else {
            model->zapper_mouse_on = model->settings.zapper_mouse >= 0;
            model->zapper_crosshair_on = model->settings.zapper_crosshair >= 0;
        }
        break;
    case kGenesis: binds_genesis_init(genesis_path()); break;
    case kGb: binds_gb_init(gb_path()); break;
    default: binds_default_init(nullptr); break;
    }
    // The texts are read from the stores, so this comes after the loads above. The NES camera key
    // refresh returns at once for other consoles.
    lumo_binds_refresh_all(model);
    lumo_binds_nes_refresh_keys(model);
    lumo_binds_refresh_hotkeys(model);
}

// Overwrites one player's display texts with what the stores hold now; it changes no binding.
// Callers use it after a change so that the model cannot drift from the store.
void lumo_binds_refresh_player(LumoModel* model, int player) {
    if (!model || !valid_player(player)) return;
    const int p = player - 1;
    switch (console_of(model)) {
    case kPsx:
        psx_key_texts(model, player);
        store_source_texts(model, player, &g_psx_pad_spec, binds_psx_store(), kPsxInputs);
        break;
    case kNes:
        // The bindings file was not loaded in this case, so the texts are left as they are.
        if (model->host.has_assist_actions) break;
        for (int i = 0; i < kNesInputs; ++i)
            lumo_binds_key_text(binds_nes_get_key(nes_path(), p, i), model->key_text[p][i],
                                sizeof model->key_text[p][i]);
        break;
    case kGenesis: genesis_texts(model, player); break;
    case kGb:
        // There is one player on this console. Numbers 2 to 8, which lumo_binds_refresh_all also
        // passes, change nothing.
        if (player == 1) gb_texts(model);
        break;
    case kN64: n64_texts(model, player); break;
    case kGba: default_key_texts(model, player, true); break;
    case kSnes:
        // SNES keys come from the default keybinds, while the pad sources have a list of their
        // own, so two calls fill one row.
        default_key_texts(model, player, false);
        snes_source_texts(model, player);
        break;
    default: default_key_texts(model, player, false); break;
    }
}

void lumo_binds_refresh_all(LumoModel* model) {
    for (int player = 1; player <= 8; ++player)
        lumo_binds_refresh_player(model, player);
}

// Lays the config file over the defaults: all texts and the PSX assist keys are first set to their
// defaults, so an unreadable file or an absent key leaves a usable value. If a name occurs twice,
// the later line wins.
void lumo_binds_refresh_hotkeys(LumoModel* model) {
    if (!model) return;
    const bool psx = console_of(model) == kPsx;
    // The cap of 4 is the size of the assist name and default tables, whatever count the host
    // gives.
    const int assists = std::min(model->host.assist_count, 4);
    for (int i = 0; i < 20; ++i)
        put(model->hotkey_text[i], kHotkeys[i].default_text);
    for (int j = 0; psx && j < assists; ++j)
        settings(model).assist_key[j] = model->assist_default_key[j] = kPsxAssistDefaults[j];

    std::vector<std::string> lines;
    // SIZE_MAX as the limit means that no line is cut.
    if (!bind_file_lines(lumo_binds_config_path(), SIZE_MAX, &lines)) return;
    bool in_keymap = false;
    for (const std::string& raw : lines) {
        const std::string line = bind_trim(raw);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // For "[KeyMap]" the bracket is found at 7 and six characters from position 1 give
            // "KeyMap". With no closing bracket the count becomes huge and the rest of the line is
            // taken. A header with another name ends the section.
            in_keymap = text_equal_nocase(line.substr(1, line.find(']') - 1).c_str(), "KeyMap");
            continue;
        }
        std::string name, value;
        if (!in_keymap || !bind_split(line, &name, &value)) continue;
        name = bind_trim(name);
        // Cuts a comment behind the value: "F8 # note" leaves "F8". Without '#' find returns npos
        // and the whole value stays.
        value = bind_trim(value.substr(0, value.find('#')));
        for (int i = 0; i < 20; ++i) {
            if (!text_equal_nocase(name.c_str(), kHotkeys[i].name)) continue;
            // An empty value, "None" and "(unbound)" all count as cleared, in any letter case, and
            // show as the same text.
            const bool unbound = value.empty() || text_equal_nocase(value.c_str(), "None") ||
                                 text_equal_nocase(value.c_str(), "(unbound)");
            put(model->hotkey_text[i], unbound ? "(unbound)" : value.c_str());
        }
        // Rewind, SaveStateMenu, Turbo and TurboToggle are in both name tables, so on the PSX one
        // line can set a hotkey text and an assist key.
        for (int j = 0; psx && j < assists; ++j) {
            if (!text_equal_nocase(name.c_str(), kAssistNames[j])) continue;
            // An assist key is a single scancode and has no room for modifiers or a list, so
            // "Shift+F5" is stored as 0.
            settings(model).assist_key[j] =
                value.find_first_of("+,") != std::string::npos
                    ? 0
                    : static_cast<int32_t>(sdl3_scancode_from_name(value.c_str()));
        }
    }
}

void lumo_binds_set_hotkey(LumoModel* model, int index, uint32_t keycode, uint16_t modifiers) {
    if (!model || index < 0 || index > 19) return;
    char text[96] = {};
    // Keycode 0 clears the hotkey: the text stays empty, the file gets "None" and the model
    // "(unbound)". A key without a name ends the same way.
    if (keycode != 0) {
        const char* key = sdl3_key_name(keycode);
        // Left and right modifiers give the same prefix, and the order is fixed: right Shift and
        // left Ctrl held with R give "Ctrl+Shift+R".
        if (*key)
            std::snprintf(text, sizeof text, "%s%s%s%s",
                          modifiers & (kSdlKmodLCtrl | kSdlKmodRCtrl) ? "Ctrl+" : "",
                          modifiers & (kSdlKmodLAlt | kSdlKmodRAlt) ? "Alt+" : "",
                          modifiers & (kSdlKmodLShift | kSdlKmodRShift) ? "Shift+" : "", key);
        // Limits the text to 63 bytes before it goes to both the file and the model.
        text[63] = '\0';
    }
    lumo_ini_set(lumo_binds_config_path(), "KeyMap", kHotkeys[index].name, text[0] ? text : "None");
    put(model->hotkey_text[index], text[0] ? text : "(unbound)");
}

// Sets the main key of one input. Input ranges differ by console, so each case checks its own, and
// the text is taken from the store after the change, so the model shows what was kept.
void lumo_binds_set_key(LumoModel* model, int player, int input, int32_t scancode) {
    if (!model || !valid_player(player)) return;
    const int p = player - 1;
    switch (const Console console = console_of(model)) {
    case kN64:
        if (input < 0 || input >= kN64Inputs) return;
        // Writes to device 0, which the players share, hence the refresh of all rows. A scancode
        // of 0 or less clears the binding through kN64None.
        binds_n64_set(n64_path(), 0, input, 0, scancode > 0 ? kN64Key : kN64None, scancode);
        lumo_binds_refresh_all(model);
        break;
    case kPsx:
    // lumo_binds_psx_set_key serves both consoles and checks the input range for each; slot 0 is
    // the main key.
    case kGb: lumo_binds_psx_set_key(model, player, input, 0, scancode); break;
    case kNes:
        if (input < 0 || input >= kNesInputs) return;
        binds_nes_set_key(nes_path(), p, input, scancode);
        lumo_binds_key_text(binds_nes_get_key(nes_path(), p, input), model->key_text[p][input],
                            sizeof model->key_text[p][input]);
        break;
    case kGenesis:
        // Only two players have Genesis bindings here.
        if (player > 2 || input < 0 || input >= kGenesisInputs) return;
        binds_genesis_set_key(genesis_path(), p, input, scancode);
        lumo_binds_key_text(binds_genesis_get_key(genesis_path(), p, input),
                            model->key_text[p][input], sizeof model->key_text[p][input]);
        break;
    default: {
        const bool gba = console == kGba;
        if (input < 0 || input >= (gba ? 10 : 12)) return;
        // The row, not the launcher's input number, addresses the default keybinds. Input 6 is x
        // on the 12-input pad, row 2, but l on the GBA, row 4.
        const int row = gba ? kRowOfGba[input] : kRowOf12[input];
        binds_default_set(player, row, scancode);
        // Setting and writing are separate steps for the default keybinds, here as in
        // lumo_binds_reset_player.
        binds_default_write();
        lumo_binds_key_text(binds_default_get(player, row), model->key_text[p][input],
                            sizeof model->key_text[p][input]);
        break;
    }
    }
}

void lumo_binds_set_pad_source(LumoModel* model, int player, int input, int type, int code,
                               int sign) {
    if (!model || !valid_player(player)) return;
    const int p = player - 1;
    const Console console = console_of(model);
    const char* store = nullptr;
    // PSX and N64 sources are stored per device, so without a GUID there is nothing to file them
    // under and the call changes nothing.
    if (const PadBindSpec* spec = pad_spec(console, &store)) {
        if (input < 0 || input >= spec->input_count || !has_guid(model, p)) return;
        pad_binds_set_source(spec, store, guid_of(model, p), input, type, code, sign);
        pad_binds_note_device(spec, store, guid_of(model, p), model->pad_name[p], -1);
        if (console == kN64) {
            // The N64 also keeps the source in its bindings file, under device 1, where the axis
            // direction is part of the field type: type 2 with sign -1 becomes kN64AxisMinus, with
            // sign 1 kN64AxisPlus. Types other than 1 and 2 become kN64None with code -1.
            const int32_t field = type == 1 ? kN64Button
                                  : type == 2 ? (sign < 0 ? kN64AxisMinus : kN64AxisPlus)
                                              : kN64None;
            binds_n64_set(n64_path(), 1, input, 0, field, field == kN64None ? -1 : code);
        }
        pad_binds_source(spec, store, guid_of(model, p), input, model->pad_source_text[p][input],
                         sizeof model->pad_source_text[p][input]);
    } else if (console == kSnes) {
        binds_snes_set_pad_source(model, p, input, type, code, sign);
    } else if (console == kGenesis) {
        if (player > 2 || input < 0 || input >= kGenesisInputs) return;
        binds_genesis_set_pad(genesis_path(), p, input, type, code, sign);
        // The text is built from the arguments here; the pad-store branch above reads its text
        // back from the store.
        lumo_binds_describe_source(type, code, sign, model->pad_source_text[p][input],
                                   sizeof model->pad_source_text[p][input]);
    }
}

void lumo_binds_reset_player(LumoModel* model, int player) {
    if (!model || !valid_player(player)) return;
    const int p = player - 1;
    switch (console_of(model)) {
    case kN64:
        // Resets only what the player is using: the pad's profile together with the device 1
        // bindings, or else the device 0 keys. Both device sets are common to the players, so all
        // rows are refreshed and the single refresh at the end is skipped.
        if (on_gamepad(model, p) && has_guid(model, p)) {
            pad_binds_reset_device(&g_n64_pad_spec, binds_n64_store(), guid_of(model, p));
            binds_n64_reset(n64_path(), 1);
        } else {
            binds_n64_reset(n64_path(), 0);
        }
        lumo_binds_refresh_all(model);
        return;
    case kPsx:
        // A GUID alone decides here: with one, the pad's profile is reset and the keys stay;
        // without one, the player's keys are reset.
        if (has_guid(model, p))
            pad_binds_reset_device(&g_psx_pad_spec, binds_psx_store(), guid_of(model, p));
        else
            binds_psx_reset_player(psx_path(), p);
        break;
    case kNes: binds_nes_reset_player(nes_path(), p); break;
    case kGenesis:
        if (player > 2) return;
        binds_genesis_reset_player(genesis_path(), p);
        break;
    case kGb:
        if (player != 1) return;
        binds_gb_reset(gb_path());
        break;
    case kSnes:
        // The SNES case resets both halves, the keys in the default keybinds and the pad controls,
        // as the refresh below shows both.
        binds_default_reset_player(player);
        binds_default_write();
        binds_snes_reset_controls(p);
        break;
    default:
        binds_default_reset_player(player);
        binds_default_write();
        break;
    }
    lumo_binds_refresh_player(model, player);
}

// Also serves the Game Boy, for player 1 only. Slot 0 is the main and slot 1 the alternative key;
// an input outside the console's range changes nothing.
void lumo_binds_psx_set_key(LumoModel* model, int player, int input, int slot, int32_t code) {
    const Console console = console_of(model);
    if (!model || !valid_player(player)) return;
    if (console == kPsx && input >= 0 && input < kPsxInputs) {
        binds_psx_set_key(psx_path(), player - 1, input, slot, code);
        // Only key texts can have changed, so the pad sources are not read again.
        psx_key_texts(model, player);
    } else if (console == kGb && player == 1 && input >= 0 && input < kGbInputs) {
        binds_gb_set_key(gb_path(), input, slot, code);
        lumo_binds_refresh_player(model, 1);
    }
}

void lumo_binds_psx_save_keys(LumoModel* model, int player) {
    if (console_of(model) != kPsx || !valid_player(player)) return;
    // Written before the refresh, which then fills the row from the store.
    binds_psx_write(psx_path());
    lumo_binds_refresh_player(model, player);
}

void lumo_binds_psx_set_assist_key(LumoModel* model, int index, int32_t scancode) {
    // Two limits apply: 3 is the last entry of the name table, and the host may offer fewer
    // assists than that.
    if (console_of(model) != kPsx || index < 0 || index > 3 || index >= model->host.assist_count)
        return;
    const char* name = scancode > 0 ? sdl3_scancode_name(static_cast<uint32_t>(scancode)) : "";
    // Stored by name in the config file, the form lumo_binds_refresh_hotkeys reads back. A
    // scancode of 0 or less, or one with an empty name, is written as "None".
    lumo_ini_set(lumo_binds_config_path(), "KeyMap", kAssistNames[index], *name ? name : "None");
    settings(model).assist_key[index] = scancode;
}

void lumo_binds_psx_apply_pad_profile(LumoModel* model, int player) {
    if (console_of(model) != kPsx) return;
    // player counts from 0 here, unlike in the save and rename calls, and is clamped: 9 is treated
    // as 7. The refresh below therefore gets p + 1.
    const int p = std::clamp(player, 0, 7);
    if (!on_gamepad(model, p) || !has_guid(model, p)) return;
    char name[64];
    pad_binds_device_name(&g_psx_pad_spec, binds_psx_store(), guid_of(model, p), name, sizeof name);
    // An unusable stored name does not replace the one the model already shows. The deadzone is
    // taken from the store either way.
    if (pad_binds_name_usable(name)) put(model->pad_name[p], name);
    settings(model).deadzone[p] =
        pad_binds_deadzone(&g_psx_pad_spec, binds_psx_store(), guid_of(model, p));
    lumo_binds_refresh_player(model, p + 1);
}

void lumo_binds_psx_save_pad_profile(LumoModel* model, int player) {
    save_pad_profile(model, player, kPsx);
}

void lumo_binds_psx_rename_pad(LumoModel* model, int player, const char* name) {
    rename_pad(model, player, name, kPsx);
}

void lumo_binds_psx_delete_pad_profile(LumoModel* model, int player) {
    delete_pad_profile(model, player, kPsx);
}

// Fills in only names that are not usable yet, first from the store and then, if that gives no
// usable one, from the GUID.
void lumo_binds_psx_refresh_pad_names(LumoModel* model) {
    if (console_of(model) != kPsx) return;
    for (int p = 0; p < 8; ++p) {
        if (!on_gamepad(model, p) || !has_guid(model, p) || pad_binds_name_usable(model->pad_name[p]))
            continue;
        pad_binds_device_name(&g_psx_pad_spec, binds_psx_store(), guid_of(model, p),
                              model->pad_name[p], sizeof model->pad_name[p]);
        if (!pad_binds_name_usable(model->pad_name[p])) pad_display_name(model, p);
    }
}

int lumo_binds_psx_known_pad_count() {
    return pad_binds_device_count(&g_psx_pad_spec, binds_psx_store());
}

bool lumo_binds_psx_known_pad(int index, char* guid, size_t guid_size, char* name,
                              size_t name_size) {
    return pad_binds_device_at(&g_psx_pad_spec, binds_psx_store(), index, guid, guid_size, name,
                               name_size);
}

bool lumo_binds_psx_pad_name_custom(const char* guid) {
    // The store is not asked about a null or empty GUID; the answer is then false.
    return guid && *guid && pad_binds_name_custom(&g_psx_pad_spec, binds_psx_store(), guid);
}

// Brings the gamepad players in line with the connected pads: a player without a GUID is first
// given a pad, then instance id and name are renewed by GUID. With no pad connected, remembered
// devices stand in.
void lumo_binds_psx_sync_pads(LumoModel* model, const LumoPadInfo* pads, int count) {
    if (console_of(model) != kPsx) return;
    if (!pads) count = 0;
    const PadBindSpec* spec = &g_psx_pad_spec;
    const char* store = binds_psx_store();
    const int n = lumo_player_count(model);
    for (int i = 0; i < n; ++i) {
        if (!on_gamepad(model, i)) continue;
        if (!has_guid(model, i)) {
            if (count > 0) {
                // The first pad is the fallback when every listed one is taken, so with one pad
                // connected and two gamepad players both end up on it.
                const LumoPadInfo* pick = &pads[0];
                for (int k = 0; k < count; ++k)
                    if (pads[k].guid[0] && !lumo_binds_guid_taken(model, i, pads[k].guid)) {
                        pick = &pads[k];
                        break;
                    }
                lumo_set_input_source(model, i, 2, static_cast<int32_t>(pick->instance_id),
                                      pick->name, pick->guid);
            } else {
                char guid[40], name[64];
                // Takes the first remembered device that no other player has, with instance id 0.
                // The loop ends when the store has no device at index k.
                for (int k = 0; pad_binds_device_at(spec, store, k, guid, sizeof guid, nullptr, 0);
                     ++k) {
                    if (lumo_binds_guid_taken(model, i, guid)) continue;
                    pad_binds_device_name(spec, store, guid, name, sizeof name);
                    if (!pad_binds_name_usable(name)) pad_binds_display_name(guid, name, sizeof name);
                    lumo_set_input_source(model, i, 2, 0, name, guid);
                    break;
                }
            }
            // Neither a connected nor a remembered pad was found, and everything below needs the
            // GUID.
            if (!has_guid(model, i)) continue;
        }
        const LumoPadInfo* listed = nullptr;
        for (int k = 0; k < count && !listed; ++k)
            if (std::strcmp(pads[k].guid, guid_of(model, i)) == 0) listed = &pads[k];
        char stored[64];
        pad_binds_device_name(spec, store, guid_of(model, i), stored, sizeof stored);
        if (listed) {
            model->pad_instance[i] = static_cast<int32_t>(listed->instance_id);
            // A name the user chose wins over what the device reports. Otherwise the device's name
            // is shown, and it is noted in the store only when it differs from the model's, which
            // spares a store call on each repeated sync.
            if (pad_binds_name_custom(spec, store, guid_of(model, i))) {
                if (stored[0]) put(model->pad_name[i], stored);
            } else if (pad_binds_name_usable(listed->name)) {
                const bool changed = std::strcmp(listed->name, model->pad_name[i]) != 0;
                put(model->pad_name[i], listed->name);
                if (changed) pad_binds_note_device(spec, store, guid_of(model, i), listed->name, -1);
            }
        } else {
            // For a pad that is not connected the stored name comes first, then a usable name
            // already in the model, and last one made from the GUID.
            if (pad_binds_name_usable(stored))
                put(model->pad_name[i], stored);
            else if (!pad_binds_name_usable(model->pad_name[i]))
                pad_display_name(model, i);
            model->pad_instance[i] = 0;
        }
    }
}

// Writes the pad of each gamepad player, over all eight places, into the store. It gives a pad to
// players without a GUID as lumo_binds_psx_sync_pads does, but never falls back to remembered
// devices.
void lumo_binds_psx_store_pads(LumoModel* model, const LumoPadInfo* pads, int count) {
    if (console_of(model) != kPsx) return;
    if (!pads) count = 0;
    const PadBindSpec* spec = &g_psx_pad_spec;
    const char* store = binds_psx_store();
    for (int i = 0; i < 8; ++i) {
        if (!on_gamepad(model, i)) continue;
        if (!has_guid(model, i) && count > 0) {
            const LumoPadInfo* pick = &pads[0];
            for (int k = 0; k < count; ++k) {
                bool held = false;
                // Only lower-numbered players count as holders, unlike in lumo_binds_guid_taken.
                // If every pad is held, the first one is shared.
                for (int j = 0; j < i; ++j)
                    held = held || (on_gamepad(model, j) && std::strcmp(guid_of(model, j), pads[k].guid) == 0);
                if (!held) {
                    pick = &pads[k];
                    break;
                }
            }
            lumo_set_input_source(model, i, 2, static_cast<int32_t>(pick->instance_id), pick->name,
                                  pick->guid);
        }
        if (!has_guid(model, i)) continue;
        // Read once and passed to pad_binds_set_device below, so storing keeps the flag as it was.
        const int custom = pad_binds_name_custom(spec, store, guid_of(model, i));
        char name[64];
        if (custom) {
            pad_binds_device_name(spec, store, guid_of(model, i), name, sizeof name);
            // A custom entry with an empty name still gets a readable one before it is written
            // back.
            if (!name[0]) pad_binds_display_name(guid_of(model, i), name, sizeof name);
        } else {
            if (pad_binds_name_usable(model->pad_name[i]))
                put(name, model->pad_name[i]);
            else
                pad_binds_display_name(guid_of(model, i), name, sizeof name);
            // A connected pad with the same GUID and a name overrides the name chosen above, and
            // the model takes over its name and instance id. Custom names do not come this way.
            for (int k = 0; k < count; ++k) {
                if (std::strcmp(pads[k].guid, guid_of(model, i)) != 0 || !pads[k].name[0]) continue;
                put(name, pads[k].name);
                put(model->pad_name[i], name);
                model->pad_instance[i] = static_cast<int32_t>(pads[k].instance_id);
                break;
            }
        }
        // The deadzone is brought into 0 to 100 on its way to the store; the model's value is not
        // changed.
        pad_binds_set_device(spec, store, guid_of(model, i), name, custom,
                             clamp_deadzone(settings(model).deadzone[i]));
    }
}

void lumo_binds_n64_set_source(LumoModel* model, int player, int input, int slot, int field_type,
                               int32_t code) {
    if (console_of(model) != kN64 || !valid_player(player) || input < 0 || input >= kN64Inputs)
        return;
    // Keys go to device 0 even when the player is on a gamepad. Other field types, kN64None
    // included, go to device 1 for a gamepad player and to device 0 for the rest, so clearing acts
    // on the set the player is using.
    const int device = field_type != kN64Key && on_gamepad(model, player - 1) ? 1 : 0;
    binds_n64_set(n64_path(), device, input, slot, field_type, code);
    lumo_binds_refresh_all(model);
}

void lumo_binds_n64_save_pad_profile(LumoModel* model, int player) {
    save_pad_profile(model, player, kN64);
}

void lumo_binds_n64_rename_pad(LumoModel* model, int player, const char* name) {
    rename_pad(model, player, name, kN64);
}

void lumo_binds_n64_delete_pad_profile(LumoModel* model, int player) {
    delete_pad_profile(model, player, kN64);
}

void lumo_binds_nes_refresh_keys(LumoModel* model) {
    // console_of rules out a null model before host is read. With assist actions the camera keys
    // of the bindings file are not in use.
    if (console_of(model) != kNes || model->host.has_assist_actions) return;
    for (int i = 0; i < kNesCameraKeys; ++i)
        lumo_binds_key_text(binds_nes_get_camera_key(nes_path(), i), model->camera_key_text[i],
                            sizeof model->camera_key_text[i]);
}

void lumo_binds_nes_reset_keys(LumoModel* model) {
    if (console_of(model) != kNes || model->host.has_assist_actions) return;
    binds_nes_reset_camera(nes_path());
    // The reset changes only the store, so the texts have to be read again.
    lumo_binds_nes_refresh_keys(model);
}

void lumo_binds_nes_set_key(LumoModel* model, int index, int32_t scancode) {
    if (console_of(model) != kNes || model->host.has_assist_actions || index < 0 ||
        index >= kNesCameraKeys)
        return;
    binds_nes_set_camera_key(nes_path(), index, scancode);
    lumo_binds_key_text(binds_nes_get_camera_key(nes_path(), index), model->camera_key_text[index],
                        sizeof model->camera_key_text[index]);
}

// Makes the pad's saved profile the player's current setup: controls into the GamepadMap section
// of the config file, deadzone and name into the model. The refresh comes last, as the source
// texts depend on the controls just copied.
void lumo_binds_snes_apply_pad_profile(LumoModel* model, int player) {
    if (console_of(model) != kSnes || !valid_player(player)) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    const char* guid = guid_of(model, p);
    char value[768];
    // A profile without Controls leaves the player's present map in place.
    if (lumo_ini_get_controller(guid, "Controls", value, sizeof value))
        lumo_ini_set(lumo_binds_config_path(), "GamepadMap", binds_snes_gamepad_map_key(p), value);
    // Without a stored deadzone the value is 10. A stored "150" becomes 100, and text with no
    // digits becomes 0.
    settings(model).deadzone[p] = lumo_ini_get_controller(guid, "Deadzone", value, sizeof value)
                                      ? clamp_deadzone(bind_decimal(value))
                                      : 10;
    if (lumo_ini_get_controller(guid, "Name", value, sizeof value)) put(model->pad_name[p], value);
    lumo_binds_refresh_player(model, player);
}

void lumo_binds_snes_save_pad_profile(LumoModel* model, int player) {
    if (console_of(model) != kSnes || !valid_player(player)) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    SnesPadList list;
    binds_snes_read_controls(p, list);
    // The list is stored as one value with ", " between the sources, in the form
    // lumo_binds_snes_apply_pad_profile copies back whole.
    std::string joined;
    for (int i = 0; i < kSnesPadSources; ++i)
        joined += (i ? ", " : "") + std::string(list[i]);
    // 767 bytes and a terminator fill the 768-byte buffer that the profile is read into.
    joined.resize(std::min<size_t>(joined.size(), 767));
    set_profile_key(guid_of(model, p), "Controls", joined);
    set_profile_key(guid_of(model, p), "Deadzone",
                    std::to_string(clamp_deadzone(settings(model).deadzone[p])));
    // An empty name is not written, so a name stored earlier stays.
    if (model->pad_name[p][0]) set_profile_key(guid_of(model, p), "Name", one_line(model->pad_name[p]));
}

void lumo_binds_snes_rename_pad(LumoModel* model, int player, const char* name) {
    if (console_of(model) != kSnes || !valid_player(player) || !name || !*name) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    // Line breaks are replaced only in the stored name; the model gets the name as passed.
    set_profile_key(guid_of(model, p), "Name", one_line(name));
    set_profile_key(guid_of(model, p), "NameCustom", "1");
    put(model->pad_name[p], name);
}

void lumo_binds_snes_delete_pad_profile(LumoModel* model, int player) {
    if (console_of(model) != kSnes || !valid_player(player)) return;
    const int p = player - 1;
    if (!has_guid(model, p)) return;
    // Empties the stored values only. The model is not touched, so the player keeps the pad, its
    // GUID and the name on show.
    for (const char* key : {"Controls", "Name"})
        set_profile_key(guid_of(model, p), key, "");
    set_profile_key(guid_of(model, p), "NameCustom", "0");
    set_profile_key(guid_of(model, p), "Deadzone", "");
}

// Works in three passes whose order matters: players without a GUID get a pad, then each claim is
// matched to a connected pad by GUID, then names are renewed. The later passes rely on GUIDs the
// first may have set.
void lumo_binds_snes_sync_pads(LumoModel* model, const LumoPadInfo* pads, int count) {
    if (console_of(model) != kSnes) return;
    const int n = snes_players(model);
    if (n < 1) return;
    if (!pads) count = 0;
    for (int i = 0; i < n && count > 0; ++i) {
        if (!on_gamepad(model, i) || has_guid(model, i)) continue;
        for (int k = 0; k < count; ++k) {
            // A pad another player has claimed is passed over. If none is left the player stays
            // without one; pads are not shared here as they are on the PSX.
            if (!pads[k].guid[0] || claimed_by_other(model, n, i, pads[k].instance_id)) continue;
            lumo_set_input_source(model, i, 2, static_cast<int32_t>(pads[k].instance_id),
                                  pads[k].name, pads[k].guid);
            // The GUID is known now, so the saved profile can be loaded; this call counts players
            // from 1.
            lumo_binds_snes_apply_pad_profile(model, i + 1);
            break;
        }
    }
    // Skipped when no pad is listed, so the claims survive while everything is unplugged.
    for (int i = 0; i < n && count > 0; ++i) {
        if (!on_gamepad(model, i) || !has_guid(model, i)) continue;
        int32_t& claim = settings(model).pad_claim[i];
        bool present = false;
        // The claim is one more than the instance id: claim 3 matches instance 2. With claim 0 the
        // loop does not run and the player counts as having no pad.
        for (int k = 0; k < count && claim != 0; ++k)
            present = present || pads[k].instance_id + 1u == static_cast<uint32_t>(claim);
        if (present) continue;
        // The old claim is dropped first, then the first unclaimed pad with the player's GUID is
        // taken. With two equal pads, instances 4 and 5, and claim 5 held by another player,
        // instance 4 is passed over and this claim becomes 6. Without a match it stays 0.
        claim = 0;
        for (int k = 0; k < count; ++k) {
            if (std::strcmp(pads[k].guid, guid_of(model, i)) != 0 ||
                claimed_by_other(model, n, i, pads[k].instance_id))
                continue;
            claim = static_cast<int32_t>(pads[k].instance_id + 1u);
            model->pad_instance[i] = static_cast<int32_t>(pads[k].instance_id);
            break;
        }
    }
    // Also runs with no pad listed, so stored names are still shown. A name in the pad's profile
    // comes first; only without one is the connected pad's own name used.
    for (int i = 0; i < n; ++i) {
        if (!on_gamepad(model, i) || !has_guid(model, i)) continue;
        char name[64];
        if (lumo_ini_get_controller(guid_of(model, i), "Name", name, sizeof name)) {
            put(model->pad_name[i], name);
            continue;
        }
        for (int k = 0; k < count; ++k) {
            if (!pads[k].guid[0] || std::strcmp(pads[k].guid, guid_of(model, i)) != 0) continue;
            put(model->pad_name[i], pads[k].name);
            model->pad_instance[i] = static_cast<int32_t>(pads[k].instance_id);
            break;
        }
    }
}
