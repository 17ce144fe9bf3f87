// How the install folder is laid out: the setup pack (the korvath folder and Orrin's setup
// build beside it), the built game in build/, and which of them is newer.
#pragma once

// The install root: the executable's folder, without Pellam's own "pellam/" at its end.
// The game folder starts as the same folder.
void menu_find_install_root();
// Sets setup_exe, game_folder and new_version of the setup record; true when setup is needed.
bool menu_detect_layout();
