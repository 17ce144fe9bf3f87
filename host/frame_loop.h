// The frame loop on the main thread: events, the modal steps, pacing, the guest frame and
// presentation, with per-stage timing, the heartbeat and the closing report.
#pragma once

#include "runtime/types.h"

enum HostLoopExit : int {
    kLoopEnded = 0,
    kLoopBackToMenu, // back to the menu with a resumable moment
};

enum HostStage : int {
    kStageGuest = 0,
    kStageRasterCapture,
    kStageSurfaceAcquire,
    kStageCompose,
    kStageUploadPresent,
    kStageStateTrace,
    kStageGameHook,
    kStageEventPump,
    kStageDeadlineWait,
    kStageCount,
};

// Host-wide flags that hotkeys, modals and self-tests set and the loop reads.
struct HostLoopFlags {
    bool paused, turbo, netplay, reanchor;
    bool request_save_menu, request_rewind, request_launcher, request_back_to_menu;
    bool browser_open;
    u32 suppress; // controller bits ignored until released
};
extern HostLoopFlags g_loop;
extern u32 g_host_frame_counter; // frames run so far

HostLoopExit host_frame_loop();

// 0 off, 1 on, -1 adaptive.
int host_vsync_mode();
double host_display_hz();
double host_title_refresh_hz(double display_hz);
void host_after_state_load();
// The current state epoch counts as seen (a rewind commit keeps the rewind history).
void host_loop_epoch_seen();
void host_console_reset();
void host_request_screenshot();
// Run-ahead's hidden and shown frames: `user` points at the loop's frame counter.
void host_runahead_frame_callback(void* user, int present);

void host_stage_time(int stage, double start);
// One timing row while the profile window is open (after each presentation).
void host_timing_row_append(double present_time);
void host_heartbeat(u32 counter, bool final_call);
void host_log_video_settings();
