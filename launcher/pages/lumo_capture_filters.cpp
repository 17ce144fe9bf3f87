#include "launcher/pages/lumo_capture_filters.h"

#include "launcher/lumo_binds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_pads.h"
#include "platform/sdl3_compat.h"
#include "services/text.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

LumoOptionCapture g_lumo_option_capture{};

namespace {
// SDL keycodes of the two keys every capture answers to.
constexpr uint32_t kKeyBackspace = 8, kKeyEscape = 27;
// A stick or trigger counts as moved beyond this value either way.
constexpr int kAxisDeadRange = 19999;
// Left and right Ctrl, Shift, Alt and GUI.
constexpr uint32_t kFirstModifierScancode = 224, kLastModifierScancode = 231;
// SDL gamepad buttons of the d-pad: up, down, left, right.
constexpr int kDpadUp = 11, kDpadRight = 14;
// Pad binding codes: a button b is b + 1, an axis 100 + 2 x axis (+1 positive), a chord
// 1000 + the button mask.  Bit 31 would not fit a positive code.
constexpr int32_t kAxisCodeBase = 100, kChordCodeBase = 1000;
constexpr int kChordButtons = 31;
// The PlayStation store's key codes of mouse buttons 1..5.
constexpr int32_t kMouseKeyBase = 512;

// The consoles whose key store holds a second key per input.
bool multi_slot(const LumoModel* m) {
    return lumo_profile_is(m, "psx") || lumo_profile_is(m, "n64") || lumo_profile_is(m, "gb") ||
           lumo_profile_is(m, "gbc");
}

// The host shows its own action table: bindings go into the settings arrays.
bool generic_store(const LumoModel* m) {
    return m->host.has_assist_actions && !lumo_profile_is(m, "psx");
}

int player_index(const LumoModel* m) { return std::clamp(m->selected_player, 0, 7); }

// Ends the step: the guided sequence moves on, any other capture ends.
void finish(LumoModel* m) {
    if (m->map_all_active) lumo_capture_map_all_next(m);
    else lumo_capture_cancel(m);
}

bool is_pad_input(const SdlEvent* e) {
    return e->type == kSdlEventGamepadButtonDown || e->type == kSdlEventGamepadButtonUp ||
           e->type == kSdlEventGamepadAxis;
}

bool beyond_dead_range(int value) { return value < -kAxisDeadRange || value > kAxisDeadRange; }

int32_t axis_code(int axis, bool positive) {
    return kAxisCodeBase + 2 * axis + (positive ? 1 : 0);
}

// The selected player's pad: the one assigned, else the connected pad with its GUID; 0 when
// none is known.
int player_pad(const LumoModel* m) {
    const int p = player_index(m);
    if (m->pad_instance[p] != 0) return m->pad_instance[p];
    if (m->settings.input_source[p] != 2 || !m->settings.pad_guid[p][0]) return 0;
    int ids[16];
    const int count = sdl3_get_gamepads(ids, 16);
    for (int i = 0; i < count; ++i) {
        char guid[40];
        sdl3_gamepad_guid_for_id(ids[i], guid, sizeof guid);
        if (std::strcmp(guid, m->settings.pad_guid[p]) == 0) return ids[i];
    }
    return 0;
}

void unbind(LumoModel* m) {
    if (m->keyfile_active) {
        lumo_binds_nes_set_key(m, m->keyfile_row, 0);
        lumo_capture_cancel_keyfile(m);
        return;
    }
    if (m->hotkey_active) {
        lumo_binds_set_hotkey(m, m->hotkey_index, 0, 0);
        lumo_capture_cancel_hotkey(m);
        return;
    }
    if (!m->capture_active) return;
    const int player = player_index(m) + 1;
    const int index = m->capture_index;
    const bool settings_store = generic_store(m) || m->capture_assist;
    if (m->capture_from_pad) {
        if (settings_store) lumo_capture_store_pad(m, 0);
        else lumo_binds_set_pad_source(m, player, index, 0, 0, 0);
    } else if (settings_store) {
        lumo_capture_store_key(m, 0);
        if (m->capture_assist) lumo_binds_psx_set_assist_key(m, index, 0);
    } else if (lumo_profile_is(m, "n64")) {
        lumo_binds_n64_set_source(m, player, index, m->capture_key_slot, 0, -1);
    } else if (multi_slot(m)) {
        lumo_binds_psx_set_key(m, player, index, m->capture_key_slot, 0);
    } else {
        lumo_binds_set_key(m, player, index, 0);
    }
    finish(m);
}

// An assist action takes a button, a chord of buttons or an axis of any pad.
void capture_assist_pad(LumoModel* m, const SdlEvent* e) {
    int32_t code = 0;
    if (e->type == kSdlEventGamepadButtonDown) {
        uint32_t mask = lumo_pad_buttons(static_cast<uint32_t>(e->pad_id));
        if (e->button >= 0 && e->button < kChordButtons) mask |= 1u << e->button;
        mask &= (1u << kChordButtons) - 1;
        if (std::popcount(mask) > 1) {
            code = kChordCodeBase + static_cast<int32_t>(mask);
        } else {
            // Select alone is the shortcut modifier and cannot be bound.
            if (std::strcmp(lumo_gamepad_button_name(e->button), "select") == 0) return;
            code = lumo_assist_binding_code(m, m->capture_index, e->button);
        }
    } else if (e->type == kSdlEventGamepadAxis && beyond_dead_range(e->value)) {
        code = axis_code(e->axis, e->value > 0);
    } else {
        return;
    }
    lumo_capture_store_pad(m, code);
    lumo_capture_cancel(m);
}

// A console button takes a button or an axis of the selected player's pad.
void capture_button_pad(LumoModel* m, const SdlEvent* e) {
    if (!is_pad_input(e)) return;
    const int pad = player_pad(m);
    // Consoles that tell pads apart listen to no pad until the player has one.
    if (pad == 0 && (lumo_profile_is(m, "psx") || lumo_profile_is(m, "n64"))) return;
    if (pad != 0 && e->pad_id != pad) return;
    const int from = pad != 0 ? pad : e->pad_id;
    if (m->map_all_wait_idle) {
        if (lumo_pad_idle(static_cast<uint32_t>(from))) m->map_all_wait_idle = 0;
        return;
    }
    const bool psx = lumo_profile_is(m, "psx");
    const int index = m->capture_index;
    const int player = player_index(m) + 1;
    if (e->type == kSdlEventGamepadButtonDown) {
        const bool dpad = e->button >= kDpadUp && e->button <= kDpadRight;
        // The d-pad of a PlayStation pad binds the four directions and nothing else.
        if (psx && index <= 3 && e->button != kDpadUp + index) return;
        if (psx && index > 3 && dpad) return;
        if (generic_store(m)) lumo_capture_store_pad(m, e->button + 1);
        else lumo_binds_set_pad_source(m, player, index, 1, e->button, 0);
        finish(m);
    } else if (e->type == kSdlEventGamepadAxis && beyond_dead_range(e->value)) {
        // Its sticks bind only the stick directions.
        if (psx && e->axis >= 0 && e->axis <= 3 && (index < 16 || index > 23)) return;
        if (generic_store(m)) lumo_capture_store_pad(m, axis_code(e->axis, e->value >= 0));
        else lumo_binds_set_pad_source(m, player, index, 2, e->axis, e->value > 0 ? 1 : -1);
        finish(m);
    }
}

// A key (or, where the store takes them, a mouse button) for a console button, an assist
// action or a hotkey.
void capture_key(LumoModel* m, const SdlEvent* e) {
    const int player = player_index(m) + 1;
    const int index = m->capture_index;
    const int slot = m->capture_key_slot;
    if (e->type == kSdlEventMouseButtonDown) {
        if (m->capture_active && !m->capture_assist && multi_slot(m) && m->capture_button &&
            e->button >= 1 && e->button <= 5) {
            lumo_binds_psx_set_key(m, player, index, slot, kMouseKeyBase + e->button);
            finish(m);
        }
        return;
    }
    if (e->type != kSdlEventKeyDown) return;
    const auto scancode = static_cast<int32_t>(e->scancode);
    if (!m->capture_active) {
        // A hotkey waits for its key; the modifiers held with it are part of it.
        if (e->scancode >= kFirstModifierScancode && e->scancode <= kLastModifierScancode) return;
        lumo_binds_set_hotkey(m, m->hotkey_index, e->key, e->mod);
        lumo_capture_cancel_hotkey(m);
        return;
    }
    if (m->map_all_active && e->repeat) return;
    if (generic_store(m) || m->capture_assist) {
        lumo_capture_store_key(m, scancode);
        if (m->capture_assist) lumo_binds_psx_set_assist_key(m, index, scancode);
    } else if (lumo_profile_is(m, "n64")) {
        lumo_binds_n64_set_source(m, player, index, slot, 1, scancode);
    } else if (multi_slot(m)) {
        lumo_binds_psx_set_key(m, player, index, slot, scancode);
    } else {
        lumo_binds_set_key(m, player, index, scancode);
    }
    finish(m);
}
} // namespace

void lumo_option_capture_reset() { g_lumo_option_capture = LumoOptionCapture{}; }

void lumo_option_capture_arm(uint32_t owner, uint32_t slot, bool wheel_allowed, int32_t frame) {
    lumo_option_capture_reset();
    g_lumo_option_capture.owner = owner;
    g_lumo_option_capture.slot = slot;
    g_lumo_option_capture.wheel_allowed = wheel_allowed ? 1 : 0;
    g_lumo_option_capture.stamp = frame;
}

bool lumo_option_capture_expire(int32_t frame, bool any_window_focused) {
    const LumoOptionCapture& c = g_lumo_option_capture;
    if (c.owner == 0 || (frame - c.stamp <= 1 && any_window_focused)) return false;
    lumo_option_capture_reset();
    return true;
}

bool lumo_capture_binding_event(const SdlEvent* e) {
    LumoOptionCapture& c = g_lumo_option_capture;
    if (!e || c.owner == 0) return false;
    switch (e->type) {
    case kSdlEventKeyDown:
        if (e->repeat) return false;
        if (e->key == kKeyEscape) {
            lumo_option_capture_reset();
            return true;
        }
        if (e->scancode >= 1 && e->scancode < kSdlScancodeCount)
            std::snprintf(c.result, sizeof c.result, "key:%u", e->scancode);
        return true;
    case kSdlEventKeyUp:
    case kSdlEventMouseButtonUp: return true;
    case kSdlEventMouseButtonDown:
        if (e->button >= 1 && e->button <= 5)
            std::snprintf(c.result, sizeof c.result, "mouse:%d", e->button);
        return true;
    case kSdlEventMouseWheel:
        // The adapter has already undone a flipped wheel: positive is up.
        if (c.wheel_allowed && e->wheel_y != 0.0f)
            std::snprintf(c.result, sizeof c.result, "%s",
                          e->wheel_y > 0.0f ? "wheel:up" : "wheel:down");
        return true;
    default: return false;
    }
}

namespace {
bool g_capture_escaped = false;
} // namespace

bool lumo_capture_take_escape() {
    const bool escaped = g_capture_escaped;
    g_capture_escaped = false;
    return escaped;
}

bool lumo_capture_pad_binding(LumoModel* m, const SdlEvent* e) {
    if (!m || !e || (!m->capture_active && !m->keyfile_active && !m->hotkey_active)) return false;
    if (e->type == kSdlEventKeyDown && e->key == kKeyEscape) {
        g_capture_escaped = true;
        lumo_capture_cancel(m);
        lumo_capture_cancel_hotkey(m);
        lumo_capture_cancel_keyfile(m);
        return true;
    }
    if (e->type == kSdlEventKeyDown && e->key == kKeyBackspace) {
        // A held Backspace unbinds once and never binds itself.
        if (!e->repeat) unbind(m);
        return true;
    }
    if (m->keyfile_active) {
        if (e->type == kSdlEventKeyDown) {
            lumo_binds_nes_set_key(m, m->keyfile_row, static_cast<int32_t>(e->scancode));
            lumo_capture_cancel_keyfile(m);
        }
    } else if (m->capture_active && m->capture_from_pad) {
        if (m->capture_assist) capture_assist_pad(m, e);
        else capture_button_pad(m, e);
    } else {
        capture_key(m, e);
    }
    return true;
}

const char* lumo_gamepad_button_name(int button) {
    struct Rename {
        const char* sdl;
        const char* shown;
    };
    static constexpr Rename kRenames[] = {{"back", "select"},       {"leftstick", "l3"},
                                          {"rightstick", "r3"},     {"leftshoulder", "l1"},
                                          {"rightshoulder", "r1"}};
    const char* name = sdl3_gamepad_string_for_button(button);
    if (!name) return "button";
    for (const Rename& r : kRenames)
        if (std::strcmp(name, r.sdl) == 0) return r.shown;
    return name;
}

void lumo_binding_text(int32_t code, char* out, size_t size) {
    if (!out || size == 0) return;
    char text[96] = "(unbound)";
    if (code >= 1 && code < kAxisCodeBase) {
        std::snprintf(text, sizeof text, "%s", lumo_gamepad_button_name(code - 1));
    } else if (code >= kAxisCodeBase && code < kChordCodeBase) {
        const char* axis = sdl3_gamepad_string_for_axis((code - kAxisCodeBase) / 2);
        std::snprintf(text, sizeof text, "%s%c", axis ? axis : "axis", code % 2 ? '+' : '-');
    } else if (code >= kChordCodeBase) {
        const auto mask = static_cast<uint32_t>(code - kChordCodeBase);
        if (mask != 0) text[0] = '\0';
        for (int bit = 0; bit < 32; ++bit) {
            if (!(mask & (1u << bit))) continue;
            text_appendf(text, sizeof text, "%s%s", text[0] ? " + " : "",
                         lumo_gamepad_button_name(bit));
        }
    }
    std::snprintf(out, size, "%s", text);
}
