/*
 * Checks the menu's control settings from both ends: what the menu functions report, and what they
 * leave in keybinds.ini and config.ini. Each test sets the mode, loads a temporary folder of ini
 * files, changes keys, sources or pads, and reads the result back. Key bindings also go through
 * the game's own reader, so the two sides must agree on the file format. The menu state is shared
 * and not held by the tests, so the mode is set before the folder is loaded, and later steps in a
 * test build on earlier ones. Players count from 0 in the menu calls but from 1 in the files and
 * in the game's reader.
 */
#include "menu/controls.h"

#include "menu_folder.h"
#include "platform/sdl3_compat.h"
#include "services/keybinds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The button numbers the menu calls take. The lookup tables in the tests are indexed by them, so
// the order must not change on its own.
enum { kUp, kDown, kLeft, kRight, kA, kB, kX, kY, kL, kR, kStart, kSelect };

// The default block as the menu writes it, CRLF line ends included; the percent sign stands for
// the player number.
const std::string kPlayerBlock = "[player%]\r\n"
                                 "a       = X\r\n"
                                 "b       = Z\r\n"
                                 "x       = S\r\n"
                                 "y       = A\r\n"
                                 "l       = C\r\n"
                                 "r       = V\r\n"
                                 "start   = Return\r\n"
                                 "select  = Right Shift\r\n"
                                 "up      = Up\r\n"
                                 "down    = Down\r\n"
                                 "left    = Left\r\n"
                                 "right   = Right\r\n"
                                 "l2      = Q\r\n"
                                 "r2      = E\r\n"
                                 "l3      = None\r\n"
                                 "r3      = None\r\n"
                                 "\r\n";

std::string block(int player) {
    std::string text = kPlayerBlock;
    text.replace(text.find('%'), 1, std::to_string(player));
    return text;
}

// The key name the menu reports for a button, with the player counted from 0.
std::string key(int player, int button) {
    char name[64];
    menu_keybind_get(player, button, name, sizeof name);
    return name;
}

// The entries come in the order of the stored list, which is not the order of the button enum.
std::vector<std::string> pad_list(int player) {
    MenuPadList list;
    menu_pad_map_get(player, list);
    return std::vector<std::string>(list, list + kMenuButtons);
}

// A missing key gives "(none)" and an empty value gives "", so tests can tell a removed key from a
// cleared one.
std::string config_value(const char* section, const char* key) {
    char value[600];
    return menu_ini_copy(menu_config_ini(), section, key, value, sizeof value) ? value : "(none)";
}

// In list order: Back and Start stand at 4 and 5, and the console's A, B, X and Y follow as the
// pad's B, A, Y and X.
const std::vector<std::string> kDefaultPads = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
} // namespace

TEST(MenuKeybinds, DefaultFileIsTheGamesFormat) {
    menu_mode(false, false);
    MenuFolder folder;
    folder.load();
    const std::string expected = "# Controller Keybinds\r\n"
                                 "# Edit values to customize. Restart the game to apply.\r\n"
                                 "# Use SDL key names. Use \"None\" to leave a button unbound.\r\n"
                                 "# Only a player whose Input source is Keyboard reads them.\r\n"
                                 "\r\n" +
                                 block(1) + block(2);
    // Compares the whole file byte for byte, so a changed comment, space or line end fails here.
    EXPECT_EQ(folder.read("keybinds.ini"), expected);

    // Changed keys, as the game's own reader finds them: one key down at a time gives
    // exactly that button's bit of the controller word.
    menu_assign_binding(0, kA, false, "Z");
    // A name with a space in it must survive the trip through the file too.
    menu_assign_binding(1, kStart, false, "Keypad Enter");
    menu_assign_binding(1, kL, false, "None");
    keybinds_load_from(folder.file("keybinds.ini").c_str());
    // Maps the enum to bits of the controller word: kA is 8, so holding its key must give 0x100,
    // while kB is bit 0.
    const int kBits[kMenuButtons] = {4, 5, 6, 7, 8, 0, 9, 1, 10, 11, 3, 2};
    for (int player = 0; player < 2; ++player) {
        for (int button = 0; button < kMenuButtons; ++button) {
            const std::string name = key(player, button);
            // Cleared for each button, so one key is down at a time. Comparing the whole word then
            // also catches a key bound to two buttons.
            uint8_t state[kSdlScancodeCount] = {};
            const uint32_t scancode = keybinds_key_from_name(name.c_str());
            if (name == "None") {
                // An unbound button has scancode 0 and no key to hold down, so the press check is
                // skipped.
                EXPECT_EQ(scancode, 0u);
                continue;
            }
            ASSERT_NE(scancode, 0u) << name;
            state[scancode] = 1;
            EXPECT_EQ(keybinds_pad_bits(state, player + 1), 1u << kBits[button])
                << "player " << player + 1 << " " << name;
        }
    }
    EXPECT_EQ(key(0, kB), "X") << "B took A's old key";
}

// Only a missing player block is added; every line of the user's stays.
TEST(MenuKeybinds, ExistingFilesKeepEveryLine) {
    struct Case {
        const char* text;
        std::string after;
    };
    // In order: a header in another case is not the player's block; other players' blocks stay, LF
    // ends included; a header inside a comment does not count; an indented header with a trailing
    // comment does, and nothing is added, not even a final line end; a last line without a line
    // end gets one before the new block.
    const Case cases[] = {
        {"# mine\r\n[Player1]\r\nup = W\r\n",
         "# mine\r\n[Player1]\r\nup = W\r\n" + block(1) + block(2)},
        {"[player3]\nup = I\n[player8]\nup = K\n",
         "[player3]\nup = I\n[player8]\nup = K\n" + block(1) + block(2)},
        {"# see [player1]\n[player2]\nup = K\n", "# see [player1]\n[player2]\nup = K\n" + block(1)},
        {"  [player1] ; P1\r\nup = W\r\n[player2]", "  [player1] ; P1\r\nup = W\r\n[player2]"},
        {"[player2]\r\nup = W", "[player2]\r\nup = W\r\n" + block(1)},
    };
    menu_mode(false, false);
    for (const Case& c : cases) {
        MenuFolder folder;
        folder.write("keybinds.ini", c.text);
        folder.load();
        EXPECT_EQ(folder.read("keybinds.ini"), c.after) << c.text;
    }
    MenuFolder folder;
    folder.write("keybinds.ini", "# mine\r\n[Player1]\r\nup = W\r\n");
    folder.load();
    EXPECT_EQ(key(0, kUp), "Up") << "the block the game reads, not [Player1]";
    menu_assign_binding(0, kUp, false, "I");
    keybinds_load_from(folder.file("keybinds.ini").c_str());
    uint8_t state[kSdlScancodeCount] = {};
    state[keybinds_key_from_name("I")] = 1;
    EXPECT_EQ(keybinds_pad_bits(state, 1), 1u << 4);
    // The first line takes 8 bytes with its CRLF, so the user's block has neither moved nor
    // changed when the new key was written.
    EXPECT_EQ(folder.read("keybinds.ini").find("[Player1]\r\nup = W\r\n"), 8u);
}

TEST(MenuSources, ReadAndStoreTables) {
    struct Read {
        const char* config;
        int kind1, kind2;
        const char* guid1;
    };
    // The kind comes from the source number, the pad switch and the GUID together. With no keys at
    // all, player 1 gets keys and pad and player 2 any pad. Source 2 means one pad only with a
    // GUID, otherwise any pad. The switch reads "false" and "0" as off, "TRUE" and "1" as on.
    const Read reads[] = {
        {"", kMenuSourceKeysAndPad, kMenuSourceAnyPad, ""},
        {"[Controller]\r\nSourceP1 = 2\r\nGuidP1 =\r\n", kMenuSourceAnyPad, kMenuSourceAnyPad, ""},
        {"[Controller]\r\nSourceP1 = 2\r\nGuidP1 = 03ab\r\n", kMenuSourceOnePad, kMenuSourceAnyPad,
         "03ab"},
        {"[Controller]\r\nSourceP1 = 1\r\nSourceP2 = 0\r\n[GamepadMap]\r\nEnableGamepad1 = "
         "false\r\nEnableGamepad2 = 0\r\n",
         kMenuSourceKeyboard, kMenuSourceNone, ""},
        {"[Controller]\r\nSourceP2 = 1\r\n[GamepadMap]\r\nEnableGamepad1 = TRUE\r\nEnableGamepad2 "
         "= 1\r\n",
         kMenuSourceKeysAndPad, kMenuSourceKeysAndPad, ""},
    };
    menu_mode(true, false);
    for (const Read& r : reads) {
        MenuFolder folder;
        folder.write("config.ini", r.config);
        folder.load();
        EXPECT_EQ(menu_player_source(0)->kind, r.kind1) << r.config;
        EXPECT_EQ(menu_player_source(1)->kind, r.kind2) << r.config;
        EXPECT_STREQ(menu_player_source(0)->guid, r.guid1) << r.config;
    }

    struct Store {
        int steps; // from NONE
        const char* source;
        const char* guid;
        const char* enable;
    };
    // Source and switch are separate halves: 1 or 0 says whether the keyboard plays, the switch
    // whether a pad does. Any pad is therefore source 0 with the switch on; only one chosen pad
    // uses 2 and a GUID.
    const Store stores[] = {{0, "0", "", "false"},
                            {1, "1", "", "false"},
                            {2, "0", "", "true"},
                            {3, "1", "", "true"},
                            {4, "2", "fake0", "true"}};
    menu_mode(true, false, "Pad");
    for (const Store& s : stores) {
        MenuFolder folder;
        // Starts player 2 at NONE, so the number of steps is also the number of the expected kind.
        folder.write("config.ini",
                     "[Controller]\r\nSourceP2 = 0\r\n[GamepadMap]\r\nEnableGamepad2 = false\r\n");
        folder.load();
        ASSERT_EQ(menu_player_source(1)->kind, kMenuSourceNone);
        for (int i = 0; i < s.steps; ++i)
            menu_cycle_player_source(1, +1);
        menu_store_player_source(1);
        EXPECT_EQ(config_value("Controller", "SourceP2"), s.source);
        EXPECT_EQ(config_value("Controller", "GuidP2"), s.guid);
        EXPECT_EQ(config_value("GamepadMap", "EnableGamepad2"), s.enable);
        EXPECT_EQ(menu_player_source(1)->kind, s.steps) << "the kinds come in their order";
    }
}

TEST(MenuSources, CyclingLeavesOutTheOtherPlayersPad) {
    menu_mode(true, false, "Pad A,Pad B");
    MenuFolder folder;
    folder.load();
    ASSERT_EQ(menu_pad_count(), 2);
    // The simulated pads get ids from 1000 and GUIDs from "fake0" in list order; the checks below
    // rely on both.
    EXPECT_EQ(menu_pad(0)->id, 1000);
    EXPECT_EQ(menu_pad(1)->id, 1001);
    EXPECT_STREQ(menu_pad(1)->guid, "fake1");
    EXPECT_STREQ(menu_pad(1)->name, "PAD B");
    menu_give_pad_to_player(0, menu_pad(0));
    EXPECT_EQ(menu_player_pad(0), menu_pad(0));

    // Player 2: ANY CONTROLLER, KEYS + PAD, pad B, then round to NONE; pad A never comes.
    std::vector<std::string> seen;
    // Player 2 starts at ANY CONTROLLER, the default for an empty config. A chosen pad is noted by
    // name, any other source by its kind number.
    for (int i = 0; i < 4; ++i) {
        menu_cycle_player_source(1, +1);
        const MenuPad* pad = menu_player_pad(1);
        seen.push_back(pad ? pad->name : std::to_string(menu_player_source(1)->kind));
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3", "PAD B", "0", "1"}));
    // From KEYBOARD, one step back is NONE and the next wraps to the end of the choices, which is
    // pad B and not player 1's pad A.
    menu_cycle_player_source(1, -1);
    menu_cycle_player_source(1, -1);
    EXPECT_STREQ(menu_player_pad(1)->name, "PAD B");

    // Pad B unplugged: player 2's pick is gone, and a step lands on the first choice, or
    // backwards on the last (pad A stays player 1's).
    for (int step : {+1, -1}) {
        setenv("PELLAM_PADS", "Pad A", 1);
        // A changed pad list takes effect at the enumeration, which also drops the id of a pad
        // that has gone.
        menu_enumerate_pads();
        EXPECT_EQ(menu_player_source(1)->pad_id, 0);
        EXPECT_EQ(menu_player_pad(1), nullptr);
        menu_cycle_player_source(1, step);
        // With pad B gone and pad A taken, no single pad is left to offer, so the last choice is
        // KEYS + PAD.
        EXPECT_EQ(menu_player_source(1)->kind, step > 0 ? kMenuSourceNone : kMenuSourceKeysAndPad);
        setenv("PELLAM_PADS", "Pad A,Pad B", 1);
        menu_enumerate_pads();
        // Puts player 2 back on pad B for the next round and for the replug check after the loop.
        menu_give_pad_to_player(1, menu_pad(1));
    }
    // Unplugged and back: found again by its GUID at the next enumeration.
    setenv("PELLAM_PADS", "", 1);
    menu_enumerate_pads();
    // Only the id is cleared. The GUID has to stay, or the next enumeration could not match the
    // pad to its player.
    EXPECT_EQ(menu_player_source(1)->pad_id, 0);
    setenv("PELLAM_PADS", "Pad A,Pad B", 1);
    menu_enumerate_pads();
    EXPECT_EQ(menu_player_source(1)->pad_id, 1001);
    EXPECT_EQ(menu_player_source(0)->pad_id, 1000);
}

TEST(MenuBindings, KeySwapsAndUnbinding) {
    menu_mode(true, false);
    MenuFolder folder;
    folder.load();
    // By default A is X and B is Z. Taking Z for A hands X to B, so no key ends up on two buttons.
    menu_assign_binding(0, kA, false, "Z");
    EXPECT_EQ(key(0, kA), "Z");
    EXPECT_EQ(key(0, kB), "X") << "B held Z and takes A's old key";
    // Y held the key A and asks for "x", which matches B's X despite the case; B gets the key A in
    // exchange.
    menu_assign_binding(0, kY, false, "x");
    EXPECT_EQ(key(0, kB), "A") << "any case is the same key";
    menu_assign_binding(0, kA, false, "None");
    EXPECT_EQ(key(0, kA), "None");
    EXPECT_EQ(key(0, kB), "A") << "unbinding touches no other button";
    // Z was released when A was unbound, so there is no holder to swap with and the old key S goes
    // to nobody.
    menu_assign_binding(0, kX, false, "Z");
    EXPECT_EQ(key(0, kX), "Z");
    EXPECT_EQ(key(0, kA), "None") << "no button held Z";
    EXPECT_EQ(key(1, kA), "X") << "player 2 keeps its keys";

    // Player 2 was never changed here, so its keys serve as the defaults to compare with.
    menu_reset_player_controls(0);
    for (int button = 0; button < kMenuButtons; ++button)
        EXPECT_EQ(key(0, button), key(1, button));
    // Written straight to the ini, past the menu's own binding call, as a hand-edited file could
    // have it.
    menu_ini_set(menu_keybinds_ini(), "player1", "up", "");
    EXPECT_EQ(key(0, kUp), "None") << "an empty key reads as unbound";
}

TEST(MenuBindings, PadSwapsOnTheListPositions) {
    menu_mode(true, false);
    MenuFolder folder;
    folder.load();
    EXPECT_EQ(pad_list(0), kDefaultPads);
    // From button enum to list position: kStart goes to 5 and kSelect to 4, the reverse of their
    // enum order.
    const int kPositions[kMenuButtons] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
    for (int button = 0; button < kMenuButtons; ++button) {
        menu_reset_player_controls(0);
        // "Guide" is in no default entry, so nothing swaps and exactly one position may differ.
        menu_assign_binding(0, button, true, "Guide");
        std::vector<std::string> expected = kDefaultPads;
        expected[kPositions[button]] = "Guide";
        EXPECT_EQ(pad_list(0), expected) << button;
    }
    menu_reset_player_controls(0);
    // A's entry is at 6 and B's at 7. The match ignores case, but the new name is stored as it was
    // given.
    menu_assign_binding(0, kA, true, "a");
    EXPECT_EQ(pad_list(0)[6], "a");
    EXPECT_EQ(pad_list(0)[7], "B") << "B held A and takes A's old button";
    menu_assign_binding(0, kUp, true, "None");
    EXPECT_EQ(pad_list(0)[0], "");
    // UP was unbound just before, so the swap passes an empty entry to SELECT, the holder of Back.
    menu_assign_binding(0, kUp, true, "Back");
    EXPECT_EQ(pad_list(0)[0], "Back");
    EXPECT_EQ(pad_list(0)[4], "") << "SELECT takes UP's old place: unbound";
    // An unbound entry keeps its place between two commas; dropping it would shift every later
    // button by one.
    EXPECT_EQ(config_value("GamepadMap", "Controls"),
              "Back, DpadDown, DpadLeft, DpadRight, , Start, a, B, Y, X, Lb, Rb");
    EXPECT_EQ(pad_list(1), kDefaultPads);
}

TEST(MenuPads, ListsAndDeadzone) {
    struct Case {
        const char* value;
        std::vector<std::string> list;
    };
    const std::vector<std::string> empty(kMenuButtons, "");
    // A list shorter than twelve leaves its missing buttons unbound instead of filling them with
    // defaults.
    std::vector<std::string> split = empty;
    split[0] = "DpadUp";
    split[2] = "DpadLeft";
    std::vector<std::string> blanks = empty;
    blanks[0] = "A";
    blanks[1] = "B";
    std::vector<std::string> long_list;
    for (int i = 0; i < kMenuButtons; ++i)
        long_list.push_back(i == 0 ? "ABCDEFGHIJKLMNOPQRSTUVW" : std::to_string(i));
    // A gap between commas keeps its position, and spaces and tabs around a name are trimmed. A
    // wholly empty value gives the defaults. A name is cut to 23 characters, and entries past the
    // twelfth are ignored.
    const Case cases[] = {{"DpadUp,,DpadLeft", split},
                          {" A ,\tB\t", blanks},
                          {"", kDefaultPads},
                          {"ABCDEFGHIJKLMNOPQRSTUVWXYZ,1,2,3,4,5,6,7,8,9,10,11,12,13", long_list}};
    menu_mode(true, false);
    for (const Case& c : cases) {
        MenuFolder folder;
        folder.write("config.ini", "[GamepadMap]\r\nControls = " + std::string(c.value) +
                                       "\r\nControlsP2 = A\r\n");
        folder.load();
        EXPECT_EQ(pad_list(0), c.list) << c.value;
    }
    MenuFolder folder;
    // Only player 2 has a list, which shows that loading fills in player 1's alone.
    folder.write("config.ini", "[GamepadMap]\r\nControlsP2 = A\r\n");
    folder.load();
    EXPECT_EQ(pad_list(0), kDefaultPads) << "a missing key";
    EXPECT_EQ(config_value("GamepadMap", "Controls"),
              "DpadUp, DpadDown, DpadLeft, DpadRight, Back, Start, B, A, Y, X, Lb, Rb")
        << "written at start";
    EXPECT_EQ(config_value("GamepadMap", "ControlsP2"), "A") << "an existing list stays";

    EXPECT_EQ(menu_deadzone_get_percent(), 10) << "missing";
    menu_deadzone_set_percent(10);
    // The file holds an axis value out of 32767, not a percentage: 10 percent is 3276.7, rounded
    // to 3277, which must read back as 10.
    EXPECT_EQ(config_value("GamepadMap", "GamepadDeadzone"), "3277");
    EXPECT_EQ(menu_deadzone_get_percent(), 10);
    menu_deadzone_set_percent(100);
    EXPECT_EQ(config_value("GamepadMap", "GamepadDeadzone"), "32767");
    EXPECT_EQ(menu_deadzone_get_percent(), 100);
}

TEST(MenuPads, ProfilesSaveRenameDeleteAndApply) {
    menu_mode(true, false, "Pad A,Pad B");
    MenuFolder folder;
    folder.load();
    // Player 1 has no single pad chosen at this point, so saving and renaming must both leave the
    // pad's section unwritten.
    menu_pad_profile_save(0);
    menu_pad_rename(0, "NOT MINE");
    EXPECT_EQ(config_value("Controller.fake0", "Name"), "(none)") << "no pad of its own yet";

    menu_give_pad_to_player(0, menu_pad(0));
    EXPECT_FALSE(menu_pad_profile_exists(0));
    menu_assign_binding(0, kA, true, "X");
    menu_deadzone_set_percent(25);
    menu_pad_profile_save(0);
    EXPECT_TRUE(menu_pad_profile_exists(0));
    EXPECT_EQ(config_value("Controller.fake0", "Controls"), config_value("GamepadMap", "Controls"));
    // A profile stores the deadzone in percent, while the GamepadMap key holds the axis value.
    EXPECT_EQ(config_value("Controller.fake0", "Deadzone"), "25");
    EXPECT_EQ(config_value("Controller.fake0", "Name"), "PAD A");

    menu_pad_rename(0, "My pad \xE2\x80\x94 left\xE2\x80\xA6");
    EXPECT_EQ(config_value("Controller.fake0", "NameCustom"), "1");
    // The file keeps the UTF-8 name as typed; the listed name is folded to ASCII and upper case,
    // the dash becoming "-" and the ellipsis three dots.
    EXPECT_STREQ(menu_pad(0)->name, "MY PAD - LEFT...");
    // The NameCustom mark is what keeps this second save from putting the device's name back.
    menu_pad_profile_save(0);
    EXPECT_EQ(config_value("Controller.fake0", "Name"), "My pad \xE2\x80\x94 left\xE2\x80\xA6")
        << "a saved name is kept";

    // A pad given to a player brings its profile: the buttons as they stand, the deadzone
    // within 0 to 100 percent.
    menu_ini_set(menu_config_ini(), "Controller.fake1", "Controls", "A, B");
    struct Case {
        const char* stored;
        int percent;
    };
    for (const Case& c : {Case{"150", 100}, Case{"-5", 0}, Case{"40", 40}}) {
        // Set before the pad is given, since giving it is what applies the profile. The last case
        // leaves 40 percent, which the end of the test relies on.
        menu_ini_set(menu_config_ini(), "Controller.fake1", "Deadzone", c.stored);
        menu_give_pad_to_player(1, menu_pad(1));
        EXPECT_EQ(menu_deadzone_get_percent(), c.percent) << c.stored;
    }
    // The short list is copied as text and not padded to twelve entries.
    EXPECT_EQ(config_value("GamepadMap", "ControlsP2"), "A, B");

    // Deleting blanks the values and keeps the keys, so the checks expect "" and not "(none)".
    menu_pad_profile_delete(0);
    EXPECT_FALSE(menu_pad_profile_exists(0));
    for (const char* key : {"Controls", "Name", "Deadzone"})
        EXPECT_EQ(config_value("Controller.fake0", key), "") << key;
    EXPECT_EQ(config_value("Controller.fake0", "NameCustom"), "0");
    EXPECT_STREQ(menu_pad(0)->name, "PAD A");
    // The 40 percent from pad B must stand: a blank deadzone is skipped, not read as 0.
    menu_give_pad_to_player(0, menu_pad(0));
    EXPECT_EQ(menu_deadzone_get_percent(), 40) << "an emptied profile brings nothing";
}

// SDL's own gamepad list: three identical virtual pads.
TEST(MenuPads, EnumeratesSdlGamepads) {
    menu_mode(false, false);
    ASSERT_TRUE(sdl3_init(kSdlInitGamepad)) << sdl3_error();
    int devices[3];
    for (int& device : devices) {
        // The dash folds to "-" and the accented letter is dropped, so all three names come out as
        // PAD - X before they are numbered.
        device = sdl3_attach_virtual_gamepad("Pad \xE2\x80\x93 X\xC3\xA9", 6, 15);
        ASSERT_GE(device, 0) << sdl3_error();
    }
    MenuFolder folder;
    folder.load();
    ASSERT_EQ(menu_pad_count(), 3);
    EXPECT_STREQ(menu_pad(0)->name, "PAD - X");
    // Equal names are numbered from the second on, so the player can tell the entries apart.
    EXPECT_STREQ(menu_pad(1)->name, "PAD - X 2");
    EXPECT_STREQ(menu_pad(2)->name, "PAD - X 3");
    EXPECT_NE(menu_pad(0)->guid[0], '\0');
    // Identical devices share a GUID, so it names a kind of pad and not one device.
    EXPECT_STREQ(menu_pad(0)->guid, menu_pad(2)->guid);
    for (int i = 0; i < 3; ++i)
        EXPECT_NE(menu_pad(i)->id, 0) << "0 is never a pad";
    menu_give_pad_to_player(1, menu_pad(1));
    EXPECT_EQ(config_value("Controller", "GuidP2"), menu_pad(1)->guid);
    EXPECT_TRUE(sdl3_detach_virtual_joystick(1));
    menu_enumerate_pads();
    EXPECT_EQ(menu_pad_count(), 2);
    // The stored GUID fits both remaining pads, so the match falls to the first in the list,
    // whichever pad the player held before.
    EXPECT_EQ(menu_player_pad(1), menu_pad(0)) << "the first pad with the GUID";
    sdl3_quit();
}
