// Pellam as a program, in an install folder of its own under a virtual X display: scripted
// runs take screenshots, and what they leave behind is judged.
#include "menu_program.h"
#include "support/standin.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <utime.h>

namespace fs = std::filesystem;

// A step is a frame number and an action. Both presses come at frame 0 and the shot at frame 30,
// so the picture is taken at a fixed point of the animation.
TEST(PellamProgram, ScriptTakesOnlyItsShotAndEnds) {
    Install install;
    const ProcessResult run = install.run("0:down,0:a,30:shot,31:quit");
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(install.dir.file("shots")))
        files.push_back(entry.path().filename().string());
    // The whole folder is compared, so an extra picture or a launch.txt fails the test as well.
    EXPECT_EQ(files, std::vector<std::string>{"shot_01.bmp"});
    const std::vector<uint32_t> pixels = read_bmp(install.dir.file("shots/shot_01.bmp"));
    ASSERT_FALSE(pixels.empty());
    // Frame 30 of the OPTIONS screen on CONTROLS, the arrow shifted by its blink.
    const uint32_t crc = menu_keep_picture(pixels, "program_frame30");
    // The checksum is printed in hexadecimal on a mismatch, in the form the expected value is
    // written in.
    EXPECT_EQ(crc, 0x9c4dae01u) << std::hex << crc;
}

// One run walks through the pages in their order, R leading to the next one, and each shot gets a
// name that is looked up in the table of checksums. A step added or removed in the middle shifts
// what the later shots show.
TEST(PellamProgram, EveryPageScripted) {
    Install install;
    // Written before the start so that the pages have fixed settings to draw, whatever the
    // defaults are.
    write_file(install.dir.file("config.ini"),
               "[Controller]\r\nSourceP1 = 2\r\nGuidP1 = fake0\r\n[Sound]\r\nVolume = 60\r\n");
    write_file(install.dir.file("VERSION"), "1.4.2-rc\r\nsecond line\r\n"); // shown as V1.4.2-RC
    Script s;
    s.shot("title").then("down").then("a").shot("options_list");
    // The second A opens the capture, which is photographed while it waits; key=Up then answers
    // it, so the steps after it move the focus again.
    s.then("a").shot("controls").then("down").then("a").shot("controls_key_capture").then("key=Up");
    for (int i = 0; i < 7; ++i)
        s.then("down");
    s.then("right").then("a").shot("controls_rename").then("name=MY PAD");
    s.then("r").then("a").shot("video");
    s.then("r").then("a").shot("sound");
    s.then("r").then("a").shot("hotkeys").then("a").shot("hotkeys_capture").then("hot=F1");
    // Five steps down from the first entry reach the one that asks for a confirmation. The shot
    // shows the question, and the next R goes on to the saves page.
    s.then("r").then("a");
    for (int i = 0; i < 5; ++i)
        s.then("down");
    s.then("a").shot("system_confirm");
    s.then("r").then("a").shot("saves_no_save");
    s.then("r").then("a").then("down").shot("updates");
    s.then("r").then("a").then("down").shot("about");
    // START opens the question of who plays. pad0 is taken for player 1; a second pad0 only brings
    // up the toast, and kbd then settles player 2.
    s.then("start").shot("picker_player1").then("pad0").shot("picker_player2");
    s.then("pad0").shot("toast").then("kbd");
    const ProcessResult run = install.run(s.done());
    ASSERT_EQ(run.status, 0) << run.err;
    // Every shot named in the script has its row here. A deliberate change to how a page is drawn
    // changes the checksum of its picture, and the row has to follow.
    const std::map<std::string, uint32_t> pinned = {
        {"title", 0xa997e167},
        {"options_list", 0xc07f970a},
        {"controls", 0xfa2ae8f5},
        {"controls_key_capture", 0xf7953be2},
        {"controls_rename", 0x4495d31b},
        {"video", 0x6b5ddf3},
        {"sound", 0xee59d68c},
        {"hotkeys", 0x18200b2a},
        {"hotkeys_capture", 0x6f1afd42},
        {"system_confirm", 0x7692eb5a},
        {"saves_no_save", 0x8f2ee0a3},
        {"updates", 0xaedc1316},
        {"about", 0x9c2bb0a7},
        {"picker_player1", 0xfefcf169},
        {"picker_player2", 0xe38e6ad6},
        {"toast", 0xa8244b5f}};
    expect_pinned_shots(install, s, "program_", pinned);
    // The run writes the command line it would start to launch.txt, which makes the launch visible
    // without a game in the folder.
    EXPECT_EQ(read_file(install.dir.file("shots/launch.txt")),
              "\"" + install.root() + "orrin\" --no-launcher")
        << "the game starts once player 2 has chosen";
    // The script has captured a key, a name and a hotkey by now, so a missing file shows that
    // captures alone write nothing here.
    EXPECT_FALSE(fs::exists(install.dir.file("keybinds.ini"))) << "no file without PELLAM_SAVE";
}

TEST(PellamProgram, SavesPageWithASaveAndAKeyStoredByTheScript) {
    Install install;
    fs::create_directories(install.dir.file("saves"));
    write_file(install.dir.file("saves/save.srm"), std::string(8192, '\0'));
    // A fixed time, so the save line's date is the same on every run.
    const utimbuf when{1773489600, 1773489600}; // 2026-03-14 12:00 UTC
    // Set after the file is written, because writing would stamp it with the present time. The run
    // also gets TZ=UTC, so the date does not depend on the machine's time zone.
    utime(install.dir.file("saves/save.srm").c_str(), &when);
    Script s;
    s.then("down").then("a");
    for (int i = 0; i < 5; ++i)
        s.then("down");
    // Five steps up return from the saves entry to the first page of the list. There A, down and A
    // open the capture for the "up" binding.
    s.shot("saves_with_save").then("up").then("up").then("up").then("up").then("up");
    s.then("a").then("down").then("a").then("key=Z");
    const ProcessResult run = install.run(s.done(), {{"PELLAM_SAVE", "1"}, {"TZ", "UTC"}});
    ASSERT_EQ(run.status, 0) << run.err;
    const uint32_t crc =
        menu_keep_picture(read_bmp(install.dir.file("shots/shot_01.bmp")), "program_saves_with_save");
    EXPECT_EQ(crc, 0x0576499eu) << std::hex << crc;
    // The two bindings trade keys: Z belonged to "b" and goes to "up", so "b" receives Up, the key
    // that "up" gave away. No key is left on two buttons.
    const std::string keybinds = read_file(install.dir.file("keybinds.ini"));
    EXPECT_NE(keybinds.find("up      = Z"), std::string::npos) << keybinds;
    EXPECT_NE(keybinds.find("b       = Up"), std::string::npos) << "Z moved off B";
}

// An unknown driver name makes SDL's start fail before any window exists, so the exit code and the
// message on standard error are all there is to judge.
TEST(PellamProgram, AVideoDriverSdlCannotStartEndsWithOne) {
    Install install;
    const ProcessResult run = install.run("0:quit", {{"SDL_VIDEODRIVER", "no-such-driver"}}, false);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find("SDL could not start"), std::string::npos) << run.err;
    // is_empty throws when the folder is missing, so this also relies on the install having
    // created it.
    EXPECT_TRUE(fs::is_empty(install.dir.file("shots")));
}

// The same setting is tried three times. With neither Shift nor a pad the game is started at once
// behind a hidden window; each of the other two alone is enough to show the menu.
TEST(PellamProgram, StartGameDirectlySkipsTheMenuUnlessShiftIsHeldOrThePickerAsks) {
    enum Case { kPlain, kShift, kPad };
    for (Case c : {kPlain, kShift, kPad}) {
        TempDir dir;
        fs::create_directories(dir.file("pellam"));
        // The program sits one folder below config.ini, and the plain case expects orrin beside
        // config.ini, in the parent of the program's folder.
        fs::copy_file(PELLAM_PROBE, dir.file("pellam/Pellam"));
        write_file(dir.file("config.ini"), "[General]\r\nSkipLauncher = 1\r\n");
        ProcessRequest r =
            xvfb_run_request(600, "1280x800x24", dir.file("pellam/Pellam"), {}, dir.path());
        r.env.insert(r.env.end(), {{"PROBE_RECORD", dir.file("record.txt")},
                                   {"SDL_AUDIODRIVER", "dummy"},
                                   {"PELLAM_SCRIPT", "\x7f"},
                                   {"PELLAM_SHOTDIR", "\x7f"},
                                   {"PROBE_SHIFT", c == kShift ? "1" : "\x7f"},
                                   {"PROBE_PAD", c == kPad ? "1" : "\x7f"}});
        const ProcessResult run = run_process(r);
        ASSERT_EQ(run.status, 0) << run.err;
        // The probe writes down what the program decided, so the test needs neither a game nor a
        // look at the window.
        EXPECT_EQ(read_file(dir.file("record.txt")),
                  c != kPlain ? "menu window=shown\n"
                              : "run \"" + dir.path() + "/orrin\" --no-launcher window=hidden\n")
            << "with a pad connected the picker asks first, in the window";
    }
}

namespace {
// The setup pack beside Pellam, its setup build the stand-in playing the prepare script, and
// a ROM that every check takes; the variables that point the stand-in at the script.
std::vector<std::pair<std::string, std::string>> pack_install(const Install& install,
                                                              const std::string& prepare) {
    fs::create_directories(install.dir.file("korvath"));
    program_install(ORRIN_STANDIN, install.dir.file("orrin"));
    // An expected value of 0 accepts any readable file, which is why the three bytes "rom" pass as
    // the game.
    write_file(install.dir.file("rom_identity.txt"), "expected_crc32 = 0\r\n");
    write_file(install.dir.file("game.sfc"), "rom");
    write_file(install.dir.file("prepare.txt"), prepare);
    // Handed back instead of set in this process, so the variables reach only the run they are
    // passed to.
    return {{"STANDIN_ORRIN_PREPARE", install.dir.file("prepare.txt")},
            {"STANDIN_ORRIN_RECORD_DIR", install.dir.path()}};
}
} // namespace

TEST(PellamProgram, FirstRunBuildsTheGameThroughPrepareMode) {
    Install install;
    // The build has to make build/orrin itself; without it, exit code 0 would count as a failure
    // and the later steps would find no START GAME.
    const auto env = pack_install(install, "out progress 0.00 Checking the setup pack\\r\\n\n"
                                           "out progress 0.60 Compiling the game\\n\nmake build/orrin\n"
                                           "out progress 1.00 Ready to play\\n\nexit 0\n");
    // The ROM picked, BUILD THE GAME, then READY TO PLAY's A, START GAME and who plays.
    const ProcessResult run =
        install.run("1:a,2:a,3:waitbuild,40:a,41:start,42:pad0,43:kbd,44:quit", env);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(install.dir.file("build/orrin")));
    // Both the program and the ROM are named in the command: the game lies in build/ while the ROM
    // stays in the install root.
    EXPECT_EQ(read_file(install.dir.file("shots/launch.txt")),
              "\"" + install.root() + "build/orrin\" --no-launcher --rom \"" + install.root() + "game.sfc\"")
        << "the game folder is the build folder now";
}

TEST(PellamProgram, AScriptThatQuitsDuringTheBuildEndsIt) {
    Install install;
    const auto env = pack_install(install, "out progress 0.02 Getting the build tools\\n\nwait 60000\n");
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult run = install.run("1:a,2:a,30:quit", env);
    ASSERT_EQ(run.status, 0) << run.err;
    // The limit leaves room for the virtual display to start, yet stays below the 60 s the build
    // would wait if quitting did not end it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(40)) << "not the 60 s build";
    // Without this record a build that never started would also end quickly and pass the time
    // check.
    EXPECT_TRUE(standin_record(install.dir.path(), "orrin").found) << "the build had started";
    EXPECT_FALSE(fs::exists(install.dir.file("build/orrin")));
}

TEST(PellamProgram, QuittingDuringAnUpdateCheckEndsCurl) {
    Install install;
    TempDir bin;
    program_install(ORRIN_STANDIN, bin.file("curl"));
    // getenv returns null for an unset variable, and adding null to a string is undefined, hence
    // the fallback below.
    const char* path = std::getenv("PATH");
    // OPTIONS, on to UPDATES, CHECK NOW; curl never answers.
    const auto start = std::chrono::steady_clock::now();
    // Six R presses lead from the first page to UPDATES; A enters it, down moves to CHECK NOW and
    // A starts the check. The shot at frame 30 comes while curl is still hanging.
    const ProcessResult run =
        install.run("1:down,2:a,3:r,4:r,5:r,6:r,7:r,8:r,9:a,10:down,11:a,30:shot,31:quit",
                    {{"PATH", bin.path() + ":" + (path ? path : "/usr/bin:/bin")},
                     {"STANDIN_CURL_SLEEP_MS", "hang"},
                     {"STANDIN_CURL_RECORD_DIR", install.dir.path()}});
    ASSERT_EQ(run.status, 0) << run.err;
    // Below the 20 s the check itself would allow, so a quick end can come only from quitting.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "not the 20 s wait";
    EXPECT_TRUE(standin_record(install.dir.path(), "curl").found) << "the check had started";
    const uint32_t crc = menu_keep_picture(read_bmp(install.dir.file("shots/shot_01.bmp")), "program_checking");
    EXPECT_EQ(crc, 0x57bcd594u) << "CHECK NOW with two dots at frame 30 " << std::hex << crc;
}
