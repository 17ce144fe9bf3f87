/*
 * Covers the way from a lobby room to a running match. lumo_np_start_match works out input delay
 * and prediction, passes them to the provider and asks for the start. lumo_np_launch takes a
 * settled session into the settings and requests the exit into play, or explains why it can't.
 * lumo_np_room_snapshot turns the provider's member list into the seats and names a page draws.
 * The tests arrange a fake online provider and a fake mod provider, then read the model, the view
 * and the fakes' counters.
 */
#include "launcher/pages/lumo_np_launch.h"

#include "launcher/lumo_model.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/fake_online_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// A model with netplay available, a fake room and a selected game. The description points at
// tables inside this object, so the fixture has to stay in place while the model is in use.
struct LaunchFixture : PageFixture {
    FakeOnlineProvider room;
    FakeModProvider mods;
    // The order counts: desc is filled before build() uses it, and playable() comes last because
    // it writes to the model.
    explicit LaunchFixture(bool with_mods = false) {
        desc.netplay = &room.table;
        desc.netplay_available = 1;
        if (with_mods) {
            mods.offer_resources();
            desc.mods = mods.table();
        }
        build();
        playable(true);
    }
    // A ready member in that seat with that latency.
    LumoNetplayMember& seat(int number, const char* name, int latency = 0) {
        // Use the returned reference straight away, as the tests do. A later call adds another
        // member, and that may move the ones already stored.
        LumoNetplayMember m = fake_member(number, name, "");
        m.latency_ms = latency;
        m.ready = 1;
        room.members.push_back(m);
        return room.members.back();
    }
    // Keeps the flag and the size text in step, since a selected game with the size "--" would be
    // a contradictory state.
    void playable(bool on) {
        model->game_selected = on;
        std::snprintf(model->game_size_text, sizeof model->game_size_text, "%s", on ? "2.0 MB" : "--");
    }
};

TEST(NpLaunchTest, AutomaticDelayAndPrediction) {
    struct Case {
        int latency;
        bool rollback;
        int delay;
    };
    // The rows sit on both sides of the steps. With rollback, 49 ms gives 4 and 50 gives 5, 79
    // still gives 5 and 80 gives 7, and from 200 on it stays at 10. Delay-sync fits three frames
    // plus one for each started 33 ms, kept between 4 and 20: 67 ms starts a third block and gives
    // 6. Negative latency counts as the lowest step.
    for (const Case& c : {Case{-30, true, 4}, Case{49, true, 4}, Case{50, true, 5}, Case{79, true, 5},
                          Case{80, true, 7}, Case{120, true, 8}, Case{160, true, 9},
                          Case{199, true, 9}, Case{200, true, 10}, Case{900, true, 10},
                          Case{0, false, 4}, Case{33, false, 4}, Case{34, false, 5},
                          Case{66, false, 5}, Case{67, false, 6}, Case{528, false, 19},
                          Case{529, false, 20}, Case{5000, false, 20}, Case{-1, false, 4}})
        EXPECT_EQ(lumo_np_auto_input_delay(c.latency, c.rollback), c.delay)
            << c.latency << (c.rollback ? " rollback" : " delay-sync");
    struct Prediction {
        int delay, frames;
    };
    // Prediction is the delay plus 4, kept between 6 and 16. A delay of 3 gives 7, while 13 would
    // give 17 and is held at 16.
    for (const Prediction& c : {Prediction{0, 6}, Prediction{2, 6}, Prediction{3, 7},
                                Prediction{12, 16}, Prediction{13, 16}, Prediction{20, 16}})
        EXPECT_EQ(lumo_np_auto_prediction(c.delay), c.frames) << c.delay;
}

TEST(NpLaunchTest, HostStartSendsDelayFromTheSlowestOtherMember) {
    LaunchFixture f;
    // If these 400 ms counted, the delay would be 10. The slowest of the others has 50 ms, which
    // gives delay 5 and from that prediction 9.
    f.seat(0, "Me", 400).local = 1; // the local player's own latency never counts
    f.seat(1, "Ann", 50);
    f.seat(2, "Bo", 20);
    f.model->rollback = 1;
    f.room.rollback = 0;
    lumo_np_start_match(f.model.get(), &f.room.table);
    EXPECT_EQ(f.room.rollback, 1);
    EXPECT_EQ(f.room.input_delay, 5);
    EXPECT_EQ(f.room.prediction, 9);
    EXPECT_EQ(f.room.files_ready, 1);
    EXPECT_EQ(f.room.starts, 1);
    EXPECT_EQ(f.model->input_delay, 5);
    EXPECT_EQ(f.model->input_prediction, 9);
    EXPECT_STREQ(f.model->netplay_status, "Starting match\xE2\x80\xA6");

    // Chosen by hand: kept, and delay-sync sends no prediction; a lacking mod is told.
    f.room.input_delay = 0;
    f.room.prediction = 0;
    f.model->rollback = 0;
    f.model->manual_input_delay = 1;
    f.model->input_delay = 3;
    // A missing mod is reported to the provider as files_ready 0, but the start is still
    // requested. The provider's negative answer then decides the status text.
    f.room.mods_missing = 1;
    f.room.start_result = -1;
    lumo_np_start_match(f.model.get(), &f.room.table);
    EXPECT_EQ(f.room.rollback, 0);
    EXPECT_EQ(f.room.input_delay, 0) << "a delay chosen by hand is not sent again";
    EXPECT_EQ(f.room.prediction, 0) << "delay-sync has no prediction";
    EXPECT_EQ(f.room.files_ready, 0);
    EXPECT_EQ(f.room.starts, 2);
    EXPECT_EQ(f.model->input_delay, 3);
    EXPECT_STREQ(f.model->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");

    // Without any member slot the room counts as 0 ms.
    f.room.table.np_member_count = nullptr;
    f.room.start_result = 0;
    f.model->manual_input_delay = 0;
    f.model->rollback = 1;
    lumo_np_start_match(f.model.get(), &f.room.table);
    EXPECT_EQ(f.model->input_delay, 4);
}

// When the provider already has a settled session waiting, the start call carries out the launch
// itself. The status ends up empty instead of saying that the match is starting.
TEST(NpLaunchTest, AStartAlreadyPendingIsTakenAtOnce) {
    LaunchFixture f;
    f.room.launch_pending = 1;
    f.room.session.settled = 1;
    f.room.session.session_number = 77;
    lumo_np_start_match(f.model.get(), &f.room.table);
    EXPECT_EQ(f.model->exit_request, kLumoExitPlay);
    EXPECT_EQ(f.model->settings.netplay_launch.session_number, 77u);
    EXPECT_STREQ(f.model->netplay_status, "");
}

TEST(NpLaunchTest, LaunchWithoutAGameIsRefusedAndFinished) {
    LaunchFixture f;
    f.playable(false);
    f.room.launch_pending = 1;
    f.room.session.settled = 1;
    // Capturing has to begin before the call, and fetching the text ends it. The log line is
    // checked word for word along with the message for the player.
    testing::internal::CaptureStderr();
    lumo_np_launch(f.model.get());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "netplay: launch refused: no verified ROM selected\n");
    EXPECT_STREQ(f.model->netplay_status, "Cannot start: select your ROM first.");
    // The pending launch counts as taken although no match runs, so the same refusal isn't
    // repeated for it. The session must not reach the settings.
    EXPECT_EQ(f.room.launches_taken, 1);
    EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);
    EXPECT_EQ(f.model->settings.netplay_launch.settled, 0);
}

// The provider slot is a plain function pointer and can't carry captured state, so the answer is
// passed through this global. The test sets it before launching: 0 refuses, 1 accepts.
int g_apply_answer = 0;
int apply_lobby_mods(void*, const char*) { return g_apply_answer; }

TEST(NpLaunchTest, ARefusalOfTheLobbyModsStaysPendingUntilTheyApply) {
    LaunchFixture f(true);
    f.mods.table()->provider_apply_lobby_mods = apply_lobby_mods;
    f.room.launch_pending = 1;
    f.room.session.settled = 1;
    // Gives the bytes from 8 to 247 a changing pattern, so that the comparison of all 248 bytes at
    // the end notices any part of the session that isn't copied. The session number is set
    // afterwards because the pattern would overwrite it.
    for (int i = 0; i < 248 - 8; ++i)
        reinterpret_cast<uint8_t*>(&f.room.session)[8 + i] = static_cast<uint8_t>(i * 7 + 1);
    f.room.session.session_number = 9;

    g_apply_answer = 0;
    // The mod provider's own reason appears in both status fields, with a prefix in the netplay
    // one. Once it is empty, a general sentence takes its place.
    f.mods.error = "Texture pack missing.";
    lumo_np_launch(f.model.get());
    EXPECT_STREQ(f.model->netplay_status, "Cannot start: Texture pack missing.");
    EXPECT_STREQ(f.model->mods_status, "Texture pack missing.");
    f.mods.error.clear();
    lumo_np_launch(f.model.get());
    EXPECT_STREQ(f.model->netplay_status,
                 "Cannot start: this lobby's mods could not be applied on this machine.");
    // Unlike a missing game, this refusal doesn't use up the launch. It stays pending, so a later
    // call can succeed once the mods apply, as the last part shows.
    EXPECT_EQ(f.room.launches_taken, 0);
    EXPECT_EQ(f.room.launch_pending, 1);
    EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);

    g_apply_answer = 1;
    lumo_np_launch(f.model.get());
    EXPECT_EQ(f.room.launches_taken, 1);
    EXPECT_EQ(f.model->exit_request, kLumoExitPlay);
    EXPECT_EQ(std::memcmp(&f.model->settings.netplay_launch, &f.room.session, 248), 0);
}

TEST(NpLaunchTest, AnUnsettledOrMissingSessionIsLeftAlone) {
    // Each variant spoils a single condition: the session isn't settled, the provider reports
    // none, or netplay is unavailable. No launch may be taken in any of them.
    for (int variant = 0; variant < 3; ++variant) {
        LaunchFixture f;
        f.room.session.settled = variant == 0 ? 0 : 1;
        f.room.session_result = variant == 1 ? 0 : 1;
        if (variant == 2) f.model->host.netplay_available = 0;
        lumo_np_launch(f.model.get());
        EXPECT_EQ(f.room.launches_taken, 0) << variant;
        EXPECT_EQ(f.model->exit_request, kLumoKeepRunning) << variant;
    }
}

TEST(NpLaunchTest, SnapshotPlacesSeatsAndSpectatorsAndDropsTheRest) {
    LaunchFixture f;
    f.room.is_host = 1;
    f.room.seat_count = 4;
    f.room.spectators_on = 1;
    f.room.spectator_count = 6; // at most 4 are kept
    // Spectator places are numbered from this seat. The watcher in seat 5 lands at index 5 - 4 =
    // 1, while seat 8 would be index 4, beyond the four places kept.
    f.room.first_spectator_seat = 4;
    f.seat(0, "Host").host = 1;
    f.seat(2, "Ann").ready = 0;
    f.seat(8, "Out of range");
    f.seat(-1, "No seat");
    f.seat(5, "Watcher").spectator = 1;
    f.seat(8, "Too far back").spectator = 1;
    f.seat(3, "").ready = 0; // an empty name takes no seat
    LumoLobbyRoomView v;
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    EXPECT_EQ(v.seat_count, 4);
    EXPECT_EQ(f.model->room_max_players, 4);
    EXPECT_EQ(v.spectator_count, 4);
    EXPECT_EQ(v.spectator_base, 4);
    EXPECT_TRUE(v.is_host);
    EXPECT_EQ(v.seated, 2);
    EXPECT_EQ(std::vector<int>(v.seat_taken, v.seat_taken + 8),
              (std::vector<int>{1, 0, 1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(std::vector<int>(v.spectator_taken, v.spectator_taken + 4),
              (std::vector<int>{0, 1, 0, 0}));
    EXPECT_STREQ(v.spectators[1].name, "Watcher");
    // Two members on valid seats aren't ready, but the one without a name takes no seat and so
    // isn't counted or listed.
    EXPECT_EQ(v.not_ready_count, 1);
    EXPECT_STREQ(v.not_ready_names, "Ann");
    EXPECT_FALSE(v.no_game);
    EXPECT_TRUE(v.link_layout == 0);

    // A base below 1 hides the spectator table; a kind 1 room with 4 seats is a link room.
    f.room.first_spectator_seat = 0;
    f.room.lobby_kind = 1;
    f.playable(false);
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    EXPECT_EQ(v.spectator_count, 0);
    EXPECT_TRUE(v.link_layout);
    EXPECT_TRUE(v.no_game);
}

TEST(NpLaunchTest, SnapshotSeatCountFallsBackAndClamps) {
    struct Case {
        int answer, room_max, seats;
    };
    // An answer of 2 or more is used, with 8 as the ceiling. Below that the model's
    // room_max_players steps in, and if that is under 2 as well, the count is 2.
    for (const Case& c : {Case{12, 0, 8}, Case{1, 3, 3}, Case{0, 0, 2}, Case{0, 1, 2}, Case{0, 5, 5}}) {
        LaunchFixture f;
        f.room.seat_count = c.answer;
        f.model->room_max_players = c.room_max;
        LumoLobbyRoomView v;
        lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
        EXPECT_EQ(v.seat_count, c.seats) << c.answer << " " << c.room_max;
    }
}

TEST(NpLaunchTest, SnapshotListsStopWhenFullAndReadNamesOnlyToTheirSize) {
    LaunchFixture f;
    f.seat(0, "Host").host = 1;
    for (int s = 1; s < 8; ++s) {
        LumoNetplayMember& m = f.seat(s, "");
        std::memset(m.name, 'A' + s, sizeof m.name); // no terminator
        m.ready = 0;
    }
    f.room.seat_count = 8;
    LumoLobbyRoomView v;
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    // The count covers all seven even though the text has room for two names: 64 + 2 + 64 is 130
    // bytes, and a third would need 196.
    EXPECT_EQ(v.not_ready_count, 7);
    // Two whole names and the separator fit in 160 bytes, a third does not.
    EXPECT_EQ(std::string(v.not_ready_names),
              std::string(64, 'B') + ", " + std::string(64, 'C'));

    // Replaces the member in seat 1, the second one added. The percent signs must come through as
    // plain text at the head of the list.
    f.room.members[1] = fake_member(1, "%s%n", "");
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    EXPECT_EQ(std::string(v.not_ready_names).rfind("%s%n, ", 0), 0u);
}

TEST(NpLaunchTest, WithoutAProviderTheSnapshotOnlyReportsTheGame) {
    LaunchFixture f;
    LumoLobbyRoomView v;
    // Fills the view with junk first, so a field the snapshot fails to reset can't pass as zero by
    // luck.
    std::memset(&v, 0x5a, sizeof v);
    lumo_np_room_snapshot(f.model.get(), nullptr, &v);
    EXPECT_EQ(v.seat_count, 2);
    EXPECT_EQ(v.seated, 0);
    EXPECT_EQ(v.not_ready_names[0], '\0');
    // Every slot absent: nothing is called and the defaults hold.
    LumoNetplayProvider empty{};
    lumo_np_room_snapshot(f.model.get(), &empty, &v);
    EXPECT_EQ(v.seat_count, 2);
    EXPECT_FALSE(v.is_host);
    lumo_np_start_match(f.model.get(), &empty);
    EXPECT_STREQ(f.model->netplay_status,
                 "Could not start lobby (need at least two players, or server rejected start).");
}

TEST(NpLaunchTest, PsxLinkConsole) {
    LaunchFixture f;
    EXPECT_EQ(lumo_np_psx_link_seat(f.model.get()), -1);
    LaunchFixture psx;
    psx.desc.system_name = "PLAYSTATION";
    // The system name is part of the description, so the model is built again after changing it.
    // The first fixture, left as it was, answers -1.
    psx.build();
    psx.model->settings.memcard_slot_flag[0] = 0;
    EXPECT_EQ(lumo_np_psx_link_seat(psx.model.get()), 0);
    // With the slot flag set, the card decides. An empty path gives seat 1, while a path whose
    // card was probed and holds data gives seat 0, the same as with the flag off.
    psx.model->settings.memcard_slot_flag[0] = 1;
    psx.model->settings.memcard_path[0][0] = '\0';
    EXPECT_EQ(lumo_np_psx_link_seat(psx.model.get()), 1);
    std::snprintf(psx.model->settings.memcard_path[0], 512, "/cards/one.mcd");
    psx.model->card_probed[0] = 1;
    psx.model->card_has_data[0] = 1;
    EXPECT_EQ(lumo_np_psx_link_seat(psx.model.get()), 0);
}

} // namespace
