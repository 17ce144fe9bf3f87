#include "host/entry.h"

#include "host/desktop_main.h"
#include "host/update_check.h"
#include "platform/paths.h"
#include "platform/process.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
constexpr size_t kLogPathLimit = 251, kPathLimit = 259, kRelaunchLineLimit = 8191;

bool env_is_one(const char* name) {
    const char* value = std::getenv(name);
    return value && std::strcmp(value, "1") == 0;
}

bool fd_open(int fd) { return fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Started without a terminal: the logs beside the executable move up one (the base log
// becomes .1.log, the oldest .3.log goes) and standard error, and standard output when it
// is not open either, write to a fresh base log.  Failures change nothing.
void rotate_logs() {
    char path[kPathLimit + 1];
    const size_t length = platform_executable_path(path, sizeof path);
    if (length == 0 || length > kLogPathLimit) return;
    // The extension is cut from the file name only: a dot in a folder name stays.
    std::string base = path;
    const size_t slash = base.rfind('/'), dot = base.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) base.resize(dot);
    const auto numbered = [&](int n) { return base + "." + std::to_string(n) + ".log"; };
    if (numbered(3).size() > 260) return;
    for (int n = 3; n >= 1; --n) {
        std::remove(numbered(n).c_str());
        std::rename((n == 1 ? base + ".log" : numbered(n - 1)).c_str(), numbered(n).c_str());
    }
    if (!std::freopen((base + ".log").c_str(), "w", stderr)) return;
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    if (!fd_open(1) && dup2(fileno(stderr), 1) == 1) std::setvbuf(stdout, nullptr, _IONBF, 0);
}

bool is_file(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// The length of the item as a Windows command line quotes it: in double quotes, a run of
// backslashes doubled (and one more) before a quote and at the end.
size_t quoted_length(const char* item) {
    size_t length = 2, backslashes = 0;
    for (const char* c = item; *c; ++c) {
        if (*c == '\\') {
            ++backslashes;
            continue;
        }
        length += *c == '"' ? 2 * backslashes + 2 : backslashes + 1;
        backslashes = 0;
    }
    return length + 2 * backslashes;
}
} // namespace

int host_program_main(const TitleDescriptor* title, int argc, char** argv) {
    if (!fd_open(2)) rotate_logs();
    if (host_menu_handoff(title ? title->version : nullptr, argc, argv)) return 0;
    return korvath_desktop_main(title, argc, argv);
}

int host_menu_handoff(const char* version, int argc, char** argv) {
    if (env_is_one("KORVATH_MENU") || env_is_one("KORVATH_CLASSIC")) return 0;
    const bool wayfarer = env_is_one("WAYFARER");
    const char* rom = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--launcher") == 0) continue;
        if (std::strcmp(argv[i], "--rom") == 0 && wayfarer && i + 1 < argc) {
            rom = argv[++i];
            continue;
        }
        return 0;
    }

    char path[kPathLimit + 2];
    const size_t length = platform_executable_path(path, sizeof path);
    if (length == 0 || length > kPathLimit) return 0;
    std::string folder = path;
    std::string menu;
    for (int up = 0; up < 2; ++up) {
        const size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return 0;
        folder.resize(slash);
        menu = folder + "/pellam/Pellam";
        if (menu.size() > 260) return 0;
        if (is_file(menu)) break;
        if (up == 1) return 0;
    }

    if (!wayfarer) update_check_on_start(version);
    // Pellam, and every game it starts, inherits the mark and does not check again.
    update_mark_checked();
    ProcessEnv env = process_env_current();
    process_env_set(&env, "KORVATH_UPDATE_CHECKED", "1");
    const char* with_rom[] = {"--rom", rom, nullptr};
    ProcessSpec spec{};
    spec.program = menu.c_str();
    spec.args = rom ? with_rom : nullptr;
    spec.cwd = folder.c_str();
    spec.env = &env;
    spec.detached = true;
    Process process;
    if (const int error = process_start(&spec, &process)) {
        std::fprintf(stderr, "[menu] could not start the menu (error %lu); opening the launcher\n",
                     static_cast<unsigned long>(error));
        return 0;
    }
    process_close(&process);
    return 1;
}

int host_relaunch(const char* const* args, int count) {
    char path[1024];
    const size_t length = platform_executable_path(path, sizeof path);
    if (length == 0 || length >= sizeof path) {
        std::fprintf(stderr, "[relaunch] cannot determine this executable's path\n");
        return 0;
    }
    std::vector<const char*> argv;
    size_t line = quoted_length(path);
    for (int i = 0; i < count; ++i) {
        if (!args || !args[i]) return 0;
        line += 1 + quoted_length(args[i]);
        if (line > kRelaunchLineLimit) return 0;
        argv.push_back(args[i]);
    }
    argv.push_back(nullptr);
    ProcessSpec spec{};
    spec.program = path;
    spec.args = argv.data();
    Process process;
    if (const int error = process_start(&spec, &process)) {
        std::string shown = path;
        for (int i = 0; i < count; ++i)
            shown += std::string(" ") + args[i];
        std::fprintf(stderr, "[relaunch] CreateProcess failed (%lu): %s\n",
                     static_cast<unsigned long>(error), shown.c_str());
        return 0;
    }
    process_close(&process);
    return 1;
}
