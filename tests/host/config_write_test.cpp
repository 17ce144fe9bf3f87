/*
 * Checks that writing the settings back into config.ini changes the rows the writer owns and keeps
 * the player's other lines in place. A test fills a scratch folder, loads its config.ini into the
 * global g_config, changes fields there and calls WriteConfigFile. It then compares the text of
 * the file and often loads it again to see the values come back. The load has to come first, since
 * the writer takes its values from g_config. The last test goes through the whole program instead,
 * running it twice on one folder.
 */
#include "host/config_write.h"

#include "host/command_table.h"
#include "host/config.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "services/text_heap.h"
#include "support/orrin_run.h"
#include "support/temp_dir.h"
#include "support/unprivileged.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>

namespace fs = std::filesystem;

namespace {

const std::string kGolden = std::string(ORRIN_TEST_SOURCE_DIR) + "/host/data/config_write/";

// A scratch working folder (config.local.ini is looked for there) holding config.ini.
class WriterDir {
  public:
    // The player count and the rewind switch are process-wide, so without this a case with four
    // players would carry over into the next test run by the same process.
    ~WriterDir() {
        config_set_max_players(2);
        config_enable_rewind_rows(false);
    }
    std::string path() const { return dir_.file("config.ini"); }
    std::string file(const char* name) const { return dir_.file(name); }
    // Loads the settings as the start-up does, quietly.
    void load(int players, bool rewind) const {
        // The player count goes in before the file is parsed and the rewind switch after it. Both
        // also matter to the write that follows: four players with rewind have a golden file of
        // their own.
        config_set_max_players(players);
        testing::internal::CaptureStderr();
        config_load(path().c_str());
        testing::internal::GetCapturedStderr();
        config_enable_rewind_rows(rewind);
    }
    // Returns what the writer printed to stderr, so an empty string means that it finished without
    // a warning.
    std::string write() const {
        testing::internal::CaptureStderr();
        WriteConfigFile(path().c_str());
        return testing::internal::GetCapturedStderr();
    }

  private:
    WorkingTempDir dir_;
};

// What a player changes while the game runs.
void change_at_run_time() {
    // A value equal to the one already in an input file would prove nothing about its row, so pick
    // a different one when adding a field. The checks after the second load in GoldenFiles repeat
    // these numbers and must change with them.
    g_config.Fullscreen = 1;
    g_config.WindowScale = 2;
    g_config.Volume = 45;
    g_config.VSync = 2;
    g_config.FrameBlend = 1;
    std::strcpy(g_config.Renderer, "opengl");
    g_config.RunAhead = 2;
    g_config.LinearFiltering = 1;
}

struct GoldenCase {
    const char* name;
    const char* input; // a file of the data folder; "" for the default text, null for none
    int players;
    bool rewind;
    const char* golden;
};

TEST(ConfigWriter, GoldenFiles) {
    const GoldenCase cases[] = {
        {"no config.ini, two players", nullptr, 2, false, "none_two_players.ini"},
        {"no config.ini, four players with rewind", nullptr, 4, true, "none_four_players.ini"},
        {"the default text", "", 2, false, "default_text.ini"},
        {"CRLF, a commented-out Renderer and Msu1 lines", "crlf_renderer_msu1.in.ini", 2, false,
         "crlf_renderer_msu1.ini"},
        {"duplicates, older names and [Rewind] without rewind", "duplicates_older_names.in.ini", 2,
         false, "duplicates_older_names.ini"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        WriterDir dir;
        // The pointer is tested before it is read. With null neither line runs, so the folder has
        // no config.ini and both the load and the write start from a missing file.
        if (c.input && !*c.input) write_file(dir.path(), host_default_config_text());
        if (c.input && *c.input) fs::copy_file(kGolden + c.input, dir.path());
        dir.load(c.players, c.rewind);
        change_at_run_time();
        EXPECT_EQ(dir.write(), "");
        const std::string written = read_file(dir.path());
        EXPECT_EQ(written, read_file(kGolden + c.golden)) << written;

        // What was written is what is read next.
        dir.load(c.players, c.rewind);
        EXPECT_EQ(g_config.Fullscreen, 1);
        EXPECT_EQ(g_config.WindowScale, 2);
        EXPECT_EQ(g_config.Volume, 45);
        EXPECT_EQ(g_config.VSync, 2);
        EXPECT_EQ(g_config.FrameBlend, 1);
        EXPECT_STREQ(g_config.Renderer, "opengl");
        EXPECT_EQ(g_config.RunAhead, 2);
        EXPECT_EQ(g_config.LinearFiltering, 1);
    }
}
} // namespace

namespace {

// Every setting the writer owns, away from its default.
void change_every_owned_setting() {
    // The round trip uses this with four players and the rewind rows on, so that pads three and
    // four and [Rewind] take part. A setting newly given to the writer belongs here and in the
    // table of owned_line.
    HostConfig& c = g_config;
    c.Mode7Enabled = 0;
    c.Mode7Scale = 4;
    c.Mode7Supersample = 3;
    c.WindowScale = 5;
    c.Fullscreen = 2;
    c.DisplayAspect = 2;
    c.OutputMethod = 1;
    c.LinearFiltering = 1;
    // Shader is a pointer to text of its own, while Renderer and PlayerName are arrays inside the
    // record that strcpy can fill directly.
    text_set_owned(&c.Shader, "shaders/crt.glslp");
    c.Widescreen = 1;
    c.EnableAudio = 0;
    c.AudioFreq = 44100;
    c.EnableGamepad[0] = c.EnableGamepad[1] = 0;
    c.EnableGamepad[2] = c.EnableGamepad[3] = 1;
    c.SkipLauncher = 1;
    c.BackgroundInput = 1;
    c.GamepadDeadzone = 5000;
    std::strcpy(c.PlayerName, "Wren");
    c.FrameBlend = 1;
    c.VSync = 2;
    std::strcpy(c.Renderer, "opengl");
    c.RunAhead = 2;
    c.Volume = 35;
    c.SourceP[0] = 2;
    c.SourceP[1] = 1;
    c.SourceP[2] = c.SourceP[3] = 2;
    c.RewindEnabled = 0;
    c.RewindDepth = 90;
    c.RewindInterval = 3;
}

// The lines of a text without their ends (CR dropped).
std::vector<std::string> lines_of(const std::string& text) {
    // getline yields no extra empty line for a final newline, so a text with one and a text
    // without give the same list.
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Whether a line sets (or comments out) a setting the writer owns: those may change.
bool owned_line(const std::string& section, const std::string& line) {
    // Names are in lower case because section and key are both lowered before the lookup; an entry
    // with a capital would never match. The section counts too: Fullscreen = 9 under [Cheats] is
    // not owned and has to survive.
    static const std::map<std::string, std::vector<std::string>> kOwned = {
        {"graphics",
         {"mode7enabled", "mode7scale", "mode7supersample", "windowscale", "fullscreen",
          "displayaspect", "outputmethod", "linearfiltering", "shader", "widescreen", "frameblend",
          "vsync", "renderer"}},
        {"sound", {"enableaudio", "audiofreq", "volume", "msu1enabled", "msu1dir"}},
        {"gamepadmap",
         {"enablegamepad1", "enablegamepad2", "enablegamepad3", "enablegamepad4",
          "gamepaddeadzone"}},
        {"general", {"skiplauncher", "backgroundinput", "runahead"}},
        {"netplay", {"playername"}},
        {"controller", {"sourcep1", "sourcep2", "sourcep3", "sourcep4"}},
        {"rewind", {"enabled", "depth", "interval"}},
        {"video", {"frameblend", "vsync", "renderer", "linearfilter", "runahead"}},
        {"emulation", {"frameblend", "vsync", "renderer", "linearfilter", "runahead"}}};
    const auto keys = kOwned.find(section);
    if (keys == kOwned.end()) return false;
    // The key is what stands before the first '=', without blanks and '#', so a commented-out row
    // counts as the row itself. In [Sound], "# Volume" gives volume and is owned. In [General], "#
    // SkipLauncher: skips it" gives skiplauncher:skipsit, matches nothing and must be kept.
    std::string key;
    for (char ch : line)
        if (ch != ' ' && ch != '\t' && ch != '#') {
            if (ch == '=') break;
            key += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        }
    return std::find(keys->second.begin(), keys->second.end(), key) != keys->second.end();
}

// Every line of the old text that sets nothing owned is in the new one, in the same order.
void expect_other_lines_kept(const std::string& before, const std::string& after) {
    const std::vector<std::string> old_lines = lines_of(before), new_lines = lines_of(after);
    // Index just after the last match. Starting each search there enforces the order and makes two
    // equal lines need two matches, such as the two [Sound] headers of the duplicates case.
    size_t at = 0;
    std::string section;
    for (const std::string& line : old_lines) {
        const size_t open = line.find_first_not_of(" \t");
        if (open != std::string::npos && line[open] == '[') {
            // The name ends at the ']', so "[General] # the general part" gives general. A header
            // is not skipped: it goes on to the search below and must itself be in the new text.
            section = line.substr(open + 1, line.find(']') - open - 1);
            for (char& ch : section)
                ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        } else if (owned_line(section, line)) {
            continue;
        }
        const auto found =
            std::find(new_lines.begin() + static_cast<long>(at), new_lines.end(), line);
        // A failed ASSERT leaves only this helper, and the calling test goes on. The message is
        // cut to 80 characters because one corpus line has 5002.
        ASSERT_NE(found, new_lines.end()) << "lost: " << line.substr(0, 80);
        at = static_cast<size_t>(found - new_lines.begin()) + 1;
    }
}

struct CorpusCase {
    const char* name;
    std::map<std::string, std::string> files; // config.ini and what it includes
};

TEST(ConfigWriter, RoundTripKeepsEveryOtherLine) {
    const std::string long_line = "# " + std::string(5000, 'x');
    // The entries hold the shapes that are easy to damage in a rewrite: an owned key name under a
    // foreign section, a header with a comment behind it, a bare '#', a comment that starts with a
    // key name, a section opened twice and a key repeated in another case.
    const CorpusCase corpus[] = {
        {"the default text", {{"config.ini", host_default_config_text()}}},
        {"unknown sections and keys",
         {{"config.ini", "[Graphics]\nColourBoost = 3\n[Cheats]\nFullscreen = 9\n"
                         "[Controller.0123]\nControls = A\n[Sound]\nVolume = 70\nEcho = off\n"}}},
        {"comments everywhere",
         {{"config.ini", "# head\n[General] # the general part\n# SkipLauncher: skips it\n"
                         "SkipLauncher = 0 # off\n\n  # indented\n[Sound]\n#\n# Volume\n"}}},
        {"includes",
         {{"config.ini", "[Graphics]\n!include \"more.ini\"\nWindowScale = 3\n[Sound]\n"},
          {"more.ini", "[Graphics]\nShader = old.glslp\nNewRenderer = 0\n"}}},
        {"duplicates",
         {{"config.ini", "[Sound]\nVolume = 10\nVolume = 20\n[Graphics]\nVSync = 0\n"
                         "[Sound]\nvolume = 30\nAudioFreq = 22050\n"}}},
        {"CRLF",
         {{"config.ini", "[Graphics]\r\nFullscreen = 0\r\nNewRenderer = 1\r\n"
                         "[KeyMap]\r\nPause = p\r\n"}}},
        {"a very long line", {{"config.ini", "[General]\n" + long_line + "\nRunAhead = 1\n"}}},
    };
    for (const CorpusCase& c : corpus) {
        SCOPED_TRACE(c.name);
        WriterDir dir;
        for (const auto& [name, text] : c.files)
            write_file(dir.file(name.c_str()), text);
        dir.load(4, true);
        change_every_owned_setting();
        EXPECT_EQ(dir.write(), "");
        const std::string after = read_file(dir.path());
        // The record read back holds every change: written again it gives the same file.
        dir.load(4, true);
        EXPECT_EQ(g_config.Volume, 35);
        EXPECT_STREQ(g_config.Shader, "shaders/crt.glslp");
        // Nothing changed since the load, so a row or blank line added on every write would show
        // up as a difference here.
        dir.write();
        EXPECT_EQ(read_file(dir.path()), after);
        expect_other_lines_kept(c.files.at("config.ini"), after);
        // Holds for the CRLF input as well: its lines come out with plain newlines.
        EXPECT_EQ(after.find('\r'), std::string::npos);
        // The load above gave shaders/crt.glslp although more.ini still says old.glslp, so the row
        // written to config.ini has to win over the included one.
        if (c.files.count("more.ini")) {
            EXPECT_EQ(read_file(dir.file("more.ini")), c.files.at("more.ini")) << "never written";
        }
    }
}

// A config.ini saved by an editor that marks its UTF-8 is read from its first section and
// written back with the mark, its first section kept rather than appended again.
TEST(ConfigWriter, AByteOrderMarkKeepsTheFirstSection) {
    WriterDir dir;
    write_file(dir.path(), "\xEF\xBB\xBF[Sound]\nVolume = 70\n");
    dir.load(2, false);
    EXPECT_EQ(g_config.Volume, 70);
    g_config.Volume = 35;
    EXPECT_EQ(dir.write(), "");
    const std::string after = read_file(dir.path());
    // rfind from position 0 can match only at the start, which makes this a starts-with test. The
    // mark takes three bytes and the first '[' is at index 3, so the search from 4 below can find
    // only a second [Sound].
    EXPECT_EQ(after.rfind("\xEF\xBB\xBF[Sound]\nVolume = 35\n", 0), 0u) << after;
    EXPECT_EQ(after.find("[Sound]", 4), std::string::npos) << after;
}

// The writer as "nobody" (see run_unprivileged).
std::string write_unprivileged(const std::string& path) {
    // Permission bits do not hold root back, so a test run as root could not provoke these
    // failures in its own process.
    return run_unprivileged([&] { WriteConfigFile(path.c_str()); });
}

// A value longer than a row holds is not written cut: the file keeps its own line, so a long
// shader path still names the file it named.
TEST(ConfigWriter, AValueTooLongForItsRowKeepsItsLine) {
    WriterDir dir;
    // 8 + 700 + 10 = 718 characters. The load has to take them whole, which the ASSERT below makes
    // sure of before the writer is tried.
    const std::string shader = "shaders/" + std::string(700, 'd') + "/crt.glslp";
    const std::string text = "[Graphics]\nShader = " + shader + "\nFullscreen = 0\n";
    write_file(dir.path(), text);
    dir.load(2, false);
    ASSERT_STREQ(g_config.Shader, shader.c_str());
    g_config.Fullscreen = 1;
    dir.write();
    const std::string written = read_file(dir.path());
    // Leaving out the last two characters, the '0' and its newline, compares everything up to
    // "Fullscreen = ". The long Shader line is covered byte for byte, the value that is meant to
    // change is not.
    EXPECT_EQ(written.substr(0, text.size() - 2), text.substr(0, text.size() - 2));
    dir.load(2, false);
    EXPECT_STREQ(g_config.Shader, shader.c_str());
    EXPECT_EQ(g_config.Fullscreen, 1);
}

TEST(ConfigWriter, AFileThatCannotBeReplacedOrReadStaysWhole) {
    WriterDir dir;
    const std::string text = "[Sound]\nVolume = 70\n";
    write_file(dir.path(), text);
    dir.load(2, false);
    // Differs from the 70 in the file, so a write that went through would show in the text.
    g_config.Volume = 20;
    const fs::path folder = fs::path(dir.path()).parent_path();
    fs::permissions(dir.path(), fs::perms(0644));
    // Without write permission on the folder no file can be created or renamed in it, yet
    // config.ini can still be read. That confines the failure to the replacing step.
    fs::permissions(folder, fs::perms(0555));
    const std::string read_only = write_unprivileged(dir.path());
    EXPECT_NE(read_only.find("Warning: unable to write config file " + dir.path() + "\n"),
              std::string::npos)
        << read_only;
    EXPECT_EQ(read_file(dir.path()), text);

    fs::permissions(folder, fs::perms(0777));
    // Now the folder would accept a new file but config.ini cannot be read. Treating it as empty
    // would replace the player's lines, so the writer has to give up, with the read warning first.
    fs::permissions(dir.path(), fs::perms(0222));
    const std::string unreadable = write_unprivileged(dir.path());
    fs::permissions(dir.path(), fs::perms(0644));
    EXPECT_EQ(unreadable, "Warning: Unable to read config file " + dir.path() +
                              "\nWarning: unable to write config file " + dir.path() + "\n");
    EXPECT_EQ(read_file(dir.path()), text);
    fs::permissions(folder, fs::perms(0700));
}

// The hotkeys of a running game change their settings, and the write at exit changes only
// those lines of a file that already holds every row.
TEST(ConfigWriter, RunTimeChangesReachOnlyTheirLines) {
    WriterDir dir;
    write_file(dir.path(), host_default_config_text());
    dir.load(2, false);
    // Brings the file to the form that holds every row. Taking the text to compare with from this
    // result leaves only the hotkeys' changes to differ after the second write.
    dir.write();
    const std::string before = read_file(dir.path());
    dir.load(2, false);
    // The flag, the window flags and the loop state are globals that an earlier test may have left
    // set, so they are put in a known state before the hotkeys run.
    g_settings_changed = 0;
    g_host.window_flags &= ~kSdlWindowFullscreen; // windowed, as the file says
    g_loop = HostLoopFlags{};                     // and no netplay refusing the toggles
    // Rows are found by name, so the order of kHotkeyRows does not matter here. The flag is 1
    // after four commands: it marks that something changed and does not count.
    for (const char* hotkey : {"Fullscreen", "VolumeDown", "ToggleVSync", "ToggleFrameBlend"})
        host_command(kHotkeyRows[hotkey_row_find(hotkey)].first, true);
    EXPECT_EQ(g_settings_changed, 1);
    dir.write();
    g_settings_changed = 0;
    std::string expected = before;
    // Each pair is one line before and after its hotkey, for example the volume going from 100 to
    // 95. The newline in front of Fullscreen ties that match to the start of a line.
    for (auto [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
             {"Volume = 100\n", "Volume = 95\n"},
             {"\nFullscreen = 0\n", "\nFullscreen = 1\n"},
             {"VSync = 1\n", "VSync = 0\n"},
             {"FrameBlend = 0\n", "FrameBlend = 1\n"}}) {
        const size_t at = expected.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        expected.replace(at, std::strlen(from), to);
    }
    EXPECT_EQ(read_file(dir.path()), expected);
}
} // namespace

namespace {

// Orrin rewrites config.ini after the start-up's migrations and at exit after a change
// made while the game ran.
TEST(ConfigWriterRun, MigrationsAndRunTimeChangesReachTheFile) {
    TempDir dir;
    std::string text = host_default_config_text();
    // Puts former values into the default text so that the migrations have something to do. If a
    // row is not found, replace throws out_of_range, and the test fails instead of running on an
    // unprepared file.
    for (auto [from, to] : std::initializer_list<std::pair<const char*, const char*>>{
             {"VolumeUp = Keypad +\n", "VolumeUp = Shift+=\n"},
             {"VolumeDown = Keypad -\n", "VolumeDown = Shift+-\n"},
             {"EnableGamepad2 = true\n", "EnableGamepad2 = true\nGamepadDeadzone = 10000\n"},
             // The software renderer works under the dummy driver: no fallback changes it.
             {"NoSpriteLimits = 1\n",
              "NoSpriteLimits = 1\nRenderer = software\nOutputMethod = SDL-Software\n"}})
        text.replace(text.find(from), std::strlen(from), to);
    write_file(dir.file("config.ini"), text);
    const std::string rom = std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc";
    const ProcessResult migrated = run_orrin_headless(dir.path(), {rom}, {}, "1");
    ASSERT_EQ(migrated.status, 0) << migrated.err;
    EXPECT_NE(migrated.err.find("config: GamepadDeadzone moved from the former default 10000 "
                                "(30%) to 3277 (10%) (rewriting config.ini)"),
              std::string::npos)
        << migrated.err;
    const std::string rewritten = read_file(dir.file("config.ini"));
    // The new deadzone is expected directly after EnableGamepad2, where the old row was put, so
    // the row must be changed in place and not added elsewhere.
    for (const char* line : {"\nVolumeUp = Keypad +\n", "\nVolumeDown = Keypad -\n",
                             "\nEnableGamepad2 = true\nGamepadDeadzone = 3277\n"})
        EXPECT_NE(rewritten.find(line), std::string::npos) << line << rewritten;

    const ProcessResult quieter =
        run_orrin_headless(dir.path(), {rom}, {{"KORVATH_VOLUME_DEMO", "2"}}, "3");
    ASSERT_EQ(quieter.status, 0) << quieter.err;
    // The second run starts from the rewritten file. Comparing the whole text therefore also shows
    // that the migrations find nothing more to change.
    std::string expected = rewritten;
    // 14 is the length of the old line with the newlines on both sides.
    expected.replace(expected.find("\nVolume = 100\n"), 14, "\nVolume = 95\n");
    EXPECT_EQ(read_file(dir.file("config.ini")), expected);
}
} // namespace
