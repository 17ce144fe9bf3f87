/*
 * Runs the overlays without a person, along two paths. On the first, host_selftest_pad_frame holds
 * a gesture on a virtual pad at set frames, and host_selftest_pad_step, called from inside the
 * modal, makes the moves that close it; they share g_pad, whose phase says which modal is due. On
 * the second, the three point functions bypass the pad: each fires once through reached and either
 * works the save-state menu directly or requests the launcher.
 */
#include "host/overlay_selftest.h"

#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "host/modal.h"
#include "host/title_descriptor.h"
#include "platform/sdl3_compat.h"
#include "services/rewind.h"
#include "services/slot_menu.h"

#include <cstdio>

namespace {

// SDL gamepad buttons.
constexpr int kSouth = 0, kBack = 4, kRightStick = 8, kRightShoulder = 10, kDpadDown = 12,
              kDpadLeft = 13;
constexpr int kVirtualButtons = 15;
constexpr u16 kPadA = 0x100, kPadX = 0x200, kSelectR = 0x804;
constexpr const char* kTag = "[overlay_selftest_pad]";

// The pad script's state. A start of -1 means the test is switched off.
struct SelfTestPad {
    SdlGamepad* pad;
    int instance = -1;
    long start = -1;
    int phase; // 1 the browser, 2 the rewind strip, 0 none
    // Bit 0 is set once the browser has opened and bit 1 once the strip has, so 3 means both.
    u32 opened;
    bool failed;
    // Keeps loop iterations that repeat a frame number from running the same step twice.
    u32 last_frame;
    bool done;
};
SelfTestPad g_pad;

struct FramePoint {
    long frame = -1;
    bool read, done;
};
FramePoint g_load_point, g_browser_point, g_launcher_point;

// The switch's frame number, read once; true at that frame only.
bool reached(FramePoint* point, const char* name, u32 frame) {
    if (!point->read) {
        point->read = true;
        point->frame = host_env_long(name, -1);
    }
    // The first call at or past the frame fires, so a skipped number does not lose the test: with
    // 100 asked for and calls at 98, 101 and 102, the one at 101 returns true. An unset switch
    // leaves -1 and never fires.
    if (point->done || point->frame < 0 || static_cast<long>(frame) < point->frame) return false;
    point->done = true;
    return true;
}

// Does nothing without a pad, so the script still reaches its verdict after a failed attach.
void press(int button, bool down) {
    if (g_pad.pad) sdl3_virtual_set_button(sdl3_gamepad_joystick(g_pad.pad), button, down);
}

// The save-state menu opened as a player does, with a fresh Select+R press.
bool open_menu_with_chord() {
    slot_menu_try_open(0);
    slot_menu_try_open(kSelectR);
    return slot_menu_is_open() != 0;
}

// The press is followed by an empty pad state, so the next tap starts from released buttons.
void tap_menu(u16 button) {
    slot_menu_on_pad(button, sdl3_ticks_ms());
    slot_menu_on_pad(0, sdl3_ticks_ms());
}

const char* modal_name(int phase) { return phase == 1 ? "save-state browser" : "rewind"; }

} // namespace

void host_selftest_pad_attach() {
    g_pad.start = host_env_long("OVERLAY_SELFTEST_PAD", -1);
    if (g_pad.start < 0) return;
    // An unattended run has no window focus; the virtual pad must be heard all the same.
    sdl3_set_hint("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1");
    const int index = sdl3_attach_virtual_gamepad("korvath self-test pad", 6, kVirtualButtons);
    g_pad.pad = index >= 0 ? sdl3_open_gamepad(index) : nullptr;
    if (g_pad.pad) {
        g_pad.instance = sdl3_gamepad_instance(g_pad.pad);
        host_gamepad_open(index);
    } else {
        g_pad.failed = true;
    }
    std::fprintf(stderr, "%s virtual gamepad %s\n", kTag,
                 g_pad.pad ? "attached" : "FAILED to attach");
}

int host_selftest_pad_instance() { return g_pad.pad ? g_pad.instance : -1; }

void host_selftest_pad_release() {
    for (int b = 0; b < kVirtualButtons; ++b)
        press(b, false);
}

// Steps by distance from the start frame: with a start of 600, the browser gesture comes at 600,
// the rewind gesture at 660 and the verdict from 720 on. The other frames release all buttons, so
// a gesture that opens no modal ends at the next new frame.
void host_selftest_pad_frame(u32 frame) {
    if (g_pad.start < 0 || g_pad.done || frame == g_pad.last_frame) return;
    g_pad.last_frame = frame;
    const long at = static_cast<long>(frame) - g_pad.start;
    if (at == 0) {
        std::fprintf(stderr, "%s frame %u: holding Select+R on the pad\n", kTag, frame);
        g_pad.phase = 1;
        press(kBack, true);
        press(kRightShoulder, true);
    } else if (at == 60) {
        std::fprintf(stderr, "%s frame %u: holding Select+R3 on the pad\n", kTag, frame);
        g_pad.phase = 2;
        press(kBack, true);
        press(kRightStick, true);
    } else if (at >= 120) {
        // host_selftest_pad_step sets these bits from inside the modals. If bit 0 is there, the
        // strip is the one missing.
        if (g_pad.opened != 3) {
            std::fprintf(stderr, "%s FAIL: %s never opened from the pad gesture\n", kTag,
                         g_pad.opened & 1 ? "rewind" : "the save-state browser");
            g_pad.failed = true;
        }
        std::fprintf(stderr, "%s %s\n", kTag,
                     g_pad.failed ? "FAIL"
                                  : "ok: browser and rewind both opened and closed from the pad");
        g_pad.phase = 0;
        g_pad.done = true;
        host_selftest_pad_release();
    } else {
        host_selftest_pad_release();
    }
}

// Pump 0 proves that the modal opened. The chord is lifted at pump 2, before the d-pad is held
// from 6 to 9 and South is pressed at 14; reaching pump 40 means that the modal stayed open.
void host_selftest_pad_step(u32 pump) {
    if (!g_pad.pad || g_pad.phase == 0) return;
    const int phase = g_pad.phase;
    switch (pump) {
    case 0: g_pad.opened |= 1u << (phase - 1); break;
    case 2: host_selftest_pad_release(); break;
    case 6: press(phase == 1 ? kDpadDown : kDpadLeft, true); break;
    case 9: press(phase == 1 ? kDpadDown : kDpadLeft, false); break;
    case 14: press(kSouth, true); break;
    case 40:
        std::fprintf(stderr, "%s FAIL: %s did not close from the pad within 40 pumps\n", kTag,
                     modal_name(phase));
        // The failure is kept for the verdict, and the modal is closed from here so that the run
        // can go on.
        g_pad.failed = true;
        if (phase == 1)
            slot_menu_close();
        else
            rewind_cancel_scrub();
        break;
    default: break;
    }
}

void host_selftest_load_point(u32 frame) {
    if (!reached(&g_load_point, "OVERLAY_SELFTEST_LOADAT", frame)) return;
    std::fprintf(stderr, "[overlay_selftest] loading the state saved earlier, at frame %ld\n",
                 g_load_point.frame);
    if (open_menu_with_chord()) {
        tap_menu(kPadA);
        slot_menu_close();
        host_after_state_load();
    }
    std::fprintf(stderr, "[overlay_selftest] load issued\n");
}

void host_selftest_browser_point(u32 frame) {
    if (!reached(&g_browser_point, "OVERLAY_SELFTEST", frame)) return;
    std::fprintf(stderr, "[overlay_selftest] opening save-state browser at frame %ld\n",
                 g_browser_point.frame);
    if (!open_menu_with_chord()) {
        std::fprintf(stderr, "[overlay_selftest] FAILED: gesture did not open it\n");
        return;
    }
    constexpr int kPresents = 30;
    for (int i = 0; i < kPresents; ++i)
        host_overlay_modal_present();
    // SAVEONLY wins when both switches are set. With neither, the menu is just shown for 30
    // presents and closed.
    if (host_env("OVERLAY_SELFTEST_SAVEONLY")) {
        std::fprintf(stderr, "[overlay_selftest] pad X (save) only\n");
        tap_menu(kPadX);
    } else if (host_env("OVERLAY_SELFTEST_SAVELOAD")) {
        std::fprintf(stderr, "[overlay_selftest] pad X (save)...\n");
        tap_menu(kPadX);
        host_overlay_modal_present();
        std::fprintf(stderr, "[overlay_selftest] pad A (load)...\n");
        tap_menu(kPadA);
        std::fprintf(stderr, "[overlay_selftest] after load, menu is %s\n",
                     slot_menu_is_open() ? "open" : "closed");
    }
    slot_menu_close();
    std::fprintf(stderr, "[overlay_selftest] pumped %d present passes, closed: %s\n", kPresents,
                 slot_menu_is_open() ? "STILL OPEN" : "ok");
    host_after_state_load();
}

void host_selftest_launcher_point(u32 frame) {
    // Tested before reached, so a title without the in-game launcher leaves the switch unread.
    if (!g_title || !g_title->ingame_launcher) return;
    if (!reached(&g_launcher_point, "INGAME_LAUNCHER_SELFTEST", frame)) return;
    std::fprintf(stderr, "[ingame_launcher_selftest] opening the launcher at frame %ld\n",
                 g_launcher_point.frame);
    g_loop.request_launcher = true;
}
