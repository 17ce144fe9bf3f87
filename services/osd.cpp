/*
 * Keeps the messages and the volume level in one static state and turns them into pixel canvases
 * on request. The setters store text, levels, deadlines and dirty flags without drawing. osd_image
 * and osd_volume_image drop what has run out, redraw when dirty and hand out pointers to the
 * canvases here, which the caller must not free and which a later redraw overwrites. Frame ticks
 * feed a 64-sample average for the status line.
 */
#include "services/osd.h"

#include "platform/safe_format.h"
#include "platform/system_facts.h"
#include "services/overlay.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

u64 monotonic_ms() { return platform_monotonic_ns() / 1000000u; }
u64 monotonic_counter() { return platform_monotonic_ns(); }
u64 nanosecond_frequency() { return 1000000000u; }

// Room for 64 characters at 16 pixels each plus 4 pixels of margin on both sides: 16 * 64 + 8.
constexpr int kMaxWidth = 1032;
constexpr int kVolumeWidth = 60, kVolumeHeight = 160;

struct OsdState {
    char toast[64];
    u64 toast_deadline;
    bool toast_active;
    char status[64];
    bool status_shown;
    float samples[64];
    int index;
    float mean;
    bool filled;
    u64 last_counter;
    bool has_counter;
    bool fps_visible;
    bool turbo;
    u32 canvas[kMaxWidth * 42];
    int width, height;
    bool dirty = true;
    // -1 is outside the clamped range, so the first osd_volume_show always counts as a change and
    // marks the canvas for drawing.
    int volume = -1;
    u64 volume_deadline;
    bool volume_visible;
    bool volume_dirty;
    u32 volume_canvas[kVolumeWidth * kVolumeHeight];
    bool vanished;
};

OsdState g_osd;

void copy63(char* out, const char* text) {
    size_t n = 0;
    for (; text[n] && n < 63; ++n)
        out[n] = text[n];
    out[n] = '\0';
}

void zero_outputs(u32** pixels, int* width, int* height) {
    if (pixels) *pixels = nullptr;
    if (width) *width = 0;
    if (height) *height = 0;
}

void expire_toast() {
    g_osd.toast_active = false;
    g_osd.toast[0] = '\0';
    g_osd.vanished = true;
    g_osd.dirty = true;
}

} // namespace

OsdClock g_osd_clock = {monotonic_ms, monotonic_counter, nanosecond_frequency};

void osd_toast(const char* text, int duration_ms) {
    if (!text || !*text) return;
    copy63(g_osd.toast, text);
    g_osd.toast_deadline = g_osd_clock.ticks_ms() + u64(duration_ms < 1 ? 2000 : duration_ms);
    g_osd.toast_active = true;
    g_osd.vanished = false;
    g_osd.dirty = true;
}

void osd_toast_slot_saved(int n) {
    char text[32];
    safe_format(text, sizeof text, "Slot %d saved", n);
    osd_toast(text, 2000);
}

void osd_toast_slot_loaded(int n) {
    char text[32];
    safe_format(text, sizeof text, "Slot %d loaded", n);
    osd_toast(text, 2000);
}

void osd_toast_slot_empty(int n) {
    char text[32];
    safe_format(text, sizeof text, "Slot %d empty", n);
    osd_toast(text, 2000);
}

void osd_set_fps_visible(bool on) {
    if (on == g_osd.fps_visible) return;
    g_osd.fps_visible = on;
    // The average starts afresh when the display is turned on. With has_counter cleared, the next
    // tick just records its time and adds no sample.
    if (on) {
        std::memset(g_osd.samples, 0, sizeof g_osd.samples);
        g_osd.index = 0;
        g_osd.mean = 0;
        g_osd.filled = false;
        g_osd.last_counter = 0;
        g_osd.has_counter = false;
    }
    osd_update_status();
}

void osd_toggle_fps() { osd_set_fps_visible(!g_osd.fps_visible); }

void osd_set_turbo(bool on) {
    if (on == g_osd.turbo) return;
    g_osd.turbo = on;
    osd_update_status();
}

void osd_fps_tick() {
    const u64 c = g_osd_clock.counter(), f = g_osd_clock.frequency();
    // Two equal counter readings are skipped, as they would divide by zero.
    if (g_osd.has_counter && f != 0 && c != g_osd.last_counter) {
        const float sample = float(double(f) / double(c - g_osd.last_counter));
        // The mean is updated in place by swapping the oldest sample for the new one. In a cleared
        // window a first sample of 60 gives 60 / 64 = 0.9375.
        g_osd.mean += (sample - g_osd.samples[g_osd.index]) / 64.0f;
        g_osd.samples[g_osd.index] = sample;
        g_osd.index = (g_osd.index + 1) % 64;
        if (g_osd.index == 0) g_osd.filled = true;
        if (g_osd.fps_visible) osd_update_status();
    }
    g_osd.last_counter = c;
    g_osd.has_counter = true;
}

void osd_update_status() {
    char text[64];
    if (g_osd.fps_visible) {
        // Until 64 samples are in, the empty slots count as zeros and pull the mean down, so it is
        // scaled up: after 3 samples of 60 it is 2.8125, and 2.8125 * 64 / 3 = 60.
        const float rate = g_osd.filled  ? g_osd.mean
                           : g_osd.index ? g_osd.mean * 64.0f / float(g_osd.index)
                                         : 0.0f;
        safe_format(text, sizeof text, g_osd.turbo ? "%d FPS  TURBO" : "%d FPS",
                    int(std::lround(rate)));
    } else {
        copy63(text, g_osd.turbo ? "TURBO" : "");
    }
    // Frame ticks come through here too, so unchanged text must leave the canvas alone or it would
    // be redrawn for each frame.
    if (std::strcmp(text, g_osd.status) == 0) return;
    copy63(g_osd.status, text);
    g_osd.status_shown = text[0] != '\0';
    if (!g_osd.status_shown) g_osd.vanished = true;
    g_osd.dirty = true;
}

int osd_image(u32** pixels, int* width, int* height) {
    const u64 now = g_osd_clock.ticks_ms();
    // Expiry is checked before deciding whether there is anything to show; a toast past its
    // deadline stays active until an image is asked for.
    if (g_osd.toast_active && now >= g_osd.toast_deadline) expire_toast();
    if (!g_osd.toast_active && !g_osd.status_shown) {
        zero_outputs(pixels, width, height);
        return 0;
    }
    if (g_osd.dirty) {
        const size_t toast_len = g_osd.toast_active ? std::strlen(g_osd.toast) : 0;
        const size_t status_len = g_osd.status_shown ? std::strlen(g_osd.status) : 0;
        size_t longest = toast_len > status_len ? toast_len : status_len;
        if (longest > 64) longest = 64;
        const bool both = toast_len && status_len;
        // "Slot 3 saved" has 12 characters and makes the canvas 16 * 12 + 8 = 200 pixels wide.
        // With both lines the status is on top and the toast starts at pixel row 22.
        g_osd.width = int(16 * longest + 8);
        g_osd.height = both ? 42 : 24;
        overlay_fill_rect(g_osd.canvas, g_osd.width, g_osd.height, 0, 0, g_osd.width, g_osd.height,
                          0xFF202020u);
        if (status_len)
            osd_draw_text2x(g_osd.canvas, g_osd.width, g_osd.height, 2, 2, g_osd.status,
                            0xFFFFFFFFu);
        if (toast_len)
            osd_draw_text2x(g_osd.canvas, g_osd.width, g_osd.height, 2, status_len ? 11 : 2,
                            g_osd.toast, 0xFFFFFFFFu);
        g_osd.dirty = false;
    }
    if (pixels) *pixels = g_osd.canvas;
    if (width) *width = g_osd.width;
    if (height) *height = g_osd.height;
    return 1;
}

void osd_volume_show(int level) {
    level = level < 0 ? 0 : level > 100 ? 100 : level;
    // The same level again just extends the time on screen; the drawn bar is reused.
    if (level != g_osd.volume) {
        g_osd.volume = level;
        g_osd.volume_dirty = true;
    }
    g_osd.volume_visible = true;
    g_osd.volume_deadline = g_osd_clock.ticks_ms() + 1500;
}

int osd_volume_image(u32** pixels, int* width, int* height) {
    if (g_osd.volume_visible && g_osd_clock.ticks_ms() >= g_osd.volume_deadline) {
        g_osd.volume_visible = false;
        g_osd.vanished = true;
    }
    if (!g_osd.volume_visible) {
        zero_outputs(pixels, width, height);
        return 0;
    }
    if (g_osd.volume_dirty) osd_render_volume();
    if (pixels) *pixels = g_osd.volume_canvas;
    if (width) *width = kVolumeWidth;
    if (height) *height = kVolumeHeight;
    return 1;
}

void osd_ack_cleared() { g_osd.vanished = false; }

void osd_draw_text2x(u32* canvas, int width, int height, int x, int y, const char* text,
                     u32 colour) {
    for (int i = 0; text && text[i] && i < 64; ++i)
        overlay_draw_font_glyph(canvas, width, height, 2 * (x + 8 * i), 2 * y, text[i], colour, 2);
}

void osd_render_volume() {
    u32* c = g_osd.volume_canvas;
    const int w = kVolumeWidth, h = kVolumeHeight;
    overlay_fill_rect(c, w, h, 0, 0, w, h, 0xC0202020u);
    overlay_fill_rect(c, w, h, 22, 4, 16, 128, 0xFF505050u);
    // Rounded to 64 steps of two pixels in the 128-pixel trough: level 50 gives (3200 + 50) / 100
    // = 32 steps, 64 pixels, with its top at row 132 - 64 = 68.
    const int bar = 2 * ((g_osd.volume * 64 + 50) / 100);
    overlay_fill_rect(c, w, h, 22, 132 - bar, 16, bar, 0xFFFFFFFFu);
    // Marks on both sides of the trough, level with the bar's top at 75, 50 and 25 percent.
    for (int row : {36, 68, 100}) {
        overlay_fill_rect(c, w, h, 20, row, 2, 2, 0xFFC0C0C0u);
        overlay_fill_rect(c, w, h, 38, row, 2, 2, 0xFFC0C0C0u);
    }
    char text[8];
    const int n = int(safe_format(text, sizeof text, "%d%%", g_osd.volume));
    // Centres the text in half-size units, 30 across: "50%" has n = 3 and starts at 3, or pixel 6.
    osd_draw_text2x(c, w, h, (30 - 8 * n) / 2, 69, text, 0xFFFFFFFFu);
    g_osd.volume_dirty = false;
}
