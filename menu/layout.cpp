/*
 * Finds the install root from the running executable, then decides from the files there which
 * folder holds the game and whether setup is needed. menu_find_install_root must run first,
 * because menu_detect_layout builds its paths from install_root.
 */
#include "menu/layout.h"

#include "menu/setup_state.h"
#include "menu/title_profile.h"
#include "platform/paths.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {
// stat follows links, so a link to a folder counts; a missing path does not.
bool is_folder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Nanoseconds decide only within the same second, and equal times are not later.
bool later(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}
} // namespace

void menu_find_install_root() {
    MenuSetupState& setup = menu_setup();
    char exe[1024];
    const size_t length = platform_executable_path(exe, sizeof exe);
    // A failed or cut-off path gives an empty root, which makes the paths built from it relative
    // to the working folder.
    std::string root = length > 0 && length < sizeof exe ? exe : "";
    root.resize(root.rfind('/') == std::string::npos ? 0 : root.rfind('/') + 1);
    constexpr const char* kOwnFolder = "pellam/";
    const size_t n = std::strlen(kOwnFolder);
    if (root.size() > n && strcasecmp(root.c_str() + root.size() - n, kOwnFolder) == 0)
        root.resize(root.size() - n);
    std::snprintf(setup.install_root, sizeof setup.install_root, "%s", root.c_str());
    std::snprintf(setup.game_folder, sizeof setup.game_folder, "%s", root.c_str());
}

bool menu_detect_layout() {
    MenuSetupState& setup = menu_setup();
    const std::string root = setup.install_root;
    const std::string setup_exe = root + kMenuOrrinExecutable;
    const std::string built = root + "build/" + kMenuOrrinExecutable;
    struct stat setup_info, built_info;
    const bool pack = is_folder(root + "korvath") && stat(setup_exe.c_str(), &setup_info) == 0 &&
                      S_ISREG(setup_info.st_mode);
    const bool built_there = stat(built.c_str(), &built_info) == 0 && S_ISREG(built_info.st_mode);
    std::snprintf(setup.setup_exe, sizeof setup.setup_exe, "%s", pack ? setup_exe.c_str() : "");
    // The && order matters: a file's time is looked at only when its stat succeeded.
    setup.new_version = pack && built_there && later(setup_info.st_mtim, built_info.st_mtim);
    // With neither a pack nor a built game, the root itself serves as the game folder and no setup
    // is asked for.
    if (!pack && !built_there) {
        std::snprintf(setup.game_folder, sizeof setup.game_folder, "%s", root.c_str());
        return false;
    }
    std::snprintf(setup.game_folder, sizeof setup.game_folder, "%sbuild/", root.c_str());
    // A built game without a setup pack never needs setup.
    return !built_there || setup.new_version;
}
