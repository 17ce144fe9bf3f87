/*
 * Tests how keybinds.ini is created, parsed and written back, and how held keys become a pad word.
 * Most tests load a file from a temporary folder and then look at the resulting bindings through
 * pad_with, which builds a keyboard state and asks for one player's bits. The bindings live inside
 * the keybinds service and outlast a test, so a test that reads pad bits must load a file first.
 * Standard output is captured around most loads, since loading reports what it did there.
 */
#include "services/keybinds.h"

#include "platform/sdl3_compat.h"
#include "services/keybinds_rows.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {
// Must stay above kDefaultFile, which copies it during initialisation: objects of one file are
// initialised in order of definition. The added newline is the blank line that ends each section,
// the last one included.
const std::string kDefaultBlock = std::string(kSnesDefaultKeyRows) + "\n";

const std::string kDefaultFile =
    "# SNES Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n"
    "[player1]\n" +
    kDefaultBlock + "[player2]\n" + kDefaultBlock;

// The pad word of a player with exactly these keys held.
uint16_t pad_with(std::initializer_list<uint32_t> keys, int player) {
    // One byte per scancode, 1 while the key is held. Keys index it unchecked, so each must be
    // below kSdlScancodeCount.
    std::vector<uint8_t> state(kSdlScancodeCount, 0);
    for (uint32_t key : keys)
        state[key] = 1;
    return keybinds_pad_bits(state.data(), player);
}

// SDL scancodes, which stand for keys of the keyboard and not for pad buttons: by default kX
// presses button a, while button x is on kS.
enum : uint32_t { kA = 4, kC = 6, kP = 19, kQ = 20, kS = 22, kT = 23, kV = 25, kW = 26 };
enum : uint32_t { kX = 27, kZ = 29, kReturn = 40, kSpace = 44, kRight = 79, kLeft = 80 };
enum : uint32_t { kDown = 81, kUp = 82, kRightCtrl = 228, kRightShift = 229 };
} // namespace

// The folder is new, so the load finds no file and writes one, which must match the expected text
// byte for byte.
TEST(Keybinds, FirstStartWritesTheDefaults) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    testing::internal::CaptureStdout();
    keybinds_load_from(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Wrote " + path + "\n");
    EXPECT_EQ(read_file(path), kDefaultFile);
}

// The file holds a foreign section and an unknown entry as well as a real binding: the binding
// takes effect, the rest does no harm, and the text stays as it was with no backup beside it.
TEST(Keybinds, AnExistingFileIsNeverRewritten) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    const std::string mine = "; my layout\n[keys]\nturbo = F\n[player1]\na = Space\nmacro = 1\n";
    write_file(path, mine);
    testing::internal::CaptureStdout();
    keybinds_load_from(path.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Keybinds] Loaded " + path + "\n");
    EXPECT_EQ(read_file(path), mine);
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));
    // Bit 8 is button a, here moved from X to Space.
    EXPECT_EQ(pad_with({kSpace}, 1), 1u << 8);
}

// Nor is one that is there but cannot be read: the defaults go only where there is no file.
TEST(Keybinds, AFileThatCannotBeReadIsNotOverwritten) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    const std::string mine = "[player1]\na = Space\n";
    write_file(path, mine);
    make_unreadable_for_unprivileged(dir.path(), path);
    run_unprivileged([&] { keybinds_load_from(path.c_str()); });
    // Makes the file readable again so that the comparison below can open it.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    EXPECT_EQ(read_file(path), mine);
}

// Names match without regard to case. None, empty, unknown and overlong names and a null pointer
// all give 0, the value of an unbound button.
TEST(Keybinds, KeyNamesAndAliases) {
    struct Case {
        const char* name;
        uint32_t scancode;
    };
    const Case cases[] = {
        {"Space", kSpace},
        {"space", kSpace},
        {"SPACE", kSpace},
        {"Right Shift", kRightShift},
        {"right shift", kRightShift},
        {"rshift", kRightShift},
        {"rctrl", kRightCtrl},
        {"RCtrl", kRightCtrl},
        {"Right Ctrl", kRightCtrl},
        {"lctrl", 224},
        {"Left Ctrl", 224},
        {"lshift", 225},
        {"Return", kReturn},
        {"enter", kReturn},
        {"ENTER", kReturn},
        {"Escape", 41},
        {"esc", 41},
        {"Backspace", 42},
        {"Tab", 43},
        {"Backslash", 49},
        {"backslash", 49},
        {"F12", 69},
        {"7", 36},
        {"Up", kUp},
        {"None", 0},
        {"", 0},
        {"Banana", 0},
        {"a-much-too-long-name-for-any-alias-at-all", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keybinds_key_from_name(c.name), c.scancode) << c.name;
    EXPECT_EQ(keybinds_key_from_name(nullptr), 0u);
}

TEST(Keybinds, SectionsAndBindingLines) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    // A comment longer than a line is read: its tail is no line of its own.
    const std::string long_comment = "#" + std::string(254, ' ') + "up = W\n";
    // In long_comment 255 characters stand before "up = W", so a reader taking 255 at a time would
    // meet that tail as a fresh line and wrongly rebind up.
    write_file(path, "a = Q\n"            // before any section: ignored
                     "[Player1]\nb = Q\n" // not a section of ours: ignored
                     "[player1]\n"
                     "  A = Space  \n" // name in capitals, padded
                     "b=space\n"
                     "x = rctrl\n"
                     "select = None\n"
                     "y =\n"
                     "l = Banana\n"
                     "start = Return\n"
                     "start = T\n" // a later line replaces an earlier one
                     "bogus = W\n"
                     "# up = W\n" +
                         long_comment +
                         "[player9]\nup = W\n" // closes the section: ignored
                         "[player4]\nr = P\n");
    testing::internal::CaptureStdout();
    keybinds_load_from(path.c_str());
    testing::internal::GetCapturedStdout();

    // Neither Q line took effect: one stands before any section, the other under [Player1], as
    // section names, unlike key names, are case-sensitive.
    EXPECT_EQ(pad_with({kQ}, 1), 0u);
    // Button a is bit 8 and b is bit 0, so Space alone gives 256 + 1 = 257.
    EXPECT_EQ(pad_with({kSpace}, 1), (1u << 8) | (1u << 0))
        << "one key on two buttons presses both";
    EXPECT_EQ(pad_with({kRightCtrl}, 1), 1u << 9);
    EXPECT_EQ(pad_with({kT}, 1), 1u << 3);
    // Each of these must be dead: Return was replaced by T, Right Shift went with "select = None",
    // A with the empty y, C with the unknown name Banana, and W stands only in ignored lines. An
    // empty or unknown name thus unbinds the button instead of keeping its default.
    EXPECT_EQ(pad_with({kReturn, kRightShift, kA, kC, kW}, 1), 0u);
    // Player 1 has no valid line for up, so its default stays.
    EXPECT_EQ(pad_with({kUp}, 1), 1u << 4);
    EXPECT_EQ(pad_with({kZ}, 2), 1u << 0) << "player 2 keeps the defaults";
    EXPECT_EQ(pad_with({kP}, 4), 1u << 11);
    // Player 3 has neither a section nor defaults, so no key reaches it.
    EXPECT_EQ(pad_with({kP, kZ, kSpace}, 3), 0u);

    // Written back: player 4 had a section, player 3 did not; unbound keys read None.
    const std::string out = dir.file("written.ini");
    testing::internal::CaptureStdout();
    keybinds_write(out.c_str());
    testing::internal::GetCapturedStdout();
    const std::string text = read_file(out);
    // Aliases and odd spellings come back as full key names: rctrl as Right Ctrl, space as Space.
    // r was not in the file and shows its default V.
    EXPECT_NE(text.find("[player1]\na       = Space\nb       = Space\nx       = Right Ctrl\n"
                        "y       = None\nl       = None\nr       = V\nstart   = T\n"
                        "select  = None\n"),
              std::string::npos)
        << text;
    // Players 1 and 2 start from the defaults, but player 4 starts empty: its section set only r,
    // so a reads None.
    EXPECT_NE(text.find("[player4]\na       = None\n"), std::string::npos);
    EXPECT_NE(text.find("r       = P\n"), std::string::npos);
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    EXPECT_EQ(text.find("[player5]"), std::string::npos);
}

TEST(Keybinds, PadBitsOfTheDefaults) {
    TempDir dir;
    testing::internal::CaptureStdout();
    // With no file there, the load must also put back the defaults over whatever an earlier test
    // in the same process had bound.
    keybinds_load_from(dir.file("keybinds.ini").c_str());
    testing::internal::GetCapturedStdout();
    struct Case {
        uint32_t key;
        int bit;
    };
    // Bits 0 to 11 are b, y, select, start, up, down, left, right, a, x, l, r. For example, Z is
    // bound to b and gives 1, X is bound to a and gives 1 << 8 = 256.
    const Case cases[] = {{kZ, 0},  {kA, 1},    {kRightShift, 2}, {kReturn, 3},
                          {kUp, 4}, {kDown, 5}, {kLeft, 6},       {kRight, 7},
                          {kX, 8},  {kS, 9},    {kC, 10},         {kV, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(pad_with({c.key}, 1), 1u << c.bit);
        EXPECT_EQ(pad_with({c.key}, 2), 1u << c.bit) << "players 1 and 2 share the defaults";
        EXPECT_EQ(pad_with({c.key}, 3), 0u);
    }
    // Out-of-range players read player 1.
    EXPECT_EQ(pad_with({kZ}, 0), 1u);
    EXPECT_EQ(pad_with({kZ}, 9), 1u);
    EXPECT_EQ(pad_with({kZ}, -1), 1u);
    // A null keyboard state reads as no key held.
    EXPECT_EQ(keybinds_pad_bits(nullptr, 1), 0u);
}
