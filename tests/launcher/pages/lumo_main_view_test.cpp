/*
 * Drives the launcher's main page and its footer through ImGui frames with simulated clicks and
 * hovers, then reads the outcome from the model. MainView fills a host description, initialises a
 * model from it and draws; a test's lambda adjusts the host before that step, while model state is
 * changed after it. Clicks go to pixel positions worked out from the layout, so a change of
 * padding, button width or row height moves the targets. Prompts are checked from two sides, the
 * flag in the model and the window in ImGui. Where a mod job matters, a local one is published
 * through the global g_lumo_mod_job.
 */
#include "launcher/pages/lumo_main_view.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_footer.h"
#include "launcher/pages/lumo_mod_job.h"
#include "page_driver.h"
#include "support/fake_mod_provider.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

// The click positions below hold for this size only: 1100 less the padding of 8 gives the right
// edge of 1092 that they count from.
constexpr float kWidth = 1100;
constexpr float kHeight = 880;

LumoTheme default_theme() {
    LumoTheme theme;
    lumo_theme_default(&theme);
    return theme;
}

// The launcher's main view on a model of the test's host, in ImGui's own style: padding 8,
// so the navigation row's right edge is at 1092 and its top at 14, and the footer's row
// (46 high, 210-wide PLAY at the right) lies 807.75 px down.
struct MainView {
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    LumoTheme theme = default_theme();
    ImGuiFrame ui{kWidth, kHeight};
    // Captures this, so a copied or moved MainView would go on drawing the model of the object it
    // came from.
    std::function<void()> draw = [this] { lumo_page_main(model.get(), &theme, kWidth, kHeight); };

    explicit MainView(const std::function<void(LumoHostDesc&)>& adjust = {},
                      const char* system = "SUPER NINTENDO") {
        desc.system_name = system;
        desc.title = "Glimmerfen";
        desc.host_keeps_choices = 1;
        // Runs before lumo_model_init so that the model starts from the adjusted host. The test is
        // needed because calling an empty std::function throws.
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        // ImGui finds the window under the mouse from rectangles of an earlier frame, so the page
        // must have been drawn before the first click.
        ui.frame(draw);
        ui.frame(draw);
    }
    void click(ImVec2 at) { page_click(ui, at, draw); }
    void hover(ImVec2 at) { page_hover(ui, at, draw); }
    void set_view(int32_t view) {
        // The frame after the switch lays out the new view's buttons, so that the next click meets
        // those and not the old ones.
        lumo_set_view(model.get(), view);
        ui.frame(draw);
    }
    // Navigation button i counted from the right (0 = rightmost).
    static ImVec2 nav(int i) { return ImVec2(1092 - 55 - static_cast<float>(i) * 116, 31); }
    // Half of PLAY's 210 px left of 1092 gives x 987; y 830 falls inside the row that runs from
    // 807.75 to 853.75.
    static ImVec2 play() { return ImVec2(1092 - 105, 830); }
    // In game a second button stands left of PLAY: 1092 less PLAY's 210, a gap of 12 and another
    // 85 gives x 785.
    static ImVec2 quit_game() { return ImVec2(1092 - 210 - 12 - 85, 830); }
    // A game the launcher can play: no expected hashes, a readable size.
    void choose_game() {
        // Written straight into the model, so no file has to exist or be read. The size text
        // matters as well as the flag: a size of "--" keeps PLAY blocked.
        model->game_selected = 1;
        std::strcpy(model->game_path, "game.sfc");
        std::strcpy(model->game_size_text, "1.00 MB (8 Mbit)");
    }
};

// A modal window's button row is its last line; the buttons stand from its left padding.
ImVec2 modal_button(const char* name, float offset) {
    ImGuiWindow* modal = page_window(name);
    // A point outside the view, so a click meant for a modal that is not open lands on no button.
    if (!modal) return ImVec2(-1, -1);
    const float y =
        modal->Pos.y + modal->Size.y - modal->WindowPadding.y - ImGui::GetFrameHeight() * 0.5f;
    return ImVec2(modal->Pos.x + modal->WindowPadding.x + offset, y);
}

} // namespace

// The rightmost place holds Settings on the dashboard and Back in the other views tried here,
// which is why one point serves for both directions.
TEST(LumoMainView, NavigationSwitchesViews) {
    MainView v;
    EXPECT_EQ(v.model->view, kLumoViewDashboard);
    v.click(MainView::nav(0)); // the only button: Settings
    EXPECT_EQ(v.model->view, kLumoViewSettings);
    v.click(MainView::nav(0)); // < Back
    EXPECT_EQ(v.model->view, kLumoViewDashboard);

    struct Case {
        int32_t from, to;
    };
    // Back does not lead to the dashboard from everywhere: sign-in and the lobby browser return to
    // the netplay mode view. Setting the start view for each case keeps it independent of where
    // the case before it ended.
    for (const Case& c :
         {Case{kLumoViewSignIn, kLumoViewNetplayMode},
          Case{kLumoViewLobbyBrowser, kLumoViewNetplayMode},
          Case{kLumoViewMods, kLumoViewDashboard}, Case{kLumoViewCredits, kLumoViewDashboard},
          Case{kLumoViewControllers, kLumoViewDashboard}}) {
        v.set_view(c.from);
        v.click(MainView::nav(0));
        EXPECT_EQ(v.model->view, c.to) << "back from " << c.from;
    }
}

TEST(LumoMainView, NavigationButtonsFollowTheHost) {
    // Mods, then Assist Tools and Credits when the host offers them, right to left.
    FakeModProvider mods;
    // The provider is declared before the view and so destroyed after it, which keeps the table
    // valid for as long as the model may use it.
    MainView v([&](LumoHostDesc& d) {
        d.mods = mods.table();
        d.has_assist_actions = 1;
        // The field takes a non-const pointer, hence the cast; the literal behind it must not be
        // written to.
        d.main_page_data = const_cast<char*>("Made by the Glimmerfen team.");
    });
    // Counted from the right edge the places are Credits 0, Assist 1, Mods 2 and Settings 3, so
    // Settings moves from x 1037 to x 689 once the other three are offered.
    v.click(MainView::nav(0));
    EXPECT_EQ(v.model->view, kLumoViewCredits);
    // Each click starts from the dashboard again, since another view shows its own navigation row.
    v.set_view(kLumoViewDashboard);
    v.click(MainView::nav(1));
    EXPECT_EQ(v.model->view, kLumoViewAssist);
    v.set_view(kLumoViewDashboard);
    v.click(MainView::nav(2));
    EXPECT_EQ(v.model->view, kLumoViewMods);
    v.set_view(kLumoViewDashboard);
    v.click(MainView::nav(3));
    EXPECT_EQ(v.model->view, kLumoViewSettings);
}

// With a disc system and no game chosen, Mods must still answer a hover, to say why it is greyed,
// yet ignore a click. On the cartridge system of the test above the same button opens without a
// game.
TEST(LumoMainView, ModsIsGreyedWithoutAGameDiscButKeepsItsTooltip) {
    FakeModProvider mods;
    MainView v([&](LumoHostDesc& d) { d.mods = mods.table(); }, "PLAYSTATION");
    v.hover(MainView::nav(0));
    EXPECT_TRUE(page_tooltip_shown());
    v.click(MainView::nav(0));
    EXPECT_EQ(v.model->view, kLumoViewDashboard);
}

TEST(LumoMainView, LobbyRoomSummarisesTheEnabledMods) {
    FakeModProvider mods;
    MainView v([&](LumoHostDesc& d) { d.mods = mods.table(); });
    char text[300];
    lumo_lobby_mods_summary(v.model.get(), text, sizeof text);
    // A provider with nothing enabled is named as such; this differs from having no provider,
    // which gives plain "LOBBY" at the end of the test.
    EXPECT_STREQ(text, "Mods: vanilla match");
    mods.add_feature("pkg", "a", "Faster Text", true);
    mods.add_feature("pkg", "b", "Off Feature", false);
    lumo_lobby_mods_summary(v.model.get(), text, sizeof text);
    EXPECT_STREQ(text, "Mods: Faster Text");
    // Only the first enabled name is printed, the rest are counted. Enabled by now are Faster
    // Text, this one, Hidden and Bigger Font, four in all, hence "+3 more"; Off Feature does not
    // count.
    mods.add_feature("pkg", "c", "%s%n Colours", true);
    mods.add_feature("pkg", "d", "Hidden", true).info.not_available = 1;
    mods.add_feature("pkg", "e", "Bigger Font", true);
    lumo_lobby_mods_summary(v.model.get(), text, sizeof text);
    // The hidden one counts while it is enabled and the provider does not lock it.
    EXPECT_STREQ(text, "Mods: Faster Text +3 more");
    // With the lock on, the unavailable feature drops out although it is still enabled, so three
    // are left and the text says "+2 more".
    mods.set_locks_unavailable(true);
    lumo_lobby_mods_summary(v.model.get(), text, sizeof text);
    EXPECT_STREQ(text, "Mods: Faster Text +2 more");

    MainView none;
    lumo_lobby_mods_summary(none.model.get(), text, sizeof text);
    EXPECT_STREQ(text, "LOBBY");
}

TEST(LumoMainView, SkipAndRestorePromptsOpenFromTheirFlagsAndClose) {
    // Lives outside the view because the host description holds a pointer to it. 77 serves as a
    // marker: the volume may take this value only once the defaults are really restored.
    LumoSettings defaults{};
    defaults.volume = 77;
    MainView v([&](LumoHostDesc& d) { d.host_defaults = &defaults; });

    // The footer's checkbox asks first; "Skip on Boot" turns the setting on.
    lumo_skip_launcher_toggle(v.model.get());
    // The flag alone opens nothing; the page has to be drawn for the modal to appear, and
    // modal_button needs a window that is already laid out.
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    ASSERT_NE(page_window("Skip the launcher on boot?"), nullptr);
    // The offset passes the first button, 120 wide, and the spacing of 8, then goes 70 into the
    // second: 198 px from the left padding. For the restore prompt below it is 203.
    v.click(modal_button("Skip the launcher on boot?", 120 + 8 + 70));
    EXPECT_EQ(v.model->settings.skip_launcher, 1);
    EXPECT_EQ(v.model->skip_launcher_prompt, 0);
    // The click clears the flag, but the window is gone only after a further frame has been drawn
    // without it.
    v.ui.frame(v.draw);
    EXPECT_EQ(page_window("Skip the launcher on boot?"), nullptr);

    lumo_restore_prompt_open(v.model.get());
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    ASSERT_NE(page_window("Restore default settings?"), nullptr);
    // The middle of the 120-wide first button. Cancel has to clear the flag and leave the volume
    // alone.
    v.click(modal_button("Restore default settings?", 60)); // Cancel
    EXPECT_EQ(v.model->restore_prompt, 0);
    EXPECT_NE(v.model->settings.volume, 77);
    lumo_restore_prompt_open(v.model.get());
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    v.click(modal_button("Restore default settings?", 120 + 8 + 75));
    EXPECT_EQ(v.model->settings.volume, 77);
    v.ui.frame(v.draw);
    EXPECT_EQ(page_window("Restore default settings?"), nullptr);

    // A flag cleared elsewhere closes its modal.
    lumo_restore_prompt_open(v.model.get());
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    lumo_restore_prompt_close(v.model.get());
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    EXPECT_EQ(page_window("Restore default settings?"), nullptr);
}

// A busy job holds prompts back without losing them: both flags are set while it runs, no window
// appears, and the skip prompt opens once busy is cleared.
TEST(LumoMainView, NoModalOpensWhileTheModJobIsBusy) {
    MainView v;
    LumoModJob job;
    job.busy = 1;
    g_lumo_mod_job = &job;
    lumo_restore_prompt_open(v.model.get());
    lumo_skip_launcher_toggle(v.model.get());
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    EXPECT_EQ(page_window("Restore default settings?"), nullptr);
    EXPECT_EQ(page_window("Skip the launcher on boot?"), nullptr);
    job.busy = 0;
    v.ui.frame(v.draw);
    v.ui.frame(v.draw);
    EXPECT_NE(page_window("Skip the launcher on boot?"), nullptr);
    // The job is a local of this test, so the global must let go of it before the scope ends.
    g_lumo_mod_job = nullptr;
}

TEST(LumoMainView, LongAndFormatLikeTitlesDrawAsText) {
    // Two hostile shapes of title: one far longer than the window is wide, and one full of format
    // directives, where %n in a format string would write through an argument that was not passed.
    // The string stands outside the loop because the host keeps only its pointer.
    const std::string title(10 * 1024, 'W');
    for (const char* text : {title.c_str(), "%s%n%s%n %d"}) {
        MainView v([&](LumoHostDesc& d) {
            d.title = text;
            d.system_name = "SUPER NINTENDO %n";
        });
        v.ui.frame(v.draw);
        EXPECT_NE(page_window("##launcher"), nullptr);
    }
}

// The rows follow the order in which the reasons win: BIOS, then game, then a running job, then
// the game's status message. A row sets up its own reason on a fresh model and names the text
// expected for it.
TEST(LumoFooter, PlayTooltipTakesTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        const char* system;
        std::function<void(LumoHostDesc&)> host;
        std::function<void(LumoModel&)> state;
        const char* expected;
    };
    // Static, so the lambda without captures further down can name it.
    static const char* const bios = "SCPH-1001";
    auto game = [](LumoModel& m) {
        m.game_selected = 1;
        std::strcpy(m.game_size_text, "1.00 MB");
    };
    // Applied after initialisation, so the BIOS rule holds whatever lumo_model_init put into these
    // two fields.
    auto no_bios = [](LumoModel& m) {
        m.bios_builtin = 0;
        m.bios_usable = 0;
    };
    const Case cases[] = {
        {"named BIOS unusable", "PLAYSTATION",
         [](LumoHostDesc& d) {
             d.needs_bios = 1;
             d.bios_name = bios;
         },
         no_bios, "Select the SCPH-1001 first"},
        {"BIOS unusable", "PLAYSTATION", [](LumoHostDesc& d) { d.needs_bios = 1; }, no_bios,
         "Select a valid BIOS first (or Use OpenBIOS when this build allows it)."},
        {"no game", "SUPER NINTENDO", {}, {}, "Select a valid ROM first"},
        {"unreadable game with a message",
         "SUPER NINTENDO",
         {},
         [](LumoModel& m) {
             m.game_selected = 1;
             std::strcpy(m.game_size_text, "--");
             // The message is filled in on purpose: the unreadable size must win over it, so this
             // text may not show up in the tooltip.
             std::strcpy(m.game_message, "The file could not be read.");
         },
         "Select a valid ROM first"},
        {"disc not verified", "PLAYSTATION", [](LumoHostDesc& d) { d.media_noun = "disc image"; },
         game, "Select a verified disc image first"},
        {"job running",
         "SUPER NINTENDO",
         {},
         [&](LumoModel& m) {
             game(m);
             m.job_busy = 1;
         },
         "Wait for the current setup job to finish"},
        {"status message",
         "SUPER NINTENDO",
         {},
         [&](LumoModel& m) {
             game(m);
             m.game_status = 2;
             std::strcpy(m.game_message, "This is another dump.");
         },
         nullptr},
        {"otherwise", "SUPER NINTENDO", [](LumoHostDesc& d) { d.media_noun = "Cartridge"; },
         [&](LumoModel& m) {
             m.game_selected = 0;
             m.game_message[0] = 0;
         },
         "Select a valid Cartridge first"},
    };
    for (const Case& c : cases) {
        MainView v(c.host, c.system);
        // Rows that leave the state as {} hold an empty function, which must not be called.
        if (c.state) c.state(*v.model);
        char text[1400];
        lumo_play_blocked_text(v.model.get(), text, sizeof text);
        if (c.expected) {
            EXPECT_STREQ(text, c.expected) << c.name;
        } else {
            // A null expectation marks the row whose text has two parts, the status wording from
            // lumo_game_status_text and the game's message on the next line. The first part is
            // asked for here so that the row does not repeat its wording.
            char status[64];
            lumo_game_status_text(v.model.get(), status, sizeof status);
            EXPECT_EQ(std::string(text), std::string(status) + "\nThis is another dump.") << c.name;
        }
    }
}

TEST(LumoFooter, DisabledPlayShowsWhyAndOpensTheWizardWithAPipeline) {
    for (const bool pipeline : {false, true}) {
        MainView v([&](LumoHostDesc& d) { d.pipeline_offered = pipeline ? 1 : 0; });
        // Cleared so that a 1 seen later can only come from the click on PLAY. No game is chosen,
        // which keeps PLAY blocked in both rounds.
        v.model->wizard_open = 0; // a setup build opens with it
        v.hover(MainView::play());
        EXPECT_TRUE(page_tooltip_shown());
        v.click(MainView::play());
        EXPECT_EQ(v.model->wizard_open, pipeline ? 1 : 0);
        EXPECT_EQ(v.model->exit_request, kLumoKeepRunning);
    }
}

// A chosen game with a readable size is enough on this system; the same state on a disc system
// would still wait for a verified disc.
TEST(LumoFooter, PlayStartsTheGame) {
    MainView v;
    v.choose_game();
    v.click(MainView::play());
    EXPECT_EQ(v.model->exit_request, kLumoExitPlay);
}

TEST(LumoFooter, InGameResumeAndQuit) {
    MainView v([](LumoHostDesc& d) { d.in_game = 1; });
    v.choose_game();
    v.click(MainView::quit_game());
    EXPECT_EQ(v.model->exit_request, kLumoExitQuit);
    // Put back so that the next check sees the result of the second click and not what Quit left
    // behind.
    v.model->exit_request = kLumoKeepRunning;
    v.click(MainView::play());
    EXPECT_EQ(v.model->exit_request, kLumoExitPlay);
}

TEST(LumoFooter, SkipCheckboxAsksAndTheHostOptionReachesItsSetter) {
    // Static, so the getter and setter below reach it without a capture.
    static int host_option;
    host_option = 0; // a run before this one left it set
    MainView v([](LumoHostDesc& d) {
        d.update_option_text = "Check for updates on start";
        d.update_option_help = "Looks for a newer release when the game starts.";
        d.update_option_get = [] { return host_option; };
        // The comma makes the setter store the value and then return 1 whatever was stored.
        d.update_option_set = [](int on) { return host_option = on, 1; };
    });
    // The middle of the footer's row: its top plus half of its 46 px, so 830.75.
    const float row = 807.75f + 23;
    v.click(ImVec2(8 + 8, row)); // the skip checkbox's box
    EXPECT_EQ(v.model->skip_launcher_prompt, 1);
    EXPECT_EQ(v.model->settings.skip_launcher, 0);
    // An open prompt would be modal and keep the next click from reaching the footer.
    lumo_skip_launcher_prompt_close(v.model.get());
    // Left padding, the first box, 4 px to its label, the label's width, a gap of 28, then 8 px
    // into the second box. The width is measured in the current font, so this needs the ImGui
    // context of a built view.
    const float host_box =
        8 + ImGui::GetFrameHeight() + 4 + ImGui::CalcTextSize("Skip launcher on boot").x + 28 + 8;
    v.click(ImVec2(host_box, row));
    EXPECT_EQ(host_option, 1);
    v.hover(ImVec2(host_box, row));
    EXPECT_TRUE(page_tooltip_shown());
}

TEST(LumoFooter, PreparingScreenFollowsTheJob) {
    ImGuiFrame ui{kWidth, kHeight};
    LumoModJob job;
    // No worker runs here; the screen is drawn from the record alone, so setting busy is enough.
    job.busy = 1;
    g_lumo_mod_job = &job;
    auto draw = [] { lumo_page_preparing(nullptr); }; // the current theme
    ui.frame(draw);
    ui.frame(draw);
    ImGuiWindow* window = page_window("Preparing game##launch_commit");
    ASSERT_NE(window, nullptr);
    EXPECT_FLOAT_EQ(window->Size.x, 420);
    // Centred across the view: a width of 420 in 1100 puts the left edge at 340.
    EXPECT_FLOAT_EQ(window->Pos.x + window->Size.x / 2, kWidth / 2);
    const float without_cancel = window->Size.y;

    // A cancellable job offers Cancel, which asks the worker to stop.
    job.progress_operation = [](void*, const char*, ModProgressCallback, void*) { return 1; };
    ui.frame(draw);
    ui.frame(draw);
    EXPECT_GT(window->Size.y, without_cancel);
    // Worked out only after the frames above, because the window has grown by the button's row and
    // its bottom edge has moved.
    const ImVec2 cancel(window->Pos.x + window->WindowPadding.x + 20,
                        window->Pos.y + window->Size.y - window->WindowPadding.y -
                            ImGui::GetFrameHeight() / 2);
    page_click(ui, cancel, draw);
    EXPECT_EQ(job.cancel.load(), 1);
    job.progress_operation = nullptr;
    g_lumo_mod_job = nullptr;
}
