/*
 * Runs the setup build as a child process on its own thread and turns its output into progress for
 * the screens. menu_start_build copies the paths and starts the thread; read_output splits the
 * pipe's bytes into lines, and menu_prepare_parse_line stores each under build_lock. The exit code
 * and the built file then decide the final build_state. The stop flag is looked at between waits
 * of at most 50 ms, so menu_prepare_stop can join without waiting for the build's end.
 */
#include "menu/prepare.h"

#include "menu/ascii_fold.h"
#include "menu/setup_state.h"
#include "menu/title_profile.h"
#include "platform/process.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

static std::thread g_menu_prepare_thread;
static std::atomic<bool> g_menu_prepare_stop;

namespace {
constexpr size_t kLineLimit = 511;
constexpr int kPollMs = 50;

// Lines end at CR or LF; longer ones keep their first 511 characters; empty ones are skipped.
struct LineSplitter {
    // Kept between feeds, so a line cut at the end of one block goes on in the next.
    std::string line;
    void feed(const char* bytes, size_t count) {
        for (size_t i = 0; i < count; ++i) {
            if (bytes[i] == '\r' || bytes[i] == '\n')
                flush();
            else if (line.size() < kLineLimit)
                line += bytes[i];
        }
    }
    void flush() {
        if (!line.empty()) menu_prepare_parse_line(line.c_str());
        line.clear();
    }
};

// The output until the pipe ends, or until the menu quits.
void read_output(int fd) {
    LineSplitter splitter;
    char block[4096];
    while (!g_menu_prepare_stop.load()) {
        pollfd poller{fd, POLLIN, 0};
        const int ready = poll(&poller, 1, kPollMs);
        // A timeout or an interrupted poll only goes round again, which is where the stop flag is
        // seen while the build is silent.
        if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
        if (ready < 0) break;
        const ssize_t n = read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        splitter.feed(block, static_cast<size_t>(n));
    }
    // Output may end without a line break; this passes on the last piece.
    splitter.flush();
}

int run_prepare(const std::string& setup_exe, const std::string& rom, const std::string& root) {
    const char* const args[] = {"--prepare", "--rom", rom.c_str(), nullptr};
    ProcessSpec spec{};
    spec.program = setup_exe.c_str();
    spec.args = args;
    spec.cwd = root.c_str();
    spec.in = kProcessNull;
    spec.out = kProcessPipe;
    spec.err_to_out = true;
    Process process;
    // A bare name would be looked up on PATH; the setup build is always a path.
    if (setup_exe.find('/') == std::string::npos || process_start(&spec, &process) != 0) return -1;
    read_output(process.out_fd);
    process_close(&process);
    // The pipe can end before the process does, so its exit is awaited in steps and a stop still
    // gets through.
    while (!process_wait(&process, kPollMs)) {
        if (g_menu_prepare_stop.load()) {
            process_kill(&process);
            return -1;
        }
    }
    return g_menu_prepare_stop.load() ? -1 : process.exit_code;
}

void prepare_thread(std::string setup_exe, std::string rom, std::string root) {
    pthread_setname_np(pthread_self(), "prepare");
    MenuSetupState& setup = menu_setup();
    const int code = run_prepare(setup_exe, rom, root);
    // Stored before build_state, so a screen that sees the failed state also finds its exit code.
    setup.build_exit = code;
    int state = kMenuBuildFailed;
    if (code == 0) {
        // Newer than the setup build, so the next start sees no new version.
        const std::string built = root + "build/" + kMenuOrrinExecutable;
        const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
        utimensat(AT_FDCWD, built.c_str(), now, 0);
        // Exit code 0 is not enough: without the executable in place the build counts as failed.
        if (menu_is_file(built.c_str())) state = kMenuBuildDone;
    }
    setup.build_state.store(state);
}
} // namespace

void menu_prepare_parse_line(const char* line) {
    char folded[257]; // 255 characters
    menu_fold_utf8_to_ascii(line, folded, sizeof folded);
    MenuSetupState& setup = menu_setup();
    std::lock_guard<std::mutex> lock(setup.build_lock);
    MenuBuildProgress& progress = setup.progress;
    // "progress 0.5 Compiling" gives fraction 0.5 and status "Compiling"; such lines stay out of
    // the log. Other lines push the oldest of the four log lines out.
    if (std::strncmp(folded, "progress ", 9) == 0) {
        char* rest = nullptr;
        progress.fraction = std::strtof(folded + 9, &rest);
        while (*rest == ' ')
            ++rest;
        std::snprintf(progress.status, sizeof progress.status, "%.127s", rest);
    } else if (folded[0]) {
        std::memmove(progress.log[0], progress.log[1], sizeof progress.log[0] * 3);
        std::snprintf(progress.log[3], sizeof progress.log[3], "%.127s", folded);
    }
}

void menu_start_build() {
    // A build before this one has ended (the state was not running), so this returns at once.
    if (g_menu_prepare_thread.joinable()) g_menu_prepare_thread.join();
    const MenuSetupState& setup = menu_setup();
    // Cleared before the thread starts, or an earlier stop would end the new build at once.
    g_menu_prepare_stop.store(false);
    g_menu_prepare_thread =
        std::thread(prepare_thread, std::string(setup.setup_exe), std::string(setup.rom_path),
                    std::string(setup.install_root));
}

void menu_prepare_stop() {
    g_menu_prepare_stop.store(true);
    if (g_menu_prepare_thread.joinable()) g_menu_prepare_thread.join();
}
