// The screen state machine: one MenuInput applied to the current screen.  Keyboard, pads,
// mouse, the hint bar and the test script all end here.
#pragma once

void menu_dispatch_action(int action);
void menu_setup_screen_action(int action);
// The effect of an answered file dialog (MenuPickRequest).
void menu_dialog_answer(int code, const char* path);
// A folder of the game's (relative to the game folder), made with its parents when missing and
// shown in the file manager (not in test mode); then the toast.
void menu_open_game_folder(const char* relative, const char* toast);
