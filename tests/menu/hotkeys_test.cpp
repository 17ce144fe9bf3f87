/*
 * Checks the shortcut table as a whole: after each change all rows are read back and compared with
 * an expected list that the test edits in step, so an unwanted change in another row also fails.
 */
#include "menu/hotkeys.h"

#include "menu_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Row numbers, matching the first three entries of kDefaults.
enum { kFullscreen, kReset, kPause };

std::string shortcut(int row) {
    char text[64];
    menu_hotkey_get(row, text, sizeof text);
    return text;
}

std::vector<std::string> all_shortcuts() {
    std::vector<std::string> rows;
    for (int row = 0; row < kMenuHotkeyCount; ++row)
        rows.push_back(shortcut(row));
    return rows;
}

const std::vector<std::string> kDefaults = {
    "Alt+Return", "Ctrl+r",   "Shift+p", "p", "Tab", "Ctrl+Up", "Ctrl+Down",
    "Keypad +",   "Keypad -", "f",       "r", "F12", "F11",     "Ctrl+L"};
} // namespace

TEST(MenuHotkeys, SwapsClearsAndResets) {
    menu_mode(false, false);
    MenuFolder folder;
    folder.write("config.ini", "[KeyMap]\r\nPause =\r\nRewind = F8\r\n");
    folder.load();
    std::vector<std::string> expected = kDefaults;
    expected[kPause] = "";
    // Rewind is row 11, whose default is F12.
    expected[11] = "F8";
    EXPECT_EQ(all_shortcuts(), expected) << "a present empty key shows no shortcut";

    // Row 1 already holds this shortcut as "Ctrl+r", so the two rows swap and none is lost.
    menu_hotkey_set(kFullscreen, "CTRL+R");
    expected[kFullscreen] = "CTRL+R";
    expected[kReset] = "Alt+Return";
    EXPECT_EQ(all_shortcuts(), expected) << "RESET held it in another case";

    menu_hotkey_set(kReset, "");
    expected[kReset] = "";
    EXPECT_EQ(all_shortcuts(), expected) << "an empty shortcut clears only its row";
    menu_hotkey_set(kFullscreen, "");
    expected[kFullscreen] = "";
    EXPECT_EQ(all_shortcuts(), expected) << "two empty rows are no clash";

    menu_hotkeys_reset();
    EXPECT_EQ(all_shortcuts(), kDefaults);
    folder.load();
    EXPECT_EQ(all_shortcuts(), kDefaults) << "read back from the file";
    char small[5];
    menu_hotkey_get(kFullscreen, small, sizeof small);
    // Five bytes hold four characters and the closing zero.
    EXPECT_STREQ(small, "Alt+");
}
