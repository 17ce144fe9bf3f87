// The launcher bridge in process: the console rows, the description and the settings filled
// from config.ini fixtures, the settings written back (config.ini compared line by line),
// and the in-game launcher over the demo ROM with a launcher of the test's own in place of
// the window and a recorder in place of the relaunch.
#include "host/launcher_bridge.h"

#include "host/config.h"
#include "host/config_write.h"
#include "host/desktop_main.h"
#include "host/frame_loop.h"
#include "host/input.h"
#include "host/renderer_choice.h"
#include "host/title_descriptor.h"
#include "mods/snes_mod_runtime.h"
#include "platform/atomic_file.h"
#include "platform/sdl3_compat.h"
#include "runtime/state_file.h"
#include "services/romid.h"
#include "services/runahead.h"
#include "support/temp_dir.h"
#include "title_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// 64 hex digits make 32 bytes, and the differing first and last pairs let a test check both ends
// of the parsed value.
constexpr const char* kSha = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";

// Binary mode keeps carriage returns, which the byte-for-byte comparisons of config.ini need. A
// missing file reads as an empty string.
std::string read_text(const std::string& path) {
    std::stringstream s;
    s << std::ifstream(path, std::ios::binary).rdbuf();
    return s.str();
}

// A newline at the end adds no empty last line, and a carriage return stays part of its line, so a
// changed line ending counts as a changed line.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string line; std::getline(s, line);)
        out.push_back(line);
    return out;
}

// The lines only one side has, each side in order.
std::pair<std::vector<std::string>, std::vector<std::string>> changed_lines(
    const std::string& before, const std::string& after) {
    // Lines are compared by presence, not by position or number. A line that moved, or that occurs
    // twice on one side and once on the other, is not reported. Volume going from 100 to 35 gives
    // "Volume = 100" as gone and "Volume = 35" as added.
    const std::vector<std::string> a = lines_of(before), b = lines_of(after);
    std::multiset<std::string> sa(a.begin(), a.end()), sb(b.begin(), b.end());
    std::vector<std::string> gone, added;
    for (const std::string& line : a)
        if (!sb.count(line)) gone.push_back(line);
    for (const std::string& line : b)
        if (!sa.count(line)) added.push_back(line);
    return {gone, added};
}

// The launcher of the test: what it was handed, and what it does to the settings.
struct FakeLauncher {
    // What the run answers to the host; the edit and the chosen path are delivered whatever it is,
    // so a test can show which answers make the host drop them.
    LumoAction action = kLumoPlay;
    // Changes the settings the host has filled in, as a player would; empty for a player who
    // changes nothing.
    std::function<void(LumoSettings*)> edit;
    // The ROM path handed back; empty means that no other ROM was chosen.
    std::string chosen;
    // Runs after the edit and before the launcher returns. Tests use it to change files behind the
    // host's back or to take a snapshot of the frozen game.
    std::function<void()> while_open;
    int calls = 0;
    bool in_game = false;
    std::string initial;
    // The pointer from the description itself, not a copy, so that a test can tell null from an
    // empty path.
    const char* save_path = nullptr;
};
// The runner takes no pointer for the test's own data, so the fake reaches it through this global.
// SetUp has to set it before a launcher opens, as fake_run uses it unchecked.
FakeLauncher* g_fake = nullptr;

LumoAction fake_run(const char*, LumoSettings* settings, const LumoHostDesc* desc, const char*,
                    const char* initial, char* out, size_t capacity) {
    FakeLauncher& f = *g_fake;
    ++f.calls;
    f.in_game = desc->in_game != 0;
    // At the start there may be no ROM to begin with; null is recorded as an empty string.
    f.initial = initial ? initial : "";
    f.save_path = desc->save_path;
    if (f.edit) f.edit(settings);
    if (f.while_open) f.while_open();
    // The buffer is written even when nothing was chosen, which leaves an empty string in it. A
    // path longer than the caller's buffer is cut but still terminated.
    std::snprintf(out, capacity, "%s", f.chosen.c_str());
    return f.action;
}

// The arguments of the latest relaunch, copied into strings so that they outlast the call. They
// stay until the next relaunch or the next SetUp.
std::vector<std::string> g_relaunch_args;
// The answer of the recorder: 1 for a relaunch that worked, 0 for one that failed.
int g_relaunch_result = 1;
// A real relaunch would start another process; this one returns, so the test can go on and look at
// the arguments.
int record_relaunch(const char* const* args, int count) {
    g_relaunch_args.assign(args, args + count);
    return g_relaunch_result;
}

class LauncherBridge : public ::testing::Test {
  protected:
    // The title is filled in before g_title points at it, and the hooks are in place before a test
    // can open a launcher. The globals of the host outlive a test, so those used here start from
    // known values.
    void SetUp() override {
        title.display_name = "Bridge Test";
        title.region = "USA";
        title.rom_sha256 = kSha;
        title.rom_crc32 = "89abcdef";
        title.save_path = "saves/save.srm";
        title.max_players = 2;
        title.shaders_supported = 1;
        title.aspect_choice = 1;
        title.ingame_launcher = 1;
        saved_title = g_title;
        g_title = &title;
        g_host.known_dumps.clear();
        g_host.config_path = nullptr;
        g_host.mods_available = false;
        g_settings_changed = 0;
        host_launcher_set_runner(fake_run);
        host_launcher_set_relauncher(record_relaunch);
        g_fake = &fake;
        g_relaunch_args.clear();
        g_relaunch_result = 1;
        setenv("KORVATH_NO_HANDOFF", "1", 1);
    }
    // Tests in this process share the host's globals. The hooks go back to null, and g_title must
    // stop pointing at a member of this fixture, which is about to be destroyed.
    void TearDown() override {
        host_launcher_set_runner(nullptr);
        host_launcher_set_relauncher(nullptr);
        g_title = saved_title;
        g_host.known_dumps.clear();
        g_host.rom_path[0] = '\0';
        g_loop = HostLoopFlags{};
        config_set_max_players(2);
        config_enable_rewind_rows(false);
        g_settings_changed = 0;
        unsetenv("KORVATH_NO_HANDOFF");
    }
    // config.ini of the working folder, read as the start-up reads it.
    void load(const std::string& text) {
        std::ofstream("config.ini", std::ios::binary) << text;
        config_set_max_players(title.max_players);
        // The messages about the configuration are captured and thrown away. GoogleTest allows one
        // capture of stderr at a time, so this must not run while another capture is open, for
        // instance from a while_open callback inside open().
        testing::internal::CaptureStderr();
        config_load("config.ini");
        testing::internal::GetCapturedStderr();
        config_enable_rewind_rows(title.rewind_supported != 0);
    }
    LumoSettings prepared(LumoHostDesc* desc = nullptr, bool in_game = false) {
        LumoSettings settings;
        LumoHostDesc local;
        // A test that wants only the settings passes no description, and a local one takes its
        // place. Pointers in a returned description may lead to the title's own data, so they
        // should be read while the title is unchanged.
        host_prepare_launcher(&settings, desc ? desc : &local, nullptr, in_game);
        return settings;
    }
    // The settings as filled, edited, and written back; config.ini afterwards.
    std::string round_trip(const std::function<void(LumoSettings*)>& edit) {
        // A null edit stands for a player who closes the launcher without touching anything. The
        // text returned is what is on disk after the write, while g_config holds the result in
        // memory. Call load first, since the settings are filled from the configuration it read.
        LumoSettings s = prepared();
        if (edit) edit(&s);
        testing::internal::CaptureStderr();
        host_export_launcher_settings(&s, nullptr);
        testing::internal::GetCapturedStderr();
        return read_text("config.ini");
    }
    // A config.ini that the writer leaves as it is.
    std::string settled_config(const std::string& text) {
        // The writer adds keys the text left out, such as FrameBlend = 0 or RunAhead = 0. After
        // that a changed setting replaces an existing line, and a comparison shows no lines that
        // were merely filled in. The second load brings g_config in step with the settled file.
        load(text);
        testing::internal::CaptureStderr();
        WriteConfigFile("config.ini");
        testing::internal::GetCapturedStderr();
        const std::string settled = read_text("config.ini");
        load(settled);
        return settled;
    }

    // Declared before the other members, and in the base class, so the working folder is in place
    // before they are built and is removed after they are gone.
    WorkingTempDir dir;
    // g_title points here from SetUp to TearDown, so a test can change a field and the next call
    // into the host sees it.
    TitleDescriptor title;
    const TitleDescriptor* saved_title = nullptr;
    FakeLauncher fake;
};

TEST_F(LauncherBridge, ConsoleRowsByAliasInAnyCase) {
    // known is the expected return value. An alias has to match in full, with case ignored: sFc is
    // found, but "snes " with its trailing space is not.
    struct Row {
        const char* id;
        int known;
        const char* system_name;
        const char* console_id;
        const char* media_noun;
    } rows[] = {
        {"SNES", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"SuperNintendo", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"sFc", 1, "SUPER NINTENDO", nullptr, "ROM"},
        {"Ps1", 1, "PLAYSTATION", "psx", "Disc"},
        {"PlayStation", 1, "PLAYSTATION", "psx", "Disc"},
        {"GameBoyAdvance", 1, "GAME BOY ADVANCE", "gba", "ROM"},
        {"N64", 1, "NINTENDO 64", "n64", "ROM"},
        {"Famicom", 1, "NINTENDO ENTERTAINMENT SYSTEM", "nes", "ROM"},
        {"MegaDrive", 1, "SEGA GENESIS", "genesis", "ROM"},
        {"GBC", 1, "GAME BOY COLOR", "gbc", "ROM"},
        {"cgb", 1, "GAME BOY COLOR", "gbc", "ROM"},
        {"gB", 1, "GAME BOY", "gb", "ROM"},
        {"DMG", 1, "GAME BOY", "gb", "ROM"},
        {"NintendoDS", 1, "NINTENDO DS", "nds", "ROM"},
        {"GG", 1, "MASTER SYSTEM", nullptr, "ROM"},
        {"VirtualBoy", 1, "VIRTUAL BOY", nullptr, "ROM"},
        {"snes ", 0, "before", nullptr, "ROM"},
        {"gameboycolour", 0, "before", nullptr, "ROM"},
        {"", 0, "before", nullptr, "ROM"},
        {nullptr, 0, "before", nullptr, "ROM"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id ? row.id : "(null)");
        // The three names start as "before" to show what the call writes. An id that is not found
        // leaves system_name alone, yet console_id still becomes null and media_noun becomes ROM;
        // a null id behaves the same way.
        LumoHostDesc d{};
        d.system_name = "before";
        d.console_id = "before";
        d.media_noun = "before";
        EXPECT_EQ(host_console_profile(row.id, &d), row.known);
        EXPECT_STREQ(d.system_name, row.system_name);
        if (row.console_id)
            EXPECT_STREQ(d.console_id, row.console_id);
        else
            EXPECT_EQ(d.console_id, nullptr);
        EXPECT_STREQ(d.media_noun, row.media_noun);
    }

    // The row lowers a player count of 4 to 1, so it overrides what the title had set. The key
    // bindings stay at 0 here although the SNES row below turns them on, which shows that one
    // row's flags do not spread to another.
    LumoHostDesc gb{};
    gb.max_players = 4;
    host_console_profile("gb", &gb);
    EXPECT_EQ(gb.max_players, 1);
    EXPECT_EQ(gb.has_screen_model, 1);
    EXPECT_EQ(gb.has_key_bindings, 0) << "rows leave alone what they do not name";

    LumoHostDesc nds{};
    host_console_profile("nds", &nds);
    // The names, keys and buttons are parallel arrays with assist_count entries in use. The
    // assertion stops the test before an index could pass a wrong count.
    ASSERT_EQ(nds.assist_count, 2);
    EXPECT_STREQ(nds.assist_names[1], "Virtual Stylus Tap");
    EXPECT_EQ(nds.assist_default_keys[0], 43);
    EXPECT_EQ(nds.assist_default_buttons[0], 109);
    EXPECT_EQ(nds.assist_default_buttons[1], 1);
    EXPECT_EQ(nds.has_virtual_stylus, 1);

    LumoHostDesc snes{};
    host_console_profile("snes", &snes);
    EXPECT_EQ(snes.has_key_bindings, 1);
}

TEST_F(LauncherBridge, ThePlayStationRowClearsTheOtherConsolesFlags) {
    LumoHostDesc d{};
    // Everything the row should clear is set first; in a zeroed description the checks for 0 would
    // pass even if the row did nothing.
    d.aspect_mask = 6;
    d.has_supersampling = d.has_antialiasing = d.has_texture_filter = d.has_screen_model = 1;
    d.has_frame_interpolation = d.has_spu_hq = d.has_skip_fmv = d.has_fmv_filter = 1;
    d.has_scanlines = d.has_rewind = d.has_key_bindings = 1;
    d.has_frame_blend = 1;
    ASSERT_EQ(host_console_profile("psx", &d), 1);
    for (int32_t flag : {d.has_supersampling, d.has_antialiasing, d.has_texture_filter,
                         d.has_screen_model, d.has_frame_interpolation, d.has_spu_hq,
                         d.has_skip_fmv, d.has_fmv_filter, d.has_scanlines, d.has_rewind,
                         d.has_key_bindings})
        EXPECT_EQ(flag, 0);
    EXPECT_EQ(d.aspect_mask, 0u);
    // These were never set above, so each 1 has to come from the row.
    for (int32_t flag : {d.uses_pad_types, d.pad_types_from_profile, d.has_window_size,
                         d.has_renderer_choice, d.needs_bios, d.deadzone_steps,
                         d.has_linear_filter_row, d.has_smooth_motion, d.has_vsync_choice})
        EXPECT_EQ(flag, 1);
    EXPECT_EQ(d.has_frame_blend, 1) << "not named by the row";
}

TEST_F(LauncherBridge, TheDescriptionOfThisHost) {
    const std::string beta(64, 'f');
    // The first row carries the title's own SHA-256 and CRC-32, the second has other values. That
    // is why the first alone is expected to be marked as preferred.
    const RomKnownDump rows[] = {{"Bridge Test (USA)", kSha, nullptr, "89abcdef", nullptr},
                                 {"Bridge Test (Beta)", beta.c_str(), nullptr, "00000000",
                                  "a beta"}};
    g_host.known_dumps.assign(rows, rows + 2);
    // An empty file leaves the defaults, so the description depends on the title and the host and
    // not on a player's settings.
    load("");
    LumoHostDesc d;
    prepared(&d);
    EXPECT_STREQ(d.system_name, "SUPER NINTENDO");
    EXPECT_EQ(d.console_id, nullptr);
    EXPECT_STREQ(d.media_noun, "ROM");
    EXPECT_STREQ(d.title, "Bridge Test");
    // The region is put in parentheses; a title without a region gets a null subtitle, as the
    // second half checks.
    EXPECT_STREQ(d.subtitle, "(USA)");
    EXPECT_STREQ(d.save_path, "saves/save.srm");
    EXPECT_EQ(d.max_players, 2);
    ASSERT_EQ(d.expected_sha256_count, 1u);
    // The first and last byte of the parsed hash show that the whole text was read and in the
    // right order: it begins with 00 and ends with ff.
    EXPECT_EQ((*d.expected_sha256)[0], 0x00);
    EXPECT_EQ((*d.expected_sha256)[31], 0xff);
    EXPECT_EQ(d.has_expected_crc32, 1);
    EXPECT_EQ(d.expected_crc32, 0x89abcdefu);
    EXPECT_EQ(d.expected_sha1_count, 0u);
    ASSERT_EQ(d.known_dump_count, 2);
    EXPECT_EQ(d.known_dumps[0].preferred, 1);
    EXPECT_EQ(d.known_dumps[1].preferred, 0);
    EXPECT_STREQ(d.known_dumps[1].note, "a beta");
    EXPECT_STREQ(d.rom_help, "Headered (.smc) and headerless (.sfc) copies of the right dump "
                             "both work; renaming a file does not change which dump it is.");
    EXPECT_EQ(d.describe_unknown_dump, host_check_rom_callback);
    EXPECT_EQ(d.describe_unknown_dump_user, nullptr);
    // The sum is short if one of the four flags is missing, though it does not say which.
    EXPECT_EQ(d.has_frame_blend + d.has_run_ahead + d.has_vsync_choice + d.has_renderer_choice, 4);
    EXPECT_EQ(d.has_rewind, 0);
    // The built-in list has 4:3, 8:7 and 1:1 at 0, 1 and 2, and display_aspect in the settings is
    // an index into it.
    ASSERT_EQ(d.aspect_count, 3);
    EXPECT_STREQ(d.aspect_names[1], "8:7");
    EXPECT_STREQ(d.aspect_row_title, "Display aspect");
    EXPECT_EQ(d.has_display_aspect_key, 1);
    EXPECT_EQ(d.has_shaders, 1);
    const RendererList& renderers = host_renderer_list();
    ASSERT_EQ(d.renderer_count, renderers.count);
    // The names must keep the order of the host's list, because the launcher answers with an index
    // that the host turns back into a renderer.
    for (int i = 0; i < renderers.count; ++i)
        EXPECT_STREQ(d.renderer_names[i], renderers.entries[i].name);
    EXPECT_EQ(d.config_path, nullptr);
    ASSERT_NE(d.mods, nullptr);
    EXPECT_EQ(d.mods->provider_package_count(d.mods->context), 1) << "the built-in feature alone";
    EXPECT_EQ(d.in_game, 0);

    // In game, with the title's own aspect list and an identity that does not parse.
    static const char* const kAspects[] = {"Wide", "Narrow"};
    // The arrays in this half are static because the title keeps pointers to them after the
    // statement that sets them.
    title.aspect_names = kAspects;
    title.aspect_count = 2;
    title.aspect_help = "help";
    // Four digits are not a SHA-256. The checks below expect the CRC-32 to be dropped along with
    // it, although rom_crc32 still holds a valid text, while the accepted SHA-1 is parsed
    // separately and stays.
    title.rom_sha256 = "0011";
    title.rom_help = "Mine.";
    title.region = nullptr;
    static const char* const kSha1[] = {"1111111111111111111111111111111111111111"};
    title.accepted_sha1 = kSha1;
    title.accepted_sha1_count = 1;
    g_host.known_dumps.clear();
    // The same description is filled a second time, so values of the first call, such as the
    // subtitle and the save path, must be overwritten with null and not left behind.
    prepared(&d, true);
    EXPECT_EQ(d.subtitle, nullptr);
    EXPECT_EQ(d.save_path, nullptr);
    EXPECT_EQ(d.in_game, 1);
    EXPECT_EQ(d.expected_sha256, nullptr);
    EXPECT_EQ(d.expected_sha256_count, 0u);
    EXPECT_EQ(d.has_expected_crc32, 0);
    EXPECT_EQ(d.expected_sha1_count, 1u);
    EXPECT_EQ(d.known_dumps, nullptr);
    EXPECT_EQ(d.known_dump_count, 0);
    EXPECT_STREQ(d.rom_help, "Mine.");
    // A title's own list replaces the built-in one as a whole: the row gets another heading and
    // the title's help, and the display aspect key is switched off.
    ASSERT_EQ(d.aspect_count, 2);
    EXPECT_STREQ(d.aspect_names[0], "Wide");
    EXPECT_STREQ(d.aspect_row_title, "Aspect ratio");
    EXPECT_STREQ(d.aspect_row_help, "help");
    EXPECT_EQ(d.has_display_aspect_key, 0);
}

TEST_F(LauncherBridge, SettingsFromConfigIni) {
    // Each case loads a short config.ini and looks at the settings made from it. The numbers on
    // the launcher's side are its own: VSync = 1, 0 and adaptive become 1, 2 and 3.
    struct Case {
        const char* what;
        std::string config;
        int rewind;
        std::function<void(const LumoSettings&)> check;
    } cases[] = {
        {"WindowScale 0 shows 2", "[Graphics]\nWindowScale = 0\n", 0,
         [](const LumoSettings& s) { EXPECT_EQ(s.window_scale, 2); }},
        {"VSync on", "[Graphics]\nVSync = 1\n", 0,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 1); }},
        {"VSync off", "[Graphics]\nVSync = 0\n", 0,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 2); }},
        {"VSync adaptive", "[Graphics]\nVSync = adaptive\n", 0,
         [](const LumoSettings& s) { EXPECT_EQ(s.vsync, 3); }},
        {"sources from the gamepad switches",
         "[GamepadMap]\nEnableGamepad1 = true\nEnableGamepad2 = false\nEnableGamepad3 = true\n", 0,
         [](const LumoSettings& s) {
             // In input_source 0 is none, 1 the keyboard and 2 a pad. Player 2, whose pad is
             // switched off, gets none; player 1 in the same position gets the keyboard, as the
             // next case shows. An explicit SourceP1 overrides both.
             EXPECT_EQ(s.input_source[0], 2);
             EXPECT_EQ(s.input_source[1], 0);
             EXPECT_EQ(s.input_source[2], 2);
             EXPECT_EQ(s.input_source[7], 0);
         }},
        {"keyboard for player 1 without a pad", "[GamepadMap]\nEnableGamepad1 = false\n", 0,
         [](const LumoSettings& s) { EXPECT_EQ(s.input_source[0], 1); }},
        {"a given source wins", "[GamepadMap]\nEnableGamepad1 = true\n[Controller]\nSourceP1 = 0\n",
         0, [](const LumoSettings& s) { EXPECT_EQ(s.input_source[0], 0); }},
        {"dead zone 3277 is 10 per cent", "[GamepadMap]\nGamepadDeadzone = 3277\n", 0,
         [](const LumoSettings& s) {
             // config.ini has a single dead zone, which is shown for every player. Ten per cent of
             // SDL's axis maximum of 32767 is 3276.7, which fits the 3277 in the file.
             for (int p = 0; p < kLumoPlayers; ++p)
                 EXPECT_EQ(s.deadzone[p], 10);
         }},
        {"rewind without rewind_supported", "[Rewind]\nEnabled = 1\nDepth = 150\nInterval = 7\n",
         0,
         [](const LumoSettings& s) {
             // The file asks for rewind, but the title does not support it, so the values must not
             // reach the launcher at all.
             EXPECT_EQ(s.rewind_enabled, 0);
             EXPECT_EQ(s.rewind_depth, 0);
             EXPECT_EQ(s.rewind_interval, 0);
         }},
        {"rewind with rewind_supported", "[Rewind]\nEnabled = 1\nDepth = 150\nInterval = 7\n", 1,
         [](const LumoSettings& s) {
             EXPECT_EQ(s.rewind_enabled, 1);
             EXPECT_EQ(s.rewind_depth, 150);
             EXPECT_EQ(s.rewind_interval, 7);
         }},
        {"the rest",
         "[Graphics]\nOutputMethod = OpenGL\nFullscreen = 2\nIgnoreAspectRatio = 1\n"
         "LinearFiltering = 1\nDisplayAspect = 1:1\nShader = crt/x.glslp\nFrameBlend = 1\n"
         "[Sound]\nEnableAudio = 0\nAudioFreq = 32000\nVolume = 40\n[General]\n"
         "SkipLauncher = 1\nRunAhead = 3\n",
         0,
         [](const LumoSettings& s) {
             // Text values become numbers here: OpenGL is 2 in output_method, and 1:1 is entry 2
             // of the aspect list.
             EXPECT_EQ(s.output_method, 2);
             EXPECT_EQ(s.fullscreen, 2);
             EXPECT_EQ(s.ignore_aspect_ratio, 1);
             EXPECT_EQ(s.linear_filtering, 1);
             EXPECT_EQ(s.display_aspect, 2);
             EXPECT_STREQ(s.shader_path, "crt/x.glslp");
             EXPECT_EQ(s.frame_blend, 1);
             EXPECT_EQ(s.audio_enabled, 0);
             EXPECT_EQ(s.audio_rate, 32000);
             EXPECT_EQ(s.volume, 40);
             EXPECT_EQ(s.skip_launcher, 1);
             EXPECT_EQ(s.run_ahead, 3);
             EXPECT_EQ(s.msu1_enabled, 0);
             EXPECT_EQ(s.renderer_index, 1) << "a shader needs OpenGL";
             EXPECT_EQ(s.pad_claim[0], 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This comes before load, which passes the flag on when it enables the rewind rows; set
        // later, it would apply to the next load.
        title.rewind_supported = c.rewind;
        load(c.config);
        c.check(prepared());
    }
}

TEST_F(LauncherBridge, AnUnchangedRoundTripLeavesConfigIniByteForByte) {
    // The values are ones a careless write-back would alter. A dead zone of 5000 is about 15.26
    // per cent, and writing 15 per cent back would give 4915. WindowScale 0 is shown as 2 but has
    // to stay 0, "yes" must not become "true", and the second text mixes two kinds of line ending.
    const std::string fixtures[] = {
        "# mine\n[Graphics]\nOutputMethod = SDL\n[Sound]\nEnableAudio = 0\n[GamepadMap]\n"
        "GamepadDeadzone = 5000\n[Controller]\nSourceP1 = 1\nSourceP2 = 0\n",
        "[Graphics]\nShader = crt/x.glslp\r\nWindowScale = 0\n[GamepadMap]\n"
        "GamepadDeadzone = 5000\nEnableGamepad1 = yes\n",
    };
    for (const std::string& fixture : fixtures) {
        SCOPED_TRACE(fixture);
        load(fixture);
        HostConfig before = g_config;
        // The copied pointer may not outlast the write-back, and nothing below compares it.
        before.Shader = nullptr;
        EXPECT_EQ(round_trip(nullptr), fixture);
        EXPECT_EQ(g_config.EnableAudio, before.EnableAudio);
        EXPECT_EQ(g_config.GamepadDeadzone, 5000);
        // The fixtures name no renderer, and showing one in the launcher must not count as
        // choosing it.
        EXPECT_STREQ(g_config.Renderer, "");
        EXPECT_EQ(g_config.OutputMethod, before.OutputMethod);
    }
}

TEST_F(LauncherBridge, EachChangedSettingChangesOnlyItsOwnLines) {
    // gone and added are in file order. Two empty lists mean that the edit must have no effect: a
    // volume of 140 is held to 100, which is already the value, an aspect index of 7 is past the
    // list, and player 3 does not exist in a two-player title. Some edits touch two lines, as a
    // renderer also decides OutputMethod and a source also decides EnableGamepad1.
    struct Case {
        const char* what;
        std::function<void(LumoSettings*)> edit;
        std::vector<std::string> gone, added;
    } cases[] = {
        {"volume past 100", [](LumoSettings* s) { s->volume = 140; }, {}, {}},
        {"volume down", [](LumoSettings* s) { s->volume = 35; }, {"Volume = 100"}, {"Volume = 35"}},
        {"dead zone 10 per cent", [](LumoSettings* s) { s->deadzone[0] = 10; },
         {"GamepadDeadzone = 5000"}, {"GamepadDeadzone = 3277"}},
        {"audio off", [](LumoSettings* s) { s->audio_enabled = 0; }, {"EnableAudio = 1"},
         {"EnableAudio = 0"}},
        {"audio rate", [](LumoSettings* s) { s->audio_rate = 48000; }, {"AudioFreq = 44100"},
         {"AudioFreq = 48000"}},
        {"frame blend", [](LumoSettings* s) { s->frame_blend = 5; }, {"FrameBlend = 0"},
         {"FrameBlend = 1"}},
        {"vsync adaptive", [](LumoSettings* s) { s->vsync = 3; }, {"VSync = 1"},
         {"VSync = adaptive"}},
        {"player 1 to none", [](LumoSettings* s) { s->input_source[0] = 0; },
         {"EnableGamepad1 = true", "SourceP1 = 1"}, {"EnableGamepad1 = false", "SourceP1 = 0"}},
        {"player 2 on a pad", [](LumoSettings* s) { s->input_source[1] = 2; }, {"SourceP2 = 0"},
         {"SourceP2 = 2"}},
        {"player 3 of a two-player title", [](LumoSettings* s) { s->input_source[2] = 2; }, {},
         {}},
        {"display aspect", [](LumoSettings* s) { s->display_aspect = 1; },
         {"DisplayAspect = 4:3"}, {"DisplayAspect = 8:7"}},
        {"a display aspect past the list", [](LumoSettings* s) { s->display_aspect = 7; }, {}, {}},
        {"run-ahead", [](LumoSettings* s) { s->run_ahead = 2; }, {"RunAhead = 0"},
         {"RunAhead = 2"}},
        {"shader", [](LumoSettings* s) { std::strcpy(s->shader_path, "a.glslp"); }, {"Shader = "},
         {"Shader = a.glslp"}},
        {"renderer", [](LumoSettings* s) { s->renderer_index = 1; },
         {"Renderer = auto", "OutputMethod = SDL"}, {"Renderer = opengl", "OutputMethod = OpenGL"}},
        {"skip the launcher", [](LumoSettings* s) { s->skip_launcher = 1; },
         {"SkipLauncher = 0"}, {"SkipLauncher = 1"}},
    };
    // The keys written here fix the starting values the cases name, and settling adds the others,
    // such as DisplayAspect = 4:3, so each case has a line to replace.
    const std::string base = settled_config(
        "[Graphics]\nRenderer = auto\nOutputMethod = SDL\n[Sound]\nEnableAudio = 1\n"
        "AudioFreq = 44100\nVolume = 100\n[GamepadMap]\nGamepadDeadzone = 5000\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream("config.ini", std::ios::binary) << base;
        // Loading the base again undoes the previous case in g_config as well as on disk;
        // otherwise its edit would show up in this comparison.
        load(base);
        const auto [gone, added] = changed_lines(base, round_trip(c.edit));
        EXPECT_EQ(gone, c.gone);
        EXPECT_EQ(added, c.added);
    }
}

TEST_F(LauncherBridge, TheLauncherAtStartWritesBackUnlessItFailedToOpen) {
    load("[Sound]\nVolume = 100\n");
    const std::string before = read_text("config.ini");
    // The fake changes the volume even when it then reports a failed window, so the checks below
    // show the host discarding a change and not merely receiving none.
    fake.edit = [](LumoSettings* s) { s->volume = 20; };
    fake.action = kLumoWindowFailed;
    char rom[64] = "";
    EXPECT_EQ(host_launcher_at_start("game.sfc", rom, sizeof rom), kLumoWindowFailed);
    EXPECT_EQ(fake.initial, "game.sfc");
    EXPECT_FALSE(fake.in_game);
    EXPECT_STREQ(fake.save_path, "saves/save.srm");
    EXPECT_EQ(read_text("config.ini"), before);
    EXPECT_EQ(g_config.Volume, 100);

    // Leaving without playing still keeps the settings: of the answers tried here, the failed
    // window is the one that writes nothing.
    for (LumoAction action : {kLumoPlay, kLumoQuit, kLumoLeftAtOnce}) {
        // The volume goes back to 100 each time, so the 20 below must come from this action and
        // not from the one before.
        load("[Sound]\nVolume = 100\n");
        fake.action = action;
        host_launcher_at_start(nullptr, rom, sizeof rom);
        EXPECT_EQ(g_config.Volume, 20) << action;
        EXPECT_NE(read_text("config.ini").find("Volume = 20\n"), std::string::npos) << action;
    }
}

// Keys the launcher writes into config.ini, or config.local.ini, reach the key map when it
// closes, whatever it answers.
TEST_F(LauncherBridge, KeysTheLauncherWroteTakeEffectWhenItCloses) {
    for (const char* written : {"config.ini", "config.local.ini"}) {
        SCOPED_TRACE(written);
        // A local file left from an earlier round would bind keys as well, so it goes before the
        // configuration is loaded.
        std::remove("config.local.ini");
        load("[KeyMap]\nTurbo = Shift+t\n");
        // A binding with Shift is found with the right Shift key. The lookup must give the same 69
        // for y once the launcher has closed, which shows that the command itself moved to the new
        // key.
        ASSERT_EQ(config_key_lookup('t', kSdlKmodRShift), 69);
        // The file changes while the launcher is open, after the host filled in the settings. The
        // host's own write-back follows and must neither overwrite the new binding nor leave the
        // old key map in use.
        fake.while_open = [written] {
            const std::string text = "[KeyMap]\nTurbo = Shift+y\n";
            EXPECT_TRUE(atomic_file_write(written, text.data(), text.size()));
        };
        fake.action = kLumoQuit;
        char rom[64] = "";
        host_launcher_at_start(nullptr, rom, sizeof rom);
        EXPECT_EQ(config_key_lookup('y', kSdlKmodRShift), 69);
    }
    std::remove("config.local.ini");
}

TEST_F(LauncherBridge, TheRomHookDescribesTheHeader) {
    std::ifstream in(std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc", std::ios::binary);
    // The extra parentheses keep this from being read as the declaration of a function.
    const std::vector<u8> demo((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(demo.empty());
    char text[512] = "", expected[512] = "";
    // The first argument is the user pointer, given here and null further down. The text has to
    // equal what romid_describe_header writes for the same bytes.
    EXPECT_NE(host_check_rom_callback(&text, demo.data(), demo.size(), text, sizeof text), 0);
    ASSERT_TRUE(romid_describe_header(demo.data(), demo.size(), expected, sizeof expected));
    EXPECT_STREQ(text, expected);
    EXPECT_EQ(std::string(text).rfind("Its header reads ", 0), 0u) << text;

    // A fixed seed gives the same bytes in every run. With 100 bytes the data ends long before
    // offset 0x7FC0, where a LoROM image has its header, so there is nothing to describe and the
    // hook returns 0.
    std::mt19937 random(45);
    std::vector<u8> noise(100);
    for (u8& b : noise)
        b = static_cast<u8>(random());
    EXPECT_EQ(host_check_rom_callback(nullptr, noise.data(), noise.size(), text, sizeof text), 0);
}

// The in-game launcher over the demo ROM.
class InGameLauncher : public LauncherBridge {
  protected:
    void SetUp() override {
        // The base goes first: load needs the title, and the launcher hooks have to be in place.
        LauncherBridge::SetUp();
        load("[Graphics]\nRenderer = auto\nOutputMethod = SDL\n[Sound]\nAudioFreq = 44100\n");
        // The restart file is written into this folder; one test removes it to make that save
        // fail.
        fs::create_directories("saves");
        fs::copy_file(std::string(ORRIN_TEST_ROM_DIR) + "/demo.sfc", "demo.sfc");
        std::snprintf(g_host.rom_path, sizeof g_host.rom_path, "%s", "demo.sfc");
        // The game is moved on a few frames so that the moment being saved is not simply its
        // start.
        for (int i = 0; i < 3; ++i)
            game.info().run_frame();
        // The first save of a process settles the state version it writes with.
        std::vector<u8> first(rt_snapshot_size());
        // The result is thrown away. Without this save the first snapshot of a test could differ
        // from the one the host writes next, and the comparison byte for byte would fail for no
        // real reason.
        rt_snapshot_save(first.data(), first.size());
    }
    // Runs the launcher; whether the game goes on, and what was logged.
    bool open() {
        // The host ends the game by setting running to false and giving a reason; both keep their
        // first values when the game goes on.
        bool running = true;
        const char* reason = nullptr;
        // The capture stays open while the launcher runs, so a callback of the fake must not
        // capture stderr itself, nor call load or round_trip, which do.
        testing::internal::CaptureStderr();
        host_ingame_launcher(&running, &reason);
        log = testing::internal::GetCapturedStderr();
        end_reason = reason ? reason : "";
        return running;
    }
    bool logged(const std::string& line) const { return log.find(line) != std::string::npos; }
    // The restart's arguments through the recorder; empty when none was asked for.
    std::vector<std::string> restart(const char* config = nullptr) {
        // Returning early matters: g_relaunch_args may still hold the arguments of an earlier
        // restart in the same test.
        if (!host_relaunch_requested()) return {};
        testing::internal::CaptureStderr();
        EXPECT_TRUE(host_launcher_restart(config));
        testing::internal::GetCapturedStderr();
        return g_relaunch_args;
    }

    // Built before SetUp copies demo.sfc into the working folder, so its constructor has to do
    // without that file.
    TitleRunner game{"demo.sfc"};
    std::string log, end_reason;
};

TEST_F(InGameLauncher, ChangesARunningGameTakesApplyAtOnce) {
    // Run-ahead belongs to the process and TearDown does not reset it, so the test puts the old
    // value back at its end. The checks in between are EXPECT and not ASSERT, so that line is
    // reached even after a failure.
    const int frames = runahead_frames();
    fake.edit = [](LumoSettings* s) {
        s->frame_blend = 1;
        s->run_ahead = 2;
    };
    EXPECT_TRUE(open());
    EXPECT_TRUE(fake.in_game);
    EXPECT_EQ(fake.initial, "demo.sfc");
    EXPECT_EQ(fake.save_path, nullptr);
    // Action 0 is kLumoPlay, and the empty path of the fake is logged as unchanged.
    EXPECT_TRUE(logged("in-game launcher: action=0 rom=(unchanged)")) << log;
    EXPECT_TRUE(logged("in-game launcher CLOSED - settings applied, guest resuming")) << log;
    EXPECT_EQ(g_config.FrameBlend, 1);
    EXPECT_EQ(runahead_frames(), 2) << "run-ahead follows at once";
    EXPECT_TRUE(restart().empty());
    EXPECT_FALSE(fs::exists("saves/resume.sav"));
    EXPECT_FALSE(g_loop.browser_open);
    // The loop has to take its timing afresh, as real time passed while the guest stood still.
    EXPECT_TRUE(g_loop.reanchor);
    runahead_set_frames(frames);
}

TEST_F(InGameLauncher, WhatARunningGameCannotTakeRestartsFromThisMoment) {
    // The label is the wording the log uses for the changed setting, not only a name for the case.
    struct Case {
        const char* label;
        std::function<void(LumoSettings*)> edit;
    } cases[] = {
        {"audio output", [](LumoSettings* s) { s->audio_enabled = !s->audio_enabled; }},
        {"the renderer", [](LumoSettings* s) { s->renderer_index = 1; }},
        {"the audio rate", [](LumoSettings* s) { s->audio_rate = 48000; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        load("[Graphics]\nRenderer = auto\nOutputMethod = SDL\n[Sound]\nAudioFreq = 44100\n");
        fake.edit = c.edit;
        std::vector<u8> now(rt_snapshot_size());
        // The guest is frozen while the launcher is open, so a snapshot taken here must equal the
        // one the host saves after it closes. The buffer starts at the full size and is cut to the
        // bytes actually written.
        fake.while_open = [&] { now.resize(rt_snapshot_save(now.data(), now.size())); };
        EXPECT_FALSE(open());
        EXPECT_EQ(end_reason, "in-game launcher: restarting to apply a setting");
        EXPECT_TRUE(logged(std::string("in-game launcher: ") + c.label +
                           " changed, which a running game cannot take; restarting from this "
                           "moment"))
            << log;
        const std::string saved = read_text("saves/resume.sav");
        EXPECT_EQ(saved.size(), now.size());
        EXPECT_TRUE(saved == std::string(now.begin(), now.end())) << "the moment, byte for byte";
        // The restart gets an absolute path for the state although the host saves it under a
        // relative name, while the ROM path is passed on as it was given.
        const std::string resume = (fs::current_path() / "saves/resume.sav").string();
        // The configuration option appears because a path was given to the restart; the tests that
        // pass null expect five arguments without it. --no-launcher keeps the new process from
        // stopping at the launcher.
        EXPECT_EQ(restart("my.ini"), (std::vector<std::string>{"--no-launcher", "--config",
                                                               "my.ini", "--resume-state", resume,
                                                               "--rom", "demo.sfc"}));
        // Removed so that the next case cannot pass with this case's file.
        fs::remove("saves/resume.sav");
    }
}

TEST_F(InGameLauncher, WithoutARestartFileTheChangeAppliesNextTime) {
    // With no folder for the restart file the host must keep the game running: a restart now would
    // lose the player's moment.
    fs::remove_all("saves");
    fake.edit = [](LumoSettings* s) {
        s->audio_rate = 48000;
        s->frame_blend = 1;
    };
    EXPECT_TRUE(open());
    EXPECT_TRUE(logged("in-game launcher: the audio rate changed but the game could not be saved "
                       "to restart; it applies next time the game starts"))
        << log;
    EXPECT_TRUE(logged("in-game launcher CLOSED - settings applied, guest resuming"));
    EXPECT_TRUE(restart().empty());
    // The new rate is in the file even though this run goes on with the old one, so it is there at
    // the next start.
    EXPECT_NE(read_text("config.ini").find("AudioFreq = 48000"), std::string::npos);
}

TEST_F(InGameLauncher, AnotherRomRestartsOnlyWhenItsBytesDiffer) {
    // The contents decide and not the name, so a copy under another path does not end the game.
    fs::copy_file("demo.sfc", "copy.sfc");
    fake.chosen = "copy.sfc";
    EXPECT_TRUE(open()) << "the same bytes at another path are no change";
    EXPECT_TRUE(restart().empty());

    // The rate does force a restart, and the path chosen in the launcher goes along with it. The
    // state can be resumed because the copy holds the same bytes it was made with.
    fake.edit = [](LumoSettings* s) { s->audio_rate = 22050; };
    EXPECT_FALSE(open());
    EXPECT_EQ(restart(), (std::vector<std::string>{
                             "--no-launcher", "--resume-state",
                             (fs::current_path() / "saves/resume.sav").string(), "--rom",
                             "copy.sfc"}))
        << "another change restarts with the new path from this moment";

    // One file differs by a single bit in the middle, and the other is never created; a ROM that
    // cannot be read counts as different too.
    for (const char* other : {"other.sfc", "missing.sfc"}) {
        SCOPED_TRACE(other);
        std::string bytes = read_text("demo.sfc");
        bytes[bytes.size() / 2] ^= 1;
        std::ofstream("other.sfc", std::ios::binary) << bytes;
        fake.edit = nullptr;
        fake.chosen = other;
        EXPECT_FALSE(open());
        // The line break right after "restarting" rules out the longer message about this moment.
        // A state of one ROM does not fit another, so the arguments have no --resume-state.
        EXPECT_TRUE(logged("in-game launcher: a different ROM changed, which a running game "
                           "cannot take; restarting\n"))
            << log;
        EXPECT_EQ(restart(), (std::vector<std::string>{"--no-launcher", "--rom", other}));
    }
}

TEST_F(InGameLauncher, ModsChangedWhileOpenRestart) {
    g_host.mods_available = true;
    std::snprintf(g_host.mods_state_path, sizeof g_host.mods_state_path, "%s", "state.toml");
    // The state file of the mods is compared by content. In the first case it is deleted and
    // written again with the same text, which must not restart the game; a file that appears or
    // disappears counts as a change.
    struct Case {
        const char* what;
        const char* before; // null: no file
        const char* after;
        bool restarts;
    } cases[] = {{"unchanged", "a = 1\n", "a = 1\n", false},
                 {"content", "a = 1\n", "a = 2\n", true},
                 {"appeared", nullptr, "a = 1\n", true},
                 {"disappeared", "a = 1\n", nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove("state.toml");
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the launcher opens.
        if (c.before) std::ofstream("state.toml") << c.before;
        fake.while_open = [&] {
            fs::remove("state.toml");
            if (c.after) std::ofstream("state.toml") << c.after;
        };
        EXPECT_EQ(open(), !c.restarts);
        if (c.restarts) {
            EXPECT_TRUE(logged("the mods changed, which a running game cannot take; restarting "
                               "from this moment"))
                << log;
            // The five are --no-launcher, --resume-state with its path, and --rom with its path.
            EXPECT_EQ(restart().size(), 5u);
        }
    }
    g_host.mods_available = false;
}

TEST_F(InGameLauncher, QuitWindowFailureAndTheSelfTest) {
    fake.action = kLumoQuit;
    fake.edit = [](LumoSettings* s) { s->volume = 30; };
    EXPECT_FALSE(open());
    EXPECT_EQ(end_reason, "player quit from the in-game launcher");
    EXPECT_EQ(g_config.Volume, 30) << "the settings are written back";

    load("[Sound]\nVolume = 100\n");
    const std::string before = read_text("config.ini");
    // The edit from above is still set, so the fake does ask for a volume of 30, and both checks
    // show that the host ignored it. A window that fails also leaves the game running.
    fake.action = kLumoWindowFailed;
    EXPECT_TRUE(open());
    EXPECT_EQ(g_config.Volume, 100);
    EXPECT_EQ(read_text("config.ini"), before) << "a launcher that failed writes nothing";

    fake.action = kLumoPlay;
    fake.edit = nullptr;
    // open() calls the launcher directly, so the frame number does not decide when it opens here;
    // the restart variable is what makes an unchanged launcher ask for a restart.
    setenv("KORVATH_INGAME_LAUNCHER_SELFTEST", "100", 1);
    setenv("KORVATH_INGAME_LAUNCHER_SELFTEST_RESTART", "1", 1);
    EXPECT_FALSE(open());
    EXPECT_TRUE(logged("the self-test changed, which a running game cannot take; restarting from "
                       "this moment"))
        << log;
    // Both are cleared before the relaunch because a new process inherits the environment and
    // would otherwise open the launcher and restart again, without end.
    EXPECT_STREQ(std::getenv("KORVATH_INGAME_LAUNCHER_SELFTEST"), "");
    EXPECT_STREQ(std::getenv("KORVATH_INGAME_LAUNCHER_SELFTEST_RESTART"), "");
    EXPECT_EQ(restart().size(), 5u);
    // The environment belongs to the whole process, and the tests that follow must not see the
    // self-test.
    unsetenv("KORVATH_INGAME_LAUNCHER_SELFTEST");
    unsetenv("KORVATH_INGAME_LAUNCHER_SELFTEST_RESTART");
}

TEST_F(InGameLauncher, AButtonHeldWhenItClosesIsKeptFromTheGame) {
    // Bit 0x80 stands for a button still down when the launcher closes. suppress starts at 0, so
    // the bit found there afterwards was put there by the launcher's closing, which also ends
    // turbo.
    g_input.pad12 = 0x80;
    g_loop.suppress = 0;
    g_loop.turbo = true;
    EXPECT_TRUE(open());
    EXPECT_EQ(g_loop.suppress & 0x80, 0x80u);
    EXPECT_FALSE(g_loop.turbo);
    // TearDown resets g_loop but not g_input, so the button is released here.
    g_input.pad12 = 0;
}

TEST_F(InGameLauncher, AFailedRelaunchIsReported) {
    fake.edit = [](LumoSettings* s) { s->audio_rate = 48000; };
    // The failure comes after the game has already been told to end, so the message on stderr is
    // what tells the player to start it again.
    EXPECT_FALSE(open());
    g_relaunch_result = 0;
    testing::internal::CaptureStderr();
    // Called directly because the restart helper expects success. SetUp sets the recorder's answer
    // back to 1 for the next test.
    EXPECT_FALSE(host_launcher_restart(nullptr));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(
                  "in-game launcher: restart FAILED; start the game again"),
              std::string::npos);
}

} // namespace
