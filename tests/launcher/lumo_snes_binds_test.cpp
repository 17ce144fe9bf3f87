/*
 * Checks how the SNES pad lists are read from and written to the [GamepadMap] section of a
 * config.ini, one key per player. The fixture announces a temporary file as the config path,
 * because the read and reset calls take a player but no path. Tests then write that file by hand,
 * call the binds functions and compare either the twelve-entry list that comes back or the file's
 * exact text. Storing a pad source also touches the model, whose label text is checked beside the
 * file.
 */
#include "launcher/lumo_snes_binds.h"

#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_model.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// A config.ini of the test's own, named as the host names it.
class SnesPadLists : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = dir_.file("config.ini");
        // Must come before any read or write of the lists: this is how the code under test learns
        // which file to use.
        lumo_binds_remember_config_path(path_.c_str());
        model_ = std::make_unique<LumoModel>();
        std::memset(model_.get(), 0, sizeof *model_);
    }
    // The remembered path outlives the fixture, so it is taken back before the temporary folder
    // goes away.
    void TearDown() override { lumo_binds_remember_config_path(nullptr); }

    std::vector<std::string> read(int player, bool ordered = false) {
        // Copies the fixed list into a vector so that a whole list can be compared in one
        // expectation. With ordered set, the same entries come back in the launcher's input order
        // instead of the file's.
        SnesPadList list;
        if (ordered)
            binds_snes_read_controls_ordered(player, list);
        else
            binds_snes_read_controls(player, list);
        return std::vector<std::string>(std::begin(list), std::end(list));
    }

    TempDir dir_;
    std::string path_;
    std::unique_ptr<LumoModel> model_;
};

// File order, by position. Entry 4 is Select and entry 5 is Start, then come A, B, X, Y, L and R.
// The pad's "B" thus stands at position 6, which is the SNES A.
const std::vector<std::string> kDefaults = {
    "DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start", "B", "A", "Y", "X", "Lb", "Rb"};
} // namespace

TEST_F(SnesPadLists, MapKeysPerPlayer) {
    const struct {
        int player;
        const char* key;
    } cases[] = {
        {0, "Controls"}, {1, "ControlsP2"}, {7, "ControlsP8"}, {8, "Controls"}, {-1, "Controls"}};
    // Players 0 to 7 have a key each; an index outside that range, such as 8 or -1, falls back to
    // the first player's key.
    for (const auto& c : cases)
        EXPECT_STREQ(binds_snes_gamepad_map_key(c.player), c.key) << c.player;
}

TEST_F(SnesPadLists, ReadsOverTheDefaults) {
    EXPECT_EQ(read(0), kDefaults); // no file
    write_file(
        path_,
        "[Graphics]\nControls = A, A\n"
        "[gamepadmap]\n"
        "# Controls = X, X\n"
        "  controls = L2 ,\tR2 # the rest stays\r\n"
        "ControlsP2 = DpadUp, , DpadLeft, DpadRight, Back, Guide, A, B, X, Y, L3, R3, Extra\n");
    // Section and key match without regard to case, and the same key under [Graphics] or behind a
    // # is passed over. The list names two entries, so positions 2 to 11 keep their defaults.
    std::vector<std::string> first = kDefaults;
    first[0] = "L2";
    first[1] = "R2";
    EXPECT_EQ(read(0), first);
    const std::vector<std::string> second = {
        "DpadUp", "", "DpadLeft", "DpadRight", "Back", "Guide", "A", "B", "X", "Y", "L3", "R3"};
    // An empty entry between commas is kept as unbound and does not fall back to "DpadDown". The
    // thirteenth entry, "Extra", is dropped.
    EXPECT_EQ(read(1), second);
    EXPECT_EQ(read(2), kDefaults);
    // Launcher order: Up, Down, Left, Right, A, B, X, Y, L, R, Start, Select.
    const std::vector<std::string> ordered = {
        "DpadUp", "", "DpadLeft", "DpadRight", "A", "B", "X", "Y", "L3", "R3", "Guide", "Back"};
    // Launcher input 10 is Start, so it takes "Guide" from file position 5; input 11 is Select and
    // takes "Back" from position 4.
    EXPECT_EQ(read(1, true), ordered);
}

TEST_F(SnesPadLists, WritesAndResets) {
    write_file(path_, "# pads\n[GamepadMap]\nControls = A\nUnknown = 1\n");
    // Only the value of the existing key may change: the comment, the section line and the unknown
    // key have to survive in place.
    binds_snes_reset_controls(0);
    EXPECT_EQ(read_file(path_),
              "# pads\n[GamepadMap]\nControls = DpadUp, DpadDown, DpadLeft, DpadRight, Back, "
              "Start, B, A, Y, X, Lb, Rb\nUnknown = 1\n");
    EXPECT_EQ(read(0), kDefaults);
}

TEST_F(SnesPadLists, SetPadSource) {
    struct Case {
        int type, code, sign;
        const char* source; // null: refused
        const char* label;
    };
    // Type 1 takes codes 0 to 14, type 2 takes just codes 4 and 5 with a positive sign, and type 0
    // unbinds. The stored name and the shown label can differ, as with "Lb" and "L1".
    const Case cases[] = {
        {1, 0, 1, "A", "A"},
        {1, 1, 1, "B", "B"},
        {1, 2, 1, "X", "X"},
        {1, 3, 1, "Y", "Y"},
        {1, 4, 1, "Back", "Back"},
        {1, 5, 1, "Guide", "Guide"},
        {1, 6, 1, "Start", "Start"},
        {1, 7, 1, "L3", "L3"},
        {1, 8, 1, "R3", "R3"},
        {1, 9, 1, "Lb", "L1"},
        {1, 10, 1, "Rb", "R1"},
        {1, 11, 1, "DpadUp", "D-Pad Up"},
        {1, 12, 1, "DpadDown", "D-Pad Down"},
        {1, 13, 1, "DpadLeft", "D-Pad Left"},
        {1, 14, 1, "DpadRight", "D-Pad Right"},
        {2, 4, 1, "L2", "L2"},
        {2, 5, 1, "R2", "R2"},
        {0, 0, 0, "", "(unbound)"},
        {1, 15, 1, nullptr, nullptr},
        {1, -1, 1, nullptr, nullptr},
        {2, 0, 1, nullptr, nullptr},
        {2, 1, -1, nullptr, nullptr},
        {2, 5, -1, nullptr, nullptr},
        {3, 0, 1, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // A key with an empty value reads as twelve empty entries, unlike a missing key, which
        // reads as the defaults. Rewriting it each round keeps one case's result out of the next.
        write_file(path_, "[GamepadMap]\nControlsP3 = \n");
        // A marker, so that a refused source which still touched the label would show.
        std::strcpy(model_->pad_source_text[2][6], "before");
        // Launcher input 6 is X, position 8 of the [GamepadMap] list.
        const int stored = binds_snes_set_pad_source(model_.get(), 2, 6, c.type, c.code, c.sign);
        if (!c.source) {
            EXPECT_EQ(stored, 0) << c.type << "/" << c.code;
            EXPECT_EQ(read_file(path_), "[GamepadMap]\nControlsP3 = \n");
            EXPECT_STREQ(model_->pad_source_text[2][6], "before");
            continue;
        }
        EXPECT_EQ(stored, 1) << c.type << "/" << c.code;
        EXPECT_EQ(read(2)[8], c.source);
        EXPECT_EQ(read(2)[0], ""); // an empty list stays empty around it
        EXPECT_STREQ(model_->pad_source_text[2][6], c.label);
    }
    // A null model, a player past 7 and an input past 11 are each refused with 0.
    EXPECT_EQ(binds_snes_set_pad_source(nullptr, 0, 0, 1, 0, 1), 0);
    EXPECT_EQ(binds_snes_set_pad_source(model_.get(), 8, 0, 1, 0, 1), 0);
    EXPECT_EQ(binds_snes_set_pad_source(model_.get(), 0, 12, 1, 0, 1), 0);
}

TEST_F(SnesPadLists, ButtonLabels) {
    const struct {
        const char* source;
        const char* label;
    } cases[] = {{"DPADUP", "D-Pad Up"}, {"dpadright", "D-Pad Right"},
                 {"lb", "L1"},           {"L1", "L1"},
                 {"RB", "R1"},           {"r1", "R1"},
                 {"l2", "L2"},           {"Guide", "Guide"},
                 {"", "(unbound)"},      {nullptr, "(unbound)"},
                 {"Paddle1", "Paddle1"}, {"DpadUpX", "DpadUpX"}};
    // Names match whole and without regard to case: "DPADUP" is translated, while "DpadUpX" is no
    // known name and comes back as it was given.
    for (const auto& c : cases) {
        char out[32];
        binds_snes_button_label(c.source, out, sizeof out);
        EXPECT_STREQ(out, c.label) << (c.source ? c.source : "(null)");
    }
    // Four bytes hold three characters and the terminator, so "D-Pad Left" is cut to "D-P".
    char small[4];
    binds_snes_button_label("DpadLeft", small, sizeof small);
    EXPECT_STREQ(small, "D-P");
    // With size 0 there is no room even for a terminator, so the null buffer must not be written.
    binds_snes_button_label("A", nullptr, 0);
}
