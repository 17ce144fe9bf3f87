/*
 * Draws the assist page headlessly over a made-up host description and checks the text it shows
 * and the setting it changes. The host's limits, texts and hooks go into the description before
 * build(), so a test that varies them makes a new fixture for each case. Settings, in contrast,
 * are changed in the built model and show at the next draw. The last test reaches the same page
 * through the main view instead of calling it directly.
 */
#include "launcher/pages/lumo_assist_page.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_main_view.h"
#include "tests/launcher/fake_host_hooks.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

struct AssistFixture : PageFixture {
    // Draws two frames and returns the text of the second, when the window has settled. The local
    // lambda hides the inherited draw, hence the qualified calls. This method in turn hides the
    // fixture's own member called page.
    std::string page() {
        const auto draw = [&] { lumo_page_assist_tools(model.get(), &theme); };
        PageFixture::draw(draw);
        return PageFixture::draw(draw);
    }
};

TEST(AssistPage, TheSpeedSliderNeedsARangeAndWholeUnits) {
    // A scale of 0 counts as 1, so 2..8 keeps its slider, while a scale of 5 takes it away. The
    // range 6..3 becomes 6..6, which leaves as little to choose as 2..2.
    const struct {
        int32_t min, max, scale;
        bool slider;
    } cases[] = {
        {2, 8, 1, true},  {2, 2, 1, false},
        {2, 8, 5, false}, {2, 8, 0, true}, // out of range: whole units
        {6, 3, 1, false},                  // the maximum is raised to the minimum
    };
    for (const auto& c : cases) {
        AssistFixture f;
        f.desc.fast_forward_min = c.min;
        f.desc.fast_forward_max = c.max;
        f.desc.fast_forward_scale = c.scale;
        f.build();
        const std::string text = f.page();
        EXPECT_EQ(has(text, "FAST-FORWARD SPEED"), c.slider)
            << c.min << ".." << c.max << " /" << c.scale;
        // The help line has to come and go with the slider, so that it never stands alone.
        EXPECT_EQ(has(text, "Target emulation speed while Fast-forward is held or latched."),
                  c.slider);
    }
}

TEST(AssistPage, TheSliderShowsTheChosenSpeedWithinTheRange) {
    AssistFixture f;
    f.desc.fast_forward_min = 2;
    f.desc.fast_forward_max = 8;
    f.build();
    // One speed inside the range and both of its ends.
    for (const auto& [stored, shown] :
         {std::pair{4, "4x"}, std::pair{8, "8x"}, std::pair{2, "2x"}}) {
        f.model->settings.fast_forward = stored;
        EXPECT_TRUE(has(f.page(), shown)) << stored;
    }
}

TEST(AssistPage, TheHostTextOrTheBuiltInOne) {
    const char* built_in = "This optional host mode enables game-specific convenience features. "
                           "The game window should disclose when it is active.";
    // Null and "" both fall back to the built-in text. The last text holds percent signs that must
    // appear as written, which fails if the host's text is used as a format string. The cast gives
    // the braced list a single element type.
    for (const char* given : {static_cast<const char*>(nullptr), "", "%s cheats for 50% more"}) {
        AssistFixture f;
        f.desc.assist_mode_text = given;
        f.build();
        const std::string text = f.page();
        EXPECT_TRUE(has(text, given && given[0] ? given : built_in)) << (given ? given : "(none)");
    }
}

TEST(AssistPage, TheSwitchTogglesTheSetting) {
    AssistFixture f;
    f.build();
    // Draws the page once so that its window exists before the first press looks for it.
    f.page();
    const auto draw = [&] { lumo_page_assist_tools(f.model.get(), &f.theme); };
    ASSERT_TRUE(f.press("assist_tools_page", "Enable Assist Tools / Cheats", draw));
    EXPECT_EQ(f.model->settings.assist_tools_flag, 1);
    // A second press tells a toggle from a button that merely sets the flag to 1.
    ASSERT_TRUE(f.press("assist_tools_page", "Enable Assist Tools / Cheats", draw));
    EXPECT_EQ(f.model->settings.assist_tools_flag, 0);
}

TEST(AssistPage, TheHostActionTableOnlyWhenTheHostShowsIt) {
    for (const bool shown : {false, true}) {
        AssistFixture f;
        // Installed in both rounds, so has_assist_actions alone decides whether the table is
        // drawn.
        fake_hooks_install_assist(f.desc);
        f.desc.has_assist_actions = shown ? 1 : 0;
        f.build();
        const std::string text = f.page();
        EXPECT_EQ(has(text, "Refill health"), shown) << text;
        EXPECT_EQ(has(text, "Reset Assist Controls"), shown) << text;
    }
}

TEST(AssistPage, TheMainViewDrawsItForTheAssistView) {
    AssistFixture f;
    f.build();
    lumo_set_view(f.model.get(), kLumoViewAssist);
    const auto draw = [&] { lumo_page_main(f.model.get(), &f.theme, 1100, 880); };
    f.ui.frame(draw);
    // The base class is named because AssistFixture::page, a method, hides the member that records
    // the drawn text.
    EXPECT_TRUE(has(f.PageFixture::page.frame(draw), "Enable Assist Tools / Cheats"));
}

} // namespace
