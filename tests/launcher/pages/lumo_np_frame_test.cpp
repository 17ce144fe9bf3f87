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
    EXPECT_STREQ(v.model->player_name_edit, "Ann");

    NetplayView offline(false);
    lumo_set_view(offline.model.get(), kLumoViewNetplayMode);
    offline.main();
    EXPECT_FALSE(has(offline.main(), "Set player name"));
}

} // namespace
