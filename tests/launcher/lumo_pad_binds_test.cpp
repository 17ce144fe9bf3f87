/*
 * Checks the store that keeps gamepad bindings in an ini file: how it reads, repairs, rewrites and
 * limits them. A test writes or omits input.ini in a scratch folder, calls the pad_binds functions
 * with a layout spec and that path, then compares either the answers or the exact file text. A
 * reload is what makes the store take in a file written behind its back. Stores are claimed per
 * spec and stay claimed for the life of the process, so the tests share them and the test that
 * uses them up does so in a child process.
 */
#include "launcher/lumo_pad_binds.h"

#include "launcher/lumo_psx_binds.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {
// A small console: a d-pad and two buttons.
constexpr const char* kNames[] = {"up", "down", "left", "right", "a", "b"};
// The last input has no default source, so a binding for it can come only from the file.
constexpr const char* kSources[] = {"dpup", "dpdown", "dpleft", "dpright", "a", nullptr};
// The 6 matches the length of both arrays, and the 12 is the deadzone returned for a pad that has
// none of its own.
const PadBindSpec kSpec = {kNames, kSources, 6, 4, 12, 0, "; small\n\n", nullptr, 0};

// Wraps the buffer call so that a result can be compared as a string. The buffer is not
// initialized, so the call has to write a terminated text even for an unknown pad or an input out
// of range.
std::string source(const PadBindSpec* spec, const std::string& path, const char* guid,
                   int input) {
    char out[48];
    pad_binds_source(spec, path.c_str(), guid, input, out, sizeof out);
    return out;
}

// The [mapping] section exactly as the store writes it, column padding and closing blank line
// included. Only the source for up varies, so one helper gives both the damaged and the repaired
// file.
std::string psx_rows(const char* up) {
    return std::string("[mapping]\n") + "up        = " + up +
           "\n"
           "down      = dpdown\nleft      = dpleft\nright     = dpright\ntriangle  = y\n"
           "circle    = b\ncross     = a\nsquare    = x\nl1        = leftshoulder\n"
           "l2        = lefttrigger\nr1        = rightshoulder\nr2        = righttrigger\n"
           "l3        = leftstick\nr3        = rightstick\nstart     = start\n"
           "select    = back\nls_up     = lefty-\nls_down   = lefty+\nls_left   = leftx-\n"
           "ls_right  = leftx+\nrs_up     = righty-\nrs_down   = righty+\n"
           "rs_left   = rightx-\nrs_right  = rightx+\n\n";
}

// Compared byte for byte with a newly created file, so a change to the header the store writes
// must be made here too.
const char* const kPsxHeader =
    "; Brennic input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n\n"
    "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n";
} // namespace

TEST(PadBinds, MissingFileIsCreatedWithHeaderAndDefaults) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    // Reload succeeds without a file and writes one, so a later start finds something to edit.
    ASSERT_NE(pad_binds_reload(&g_psx_pad_spec, path.c_str()), nullptr);
    EXPECT_EQ(read_file(path), std::string(kPsxHeader) + psx_rows("dpup"));
    EXPECT_EQ(pad_binds_device_count(&g_psx_pad_spec, path.c_str()), 0);
}

TEST(PadBinds, ReadsRowsAsTheStoreRules) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    // One file covers the odd input: lines before any section, a guid in mixed case, an unknown
    // input name, a source list, a disabled input, deadzones on both sides of the range, and pads
    // named in one place, the other or both.
    write_file(path, "junk without equals\n= lonely\n"
                     "[gamepads]\nAAAA1111bbbb2222 = Stick One\ncccc3333dddd4444 = Named Twice\n"
                     "[mapping]\nB = x\nunknown = y\n"
                     "[mapping.aaaa1111bbbb2222]\na = b, x\nleft = DISABLED\ndeadzone = 250\n"
                     "[mapping.cccc3333dddd4444]\nname = Ignored\ndeadzone = -5\nname_custom = 7\n"
                     "[mapping.eeee5555ffff6666]\nname = From Section\n");
    pad_binds_reload(&kSpec, path.c_str());
    const char* one = "aaaa1111bbbb2222";
    // Lookup goes from the pad's own row to the [mapping] row and then to the spec's default.
    // Input 5 of the first pad shows the middle step: the pad has no row for b, so the B = x row
    // answers, whose name matches despite its case.
    struct Case {
        const char* guid;
        int input;
        const char* want;
    } cases[] = {
        {one, 4, "b"},                   // only the first listed source
        {one, 2, "dpleft"},              // unbound for the pad: the defaults show through
        {one, 5, "x"},                   // the [mapping] default
        {"cccc3333dddd4444", 5, "x"},    // named in [gamepads] only: the [mapping] sources
        {"unknown", 0, "dpup"},          // unknown pad: the defaults
        {one, 9, "(unbound)"},           // out of range
    };
    for (const Case& c : cases)
        EXPECT_EQ(source(&kSpec, path, c.guid, c.input), c.want) << c.guid << " " << c.input;
    // Percentages are clamped to 0 through 100: 250 becomes 100 here and -5 becomes 0 below.
    EXPECT_EQ(pad_binds_deadzone(&kSpec, path.c_str(), one), 100);
    EXPECT_EQ(pad_binds_deadzone(&kSpec, path.c_str(), "cccc3333dddd4444"), 0);
    // A pad the file does not know gets the spec's 12.
    EXPECT_EQ(pad_binds_deadzone(&kSpec, path.c_str(), "nobody"), 12);
    // The file says 7, and any such nonzero value comes back as 1.
    EXPECT_EQ(pad_binds_name_custom(&kSpec, path.c_str(), "cccc3333dddd4444"), 1);
    char name[64];
    pad_binds_device_name(&kSpec, path.c_str(), "cccc3333dddd4444", name, sizeof name);
    // The name in [gamepads] wins over the one in the pad's section, which serves only when the
    // list has none, as for the next pad.
    EXPECT_STREQ(name, "Named Twice");
    pad_binds_device_name(&kSpec, path.c_str(), "eeee5555ffff6666", name, sizeof name);
    EXPECT_STREQ(name, "From Section");
    // Three, not four: the upper-case guid in [gamepads] and the lower-case one in the section
    // name are the same pad.
    EXPECT_EQ(pad_binds_device_count(&kSpec, path.c_str()), 3);
    // With an empty name and a deadzone of -1 the call keeps both as they were, so it serves here
    // to make the store write its file.
    pad_binds_note_device(&kSpec, path.c_str(), one, "", -1);
    const std::string written = read_file(path);
    // The written section holds the cleaned values: the clamped deadzone, none for the disabled
    // input, and a full set of rows although the file listed only some.
    EXPECT_NE(written.find("[mapping.aaaa1111bbbb2222]\ndeadzone    = 100\nname_custom = 0\n"
                           "up          = dpup\ndown        = dpdown\nleft        = none\n"),
              std::string::npos)
        << written;
    // Lines outside the store's sections are the user's and stay.
    EXPECT_EQ(written.find("junk without equals\n= lonely\n[gamepads]"), 0u) << written;
}

TEST(PadBinds, DpadTakenFromAnotherInputIsRepairedAndWritten) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    // Up and down now share dpdown, which would leave the pad without an up direction.
    write_file(path, std::string(kPsxHeader) + psx_rows("dpdown"));
    pad_binds_reload(&g_psx_pad_spec, path.c_str());
    // The repair gives up its default source again and leaves down alone, and the file read next
    // already holds the corrected row.
    EXPECT_EQ(source(&g_psx_pad_spec, path, "", 0), "dpup");
    // The header is kept as the file had it, without its blank lines.
    EXPECT_EQ(read_file(path),
              "; Brennic input mapping. PSX buttons are active when any listed\n"
              "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
              "; [gamepads] lists previously used pads (guid = display name).\n"
              "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n" +
                  psx_rows("dpup"));
}

TEST(PadBinds, OlderLayoutIsRewrittenKeepingForeignSections) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    // The [mapping] section has just one row, which marks the file as an older layout. The user's
    // enabled = false and the [other] section have to survive while the rows are completed and
    // moved to the end.
    write_file(path, "; mine\n\n[controller]\nenabled = false\n\n\n[mapping]\nup = dpup\n"
                     "[other]\nx = 1\n");
    pad_binds_reload(&g_psx_pad_spec, path.c_str());
    EXPECT_EQ(read_file(path),
              "; mine\n[controller]\nenabled = false\n[other]\nx = 1\n" + psx_rows("dpup"));
    // A current file is left as it is.
    const std::string current = read_file(path);
    // Reloading its own output must change nothing, or the file would keep changing from one start
    // to the next.
    pad_binds_reload(&g_psx_pad_spec, path.c_str());
    EXPECT_EQ(read_file(path), current);
}

TEST(PadBinds, ChangesRoundTripThroughTheFile) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    const char* guid = "0300aaaa5e0400008e02000010010000";
    // The numbers after the guid are the input, the kind of source, its index and its direction.
    // Kind 2 is an axis, so 5 with 1 reads back as righttrigger+ and 1 with -1 as lefty-, while
    // kind 1 is a button and index 0 reads back as a.
    pad_binds_set_source(&kSpec, path.c_str(), guid, 4, 2, 5, 1);
    pad_binds_set_source(&kSpec, path.c_str(), guid, 5, 2, 1, -1);
    pad_binds_set_source(&kSpec, path.c_str(), guid, 0, 1, 0, 0);
    // A line break in a name would split the ini row in two, so it is stored as a space. The
    // deadzone of 130 is cut to 100.
    pad_binds_note_device(&kSpec, path.c_str(), guid, "Pad\nWith Break", 130);
    pad_binds_note_device(&kSpec, path.c_str(), "0300bbbb", "Gamepad", -1);
    pad_binds_rename(&kSpec, path.c_str(), "0300bbbb", "Mine");
    // The rename marked the name as the user's own, so the name reported by the device no longer
    // replaces it.
    pad_binds_note_device(&kSpec, path.c_str(), "0300bbbb", "Device Name", -1);
    const std::string written = read_file(path);
    EXPECT_NE(written.find("[gamepads]\n0300aaaa5e0400008e02000010010000 = Pad With Break\n"
                           "0300bbbb = Mine\n\n"),
              std::string::npos)
        << written;
    EXPECT_NE(written.find("[mapping.0300aaaa5e0400008e02000010010000]\ndeadzone    = 100\n"
                           "name_custom = 0\nup          = a\n"),
              std::string::npos)
        << written;

    // The checks below read what was parsed back from the file, not what the calls above left in
    // memory.
    pad_binds_reload(&kSpec, path.c_str());
    EXPECT_EQ(source(&kSpec, path, guid, 4), "righttrigger+");
    EXPECT_EQ(source(&kSpec, path, guid, 5), "lefty-");
    EXPECT_EQ(source(&kSpec, path, guid, 0), "a");
    EXPECT_EQ(pad_binds_deadzone(&kSpec, path.c_str(), guid), 100);
    EXPECT_EQ(pad_binds_name_custom(&kSpec, path.c_str(), "0300bbbb"), 1);
    char g[40], name[64];
    ASSERT_TRUE(pad_binds_device_at(&kSpec, path.c_str(), 1, g, sizeof g, name, sizeof name));
    EXPECT_STREQ(g, "0300bbbb");
    EXPECT_STREQ(name, "Mine");
    EXPECT_FALSE(pad_binds_device_at(&kSpec, path.c_str(), 2, g, sizeof g, name, sizeof name));

    // A negative deadzone passed here brings back the spec's 12, while a negative one in a file
    // row reads as 0.
    pad_binds_set_device(&kSpec, path.c_str(), guid, "", 1, -4);
    EXPECT_EQ(pad_binds_deadzone(&kSpec, path.c_str(), guid), 12);
    // Reset drops the pad's own sources, so up goes from a back to the default dpup.
    pad_binds_reset_device(&kSpec, path.c_str(), guid);
    EXPECT_EQ(source(&kSpec, path, guid, 0), "dpup");

    // Forgetting removes the pad from [gamepads] and its section as well, so no trace of the guid
    // stays in the file. The other pad is kept.
    pad_binds_forget(&kSpec, path.c_str(), guid);
    const std::string after = read_file(path);
    EXPECT_EQ(after.find("0300aaaa"), std::string::npos) << after;
    EXPECT_EQ(pad_binds_device_count(&kSpec, path.c_str()), 1);
}

TEST(PadBinds, LimitsOfPadsAndStores) {
    TempDir dir;
    const std::string path = dir.file("input.ini");
    // Renaming an unknown guid adds it as a pad. The seventeenth finds the list full and is
    // dropped.
    for (int i = 0; i < 17; ++i)
        pad_binds_rename(&kSpec, path.c_str(), ("guid" + std::to_string(i)).c_str(), "Pad");
    EXPECT_EQ(pad_binds_device_count(&kSpec, path.c_str()), 16);

    // Layouts beyond the store count get none, and a message; the ones claimed keep working.
    // In a fresh process: stores are never given back, and the tests after need theirs.
    const auto claim_beyond_the_stores = [&] {
        // The copies have equal contents, so they can use up the stores only if a layout is told
        // apart by its address. Static storage keeps those addresses valid until the process
        // exits.
        static const PadBindSpec extra[5] = {kSpec, kSpec, kSpec, kSpec, kSpec};
        bool refused = false;
        for (const PadBindSpec& spec : extra)
            refused = refused || pad_binds_open(&spec, path.c_str()) == nullptr;
        // The exit code carries both results out of the child: some layout was refused, and the
        // store claimed earlier still lists its 16 pads.
        std::exit(refused && pad_binds_device_count(&kSpec, path.c_str()) == 16 ? 0 : 1);
    };
    // In this style the child starts the test program anew and runs this test from its top, so the
    // renames above have filled its own store before the claims begin.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(claim_beyond_the_stores(), ::testing::ExitedWithCode(0),
                "\\[pad_binds\\] no free store for spec");
}

TEST(PadBinds, SiblingPathsAndDisplayNames) {
    struct Sibling {
        const char* path;
        const char* name;
        const char* want;
    } siblings[] = {{"dir/keybinds.ini", "input.ini", "dir/input.ini"},
                    {"a/b\\c.ini", "input.ini", "a/b\\input.ini"},
                    {"plain.cfg", "input.ini", "input.ini"},
                    {nullptr, "input.ini", "input.ini"},
                    {"dir/x", "", ""}};
    // The folder is what precedes the last separator, and both kinds count: a/b\c.ini is cut after
    // the backslash. A null path gives the bare name, and an empty name gives an empty result
    // whatever the folder.
    for (const Sibling& s : siblings) {
        char out[64];
        pad_binds_sibling_path(s.path, s.name, out, sizeof out);
        EXPECT_STREQ(out, s.want);
    }
    struct Display {
        const char* guid;
        const char* want;
    } names[] = {{"", "Controller"},
                 {"abc", "Controller abc"},
                 {"0300aaaa5e0400008e02000010010000", "Controller \u202610010000"}};
    // A short guid is shown whole, while a long one is reduced to an ellipsis and its last 8
    // characters.
    for (const Display& d : names) {
        char out[64];
        pad_binds_display_name(d.guid, out, sizeof out);
        EXPECT_STREQ(out, d.want);
    }
}
