// The frame loop on the main thread: events, pacing, the guest frame and presentation.
#pragma once

enum HostLoopExit : int {
    kLoopEnded = 0,
    kLoopBackToMenu, // back to the menu with a resumable moment
};

HostLoopExit host_frame_loop();
// The vsync mode [Graphics] VSync asks for: 0 off, 1 on, 2 adaptive.
int host_vsync_mode();
// After a state was loaded: the title's reset hook and the loop's own bookkeeping.
void host_after_state_load();
