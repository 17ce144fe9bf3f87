/*
 * Checks how lumo_ini_set rewrites one key of a config file and how lumo_ini_get_controller reads
 * one key of a controller section. The set tests write a file into a temporary directory, make the
 * call and look at the bytes on disk, so layout and line ends count as much as the value. Siblings
 * ending in .tmp and .bak show whether a write left something behind or took place at all. The
 * reader takes no path: lumo_binds_remember_config_path has to supply it first, and the tests that
 * use it set it back to null when done.
 */
#include "launcher/lumo_ini.h"

#include "launcher/lumo_bind_paths.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

namespace {
struct Golden {
    const char* what;
    const char* before; // null: no file
    const char* section;
    const char* key;
    // May be null, which has to give the same line as an empty value.
    const char* value;
    // Null only together with a null before, which marks the row whose two texts are built in the
    // loop.
    const char* after;
};
} // namespace

TEST(LumoIniSet, GoldenFiles) {
    const Golden cases[] = {
        {"a missing section is appended behind a blank line", "[Graphics]\nScale = 2\n",
         "GamepadMap", "Controls", "X", "[Graphics]\nScale = 2\n\n[GamepadMap]\nControls = X\n"},
        {"a missing file gets exactly two lines", nullptr, "GamepadMap", "Controls", "X",
         "[GamepadMap]\nControls = X\n"},
        {"an empty file too", "", "GamepadMap", "Controls", "X", "[GamepadMap]\nControls = X\n"},
        {"a file ending in a blank line gets no second one", "x = 1\n\n", "GamepadMap", "Controls",
         "X", "x = 1\n\n[GamepadMap]\nControls = X\n"},
        {"a commented-out key is replaced in place", "[GamepadMap]\n# Controls = old\nOther = 1\n",
         "GamepadMap", "Controls", "X", "[GamepadMap]\nControls = X\nOther = 1\n"},
        {"an active line wins over a commented one", "[GamepadMap]\n#Controls = a\nControls = b\n",
         "GamepadMap", "Controls", "X", "[GamepadMap]\n#Controls = a\nControls = X\n"},
        {"header and key in any case", "[gamepadmap]\n  controls\t= old\n", "GamepadMap",
         "Controls", "X", "[gamepadmap]\nControls = X\n"},
        {"ControlsP2 is not Controls", "[GamepadMap]\nControlsP2 = a\n", "GamepadMap", "Controls",
         "X", "[GamepadMap]\nControlsP2 = a\nControls = X\n"},
        {"inserted ahead of the blank lines that close the section",
         "[GamepadMap]\nA = 1\n\n \t\n[Other]\nB = 2\n", "GamepadMap", "Controls", "X",
         "[GamepadMap]\nA = 1\nControls = X\n\n \t\n[Other]\nB = 2\n"},
        {"CRLF becomes LF everywhere", "; top\r\n[GamepadMap]\r\nA = 1\r\n[Other]\r\nB = 2\r\n",
         "GamepadMap", "Controls", "X",
         "; top\n[GamepadMap]\nA = 1\nControls = X\n[Other]\nB = 2\n"},
        {"an empty section takes the key behind its header", "[GamepadMap]\n[Other]\n",
         "GamepadMap", "Controls", "X", "[GamepadMap]\nControls = X\n[Other]\n"},
        {"a last line without LF", "[GamepadMap]\nA = 1", "GamepadMap", "Controls", "X",
         "[GamepadMap]\nA = 1\nControls = X\n"},
        {"the same key elsewhere is not this section's", "[Other]\nControls = a\n[GamepadMap]\n",
         "GamepadMap", "Controls", "X", "[Other]\nControls = a\n[GamepadMap]\nControls = X\n"},
        {"a longer section name is another section", "[GamepadMap2]\nControls = a\n", "GamepadMap",
         "Controls", "X", "[GamepadMap2]\nControls = a\n\n[GamepadMap]\nControls = X\n"},
        // The game keeps the last of several lines of a key, so none may keep the old value.
        {"a key in a later section of the name is that key",
         "[GamepadMap]\nA = 1\n[GamepadMap]\nControls = a\n", "GamepadMap", "Controls", "X",
         "[GamepadMap]\nA = 1\n[GamepadMap]\nControls = X\n"},
        {"every live line of the key takes the value",
         "[GamepadMap]\nControls = a\n#Controls = c\n[Other]\nControls = o\n[gamepadmap]\n"
         "controls = b\nControls = d\n",
         "GamepadMap", "Controls", "X",
         "[GamepadMap]\nControls = X\n#Controls = c\n[Other]\nControls = o\n[gamepadmap]\n"
         "Controls = X\nControls = X\n"},
        {"a later section with the key only commented out adds the key to the first",
         "[GamepadMap]\nA = 1\n[GamepadMap]\n# Controls = a\n", "GamepadMap", "Controls", "X",
         "[GamepadMap]\nA = 1\nControls = X\n[GamepadMap]\n# Controls = a\n"},
        {"a header with blanks and a comment", "  [GamepadMap] ; pads\nA = 1\n", "GamepadMap",
         "Controls", "X", "  [GamepadMap] ; pads\nA = 1\nControls = X\n"},
        {"an absent value is empty", "[GamepadMap]\nControls = a\n", "GamepadMap", "Controls",
         nullptr, "[GamepadMap]\nControls = \n"},
        {"a 5,000-character line stays whole", nullptr, "General", "SkipLauncher", "1", nullptr},
    };
    for (const Golden& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("config.ini");
        // A std::string must not be built from a null pointer, so null turns into empty text here;
        // the checks below still ask c.before to tell no file from an empty one.
        std::string before = c.before ? c.before : "";
        std::string after = c.after ? c.after : "";
        if (!c.before && !c.after) { // the long line
            // The line is 5,002 characters plus LF, long enough to show a reader that splits lines
            // at a fixed buffer size.
            const std::string long_line = "; " + std::string(5000, 'z') + "\n";
            before = long_line + "[General]\nSkipLauncher = 0\n";
            after = long_line + "[General]\nSkipLauncher = 1\n";
        }
        // Tests the row's pointer, not the local string: the "" row creates an empty file, the row
        // with only before null creates none, and the long-line row writes the text just built.
        if (c.before || !c.after) write_file(path, before);
        lumo_ini_set(path.c_str(), c.section, c.key, c.value);
        EXPECT_EQ(read_file(path), after);
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
    }
}

TEST(LumoIniSet, RefusalsLeaveTheFileAsItWas) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // The CRLF ends are a tripwire: a set that goes through turns them into LF, so even a rewrite
    // that kept the value would fail the comparison below.
    const std::string text = "[GamepadMap]\r\nControls = a\r\n";
    write_file(path, text);
    // Written as it stands, this value would put a second line, EnableGamepad1 = false, into the
    // section.
    lumo_ini_set(path.c_str(), "GamepadMap", "Controls", "b\nEnableGamepad1 = false");
    lumo_ini_set(path.c_str(), "GamepadMap", "Controls", "b\r");
    // The same trick through the section name would open a [KeyMap] section.
    lumo_ini_set(path.c_str(), "GamepadMap\n[KeyMap]", "Controls", "b");
    lumo_ini_set(path.c_str(), "GamepadMap", "Controls\r", "b");
    lumo_ini_set(path.c_str(), "GamepadMap", "", "b");
    lumo_ini_set(path.c_str(), nullptr, "Controls", "b");
    // With no path there is no file to compare; the call just has to return.
    lumo_ini_set(nullptr, "GamepadMap", "Controls", "b");
    EXPECT_EQ(read_file(path), text);
    // One look after the seven calls is enough, since a .bak made by an earlier one would still be
    // here.
    EXPECT_FALSE(std::filesystem::exists(path + ".bak"));

    // Setting what the file already holds writes nothing.
    const std::string plain = dir.file("plain.ini");
    // Uses LF ends and the exact "key = value" spacing, so the new text equals the old byte for
    // byte. With CRLF or other spacing the set would have something to change.
    write_file(plain, "[GamepadMap]\nControls = a\n");
    lumo_ini_set(plain.c_str(), "GamepadMap", "Controls", "a");
    EXPECT_FALSE(std::filesystem::exists(plain + ".bak"));
}

TEST(LumoIniSet, ReadOnlyFileIsKept) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_file(path, "[GamepadMap]\nControls = a\n");
    // The directory stays writable, and on POSIX a rename needs write permission on the directory,
    // not on the file. Replacing the file by rename would therefore succeed despite mode 0444, so
    // the mode has to be respected explicitly.
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    lumo_ini_set(path.c_str(), "GamepadMap", "Controls", "b");
    EXPECT_EQ(read_file(path), "[GamepadMap]\nControls = a\n");
}

// A config.ini that is there but cannot be read is no empty file: setting a key must not
// replace it with that one section.
TEST(LumoIniSet, AFileThatCannotBeReadIsKept) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // The [Graphics] section is what would be lost if the failed read were taken for an empty
    // file.
    const std::string text = "[Graphics]\nFullscreen = 1\n[GamepadMap]\nControls = a\n";
    write_file(path, text);
    make_unreadable_for_unprivileged(dir.path(), path);
    // The root user passes permission checks, so the call has to run without those rights for the
    // read to fail.
    run_unprivileged([&] { lumo_ini_set(path.c_str(), "GamepadMap", "Controls", "b"); });
    // Gives read access back before the comparison, which reads the file in the test's own
    // process.
    std::filesystem::permissions(path, std::filesystem::perms(0644));
    EXPECT_EQ(read_file(path), text);
}

TEST(LumoIniSet, AWriteFailingHalfWayKeepsTheOldFile) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_file(path, "[GamepadMap]\nControls = a\n");
    // The new text is written, but the previous file cannot be set aside.
    std::filesystem::create_directories(path + ".bak/held");
    lumo_ini_set(path.c_str(), "GamepadMap", "Controls", "b");
    EXPECT_EQ(read_file(path), "[GamepadMap]\nControls = a\n");
    // The failed set also has to remove the new text it had already written.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
}

TEST(LumoIniGetController, ReadsOneKeyOfAPadProfile) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    // Traps around the wanted profile 03ff: a commented-out header, a header in other case with a
    // CR, a commented Deadzone ahead of the live one, a key with an empty value, and a profile
    // whose name merely starts with 03ff.
    write_file(path, "[Controller.00aa]\nName = Other pad\n"
                     "# [Controller.03ff]\n"
                     "[controller.03FF]\r\n  name\t=  Arcade Stick # mine \r\n; Deadzone = 5\n"
                     "Controls =\nDeadzone = 25\n[Controller.03ff2]\nNameCustom = 1\n");
    lumo_binds_remember_config_path(path.c_str());
    // Room for 15 characters and the terminator, less than the Name value needs; a cut value still
    // counts as found and returns 1.
    char out[16];
    EXPECT_EQ(lumo_ini_get_controller("03ff", "Name", out, sizeof out), 1);
    EXPECT_STREQ(out, "Arcade Stick # "); // no comment is cut; cut to 15 characters
    EXPECT_EQ(lumo_ini_get_controller("03ff", "DEADZONE", out, sizeof out), 1);
    EXPECT_STREQ(out, "25");
    struct Miss {
        const char* guid;
        const char* key;
    };
    const Miss misses[] = {{"03ff", "Controls"},   // empty value
                           {"03ff", "NameCustom"}, // only in another profile
                           {"0000", "Name"},
                           {nullptr, "Name"},
                           {"03ff", nullptr}};
    for (const Miss& m : misses) {
        // Old text in the buffer proves that a miss empties it; a caller that ignores the result
        // must not see the previous answer.
        std::strcpy(out, "stale");
        EXPECT_EQ(lumo_ini_get_controller(m.guid, m.key, out, sizeof out), 0);
        EXPECT_STREQ(out, "");
    }
    // The key exists, but without a buffer the answer is still 0 and nothing may be written.
    EXPECT_EQ(lumo_ini_get_controller("03ff", "Name", nullptr, 0), 0);
    lumo_binds_remember_config_path(dir.file("missing.ini").c_str());
    EXPECT_EQ(lumo_ini_get_controller("03ff", "Name", out, sizeof out), 0);
    // The remembered path would otherwise outlast this test and point into its temporary
    // directory.
    lumo_binds_remember_config_path(nullptr);
}

TEST(LumoIniGetController, BinaryBytesAreReadWithoutHarm) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    std::string bytes = "[Controller.ab]\n";
    // Because 37 is odd, the low byte takes each of the 256 values once in 256 steps, so 4096
    // steps give 16 rounds. Zero bytes, CR, LF, brackets and comment signs thus all turn up inside
    // the section.
    for (int i = 0; i < 4096; ++i)
        bytes += static_cast<char>((i * 37) & 0xFF);
    bytes += "\nName = Pad\n";
    write_file(path, bytes);
    lumo_binds_remember_config_path(path.c_str());
    char out[64];
    lumo_ini_get_controller("ab", "Name", out, sizeof out); // any answer, no crash
    lumo_ini_set(path.c_str(), "Controller.ab", "Deadzone", "10");
    // Searches for the new line instead of comparing the whole file, as the section may be cut up
    // by bytes that look like line ends.
    EXPECT_NE(read_file(path).find("Deadzone = 10\n"), std::string::npos);
    lumo_binds_remember_config_path(nullptr);
}
