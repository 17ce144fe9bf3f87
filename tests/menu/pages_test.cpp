// The captures that take events before the menu does, and the who-plays picker.
#include "menu/pages.h"

#include "menu/dispatch.h"
#include "menu/hotkeys.h"
#include "menu/input.h"
#include "menu/script.h"
#include "menu/toast.h"
#include "menu_screen.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {
constexpr uint32_t kBackspace = 8, kReturn = 13, kDelete = 127;
// SDL gives keys without a character their scancode with the mask bit set, so 224, the left Ctrl,
// cannot be taken for a character code.
constexpr uint32_t kLeftCtrl = 224 | kSdlKeyScancodeMask;

SdlEvent typed(const char* text) {
    SdlEvent e{};
    e.type = kSdlEventTextInput;
    std::snprintf(e.text, sizeof e.text, "%s", text);
    return e;
}

SdlEvent pad(SdlEventType type, int button_or_axis, int value = 0) {
    SdlEvent e{};
    e.type = type;
    // Sets both fields, so one helper serves button events, where value stays 0, and axis events.
    e.button = e.axis = button_or_axis;
    e.value = value;
    e.pad_id = 1;
    return e;
}

std::string config_value(const char* section, const char* key_name) {
    char value[128];
    menu_ini_copy(menu_config_ini(), section, key_name, value, sizeof value);
    return value;
}
} // namespace

TEST(MenuCaptures, RenameKeepsTwentyUpperCaseCharacters) {
    MenuFolder folder;
    menu_saving_test_mode(folder, "Pad A");
    menu_give_pad_to_player(0, menu_pad(0));
    menu_open_section(kMenuSectionControls, true);
    // Row 9 holds the profile's actions, and action 1 of them is the renaming.
    menu_ui().controls_row = 9;
    menu_ui().profile_action = 1;
    menu_dispatch_action(kMenuA);
    ASSERT_EQ(menu_ui().rename_active, 1);
    EXPECT_STREQ(menu_ui().rename_text, "PAD A");
    // Five characters, five Backspaces. Only the first is a fresh press, the rest are key repeats,
    // so holding the key must go on deleting.
    for (int i = 0; i < 5; ++i)
        menu_handle_event(menu_key_event(kBackspace, 42, 0, i > 0));
    EXPECT_STREQ(menu_ui().rename_text, "");
    // 13 and 12 letters make 25. The second event reaches the limit of 20 after its seventh
    // letter, T, so its start is kept and only its tail is dropped.
    menu_handle_event(typed("abcdefghijklm"));
    menu_handle_event(typed("nopqrstuvwxy"));
    EXPECT_STREQ(menu_ui().rename_text, "ABCDEFGHIJKLMNOPQRST");
    menu_pointer_event(kMenuPointerRightClick, 0, 0);
    EXPECT_EQ(menu_ui().page_active, 1) << "the pointer does nothing while renaming";
    menu_handle_event(menu_key_event(kReturn));
    EXPECT_EQ(menu_ui().rename_active, 0);
    // The new name has to arrive twice: in the stored section of the pad and in the live pad list.
    EXPECT_EQ(config_value("Controller.fake0", "Name"), "ABCDEFGHIJKLMNOPQRST");
    EXPECT_STREQ(menu_pad(0)->name, "ABCDEFGHIJKLMNOPQRST");

    menu_dispatch_action(kMenuA);
    for (int i = 0; i < 20; ++i)
        menu_handle_event(menu_key_event(kBackspace, 42, 0, true));
    // Enter on an empty text ends the renaming but stores nothing, so the old name stays.
    menu_handle_event(menu_key_event(kReturn));
    EXPECT_EQ(menu_ui().rename_active, 0);
    EXPECT_EQ(config_value("Controller.fake0", "Name"), "ABCDEFGHIJKLMNOPQRST") << "no empty name";
}

TEST(MenuCaptures, HotkeysTakeModifiersBackspaceClearsDeleteBinds) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionHotkeys, true);
    menu_ui().hotkey_row = 2; // PAUSE
    menu_dispatch_action(kMenuA);
    // The capture holds the row being bound, and -1 when none is waiting.
    ASSERT_EQ(menu_ui().hotkey_capture, 2);
    menu_handle_event(menu_key_event(kLeftCtrl, 224, kSdlKmodLCtrl));
    EXPECT_EQ(menu_ui().hotkey_capture, 2) << "Ctrl alone waits for the key";
    menu_handle_event(menu_key_event('f', 9, kSdlKmodLCtrl | kSdlKmodLShift, true));
    EXPECT_EQ(menu_ui().hotkey_capture, 2) << "a key repeat is no press";
    menu_handle_event(menu_key_event('f', 9, kSdlKmodLCtrl | kSdlKmodLShift));
    EXPECT_EQ(menu_ui().hotkey_capture, -1);
    EXPECT_EQ(config_value("KeyMap", "Pause"), "Ctrl+Shift+F");

    struct Case {
        uint32_t keycode;
        const char* stored;
    };
    // Backspace is taken as a command to clear the hotkey and so cannot be bound; Delete is an
    // ordinary key and is stored by its name.
    for (const Case& c : {Case{kBackspace, ""}, Case{kDelete, "Delete"}}) {
        menu_dispatch_action(kMenuA);
        menu_handle_event(menu_key_event(c.keycode));
        EXPECT_EQ(config_value("KeyMap", "Pause"), c.stored);
    }
}

TEST(MenuCaptures, PadCapturesIgnoreLettersAndHalfPulledTriggers) {
    MenuFolder folder;
    menu_saving_test_mode(folder);
    menu_open_section(kMenuSectionControls, true);
    menu_ui().controls_row = 2; // UP, and X in the right half
    menu_ui().controls_column = 3;
    menu_dispatch_action(kMenuA);
    // Row 2 has two halves: column 3 leads to X, button 6, on the pad, and column 0 to UP, button
    // 0, on the keyboard.
    ASSERT_EQ(menu_ui().key_capture, 6);
    ASSERT_EQ(menu_ui().key_capture_pad, 1);
    menu_handle_event(menu_key_event('z', 29));
    // 24000 of 32767 is about 73 per cent of the way and must not bind yet; the full pull does,
    // and is stored as R2.
    menu_handle_event(pad(kSdlEventGamepadAxis, 5, 24000));
    EXPECT_EQ(menu_ui().key_capture, 6) << "still waiting";
    menu_handle_event(pad(kSdlEventGamepadAxis, 5, 32767));
    EXPECT_EQ(menu_ui().key_capture, -1);
    MenuPadList list;
    menu_pad_map_get(0, list);
    EXPECT_STREQ(list[menu_pad_list_position(6)], "R2");

    menu_ui().controls_column = 0; // UP's key
    menu_dispatch_action(kMenuA);
    // The two captures are kept apart: a keyboard capture passes over pad buttons, just as the pad
    // capture passed over the letter.
    menu_handle_event(pad(kSdlEventGamepadButtonDown, 0));
    menu_handle_event(menu_key_event('z', 29, 0, true));
    EXPECT_EQ(menu_ui().key_capture, 0) << "pads and repeats do not bind a key";
    menu_handle_event(menu_key_event('z', 29));
    char bound[16];
    menu_keybind_get(0, 0, bound, sizeof bound);
    EXPECT_STREQ(bound, "Z");
    // Binding a key that is in use swaps the two, so neither button ends up without a key: UP gets
    // Z, and B, index 5, gets Up.
    menu_keybind_get(0, 5, bound, sizeof bound);
    EXPECT_STREQ(bound, "Up") << "B held Z and took UP's old key";

    // The script finishes a key capture through the same store.
    menu_ui().controls_row = 3; // DOWN
    // Both steps are due at time 0, so one run opens the capture and answers it.
    menu_script_load("0:a,0:key=Q");
    menu_script_run(0);
    EXPECT_EQ(menu_ui().key_capture, -1);
    EXPECT_NE(folder.read("keybinds.ini").find("down    = Q"), std::string::npos)
        << folder.read("keybinds.ini");
}

TEST(MenuPicker, RefusesWhatPlayerOneHoldsThenLaunches) {
    MenuFolder folder;
    menu_saving_test_mode(folder, "Pad A,Pad B");
    menu_dispatch_action(kMenuA); // START GAME on the title
    ASSERT_EQ(menu_ui().screen, kMenuScreenPicker);
    menu_picker_choose(menu_pad(0));
    // picker_player counts from 0, so 1 means that player 2 is choosing now.
    EXPECT_EQ(menu_ui().picker_player, 1);
    menu_picker_choose(menu_pad(0));
    EXPECT_STREQ(menu_toast_text(), "PLAYER 1 HAS THAT CONTROLLER.");
    EXPECT_EQ(menu_ui().picker_player, 1);

    // Escape undoes one choice and does not leave the picker, so player 1 can choose anew.
    SdlEvent escape = menu_key_event(27);
    menu_handle_event(escape);
    EXPECT_EQ(menu_ui().picker_player, 0) << "back to player 1";
    // Enter chooses the keyboard. The second Enter asks for it again for player 2 and is refused
    // like the pad before: one source cannot serve both players.
    menu_handle_event(menu_key_event(kReturn));
    EXPECT_EQ(menu_player_source(0)->kind, kMenuSourceKeyboard);
    menu_handle_event(menu_key_event(kReturn));
    EXPECT_STREQ(menu_toast_text(), "PLAYER 1 IS ON THE KEYBOARD.");
    EXPECT_EQ(menu_ui().screen, kMenuScreenPicker);
    // A refused choice must not start the game; the launch file appears only after both players
    // have a source.
    EXPECT_FALSE(std::filesystem::exists(folder.file("launch.txt")));

    menu_picker_choose(menu_pad(1));
    EXPECT_EQ(menu_ui().screen, kMenuScreenTitle);
    EXPECT_EQ(menu_player_source(1)->kind, kMenuSourceOnePad);
    // The program's path stands in quotes, so a folder with spaces in its name stays one argument.
    EXPECT_EQ(folder.read("launch.txt"), "\"" + folder.path() + "orrin\" --no-launcher");
}
