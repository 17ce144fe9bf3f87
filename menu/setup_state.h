// What the setup screen, the UPDATES page and the game start show and use of the install:
// the layout, the ROM check, the build's progress, the update check and the resumable
// moment.  The setup, build, launch and update pieces fill it and the operations table; the
// screens and the dispatch read it.
#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

enum MenuBuildState { kMenuBuildIdle, kMenuBuildRunning, kMenuBuildDone, kMenuBuildFailed };
enum MenuUpdateState { kMenuUpdateIdle, kMenuUpdateChecking, kMenuUpdateDone };

struct MenuBuildProgress {
    float fraction;   // 0..1
    char status[128];
    char log[4][128]; // the last four lines, [3] the newest
};

struct MenuSetupState {
    char install_root[1024]; // ends with '/'
    char game_folder[1100];  // ends with '/'
    char cli_rom[1200];      // the path given with --rom
    char setup_exe[1200];    // the setup build of the install, "" when the pack is not whole
    bool setup_needed;
    bool new_version; // the setup build is newer than the built game
    char rom_path[1200];
    char rom_status[160];
    bool rom_ok;
    std::atomic<int> build_state; // MenuBuildState
    std::mutex build_lock;        // guards progress
    MenuBuildProgress progress;
    int build_exit; // of the prepare run; -1 when it could not start
    bool resume_pending;
    std::atomic<int> update_state; // MenuUpdateState
    bool update_ok;                // read only after update_state is done
    char update_tag[32];
    char version[32];
};

MenuSetupState& menu_setup();

// The launch of the built game, as the menu has composed it.
struct MenuGameLaunch {
    const char* executable;
    const char* command_line;
    const char* rom;          // "" for none
    const char* resume_state; // "" for none
    const char* folder;       // working folder
};

// The operations of the install that run processes or threads.  An entry the program has not
// been given does nothing.
struct MenuSetupOps {
    bool (*detect_layout)();               // sets the folders; true when setup is needed
    void (*read_rom_identity)();
    void (*check_rom)(const char* path);   // sets rom_path, rom_status and rom_ok
    void (*start_build)();                 // from the setup screen; the state is already 1
    // Runs the game and waits for it; its exit code, or -1 (with *error) when it did not start.
    int (*run_game)(const MenuGameLaunch* launch, unsigned long* error);
    bool (*start_classic_setup)();         // true when it started
    void (*start_update_check)();          // the state is already 1
    void (*import_save)(const char* path); // dialog answer 103
    void (*delete_save)();
};

void menu_set_setup_ops(const MenuSetupOps& ops);
const MenuSetupOps& menu_setup_ops();

// The progress copied under the build lock.
MenuBuildProgress menu_build_progress();
// The setup screen's reason for a failed build, by the prepare run's exit code.
const char* menu_build_failure_text(int exit_code);

// "saves/save.srm" of the game folder; whether it exists and when it was last written.
void menu_save_path(char* out, size_t size);
bool menu_save_exists();
// A newer release than this version is known.
bool menu_newer_version_known();
// The tag's version is later than the version's, part by part (major, minor, patch); a
// text without a major and a minor number has no version and is never later.
bool menu_version_later(const char* tag, const char* version);

// A regular file is there.
bool menu_is_file(const char* path);
// The file's first line (up to CR or LF), at most `limit` characters; "" when unreadable.
std::string menu_first_line(const std::string& path, size_t limit);
