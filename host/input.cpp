/*
 * Turns keyboard, gamepad and raw-joystick events into controller words and host actions, parses
 * pad gestures, and sizes and hit-tests the window. Keys pass through the key map into
 * host_command; pad events pass through host_handle_device_event to host_pad_button or
 * host_pad_axis. Keyboard and pad bits go to separate words of g_input, so letting go of a key
 * does not drop the same button held on a pad. Open pads live in g_pad_slots, one entry per
 * player, and a negative instance marks a free slot. The slots must therefore be reset before the
 * first pad is opened, and a slot's buttons released before it is freed.
 */
#include "host/input.h"

#include "chips/sdsp.h"
#include "host/audio_output.h"
#include "host/command_table.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/output_gl.h"
#include "host/output_sdl.h"
#include "host/overlay_selftest.h"
#include "host/picture_geometry.h"
#include "host/present.h"
#include "host/title_descriptor.h"
#include "runtime/state_file.h"
#include "services/osd.h"
#include "services/runahead.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

HostPadSlot g_pad_slots[kPadSlots];
HostInputWords g_input;
PadGesture g_rewind_gesture;
PadGesture g_launcher_gesture;
// The device pinned to each slot, stored as its instance id plus one so that 0 can mean no pin:
// instance 5 is kept as 6.
i32 g_pad_pinned[kPadSlots];

namespace {
// Entry k of a binding row sets this controller bit.
constexpr u8 kRowBit[12] = {4, 5, 6, 7, 2, 3, 8, 0, 9, 1, 10, 11};

// These ids must stay outside 1 to 24 and 81 to 152, which host_command takes as controller
// buttons before it reaches its switch.
constexpr int kCmdFullscreen = 65, kCmdReset = 66, kCmdPause = 67, kCmdPauseDimmed = 68,
              kCmdTurbo = 69, kCmdWindowBigger = 70, kCmdWindowSmaller = 71, kCmdDisplayPerf = 72,
              kCmdToggleRenderer = 73, kCmdToggleWidescreen = 74, kCmdScreenshot = 79,
              kCmdToggleVSync = 153, kCmdToggleFrameBlend = 154, kCmdToggleRunAhead = 155;

bool g_cursor_hidden = false;

// Clamped to 2 through 8, and 2 with no title loaded. The upper limit matches the eight slots that
// choose_slot tries.
int player_count() {
    const int n = g_title ? g_title->max_players : 2;
    return n <= 2 ? 2 : n > 8 ? 8 : n;
}

// A list of what is permitted, so a newly added command stays blocked during netplay until its id
// is put here. Pausing, resetting, turbo and save states are all refused.
bool netplay_allowed(int id) {
    return id == kCmdFullscreen || id == kCmdWindowBigger || id == kCmdWindowSmaller ||
           id == kCmdDisplayPerf || id == kCmdVolumeUp || id == kCmdVolumeDown ||
           id == kCmdScreenshot;
}

void set_bit(u32* word, u32 bit, bool on) {
    if (on)
        *word |= bit;
    else
        *word &= ~bit;
}

// Goes through a 32-bit copy so that both word sizes share the same set and clear logic.
void set_bit16(u16* word, u32 bit, bool on) {
    u32 w = *word;
    set_bit(&w, bit, on);
    *word = static_cast<u16>(w);
}

// Only clears the record. A raw joystick handle in the slot has to be closed by the caller first,
// or the pointer to it is lost.
void slot_reset(int slot) {
    HostPadSlot& s = g_pad_slots[slot];
    s = HostPadSlot{};
    s.instance = -1;
    s.player = static_cast<u8>(slot);
}

// A press or release of a pad-bound controller command; false for host commands.
bool pad_controller_command(int player, u16 command, bool pressed) {
    // Both players share one word, 12 bits each. Command 13 is entry 0 of the second row, so it
    // sets bit 4 + 12 = 16.
    if (command >= 1 && command <= 24) {
        set_bit(&g_input.pad12, 1u << (kRowBit[(command - 1) % 12] + 12 * ((command - 1) / 12)),
                pressed);
        return true;
    }
    // Players 3 to 8 have a word each. Command 95 gives p = 14 / 12 = 1 and entry 2, which is bit
    // 6 of pad[1].
    if (command >= 81 && command <= 152) {
        const int p = (command - 81) / 12;
        set_bit16(&g_input.pad[p], 1u << kRowBit[(command - 81) % 12], pressed);
        return true;
    }
    (void)player;
    // An unbound button (command 0) counts as handled, so host_pad_button does not send it on to
    // host_command.
    return command == 0;
}

// Releases every held button that has a bound command, then frees the slot.
void release_slot(int slot) {
    HostPadSlot& s = g_pad_slots[slot];
    // Must come before slot_reset, because the release looks up the command in the slot's own
    // `bound` array. Without it a pad unplugged with a button down would leave that bit set in
    // g_input.
    for (int b = 0; b < kPadButtons; ++b)
        if (s.held & (1u << b)) host_pad_button(slot, b, false);
    if (s.raw) sdl3_close_joystick(s.raw);
    slot_reset(slot);
}

bool slot_free(int slot) { return g_pad_slots[slot].instance < 0; }
bool slot_enabled(int slot) { return g_config.EnableGamepad[slot] != 0; }

// A connected gamepad other than `instance` with that GUID.
bool guid_connected_elsewhere(const char* guid, int instance) {
    for (int i = 0; i < sdl3_num_joysticks(); ++i) {
        if (!sdl3_is_gamepad(i) || sdl3_joystick_instance_for_index(i) == instance) continue;
        SdlGamepad* pad = sdl3_gamepad_from_instance(sdl3_joystick_instance_for_index(i));
        char other[40] = "";
        sdl3_gamepad_guid(pad, other, sizeof other);
        // An empty GUID is never a match, so a device that reports none cannot reserve a slot.
        if (other[0] && std::strcmp(other, guid) == 0) return true;
    }
    return false;
}

bool pinned_pad_connected(int pinned_instance) {
    return pinned_instance >= 0 && sdl3_gamepad_from_instance(pinned_instance) != nullptr;
}

// Picks a slot in three passes, from strongest claim to weakest: a pin on this very device, then a
// configured GUID, then any usable slot. Returns -1 when no enabled, free slot within the player
// count will take it.
int choose_slot(int instance, const char* guid, int own_index) {
    const int n = player_count();
    for (int s = 0; s < n; ++s)
        if (slot_enabled(s) && slot_free(s) && g_pad_pinned[s] == instance + 1) return s;
    // Pinned slots are left out here, since a pin outranks a configured GUID. With two identical
    // pads the second finds the first slot occupied and moves on to the next one with that GUID,
    // or to the last pass.
    if (guid[0]) {
        for (int s = 0; s < n; ++s)
            if (slot_enabled(s) && slot_free(s) && g_pad_pinned[s] == 0 &&
                std::strcmp(g_config.GuidP[s], guid) == 0)
                return s;
    }
    // The device's own player index is tried first, then the slots in order. It may be -1 or
    // beyond the player count, which the range check in the loop skips, and its second appearance
    // in the list does no harm.
    int order[9] = {own_index, 0, 1, 2, 3, 4, 5, 6, 7};
    for (int c : order) {
        if (c < 0 || c >= n || !slot_enabled(c) || !slot_free(c)) continue;
        // A slot claimed by another device is passed over only while that device is connected;
        // otherwise the claim lapses and this pad may use the slot. The GUID claim is consulted
        // only where there is no pin.
        if (g_pad_pinned[c] != 0) {
            if (g_pad_pinned[c] != instance + 1 && pinned_pad_connected(g_pad_pinned[c] - 1))
                continue;
        } else if (g_config.GuidP[c][0] && std::strcmp(g_config.GuidP[c], guid) != 0 &&
                   guid_connected_elsewhere(g_config.GuidP[c], instance)) {
            continue;
        }
        return c;
    }
    return -1;
}

// The cursor flips on each call and does not look at `fullscreen`, so calls have to alternate
// between entering and leaving.
void fire_window(SdlWindow* window, bool fullscreen) {
    sdl3_set_window_fullscreen(window, fullscreen);
    g_cursor_hidden = !g_cursor_hidden;
    sdl3_show_cursor(!g_cursor_hidden);
}
} // namespace

// Zero-based player of a controller command, or -1 for a host command. Command 93 gives 12 / 12 +
// 2 = 3, the fourth player.
int host_command_player(int command) {
    if (command >= 1 && command <= 12) return 0;
    if (command >= 13 && command <= 24) return 1;
    if (command >= 81 && command <= 152) return (command - 81) / 12 + 2;
    return -1;
}

// Carries out one command. Controller buttons are handled first and follow both press and release,
// even in netplay; after them come the netplay filter, then turbo, then the commands that act on
// the press alone.
void host_command(int id, bool pressed) {
    if (id <= 0) return;
    if (id <= 24) {
        set_bit(&g_input.keyboard12, 1u << (kRowBit[(id - 1) % 12] + 12 * ((id - 1) / 12)),
                pressed);
        return;
    }
    if (id >= 81 && id <= 152) {
        set_bit16(&g_input.command[(id - 81) / 12], 1u << kRowBit[(id - 81) % 12], pressed);
        return;
    }
    if (g_loop.netplay && !netplay_allowed(id)) return;
    // Turbo lasts as long as the key is held, so it needs the release too and must be handled
    // before the check that drops releases.
    if (id == kCmdTurbo) {
        g_loop.turbo = pressed;
        return;
    }
    if (!pressed) return;
    // The first 20 ids of this range load slots 0 to 19, and those after them save, counting from
    // slot 0 again. The follow-up work runs only if the load succeeded.
    if (id >= kCmdLoadFirst && id < kCmdLoadFirst + 20) {
        if (rt_slot_save_load(2, id - kCmdLoadFirst)) host_after_state_load();
        return;
    }
    if (id >= kCmdLoadFirst + 20 && id <= kCmdSaveLast) {
        rt_slot_save_load(1, id - kCmdLoadFirst - 20);
        return;
    }
    switch (id) {
    case kCmdFullscreen: {
        // The flag is flipped first, and the window call and the saved setting are then both taken
        // from it, so the three agree.
        g_host.window_flags ^= kSdlWindowFullscreen;
        const bool on = (g_host.window_flags & kSdlWindowFullscreen) != 0;
        fire_window(g_window, on);
        g_config.Fullscreen = on ? 1 : 0;
        g_settings_changed = 1;
        break;
    }
    case kCmdReset: host_console_reset(); break;
    case kCmdPause: g_loop.paused = !g_loop.paused; break;
    case kCmdPauseDimmed:
        g_loop.paused = !g_loop.paused;
        // The dimming is drawn and presented once, on pausing only, and is skipped when there is
        // no SDL renderer.
        if (g_loop.paused && output_sdl_renderer()) {
            sdl3_render_dim(output_sdl_renderer(), 0x9F);
            sdl3_render_present(output_sdl_renderer());
        }
        break;
    case kCmdWindowBigger: host_window_step_scale(1); break;
    case kCmdWindowSmaller: host_window_step_scale(-1); break;
    case kCmdDisplayPerf: osd_toggle_fps(); break;
    case kCmdToggleRenderer: {
        const u32 bit = g_geometry.render_flags & 1u;
        g_config.NewRenderer = bit ? 0 : 1;
        g_geometry.render_flags ^= 1u;
        // `bit` is the setting before the toggle. Switching off with margin 0 makes this false,
        // but with a nonzero margin the new renderer stays active although the setting now reads
        // 0.
        g_geometry.new_renderer_active = !(bit && g_geometry.margin == 0);
        std::printf("New renderer = %x\n", g_config.NewRenderer);
        break;
    }
    case kCmdToggleWidescreen:
        std::printf("Widescreen is a per-title presentation setting; see the launcher's Mods "
                    "page.\n");
        break;
    case kCmdVolumeUp: host_volume_step(1); break;
    case kCmdVolumeDown: host_volume_step(-1); break;
    case kCmdSaveStateMenu: g_loop.request_save_menu = true; break;
    case kCmdRewind: g_loop.request_rewind = true; break;
    case kCmdScreenshot: host_request_screenshot(); break;
    case kCmdOpenLauncher:
        if (host_started_by_menu())
            g_loop.request_back_to_menu = true;
        else if (g_title && g_title->ingame_launcher)
            g_loop.request_launcher = true;
        break;
    case kCmdToggleVSync:
        g_config.VSync = g_config.VSync == 0 ? 1 : 0;
        g_settings_changed = 1;
        output_gl_set_vsync_mode(host_vsync_mode());
        // The hook is optional; an output that does not set it is skipped.
        if (g_output.apply_vsync) g_output.apply_vsync();
        break;
    case kCmdToggleFrameBlend:
        g_config.FrameBlend = !g_config.FrameBlend;
        g_settings_changed = 1;
        host_frame_blend_update();
        break;
    // A negative setting is treated like one past the end and also steps to 0.
    case kCmdToggleRunAhead:
        // Wraps after the deepest setting so the hotkey can turn run-ahead off again.
        g_config.RunAhead = g_config.RunAhead < 0 || g_config.RunAhead >= kRunaheadMaxFrames
                                ? 0
                                : g_config.RunAhead + 1;
        g_settings_changed = 1;
        runahead_set_frames(g_config.RunAhead);
        break;
    default: break;
    }
}

// A bound key goes to host_command on press and release alike. The plain 'i' shortcut is a
// fallback that works only while the key map has no command for it.
void host_key_down(u32 key, u16 modifiers, bool pressed) {
    const u16 command = config_key_lookup(key, modifiers);
    if (command) {
        host_command(command, pressed);
        return;
    }
    if (!pressed || key != 'i') return;
    const int mode = (dsp_get_interpolation() + 1) % 3;
    dsp_set_interpolation(mode);
    // The mode is already in effect at this point, so failing to open the file only means that it
    // is not written down.
    if (std::FILE* f = std::fopen("audio_interpolation.txt", "w")) {
        std::fprintf(f, "%d\n", mode);
        std::fclose(f);
    }
    char toast[64];
    std::snprintf(toast, sizeof toast, "Audio: %s", dsp_interpolation_name(mode));
    osd_toast(toast, 2500);
}

bool host_handle_device_event(const SdlEvent& e) {
    // Added events carry a device index, not an instance id. Looking it up could hit the slot of
    // some unrelated pad that has the same number.
    const int slot = e.type == kSdlEventJoystickAdded || e.type == kSdlEventGamepadAdded
                         ? -1
                         : host_pad_slot_by_instance(e.which);
    // SDL reports a mapped pad through both joystick and gamepad events. This flag lets each slot
    // listen to one family only, so a press is not handled twice. Events of the other family still
    // return true, as consumed.
    const bool raw = slot >= 0 && g_pad_slots[slot].is_raw;
    switch (e.type) {
    case kSdlEventJoystickAxis:
        if (raw) host_pad_axis(slot, e.axis, e.value);
        return true;
    case kSdlEventJoystickButtonDown:
    case kSdlEventJoystickButtonUp:
        // Raw button numbers are used as they are. The limit keeps them off 15 and 16, which
        // host_pad_axis uses for the two triggers.
        if (raw && e.button < 15)
            host_pad_button(slot, e.button, e.type == kSdlEventJoystickButtonDown);
        return true;
    case kSdlEventJoystickAdded: host_joystick_open_raw(e.which); return true;
    case kSdlEventJoystickRemoved:
        if (raw) release_slot(slot);
        return true;
    case kSdlEventGamepadAxis:
        if (slot >= 0 && !raw) host_pad_axis(slot, e.axis, e.value);
        return true;
    case kSdlEventGamepadButtonDown:
    case kSdlEventGamepadButtonUp: {
        const int button = host_sdl_button_index(e.button);
        if (slot >= 0 && !raw && button >= 0)
            host_pad_button(slot, button, e.type == kSdlEventGamepadButtonDown);
        return true;
    }
    case kSdlEventGamepadAdded: host_gamepad_open(e.which); return true;
    case kSdlEventGamepadRemoved:
        if (slot >= 0 && !raw) release_slot(slot);
        return true;
    default: return false;
    }
}

// Handles a change of one button; `button` must be below kPadButtons. The command is looked up on
// the press and remembered, and the release uses the remembered one.
void host_pad_button(int slot, int button, bool pressed) {
    HostPadSlot& s = g_pad_slots[slot];
    const u32 bit = 1u << button;
    // Repeated reports of the same state stop here. The triggers rely on this, as each axis event
    // calls in again with an unchanged state.
    if (((s.held & bit) != 0) == pressed) return;
    if (pressed) {
        s.held |= bit;
        // The new button is added to `held` before the lookup, so a binding can depend on the
        // whole combination. Keeping the result means the release undoes what the press did, even
        // if other buttons have changed in between.
        s.bound[button] = config_joypad_lookup(s.player * kPadButtons + button, s.held);
    } else {
        s.held &= ~bit;
    }
    const u16 command = s.bound[button];
    if (pad_controller_command(s.player, command, pressed)) return;
    // With the browser open, host commands from the pad are held back, while controller bits have
    // already been written above.
    if (!g_loop.browser_open) host_command(command, pressed);
}

// Turns a stick position into d-pad bits: 0x10 up, 0x20 down, 0x40 left, 0x80 right, or two of
// them for a diagonal. Positive y is down. Inside the deadzone the result is 0.
u8 host_stick_direction(int x, int y, int deadzone) {
    const double fx = x, fy = y;
    // Computed in double because a full corner deflection overflows int: 2 * 32768 * 32768 =
    // 2147483648, one more than the largest value.
    if (fx * fx + fy * fy < static_cast<double>(deadzone) * deadzone) return 0;
    const float a = static_cast<float>(std::fabs(0.596227 * fx * fy));
    const float x2 = static_cast<float>(fx * fx), y2 = static_cast<float>(fy * fy);
    // Approximates the angle within a quadrant without atan: 0 on the x axis, 1 on the y axis and
    // 0.5 on the diagonal, where x2 equals y2. Adding the quadrant base `q` and the sign gives
    // quarter turns, and 64 units make one quarter.
    float f = (y2 + a) / (x2 + a + y2 + a + 0.000001f);
    const int q = x < 0 ? 2 : y < 0 ? 4 : 0;
    if ((x < 0) != (y < 0)) f = -f;
    const int angle = static_cast<int>(64.0f * (static_cast<float>(q) + f) + 0.5f);
    // Of the 80, 64 turns the circle so that up comes first and 16 is half a sector, which centres
    // each sector on its direction. Full right is angle 0, 80 / 32 = 2, giving 0x80. Full up is
    // 192, and 272 wraps to 16, sector 0, giving 0x10.
    const int sector = (((angle + 80) % 256 + 256) % 256) / 32;
    static constexpr u8 kDirections[8] = {0x10, 0x90, 0x80, 0xA0, 0x20, 0x60, 0x40, 0x50};
    return kDirections[sector];
}

void host_pad_axis(int slot, int axis, int value) {
    HostPadSlot& s = g_pad_slots[slot];
    if (axis == 4 || axis == 5) {
        // The gap between the two thresholds leaves the trigger as it was, so a value wavering
        // around 16000 does not press and release it over and over.
        if (value >= 12000 && value < 16000) return;
        host_pad_button(slot, axis == 4 ? 15 : 16, value >= 16000);
        return;
    }
    if (axis != 0 && axis != 1) return;
    if (axis == 0)
        s.stick_x = static_cast<i16>(value);
    else
        s.stick_y = static_cast<i16>(value);
    // An event brings one axis at a time, so both values are kept in the slot and the direction is
    // worked out again from the pair.
    s.stick = host_stick_direction(s.stick_x, s.stick_y, g_config.GamepadDeadzone);
}

int host_pad_slot_by_instance(int instance) {
    // Free slots hold -1, so without this check a negative id would match the first free one.
    if (instance < 0) return -1;
    for (int s = 0; s < kPadSlots; ++s)
        if (g_pad_slots[s].instance == instance) return s;
    return -1;
}

int host_sdl_button_index(int button) { return button >= 0 && button <= 14 ? button : -1; }

void host_pad_slots_reset() {
    for (int s = 0; s < kPadSlots; ++s)
        slot_reset(s);
}

void host_gamepads_init() {
    const int count = sdl3_num_joysticks();
    std::printf("[Gamepad] SDL reports %d joystick(s). enable_gamepad=[%d,%d,%d,%d,%d]\n", count,
                g_config.EnableGamepad[0], g_config.EnableGamepad[1], g_config.EnableGamepad[2],
                g_config.EnableGamepad[3], g_config.EnableGamepad[4]);
    for (int i = 0; i < count; ++i) {
        const char* name = sdl3_joystick_name_for_index(i);
        std::printf("[Gamepad]   #%d name=%s is_game_controller=%d\n", i, name ? name : "(null)",
                    sdl3_is_gamepad(i) ? 1 : 0);
        host_gamepad_open(i);
    }
    if (count == 0)
        std::printf("[Gamepad] No joysticks detected. On Windows, plug controller in BEFORE "
                    "launching, or check that XInput drivers are installed.\n");
}

// Starts over with the devices now present. The slots must be freed first, because the open
// functions turn away an instance that already has a slot.
void host_gamepads_rescan() {
    for (int s = 0; s < kPadSlots; ++s) {
        if (g_pad_slots[s].raw) sdl3_close_joystick(g_pad_slots[s].raw);
        slot_reset(s);
    }
    // Clearing the pad words outright stands in for releasing each button. The words that
    // host_command fills, keyboard12 and command, are left alone.
    g_input.pad12 = 0;
    std::memset(g_input.pad, 0, sizeof g_input.pad);
    host_gamepads_init();
}

// Opens the device at `index` and gives it a slot; one without a gamepad mapping goes to the raw
// path. Opening an instance that already has a slot only closes the extra handle, so startup and a
// later added event may both report it.
void host_gamepad_open(int index) {
    if (!sdl3_is_gamepad(index)) {
        host_joystick_open_raw(index);
        return;
    }
    SdlGamepad* pad = sdl3_open_gamepad(index);
    if (!pad) {
        std::fprintf(stderr, "Could not open gamepad %d: %s\n", index, sdl3_error());
        return;
    }
    const int instance = sdl3_gamepad_instance(pad);
    const int selftest = host_selftest_pad_instance();
    // While the self-test pad runs, no other pad may take its place or answer for it.
    if (host_pad_slot_by_instance(instance) >= 0 || (selftest >= 0 && instance != selftest)) {
        sdl3_close_gamepad(pad);
        return;
    }
    char guid[40];
    sdl3_gamepad_guid(pad, guid, sizeof guid);
    const int slot = choose_slot(instance, guid, sdl3_gamepad_player_index(pad));
    const char* name = sdl3_gamepad_name(pad);
    // If choose_slot found nothing, `slot` is -1 and this prints player 0.
    std::printf("Found controller '%s' assigning to player %d\n", name ? name : "(null)", slot + 1);
    if (slot < 0) return;
    slot_reset(slot);
    g_pad_slots[slot].player = static_cast<u8>(slot);
    g_pad_slots[slot].instance = instance;
}

// Mapped pads return at once, since their joystick-added event arrives here too. Once a slot is
// found it owns the handle, which release_slot or host_gamepads_rescan closes; on the other paths
// it is closed here.
void host_joystick_open_raw(int index) {
    if (sdl3_is_gamepad(index)) return;
    SdlJoystick* joystick = sdl3_open_joystick(index);
    if (!joystick) {
        std::fprintf(stderr, "Could not open raw joystick %d: %s\n", index, sdl3_error());
        return;
    }
    const int instance = sdl3_joystick_instance(joystick);
    if (host_pad_slot_by_instance(instance) >= 0) {
        sdl3_close_joystick(joystick);
        return;
    }
    // Takes the first enabled, free slot that is not held for another connected device. Configured
    // GUIDs play no part for raw joysticks.
    for (int s = 0; s < player_count(); ++s) {
        if (!slot_enabled(s) || !slot_free(s) || host_pad_guid_pinned_elsewhere(s, instance))
            continue;
        slot_reset(s);
        g_pad_slots[s].raw = joystick;
        g_pad_slots[s].is_raw = 1;
        g_pad_slots[s].instance = instance;
        const char* name = sdl3_joystick_name(joystick);
        std::printf("Found unmapped raw joystick '%s' assigning to player %d\n",
                    name ? name : "(null)", s + 1);
        return;
    }
    sdl3_close_joystick(joystick);
}

// Compares instance pins only; no GUID is involved despite the name. A pin on this device, or on
// one that is no longer connected, does not block the slot.
bool host_pad_guid_pinned_elsewhere(int slot, int instance) {
    const int pinned = g_pad_pinned[slot];
    return pinned != 0 && pinned != instance + 1 && pinned_pad_connected(pinned - 1);
}

// Splits `text` at plus signs and blanks and collects the named buttons. L3 and R3 have no
// controller bit, so they go to `pad_mask`. "select+r3" sets controller bit 0x004 and kPadButtonR3
// and returns 2. Names must already be lower case.
int host_gesture_button(const char* text, PadGesture* gesture, u32* pad_mask, const char* label,
                        const char* key_name) {
    static const struct {
        const char* name;
        u16 bit;
    } kButtons[] = {{"b", 0x001},     {"y", 0x002},  {"select", 0x004}, {"back", 0x004},
                    {"start", 0x008}, {"up", 0x010}, {"down", 0x020},   {"left", 0x040},
                    {"right", 0x080}, {"a", 0x100},  {"x", 0x200},      {"l", 0x400},
                    {"r", 0x800}};
    int count = 0;
    bool unknown = false;
    const char* p = text;
    while (*p) {
        while (*p == '+' || *p == ' ' || *p == '\t')
            ++p;
        if (!*p) break;
        char token[24];
        size_t n = 0;
        while (*p && *p != '+' && *p != ' ' && *p != '\t') {
            // An overlong name is cut at 23 characters but read to its end, so the rest is not
            // taken for another button.
            if (n < sizeof token - 1) token[n++] = *p;
            ++p;
        }
        token[n] = '\0';
        if (std::strcmp(token, "r3") == 0) {
            *pad_mask |= kPadButtonR3;
            ++count;
            continue;
        }
        if (std::strcmp(token, "l3") == 0) {
            *pad_mask |= kPadButtonL3;
            ++count;
            continue;
        }
        bool found = false;
        for (const auto& b : kButtons) {
            if (std::strcmp(token, b.name) == 0) {
                gesture->controller_bits |= b.bit;
                found = true;
                ++count;
                break;
            }
        }
        // Parsing carries on after an unknown name so that every bad one is reported, but the
        // result is then -1 whatever else was recognised.
        if (!found) {
            std::fprintf(stderr, "[%s] unknown button \"%s\" in [Controller] %s\n", label, token,
                         key_name);
            unknown = true;
        }
    }
    return unknown ? -1 : count;
}

// Null or empty text selects the default, while "none" leaves the gesture cleared and disabled.
// `default_text` has to be a valid gesture itself, because the result of parsing it as the
// fallback is not checked.
void host_gesture_parse(PadGesture* gesture, const char* text, const char* default_text,
                        const char* label, const char* key_name) {
    *gesture = PadGesture{};
    char lower[64];
    std::snprintf(lower, sizeof lower, "%s", text && *text ? text : default_text);
    for (char* c = lower; *c; ++c)
        *c = static_cast<char>(std::tolower(static_cast<u8>(*c)));
    if (std::strcmp(lower, "none") == 0) {
        std::fprintf(stderr, "[%s] pad gesture disabled ([Controller] %s = none)\n", label,
                     key_name);
        return;
    }
    u32 mask = 0;
    const int count = host_gesture_button(lower, gesture, &mask, label, key_name);
    // A gesture needs at least two buttons; the -1 for an unknown name fails here as well. The
    // gesture is cleared again before the fallback because the failed parse may have left some
    // bits in it.
    if (count < 2) {
        std::fprintf(stderr, "[%s] \"%s\" is not a usable gesture; using %s\n", label, lower,
                     default_text);
        *gesture = PadGesture{};
        char fallback[64];
        std::snprintf(fallback, sizeof fallback, "%s", default_text);
        for (char* c = fallback; *c; ++c)
            *c = static_cast<char>(std::tolower(static_cast<u8>(*c)));
        mask = 0;
        host_gesture_button(fallback, gesture, &mask, label, key_name);
    }
    gesture->pad_buttons = mask;
    gesture->enabled = 1;
}

// True once per press of the full combination: held over three calls it gives true, false, false.
// Extra buttons do not prevent a match. It has to be called while the buttons are up as well,
// since only a call without a match rearms the latch.
bool host_gesture_fires(PadGesture* g, u32 combined, u32 pad_held) {
    const bool match = g->enabled && (combined & g->controller_bits) == g->controller_bits &&
                       (pad_held & g->pad_buttons) == g->pad_buttons;
    const bool fire = match && !g->latch;
    g->latch = match ? 1 : 0;
    return fire;
}

// Labels follow the pad in slot 0; with no pad there, or a raw one, the Xbox-style names are used.
// The PlayStation shapes come back as single control characters 1 to 4, not readable text. -1 and
// -2 stand for the left and right triggers.
const char* host_pad_button_name(int button) {
    static const char kCross[] = "\x01", kCircle[] = "\x02", kSquare[] = "\x03",
                      kTriangle[] = "\x04";
    SdlGamepad* pad = g_pad_slots[0].instance >= 0 && !g_pad_slots[0].is_raw
                          ? sdl3_gamepad_from_instance(g_pad_slots[0].instance)
                          : nullptr;
    const int type = pad ? sdl3_gamepad_type(pad) : 0;
    const bool ps =
        type == kSdlGamepadTypePs3 || type == kSdlGamepadTypePs4 || type == kSdlGamepadTypePs5;
    switch (button) {
    case 0: return ps ? kCross : "A";
    case 1: return ps ? kCircle : "B";
    case 2: return ps ? kSquare : "X";
    case 3: return ps ? kTriangle : "Y";
    case 4: return "BK";
    case 6: return "ST";
    case 7: return "L3";
    case 8: return "R3";
    case 9: return ps ? "L1" : "LB";
    case 10: return ps ? "R1" : "RB";
    case -1: return ps ? "L2" : "LT";
    case -2: return ps ? "R2" : "RT";
    default: return "--";
    }
}

// Takes a zero-based command index and returns the first button of player 1's pad that gives the
// command when held alone.
const char* host_command_button_name(int command_index) {
    const u16 command = static_cast<u16>(command_index + 1);
    for (int b = 0; b < kPadButtons; ++b) {
        if (config_joypad_lookup(b, 1u << b) == command)
            return host_pad_button_name(b < 15 ? b : b == 15 ? -1 : -2);
    }
    return "--";
}

// Largest whole scale that fits; `borders` is ordered top, left, bottom, right. A quarter unit of
// overhang is tolerated: with unit 256, 2000 usable pixels and side borders of 1, (64 + 2000 - 2)
// / 256 = 8, though 8 units are 2048 wide. The result can be 0, and is 10 when the usable area is
// unknown.
int host_window_largest_scale(int unit_w, int unit_h, const SdlRect* usable, const int borders[4]) {
    if (!usable) return 10;
    const int by_width = (unit_w / 4 + usable->w - borders[1] - borders[3]) / unit_w;
    const int by_height = (unit_h / 4 + usable->h - borders[0] - borders[2]) / unit_h;
    return by_width < by_height ? by_width : by_height;
}

void host_window_step_scale(int delta) {
    const u64 flags = sdl3_window_flags(g_window);
    if (flags & (kSdlWindowFullscreen | kSdlWindowMaximized | kSdlWindowMinimized)) return;
    int unit_w = 0, unit_h = 0;
    host_window_unit(&unit_w, &unit_h);
    SdlRect usable{};
    const bool known = sdl3_window_usable_bounds(g_window, &usable);
    int borders[4] = {31, 1, 1, 1};
    // The defaults are set again on failure, as the call may have written to some of the values.
    if (!sdl3_window_borders(g_window, &borders[0], &borders[1], &borders[2], &borders[3])) {
        borders[0] = 31;
        borders[1] = borders[2] = borders[3] = 1;
    }
    const int largest =
        host_window_largest_scale(unit_w, unit_h, known ? &usable : nullptr, borders);
    int scale = g_host.window_scale + delta;
    // The lower limit is applied last, so a screen too small for even one unit still gives scale
    // 1.
    if (scale > largest) scale = largest;
    if (scale < 1) scale = 1;
    g_host.window_scale = scale;
    const int w = unit_w * scale, h = unit_h * scale;
    sdl3_set_window_size(g_window, w, h);
    if (!known) {
        sdl3_center_window(g_window);
        return;
    }
    // The resized window is centred on the mouse pointer and then pushed back into the usable
    // area.
    int mx = 0, my = 0;
    sdl3_global_mouse(&mx, &my);
    int x = mx - w / 2, y = my - h / 2;
    const int max_x = usable.x + usable.w - w - borders[1] - borders[3];
    const int max_y = usable.y + usable.h - h - borders[0] - borders[2];
    // The near edge is checked after the far one, so a window too big for the area keeps its top
    // left visible. With usable.y = 0 and a top border of 31, y ends up no lower than 31, which
    // leaves room for the title bar.
    if (x > max_x) x = max_x;
    if (x < usable.x + borders[1]) x = usable.x + borders[1];
    if (y > max_y) y = max_y;
    if (y < usable.y + borders[0]) y = usable.y + borders[0];
    sdl3_set_window_position(g_window, x, y);
}

SdlHitTest host_window_hit_test(SdlWindow* window, int x, int y) {
    if (sdl3_window_flags(window) & kSdlWindowFullscreen) return kSdlHitNormal;
    // Checked before the edges, so holding Ctrl moves the window from anywhere, including the
    // resize border.
    if (sdl3_mod_state() & (kSdlKmodLCtrl | kSdlKmodRCtrl)) return kSdlHitDraggable;
    int w = 0, h = 0;
    sdl3_window_size(window, &w, &h);
    constexpr int kEdge = 20;
    const bool left = x < kEdge, right = x >= w - kEdge, top = y < kEdge, bottom = y >= h - kEdge;
    // Corners come before sides, as a corner point also satisfies both side tests. In a window 800
    // wide, x from 0 to 19 is left and from 780 is right.
    if (top && left) return kSdlHitResizeTopLeft;
    if (top && right) return kSdlHitResizeTopRight;
    if (bottom && left) return kSdlHitResizeBottomLeft;
    if (bottom && right) return kSdlHitResizeBottomRight;
    if (top) return kSdlHitResizeTop;
    if (bottom) return kSdlHitResizeBottom;
    if (left) return kSdlHitResizeLeft;
    if (right) return kSdlHitResizeRight;
    return kSdlHitNormal;
}

// Finds bindings by trying a fixed set of keys with no modifier, Shift and Ctrl, so a command
// bound to any other key is listed as unbound. If several match, the last one tried is printed.
void host_keymap_dump() {
    static const char* const kNames[] = {"VolumeUp", "VolumeDown", "SaveStateMenu",
                                         "Rewind",   "Screenshot", "DisplayPerf",
                                         "Pause",    "Reset",      "OpenLauncher"};
    static const char* const kProbes[] = {"Keypad +", "Keypad -", "F11", "F12", "f", "p",
                                          "=",        "-",        "F7",  "F8",  "r", "l"};
    static const struct {
        u16 mod;
        const char* prefix;
    } kMods[] = {{0, ""}, {kSdlKmodLShift, "Shift+"}, {kSdlKmodLCtrl, "Ctrl+"}};
    for (const char* name : kNames) {
        const int row = hotkey_row_find(name);
        const u16 command = row >= 0 ? kHotkeyRows[row].first : 0;
        char found[64] = "";
        for (const char* probe : kProbes) {
            const u32 key = sdl3_key_from_name(probe);
            for (const auto& m : kMods)
                if (key && config_key_lookup(key, m.mod) == command)
                    std::snprintf(found, sizeof found, "%s%s", m.prefix, sdl3_key_name(key));
        }
        std::fprintf(stderr, "[keymap] %s = %s\n", name,
                     found[0] ? found : "(unbound among the probed keys)");
    }
}
