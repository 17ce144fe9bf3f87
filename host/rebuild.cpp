/*
 * Regenerates the game's sources from a ROM, compiles them and hands control to the built
 * executable. rebuild_install_hooks has to run first: it fills the shared g_rebuild state with
 * paths, names and flags that the other steps read, and points the host's hooks at them.
 * Generation runs a Python tool through a pipe and turns its JSON lines into progress calls.
 * Compiling then takes one of two routes: rebuild_build_now builds while this process waits, or
 * rebuild_schedule writes a shell script which rebuild_relaunch starts and which waits for this
 * process to end. On failure a step leaves a text in the caller's error buffer, and
 * rebuild_prepare turns the outcome into an exit code.
 */
#include "host/rebuild.h"

#include "platform/atomic_file.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "services/cmdline.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
// Both scripts are written into the build directory, so they need different names to leave each
// other alone.
constexpr const char* kDeferredScript = "tessel_deferred_rebuild.sh";
constexpr const char* kPrepareScript = "tessel_prepare_build.sh";
// The deferred script and the error text of rebuild_build_now spell this name out again; change
// all three together.
constexpr const char* kLogName = "korvath_rebuild.log";

// Set: non-empty and not beginning with "0".
bool flag_set(const char* name) {
    // Only the first character is looked at: "01" counts as not set, while "no" counts as set.
    const char* value = std::getenv(name);
    return value && *value && *value != '0';
}

// Stricter than flag_set: nothing but the exact text "1" turns it on. It decides whether a started
// game may get --rom instead of --launcher.
bool wayfarer() {
    const char* value = std::getenv("WAYFARER");
    return value && std::strcmp(value, "1") == 0;
}

// Null and the empty string both count as not given.
const char* or_default(const char* text, const char* fallback) {
    return text && *text ? text : fallback;
}

// A text that is too long is cut and still terminated, and null becomes an empty string. The
// capacity must not be 0 if the caller relies on the terminator.
void copy_cut(char* out, size_t capacity, const char* text) {
    std::snprintf(out, capacity, "%s", text ? text : "");
}

// The callback is optional. A negative fraction means that the text comes without a known
// position.
void report(LumoProgressFn progress, void* user, float fraction, const char* text) {
    if (progress) progress(user, fraction, text);
}

// A value for sh: single-quoted, so it stays data whatever bytes it holds.
std::string sh_quote(const char* text) {
    // Inside single quotes sh treats no character specially except the closing quote, so a quote
    // in the value closes the string, adds an escaped quote and opens it again: it's becomes
    // 'it'\''s'.
    std::string out = "'";
    for (const char* p = text; *p; ++p) {
        if (*p == '\'')
            out += "'\\''";
        else
            out += *p;
    }
    return out + "'";
}

void close_log() {
    // The pointer is cleared after closing, so a second call does nothing and open_log can open
    // the file again.
    if (g_rebuild.log_file) std::fclose(static_cast<FILE*>(g_rebuild.log_file));
    g_rebuild.log_file = nullptr;
}

// Does nothing while a log is open or when there is no build directory, so generate and build
// share one handle. Append mode keeps the text of earlier runs. A log that cannot be opened stops
// nobody: the handle stays null, log_path is emptied, and writers test the handle first.
void open_log() {
    if (g_rebuild.log_file || !g_rebuild.build_dir[0]) return;
    rebuild_mkdirs(g_rebuild.build_dir);
    if (!rebuild_path_join(g_rebuild.log_path, sizeof g_rebuild.log_path, g_rebuild.build_dir, kLogName)) {
        g_rebuild.log_path[0] = '\0';
        return;
    }
    g_rebuild.log_file = std::fopen(g_rebuild.log_path, "ab");
    if (!g_rebuild.log_file) g_rebuild.log_path[0] = '\0';
}

// A ROM path that the script or the game is started with: the one given, else rom.cfg's.
bool known_rom(const char* given, char* out, size_t capacity) {
    // A given path is taken as it stands, with no check that the file exists.
    if (given && *given) {
        copy_cut(out, capacity, given);
        return true;
    }
    return rom_cfg_read(out, capacity);
}

bool modified_time(const char* path, timespec* out) {
    struct stat st;
    // Leaves *out untouched on failure, so callers may compare times only after a true result.
    if (stat(path, &st) != 0) return false;
    *out = st.st_mtim;
    return true;
}

// A program that outlives us, started in the project root; 0, else the error number.
int start_detached(const char* program, const char* const* args) {
    ProcessSpec spec{};
    spec.program = program;
    spec.args = args;
    // An unknown project root leaves the working directory unset instead of passing an empty path.
    spec.cwd = g_rebuild.project_root[0] ? g_rebuild.project_root : nullptr;
    spec.in = kProcessNull;
    spec.out = kProcessInherit;
    spec.detached = true;
    Process process;
    const int error = process_start(&spec, &process);
    // Closed without waiting, because the child is meant to run on after this process has ended.
    if (error == 0) process_close(&process);
    return error;
}

// The game started in the project root, detached: with --rom when an external launcher
// asks for it and a ROM is known, else --launcher.
int start_game(const char* program, const char* rom_given) {
    char rom[1100];
    // rom is filled only when known_rom has succeeded, so it may be read only when with_rom is
    // true.
    const bool with_rom = wayfarer() && known_rom(rom_given, rom, sizeof rom);
    // The argument list ends at its first null, so without a ROM it is just --launcher.
    const char* const args[] = {with_rom ? "--rom" : "--launcher", with_rom ? rom : nullptr, nullptr};
    return start_detached(program, args);
}

// _Exit runs no atexit handlers or static destructors and need not flush stdio, hence the two
// flushes. The log needs none here, since the code that writes to it flushes right after each
// write.
[[noreturn]] void end_now(int code) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(code);
}

// The lines both build scripts share: the variables, the pack's env.sh, the moved-folder
// check and the configure step.  Every value is quoted for sh.
std::string script_head() {
    // The shell text in script_configure and in both script writers uses these variable names, so
    // a rename has to be made in all of them.
    std::string s = "CMAKE=" + sh_quote(g_rebuild.cmake_path) + "\n";
    s += "BUILD_DIR=" + sh_quote(g_rebuild.build_dir) + "\n";
    s += "EXE=" + sh_quote(g_rebuild.built_exe) + "\n";
    s += "ROOT=" + sh_quote(g_rebuild.project_root) + "\n";
    s += "TARGET=" + sh_quote(g_rebuild.cmake_target) + "\n";
    s += "PACK=" + sh_quote(g_rebuild.toolchain_pack) + "\n";
    return s;
}

// The returned text is unfinished on purpose: it stops inside the branch for a failed configure.
// The caller must add what to do on failure, which has to end the script, and then two "fi" lines,
// one for the failed configure and one for the missing cache. It also needs the variables of
// script_head before it.
std::string script_configure(bool quiet_env) {
    std::string s;
    // Carriage returns are removed before env.sh is sourced, because sh would take them as part of
    // the values. If tr fails, a plain copy is used. The build directory exists by now, as the
    // running script itself lies in it.
    s += "if [ -n \"$PACK\" ] && [ -f \"$PACK/env.sh\" ]; then\n"
         "  tr -d '\\r' < \"$PACK/env.sh\" > \"$BUILD_DIR/env.lf.sh\" 2>/dev/null || cp \"$PACK/env.sh\" \"$BUILD_DIR/env.lf.sh\"\n";
    // The quiet form hides what env.sh prints, its errors included.
    s += quiet_env ? "  . \"$BUILD_DIR/env.lf.sh\" >/dev/null 2>&1\n" : "  . \"$BUILD_DIR/env.lf.sh\"\n";
    // CMake stores the absolute build directory in its cache. If the cache says /a/build and the
    // folder is now /b/build, the cache is deleted, which leads to a new configure. Before any new
    // configure, files dated later than a marker made just now are touched to the present time,
    // outside ./build*. Sources dated in the future would look newer than the generated build
    // files again and again, and Ninja would keep regenerating them.
    s += "fi\n"
         "cd \"$ROOT\" || exit 1\n"
         "if [ -f \"$BUILD_DIR/CMakeCache.txt\" ]; then\n"
         "  cache_dir=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' \"$BUILD_DIR/CMakeCache.txt\")\n"
         "  if [ \"$cache_dir\" != \"$BUILD_DIR\" ]; then\n"
         "    echo \"The game folder moved: configuring the build again.\"\n"
         "    rm -rf \"$BUILD_DIR/CMakeCache.txt\" \"$BUILD_DIR/CMakeFiles\"\n"
         "  fi\n"
         "fi\n"
         "if [ ! -f \"$BUILD_DIR/CMakeCache.txt\" ]; then\n"
         "  mkdir -p \"$BUILD_DIR\"\n"
         "  now=\"$BUILD_DIR/.korvath_now\"\n"
         "  : > \"$now\"\n"
         "  find . -path \"./build*\" -prune -o -newer \"$now\" -exec touch -c {} + 2>/dev/null\n"
         "  rm -f \"$now\"\n"
         "  echo \"Configuring...\"\n"
         "  if ! \"$CMAKE\" -S \"$ROOT\" -B \"$BUILD_DIR\" -G Ninja -DCMAKE_BUILD_TYPE=Release; then\n";
    return s;
}

bool write_script(const char* path, const std::string& text) {
    return atomic_file_write(path, text.data(), text.size());
}
} // namespace

void rebuild_clear_kept() {
    // Only the count is reset; the old texts stay in the array but are no longer reached. Without
    // this a failure report could quote lines of an earlier run.
    g_rebuild.kept_count = 0;
    g_rebuild.hint[0] = '\0';
}

// Takes one line of plain output: echoes it, logs it, and keeps it for rebuild_format_failure if
// it looks like an error.
void rebuild_scan_error_line(const char* line) {
    std::fprintf(stderr, "  %s\n", line);
    if (g_rebuild.log_file) {
        FILE* log = static_cast<FILE*>(g_rebuild.log_file);
        std::fprintf(log, "%s\n", line);
        std::fflush(log);
    }
    // The first match sets the hint, which then stays until rebuild_clear_kept.
    if (std::strstr(line, "still dirty after 100 tries") && !g_rebuild.hint[0])
        copy_cut(g_rebuild.hint, sizeof g_rebuild.hint,
                 "Files in this folder are dated in the future (zip from another time zone). In this "
                 "folder run: find . -exec touch {} +");
    // These are case-sensitive substrings, so a harmless line such as "0 errors" is kept too.
    static const char* const kMarks[] = {"error", "Error", "ERROR", "FAILED", "undefined reference",
                                         "fatal", "No such file", "ninja: build stopped"};
    for (const char* mark : kMarks) {
        if (!std::strstr(line, mark)) continue;
        // When the list is full, the oldest line is dropped and the others move down, so the lines
        // stay in order of arrival. In a full list of three, A B C followed by D becomes B C D.
        // The ranges overlap, which memmove allows and memcpy does not.
        if (g_rebuild.kept_count == kRebuildKeptLines) {
            std::memmove(g_rebuild.kept_lines[0], g_rebuild.kept_lines[1],
                         sizeof g_rebuild.kept_lines[0] * (kRebuildKeptLines - 1));
            --g_rebuild.kept_count;
        }
        copy_cut(g_rebuild.kept_lines[g_rebuild.kept_count++], sizeof g_rebuild.kept_lines[0], line);
        // One mark is enough; without the break a line holding both "error" and "fatal" would be
        // kept twice.
        break;
    }
}

// Builds a short text for the user and a long one for stderr from the same kept lines. The step
// name and exit code come first, then the hint if there is one.
void rebuild_format_failure(char* error, size_t capacity, const char* step, int exit_code) {
    std::string text = std::string(step) + " failed (exit " + std::to_string(exit_code) + ").";
    if (g_rebuild.hint[0]) text += std::string("\n") + g_rebuild.hint;
    // The user's text takes at most the last two lines, newest first, each cut to 120 bytes: with
    // five kept lines, those at index 4 and 3. The stderr loop below prints all of them, oldest
    // first.
    for (int i = g_rebuild.kept_count - 1; i >= 0 && i >= g_rebuild.kept_count - 2; --i)
        text += "\n" + std::string(g_rebuild.kept_lines[i]).substr(0, 120);
    if (g_rebuild.log_file) text += std::string("\nLog: ") + g_rebuild.log_path;
    copy_cut(error, capacity, text.c_str());
    std::fprintf(stderr, "korvath-codegen: %s failed (exit %d)\n", step, exit_code);
    if (g_rebuild.hint[0]) std::fprintf(stderr, "korvath-codegen: %s\n", g_rebuild.hint);
    for (int i = 0; i < g_rebuild.kept_count; ++i)
        std::fprintf(stderr, "korvath-codegen:   %s\n", g_rebuild.kept_lines[i]);
    if (g_rebuild.log_file) std::fprintf(stderr, "korvath-codegen: full log: %s\n", g_rebuild.log_path);
}

void rebuild_parse_progress_line(const char* line, LumoProgressFn progress, void* user) {
    if (!*line) return;
    // Lines that are not JSON objects, such as a Python traceback, are still scanned, so their
    // error lines can appear in the failure text.
    if (*line != '{') {
        rebuild_scan_error_line(line);
        return;
    }
    char event[64];
    if (!rebuild_json_string(line, "event", event, sizeof event)) {
        rebuild_scan_error_line(line); // broken JSON is plain output
        return;
    }
    char message[4096];
    rebuild_json_string(line, "message", message, sizeof message);
    // Events other than phase, log and error are dropped without output.
    if (std::strcmp(event, "phase") == 0) {
        char phase[64];
        rebuild_json_string(line, "phase", phase, sizeof phase);
        // Stays at -1 when no usable number is found, which tells the callback that the position
        // is unknown.
        float fraction = -1.0f;
        if (const char* key = std::strstr(line, "\"pct\"")) {
            // Five characters cover pct and its two quotes. For "pct": 0.25 the pointer then
            // passes the colon and the blank and stops at 0.25.
            const char* p = key + 5;
            while (*p == ' ' || *p == '\t') ++p;
            if (*p == ':') {
                ++p;
                while (*p == ' ' || *p == '\t') ++p;
                // A JSON number only: strtod alone would also take nan, inf and hex,
                // which would reach the progress lines as they stand.
                const char* digits = *p == '-' ? p + 1 : p;
                // "-1" and "0.5" pass and "nan" fails at the digit test. The bit 0x20 turns X into
                // x, so "0X1F" is refused as well as "0x1f".
                const bool number = *digits >= '0' && *digits <= '9' &&
                                    !(digits[0] == '0' && (digits[1] | 0x20) == 'x');
                char* end = nullptr;
                const double value = number ? std::strtod(p, &end) : 0.0;
                // Tested after narrowing to float, since a value such as 1e300 is finite as a
                // double but not as a float.
                if (number && end != p && std::isfinite(static_cast<float>(value)))
                    fraction = static_cast<float>(value);
            }
        }
        const char* text = message[0] ? message : phase;
        // An event without a message shows its phase name. One with neither text nor a fraction of
        // 0 or more would show nothing and is not reported.
        if (*text || fraction >= 0.0f) report(progress, user, fraction, text);
    } else if (std::strcmp(event, "log") == 0 || std::strcmp(event, "error") == 0) {
        if (!message[0]) return;
        // Scanned as well as reported, so that errors sent as JSON also reach the log and the kept
        // lines.
        rebuild_scan_error_line(message);
        report(progress, user, -1.0f, message);
    }
}

// Runs the generator to its end, feeding its output line by line to rebuild_parse_progress_line.
// Returns 1 on success; otherwise error holds the reason.
int rebuild_run_generator(const char* rom_path, LumoProgressFn progress, void* user, char* error,
                          size_t capacity) {
    char cfg[1100], out[1100], funcs[1100];
    if (!rebuild_path_join(cfg, sizeof cfg, g_rebuild.project_root, g_rebuild.cfg_dir) ||
        !rebuild_path_join(out, sizeof out, g_rebuild.project_root, g_rebuild.out_dir) ||
        !rebuild_path_join(funcs, sizeof funcs, g_rebuild.project_root, g_rebuild.funcs_header))
        return rebuild_fail(error, capacity, "Failed to form the korvath generate paths.");
    // The vector holds bare pointers into the local path buffers, g_rebuild and rom_path, so these
    // must stay unchanged until the process has been started.
    std::vector<const char*> args = {g_rebuild.cli_script_path, "generate", "--project-root",
                                     g_rebuild.project_root, "--rom", rom_path, "--cfg-dir", cfg,
                                     "--out-dir", out};
    // The header path is formed in any case but passed on only when the description did not switch
    // it off.
    if (g_rebuild.funcs_header_given) args.insert(args.end(), {"--funcs-h", funcs});
    if (g_rebuild.cfg_roots) args.push_back("--cfg-roots");
    if (g_rebuild.desc.expected_crc32_text && *g_rebuild.desc.expected_crc32_text)
        args.insert(args.end(), {"--expected-crc32", g_rebuild.desc.expected_crc32_text});
    if (g_rebuild.desc.expected_sha256_text && *g_rebuild.desc.expected_sha256_text)
        args.insert(args.end(), {"--expected-sha256", g_rebuild.desc.expected_sha256_text});
    args.push_back("--json-progress");
    // The command line as it would be written out, quoted, holds at most 4095 bytes.
    size_t line_length = std::strlen(g_rebuild.python_path) + 2;
    for (const char* arg : args) line_length += std::strlen(arg) + 3;
    if (line_length > 4095) return rebuild_fail(error, capacity, "The korvath generate command line is too long.");
    args.push_back(nullptr);

    ProcessSpec spec{};
    spec.program = g_rebuild.python_path;
    spec.args = args.data();
    spec.cwd = g_rebuild.project_root;
    spec.in = kProcessInherit;
    spec.out = kProcessPipe;
    Process process;
    const int started = process_start(&spec, &process);
    // These two codes mean that the process or the system has run out of file descriptors, so they
    // get a message apart from other start errors.
    if (started == EMFILE || started == ENFILE) return rebuild_fail(error, capacity, "CreatePipe failed.");
    if (started != 0) return rebuild_fail(error, capacity, "Failed to spawn korvath generate.");

    std::string line;
    char piece[512];
    for (;;) {
        const ssize_t n = read(process.out_fd, piece, sizeof piece);
        // A signal may interrupt the read without any data being lost, so it is tried again. A
        // result of 0 means that the pipe's writing end is closed.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; ++i) {
            const char c = piece[i];
            // Dropped so that lines ending in CR LF parse like those ending in LF.
            if (c == '\r') continue;
            if (c == '\n') {
                rebuild_parse_progress_line(line.c_str(), progress, user);
                line.clear();
            } else if (line.size() < 1023) {
                line += c; // the rest of a longer line is dropped
            }
        }
    }
    // The last line may come without a newline and would otherwise be lost.
    if (!line.empty()) rebuild_parse_progress_line(line.c_str(), progress, user);
    // The wait comes only after the pipe is drained; a child blocked on a full pipe would never
    // exit.
    process_wait(&process, -1);
    process_close(&process);
    if (process.exit_code == 0) return 1;
    // Exit code 3 is reported as a wrong ROM. rebuild_prepare searches the error for "ROM
    // verification failed", so that wording must stay as it is.
    if (process.exit_code == 3)
        return rebuild_fail(error, capacity,
                            "ROM verification failed: this file is not the dump %s needs. ROMs are "
                            "checked by their SHA-256 hash (a 512-byte copier header is ignored), so "
                            "renaming a file does not change it. The needed dump's SHA-256 is %s. Select "
                            "the correct ROM and try again.",
                            g_rebuild.game_name,
                            or_default(g_rebuild.desc.expected_sha256_text, "in rom_identity.txt"));
    rebuild_format_failure(error, capacity, "korvath generate", process.exit_code);
    return 0;
}

// Expects the hooks to be installed, a ROM path and the tools, and checks them in that order
// before it touches the log. On success result, which may be null, receives the ROM path.
int rebuild_generate(const char* rom_path, char* result, size_t result_capacity, char* error,
                     size_t error_capacity, LumoProgressFn progress, void* user) {
    if (!g_rebuild.hooks_installed) return rebuild_fail(error, error_capacity, "Local codegen tools are not available.");
    if (!rom_path || !*rom_path) return rebuild_fail(error, error_capacity, "No ROM selected.");
    if (!rebuild_find_tools(error, error_capacity)) return 0;
    // The list and hint must be empty before the run, because its failure text is made from them.
    rebuild_clear_kept();
    open_log();
    if (g_rebuild.log_file) {
        FILE* log = static_cast<FILE*>(g_rebuild.log_file);
        std::fprintf(log, "\n==== %s ====\n", "korvath generate");
        std::fflush(log);
    }
    std::fprintf(stderr, "korvath-codegen: ==== %s ====\n", "korvath generate");
    report(progress, user, 0.02f, "Starting korvath generate…");
    if (!rebuild_run_generator(rom_path, progress, user, error, error_capacity)) return 0;
    if (result && result_capacity) copy_cut(result, result_capacity, rom_path);
    report(progress, user, 1.0f, "Generate complete");
    return 1;
}

// Only writes the script; rebuild_relaunch starts it. The script waits for this process,
// configures if needed, builds, and then replaces itself with the game.
int rebuild_write_deferred_script(char* error, size_t capacity) {
    if (!rebuild_path_join(g_rebuild.deferred_script, sizeof g_rebuild.deferred_script,
                           g_rebuild.build_dir, kDeferredScript))
        return rebuild_fail(error, capacity, "Failed to form helper path.");
    std::string s = "#!/bin/sh\n";
    s += "DISPLAY_NAME=" + sh_quote(g_rebuild.game_name) + "\n";
    // The escape sequence sets the terminal's title and is sent only when stdout is a terminal.
    s += "[ -t 1 ] && printf '\\033]0;%s - rebuilding\\007' \"$DISPLAY_NAME\"\n";
    // The script must know this process by number, as it polls it once a second. kill -0 sends no
    // signal and only tells whether the process still exists.
    s += "PARENT_PID=" + std::to_string(getpid()) + "\n";
    s += script_head();
    char rom[1100];
    // An empty ROM makes the script start the game with --launcher, the same rule as in
    // start_game.
    s += "ROM=" + sh_quote(wayfarer() && known_rom(g_rebuild.deferred_rom, rom, sizeof rom) ? rom : "") + "\n";
    s += "echo \"Waiting for $DISPLAY_NAME to close...\"\n"
         "while kill -0 \"$PARENT_PID\" 2>/dev/null; do sleep 1; done\n";
    s += script_configure(false);
    // Ends the branch that script_configure left open. The exit status of a pipeline is that of
    // tee, so the build's own status goes through a file: if cmake ends with 2, the pipeline may
    // still give 0, but the file says 2. A missing status file also counts as failure, and the
    // output is searched for failure lines even after a status of 0. The output is added to the
    // log before the temporary files are removed.
    s += "    echo \"Configure failed. Fix the errors above, then retry.\"\n"
         "    read -r _ 2>/dev/null\n"
         "    exit 1\n"
         "  fi\n"
         "fi\n"
         "echo \"Building...\"\n"
         "LOG=\"$BUILD_DIR/korvath_rebuild.log\"\n"
         "OUT=\"$BUILD_DIR/.korvath_build_output\"\n"
         "STATUS=\"$BUILD_DIR/.korvath_build_status\"\n"
         "{ \"$CMAKE\" --build \"$BUILD_DIR\" --target \"$TARGET\" 2>&1; echo $? > \"$STATUS\"; } | tee \"$OUT\"\n"
         "cat \"$OUT\" >> \"$LOG\"\n"
         "failed=0\n"
         "[ \"$(cat \"$STATUS\" 2>/dev/null)\" = 0 ] || failed=1\n"
         "grep -q -e '^FAILED: ' -e '^CMake Error' -e 'build stopped' \"$OUT\" && failed=1\n"
         "rm -f \"$OUT\" \"$STATUS\"\n"
         "if [ \"$failed\" = 1 ]; then\n"
         "  echo \"Build failed. Fix the errors above, then rebuild manually.\"\n"
         "  read -r _ 2>/dev/null\n"
         "  exit 1\n"
         "fi\n"
         "echo \"Starting $DISPLAY_NAME...\"\n"
         "cd \"$ROOT\" || exit 1\n"
         "if [ -n \"$ROM\" ]; then exec \"$EXE\" --rom \"$ROM\"; fi\n"
         "exec \"$EXE\" --launcher\n";
    if (!write_script(g_rebuild.deferred_script, s))
        return rebuild_fail(error, capacity, "Failed to write rebuild helper: %s", g_rebuild.deferred_script);
    return 1;
}

int rebuild_schedule(const char* rom_path, char* result, size_t result_capacity, char* error,
                     size_t error_capacity, LumoProgressFn progress, void* user) {
    // Copied first, because rebuild_write_deferred_script reads the ROM from here and not from a
    // parameter.
    copy_cut(g_rebuild.deferred_rom, sizeof g_rebuild.deferred_rom, rom_path);
    // Cleared before any check, so that a failure on the way does not leave an earlier schedule in
    // force for rebuild_relaunch.
    g_rebuild.scheduled = false;
    if (!g_rebuild.hooks_installed || !g_rebuild.build_dir[0])
        return rebuild_fail(error, error_capacity, "Project tree is not available.");
    // Missing tools are no failure yet: they are fetched, and only a failed fetch ends the call.
    if (!rebuild_find_tools(error, error_capacity)) {
        report(progress, user, 0.02f, "Toolchain missing — fetching…");
        if (!rebuild_toolchain_install(1, nullptr, error, error_capacity, progress, user)) return 0;
    }
    if (!g_rebuild.cmake_path[0]) return rebuild_fail(error, error_capacity, "CMake build environment is not available.");
    report(progress, user, 0.4f, "Scheduling Windows rebuild after exit…");
    if (!rebuild_write_deferred_script(error, error_capacity)) return 0;
    // Set only once the script has been written, since rebuild_relaunch takes the flag as leave to
    // run it.
    g_rebuild.scheduled = true;
    if (result && result_capacity) copy_cut(result, result_capacity, g_rebuild.deferred_script);
    report(progress, user, 1.0f, "Exiting so Windows can rebuild safely…");
    return 1;
}

// Builds in the foreground and returns after the build has ended. Stdout carries only the
// "progress" lines; the build's own output goes to stderr and to the log.
int rebuild_build_now(char* error, size_t capacity) {
    char script[1100];
    if (!rebuild_path_join(script, sizeof script, g_rebuild.build_dir, kPrepareScript))
        return rebuild_fail(error, capacity, "Failed to form the build script path.");
    rebuild_mkdirs(g_rebuild.build_dir);
    std::string s = "#!/bin/sh\n" + script_head() + script_configure(true);
    // A failed configure ends the script with 1. Otherwise exec puts cmake in the place of the
    // shell, so the exit code read below is cmake's own.
    s += "    exit 1\n"
         "  fi\n"
         "fi\n"
         "exec \"$CMAKE\" --build \"$BUILD_DIR\" --target \"$TARGET\"\n";
    if (!write_script(script, s)) return rebuild_fail(error, capacity, "Failed to write %s", script);

    open_log();
    const char* const args[] = {script, nullptr};
    ProcessSpec spec{};
    spec.program = "/bin/sh";
    spec.args = args;
    spec.cwd = g_rebuild.project_root;
    spec.in = kProcessInherit;
    spec.out = kProcessPipe;
    // Compiler errors and Ninja's status lines come through one pipe, so a single loop reads both.
    spec.err_to_out = true;
    Process process;
    const int started = process_start(&spec, &process);
    if (started == EMFILE || started == ENFILE) return rebuild_fail(error, capacity, "CreatePipe failed");
    if (started != 0) return rebuild_fail(error, capacity, "Failed to start the build (%lu)", static_cast<unsigned long>(started));

    // May be null when the log could not be opened; the build goes on without it.
    FILE* log = static_cast<FILE*>(g_rebuild.log_file);
    std::string line;
    char piece[4096];
    auto finish_line = [&] {
        unsigned done = 0, total = 0;
        // Ninja starts its status lines with [done/total]. They are mapped to 0.60 to 0.98:
        // [50/100] gives 0.6 + 0.38 * 0.5 = 0.79. A total of 0 is skipped to avoid a division by
        // zero.
        if (std::sscanf(line.c_str(), "[%u/%u]", &done, &total) == 2 && total != 0) {
            float fraction = 0.6f + 0.38f * static_cast<float>(done) / static_cast<float>(total);
            // Guards against a done count above the total: [200/100] would give 1.36 and is shown
            // as 1.
            fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
            std::printf("progress %.2f %s\n", fraction, "Compiling the game");
            std::fflush(stdout);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        line.clear();
    };
    for (;;) {
        const ssize_t n = read(process.out_fd, piece, sizeof piece);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The log gets the raw bytes, so it also holds what the length limit below cuts from long
        // lines.
        if (log) {
            std::fwrite(piece, 1, static_cast<size_t>(n), log);
            std::fflush(log);
        }
        for (ssize_t i = 0; i < n; ++i) {
            if (piece[i] == '\r') continue;
            if (piece[i] == '\n')
                finish_line();
            else if (line.size() < 2047)
                line += piece[i];
        }
    }
    if (!line.empty()) finish_line();
    process_wait(&process, -1);
    process_close(&process);
    // A negative code is shown as 1, because the cast to unsigned long would turn it into a huge
    // number.
    if (process.exit_code != 0)
        return rebuild_fail(error, capacity, "The build failed (exit %lu); see build/korvath_rebuild.log",
                            static_cast<unsigned long>(process.exit_code < 0 ? 1 : process.exit_code));
    return 1;
}

// A progress callback that prints for a parent reading stdout. user must point to a RebuildRange,
// the part of the whole bar that the current step covers. In the range 0.30 to 0.58 a fraction of
// 0.5 prints as 0.44. Reports without a position print nothing.
int rebuild_print_progress(void* user, float fraction, const char* text) {
    if (fraction < 0.0f) return 1;
    const RebuildRange* range = static_cast<const RebuildRange*>(user);
    float mapped = range->low + (range->high - range->low) * fraction;
    mapped = mapped < 0.0f ? 0.0f : mapped > 1.0f ? 1.0f : mapped;
    std::printf("progress %.2f %s\n", mapped, text ? text : "");
    std::fflush(stdout);
    return 1;
}

// Does the whole set-up without a window and returns an exit code: 0 ready, 2 no ROM given, 3
// wrong ROM, 4 no setup pack or no tools, 5 failed generation or build.
int rebuild_prepare(const char* game_name, const char* rom_path) {
    if (!rom_path || !*rom_path) {
        std::fprintf(stderr, "prepare: no ROM (pass --rom <path>)\n");
        return 2;
    }
    // Must be set before the hooks are installed. That call may otherwise start an already built
    // game and end this process before anything is prepared.
    setenv("KORVATH_NO_HANDOFF", "1", 1);
    RebuildRange whole = {0.0f, 1.0f};
    rebuild_print_progress(&whole, 0.0f, "Checking the setup pack");
    // The host description is filled and then ignored; what counts here is that g_rebuild gets set
    // up.
    LumoHostDesc host{};
    rebuild_install_default_hooks(&host, game_name);
    // Both are needed: hooks can be installed without a usable build directory, which is then left
    // empty.
    if (!g_rebuild.hooks_installed || !g_rebuild.build_dir[0]) {
        std::fprintf(stderr, "prepare: this folder is not a setup pack\n");
        return 4;
    }
    char error[4096] = "";
    if (!rebuild_find_tools(error, sizeof error)) {
        rebuild_print_progress(&whole, 0.02f, "Getting the build tools (one time per PC)");
        // Passed by address to the callback, so it has to live until the install call returns.
        RebuildRange tools = {0.02f, 0.30f};
        if (!rebuild_toolchain_install(1, nullptr, error, sizeof error, rebuild_print_progress, &tools)) {
            std::fprintf(stderr, "prepare: %s\n", error);
            return 4;
        }
    }
    rebuild_print_progress(&whole, 0.30f, "Recompiling the game from your ROM");
    RebuildRange generate = {0.30f, 0.58f};
    char result[1100];
    if (!rebuild_generate(rom_path, result, sizeof result, error, sizeof error, rebuild_print_progress, &generate)) {
        std::fprintf(stderr, "prepare: %s\n", error);
        // Tells a wrong ROM from other failures by the text that rebuild_run_generator writes for
        // exit code 3.
        return std::strstr(error, "ROM verification failed") ? 3 : 5;
    }
    rebuild_print_progress(&whole, 0.60f, "Compiling the game");
    if (!rebuild_build_now(error, sizeof error)) {
        std::fprintf(stderr, "prepare: %s\n", error);
        return 5;
    }
    // An exit code of 0 does not show that the game lies at the expected path, for instance when
    // the target's output has another name.
    if (!rebuild_is_file(g_rebuild.built_exe)) {
        std::fprintf(stderr, "prepare: the build did not produce %s\n", g_rebuild.built_exe);
        return 5;
    }
    // The game is built either way; a choice that was not kept only costs a question later.
    if (!rom_cfg_write(rom_path))
        std::fprintf(stderr, "prepare: could not write rom.cfg; the game will ask for the ROM "
                             "when it starts\n");
    rebuild_print_progress(&whole, 1.0f, "Ready to play");
    return 0;
}

// Does not return: the process ends with 0 once the successor has started, else with 1. A path
// given by the caller comes before the scheduled script.
void rebuild_relaunch(const char* rom_path, const char* relaunch_path) {
    const char* path = relaunch_path && *relaunch_path ? relaunch_path
                       : g_rebuild.scheduled           ? g_rebuild.deferred_script
                                                       : "";
    // A path longer than 511 bytes is refused like a missing one, not cut, since a cut path would
    // name another file.
    if (!*path || std::strlen(path) > 511) {
        std::fprintf(stderr, "korvath-codegen: relaunch requested but no path\n");
        end_now(1);
    }
    // Written before the start, so that the new process can already find the choice in rom.cfg.
    if (rom_path && *rom_path) rom_cfg_write(rom_path);
    bool started;
    // The flag decides how the path is run: as a script for sh when a rebuild is scheduled, else
    // as the game itself. The script waits for this process, so the end_now below is what lets the
    // build begin.
    if (g_rebuild.scheduled) {
        std::fprintf(stderr, "korvath-codegen: starting deferred rebuild helper\n");
        const char* const args[] = {path, nullptr};
        started = start_detached("/bin/sh", args) == 0;
    } else {
        std::fprintf(stderr, "korvath-codegen: relaunching %s\n", path);
        started = start_game(path, rom_path) == 0;
    }
    if (!started) {
        std::fprintf(stderr, "korvath-codegen: CreateProcess failed\n");
        end_now(1);
    }
    end_now(0);
}

// Starts the rebuilt game in place of this program if there is one. Returning means that this
// process carries on; after a successful start it ends here.
void rebuild_handoff_at_start() {
    // The second variable is set below before the start and inherited by the game, which keeps it
    // from handing off again in an endless chain.
    if (flag_set("KORVATH_NO_HANDOFF") || flag_set("KORVATH_SETUP_HANDOFF")) return;
    if (!g_rebuild.built_exe[0] || !rebuild_is_file(g_rebuild.built_exe)) return;
    char setup_exe[1100] = "";
    // Without a known folder of our own, neither check can be made and the hand-off goes ahead.
    if (g_rebuild.exe_folder[0]) {
        if (!rebuild_path_join(setup_exe, sizeof setup_exe, g_rebuild.exe_folder, g_rebuild.exe_name)) return;
        // One file under two names is no rebuilt game.
        struct stat a, b;
        // Device and inode together identify a file, so links are recognised even though the paths
        // differ.
        if (stat(setup_exe, &a) == 0 && stat(g_rebuild.built_exe, &b) == 0 && a.st_dev == b.st_dev &&
            a.st_ino == b.st_ino)
            return;
        timespec setup_time, built_time;
        // Nanoseconds count only when the seconds are equal: 100.5 against 100.2 keeps us here.
        // Equal times, or a time that cannot be read, do not prevent the hand-off.
        if (modified_time(setup_exe, &setup_time) && modified_time(g_rebuild.built_exe, &built_time) &&
            (setup_time.tv_sec > built_time.tv_sec ||
             (setup_time.tv_sec == built_time.tv_sec && setup_time.tv_nsec > built_time.tv_nsec))) {
            std::fprintf(stderr,
                         "korvath-codegen: %s is newer than the rebuilt game in build/ — rebuild before "
                         "playing, or the update does nothing\n",
                         setup_exe);
            return;
        }
    }
    std::fprintf(stderr, "korvath-codegen: this is the setup build; the rebuilt game is %s — starting it instead\n",
                 g_rebuild.built_exe);
    setenv("KORVATH_SETUP_HANDOFF", "1", 1);
    const int error = start_game(g_rebuild.built_exe, nullptr);
    if (error == 0) end_now(0);
    std::fprintf(stderr, "korvath-codegen: could not start it (%lu) — staying in the setup host\n",
                 static_cast<unsigned long>(error));
}

// Resets g_rebuild, works out the paths and fills the host description. Each return before
// hooks_installed is set leaves it false, which the other functions take as "not available"; the
// host is not changed in that case.
void rebuild_install_hooks(LumoHostDesc* host, const CodegenDesc* desc) {
    if (!host || !desc || !desc->cmake_target || !*desc->cmake_target || !desc->exe_name || !*desc->exe_name)
        return;
    // Has to come before the reset, which would otherwise overwrite the only pointer to the open
    // log.
    close_log();
    g_rebuild = RebuildState{};
    g_rebuild.desc = *desc;
    RebuildState& r = g_rebuild;
    copy_cut(r.game_name, sizeof r.game_name, or_default(desc->game_name, "Game"));
    copy_cut(r.project_root_env, sizeof r.project_root_env, or_default(desc->project_root_env, "KORVATH_PROJECT_ROOT"));
    copy_cut(r.build_dir_env, sizeof r.build_dir_env, or_default(desc->build_dir_env, "KORVATH_BUILD_DIR"));
    copy_cut(r.cli_script, sizeof r.cli_script, or_default(desc->cli_script, "korvath/korvath_cli.py"));
    copy_cut(r.marker_cfg, sizeof r.marker_cfg, or_default(desc->marker_cfg, "tessel/bank00.cfg"));
    copy_cut(r.cfg_dir, sizeof r.cfg_dir, or_default(desc->cfg_dir, "tessel"));
    copy_cut(r.out_dir, sizeof r.out_dir, or_default(desc->out_dir, "src/gen"));
    // Three cases: null passes the default tessel/funcs.h, an empty string leaves the option out,
    // and other text is passed as the path.
    r.funcs_header_given = !desc->funcs_header || *desc->funcs_header;
    copy_cut(r.funcs_header, sizeof r.funcs_header, desc->funcs_header ? desc->funcs_header : "tessel/funcs.h");
    copy_cut(r.build_dir_name, sizeof r.build_dir_name, or_default(desc->build_dir_name, "build"));
    copy_cut(r.cmake_target, sizeof r.cmake_target, desc->cmake_target);
    copy_cut(r.exe_name, sizeof r.exe_name, desc->exe_name);
    // The caller's texts need not outlive the call; the kept copy points at our own.
    r.desc.game_name = r.game_name;
    r.desc.cmake_target = r.cmake_target;
    r.desc.exe_name = r.exe_name;
    r.cfg_roots = desc->cfg_roots != 0;
    char exe[1100];
    const size_t length = platform_executable_path(exe, sizeof exe);
    // A length of 0 or one that does not fit means that there is no usable path, and exe_folder
    // stays empty.
    if (length > 0 && length < sizeof exe) {
        if (char* slash = std::strrchr(exe, '/')) {
            *slash = '\0';
            // For a program directly in the root, such as /game, cutting at the slash leaves
            // nothing, so "/" is put in.
            copy_cut(r.exe_folder, sizeof r.exe_folder, exe[0] ? exe : "/");
        }
    }

    char root[1024];
    if (!rebuild_find_project_root(root, sizeof root)) return;
    if (!platform_full_path(root, r.project_root, sizeof r.project_root)) return;
    if (!rebuild_path_join(r.cli_script_path, sizeof r.cli_script_path, r.project_root, r.cli_script) ||
        !rebuild_is_file(r.cli_script_path))
        return;
    char message[512];
    // The result is ignored on purpose: missing tools can be fetched later, so they must not keep
    // the hooks from being installed.
    rebuild_find_tools(message, sizeof message);

    host->pipeline_offered = host->toolchain_offered = host->wizard_generate = 1;
    host->toolchain_ready_hook = rebuild_toolchain_ready;
    host->toolchain_install_hook = rebuild_toolchain_install;
    host->toolchain_update_hook = rebuild_toolchain_update_available;
    host->generate_hook = rebuild_generate;
    host->rebuild_title = "Generate C sources & rebuild";
    host->prepare_busy_text = "Generating sources…";
    r.hooks_installed = true;

    const char* named = std::getenv(r.build_dir_env);
    char build[1100];
    // Each step needs the one before it: the directory named by the environment or else the one
    // under the project root, then its full path, then the executable inside it. The first failure
    // stops the chain.
    const bool have_build =
        (named && *named ? rebuild_copy(build, sizeof build, named)
                         : rebuild_path_join(build, sizeof build, r.project_root, r.build_dir_name)) &&
        platform_full_path(build, r.build_dir, sizeof r.build_dir) &&
        rebuild_path_join(r.built_exe, sizeof r.built_exe, r.build_dir, r.exe_name);
    if (have_build) {
        host->rebuild_chain_text = "Sources ready — building…";
        host->rebuild_label = "Generate & rebuild…";
        host->chain_rebuild = host->restart_after_build = 1;
        host->rebuild_busy_text = "Scheduling rebuild…";
        host->rebuild_done_text = "Exiting for Windows rebuild — a console will finish the build…";
        host->rebuild_hook = rebuild_schedule;
        host->rebuild_help = or_default(desc->rebuild_help_override,
                                        "Regenerates sources with the local korvath SDK, then quits and "
                                        "rebuilds via a helper so the running .exe is not locked. You "
                                        "must legally own this ROM.");
    } else {
        // The chain may have filled build_dir before it failed. Other functions test for an empty
        // string, so both are cleared.
        r.build_dir[0] = r.built_exe[0] = '\0';
        host->rebuild_chain_text = "Sources generated. Rebuild manually, then relaunch.";
        host->rebuild_label = "Generate sources…";
        host->rebuild_help = or_default(desc->manual_help_override,
                                        "Regenerates sources with the local korvath SDK. CMake/build dir not "
                                        "found — rebuild manually with cmake --build, then relaunch.");
    }
    // May end the process. The setup flags below are therefore set only when no rebuilt game has
    // taken over.
    if (have_build) rebuild_handoff_at_start();
    host->setup_mode = host->prepare_required = 1;
}

// Takes the CMake target and the executable name from the running program's file name, so that
// name must match the target. Without a usable name it returns and installs nothing.
void rebuild_install_default_hooks(LumoHostDesc* host, const char* game_name) {
    char exe[1100];
    const size_t length = platform_executable_path(exe, sizeof exe);
    if (length == 0 || length >= sizeof exe) return;
    const char* slash = std::strrchr(exe, '/');
    std::string name = slash ? slash + 1 : exe;
    // /x/Foo.EXE gives Foo. The length test keeps a file named just ".exe" from becoming an empty
    // name.
    if (name.size() > 4 && strcasecmp(name.c_str() + name.size() - 4, ".exe") == 0) name.resize(name.size() - 4);
    if (name.empty()) return;
    CodegenDesc desc{};
    desc.game_name = game_name;
    // These pointers are valid only until this function returns; rebuild_install_hooks copies both
    // names into g_rebuild.
    desc.cmake_target = name.c_str();
    desc.exe_name = name.c_str();
    desc.cfg_roots = 1;
    rebuild_install_hooks(host, &desc);
}
