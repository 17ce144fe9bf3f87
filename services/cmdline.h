// The host's command line, the executable's folder (and the working folder anchored to it),
// rom.cfg and the choice of ROM at start-up.
#pragma once

#include "services/romid.h"

#include <cstddef>

// The parsed options.  The path pointers point into the buffers below (the absolute form) or,
// when that cannot be made, at the argument itself; the record must not be copied.
struct CommandLineOptions {
    const char* rom;
    const char* config;
    const char* script;
    const char* framedump;
    const char* resume_state;
    int paused;
    int launcher;
    int no_launcher;
    int expose_coverage_mod;
    int coverage_capture; // -1 not given, 0 off, 1 on
    int help;
    int prepare;
    char rom_path[1024];
    char config_path[1024];
    char script_path[1024];
    char framedump_path[1024];
    char resume_state_path[1024];
};

// Parses the options and removes them from the vector, keeping everything else in order
// behind argv[0] (null-terminated, *argc the kept count).  False after a usage error, which
// has been reported on standard error.
bool cmdline_parse(int* argc, char** argv, CommandLineOptions* options);

// On the parsed vector: false after reporting the first argument that looks like an option.
bool cmdline_reject_unknown(int argc, char** argv, const char* program, const char* extra);

void cmdline_print_usage(const char* program, const char* extra);

// The executable's folder with its separator, "./" when unknown.
void exe_dir_path(char* out, size_t capacity);
// The executable's folder followed by the name; false when the folder is unknown or the
// result does not fit (callers then use the bare name in the working folder).
bool exe_dir_file(const char* name, char* out, size_t capacity);
// Makes the executable's folder the working folder when it is writable.
bool exe_dir_anchor_cwd();
// The executable's file name without its folder and without ".exe".
bool exe_base_name(char* out, size_t capacity);
bool exe_module_path(char* out, size_t capacity);

// The absolute form of a path; the output is written only on success.
bool path_make_absolute(const char* path, char* out, size_t capacity);

// rom.cfg beside the executable: one line, the path of the chosen ROM.
bool rom_cfg_read(char* out, size_t capacity);
bool rom_cfg_write(const char* rom_path);

// The open-file dialog for a ROM; true when a file was chosen.
bool rom_open_dialog(char* out, size_t capacity);

// Returns 1 to accept a candidate, 0 to refuse it.
using RomCheckFn = int (*)(const char* path, int from_command_line, void* user_data);

// Chooses the ROM: the first path argument (its verdict is final), else rom.cfg, then the
// dialog until a candidate is accepted or the dialog is cancelled.  The accepted path is
// cached in rom.cfg.
bool rom_select(int argc, char** argv, char* out, size_t capacity, RomCheckFn check,
                void* user_data);

// rom_select with romid_check_candidate; a null context accepts every candidate unread.
bool rom_select_for_title(int argc, char** argv, char* out, size_t capacity,
                          const RomCheckContext* context);
