// The overlay self-tests (diagnostics): a virtual gamepad, "korvath self-test pad", that
// opens and closes the save-state browser and the rewind strip through the player's own pad
// gestures, and switches that drive the browser or the in-game launcher at given frames.
// Each reads its frame number through host_env.
#pragma once

#include "runtime/types.h"

// Start-up: with KORVATH_OVERLAY_SELFTEST_PAD the virtual pad is attached and opened.
void host_selftest_pad_attach();
// The instance id of the virtual pad; -1 when there is none.
int host_selftest_pad_instance();
// Once per loop iteration with the current frame: the pad's gestures and the final verdict.
void host_selftest_pad_frame(u32 frame);
// Inside a modal, with the pump number: the pad's moves in the browser or the strip.
void host_selftest_pad_step(u32 pump);
void host_selftest_pad_release();
// The loop's self-test points with the current frame: loading through the browser
// (KORVATH_OVERLAY_SELFTEST_LOADAT), the browser's own test (KORVATH_OVERLAY_SELFTEST) and
// the in-game launcher (KORVATH_INGAME_LAUNCHER_SELFTEST).
void host_selftest_load_point(u32 frame);
void host_selftest_browser_point(u32 frame);
void host_selftest_launcher_point(u32 frame);
