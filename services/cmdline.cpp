/*
 * Turns the command line into options, finds the executable's folder and settles which ROM to run.
 * cmdline_parse takes out the arguments it knows and leaves the rest for cmdline_reject_unknown.
 * It also makes path options absolute, so it has to run before exe_dir_anchor_cwd changes the
 * directory they are relative to. rom_select tries a command-line candidate, then the path cached
 * in rom.cfg, then the file dialog, and caches the one accepted.
 */
#include "services/cmdline.h"

#include "platform/atomic_file.h"
#include "platform/dialogs.h"
#include "platform/paths.h"
#include "services/coverage.h"
#include "services/text.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {
// Also passed by cmdline_parse as the size of each path buffer in CommandLineOptions, so those
// arrays must be at least this large.
constexpr size_t kPathCapacity = 1024;

const char* const kUsageLines[] = {
    "  <rom>                 ROM to run. Optional: the launcher or a",
    "                        cached rom.cfg supplies one otherwise.",
    "  --rom <path>          the same thing under a flag, for callers",
    "                        that build a command line programmatically.",
    "  --no-launcher         boot straight into the game.",
    "  --launcher            force the launcher even with a ROM given.",
    "  --config <path>       use this config.ini instead of anchoring to",
    "                        the executable's directory.",
    "  --expose-coverage-mod show the optional Coverage Capture mod.",
    "  --coverage-capture=on|off override capture for this run.",
    "  --paused              start paused.",
    "  --script <path>       run an input script.",
    "  --framedump <dir>     write frames to this directory.",
    "  --resume-state <path> load this save state before the first frame,",
    "                        then delete it (the in-game launcher's restart).",
    "  --prepare             setup pack: generate and build the game from",
    "                        --rom without a window, printing progress lines.",
    "  --help, -h            this message.",
};

// The index is shared with paths, fields and buffers in cmdline_parse, so a new option goes at the
// same place in all of them. Index 0 must stay the ROM, which the positional argument can fill.
const char* const kPathOptions[5] = {"--rom", "--config", "--script", "--framedump",
                                     "--resume-state"};

// Copies as much of the text as fits.
void copy_cut(char* out, size_t capacity, const char* text) {
    // text_appendf adds to what is there, so the buffer is emptied first; capacity must be at
    // least 1.
    out[0] = '\0';
    text_appendf(out, capacity, "%s", text);
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

// "./" (or ".\" or ".") is what exe_dir_path gives when the system could not tell.
bool dir_unknown(const char* dir) {
    // The second character decides: ./ counts as unknown, while ../ or .config/ is a real folder.
    return dir[0] == '.' && (dir[1] == '\0' || is_separator(dir[1]));
}

void rom_cfg_path(char* out, size_t capacity) {
    if (!exe_dir_file("rom.cfg", out, capacity)) copy_cut(out, capacity, "rom.cfg");
}

bool accept_rom(const char* path) {
    // The result is ignored, as a ROM whose path cannot be cached is still accepted.
    rom_cfg_write(path);
    std::printf("[Launcher] ROM: %s\n", path);
    return true;
}
} // namespace

void cmdline_print_usage(const char* program, const char* extra) {
    std::fprintf(stderr, "usage: %s [options] [<rom>]\n\n",
                 program && *program ? program : "<game>");
    for (const char* line : kUsageLines)
        std::fprintf(stderr, "%s\n", line);
    std::fputs("\n", stderr);
    if (extra && *extra) std::fputs(extra, stderr);
}

bool cmdline_parse(int* argc, char** argv, CommandLineOptions* options) {
    std::memset(options, 0, sizeof *options);
    // -1 means the option was not given. The 0 left by memset would read as an explicit off.
    options->coverage_capture = -1;
    const int count = (argc && argv) ? *argc : 0;
    const char* program = (count > 0 && argv[0]) ? argv[0] : "<game>";
    const char* paths[5] = {};
    const char* positional = nullptr;

    // Write position for the arguments left to the caller. It never passes i, so argv is compacted
    // in place: game a.sfc --paused --foo becomes game --foo with argc 2.
    int kept = count > 0 ? 1 : 0;
    for (int i = 1; i < count; ++i) {
        const char* arg = argv[i];
        int path_option = -1;
        for (int p = 0; arg && p < 5; ++p) {
            if (std::strcmp(arg, kPathOptions[p]) == 0) path_option = p;
        }
        const char* capture = text_skip_prefix(arg, "--coverage-capture=");
        if (!arg) {
            continue;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            options->help = 1;
        } else if (std::strcmp(arg, "--no-launcher") == 0) {
            options->no_launcher = 1;
        } else if (std::strcmp(arg, "--launcher") == 0) {
            options->launcher = 1;
        } else if (std::strcmp(arg, "--paused") == 0) {
            options->paused = 1;
        } else if (std::strcmp(arg, "--prepare") == 0) {
            options->prepare = 1;
        } else if (std::strcmp(arg, "--expose-coverage-mod") == 0) {
            options->expose_coverage_mod = 1;
        } else if (capture) {
            if (std::strcmp(capture, "on") != 0 && std::strcmp(capture, "off") != 0) {
                std::fprintf(stderr, "--coverage-capture requires on or off\n");
                return false;
            }
            options->coverage_capture = std::strcmp(capture, "on") == 0 ? 1 : 0;
        } else if (path_option >= 0) {
            if (i + 1 >= count) {
                std::fprintf(stderr, "%s requires a path\n\n", arg);
                cmdline_print_usage(program, nullptr);
                return false;
            }
            // Takes the next argument whatever it looks like, so a path may start with a dash.
            paths[path_option] = argv[++i];
        } else if (arg[0] != '-' && arg[0] != '\0' && !positional) {
            positional = arg;
        } else {
            // Unknown options, empty strings and plain arguments after the first stay in argv, in
            // their order.
            argv[kept++] = argv[i];
        }
    }
    // kept can equal the old count, so argv needs the usual terminator slot after its last
    // argument.
    if (argv) argv[kept] = nullptr;
    if (argc) *argc = kept;

    // Help wins over the conflict check below; the path fields stay null and no coverage override
    // is set.
    if (options->help) return true;
    if (options->launcher && options->no_launcher) {
        std::fprintf(stderr, "--launcher and --no-launcher are mutually exclusive\n\n");
        cmdline_print_usage(program, nullptr);
        return false;
    }
    if (paths[0] && positional && std::strcmp(paths[0], positional) != 0)
        std::fprintf(stderr, "note: --rom %s overrides the positional ROM %s\n", paths[0],
                     positional);
    if (!paths[0]) paths[0] = positional;

    const char** fields[5] = {&options->rom, &options->config, &options->script,
                              &options->framedump, &options->resume_state};
    char* buffers[5] = {options->rom_path, options->config_path, options->script_path,
                        options->framedump_path, options->resume_state_path};
    // A field points into the struct's own buffer, or at the argument itself when no absolute path
    // can be made. A copied struct would still point into the first one, and argv must outlive
    // both.
    for (int p = 0; p < 5; ++p) {
        if (!paths[p]) continue;
        *fields[p] =
            path_make_absolute(paths[p], buffers[p], kPathCapacity) ? buffers[p] : paths[p];
    }
    coverage_set_launch_override(options->expose_coverage_mod, -1, options->coverage_capture);
    return true;
}

// Run it after cmdline_parse, or the known options would be refused as well. A lone dash and plain
// arguments pass.
bool cmdline_reject_unknown(int argc, char** argv, const char* program, const char* extra) {
    for (int i = 1; argv && i < argc; ++i) {
        const char* arg = argv[i];
        if (arg && arg[0] == '-' && arg[1] != '\0') {
            std::fprintf(stderr, "unknown option: %s\n\n", arg);
            cmdline_print_usage(program, extra);
            return false;
        }
    }
    return true;
}

void exe_dir_path(char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    char path[kPathCapacity];
    const size_t length = platform_executable_path(path, sizeof path);
    size_t folder = 0;
    // A length of 0, or one that does not fit the buffer, means no usable path, so folder stays 0.
    if (length >= 1 && length < sizeof path) {
        for (size_t i = 0; i < length; ++i) {
            // /opt/game/run gives folder 10 and so /opt/game/, keeping the separator for the names
            // appended to it.
            if (is_separator(path[i])) folder = i + 1;
        }
    }
    if (folder == 0) {
        copy_cut(out, capacity, "./");
        return;
    }
    path[folder] = '\0';
    copy_cut(out, capacity, path);
}

bool exe_dir_file(const char* name, char* out, size_t capacity) {
    if (!name || !out || capacity == 0) return false;
    char dir[kPathCapacity];
    exe_dir_path(dir, sizeof dir);
    if (dir_unknown(dir)) return false;
    // When the joined path does not fit, out holds the cut text and the result is false, so
    // callers must test the result.
    const int n = std::snprintf(out, capacity, "%s%s", dir, name);
    return n >= 0 && static_cast<size_t>(n) < capacity;
}

bool exe_dir_anchor_cwd() {
    char dir[kPathCapacity];
    exe_dir_path(dir, sizeof dir);
    if (dir_unknown(dir)) return false;
    char probe[kPathCapacity];
    // Creating a file is the real test of write access. It comes before chdir, so a read-only
    // folder leaves the current directory as it was; a probe path that does not fit counts as not
    // writable.
    const int n = std::snprintf(probe, sizeof probe, "%s.korvath_write_probe", dir);
    std::FILE* f =
        (n >= 0 && static_cast<size_t>(n) < sizeof probe) ? std::fopen(probe, "wb") : nullptr;
    if (!f) {
        std::fprintf(stderr,
                     "[Launcher] Executable directory '%s' is not writable; config and saves stay "
                     "in the current directory.\n",
                     dir);
        return false;
    }
    std::fclose(f);
    std::remove(probe);
    if (chdir(dir) != 0) {
        std::fprintf(stderr, "[Launcher] Could not change directory to '%s'.\n", dir);
        return false;
    }
    std::fprintf(stderr, "[Launcher] Config/saves anchored to '%s'.\n", dir);
    return true;
}

bool exe_module_path(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    const size_t length = platform_executable_path(out, capacity);
    // A length equal to the capacity leaves no room for the terminator, so it fails too and out is
    // emptied.
    if (length == 0 || length >= capacity) {
        out[0] = '\0';
        return false;
    }
    return true;
}

bool exe_base_name(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    char path[kPathCapacity];
    if (!exe_module_path(path, sizeof path)) return false;
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (is_separator(*p)) name = p + 1;
    }
    size_t length = std::strlen(name);
    // Game.EXE becomes Game. The length test keeps a file named just .exe from ending up with an
    // empty name.
    if (length > 4 && text_equal_nocase(name + length - 4, ".exe")) length -= 4;
    if (length >= capacity) return false;
    std::memcpy(out, name, length);
    out[length] = '\0';
    return true;
}

bool path_make_absolute(const char* path, char* out, size_t capacity) {
    if (!path || !*path || !out) return false;
    // Worked out in a local buffer, so out is untouched on failure and may be the same buffer as
    // path.
    char full[kPathCapacity];
    if (!platform_full_path(path, full, sizeof full)) return false;
    const size_t length = std::strlen(full);
    if (length >= capacity) return false;
    std::memcpy(out, full, length + 1);
    return true;
}

bool rom_cfg_read(char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    char cfg[kPathCapacity];
    rom_cfg_path(cfg, sizeof cfg);
    std::FILE* f = std::fopen(cfg, "r");
    if (!f) return false;
    // fgets takes an int, so a larger capacity is clamped.
    const int limit = capacity > INT_MAX ? INT_MAX : static_cast<int>(capacity);
    if (!std::fgets(out, limit, f)) out[0] = '\0';
    std::fclose(f);
    size_t length = std::strlen(out);
    // Strips LF and CR LF alike, so both give the same path. A blank first line leaves nothing and
    // counts as no cached ROM.
    while (length > 0 && (out[length - 1] == '\r' || out[length - 1] == '\n'))
        out[--length] = '\0';
    return length > 0;
}

bool rom_cfg_write(const char* rom_path) {
    if (!rom_path || !*rom_path) return false;
    char cfg[kPathCapacity];
    rom_cfg_path(cfg, sizeof cfg);
    const std::string line = std::string(rom_path) + "\n";
    return atomic_file_write(cfg, line.data(), line.size());
}

bool rom_open_dialog(char* out, size_t capacity) {
    static const FileDialogFilter kFilters[] = {{"SNES ROMs (*.sfc;*.smc)", "*.sfc;*.smc"},
                                                {"All Files (*.*)", "*.*"}};
    const OpenFileRequest request = {"Select SNES ROM", kFilters, 2};
    return platform_open_file_dialog(&request, out, capacity);
}

bool rom_select(int argc, char** argv, char* out, size_t capacity, RomCheckFn check,
                void* user_data) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    for (int i = 1; argv && i < argc; ++i) {
        const char* arg = argv[i];
        if (!arg || arg[0] == '\0' || arg[0] == '-') continue;
        // The command line's candidate is final: refused, nothing else is tried.
        if (!path_make_absolute(arg, out, capacity)) copy_cut(out, capacity, arg);
        // The 1 tells check that the path came from the command line; the loop below passes 0.
        return (!check || check(out, 1, user_data)) && accept_rom(out);
    }
    // The result is not needed: on failure out is empty, and that is what opens the dialog.
    rom_cfg_read(out, capacity);
    for (;;) {
        if (out[0] == '\0' && !rom_open_dialog(out, capacity)) break;
        // A cached path passes the same check as a picked one, since the file may have changed
        // since it was saved.
        if (!check || check(out, 0, user_data)) return accept_rom(out);
        // Emptying the path sends the next round to the dialog; left in place, the refused one
        // would be checked again and again. Cancelling the dialog ends the loop.
        out[0] = '\0';
    }
    std::fprintf(stderr, "[Launcher] No ROM selected - exiting.\n");
    out[0] = '\0';
    return false;
}

bool rom_select_for_title(int argc, char** argv, char* out, size_t capacity,
                          const RomCheckContext* context) {
    // The callback gets a local copy, all zero when context is null. It lives on this stack frame,
    // which is enough because rom_select makes its checks before it returns.
    RomCheckContext check = {};
    if (context) check = *context;
    return rom_select(argc, argv, out, capacity, romid_check_candidate, &check);
}
