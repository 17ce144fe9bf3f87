// Orrin's processes that the menu starts: the built game, waited for with the window kept
// responsive, and the classic setup, which the menu leaves running when it quits.
#pragma once

#include "menu/setup_state.h"

// The game's exit code, or -1 with the error number in *error when it did not start.
int menu_run_game(const MenuGameLaunch* launch, unsigned long* error);
// Orrin's own launcher from the setup build; true when it started.
bool menu_start_classic_setup();
