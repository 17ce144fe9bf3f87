// Keyboard and gamepad input: the command ids and what they do, the eight pad slots with
// their pinning rules, the stick and trigger rules, the pad gestures and the window's size
// steps and hit test.
#pragma once

#include "platform/sdl3_compat.h"
#include "runtime/types.h"

constexpr int kPadSlots = 8;
constexpr u32 kPadButtonL3 = 1u << 7, kPadButtonR3 = 1u << 8;

struct HostPadSlot {
    u32 held;         // bits 0..14 SDL gamepad buttons, 15 left trigger, 16 right trigger
    i32 instance;     // SDL joystick instance id; -1 = free
    SdlJoystick* raw; // raw joysticks only
    u8 is_raw;
    u8 player;
    u8 stick;      // 0x10 Up, 0x20 Down, 0x40 Left, 0x80 Right
    u16 bound[17]; // the command taken at each button's press
    i16 stick_x, stick_y;
};

// The guest's controller words from every source (player 1 in bits 0..11, player 2 in
// 12..23) and, for players 3..8, keyboard, pad and command words.
struct HostInputWords {
    u32 keyboard12;
    u32 pad12;
    u16 keyboard[6], pad[6], command[6];
};

struct PadGesture {
    u16 controller_bits;
    u32 pad_buttons;
    u8 enabled;
    u8 latch;
};

extern HostPadSlot g_pad_slots[kPadSlots];
extern HostInputWords g_input;
extern PadGesture g_rewind_gesture;
extern PadGesture g_launcher_gesture;
// The launcher's pinning: per player an SDL instance id + 1 (0 = none).
extern i32 g_pad_pinned[kPadSlots];

int host_command_player(int command);
void host_command(int command, bool pressed);
void host_key_down(u32 key, u16 modifiers, bool pressed);
// True when the event was a pad or joystick event (consumed).
bool host_handle_device_event(const SdlEvent& event);
void host_pad_button(int slot, int button, bool pressed);
void host_pad_axis(int slot, int axis, int value);
int host_pad_slot_by_instance(int instance);
int host_sdl_button_index(int button);

// All eight slots free.
void host_pad_slots_reset();
void host_gamepads_init();
void host_gamepads_rescan();
void host_gamepad_open(int device_index);
void host_joystick_open_raw(int device_index);
bool host_pad_guid_pinned_elsewhere(int slot, int instance);

void host_gesture_parse(PadGesture* gesture, const char* text, const char* default_text,
                        const char* label, const char* key_name);
int host_gesture_button(const char* text, PadGesture* gesture, u32* pad_mask, const char* label,
                        const char* key_name);
// Fires once per press: enabled, all bits held, latch clear.
bool host_gesture_fires(PadGesture* gesture, u32 combined, u32 pad_held);

// Button -1 left trigger, -2 right trigger.
const char* host_pad_button_name(int button);
const char* host_command_button_name(int command_index);

void host_window_step_scale(int delta);
SdlHitTest host_window_hit_test(SdlWindow* window, int x, int y);
// The largest window scale for a usable area and borders (top, left, bottom, right).
int host_window_largest_scale(int unit_width, int unit_height, const SdlRect* usable,
                              const int borders[4]);
// KORVATH_KEYMAP_DUMP.
void host_keymap_dump();
// The stick direction bits of a left-stick position at a dead zone.
u8 host_stick_direction(int x, int y, int deadzone);
