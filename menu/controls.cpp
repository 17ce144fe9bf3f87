/*
 * Decides which devices each player uses and what the buttons do, and keeps this in two ini files:
 * keyboard keys in the keybinds file; sources, pad lists, dead zone and pad profiles in the config
 * file. Sources and connected pads are also held in memory, while bindings are read from the ini
 * files on each call. menu_load_player_sources has to run first, as it adds missing sections,
 * reads the sources and lists the pads. Every menu_enumerate_pads rebuilds the pad list, so a
 * MenuPad pointer or index must not be kept across it.
 */
#include "menu/controls.h"

#include "menu/ascii_fold.h"
#include "menu/ini_store.h"
#include "menu/test_mode.h"
#include "platform/sdl3_compat.h"
#include "services/keybinds.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static MenuPlayerSource g_menu_players[kMenuPlayers];
static MenuPad g_menu_pads[kMenuMaxPads];
static int g_menu_pad_count;

namespace {
struct Button {
    const char* key; // keybinds.ini key
    const char* default_key;
    int pad_position; // place in the [GamepadMap] list
};
// The index here is the button number callers pass, and pad_position is the place in the stored
// pad list. They differ from the fifth button on: "a" is number 4 but entry 6 of the list, whose
// default is "B".
constexpr Button kButtons[kMenuButtons] = {
    {"up", "Up", 0}, {"down", "Down", 1}, {"left", "Left", 2},    {"right", "Right", 3},
    {"a", "X", 6},   {"b", "Z", 7},       {"x", "S", 8},          {"y", "A", 9},
    {"l", "C", 10},  {"r", "V", 11},      {"start", "Return", 5}, {"select", "Right Shift", 4}};

// The order of the default file's lines, and the extra keys behind them.
constexpr int kFileOrder[kMenuButtons] = {4, 5, 6, 7, 8, 9, 10, 11, 0, 1, 2, 3};
// These keys are written into a new block only. They have no button number, so assigning and
// resetting leave their lines as they are.
struct ExtraKey {
    const char* key;
    const char* default_key;
};
constexpr ExtraKey kExtraKeys[] = {{"l2", "Q"}, {"r2", "E"}, {"l3", "None"}, {"r3", "None"}};

// Ordered by pad_position, not by the index in kButtons.
constexpr const char* kDefaultPadList[kMenuButtons] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};

constexpr const char* kKeybindsHeader =
    "# Controller Keybinds\r\n"
    "# Edit values to customize. Restart the game to apply.\r\n"
    "# Use SDL key names. Use \"None\" to leave a button unbound.\r\n"
    "# Only a player whose Input source is Keyboard reads them.\r\n"
    "\r\n";

constexpr const char* kGamepadMap = "GamepadMap";
constexpr const char* kController = "Controller";
constexpr size_t kValueSize = 600;

bool valid_player(int player) { return player >= 0 && player < kMenuPlayers; }

void default_pad_list(MenuPadList list) {
    for (int i = 0; i < kMenuButtons; ++i)
        std::snprintf(list[i], kMenuPadEntrySize, "%s", kDefaultPadList[i]);
}

// Players count from 0 in the code and from 1 in the files: player 0 has the section player1 and
// the key SourceP1.
void player_section(int player, char* out, size_t size) {
    std::snprintf(out, size, "player%d", player + 1);
}

void player_key(const char* stem, int player, char* out, size_t size) {
    std::snprintf(out, size, "%s%d", stem, player + 1);
}

const char* pad_map_key(int player) { return player == 0 ? "Controls" : "ControlsP2"; }

// One player's block of the default file.
std::string default_block(int player) {
    char line[64];
    std::snprintf(line, sizeof line, "[player%d]\r\n", player + 1);
    std::string block = line;
    for (int b : kFileOrder) {
        std::snprintf(line, sizeof line, "%-7s = %s\r\n", kButtons[b].key, kButtons[b].default_key);
        block += line;
    }
    for (const ExtraKey& extra : kExtraKeys) {
        std::snprintf(line, sizeof line, "%-7s = %s\r\n", extra.key, extra.default_key);
        block += line;
    }
    return block + "\r\n";
}

// Only what is missing is added: an existing file keeps every line of the user's.
void ensure_keybinds_blocks() {
    MenuIniFile* file = menu_keybinds_ini();
    if (file->text.empty()) {
        menu_ini_replace(file, kKeybindsHeader + default_block(0) + default_block(1));
        return;
    }
    std::string text = file->text;
    for (int player = 0; player < kMenuPlayers; ++player) {
        char section[24];
        player_section(player, section, sizeof section);
        if (ini_has_section(text, section, menu_keybinds_header_rule)) continue;
        // Without this, the new header would be glued to an unfinished last line. back() is valid
        // because an empty text has returned above.
        if (text.back() != '\n') text += "\r\n";
        text += default_block(player);
    }
    if (text != file->text) menu_ini_replace(file, std::move(text));
}

bool pad_list_missing(int player) {
    return !menu_ini_get(menu_config_ini(), kGamepadMap, pad_map_key(player), nullptr);
}

void read_player_source(int player) {
    MenuIniFile* config = menu_config_ini();
    MenuPlayerSource& source = g_menu_players[player];
    char key[32], value[64];
    player_key("SourceP", player, key, sizeof key);
    // With an empty config, player 1 gets 1 and player 2 gets 0, and a missing EnableGamepad
    // counts as on. So player 1 starts with keyboard and pad, player 2 with any pad.
    const int stored = menu_ini_copy(config, kController, key, value, sizeof value)
                           ? std::atoi(value)
                           : (player == 0 ? 1 : 0);
    player_key("EnableGamepad", player, key, sizeof key);
    const bool pad_enabled = !menu_ini_copy(config, kGamepadMap, key, value, sizeof value) ||
                             text_equal_nocase(value, "true") || std::strcmp(value, "1") == 0;
    player_key("GuidP", player, key, sizeof key);
    menu_ini_copy(config, kController, key, source.guid, sizeof source.guid);
    // The file holds a GUID but no id, so find_picked_pads has to match the GUID to a connected
    // pad afterwards.
    source.pad_id = 0;
    // A stored 2 without a GUID names no pad and falls back to any pad.
    if (stored == 2)
        source.kind = source.guid[0] ? kMenuSourceOnePad : kMenuSourceAnyPad;
    else if (stored == 1)
        source.kind = pad_enabled ? kMenuSourceKeysAndPad : kMenuSourceKeyboard;
    else
        source.kind = pad_enabled ? kMenuSourceAnyPad : kMenuSourceNone;
}

// An unbound entry still gets its comma, because the place in the list tells which button it
// belongs to.
std::string joined_pad_list(const MenuPadList list) {
    std::string joined;
    for (int i = 0; i < kMenuButtons; ++i) {
        if (i > 0) joined += ", ";
        joined += list[i];
    }
    return joined;
}

// Profiles go by GUID, so identical pads with the same GUID share one profile and its name.
void profile_section(const char* guid, char* out, size_t size) {
    std::snprintf(out, size, "%s.%s", kController, guid);
}

// The player's connected pad and its profile's section; null when the source is no such pad.
const MenuPad* profile_of(int player, char* section, size_t size) {
    const MenuPad* pad = menu_player_pad(player);
    if (pad) profile_section(pad->guid, section, size);
    return pad;
}

void add_test_pads(const char* names) {
    std::string list = names;
    size_t at = 0;
    // Empty names are skipped: "A,,B" gives two pads with the ids 1000 and 1001. After a trailing
    // comma, at equals the length, nothing is added and the loop ends.
    while (at <= list.size() && g_menu_pad_count < kMenuMaxPads) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) {
            const int n = g_menu_pad_count++;
            MenuPad& pad = g_menu_pads[n];
            pad.id = 1000 + n;
            std::snprintf(pad.name, sizeof pad.name, "%.40s", list.substr(at, comma - at).c_str());
            std::snprintf(pad.guid, sizeof pad.guid, "fake%d", n);
        }
        at = comma + 1;
    }
}

// Appends without testing for room, so g_menu_pad_count must be 0 on entry, as menu_enumerate_pads
// leaves it.
void add_sdl_pads() {
    int ids[kMenuMaxPads];
    const int count = sdl3_get_gamepads(ids, kMenuMaxPads);
    for (int i = 0; i < count; ++i) {
        MenuPad& pad = g_menu_pads[g_menu_pad_count++];
        pad.id = ids[i];
        const char* name = sdl3_gamepad_name_for_id(ids[i]);
        menu_fold_utf8_to_ascii(name && *name ? name : "CONTROLLER", pad.name, sizeof pad.name);
        sdl3_gamepad_guid_for_id(ids[i], pad.guid, sizeof pad.guid);
    }
}

// The profile's name, the upper case and a number for the second and later identical pads.
void finish_pad_names() {
    for (int i = 0; i < g_menu_pad_count; ++i) {
        MenuPad& pad = g_menu_pads[i];
        char section[64], custom[48];
        profile_section(pad.guid, section, sizeof section);
        // An empty stored name does not count, which is how a pad gets its device name back after
        // menu_pad_profile_delete.
        if (menu_ini_copy(menu_config_ini(), section, "Name", custom, sizeof custom) && *custom)
            menu_fold_utf8_to_ascii(custom, pad.name, 46);
        menu_upper_ascii(pad.name);
        int same = 0;
        for (int earlier = 0; earlier < i; ++earlier)
            same += std::strcmp(g_menu_pads[earlier].guid, pad.guid) == 0;
        // Pads are compared by GUID, not by name: three alike become "PAD", "PAD 2" and "PAD 3".
        // The name is cut to 36 characters so that the number still fits.
        if (same > 0) {
            char base[48];
            // The copy is needed because snprintf must not read from the buffer it writes to.
            std::snprintf(base, sizeof base, "%s", pad.name);
            std::snprintf(pad.name, sizeof pad.name, "%.36s %d", base, same + 1);
        }
    }
}

// A picked pad that is gone takes the first one with its GUID, if any; player 2 never takes
// player 1's.
void find_picked_pads() {
    // Player 0 is settled first, so that player 1's search can compare with the pad player 0 ended
    // up with.
    for (int player = 0; player < kMenuPlayers; ++player) {
        MenuPlayerSource& source = g_menu_players[player];
        if (source.kind != kMenuSourceOnePad) continue;
        bool present = false;
        // An id of 0 means no pad has been found yet, so it never counts as present. A pad that is
        // still present by id is kept, even if another one has the same GUID.
        for (int i = 0; i < g_menu_pad_count; ++i)
            present = present || (source.pad_id != 0 && g_menu_pads[i].id == source.pad_id);
        if (present) continue;
        source.pad_id = 0;
        for (int i = 0; i < g_menu_pad_count && source.pad_id == 0; ++i) {
            const MenuPad& pad = g_menu_pads[i];
            const bool taken = player == 1 && pad.id == g_menu_players[0].pad_id;
            if (!taken && std::strcmp(pad.guid, source.guid) == 0) source.pad_id = pad.id;
        }
    }
}
} // namespace

const MenuPlayerSource* menu_player_source(int player) {
    return valid_player(player) ? &g_menu_players[player] : nullptr;
}

int menu_pad_count() { return g_menu_pad_count; }

const MenuPad* menu_pad(int index) {
    return index >= 0 && index < g_menu_pad_count ? &g_menu_pads[index] : nullptr;
}

// A negative number from keybinds_section_player is a line that is no header, and 0 is a header of
// no player. For a player's header only the number is compared with the wanted section, not the
// spelling of the line.
IniHeader menu_keybinds_header_rule(std::string_view line, const char* section) {
    const int player = keybinds_section_player(line);
    if (player < 0) return kIniNotHeader;
    char wanted[24];
    std::snprintf(wanted, sizeof wanted, "player%d", player);
    return player > 0 && std::strcmp(section, wanted) == 0 ? kIniWantedSection : kIniOtherSection;
}

// The order matters: the pads come last because their names need the config and the picked pads
// need each source's GUID. A default pad list is written only where the key is missing, so a
// stored list stays.
void menu_load_player_sources() {
    ensure_keybinds_blocks();
    for (int player = 0; player < kMenuPlayers; ++player) {
        if (!pad_list_missing(player)) continue;
        MenuPadList defaults;
        default_pad_list(defaults);
        menu_pad_map_set(player, defaults);
    }
    for (int player = 0; player < kMenuPlayers; ++player)
        read_player_source(player);
    menu_enumerate_pads();
}

void menu_store_player_source(int player) {
    if (!valid_player(player)) return;
    // Indexed by the source kind and the reverse of read_player_source. Two kinds share "0" and
    // two share "1"; EnableGamepad tells them apart, so these keys must be written together.
    static const char* const kSourceValue[] = {"0", "1", "0", "1", "2"};
    const MenuPlayerSource& source = g_menu_players[player];
    const bool uses_pad = source.kind >= kMenuSourceAnyPad;
    char key[32];
    MenuIniFile* config = menu_config_ini();
    player_key("SourceP", player, key, sizeof key);
    menu_ini_set(config, kController, key, kSourceValue[source.kind]);
    player_key("GuidP", player, key, sizeof key);
    menu_ini_set(config, kController, key, source.kind == kMenuSourceOnePad ? source.guid : "");
    player_key("EnableGamepad", player, key, sizeof key);
    menu_ini_set(config, kGamepadMap, key, uses_pad ? "true" : "false");
}

void menu_cycle_player_source(int player, int step) {
    if (!valid_player(player)) return;
    MenuPlayerSource& source = g_menu_players[player];
    const MenuPlayerSource& other = g_menu_players[1 - player];
    // One step of the cycle: the four plain kinds come first, then each connected pad that the
    // other player has not picked.
    struct Choice {
        int kind;
        int pad; // index in the pad list, -1 for a plain kind
    } choices[4 + kMenuMaxPads];
    int count = 0;
    for (int kind = kMenuSourceNone; kind <= kMenuSourceKeysAndPad; ++kind)
        choices[count++] = {kind, -1};
    for (int i = 0; i < g_menu_pad_count; ++i) {
        const bool others = other.kind == kMenuSourceOnePad && other.pad_id == g_menu_pads[i].id;
        if (!others) choices[count++] = {kMenuSourceOnePad, i};
    }
    const MenuPad* picked = menu_player_pad(player);
    int current = -1;
    for (int c = 0; c < count && current < 0; ++c) {
        const Choice& choice = choices[c];
        if (choice.pad < 0 ? choice.kind == source.kind : &g_menu_pads[choice.pad] == picked)
            current = c;
    }
    // Adding count keeps the left side from going negative: with 6 choices, a step of -1 from 0
    // gives (0 - 1 + 6) % 6 = 5. When the picked pad is gone nothing matches, and the cycle starts
    // at the first or the last choice, depending on the direction.
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : (current + step + count) % count;
    if (choices[next].pad >= 0) {
        menu_give_pad_to_player(player, &g_menu_pads[choices[next].pad]);
        return;
    }
    menu_set_player_kind(player, choices[next].kind);
}

void menu_set_player_kind(int player, int kind) {
    // A single pad is refused here because it needs an id and a GUID; menu_give_pad_to_player sets
    // that kind.
    if (!valid_player(player) || kind < kMenuSourceNone || kind > kMenuSourceKeysAndPad) return;
    MenuPlayerSource& source = g_menu_players[player];
    source.kind = kind;
    source.pad_id = 0;
    source.guid[0] = '\0';
    menu_store_player_source(player);
}

const MenuPad* menu_player_pad(int player) {
    if (!valid_player(player)) return nullptr;
    const MenuPlayerSource& source = g_menu_players[player];
    // A player may have picked one pad and still get null here, namely while that pad is not
    // connected.
    if (source.kind != kMenuSourceOnePad || source.pad_id == 0) return nullptr;
    for (int i = 0; i < g_menu_pad_count; ++i) {
        if (g_menu_pads[i].id == source.pad_id) return &g_menu_pads[i];
    }
    return nullptr;
}

// A wrong player or button, a missing key and an empty value all give "None", so callers need no
// separate test for an unbound button. With a size of 0 the buffer is not touched.
void menu_keybind_get(int player, int button, char* buffer, size_t size) {
    if (size == 0) return;
    char section[24];
    player_section(player, section, sizeof section);
    const bool valid = valid_player(player) && button >= 0 && button < kMenuButtons;
    if (!valid ||
        !menu_ini_copy(menu_keybinds_ini(), section, kButtons[button].key, buffer, size) ||
        !*buffer)
        std::snprintf(buffer, size, "%s", "None");
}

void menu_assign_binding(int player, int button, bool is_pad, const char* name) {
    if (!valid_player(player) || button < 0 || button >= kMenuButtons || !name) return;
    const bool unbind = text_equal_nocase(name, "None");
    if (is_pad) {
        MenuPadList list;
        // A name already used by another button is swapped, not doubled. With the defaults, giving
        // "A" to button a, which holds "B", makes button b take "B". Unbinding skips the swap, or
        // it would hand the old name to other unbound entries.
        menu_pad_map_get(player, list);
        char* entry = list[kButtons[button].pad_position];
        // A copy, because the swap needs the old name and entry itself is overwritten afterwards.
        char old[kMenuPadEntrySize];
        std::snprintf(old, sizeof old, "%s", entry);
        for (int i = 0; i < kMenuButtons && !unbind; ++i) {
            if (list[i] != entry && text_equal_nocase(list[i], name))
                std::snprintf(list[i], kMenuPadEntrySize, "%s", old);
        }
        std::snprintf(entry, kMenuPadEntrySize, "%s", unbind ? "" : name);
        menu_pad_map_set(player, list);
        return;
    }
    char section[24], old[64];
    player_section(player, section, sizeof section);
    menu_keybind_get(player, button, old, sizeof old);
    // The same swap for keys: with the defaults, giving "Z" to button a writes its old "X" to
    // button b. The button's own line is written last.
    for (int other = 0; other < kMenuButtons && !unbind; ++other) {
        char key[64];
        menu_keybind_get(player, other, key, sizeof key);
        if (other != button && text_equal_nocase(key, name))
            menu_ini_set(menu_keybinds_ini(), section, kButtons[other].key, old);
    }
    menu_ini_set(menu_keybinds_ini(), section, kButtons[button].key, name);
}

// Restores the twelve keys and the pad list, but not the player's source or the dead zone.
void menu_reset_player_controls(int player) {
    if (!valid_player(player)) return;
    char section[24];
    player_section(player, section, sizeof section);
    for (const Button& button : kButtons)
        menu_ini_set(menu_keybinds_ini(), section, button.key, button.default_key);
    MenuPadList defaults;
    default_pad_list(defaults);
    menu_pad_map_set(player, defaults);
}

void menu_pad_map_get(int player, MenuPadList list) {
    char value[kValueSize];
    const bool stored =
        valid_player(player) &&
        menu_ini_copy(menu_config_ini(), kGamepadMap, pad_map_key(player), value, sizeof value) &&
        value[0];
    if (!stored) {
        default_pad_list(list);
        return;
    }
    // Cleared first, so that a stored list with fewer than twelve entries leaves the remaining
    // buttons unbound instead of filled with whatever the caller's array held.
    for (int i = 0; i < kMenuButtons; ++i)
        list[i][0] = '\0';
    char* cursor = value;
    for (int i = 0; i < kMenuButtons; ++i) {
        char* piece = text_split_at(&cursor, ',');
        if (!piece) break;
        size_t length = std::strlen(piece);
        while (length > 0 && (piece[length - 1] == ' ' || piece[length - 1] == '\t'))
            piece[--length] = '\0';
        std::snprintf(list[i], kMenuPadEntrySize, "%s", piece);
    }
}

int menu_pad_list_position(int button) {
    return button >= 0 && button < kMenuButtons ? kButtons[button].pad_position : 0;
}

void menu_pad_map_set(int player, const MenuPadList list) {
    if (!valid_player(player)) return;
    menu_ini_set(menu_config_ini(), kGamepadMap, pad_map_key(player),
                 joined_pad_list(list).c_str());
}

// The file holds a raw stick value from 0 to 32767 and the menu shows percent. Without a stored
// value the answer is 10.
int menu_deadzone_get_percent() {
    char value[32];
    if (!menu_ini_copy(menu_config_ini(), kGamepadMap, "GamepadDeadzone", value, sizeof value) ||
        !value[0])
        return 10;
    // Text that is no number reads as 0. The 16383 added below rounds to the nearest percent: 3277
    // gives (327700 + 16383) / 32767 = 10.
    const long raw = std::clamp(std::strtol(value, nullptr, 10), 0L, 32767L);
    return static_cast<int>((raw * 100 + 16383) / 32767);
}

void menu_deadzone_set_percent(int percent) {
    // The 50 rounds to the nearest raw value: 10 percent gives (327670 + 50) / 100 = 3277, which
    // menu_deadzone_get_percent reads back as 10.
    const long raw = (std::clamp(percent, 0, 100) * 32767L + 50) / 100;
    char value[16];
    std::snprintf(value, sizeof value, "%ld", raw);
    menu_ini_set(menu_config_ini(), kGamepadMap, "GamepadDeadzone", value);
}

// The count is reset before either list is filled. The names and the picked pads follow, since
// both work on the complete list. PELLAM_PADS counts in test mode only, and an empty one there
// means no pads.
void menu_enumerate_pads() {
    g_menu_pad_count = 0;
    const char* test_pads = std::getenv("PELLAM_PADS");
    if (menu_test_mode() && test_pads)
        add_test_pads(test_pads);
    else
        add_sdl_pads();
    finish_pad_names();
    find_picked_pads();
}

// A profile counts as existing only with a non-empty Controls value, since deleting one empties
// its values and does not remove the section.
bool menu_pad_profile_exists(int player) {
    char section[64], controls[64];
    return profile_of(player, section, sizeof section) &&
           menu_ini_copy(menu_config_ini(), section, "Controls", controls, sizeof controls) &&
           controls[0];
}

void menu_pad_profile_save(int player) {
    char section[64];
    const MenuPad* pad = profile_of(player, section, sizeof section);
    if (!pad) return;
    MenuIniFile* config = menu_config_ini();
    std::string controls;
    char value[kValueSize];
    if (menu_ini_copy(config, kGamepadMap, pad_map_key(player), value, sizeof value)) {
        controls = value;
    } else {
        MenuPadList list;
        menu_pad_map_get(player, list);
        controls = joined_pad_list(list);
    }
    menu_ini_set(config, section, "Controls", controls.c_str());
    // The profile keeps the dead zone in percent, unlike GamepadDeadzone, which is a raw value.
    // menu_give_pad_to_player relies on this when it reads the profile back.
    std::snprintf(value, sizeof value, "%d", menu_deadzone_get_percent());
    menu_ini_set(config, section, "Deadzone", value);
    // Eight bytes are enough, as only whether the name is empty matters. A name already stored is
    // kept.
    char name[8];
    if (!menu_ini_copy(config, section, "Name", name, sizeof name) || !name[0])
        menu_ini_set(config, section, "Name", pad->name);
}

void menu_pad_rename(int player, const char* name) {
    char section[64];
    if (!name || !*name || !profile_of(player, section, sizeof section)) return;
    menu_ini_set(menu_config_ini(), section, "Name", name);
    menu_ini_set(menu_config_ini(), section, "NameCustom", "1");
    // Listing the pads again makes the new name appear in the list, folded and in upper case, for
    // every pad with this GUID.
    menu_enumerate_pads();
}

void menu_pad_profile_delete(int player) {
    char section[64];
    if (!profile_of(player, section, sizeof section)) return;
    MenuIniFile* config = menu_config_ini();
    // Empty values stand for no profile: the readers in this code test for them and then use the
    // device's name and leave the player's controls alone.
    menu_ini_set(config, section, "Controls", "");
    menu_ini_set(config, section, "Name", "");
    menu_ini_set(config, section, "Deadzone", "");
    menu_ini_set(config, section, "NameCustom", "0");
    menu_enumerate_pads();
}

// Makes the pad the player's source and loads its profile. A pad without a stored profile leaves
// the player's pad list and the dead zone as they were.
void menu_give_pad_to_player(int player, const MenuPad* pad) {
    if (!valid_player(player) || !pad) return;
    MenuPlayerSource& source = g_menu_players[player];
    source.kind = kMenuSourceOnePad;
    source.pad_id = pad->id;
    std::snprintf(source.guid, sizeof source.guid, "%s", pad->guid);
    menu_store_player_source(player);
    char section[64], value[kValueSize];
    profile_section(pad->guid, section, sizeof section);
    MenuIniFile* config = menu_config_ini();
    if (menu_ini_copy(config, section, "Controls", value, sizeof value) && value[0])
        menu_ini_set(config, kGamepadMap, pad_map_key(player), value);
    // There is one GamepadDeadzone for both players, so a profile's dead zone applies to the other
    // player as well.
    if (menu_ini_copy(config, section, "Deadzone", value, sizeof value) && value[0])
        menu_deadzone_set_percent(std::atoi(value));
}
