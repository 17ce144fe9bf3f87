/*
 * Freezes the guest behind a modal screen: a loop pumps events, turns fresh presses and held
 * directions into rewind steps, redraws the last presented picture with the overlay on top, and
 * sleeps briefly. Keys and pad end in the same rewind calls, so either can close the strip, and
 * the loop notices by asking whether scrubbing is still on. On the way out, audio, loop state and
 * held buttons are put in order before the guest runs again.
 */
#include "host/modal.h"

#include "host/audio_output.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/frame_pacer.h"
#include "host/input.h"
#include "host/overlay_selftest.h"
#include "host/present.h"
#include "platform/sdl3_compat.h"
#include "services/crash_report.h"
#include "services/overlay.h"
#include "services/rewind.h"
#include "services/slot_menu.h"

#include <cstdio>
#include <cstring>
#include <vector>

namespace {
constexpr u32 kLeft = 0x40, kRight = 0x80, kA = 0x100, kB = 0x01;
// A direction held from 0 ms steps at once, then at about 350, 440 and 530 ms.
constexpr u64 kRepeatDelayMs = 350, kRepeatIntervalMs = 90;
// Slot 0 is the slot menu and slot 1 the filmstrip; each is dumped at most once per run.
bool g_dumped[2];

u64 now_ms() { return static_cast<u64>(g_host_clock.seconds() * 1000.0); }
} // namespace

// The sources are ORed, so a button held on both pad and keyboard counts as one press until both
// let go.
u32 host_modal_held_bits() { return g_pad_slots[0].stick | g_input.pad12 | g_input.keyboard12; }

// The repeat argument is ignored, so a key the system auto-repeats goes on stepping the strip.
void host_rewind_key(int key, int) {
    constexpr int kReturn = 0x0D, kSpace = 0x20, kEscape = 0x1B;
    constexpr int kRightArrow = 0x4000004F, kLeftArrow = 0x40000050;
    if (key == kReturn || key == kSpace)
        rewind_commit();
    else if (key == kEscape)
        rewind_cancel_scrub();
    else if (key == kRightArrow)
        rewind_scrub_step(1);
    else if (key == kLeftArrow)
        rewind_scrub_step(-1);
}

void host_pump_modal_events(bool* running, ModalKeyHandler handler) {
    SdlEvent e;
    while (sdl3_poll_event(&e)) {
        if (host_handle_device_event(e)) continue;
        // A quit only clears the flag; the events queued behind it are still drained.
        if (e.type == kSdlEventQuit) {
            *running = false;
        } else if (e.type == kSdlEventKeyDown) {
            // Only the slot menu lets a key press also act as a command; on the strip a press goes
            // to the strip's handler alone.
            if (handler == slot_menu_on_key) {
                const u16 command = config_key_lookup(e.key, e.mod);
                if (command >= 1 && command <= 12) host_command(command, true);
            }
            if (handler) handler(static_cast<int>(e.key), e.repeat ? 1 : 0);
        } else if (e.type == kSdlEventKeyUp) {
            // Releases are passed on whichever handler is active, so a command pressed before the
            // modal opened still gets its release.
            if (const u16 command = config_key_lookup(e.key, e.mod)) host_command(command, false);
        }
    }
}

void host_overlay_modal_present() {
    if (g_pad_slots[0].instance >= 0)
        // Commands 7, 8 and 9 are player 1's A, B and X.
        overlay_set_button_labels(host_command_button_name(6), host_command_button_name(7),
                                  host_command_button_name(8));
    else
        overlay_set_button_labels(nullptr, nullptr, nullptr);
    u32* image = nullptr;
    int iw = 0, ih = 0;
    const bool menu = slot_menu_is_open() != 0;
    const bool have_image =
        menu ? slot_menu_image(&image, &iw, &ih) != 0 : rewind_render(&image, &iw, &ih) != 0;
    int lw = 0, lh = 0;
    // Before anything has been presented there is no picture to copy: the size then comes from
    // host_picture_size and the surface is cleared to black.
    const u32* last = host_last_presented(&lw, &lh);
    int pw = lw, ph = lh;
    if (!last) host_picture_size(&pw, &ph);
    const int width = pw * 2, height = ph * 2;
    u32* surface = nullptr;
    int pitch = 0;
    g_output.begin_frame(width, height, &surface, &pitch);
    if (surface) {
        if (last)
            overlay_scale_copy(surface, pitch, width, height, last, lw * 4, lw, lh);
        else
            for (int y = 0; y < height; ++y)
                std::memset(reinterpret_cast<u8*>(surface) + static_cast<size_t>(pitch) * y, 0,
                            static_cast<size_t>(width) * 4);
        if (have_image && menu) {
            overlay_blend_fit(surface, pitch, width, height, image, iw, ih);
        } else if (have_image) {
            // The strip keeps its own height when that fits, otherwise it gets a third of the
            // surface. On a 448-row surface a 600-row strip is drawn 149 rows high, starting at
            // row 299.
            const int h = ih >= 1 && ih <= height ? ih : height / 3;
            overlay_blend_scaled(surface, pitch, width, height, image, iw, ih, 0, height - h, width,
                                 h);
        }
        host_draw_overlays(surface, pitch, width, height, width < 512 ? 2 : 1);
        const int kind = menu ? 0 : 1;
        const char* dump = host_env(menu ? "OVERLAY_DUMP" : "REWIND_DUMP");
        // The dump waits for a frame that has an image and is written after the overlays, so it
        // holds the finished surface.
        if (dump && !g_dumped[kind] && have_image) {
            g_dumped[kind] = true;
            host_write_ppm(dump, surface, pitch, width, height, g_host_frame_counter, false);
            std::fprintf(stderr, "[overlay_dump] wrote %s (%dx%d, %s)\n", dump, width, height,
                         menu ? "save-state browser" : "rewind filmstrip");
        }
    }
    g_output.end_frame();
}

void host_rewind_modal(bool* running) {
    const u32 held_at_open = host_modal_held_bits();
    breadcrumb_log("rewind filmstrip OPEN - guest frozen until it closes (pad B, or Escape; "
                   "Left/Right scrub, A or Enter commits)");
    g_loop.browser_open = true;
    sdl3_pause_audio_device(g_host.audio_device);
    // Starting from the buttons held at opening means the press that opened the strip cannot also
    // step, commit or cancel it.
    u32 pumps = 0, last = held_at_open;
    u64 next_repeat = 0; // while one direction is held: when it steps again
    while (rewind_is_scrubbing() && *running) {
        host_pump_modal_events(running, host_rewind_key);
        if (!*running) {
            rewind_cancel_scrub();
            break;
        }
        host_selftest_pad_step(pumps);
        const u64 now = now_ms();
        const u32 m = host_modal_held_bits();
        const u32 pressed = m & ~last;
        // With both directions held this equals neither single bit, so nothing repeats.
        const u32 direction = m & (kLeft | kRight);
        if (pressed & (kLeft | kRight)) {
            // A new press steps at once and starts the hold again.
            if (pressed & kLeft) rewind_scrub_step(-1);
            if (pressed & kRight) rewind_scrub_step(1);
            next_repeat = now + kRepeatDelayMs;
        } else if ((direction == kLeft || direction == kRight) && now >= next_repeat) {
            rewind_scrub_step(direction == kLeft ? -1 : 1);
            // Counting from the due time keeps the rate steady despite the sleep. After a long
            // stall it restarts from now instead of catching up: due at 1000 but seen at 1200, the
            // next step is at 1290, not 1090.
            next_repeat += kRepeatIntervalMs;
            if (next_repeat <= now) next_repeat = now + kRepeatIntervalMs;
        }
        if (pressed & kA)
            rewind_commit();
        else if (pressed & kB)
            rewind_cancel_scrub();
        last = m;
        host_overlay_modal_present();
        g_host_clock.sleep_ms(8);
        ++pumps;
    }
    g_loop.browser_open = false;
    // The reset comes while the device is still paused, and the device resumes only if the loop
    // itself is not paused.
    host_audio_reset();
    if (g_loop.paused)
        sdl3_pause_audio_device(g_host.audio_device);
    else
        sdl3_resume_audio_device(g_host.audio_device);
    host_loop_epoch_seen();
    // Whatever was held at either end stays away from the guest until it is released.
    g_loop.suppress |= held_at_open | host_modal_held_bits();
    breadcrumb_log("rewind filmstrip CLOSED after %u pumps - guest resuming", pumps);
    // This runs however the strip closed, by commit, cancel or quit.
    host_after_state_load();
}
