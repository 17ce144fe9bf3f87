/*
 * Keeps the menu's shortcuts in the [KeyMap] section of config.ini, with the table below as the
 * fallback. A read takes the stored value or the row's default, and a change goes through
 * menu_ini_set, which also saves the file.
 */
#include "menu/hotkeys.h"

#include "menu/ini_store.h"
#include "services/text.h"

#include <cstdio>

const MenuHotkey g_menu_hotkeys[kMenuHotkeyCount] = {
    {"Fullscreen", "FULLSCREEN", "Alt+Return"},
    {"Reset", "RESET", "Ctrl+r"},
    {"Pause", "PAUSE", "Shift+p"},
    {"PauseDimmed", "PAUSE DIM", "p"},
    {"Turbo", "FAST-FWD", "Tab"},
    {"WindowBigger", "BIGGER", "Ctrl+Up"},
    {"WindowSmaller", "SMALLER", "Ctrl+Down"},
    {"VolumeUp", "VOLUME UP", "Keypad +"},
    {"VolumeDown", "VOLUME DN", "Keypad -"},
    {"DisplayPerf", "FPS", "f"},
    {"ToggleRenderer", "RENDERER", "r"},
    {"Rewind", "REWIND", "F12"},
    {"SaveStateMenu", "SAVE STATES", "F11"},
    {"OpenLauncher", "LAUNCHER", "Ctrl+L"},
};

namespace {
constexpr const char* kSection = "KeyMap";
constexpr size_t kShortcutSize = 64;

void store(int row, const char* shortcut) {
    menu_ini_set(menu_config_ini(), kSection, g_menu_hotkeys[row].key, shortcut);
}
} // namespace

void menu_hotkey_get(int row, char* buffer, size_t size) {
    if (size == 0) return;
    buffer[0] = '\0';
    if (row < 0 || row >= kMenuHotkeyCount) return;
    if (!menu_ini_copy(menu_config_ini(), kSection, g_menu_hotkeys[row].key, buffer, size))
        std::snprintf(buffer, size, "%s", g_menu_hotkeys[row].shortcut);
}

void menu_hotkey_set(int row, const char* shortcut) {
    if (row < 0 || row >= kMenuHotkeyCount || !shortcut) return;
    char old[kShortcutSize];
    // Read before anything is stored, because the loop hands it on. With Pause on Shift+p and
    // Turbo on Tab, setting Pause to "tab" first stores Shift+p for Turbo, then "tab" for Pause.
    menu_hotkey_get(row, old, sizeof old);
    // Clearing a row skips the search: an empty shortcut would match the other rows that have none
    // and give them this row's old one.
    if (*shortcut) {
        for (int other = 0; other < kMenuHotkeyCount; ++other) {
            char current[kShortcutSize];
            menu_hotkey_get(other, current, sizeof current);
            if (other != row && text_equal_nocase(current, shortcut)) store(other, old);
        }
    }
    store(row, shortcut);
}

void menu_hotkeys_reset() {
    for (int row = 0; row < kMenuHotkeyCount; ++row)
        store(row, g_menu_hotkeys[row].shortcut);
}
