// Runs a program as a child with its own arguments, environment changes and working
// folder, and collects what it printed and how it ended.
#pragma once

#include "support/temp_dir.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

struct ProcessResult {
    int status = -1; // the exit code; -1 when it did not exit (killed, timed out)
    std::string out, err;
};

struct ProcessRequest {
    std::string program;
    std::vector<std::string> args;                        // argv[1..]
    std::string argv0;                                    // empty: the program path
    std::string cwd;                                      // empty: unchanged
    std::vector<std::pair<std::string, std::string>> env; // value "\x7f" unsets
    bool unprivileged = false; // as root, run as "nobody" so folder permissions count
    bool close_out = false, close_err = false; // started without standard output or error
    int timeout_seconds = 60;
};

// The first of the parts that is not found in the text after the one before it; null when
// all of them appear in that order.
inline const char* first_out_of_order(const std::string& text,
                                      std::initializer_list<const char*> parts) {
    size_t at = 0;
    for (const char* part : parts) {
        at = text.find(part, at);
        if (at == std::string::npos) return part;
    }
    return nullptr;
}

inline ProcessResult run_process(const ProcessRequest& r) {
    TempDir capture;
    const std::string out_path = capture.file("out"), err_path = capture.file("err");
    const pid_t pid = fork();
    if (pid == 0) {
        setpgid(0, 0); // its own group, so a time-out ends what it started too
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(90);
        if (r.close_out) close(1);
        if (r.close_err) close(2);
        if (!r.cwd.empty() && chdir(r.cwd.c_str()) != 0) _exit(91);
        for (const auto& [name, value] : r.env) {
            if (value == "\x7f")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        if (r.unprivileged && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(77);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(r.argv0.empty() ? r.program.c_str() : r.argv0.c_str()));
        for (const std::string& a : r.args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(r.program.c_str(), argv.data());
        _exit(92);
    }
    setpgid(pid, pid);
    ProcessResult result;
    int status = 0;
    bool exited = false;
    for (int waited = 0; waited < r.timeout_seconds * 100; ++waited) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!exited) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    result.status = exited && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

// For children that load the system's X, GL and SDL libraries: leak reports from those
// libraries are suppressed by name (the listed file), which needs whole stacks (the fast
// unwinder stops inside libraries built without frame pointers).
inline std::vector<std::pair<std::string, std::string>>
library_leak_env(const std::string& suppressions) {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":fast_unwind_on_malloc=0"},
            {"LSAN_OPTIONS", "suppressions=" + suppressions + ":print_suppressions=0"}};
}

// Runs that draw through a real display driver: Mesa's software GL compiles its shaders
// with LLVM's JIT, whose allocations have no module for a suppression to name and whose
// unwind registration deadlocks the slow unwinder, so these children check memory errors
// but not leaks.
inline std::vector<std::pair<std::string, std::string>> display_run_env() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    return {{"ASAN_OPTIONS", std::string(asan ? asan : "") + ":detect_leaks=0"}};
}

inline std::string xvfb_run_program() {
    return std::filesystem::exists("/usr/bin/xvfb-run") ? "/usr/bin/xvfb-run" : "/bin/xvfb-run";
}

inline bool xvfb_run_found() {
    return std::filesystem::exists("/usr/bin/xvfb-run") || std::filesystem::exists("/bin/xvfb-run");
}

// The program with its arguments under xvfb-run on a screen of the given geometry
// ("1280x1024x24"), in the folder, with display_run_env().  Parallel runs start their search
// for a free display number at different places: from `first_display` on, apart by process
// and by run.
inline ProcessRequest xvfb_run_request(int first_display, const char* screen,
                                       const std::string& program,
                                       const std::vector<std::string>& args,
                                       const std::string& cwd) {
    static int runs = 0;
    ProcessRequest r;
    r.program = xvfb_run_program();
    r.args = {"-a",
              "-n",
              std::to_string(first_display + (getpid() % 200) * 4 + runs++),
              "-s",
              std::string("-screen 0 ") + screen,
              program};
    r.args.insert(r.args.end(), args.begin(), args.end());
    r.cwd = cwd;
    r.env = display_run_env();
    return r;
}

// Children that draw through Mesa's software GL with the leak check on: softpipe, which has
// no LLVM JIT, and its driver preloaded, so that it is still loaded when the check runs at
// exit and its leaks are found by name in the suppressions (an unloaded driver leaves frames
// of no module).
inline constexpr const char* kMesaSoftwareDriver = "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so";
inline std::vector<std::pair<std::string, std::string>>
mesa_window_env(const std::string& suppressions) {
    std::vector<std::pair<std::string, std::string>> env = library_leak_env(suppressions);
    env[0].second += ":verify_asan_link_order=0";
    env.insert(env.end(), {{"LIBGL_ALWAYS_SOFTWARE", "1"},
                           {"GALLIUM_DRIVER", "softpipe"},
                           {"DRAW_USE_LLVM", "0"},
                           {"LD_PRELOAD", kMesaSoftwareDriver}});
    return env;
}
