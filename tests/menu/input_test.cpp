// Keys, pads, the stick and the mouse turned into actions: sequences of events in, the
// menu's moves out.  Pads are SDL's virtual gamepads.
#include "menu/input.h"

#include "menu/script.h"
#include "menu/ui_sound.h"
#include "menu/toast.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
// Feeds keys, pad input, pointer events and scripted steps to the menu and reads the outcome
// mostly from menu_ui(), the state these tests share. Each test first puts the menu on the OPTIONS
// section list at index 2, so the expected section numbers count from there. Keys go straight to
// menu_handle_event, while pad changes pass through SDL's event queue and pump(). Clicks need a
// drawn frame or committed regions before them.
constexpr uint32_t kReturn = 13, kEscape = 27, kSpace = 32;
// SDL builds the keycode of a key without a character from its scancode and a mask bit.
constexpr uint32_t kDown = 81 | kSdlKeyScancodeMask, kUp = 82 | kSdlKeyScancodeMask;
constexpr uint32_t kKeypadEnter = 88 | kSdlKeyScancodeMask;
constexpr int kPadDown = 12, kPadSouth = 0, kPadWest = 2;

// The OPTIONS section list on SOUND (index 2), in test mode.
void on_section_list(const MenuFolder& folder) {
    menu_mode(true, false);
    // menu_mode has just set this variable to "shots", so the override must come after it;
    // launch.txt is later read from this folder.
    setenv("PELLAM_SHOTDIR", folder.dir.path().c_str(), 1);
    menu_reset_state(folder.path());
    folder.load();
    menu_open_section(kMenuSectionSound, false);
}
} // namespace

TEST(MenuKeys, KeysGiveActionsAndOnlySomeRepeat) {
    struct Case {
        std::vector<SdlEvent> events;
        int screen, section_index, page_active;
    };
    // Each row starts on OPTIONS, section 2, page not active. In the first, down gives 3, its
    // repeat 4 and up 3 again; in the second, two steps of L give 0 and R gives 1.
    const Case cases[] = {
        {{menu_key_event(kDown), menu_key_event(kDown, 0, 0, true), menu_key_event(kUp)}, kMenuScreenOptions, 3, 0},
        {{menu_key_event('q'), menu_key_event('q', 0, 0, true), menu_key_event('w')}, kMenuScreenOptions, 1, 0}, // L, L, R
        {{menu_key_event(kReturn), menu_key_event(kReturn, 0, 0, true)}, kMenuScreenOptions, 2, 1},   // A, then A on the page
        {{menu_key_event(kEscape)}, kMenuScreenTitle, 2, 0},
        {{menu_key_event(kEscape, 0, 0, true)}, kMenuScreenOptions, 2, 0},   // B only once
        {{menu_key_event('x'), menu_key_event('x', 0, 0, true)}, kMenuScreenTitle, 2, 0},
        {{menu_key_event(kKeypadEnter), menu_key_event('a')}, kMenuScreenOptions, 2, 0}, // neither is A here
    };
    MenuFolder folder;
    for (const Case& c : cases) {
        // The previous row may have ended on the title or inside a page, so the start is rebuilt
        // for each row.
        on_section_list(folder);
        for (const SdlEvent& e : c.events)
            menu_handle_event(e);
        EXPECT_EQ(menu_ui().screen, c.screen);
        EXPECT_EQ(menu_ui().section_index, c.section_index);
        EXPECT_EQ(menu_ui().page_active, c.page_active);
    }
    // Enter repeats A: on the CONTROLS page's PLAYER row each A switches the player.
    on_section_list(folder);
    menu_open_section(kMenuSectionControls, true);
    menu_ui().controls_row = 0;
    for (bool repeat : {false, true, true})
        menu_handle_event(menu_key_event(kReturn, 0, 0, repeat));
    EXPECT_EQ(menu_ui().controls_player, 1);
    // Space is START, never repeated.
    menu_handle_event(menu_key_event(kSpace));
    menu_handle_event(menu_key_event(kSpace, 0, 0, true));
    EXPECT_FALSE(read_file(folder.file("launch.txt")).empty());
}

// One virtual gamepad per test, attached to a freshly started SDL.
class MenuPadInput : public ::testing::Test {
  protected:
    void SetUp() override {
        // SDL picks its video driver during init, so this must be set first; the dummy driver
        // needs no display.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ASSERT_TRUE(sdl3_init(kSdlInitVideo | kSdlInitGamepad)) << sdl3_error();
        index_ = sdl3_attach_virtual_gamepad("menu pad", 6, 15);
        ASSERT_GE(index_, 0);
        pad_ = sdl3_open_gamepad(index_);
        ASSERT_NE(pad_, nullptr);
        stick_ = sdl3_gamepad_joystick(pad_);
        pump();
    }
    void TearDown() override {
        sdl3_close_gamepad(pad_);
        sdl3_detach_virtual_joystick(index_);
        sdl3_quit();
    }
    // A virtual button or axis change becomes an event only when SDL polls, so every change has to
    // be followed by this loop to reach the menu.
    void pump() {
        SdlEvent e;
        while (sdl3_poll_event(&e))
            menu_handle_event(e);
    }
    void button(int b, bool down) {
        sdl3_virtual_set_button(stick_, b, down);
        pump();
    }
    void axis(int a, int value) {
        sdl3_virtual_set_axis(stick_, a, value);
        pump();
    }
    // GoogleTest runs TearDown even after a failed ASSERT in SetUp, which then sees these starting
    // values for the steps not reached.
    int index_ = -1;
    SdlGamepad* pad_ = nullptr;
    SdlJoystick* stick_ = nullptr;
};

TEST_F(MenuPadInput, HeldDpadRepeatsUntilAButtonIsReleased) {
    MenuFolder folder;
    on_section_list(folder);
    const int sections = menu_visible_section_count();
    // The press is timed by this counter, so it is set before the button goes down.
    menu_ui().frame = 100;
    button(kPadDown, true);
    std::vector<uint64_t> fired;
    int last = menu_ui().section_index;
    if (last != 2) fired.push_back(100);
    for (uint64_t frame = 100; frame <= 160; ++frame) {
        menu_ui().frame = frame;
        // The d-pad itself stays down to the end. Letting go of another button is what stops the
        // repeat, so 142, the next frame due after 136, does not fire.
        if (frame == 138) {
            button(kPadWest, true); // a button that does nothing, then let go
            button(kPadWest, false);
        }
        menu_dpad_repeat();
        if (menu_ui().section_index != last) {
            fired.push_back(frame);
            last = menu_ui().section_index;
        }
    }
    EXPECT_EQ(fired, (std::vector<uint64_t>{100, 124, 130, 136}))
        << "at the press, 24 frames later, then every 6 until a button is let go at 138";
    // Four moves from 2 make 6, and the list wraps: with six sections the selection would be back
    // at 0.
    EXPECT_EQ(menu_ui().section_index, (2 + 4) % sections);
}

TEST_F(MenuPadInput, StickFiresOncePerPushAndSouthIsA) {
    MenuFolder folder;
    on_section_list(folder);
    for (int value : {25000, 32000, 25000})
        axis(1, value);
    EXPECT_EQ(menu_ui().section_index, 3) << "held, it fires once";
    // Near the centre the stick is ready for a new push: -25000 then moves the selection from 3 to
    // 2, and the return to 0 moves nothing.
    axis(1, 1000);
    axis(1, -25000);
    axis(1, 0);
    EXPECT_EQ(menu_ui().section_index, 2);
    axis(3, 30000); // the right stick does nothing
    EXPECT_EQ(menu_ui().section_index, 2);
    button(kPadSouth, true);
    EXPECT_EQ(menu_ui().page_active, 1);
}

TEST(MenuPointer, ClicksLandOnThePreviousFramesRegions) {
    MenuFolder folder;
    MenuCanvas canvas;
    on_section_list(folder);
    // Clicks are tested against the regions of a drawn frame, and the reset has emptied them.
    canvas.draw();
    // Section tab 5 of the frame drawn: a bar at (68, 152 + 5 * 56 - 12) of 320 x 40.
    menu_pointer_event(kMenuPointerMotion, 200, 152 + 5 * 56);
    EXPECT_EQ(menu_ui().section_index, 2) << "motion over a tab does nothing";
    // The point is (200, 432), inside the bar's 68 to 388 across and 420 to 460 down.
    menu_pointer_event(kMenuPointerClick, 200, 152 + 5 * 56);
    EXPECT_EQ(menu_ui().section_index, 5);
    menu_pointer_event(kMenuPointerClick, 200, 152 + 5 * 56);
    EXPECT_EQ(menu_ui().page_active, 1) << "the current tab again is A";

    // Two overlapping regions: the one drawn last is on top.
    menu_hits_clear();
    // Both squares hold (75, 75), the first spanning 0 to 100 and the second 50 to 150, so the
    // click has to give section 4, not 1.
    menu_hit_add(0, 0, 100, 100, kMenuHitSectionTab, 1, 0);
    menu_hit_add(50, 50, 100, 100, kMenuHitSectionTab, 4, 0);
    menu_hits_commit();
    menu_pointer_event(kMenuPointerClick, 75, 75);
    EXPECT_EQ(menu_ui().section_index, 4);

    menu_pointer_event(kMenuPointerWheelDown, 0, 0);
    EXPECT_EQ(menu_ui().section_index, 5);
    menu_pointer_event(kMenuPointerWheelUp, 0, 0);
    menu_pointer_event(kMenuPointerWheelUp, 0, 0);
    EXPECT_EQ(menu_ui().section_index, 3);

    // A value of 0 or more means that a key capture is running, -1 that none is. Outside a capture
    // the right click would leave for the title, the wheel would move a section and the click
    // would choose section 4.
    menu_ui().key_capture = 0;
    menu_pointer_event(kMenuPointerRightClick, 0, 0);
    menu_pointer_event(kMenuPointerWheelUp, 0, 0);
    menu_pointer_event(kMenuPointerClick, 75, 75);
    EXPECT_EQ(menu_ui().section_index, 3) << "nothing while a capture runs";
    EXPECT_EQ(menu_ui().screen, kMenuScreenOptions);
    menu_ui().key_capture = -1;
    menu_pointer_event(kMenuPointerRightClick, 0, 0);
    EXPECT_EQ(menu_ui().screen, kMenuScreenTitle) << "a right click is B";
}

TEST(MenuScript, DueStepsRunTogetherAndAStepWithoutAColonEnds) {
    MenuFolder folder;
    on_section_list(folder);
    // A step is a frame and a command. Frame 0 runs both downs, 2 to 4; frame 6 picks up the step
    // due at 5 and goes back to 3; frame 9 picks up the shot due at 7.
    menu_script_load("0:down,0:down,5:up,7:shot,bad,8:down");
    menu_script_run(0);
    EXPECT_EQ(menu_ui().section_index, 4);
    menu_script_run(4);
    EXPECT_EQ(menu_ui().section_index, 4) << "not yet due";
    menu_script_run(6);
    EXPECT_EQ(menu_ui().section_index, 3);
    EXPECT_EQ(menu_script_take_shot(), 0);
    menu_script_run(9);
    EXPECT_EQ(menu_script_take_shot(), 1);
    // Taking a shot clears the request, so a second call gets 0.
    EXPECT_EQ(menu_script_take_shot(), 0);
    EXPECT_TRUE(menu_script_done());
    EXPECT_EQ(menu_ui().section_index, 3) << "the step after the bad one never runs";

    menu_setup().build_state = kMenuBuildRunning;
    // waitbuild holds back the steps behind it, even those already due, while the build state is
    // running.
    menu_script_load("0:waitbuild,0:down");
    menu_script_run(0);
    menu_script_run(1);
    EXPECT_EQ(menu_ui().section_index, 3) << "waiting for the build";
    MenuCanvas canvas;
    canvas.draw();
    // prepdone marks the build as done, which lets waitbuild pass. Down then gives 4 and the click
    // 5, all in the run at frame 0.
    menu_script_load("0:prepdone,0:waitbuild,0:down,0:click=200x432,1:quit");
    menu_script_run(0);
    EXPECT_EQ(menu_setup().build_state.load(), kMenuBuildDone);
    EXPECT_EQ(menu_ui().section_index, 5) << "the click chose the tab at y 432";
    menu_script_run(1);
    EXPECT_EQ(menu_ui().quit, 1);
}

TEST(MenuPointer, TitleItemsAndHintButtonsAct) {
    MenuFolder folder;
    MenuCanvas canvas;
    on_section_list(folder);
    menu_ui().screen = kMenuScreenTitle;
    canvas.draw();
    menu_pointer_event(kMenuPointerMotion, 600, 490); // over OPTIONS
    EXPECT_EQ(menu_ui().title_focus, 1);
    EXPECT_EQ(menu_last_blip().ms, kMenuSoundMove.ms);
    menu_pointer_event(kMenuPointerClick, 600, 490);
    EXPECT_EQ(menu_ui().screen, kMenuScreenOptions);
    // The regions are still those of the title, so OPTIONS must be drawn before its hint bar can
    // be clicked.
    canvas.draw();
    // The hint bar's B: "+" CHOOSE and "A" OK come first, so B's box starts at x 344.
    menu_pointer_event(kMenuPointerClick, 350, 676);
    EXPECT_EQ(menu_ui().screen, kMenuScreenTitle);
}
