// Keyboard and gamepad input: the pad slots, the pad gestures and the window's hit test.
#pragma once

#include "platform/sdl3_compat.h"
#include "runtime/types.h"

struct PadGesture {
    u16 controller_bits;
    u32 pad_buttons;
    u8 enabled;
    u8 latch;
};

extern PadGesture g_rewind_gesture;
extern PadGesture g_launcher_gesture;

// All eight player slots free.
void host_pad_slots_reset();
void host_gamepads_init();
void host_gesture_parse(PadGesture* gesture, const char* text, const char* default_text,
                        const char* label, const char* key_name);
SdlHitTest host_window_hit_test(SdlWindow* window, int x, int y);
