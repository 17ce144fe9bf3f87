/*
 * Checks the lobby room page and the functions behind it: the seat tables, dragging members, swap
 * requests, the conditions for starting, the action bar and the room details. NpLobbyFixture
 * supplies a fake provider whose fields the tests change between frames, and the results are read
 * from the drawn text, the model's status line or the calls the fake recorded. Seats are counted
 * from 0 while labels start at P1, and spectator places start at seat 8, so seat 9 is S2. Where a
 * dialog is involved, the text is read from a second frame, because the first only opens and sizes
 * it.
 */
#include "launcher/pages/lumo_np_room.h"

#include "launcher/pages/lumo_np_launch.h"
#include "tests/launcher/pages/np_lobby_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(LumoNpRoom, HostAndGuestSeeSeatsAndChat) {
    for (bool host : {true, false}) {
        NpLobbyFixture f;
        f.in_room(host);
        // Member 0 is Wren, the host, and member 1 is Moss, who is the local player when host is
        // false.
        f.fake.members[1].ready = 1;
        f.fake.members[1].latency_ms = 61;
        f.room();
        const std::string text = f.room();
        for (const char* part : {"PLAYERS", "  2 / 2 seated", "P1", "P2", "Wren", "Moss", "Host",
                                 "Connected", "CHAT", "ready when you are"})
            EXPECT_TRUE(has(text, part)) << part << (host ? " host" : " guest");
        EXPECT_EQ(has(text, "61 ms"), host); // the local player's own row shows none
        EXPECT_EQ(has(text, "Drag a row to move a player to another seat."), host);
        EXPECT_EQ(f.fake.local_ready, 0); // no game chosen
    }
}

TEST(LumoNpRoom, SpectatorTableAndTheHostWatching) {
    NpLobbyFixture f;
    f.in_room(true);
    f.with_spectators();
    // Seat 9 is the second spectator place, so S1 stays open above Tallow.
    LumoNetplayMember watcher = fake_member(9, "Tallow", "acct-tallow");
    watcher.spectator = 1;
    f.fake.members.push_back(watcher);
    f.room();
    std::string text = f.room();
    for (const char* part : {"Players", "Spectators", "Spectator", "S1", "S2", "Open seat",
                             "Tallow", "Watching", "drag between the tables"})
        EXPECT_TRUE(has(text, part)) << part;
    // Moves the host to S1, which must bring up the note about hosting from there.
    f.fake.members[0].seat = 8;
    f.fake.members[0].spectator = 1;
    text = f.room();
    EXPECT_TRUE(has(text, "You are hosting from the spectator table"));
}

// One drag and what it should cause. from_seat is a seat number, while the target is a table (0
// players, 1 spectators) and a row in it. A result of 0 means the provider agrees. The three lists
// hold the exact calls expected, so an empty one means that call must not be made, and an empty
// status means no message.
struct DropCase {
    const char* what;
    bool host;
    int from_seat;
    int to_table, to_row;
    int move_result, self_result, swap_result;
    bool no_swap_slot;
    int can_run;
    std::vector<std::pair<int, int>> moves;
    std::vector<int> seats_asked, swaps_asked;
    const char* status;
};

// The role and the target decide which call is made. The host moves others directly, and itself
// into the spectator table. Anyone taking an open player seat for themselves asks for that seat,
// and a guest dropped on an occupied one asks for a swap. Dragging an empty seat, dropping on the
// same seat, or a guest dragging someone else does nothing.
TEST(LumoNpRoom, DropsMoveAskOrRefuse) {
    // Seats: P1 Wren (host), P2 Moss, P3 open; spectator places S1 (seat 8) open, S2 Tallow.
    const DropCase cases[] = {
        {"host moves a guest", true, 1, 0, 2, 0, 0, 0, false, 1, {{1, 2}}, {}, {}, ""},
        {"host's move refused",
         true,
         1,
         0,
         2,
         1,
         0,
         0,
         false,
         1,
         {{1, 2}},
         {},
         {},
         "Could not move Moss to P3."},
        {"onto its own seat", true, 1, 0, 1, 0, 0, 0, false, 1, {}, {}, {}, ""},
        {"a seat nobody holds", true, 2, 0, 1, 0, 0, 0, false, 1, {}, {}, {}, ""},
        {"host into the spectators", true, 0, 1, 0, 0, 0, 0, false, 1, {{0, 8}}, {}, {}, ""},
        {"host may not watch",
         true,
         0,
         1,
         0,
         0,
         0,
         0,
         false,
         0,
         {},
         {},
         {},
         "This room cannot run the match with the host in the spectator table."},
        {"host's own seat among seats asks", true, 0, 0, 2, 0, 0, 0, false, 1, {}, {2}, {}, ""},
        {"guest asks for an open seat", false, 1, 0, 2, 0, 0, 0, false, 1, {}, {2}, {}, ""},
        {"guest's seat refused",
         false,
         1,
         0,
         2,
         0,
         1,
         0,
         false,
         1,
         {},
         {2},
         {},
         "Could not move to P3 (seat refused by the host)."},
        {"guest asks the host to swap", false, 1, 0, 0, 0, 0, 0, false, 1, {}, {}, {0}, ""},
        {"swap refused",
         false,
         1,
         0,
         0,
         0,
         0,
         1,
         false,
         1,
         {},
         {},
         {0},
         "Could not ask Wren to swap seats."},
        {"no swap operation", false, 1, 0, 0, 0, 0, 0, true, 1, {}, {}, {}, "P1 is taken."},
        {"guest moves someone else", false, 0, 0, 2, 0, 0, 0, false, 1, {}, {}, {}, ""},
        {"watcher onto the host's seat",
         false,
         9,
         0,
         0,
         0,
         0,
         0,
         false,
         0,
         {},
         {},
         {},
         "This room cannot run the match with the host in the spectator table."},
    };
    for (const DropCase& c : cases) {
        NpLobbyFixture f;
        f.in_room(c.host);
        LumoNetplayMember seats[kLumoRoomSeats] = {f.fake.members[0], f.fake.members[1]};
        uint8_t taken[kLumoRoomSeats] = {1, 1};
        LumoNetplayMember watchers[kLumoRoomSpectators] = {};
        // Tallow is the local player only in the case where a guest drags seat 9. Moss then gives
        // up the local mark below, so that one member holds it.
        watchers[1] = fake_member(9, "Tallow", "acct-tallow", 0, c.from_seat == 9 && !c.host);
        watchers[1].spectator = 1;
        if (c.from_seat == 9) seats[1].local = 0;
        uint8_t watching[kLumoRoomSpectators] = {0, 1};
        // A table gives its members, which rows are taken, its first seat number, whether it is
        // for spectators and its label letter. Row 0 of the second table is therefore seat 8,
        // which is why the host's move there is expected as {0, 8}.
        const LumoSeatTable tables[2] = {{seats, taken, 0, false, "P"},
                                         {watchers, watching, 8, true, "S"}};
        f.fake.move_result = c.move_result;
        f.fake.move_self_result = c.self_result;
        f.fake.ask_swap_result = c.swap_result;
        f.fake.room_can_run = c.can_run;
        // Without the swap call the page can only say that the seat is taken.
        if (c.no_swap_slot) f.fake.table.np_ask_swap = nullptr;
        const LumoSeatContext context{f.model.get(), &f.theme, &f.fake.table, tables, 2, c.host};
        // Calls the drop handler directly, with no mouse or drawing involved. In the last case the
        // drop is refused before any swap is asked for, since it would put the host in the
        // spectator table of a room that cannot run that way.
        lumo_np_member_drop(context, c.from_seat, c.to_table, c.to_row);
        EXPECT_EQ(f.fake.moves, c.moves) << c.what;
        EXPECT_EQ(f.fake.seats_asked, c.seats_asked) << c.what;
        EXPECT_EQ(f.fake.swaps_asked, c.swaps_asked) << c.what;
        EXPECT_STREQ(f.model->netplay_status, c.status) << c.what;
    }
}

TEST(LumoNpRoom, KeepMySeatDeclinesTheNextRequestsFor30Seconds) {
    NpLobbyFixture f;
    f.in_room(true);
    // A name in swap_name stands for a waiting request, and swap_seat is where the asker sits now.
    f.fake.swap_name = "Moss";
    f.fake.swap_seat = 1;
    f.room();
    std::string text = f.room();
    EXPECT_TRUE(has(text, "Moss wants to swap seats with you."));
    EXPECT_TRUE(has(text, "They are in P2; you would move there."));
    auto page = [&] { lumo_page_lobby_room(f.model.get(), &f.theme); };
    ASSERT_TRUE(f.press("Swap seats?", "Keep my seat", page));
    // 0 is the answer for declining. The check below allows for up to a second passing since the
    // button was pressed.
    EXPECT_EQ(f.fake.swap_answer, 0);
    EXPECT_GT(lumo_np_swap_snooze_left(), 29.0);

    // Resetting the answer to -1 shows that the 0 below is a new one, given by the page without
    // opening the dialog.
    f.fake.swap_answer = -1;
    f.fake.swap_name = "Moss"; // asks again at once
    text = f.room();
    EXPECT_EQ(f.fake.swap_answer, 0);
    EXPECT_FALSE(has(text, "wants to swap seats"));
    EXPECT_TRUE(has(text, "Declining seat requests for another 30 s."));
}

TEST(LumoNpRoom, SwapFromTheSpectatorTableNamesThePlace) {
    NpLobbyFixture f;
    f.in_room(true);
    f.with_spectators();
    // The longest name the fake can hand over must still leave the rest of the sentence intact.
    f.fake.swap_name = std::string(64, 'x'); // fills the buffer
    f.fake.swap_seat = 9;
    f.room();
    const std::string text = f.room();
    EXPECT_TRUE(has(text, "They are watching from S2; you would move there and they would take "
                          "your seat."));
}

TEST(LumoNpRoom, OwnSwapRequestStates) {
    const struct {
        int state;
        const char* shown;
        int cleared;
    } cases[] = {
        {1, "Waiting for the other player to accept the seat swap", 0},
        {2, nullptr, 1},
        {-1, "That player kept their seat.", 0},
    };
    for (const auto& c : cases) {
        NpLobbyFixture f;
        f.in_room(false);
        f.fake.swap_outcome = c.state;
        // Set to zero after entering the room, so that the count covers just the page drawn below.
        f.fake.swap_outcomes_cleared = 0;
        const std::string text = f.room();
        if (c.shown) {
            EXPECT_TRUE(has(text, c.shown)) << c.state;
        }
        // An accepted swap (state 2) has nothing to show and must be cleared by the page; the
        // count is a lower bound.
        EXPECT_GE(f.fake.swap_outcomes_cleared, c.cleared) << c.state;
    }
}

TEST(LumoNpRoom, PlayExplainsTheFirstCheckThatFails) {
    LumoLobbyRoomView ready{};
    ready.seated = 2;
    // Each failing case also breaks the check that comes next, so the message proves the order:
    // enough players, own game, own files, everyone ready, then the others' files. With nothing
    // wrong the function returns null and play is allowed.
    const struct {
        void (*shape)(LumoLobbyRoomView&);
        const char* why;
    } cases[] = {
        {[](LumoLobbyRoomView&) {}, nullptr},
        {[](LumoLobbyRoomView& r) { r.seated = 1, r.no_game = 1; },
         "Waiting for another player to join"},
        {[](LumoLobbyRoomView& r) { r.no_game = 1, r.local_needed_count = 1; },
         "Select your copy of the game first"},
        {[](LumoLobbyRoomView& r) { r.local_needed_count = 1, r.not_ready_count = 1; },
         "Select the files this lobby's mods need first"},
        {[](LumoLobbyRoomView& r) { r.not_ready_count = 1, r.needs_files_count = 1; },
         "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
        {[](LumoLobbyRoomView& r) { r.needs_files_count = 1; },
         "Waiting for every player to select the files this lobby's mods need"},
    };
    for (const auto& c : cases) {
        LumoLobbyRoomView room = ready;
        c.shape(room);
        const char* why = lumo_np_play_blocked(room);
        if (c.why)
            EXPECT_STREQ(why, c.why);
        else
            EXPECT_EQ(why, nullptr);
    }
}

TEST(LumoNpRoom, GameRomNeededOpensUntilPutOff) {
    NpLobbyFixture f;
    f.in_room(false);
    auto page = [&] { lumo_page_lobby_room(f.model.get(), &f.theme); };
    f.room();
    std::string text = f.room();
    EXPECT_TRUE(has(text, "Every player runs the match from their own copy of Glimmerfen."));
    // Later must hold for the following frames while the player stays in this room.
    ASSERT_TRUE(f.press("Game ROM needed", "Later", page));
    text = f.room();
    EXPECT_FALSE(has(text, "Every player runs the match"));
    // Leaving the room forgets it was put off.
    f.draw([&] { lumo_page_lobby_actions(f.model.get(), &f.theme, 0, 800, 60, 1100); });
    ASSERT_TRUE(f.press("##host", "Leave Lobby", [&] {
        lumo_page_lobby_actions(f.model.get(), &f.theme, 0, 800, 60, 1100);
    }));
    EXPECT_EQ(f.fake.leaves, 1);
    EXPECT_EQ(f.model->view, kLumoViewLobbyBrowser);
    // Clearing this flag lets the browser ask for a new list of lobbies after leaving.
    EXPECT_FALSE(f.model->lobby_list_requested);
    // The same model enters again; the dialog shows once more because leaving dropped the earlier
    // Later.
    f.fake.in_lobby = 1; // joined again
    lumo_set_view(f.model.get(), kLumoViewLobbyRoom);
    f.room();
    text = f.room();
    EXPECT_TRUE(has(text, "Every player runs the match"));
}

TEST(LumoNpRoom, ActionBarForHostAndGuest) {
    for (bool host : {true, false}) {
        NpLobbyFixture f;
        f.in_room(host);
        auto bar = [&] { lumo_page_lobby_actions(f.model.get(), &f.theme, 0, 800, 60, 1100); };
        f.draw(bar);
        const std::string text = f.draw(bar);
        EXPECT_TRUE(has(text, "Leave Lobby"));
        EXPECT_TRUE(has(text, host ? "Settings" : "Room Info"));
        // The card at the bar's right end, without a game.
        page_hover(f.ui, ImVec2(990, 830), [&] { PageFixture::host(bar); });
        // The host is told what blocks Play, in the same words lumo_np_play_blocked() uses for a
        // missing game. A guest has no Play button and reads what the match is waiting for.
        EXPECT_TRUE(has(f.draw(bar), host ? "Select your copy of the game first"
                                          : "The match cannot start until you select your copy "
                                            "of the game."));
        ASSERT_TRUE(f.press("##host", host ? "Settings" : "Room Info", bar));
        // Settings and Room Info are one dialog under two labels, opened by the same flag.
        EXPECT_TRUE(f.model->lobby_settings_open);
    }
}

TEST(LumoNpRoom, RoomInfoForLanAndOnlineRooms) {
    NpLobbyFixture f;
    f.in_room(true);
    auto info = [&] { lumo_page_room_info(f.model.get(), &f.theme, &f.fake.table); };
    // An online room lists its server and relay; the LAN cases below list addresses in their
    // place.
    f.fake.relay_text = "relay.example:3478";
    std::string text = f.draw(info);
    EXPECT_TRUE(has(text, "Lobby Server"));
    EXPECT_TRUE(has(text, "Match Relay"));
    EXPECT_TRUE(has(text, "relay.example:3478"));

    const struct {
        const char* address;
        const char* public_ip;
        const char* shown_public;
    } cases[] = {
        {"192.168.1.20:7800", "203.0.113.9", "203.0.113.9"},
        {"192.168.1.20", "", "Unavailable"},
    };
    for (const auto& c : cases) {
        f.model->in_lan_lobby = 1;
        // The page asks for the public address once and remembers having done so. Without this
        // reset the second case would still hold the address from the first.
        f.model->public_ip_asked = 0;
        std::snprintf(f.model->lan_lobby_address, sizeof f.model->lan_lobby_address, "%s",
                      c.address);
        f.fake.public_address = c.public_ip;
        // The first frame fetches the address, and the text is taken from the next one. An empty
        // answer is stored as "Unavailable".
        f.draw(info);
        EXPECT_STREQ(f.model->public_ip, c.shown_public) << c.address;
        text = f.draw(info);
        EXPECT_TRUE(has(text, "LAN IP Address")) << c.address;
        EXPECT_TRUE(has(text, "Public IP Address")) << c.address;
    }
}

TEST(LumoNpRoom, HostileMembersAndLogsDraw) {
    NpLobbyFixture f;
    f.in_room(true);
    // Four player seats and no spectators leave seats 8 and 1000 without a row, so both members
    // must be left out and not used as an index.
    f.fake.seat_count = 4;
    LumoNetplayMember far = fake_member(8, "Far", "acct-far");
    LumoNetplayMember way_off = fake_member(1000, "WayOff", "acct-off");
    // Names and chat lines with percent signs must come out as plain text and never act as a
    // format.
    LumoNetplayMember formats = fake_member(2, "%s%n%s", "acct-f");
    LumoNetplayMember full = fake_member(3, "", "");
    // These fields are filled to the last byte with no terminator, so each reader has to stop at
    // the field's size.
    std::memset(full.name, 'N', sizeof full.name);
    std::memset(full.account_id, 'A', sizeof full.account_id);
    std::memset(full.country, 'Z', sizeof full.country);
    std::memset(full.mod_hint, 'h', sizeof full.mod_hint);
    full.mods_known = 1;
    full.files_to_select = 1;
    f.fake.members.insert(f.fake.members.end(), {far, way_off, formats, full});
    f.fake.room_chat.clear();
    // Times run from 1 to 10000, and the scroll mark must end up at the time of the newest line.
    for (int i = 0; i < 10000; ++i)
        f.fake.room_chat.push_back(fake_chat("%n%n", "%s%s%s", "acct-x", i + 1.0f));
    // Draws without collecting text, which keeps the long chat quick to run.
    auto page = [&] { PageFixture::host([&] { lumo_page_lobby_room(f.model.get(), &f.theme); }); };
    f.ui.frame(page);
    f.ui.frame(page);
    EXPECT_EQ(f.model->chat_scroll_mark, 10000.0f);
    f.fake.room_chat.resize(3); // a text log draws every line: keep it short
    const std::string text = f.room();
    EXPECT_FALSE(has(text, "Far"));
    EXPECT_FALSE(has(text, "WayOff"));
    EXPECT_TRUE(has(text, "%s%n%s"));
    EXPECT_TRUE(has(text, std::string(sizeof full.name, 'N').c_str()));
    // One letter more than the field holds would mean that the reading ran on into the next field.
    EXPECT_FALSE(has(text, std::string(sizeof full.name + 1, 'N').c_str()));
    EXPECT_TRUE(has(text, "Needs files"));
    EXPECT_TRUE(has(text, "%s%s%s"));
}

} // namespace
