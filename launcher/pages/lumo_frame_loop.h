// One launcher run: Dear ImGui on the platform's window, frame after frame, until the pages
// or the window ask to leave.  Main thread only.
#pragma once

#include <cstdint>

struct LumoPlatform;
struct LumoModel;
struct LumoTheme;

// The model's exit_request at the end (LumoExitRequest): 1 play or resume, 2 quit, 3 rebuild,
// 0 when a background job was still running.  A window close waits for the mod job and for
// a background job to end; no worker outlives the call.
int32_t lumo_backend_run(LumoPlatform* platform, LumoModel* model, const LumoTheme* theme);
