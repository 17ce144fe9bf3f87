/*
 * Checks the parts of the launcher's frame that belong to netplay: the player name button in the
 * header, the automatch label and tip, and the footer row. The header is tested by drawing the
 * whole main view, the footer in a window of a chosen width, and the label and tip mostly as plain
 * functions of a state filled in by hand. The view and netplay mode set in the model decide what
 * appears, while queue values come from the scripted provider.
 */
#include "launcher/pages/lumo_np_frame.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_main_view.h"
#include "tests/launcher/fake_online_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The main view in ImGui's own style: the header row's right edge is at 1092, its top at 14.
struct NetplayView : PageFixture {
    FakeOnlineProvider online;
    // With false, the description keeps no provider, as in a launcher without netplay. Either way
    // it is complete before build() makes the model from it.
    explicit NetplayView(bool netplay = true) {
        if (netplay) {
            desc.netplay = &online.table;
            desc.netplay_available = 1;
        }
        build();
    }
    std::string main() {
        return page.frame([&] { lumo_page_main(model.get(), &theme, 1100, 880); });
    }
    void click(ImVec2 at) {
        page_click(ui, at, [&] { lumo_page_main(model.get(), &theme, 1100, 880); });
    }
    // The sum gives x = 891, and y = 31 is 17 below the top of the row. Nothing looks the button
    // up, so a change to the header's widths or style makes the click miss and this point has to
    // be worked out again.
    static ImVec2 name_button() { return ImVec2(1092 - 110 - 6 - 85, 31); }
};

TEST(NpFrameTest, NameButtonBesideBackOnTheNetplayViews) {
    struct Case {
        int32_t view;
        bool shown;
    };
    for (const Case& c : {Case{kLumoViewNetplayMode, true}, Case{kLumoViewLobbyBrowser, true},
                          Case{kLumoViewSignIn, false}, Case{kLumoViewSettings, false}}) {
        NetplayView v;
        lumo_set_view(v.model.get(), c.view);
        // The first frame lets the layout settle, and the text is taken from the second.
        v.main();
        EXPECT_EQ(has(v.main(), "Set player name"), c.shown) << c.view;
    }
    NetplayView v;
    lumo_set_view(v.model.get(), kLumoViewNetplayMode);
    std::snprintf(v.model->settings.player_name, sizeof v.model->settings.player_name, "Ann");
    v.main();
    EXPECT_TRUE(has(v.main(), "[ Ann ]"));
    v.click(NetplayView::name_button());
    EXPECT_EQ(v.model->name_modal_open, 1);
    // The edit field starts from the present name, so saving without typing does not lose it.
    EXPECT_STREQ(v.model->player_name_edit, "Ann");

    NetplayView offline(false);
    lumo_set_view(offline.model.get(), kLumoViewNetplayMode);
    offline.main();
    EXPECT_FALSE(has(offline.main(), "Set player name"));
}

} // namespace

namespace {

TEST(NpFrameTest, AutomatchLabelAndTip) {
    struct Case {
        bool has_query, supported;
        int state, others, seconds;
        const char* label;
        const char* tip;
    };
    // Queue time is shown as minutes and two-digit seconds: 75 gives 1:15 and 9 gives 0:09. A
    // missing query outranks missing server support, and in states 2 and 3 the label goes back to
    // the plain word while the tip points to the offer.
    const Case cases[] = {
        {false, false, 0, 0, 0, "Automatch", "This build has no automatch support yet"},
        {true, false, 0, 0, 0, "Automatch", "This lobby server does not offer automatch"},
        {true, true, 0, 0, 0, "Automatch", "Queue for a match against anyone else waiting"},
        {true, true, 1, 3, 75, "Queued 1:15", "Others are waiting in this queue - click to leave"},
        {true, true, 1, 0, 9, "Queued 0:09", "Nobody else is waiting yet - click to leave"},
        {true, true, 2, 0, 0, "Automatch", "Answer the match offer to continue"},
        {true, true, 3, 0, 0, "Automatch", "Answer the match offer to continue"},
    };
    for (const Case& c : cases) {
        LumoNpAutomatchState s;
        s.has_query = c.has_query;
        s.supported = c.supported;
        s.state = c.state;
        s.others = c.others;
        s.seconds = c.seconds;
        char label[80];
        lumo_np_automatch_label(s, label, sizeof label);
        // Searched for rather than compared whole, so the label may carry more than the words
        // shown here.
        EXPECT_TRUE(std::string(label).find(c.label) != std::string::npos) << label;
        EXPECT_STREQ(lumo_np_automatch_tip(s), c.tip);
    }
    NetplayView v;
    v.online.automatch_available = 1;
    v.online.queue_state = 1;
    v.online.queue_others = 2;
    v.online.queue_seconds = 61;
    const LumoNpAutomatchState s = lumo_np_automatch_state(v.model.get());
    EXPECT_TRUE(s.has_query && s.supported);
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.others, 2);
    EXPECT_EQ(s.seconds, 61);
    // An empty slot means that the question cannot be asked at all, which is kept apart from a
    // server that answers no.
    v.online.table.np_automatch_available = nullptr;
    EXPECT_FALSE(lumo_np_automatch_state(v.model.get()).has_query);
}

// The footer's own part of the lobby browser and room, in a window of the width given.
struct FooterView : NetplayView {
    std::string footer(float width) {
        return page.frame([&] {
            PageFixture::host([&] {
                lumo_page_np_footer(model.get(), &theme, 0, 10, 46, width);
            });
        });
    }
};

// The limit is exact: at 708 the row still fits, and at 707 its buttons fold into one Actions
// button.
TEST(NpFrameTest, FooterRowOnTheLobbyBrowserFoldsBelow708) {
    FooterView v;
    lumo_set_view(v.model.get(), kLumoViewLobbyBrowser);
    v.model->netplay_mode = 2;
    v.online.queue_state = 1;
    v.online.queue_others = 4;
    std::string text = v.footer(708);
    // The card buttons draw their labels themselves; the log has the plain ones.
    for (const char* part : {"[ Network Settings ]", "[ Refresh ]", "4 waiting"})
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    // A player name is needed first, since hosting without one opens the name modal instead.
    std::snprintf(v.model->settings.player_name, sizeof v.model->settings.player_name, "Ann");
    ASSERT_TRUE(v.press("##host", "##np_host", [&] {
        lumo_page_np_footer(v.model.get(), &v.theme, 0, 10, 46, 708);
    }));
    EXPECT_EQ(v.model->host_modal_open, 1);
    EXPECT_FALSE(has(text, "Actions"));
    text = v.footer(707);
    EXPECT_TRUE(has(text, "[ Actions ]")) << text;
    EXPECT_FALSE(has(text, "Network Settings"));

    // The provider still reports a queue, but mode 1 is LAN play, so the row offers Join Direct
    // and shows no queue.
    v.model->netplay_mode = 1;
    text = v.footer(900);
    EXPECT_TRUE(has(text, "[ Join Direct ]")) << text;
    EXPECT_FALSE(has(text, "Queued"));
    ASSERT_TRUE(v.press("##host", "Join Direct", [&] {
        lumo_page_np_footer(v.model.get(), &v.theme, 0, 10, 46, 900);
    }));
    EXPECT_EQ(v.model->join_direct_open, 1);
    ASSERT_TRUE(v.press("##host", "Refresh", [&] {
        lumo_page_np_footer(v.model.get(), &v.theme, 0, 10, 46, 900);
    }));
    EXPECT_GT(v.online.lobby_requests, 0);
}

TEST(NpFrameTest, FooterOnTheRoomIsItsActionBarAndElsewhereNothing) {
    FooterView v;
    v.online.in_lobby = 1;
    lumo_set_view(v.model.get(), kLumoViewLobbyRoom);
    EXPECT_TRUE(has(v.footer(900), "Leave Lobby"));
    lumo_set_view(v.model.get(), kLumoViewDashboard);
    // Starts as true, so the false expected below can come only from the footer call itself.
    bool drawn = true;
    v.page.frame([&] {
        PageFixture::host([&] {
            drawn = lumo_page_np_footer(v.model.get(), &v.theme, 0, 10, 46, 900);
        });
    });
    EXPECT_FALSE(drawn);
}

} // namespace
