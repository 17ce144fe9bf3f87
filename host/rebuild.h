// Generate and rebuild: the launcher's generate and rebuild hooks, the recompiler run and
// its progress lines, the build scripts, prepare mode (--prepare) for the menu program,
// the relaunch after the launcher's rebuild action and the start-up hand-off from the setup
// build to the rebuilt game.
#pragma once

#include "host/toolchain.h"

#include <cstddef>

// Fills a description with this executable's name as target and program, then installs.
void rebuild_install_default_hooks(LumoHostDesc* host, const char* game_name);
// May end the process through the hand-off to the rebuilt game.
void rebuild_install_hooks(LumoHostDesc* host, const CodegenDesc* desc);
void rebuild_handoff_at_start();

int rebuild_generate(const char* rom_path, char* result, size_t result_capacity, char* error,
                     size_t error_capacity, LumoProgressFn progress, void* user);
int rebuild_schedule(const char* rom_path, char* result, size_t result_capacity, char* error,
                     size_t error_capacity, LumoProgressFn progress, void* user);

int rebuild_run_generator(const char* rom_path, LumoProgressFn progress, void* user, char* error,
                          size_t capacity);
void rebuild_parse_progress_line(const char* line, LumoProgressFn progress, void* user);
void rebuild_scan_error_line(const char* line);
void rebuild_format_failure(char* error, size_t capacity, const char* step, int exit_code);
// Clears the kept error lines and the hint.
void rebuild_clear_kept();

int rebuild_build_now(char* error, size_t capacity);
int rebuild_write_deferred_script(char* error, size_t capacity);

struct RebuildRange {
    float low, high;
};
// Prepare mode's progress callback; user is a RebuildRange.
int rebuild_print_progress(void* user, float fraction, const char* text);

// The exit code of prepare mode: 0 built, 2 no ROM, 3 ROM refused, 4 not a setup pack or no
// tools, 5 generation or build failed.
int rebuild_prepare(const char* game_name, const char* rom_path);
// After the launcher's rebuild action: starts the deferred script or the game and ends the
// process.  relaunch_path is the path the launcher took from the hook; null: the one the
// rebuild hook returned in this process.
[[noreturn]] void rebuild_relaunch(const char* rom_path, const char* relaunch_path);

