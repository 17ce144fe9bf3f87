/*
 * Edits the launcher model in place: who plays with which device, which binding is being listened
 * for, and the mouse, multitap, light-gun and stylus options. A begin function sets the capture
 * flags, the index and the keyboard or pad side; a later store call looks its target up through
 * capture_target and writes it if the side matches. Storing leaves the capture armed, so the
 * caller has to cancel it or step on with lumo_capture_map_all_next. Player numbers are clamped
 * before they index the per-player arrays, and a null model is accepted by the functions declared
 * in the header.
 */
#include "launcher/lumo_input_capture.h"

#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_nes_binds.h"
#include "launcher/lumo_pad_binds.h"
#include "launcher/lumo_profiles.h"
#include "services/text.h"

#include <algorithm>
#include <cstring>

namespace {
// Bounds the step that indexes g_lumo_psx_capture_order without a further check, so the table
// needs an entry for steps 1 to 23.
constexpr int kMapAllSteps = 24;

// Without a model or a profile the answer is 12, which is why begin_button returns a count even
// for a null model.
int profile_buttons(const LumoModel* model) {
    return model && model->profile ? model->profile->button_count : 12;
}

// The model must not be null. A null list or a count below 1 reads as "no list", so callers may
// loop over the list once this is true.
bool profile_lists_pad_types(const LumoModel* model) {
    return model->profile && model->profile->pad_types && model->profile->pad_type_count >= 1;
}

// Both flags are needed before the launcher may change a player's pad type; the model must not be
// null.
bool pad_types_chosen_here(const LumoModel* model) {
    return model->host.uses_pad_types && model->host.pad_types_from_profile;
}

// A host that gives 0 or less still has one player, and one that gives more than 8 is cut to 8.
int player_limit(const LumoModel* model) { return std::clamp(model->host.max_players, 1, 8); }

// Keeps a stale or wild selection inside the rows 0 to 7 that the settings are indexed with.
int selected(const LumoModel* model) { return std::clamp(model->selected_player, 0, 7); }

// Starts on the keyboard side and stops the other kinds. The map-all fields are left alone, so a
// running sequence survives the start of each step.
void start_key_capture(LumoModel* model, int index, int slot) {
    model->capture_assist = 0;
    model->capture_button = 1;
    model->keyfile_active = 0;
    model->hotkey_active = 0;
    model->capture_active = 1;
    model->capture_index = index;
    model->capture_key_slot = slot;
    model->capture_from_pad = 0;
}

// A button capture of the console's button when it exists; the count either way.
int begin_button(LumoModel* model, int index, int slot) {
    const int count = profile_buttons(model);
    // An index of 24 or more arms nothing, even when the profile claims more buttons; the uncut
    // count is still returned.
    if (model && index >= 0 && index < std::min(count, 24)) start_key_capture(model, index, slot);
    return count;
}

// The target of a store: the assist action or the selected player's button, or null.
int32_t* capture_target(LumoModel* model, bool from_pad) {
    // The stored flag is compared as a bool with the caller's side, so a key pressed during a pad
    // capture finds no target and is dropped.
    if (!model || !model->capture_active || (model->capture_from_pad != 0) != from_pad ||
        model->capture_index < 0)
        return nullptr;
    LumoSettings& s = model->settings;
    const int index = model->capture_index;
    if (model->capture_assist) {
        if (index >= model->host.assist_count) return nullptr;
        return from_pad ? &s.assist_button[index] : &s.assist_key[index];
    }
    // The capture does not record a player, so the binding goes to whoever is selected when the
    // input arrives.
    const int player = selected(model);
    // This count follows the chosen pad type and may be lower than the profile's count used when
    // the capture began; a button past it is not stored.
    if (index >= lumo_pad_button_count(model, player)) return nullptr;
    return from_pad ? &s.pad_binding[player][index] : &s.key_binding[player][index];
}

// The multitap matters when the host allows more than two players; the model must not be null.
bool multitap_on_psx(const LumoModel* model) {
    return lumo_profile_is(model, "psx") && model->host.max_players > 2;
}
} // namespace

int lumo_capture_begin_button(LumoModel* model, int index) { return begin_button(model, index, 0); }

void lumo_capture_begin_button_mode(LumoModel* model, int index, int mode) {
    begin_button(model, index, mode == 1 ? 1 : 0);
}

int lumo_capture_begin_button_pad(LumoModel* model, int index) {
    const int count = begin_button(model, index, 0);
    // Has to follow begin_button, which puts every new capture on the keyboard side.
    if (model && model->capture_active) model->capture_from_pad = 1;
    return count;
}

void lumo_capture_begin_assist(LumoModel* model, int index, int from_pad) {
    if (!model || index < 0 || index >= model->host.assist_count) return;
    // Makes capture_target read the index as an assist action instead of a button of the selected
    // player.
    model->capture_assist = 1;
    model->hotkey_active = 0;
    model->capture_active = 1;
    model->capture_from_pad = from_pad ? 1 : 0;
    model->capture_index = index;
    model->capture_key_slot = 0;
}

void lumo_capture_begin_keyfile(LumoModel* model, int row) {
    if (!model || row < 0 || row > 11) return;
    // With capture_active off, the two store functions find no target while a keyboard-file row
    // listens.
    model->capture_active = 0;
    model->capture_from_pad = 0;
    model->hotkey_active = 0;
    model->keyfile_active = 1;
    model->keyfile_row = row;
}

void lumo_capture_begin_hotkey(LumoModel* model, int index) {
    // The range 0 to 19 matches the twenty labels of lumo_hotkey_label.
    if (!model || index < 0 || index > 19) return;
    model->capture_active = 0;
    model->keyfile_active = 0;
    model->hotkey_active = 1;
    model->hotkey_index = index;
}

void lumo_capture_map_all_start(LumoModel* model) {
    if (!model || !lumo_profile_is(model, "psx")) return;
    model->map_all_active = 1;
    model->map_all_wait_idle = 0;
    // Step 0 goes straight to button 0; the order table is read from step 1 on.
    model->map_all_step = 0;
    if (lumo_selected_player_has_gamepad(model))
        lumo_capture_begin_button_pad(model, 0);
    else if (profile_buttons(model) >= 1)
        start_key_capture(model, 0, 0);
}

void lumo_capture_map_all_next(LumoModel* model) {
    if (!model || !model->map_all_active) return;
    // The step is raised first: 22 becomes 23 and reads the last entry used, and the next call
    // reaches 24, which ends the run and clears its state.
    if (++model->map_all_step >= kMapAllSteps) {
        model->map_all_active = 0;
        model->map_all_wait_idle = 0;
        model->capture_active = 0;
        model->capture_from_pad = 0;
        model->map_all_step = 0;
        return;
    }
    const int button = g_lumo_psx_capture_order[model->map_all_step];
    // The device is looked up again at each step, so a player whose source changes midway
    // continues on the new one.
    if (lumo_selected_player_has_gamepad(model)) {
        model->map_all_wait_idle = 1;
        lumo_capture_begin_button_pad(model, button);
    } else {
        model->map_all_wait_idle = 0;
        lumo_capture_begin_button(model, button);
    }
}

// Ends a button or assist capture together with a map-all run. Bindings already stored stay, and
// keyboard-file and hotkey captures have their own cancel.
void lumo_capture_cancel(LumoModel* model) {
    if (!model) return;
    model->capture_active = 0;
    model->capture_from_pad = 0;
    model->map_all_active = 0;
    model->capture_assist = 0;
    model->map_all_wait_idle = 0;
    model->map_all_step = 0;
}

void lumo_capture_cancel_keyfile(LumoModel* model) {
    if (model) model->keyfile_active = 0;
}

void lumo_capture_cancel_hotkey(LumoModel* model) {
    if (model) model->hotkey_active = 0;
}

void lumo_capture_store_key(LumoModel* model, int32_t scancode) {
    if (int32_t* target = capture_target(model, false)) *target = scancode;
}

void lumo_capture_store_pad(LumoModel* model, int32_t code) {
    if (int32_t* target = capture_target(model, true)) *target = code;
}

// Valid codes start at 1, so 0 can mean "no code". Button 3 gives 4 for an ordinary action and 8 +
// 1000 = 1008 for the pointer action. Button 31 still gives 32 in the ordinary form but 0 in the
// mask form. A null model gets the ordinary form.
int32_t lumo_assist_binding_code(const LumoModel* model, int assist, int button) {
    if (button < 0 || button > 31) return 0;
    if (model && assist == model->host.pointer_assist_action) {
        // The one-button mask must stay within the code's 32 bits.
        return button > 30 ? 0 : static_cast<int32_t>((1u << button) + 1000u);
    }
    return button + 1;
}

void lumo_set_input_source(LumoModel* model, int player, int source, int32_t instance,
                           const char* name, const char* guid) {
    if (!model) return;
    const int p = std::clamp(player, 0, 7);
    LumoSettings& s = model->settings;
    s.input_source[p] = std::clamp(source, 0, 2);
    if (s.input_source[p] == 2) {
        model->pad_instance[p] = instance;
        // The claim is the instance plus one, so instance 0 becomes 1 and stays distinct from 0,
        // "no claim". The addition is unsigned because a signed one could overflow at the largest
        // instance.
        s.pad_claim[p] = static_cast<int32_t>(static_cast<uint32_t>(instance) + 1u);
        text_copy_utf8(model->pad_name[p], sizeof model->pad_name[p], name ? name : "Gamepad");
        // Without a guid the player keeps the gamepad source, yet lumo_selected_player_has_gamepad
        // answers false.
        text_copy_utf8(s.pad_guid[p], sizeof s.pad_guid[p], guid ? guid : "");
    } else {
        // Leaving the gamepad drops its whole identity, so no old name, guid or claim stays with a
        // keyboard or empty player.
        model->pad_instance[p] = 0;
        s.pad_claim[p] = 0;
        model->pad_name[p][0] = '\0';
        s.pad_guid[p][0] = '\0';
    }
    // Comes last because the default is derived from the source just stored.
    lumo_pad_type_default_for_source(model, p);
}

void lumo_pad_type_default_for_source(LumoModel* model, int player) {
    // Where the profile lists its own pad types, a change of source does not touch the type.
    if (!model || !pad_types_chosen_here(model) || profile_lists_pad_types(model)) return;
    const int p = std::clamp(player, 0, 7);
    LumoSettings& s = model->settings;
    // Keyboard gives type 2 and gamepad type 1; a player with no source keeps the type held
    // before.
    if (s.input_source[p] == 1) s.pad_type[p] = 2;
    if (s.input_source[p] == 2) s.pad_type[p] = 1;
}

void lumo_set_pad_type(LumoModel* model, int player, int type) {
    if (!model || !pad_types_chosen_here(model)) return;
    // Two players have a type of their own here; a higher number lands on player 1, as it does in
    // lumo_pad_button_count.
    const int p = std::clamp(player, 0, 1);
    LumoSettings& s = model->settings;
    if (profile_lists_pad_types(model)) {
        const LumoConsoleProfile* profile = model->profile;
        // A type that the profile does not list matches no entry and leaves the setting unchanged.
        for (int i = 0; i < profile->pad_type_count; ++i)
            if (profile->pad_types[i].id == type) s.pad_type[p] = type;
    } else if (s.input_source[p] == 1) {
        // A keyboard player can hold no type but 2, so other requests are ignored.
        if (type == 2) s.pad_type[p] = 2;
    } else {
        type = std::clamp(type, 0, 2);
        // Type 0 is not stored: a request of 0 or below becomes 1, and 7 is clamped to 2.
        s.pad_type[p] = type == 0 ? 1 : type;
    }
}

int lumo_pad_button_count(const LumoModel* model, int player) {
    // Starts from the profile's count and takes the pad type's own count when the type is listed;
    // an unlisted type keeps the profile's.
    int count = profile_buttons(model);
    if (model && profile_lists_pad_types(model)) {
        const int type = model->settings.pad_type[std::clamp(player, 0, 1)];
        const LumoConsoleProfile* profile = model->profile;
        for (int i = 0; i < profile->pad_type_count; ++i)
            if (profile->pad_types[i].id == type) {
                count = profile->pad_types[i].button_count;
                break;
            }
    }
    return std::clamp(count, 0, 24);
}

void lumo_set_keyboard_mouse(LumoModel* model, int with_mouse) {
    if (!model || !model->host.has_keyboard_mouse) return;
    LumoSettings& s = model->settings;
    // Applies to player 0 and clears the same pad identity fields as lumo_set_input_source does
    // for a keyboard.
    s.input_source[0] = 1;
    model->pad_instance[0] = 0;
    s.pad_claim[0] = 0;
    model->pad_name[0][0] = '\0';
    s.pad_guid[0][0] = '\0';
    if (pad_types_chosen_here(model) && !profile_lists_pad_types(model)) s.pad_type[0] = 2;
    s.mouse_mode = with_mouse ? 1 : 0;
}

void lumo_set_deadzone(LumoModel* model, int player, int percent) {
    if (model) model->settings.deadzone[std::clamp(player, 0, 7)] = std::clamp(percent, 0, 100);
}

void lumo_set_mouse_button(LumoModel* model, int mouse_button, int console_button) {
    if (!model || mouse_button < 0 || mouse_button > 2) return;
    // Any negative button is stored as -1, the single form for "unbound"; there is no upper limit
    // here.
    model->settings.mouse_button[mouse_button] = console_button < 0 ? -1 : console_button;
}

float lumo_set_mouse_sensitivity(LumoModel* model, float value) {
    if (!(value >= 0.01f)) value = 0.01f; // not a number too
    value = std::min(value, 0.5f);
    if (model) model->settings.mouse_sensitivity = value;
    return value;
}

void lumo_toggle_mouse_invert_x(LumoModel* model) {
    if (model) model->settings.mouse_invert_x = !model->settings.mouse_invert_x;
}

void lumo_toggle_mouse_invert_y(LumoModel* model) {
    if (model) model->settings.mouse_invert_y = !model->settings.mouse_invert_y;
}

int lumo_player_count(const LumoModel* model) {
    if (!model) return 1;
    const int n = player_limit(model);
    // A PlayStation host with four players counts 2 while the multitap is off and 4 once it is on.
    return (lumo_profile_is(model, "psx") && n > 2 && !model->settings.psx_multitap) ? 2 : n;
}

int lumo_port_count(const LumoModel* model) {
    if (!model) return 0;
    int n = player_limit(model);
    if (lumo_profile_is(model, "psx") && model->host.max_players > 2 &&
        !model->settings.psx_multitap)
        n = 2;
    // Such a profile ignores the host's port_count: eight players give 4 ports. Otherwise the
    // smaller number wins, so port_count 2 with eight players gives 2.
    if (model->profile && model->profile->ports_limit_paks) return std::clamp(n, 0, 4);
    return std::clamp(std::min(model->host.port_count, n), 0, 4);
}

int lumo_psx_multitap_shown(const LumoModel* model) { return model && multitap_on_psx(model); }

int lumo_psx_multitap_on(const LumoModel* model) {
    return lumo_psx_multitap_shown(model) && model->settings.psx_multitap;
}

int lumo_psx_multitap_available(const LumoModel* model) {
    // Not available when the host fixes the pad type itself and that type is 2; otherwise the same
    // condition as being shown.
    return model && multitap_on_psx(model) &&
           !(!model->host.pad_types_from_profile && model->host.default_pad_type == 2);
}

int lumo_psx_multitap_analog_on(const LumoModel* model) {
    return lumo_psx_multitap_available(model) && model->settings.psx_multitap_analog;
}

void lumo_psx_multitap_toggle(LumoModel* model) {
    if (!model || !multitap_on_psx(model)) return;
    model->settings.psx_multitap = !model->settings.psx_multitap;
    // Switching off shrinks the player count to 2, so a selection of player 3 has to move to
    // player 1.
    if (!model->settings.psx_multitap) {
        const int count = lumo_player_count(model);
        if (model->selected_player >= count) model->selected_player = std::max(count - 1, 0);
    }
}

void lumo_psx_multitap_analog_toggle(LumoModel* model) {
    if (lumo_psx_multitap_available(model))
        model->settings.psx_multitap_analog = !model->settings.psx_multitap_analog;
}

int lumo_virtual_stylus_available(const LumoModel* model) {
    return model && model->host.has_virtual_stylus;
}

int lumo_virtual_stylus_enabled(const LumoModel* model) {
    // An untouched setting of 0 counts as enabled; the toggle writes 1 or -1, so a choice by the
    // user stays distinct from it.
    return lumo_virtual_stylus_available(model) && model->settings.virtual_stylus >= 0;
}

void lumo_toggle_virtual_stylus(LumoModel* model) {
    if (!lumo_virtual_stylus_available(model)) return;
    model->settings.virtual_stylus = model->settings.virtual_stylus < 0 ? 1 : -1;
}

namespace {
// Flips one light-gun option; the NES file keeps both unless the host keeps them itself.
void toggle_zapper(LumoModel* model, uint8_t* on, int32_t* setting) {
    if (!model || !model->zapper_available) return;
    *on = !*on;
    // The flag flipped above is a field of the model, so the file call below already passes its
    // new value. The settings form is 1 or -1, not 1 or 0.
    if (model->host.has_assist_actions)
        *setting = *on ? 1 : -1;
    else
        binds_nes_set_zapper_option(lumo_binds_bindings_path("keybinds.ini"),
                                    model->zapper_mouse_on, model->zapper_crosshair_on);
}
} // namespace

void lumo_zapper_toggle_crosshair(LumoModel* model) {
    if (model)
        toggle_zapper(model, &model->zapper_crosshair_on, &model->settings.zapper_crosshair);
}

void lumo_zapper_toggle_mouse(LumoModel* model) {
    if (model) toggle_zapper(model, &model->zapper_mouse_on, &model->settings.zapper_mouse);
}

void lumo_open_controller_page(LumoModel* model, int player) {
    if (!model) return;
    model->view = 2;
    model->selected_player = std::clamp(player, 0, 7);
}

// Both the source and a stored guid are required; a gamepad source alone is not enough.
bool lumo_selected_player_has_gamepad(const LumoModel* model) {
    if (!model) return false;
    const int p = selected(model);
    return model->settings.input_source[p] == 2 && model->settings.pad_guid[p][0] != '\0';
}

// The result may point into the model or its settings, so it holds only until the player's device
// changes.
const char* lumo_label_input_source(const LumoModel* model, int player) {
    static constexpr const char* kSources[3] = {"None", "Keyboard", "Gamepad"};
    if (!model) return kSources[0];
    const int p = std::clamp(player, 0, 7);
    const LumoSettings& s = model->settings;
    const int source = s.input_source[p];
    if (source == 2) {
        // A usable pad name comes first, then the guid, then the plain word.
        if (pad_binds_name_usable(model->pad_name[p])) return model->pad_name[p];
        return s.pad_guid[p][0] ? s.pad_guid[p] : "Gamepad";
    }
    if (source == 1 && p == 0 && model->host.has_keyboard_mouse)
        return s.mouse_mode == 0 ? "Keyboard" : "Keyboard + Mouse";
    // A source outside 0 to 2 reads as "None".
    return source >= 0 && source <= 2 ? kSources[source] : kSources[0];
}

const char* lumo_hotkey_label(int index) {
    static constexpr const char* kLabels[20] = {
        "Fullscreen",     "Reset",          "Pause",           "Pause (dimmed)",
        "Fast-forward",   "Window bigger",  "Window smaller",  "Volume up",
        "Volume down",    "FPS readout",    "Toggle renderer", "Solar level up",
        "Solar level down", "Resume live solar", "Rewind",     "Save states menu",
        "Open launcher",  "Fast-forward toggle", "Quick save", "Quick load"};
    return index >= 0 && index < 20 ? kLabels[index] : "?";
}

void lumo_player_bindings_reset(LumoModel* model, int player) {
    // Without captured host defaults there is nothing to copy, and the current bindings stay.
    if (!model || !model->host.has_assist_actions || !model->has_host_defaults) return;
    const int p = std::clamp(player, 0, 7);
    std::memcpy(model->settings.key_binding[p], model->host_defaults.key_binding[p],
                sizeof model->settings.key_binding[p]);
    std::memcpy(model->settings.pad_binding[p], model->host_defaults.pad_binding[p],
                sizeof model->settings.pad_binding[p]);
}

// Assist bindings are shared by all players, so this resets them as a whole.
void lumo_assist_reset_defaults(LumoModel* model) {
    if (!model) return;
    std::memcpy(model->settings.assist_key, model->assist_default_key,
                sizeof model->settings.assist_key);
    std::memcpy(model->settings.assist_button, model->assist_default_button,
                sizeof model->settings.assist_button);
}
