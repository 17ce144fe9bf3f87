/*
 * Holds the menu's one state record; the resets put -1 in the capture and sub-page fields, because
 * 0 is a real row or button there and cannot mean none.
 */
#include "menu/screen_state.h"

static MenuUiState g_menu_ui;

MenuUiState& menu_ui() { return g_menu_ui; }

void menu_ui_reset() {
    g_menu_ui = MenuUiState{};
    g_menu_ui.key_capture = -1;
    g_menu_ui.hotkey_capture = -1;
    g_menu_ui.extras_open = -1;
    g_menu_ui.mods_open = -1;
    g_menu_ui.controls_row = 1;
}

void menu_reset_page() {
    g_menu_ui.page_row = 0;
    g_menu_ui.extras_open = -1;
    g_menu_ui.mods_open = -1;
    g_menu_ui.mods_scroll = 0;
}

bool menu_capture_running() {
    return g_menu_ui.key_capture >= 0 || g_menu_ui.hotkey_capture >= 0 || g_menu_ui.rename_active;
}
