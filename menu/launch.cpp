/*
 * Starts the game and brings the menu back afterwards. menu_start_game either opens the picker or
 * goes straight on to menu_launch_game, which picks the ROM, composes the command line, runs the
 * game through the run_game operation and acts on its exit code. The resume_pending flag carries a
 * paused game over to the next launch.
 */
#include "menu/launch.h"

#include "menu/controls.h"
#include "menu/rom_check.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/test_mode.h"
#include "menu/title_profile.h"
#include "menu/toast.h"
#include "platform/sdl3_compat.h"

#include <cstdio>
#include <cstring>
#include <string>

static bool g_menu_direct_start;

namespace {
constexpr int kAskWhoPlays = 16;
} // namespace

void menu_set_direct_start(bool on) { g_menu_direct_start = on; }

bool menu_start_game() {
    MenuUiState& ui = menu_ui();
    menu_enumerate_pads();
    const MenuSetting* ask = menu_setting(kAskWhoPlays);
    if (menu_pad_count() > 0 && ask->current == 1) {
        ui.return_screen = ui.screen;
        ui.screen = kMenuScreenPicker;
        ui.picker_player = 0;
        ui.key_capture = -1;
        return false;
    }
    return menu_launch_game();
}

bool menu_launch_game() {
    MenuSetupState& setup = menu_setup();
    MenuUiState& ui = menu_ui();
    const std::string folder = setup.game_folder;
    const std::string executable = folder + kMenuOrrinExecutable;
    const std::string rom_cfg = folder + "rom.cfg";
    std::string rom = menu_first_line(rom_cfg, 1023);
    // A ROM from the command line wins over rom.cfg. The one chosen in setup is used only when
    // neither names an existing file.
    if (menu_is_file(setup.cli_rom)) rom = setup.cli_rom;
    if (!menu_is_file(rom.c_str()) && setup.rom_ok && setup.rom_path[0]) {
        rom = setup.rom_path;
        if (!menu_test_mode()) menu_remember_rom(rom.c_str());
    }
    const std::string resume_file = folder + "saves/menu_resume.sav";
    const bool resume = setup.resume_pending && menu_is_file(resume_file.c_str());
    setup.resume_pending = false;
    std::string command = "\"" + executable + "\" --no-launcher";
    if (resume) command += " --resume-state \"" + resume_file + "\"";
    if (!rom.empty()) command += " --rom \"" + rom + "\"";
    if (menu_test_mode()) {
        menu_test_write("launch.txt", command.c_str());
        return false;
    }
    if (!menu_setup_ops().run_game) return false;
    // The record points into this function's own strings, so it is good only until the function
    // returns.
    const MenuGameLaunch launch{executable.c_str(), command.c_str(), rom.c_str(),
                                resume ? resume_file.c_str() : "", folder.c_str()};
    sdl3_hide_window(ui.window);
    unsigned long error = 0;
    const int exit_code = menu_setup_ops().run_game(&launch, &error);
    // A negative code means the game did not start; error then goes into the message.
    if (exit_code < 0) {
        char message[160];
        std::snprintf(message, sizeof message, "COULD NOT START THE GAME (ERROR %lu)", error);
        menu_toast(message);
        if (!g_menu_direct_start) sdl3_show_window(ui.window);
        return false;
    }
    if (exit_code == 43) ui.quit = 1;
    // 42 marks a paused game: the next launch passes the saved state if its file is there.
    if (exit_code == 42) {
        setup.resume_pending = true;
        ui.screen = kMenuScreenOptions;
        ui.page_active = 0;
        menu_reset_page();
        ui.bg_angle_target = static_cast<float>(ui.section_index) * 0.35f;
        menu_toast("GAME PAUSED. START GAME GOES BACK TO IT.");
    }
    // A direct start keeps the window hidden, except after a pause, when the menu is needed.
    if (g_menu_direct_start && exit_code != 42) return true;
    sdl3_show_window(ui.window);
    sdl3_raise_window(ui.window);
    // Drops input queued while the game ran, which would otherwise act on the menu.
    sdl3_flush_events();
    ui.fade = 1;
    // Read again so that changes made to the files during the run show up.
    menu_load_settings_files(setup.game_folder);
    return true;
}
