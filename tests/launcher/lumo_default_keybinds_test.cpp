/*
 * Tests the launcher's default key tables and the keybinds.ini they are read from and written to,
 * including the exchange of that file with the game's own keybinds reader. The tables are shared
 * by the whole process and addressed by player, from 1, and row number. binds_default_init picks
 * the file, loads it, or writes the defaults if it is missing; binds_default_load overlays a given
 * file; binds_default_set changes the table alone until binds_default_write saves it. The fixture
 * therefore resets the tables and points them at a fresh folder before each test.
 */
#include "launcher/lumo_default_keybinds.h"

#include "services/cmdline.h"
#include "services/keybinds.h"
#include "services/keybinds_rows.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// Spelled out in full because the first test compares the written file byte for byte, so any
// change to the header text has to be made here too.
constexpr const char* kHeader =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

// The launcher's rows for the systems with a deeper button set follow the SNES ones.
const std::string kDefaultRows = std::string(kSnesDefaultKeyRows) + "l2      = Q\n"
                                                                    "r2      = E\n"
                                                                    "l3      = None\n"
                                                                    "r3      = None\n";

// SDL scancodes, the form the tables keep; the file holds key names instead.
constexpr int32_t kScancodeK = 14, kScancodeP = 19, kScancodeZ = 29;

// Every test starts from the tables' defaults with a keybinds.ini of its own.
class DefaultKeybinds : public ::testing::Test {
  protected:
    void SetUp() override {
        // Must come before the init, which leaves rows the file does not mention as they are and
        // writes the current tables when there is no file.
        for (int player = 1; player <= 8; ++player)
            binds_default_reset_player(player);
        binds_default_init(dir_.file("config.ini").c_str());
        path_ = dir_.file("keybinds.ini");
    }
    TempDir dir_;
    std::string path_;
};
} // namespace

// The tables have eight players, but a new file lists just the first two.
TEST_F(DefaultKeybinds, InitWritesTheDefaultsByteForByte) {
    const std::string expected =
        std::string(kHeader) + "[player1]\n" + kDefaultRows + "\n[player2]\n" + kDefaultRows + "\n";
    EXPECT_EQ(read_file(path_), expected);
}

TEST_F(DefaultKeybinds, LaterPlayersOnlyWhenReadOrBound) {
    // Section names must match exactly: [Player3] has the wrong case and [player9] is out of
    // range, so their rows are dropped. [player4] is empty but valid.
    write_file(path_, "[player4]\n[Player3]\na = K\n[player9]\nb = K\n[player1]\nr3 = P\n");
    binds_default_init(dir_.file("config.ini").c_str());
    EXPECT_EQ(binds_default_get(3, 0), 0);          // [Player3] selects nothing
    // The tables treat player 9 as player 1, so a reader that let [player9] through would have put
    // K here. Z is still the default.
    EXPECT_EQ(binds_default_get(1, 1), kScancodeZ); // nor does [player9]
    EXPECT_EQ(binds_default_get(1, 15), kScancodeP);
    binds_default_set(6, 2, kScancodeK);
    binds_default_write();
    const std::string text = read_file(path_);
    EXPECT_EQ(text.find("[player3]"), std::string::npos);
    // Having its section read is enough for a later player to be written back, with unbound rows
    // as "None".
    EXPECT_NE(text.find("[player4]\na       = None\n"), std::string::npos); // read from the file
    EXPECT_NE(text.find("[player6]\na       = None\nb       = None\nx       = K\n"),
              std::string::npos);
    EXPECT_NE(text.find("r3      = P\n\n[player2]"), std::string::npos);
    EXPECT_EQ(text.find("[player9]"), std::string::npos);

    binds_default_reset_player(6);
    binds_default_reset_player(1);
    EXPECT_EQ(binds_default_get(6, 2), 0);
    EXPECT_EQ(binds_default_get(1, 15), 0);
    EXPECT_EQ(binds_default_get(1, 12), 20); // Q
    // Rows run from 0 to 15, so 16 is the first one outside and reads as 0.
    EXPECT_EQ(binds_default_get(1, 16), 0);
    binds_default_set(1, 16, kScancodeK);                        // outside the rows: nothing
    EXPECT_EQ(binds_default_get(9, 0), binds_default_get(1, 0)); // 9 means player 1
}

// Goes from the launcher's tables through the file to the game's reader, to show that both agree
// on row names and key names.
TEST_F(DefaultKeybinds, TheHostReadsWhatTheLauncherWrote) {
    binds_default_set(1, 0, kScancodeK); // a
    binds_default_set(2, 8, kScancodeP); // up
    binds_default_write();
    keybinds_load_from(path_.c_str());
    // Stands in for SDL's keyboard state, one byte per scancode, where 1 means held down.
    uint8_t keyboard[512] = {};
    keyboard[kScancodeK] = 1;
    EXPECT_EQ(keybinds_pad_bits(keyboard, 1), 1u << 8); // A
    EXPECT_EQ(keybinds_pad_bits(keyboard, 2), 0u);
    // K is let go first, so the next result comes from P alone.
    keyboard[kScancodeK] = 0;
    keyboard[kScancodeP] = 1;
    EXPECT_EQ(keybinds_pad_bits(keyboard, 2), 1u << 4); // Up
}

TEST_F(DefaultKeybinds, TheLauncherReadsWhatTheHostWrote) {
    const std::string host_file = dir_.file("host.ini");
    write_file(host_file, "[player1]\nselect = K\n[player5]\nstart = P\n");
    keybinds_load_from(host_file.c_str());
    // The game's writer replaces the handwritten text, so the launcher is tested on that writer's
    // own format.
    keybinds_write(host_file.c_str());
    binds_default_load(host_file.c_str());
    EXPECT_EQ(binds_default_get(1, 7), kScancodeK);
    EXPECT_EQ(binds_default_get(5, 6), kScancodeP);
    EXPECT_EQ(binds_default_get(1, 12), 20); // the host has no l2: the table keeps its own
}

TEST_F(DefaultKeybinds, UnknownNamesAndBadFiles) {
    // An unknown key name, an explicit None, an unknown row and an overlong line come first,
    // followed by the 256 byte values twice over, zero bytes included. The good row after the
    // noise must still reach player 1.
    std::string bytes = "[player1]\na = NoSuchKey\nb = None\nbogus = K\n" + std::string(5000, 'x');
    for (int i = 0; i < 512; ++i)
        bytes += static_cast<char>(i & 0xFF);
    bytes += "\nx = K\n";
    write_file(path_, bytes);
    binds_default_load(path_.c_str());
    // An unknown key name unbinds the row; it does not keep the default.
    EXPECT_EQ(binds_default_get(1, 0), 0);
    EXPECT_EQ(binds_default_get(1, 1), 0);
    EXPECT_EQ(binds_default_get(1, 2), kScancodeK);
    EXPECT_EQ(binds_default_get(1, 3), 4); // untouched: y = A

    binds_default_load(dir_.file("missing.ini").c_str()); // nothing changes
    EXPECT_EQ(binds_default_get(1, 2), kScancodeK);
}

// The init remembers the file it picked: the later write takes no path, yet lands in the same
// subfolder.
TEST_F(DefaultKeybinds, InitFindsTheFileBesideTheGivenPath) {
    TempDir other;
    std::filesystem::create_directories(other.file("sub"));
    binds_default_init(other.file("sub/config.ini").c_str());
    EXPECT_TRUE(std::filesystem::exists(other.file("sub/keybinds.ini")));
    binds_default_set(1, 0, kScancodeK);
    binds_default_write();
    EXPECT_NE(read_file(other.file("sub/keybinds.ini")).find("a       = K\n"), std::string::npos);
}

// Without a path the file is the one the game reads, beside the executable, whatever the
// working folder.
TEST_F(DefaultKeybinds, InitWithoutAPathUsesTheExecutablesFolder) {
    char beside[1024];
    ASSERT_TRUE(exe_dir_file("keybinds.ini", beside, sizeof beside));
    // Clears leftovers of an earlier run, so finding the file afterwards proves that this init
    // created it.
    std::filesystem::remove(beside);
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir_.path());
    // SetUp already put a keybinds.ini in this folder, which is now the working folder. Left
    // there, it would fail the check that nothing is written here.
    std::filesystem::remove("keybinds.ini");
    binds_default_init(nullptr);
    EXPECT_TRUE(std::filesystem::exists(beside));
    EXPECT_FALSE(std::filesystem::exists("keybinds.ini"));
    // The working folder belongs to the whole process, so it is put back for the tests that
    // follow.
    std::filesystem::current_path(previous);
    std::filesystem::remove(beside);
    std::filesystem::remove(std::string(beside) + ".bak");
}

// A keybinds.ini that is there but cannot be read keeps the user's keys: only a missing file
// gets the defaults.
TEST_F(DefaultKeybinds, AFileThatCannotBeReadIsNotOverwritten) {
    const std::string mine = "[player1]\na = K\n";
    write_file(path_, mine);
    make_unreadable_for_unprivileged(dir_.path(), path_);
    // Runs without privileges because root can read a file whatever its permission bits say.
    run_unprivileged([&] { binds_default_init(dir_.file("config.ini").c_str()); });
    // Makes the file readable again, or the comparison below could not open it.
    std::filesystem::permissions(path_, std::filesystem::perms(0644));
    EXPECT_EQ(read_file(path_), mine);
}
