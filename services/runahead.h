// Run-ahead: each host frame runs the real frame, keeps a snapshot, runs one to four hidden
// frames with the same input and shows the last of them, then rolls back to the snapshot.
// The player sees the game a few frames ahead, which hides its input latency.
#pragma once

#include "runtime/types.h"

// present 1: render the current frame and show it; 0: render it only.
using RunaheadHostCallback = void (*)(void* user_data, int present);

constexpr int kRunaheadMaxFrames = 4;
// Snapshot refusals in a row that turn run-ahead off.
constexpr int kRunaheadRefusalLimit = 120;

// KORVATH_RUNAHEAD, when set and not empty.
void runahead_init_from_env();
// The depth, clamped to 0..4; a change is logged.
void runahead_set_frames(int frames);
int runahead_frames();
// 1 while the depth is at least 1 and a machine exists.
int runahead_active();
void runahead_set_host(RunaheadHostCallback callback, void* user_data);
// 0: nothing ran and the caller runs a plain frame; 1: the frame ran and was presented.
int runahead_run_frame(u32 input);
void runahead_free();
