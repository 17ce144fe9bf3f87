/*
 * Checks how the dashboard and settings pages arrange their sections, by looking up the ImGui
 * child windows and comparing their positions and sizes. PageHost draws a page into an area of
 * exact width, with its own copy of the console profile so that a test can swap the section lists.
 * Some layout decisions are read from globals that the pages set while drawing, so they describe
 * the latest draw.
 */
#include "launcher/pages/lumo_dashboard.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_sections.h"
#include "page_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

namespace {

// A page drawn in a plain child of an exact width, so its available width is that width.
struct PageHost {
    LumoHostDesc desc{};
    LumoConsoleProfile profile{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    LumoTheme theme{};
    ImGuiFrame ui{1400, 900};

    PageHost(const char* system, const std::function<void(LumoHostDesc&)>& adjust = {}) {
        lumo_theme_default(&theme);
        desc.system_name = system;
        desc.host_keeps_choices = 1;
        // Adjustments have to come before lumo_model_init, which is handed the finished
        // description.
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        // The copy is taken after init, which is what sets model->profile. From here the model
        // points into this object, so a PageHost must not be copied or moved.
        profile = *model->profile;
        model->profile = &profile;
    }
    template <typename Page> void draw(float width, Page&& page) {
        auto frame = [&] {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(ImVec2(1400, 900));
            ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoTitleBar);
            // A child without borders has no padding in ImGui, so the page gets the full width.
            // The 850 is the height that a full-height column reaches in the checks below.
            ImGui::BeginChild("area", ImVec2(width, 850));
            page();
            ImGui::EndChild();
            ImGui::End();
        };
        // Drawn twice, because ImGui knows content sizes only from the frame before; checks on
        // geometry then see the settled layout.
        ui.frame(frame);
        ui.frame(frame);
    }
    void dashboard(float width) {
        draw(width, [&] { lumo_page_dashboard(model.get(), &theme, width); });
    }
    // The settings page is not told the width and has to take it from the area, unlike the
    // dashboard, which gets it as an argument.
    void settings(float width) {
        draw(width, [&] { lumo_page_settings(model.get(), &theme); });
    }
};

// With a label 200 pixels wide this gives 2 x (200 + 150 + 48) + 16 = 812.
float threshold_width() {
    // Two columns when (width - 16) / 2 >= the label + 150 + 3 x 16.
    return 2 * (ImGui::CalcTextSize("Affine background smoothing").x + 150 + 48) + 16;
}

} // namespace

TEST(LumoDashboard, SplitsIntoTwoColumnsFrom820) {
    PageHost snes("SUPER NINTENDO");
    snes.dashboard(819);
    EXPECT_EQ(page_child("dash_l"), nullptr);
    EXPECT_NE(page_child("game"), nullptr);
    EXPECT_NE(page_child("controller"), nullptr);
    EXPECT_FALSE(g_lumo_dash_game_alone);

    snes.dashboard(820);
    ImGuiWindow* left = page_child("dash_l");
    ASSERT_NE(left, nullptr);
    EXPECT_FLOAT_EQ(left->Size.x, 400);
    // Without a save section the game stands alone at full height beside the controller.
    EXPECT_TRUE(g_lumo_dash_game_alone);
    EXPECT_FLOAT_EQ(left->Size.y, 850);
    ImGuiWindow* right = page_child("dash_r");
    ASSERT_NE(right, nullptr);
    // The columns are 16 apart: at 820 the right one starts 416 in, which leaves it 404 beside the
    // left one's 400.
    EXPECT_FLOAT_EQ(right->Pos.x, left->Pos.x + 400 + 16);
}

TEST(LumoDashboard, SaveRowJoinsTheRightColumnAndGoesCompactForManyPlayers) {
    // Static, so that the lambdas can use it without a capture and the pointer kept in the
    // description stays valid.
    static const char* const save = "saves/save.srm";
    PageHost two("SUPER NINTENDO", [](LumoHostDesc& d) { d.save_path = save; });
    // The list ends with a null pointer instead of carrying a count, and the profile keeps just
    // the pointer, hence static storage.
    static const char* const dash[] = {"game", "controller", "save", nullptr};
    two.profile.dashboard_sections = dash;
    two.dashboard(1100);
    EXPECT_FALSE(g_lumo_dash_game_alone);
    EXPECT_NE(page_child("dash_r"), nullptr);
    EXPECT_EQ(page_child("dash_ctrl"), nullptr);
    ImGuiWindow* saves = page_child("save");
    ASSERT_NE(saves, nullptr);
    // ImGui builds a child's window name from its parent's, as "parent/child_id", so this text in
    // the name proves that the save section was drawn inside the right column.
    EXPECT_NE(std::strstr(saves->Name, "/dash_r_"), nullptr);

    PageHost four("SUPER NINTENDO", [](LumoHostDesc& d) {
        d.save_path = save;
        d.max_players = 4;
    });
    four.profile.dashboard_sections = dash;
    four.profile.max_players = 4;
    four.dashboard(1100);
    // With four players the controller section gets a child of its own in the right column, which
    // the two-player page above does without.
    EXPECT_NE(page_child("dash_ctrl"), nullptr);
    EXPECT_FALSE(g_lumo_dash_save_compact); // cleared again after the save row
}

TEST(LumoDashboard, FailingSectionLeavesNoGap) {
    // "identity" is listed but the host does not offer it: "save" takes its place.
    static const char* const save = "saves/save.srm";
    PageHost snes("SUPER NINTENDO", [](LumoHostDesc& d) { d.save_path = save; });
    static const char* const dash[] = {"game", "controller", "identity", "save", nullptr};
    snes.profile.dashboard_sections = dash;
    // 700 is below the split at 820, so the sections are stacked and the gap between neighbours
    // can be measured.
    snes.dashboard(700);
    ImGuiWindow* controller = page_child("controller");
    ImGuiWindow* saves = page_child("save");
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(saves, nullptr);
    EXPECT_EQ(page_child("identity"), nullptr);
    // Exactly two item spacings separate the sections. If the skipped one still moved the cursor,
    // the distance would be larger.
    EXPECT_FLOAT_EQ(saves->Pos.y,
                    controller->Pos.y + controller->Size.y + 2 * ImGui::GetStyle().ItemSpacing.y);
}

TEST(LumoSettings, TwoColumnsFromTheThreshold) {
    PageHost snes("SUPER NINTENDO");
    ImGuiFrame& ui = snes.ui;
    // An empty frame has to run first: CalcTextSize measures with the current font, which ImGui
    // sets when a frame begins.
    ui.frame([] {});
    const float threshold = threshold_width();
    snes.settings(threshold);
    EXPECT_TRUE(g_lumo_settings_two_columns);
    ImGuiWindow* left = page_child("set_l");
    ImGuiWindow* right = page_child("set_r");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FLOAT_EQ(left->Pos.y, right->Pos.y);
    // A short display column (the host offers no optional row) is 240 high.
    EXPECT_FLOAT_EQ(left->Size.y, 240);

    // One pixel short of two columns: video above audio at full width.
    snes.settings(threshold - 2);
    EXPECT_FALSE(g_lumo_settings_two_columns);
    left = page_child("set_l");
    right = page_child("set_r");
    ASSERT_NE(left, nullptr);
    ASSERT_NE(right, nullptr);
    EXPECT_FLOAT_EQ(left->Size.x, threshold - 2);
    EXPECT_GT(right->Pos.y, left->Pos.y + left->Size.y);
}

TEST(LumoSettings, RightColumnSectionsAndTheHotkeys) {
    PageHost snes("SUPER NINTENDO", [](LumoHostDesc& d) {
        d.extras = &kPageExtraOption;
        d.extras_count = 1;
    });
    snes.settings(1100);
    ImGuiWindow* extras = page_child("set_r_extras");
    ImGuiWindow* audio = page_child("set_r");
    ASSERT_NE(extras, nullptr);
    ASSERT_NE(audio, nullptr);
    EXPECT_FLOAT_EQ(extras->Pos.x, audio->Pos.x);
    EXPECT_GT(extras->Pos.y, audio->Pos.y + audio->Size.y);
    // The hotkeys stay out of the right column: their child has its plain name, without the
    // "set_r_" prefix that the extras got.
    EXPECT_NE(page_child("hotkeys"), nullptr);
    EXPECT_EQ(page_child("set_r_hotkeys"), nullptr);

    // Without an audio section the right-column sections are drawn directly.
    static const char* const list[] = {"video", "extras", "hotkeys", nullptr};
    snes.profile.settings_sections = list;
    snes.settings(1100);
    // The first draw did create this window, and ImGui keeps windows it has seen, so the check
    // relies on page_child answering for the latest frame.
    EXPECT_EQ(page_child("set_r_extras"), nullptr);
    EXPECT_NE(page_child("extras"), nullptr);
}
