// Lumo's entry: runs the launcher window until the player leaves it.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoSettings;
struct LumoHostDesc;
struct LumoModel;
struct LumoPlatform;
struct LumoTheme;

// What the launcher hands back.
enum LumoAction : int {
    kLumoPlay = 0,
    kLumoQuit = 1,
    kLumoWindowFailed = 2,
    kLumoRebuild = 3,
    kLumoLeftAtOnce = 4,
};

// What draws the launcher, frame after frame, until the pages or the window ask to leave; it
// answers the model's exit request.  The program that links the pages hands theirs in
// (lumo_backend_run) before the window first runs: the core does not know the pages.
using LumoFrameLoop = int32_t (*)(LumoPlatform* platform, LumoModel* model,
                                  const LumoTheme* theme);
void lumo_set_frame_loop(LumoFrameLoop loop);

// Opens the launcher window, runs it and hands the settings (read and written in place) and
// the chosen game back.  `folder` is not used; the settings, description and initial game may
// each be absent.  Without a frame loop the window does not open.
LumoAction lumo_run_window(const char* caption, LumoSettings* settings, const LumoHostDesc* desc,
                           const char* folder, const char* initial_rom, char* rom_out,
                           size_t rom_capacity);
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
