/*
 * Starts the program in a fixed order, then runs one loop until ui.quit is set. Start-up builds
 * the settings, detects the layout, reads the stored files and checks the remembered ROM before it
 * opens the window, because those results decide whether the window is hidden, whether the setup
 * screen comes first and whether the game starts without the menu. Each pass of the loop handles
 * input, a file dialog's answer and a finished build, then draws and presents. The steps pass
 * results to each other through the shared state of menu_setup() and menu_ui().
 */
#include "menu/app.h"

#include "menu/dispatch.h"
#include "menu/draw.h"
#include "menu/file_dialog.h"
#include "menu/input.h"
#include "menu/launch.h"
#include "menu/layout.h"
#include "menu/mods.h"
#include "menu/prepare.h"
#include "menu/screen_state.h"
#include "menu/screens.h"
#include "menu/script.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/test_mode.h"
#include "menu/toast.h"
#include "menu/update_check.h"
#include "menu/ui_sound.h"
#include "platform/sdl3_compat.h"
#include "platform/shift_key.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

static SdlWindow* g_menu_window;
static SdlRenderer* g_menu_renderer_handle;

namespace {
// The id given to menu_setting, so it has to match the setting list; a current value of 1 there
// means on.
constexpr int kStartGameDirectly = 14;
constexpr int kSettingsSections[] = {kMenuSectionVideo, kMenuSectionSound, kMenuSectionSystem,
                                     kMenuSectionSaves, kMenuSectionUpdates};

// An operation that is not installed counts as false, so setup is then treated as not needed.
bool detect_layout() {
    const MenuSetupOps& ops = menu_setup_ops();
    return ops.detect_layout && ops.detect_layout();
}

void check_rom(const std::string& path) {
    if (menu_setup_ops().check_rom) menu_setup_ops().check_rom(path.c_str());
}

// rom.cfg of the game folder, then of the install root while no ROM is recognised.
void remembered_rom(MenuSetupState& setup) {
    // Folder and file name are joined as they are, so both folders must end in a separator. A
    // first line that names no file is skipped without a check.
    for (const char* folder : {setup.game_folder, setup.install_root}) {
        if (setup.rom_ok) return;
        const std::string path = menu_first_line(std::string(folder) + "rom.cfg", 1199);
        if (menu_is_file(path.c_str())) check_rom(path);
    }
}

void read_version(MenuSetupState& setup) {
    std::snprintf(setup.version, sizeof setup.version, "0.2.4");
    const std::string version = menu_first_line(std::string(setup.install_root) + "VERSION", 31);
    if (!version.empty()) std::snprintf(setup.version, sizeof setup.version, "%s", version.c_str());
}

// The window's icon: the font's G in gold on the menu's blue.
void set_icon(SdlWindow* window) {
    std::vector<uint32_t> font(kMenuFontTextureWidth * kMenuFontTextureHeight);
    menu_font_pixels(font.data());
    uint32_t icon[32 * 32];
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const int gx = (x - 2) / 4, gy = (y - 2) / 4;
            // Each character has a cell 8 texels wide, starting with the space: 'G' is code 71, so
            // its cell begins at column (71 - 32) * 8 = 312.
            const bool ink = gx >= 0 && gx < 7 && gy >= 0 && gy < 7 &&
                             font[gy * kMenuFontTextureWidth + ('G' - 32) * 8 + gx];
            icon[y * 32 + x] = ink ? 0xFFF8D060u : 0xFF0C1850u;
        }
    }
    sdl3_set_window_icon(window, icon, 32, 32);
}

// Number 7 becomes shot_07.bmp in PELLAM_SHOTDIR, or in the working directory when that is not
// set. Nothing is written when the size or the pixels cannot be read.
void save_screenshot(int number) {
    int width = 0, height = 0;
    if (!sdl3_render_output_size(g_menu_renderer_handle, &width, &height)) return;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    if (!sdl3_read_pixels(g_menu_renderer_handle, pixels.data(), width, height)) return;
    const char* folder = std::getenv("PELLAM_SHOTDIR");
    char path[1200];
    std::snprintf(path, sizeof path, "%s/shot_%02d.bmp", folder ? folder : ".", number);
    sdl3_save_bmp(path, pixels.data(), width, height);
}

// Repeats the start-up steps in their order after a build: the files are loaded once the layout is
// detected again, and the section list comes last because it asks whether there is a mods
// provider.
void reload_after_build(MenuSetupState& setup, bool wayfarer) {
    setup.setup_needed = detect_layout();
    menu_load_settings_files(setup.game_folder);
    menu_mods_start();
    menu_build_section_list(menu_mods_provider() != nullptr, wayfarer);
}

void take_dialog_answer() {
    char path[1200];
    const int code = menu_take_dialog_answer(path, sizeof path);
    if (code >= 0) menu_dialog_answer(code, path);
}

void animate() {
    MenuUiState& ui = menu_ui();
    // Covers 6% of the remaining way per frame: from 0 towards 100 it goes to 6, then to 11.64.
    // The speed depends on the frame rate, not on a clock.
    ui.bg_angle += (ui.bg_angle_target - ui.bg_angle) * 0.06f;
    ui.bg_time += 0.25f;
    // The last step lands on exactly 0, as a negative fade must not reach the alpha conversion in
    // menu_draw_frame: 0.12 goes to 0.07, 0.02 and 0.
    if (ui.fade > 0) ui.fade = ui.fade > 0.05f ? ui.fade - 0.05f : 0.0f;
}
} // namespace

void menu_draw_frame() {
    const MenuUiState& ui = menu_ui();
    SdlRenderer* renderer = menu_renderer();
    sdl3_set_draw_color(renderer, 0, 0, 0, 255);
    sdl3_render_clear(renderer);
    menu_draw_background(ui.frame, ui.bg_angle, ui.bg_time);
    // The screen is drawn between the clear and the commit, so the committed regions belong to
    // this picture. The toast follows the screen and covers it, and the fade goes over both.
    menu_hits_clear();
    menu_draw_screen();
    if (menu_toast_frames() > 0) {
        menu_toast_tick();
        menu_fill(0, 604, 1280, 36, {40, 56, 140});
        menu_draw_text(menu_toast_text(), 48, 614, 2, kMenuWhite);
    }
    menu_hits_commit();
    if (ui.fade > 0) menu_fill(0, 0, 1280, 720, {0, 0, 0}, static_cast<uint8_t>(ui.fade * 255));
}

int menu_main(int argc, char** argv) {
    menu_ui_reset();
    menu_test_mode_read();
    const bool test = menu_test_mode();
    // SDL picks the render driver when the renderer is created, so the hint has to be set before
    // that.
    if (test) sdl3_set_hint("SDL_RENDER_DRIVER", "software");
    if (!sdl3_init(kSdlInitVideo | kSdlInitGamepad | (test ? 0 : kSdlInitAudio))) {
        std::fprintf(stderr, "[menu] SDL could not start: %s\n", sdl3_error());
        return 1;
    }
    MenuSetupState& setup = menu_setup();
    MenuUiState& ui = menu_ui();
    menu_find_install_root();
    std::snprintf(setup.version, sizeof setup.version, "0.2.4");
    menu_build_section_list(false, false);
    // The values in place now become the defaults. This must stay ahead of
    // menu_load_settings_files, or a user's stored choice would be taken for the default.
    for (int section : kSettingsSections) {
        int count = 0;
        MenuSetting* settings = menu_section_settings(section, &count);
        for (int i = 0; i < count; ++i)
            settings[i].default_index = settings[i].current;
    }
    setup.setup_needed = detect_layout();
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--setup") == 0 && setup.setup_exe[0]) setup.setup_needed = true;
        // The path is consumed by ++i, so it is not read as an option itself; a --rom at the very
        // end is ignored.
        if (std::strcmp(argv[i], "--rom") == 0 && i + 1 < argc)
            std::snprintf(setup.cli_rom, sizeof setup.cli_rom, "%s", argv[++i]);
    }
    const char* wayfarer_env = std::getenv("WAYFARER");
    const bool wayfarer = wayfarer_env && std::strcmp(wayfarer_env, "1") == 0;
    menu_load_settings_files(setup.game_folder);
    if (menu_setup_ops().read_rom_identity) menu_setup_ops().read_rom_identity();
    remembered_rom(setup);
    // The ROM of the command line is checked after the remembered one, even if that was already
    // recognised.
    if (menu_is_file(setup.cli_rom)) check_rom(setup.cli_rom);
    if (setup.setup_needed && setup.rom_ok) ui.setup_focus = 1;
    menu_mods_start();
    menu_build_section_list(menu_mods_provider() != nullptr, wayfarer);
    read_version(setup);
    if (setup.setup_needed) ui.screen = kMenuScreenSetup;
    // Holding Shift while starting is the way back into the menu once direct start is on.
    const bool direct = !setup.setup_needed && !test &&
                        menu_setting(kStartGameDirectly)->current == 1 && !platform_shift_held();

    const uint64_t hidden = direct || test ? kSdlWindowHidden : 0;
    g_menu_window = sdl3_create_window("Glimmerfen Tessel", kMenuWidth, kMenuHeight,
                                       kSdlWindowResizable | hidden);
    g_menu_renderer_handle = g_menu_window ? sdl3_create_renderer(g_menu_window, nullptr) : nullptr;
    if (!g_menu_renderer_handle) {
        std::fprintf(stderr, "[menu] the window could not open: %s\n", sdl3_error());
        sdl3_quit();
        return 1;
    }
    ui.window = g_menu_window;
    set_icon(g_menu_window);
    sdl3_set_render_vsync(g_menu_renderer_handle, 1);
    sdl3_set_render_logical_size(g_menu_renderer_handle, kMenuWidth, kMenuHeight);
    menu_draw_init(g_menu_renderer_handle);
    if (!test) menu_sound_open();
    if (direct) {
        menu_set_direct_start(true);
        const bool ran = menu_start_game();
        // The program ends here without showing the window only if the game ran and left no toast
        // and no pending resume; otherwise the window is shown and the menu goes on as usual.
        if (ran && menu_toast_frames() == 0 && !setup.resume_pending) {
            sdl3_quit();
            return 0;
        }
        menu_set_direct_start(false);
        sdl3_show_window(g_menu_window);
    }

    if (test) menu_script_load(std::getenv("PELLAM_SCRIPT"));
    int build_state_before = setup.build_state.load();
    while (!ui.quit) {
        SdlEvent event;
        while (sdl3_poll_event(&event))
            menu_handle_event(event);
        menu_dpad_repeat();
        take_dialog_answer();
        // Read once per pass so that both uses below see the same value even if the state changes
        // meanwhile. Comparing it with the last pass makes the reload run once per finished build,
        // not on each frame after it.
        const int build_state = setup.build_state.load();
        if (build_state == kMenuBuildDone && build_state_before != kMenuBuildDone)
            reload_after_build(setup, wayfarer);
        build_state_before = build_state;
        if (test) menu_script_run(ui.frame);
        animate();
        menu_draw_frame();
        // The pixels are read before presenting, since the back buffer's content is not defined
        // afterwards.
        if (const int shot = test ? menu_script_take_shot() : 0) save_screenshot(shot);
        sdl3_render_present(g_menu_renderer_handle);
        if (test) sdl3_delay_ms(1);
        if (!ui.quit) ++ui.frame;
    }
    // A script may quit during a build or a check: nothing of ours runs on after this.
    menu_prepare_stop();
    menu_update_check_stop();
    sdl3_quit();
    return 0;
}
