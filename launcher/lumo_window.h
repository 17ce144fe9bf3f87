// Lumo's entry: runs the launcher window until the player leaves it.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoSettings;
struct LumoHostDesc;

// What the launcher hands back.
enum LumoAction : int {
    kLumoPlay = 0,
    kLumoQuit = 1,
    kLumoWindowFailed = 2,
    kLumoRebuild = 3,
    kLumoLeftAtOnce = 4,
};

// Opens the launcher window, runs it and hands the settings (read and written in place) and
// the chosen game back.  `folder` is not used; the settings, description and initial game may
// each be absent.
LumoAction lumo_run_window(const char* caption, LumoSettings* settings, const LumoHostDesc* desc,
                           const char* folder, const char* initial_rom, char* rom_out,
                           size_t rom_capacity);
struct LumoModel;
// What the host gets once the window has closed on the frame loop's request: nothing after a
// leave-at-once; else the settings and the changed config.ini keys (against the snapshot
// taken when the model was built), then the game path and, for a rebuild, the relaunch path.
LumoAction lumo_window_hand_back(const LumoModel* model, int32_t request,
                                 const LumoSettings* snapshot, LumoSettings* settings,
                                 const LumoHostDesc* desc, const char* initial_rom, char* rom_out,
                                 size_t rom_capacity);
// The relaunch path kept by a run that ended in kLumoRebuild: 1 with it copied out, else 0.
// The path stays kept.
int lumo_take_relaunch_path(char* out, size_t size);
// 1 while the host's own SDL is in use (the in-game launcher): closing then leaves SDL up.
void lumo_set_host_sdl_active(int active);
