// Pellam's test mode: a scripted run (PELLAM_SCRIPT and PELLAM_SHOTDIR both set) that writes
// no file of the user's unless PELLAM_SAVE is set too.
#pragma once

// Reads the three variables; once at start.
void menu_test_mode_read();

bool menu_test_mode();

// False in test mode without PELLAM_SAVE: every file write of the menu asks this first.
bool menu_writes_allowed();

// In test mode what would leave the program (a link opened, the game started) is written
// instead as the text of a file in the PELLAM_SHOTDIR folder ("url.txt", "launch.txt").
void menu_test_write(const char* name, const char* text);
