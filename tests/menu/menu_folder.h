// A game folder for the menu's settings tests: the files written before loading, the mode
// chosen through the variables the menu reads at start.
#pragma once

#include "menu/settings.h"
#include "menu/test_mode.h"
#include "support/temp_dir.h"

#include <cstdlib>
#include <string>

// Test mode on or off, PELLAM_SAVE set or not, and the fake pads of test mode (null: none).
inline void menu_mode(bool test, bool save, const char* pads = nullptr) {
    if (test) {
        setenv("PELLAM_SCRIPT", "0:quit", 1);
        setenv("PELLAM_SHOTDIR", "shots", 1);
    } else {
        unsetenv("PELLAM_SCRIPT");
        unsetenv("PELLAM_SHOTDIR");
    }
    if (save)
        setenv("PELLAM_SAVE", "1", 1);
    else
        unsetenv("PELLAM_SAVE");
    if (pads)
        setenv("PELLAM_PADS", pads, 1);
    else
        unsetenv("PELLAM_PADS");
    menu_test_mode_read();
}

struct MenuFolder {
    TempDir dir;

    std::string path() const { return dir.path() + "/"; }
    std::string file(const char* name) const { return dir.file(name); }
    std::string read(const char* name) const { return read_file(dir.file(name)); }
    void write(const char* name, const std::string& text) const {
        write_file(dir.file(name), text);
    }
    void load() const { menu_load_settings_files(path().c_str()); }
};
