/*
 * Checks the N64 binding store through real files in a temporary directory: which defaults are
 * written, how lines are parsed, how an unbound entry persists, and which label a type and code
 * get. The file tests pass one path to every call. A reload makes the store take up the text on
 * disk, so a test that writes the file by hand must reload before it reads a binding. A set
 * reaches the file without a separate save.
 */
#include "launcher/lumo_n64_binds.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>

namespace {
constexpr int kZ = 2, kA = 0;

// The -9 presets match no expected pair, so a getter that left its outputs alone would fail the
// comparison.
std::pair<int32_t, int32_t> binding(const std::string& path, int device, int input, int slot) {
    int32_t type = -9, code = -9;
    binds_n64_get(path.c_str(), device, input, slot, &type, &code);
    return {type, code};
}
} // namespace

TEST(N64InputCfg, DefaultsAreWrittenInTheRunnersFormat) {
    TempDir dir;
    const std::string path = dir.file("input.cfg");
    binds_n64_reload(path.c_str());
    binds_n64_save(path.c_str());
    const std::string written = read_file(path);
    EXPECT_EQ(written.find("# Tarrowby input bindings - managed by the launcher's\n"), 0u);
    // The line breaks at both ends make each pattern match whole lines, and joined lines also fix
    // their order.
    for (const char* line :
         {"\nkb.A.0=key:27\n", "\nkb.Z.0=key:225\nkb.Z.1=key:44\n", "\nkb.START.1=key:88\n",
          "\npad.Z.0=axis+:4\npad.Z.1=axis+:5\n", "\npad.C_UP.0=axis-:3\n",
          "\npad.STICK_RIGHT.0=axis+:0\n"})
        EXPECT_NE(written.find(line), std::string::npos) << line;
    // A has a single keyboard default; its empty second binding is left out instead of being
    // written as none.
    EXPECT_EQ(written.find("kb.A.1"), std::string::npos);
}

TEST(N64InputCfg, ReadsLinesByTheRunnersRules) {
    TempDir dir;
    const std::string path = dir.file("input.cfg");
    write_file(path, "# comment\n"
                     "kb.Z.1=key:4\n"       // cancelled by the binding-0 line behind it
                     "kb.Z.0=key:5\r\n"
                     "kb.B.1=button:3\n"    // binding 1 after binding 0's default stays
                     "kb.A.2=key:9\n"       // no third binding
                     "joy.A.0=key:9\n"      // no such device
                     "kb.A.0=key:x\n"       // not a number
                     "kb.A.0=key:99999999999\n"
                     "kb.A.0 = key:9\n"     // spaces make it another name
                     "kb.A=key:9\n"         // one dot only
                     "pad.A.0=joyaxis-:2\n"
                     "pad.B.0=none\n"
                     "kb.L.0=spin:1\n");
    binds_n64_reload(path.c_str());
    // The malformed kb.A lines mostly carry 9, so the expected 27 shows that the default survived
    // them all. Slot 2 and device 2 are out of range and read as kN64None with -1.
    struct Case {
        int device, input, slot;
        std::pair<int32_t, int32_t> want;
    } cases[] = {{0, kZ, 0, {kN64Key, 5}},          {0, kZ, 1, {kN64None, -1}},
                 {0, 1, 1, {kN64Button, 3}},        {0, kA, 0, {kN64Key, 27}},
                 {1, kA, 0, {kN64JoyAxisMinus, 2}}, {1, 1, 0, {kN64None, -1}},
                 {0, 8, 0, {kN64Key, 20}},          {0, kA, 2, {kN64None, -1}},
                 {2, kA, 0, {kN64None, -1}}};
    for (const Case& c : cases)
        EXPECT_EQ(binding(path, c.device, c.input, c.slot), c.want)
            << c.device << "." << c.input << "." << c.slot;
}

TEST(N64InputCfg, AnUnboundFirstBindingSurvivesARestart) {
    TempDir dir;
    const std::string path = dir.file("input.cfg");
    binds_n64_reload(path.c_str());
    binds_n64_set(path.c_str(), 0, kA, 0, kN64None, 0);
    binds_n64_set(path.c_str(), 1, kZ, 1, kN64JoyButton, 7);
    // A.0 has a default, so its empty state must be spelled out; without this line the reload
    // would bring key 27 back.
    EXPECT_NE(read_file(path).find("\nkb.A.0=none\n"), std::string::npos);
    binds_n64_reload(path.c_str());
    EXPECT_EQ(binding(path, 0, kA, 0), std::make_pair(int32_t{kN64None}, int32_t{-1}));
    EXPECT_EQ(binding(path, 1, kZ, 1), std::make_pair(int32_t{kN64JoyButton}, int32_t{7}));
    // Only device 0 is reset: its A returns to 27 while the pad binding set above stays.
    binds_n64_reset(path.c_str(), 0);
    binds_n64_reload(path.c_str());
    EXPECT_EQ(binding(path, 0, kA, 0), std::make_pair(int32_t{kN64Key}, int32_t{27}));
    EXPECT_EQ(binding(path, 1, kZ, 1), std::make_pair(int32_t{kN64JoyButton}, int32_t{7}));
}

TEST(N64InputCfg, Labels) {
    // Codes without a name fall back to a generic label: button 14 is named, 15 is just "Button".
    // The minus type on axis 5 still gives plain "RT". Joystick types put the number in the text,
    // so axis 2 with the plus type becomes "Axis 2+", and the unknown type 42 shares the dash of
    // kN64None.
    struct Case {
        int32_t type, code;
        const char* want;
    } cases[] = {{kN64Key, 44, "Space"},           {kN64Key, 0, "Key 0"},
                 {kN64Key, 700, "Key 700"},        {kN64Button, 9, "LB"},
                 {kN64Button, 14, "D-Pad Right"},  {kN64Button, 15, "Button"},
                 {kN64AxisPlus, 1, "L-Stick Down"}, {kN64AxisMinus, 3, "R-Stick Up"},
                 {kN64AxisMinus, 5, "RT"},         {kN64AxisPlus, 6, "Axis+"},
                 {kN64AxisMinus, -1, "Axis-"},     {kN64JoyButton, 3, "Btn 3"},
                 {kN64JoyAxisPlus, 2, "Axis 2+"},  {kN64JoyAxisMinus, 1, "Axis 1-"},
                 {kN64None, -1, "\u2014"},         {42, 0, "\u2014"}};
    for (const Case& c : cases) {
        char out[32];
        binds_n64_label(c.type, c.code, out, sizeof out);
        EXPECT_STREQ(out, c.want) << c.type << " " << c.code;
    }
}
