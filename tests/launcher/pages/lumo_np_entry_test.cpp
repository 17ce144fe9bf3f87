/*
 * Exercises the ways into netplay by drawing one page or modal at a time and pressing its
 * controls, then checking three things: the text drawn, the launcher model and the calls a
 * scripted lobby provider recorded. EntryPage does the pressing through ImGui's keyboard
 * navigation, so a disabled control ignores a press as it would in use. Tests set up model fields
 * and provider answers first, then press a control or call the page's action directly. Port tests
 * use real ports of the machine, and saved settings are read back from the file that the actions
 * write.
 */
#include "launcher/pages/lumo_np_entry.h"

#include "launcher/pages/lumo_np_glue.h"
#include "tests/launcher/pages/np_fixture.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <cstring>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>

namespace {

// The array size comes from the argument's type, so a text longer than the field is cut to N - 1
// characters and still terminated. A plain pointer does not compile here.
template <size_t N> void put(char (&to)[N], const std::string& text) {
    std::snprintf(to, N, "%s", text.c_str());
}

// A netplay fixture drawing one page or modal each frame.
struct EntryPage : NpFixture {
    // Kept so that press and after can redraw the same page without being told which one it is.
    void (*page_draw)(LumoModel*, const LumoTheme*) = nullptr;

    explicit EntryPage(void (*draw)(LumoModel*, const LumoTheme*)) : page_draw(draw) {}
    std::string frame() { return draw(page_draw); }
    // Presses the control at that ID path (PushID texts, then its label) in that window.
    bool press(const char* window, std::initializer_list<const char*> path) {
        // Two frames are needed before the lookup, because the window may not exist until the
        // first has been drawn.
        frame(); // a modal opens, then settles its size and focus
        frame();
        ImGuiWindow* w = PageDriver::window(window);
        // False means just that the window is absent. A true result does not say that the control
        // exists or is enabled, so callers check the effect as well.
        if (!w) return false;
        ImGuiID id = w->ID;
        // Each part is hashed with the previous ID as its seed, as nested PushID calls do. For
        // {"lan", "##card"} the window's ID seeds "lan", and that result seeds "##card".
        for (const char* part : path)
            id = ImHashStr(part, 0, id);
        ImGui::SetFocusID(id, w);
        // ImGui activates the focused item from the keyboard only while its window is the
        // navigation window and the highlight is on, so both are forced. Mouse hover is switched
        // off so that a pointer position cannot compete with the focus.
        GImGui->NavWindow = w;
        GImGui->NavDisableHighlight = false;
        GImGui->NavDisableMouseHover = true;
        page.ui.set_key(ImGuiKey_Space, true);
        frame();
        // The key goes up again in a frame of its own. Without that, the next call would find
        // Space still held and no fresh press would be seen.
        page.ui.set_key(ImGuiKey_Space, false);
        frame();
        return true;
    }
    // One frame that moves the clock on by that many seconds.
    std::string after(float seconds) {
        // ImGui adds DeltaTime to its clock at the start of a frame, so one long frame passes the
        // time without any real waiting.
        page.ui.io().DeltaTime = seconds;
        frame();
        page.ui.io().DeltaTime = 1.0f / 60.0f;
        // The text comes from a second frame at normal speed, once the page has had a whole frame
        // to notice the later time.
        return frame();
    }
};

} // namespace

// Checks that the text rule, the readiness functions and the buttons agree on each port text. The
// valid range ends at 65535, leading zeros are accepted, and a number too large for an int is
// refused rather than wrapped into range.
TEST(LumoNpEntry, PortTextsGateCreateLobbyAndJoinDirect) {
    struct Case {
        const char* port;
        bool valid;
    };
    for (const Case& c : {Case{"0", false}, Case{"65536", false}, Case{"12a", false}, Case{"", false},
                          Case{"99999999999999", false}, Case{"65535", true}, Case{"0080", true}}) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(lumo_np_port_valid(c.port), c.valid);

        EntryPage host(lumo_page_host_lobby);
        host.frame(); // drawn closed, the modal drops a refusal an earlier test left
        LumoModel* m = host.model();
        put(m->preferred_port, c.port);
        put(m->advertised_ip, "192.168.1.20");
        // A LAN room is used because it reports a busy port instead of moving to another one.
        // Whether this machine lets port 80 or 65535 be opened is not known, so for a valid port
        // either a room or an error text counts as the button having worked.
        m->host_lan = 1;
        m->host_modal_open = 1;
        EXPECT_EQ(lumo_np_create_lobby_ready(m), c.valid);
        ASSERT_TRUE(host.press("Host Lobby", {"Create Lobby"}));
        // Pressed while enabled it made the room or said why the port would not do.
        EXPECT_EQ(!host.fake.hosted.empty() || lumo_np_host_error()[0], c.valid);

        EntryPage join(lumo_page_join_direct);
        put(join.model()->join_host_ip, "192.168.1.4");
        put(join.model()->join_port, c.port);
        join.model()->join_direct_open = 1;
        EXPECT_EQ(lumo_np_join_direct_ready(join.model()), c.valid);
        ASSERT_TRUE(join.press("Join Direct", {"Join Direct"}));
        // A port that is not valid leaves the button disabled, so the press is dropped and no join
        // reaches the provider.
        EXPECT_EQ(join.fake.joins.size(), c.valid ? 1u : 0u);
    }
    // An address that is not ready keeps Create Lobby off whatever the port.
    EntryPage host(lumo_page_host_lobby);
    put(host.model()->preferred_port, "7777");
    // The two words stand in the address field when there is no address to give, so a check for an
    // empty text alone would let them through.
    for (const char* ip : {"", "Unavailable", "Detecting..."}) {
        put(host.model()->advertised_ip, ip);
        EXPECT_FALSE(lumo_np_create_lobby_ready(host.model())) << ip;
    }
}

// The same busy port is met twice. An online room may change port, since players find it through
// the lobby server, while the LAN host is told to choose.
TEST(LumoNpEntry, AnOnlineRoomMovesToTheNextFreePortWhileALanRoomRefuses) {
    // Two neighbouring ports are needed: the first is occupied below and the second is where the
    // online room must land.
    const int port = np_free_port_pair();
    ASSERT_GT(port, 0);
    // Declared ahead of both halves and alive until the test ends, so the online and the LAN
    // attempt run into the same occupied port.
    HeldPort held(port);
    ASSERT_EQ(held.port, port);
    const std::string moved = std::to_string(port + 1);

    EntryPage online(lumo_page_host_lobby);
    LumoModel* m = online.model();
    put(m->preferred_port, std::to_string(port));
    put(m->advertised_ip, "192.168.1.20");
    lumo_np_create_lobby(m);
    ASSERT_EQ(online.fake.hosted.size(), 1u);
    EXPECT_EQ(online.fake.hosted[0].address, "192.168.1.20:" + moved);
    EXPECT_EQ(online.fake.hosted[0].lan, 0);
    // The move is written back to the model, to the room's address and to the settings file. If
    // one kept the old number, the launcher would show or save a port that the room is not using.
    EXPECT_STREQ(m->preferred_port, moved.c_str());
    EXPECT_STREQ(m->lan_lobby_address, ("192.168.1.20:" + moved).c_str());
    EXPECT_NE(read_file(kLumoNetworkSettingsPath).find("preferred_port=" + moved + "\n"),
              std::string::npos);
    EXPECT_FALSE(m->in_lan_lobby); // online and connected

    // A fresh fixture keeps the online room's moved port and connection out of the LAN half.
    EntryPage lan(lumo_page_host_lobby);
    m = lan.model();
    m->host_lan = 1;
    put(m->preferred_port, std::to_string(port));
    put(m->advertised_ip, "192.168.1.20");
    lumo_np_create_lobby(m);
    EXPECT_TRUE(lan.fake.hosted.empty());
    EXPECT_EQ(std::string(lumo_np_host_error()),
              "Port " + std::to_string(port) +
                  " is already in use. Choose a different port for this LAN lobby.");
    // A refusal leaves the typed port alone, so the host can see which number the message is
    // about.
    EXPECT_STREQ(m->preferred_port, std::to_string(port).c_str());
}

TEST(LumoNpEntry, CreatingALobbyHandsTheProviderEverythingButWritesNoPassword) {
    EntryPage f(lumo_page_host_lobby);
    LumoModel* m = f.model();
    const int port = np_free_port_pair();
    ASSERT_GT(port, 0);
    // The provider takes 4 players while the model asks for 9 below, so the room must be made for
    // 4 and both model fields must come down to that.
    f.fake.player_count = 4;
    m->host_lan = 1;
    m->host_max_players = 9;
    // These three differ from one another, so a value passed in the wrong place shows up in the
    // checks on the provider.
    m->rollback = 0;
    m->input_delay = 3;
    m->input_prediction = 7;
    put(m->preferred_port, std::to_string(port));
    put(m->advertised_ip, "192.168.1.20");
    put(m->host_password, "hunter2");
    lumo_np_create_lobby(m);
    ASSERT_EQ(f.fake.hosted.size(), 1u);
    // Read only up to the refusals further down. Those create lobbies again, and a list that grows
    // may move its elements and leave this reference dangling.
    const FakeOnlineProvider::HostCall& call = f.fake.hosted[0];
    // No lobby name is set in this test, so the room gets the fallback name.
    EXPECT_EQ(call.name, "Netplay Lobby");
    EXPECT_EQ(call.password, "hunter2");
    EXPECT_EQ(call.lan, 1);
    EXPECT_EQ(call.max_players, 4);
    EXPECT_EQ(m->host_max_players, 4);
    EXPECT_EQ(m->room_max_players, 4);
    EXPECT_EQ(f.fake.rollback, 0);
    EXPECT_EQ(f.fake.input_delay, 3);
    EXPECT_EQ(f.fake.prediction, 7);
    EXPECT_TRUE(m->in_lan_lobby);
    EXPECT_FALSE(m->host_modal_open);
    const std::string file = read_file(kLumoNetworkSettingsPath);
    EXPECT_EQ(file.find("hunter2"), std::string::npos);
    // The whole file is compared, so any further line written to it, password or not, fails the
    // test.
    EXPECT_EQ(file, "lobby_url=lobby.example:7000\npreferred_ip=192.168.1.20\npreferred_port=" +
                        std::to_string(port) + "\n");

    struct Refusal {
        int answer;
        bool lan;
        std::string line;
    };
    // Answer -4 is worded by the kind of room: a LAN host is asked to pick another port, an online
    // host to try again. The last row has the general text for -1.
    for (const Refusal& r : {Refusal{-4, true, "Port " + std::to_string(port) +
                                                   " is already in use. Choose a different port "
                                                   "for this LAN lobby."},
                             Refusal{-4, false, "No free UDP port near " + std::to_string(port) +
                                                    ". Try again."},
                             Refusal{-1, true, "Could not create lobby."}}) {
        // The port itself is free here, so the refusal comes from the provider's answer and not
        // from the launcher's own look at the port.
        f.fake.host_result = r.answer;
        m->host_lan = r.lan;
        m->host_modal_open = 1;
        lumo_np_create_lobby(m);
        EXPECT_EQ(std::string(lumo_np_host_error()), r.line) << r.answer;
        EXPECT_TRUE(m->host_modal_open);
    }
    f.fake.refused_lobby_names = {"Rude"};
    put(m->host_lobby_name, "Rude");
    // Counted before the attempt, because the earlier rounds may have added calls. An unchanged
    // count shows that the name was refused before the provider was asked to host.
    const size_t made = f.fake.hosted.size();
    lumo_np_create_lobby(m);
    EXPECT_STREQ(m->lobby_name_error_text, "That lobby name can't be used. Please rename the lobby.");
    EXPECT_EQ(f.fake.hosted.size(), made);
}

// Goes through the click three times: with no player name, in LAN mode and online. The mode
// decides whether the room is a LAN room and whether the lobby server is connected to.
TEST(LumoNpEntry, HostLobbyClickAsksForANameFirstAndNamesTheRoom) {
    EntryPage f(lumo_page_host_lobby);
    LumoModel* m = f.model();
    lumo_np_host_lobby_click(m);
    EXPECT_TRUE(m->name_modal_open);
    EXPECT_FALSE(m->host_modal_open);

    m->name_modal_open = 0;
    put(m->settings.player_name, "Wren");
    // A password from an earlier room must not carry over to the next one unnoticed, so opening
    // the modal has to empty it.
    put(m->host_password, "left over");
    // The lobby name is filled in from the player's name when it is empty, which is why it is
    // cleared before each opening that checks the default.
    m->host_lobby_name[0] = '\0';
    m->netplay_mode = 1;
    f.fake.lan_interfaces = {fake_interface("10.0.0.5", "Wi-Fi")};
    lumo_np_host_lobby_click(m);
    EXPECT_TRUE(m->host_modal_open);
    EXPECT_TRUE(m->host_lan);
    EXPECT_EQ(f.fake.connects, 0);
    EXPECT_STREQ(m->host_lobby_name, "Wren's Lobby");
    EXPECT_STREQ(m->host_password, "");
    EXPECT_STREQ(m->advertised_ip, "10.0.0.5");

    // Online, signed in: the account names the room.
    m->netplay_mode = 2;
    m->host_lobby_name[0] = '\0';
    f.fake.sign_in_state = 2;
    f.fake.account_name = "Heron";
    lumo_np_host_lobby_click(m);
    EXPECT_FALSE(m->host_lan);
    EXPECT_EQ(f.fake.connects, 1);
    EXPECT_STREQ(m->host_lobby_name, "Heron's Lobby");
}

TEST(LumoNpEntry, HostingNeedsAcceptedDiscOnDiscConsoles) {
    NpFixture f;
    // The description is changed before build(), and the model is fetched after it, so that the
    // model belongs to the console set here.
    f.page.desc.console_id = "psx";
    f.page.desc.system_name = "PLAYSTATION";
    f.page.build();
    LumoModel* m = f.model();
    put(m->settings.player_name, "Wren");
    lumo_np_host_lobby_click(m);
    EXPECT_STREQ(m->netplay_status, "Mount the supported .cue dump before hosting.");
    // A detail about the disc takes the place of the general request to mount one, since it tells
    // the player what is wrong with theirs.
    put(m->disc_detail, "Track 2 is missing.");
    lumo_np_host_lobby_click(m);
    EXPECT_STREQ(m->netplay_status, "Track 2 is missing.");
    EXPECT_FALSE(m->host_modal_open);
    // Port and address are made valid, which leaves the disc as the one reason why the lobby is
    // not ready.
    put(m->preferred_port, "7777");
    put(m->advertised_ip, "192.168.1.20");
    EXPECT_FALSE(lumo_np_create_lobby_ready(m));
    // Called directly, past the disabled button: the action checks the disc for itself and reports
    // through the host error.
    lumo_np_create_lobby(m);
    EXPECT_STREQ(lumo_np_host_error(), "Track 2 is missing.");
    EXPECT_TRUE(f.fake.hosted.empty());
}

// A lobby name counts as the default when it is empty or equals the old player name followed by
// "'s Lobby". Such a name follows the change, while any other text was typed by the player and
// stays.
TEST(LumoNpEntry, PlayerNameSaveKeepsACustomLobbyNameAndFollowsTheDefault) {
    EntryPage f(lumo_page_player_name);
    LumoModel* m = f.model();
    struct Case {
        const char* lobby_before;
        const char* lobby_after;
    };
    for (const Case& c : {Case{"Wren's Lobby", "Pike's Lobby"}, Case{"", "Pike's Lobby"},
                          Case{"Marsh Runners", "Marsh Runners"}}) {
        // Each round has saved "Pike", so the old name is put back. Otherwise "Wren's Lobby" would
        // no longer match the player's default.
        put(m->settings.player_name, "Wren");
        put(m->host_lobby_name, c.lobby_before);
        put(m->player_name_edit, "Pike");
        m->name_modal_open = 1;
        ASSERT_TRUE(f.press("Player Name", {"Save"}));
        EXPECT_STREQ(m->settings.player_name, "Pike");
        EXPECT_STREQ(m->host_lobby_name, c.lobby_after) << c.lobby_before;
        EXPECT_FALSE(m->name_modal_open);
        EXPECT_EQ(f.fake.player_name, "Pike");
    }
    // A refused name keeps the modal open with the reason.
    f.fake.refused_lobby_names = {"Rude"};
    put(m->player_name_edit, "Rude");
    m->name_modal_open = 1;
    f.press("Player Name", {"Save"});
    EXPECT_TRUE(m->name_modal_open);
    EXPECT_STREQ(m->account_error_text, "That name can't be used. Please pick another one.");
    // The refused text stays out of the settings, which still hold the last saved name.
    EXPECT_STREQ(m->settings.player_name, "Pike");

    // Signed in, the account takes the name and may refuse it.
    f.fake.sign_in_state = 2;
    f.fake.account_name = "Heron";
    f.fake.refused_player_names = {"Taken"};
    put(m->player_name_edit, "Taken");
    f.press("Player Name", {"Save"});
    EXPECT_TRUE(m->name_modal_open);
    EXPECT_EQ(f.fake.account_names_set.back(), "Taken");
    put(m->player_name_edit, "Egret");
    f.press("Player Name", {"Save"});
    EXPECT_FALSE(m->name_modal_open);
    EXPECT_EQ(f.fake.account_name, "Egret");
    // While signed in, Save renames the account and leaves the local name as it was, ready for use
    // after signing out.
    EXPECT_STREQ(m->settings.player_name, "Pike");

    // Cancel with no name at all goes back to the dashboard.
    f.fake.sign_in_state = 0;
    m->settings.player_name[0] = '\0';
    // Both flags are set, as when the prompt came up by itself. Cancel has to clear both and leave
    // the lobby browser, because netplay cannot go on without a name.
    m->name_modal_open = m->name_prompted = 1;
    m->view = kLumoViewLobbyBrowser;
    f.press("Player Name", {"Cancel"});
    EXPECT_FALSE(m->name_modal_open || m->name_prompted);
    EXPECT_EQ(m->view, kLumoViewDashboard);
}

TEST(LumoNpEntry, ModeChoiceCardsLeadToTheirViews) {
    EntryPage f(lumo_page_netplay_mode);
    LumoModel* m = f.model();
    m->view = kLumoViewNetplayMode;
    // An old status and a list request already marked as made must not follow the player into
    // another mode, so choosing a card resets both.
    std::snprintf(m->netplay_status, sizeof m->netplay_status, "old");
    m->lobby_list_requested = 1;
    ASSERT_TRUE(f.press("##host", {"lan", "##card"}));
    EXPECT_EQ(m->netplay_mode, 1u);
    EXPECT_EQ(m->view, kLumoViewLobbyBrowser);
    EXPECT_STREQ(m->netplay_status, "");
    EXPECT_FALSE(m->lobby_list_requested);

    // The same card leads elsewhere by sign-in state: signed out it opens the sign-in page, signed
    // in it goes on to the lobbies.
    m->view = kLumoViewNetplayMode;
    f.press("##host", {"online", "##card"});
    EXPECT_EQ(m->view, kLumoViewSignIn);

    m->view = kLumoViewNetplayMode;
    f.fake.sign_in_state = 2;
    f.fake.account_name = "Heron";
    const std::string signed_in = f.frame();
    EXPECT_TRUE(has(signed_in, "Signed in as")) << signed_in;
    EXPECT_TRUE(has(signed_in, "Heron"));
    f.press("##host", {"online", "##card"});
    EXPECT_EQ(m->netplay_mode, 2u);
    EXPECT_EQ(m->view, kLumoViewLobbyBrowser);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");

    m->view = kLumoViewNetplayMode;
    f.fake.sign_in_state = 3;
    f.fake.sign_in_error = "the code expired";
    EXPECT_TRUE(has(f.frame(), "Not signed in \xE2\x80\x94 the code expired"));
    // Slots of the provider table are emptied one after the other. A missing sign-in outranks the
    // error set above, and a missing connection outranks both.
    f.fake.table.np_sign_in_available = nullptr;
    EXPECT_TRUE(has(f.frame(),
                    "Online play requires Discord sign-in. Sign-in is currently unavailable."));
    f.fake.table.np_connect = nullptr;
    EXPECT_TRUE(has(f.frame(), "Online play is not available in this build."));
    f.press("##host", {"online", "##card"});
    EXPECT_EQ(m->view, kLumoViewNetplayMode);
}

// Sign-in state 1 is a check still running. The card waits for it at first, then stops waiting so
// that a slow answer cannot lock the player out.
TEST(LumoNpEntry, ASavedSignInBeingCheckedHoldsTheOnlineCardForFiveSeconds) {
    EntryPage f(lumo_page_netplay_mode);
    LumoModel* m = f.model();
    m->view = kLumoViewNetplayMode;
    f.fake.sign_in_state = 1;
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Checking your saved sign-in\xE2\x80\xA6")) << text;
    f.press("##host", {"online", "##card"});
    EXPECT_EQ(m->view, kLumoViewNetplayMode);
    // 5.5 seconds is just past the limit, and it passes on ImGui's clock.
    text = f.after(5.5f);
    EXPECT_TRUE(has(text, "Still checking your saved sign-in. Online play requires sign-in."));
    EXPECT_TRUE(has(text, "Find players on the lobby server."));
    f.press("##host", {"online", "##card"});
    EXPECT_EQ(m->view, kLumoViewSignIn);
    // Any other state resets the timer: checking again starts a fresh five seconds.
    m->view = kLumoViewNetplayMode;
    f.fake.sign_in_state = 0;
    // The page sees the state only while it draws, so this frame is what resets the timer. Without
    // it the old start time would still count and the text below would be the late one.
    f.frame();
    f.fake.sign_in_state = 1;
    EXPECT_TRUE(has(f.frame(), "Checking your saved sign-in\xE2\x80\xA6"));
}

TEST(LumoNpEntry, SignInPageWaitsOffersARetryAndMovesOnBySelf) {
    EntryPage f(lumo_page_sign_in);
    LumoModel* m = f.model();
    m->view = kLumoViewSignIn;
    f.press("##host", {"Sign in with Discord"});
    EXPECT_EQ(f.fake.sign_in_starts, 1);
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Waiting for Discord\xE2\x80\xA6")) << text;
    EXPECT_FALSE(has(text, "Retry Discord Sign In"));
    // The wait began a few frames ago, so 10.5 more seconds take it past the point where the page
    // offers a second try.
    text = f.after(10.5f);
    EXPECT_TRUE(has(text, "Still waiting."));
    f.press("##host", {"Retry Discord Sign In"});
    EXPECT_EQ(f.fake.sign_in_starts, 2);
    EXPECT_FALSE(has(f.frame(), "Retry Discord Sign In")); // the retry restarted the wait

    f.fake.sign_in_state = 3;
    f.fake.sign_in_error = "Discord said no";
    EXPECT_TRUE(has(f.frame(), "Discord said no"));
    // A start result other than 0 is a failure. With the provider's error text emptied, the page
    // has to supply its own sentence.
    f.fake.sign_in_start_result = 1;
    f.fake.sign_in_error.clear();
    f.press("##host", {"Sign in with Discord"});
    EXPECT_STREQ(m->account_error_text, "Could not start the sign-in.");

    f.press("##host", {"Back"});
    EXPECT_EQ(m->view, kLumoViewNetplayMode);

    m->view = kLumoViewSignIn;
    f.fake.sign_in_state = 2;
    // No control is pressed: drawing the page while signed in is enough to move on, with the same
    // mode and status as the online card gives.
    f.frame();
    EXPECT_EQ(m->view, kLumoViewLobbyBrowser);
    EXPECT_EQ(m->netplay_mode, 2u);
    EXPECT_STREQ(m->netplay_status, "Connecting to lobby server\xE2\x80\xA6");
}

TEST(LumoNpEntry, SignInPanelInThePlayerNameModal) {
    EntryPage f(lumo_page_player_name);
    LumoModel* m = f.model();
    m->name_modal_open = 1;
    f.fake.sign_in_state = 2;
    f.fake.account_name = "Heron";
    f.fake.account_handle = "heron";
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Heron")) << text;
    EXPECT_TRUE(has(text, "@heron"));
    EXPECT_TRUE(has(text, "Display name (other players see this)"));
    // A stale error is planted to show that signing out clears it.
    put(m->account_error_text, "old");
    f.press("Player Name", {"Sign out"});
    EXPECT_EQ(f.fake.sign_outs, 1);
    EXPECT_STREQ(m->account_error_text, "");
    f.fake.sign_in_start_result = 1;
    // Here the provider does give a reason, and it is shown in place of the page's own sentence.
    f.fake.sign_in_error = "no browser";
    f.press("Player Name", {"Sign in with Discord"});
    EXPECT_STREQ(m->account_error_text, "no browser");
    text = f.frame();
    EXPECT_TRUE(has(text, "Player name"));
    f.fake.table.np_sign_in_available = nullptr;
    EXPECT_FALSE(has(f.frame(), "Sign in with Discord"));
}

// Runs each provider answer through both ways of joining. A code may be worded differently, since
// a direct address can fail for network reasons that a listed lobby does not have.
TEST(LumoNpEntry, JoinDirectAndJoinLobbyAnswers) {
    struct Case {
        int answer;
        const char* direct;
        const char* lobby;
    };
    for (const Case& c :
         {Case{0, "", ""}, Case{-2, "Incorrect password.", "Incorrect password."},
          Case{-3,
               "No response from that IP:port. Check the host is in the LAN waiting room, UDP is "
               "forwarded, and the firewall allows the game port.",
               "No LAN/Direct IP lobby at that address."},
          Case{-1, "Could not join (lobby full, already started, or game/version mismatch).",
               "Could not join lobby."}}) {
        SCOPED_TRACE(c.answer);
        EntryPage direct(lumo_page_join_direct);
        LumoModel* m = direct.model();
        direct.fake.join_result = c.answer;
        put(m->join_host_ip, "192.168.1.4");
        put(m->join_port, "7777");
        put(m->join_password, "pw");
        m->join_direct_open = 1;
        lumo_np_join_direct(m);
        ASSERT_EQ(direct.fake.joins.size(), 1u);
        // A direct join has no lobby ID, so the target is built from the address and port behind a
        // "lan:" prefix.
        EXPECT_EQ(direct.fake.joins[0].target, "lan:192.168.1.4:7777");
        EXPECT_EQ(direct.fake.joins[0].password, "pw");
        EXPECT_STREQ(m->netplay_status, c.direct);
        // The modal closes on success alone. After a refusal it stays open with its fields, so
        // that the player can correct them.
        EXPECT_EQ(m->join_direct_open, c.answer == 0 ? 0 : 1);
        if (c.answer == 0) {
            EXPECT_TRUE(m->in_lan_lobby);
            EXPECT_STREQ(m->lan_lobby_address, "192.168.1.4:7777");
            // Nothing has told the launcher the size of a room reached by address, so it starts at
            // 2. The listed lobby below brings its own size, 3.
            EXPECT_EQ(m->room_max_players, 2);
        }

        EntryPage lobby(lumo_page_join_lobby);
        m = lobby.model();
        LumoLobbyEntry room = fake_lobby("room-2", "Friends only", 1, 3);
        room.locked = 1;
        lobby.fake.lobbies = {room};
        lobby.fake.join_result = c.answer;
        // The selection is an index into the provider's list, while the join further down must
        // send that entry's ID.
        m->selected_lobby = 0;
        put(m->join_password, "secret");
        m->join_password_modal_open = 1;
        ASSERT_TRUE(lobby.press("Join Lobby", {"Join"}));
        ASSERT_EQ(lobby.fake.joins.size(), 1u);
        EXPECT_EQ(lobby.fake.joins[0].target, "room-2");
        EXPECT_EQ(lobby.fake.joins[0].password, "secret");
        EXPECT_STREQ(m->netplay_status, c.lobby);
        EXPECT_EQ(m->join_password_modal_open, c.answer == 0 ? 0 : 1);
        if (c.answer == 0) {
            EXPECT_EQ(m->room_max_players, 3);
        }
    }
    // An address too long for the room id is refused before anything is sent.
    EntryPage direct(lumo_page_join_direct);
    // With the prefix and the port this target would be 4 + 60 + 5 = 69 characters. Cutting it
    // short would send the join to another address.
    put(direct.model()->join_host_ip, std::string(60, 'h'));
    put(direct.model()->join_port, "7777");
    lumo_np_join_direct(direct.model());
    EXPECT_TRUE(direct.fake.joins.empty());
    EXPECT_STREQ(direct.model()->netplay_status, "That host address is too long.");
}

// The modal edits the model's text directly, so Cancel has to restore the server's own text and
// only Save may pass the edit on.
TEST(LumoNpEntry, NetworkSettingsSaveSetsTheServerWritesTheFileAndConnects) {
    EntryPage f(lumo_page_network_settings);
    LumoModel* m = f.model();
    f.fake.server_text = "lobby.one:7000";
    lumo_np_network_settings_click(m);
    EXPECT_STREQ(m->lobby_url, "lobby.one:7000");
    EXPECT_TRUE(m->network_modal_open);
    put(m->lobby_url, "lobby.two:7000");
    f.press("Network Settings", {"Cancel"});
    EXPECT_STREQ(m->lobby_url, "lobby.one:7000");
    EXPECT_FALSE(m->network_modal_open);

    lumo_np_network_settings_click(m);
    put(m->lobby_url, "lobby.two:7000");
    f.press("Network Settings", {"Save"});
    EXPECT_EQ(f.fake.server_text, "lobby.two:7000");
    EXPECT_EQ(f.fake.connects, 1);
    EXPECT_FALSE(m->network_modal_open);
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // file begins with that line.
    EXPECT_EQ(read_file(kLumoNetworkSettingsPath).rfind("lobby_url=lobby.two:7000\n", 0), 0u);
    // An empty URL cannot be saved.
    lumo_np_network_settings_click(m);
    m->lobby_url[0] = '\0';
    f.press("Network Settings", {"Save"});
    EXPECT_TRUE(m->network_modal_open);
}

// Draws the pages with awkward texts from the provider first, then with its slots emptied.
TEST(LumoNpEntry, BadProviderTextsAndEveryAbsentSlotDrawTheirFallbacks) {
    void (*const pages[])(LumoModel*, const LumoTheme*) = {
        lumo_page_netplay_mode, lumo_page_sign_in, lumo_page_netplay_entry_modals};
    for (auto* draw : pages) {
        EntryPage f(draw);
        LumoModel* m = f.model();
        m->name_modal_open = m->host_modal_open = m->network_modal_open = 1;
        f.fake.sign_in_state = 2;
        // Read as a printf format, these texts would take arguments that were never passed, so
        // they must be drawn as plain data.
        f.fake.account_name = "%s%n%s%n";
        f.fake.account_handle = "%n%n";
        f.fake.sign_in_error = "%s";
        LumoLanInterface full;
        // Filling every byte leaves the text fields without a terminator, so a page that reads
        // them must stop at the field's size.
        std::memset(&full, 'x', sizeof full);
        f.fake.lan_interfaces = {full, fake_interface("%s%n", "%n")};
        f.fake.lobby_kinds = 1;
        lumo_np_host_lobby_click(m);
        const std::string text = f.frame();
        EXPECT_FALSE(text.empty());
        f.fake.sign_in_state = 3;
        f.frame();

        f.fake.absent_all();
        m->join_direct_open = 1;
        // The count is taken after the slots are emptied; if it is the same after the frame,
        // nothing in the provider was called.
        const int calls = f.fake.calls;
        const std::string bare = f.frame();
        EXPECT_EQ(f.fake.calls, calls);
        if (draw == lumo_page_netplay_mode) {
            EXPECT_TRUE(has(bare, "Online play is not available in this build.")) << bare;
        }
    }
}

TEST(LumoNpEntry, DisplaySizeComboOnlyWithTwoSizes) {
    static const char* const kSizes[] = {"Small", "Large"};
    for (int count : {1, 2}) {
        NpFixture f;
        f.page.desc.netplay_view_sizes = kSizes;
        f.page.desc.netplay_view_size_count = count;
        f.page.build();
        // Index 1 is past the end when just one size is offered, so that round also covers a saved
        // choice which no longer exists.
        f.model()->settings.netplay_view_size = 1;
        const std::string text = f.page.draw([&] { lumo_page_netplay_view_size(f.model()); });
        EXPECT_EQ(has(text, "Large"), count == 2) << text;
    }
}
