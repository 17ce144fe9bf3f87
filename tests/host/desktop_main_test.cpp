/*
 * Starts a test title's program as a child process in a scratch install and judges it by its exit
 * status, its messages and the files it leaves behind. Install builds the folder and its run
 * method supplies an environment without a real screen or sound device, which a test extends with
 * its own variables. Each run ends after a set number of frames, so no test waits for a person.
 * The two DesktopUtilities tests call host functions directly instead; they point the global
 * g_title at a local descriptor and have to put the old one back.
 */
#include "host/desktop_main.h"
#include "host/title_game.h"
#include "runtime/frame.h"
#include "runtime/state_file.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

#include "title_identity.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

const std::string kRomDir = ORRIN_TEST_ROM_DIR;
const std::string kData = std::string(ORRIN_TEST_SOURCE_DIR) + "/host/data/";
// Given to the leak checker through library_leak_env, because a leak reported in a library would
// otherwise turn into a failing exit status.
const std::string kSuppressions = std::string(ORRIN_TEST_SOURCE_DIR) + "/support/lsan.supp";

// A scratch install: the test title's program in app/ (so rom.cfg, config.ini and saves
// land there), the demo ROM and a one-byte-changed copy beside it.
struct Install {
    // Members are initialised in the order they are declared, and the paths below are built from
    // root and app, so these two must stay in front. The folder itself is removed with root.
    TempDir root;
    std::string app = root.file("app");
    std::string exe = app + "/probe";
    std::string demo = root.file("demo.sfc");
    std::string changed = root.file("changed.sfc");

    explicit Install(const std::string& program = ORRIN_TITLE_PROBE) {
        // Lets other users pass through the folder, which the run without privileges needs in
        // order to reach the program.
        fs::permissions(root.path(), fs::perms(0755));
        fs::create_directory(app);
        fs::copy_file(program, exe);
        fs::copy_file(kRomDir + "/demo.sfc", demo);
        std::vector<uint8_t> bytes = read_bytes(demo);
        // Flips a single bit and keeps the size, so the copy differs from the demo ROM in its hash
        // but still has the shape of a ROM.
        bytes[100] ^= 1;
        write_file(changed, bytes);
    }

    ProcessResult run(std::vector<std::string> args,
                      std::vector<std::pair<std::string, std::string>> env = {}) const {
        ProcessRequest r;
        r.program = exe;
        r.args = std::move(args);
        r.cwd = app;
        // Defaults for every run. The caller's pairs are appended last, and the cases that name
        // another driver or frame count rely on the later entry for a variable winning over the
        // one here.
        r.env = {{"SDL_VIDEODRIVER", "dummy"},
                 {"SDL_AUDIODRIVER", "dummy"},
                 {"KORVATH_ALLOW_UNVERIFIED_ROM", "\x7f"},
                 {"KORVATH_NO_LAUNCHER", "\x7f"},
                 {"PROBE_TITLE", "\x7f"},
                 {"KORVATH_RUN_FRAMES", "1"}};
        const auto leaks = library_leak_env(kSuppressions);
        r.env.insert(r.env.end(), leaks.begin(), leaks.end());
        r.env.insert(r.env.end(), env.begin(), env.end());
        return run_process(r);
    }
};

// An empty part is found in any text, so a case with an empty out_has places no demand on stdout.
bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct StartCase {
    const char* name;
    std::vector<std::string> args; // "DEMO" and "CHANGED" stand for the two ROMs
    std::vector<std::pair<std::string, std::string>> env;
    int status;
    // Every part listed here must appear in stderr, in no particular order, and none of those in
    // err_lacks may. The second list shows how far a run got: without "SDL init ok", for example,
    // it stopped before the window system was started.
    std::vector<std::string> err_has;
    std::vector<std::string> err_lacks;
    std::string out_has;
};

TEST(DesktopStart, ExitCodesAndMessages) {
    const std::string needed = ORRIN_TITLE_ROM_SHA256;
    const std::string refused = "[Launcher] ROM refused: '";
    // Spelled out in full because a player reads it; a change of wording in the host has to be
    // repeated here.
    const std::string explanation =
        "\n\nThe ROM is checked by its SHA-256 hash, computed over the game data (a 512-byte "
        "copier header is ignored), so only that exact dump works and renaming a file does not "
        "change it.\n\nSelect the correct ROM in Wayfarer (or in this game's launcher) and press "
        "Play again.\n";
    // Status 2 goes with a command line that cannot be used, 1 with a start that was refused or
    // failed, 0 with a run that ended as planned. Several cases differ by one setting only: the
    // changed ROM is refused, then let past the hash check but stopped by the mod plan, and runs
    // once the title has no mods. The value "1 " with a blank does not count as 1. Port 70000 is
    // above the highest possible 65535, while 0x1F90 is 8080 and passes without a message.
    const StartCase cases[] = {
        {"--help", {"--help"}, {}, 0, {"usage: "}, {}, ""},
        {"an unknown option", {"--bogus"}, {}, 2, {"unknown option: --bogus"}, {}, ""},
        {"a usage error", {"--rom"}, {}, 2, {"--rom requires a path"}, {}, ""},
        {"an empty display name is a name",
         {"--help"},
         {{"PROBE_TITLE", "empty-name"}},
         0,
         {},
         {},
         ""},
        {"no ROM anywhere",
         {},
         {},
         1,
         {"usage: ", "\nYou must legally own a copy of Probe Title.\n"},
         {},
         ""},
        {"the changed ROM is refused without a box",
         {"CHANGED"},
         {},
         1,
         {refused, "\n\nYour file: ", explanation,
          "exit: ROM refused (not the dump this build needs)"},
         {"Needed SHA-256:", "Its SHA-256:", "SDL init ok"},
         ""},
        {"accepted when unverified ROMs are allowed",
         {"CHANGED"},
         {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1"}, {"PROBE_TITLE", "no-mods"}},
         0,
         {"exit: RUN_FRAMES reached after 1 frames"},
         {refused},
         ""},
        {"the mod plan still refuses it",
         {"CHANGED"},
         {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1"}},
         1,
         {"mods: plan rejected: "},
         {"SDL init ok"},
         ""},
        {"but only for exactly 1",
         {"CHANGED"},
         {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1 "}},
         1,
         {refused},
         {},
         ""},
        {"an unreadable ROM",
         {"/nonexistent/rom.sfc"},
         {},
         1,
         {refused, "Your file: /nonexistent/rom.sfc\nNeeded SHA-256: " + needed, explanation},
         {},
         ""},
        {"an unknown video driver",
         {"DEMO"},
         {{"SDL_VIDEODRIVER", "nosuchdriver"}},
         1,
         {"SDL_Init FAILED: "},
         {"SnesInit"},
         "Failed to init SDL: "},
        {"no audio device",
         {"DEMO"},
         {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", "/nonexistent/folder/audio.raw"}},
         1,
         {"audio device open FAILED: "},
         {"entering main loop"},
         "Failed to open audio device: "},
        {"the disk audio driver plays through the callback",
         {"DEMO"},
         {{"SDL_AUDIODRIVER", "disk"},
          {"SDL_DISKAUDIOFILE", "/dev/null"},
          {"KORVATH_RUN_FRAMES", "30"}},
         0,
         {"first audio callback (len=", "exit: RUN_FRAMES reached after 30 frames"},
         {},
         ""},
        {"prepare mode", {"--prepare"}, {}, 2, {"prepare: no ROM (pass --rom <path>)"}, {"rom resolved"}, ""},
        {"an invalid debug port is named",
         {"DEMO"},
         {{"KORVATH_DEBUG_PORT", "70000"}},
         0,
         {"[main] Ignoring invalid KORVATH_DEBUG_PORT='70000'\n"},
         {},
         ""},
        {"a debug port in any base",
         {"DEMO"},
         {{"KORVATH_DEBUG_PORT", "0x1F90"}},
         0,
         {},
         {"KORVATH_DEBUG_PORT"},
         ""},
        {"Big Picture runs full screen",
         {"DEMO"},
         {{"WAYFARER_MODE", "bigpicture"}},
         0,
         {"Wayfarer Big Picture: full screen for this run", "fullscreen=1", "flags=0x21"},
         {},
         ""},
        {"the demo ROM reaches the loop",
         {"DEMO"},
         {},
         0,
         {"rom resolved: ", "SnesInit: ok", "renderer initialized: sdl",
          "exit: RUN_FRAMES reached after 1 frames"},
         {"launcher: opening GUI", "Error:"},
         ""},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a run can leave config.ini or rom.cfg in the app folder
        // and so change what the next one finds.
        Install install;
        std::vector<std::string> args;
        // The real paths exist only once the install is made, so the table uses the two words and
        // they are replaced here. Other arguments pass through unchanged.
        for (const std::string& a : c.args)
            args.push_back(a == "DEMO" ? install.demo : a == "CHANGED" ? install.changed : a);
        const ProcessResult r = install.run(args, c.env);
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& part : c.err_has)
            EXPECT_TRUE(has(r.err, part)) << part << "\n--- stderr:\n" << r.err;
        for (const std::string& part : c.err_lacks)
            EXPECT_FALSE(has(r.err, part)) << part << "\n--- stderr:\n" << r.err;
        EXPECT_TRUE(has(r.out, c.out_has)) << r.out;
    }
}

TEST(DesktopStart, ADescriptorWithoutItsTwoFieldsStopsFirst) {
    for (const char* variant : {"no-name", "no-game-info"}) {
        SCOPED_TRACE(variant);
        Install install;
        // The option is wrong on purpose. Only the descriptor message may appear, which shows that
        // the descriptor is checked before the command line is parsed, and the missing config.ini
        // shows that it happens before any settings are written.
        const ProcessResult r = install.run({"--bogus"}, {{"PROBE_TITLE", variant}});
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "korvath_desktop_main: descriptor needs display_name and game_info\n");
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(install.app + "/config.ini"));
    }
}

// The launcher opens for a run a person watches unless something skips it; its stand-in
// cannot open a window, so the host falls back to its own ROM choice (here rom.cfg).
TEST(DesktopStart, LauncherSkips) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        const char* video;
        // Null leaves the variable as Install::run sets it.
        const char* no_launcher_env;
        bool opens;
    };
    const Case cases[] = {
        {"opens", {}, "offscreen", nullptr, true},
        {"KORVATH_NO_LAUNCHER", {}, "offscreen", "1", false},
        {"--no-launcher", {"--no-launcher"}, "offscreen", nullptr, false},
        {"--launcher with the dummy driver", {"--launcher"}, "dummy", nullptr, false},
        {"SkipLauncher with a cached ROM", {}, "offscreen", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Install install;
        // Gives every case a cached ROM, so a run that skips the launcher has something to start
        // without being given a path.
        write_file(install.app + "/rom.cfg", install.demo + "\n");
        // Taken from the start of the case's name, so renaming that case would silently stop
        // config.ini from being written for it.
        const bool skip = std::string(c.name).rfind("SkipLauncher", 0) == 0;
        if (skip) write_file(install.app + "/config.ini", "[General]\nSkipLauncher = 1\n");
        std::vector<std::pair<std::string, std::string>> env = {{"SDL_VIDEODRIVER", c.video}};
        // A driver other than the dummy one needs the display settings of this machine, which the
        // helper supplies.
        if (std::string(c.video) != "dummy") {
            const auto display = display_run_env();
            env.insert(env.end(), display.begin(), display.end());
        }
        if (c.no_launcher_env) env.push_back({"KORVATH_NO_LAUNCHER", c.no_launcher_env});
        // The launcher that opens ends by itself after two frames, as a quit.
        env.push_back({"VEX_SMOKE_FRAMES", "2"});
        const ProcessResult r = install.run(c.args, env);
        EXPECT_EQ(r.status, 0) << r.err;
        // The next three checks belong together: either the launcher opens and comes back without
        // a ROM, or it is skipped and the ROM from rom.cfg is resolved. A run in which both or
        // neither happened fails.
        EXPECT_EQ(has(r.err, "launcher: opening GUI"), c.opens) << r.err;
        EXPECT_EQ(has(r.err, "launcher: action=1 rom=(none)"), c.opens) << r.err;
        EXPECT_EQ(has(r.err, "rom resolved: " + install.demo), !c.opens) << r.err;
        EXPECT_EQ(has(r.err, "launcher skipped (SkipLauncher=1, cached rom)"), skip) << r.err;
    }
}

TEST(DesktopStart, MigrationsAreLogged) {
    Install install;
    // VolumeDown is left out of the file, and the message about both volume keys is expected all
    // the same.
    write_file(install.root.file("old.ini"),
               "[KeyMap]\nVolumeUp = Shift+=\n[GamepadMap]\nGamepadDeadzone = 10000\n");
    const ProcessResult r = install.run({"--config", install.root.file("old.ini"), install.demo});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "config: VolumeUp/VolumeDown moved from Shift+= / Shift+- to Keypad + / "
                           "Keypad - (rewriting config.ini)"))
        << r.err;
    EXPECT_TRUE(has(r.err, "config: GamepadDeadzone moved from the former default 10000 (30%) to "
                           "3277 (10%) (rewriting config.ini)"))
        << r.err;
}

TEST(DesktopStart, AudioSettingsAreNormalised) {
    struct Case {
        const char* sound;
        // The exact log line, so it pins the rate, the channel count and the buffer size together.
        // A rate of 8000 becomes 44100, sizes of 500 and 0 become 2048, and 7 channels become 2.
        const char* opened;
    };
    const Case cases[] = {
        {"AudioFreq = 8000\n", "audio device opened: freq=44100 (want 44100) ch=2 samples=512 "
                               "frames_per_block=735"},
        {"AudioFreq = 48000\nAudioSamples = 500\n",
         "audio device opened: freq=48000 (want 48000) ch=2 samples=2048 frames_per_block=800"},
        {"AudioChannels = 7\nAudioSamples = 0\n",
         "audio device opened: freq=32000 (want 32000) ch=2 samples=2048 frames_per_block=533"},
        {"EnableAudio = 0\n", "audio disabled in config"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        Install install;
        // The case's lines follow a first AudioFreq row. Where a case has a rate of its own the
        // later row wins, and where it has none the 32000 stays, as in the third case.
        write_file(install.root.file("my.ini"),
                   std::string("[Sound]\nAudioFreq = 32000\n") + c.sound);
        const ProcessResult r =
            install.run({"--config", install.root.file("my.ini"), install.demo});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.err, c.opened)) << r.err;
    }
    // The block is a sixtieth of a second: 44100 / 60 = 735 and 48000 / 60 = 800. The 533 in the
    // table above is 32000 / 60 = 533.3 without its fraction.
    EXPECT_EQ(host_audio_frames_per_block(44100), 735);
    EXPECT_EQ(host_audio_frames_per_block(48000), 800);
}

TEST(DesktopStart, ResumeStateIsRestoredAndDeleted) {
    Install install;
    // A snapshot of the demo ROM's machine after a few frames, made here.
    std::vector<uint8_t> rom = read_bytes(install.demo);
    // The machine is run inside the test process here, with the same game info as the title, so
    // that the program started below accepts its snapshot. The info is attached before SnesInit
    // starts the machine.
    rt_attach_game_info(&g_title_game_info);
    ASSERT_NE(SnesInit(rom.data(), rom.size()), nullptr);
    for (int frame = 0; frame < 3; ++frame)
        rt_run_frame(0);
    // rt_snapshot_size gives the room to reserve and rt_snapshot_save the bytes actually used, so
    // the buffer is cut to the second number before it is written out.
    std::vector<uint8_t> snapshot(rt_snapshot_size());
    snapshot.resize(rt_snapshot_save(snapshot.data(), snapshot.size()));
    ASSERT_FALSE(snapshot.empty());
    const std::string good = install.root.file("resume.sav");
    write_file(good, snapshot);
    ProcessResult r = install.run({"--resume-state", good, install.demo});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "resume state loaded: " + good)) << r.err;
    // A state that was restored is used up, and leaving it would bring the same moment back on a
    // later start. The two that fail to load below must stay on disk, and the game starts without
    // them, hence status 0.
    EXPECT_FALSE(fs::exists(good));

    const std::string broken = install.root.file("broken.sav");
    write_file(broken, std::string("KVSV not a state"));
    r = install.run({"--resume-state", broken, install.demo});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "resume state FAILED to load (kept): " + broken)) << r.err;
    EXPECT_TRUE(fs::exists(broken));

    // Larger than any snapshot of the machine: not even read.
    snapshot.resize(rt_snapshot_size() + 1);
    // The front of this file is still the snapshot that loaded above, with zeros added up to one
    // byte past the limit, so its size is what must get it refused.
    write_file(broken, snapshot);
    r = install.run({"--resume-state", broken, install.demo});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "resume state FAILED to load (kept): " + broken)) << r.err;
    EXPECT_TRUE(fs::exists(broken));
}

TEST(DesktopStart, SaveRamIsLoadedAtStartAndWrittenAtExit) {
    Install install;
    const std::string rom = install.root.file("sram.sfc");
    fs::copy_file(kRomDir + "/minimal_lorom_sram.sfc", rom);
    // The test makes the folder itself, so the run has a place to write save.srm.
    fs::create_directory(install.app + "/saves");
    const std::string srm = install.app + "/saves/save.srm";
    // This ROM is not the title's own dump, so it needs both the unverified switch and a title
    // without mods to start.
    const ProcessResult first =
        install.run({rom}, {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1"}, {"PROBE_TITLE", "no-mods"}});
    ASSERT_EQ(first.status, 0) << first.err;
    std::vector<uint8_t> written = read_bytes(srm);
    ASSERT_FALSE(written.empty()) << "written at exit";
    // Gives neighbouring bytes different values, so shifted or swapped data would be noticed. The
    // numbers wrap at 256: index 36 gives 253 and index 37 gives 260, stored as 4.
    for (size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<uint8_t>(i * 7 + 1);
    write_file(srm, written);
    const ProcessResult second =
        install.run({rom}, {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1"}, {"PROBE_TITLE", "no-mods"}});
    ASSERT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(read_bytes(srm), written) << "loaded at start, so the same bytes went back";
    // The first run left other bytes, so a backup with this pattern can come only from the second
    // run, which keeps the old file under this name when it writes the new one.
    EXPECT_EQ(read_bytes(srm + ".bak"), written) << "and the file was written again";
}

TEST(DesktopStart, ChipFirmwareIsFoundBesideTheRom) {
    Install install;
    const std::string rom = install.root.file("game.sfc");
    fs::copy_file(kRomDir + "/cx4_math.sfc", rom);
    // Placed next to the ROM in the root folder, while the program and its working folder are in
    // app. Finding it therefore depends on the search following the ROM's path.
    write_file(install.root.file("cx4.rom"), std::vector<uint8_t>(3072, 0));
    const ProcessResult r =
        install.run({rom}, {{"KORVATH_ALLOW_UNVERIFIED_ROM", "1"}, {"PROBE_TITLE", "no-mods"}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(has(r.err, "[cx4] firmware: " + install.root.file("cx4.rom"))) << r.err;
    EXPECT_FALSE(has(r.err, "data ROM missing")) << r.err;
}

TEST(DesktopStart, MissingConfigIniIsWrittenAsTheDefaultText) {
    struct Case {
        // Null runs the title as it is; a name selects another descriptor through PROBE_TITLE,
        // whose default text has a golden file of its own.
        const char* variant;
        const char* golden;
    };
    for (const Case& c : {Case{nullptr, "default_config.ini"},
                          Case{"key-variant", "default_config_key_variant.ini"}}) {
        SCOPED_TRACE(c.golden);
        Install install;
        std::vector<std::pair<std::string, std::string>> env;
        if (c.variant) env.push_back({"PROBE_TITLE", c.variant});
        const ProcessResult r = install.run({install.demo}, env);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(has(r.out, "[config.ini] Generated config.ini in the anchored directory\n"));
        // Compares the whole file, so a change to the default text must be made in both golden
        // files as well.
        EXPECT_EQ(read_file(install.app + "/config.ini"), read_file(kData + c.golden));
    }
}

// Where the executable's folder cannot be written, config.ini is looked for upwards from
// the working folder; with none anywhere writable the built-in values apply.
TEST(DesktopStart, ConfigIniOutsideAWritableExecutableFolder) {
    Install install;
    const std::string top = install.root.file("top"), deep = top + "/a/b";
    fs::create_directories(deep);
    // Put one folder above the working folder top/a/b, so it is found only by going up. The rate
    // of 22050 is not a default and shows in the log that this file was read.
    write_file(top + "/a/config.ini", "[Sound]\nVolume = 40\nAudioFreq = 22050\n");
    fs::permissions(top, fs::perms(0777));
    fs::permissions(top + "/a", fs::perms(0777));
    fs::permissions(deep, fs::perms(0777));
    // The program can still be read and started from here, but no config.ini can be created beside
    // it.
    fs::permissions(install.app, fs::perms(0555));
    // Built by hand because Install::run starts in the app folder and keeps the privileges of the
    // test. Without privileges the folder modes set above take effect even when the tests run as
    // root.
    ProcessRequest r;
    r.program = install.exe;
    r.args = {install.demo};
    r.cwd = deep;
    r.env = library_leak_env(kSuppressions);
    r.env.insert(
        r.env.end(),
        {{"SDL_VIDEODRIVER", "dummy"}, {"SDL_AUDIODRIVER", "dummy"}, {"KORVATH_RUN_FRAMES", "1"}});
    r.unprivileged = true;
    ProcessResult found = run_process(r);
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_TRUE(has(found.out, "Found config.ini in " + top + "/a\n")) << found.out;
    EXPECT_TRUE(has(found.err, "freq=22050")) << found.err;

    // Takes away the last places: the working folder becomes read-only, the file above it is
    // removed below, and the program's name no longer tells its folder.
    fs::permissions(deep, fs::perms(0555));
    r.argv0 = "probe"; // no folder to fall back on
    fs::remove(top + "/a/config.ini");
    ProcessResult none = run_process(r);
    EXPECT_EQ(none.status, 0) << none.err;
    EXPECT_TRUE(has(none.err, "Warning: could not write default config.ini to config.ini\n"));
    EXPECT_TRUE(has(none.err, "Warning: Unable to read config file config.ini\n"));
    // With nothing to read or write the run still has to start, on the values built into the
    // program. The rate of 32040 differs from the 22050 of the first run, so no setting was
    // carried over.
    EXPECT_TRUE(has(none.err, "config parsed: output=0 new_renderer=1 scale=0 fullscreen=0 "
                              "audio=1 freq=32040 samples=512"))
        << none.err;
    // Write permission is needed again so that the program inside can be deleted with the scratch
    // folder. The read-only working folder is empty, and removing it needs permission only on its
    // parent.
    fs::permissions(install.app, fs::perms(0755));
}

TEST(DesktopUtilities, CaptionsAndRateFromTheDescriptor) {
    // The descriptor is a local variable, so the global pointer must be put back before the test
    // returns or it would point at a dead object.
    const TitleDescriptor* saved = g_title;
    TitleDescriptor title;
    title.display_name = "Fen";
    // An empty title is treated as if it were not given: the caption is made from the display
    // name. The launcher caption and the frame rate likewise fall back when their fields are left
    // alone.
    title.window_title = "";
    host_take_title(&title);
    EXPECT_STREQ(g_host.window_caption, "Fen (Recompiled)");
    EXPECT_STREQ(g_host.launcher_caption, "Fen \u2014 Launcher");
    EXPECT_EQ(g_host.guest_hz, 60.098811862);
    // Titles that are given are used word for word, without the endings that the fallbacks add.
    title.window_title = "Window";
    title.launcher_title = "Lumo";
    title.guest_hz = 50.0;
    host_take_title(&title);
    EXPECT_STREQ(g_host.window_caption, "Window");
    EXPECT_STREQ(g_host.launcher_caption, "Lumo");
    EXPECT_EQ(g_host.guest_hz, 50.0);
    g_title = saved;
}

TEST(DesktopUtilities, TitleIdentityAndEnvironment) {
    TitleDescriptor title;
    title.env_prefix = "PROBE";
    title.rom_sha256 = ORRIN_TITLE_ROM_SHA256;
    // Mixed case on purpose: the digits must be read the same either way and give 0xD7E2643A.
    // Exactly eight are required, so the seven-digit value below fails, and so does the one ending
    // in G.
    title.rom_crc32 = "d7e2643A";
    const TitleDescriptor* saved = g_title;
    g_title = &title;
    u8 sha[32];
    u32 crc = 0;
    EXPECT_TRUE(host_parse_title_identity(sha, &crc));
    EXPECT_EQ(crc, 0xD7E2643Au);
    title.rom_crc32 = "D7E2643";
    EXPECT_FALSE(host_parse_title_identity(sha, &crc)) << "seven digits";
    title.rom_crc32 = "D7E2643G";
    EXPECT_FALSE(host_parse_title_identity(sha, &crc));

    // Only the hash fields matter here. The row matches first by SHA-256, and once that is emptied
    // nothing is left to match, as an empty hash must not count as equal to anything.
    RomKnownDump row{"x", ORRIN_TITLE_ROM_SHA256, nullptr, nullptr, nullptr};
    EXPECT_TRUE(host_identity_is_supported(&row));
    row.sha256 = "";
    EXPECT_FALSE(host_identity_is_supported(&row));
    const char* sha1s[] = {"abcdef"};
    // With no SHA-256 in the title the decision falls to its list of SHA-1 values, where upper and
    // lower case are equal.
    title.rom_sha256 = nullptr;
    title.accepted_sha1 = sha1s;
    title.accepted_sha1_count = 1;
    row.sha1 = "ABCDEF";
    EXPECT_TRUE(host_identity_is_supported(&row));

    // The lookup tries the KORVATH_ name first and then the title's own prefix, here PROBE_. A
    // variable that is set but empty does not hide the second one.
    setenv("KORVATH_PROBE_SWITCH", "", 1);
    setenv("PROBE_PROBE_SWITCH", "from the prefix", 1);
    EXPECT_STREQ(host_env("PROBE_SWITCH"), "from the prefix") << "empty counts as unset";
    setenv("KORVATH_PROBE_SWITCH", "own", 1);
    EXPECT_STREQ(host_env("PROBE_SWITCH"), "own");
    unsetenv("KORVATH_PROBE_SWITCH");
    unsetenv("PROBE_PROBE_SWITCH");
    EXPECT_EQ(host_env("PROBE_SWITCH"), nullptr);
    // Has to wait until after the lookups above, since they take the prefix from this descriptor.
    g_title = saved;

    TempDir dir;
    EXPECT_TRUE(host_mkdir(dir.file("saves").c_str()));
    EXPECT_TRUE(host_mkdir(dir.file("saves").c_str())) << "an existing folder is fine";
    write_file(dir.file("n.txt"), "2\n");
    std::FILE* f = std::fopen(dir.file("n.txt").c_str(), "r");
    int value = 0;
    // The result is the number of values read, as with scanf, so 1 means that the integer was
    // stored. The file stays open and belongs to the caller, who closes it below.
    EXPECT_EQ(host_read_int_file(f, "%d", &value), 1);
    EXPECT_EQ(value, 2);
    std::fclose(f);
}

} // namespace
