// The host's side of the launcher: the settings and the description it fills before each
// launcher window, the settings written back afterwards, and the in-game launcher over the
// running game with its live applies and its restart from the current moment.
#pragma once

#include "host/config.h"
#include "launcher/lumo_records.h"
#include "launcher/lumo_window.h"

#include <cstddef>

// Fills both records for a launcher window (in_game: opened over a running game) and hands
// the launcher its pages.
void host_prepare_launcher(LumoSettings* settings, LumoHostDesc* desc, const char* config_path,
                           bool in_game);
// The console part of a description for a platform id; 1 when the id is known.
int host_console_profile(const char* platform_id, LumoHostDesc* desc);
// The launcher's settings into the host's, config.ini rewritten and the key and pad maps
// read again.
void host_export_launcher_settings(const LumoSettings* settings, const char* config_path);
// Applies to the running game what changed against the snapshot taken before the launcher.
void host_apply_launcher_settings(const HostConfig* snapshot);
// The launcher before the game: the records filled, the window run and, unless it could not
// open, the settings written back.
LumoAction host_launcher_at_start(const char* initial_rom, char* rom_out, size_t rom_capacity);
// The in-game launcher over the running game; may end the run through *running and *reason.
void host_ingame_launcher(bool* running, const char** reason);
// 1 when a whole snapshot of the running machine was written to the file.
int host_write_resume_state(const char* path);
// The launcher's describe_unknown_dump hook: the long header description.
int host_check_rom_callback(void* user, const uint8_t* data, size_t length, char* text,
                            size_t capacity);
// [Update] CheckOnStart of update.ini (1 when its path cannot be had, or the key is missing).
int update_option_get_check_on_start();
int update_option_set_check_on_start(int on);

// The in-game launcher asked for the game to start again.
bool host_relaunch_requested();
// Carries out a pending restart: this executable with --no-launcher, --config when one was
// given, --resume-state when the moment was kept, and --rom, once.  False when it failed.
bool host_launcher_restart(const char* config_path);

// Seams for tests: the launcher window and the relaunch (null restores the real ones).
using HostLauncherRunner = LumoAction (*)(const char* caption, LumoSettings* settings,
                                          const LumoHostDesc* desc, const char* folder,
                                          const char* initial_rom, char* rom_out,
                                          size_t rom_capacity);
void host_launcher_set_runner(HostLauncherRunner runner);
using HostRelaunchFn = int (*)(const char* const* args, int count);
void host_launcher_set_relauncher(HostRelaunchFn relaunch);
