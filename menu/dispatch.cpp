/*
 * Turns one menu action at a time into changes of the shared UI state, stored settings, sounds and
 * toasts. menu_dispatch_action picks a handler by the current screen; on the options screen the
 * action then goes either to the section list or to the open page of the chosen section. Slow work
 * is only started from here: file dialogs come back later through menu_dialog_answer with the code
 * they were opened with, and the build and the update check report through atomic states in the
 * setup state. Hooks in menu_setup_ops may be null, so each is tested before it is called.
 */
#include "menu/dispatch.h"

#include "menu/controls.h"
#include "menu/file_dialog.h"
#include "menu/hotkeys.h"
#include "menu/launch.h"
#include "menu/mods.h"
#include "menu/pages.h"
#include "menu/rom_check.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/test_mode.h"
#include "menu/title_profile.h"
#include "menu/toast.h"
#include "menu/ui_sound.h"
#include "platform/sdl3_compat.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {
// The dialog calls below pass the number of patterns as a literal 2, so a pattern added to one of
// these arrays also needs a new count at its calls.
const char* const kRomPatterns[] = {"*.sfc", "*.smc"};
const char* const kShaderPatterns[] = {"*.glsl", "*.glslp"};
const char* const kSavePatterns[] = {"*.srm", "*.sav"};
constexpr const char* kRomFilter = "SNES ROM (.sfc, .smc)";

// The sections restore_defaults walks. Player controls are reset separately there, and the hotkeys
// have a reset row on their own page.
constexpr int kSettingsSections[] = {kMenuSectionVideo, kMenuSectionSound, kMenuSectionSystem,
                                     kMenuSectionSaves};

// The second modulo is there because % keeps the sign of a negative value: for -1 and 8 the steps
// give -1, 7, 7, and for 8 and 8 they give 0. A count of 0 would divide by zero, so callers must
// rule it out.
int wrap(int value, int count) { return ((value % count) + count) % count; }

// Has to follow each change of section_index, or the background stays turned to the old section.
// Index 2 gives 0.7.
void set_angle_target() {
    menu_ui().bg_angle_target = static_cast<float>(menu_ui().section_index) * 0.35f;
}

// The title has two entries, so up and down both just flip the focus. A on entry 1 opens the
// options; the branch after it can therefore take A on entry 0 together with Start, which starts
// the game from either entry.
void title_action(int action) {
    MenuUiState& ui = menu_ui();
    if (action == kMenuUp || action == kMenuDown) {
        ui.title_focus ^= 1;
        menu_play(kMenuSoundMove);
    } else if (action == kMenuA && ui.title_focus == 1) {
        ui.screen = kMenuScreenOptions;
        ui.page_active = 0;
        ui.section_index = 0;
        menu_reset_page();
        ui.bg_angle_target = 0;
        menu_play(kMenuSoundAccept);
    } else if (action == kMenuA || action == kMenuStart) {
        menu_play(kMenuSoundAccept);
        menu_start_game();
    } else if (action == kMenuB) {
        ui.quit = 1;
    }
}

void restore_defaults() {
    for (int section : kSettingsSections) {
        int count = 0;
        MenuSetting* settings = menu_section_settings(section, &count);
        for (int i = 0; i < count; ++i) {
            MenuSetting& s = settings[i];
            // Only choices and sliders hold a value; for an action row current is the action to
            // run and must not be overwritten. Values already at their default are not stored
            // again.
            const bool valued = s.kind == kMenuSettingChoice || s.kind == kMenuSettingSlider;
            if (!valued || s.current == s.default_index) continue;
            s.current = s.default_index;
            menu_setting_store(&s);
        }
    }
    // Resetting a player's controls leaves the source and the deadzone alone, so both are set on
    // their own below.
    for (int player = 0; player < kMenuPlayers; ++player)
        menu_reset_player_controls(player);
    menu_set_player_kind(0, kMenuSourceKeysAndPad);
    menu_set_player_kind(1, kMenuSourceNone);
    // The deadzone is stored raw, and 3277 is 10 percent of 32767 rounded up, the same value that
    // applies when the key is missing.
    menu_ini_set(menu_config_ini(), "GamepadMap", "GamepadDeadzone", "3277");
    menu_toast("SETTINGS ARE BACK TO THE DEFAULTS.");
}

// Runs the action whose number is in setting.current. Cases that break end with the accept sound;
// those that return have already played their own.
void setting_action(MenuSetting& setting) {
    MenuUiState& ui = menu_ui();
    switch (setting.current) {
    case kMenuActionCheckNow: {
        MenuSetupState& setup = menu_setup();
        if (setup.update_state.load() != kMenuUpdateChecking &&
            menu_setup_ops().start_update_check) {
            // The state changes before the check starts, so a second press finds it running, and a
            // result that arrives quickly is not overwritten by this store.
            setup.update_state.store(kMenuUpdateChecking);
            menu_setup_ops().start_update_check();
        }
        break;
    }
    case kMenuActionSkippedVersion:
        menu_ini_set(menu_update_ini(), "Update", "SkipVersion", "");
        break;
    case kMenuActionRestoreDefaults:
        // The first press only arms confirm and the second one acts. options_action disarms it
        // when another action reaches the page in between.
        if (!ui.confirm) {
            ui.confirm = 1;
            menu_play(kMenuSoundMove);
            return;
        }
        ui.confirm = 0;
        restore_defaults();
        break;
    case kMenuActionFilterFile:
        menu_open_file_dialog(kMenuPickFilterFile, kShaderPatterns, 2,
                              "GLSL shader (.glsl, .glslp)");
        break;
    case kMenuActionFilterFolder:
        menu_open_game_folder("assets/shaders", "THE SHADERS FOLDER OPENED.");
        break;
    case kMenuActionGameRom:
        menu_open_file_dialog(kMenuPickGameRom, kRomPatterns, 2, kRomFilter);
        break;
    case kMenuActionImportSave:
        menu_open_file_dialog(kMenuPickImportSave, kSavePatterns, 2, "SNES save (.srm, .sav)");
        break;
    case kMenuActionDeleteSave:
        // Tested before the confirmation, so that without a save the row is never armed.
        if (!menu_save_exists()) {
            menu_toast("THERE IS NO SAVE YET.");
            menu_play(kMenuSoundBack);
            return;
        }
        if (!ui.confirm) {
            ui.confirm = 1;
            menu_play(kMenuSoundMove);
            return;
        }
        ui.confirm = 0;
        if (menu_setup_ops().delete_save) menu_setup_ops().delete_save();
        break;
    case kMenuActionOpenSavesFolder:
        menu_open_game_folder("saves", "THE SAVES FOLDER OPENED.");
        break;
    default: break;
    }
    menu_play(kMenuSoundAccept);
}

void settings_page_action(MenuSetting* settings, int count, int action) {
    MenuUiState& ui = menu_ui();
    // With no rows, wrap would divide by zero and the clamp below would get an upper limit of -1.
    if (count == 0) return;
    if (action == kMenuUp || action == kMenuDown) {
        ui.page_row = wrap(ui.page_row + (action == kMenuUp ? -1 : 1), count);
        menu_play(kMenuSoundMove);
        return;
    }
    MenuSetting& setting = settings[std::clamp(ui.page_row, 0, count - 1)];
    // A counts as a step forward, like right, for choices and sliders.
    const bool step = action == kMenuLeft || action == kMenuRight || action == kMenuA;
    switch (setting.kind) {
    case kMenuSettingUnavailable:
        if (step) menu_play(kMenuSoundBack);
        return;
    case kMenuSettingChoice:
    case kMenuSettingSlider: {
        if (!step) return;
        const int delta = action == kMenuLeft ? -1 : 1;
        if (setting.kind == kMenuSettingSlider) {
            const int next = setting.current + delta;
            // Sliders have the 21 positions 0 to 20 and stop at the ends without a sound or a
            // store, while choices wrap around.
            if (next < 0 || next > 20) return;
            setting.current = next;
        } else {
            setting.current = wrap(setting.current + delta, setting.count);
        }
        menu_setting_store(&setting);
        menu_check_filter_renderer(&setting);
        menu_play(kMenuSoundChange);
        return;
    }
    case kMenuSettingAction:
        if (action == kMenuA) setting_action(setting);
        return;
    }
}

// The rows are 0 player, 1 source, 2 to 7 the button bindings, 8 deadzone, 9 pad profile and 10
// reset. Select swaps the player from any row and keeps the cursor where it is.
void controls_page_action(int action) {
    MenuUiState& ui = menu_ui();
    const int player = ui.controls_player;
    const int row = ui.controls_row;
    if (action == kMenuSelect ||
        (row == 0 && (action == kMenuLeft || action == kMenuRight || action == kMenuA))) {
        ui.controls_player ^= 1;
        menu_play(kMenuSoundChange);
        return;
    }
    if (action == kMenuUp || action == kMenuDown) {
        // The 11 counts the rows 0 to 10 and must change with the row tests below.
        ui.controls_row = wrap(row + (action == kMenuUp ? -1 : 1), 11);
        menu_play(kMenuSoundMove);
        return;
    }
    const bool sideways = action == kMenuLeft || action == kMenuRight;
    const int delta = action == kMenuLeft ? -1 : 1;
    if (row == 1 && (sideways || action == kMenuA)) {
        menu_cycle_player_source(player, delta);
        menu_play(kMenuSoundChange);
    } else if (row >= 2 && row <= 7 && sideways) {
        ui.controls_column = wrap(ui.controls_column + delta, 4);
        menu_play(kMenuSoundMove);
    } else if (row >= 2 && row <= 7 && action == kMenuA) {
        // The four columns are key and pad for the first six buttons, then key and pad for the
        // last six. An odd column means pad, and column / 2 picks the half: row 4 in column 3
        // gives pad button 2 + 6 = 8, which is L in the menu's order.
        ui.key_capture_pad = ui.controls_column & 1;
        ui.key_capture = row - 2 + (ui.controls_column / 2) * 6;
        menu_play(kMenuSoundAccept);
    } else if (row == 8 && sideways) {
        const int now = menu_deadzone_get_percent();
        // Steps of 5 percent held within 0 to 50, so 48 goes up to 50. At a limit nothing is
        // stored and no sound plays.
        const int next = std::clamp(now + delta * 5, 0, 50);
        if (next == now) return;
        menu_deadzone_set_percent(next);
        menu_play(kMenuSoundChange);
    } else if (row == 9 && (sideways || action == kMenuA)) {
        const MenuPad* pad = menu_player_pad(player);
        // Profiles belong to one picked, connected pad, so with any other source the row only
        // explains what to do.
        if (!pad) {
            menu_toast("PICK ONE CONTROLLER BY NAME IN INPUT FIRST.");
            menu_play(kMenuSoundBack);
        } else if (sideways) {
            ui.profile_action = wrap(ui.profile_action + delta, 3);
            menu_play(kMenuSoundMove);
        } else {
            if (ui.profile_action == 0) {
                menu_pad_profile_save(player);
                menu_toast("SAVED: THIS CONTROLLER GETS THESE BUTTONS BACK WHEN PICKED.");
            } else if (ui.profile_action == 1) {
                menu_rename_begin(pad);
            } else if (menu_pad_profile_exists(player)) {
                menu_pad_profile_delete(player);
                menu_toast("THIS CONTROLLER'S PROFILE IS GONE.");
            } else {
                menu_toast("NO PROFILE SAVED FOR THIS CONTROLLER.");
            }
            menu_play(kMenuSoundAccept);
        }
    } else if (row == 10 && action == kMenuA) {
        menu_reset_player_controls(player);
        char message[64];
        std::snprintf(message, sizeof message, "PLAYER %d CONTROLS ARE BACK TO THE DEFAULTS.",
                      player + 1);
        menu_toast(message);
        menu_play(kMenuSoundAccept);
    }
}

void hotkeys_page_action(int action) {
    MenuUiState& ui = menu_ui();
    if (action == kMenuUp || action == kMenuDown) {
        // Rows 0 to 6 are hotkeys and row 7 is the reset, which has no columns.
        ui.hotkey_row = wrap(ui.hotkey_row + (action == kMenuUp ? -1 : 1), 8);
        menu_play(kMenuSoundMove);
    } else if ((action == kMenuLeft || action == kMenuRight) && ui.hotkey_row < 7) {
        ui.hotkey_column ^= 1;
        menu_play(kMenuSoundMove);
    } else if (action == kMenuA && ui.hotkey_row < 7) {
        // Numbers the slots column by column from 0 to 13: column 1, row 2 gives 1 * 7 + 2 = 9.
        ui.hotkey_capture = ui.hotkey_column * 7 + ui.hotkey_row;
        menu_play(kMenuSoundAccept);
    } else if (action == kMenuA) {
        menu_hotkeys_reset();
        menu_toast("HOTKEYS ARE BACK TO THE DEFAULTS.");
        menu_play(kMenuSoundAccept);
    }
}

void about_page_action(int action) {
    MenuUiState& ui = menu_ui();
    if (action == kMenuUp || action == kMenuDown) {
        ui.page_row = ui.page_row ? 0 : 1;
        menu_play(kMenuSoundMove);
    } else if (action == kMenuA) {
        const char* url = ui.page_row == 0 ? kMenuRepositoryUrl : kMenuSupportUrl;
        // Test mode writes the address to a file instead of opening a browser.
        if (menu_test_mode())
            menu_test_write("url.txt", url);
        else
            sdl3_open_url(url);
        menu_toast("THE PAGE OPENED IN YOUR BROWSER.");
        menu_play(kMenuSoundAccept);
    }
}

// Controls, hotkeys, about and mods draw on their own handlers rather than a settings table, so
// they can be entered even with a count of 0.
bool section_has_page(int section, int settings_count) {
    return settings_count > 0 || section == kMenuSectionControls ||
           section == kMenuSectionHotkeys || section == kMenuSectionAbout ||
           section == kMenuSectionMods;
}

void options_action(int action) {
    MenuUiState& ui = menu_ui();
    if (action == kMenuStart) {
        menu_play(kMenuSoundAccept);
        menu_start_game();
        return;
    }
    // At least 1, so that wrap never divides by zero when no section is visible.
    const int sections = std::max(1, menu_visible_section_count());
    // Start and the shoulder buttons are handled before any page sees them, so they work the same
    // everywhere in the options, and changing the section closes the open page.
    if (action == kMenuL || action == kMenuR) {
        ui.section_index = wrap(ui.section_index + (action == kMenuL ? -1 : 1), sections);
        ui.page_active = 0;
        menu_reset_page();
        set_angle_target();
        menu_play(kMenuSoundMove);
        return;
    }
    // Disarms a pending confirmation, so only a second A in a row can restore the defaults or
    // delete the save.
    if (action != kMenuA) ui.confirm = 0;
    const int section = menu_visible_section(ui.section_index);
    int count = 0;
    MenuSetting* settings = menu_section_settings(section, &count);
    if (!ui.page_active) {
        if (action == kMenuUp || action == kMenuDown) {
            ui.section_index = wrap(ui.section_index + (action == kMenuUp ? -1 : 1), sections);
            menu_reset_page();
            set_angle_target();
            menu_play(kMenuSoundMove);
        } else if ((action == kMenuRight || action == kMenuA) && section_has_page(section, count)) {
            ui.page_active = 1;
            ui.page_row = 0;
            ui.extras_open = -1;
            // The cursor begins on the source row, one below the player row.
            ui.controls_row = 1;
            ui.controls_column = 0;
            ui.hotkey_row = 0;
            ui.hotkey_column = 0;
            menu_play(kMenuSoundAccept);
        } else if (action == kMenuB) {
            ui.screen = kMenuScreenTitle;
            menu_play(kMenuSoundBack);
        }
        return;
    }
    // Comes before the test for B because the mods page receives B itself; the other pages are
    // closed by the code below.
    if (section == kMenuSectionMods) {
        menu_mods_page_action(action);
        return;
    }
    if (action == kMenuB) {
        ui.page_active = 0;
        menu_play(kMenuSoundBack);
        return;
    }
    switch (section) {
    case kMenuSectionControls: controls_page_action(action); break;
    case kMenuSectionHotkeys: hotkeys_page_action(action); break;
    case kMenuSectionAbout: about_page_action(action); break;
    default: settings_page_action(settings, count, action); break;
    }
}
} // namespace

void menu_open_game_folder(const char* relative, const char* toast) {
    // The parts are joined without a separator, so game_folder has to end in one.
    std::string path = std::string(menu_setup().game_folder) + relative;
    std::error_code error;
    // The folder is created first so there is something to open; the error_code form reports a
    // file system failure without throwing.
    std::filesystem::create_directories(path, error);
    if (!menu_test_mode()) sdl3_open_url(("file://" + path).c_str());
    menu_toast(toast);
}

// Input is ignored while a build runs, and a finished build only waits for A or Start to go to the
// title. After a failed build Start tries the classic setup and quits the menu if that starts,
// while the other actions work as before the build, so A can try again.
void menu_setup_screen_action(int action) {
    MenuUiState& ui = menu_ui();
    MenuSetupState& setup = menu_setup();
    const int state = setup.build_state.load();
    if (state == kMenuBuildRunning) return;
    if (state == kMenuBuildDone) {
        if (action == kMenuA || action == kMenuStart) {
            ui.screen = kMenuScreenTitle;
            menu_play(kMenuSoundAccept);
        }
        return;
    }
    if (state == kMenuBuildFailed && action == kMenuStart) {
        if (!menu_test_mode() && menu_setup_ops().start_classic_setup &&
            menu_setup_ops().start_classic_setup())
            ui.quit = 1;
        return;
    }
    if (action == kMenuUp || action == kMenuDown) {
        ui.setup_focus ^= 1;
        menu_play(kMenuSoundMove);
    } else if (action == kMenuB) {
        ui.quit = 1;
    } else if (action == kMenuA && ui.setup_focus == 0) {
        menu_open_file_dialog(kMenuPickSetupRom, kRomPatterns, 2, kRomFilter);
        menu_play(kMenuSoundAccept);
    } else if (action == kMenuA && setup.rom_ok && setup.rom_path[0] &&
               menu_setup_ops().start_build) {
        {
            // build_lock guards progress. The inner block releases it before start_build is
            // called, since a std::mutex must not be locked twice by one thread.
            std::lock_guard<std::mutex> lock(setup.build_lock);
            setup.progress = MenuBuildProgress{};
            std::snprintf(setup.progress.status, sizeof setup.progress.status, "STARTING");
        }
        // Set after the progress is cleared and before the build starts: the old progress is not
        // shown as the new build's, and a state the build sets early is not overwritten.
        setup.build_state.store(kMenuBuildRunning);
        menu_setup_ops().start_build();
        menu_play(kMenuSoundAccept);
    } else if (action == kMenuA) {
        menu_play(kMenuSoundBack);
    }
}

void menu_dispatch_action(int action) {
    switch (menu_ui().screen) {
    case kMenuScreenTitle: title_action(action); break;
    case kMenuScreenSetup: menu_setup_screen_action(action); break;
    case kMenuScreenPicker:
        if (action == kMenuB) menu_picker_back();
        break;
    default: options_action(action); break;
    }
}

// Takes the path picked in a file dialog; code is the kMenuPick value the dialog was opened with.
void menu_dialog_answer(int code, const char* path) {
    MenuSetupState& setup = menu_setup();
    const MenuSetupOps& ops = menu_setup_ops();
    switch (code) {
    case kMenuPickSetupRom:
        if (ops.check_rom) ops.check_rom(path);
        // An accepted ROM moves the focus on to the build entry, so the next A starts the build;
        // otherwise it stays on the ROM entry.
        menu_ui().setup_focus = setup.rom_ok ? 1 : 0;
        menu_play(kMenuSoundAccept);
        break;
    case kMenuPickGameRom: {
        if (!ops.check_rom) break;
        // Copied because check_rom works on the shared setup state, and the old path is needed to
        // go back to if the new ROM is refused.
        const std::string previous = setup.rom_path;
        ops.check_rom(path);
        if (setup.rom_ok) {
            // Where writes are not allowed nothing is tried and the pick counts as kept, so the
            // toast reports a failure only when a write was attempted.
            const bool kept = !menu_writes_allowed() || menu_remember_rom(path);
            menu_toast(kept ? "THE GAME WILL USE THIS ROM." : "COULD NOT WRITE ROM.CFG.");
            menu_play(kMenuSoundAccept);
        } else {
            // Comes before the old ROM is checked again, since that check can replace the status
            // of the refused one. With no earlier ROM there is nothing to go back to.
            menu_toast(setup.rom_status);
            if (!previous.empty()) ops.check_rom(previous.c_str());
            menu_play(kMenuSoundBack);
        }
        break;
    }
    case kMenuPickFilterFile: {
        // The path has to be in the ini before the filter setting is loaded again, so that the row
        // follows the new file and the renderer check sees the reloaded value.
        menu_ini_set(menu_config_ini(), "Graphics", "Shader", path);
        MenuSetting* filter = menu_setting(kMenuSettingFilter);
        menu_setting_load(filter);
        menu_check_filter_renderer(filter);
        menu_play(kMenuSoundAccept);
        break;
    }
    case kMenuPickImportSave:
        if (ops.import_save) ops.import_save(path);
        menu_play(kMenuSoundAccept);
        break;
    case kMenuPickAddMod: menu_mods_install(path); break;
    default: break;
    }
}
