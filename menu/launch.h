// START GAME: the who-plays picker when a pad is connected and ASK WHO PLAYS is on, else the
// launch of the built game, coming back when it ends.
#pragma once

// True when the game ran (the picker may have opened instead).
bool menu_start_game();
// Composes the game's command line and runs it (in test mode writes it to launch.txt); true
// when it ran.
bool menu_launch_game();
// Set while the game is started straight from start-up, with no menu window shown.
void menu_set_direct_start(bool on);
