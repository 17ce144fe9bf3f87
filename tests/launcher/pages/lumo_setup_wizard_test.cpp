/*
 * Plays the first-run setup wizard frame by frame, with fake host hooks in place of the real
 * toolchain install, source generation and rebuild. A button press starts a job, the model's
 * job_busy stays set while it runs, and drawing further frames is what brings its outcome into the
 * model and onto the screen. The fake hooks and the built-in file browser are shared by all tests
 * in the process, so WizardFixture resets the hooks at the start and closes the browser at the
 * end. Tests that must see a job running hold the hooks before the press and release them
 * afterwards.
 */
#include "launcher/pages/lumo_setup_wizard.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_picker_front.h"
#include "tests/launcher/fake_host_hooks.h"
#include "tests/launcher/pages/page_keys.h"
#include "tests/support/temp_dir.h"
#include "services/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {
using namespace std::chrono_literals;

// ImGui finds windows by name, so this has to match the wizard's window title exactly for press(),
// focus() and window() to work.
constexpr const char* kWizard = "First-run setup";
constexpr const char* kOverlay = "Setup progress";

// The SNES setup build with fake hooks, its model and a headless frame to draw the wizard in.
struct WizardFixture {
    TempDir dir;
    std::string rom;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    LumoTheme theme{};
    ImGuiFrame ui;
    // Declared after ui because it is built from it; members are constructed in the order they are
    // declared.
    PageDriver page{ui};
    std::function<void()> draw = [this] { lumo_page_setup_wizard(model.get(), &theme); };

    explicit WizardFixture(const std::function<void(LumoHostDesc&)>& adjust = {}) {
        // Comes first, since the fake hooks keep their settings and recorded calls from the
        // previous test.
        fake_hooks_reset();
        rom = dir.file("Glimmerfen.sfc");
        write_file(rom, std::string(2048, 'r'));
        desc.title = "Glimmerfen";
        desc.host_keeps_choices = 1; // nothing written beside the test program
        // Installed before adjust runs, so a test can still replace or remove single hooks, as the
        // confirmation test does.
        fake_hooks_install_snes_setup(desc);
        fake_hooks().toolchain.pause_ms = fake_hooks().prepare.pause_ms = 0;
        fake_hooks().rebuild.pause_ms = 0;
        // Has to come before lumo_model_init, which receives the finished description.
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        lumo_theme_default(&theme);
    }
    ~WizardFixture() {
        // Released before the wait below: a job still held when a test stops early would never
        // finish, and the loop would not end.
        fake_hooks_release();
        while (model->job_busy)
            frames(1);
        // Closed with null, meaning no file was picked, so a browser left open does not carry over
        // into the next test.
        lumo_picker_builtin_close(nullptr);
    }
    std::string frame() { return page.frame(draw); }
    // Frames until the job is over (with a pause between); every text drawn, in order.
    std::string frames(int at_most = 20000) {
        std::string all;
        for (int i = 0; i < at_most; ++i) {
            all += frame();
            if (!model->job_busy) break;
            std::this_thread::sleep_for(100us);
        }
        return all;
    }
    bool press(const char* window, const char* label) { return page.press(window, label, draw); }
};

size_t at(const std::string& text, const char* part) { return text.find(part); }
} // namespace

// Matching ignores case and accepts a name inside a longer text, as in "my psx box". The kinds are
// 1 for PlayStation, 2 for Game Boy Advance and 3 for Super Nintendo; unknown, empty and null
// names give 0.
TEST(LumoSetupWizard, ConsoleKindByName) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {
        {"Sony PlayStation", 1}, {"PLAYSTATION", 1}, {"my psx box", 1}, {"PS1", 1},
        {"Game Boy Advance", 2}, {"gba", 2},         {"Super Nintendo", 3}, {"SUPER NINTENDO", 3},
        {"snes", 3},             {"Genesis", 0},     {"", 0},               {nullptr, 0},
    };
    // The null name is replaced in the message because streaming a null char pointer is undefined.
    for (const auto& c : cases)
        EXPECT_EQ(lumo_console_kind(c.name), c.kind) << (c.name ? c.name : "(null)");
}

// The whole road of a setup build: build tools, the ROM, generate, rebuild, relaunch.
TEST(LumoSetupWizard, SnesRoadFromBuildToolsToRelaunch) {
    WizardFixture f;
    // The path the fake rebuild reports; it has to arrive unchanged in relaunch_path at the end of
    // the road.
    fake_hooks().rebuild.result = f.dir.file("relaunch.sh");
    std::string text = f.frame();
    text = f.frame();
    EXPECT_TRUE(has(text, "Build tools")) << text;
    EXPECT_TRUE(has(text, "Glimmerfen builds game sources on your machine.")) << text;

    // Held, so a job quicker than the press's own frames is still seen running.
    fake_hooks_hold();
    // ImGui does not display what follows ## in a label; it only makes the id distinct, so the
    // button reads Next.
    ASSERT_TRUE(f.press(kWizard, "Next##tc_next"));
    EXPECT_TRUE(f.model->job_busy);
    text = f.frame();
    EXPECT_TRUE(has(text, "Installing build tools…")) << text;
    // Only now can the install finish; frames() then draws until the job is over, and the next
    // frame shows the page that follows.
    fake_hooks_release();
    f.frames();
    text = f.frame();
    EXPECT_TRUE(has(text, "Build tools ready — continue with BIOS and disc.")) << text;
    EXPECT_TRUE(has(text, "Setup required")) << text;
    EXPECT_TRUE(has(text, "Glimmerfen needs a playable Super Nintendo ROM before you can launch."))
        << text;
    EXPECT_TRUE(has(text, "1. ROM image")) << text;
    EXPECT_TRUE(has(text, "2. Generate C sources & rebuild")) << text;
    EXPECT_TRUE(has(text, "Needed")) << text;

    // Browse opens the built-in browser inside the wizard; choosing the ROM marks it OK.
    ASSERT_TRUE(f.press(kWizard, "Browse ROM##setup"));
    ASSERT_TRUE(lumo_picker_builtin().open);
    EXPECT_TRUE(lumo_picker_builtin().embedded);
    f.frame();
    // The wizard's window is 720 wide while the browser is shown inside it.
    EXPECT_EQ(PageDriver::window(kWizard)->Size.x, 720.0f);
    // Closing with a path counts as choosing that file. The choice is checked only after more
    // frames have been drawn.
    lumo_picker_builtin_close(f.rom.c_str());
    f.frame();
    text = f.frame();
    EXPECT_STREQ(f.model->game_path, f.rom.c_str());
    EXPECT_TRUE(has(text, "OK")) << text;

    // What the fake generate step reports as its output; the recorded rebuild call further down
    // carries this same path.
    fake_hooks().prepare.result = f.rom;
    fake_hooks_hold();
    ASSERT_TRUE(f.press(kWizard, "Generate & rebuild…"));
    ASSERT_TRUE(f.model->job_busy);
    text = f.frame();
    EXPECT_TRUE(has(text, "Generate & rebuild…")) << text; // the overlay's heading
    EXPECT_TRUE(has(text, "Generating sources…")) << text;
    EXPECT_TRUE(has(text, "Please wait — Glimmerfen is working. Do not close this window.")) << text;
    fake_hooks_release();
    // Generation is followed by the rebuild without another press, so the message between the two
    // is visible only in passing and has to be looked for in the text of all frames.
    text = f.frames() + f.frame();
    const size_t built = at(text, "Sources ready — building…");
    ASSERT_NE(built, std::string::npos) << text;
    // Searching from the position of the first message proves the order: the build is reported
    // complete after the sources are ready.
    EXPECT_NE(text.find("Build complete — restarting…", built), std::string::npos) << text;
    EXPECT_EQ(f.model->exit_request, kLumoExitRebuild);
    EXPECT_STREQ(f.model->relaunch_path, f.dir.file("relaunch.sh").c_str());
    EXPECT_TRUE(f.model->wizard_open); // in setup mode it never commits once a rebuild is asked
    const auto calls = fake_hooks_calls();
    // One press of Next and one of Generate lead to three hook calls in total. The last two both
    // carry the ROM path.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1], "generate " + f.rom);
    EXPECT_EQ(calls[2], "rebuild " + f.rom);
}

TEST(LumoSetupWizard, ToolchainFailureWithoutTextAndTheZipRule) {
    WizardFixture f;
    // The hook fails without giving an error text, so the wizard has to show a message of its own.
    fake_hooks().toolchain.succeed = 0;
    f.frame();
    f.frame();
    ASSERT_TRUE(f.press(kWizard, "Next##tc_next"));
    f.frames();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Toolchain install failed.")) << text;
    EXPECT_TRUE(has(text, "Build tools")) << text; // still the toolchain page

    // Without automatic download and without a zip, Next refuses and says why.
    ASSERT_TRUE(f.press(kWizard, "Download latest portable toolchain##tc"));
    EXPECT_FALSE(f.model->toolchain_auto_download);
    text = f.frame();
    EXPECT_TRUE(has(text, "(none selected)")) << text;
    EXPECT_TRUE(has(text, "Open ostrel-toolchains releases")) << text;
    ASSERT_TRUE(f.press(kWizard, "Next##tc_next"));
    EXPECT_FALSE(f.model->job_busy);
    // Keyboard focus brings up the button's hover text, which is where the reason for the refusal
    // appears.
    ASSERT_TRUE(f.page.focus(kWizard, "Next##tc_next"));
    text = f.frame();
    EXPECT_TRUE(has(text, "Enable automatic download or select a toolchain zip")) << text;

    // Ticking the box again clears the error line.
    lumo_toolchain_install(f.model.get());
    ASSERT_TRUE(f.model->job_status[0]);
    ASSERT_TRUE(f.press(kWizard, "Download latest portable toolchain##tc"));
    EXPECT_TRUE(f.model->toolchain_auto_download);
    EXPECT_EQ(f.model->job_status[0], '\0');
}

TEST(LumoSetupWizard, GenerateFailureShowsTheHostTextAndTheButtonWorksAgain) {
    // With no toolchain offered, the wizard opens on the ROM page, which is why Back must not
    // appear.
    WizardFixture f([](LumoHostDesc& d) { d.toolchain_offered = 0; });
    lumo_game_select(f.model.get(), f.rom.c_str());
    fake_hooks().prepare.succeed = 0;
    // A text from the hook is shown word for word instead of a general message.
    fake_hooks().prepare.error = "korvath: the recompiler stopped (exit 2)";
    f.frame();
    f.frame();
    ASSERT_TRUE(f.press(kWizard, "Generate & rebuild…"));
    f.frames();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "korvath: the recompiler stopped (exit 2)")) << text;
    EXPECT_FALSE(has(text, "Back")) << text; // no toolchain page to go back to
    // A failed generate step must not lead on to a rebuild or close the launcher.
    EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);

    fake_hooks().prepare.succeed = 1;
    // The fake hooks keep the first attempt's error, so it is cleared along with setting succeed
    // again.
    fake_hooks().prepare.error.clear();
    fake_hooks().prepare.result = f.rom;
    fake_hooks().rebuild.result = f.dir.file("relaunch.sh");
    // Held so that the second job is certain to be running when job_busy is read after the press.
    fake_hooks_hold();
    ASSERT_TRUE(f.press(kWizard, "Generate & rebuild…"));
    EXPECT_TRUE(f.model->job_busy);
    fake_hooks_release();
    f.frames();
    EXPECT_EQ(f.model->exit_request, kLumoExitRebuild);
}

TEST(LumoSetupWizard, UnreadableRomStaysNeededAndGenerateRefuses) {
    WizardFixture f([](LumoHostDesc& d) { d.toolchain_offered = 0; });
    lumo_game_select(f.model.get(), f.dir.file("missing.sfc").c_str());
    // The path stays selected although the file does not exist; the size text "--" is the sign
    // that it could not be read. The rest of the test depends on this state.
    ASSERT_STREQ(f.model->game_size_text, "--");
    f.frame();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Needed")) << text;
    EXPECT_FALSE(has(text, "OK")) << text;
    ASSERT_TRUE(f.press(kWizard, "Generate & rebuild…"));
    // The press reaches the button but starts no job; the reason is in its hover text.
    EXPECT_FALSE(f.model->job_busy);
    ASSERT_TRUE(f.page.focus(kWizard, "Generate & rebuild…"));
    text = f.frame();
    EXPECT_TRUE(has(text, "Select a verified ROM first")) << text;
}

// Quit only records a request in the model. Nothing ends the process here, which is why the test
// can read it afterwards.
TEST(LumoSetupWizard, QuitAsksToLeave) {
    WizardFixture f;
    f.frame();
    f.frame();
    ASSERT_TRUE(f.press(kWizard, "Quit"));
    EXPECT_EQ(f.model->exit_request, kLumoExitQuit);
}

// Outside setup mode the wizard waits for the user's confirmation, which commits the choice.
TEST(LumoSetupWizard, ConfirmCommitsOutsideSetupMode) {
    WizardFixture f([](LumoHostDesc& d) {
        d.toolchain_offered = 0;
        d.setup_mode = d.prepare_required = 0;
        d.generate_hook = nullptr; // a build that is already generated
        // Reports success without writing to either buffer. It has no capture, so it converts to
        // the plain function pointer the description holds.
        d.prepare_hook = [](const char*, char*, size_t, char*, size_t) { return 1; };
    });
    f.frame();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "Confirm ROM")) << text;
    EXPECT_TRUE(has(text, "This build is already ready. Confirm a playable ROM below")) << text;
    ASSERT_TRUE(f.page.focus(kWizard, "Confirm ROM"));
    text = f.frame();
    EXPECT_TRUE(has(text, "Select a ROM first")) << text;
    // Chosen directly in the model, without the browser; from here on the same button commits
    // instead of asking for a ROM.
    lumo_game_select(f.model.get(), f.rom.c_str());
    ASSERT_TRUE(f.press(kWizard, "Confirm ROM"));
    EXPECT_FALSE(f.model->wizard_open);
    // The page function is still called after the commit but must no longer draw the wizard.
    text = f.frame();
    EXPECT_FALSE(has(text, "Confirm ROM")) << text;
}

TEST(LumoSetupWizard, OverlayFitsItsStatusIntoTwoLines) {
    WizardFixture f;
    f.model->job_busy = 1; // drawn without a job behind it
    std::string status;
    // Each round adds 12 bytes, as é takes two, giving 720 in all: far more than two lines hold,
    // with many places where a careless cut would split a character.
    for (int i = 0; i < 60; ++i)
        status += "é building ";
    text_copy_utf8(f.model->job_text, sizeof f.model->job_text, status.c_str());
    // Read back from the model, since the copy is limited to the size of job_text. The comparisons
    // below need the text the overlay really had.
    status = f.model->job_text;
    auto overlay = [&] { lumo_page_working_overlay(f.model.get(), &f.theme); };
    f.page.frame(overlay);
    const std::string text = f.page.frame(overlay);
    // What stands before the ellipsis is a prefix of the status cut between characters.
    const size_t start = at(text, "é building");
    ASSERT_NE(start, std::string::npos) << text;
    const size_t ellipsis = text.find("…", start);
    ASSERT_NE(ellipsis, std::string::npos) << text;
    std::string shown = text.substr(start, ellipsis - start);
    // The line break belongs to the two-line layout and not to the status, so it is removed before
    // the prefix is compared.
    shown.erase(std::remove(shown.begin(), shown.end(), '\n'), shown.end());
    EXPECT_FALSE(shown.empty());
    EXPECT_EQ(status.compare(0, shown.size(), shown), 0) << shown;
    EXPECT_LT(shown.size(), status.size());
    // The first byte left out must begin a character. A cut inside é, C3 A9, would leave A9 here,
    // and A9 & C0 is 80.
    EXPECT_NE((static_cast<unsigned char>(status[shown.size()]) & 0xC0), 0x80);
    // The flag was set by hand, so no job will end and clear it, and the fixture's destructor
    // waits for as long as it is set.
    f.model->job_busy = 0;
    f.page.frame(overlay);
}

// A PlayStation-like host with a two-disc set, one disc located: the rows find the other.
TEST(LumoSetupWizard, DiscSetRowsFindTheOtherDisc) {
    TempDir discs;
    const std::string first = discs.file("Game (Disc 1).cue");
    const std::string second = discs.file("Game (Disc 2).cue");
    write_file(first, "FILE");
    // Static, like the entries, so the lambda can use them without a capture. The strings are
    // filled before the entries take their c_str() pointers, because a later assignment could move
    // the buffers.
    static std::string first_path, missing_path;
    first_path = first;
    // Points into a subfolder that is never created, so the second disc starts out as not located.
    missing_path = discs.file("elsewhere/Game (Disc 2).cue");
    static LumoDiscEntry entries[2];
    entries[0] = {1, "Disc 1", first_path.c_str()};
    entries[1] = {2, "Disc 2", missing_path.c_str()};
    WizardFixture f([](LumoHostDesc& d) {
        d.toolchain_offered = 0;
        d.system_name = "PLAYSTATION";
        d.console_id = "psx";
        d.media_noun = "disc";
        d.discs = entries;
        d.disc_count = 2;
    });
    f.frame();
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "1. Disc images (2)")) << text;
    EXPECT_TRUE(has(text, "1 of 2 located")) << text;
    EXPECT_TRUE(has(text, "Disc 2")) << text;
    // Written only now, beside the first disc rather than at the path the host gave, so the button
    // has to find it by searching.
    write_file(second, "FILE");
    ASSERT_TRUE(f.press(kWizard, "Find other discs"));
    EXPECT_STREQ(f.model->job_text, "Located 1 more disc image(s).");
    text = f.frame();
    EXPECT_TRUE(has(text, "2 of 2 located")) << text;
}

// A null theme leaves the page nothing to draw with, yet calling it must still carry the running
// job to its end. toolchain_ready shows that the result was taken over and not just that the busy
// flag dropped.
TEST(LumoSetupWizard, WithoutAThemeTheJobStillEnds) {
    WizardFixture f;
    lumo_toolchain_install(f.model.get());
    ASSERT_TRUE(f.model->job_busy);
    for (int i = 0; f.model->job_busy && i < 20000; ++i) {
        f.page.frame([&] { lumo_page_setup_wizard(f.model.get(), nullptr); });
        std::this_thread::sleep_for(100us);
    }
    EXPECT_FALSE(f.model->job_busy);
    EXPECT_TRUE(f.model->toolchain_ready);
}

TEST(LumoSetupWizard, PlayStationTrackImageWarning) {
    // The upper-case ending checks that the track image rule ignores case.
    for (const char* name : {"Game (Track 1).BIN", "Game.cue"}) {
        WizardFixture f([](LumoHostDesc& d) {
            d.toolchain_offered = 0;
            d.system_name = "PLAYSTATION";
            d.console_id = "psx";
            d.media_noun = "disc";
        });
        const std::string disc = f.dir.file(name);
        // Written before it is selected, so the warning is tested on a file that can be read.
        write_file(disc, "data");
        lumo_game_select(f.model.get(), disc.c_str());
        f.frame();
        const std::string text = f.frame();
        EXPECT_TRUE(has(text, "Glimmerfen needs a playable disc before you can launch.")) << text;
        EXPECT_TRUE(has(text, "Open redumper")) << text;
        // The last letter of the name tells the two cases apart: N for .BIN, where the warning
        // must appear, and e for .cue, where it must not.
        EXPECT_EQ(has(text, "You picked a track image (.BIN)."), name[std::strlen(name) - 1] == 'N')
            << text;
        EXPECT_FALSE(has(text, "Continue to launcher")) << text; // setup mode: no button
    }
}
