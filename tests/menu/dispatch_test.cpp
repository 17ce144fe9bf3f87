// The screen state machine: what one action does on each screen.
#include "menu/dispatch.h"

#include "menu/controls.h"
#include "menu/file_dialog.h"
#include "menu/input.h"
#include "menu/toast.h"
#include "menu/ui_sound.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
// Row indexes count from 0, so this is the sixth row of the page.
constexpr int kRestoreDefaultsRow = 5; // of SYSTEM
// Indexes into menu_setting(). The slider test also uses kWindowSize as the page row on VIDEO, so
// it holds only while that row and the setting share the number 1.
constexpr int kVolume = 13, kWindowSize = 1;

void press(std::initializer_list<int> actions) {
    for (int action : actions)
        menu_dispatch_action(action);
}
} // namespace

// Each case presses A, then something else, then A again. With nothing between, confirm is still 1
// and the second A restores. Left, Select and Right each put confirm back to 0, so the second A
// only asks again and the settings stay.
TEST(MenuDispatch, RestoreDefaultsNeedsTwoAPressesInARow) {
    struct Case {
        std::initializer_list<int> between;
        bool restored;
        int confirm_after; // before the second A
    };
    const Case cases[] = {{{}, true, 1},
                          {{kMenuLeft}, false, 0},
                          {{kMenuSelect}, false, 0},
                          {{kMenuRight}, false, 0}};
    for (const Case& c : cases) {
        // A fresh folder and state for each case: the first one restores the defaults and raises a
        // toast, which would break the later cases if it carried over.
        MenuFolder folder;
        folder.write("config.ini", "[Graphics]\r\nWindowScale = 5\r\n[Sound]\r\nVolume = 40\r\n");
        menu_saving_test_mode(folder);
        menu_open_section(kMenuSectionSystem, true);
        menu_ui().page_row = kRestoreDefaultsRow;
        press({kMenuA});
        press(c.between);
        EXPECT_EQ(menu_ui().confirm, c.confirm_after);
        press({kMenuA});
        // The choice index is one less than the scale: the file's WindowScale = 5 loads as 4, and
        // the default of 3 is index 2. Starting away from the default is what lets this line tell
        // the two outcomes apart.
        EXPECT_EQ(menu_setting(kWindowSize)->current == 2, c.restored);
        EXPECT_EQ(menu_toast_frames() > 0, c.restored);
    }
    // L and R leave the confirmation pending.
    MenuFolder folder;
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionSystem, true);
    menu_ui().page_row = kRestoreDefaultsRow;
    press({kMenuA, kMenuL, kMenuR});
    EXPECT_EQ(menu_ui().confirm, 1);
}

TEST(MenuDispatch, RestoredDefaultsWriteTheGamesConfig) {
    MenuFolder folder;
    folder.write("config.ini", "; mine\r\n[Graphics]\r\nWindowScale = 5\r\nShader = x.glsl\r\n"
                               "[Sound]\r\nVolume = 40\r\n[Controller]\r\nSourceP1 = 0\r\n");
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionSystem, true);
    menu_ui().page_row = kRestoreDefaultsRow;
    press({kMenuA, kMenuA});
    // The whole file is compared, so key order counts too. The comment line and the existing
    // sections keep their places and the old values change where they stand. Keys that
    // [Controller] lacked go in above SourceP1, and [GamepadMap], which was absent, is added at
    // the end.
    EXPECT_EQ(folder.read("config.ini"),
              "; mine\r\n[Graphics]\r\nWindowScale = 3\r\nShader = \r\n"
              "[Sound]\r\nVolume = 100\r\n[Controller]\r\nGuidP2 = \r\nSourceP2 = 0\r\n"
              "GuidP1 = \r\nSourceP1 = 1\r\n[GamepadMap]\r\nGamepadDeadzone = 3277\r\n"
              "EnableGamepad2 = false\r\nEnableGamepad1 = true\r\n"
              "ControlsP2 = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\r\n"
              "Controls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb\r\n");
}

TEST(MenuDispatch, SlidersStopAtTheirEndsAndChoicesWrap) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionSound, true);
    menu_ui().page_row = 2; // VOLUME
    // 20 is the slider's last step, set directly so that the very next press meets the end.
    // Neither Right nor A may pass it or wrap round to 0.
    menu_setting(kVolume)->current = 20;
    const int blips = menu_blips_played();
    press({kMenuRight, kMenuA});
    EXPECT_EQ(menu_setting(kVolume)->current, 20);
    // The count is compared because menu_last_blip() alone could not show that a press was silent.
    EXPECT_EQ(menu_blips_played(), blips) << "no sound at the end";
    press({kMenuLeft});
    EXPECT_EQ(menu_setting(kVolume)->current, 19);
    EXPECT_EQ(menu_last_blip().ms, kMenuSoundChange.ms);

    menu_open_section(kMenuSectionVideo, true);
    menu_ui().page_row = kWindowSize;
    // The last choice: Right wraps from 5 to 0, and Left from 0 back to 5. Index 5 is saved as
    // WindowScale = 6, and the file already holds it without any separate save step.
    menu_setting(kWindowSize)->current = 5; // 6X
    press({kMenuRight});
    EXPECT_EQ(menu_setting(kWindowSize)->current, 0);
    press({kMenuLeft});
    EXPECT_EQ(menu_setting(kWindowSize)->current, 5);
    EXPECT_NE(folder.read("config.ini").find("WindowScale = 6"), std::string::npos);
}

TEST(MenuDispatch, SectionsWrapAndPagesOpenWhereTheyShould) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    // The second argument opens the section's page. CONTROLS is section 0, so L wraps to the last
    // visible section, and changing section also closes the page, as page_active shows.
    menu_open_section(kMenuSectionControls, true);
    press({kMenuL});
    EXPECT_EQ(menu_ui().section_index, menu_visible_section_count() - 1);
    EXPECT_EQ(menu_visible_section(menu_ui().section_index), kMenuSectionAbout);
    EXPECT_EQ(menu_ui().page_active, 0);
    press({kMenuR});
    EXPECT_EQ(menu_ui().section_index, 0);

    // A leftover row, to prove that opening the page sets the row itself and does not keep the old
    // one.
    menu_ui().controls_row = 7;
    press({kMenuA});
    EXPECT_EQ(menu_ui().page_active, 1);
    EXPECT_EQ(menu_ui().controls_row, 1) << "CONTROLS opens on INPUT";
    // The first B closes the page, the second leaves the options for the title.
    press({kMenuB, kMenuB});
    EXPECT_EQ(menu_ui().screen, kMenuScreenTitle);
}

TEST(MenuDispatch, StartPlaysFromEverySection) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    folder.write("rom.cfg", folder.file("game.sfc") + "\r\n");
    folder.write("game.sfc", "rom");
    folder.load();
    // Pass 0 has the section's page closed and pass 1 has it open; START must give the same
    // command line in both.
    for (int page = 0; page < 2; ++page) {
        for (int i = 0; i < menu_visible_section_count(); ++i) {
            // Without this, a START that did nothing would still pass on the file left by the
            // section before.
            std::filesystem::remove(folder.file("launch.txt"));
            menu_open_section(menu_visible_section(i), page == 1);
            press({kMenuStart});
            EXPECT_EQ(folder.read("launch.txt"), "\"" + folder.path() + "orrin\" --no-launcher --rom \"" +
                                                     folder.file("game.sfc") + "\"")
                << i;
        }
    }
}

TEST(MenuDispatch, BuildStartsOnlyWithARecognisedRom) {
    // Static, so that the lambda can count without a capture; it is set to 0 on the next line
    // because a static keeps its value if the test is repeated in one process.
    static int builds;
    builds = 0;
    MenuFolder folder;
    menu_saving_test_mode(folder);
    MenuSetupOps ops{};
    ops.start_build = [] { ++builds; };
    menu_set_setup_ops(ops);
    menu_ui().screen = kMenuScreenSetup;
    menu_ui().setup_focus = 1;
    // No ROM has been recognised yet, so A is refused: the builder is not called, the state stays
    // idle and the back sound plays.
    press({kMenuA});
    EXPECT_EQ(builds, 0);
    EXPECT_EQ(menu_setup().build_state.load(), kMenuBuildIdle);
    EXPECT_EQ(menu_last_blip().ms, kMenuSoundBack.ms);

    std::snprintf(menu_setup().rom_path, sizeof menu_setup().rom_path, "%s", "/roms/g.sfc");
    menu_setup().rom_ok = true;
    press({kMenuA});
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(menu_setup().build_state.load(), kMenuBuildRunning);
    EXPECT_STREQ(menu_build_progress().status, "STARTING");
    // While the state is running, A must not start a second build, B must not quit and Up must not
    // move the focus off 1.
    press({kMenuA, kMenuB, kMenuUp});
    EXPECT_EQ(builds, 1) << "nothing while it runs";
    EXPECT_EQ(menu_ui().quit, 0);
    EXPECT_EQ(menu_ui().setup_focus, 1);

    SdlEvent quit{};
    quit.type = kSdlEventQuit;
    menu_handle_event(quit);
    EXPECT_EQ(menu_ui().quit, 0) << "the window stays while the build runs";
    EXPECT_STREQ(menu_toast_text(), "PLEASE WAIT: THE GAME IS STILL BUILDING.");
    // Plays the builder's part by setting the finished state. START then leaves for the title, and
    // the same quit event that was held back above now closes the menu.
    menu_setup().build_state = kMenuBuildDone;
    press({kMenuStart});
    EXPECT_EQ(menu_ui().screen, kMenuScreenTitle);
    menu_handle_event(quit);
    EXPECT_EQ(menu_ui().quit, 1);
}

TEST(MenuDispatch, AboutLinksAndDialogAnswersInTestMode) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionAbout, true);
    // Down and Up cancel out, so A acts on the row the page opened on. In test mode the address
    // lands in url.txt, and rfind from position 0 checks only how it begins.
    press({kMenuDown, kMenuUp, kMenuA});
    EXPECT_EQ(folder.read("url.txt").rfind("https://github.com/", 0), 0u);
    EXPECT_STREQ(menu_toast_text(), "THE PAGE OPENED IN YOUR BROWSER.");

    // FILTER FILE answers with PELLAM_PICK at once; a filter off OpenGL switches the renderer.
    setenv("PELLAM_PICK", "/shaders/mine.glslp", 1);
    menu_open_section(kMenuSectionVideo, true);
    menu_ui().page_row = 3; // RENDERER
    // The renderer starts at 0, so the 1 expected below can only come from the filter being
    // chosen.
    menu_setting(kMenuSettingRenderer)->current = 0; // AUTO
    menu_ui().page_row = 5; // FILTER FILE
    press({kMenuA});
    char path[64];
    // Picking a file takes two steps: this collects the waiting code and path, and
    // menu_dialog_answer() applies them. Until then the filter and renderer are unchanged.
    const int code = menu_take_dialog_answer(path, sizeof path);
    unsetenv("PELLAM_PICK");
    ASSERT_EQ(code, 102);
    menu_dialog_answer(code, path);
    const MenuSetting* filter = menu_setting(kMenuSettingFilter);
    EXPECT_STREQ(filter->choice_labels[filter->current], "OWN FILE");
    EXPECT_EQ(menu_setting(kMenuSettingRenderer)->current, 1);
    EXPECT_STREQ(menu_toast_text(), "FILTERS NEED OPENGL: THE RENDERER IS NOW OPENGL.");
}

TEST(MenuDispatch, CheckNowRunsOneCheckAtATimeAndSkippedVersionClears) {
    static int checks;
    checks = 0;
    MenuFolder folder;
    folder.write("update.ini", "[Update]\r\nSkipVersion = v9.9.9\r\n");
    menu_saving_test_mode(folder);
    MenuSetupOps ops{};
    ops.start_update_check = [] { ++checks; };
    menu_set_setup_ops(ops);
    menu_open_section(kMenuSectionUpdates, true);
    menu_ui().page_row = 1; // CHECK NOW
    // The first A sets the state to checking, and the second finds it so and starts nothing. The
    // stub never finishes, so the test sets the done state itself.
    press({kMenuA, kMenuA});
    EXPECT_EQ(checks, 1);
    EXPECT_EQ(menu_setup().update_state.load(), kMenuUpdateChecking);
    menu_setup().update_state = kMenuUpdateDone;
    press({kMenuA});
    EXPECT_EQ(checks, 2) << "a finished check can run again";
    press({kMenuDown, kMenuA}); // SKIPPED VERSION
    // Clearing empties the value but keeps the key and its section in the file.
    EXPECT_EQ(folder.read("update.ini"), "[Update]\r\nSkipVersion = \r\n");
}
