// The screen state machine: one MenuInput applied to the current screen.  Keyboard, pads,
// mouse, the hint bar and the test script all end here.
#pragma once

void menu_dispatch_action(int action);
void menu_setup_screen_action(int action);
// The effect of an answered file dialog (MenuPickRequest).
void menu_dialog_answer(int code, const char* path);
