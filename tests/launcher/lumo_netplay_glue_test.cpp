/*
 * Checks the launcher's netplay helpers: port parsing and probing, the moderation list and its
 * file, the handoff of a launch record, and the notices sent to the host when the view changes.
 * The moderation list is state shared by free functions, so each of its tests loads from its own
 * directory first. Tests that need an online provider put a fake's function table into
 * LumoHostDesc and pass that on.
 */
#include "launcher/lumo_netplay_glue.h"

#include "fake_online_provider.h"
#include "launcher/lumo_model.h"
#include "support/held_udp_port.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

namespace fs = std::filesystem;


TEST(LumoNetPorts, ParseAndFormat) {
    struct Parse {
        const char* text;
        int port;
    };
    // A missing, zero or too large port gives 7777. The colons inside the brackets of [::1]:9000
    // are not mistaken for the separator, and text after the digits is ignored, so 1234x gives
    // 1234.
    for (const Parse& c : {Parse{nullptr, 7777}, Parse{"", 7777}, Parse{"host", 7777}, Parse{"host:", 7777},
                           Parse{"host:0", 7777}, Parse{"host:70000", 7777}, Parse{"[::1]:9000", 9000},
                           Parse{"10.0.0.1:1234x", 1234}})
        EXPECT_EQ(lumo_net_parse_port(c.text), c.port) << (c.text ? c.text : "(null)");
    struct Format {
        const char* before;
        // The size told to the function, which may be smaller than the real 64-byte buffer.
        size_t capacity;
        int port;
        int result;
        const char* after;
    };
    for (const Format& c : {Format{"192.168.1.20:7777", 64, 8000, 0, "192.168.1.20:8000"},
                            Format{":7777", 64, 8000, 0, "0.0.0.0:8000"},
                            Format{"lanhost", 64, 9, 0, "lanhost:9"},
                            Format{"a:1", 4, 8000, -1, ""},
                            Format{"a:1", 64, 0, -1, "a:1"},
                            Format{"long.host.name:1", 10, 8000, -1, "long.host"}}) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, "%s", c.before);
        EXPECT_EQ(lumo_net_format_address(buffer, c.capacity, c.port), c.result) << c.before;
        // An empty expected text means that the buffer's content is left unchecked.
        if (c.after[0]) {
            EXPECT_STREQ(buffer, c.after);
        }
    }
    EXPECT_EQ(lumo_net_format_address(nullptr, 64, 1), -1);
}

TEST(LumoNetPorts, ProbeSeesAPortHeldBound) {
    // Asking for port 0 leaves the choice to the system, so the test relies on no fixed port being
    // free.
    HeldPort held(0);
    ASSERT_GT(held.port, 0);
    EXPECT_FALSE(lumo_net_udp_port_free(held.port));
    // The second argument is how many ports to try; with 1, only the held port itself is probed.
    EXPECT_EQ(lumo_net_find_free_udp_port(held.port, 1), -1);
    EXPECT_FALSE(lumo_net_udp_port_free(0));
    EXPECT_FALSE(lumo_net_udp_port_free(65536));

    // From 65530 only six ports exist: with all six held, nothing is found.
    std::vector<std::unique_ptr<HeldPort>> top;
    for (int port = 65530; port <= 65535; ++port) {
        top.push_back(std::make_unique<HeldPort>(port));
        // Another program may own one of these ports, and then the results below would not depend
        // on this test alone.
        if (top.back()->port != port) GTEST_SKIP() << "port " << port << " is in use here";
    }
    EXPECT_EQ(lumo_net_find_free_udp_port(65530, 32), -1);
    // Releasing the last holder frees 65535 alone, so the search has to include the top port, yet
    // stop there although 32 tries would run past it.
    top.pop_back();
    EXPECT_EQ(lumo_net_find_free_udp_port(65530, 32), 65535);
    char address[32];
    EXPECT_EQ(lumo_net_free_local_address(address, 15), -1);
}

TEST(LumoModeration, LoadSetSaveAndCraftedNames) {
    TempDir dir;
    const std::string key40(40, 'k');
    // Three entries remain: lines before a section, notes, unknown sections and the 40-character
    // id are dropped. Spaces and the \r around a value are trimmed, and bob counts without an
    // equals sign, with an empty label.
    write_file(dir.file("moderation.ini"),
               "before = skipped\n[ignored]\n  alice = Alice  \r\n# note\nbob\n" + key40 +
                   " = Too long\n[friends]\ncarol = Carol\n[blocked]\ndave=Dave\n");
    lumo_moderation_load(dir.path().c_str());
    ASSERT_EQ(lumo_moderation_count(), 3);
    char id[40], label[64];
    // State 1 is ignored, 2 is blocked, and 0 means the id is not listed.
    int state = 0;
    ASSERT_EQ(lumo_moderation_get(0, id, sizeof id, label, sizeof label, &state), 1);
    EXPECT_STREQ(id, "alice");
    EXPECT_STREQ(label, "Alice");
    EXPECT_EQ(state, 1);
    EXPECT_EQ(lumo_moderation_state("bob"), 1);
    EXPECT_TRUE(lumo_moderation_is_blocked("dave"));
    EXPECT_FALSE(lumo_moderation_is_muted("carol"));
    EXPECT_EQ(lumo_moderation_get(3, id, sizeof id, label, sizeof label, &state), 0);

    // A crafted id is refused; a label's line breaks stay on its line.
    lumo_moderation_set("eve\n[blocked]\nmallory", "x", 1);
    // On disk this id would give "eve=1 = x", where the end of the id can't be told.
    lumo_moderation_set("eve=1", "x", 1);
    EXPECT_EQ(lumo_moderation_count(), 3);
    // The set writes the file itself, so the load right after it finds four entries, with mallory
    // only a part of Eve's label.
    lumo_moderation_set("eve", "Eve\n[blocked]\nmallory = M", 2);
    lumo_moderation_load(dir.path().c_str());
    EXPECT_EQ(lumo_moderation_count(), 4);
    EXPECT_EQ(lumo_moderation_state("mallory"), 0);
    EXPECT_EQ(lumo_moderation_state("eve"), 2);

    char ids[16];
    // The result is the full length without the terminator, whatever the buffer holds. With 5
    // bytes only "dave" and its terminator fit, but 8 is still returned.
    EXPECT_EQ(lumo_moderation_blocked_ids(ids, sizeof ids), 8u);
    EXPECT_STREQ(ids, "dave;eve");
    EXPECT_EQ(lumo_moderation_blocked_ids(ids, 5), 8u);
    EXPECT_STREQ(ids, "dave");

    // A removal moves the last entry into the hole; removing an unknown id writes nothing.
    lumo_moderation_set("alice", nullptr, 0);
    // After the load the order is alice, bob, dave, eve; removing alice leaves eve, bob, dave. The
    // null label shows that a caller may ask for the id alone.
    ASSERT_EQ(lumo_moderation_get(0, id, sizeof id, nullptr, 0, &state), 1);
    EXPECT_STREQ(id, "eve");
    const std::string saved = read_file(dir.file("moderation.ini"));
    EXPECT_EQ(saved.find("alice"), std::string::npos);
    // The file is grouped by state, so bob comes before eve even though eve now holds index 0.
    EXPECT_NE(saved.find("\n[ignored]\nbob = \n\n[blocked]\neve = Eve [blocked] mallory = M\ndave = Dave\n"),
              std::string::npos);
    // With the file gone, any write by the next call would show as a new file.
    fs::remove(dir.file("moderation.ini"));
    lumo_moderation_set("nobody", nullptr, 0);
    EXPECT_FALSE(fs::exists(dir.file("moderation.ini")));
    EXPECT_EQ(lumo_moderation_blocked_ids(nullptr, 0), 8u); // "eve;dave"
}

TEST(LumoModeration, IdsThatLookLikeFileSyntaxSurviveARestart) {
    TempDir dir;
    // Loading an empty directory clears entries left by an earlier test and makes this directory
    // the one that later sets write to.
    lumo_moderation_load(dir.path().c_str());
    // The longest id an entry keeps, quoted on disk two characters beyond it.
    const std::string longest = "#" + std::string(38, 'k');
    const char* const ids[] = {"#tag",   ";semi",     "[sect]",  " lead",
                               "trail ", "\tboth\t",  "\"#q\"",  "\"open",
                               "   ",    "\"plain\"", "a#b;[c]", longest.c_str()};
    for (const char* id : ids)
        lumo_moderation_set(id, "L", 2);
    lumo_moderation_load(dir.path().c_str());
    ASSERT_EQ(lumo_moderation_count(), static_cast<int>(std::size(ids)));
    for (const char* id : ids)
        EXPECT_EQ(lumo_moderation_state(id), 2) << '[' << id << ']';
    // Only ids the reader would misread are quoted; the rest stay as files have them.
    const std::string saved = read_file(dir.file("moderation.ini"));
    EXPECT_NE(saved.find("\n\"#tag\" = L\n"), std::string::npos) << saved;
    // An id that starts with a quote gets another pair around it. The reader removes just one
    // pair, because the text inside would itself need quoting.
    EXPECT_NE(saved.find("\n\"\"plain\"\" = L\n"), std::string::npos) << saved;
    // These characters matter only at the start of an id, so here they need no quotes.
    EXPECT_NE(saved.find("\na#b;[c] = L\n"), std::string::npos) << saved;

    // A file written before: a quoted key whose inside needs no quotes keeps them.
    write_file(dir.file("moderation.ini"), "[ignored]\n\"acc-1\" = A\n\"\" = B\n\" x = C\n");
    lumo_moderation_load(dir.path().c_str());
    EXPECT_EQ(lumo_moderation_count(), 3);
    EXPECT_EQ(lumo_moderation_state("\"acc-1\""), 1);
    EXPECT_EQ(lumo_moderation_state("\"\""), 1);
    EXPECT_EQ(lumo_moderation_state("\" x"), 1);
}

TEST(LumoNetplayHandoff, RecordsAndStatusFiles) {
    TempDir dir;
    FakeOnlineProvider fake;
    // A nonzero return refuses the record and gives the reason; zero accepts it.
    fake.table.np_accept_launch_record = [](void*, const char* record, char* reason, int size) {
        if (std::strncmp(record, "refuse", 6) == 0) {
            std::snprintf(reason, static_cast<size_t>(size), "%s", "bad \"seat\"\nnumber");
            return 1;
        }
        return 0;
    };
    fake.table.np_session_get = [](void*, LumoNetplaySession* out) {
        out->settled = 1;
        out->local_seat = 1;
        out->session_number = 42;
        return 1;
    };
    LumoHostDesc desc{};
    desc.netplay = &fake.table;
    struct Case {
        const char* what;
        size_t size;
        // The letter r selects the text "refuse" as the record; other letters are repeated to the
        // given size.
        char fill;
        int failed;
        std::string status;
    };
    const std::string record = dir.file("launch.rec");
    // The limit is inclusive: 4194304 bytes pass and one more fails, with the same message as an
    // empty record. In the refusal the quote is escaped and the line break becomes a space, which
    // keeps the status on one line.
    const Case cases[] = {
        {"an empty record", 0, 'x', 1,
         "{\"ok\":false,\"why\":\"the launch record " + record + " is empty or too large\"}\n"},
        {"4 MiB and one byte", (4u << 20) + 1, 'x', 1,
         "{\"ok\":false,\"why\":\"the launch record " + record + " is empty or too large\"}\n"},
        {"exactly 4 MiB", 4u << 20, 'x', 0, "{\"ok\":true}\n"},
        {"a refusal with a quote and a newline", 6, 'r', 1,
         "{\"ok\":false,\"why\":\"bad \\\"seat\\\" number\"}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(record, c.fill == 'r' ? std::string("refuse") : std::string(c.size, c.fill));
        // Set anew for each case, because the handoff removes the variable once it has read it.
        setenv("TESSEL_NETPLAY_LAUNCH", record.c_str(), 1);
        LumoSettings settings{};
        char game[64] = {};
        int failed = -1;
        // GoogleTest allows one stderr capture at a time, so each must be ended before the next
        // case starts.
        testing::internal::CaptureStderr();
        // The result 1 means that a handoff was found, even if its record was refused; failed
        // carries the outcome.
        EXPECT_EQ(lumo_netplay_handoff(&settings, &desc, "game.sfc", game, sizeof game, &failed), 1);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(failed, c.failed);
        EXPECT_EQ(read_file(record + ".status"), c.status);
        EXPECT_EQ(std::getenv("TESSEL_NETPLAY_LAUNCH"), nullptr) << "taken once";
        if (!c.failed) {
            EXPECT_STREQ(game, "game.sfc");
            EXPECT_EQ(settings.netplay_launch.session_number, 42u);
        }
    }
    int failed = -1;
    // The variable is gone by now, so the call returns 0 and leaves failed at its preset.
    EXPECT_EQ(lumo_netplay_handoff(nullptr, &desc, nullptr, nullptr, 0, &failed), 0);
    EXPECT_EQ(failed, -1);
}

TEST(LumoViews, NotifyTheHostOnceEachWay) {
    // A lambda used as a plain function pointer can't capture, so the list must be static, and it
    // is cleared because it would outlive a repeated run.
    static std::vector<int> notices;
    notices.clear();
    FakeOnlineProvider fake;
    LumoHostDesc desc{};
    desc.netplay = &fake.table;
    desc.netplay_available = 1;
    desc.netplay_active_notify = [](int32_t active) { notices.push_back(active); };
    auto m = std::make_unique<LumoModel>();
    lumo_model_init(m.get(), nullptr, &desc, nullptr);
    lumo_set_view(m.get(), kLumoViewLobbyRoom);
    lumo_set_view(m.get(), kLumoViewLobbyRoom);
    EXPECT_EQ(notices, std::vector<int>{1});
    lumo_set_view(m.get(), kLumoViewLobbyBrowser);
    // Leaving the lobby browser must drop a pending list request.
    m->lobby_list_requested = 1;
    lumo_set_view(m.get(), kLumoViewSettings);
    EXPECT_FALSE(m->lobby_list_requested);
    lumo_set_view(m.get(), kLumoViewDashboard);
    EXPECT_EQ(notices, (std::vector<int>{1, 0}));
    // A number that is no known view is ignored and the current view stays.
    lumo_set_view(m.get(), 10);
    EXPECT_EQ(m->view, kLumoViewDashboard);
    EXPECT_TRUE(lumo_netplay_play_allowed(m.get()));
    EXPECT_EQ(lumo_netplay_player_limit(m.get(), 0), 2);
    EXPECT_STREQ(lumo_netplay_start_error_text("host_relay_spectators", false),
                 "A match carried by the host can't include spectators. Remove them and press Play again.");
    // Some codes have no text of their own, so callers must be ready for null.
    EXPECT_EQ(lumo_netplay_start_error_text("cooldown", false), nullptr);
}
