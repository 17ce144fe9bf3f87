// What players 1 and 2 play with, their keyboard keys (keybinds.ini), their gamepad buttons
// and the stick deadzone (config.ini), the connected pads and the per-pad profiles.  Players
// are numbered 0 and 1; buttons are the SNES buttons in the menu's order UP, DOWN, LEFT,
// RIGHT, A, B, X, Y, L, R, START, SELECT.
#pragma once

#include "platform/ini_file.h"

#include <cstddef>
#include <string_view>

enum MenuInputSource {
    kMenuSourceNone,
    kMenuSourceKeyboard,
    kMenuSourceAnyPad,
    kMenuSourceKeysAndPad,
    kMenuSourceOnePad, // picked by GUID
};

struct MenuPlayerSource {
    int kind;      // MenuInputSource
    char guid[40]; // the picked pad's SDL GUID text (kMenuSourceOnePad), else empty
    int pad_id;    // its id while connected, else 0
};

struct MenuPad {
    int id;        // SDL gamepad id (1000 + n for test pads)
    char name[48]; // display name, upper case
    char guid[40]; // SDL GUID text ("fake<n>" for test pads)
};

constexpr int kMenuPlayers = 2;
constexpr int kMenuButtons = 12;
constexpr int kMenuMaxPads = 8;
constexpr int kMenuPadEntrySize = 24;
// A player's pad buttons in [GamepadMap] order: Up, Down, Left, Right, Select, Start, A, B,
// X, Y, L, R; an empty entry is unbound.
using MenuPadList = char[kMenuButtons][kMenuPadEntrySize];

const MenuPlayerSource* menu_player_source(int player);
int menu_pad_count();
const MenuPad* menu_pad(int index);

// The section rule of the game's keybinds.ini reader: Pellam sees the player blocks the game
// uses ("[player1]" in lower case as a section line).
IniHeader menu_keybinds_header_rule(std::string_view line, const char* section);

// After the settings files are loaded: keybinds.ini gets the default file when it is
// missing or empty, or only a missing [player1] or [player2] block appended; a player
// without a [GamepadMap] list gets the default one; then both sources are read and the pads
// enumerated.
void menu_load_player_sources();

void menu_store_player_source(int player);
// A source without a picked pad (NONE, KEYBOARD, ANY CONTROLLER, KEYS + PAD), stored.
void menu_set_player_kind(int player, int kind);
// Steps through NONE, KEYBOARD, ANY CONTROLLER, KEYS + PAD and the connected pads that the
// other player has not picked; step is +1 or -1.
void menu_cycle_player_source(int player, int step);
// The player's picked pad while it is connected; null otherwise.
const MenuPad* menu_player_pad(int player);

// The key of a button, "None" when it is missing or empty.
void menu_keybind_get(int player, int button, char* buffer, size_t size);
// Stores a captured key (is_pad false) or pad button; another button of the player that
// holds the name already gets the button's old one.  "None" unbinds.
void menu_assign_binding(int player, int button, bool is_pad, const char* name);
// The default keys and pad buttons; the deadzone and the source stay.
void menu_reset_player_controls(int player);

// The player's list; the defaults when the key is missing or empty.
void menu_pad_map_get(int player, MenuPadList list);
// The place of a SNES button in a pad list.
int menu_pad_list_position(int button);
void menu_pad_map_set(int player, const MenuPadList list);

// One deadzone for both players, stored raw (0-32767); 10 percent when missing.
int menu_deadzone_get_percent();
void menu_deadzone_set_percent(int percent);

// Rebuilds the pad list (from PELLAM_PADS in test mode) and finds the players' picked pads
// in it again.
void menu_enumerate_pads();

// The profile calls work only while the player's source is one pad that is connected.
bool menu_pad_profile_exists(int player);
void menu_pad_profile_save(int player);
void menu_pad_rename(int player, const char* name);
void menu_pad_profile_delete(int player);

// The pad becomes the player's source and brings its profile's buttons and deadzone.
void menu_give_pad_to_player(int player, const MenuPad* pad);
