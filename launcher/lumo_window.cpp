/*
 * Runs the launcher from opening its window to handing the player's choice back. `lumo_run_window`
 * first tries the ways out that need no window, then opens the platform, builds the model and
 * gives both to the registered frame loop. When the loop returns, its request goes through
 * `lumo_window_hand_back`, which turns it into a `LumoAction` after the window has closed but
 * while the model is still alive. The relaunch path sits in a file-level buffer because it has to
 * outlast that model.
 */
#include "launcher/lumo_window.h"

#include "launcher/lumo_binds.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_host_config.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_pickers.h"
#include "launcher/lumo_platform.h"
#include "launcher/lumo_theme.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

char g_relaunch_path[512] = "";
LumoFrameLoop g_frame_loop = nullptr;

constexpr int kDefaultWidth = 1100, kDefaultHeight = 880;

// launcher-window.ini beside config.ini; false when the path would not fit.
bool window_ini_path(const char* config_path, char* out, size_t size) {
    // The later of the two separators ends the folder, and the count includes it:
    // "saves/config.ini" gives 6, so the result is "saves/launcher-window.ini". A bare file name
    // gives 0 and the ini lands in the working directory.
    const char* slash = std::strrchr(config_path, '/');
    const char* backslash = std::strrchr(config_path, '\\');
    const char* last = slash > backslash ? slash : backslash;
    const size_t folder = last ? static_cast<size_t>(last - config_path) + 1 : 0;
    const int n = std::snprintf(out, size, "%.*s%s", static_cast<int>(folder), config_path,
                                "launcher-window.ini");
    // `snprintf` answers the length it wanted, so a result equal to `size` already means a cut
    // path.
    return n > 0 && static_cast<size_t>(n) < size;
}

void copy_out(char* out, size_t size, const char* text) {
    if (out && size) std::snprintf(out, size, "%s", text ? text : "");
}

} // namespace

void lumo_set_frame_loop(LumoFrameLoop loop) { g_frame_loop = loop; }

LumoAction lumo_run_window(const char* caption, LumoSettings* settings, const LumoHostDesc* desc,
                           const char*, const char* initial_rom, char* rom_out,
                           size_t rom_capacity) {
    // Cleared before any early return, so a run that ends without a rebuild never leaves an
    // earlier run's path to be taken.
    g_relaunch_path[0] = 0;
    if (lumo_picker_selftest()) return kLumoWindowFailed;
    int failed = 0;
    // A nonzero answer ends the run with no window opened; `failed` then picks between quitting
    // and playing. It comes before the frame loop check, so it works with no loop set.
    if (lumo_netplay_handoff(settings, desc, initial_rom, rom_out, rom_capacity, &failed))
        return failed ? kLumoQuit : kLumoPlay;
    lumo_boot_trace("lumo:run_window:enter");
    if (!g_frame_loop) return kLumoWindowFailed;

    int width = kDefaultWidth, height = kDefaultHeight;
    char ini_path[1024] = "";
    const bool have_ini = desc && desc->config_path && *desc->config_path &&
                          window_ini_path(desc->config_path, ini_path, sizeof ini_path);
    if (have_ini) lumo_window_ini_read(ini_path, &width, &height);

    LumoPlatform platform{};
    if (!lumo_platform_open(&platform, caption && *caption ? caption : "Launcher", width, height))
        return kLumoWindowFailed;
    if (desc) lumo_platform_set_icon(&platform, desc->window_icon);
    // An in-game launcher keeps the settings its host passed in instead of reading them from the
    // configuration again.
    if (settings && !(desc && desc->in_game)) lumo_host_config_read(settings, desc);

    // The model is large; it lives as long as this call.
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), settings, desc, initial_rom);
    lumo_binds_init(model.get(), desc ? desc->config_path : nullptr,
                    desc ? desc->keybinds_path : nullptr);
    // Copied after the model and binds are set up, so values filled in by that setup do not count
    // as the player's changes when the settings are written.
    const LumoSettings snapshot = model->settings;
    lumo_boot_trace("lumo:model+binds_ready");
    LumoTheme theme;
    lumo_theme_for_profile(&theme, desc ? desc->console_id : nullptr);

    const int32_t request = g_frame_loop(&platform, model.get(), &theme);
    // A job the loop could not wait for still ends before the model goes.
    lumo_job_wait();

    // Sizes outside 200 to 16384 are not saved, and the ini keeps what it had. The size is read
    // before the platform closes.
    if (have_ini && platform.logical_width >= 200 && platform.logical_width <= 16384 &&
        platform.logical_height >= 200 && platform.logical_height <= 16384)
        lumo_window_ini_write(ini_path, platform.logical_width, platform.logical_height);
    lumo_platform_close(&platform);
    lumo_boot_trace("lumo:platform_closed");

    return lumo_window_hand_back(model.get(), request, &snapshot, settings, desc, initial_rom,
                                 rom_out, rom_capacity);
}

LumoAction lumo_window_hand_back(const LumoModel* model, int32_t request,
                                 const LumoSettings* snapshot, LumoSettings* settings,
                                 const LumoHostDesc* desc, const char* initial_rom, char* rom_out,
                                 size_t rom_capacity) {
    // Leaving at once touches neither `settings` nor `rom_out`.
    if (model->leave_now) return kLumoLeftAtOnce;
    lumo_model_export_settings(model, settings);
    if (settings) lumo_host_config_write(settings, snapshot, desc);
    // Any request other than play or rebuild counts as quitting. The settings are already written
    // by now; only the netplay session is emptied, so the host gets none to launch.
    if (request != kLumoExitPlay && request != kLumoExitRebuild) {
        if (settings) settings->netplay_launch = LumoNetplaySession{};
        return kLumoQuit;
    }
    const char* effective = lumo_effective_game_path(model);
    copy_out(rom_out, rom_capacity, effective && *effective ? effective : initial_rom);
    if (request == kLumoExitRebuild) {
        if (model->relaunch_path[0])
            std::snprintf(g_relaunch_path, sizeof g_relaunch_path, "%s", model->relaunch_path);
        return kLumoRebuild;
    }
    return kLumoPlay;
}

// Answers 1 whenever a path is kept, even if `out` is null or too small to hold all of it.
int lumo_take_relaunch_path(char* out, size_t size) {
    if (!g_relaunch_path[0]) return 0;
    copy_out(out, size, g_relaunch_path);
    return 1;
}

void lumo_set_host_sdl_active(int active) { lumo_platform_set_quit_sdl(active == 0); }
