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

// The scancode of an SDL key name (any case) or of a common alias; 0 for none.
uint32_t keybinds_key_from_name(const char* name);

// The 12-bit controller word (B bit 0 ... R bit 11) of one player (1-8; anything else is
// player 1) from SDL's keyboard state.
uint16_t keybinds_pad_bits(const uint8_t* keyboard_state, int player);
