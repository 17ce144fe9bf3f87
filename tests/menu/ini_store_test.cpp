#include "menu/ini_store.h"

#include "menu/controls.h"
#include "menu/hotkeys.h"
#include "menu/toast.h"
#include "menu_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// A reading of the key, as the call returns it; "(none)" when it is not found.
std::string get(const MenuIniFile* file, const char* section, const char* key) {
    size_t length = 0;
    const char* value = menu_ini_get(file, section, key, &length);
    return value ? std::string(value, length) : "(none)";
}
} // namespace

// Each case: the file's bytes, one read and one write, and the bytes on disk after it.
TEST(MenuIni, ByteCases) {
    struct Case {
        const char* text;
        const char* section;
        const char* key;
        const char* read;  // what menu_ini_get finds before the write
        const char* value; // what menu_ini_set writes
        const char* after;
    };
    const Case cases[] = {
        // The key keeps its own spelling, and the value alone changes.
        {"[sound]\r\nvolume = 55", "Sound", "Volume", "55", "60", "[sound]\r\nvolume = 60"},
        // A missing section comes at the end, behind a line end for a last line without one.
        {"[General]\r\nSkipLauncher = 1", "Graphics", "Shader", "(none)", "x",
         "[General]\r\nSkipLauncher = 1\r\n[Graphics]\r\nShader = x\r\n"},
        {"", "Graphics", "Shader", "(none)", "x", "[Graphics]\r\nShader = x\r\n"},
        // Comment lines are never keys; the new key goes right behind the header.
        {"[Sound]\r\n;Volume = 5\r\n  # Volume = 6\r\n", "Sound", "Volume", "(none)", "7",
         "[Sound]\r\nVolume = 7\r\n;Volume = 5\r\n  # Volume = 6\r\n"},
        // "Controls" is neither "ControlsP2" nor the section "[ControlsP2]".
        {"[GamepadMap]\r\nControlsP2 = A\r\n", "GamepadMap", "Controls", "(none)", "B",
         "[GamepadMap]\r\nControls = B\r\nControlsP2 = A\r\n"},
        {"[ControlsP2]\r\nx = 1\r\n", "Controls", "x", "(none)", "2",
         "[ControlsP2]\r\nx = 1\r\n[Controls]\r\nx = 2\r\n"},
        // A later section with the same header is searched.
        {"[Sound]\r\nA = 1\r\n[Video]\r\nVolume = 3\r\n[SOUND]\r\nVolume\t=\t40 \r\n", "Sound",
         "Volume", "40", "45",
         "[Sound]\r\nA = 1\r\n[Video]\r\nVolume = 3\r\n[SOUND]\r\nVolume\t=\t45 \r\n"},
        // A header named in a comment or a value does not draw the new line.
        {"; the picture keys live in [Graphics]\r\n[General]\r\nNote = [Graphics]\r\n", "Graphics",
         "VSync", "(none)", "1",
         "; the picture keys live in [Graphics]\r\n[General]\r\nNote = [Graphics]\r\n"
         "[Graphics]\r\nVSync = 1\r\n"},
        // A header that ends the text gets its line end first.
        {"[Graphics]", "Graphics", "VSync", "(none)", "0", "[Graphics]\r\nVSync = 0\r\n"},
        // Lines ending in LF keep it; the trailing blanks of the value stay too.
        {"\t[Graphics]\n  Shader =  a.glsl \nX=1\n", "Graphics", "Shader", "a.glsl", "b",
         "\t[Graphics]\n  Shader =  b \nX=1\n"},
        // An empty value is found and filled.
        {"[Update]\r\nSkipVersion =\r\n", "Update", "SkipVersion", "", "v1.2",
         "[Update]\r\nSkipVersion =v1.2\r\n"},
        // A value with a line break would make a line of its own: refused.
        {"[General]\r\nA = 1\r\n", "General", "A", "1", "2\r\n[Graphics]",
         "[General]\r\nA = 1\r\n"},
    };
    menu_mode(false, false);
    MenuFolder folder;
    for (const Case& c : cases) {
        folder.write("config.ini", c.text);
        MenuIniFile* file = menu_config_ini();
        menu_ini_load(file, folder.file("config.ini").c_str(), ini_header_rule_prefix);
        EXPECT_EQ(get(file, c.section, c.key), c.read) << c.text;
        menu_ini_set(file, c.section, c.key, c.value);
        EXPECT_EQ(file->text, c.after) << c.text;
        EXPECT_EQ(folder.read("config.ini"), c.after) << c.text;
    }
}

TEST(MenuIni, MissingFileReadsEmptyAndIsCreatedOnChange) {
    menu_mode(false, false);
    MenuFolder folder;
    MenuIniFile* file = menu_update_ini();
    menu_ini_load(file, folder.file("update.ini").c_str(), ini_header_rule_prefix);
    EXPECT_EQ(file->text, "");
    char value[8] = "x";
    EXPECT_FALSE(menu_ini_copy(file, "Update", "CheckOnStart", value, sizeof value));
    EXPECT_STREQ(value, "");
    menu_ini_set(file, "Update", "CheckOnStart", "0");
    EXPECT_EQ(folder.read("update.ini"), "[Update]\r\nCheckOnStart = 0\r\n");
    EXPECT_TRUE(menu_ini_copy(file, "update", "checkonstart", value, 1)) << "cut to nothing";
    EXPECT_STREQ(value, "");
}

// A series of changes through every writer: none reaches the disk in test mode without
// PELLAM_SAVE; with it they all do.
TEST(MenuIni, TestModeWritesOnlyWithPellamSave) {
    const std::string config = "[Graphics]\r\nShader = \r\n; mine\r\n";
    const std::string keybinds = "[player1]\nup = W\n";
    for (bool save : {false, true}) {
        menu_mode(true, save, "Pad One");
        MenuFolder folder;
        folder.write("config.ini", config);
        folder.write("keybinds.ini", keybinds);
        folder.load();
        menu_ini_set(menu_config_ini(), "Graphics", "VSync", "0");
        menu_assign_binding(0, 0, false, "Up");
        menu_assign_binding(0, 0, true, "A");
        menu_hotkey_set(0, "F1");
        menu_give_pad_to_player(1, menu_pad(0));
        menu_pad_rename(1, "MINE");
        menu_setting_store(menu_setting(23));
        menu_deadzone_set_percent(20);
        if (!save) {
            EXPECT_EQ(folder.read("config.ini"), config);
            EXPECT_EQ(folder.read("keybinds.ini"), keybinds);
            EXPECT_FALSE(std::filesystem::exists(folder.file("update.ini")));
            EXPECT_NE(menu_config_ini()->text, config) << "the menu itself sees the changes";
            continue;
        }
        EXPECT_EQ(folder.read("config.ini"), menu_config_ini()->text);
        EXPECT_NE(folder.read("config.ini").find("VSync = 0\r\n"), std::string::npos);
        EXPECT_NE(folder.read("config.ini").find("Fullscreen = F1\r\n"), std::string::npos);
        EXPECT_NE(folder.read("config.ini")
                      .find("[Controller.fake0]\r\nNameCustom = 1\r\nName = MINE\r\n"),
                  std::string::npos);
        EXPECT_EQ(folder.read("keybinds.ini"), menu_keybinds_ini()->text);
        EXPECT_EQ(folder.read("update.ini"), "[Update]\r\nCheckOnStart = 1\r\n");
    }
}

// A folder where the temporary file must go fails the write for root too.
TEST(MenuIni, FailedWriteKeepsTheFileAndSaysSo) {
    menu_mode(false, false);
    const char* names[] = {"config.ini", "keybinds.ini", "update.ini"};
    MenuIniFile* files[] = {menu_config_ini(), menu_keybinds_ini(), menu_update_ini()};
    const char* toasts[] = {"COULD NOT SAVE CONFIG.INI.", "COULD NOT SAVE KEYBINDS.INI.",
                            "COULD NOT SAVE UPDATE.INI."};
    for (int i = 0; i < 3; ++i) {
        MenuFolder folder;
        const std::string before = "[player1]\r\nup = W\r\n";
        folder.write(names[i], before);
        std::filesystem::create_directory(folder.file(names[i]) + ".tmp");
        menu_ini_load(files[i], folder.file(names[i]).c_str(),
                      i == 1 ? menu_keybinds_header_rule : ini_header_rule_prefix);
        menu_toast("");
        menu_ini_set(files[i], "player1", "up", "Up");
        EXPECT_STREQ(menu_toast_text(), toasts[i]);
        EXPECT_EQ(menu_toast_frames(), 240);
        EXPECT_EQ(folder.read(names[i]), before);
        EXPECT_FALSE(std::filesystem::exists(folder.file(names[i]) + ".bak"));
        EXPECT_EQ(get(files[i], "player1", "up"), "Up") << "the change stays in the menu";
    }
}
