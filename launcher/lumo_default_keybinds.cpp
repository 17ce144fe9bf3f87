/*
 * Holds the default keyboard bindings in one table in memory and ties it to a keybinds.ini.
 * Starting up picks the file's path, then loads the file or creates it from the table. Getting,
 * setting and resetting touch memory alone, so a change lasts only after a write. Players count
 * from 1 outside and from 0 in the table.
 */
#include "launcher/lumo_default_keybinds.h"

#include "services/cmdline.h"
#include "services/keybinds.h"
#include "services/text_heap.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
constexpr int kPlayers = 8;
// The order is shared with kDefaults: row 6 is "start" and its default 40 is Return. Both lists
// must change together.
constexpr const char* kRowNames[kDefaultKeybindRows] = {
    "a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
    "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
// X Z S A C V, Return, Right Shift, Up Down Left Right, Q E; l3 and r3 unbound.
constexpr uint32_t kDefaults[kDefaultKeybindRows] = {27, 29, 22, 4,  6,  25, 40, 229,
                                                     82, 81, 80, 79, 20, 8,  0,  0};

const char* const kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

struct Tables {
    // Handed on as one flat array, player after player: with sixteen rows, player 2's "start" is
    // at 16 + 6 = 22.
    uint32_t keys[kPlayers][kDefaultKeybindRows];
    uint8_t loaded_players;
    char path[512];
    Tables() : keys{}, loaded_players(0), path{} {
        std::memcpy(keys[0], kDefaults, sizeof kDefaults);
        std::memcpy(keys[1], kDefaults, sizeof kDefaults);
    }
};
Tables g_tables;

KeybindsTable table() {
    return {kRowNames, kDefaultKeybindRows, &g_tables.keys[0][0], &g_tables.loaded_players};
}

// Player 8 gives 7, while 0, 9 or a negative number falls back to the first player, so the index
// always stays inside the table.
int player_index(int player) { return (player >= 2 && player <= kPlayers) ? player - 1 : 0; }

// keybinds.ini in the folder of the path; "keybinds.ini" itself when the result would not fit.
void remember_sibling(const char* path) {
    // The sibling path is a heap string owned here and freed once copied.
    char* sibling = text_path_sibling(path, "keybinds.ini");
    const int n = std::snprintf(g_tables.path, sizeof g_tables.path, "%s", sibling);
    std::free(sibling);
    if (n >= static_cast<int>(sizeof g_tables.path))
        std::snprintf(g_tables.path, sizeof g_tables.path, "%s", "keybinds.ini");
}
} // namespace

void binds_default_init(const char* path) {
    if (path && *path)
        remember_sibling(path);
    else if (!exe_dir_file("keybinds.ini", g_tables.path, sizeof g_tables.path))
        std::snprintf(g_tables.path, sizeof g_tables.path, "%s", "keybinds.ini");
    g_tables.loaded_players = 0;
    // Opening only tests whether the file is there. errno is read right after the failure, before
    // another call can change it.
    if (std::FILE* f = std::fopen(g_tables.path, "r")) {
        std::fclose(f);
        binds_default_load(g_tables.path);
    } else if (errno == ENOENT) {
        // Only a missing file: one that is there but unreadable still holds the user's keys.
        binds_default_save(g_tables.path);
    }
}

void binds_default_load(const char* path) { keybinds_read_table(path, table()); }

// 0 means either an unbound key or a row out of range.
int32_t binds_default_get(int player, int row) {
    if (row < 0 || row >= kDefaultKeybindRows) return 0;
    return static_cast<int32_t>(g_tables.keys[player_index(player)][row]);
}

void binds_default_set(int player, int row, int32_t scancode) {
    if (row < 0 || row >= kDefaultKeybindRows) return;
    // Negative codes are stored as 0, which is unbound.
    g_tables.keys[player_index(player)][row] = scancode > 0 ? static_cast<uint32_t>(scancode) : 0;
}

void binds_default_reset_player(int player) {
    const int index = player_index(player);
    // Players 3 to 8 go back to no keys, as they start out; only the first two have defaults.
    if (index >= 2)
        std::memset(g_tables.keys[index], 0, sizeof g_tables.keys[index]);
    else
        std::memcpy(g_tables.keys[index], kDefaults, sizeof kDefaults);
}

void binds_default_write() {
    // Before init has chosen a path, the file goes to the working folder.
    binds_default_save(g_tables.path[0] ? g_tables.path : "keybinds.ini");
}

// The given path isn't remembered, so a later binds_default_write still uses the one from init.
void binds_default_save(const char* path) { keybinds_write_table(path, kHeader, table()); }
