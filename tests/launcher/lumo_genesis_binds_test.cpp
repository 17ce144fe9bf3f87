/*
 * Reads and writes the per-player input sections of a settings file, checking single bindings as
 * well as the whole text left on disk. Players count from 0 in the calls but from 1 in the section
 * names, so player 1 of a call is [input.p2]. Saving fills in one player's section and leaves the
 * others as they were.
 */
#include "launcher/lumo_genesis_binds.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Builds the complete section as it is saved: twelve key lines, then twelve pad lines. Only Up
// varies; the rest are the defaults, with keys per player and pad buttons shared. The player
// number must be 1 or 2, since it indexes the key table.
std::string section(int player, const std::string& up_key, const std::string& up_pad) {
    const char* names[] = {"Up", "Down", "Left", "Right", "A", "B",
                           "C",  "Start", "X",  "Y",     "Z", "Mode"};
    const int keys[2][12] = {{82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42},
                             {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56}};
    const int buttons[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
    std::string text = "[input.p" + std::to_string(player) + "]\n";
    for (int i = 0; i < 12; ++i)
        text += std::string("key.") + names[i] + " = " +
                (i == 0 ? up_key : std::to_string(keys[player - 1][i])) + "\n";
    for (int i = 0; i < 12; ++i)
        text += std::string("pad.") + names[i] + " = " +
                (i == 0 ? up_pad : "button:" + std::to_string(buttons[i])) + "\n";
    return text;
}
} // namespace

TEST(GenesisSettings, ReadsKeysAndPadSources) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    write_file(path, "[input.p1]\nkey.Up = 26\nkey.up = 5\nkey.Down = -4\nkey.Left = 99999\n"
                     "pad.Up = axis:1:-\npad.Down = axis:1\npad.Left = dpup\npad.A = button:3\n"
                     "[input.p9]\nkey.Up = 9\n[input.p2\nkey.Up = 9\n");
    binds_genesis_init(path.c_str());
    // Names are case-sensitive, so key.up = 5 does not replace the 26.
    EXPECT_EQ(binds_genesis_get_key(path.c_str(), 0, 0), 26);
    // A negative or too large code reads as no key, not as the default.
    EXPECT_EQ(binds_genesis_get_key(path.c_str(), 0, 1), 0);
    EXPECT_EQ(binds_genesis_get_key(path.c_str(), 0, 2), 0);
    // The header without its bracket opens no section, so the second player's Up keeps its
    // default, 12.
    EXPECT_EQ(binds_genesis_get_key(path.c_str(), 1, 0), 12);
    struct Case {
        int input;
        // The fields are type, code and sign: type 1 is a button, 2 an axis and 0 nothing. An axis
        // without a sign counts as positive, "dpup" is not understood, and input 5 is absent from
        // the file and keeps button 0.
        GenesisPadSource want;
    } cases[] = {{0, {2, 1, -1}}, {1, {2, 1, 1}}, {2, {0, 0, 0}}, {4, {1, 3, 0}}, {5, {1, 0, 0}}};
    for (const Case& c : cases) {
        const GenesisPadSource got = binds_genesis_get_pad(path.c_str(), 0, c.input);
        EXPECT_EQ(got.type, c.want.type) << c.input;
        EXPECT_EQ(got.code, c.want.code) << c.input;
        EXPECT_EQ(got.sign, c.want.sign) << c.input;
    }
    EXPECT_EQ(binds_genesis_input_index("Mode"), 11);
    EXPECT_EQ(binds_genesis_input_index("mode"), -1);
}

TEST(GenesisSettings, SavingAPlayerKeepsTheRestOfTheFile) {
    TempDir dir;
    const std::string path = dir.file("settings.ini");
    // The last line has no newline, so the save must end it before it can append a section.
    const std::string before = "[video]\nscale = 3\n\n[input.p1]\n# mine\nkey.Up = 26\n\n"
                               "[audio]\nrate = 48000";
    write_file(path, before);
    binds_genesis_init(path.c_str());
    binds_genesis_set_pad(path.c_str(), 1, 0, 2, 1, -1);
    const std::string after_p2 = read_file(path);
    EXPECT_EQ(after_p2, "[video]\nscale = 3\n\n[input.p1]\n# mine\nkey.Up = 26\n\n"
                        "[audio]\nrate = 48000\n\n" +
                            section(2, "12", "axis:1:-"));

    binds_genesis_set_key(path.c_str(), 0, 0, 82);
    const std::string after_p1 = read_file(path);
    // The text from key.Up onwards drops the section header, which the file already has above the
    // "# mine" note.
    const std::string p1 = section(1, "82", "button:11");
    // The key line is replaced in place; the others go behind the section's last line.
    EXPECT_EQ(after_p1.substr(0, after_p1.find("[audio]")),
              "[video]\nscale = 3\n\n[input.p1]\n# mine\n" + p1.substr(p1.find("key.Up")) + "\n");
    binds_genesis_init(path.c_str());
    EXPECT_EQ(binds_genesis_get_pad(path.c_str(), 1, 0).sign, -1);
    EXPECT_EQ(binds_genesis_get_key(path.c_str(), 0, 0), 82);
}
