/*
 * Keeps a fixed table of opened SDL gamepads in step with SDL's list. A poll fills the caller's
 * array, opens a slot for a listed pad that has none, sets and reads its gyro, and afterwards
 * closes the slots whose pad is not in that array. The button mask and the idle test find their
 * pad in the same table by instance id, so they know a pad only after a poll has opened it and
 * until it is closed.
 */
#include "launcher/lumo_pads.h"

#include "platform/sdl3_compat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {
LumoPadSlot g_slots[kLumoPadSlotCount];

void close_slot(LumoPadSlot* slot) {
    // The gyro goes off before the close, while the handle is still valid, and only if this slot
    // switched it on.
    if (slot->gyro_on) sdl3_gamepad_set_gyro(slot->gamepad, false);
    sdl3_close_gamepad(slot->gamepad);
    *slot = LumoPadSlot{};
}

LumoPadSlot* free_slot() {
    for (LumoPadSlot& slot : g_slots) {
        if (!slot.gamepad) return &slot;
    }
    return nullptr;
}

void open_slot(const LumoPadInfo& pad) {
    LumoPadSlot* slot = free_slot();
    if (!slot) return; // listed, but not opened
    SdlGamepad* gamepad = sdl3_open_gamepad_id(static_cast<int>(pad.instance_id));
    if (!gamepad) return;
    *slot = LumoPadSlot{pad.instance_id, gamepad, 0};
    char mapping[1024];
    sdl3_gamepad_mapping(gamepad, mapping, sizeof mapping);
    std::fprintf(stderr, "[launcher] gamepad opened: id=%u name=\"%s\" guid=%s mapping=\"%s\"\n",
                 pad.instance_id, pad.name[0] ? pad.name : "Gamepad",
                 pad.guid[0] ? pad.guid : "unknown", mapping);
}

void update_gyro(LumoPadSlot* slot, LumoPadInfo* pad, bool want_gyro) {
    if (!slot) return;
    if (!want_gyro) {
        if (slot->gyro_on) {
            sdl3_gamepad_set_gyro(slot->gamepad, false);
            slot->gyro_on = 0;
        }
        return;
    }
    // gyro_on is set only when SDL accepts the switch, so a refused one is tried again at the next
    // poll.
    if (!slot->gyro_on && sdl3_gamepad_has_gyro(slot->gamepad) &&
        sdl3_gamepad_set_gyro(slot->gamepad, true))
        slot->gyro_on = 1;
    float rates[3];
    if (slot->gyro_on && sdl3_gamepad_gyro(slot->gamepad, rates)) {
        pad->gyro_valid = 1;
        pad->gyro_z = rates[2];
    }
}
} // namespace

int lumo_pads_poll(LumoPadInfo* out, int capacity, int want_gyro) {
    if (!out || capacity < 1) return 0;
    const int n = std::min(capacity, kLumoPadSlotCount);
    // Zeroed entries leave gyro_valid at 0 unless a reading succeeds below.
    std::memset(out, 0, sizeof(LumoPadInfo) * static_cast<size_t>(n));
    std::vector<int> ids(static_cast<size_t>(std::max(sdl3_num_joysticks(), 0)));
    const int count = ids.empty() ? 0 : sdl3_get_gamepads(ids.data(), static_cast<int>(ids.size()));
    const int listed = std::min(count, n);
    for (int i = 0; i < listed; ++i) {
        LumoPadInfo& pad = out[i];
        pad.instance_id = static_cast<uint32_t>(ids[static_cast<size_t>(i)]);
        const char* name = sdl3_gamepad_name_for_id(ids[static_cast<size_t>(i)]);
        std::snprintf(pad.name, sizeof pad.name, "%s", name ? name : "Gamepad");
        sdl3_gamepad_guid_for_id(ids[static_cast<size_t>(i)], pad.guid, sizeof pad.guid);
        if (!lumo_pad_slot_find(pad.instance_id)) open_slot(pad);
        // Looked up again because opening may have failed or found no free slot; the null is then
        // ignored and the pad stays listed without a gyro.
        update_gyro(lumo_pad_slot_find(pad.instance_id), &pad, want_gyro != 0);
    }
    // This compares with the listed pads, not the connected ones: with capacity 2 and three pads,
    // a slot held by the third is closed.
    for (LumoPadSlot& slot : g_slots) {
        if (!slot.gamepad) continue;
        bool still_listed = false;
        for (int i = 0; i < listed; ++i)
            still_listed = still_listed || out[i].instance_id == slot.instance_id;
        if (!still_listed) close_slot(&slot);
    }
    return listed;
}

LumoPadSlot* lumo_pad_slot_find(uint32_t instance_id) {
    for (LumoPadSlot& slot : g_slots) {
        if (slot.gamepad && slot.instance_id == instance_id) return &slot;
    }
    return nullptr;
}

int lumo_pad_idle(uint32_t instance_id) {
    const LumoPadSlot* slot = lumo_pad_slot_find(instance_id);
    if (!slot) return 1;
    if (lumo_pad_buttons(instance_id) != 0) return 0;
    for (int axis = 0; axis < kLumoPadAxes; ++axis) {
        const int value = sdl3_gamepad_axis_value(slot->gamepad, axis);
        // Both limits count as idle: 7999 is still at rest, 8000 is movement.
        if (value < -kLumoPadIdleAxis || value > kLumoPadIdleAxis) return 0;
    }
    return 1;
}

uint32_t lumo_pad_buttons(uint32_t instance_id) {
    const LumoPadSlot* slot = lumo_pad_slot_find(instance_id);
    if (!slot) return 0;
    uint32_t mask = 0;
    for (int button = 0; button < kLumoPadButtons; ++button) {
        // The 26 buttons fit in the 32-bit mask, the last one at bit 25.
        if (sdl3_gamepad_button_down(slot->gamepad, button)) mask |= 1u << button;
    }
    return mask;
}

void lumo_pads_close_all() {
    for (LumoPadSlot& slot : g_slots) {
        if (slot.gamepad) close_slot(&slot);
    }
}
