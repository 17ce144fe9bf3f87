/*
 * Holds the NES key bindings in one process-wide table, g_nes, and keeps an ini file in step with
 * it. The getters and the key setters first go through ensure_loaded, which on first use fills the
 * table with defaults and lets the file override them entry by entry. A setter then changes the
 * table and rewrites just its own line. The table is not tied to a path, so a caller that switches
 * to another file has to call binds_nes_load itself.
 */
#include "launcher/lumo_nes_binds.h"

#include "launcher/lumo_bind_file.h"
#include "launcher/lumo_ini.h"
#include "services/keybinds.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {
// The position here is the input number that indexes the key tables, so a new order needs the same
// change in kDefaults and kWriteOrder.
constexpr const char* kInputs[kNesInputs] = {"up", "down", "left", "right",
                                             "a",  "b",    "start", "select"};
// Up Down Left Right Z X Return Backslash; W S A D K L Backslash Right Shift.
constexpr int32_t kDefaults[2][kNesInputs] = {{82, 81, 80, 79, 29, 27, 40, 49},
                                              {26, 22, 4, 7, 14, 15, 49, 229}};
// Runs parallel to kCameraDefaults: entry 4, roll_left, starts as code 95.
constexpr const char* kCameraNames[kNesCameraKeys] = {
    "look_up",  "look_down", "look_left",      "look_right",    "roll_left", "roll_right",
    "zoom_in",  "zoom_out",  "sprite_smaller", "sprite_larger", "reset",     "toggle"};
// Keypad 8 2 4 6 7 9 + - 1 3 5 0.
constexpr int32_t kCameraDefaults[kNesCameraKeys] = {96, 90, 92, 94, 95, 97,
                                                     87, 86, 89, 91, 93, 98};
// The file's order of a player's lines.
constexpr int kWriteOrder[kNesInputs] = {4, 5, 7, 6, 0, 1, 2, 3};

struct Tables {
    int32_t keys[kNesPlayers][kNesInputs];
    int32_t camera[kNesCameraKeys];
    // Set for each camera key the parser meets in the file; binds_nes_load writes out those still
    // false.
    bool camera_held[kNesCameraKeys];
    bool mouse, crosshair;
    bool loaded;
};
Tables g_nes;

// Clearing the whole table first also drops loaded and gives players 3 and 4 key 0 everywhere,
// because kDefaults has rows for the first two players and the copy covers no more.
void defaults() {
    g_nes = Tables{};
    g_nes.mouse = g_nes.crosshair = true;
    std::memcpy(g_nes.keys, kDefaults, sizeof kDefaults);
    std::memcpy(g_nes.camera, kCameraDefaults, sizeof kCameraDefaults);
}

void ensure_loaded(const char* path) {
    if (!g_nes.loaded) binds_nes_load(path);
}

// Code 0 passes, so a binding can be emptied; 511 is the highest accepted.
bool valid_key(int32_t key) { return key >= 0 && key < 512; }

// Sections count from 1: player 0 lives in "player1".
std::string player_section(int player) { return "player" + std::to_string(player + 1); }

void set_line(const char* path, const char* section, const char* name, int32_t key) {
    lumo_ini_set(path, section, name, bind_key_name(key));
}
} // namespace

// Lays the file over whatever the table holds: entries without a line keep their value, and a file
// that cannot be read changes nothing. It neither restores defaults nor marks the table loaded;
// binds_nes_load does both around it.
void binds_nes_parse(const char* path) {
    std::vector<std::string> lines;
    if (!bind_file_lines(path, 255, &lines)) return;
    enum { kNone, kPlayer, kZapper, kCamera } section = kNone;
    int player = 0;
    for (const std::string& raw : lines) {
        const std::string line = bind_trim_space(raw);
        if (line.empty() || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // For "[player2]" the bracket is at 8, so seven characters, "player2", are taken.
            // Without a closing bracket the count becomes huge and the rest of the line is the
            // name.
            const std::string name = line.substr(1, line.find(']') - 1);
            // Cleared before the comparisons, so that lines under an unknown section, such as the
            // [gamepad1] that binds_nes_save writes, are skipped and not credited to the section
            // before it.
            section = kNone;
            for (int p = 0; p < kNesPlayers; ++p)
                if (name == player_section(p)) section = kPlayer, player = p;
            if (name == "zapper") section = kZapper;
            if (name == "camera") section = kCamera;
            continue;
        }
        std::string name, value;
        if (section == kNone || !bind_split(line, &name, &value)) continue;
        // Lowering the name lets "Up = W" match "up"; the value keeps its case for the key lookup.
        name = bind_lower(bind_trim_space(name));
        value = bind_trim_space(value);
        if (section == kPlayer) {
            for (int i = 0; i < kNesInputs; ++i)
                if (name == kInputs[i])
                    g_nes.keys[player][i] = static_cast<int32_t>(keybinds_key_from_name(value.c_str()));
        } else if (section == kCamera) {
            for (int i = 0; i < kNesCameraKeys; ++i) {
                if (name != kCameraNames[i]) continue;
                g_nes.camera[i] = static_cast<int32_t>(keybinds_key_from_name(value.c_str()));
                g_nes.camera_held[i] = true;
            }
        } else {
            // Just "true", "1" and "yes" in any case switch an option on; any other word, "on"
            // included, switches it off.
            const std::string word = bind_lower(value.substr(0, 15));
            const bool on = word == "true" || word == "1" || word == "yes";
            if (name == "mouse") g_nes.mouse = on;
            if (name == "crosshair") g_nes.crosshair = on;
        }
    }
}

void binds_nes_load(const char* path) {
    defaults();
    std::vector<std::string> probe;
    // Asks merely whether the file can be read; the lines gathered here are not used.
    if (bind_file_lines(path, 0, &probe)) {
        binds_nes_parse(path);
        for (int i = 0; i < kNesCameraKeys; ++i)
            if (!g_nes.camera_held[i]) set_line(path, "camera", kCameraNames[i], g_nes.camera[i]);
    } else {
        // The table still holds pure defaults here, so the new file spells them out.
        binds_nes_save(path);
    }
    g_nes.loaded = true;
}

// Replaces the whole file with the table as it stands, without loading it first, so the table must
// already be filled.
void binds_nes_save(const char* path) {
    std::string text = "# NES Controller Keybinds\n"
                       "# Edit key names to customize. Use SDL key names.\n"
                       "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n"
                       "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
    // Sections are written for the first two players; lines for players 3 and 4 come from the
    // setter and the reset.
    for (int p = 0; p < 2; ++p) {
        text += "[" + player_section(p) + "]\n";
        for (int i : kWriteOrder)
            text += std::string(kInputs[i]) + " = " + bind_key_name(g_nes.keys[p][i]) + "\n";
        text += "\n";
    }
    text += "[zapper]\n"
            "# Mouse as the Zapper light gun (default on for Zapper games):\n"
            "# left click = trigger, mouse position = aim.  Set false to disable.\n";
    text += std::string("mouse = ") + (g_nes.mouse ? "true" : "false") + "\n";
    text += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
    text += std::string("crosshair = ") + (g_nes.crosshair ? "true" : "false") + "\n\n";
    text += "[camera]\n"
            "# Optional 3D camera keys; gamepad look defaults to the right stick.\n";
    for (int i = 0; i < kNesCameraKeys; ++i)
        text += std::string(kCameraNames[i]) + " = " + bind_key_name(g_nes.camera[i]) + "\n";
    text += "\n";
    text += "# Gamepad bindings (SDL game-controller button names).\n"
            "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n"
            "# Valid names: a b x y back start guide leftshoulder rightshoulder\n"
            "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n"
            "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n"
            "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
    // These sections are fixed text: no table stands behind them, so a full save puts back these
    // values.
    for (int pad = 1; pad <= 2; ++pad)
        text += "[gamepad" + std::to_string(pad) +
                "]\na = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\n"
                "left = dpleft\nright = dpright\ndeadzone = 16000\nanalog = true\n\n";
    bind_file_write(path, text);
}

int32_t binds_nes_get_key(const char* path, int player, int input) {
    if (player < 0 || player >= kNesPlayers || input < 0 || input >= kNesInputs) return 0;
    ensure_loaded(path);
    return g_nes.keys[player][input];
}

// A bad player, input or key leaves both table and file untouched.
void binds_nes_set_key(const char* path, int player, int input, int32_t key) {
    if (player < 0 || player >= kNesPlayers || input < 0 || input >= kNesInputs || !valid_key(key))
        return;
    ensure_loaded(path);
    g_nes.keys[player][input] = key;
    set_line(path, player_section(player).c_str(), kInputs[input], key);
}

void binds_nes_reset_player(const char* path, int player) {
    if (player < 0 || player >= kNesPlayers) return;
    ensure_loaded(path);
    for (int i = 0; i < kNesInputs; ++i) {
        // The test keeps the index inside the two rows of kDefaults; later players are reset to 0.
        g_nes.keys[player][i] = player < 2 ? kDefaults[player][i] : 0;
        set_line(path, player_section(player).c_str(), kInputs[i], g_nes.keys[player][i]);
    }
}

int32_t binds_nes_get_camera_key(const char* path, int index) {
    if (index < 0 || index >= kNesCameraKeys) return 0;
    ensure_loaded(path);
    return g_nes.camera[index];
}

void binds_nes_set_camera_key(const char* path, int index, int32_t key) {
    if (index < 0 || index >= kNesCameraKeys || !valid_key(key)) return;
    ensure_loaded(path);
    g_nes.camera[index] = key;
    set_line(path, "camera", kCameraNames[index], key);
}

void binds_nes_reset_camera(const char* path) {
    ensure_loaded(path);
    for (int i = 0; i < kNesCameraKeys; ++i) {
        g_nes.camera[i] = kCameraDefaults[i];
        set_line(path, "camera", kCameraNames[i], kCameraDefaults[i]);
    }
}

// Either pointer may be null when the caller wants one option.
void binds_nes_get_zapper(const char* path, bool* mouse, bool* crosshair) {
    ensure_loaded(path);
    if (mouse) *mouse = g_nes.mouse;
    if (crosshair) *crosshair = g_nes.crosshair;
}

// A first load that comes after this rebuilds the table from the defaults and the file, so the two
// lines written here are what carries the choice through it.
void binds_nes_set_zapper_option(const char* path, bool mouse, bool crosshair) {
    g_nes.mouse = mouse;
    g_nes.crosshair = crosshair;
    lumo_ini_set(path, "zapper", "mouse", mouse ? "true" : "false");
    lumo_ini_set(path, "zapper", "crosshair", crosshair ? "true" : "false");
}
