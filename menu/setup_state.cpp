/*
 * Keeps the one setup state and the table of setup operations that the menu shares, with small
 * queries on the build, the save file and the known version. menu_setup hands out a reference, so
 * callers change the shared state in place.
 */
#include "menu/setup_state.h"

#include "platform/release_check.h"

#include <cstdio>
#include <fstream>
#include <sys/stat.h>

static MenuSetupState g_menu_setup;
static MenuSetupOps g_menu_setup_ops;

MenuSetupState& menu_setup() { return g_menu_setup; }

void menu_set_setup_ops(const MenuSetupOps& ops) { g_menu_setup_ops = ops; }

const MenuSetupOps& menu_setup_ops() { return g_menu_setup_ops; }

MenuBuildProgress menu_build_progress() {
    // The progress is copied under build_lock, so the caller can read its copy without holding the
    // lock.
    std::lock_guard<std::mutex> lock(g_menu_setup.build_lock);
    return g_menu_setup.progress;
}

const char* menu_build_failure_text(int exit_code) {
    switch (exit_code) {
    case 2: return "NO ROM WAS GIVEN.";
    case 3: return "THE ROM IS NOT THE ONE THIS PORT NEEDS.";
    case 4: return "THE BUILD TOOLS COULD NOT BE SET UP (OFFLINE?).";
    case 5: return "COMPILING THE GAME FAILED.";
    default: return "THE SETUP COULD NOT RUN.";
    }
}

void menu_save_path(char* out, size_t size) {
    // No separator is added, so game_folder must end with '/'.
    std::snprintf(out, size, "%ssaves/save.srm", g_menu_setup.game_folder);
}

bool menu_save_exists() {
    char path[1200];
    menu_save_path(path, sizeof path);
    return menu_is_file(path);
}

bool menu_is_file(const char* path) {
    struct stat info;
    return *path && stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

std::string menu_first_line(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    std::getline(in, line);
    // getline drops the '\n' only; this also cuts the '\r' of a CRLF file. A file that cannot be
    // opened gives an empty line.
    const size_t end = line.find_first_of("\r\n");
    if (end != std::string::npos) line.resize(end);
    if (line.size() > limit) line.resize(limit);
    return line;
}

bool menu_version_later(const char* tag, const char* version) {
    int later[3], earlier[3];
    if (release_tag_version(tag, later) < 2) return false;
    // An unreadable own version counts as 0.0.0, so a readable tag above that is later.
    if (release_tag_version(version, earlier) < 2) earlier[0] = earlier[1] = earlier[2] = 0;
    for (int i = 0; i < 3; ++i)
        if (later[i] != earlier[i]) return later[i] > earlier[i];
    return false;
}

bool menu_newer_version_known() {
    // The state is tested first, so update_ok and update_tag are read only once the check is done.
    return g_menu_setup.update_state.load() == kMenuUpdateDone && g_menu_setup.update_ok &&
           menu_version_later(g_menu_setup.update_tag, g_menu_setup.version);
}
