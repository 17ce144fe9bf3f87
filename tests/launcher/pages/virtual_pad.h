// One SDL2 virtual gamepad, listed and opened as the frame loop would: it is the one pad of
// the published pad list while it lives.
#pragma once

#include "launcher/lumo_pads.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "platform/sdl3_compat.h"

#include <string>

class VirtualPad {
  public:
    explicit VirtualPad(const char* name = "capture pad") {
        if (!sdl3_init(kSdlInitGamepad)) return;
        index_ = sdl3_attach_virtual_gamepad(name, 6, 21);
        g_lumo_pads = LumoConnectedPads{};
        if (index_ < 0) return;
        g_lumo_pads.count = lumo_pads_poll(g_lumo_pads.pads, kLumoPadSlotCount, 0);
        if (g_lumo_pads.count != 1) return;
        if (LumoPadSlot* slot = lumo_pad_slot_find(g_lumo_pads.pads[0].instance_id))
            stick_ = sdl3_gamepad_joystick(slot->gamepad);
    }
    ~VirtualPad() {
        lumo_pads_close_all();
        g_lumo_pads = LumoConnectedPads{};
        if (index_ >= 0) sdl3_detach_virtual_joystick(index_);
        sdl3_quit();
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    bool ready() const { return stick_ != nullptr; }
    const LumoPadInfo& info() const { return g_lumo_pads.pads[0]; }
    int id() const { return static_cast<int>(info().instance_id); }
    std::string guid() const { return info().guid; }
    // The pad's state as SDL will report it; the events it queues are not wanted here.
    void hold(int button, bool down) {
        sdl3_virtual_set_button(stick_, button, down);
        sdl3_pump_events();
        sdl3_flush_events();
    }

  private:
    int index_ = -1;
    SdlJoystick* stick_ = nullptr;
};
