/*
 * Drives the launcher's netplay pages against a fake lobby service and checks what they draw, what
 * they send and what they leave in the model. Page tests build a fresh fixture, adjust the fake's
 * state, draw, and search the captured text. State seen in one frame may show up in the next, so
 * many tests draw twice and read the second result. The label, chat send and automatch click
 * functions are also called directly with case tables. Model and fake live in the fixture, but
 * moderation levels go through free functions that take no fixture, so a test that sets them also
 * has to clear them.
 */
#include "launcher/pages/lumo_np_browser.h"

#include "launcher/pages/lumo_np_chat.h"
#include "launcher/pages/lumo_np_entry.h"
#include "tests/launcher/pages/np_lobby_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Copies raw bytes with no terminator, capped at the field size. A name as long as the field
// therefore leaves it without a NUL, which the label code has to survive; shorter names depend on
// the bytes after them already being zero.
LumoLobbyEntry room_named(const std::string& name, int locked, int kind) {
    LumoLobbyEntry entry = fake_lobby("room", "", 1, 2);
    std::memcpy(entry.name, name.data(), std::min(name.size(), sizeof entry.name));
    entry.locked = locked;
    entry.kind = kind;
    return entry;
}

// The buffer is larger than the 95-byte limit under test, so the cut seen in the results comes
// from the label function and not from running out of room here. Building the string needs a
// terminated result.
std::string label_of(const LumoLobbyEntry& entry) {
    char out[128];
    lumo_np_lobby_label(entry, out, sizeof out);
    return out;
}

// The limit applies to name and marks together: 88 bytes of name leave 7 for the suffix, giving "
// [lock". It also respects UTF-8: byte 95 of the accented name would be half a character, so 94
// bytes, or 47 whole characters, remain. The percent signs must come out unchanged, which fails if
// a name is ever used as a format string.
TEST(LumoNpLobbyLabel, MarksTheKindAndTheLockAndCutsAt95Bytes) {
    const std::string long_name(95, 'a');
    const std::string near_full(88, 'b');
    const std::string full_field(sizeof LumoLobbyEntry::name, 'c'); // no terminator at all
    std::string accents;
    for (int i = 0; i < 50; ++i)
        accents += "\xC3\xA9"; // 100 bytes of two-byte characters
    const struct {
        std::string name;
        int locked, kind;
        std::string label;
    } cases[] = {
        {"Marsh", 0, 0, "Marsh"},
        {"Marsh", 1, 0, "Marsh  [locked]"},
        {"Marsh", 0, 1, "Marsh  [PSX-Link]"},
        {"Marsh", 1, 1, "Marsh  [PSX-Link] [locked]"},
        {"", 1, 0, "Unnamed lobby  [locked]"},
        {long_name, 1, 0, long_name},
        {near_full, 1, 0, near_full + "  [lock"},
        {full_field, 0, 0, std::string(95, 'c')},
        {accents, 0, 0, accents.substr(0, 94)},
        {"%s%n%s", 1, 0, "%s%n%s  [locked]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(label_of(room_named(c.name, c.locked, c.kind)), c.label) << c.name;
}

TEST(LumoNpBrowser, ListsRoomsPlayersOnlineAndServerChat) {
    NpLobbyFixture f;
    f.online();
    f.browse();
    const std::string text = f.browse();
    for (const char* part :
         {"LOBBIES", "Marsh Runners", "Friends only  [locked]", "Four at the fen  [PSX-Link]",
          "38 ms", "~120 ms", "\xE2\x80\x94", "1/2", "2/4", "1/4", "No", "PLAYERS ONLINE", "Moss",
          "(you)", "Hosting", "Browsing", "SERVER CHAT", "anyone up for a race?"})
        EXPECT_TRUE(has(text, part)) << part;
    // Online browsing asks the service for source 2, LAN mode for source 1. The escaped bytes in
    // the list above are a UTF-8 em dash.
    EXPECT_EQ(f.fake.lobby_source, 2);
    EXPECT_TRUE(f.model->lobby_list_requested);
}

// The fixture is brought online first, so the missing player and chat panels are due to the mode
// and not to a lost connection. With the rooms cleared, the list has to draw its placeholder.
TEST(LumoNpBrowser, LanModeListsOnlyTheLocalRooms) {
    NpLobbyFixture f;
    f.online();
    f.model->netplay_mode = 1;
    f.fake.lobbies.clear();
    f.browse();
    const std::string text = f.browse();
    EXPECT_TRUE(has(text, "No lobbies yet - host one."));
    EXPECT_FALSE(has(text, "PLAYERS ONLINE"));
    EXPECT_FALSE(has(text, "SERVER CHAT"));
    EXPECT_EQ(f.fake.lobby_source, 1);
}

TEST(LumoNpBrowser, OnlineWithoutSignInGoesToSignIn) {
    NpLobbyFixture f;
    f.online();
    f.fake.sign_in_state = 1;
    f.browse();
    EXPECT_EQ(f.model->view, kLumoViewSignIn);
}

TEST(LumoNpBrowser, UnreachableServerSaysSo) {
    NpLobbyFixture f;
    f.online();
    f.fake.connected = 0;
    // Keeps the attempt pending, so the test decides when it ends. Clearing connecting by hand
    // while connected is still 0 is what the page must read as a failure.
    f.fake.connect_completes = false;
    f.browse(); // asks for the list: "Connecting to lobby server…"
    f.fake.connecting = 0;
    f.browse();
    EXPECT_STREQ(f.model->netplay_status, "Could not reach lobby server.");
    f.fake.connected = 1;
    // A leftover progress message must be cleared once the connection is up, or the page would go
    // on claiming to connect.
    std::snprintf(f.model->netplay_status, sizeof f.model->netplay_status, "Connecting…");
    f.browse();
    EXPECT_STREQ(f.model->netplay_status, "");
}

// Level 2 hides the player and their chat and sends the account to the server, level 1 keeps the
// player listed with a mark, and level 0 removes the entry.
TEST(LumoNpBrowser, BlockedPlayersAreNotListedAndIgnoredOnesAreMarked) {
    NpLobbyFixture f;
    lumo_moderation_load(f.dir.path().c_str());
    lumo_moderation_set("acct-moss", "Moss", 2);
    lumo_moderation_set("acct-pike", "Pike", 1);
    f.online();
    f.browse();
    const std::string text = f.browse();
    // Cleared before the checks because a failing ASSERT returns from the test at once and would
    // leave these levels set for later tests. The page text was captured above, so the reset does
    // not affect it.
    lumo_moderation_set("acct-moss", "Moss", 0);
    lumo_moderation_set("acct-pike", "Pike", 0);
    EXPECT_FALSE(has(text, "Moss"));
    EXPECT_FALSE(has(text, "anyone up for a race?"));
    EXPECT_TRUE(has(text, "Pike"));
    EXPECT_TRUE(has(text, "(ignored)"));
    EXPECT_FALSE(has(text, "after this one"));
    ASSERT_FALSE(f.fake.blocked_sent.empty());
    EXPECT_EQ(f.fake.blocked_sent.back(), "acct-moss");
}

struct ChatCase {
    const char* typed;
    int answer;
    const char* sent; // null: nothing sent
    const char* left; // the edit buffer afterwards
    const char* status;
};

// The edit buffer is emptied after an accepted send. A refusal keeps the typed text for another
// try and shows the panel's own message, and input of nothing but blanks is neither sent nor
// erased.
TEST(LumoNpChat, SendsTrimmedTextAndKeepsItWhenRefused) {
    const ChatCase cases[] = {
        {"  hello  ", 0, "hello", "", ""},
        {" \t ", 0, nullptr, " \t ", ""},
        {"", 0, nullptr, "", ""},
        {"hello", 1, "hello", "hello", "Chat is not available in this room."},
    };
    for (const ChatCase& c : cases) {
        NpLobbyFixture f;
        f.build();
        f.fake.chat_send_result = c.answer;
        LumoChatView view{};
        ASSERT_TRUE(lumo_np_room_chat_view(&f.fake.table, &view));
        char edit[256];
        std::snprintf(edit, sizeof edit, "%s", c.typed);
        float mark = 0;
        uint8_t refocus = 0;
        // The panel holds pointers to the local buffer, scroll mark and refocus flag, so these
        // must outlive the send call, which edits the buffer in place.
        const LumoChatPanel panel{
            "c",  "CHAT",      "",    "",      "Chat is not available in this room.",
            edit, sizeof edit, &mark, &refocus};
        lumo_np_chat_send(f.model.get(), view, panel);
        if (c.sent) {
            ASSERT_EQ(f.fake.room_sent.size(), 1u) << c.typed;
            EXPECT_EQ(f.fake.room_sent[0], c.sent);
        } else {
            EXPECT_TRUE(f.fake.room_sent.empty()) << c.typed;
        }
        EXPECT_STREQ(edit, c.left);
        EXPECT_STREQ(f.model->netplay_status, c.status);
    }
}

TEST(LumoNpChat, HostileLogsDrawAndScrollToTheLastStamp) {
    NpLobbyFixture f;
    f.online();
    f.fake.server_chat.clear();
    // Stamps run from 1 to 10000, all exactly representable as float, so the scroll mark can be
    // compared for equality. Sender and text hold format specifiers that must be drawn literally.
    for (int i = 0; i < 10000; ++i)
        f.fake.server_chat.push_back(fake_chat("%s%n", "%s%n%d", "acct-x", i + 1.0f));
    // A text log keeps ImGui from clipping, so the long log is drawn as the screen shows it.
    auto page = [&] {
        PageFixture::host([&] { lumo_page_lobby_browser(f.model.get(), &f.theme); });
    };
    f.ui.frame(page);
    f.ui.frame(page);
    EXPECT_EQ(f.model->server_chat_scroll_mark, 10000.0f);

    f.fake.server_chat.resize(3);
    // Fills sender, account and text to the last byte with no terminator, so reading them has to
    // stop at the field size. The two checks on runs of 't' pin the drawn length: the whole field
    // appears, and not one 't' more.
    LumoChatEntry full{};
    std::memset(full.sender, 'n', sizeof full.sender);
    std::memset(full.account_id, 'a', sizeof full.account_id);
    std::memset(full.text, 't', sizeof full.text);
    full.stamp = 20000.0f;
    f.fake.server_chat.push_back(full);
    LumoChatEntry notice = fake_chat("", "Server restarts soon", "", 20001.0f);
    notice.system = 1;
    f.fake.server_chat.push_back(notice);
    const std::string text = f.browse();
    EXPECT_TRUE(has(text, "%s%n%d"));
    EXPECT_TRUE(has(text, std::string(sizeof full.text, 't').c_str()));
    EXPECT_FALSE(has(text, std::string(sizeof full.text + 1, 't').c_str()));
    EXPECT_TRUE(has(text, "Server restarts soon"));
    EXPECT_EQ(f.model->server_chat_scroll_mark, 20001.0f);
}

TEST(LumoNpAutomatch, TheButtonLeavesJoinsOrOffersTheQueues) {
    // With 158 plain bytes in front, the two-byte character would take bytes 159 and 160. The
    // expected status stops at 158, so no half character is left at the end.
    const std::string cut_error(158, 'a');
    const std::string long_error = cut_error + "\xC3\xA9 and more";
    LumoQueueEntry ranked{}, casual{};
    std::snprintf(ranked.id, sizeof ranked.id, "ranked");
    std::snprintf(casual.id, sizeof casual.id, "casual");
    // Being queued wins over the number of queues: the click leaves. Otherwise two queues open the
    // picker, while one or none joins directly. A refused join shows the service's error text if
    // there is one, else a fixed message.
    const struct {
        bool queued;
        int queues;
        int join_result;
        const char* error;
        bool modal;
        int joins, leaves;
        const char* status;
    } cases[] = {
        {true, 2, 0, "", false, 0, 1, ""},
        {false, 2, 0, "", true, 0, 0, ""},
        {false, 1, 0, "", false, 1, 0, ""},
        {false, 0, 1, "", false, 1, 0, "Could not join the automatch queue."},
        {false, 1, 1, "Cooling down for 20 s", false, 1, 0, "Cooling down for 20 s"},
        // Too long for the status line: cut before the character that does not fit whole.
        {false, 1, 1, long_error.c_str(), false, 1, 0, cut_error.c_str()},
    };
    for (const auto& c : cases) {
        NpLobbyFixture f;
        f.build();
        f.fake.queues.clear();
        for (int i = 0; i < c.queues; ++i)
            f.fake.queues.push_back(i ? casual : ranked);
        f.fake.join_queue_result = c.join_result;
        f.fake.matchmaking_error = c.error;
        lumo_np_automatch_click(&f.fake.table, c.queued, f.model.get());
        EXPECT_EQ(f.model->automatch_modal_open != 0, c.modal);
        EXPECT_EQ(static_cast<int>(f.fake.queues_joined.size()), c.joins);
        if (c.joins) {
            EXPECT_EQ(f.fake.queues_joined[0], "");
        }
        EXPECT_EQ(f.fake.queue_leaves, c.leaves);
        EXPECT_STREQ(f.model->netplay_status, c.status);
    }
}

TEST(LumoNpAutomatch, QueueModalJoinsThePickedQueue) {
    NpLobbyFixture f;
    f.online();
    // The second queue has no label, so the modal has to fall back to its id, which is also the
    // button pressed below.
    LumoQueueEntry ranked{}, casual{};
    std::snprintf(ranked.id, sizeof ranked.id, "ranked");
    std::snprintf(ranked.label, sizeof ranked.label, "Ranked 1v1");
    std::snprintf(ranked.description, sizeof ranked.description, "Best of three");
    std::snprintf(casual.id, sizeof casual.id, "casual");
    std::snprintf(casual.release, sizeof casual.release, "1.2");
    f.fake.queues = {ranked, casual};
    f.model->automatch_modal_open = 1;
    auto page = [&] { lumo_page_automatch(f.model.get(), &f.theme); };
    f.draw(page);
    const std::string text = f.draw(page);
    for (const char* part :
         {"Pick a queue.", "Ranked 1v1", "Best of three", "casual", "Release 1.2"})
        EXPECT_TRUE(has(text, part)) << part;
    EXPECT_TRUE(f.press("Automatch", "casual", page, 1));
    ASSERT_EQ(f.fake.queues_joined.size(), 1u);
    EXPECT_EQ(f.fake.queues_joined[0], "casual");
    EXPECT_FALSE(f.model->automatch_modal_open);
}

TEST(LumoNpAutomatch, MatchFoundOpensOncePerOfferAndCountsDown) {
    NpLobbyFixture f;
    f.online();
    auto page = [&] { lumo_page_automatch(f.model.get(), &f.theme); };
    // As used here, state 2 is an open offer, 3 is waiting for the other player after accepting,
    // and 1 is back to searching. match_found_shown remembers that the modal was opened for the
    // current offer; it must drop when the offer lapses, or the next one would not open.
    f.fake.queue_state = 2;
    f.fake.opponent_result = 1;
    std::snprintf(f.fake.opponent.name, sizeof f.fake.opponent.name, "Moss");
    std::snprintf(f.fake.opponent.handle, sizeof f.fake.opponent.handle, "moss");
    std::snprintf(f.fake.opponent.queue_name, sizeof f.fake.opponent.queue_name, "Ranked");
    f.fake.opponent.latency_ms = 42;
    f.fake.opponent.seconds_left = 9;
    f.draw(page);
    std::string text = f.draw(page);
    EXPECT_TRUE(f.model->match_found_shown);
    for (const char* part : {"Moss", "@moss", "Queue: ", "Ranked", "Estimated latency: ~42 ms",
                             "Auto-declines in 9s", "Accept", "Decline"})
        EXPECT_TRUE(has(text, part)) << part;
    EXPECT_FALSE(drew_colour(f.theme, kLumoColWarning));
    // The warning colour is absent at 9 seconds and present at 5, so the switch lies somewhere
    // between them.
    f.fake.opponent.seconds_left = 5;
    text = f.draw(page);
    EXPECT_TRUE(has(text, "Auto-declines in 5s"));
    EXPECT_TRUE(drew_colour(f.theme, kLumoColWarning));
    EXPECT_TRUE(f.press("Match found", "Accept", page));
    EXPECT_EQ(f.fake.match_answer, 1);

    f.fake.queue_state = 3;
    // Without opponent details the modal uses a generic line. This stays 0 for the later offer
    // too, so the countdown there has to be drawn without them.
    f.fake.opponent_result = 0;
    text = f.draw(page);
    EXPECT_TRUE(has(text, "An opponent is ready."));
    EXPECT_TRUE(has(text, "Waiting for the other player to accept..."));

    f.fake.queue_state = 1; // the offer lapsed: the modal closes
    f.draw(page);
    text = f.draw(page);
    EXPECT_FALSE(f.model->match_found_shown);
    EXPECT_FALSE(has(text, "An opponent is ready."));
    f.fake.queue_state = 2; // a new offer opens it again
    f.draw(page);
    text = f.draw(page);
    EXPECT_TRUE(has(text, "Auto-declines in"));
}

// An offer that arrives while an entry modal is open takes the screen until it is answered;
// the entry modal comes back afterwards instead of pushing the offer away unseen.
TEST(LumoNpAutomatch, MatchFoundOverAnOpenEntryModalStaysUntilAnswered) {
    NpLobbyFixture f;
    f.online();
    // Both pages are drawn in the same frame, since the conflict between the two modals arises
    // only when they compete for the screen.
    auto page = [&] {
        lumo_page_automatch(f.model.get(), &f.theme);
        lumo_page_netplay_entry_modals(f.model.get(), &f.theme);
    };
    const char* join_direct = "Join a LAN/Direct IP lobby";
    f.model->join_direct_open = 1;
    f.draw(page);
    ASSERT_TRUE(has(f.draw(page), join_direct));
    f.fake.queue_state = 2;
    f.fake.opponent_result = 1;
    f.fake.opponent.seconds_left = 9;
    // Several frames are checked because two modals fighting over the screen could alternate, and
    // a single frame might happen to look right.
    for (int i = 0; i < 4; ++i) {
        const std::string text = f.draw(page);
        EXPECT_TRUE(has(text, "Auto-declines in 9s")) << "frame " << i;
        EXPECT_FALSE(has(text, join_direct)) << "frame " << i;
    }
    EXPECT_TRUE(f.press("Match found", "Decline", page));
    EXPECT_EQ(f.fake.match_answer, 0);
    f.fake.queue_state = 0;
    for (int i = 0; i < 3; ++i)
        f.draw(page);
    EXPECT_TRUE(has(f.draw(page), join_direct));
    EXPECT_TRUE(f.model->join_direct_open);
}

TEST(LumoNpBrowser, EveryPageDrawsItsFallbackWithNoSlots) {
    NpLobbyFixture f;
    f.online();
    f.fake.absent_all();
    f.browse();
    EXPECT_EQ(f.model->view, kLumoViewSignIn); // online needs a sign-in it cannot ask for
    f.model->netplay_mode = 1;
    // The first draw moved the model to the sign-in view, so the view has to be set back along
    // with the switch to LAN mode.
    lumo_set_view(f.model.get(), kLumoViewLobbyBrowser);
    f.model->automatch_modal_open = 1;
    f.browse();
    std::string text = f.browse();
    EXPECT_TRUE(has(text, "No lobbies yet - host one."));
    EXPECT_TRUE(has(text, "This server has no automatch queues."));
    f.model->netplay_mode = 1;
    lumo_set_view(f.model.get(), kLumoViewLobbyRoom);
    text = f.room();
    EXPECT_TRUE(has(text, "Leaving lobby"));
    // Without lobby membership the room page draws its leaving message; with this flag set it
    // draws the room, including the chat and settings fallbacks.
    f.model->in_lan_lobby = 1;
    f.model->lobby_settings_open = 1;
    f.room();
    text = f.room();
    EXPECT_TRUE(has(text, "This build does not have lobby chat."));
    EXPECT_TRUE(has(text, "MATCH SETTINGS"));
}

} // namespace
