// Where the menu is: the screen, what has the focus on each, the captures that run, and the
// animation the screens follow.  The dispatch moves it; the screens only read it.
#pragma once

#include <cstdint>

struct SdlWindow;

// One action of the screen state machine; the hint bar, the mouse and the script send the
// same numbers.
enum MenuInput {
    kMenuUp,
    kMenuDown,
    kMenuLeft,
    kMenuRight,
    kMenuA,
    kMenuB,
    kMenuL,
    kMenuR,
    kMenuStart,
    kMenuSelect,
};

enum MenuScreen {
    kMenuScreenTitle,
    kMenuScreenOptions,
    kMenuScreenSetup,
    kMenuScreenPicker,
};

struct MenuUiState {
    int screen;        // MenuScreen
    int return_screen; // where the picker goes back to
    int quit;
    uint64_t frame; // passes of the loop; script times and blinking follow it
    float fade;     // alpha of the black over everything, 0..1
    float bg_angle, bg_angle_target, bg_time;
    int title_focus; // 0 START GAME, 1 OPTIONS
    int setup_focus; // 0 CHOOSE ROM FILE, 1 BUILD THE GAME
    int section_index;
    int page_active; // 0: the section list has the focus
    int page_row;
    int confirm; // a second A is awaited on RESTORE DEFAULTS or DELETE THE SAVE
    int controls_player, controls_row, controls_column, profile_action;
    int hotkey_row, hotkey_column;
    int key_capture;     // SNES button being captured, -1 none
    int key_capture_pad; // 1 for the PAD column
    int hotkey_capture;  // hotkey row being captured, -1 none
    int rename_active;
    char rename_text[32];
    int extras_open, mods_open, mods_scroll;
    int picker_player;
    SdlWindow* window; // for the system's text input
};

MenuUiState& menu_ui();
// Back to the state at start.
void menu_ui_reset();
// Page row 0 and no sub-page open.
void menu_reset_page();
bool menu_capture_running();
