// The launcher's own gamepads: up to eight SDL gamepads opened while the launcher runs,
// apart from the game host's, with an optional gyro reading, and the two activity tests of
// the binding-capture pages.  Ids are SDL3 joystick ids (sdl3_get_gamepads), the same as an
// SdlEvent's pad_id.  UI thread only.
#pragma once

#include "launcher/lumo_pad_info.h"

#include <cstdint>

struct SdlGamepad;

constexpr int kLumoPadSlotCount = 8;
constexpr int kLumoPadButtons = 26;
constexpr int kLumoPadAxes = 6;
// An axis beyond this either way counts as moved.
constexpr int kLumoPadIdleAxis = 7999;

struct LumoPadSlot {
    uint32_t instance_id;
    SdlGamepad* gamepad; // null: the slot is free
    int32_t gyro_on;     // this slot switched the pad's gyro on
};

// Lists the connected pads into out (at most min(capacity, 8)), opening a slot for each
// listed pad and closing the slots of pads no longer listed; the count listed.  With
// want_gyro the pads' gyros are switched on and read, without it switched off.
int lumo_pads_poll(LumoPadInfo* out, int capacity, int want_gyro);
// The open slot that holds the pad, or null.
LumoPadSlot* lumo_pad_slot_find(uint32_t instance_id);
// 1 when the pad is not open, or no button is down and every axis lies within ±7999.
int lumo_pad_idle(uint32_t instance_id);
// Bit i set while gamepad button i (0..25) is down; 0 when the pad is not open.
uint32_t lumo_pad_buttons(uint32_t instance_id);
// Switches off the gyros the slots switched on, closes every pad and clears the slots.
void lumo_pads_close_all();
