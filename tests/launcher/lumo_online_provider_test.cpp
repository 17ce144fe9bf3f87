/*
 * Checks what the launcher's model takes from an online provider while lumo_model_init runs, and
 * that the provider table keeps its binary layout. The static assertions pin slot offsets and
 * struct sizes at build time. The tests set answers on a fake provider, pass its table to init
 * through build, then compare the model's fields with those answers or with the fallbacks. The
 * notify callback records into two globals, so build clears the count right before init and a test
 * must read it before the next build.
 */
#include "launcher/fake_online_provider.h"
#include "launcher/lumo_model.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>

// Slot n sits at byte 8 * n behind the context word.
static_assert(offsetof(LumoNetplayProvider, np_server_text) == 1 * 8);
// The samples are spread over the table, so a member added or dropped shifts those behind it and
// the build fails at the next sample. Slot 10, for example, must start at byte 80.
static_assert(offsetof(LumoNetplayProvider, np_default_player_name) == 7 * 8);
static_assert(offsetof(LumoNetplayProvider, np_lobby_get) == 10 * 8);
static_assert(offsetof(LumoNetplayProvider, np_in_lobby) == 16 * 8);
static_assert(offsetof(LumoNetplayProvider, np_session_get) == 27 * 8);
static_assert(offsetof(LumoNetplayProvider, np_input_delay) == 32 * 8);
static_assert(offsetof(LumoNetplayProvider, np_rollback) == 39 * 8);
static_assert(offsetof(LumoNetplayProvider, np_cancel_transfer) == 50 * 8);
static_assert(offsetof(LumoNetplayProvider, np_chat_send) == 80 * 8);
static_assert(offsetof(LumoNetplayProvider, np_server_chat_get) == 88 * 8);
static_assert(offsetof(LumoNetplayProvider, np_set_blocked_ids) == 99 * 8);
static_assert(offsetof(LumoNetplayProvider, np_opponent_get) == 109 * 8);
static_assert(offsetof(LumoNetplayProvider, np_player_count) == 116 * 8);
static_assert(offsetof(LumoNetplayProvider, np_rollback_for_players) == 117 * 8);
static_assert(offsetof(LumoNetplayProvider, np_browser_flag_a) == 124 * 8);
static_assert(offsetof(LumoNetplayProvider, unused_125) == 125 * 8);
// The inner offset is checked as well as the size, because two fields could trade places and leave
// the total at 248.
static_assert(sizeof(LumoNetplaySession) == 248 &&
              offsetof(LumoNetplaySession, session_number) == 140);
static_assert(sizeof(LumoLobbyEntry) == 240 && sizeof(LumoNetplayMember) == 424 &&
              sizeof(LumoLobbyModEntry) == 684 && sizeof(LumoOnlinePlayer) == 184 &&
              sizeof(LumoQueueEntry) == 292 && sizeof(LumoOpponent) == 204 &&
              sizeof(LumoLanInterface) == 128);

namespace {
// The callback is a plain function pointer and gets nothing but the active value, so its record
// has to live in globals.
int g_notified;
int g_notified_value;
void notify(int32_t active) {
    ++g_notified;
    g_notified_value = active;
}

// The model sits on the heap, so returning or moving a Built leaves its address unchanged.
struct Built {
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
};

// Sets up a two-player host, lets adjust override any of it, and only then runs init, so a case
// sees the effect of its own changes. The desc points at the fake's table, so the fake must be
// declared before the Built and outlive it.
Built build(FakeOnlineProvider& fake, void (*adjust)(LumoHostDesc&, LumoSettings&) = nullptr) {
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    desc.netplay_available = 1;
    desc.netplay = &fake.table;
    desc.max_players = 2;
    desc.netplay_active_notify = notify;
    LumoSettings settings{};
    if (adjust) adjust(desc, settings);
    Built built;
    // Only the count is cleared. g_notified_value may still hold an earlier test's value and means
    // something only once the count is above zero.
    g_notified = 0;
    lumo_model_init(built.model.get(), &settings, &desc, nullptr);
    return built;
}
} // namespace

TEST(LumoOnlineProvider, DrivesTheModelsNetplayDefaults) {
    FakeOnlineProvider fake;
    fake.default_name = "Robin";
    fake.player_count = 4;
    fake.rollback_for_players = 0;
    const Built built = build(fake);
    const LumoModel& m = *built.model;
    EXPECT_STREQ(m.settings.player_name, "Robin");
    EXPECT_STREQ(m.player_name_edit, "Robin");
    // The lobby name is built from the name just taken from the provider, which shows that the
    // name is settled first.
    EXPECT_STREQ(m.host_lobby_name, "Robin's Lobby");
    EXPECT_STREQ(m.lobby_url, "lobby.example:7000");
    EXPECT_EQ(fake.asked_kind, 0);
    EXPECT_EQ(m.netplay_player_count, 4);
    // The provider gets the count the model settled on, here its own answer of 4, in place of the
    // host's maximum of 2.
    EXPECT_EQ(fake.asked_players, 4);
    EXPECT_FALSE(m.rollback); // slot 117's opinion for four players
    // Without autostart the delay stays at the model's default of 6.
    EXPECT_EQ(m.input_delay, 6);
    EXPECT_EQ(m.view, 0);
    EXPECT_EQ(g_notified, 0);
}

TEST(LumoOnlineProvider, AnswersTheModelKeepsOrRefuses) {
    // One row is one run of init: fake sets the provider's answers, adjust changes the host or the
    // settings before init, and expect looks at the result. The lambdas capture nothing, which is
    // what lets them convert to these plain function pointers.
    struct Case {
        const char* what;
        void (*fake)(FakeOnlineProvider&);
        void (*adjust)(LumoHostDesc&, LumoSettings&);
        void (*expect)(const LumoModel&, const FakeOnlineProvider&);
    };
    const Case cases[] = {
        {"the player's own name stays", [](FakeOnlineProvider& f) { f.default_name = "Robin"; },
         [](LumoHostDesc&, LumoSettings& s) { std::strcpy(s.player_name, "Ada"); },
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_STREQ(m.settings.player_name, "Ada");
             EXPECT_STREQ(m.host_lobby_name, "Ada's Lobby");
         }},
        {"a long default name is cut to 63 characters",
         [](FakeOnlineProvider& f) {
             // Static storage keeps the characters alive after this lambda returns, since init
             // asks for the name later.
             static const std::string name(100, 'n');
             f.default_name = name.c_str();
         },
         nullptr,
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_EQ(std::strlen(m.settings.player_name), 63u);
             // The suffix adds 8 characters to the 63, so the lobby name holds 71 without being
             // cut itself.
             EXPECT_EQ(std::string(m.host_lobby_name), std::string(63, 'n') + "'s Lobby");
         }},
        {"no name at all: no lobby name", [](FakeOnlineProvider&) {}, nullptr,
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_STREQ(m.host_lobby_name, "");
         }},
        {"a player count of 1 keeps the host's, at least 2",
         [](FakeOnlineProvider& f) { f.player_count = 1; }, nullptr,
         [](const LumoModel& m, const FakeOnlineProvider& f) {
             EXPECT_EQ(m.netplay_player_count, 2);
             // The question goes out with the corrected count of 2, not with the provider's raw
             // answer of 1.
             EXPECT_EQ(f.asked_players, 2);
             EXPECT_TRUE(m.rollback); // no opinion from slot 117
         }},
        {"a player count above 8 is cut",
         [](FakeOnlineProvider& f) {
             f.player_count = 12;
             f.rollback_for_players = 3;
         },
         nullptr,
         [](const LumoModel& m, const FakeOnlineProvider&) {
             // The 12 is cut to 8, and the nonzero 3 from slot 117 reads as true.
             EXPECT_EQ(m.netplay_player_count, 8);
             EXPECT_TRUE(m.rollback);
         }},
        {"autostart in a room: delay below 2 becomes 6, rollback from slot 39",
         [](FakeOnlineProvider& f) {
             f.in_lobby = 1;
             f.input_delay = 1;
             f.rollback = 0;
         },
         [](LumoHostDesc& d, LumoSettings&) {
             d.netplay_autostart = 1;
             d.netplay_autostart_text = "Room 7";
         },
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_EQ(m.view, 3);
             EXPECT_TRUE(m.lobby_list_requested);
             EXPECT_TRUE(m.netplay_notified);
             // Exactly one notification, with the value 1, goes out during init.
             EXPECT_EQ(g_notified, 1);
             EXPECT_EQ(g_notified_value, 1);
             EXPECT_EQ(m.input_delay, 6);
             EXPECT_FALSE(m.rollback);
             EXPECT_STREQ(m.netplay_room_text, "Room 7");
         }},
        {"autostart in a room keeps a delay of 2 or more",
         [](FakeOnlineProvider& f) {
             f.in_lobby = 1;
             f.input_delay = 3;
         },
         [](LumoHostDesc& d, LumoSettings&) { d.netplay_autostart = 1; },
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_EQ(m.input_delay, 3);
             EXPECT_STREQ(m.netplay_room_text, "");
         }},
        {"autostart outside a room only opens the browser",
         [](FakeOnlineProvider& f) {
             // These answers differ from the defaults on purpose: a delay of 6 and rollback still
             // on below prove that neither was used, because the fake is not in a lobby.
             f.input_delay = 3;
             f.rollback = 0;
         },
         [](LumoHostDesc& d, LumoSettings&) { d.netplay_autostart = 1; },
         [](const LumoModel& m, const FakeOnlineProvider&) {
             EXPECT_EQ(m.view, 3);
             EXPECT_EQ(m.input_delay, 6);
             EXPECT_TRUE(m.rollback);
         }},
        {"without netplay_available the provider is never asked",
         [](FakeOnlineProvider& f) { f.default_name = "Robin"; },
         [](LumoHostDesc& d, LumoSettings&) {
             d.netplay_available = 0;
             d.netplay_autostart = 1;
         },
         [](const LumoModel& m, const FakeOnlineProvider& f) {
             // Autostart is on here too, so zero calls and view 0 show that netplay_available
             // gates both.
             EXPECT_EQ(f.calls, 0);
             EXPECT_STREQ(m.settings.player_name, "");
             EXPECT_STREQ(m.lobby_url, "");
             EXPECT_EQ(m.view, 0);
             EXPECT_EQ(m.host.netplay_available, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new fake and a new model per case keep the answers and call counts of one row out of
        // the next.
        FakeOnlineProvider fake;
        c.fake(fake);
        const Built built = build(fake, c.adjust);
        c.expect(*built.model, fake);
    }
}

TEST(LumoOnlineProvider, AbsentSlotsFallBack) {
    FakeOnlineProvider fake;
    // Value initialization leaves the slots null, so init must test a slot before calling it. The
    // player count then comes from the host's maximum of 2, and delay and rollback take their
    // defaults.
    fake.table = LumoNetplayProvider{};
    fake.table.context = &fake;
    const Built built =
        build(fake, [](LumoHostDesc& d, LumoSettings&) { d.netplay_autostart = 1; });
    EXPECT_EQ(built.model->view, 3);
    EXPECT_EQ(built.model->netplay_player_count, 2);
    EXPECT_EQ(built.model->input_delay, 6);
    EXPECT_TRUE(built.model->rollback);
}
