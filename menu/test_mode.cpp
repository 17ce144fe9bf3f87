#include "menu/test_mode.h"

#include <cstdlib>

static bool g_menu_test_mode;
static bool g_menu_save_in_test;

void menu_test_mode_read() {
    g_menu_test_mode = std::getenv("PELLAM_SCRIPT") && std::getenv("PELLAM_SHOTDIR");
    g_menu_save_in_test = std::getenv("PELLAM_SAVE") != nullptr;
}

bool menu_test_mode() { return g_menu_test_mode; }

bool menu_writes_allowed() { return !g_menu_test_mode || g_menu_save_in_test; }
