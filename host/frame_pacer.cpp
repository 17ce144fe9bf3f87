/*
 * Keeps one due time for guest frames and one for presentations, and moves each forward when its
 * work is reported done. The caller tests what is due, reports finished work and sleeps until
 * pacer_next_wake; its times must come from one clock.
 */
#include "host/frame_pacer.h"

#include "platform/sdl3_compat.h"

#include <cmath>
#include <ctime>

namespace {
double sdl_seconds() {
    return static_cast<double>(sdl3_performance_counter()) /
           static_cast<double>(sdl3_performance_frequency());
}
bool positive(double rate) { return std::isfinite(rate) && rate > 0; }
} // namespace

HostClock g_host_clock = {sdl_seconds, sdl3_delay_ms};

void pacer_init(FramePacer* p, double now, double guest_rate, double present_rate) {
    p->guest_rate = positive(guest_rate) ? guest_rate : kDefaultGuestRate;
    p->present_rate = positive(present_rate) ? present_rate : 60.0;
    p->next_frame = p->next_present = now;
    p->frames_done = p->presents = p->skipped_presents = 0;
}

bool pacer_frame_due(const FramePacer* p, double now) { return now >= p->next_frame; }
bool pacer_present_due(const FramePacer* p, double now) { return now >= p->next_present; }

double pacer_next_wake(const FramePacer* p) {
    if (std::isnan(p->next_present)) return p->next_frame;
    return p->next_present < p->next_frame ? p->next_present : p->next_frame;
}

void pacer_frame_done(FramePacer* p, double now, bool keep_schedule, double frame_length) {
    double next = p->next_frame + frame_length / p->guest_rate;
    // Re-anchoring puts the next frame a full period after now, so a long stall is not followed by
    // a burst of frames.
    if (!keep_schedule && now > next) next = now + 1.0 / p->guest_rate;
    ++p->frames_done;
    p->next_frame = next;
}

void pacer_presented(FramePacer* p, double now) {
    const double period = 1.0 / p->present_rate;
    double late = now - p->next_present;
    if (!(late > 0)) late = 0;
    // At 60 Hz, 40 ms late gives a skip of 2: the due time moves three periods, 50 ms, and so
    // lands after now on the old grid.
    const double skip = std::floor(late / period);
    p->skipped_presents += static_cast<u64>(skip);
    ++p->presents;
    p->next_present += (skip + 1) * period;
}

double pacer_alpha(const FramePacer* p, double now) {
    const double a = 1.0 - (p->next_frame - now) * p->guest_rate;
    if (std::isnan(a)) return 1.0;
    return a < 0 ? 0 : a > 1 ? 1 : a;
}

double host_seconds() { return g_host_clock.seconds(); }

double host_cpu_seconds() {
    timespec ts;
    if (clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts) != 0) return -1;
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

void host_sleep_until(double wake) {
    double now = host_seconds();
    while (now < wake) {
        const double ms = (wake - now) * 1000.0;
        // With 10 ms left it sleeps 9, as 9.5 is truncated; the end is spent yielding because a
        // sleep can overrun.
        g_host_clock.sleep_ms(ms > 1.5 ? static_cast<u32>(ms - 0.5) : 0);
        now = host_seconds();
    }
}
