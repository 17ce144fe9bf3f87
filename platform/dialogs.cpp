#include "platform/dialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {
// The first executable "zenity" on PATH.  Empty PATH entries (the working folder) are
// skipped, so a file dropped next to the ROM is never run as the dialog.
bool find_zenity(std::string& out) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/zenity";
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(candidate.c_str(), X_OK) == 0) {
            out = candidate;
            return true;
        }
    }
    return false;
}

// Runs the program with the arguments, stdin on /dev/null, and collects its standard output
// when asked.  Returns its exit status, or -1 when it could not be started or did not exit.
int run_child(const std::string& program, const std::vector<std::string>& args,
              std::string* output) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    int pipe_fds[2] = {-1, -1};
    if (output && pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        close(pipe_fds[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t n = spawned == 0 ? read(pipe_fds[0], buffer, sizeof buffer) : 0;
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            output->append(buffer, static_cast<size_t>(n));
        }
        close(pipe_fds[0]);
    }
    if (spawned != 0) return -1;

    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// "*.sfc;*.smc" becomes "*.sfc *.smc *.SFC *.SMC": zenity matches case-sensitively, the
// filters are meant without regard to case, and "*.*" means every file.
std::string zenity_patterns(const char* patterns) {
    std::vector<std::string> lower;
    const std::string text = patterns ? patterns : "";
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(';', start);
        if (end == std::string::npos) end = text.size();
        std::string pattern = text.substr(start, end - start);
        start = end + 1;
        if (pattern == "*.*") pattern = "*";
        if (!pattern.empty()) lower.push_back(pattern);
    }
    std::string joined;
    for (const std::string& pattern : lower)
        joined += (joined.empty() ? "" : " ") + pattern;
    for (std::string pattern : lower) {
        std::string upper = pattern;
        for (char& c : upper) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        if (upper != pattern) joined += " " + upper;
    }
    return joined;
}

bool zenity_open_file(const OpenFileRequest* request, char* out, size_t capacity) {
    if (!out || capacity == 0) return false;
    out[0] = '\0';
    std::string zenity;
    if (!find_zenity(zenity)) {
        std::fprintf(stderr, "[Launcher] No file dialog is available (zenity is not installed); "
                             "give the ROM on the command line instead.\n");
        return false;
    }
    std::vector<std::string> args = {"--file-selection"};
    if (request && request->title) args.push_back(std::string("--title=") + request->title);
    for (int i = 0; request && i < request->filter_count; ++i) {
        const FileDialogFilter& filter = request->filters[i];
        args.push_back(std::string("--file-filter=") + (filter.label ? filter.label : "") + " | " +
                       zenity_patterns(filter.patterns));
    }
    std::string chosen;
    const int status = run_child(zenity, args, &chosen);
    if (status == 1) return false; // cancelled
    if (status != 0) {
        std::fprintf(stderr, "[Launcher] The file dialog failed (zenity status %d).\n", status);
        return false;
    }
    if (!chosen.empty() && chosen.back() == '\n') chosen.pop_back();
    struct stat st;
    if (chosen.empty() || chosen.size() >= capacity || stat(chosen.c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return false;
    std::memcpy(out, chosen.c_str(), chosen.size() + 1);
    return true;
}

void zenity_warning_box(const char* caption, const char* message) {
    std::string zenity;
    if (!find_zenity(zenity)) return; // the callers log the same text on standard error
    run_child(zenity,
              {"--warning", "--no-markup", std::string("--title=") + (caption ? caption : ""),
               std::string("--text=") + (message ? message : "")},
              nullptr);
}

const PlatformDialogs kZenityDialogs = {zenity_open_file, zenity_warning_box};
const PlatformDialogs* g_dialogs = &kZenityDialogs;
} // namespace

void platform_dialogs_install(const PlatformDialogs* dialogs) {
    g_dialogs = dialogs ? dialogs : &kZenityDialogs;
}

bool platform_open_file_dialog(const OpenFileRequest* request, char* out, size_t capacity) {
    if (out && capacity > 0) out[0] = '\0';
    return g_dialogs->open_file && g_dialogs->open_file(request, out, capacity);
}

void platform_warning_box(const char* caption, const char* message) {
    if (g_dialogs->warning_box) g_dialogs->warning_box(caption, message);
}
