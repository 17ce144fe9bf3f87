// Binding capture: the two filters the frame loop offers every SDL event to before ImGui
// sees it, and the texts that name pad bindings.  An event a filter consumes never reaches
// ImGui.  UI thread only.
//
// The option capture serves the binding rows of mod options; its record is launcher-wide.
// The model capture serves the controller, hotkey and assist pages through the capture
// state of the model (armed by the lumo_capture_begin_* operations).
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;
struct SdlEvent;

struct LumoOptionCapture {
    uint32_t owner; // ImGui id of the row that armed the capture; 0 = none
    uint32_t slot;  // which of the row's three slots takes the result
    int32_t stamp;  // ImGui frame at which the owning row last drew itself
    uint8_t wheel_allowed;
    char result[16]; // "" while waiting, else "key:<n>", "mouse:<n>", "wheel:up", "wheel:down"
};
extern LumoOptionCapture g_lumo_option_capture;

// Nothing captured (also at the start of every launcher run).
void lumo_option_capture_reset();
// A row's click: clears the record and arms it for that row and slot.
void lumo_option_capture_arm(uint32_t owner, uint32_t slot, bool wheel_allowed, int32_t frame);
// Called by every binding row before it draws: drops an armed capture whose row was last drawn
// more than one frame ago, or when no window has keyboard focus.  True when it dropped one.
bool lumo_option_capture_expire(int32_t frame, bool any_window_focused);

// The option-binding filter: while a row's capture is armed, takes keys, mouse buttons and
// wheel turns as the row's result.  True when the event was consumed.
bool lumo_capture_binding_event(const SdlEvent* event);
// The model capture: while a button, assist, keyboard-file or hotkey capture waits, takes the
// next key, mouse button, pad button or axis into the console's or the settings' bindings.
// Escape cancels every kind; Backspace unbinds.  True when the event was consumed.
bool lumo_capture_pad_binding(LumoModel* model, const SdlEvent* event);
// True once after Escape ended a waiting capture, then false until the next such Escape: a
// run of captures (Auto Map) stops with it, since the key never reaches the interface.
bool lumo_capture_take_escape();

// SDL's short name of a gamepad button with the launcher's words for a few ("select", "l1",
// "r1", "l3", "r3"); "button" when SDL has none.
const char* lumo_gamepad_button_name(int button);
// The text of a pad binding code: "(unbound)", a button name, an axis with "+" or "-", or a
// chord of button names joined by " + ".  Writes nothing when out is null or size is 0.
void lumo_binding_text(int32_t code, char* out, size_t size);
