// Keyboard bindings of the game host: one key per SNES button for up to eight players, kept
// in keybinds.ini beside the executable.
#pragma once

#include <cstdint>
#include <string_view>

// Finds keybinds.ini beside the executable (or in the working folder when that folder is
// unknown) and loads it; writes it with the defaults when it is missing.  Called at start-up
// and again after the in-game launcher has changed settings.
void keybinds_init();

// Defaults, then the file over them; a missing file is written with the defaults instead.
void keybinds_load_from(const char* path);

// Reads the file over the current bindings; a file that cannot be opened changes nothing.
void keybinds_read(const char* path);

// The player (1-8) whose section a line of keybinds.ini opens as this reader sees it: after
// leading white space a '[', then "playerN" in lower case up to the ']' (or, without one, to
// the end of the line less trailing white space).  0 for a section of anything else, -1 for
// a line that opens no section.
int keybinds_section_player(std::string_view line);

// Writes the current bindings; a file that cannot be created is no error.
void keybinds_write(const char* path);

// A table of keys for the eight players in keybinds.ini's layout: `rows` named keys per
// player, and the players 3-8 that the file had a section for (bit n - 3 for player n).
struct KeybindsTable {
    const char* const* row_names; // lower case
    int rows;
    uint32_t* keys; // player-major, 8 * rows scancodes, 0 unbound
    uint8_t* loaded_players;
};
// Reads the file over the table as keybinds_read does; a file that cannot be opened
// changes nothing.
void keybinds_read_table(const char* path, const KeybindsTable& table);
// Replaces the file whole with the header and the table: players 1 and 2 always, the others
// when the file had them or they have a key.
void keybinds_write_table(const char* path, const char* header, const KeybindsTable& table);

// The scancode of an SDL key name (any case) or of a common alias; 0 for none.
uint32_t keybinds_key_from_name(const char* name);

// The 12-bit controller word (B bit 0 ... R bit 11) of one player (1-8; anything else is
// player 1) from SDL's keyboard state.
uint16_t keybinds_pad_bits(const uint8_t* keyboard_state, int player);
