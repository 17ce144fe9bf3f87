// View 7: the room the player hosts or has joined.  Seats and the spectator table with
// drag-and-drop moves, kick, swap requests with their snooze, the room chat, "Game ROM
// needed", ROOM with the addresses to share, and the action bar with PLAY.
#pragma once

#include <cstdint>

struct LumoModel;
struct LumoTheme;
struct LumoNetplayProvider;
struct LumoNetplayMember;
struct LumoLobbyRoomView;

// One table of rows over a part of the snapshot: the seats or the spectator places.
struct LumoSeatTable {
    const LumoNetplayMember* members; // indexed by row
    const uint8_t* taken;
    int32_t first_seat; // seat number of row 0
    bool spectators;
    const char* prefix; // "P" or "S"
};

// What a member row needs besides its own table: every table, for drops between them.
struct LumoSeatContext {
    LumoModel* model;
    const LumoTheme* theme;
    const LumoNetplayProvider* provider;
    const LumoSeatTable* tables;
    int table_count;
    bool local_is_host;
};

void lumo_page_lobby_room(LumoModel* model, const LumoTheme* theme);
// Drawn by the footer while view 7 is shown.
void lumo_page_lobby_actions(LumoModel* model, const LumoTheme* theme, float x, float y,
                             float height, float width);
void lumo_page_players(LumoModel* model, const LumoTheme* theme,
                       const LumoNetplayProvider* provider, const LumoLobbyRoomView& room);
void lumo_page_seat_table(const LumoSeatContext& context, int table, const char* id,
                          const char* heading, int first_row, int row_count);
void lumo_page_member_row(const LumoSeatContext& context, int table, int row);
void lumo_page_game_needed(LumoModel* model, const LumoTheme* theme, const LumoLobbyRoomView& room);
void lumo_page_room_info(LumoModel* model, const LumoTheme* theme,
                         const LumoNetplayProvider* provider);
void lumo_page_p2_memcard(LumoModel* model, const LumoTheme* theme,
                          const LumoNetplayProvider* provider, const LumoNetplayMember& member,
                          bool local_is_host);
void lumo_np_game_pick_request(LumoModel* model);
// Why the host's PLAY cannot start yet, in the order the checks run; null when it can.
const char* lumo_np_play_blocked(const LumoLobbyRoomView& room);

// A drop of the member in seat from_seat onto the row of seat to_seat in table to_table:
// the host's move, or the local player's seat or swap request.  Failures are status lines.
void lumo_np_member_drop(const LumoSeatContext& context, int from_seat, int to_table, int to_row);

// The "Keep my seat" snooze: seconds left, 0 when it does not run.
double lumo_np_swap_snooze_left();
void lumo_np_swap_snooze_clear();
