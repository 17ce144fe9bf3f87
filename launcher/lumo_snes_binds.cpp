/*
 * Stores a player's twelve pad sources as one comma-separated line of config.ini. Reading lays
 * down the defaults and then the stored items over them, so a short or absent entry still gives a
 * full list. Changing one binding reads that list, replaces one position and writes the whole line
 * back. The file and the launcher number the inputs differently, and g_snes_pad_order translates
 * between them.
 */
#include "launcher/lumo_snes_binds.h"

#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_ini.h"
#include "launcher/lumo_model.h"
#include "services/text.h"

#include <cstdio>
#include <cstring>
#include <string>

// Launcher input 4 (A) is position 6, while Start (10) and Select (11) land on 5 and 4. Each
// position must appear once, or two inputs would share a binding.
const int32_t g_snes_pad_order[kSnesPadSources] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {
// In list order, so position 6, the console's A, takes the pad's "B": face buttons pair by place,
// not by letter.
constexpr const char* kDefaultList[kSnesPadSources] = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};

// SDL gamepad buttons 0..14 by the names the host's list takes.
constexpr const char* kButtonSources[15] = {"A",     "B",      "X",        "Y",        "Back",
                                            "Guide", "Start",  "L3",       "R3",       "Lb",
                                            "Rb",    "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

struct Label {
    const char* source;
    const char* label;
};
constexpr Label kLabels[] = {{"DpadUp", "D-Pad Up"},
                             {"DpadDown", "D-Pad Down"},
                             {"DpadLeft", "D-Pad Left"},
                             {"DpadRight", "D-Pad Right"},
                             {"Back", "Back"},
                             {"Guide", "Guide"},
                             {"Start", "Start"},
                             {"L1", "L1"},
                             {"Lb", "L1"},
                             {"R1", "R1"},
                             {"Rb", "R1"},
                             {"L2", "L2"},
                             {"R2", "R2"},
                             {"L3", "L3"},
                             {"R3", "R3"}};

void fill_defaults(SnesPadList list) {
    for (int i = 0; i < kSnesPadSources; ++i)
        std::snprintf(list[i], sizeof list[i], "%s", kDefaultList[i]);
}

// The player's value of [GamepadMap] over the list: comma-separated sources up to a '#'.
void take_value(char* value, SnesPadList list) {
    if (char* comment = std::strchr(value, '#')) *comment = '\0';
    char* cursor = value;
    // Cuts the text in place. A short entry keeps the defaults in its tail, as "A, B" sets only
    // positions 0 and 1; an empty item unbinds its position, and items after the twelfth are
    // ignored.
    for (int i = 0; i < kSnesPadSources && cursor; ++i) {
        char* item = cursor;
        char* comma = std::strchr(cursor, ',');
        if (comma) *comma = '\0';
        cursor = comma ? comma + 1 : nullptr;
        text_copy_utf8(list[i], sizeof list[i], binds_trim(item));
    }
}
} // namespace

const char* binds_snes_gamepad_map_key(int player) {
    // One row per player, so the keys of two players can be held at once.
    static char keys[8][16];
    if (player < 1 || player > 7) return "Controls";
    std::snprintf(keys[player], sizeof keys[player], "ControlsP%d", player + 1);
    return keys[player];
}

void binds_snes_read_controls(int player, SnesPadList list) {
    fill_defaults(list);
    std::string value;
    if (lumo_ini_get(lumo_binds_config_path(), "GamepadMap", binds_snes_gamepad_map_key(player),
                     &value))
        take_value(value.data(), list);
}

void binds_snes_read_controls_ordered(int player, SnesPadList list) {
    SnesPadList map;
    binds_snes_read_controls(player, map);
    for (int i = 0; i < kSnesPadSources; ++i)
        std::memcpy(list[i], map[g_snes_pad_order[i]], sizeof list[i]);
}

void binds_snes_write_controls(int player, const SnesPadList list) {
    std::string joined;
    for (int i = 0; i < kSnesPadSources; ++i) {
        // An empty source still gets its separator, as in "DpadUp, , DpadLeft", which keeps the
        // later ones in place when read back.
        if (i > 0) joined += ", ";
        joined += list[i];
    }
    if (joined.size() > 767) joined.resize(767);
    lumo_ini_set(lumo_binds_config_path(), "GamepadMap", binds_snes_gamepad_map_key(player),
                 joined.c_str());
}

void binds_snes_reset_controls(int player) {
    SnesPadList list;
    fill_defaults(list);
    binds_snes_write_controls(player, list);
}

int binds_snes_set_pad_source(LumoModel* model, int player, int input, int type, int code,
                              int sign) {
    if (!model || player < 0 || player > 7 || input < 0 || input > 11) return 0;
    const char* source = nullptr;
    if (type == 0)
        source = "";
    else if (type == 1 && code >= 0 && code <= 14)
        source = kButtonSources[code];
    else if (type == 2 && sign >= 0 && (code == 4 || code == 5))
        source = code == 4 ? "L2" : "R2";
    // Null means refused; the empty string of type 0 is a valid source that unbinds.
    if (!source) return 0;
    SnesPadList list;
    binds_snes_read_controls(player, list);
    // The file takes list order but the model's text takes launcher order: Start (input 10) set to
    // button 9 stores "Lb" at position 5 and shows "L1" in slot 10.
    std::snprintf(list[g_snes_pad_order[input]], sizeof list[0], "%s", source);
    binds_snes_write_controls(player, list);
    binds_snes_button_label(source, model->pad_source_text[player][input],
                            sizeof model->pad_source_text[player][input]);
    return 1;
}

void binds_snes_button_label(const char* source, char* out, size_t size) {
    if (!out || size == 0) return;
    // A source that kLabels does not list, such as "A", is shown under its own name.
    const char* label = source && *source ? source : "(unbound)";
    for (const Label& entry : kLabels) {
        if (source && text_equal_nocase(source, entry.source)) label = entry.label;
    }
    text_copy_utf8(out, size, label);
}
