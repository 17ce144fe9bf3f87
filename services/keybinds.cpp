/*
 * Turns an INI file of key names into scancodes per player and button, and those scancodes plus
 * the keyboard state into a controller word. Loading fills the table with defaults and then lets
 * the file overwrite what it names; when the file is absent the defaults are written out instead.
 * Reader and writer work through a KeybindsTable, and the host's own globals are passed to them as
 * one such table. A shared row order ties the names, pad bits, default keys and columns of g_keys
 * together.
 */
#include "services/keybinds.h"

#include "platform/atomic_file.h"
#include "platform/sdl3_compat.h"
#include "services/cmdline.h"
#include "services/text.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
constexpr int kPlayers = 8;
constexpr int kButtons = 12;

// Row order of the table and of the file, and the pad bit of each button.
constexpr const char* kRowNames[kButtons] = {"a",     "b",      "x",  "y",    "l",    "r",
                                             "start", "select", "up", "down", "left", "right"};
// The row order differs from the pad's: row 0, a, is bit 8, and row 1, b, is bit 0.
constexpr int kPadBits[kButtons] = {8, 0, 9, 1, 10, 11, 3, 2, 4, 5, 6, 7};

// X Z S A C V Return, Right Shift, Up Down Left Right.
constexpr uint32_t kDefaultKeys[kButtons] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79};

struct Alias {
    const char* name;
    uint32_t scancode;
};
constexpr Alias kAliases[] = {{"enter", 40},  {"return", 40},  {"tab", 43},
                              {"space", 44},  {"lshift", 225}, {"rshift", 229},
                              {"lctrl", 224}, {"rctrl", 228},  {"backslash", 49},
                              {"escape", 41}, {"esc", 41},     {"backspace", 42}};

const char* const kHeader =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

uint32_t g_keys[kPlayers][kButtons];
uint8_t g_loaded_players; // bit i: the file had a section for player i + 3

KeybindsTable host_table() { return {kRowNames, kButtons, &g_keys[0][0], &g_loaded_players}; }

// Players 3 to 8 start with zeros, which means unbound. Clearing the loaded players too keeps
// sections of an earlier file from being written back after a reload.
void load_defaults() {
    std::memset(g_keys, 0, sizeof g_keys);
    std::memcpy(g_keys[0], kDefaultKeys, sizeof kDefaultKeys);
    std::memcpy(g_keys[1], kDefaultKeys, sizeof kDefaultKeys);
    g_loaded_players = 0;
}

void lower_case(char* text) {
    for (; *text; ++text) {
        if (*text >= 'A' && *text <= 'Z') *text = static_cast<char>(*text - 'A' + 'a');
    }
}

} // namespace

// The match is exact inside closed brackets: [player3] gives 3, while [player9], [Player1] and
// [player1 ] give 0.
int keybinds_section_player(std::string_view line) {
    auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    size_t at = 0;
    while (at < line.size() && space(line[at]))
        ++at;
    if (at >= line.size() || line[at] != '[') return -1;
    std::string_view name = line.substr(at + 1);
    if (const size_t close = name.find(']'); close != std::string_view::npos)
        name = name.substr(0, close);
    else
        while (!name.empty() && space(name.back()))
            name.remove_suffix(1);
    if (name.size() != 7 || name.substr(0, 6) != "player") return 0;
    return (name[6] >= '1' && name[6] <= '8') ? name[6] - '0' : 0;
}

// A name that neither SDL nor the aliases know gives 0, so in the file a misspelt key unbinds its
// button.
uint32_t keybinds_key_from_name(const char* name) {
    if (!name || !*name) return 0;
    if (const uint32_t scancode = sdl3_scancode_from_name(name)) return scancode;
    char lower[32];
    std::snprintf(lower, sizeof lower, "%s", name);
    lower_case(lower);
    for (const Alias& alias : kAliases) {
        if (std::strcmp(lower, alias.name) == 0) return alias.scancode;
    }
    return 0;
}

void keybinds_read_table(const char* path, const KeybindsTable& table) {
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) return;
    int row = -1;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        // A line longer than the buffer is read up to it; the rest is no line of its own.
        if (!std::strchr(line, '\n')) {
            int c = 0;
            do
                c = std::fgetc(f);
            while (c != EOF && c != '\n');
        }
        text_trim(line);
        if (line[0] == '\0' || line[0] == '#' || line[0] == ';') continue;
        if (line[0] == '[') {
            // Any other section gives 0 and so row -1, which makes the lines below it ignored
            // until the next player section; lines ahead of the first section are skipped the same
            // way.
            row = keybinds_section_player(line) - 1;
            // Player 3 is row 2 and bit 0, player 8 is row 7 and bit 5. Marking the section even
            // when it binds nothing lets the writer keep it.
            if (row >= 2) *table.loaded_players |= static_cast<uint8_t>(1u << (row - 2));
            continue;
        }
        // Split at the first equals sign, so the value can itself be one.
        char* equals = std::strchr(line, '=');
        if (!equals || row < 0) continue;
        *equals = '\0';
        char* name = line;
        char* value = equals + 1;
        text_trim(name);
        text_trim(value);
        lower_case(name);
        for (int b = 0; b < table.rows; ++b) {
            // Rows are laid end to end: x for player 3 lands at 2 * 12 + 2 = 26 in the host's
            // table. When a name occurs twice in a section, the later line wins.
            if (std::strcmp(name, table.row_names[b]) == 0)
                table.keys[row * table.rows + b] = keybinds_key_from_name(value);
        }
    }
    std::fclose(f);
    std::printf("[Keybinds] Loaded %s\n", path);
}

void keybinds_read(const char* path) { keybinds_read_table(path, host_table()); }

void keybinds_write_table(const char* path, const char* header, const KeybindsTable& table) {
    if (!path) return;
    std::string text = header;
    for (int row = 0; row < kPlayers; ++row) {
        const uint32_t* keys = table.keys + row * table.rows;
        bool bound = false;
        for (int b = 0; b < table.rows; ++b)
            bound = bound || keys[b] != 0;
        if (row >= 2 && !bound && !(*table.loaded_players & (1u << (row - 2)))) continue;
        char line[80];
        std::snprintf(line, sizeof line, "[player%d]\n", row + 1);
        text += line;
        for (int b = 0; b < table.rows; ++b) {
            // An unbound button and a scancode without a name both come out as None.
            const char* key = keys[b] ? sdl3_scancode_name(keys[b]) : "";
            std::snprintf(line, sizeof line, "%-7s = %s\n", table.row_names[b],
                          *key ? key : "None");
            text += line;
        }
        text += "\n";
    }
    if (atomic_file_write(path, text.data(), text.size()))
        std::printf("[Keybinds] Wrote %s\n", path);
}

void keybinds_write(const char* path) { keybinds_write_table(path, kHeader, host_table()); }

void keybinds_load_from(const char* path) {
    // Defaults come first because the reader touches only the buttons the file names.
    load_defaults();
    std::FILE* f = path ? std::fopen(path, "r") : nullptr;
    if (!f) {
        // Only a missing file: one that is there but unreadable still holds the user's keys.
        if (errno == ENOENT) keybinds_write(path);
        return;
    }
    std::fclose(f);
    keybinds_read(path);
}

void keybinds_init() {
    // Beside the executable, whatever the working folder has become since start-up.
    char path[512];
    if (!exe_dir_file("keybinds.ini", path, sizeof path))
        std::snprintf(path, sizeof path, "%s", "keybinds.ini");
    keybinds_load_from(path);
}

uint16_t keybinds_pad_bits(const uint8_t* keyboard_state, int player) {
    if (!keyboard_state) return 0;
    // Players 2 to 8 map to rows 1 to 7; 0, 1 and 9 all land on row 0.
    const int row = (player >= 2 && player <= kPlayers) ? player - 1 : 0;
    uint16_t bits = 0;
    for (int b = 0; b < kButtons; ++b) {
        const uint32_t key = g_keys[row][b];
        // The range check keeps a scancode from indexing past the keyboard array, which must hold
        // kSdlScancodeCount entries. With the defaults, X and Return held (27 and 40) set bits 8
        // and 3, giving 0x108.
        if (key != 0 && key < kSdlScancodeCount && keyboard_state[key])
            bits |= static_cast<uint16_t>(1u << kPadBits[b]);
    }
    return bits;
}
