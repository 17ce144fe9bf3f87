/*
 * Reads the environment once into two flags that decide what the menu may write. Until
 * menu_test_mode_read has run both are false, which counts as a normal run with writes allowed.
 */
#include "menu/test_mode.h"

#include "platform/atomic_file.h"

#include <cstdlib>
#include <cstring>
#include <string>

static bool g_menu_test_mode;
static bool g_menu_save_in_test;

void menu_test_mode_read() {
    g_menu_test_mode = std::getenv("PELLAM_SCRIPT") && std::getenv("PELLAM_SHOTDIR");
    g_menu_save_in_test = std::getenv("PELLAM_SAVE") != nullptr;
}

bool menu_test_mode() { return g_menu_test_mode; }

bool menu_writes_allowed() { return !g_menu_test_mode || g_menu_save_in_test; }

void menu_test_write(const char* name, const char* text) {
    // Asked for again because the flags keep only that the folder was set.
    const char* folder = std::getenv("PELLAM_SHOTDIR");
    if (!g_menu_test_mode || !folder) return;
    const std::string path = std::string(folder) + "/" + name;
    atomic_file_write(path.c_str(), text, std::strlen(text));
}
