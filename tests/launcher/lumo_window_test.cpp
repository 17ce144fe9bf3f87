// lumo_run_window as the host meets it: lumo-run as a child on the test's virtual display
// (start-up, the boot trace, the window's size, the actions that need no pages), and the
// hand-back of every action without a window.
#include "launcher_window.h"

#include "launcher/lumo_theme.h"
#include "launcher/lumo_window.h"
#include "platform/image_file.h"
#include "support/process_run.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Run {
    ProcessResult result;
    std::string folder;
};

// lumo-run in the folder with its config.ini there, on the shared display.
ProcessResult lumo_run(const std::string& folder,
                       std::vector<std::pair<std::string, std::string>> env,
                       std::vector<std::string> args = {}) {
    ProcessRequest r;
    r.program = LUMO_RUN;
    // The path is passed even when the test wrote no config.ini, so lumo-run has to cope with a
    // file that is not there.
    r.args = {"--config", folder + "/config.ini"};
    r.args.insert(r.args.end(), args.begin(), args.end());
    // Relative names in a script, such as shot:1.png, land in the test's own folder because the
    // child runs there.
    r.cwd = folder;
    r.env = {{"DISPLAY", launcher_display().name()},
             {"SDL_VIDEODRIVER", "x11"},
             {"VEX_SCRIPT", "\x7f"},
             {"VEX_SMOKE_FRAMES", "\x7f"},
             {"VEX_BOOT_TIMING", "\x7f"},
             {"PSX_LAUNCHER_BOOT_TIMING", "\x7f"},
             {"VEX_FORCE_SCALE", "\x7f"},
             {"VEX_FORCE_USABLE_BOUNDS", "\x7f"},
             {"LUMO_PICKER_SELFTEST", "\x7f"},
             {"TESSEL_NETPLAY_LAUNCH", "\x7f"}};
    const auto mesa = mesa_window_env();
    r.env.insert(r.env.end(), mesa.begin(), mesa.end());
    // The caller's pairs go last, so a name can occur twice. The case without a display driver
    // puts its SDL_VIDEODRIVER behind the x11 entry above and relies on the later one.
    r.env.insert(r.env.end(), env.begin(), env.end());
    return run_process(r);
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// An image that could not be loaded has no bytes in rgb, so sizes are checked before pixels are
// indexed.
struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};
Png read_png(const std::string& path) {
    Png png;
    if (uint8_t* data = image_file_load(path.c_str(), 3, &png.width, &png.height, nullptr)) {
        // Three bytes a pixel were asked for, hence the factor 3. The bytes are copied because the
        // loader's buffer has to go back through image_file_free.
        png.rgb.assign(data, data + size_t(png.width) * size_t(png.height) * 3);
        image_file_free(data);
    }
    return png;
}

TEST(LumoRun, SmokeFramesEndAsQuitAfterThreePresentedFrames) {
    ASSERT_FALSE(launcher_display().name().empty());
    TempDir dir;
    // The script asks for one shot more than there are smoke frames, so the missing fourth file
    // shows where the run stopped.
    const ProcessResult r =
        lumo_run(dir.path(), {{"VEX_SMOKE_FRAMES", "3"},
                              {"VEX_BOOT_TIMING", "1"},
                              {"VEX_SCRIPT", "shot:1.png;shot:2.png;shot:3.png;shot:4.png"}});
    EXPECT_EQ(r.status, 0) << r.err;
    // The line break belongs to the expected text: it proves that the path is empty and not just
    // that the line begins this way.
    EXPECT_TRUE(has(r.out, "action=1 path=\n")) << r.out;
    // One shot a presented frame: the fourth frame never started.
    for (const char* name : {"1.png", "2.png", "3.png"})
        EXPECT_TRUE(fs::exists(dir.file(name))) << name;
    EXPECT_FALSE(fs::exists(dir.file("4.png")));
    // A null result means that the trace marks were found in this order, from start-up through the
    // first swap to the closing of input, back end and platform.
    EXPECT_EQ(first_out_of_order(
                  r.err, {"[boot-timing] +", "lumo:run_window:enter", "lumo:platform_open:begin",
                          "lumo:platform_open:window+gl_ready", "lumo:model+binds_ready",
                          "lumo:backend_run:begin", "lumo:imgui_gl_ready", "lumo:textures_loaded",
                          "lumo:fonts_built", "lumo:first_swap", "lumo:action_requested", "lumo:input_closed",
                          "lumo:backend_closed", "lumo:platform_closed"}),
              nullptr)
        << r.err;
    EXPECT_FALSE(fs::exists(dir.file("imgui.ini")));
    // With no size file to begin with, the default of 1100 by 880 is what gets saved on leaving.
    EXPECT_EQ(read_file(dir.file("launcher-window.ini")),
              "# Launcher dimensions in logical UI units.\nlogical_width=1100\nlogical_height=880\n");
}

TEST(LumoRun, LauncherShotKeepsTheClearColourBelowTheFooter) {
    TempDir dir;
    const ProcessResult r = lumo_run(dir.path(), {{"VEX_SCRIPT", "wait:3;shot:out/empty.png;quit"}});
    // The failed shot does not stop the script: the quit after it is still carried out.
    EXPECT_TRUE(has(r.out, "action=1")) << r.err;
    // The folder must be there: the shot makes none and says it failed.
    EXPECT_TRUE(has(r.err, "[dbg] shot FAILED -> out/empty.png")) << r.err;

    // The same script runs again with the folder in place, so the folder is the one difference
    // between the two runs.
    fs::create_directory(dir.file("out"));
    const ProcessResult again =
        lumo_run(dir.path(), {{"VEX_SCRIPT", "wait:3;shot:out/empty.png;quit"}});
    EXPECT_TRUE(has(again.err, "[dbg] shot -> out/empty.png (1100x880)")) << again.err;
    const Png png = read_png(dir.file("out/empty.png"));
    // Fatal on purpose: the pixel index below takes rows of 1100 pixels for granted and would run
    // past the buffer of a smaller image.
    ASSERT_EQ(png.width, 1100);
    ASSERT_EQ(png.height, 880);
    // The default theme's background band ends in the clear colour at the bottom edge, below
    // the footer and between its scan lines.
    LumoTheme theme;
    lumo_theme_default(&theme);
    const LumoColour bg = theme.colours[kLumoColBackground];
    // Adding 0.5 before the cut rounds to the nearest byte: a channel of 0.039 gives 9.945, then
    // 10.445, and so 10.
    const int want[3] = {int(bg.r * 255 + 0.5f), int(bg.g * 255 + 0.5f), int(bg.b * 255 + 0.5f)};
    // Row 878 is the last but one of 880, sampled near the left edge, in the middle and near the
    // right edge.
    for (const auto& [x, y] : std::vector<std::pair<int, int>>{{4, 878}, {550, 878}, {1094, 878}}) {
        // Row times width plus column, times three bytes: for 4,878 that is (965,800 + 4) * 3 =
        // 2,897,412.
        const uint8_t* p = &png.rgb[(size_t(y) * 1100 + size_t(x)) * 3];
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], want[c], 1) << x << "," << y << " channel " << c;
    }
}

TEST(LumoRun, WindowSizeFollowsTheIniTheUsableAreaAndTheScale) {
    struct Case {
        const char* name;
        const char* ini; // null: none
        std::vector<std::pair<std::string, std::string>> env;
        const char* script;
        int shot_width, shot_height; // the window's pixels
        // The saved size is in logical units, so it is the pixel size divided by the scale: 2000
        // by 1600 at scale 2 is kept as 1000 by 800. A scale of 5 is not taken up, so there the
        // pixels are saved unchanged. In the small area both sides shrink by the same 0.8, from
        // 1100 by 880 to 880 by 704.
        int width, height;           // what launcher-window.ini keeps
    } cases[] = {
        {"no file", nullptr, {}, "shot:s.png;quit", 1100, 880, 1100, 880},
        {"from the file", "logical_width=1000\nlogical_height=700\n", {}, "shot:s.png;quit", 1000,
         700, 1000, 700},
        {"small usable area", nullptr, {{"VEX_FORCE_USABLE_BOUNDS", "1366x768"}}, "shot:s.png;quit",
         880, 704, 880, 704},
        {"scale 2", nullptr, {{"VEX_FORCE_SCALE", "2"}}, "size:2000x1600;shot:s.png;quit", 2000,
         1600, 1000, 800},
        {"scale 5 is ignored", nullptr, {{"VEX_FORCE_SCALE", "5"}},
         "size:2000x1600;shot:s.png;quit", 2000, 1600, 2000, 1600},
    };
    // Not const, because the case's script is added to its environment inside the loop.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder for each case, since the size file saved by one run would set the size of
        // the next.
        TempDir dir;
        if (c.ini) write_file(dir.file("launcher-window.ini"), c.ini);
        c.env.push_back({"VEX_SCRIPT", c.script});
        const ProcessResult r = lumo_run(dir.path(), c.env);
        EXPECT_TRUE(has(r.out, "action=1")) << r.err;
        const Png png = read_png(dir.file("s.png"));
        EXPECT_EQ(png.width, c.shot_width);
        EXPECT_EQ(png.height, c.shot_height);
        // The whole file is compared, so the case that starts from a file without the comment line
        // also shows that saving writes that line.
        EXPECT_EQ(read_file(dir.file("launcher-window.ini")),
                  "# Launcher dimensions in logical UI units.\nlogical_width=" +
                      std::to_string(c.width) + "\nlogical_height=" + std::to_string(c.height) +
                      "\n");
    }
}

TEST(LumoRun, ActionsWithoutAWindow) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> env;
        // A case lists just the telling parts of the output; anything printed between them is
        // allowed.
        std::vector<std::string> lines; // in stdout or stderr
    } cases[] = {
        {"no display driver",
         {{"SDL_VIDEODRIVER", "no-such-driver"}},
         {"action=2 path=\n", "[launcher] SDL_Init failed: "}},
        {"picker self-test without a dialog program",
         {{"LUMO_PICKER_SELFTEST", "1"}, {"PATH", "/nonexistent"}},
         {"[picker-selftest] native_available=0\n", "[picker-selftest] result=0 path=[]\n",
          "[picker-selftest] builtin_fallback=yes\n", "action=2 path=\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A setting that is there beforehand, so that an unwanted rewrite of the file would be
        // noticed.
        write_file(dir.file("config.ini"), "[Graphics]\nWindowScale = 3\n");
        const ProcessResult r = lumo_run(dir.path(), c.env);
        // A window that could not open is reported through action=2 in the output, while the
        // process still ends with status 0.
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(has(r.out + r.err, line)) << line << "\n" << r.out << r.err;
        // Nothing is written when no window opened.
        EXPECT_EQ(read_file(dir.file("config.ini")), "[Graphics]\nWindowScale = 3\n");
        // The size file is not made either, as there was no window whose size could be kept.
        EXPECT_FALSE(fs::exists(dir.file("launcher-window.ini")));
    }
}

// A host that hands in no frame loop gets the answer of a window that could not open, and
// nothing is written.
TEST(LumoWindow, WithoutAFrameLoopNoWindowOpens) {
    TempDir dir;
    const std::string config = dir.file("config.ini");
    write_file(config, "[Graphics]\nWindowScale = 3\n");
    LumoHostDesc desc{};
    desc.config_path = config.c_str();
    LumoSettings settings{};
    char out[64] = "unchanged";
    // This test calls the launcher inside the test process, where the frame loop is a setting of
    // its own and not an argument of lumo_run_window.
    lumo_set_frame_loop(nullptr);
    EXPECT_EQ(lumo_run_window("Launcher", &settings, &desc, ".", "game.sfc", out, sizeof out),
              kLumoWindowFailed);
    EXPECT_STREQ(out, "unchanged");
    // The file says 3 but the host's settings stay at 0, so nothing read from the config reaches
    // them when no window opens.
    EXPECT_EQ(settings.window_scale, 0);
    EXPECT_EQ(read_file(config), "[Graphics]\nWindowScale = 3\n");
    EXPECT_FALSE(fs::exists(dir.file("launcher-window.ini")));
}

TEST(LumoRun, ClosingTheInGameLauncherResumesTheGame) {
    TempDir dir;
    // The same ending by smoke frames gives action=1 with an empty path outside a game. With
    // --in-game it turns into action=0 with the path of the given game.
    const ProcessResult r =
        lumo_run(dir.path(), {{"VEX_SMOKE_FRAMES", "1"}}, {"--in-game", "--rom", "game.sfc"});
    EXPECT_TRUE(has(r.out, "action=0 path=game.sfc\n")) << r.out << r.err;
}

// The model as the frame loop leaves it, handed back to a host.
class HandBack : public ::testing::Test {
  protected:
    void SetUp() override {
        write_file(config, "[Graphics]\nWindowScale = 2\n");
        // The description holds a heap copy of the path, which TearDown releases with free to
        // match strdup.
        desc.config_path = strdup(config.c_str());
        desc.system_name = "SUPER NINTENDO";
        settings.window_scale = 2;
        // Starts as 1 so that a test can see whether the hand-back cleared it or left it alone.
        settings.netplay_launch.settled = 1;
        lumo_model_init(model.get(), &settings, &desc, "initial.sfc");
        // Taken after the model is initialised and before a test edits it, so it holds the
        // settings as they were when the window opened. An edit to model->settings then differs
        // from it.
        snapshot = model->settings;
    }
    void TearDown() override { free(const_cast<char*>(desc.config_path)); }
    LumoAction hand_back(int32_t request) {
        // Stands in for the end of the frame loop: the request is what the loop would leave
        // behind, and the fixture's members play the host's side.
        return lumo_window_hand_back(model.get(), request, &snapshot, &settings, &desc,
                                     "initial.sfc", out, sizeof out);
    }

    TempDir dir;
    // Built from dir, so it has to be declared after it: members are initialised in the order of
    // their declaration.
    std::string config = dir.file("config.ini");
    LumoHostDesc desc{};
    LumoSettings settings{};
    LumoSettings snapshot{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    // The marker text shows whether a hand-back wrote a path at all.
    char out[1024] = "unchanged";
};

TEST_F(HandBack, PlayCopiesTheGameOutAndWritesChangedKeys) {
    // Play leaves the relaunch path as it was: none in a fresh process, else the one an
    // earlier rebuild hand-back set (only a new window clears it).
    char before[512] = "";
    // The relaunch path belongs to the process and not to the fixture, so the test compares before
    // and after and does not expect it to be empty.
    const int had = lumo_take_relaunch_path(before, sizeof before);
    model->settings.window_scale = 4;
    EXPECT_EQ(hand_back(kLumoExitPlay), kLumoPlay);
    EXPECT_STREQ(out, "initial.sfc");
    // The changed scale reaches both sides, the host's settings here and the config file in the
    // next check.
    EXPECT_EQ(settings.window_scale, 4);
    EXPECT_TRUE(has(read_file(config), "WindowScale = 4")) << read_file(config);
    char relaunch[512] = "";
    EXPECT_EQ(lumo_take_relaunch_path(relaunch, sizeof relaunch), had);
    EXPECT_STREQ(relaunch, before);
}

TEST_F(HandBack, QuitClearsTheNetplayLaunch) {
    EXPECT_EQ(hand_back(kLumoExitQuit), kLumoQuit);
    // SetUp left this at 1, so the 0 comes from the hand-back.
    EXPECT_EQ(settings.netplay_launch.settled, 0);
    EXPECT_STREQ(out, "unchanged");
    // A loop that ended with no choice made counts as quitting too.
    EXPECT_EQ(hand_back(kLumoKeepRunning), kLumoQuit);
    // No setting was changed in the model, so the file stays byte for byte as it was.
    EXPECT_EQ(read_file(config), "[Graphics]\nWindowScale = 2\n");
}

TEST_F(HandBack, RebuildKeepsTheRelaunchPathUntilTaken) {
    // The path starts in the model and is asked for later without one, so the hand-back has to
    // store it outside the model.
    std::snprintf(model->relaunch_path, sizeof model->relaunch_path, "%s", "build/relaunch.cmd");
    EXPECT_EQ(hand_back(kLumoExitRebuild), kLumoRebuild);
    EXPECT_STREQ(out, "initial.sfc");
    // Taking the path does not use it up: the second call gives 1 and the same text again.
    for (int taken = 0; taken < 2; ++taken) {
        char relaunch[512] = "";
        EXPECT_EQ(lumo_take_relaunch_path(relaunch, sizeof relaunch), 1);
        EXPECT_STREQ(relaunch, "build/relaunch.cmd");
    }
}

TEST_F(HandBack, LeavingAtOnceHandsNothingBack) {
    // This flag outranks the request: although Play is asked for and the scale was changed to 4,
    // the host's settings, the netplay state, the path and the file all stay as they were.
    model->leave_now = 1;
    model->settings.window_scale = 4;
    EXPECT_EQ(hand_back(kLumoExitPlay), kLumoLeftAtOnce);
    EXPECT_EQ(settings.window_scale, 2);
    EXPECT_EQ(settings.netplay_launch.settled, 1);
    EXPECT_STREQ(out, "unchanged");
    EXPECT_EQ(read_file(config), "[Graphics]\nWindowScale = 2\n");
}

} // namespace
