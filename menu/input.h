// The menu's input: keys, pad buttons, the left stick and the mouse become MenuInput actions
// for the dispatch, after the captures have had their turn.
#pragma once

struct SdlEvent;

enum MenuPointerKind {
    kMenuPointerMotion,
    kMenuPointerClick,
    kMenuPointerRightClick,
    kMenuPointerWheelUp,
    kMenuPointerWheelDown,
};

void menu_handle_event(const SdlEvent& event);
// x and y in logical pixels.
void menu_pointer_event(int kind, float x, float y);
// A held d-pad direction fires again when its time has come (once per loop pass).
void menu_dpad_repeat();
// Forgets the held d-pad direction and the stick's position.
void menu_input_reset();
