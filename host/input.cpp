// Until input lands: no pads are opened, gestures stay off and the window is plain.
#include "host/input.h"

PadGesture g_rewind_gesture;
PadGesture g_launcher_gesture;

void host_pad_slots_reset() {}
void host_gamepads_init() {}

void host_gesture_parse(PadGesture* gesture, const char*, const char*, const char*, const char*) {
    *gesture = PadGesture{};
}

SdlHitTest host_window_hit_test(SdlWindow*, int, int) { return kSdlHitNormal; }
