// Pellam: the setup and settings menu that the user opens first.
#include "menu/app.h"
#include "menu/game_process.h"
#include "menu/layout.h"
#include "menu/prepare.h"
#include "menu/rom_check.h"
#include "menu/saves.h"
#include "menu/setup_state.h"
#include "menu/update_check.h"

// The operations must be set before menu_main, because the menu reaches these functions only
// through the table; menu_launch_game, for one, gives up when run_game is null. The empty braces
// make an entry left out null.
int main(int argc, char** argv) {
    MenuSetupOps ops{};
    ops.detect_layout = menu_detect_layout;
    ops.read_rom_identity = menu_read_rom_identity;
    ops.check_rom = menu_check_rom;
    ops.start_build = menu_start_build;
    ops.run_game = menu_run_game;
    ops.start_classic_setup = menu_start_classic_setup;
    ops.start_update_check = menu_start_update_check;
    ops.import_save = menu_import_save;
    ops.delete_save = menu_delete_save;
    menu_set_setup_ops(ops);
    return menu_main(argc, argv);
}
