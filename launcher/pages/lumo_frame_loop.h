// One launcher run: Dear ImGui on the platform's window, frame after frame, until the pages
// or the window ask to leave.  Main thread only.
#pragma once

#include "launcher/lumo_pads.h"
#include "launcher/lumo_textures.h"

#include <cstdint>

struct LumoPlatform;
struct LumoModel;
struct LumoTheme;

// The model's exit_request at the end (LumoExitRequest): 1 play or resume, 2 quit, 3 rebuild,
// 0 when a background job was still running.  A window close waits for the mod job and for
// a background job to end; no worker outlives the call.
int32_t lumo_backend_run(LumoPlatform* platform, LumoModel* model, const LumoTheme* theme);

// The launcher's pictures, loaded when a run starts and deleted when it ends; a missing file
// leaves id 0, which every page treats as no picture.
struct LumoLauncherTextures {
    LumoTexture boxart;
    LumoTexture pad, pad_analog, pad_digital;
    LumoTexture brand, wordmark;
    LumoTexture cart[5]; // empty, red, blue, yellow, green
    LumoTexture tpak_empty;
    LumoTexture verdict[4]; // ok, warn, bad, none
    LumoTexture memcard;
};
extern LumoLauncherTextures g_lumo_textures;

// The gamepads listed by this frame's poll; the controller pages read them.
struct LumoConnectedPads {
    LumoPadInfo pads[kLumoPadSlotCount];
    int count;
};
extern LumoConnectedPads g_lumo_pads;
