// The settings files Pellam edits, each held whole as text: a change replaces the value in
// the text, keeping every other line, and writes the whole file again.
#pragma once

#include "platform/ini_file.h"

#include <cstddef>
#include <string>

struct MenuIniFile {
    char path[1200];
    std::string text;   // the file's bytes; empty when it is missing
    IniHeaderRule rule; // how the file's reader sees its sections
};

// config.ini, keybinds.ini, update.ini and cheats.ini of the game folder (cheats.ini is read
// and not used).
MenuIniFile* menu_config_ini();
MenuIniFile* menu_keybinds_ini();
MenuIniFile* menu_update_ini();
MenuIniFile* menu_cheats_ini();

// Reads the file whole; a missing or unreadable one gives an empty text.
void menu_ini_load(MenuIniFile* file, const char* path, IniHeaderRule rule);

// The value of the key inside the file's text and its length; null when it is not there.
// The pointer lives until the next change of the file.
const char* menu_ini_get(const MenuIniFile* file, const char* section, const char* key,
                         size_t* length);

// The value copied, cut to the capacity; false (and an empty text) when it is not there.
bool menu_ini_copy(const MenuIniFile* file, const char* section, const char* key, char* out,
                   size_t capacity);

// Sets the key (inserting it, and its section when missing) and writes the file, except in
// test mode without PELLAM_SAVE.  A write that fails leaves the file on disk as it was and
// toasts "COULD NOT SAVE <NAME>."; the text keeps the change for the next write.  A value
// with a line break is refused.
void menu_ini_set(MenuIniFile* file, const char* section, const char* key, const char* value);

// Replaces the whole text and writes the file the same way.
void menu_ini_replace(MenuIniFile* file, std::string text);
