/*
 * Checks how the NES keybinds file is created, completed and edited, using real files in a
 * temporary directory. Loading writes a missing file whole and adds missing camera keys to an
 * existing one, leaving its other lines as they were. The tests change values, load again and then
 * compare both the getters and the raw text, so a change that never reached the disk would show.
 */
#include "launcher/lumo_nes_binds.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The API takes key codes while the file holds names: 14 is written as K and 96 as Keypad 8. Code
// 0 means no key and is written as None.
constexpr int32_t kK = 14, kKeypad8 = 96, kF = 9;
}

TEST(NesKeyFile, MissingFileIsWrittenWhole) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    binds_nes_load(path.c_str());
    const std::string written = read_file(path);
    EXPECT_EQ(written.find("# NES Controller Keybinds\n"), 0u);
    for (const char* part :
         {"\n[player1]\na = Z\nb = X\nselect = \\\nstart = Return\nup = Up\n",
          "\n[player2]\na = K\nb = L\nselect = Right Shift\nstart = \\\nup = W\n",
          "\n[zapper]\n", "\nmouse = true\n", "\ncrosshair = true\n\n[camera]\n# Optional ",
          "\nlook_up = Keypad 8\n", "\ntoggle = Keypad 0\n\n",
          "\n[gamepad2]\na = a,b\nb = x,y\n", "deadzone = 16000\nanalog = true\n\n"})
        EXPECT_NE(written.find(part), std::string::npos) << part;
    // Player 3 has no section until one of its keys is set.
    EXPECT_EQ(written.find("[player3]"), std::string::npos);
}

TEST(NesKeyFile, MissingCameraKeysAreAddedAndOtherLinesKept) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    write_file(path, "# mine\n[player1]\na = K\nup = NoSuchKey\n[zapper]\nmouse = yes\n"
                     "crosshair = on\n[player5]\na = K\n[other]\nkeep = me\n");
    binds_nes_load(path.c_str());
    // Players count from 0, and input 4 is the a line, though a comes first in the file.
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 0, 4), kK);
    // An unknown key name reads as no key, not as the default for up.
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 0, 0), 0);
    // Index 4 would be [player5], whose a = K is not taken up.
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 4, 4), 0);
    // Both presets are the opposite of the expected values, so outputs left unwritten would fail.
    bool mouse = false, crosshair = true;
    binds_nes_get_zapper(path.c_str(), &mouse, &crosshair);
    EXPECT_TRUE(mouse);
    EXPECT_FALSE(crosshair); // "on" is not one of the words that turn it on
    const std::string written = read_file(path);
    EXPECT_EQ(written.find("# mine\n[player1]\na = K\nup = NoSuchKey\n"), 0u) << written;
    EXPECT_NE(written.find("[other]\nkeep = me\n\n[camera]\nlook_up = Keypad 8\n"),
              std::string::npos)
        << written;

    // Keys the file holds are left alone at the next load.
    binds_nes_set_camera_key(path.c_str(), 0, kF);
    binds_nes_load(path.c_str());
    EXPECT_EQ(binds_nes_get_camera_key(path.c_str(), 0), kF);
    binds_nes_reset_camera(path.c_str());
    EXPECT_EQ(binds_nes_get_camera_key(path.c_str(), 0), kKeypad8);
}

TEST(NesKeyFile, ChangesSetSingleLines) {
    TempDir dir;
    const std::string path = dir.file("keybinds.ini");
    binds_nes_load(path.c_str());
    binds_nes_set_key(path.c_str(), 2, 4, kK); // player 3 gets a section of its own
    // Clearing a key stores None, which keeps the default from returning at the next load.
    binds_nes_set_key(path.c_str(), 0, 4, 0);
    binds_nes_set_key(path.c_str(), 0, 5, 600); // refused
    // Both options start as true in a new file, so the false read back for mouse must come from
    // this call.
    binds_nes_set_zapper_option(path.c_str(), false, true);
    binds_nes_load(path.c_str());
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 2, 4), kK);
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 0, 4), 0);
    EXPECT_EQ(binds_nes_get_key(path.c_str(), 0, 5), 27);
    bool mouse = true, crosshair = false;
    binds_nes_get_zapper(path.c_str(), &mouse, &crosshair);
    EXPECT_FALSE(mouse);
    EXPECT_TRUE(crosshair);
    const std::string written = read_file(path);
    EXPECT_NE(written.find("[player1]\na = None\n"), std::string::npos);
    EXPECT_NE(written.find("\n[player3]\na = K\n"), std::string::npos);
    // A reset keeps the section and fills it with None, as player 3 has no default keys.
    binds_nes_reset_player(path.c_str(), 2);
    EXPECT_NE(read_file(path).find("\n[player3]\na = None\nup = None\ndown = None\n"),
              std::string::npos)
        << read_file(path);
}
