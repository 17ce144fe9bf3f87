// The current room as the room pages draw it each frame, the host's match start with its
// automatic input delay and prediction, and taking a match the provider has launched into
// the settings.  Every provider call is skipped when netplay is off, the provider is
// missing or the slot is absent.  UI thread only.
#pragma once

#include "launcher/lumo_online_provider.h"

#include <cstdint>

struct LumoModel;

constexpr int kLumoRoomSeats = 8;
constexpr int kLumoRoomSpectators = 4;

// Rebuilt (zeroed) every frame; lives for that frame only.
struct LumoLobbyRoomView {
    LumoNetplayMember seats[kLumoRoomSeats]; // by seat number
    uint8_t seat_taken[kLumoRoomSeats];
    LumoNetplayMember spectators[kLumoRoomSpectators]; // by seat number - spectator_base
    uint8_t spectator_taken[kLumoRoomSpectators];
    int32_t seat_count;      // 2..8
    int32_t spectator_count; // 0..4
    int32_t spectator_base;
    int32_t seated;
    int32_t not_ready_count; // seated guests not ready or lacking mods
    char not_ready_names[160];
    int32_t needs_files_count; // seated guests with every mod but files still to select
    char needs_files_text[256];
    int32_t local_needed_count; // files the lobby's mods need from the local player
    char local_needed_names[160];
    uint8_t no_game;
    uint8_t is_host;
    uint8_t link_layout;
};

// Stores the room's seat count in room_max_players when the provider answers one.
void lumo_np_room_snapshot(LumoModel* model, const LumoNetplayProvider* provider,
                           LumoLobbyRoomView* out);

// Input delay for the room's highest latency (negative counts as 0).
int lumo_np_auto_input_delay(int highest_latency_ms, bool rollback);
// Rollback prediction window for an input delay.
int lumo_np_auto_prediction(int input_delay);

// The host's PLAY: rollback, delay and prediction, then the start; its outcome is a line in
// netplay_status, or the launch taken at once.
void lumo_np_start_match(LumoModel* model, const LumoNetplayProvider* provider);
// Takes a pending launch into settings.netplay_launch and asks to play; a launch refused for
// a missing game is finished, one refused by the lobby's mods stays pending.
void lumo_np_launch(LumoModel* model);

// The local PSX-Link console: -1 outside the PlayStation profile, else 0 or 1.
int32_t lumo_np_psx_link_seat(const LumoModel* model);
