// The on-screen display: a toast line for short messages, a status line with the frame
// rate and the turbo marker, and a volume bar shown for a moment after a change.
#pragma once

#include "runtime/types.h"

// The clock the display times itself by: milliseconds, and a counter with its frequency.
struct OsdClock {
    u64 (*ticks_ms)();
    u64 (*counter)();
    u64 (*frequency)();
};
extern OsdClock g_osd_clock;

void osd_toast(const char* text, int duration_ms);
void osd_toast_slot_saved(int n);
void osd_toast_slot_loaded(int n);
void osd_toast_slot_empty(int n);
void osd_set_fps_visible(bool on);
void osd_toggle_fps();
void osd_set_turbo(bool on);
void osd_fps_tick();
void osd_update_status();
int osd_image(u32** pixels, int* width, int* height);
void osd_volume_show(int level);
int osd_volume_image(u32** pixels, int* width, int* height);
void osd_ack_cleared();
// Text at twice the font's size; x and y in half-size units; at most 64 characters.
void osd_draw_text2x(u32* canvas, int width, int height, int x, int y, const char* text,
                     u32 colour);
void osd_render_volume();
