// The keyboard tables of the consoles without a keyboard file of their own, the SNES
// among them: keybinds.ini in the host's layout, with l2, r2, l3 and r3 behind the host's
// twelve rows.  Process-wide, from program start; UI thread only.  Players are 1-based; a
// number that is not 2..8 means player 1.
#pragma once

#include <cstdint>

constexpr int kDefaultKeybindRows = 16;

// Remembers keybinds.ini in the folder of the given path, or beside the executable (where
// the game reads it) when no path is given; then reads it, or writes it from the tables
// when there is none.
void binds_default_init(const char* path);
void binds_default_load(const char* path);
// SDL scancode of a row (0..15); 0 for a row outside.
int32_t binds_default_get(int player, int row);
void binds_default_set(int player, int row, int32_t scancode);
// Player 2 its defaults, players 3..8 all unbound, anyone else player 1's defaults.
void binds_default_reset_player(int player);
// Writes the remembered file ("keybinds.ini" before any init).
void binds_default_write();
void binds_default_save(const char* path);
