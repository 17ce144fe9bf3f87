// Pacing of guest frames and presentations on seconds of one clock, and that clock, which
// tests replace so that pacing runs without sleeping.
#pragma once

#include "runtime/types.h"

constexpr double kDefaultGuestRate = 60.098811862;

struct FramePacer {
    double next_frame;   // when the next guest frame is due
    double next_present; // when the next presentation is due
    double guest_rate;
    double present_rate;
    u64 frames_done;
    u64 presents;
    u64 skipped_presents;
};

void pacer_init(FramePacer* p, double now, double guest_rate, double present_rate);
bool pacer_frame_due(const FramePacer* p, double now);
bool pacer_present_due(const FramePacer* p, double now);
double pacer_next_wake(const FramePacer* p);
// Without keep_schedule a frame that ends late re-anchors the schedule instead of catching up.
void pacer_frame_done(FramePacer* p, double now, bool keep_schedule, double frame_length);
void pacer_presented(FramePacer* p, double now);
// How far the current frame interval has progressed, 0..1.
double pacer_alpha(const FramePacer* p, double now);

struct HostClock {
    double (*seconds)();
    void (*sleep_ms)(u32 ms); // 0 yields
};
extern HostClock g_host_clock; // SDL's performance counter and SDL_Delay

double host_seconds();
// User plus kernel time of the process; -1 when the system does not tell.
double host_cpu_seconds();
// Sleeps until the clock reaches the wake time: whole milliseconds less half a millisecond
// while more than 1.5 ms remain, then yields.
void host_sleep_until(double wake);
