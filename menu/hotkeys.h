// The game's keyboard shortcuts of config.ini [KeyMap] that the HOTKEYS page edits.  A
// shortcut is optional "Ctrl+", "Shift+" and "Alt+" prefixes and an SDL key name; empty
// means none.
#pragma once

#include <cstddef>

struct MenuHotkey {
    const char* key;      // [KeyMap] key
    const char* label;    // page label
    const char* shortcut; // default
};

constexpr int kMenuHotkeyCount = 14;
extern const MenuHotkey g_menu_hotkeys[kMenuHotkeyCount];

// The stored shortcut when the key is present (an empty one stays empty), else the row's
// default; cut to the buffer.
void menu_hotkey_get(int row, char* buffer, size_t size);

// Stores the shortcut; another row that holds it already (any case) gets this row's old one.
void menu_hotkey_set(int row, const char* shortcut);

// RESET HOTKEYS: every row's default written to its key.
void menu_hotkeys_reset();
