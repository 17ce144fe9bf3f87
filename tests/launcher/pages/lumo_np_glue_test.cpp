/*
 * Checks the functions that carry data between LumoModel and the netplay provider's table of
 * function slots, with a fake provider standing behind that table. A test sets the answers the
 * fake will give, calls a lumo_np_ function, then compares the model's text fields and flags with
 * the counters and arguments the fake recorded. Model and fake keep their state through a test, so
 * later steps build on earlier ones and expected counts are often running totals. Where each table
 * row needs a clean start, the fixture is built inside the loop.
 */
#include "launcher/pages/lumo_np_glue.h"

#include "launcher/lumo_emoji.h"
#include "launcher/pages/lumo_np_browser.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_room.h"
#include "tests/launcher/pages/np_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

namespace {

// Pairs an error code from the provider with the exact line the player must read in
// netplay_status.
struct ErrorCase {
    const char* code;
    const char* status;
};

} // namespace

// Codes the launcher knows get a fixed sentence. Others fall through to "Lobby error: " plus the
// code itself, as "xyz" shows. The "%s%n" row proves that the code is inserted as data and never
// used as a format string. The cooldown row is the wording used while the matchmaker has given no
// reason.
TEST(LumoNpGlue, EveryErrorCodeBecomesItsLineAndIsCleared) {
    const ErrorCase cases[] = {
        {"password_invalid",
         "That password can't be used. Use a shorter one without control characters."},
        {"need_players", "Need two players before starting."},
        {"missing_endpoints",
         "Peer connection info missing \xE2\x80\x94 have guests rejoin, then retry Play."},
        {"host_relay_spectators", "A match carried by the host can't include spectators. Remove "
                                  "them and press Play again."},
        {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
        {"not_host", "Only the host can start the match."},
        {"not_all_ready", "Lobby server is outdated (ready gate). Retry Play, or redeploy "
                          "tessel-net-server main."},
        {"connect_timeout_ice", "Online connection timed out. Allow the game through your "
                                "firewall, then rejoin and retry."},
        {"connect_timeout_lan", "LAN connection timed out. Check the address, firewall, and "
                                "that both players are still in the lobby."},
        {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
        {"transport_unavailable",
         "Online transport could not start. This build must include ICE/NAT traversal."},
        {"netplay_start_failed", "Netplay could not start. Check the log and retry."},
        {"disc_mismatch", "Disc dump does not match the host (TOC / tracks). Mount the same "
                          "supported .cue dump."},
        {"version_mismatch", "Game version does not match the lobby."},
        {"game_mismatch", "This lobby is for a different game."},
        {"peer_needs_mods", "Cannot start yet: a player is missing mods this lobby uses. Open "
                            "Mods to see who, or turn the mod off."},
        {"peer_not_ready", "Cannot start yet: a player has not selected their copy of the game."},
        {"local_not_ready", "Cannot start yet: select your copy of the game first."},
        {"peer_needs_files", "Cannot start yet: a player has not selected the files this "
                             "lobby's mods need (a ROM of another game)."},
        {"need_mods", "This lobby needs mods you do not have. Open Mods to see which, install "
                      "them, then join again."},
        {"mod_offer_too_large",
         "Too many mods installed to announce to the lobby. Remove some and try again."},
        {"cooldown", "Matchmaking: Cooldown For Declining"},
        {"xyz", "Lobby error: xyz"},
        {"%s%n", "Lobby error: %s%n"},
    };
    NpFixture f;
    for (const ErrorCase& c : cases) {
        f.fake.error_code = c.code;
        // Read before the call, so that the check below demands exactly one clear for this code,
        // whatever earlier rows added to the counter.
        const int cleared = f.fake.errors_cleared;
        lumo_np_error_text(f.model(), &f.fake.table);
        EXPECT_STREQ(f.model()->netplay_status, c.status) << c.code;
        EXPECT_EQ(f.fake.errors_cleared, cleared + 1) << c.code;
    }
    // The cooldown names the matchmaker's reason when it gives one; the relay refusal
    // depends on whether a guest has a connection.
    f.fake.error_code = "cooldown";
    f.fake.matchmaking_error = "wait 30 s";
    lumo_np_error_text(f.model(), &f.fake.table);
    EXPECT_STREQ(f.model()->netplay_status, "Matchmaking: wait 30 s");
    // Too long for the line: cut before the character that does not fit whole.
    f.fake.error_code = "cooldown";
    // The prefix "Matchmaking: " has 13 bytes, so 145 letters bring the line to 158. The status
    // holds 159 bytes plus its terminator. The one byte left can't hold the two bytes of the last
    // character, and half of it would be invalid UTF-8, so both are dropped.
    f.fake.matchmaking_error = std::string(145, 'w') + "\xC3\xA9";
    lumo_np_error_text(f.model(), &f.fake.table);
    EXPECT_EQ(std::string(f.model()->netplay_status), "Matchmaking: " + std::string(145, 'w'));
    for (int lacks : {0, 1}) {
        f.fake.guest_lacks_connection = lacks;
        f.fake.error_code = "relay_unavailable";
        lumo_np_error_text(f.model(), &f.fake.table);
        // The expected text comes from lumo_netplay_start_error_text with the same flag, which
        // keeps the status line tied to that function's wording without repeating it here.
        EXPECT_STREQ(f.model()->netplay_status, lumo_netplay_start_error_text("relay_unavailable", lacks));
    }
    // No pending code: nothing is touched, nothing cleared.
    f.fake.error_code.clear();
    const int cleared = f.fake.errors_cleared;
    lumo_np_error_text(f.model(), &f.fake.table);
    EXPECT_EQ(f.fake.errors_cleared, cleared);
    // The error_null case must end the same way as the empty code: no clear is sent, so the
    // counter keeps its value.
    f.fake.error_null = true;
    lumo_np_error_text(f.model(), &f.fake.table);
    EXPECT_EQ(f.fake.errors_cleared, cleared);
}

// Refused names are reported inside the modal where the player can correct them, not in the status
// line, which stays empty. The refused player name is also wiped from the settings. Both codes
// still have to be cleared at the provider, which gives the total of two at the end.
TEST(LumoNpGlue, NameRefusalsReopenTheirModals) {
    NpFixture f;
    LumoModel* m = f.model();
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "Wren");
    f.fake.error_code = "name_rejected";
    lumo_np_error_text(m, &f.fake.table);
    EXPECT_STREQ(m->account_error_text, "That name can't be used. Please pick another one.");
    EXPECT_STREQ(m->settings.player_name, "");
    EXPECT_TRUE(m->name_modal_open && m->name_prompted);
    EXPECT_STREQ(m->netplay_status, "");

    f.fake.error_code = "lobby_name_rejected";
    lumo_np_error_text(m, &f.fake.table);
    EXPECT_STREQ(m->lobby_name_error_text, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_TRUE(m->host_modal_open);
    EXPECT_EQ(f.fake.errors_cleared, 2);
}

TEST(LumoNpGlue, ConnectAsksOnlyWhenIdleAndRefreshFollowsTheMode) {
    NpFixture f;
    LumoModel* m = f.model();
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "Wren");
    // Holds the connection in its pending state, so that the second lumo_np_connect meets an
    // attempt that is already running.
    f.fake.connect_completes = false;
    lumo_np_connect(m);
    EXPECT_EQ(f.fake.connects, 1);
    EXPECT_EQ(f.fake.player_name, "Wren");
    EXPECT_EQ(f.fake.lobby_requests, 1);
    EXPECT_TRUE(m->lobby_list_requested);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
    lumo_np_connect(m); // still connecting: no second attempt, but the list is asked again
    EXPECT_EQ(f.fake.connects, 1);
    EXPECT_EQ(f.fake.lobby_requests, 2);

    f.fake.connecting = 0;
    f.fake.connected = 1;
    m->netplay_status[0] = '\0';
    // A refresh asks for a new list, and an index into the old one could then point at a different
    // room. The selection therefore has to fall back to -1, the value for no selection.
    m->selected_lobby = 2;
    lumo_np_refresh(m);
    EXPECT_EQ(f.fake.connects, 1);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_EQ(m->selected_lobby, -1);

    // From here the refresh must pass the mode on as the lobby source and wipe the old status
    // text. The two refreshes together raise the request count from 2 to 4, so the one made while
    // connected in the earlier mode asked for a list as well.
    m->netplay_mode = 1;
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "old");
    m->lobby_list_requested = 0;
    lumo_np_refresh(m);
    EXPECT_EQ(f.fake.lobby_source, 1);
    EXPECT_EQ(f.fake.lobby_requests, 4);
    EXPECT_TRUE(m->lobby_list_requested);
    EXPECT_STREQ(m->netplay_status, "");
}

TEST(LumoNpGlue, JoiningTheSelectedRoom) {
    // One join attempt: the room's id, lock and seat count, the provider's answer, and what the
    // model must hold afterwards. The last three fields are compared only when the room is
    // unlocked and the answer is 0.
    struct Case {
        const char* id;
        int locked, seats, answer;
        const char* status;
        int in_lan;
        const char* lan_address;
        int room_players;
    };
    // An id starting with "lan:" marks a LAN room, and its address is the id without those four
    // characters. A seat count of 0 gives a room of 2. Answer -3 has its own sentence, while -1
    // gets the general one.
    const Case cases[] = {
        {"lan:192.168.1.4:7777", 0, 4, 0, "", 1, "192.168.1.4:7777", 4},
        {"room-9", 0, 0, 0, "", 0, "", 2}, // no seat count: the launcher's own limit
        {"room-9", 1, 2, 0, "", 0, "", 0}, // locked: the password modal finishes the join
        {"room-9", 0, 2, -3,
         "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.",
         0, "", 0},
        {"room-9", 0, 2, -1, "Could not join lobby.", 0, "", 0},
    };
    for (const Case& c : cases) {
        NpFixture f;
        LumoModel* m = f.model();
        LumoLobbyEntry entry = fake_lobby(c.id, "Room", 1, c.seats);
        entry.locked = c.locked;
        f.fake.lobbies = {entry};
        f.fake.join_result = c.answer;
        // A leftover address makes the second row meaningful: joining "room-9", which is no LAN
        // room, must empty this field and not merely leave it unset.
        std::snprintf(m->lan_lobby_address, sizeof m->lan_lobby_address, "stale");
        m->selected_lobby = 0;
        lumo_np_join_selected(m);
        SCOPED_TRACE(std::string(c.id) + " answer " + std::to_string(c.answer));
        EXPECT_STREQ(m->netplay_status, c.status);
        // A locked room must not reach the provider yet, because the password is still unknown.
        // The modal opens instead and no join is recorded.
        EXPECT_EQ(f.fake.joins.size(), c.locked ? 0u : 1u);
        EXPECT_EQ(m->join_password_modal_open, c.locked);
        if (c.locked || c.answer != 0) continue;
        EXPECT_EQ(f.fake.joins[0].target, c.id);
        EXPECT_EQ(f.fake.joins[0].password, "");
        // rfind with position 0 tests only the start of the string, so the port after the colon is
        // left open.
        EXPECT_EQ(f.fake.joins[0].local_address.rfind("0.0.0.0:", 0), 0u);
        EXPECT_EQ(m->in_lan_lobby, c.in_lan);
        EXPECT_STREQ(m->lan_lobby_address, c.lan_address);
        EXPECT_EQ(m->room_max_players, c.room_players);
    }
    // With nothing selected the player is told to choose a room. Index 3 is a selection for which
    // no entry is found, and that has a message of its own.
    NpFixture f;
    lumo_np_join_selected(f.model());
    EXPECT_STREQ(f.model()->netplay_status, "Select a lobby from the server list.");
    f.model()->selected_lobby = 3;
    lumo_np_join_selected(f.model());
    EXPECT_STREQ(f.model()->netplay_status, "Selected lobby is no longer available.");
}

TEST(LumoNpGlue, LanInterfacesAreListedOnceAndTheAdvertisedOneFollowsThePreference) {
    NpFixture f;
    LumoModel* m = f.model();
    // Index 0 has no address and index 3 repeats the address of index 1, so both are skipped. That
    // leaves indexes 1 and 2 plus the first four 172.16.0 entries, six in all. Indexes 8 to 11 are
    // there to show that reading stops after eight.
    f.fake.lan_interfaces = {fake_interface("", "empty"), fake_interface("10.0.0.5", "Wi-Fi"),
                             fake_interface("192.168.1.20", "Ethernet"),
                             fake_interface("10.0.0.5", "again")};
    for (int i = 0; i < 8; ++i)
        f.fake.lan_interfaces.push_back(fake_interface(("172.16.0." + std::to_string(i)).c_str(), ""));
    std::snprintf(m->preferred_ip, sizeof m->preferred_ip, "192.168.1.20");
    lumo_np_sync_lan_interfaces(m);
    // Indexes 0 to 7 only: two skipped, so six listed.
    ASSERT_EQ(m->lan_interface_count, 6);
    // Skipped entries leave no gap: the list is packed and keeps the provider's order. For the
    // repeated address the first label wins.
    EXPECT_STREQ(m->lan_interfaces[0].address, "10.0.0.5");
    EXPECT_STREQ(m->lan_interfaces[1].label, "Ethernet");
    EXPECT_STREQ(m->advertised_ip, "192.168.1.20");

    // With no preference and an advertised address that isn't in the list, the first listed
    // interface is taken. It is written to preferred_ip too, so both fields agree afterwards.
    m->preferred_ip[0] = '\0';
    std::snprintf(m->advertised_ip, sizeof m->advertised_ip, "nowhere");
    lumo_np_sync_lan_interfaces(m);
    EXPECT_STREQ(m->advertised_ip, "10.0.0.5");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.5");

    // When no interface is reported, the provider's single local address becomes the only entry,
    // under a label of the launcher's own. The preference left from the step before isn't in this
    // list and so doesn't decide the advertised address.
    f.fake.lan_interfaces.clear();
    f.fake.local_address = "192.168.7.7";
    lumo_np_sync_lan_interfaces(m);
    ASSERT_EQ(m->lan_interface_count, 1);
    EXPECT_STREQ(m->lan_interfaces[0].label, "Local network");
    EXPECT_STREQ(m->advertised_ip, "192.168.7.7");

    // With neither interfaces nor a local address the list is empty, and the advertised field
    // holds the word "Unavailable" in place of an address. Code that reads the field has to expect
    // that.
    f.fake.local_address.clear();
    lumo_np_sync_lan_interfaces(m);
    EXPECT_EQ(m->lan_interface_count, 0);
    EXPECT_STREQ(m->advertised_ip, "Unavailable");
}

TEST(LumoNpGlue, TheBlockedListGoesOncePerConnectionAndOnEachChange) {
    NpFixture f;
    LumoModel* m = f.model();
    // The moderation functions take no model, so their list lives outside the fixture. It is
    // loaded from the fixture's own folder here, and the entries are taken out again at the end so
    // that later tests don't inherit them.
    lumo_moderation_load(f.cwd.path().c_str());
    lumo_moderation_set("acct-a", "A", 2);
    lumo_np_push_blocked(m); // not connected: nothing, and what was sent is forgotten
    EXPECT_TRUE(f.fake.blocked_sent.empty());
    f.fake.connected = 1;
    lumo_np_push_blocked(m);
    // The second push with an unchanged list must send nothing, which is why the count below is
    // still 1. This lets the function be called repeatedly without repeating itself to the server.
    lumo_np_push_blocked(m);
    ASSERT_EQ(f.fake.blocked_sent.size(), 1u);
    EXPECT_EQ(f.fake.blocked_sent[0], "acct-a");
    lumo_moderation_set("acct-b", "B", 2);
    lumo_np_push_blocked(m);
    ASSERT_EQ(f.fake.blocked_sent.size(), 2u);
    // The whole list is sent again after a change, not just the new account, with the ids joined
    // by semicolons.
    EXPECT_EQ(f.fake.blocked_sent[1], "acct-a;acct-b");
    // A reconnect sends the same list again.
    f.fake.connected = 0;
    // This push while disconnected matters: it is the moment when the record of what was sent is
    // dropped. After it the unchanged list counts as new and goes out a third time.
    lumo_np_push_blocked(m);
    f.fake.connected = 1;
    lumo_np_push_blocked(m);
    ASSERT_EQ(f.fake.blocked_sent.size(), 3u);
    EXPECT_EQ(f.fake.blocked_sent[2], "acct-a;acct-b");
    // Level 0 takes an account off the list again, undoing the two level 2 entries made above.
    lumo_moderation_set("acct-a", "", 0);
    lumo_moderation_set("acct-b", "", 0);
}

TEST(LumoNpGlue, NetworkSettingsFileReadsOnlyWholeLinesOfItsThreeKeys) {
    NpFixture f;
    LumoModel* m = f.model();
    const char* path = "network settings";
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "keep.example");
    lumo_np_settings_read(m, path); // missing: nothing changes
    EXPECT_STREQ(m->lobby_url, "keep.example");
    EXPECT_EQ(f.fake.server_text, "lobby.example:7000");

    // An empty value, a foreign key, a line without '=' and a 330-character line whose tail
    // would read as a key are all skipped; CR LF endings and long values are cut.
    const std::string long_line = "lobby_url=" + std::string(309, 'x') + "preferred_port=9999\n";
    write_file(path, "lobby_url=\r\nother=1\nno equals\n" + long_line +
                         "preferred_ip=10.0.0.9\r\npreferred_port=12345678901234567890\n");
    lumo_np_settings_read(m, path);
    // The empty value and the overlong line both named lobby_url, and neither may replace the
    // address already in the model.
    EXPECT_STREQ(m->lobby_url, "keep.example");
    EXPECT_STREQ(m->preferred_ip, "10.0.0.9");
    // The preferred address from the file is put in the advertised field as well, so the host
    // screen has it before the interfaces are next synchronised.
    EXPECT_STREQ(m->advertised_ip, "10.0.0.9");
    // The port field holds 15 characters and a terminator, so the 20 digits in the file are cut to
    // the first 15.
    EXPECT_STREQ(m->preferred_port, "123456789012345");
    // Once a file has been read, the provider is given the model's address even if the file itself
    // held no usable one. The missing file earlier left the provider's server text as it was.
    EXPECT_EQ(f.fake.server_text, "keep.example");

    // A line of exactly 319 characters still fits.
    const std::string url(309, 'u');
    write_file(path, "lobby_url=" + url + "\n");
    lumo_np_settings_read(m, path);
    EXPECT_EQ(std::string(m->lobby_url), url.substr(0, 255));
}

TEST(LumoNpGlue, NetworkSettingsFileWritesExactlyThreeLinesAndNoPassword) {
    NpFixture f;
    LumoModel* m = f.model();
    // A line break inside a value would start another line in the file, here a second
    // preferred_port. Only the text before the break may be written.
    std::snprintf(m->lobby_url, sizeof m->lobby_url, "lobby.example:7000\npreferred_port=1");
    std::snprintf(m->advertised_ip, sizeof m->advertised_ip, "192.168.1.20");
    // An empty preference makes the writer store the advertised address instead. When both are
    // set, as further down, the preference wins.
    m->preferred_ip[0] = '\0';
    std::snprintf(m->preferred_port, sizeof m->preferred_port, "7780");
    // Set only so that its absence from the file means something: the comparison below covers the
    // whole content, so any extra line would fail it.
    std::snprintf(m->host_password, sizeof m->host_password, "hunter2");
    ASSERT_TRUE(lumo_np_settings_write(m));
    EXPECT_EQ(read_file(kLumoNetworkSettingsPath),
              "lobby_url=lobby.example:7000\npreferred_ip=192.168.1.20\npreferred_port=7780\n");
    std::snprintf(m->preferred_ip, sizeof m->preferred_ip, "10.0.0.5");
    ASSERT_TRUE(lumo_np_settings_write(m));
    EXPECT_EQ(read_file(kLumoNetworkSettingsPath),
              "lobby_url=lobby.example:7000\npreferred_ip=10.0.0.5\npreferred_port=7780\n");
    // What was written reads back.
    LumoModel& again = *m;
    // The reference names the same model, so the fields are emptied first. Otherwise the values
    // would still be there from before and the read would prove nothing.
    again.lobby_url[0] = again.preferred_ip[0] = again.preferred_port[0] = '\0';
    lumo_np_settings_read(m);
    EXPECT_STREQ(again.lobby_url, "lobby.example:7000");
    EXPECT_STREQ(again.preferred_port, "7780");
}

TEST(LumoNpGlue, DisplayNamePrefersTheSignedInAccount) {
    NpFixture f;
    LumoModel* m = f.model();
    std::snprintf(m->settings.player_name, sizeof m->settings.player_name, "Wren");
    // An account name alone isn't enough. It is used only once sign_in_state is 2, and an empty
    // account name falls back to the name in the settings.
    f.fake.account_name = "Heron";
    EXPECT_EQ(lumo_np_display_name(m), "Wren");
    f.fake.sign_in_state = 2;
    EXPECT_EQ(lumo_np_display_name(m), "Heron");
    f.fake.account_name.clear();
    EXPECT_EQ(lumo_np_display_name(m), "Wren");
    std::snprintf(m->account_error_text, sizeof m->account_error_text, "old");
    // At this point the account name is empty, so the edit field receives the fallback "Wren". The
    // old error is removed before the modal opens, so it isn't shown against the new name.
    lumo_np_adopt_account_name(m);
    EXPECT_STREQ(m->player_name_edit, "Wren");
    EXPECT_STREQ(m->account_error_text, "");
    EXPECT_TRUE(m->name_modal_open);
}

// A provider text without an end is read as the field it stands for and not a byte further:
// one more would touch the unreadable page behind it.
TEST(LumoNpGlue, RunawayProviderTextsStopAtTheirField) {
    // Each row gives the size of the provider's field, a call to make, and a function that fetches
    // the result. The expected lengths differ because of the destination: the display name is
    // returned as a string with all 64 bytes, while the edit field has room for 63 and a
    // terminator.
    const struct {
        const char* what;
        size_t field;
        void (*act)(NpFixture&);
        std::string (*seen)(NpFixture&);
        std::string expected;
    } cases[] = {
        {"display name", 64, [](NpFixture&) {},
         [](NpFixture& f) { return lumo_np_display_name(f.model()); }, std::string(64, 'x')},
        {"adopted name", 64, [](NpFixture& f) { lumo_np_adopt_account_name(f.model()); },
         [](NpFixture& f) { return std::string(f.model()->player_name_edit); },
         std::string(63, 'x')},
        {"cooldown", 160,
         [](NpFixture& f) {
             f.fake.error_code = "cooldown";
             lumo_np_error_text(f.model(), &f.fake.table);
         },
         [](NpFixture& f) { return std::string(f.model()->netplay_status); },
         "Matchmaking: " + std::string(146, 'x')},
        {"automatch refusal", 160,
         [](NpFixture& f) {
             f.fake.join_queue_result = 1;
             lumo_np_automatch_click(&f.fake.table, false, f.model());
         },
         [](NpFixture& f) { return std::string(f.model()->netplay_status); },
         std::string(159, 'x')},
        {"network settings", 256, [](NpFixture& f) { lumo_np_network_settings_click(f.model()); },
         [](NpFixture& f) { return std::string(f.model()->lobby_url); }, std::string(255, 'x')},
        {"room info", 256, [](NpFixture&) {},
         [](NpFixture& f) {
             const std::string text = f.draw([](LumoModel* m, const LumoTheme* theme) {
                 lumo_page_room_info(m, theme, lumo_np_ops(m));
             });
             return std::string(has(text, std::string(255, 'x').c_str()) ? "shown" : "missing");
         },
         "shown"},
    };
    for (const auto& c : cases) {
        NpFixture f;
        f.fake.sign_in_state = 2;
        f.fake.queues.clear();
        // The buffer must stay alive until seen has returned, not just act: for the display name
        // and the room info it is seen that makes the call reading the text.
        const FakeRunawayText runaway(c.field, 'x');
        ASSERT_NE(runaway.text(), nullptr);
        f.fake.runaway = runaway.text();
        c.act(f);
        EXPECT_EQ(c.seen(f), c.expected) << c.what;
    }
}

TEST(LumoNpGlue, CountryFlagsDrawOnlyForTwoLetters) {
    NpFixture f;
    // What the page shows depends on the machine. With a flag picture or emoji support no text
    // appears, otherwise the code is written as "[SE]". Both spellings must give the capital form.
    const bool pictures = lumo_emoji_available() || lumo_flag_present('S', 'E');
    for (const char* code : {"se", "SE"}) {
        const std::string text = f.page.draw([&] { lumo_np_country_flag(&f.page.theme, code); });
        EXPECT_EQ(has(text, "[SE]"), !pictures) << code;
    }
    // These are too short, contain a digit or a percent sign, or hold bytes outside the letters.
    // The text drawn first proves that the frame was really drawn and that the flag added nothing
    // to it.
    for (const char* code : {"", "S", "1E", "S\xC3", "%s", "\xF0\x9F"}) {
        const std::string text = f.page.draw([&] {
            ImGui::TextUnformatted("before");
            lumo_np_country_flag(&f.page.theme, code);
        });
        EXPECT_EQ(text, "before\n") << code;
    }
}

TEST(LumoNpGlue, ProviderFieldsWithoutTerminatorsAndEveryAbsentSlot) {
    NpFixture f;
    LumoModel* m = f.model();
    LumoLobbyEntry entry;
    // Fills every text field to its last byte, leaving none with a terminator. The numbers are
    // overwritten too, so locked has to be reset, or the join would stop at the password modal.
    std::memset(&entry, 'A', sizeof entry);
    entry.locked = 0;
    entry.max_players = 99;
    std::memcpy(entry.id, "lan:", 4);
    f.fake.lobbies = {entry};
    LumoLanInterface full;
    std::memset(&full, '7', sizeof full);
    f.fake.lan_interfaces = {full};
    m->selected_lobby = 0;
    lumo_np_join_selected(m);
    ASSERT_EQ(f.fake.joins.size(), 1u);
    // The id is read as 39 characters. Without the four of "lan:" that leaves the 35 characters of
    // the LAN address.
    EXPECT_EQ(f.fake.joins[0].target.size(), 39u);
    EXPECT_EQ(std::strlen(m->lan_lobby_address), 35u);
    lumo_np_sync_lan_interfaces(m);
    EXPECT_EQ(std::strlen(m->advertised_ip), 63u);
    f.fake.error_code = std::string(300, '%') + "s%n";
    lumo_np_error_text(m, &f.fake.table);
    EXPECT_EQ(std::strncmp(m->netplay_status, "Lobby error: %%%", 16), 0);

    // With every slot gone nothing is asked and nothing breaks.
    f.fake.absent_all();
    const int calls = f.fake.calls;
    lumo_np_connect(m);
    lumo_np_refresh(m);
    lumo_np_error_text(m, &f.fake.table);
    lumo_np_sync_lan_interfaces(m);
    lumo_np_push_blocked(m);
    lumo_np_adopt_account_name(m);
    // A refresh resets the selection, and with -1 the join would ask the player to select a lobby
    // instead of reaching the absent list.
    m->selected_lobby = 0;
    lumo_np_join_selected(m);
    EXPECT_STREQ(m->netplay_status, "Selected lobby is no longer available.");
    EXPECT_STREQ(m->advertised_ip, "Unavailable");
    EXPECT_EQ(f.fake.calls, calls);

    // Without netplay the glue leaves the model alone.
    m->host.netplay_available = 0;
    m->netplay_status[0] = '\0';
    lumo_np_join_selected(m);
    lumo_np_connect(m);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_FALSE(lumo_np_settings_write(m));
}
