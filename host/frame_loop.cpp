// Until the frame loop lands the game is started and stopped again at once, so every run
// walks the whole start-up and shut-down.
#include "host/frame_loop.h"

#include "host/config.h"
#include "host/title_descriptor.h"
#include "services/crash_report.h"

HostLoopExit host_frame_loop() {
    breadcrumb_log("loop ended");
    return kLoopEnded;
}

int host_vsync_mode() { return g_config.VSync; }

void host_after_state_load() {
    if (g_title && g_title->reset) g_title->reset();
}
