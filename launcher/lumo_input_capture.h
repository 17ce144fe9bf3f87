// Who plays with what, and the interactive capture of a binding: players' input sources
// and pad types, the player and port counts with the PlayStation multitap, mouse, light
// gun and stylus options, and the capture states the controller pages arm before taking
// the next key or pad input.  Small synchronous operations on the model; UI thread only.
// An absent model does nothing or answers the default named.  Players are 0-based here.
#pragma once

#include <cstdint>

struct LumoModel;

// Capture.  At most one kind listens: a button or assist capture, a keyboard-file capture
// (the NES camera rows) or a hotkey capture; starting one stops the others.
int lumo_capture_begin_button(LumoModel* model, int index);
void lumo_capture_begin_button_mode(LumoModel* model, int index, int mode);
int lumo_capture_begin_button_pad(LumoModel* model, int index);
void lumo_capture_begin_assist(LumoModel* model, int index, int from_pad);
void lumo_capture_begin_keyfile(LumoModel* model, int row);
void lumo_capture_begin_hotkey(LumoModel* model, int index);
void lumo_capture_map_all_start(LumoModel* model);
void lumo_capture_map_all_next(LumoModel* model);
void lumo_capture_cancel(LumoModel* model);
void lumo_capture_cancel_keyfile(LumoModel* model);
void lumo_capture_cancel_hotkey(LumoModel* model);
// Store a captured input into the settings' assist or button bindings; the page ends the
// capture.
void lumo_capture_store_key(LumoModel* model, int32_t scancode);
void lumo_capture_store_pad(LumoModel* model, int32_t code);
// The pad code of a button bound to an assist action: button + 1, or the one-button mask
// form for the pointer assist action; 0 for buttons above 30.
int32_t lumo_assist_binding_code(const LumoModel* model, int assist, int button);

// Players and devices.  Source 0 none, 1 keyboard, 2 gamepad.
void lumo_set_input_source(LumoModel* model, int player, int source, int32_t instance,
                           const char* name, const char* guid);
void lumo_pad_type_default_for_source(LumoModel* model, int player);
void lumo_set_pad_type(LumoModel* model, int player, int type);
int lumo_pad_button_count(const LumoModel* model, int player);
void lumo_set_keyboard_mouse(LumoModel* model, int with_mouse);
void lumo_set_deadzone(LumoModel* model, int player, int percent);
void lumo_set_mouse_button(LumoModel* model, int mouse_button, int console_button);
float lumo_set_mouse_sensitivity(LumoModel* model, float value);
void lumo_toggle_mouse_invert_x(LumoModel* model);
void lumo_toggle_mouse_invert_y(LumoModel* model);
int lumo_player_count(const LumoModel* model);
int lumo_port_count(const LumoModel* model);
int lumo_psx_multitap_shown(const LumoModel* model);
int lumo_psx_multitap_on(const LumoModel* model);
int lumo_psx_multitap_available(const LumoModel* model);
int lumo_psx_multitap_analog_on(const LumoModel* model);
void lumo_psx_multitap_toggle(LumoModel* model);
void lumo_psx_multitap_analog_toggle(LumoModel* model);
int lumo_virtual_stylus_available(const LumoModel* model);
int lumo_virtual_stylus_enabled(const LumoModel* model);
void lumo_toggle_virtual_stylus(LumoModel* model);
void lumo_zapper_toggle_crosshair(LumoModel* model);
void lumo_zapper_toggle_mouse(LumoModel* model);
void lumo_open_controller_page(LumoModel* model, int player);
bool lumo_selected_player_has_gamepad(const LumoModel* model);
const char* lumo_label_input_source(const LumoModel* model, int player);
const char* lumo_hotkey_label(int index);
void lumo_player_bindings_reset(LumoModel* model, int player);
void lumo_assist_reset_defaults(LumoModel* model);
