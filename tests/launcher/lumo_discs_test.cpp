/*
 * Tests how the launcher picks discs and a BIOS, with scripted fake hooks in place of the real
 * host. DiscFixture builds a model from a host description; a test then selects files and reads
 * the verdicts, messages and paths left in the model. The fakes are shared by the process and
 * reset whenever a fixture is built, so a script has to be set after the fixture and before the
 * selection it should affect. BIOS changes that need a build also start a job, which moves on when
 * finish_job() polls it.
 */
#include "launcher/lumo_discs.h"

#include "fake_host_hooks.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

namespace fs = std::filesystem;

namespace {
// A disc console whose choices the host keeps, so nothing is written beside the program.
struct DiscFixture {
    TempDir dir;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    // The order matters: the fakes are reset first because adjust may script them, as bios_host
    // does, and adjust runs before the model is initialised so that its changes to the description
    // count.
    explicit DiscFixture(const std::function<void(LumoHostDesc&)>& adjust = {}) {
        fake_hooks_reset();
        desc.system_name = "PLAYSTATION";
        desc.host_keeps_choices = 1;
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
    }
    // Polls until the job ends, at most 20000 times with 100 microseconds between polls, so a
    // stuck job gives up after two seconds or a little more. It then returns with job_busy still
    // set and leaves the failure to the caller's checks.
    void finish_job() {
        for (int i = 0; model->job_busy && i < 20000; ++i) {
            lumo_job_poll(model.get());
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    }
};

// A BIOS console with the fake BIOS check and pipeline hooks.
void bios_host(LumoHostDesc& d) {
    // The BIOS hook starts out answering; a test then fills in the fake's bios result to choose
    // what that answer says.
    d.needs_bios = 1;
    fake_hooks().bios_answer = 1;
    fake_hooks_install(d);
    d.host_keeps_choices = 1;
    d.toolchain_offered = 0;
}

// Covers the three ways to get a label: a number with an empty label gives "Disc 1", a label of
// its own wins, and number 0 with a null label falls back to the position, so index 2 becomes
// "Disc 3".
const LumoDiscEntry kSet[3] = {{1, "", "x/Game (Disc 1).cue"}, {2, "Second", "x/Game (Disc 2).cue"},
                               {0, nullptr, "x/Game (Disc 3).cue"}};
} // namespace

TEST(LumoDiscs, LabelsNumbersAndMatching) {
    DiscFixture f([](LumoHostDesc& d) { d.discs = kSet, d.disc_count = 3; });
    LumoModel* m = f.model.get();
    EXPECT_STREQ(lumo_disc_label(m, 0), "Disc 1");
    EXPECT_STREQ(lumo_disc_label(m, 1), "Second");
    EXPECT_STREQ(lumo_disc_label(m, 2), "Disc 3");
    EXPECT_EQ(lumo_disc_number(m, 2), 3);
    // An index past the last disc gives an empty string and not a null pointer.
    EXPECT_STREQ(lumo_disc_label(m, 3), "");
    EXPECT_STREQ(lumo_disc_file_name(m, 1), "Game (Disc 2).cue");

    // The same name in another folder and letter case makes the second disc current.
    const std::string other = f.dir.file("GAME (DISC 2).CUE");
    write_file(other, std::string("2"));
    lumo_game_select(m, other.c_str());
    EXPECT_EQ(lumo_disc_current(m), 1);
    // The index counts from 0 and the saved disc number from 1, so index 1 is stored as 2.
    EXPECT_EQ(m->settings.disc_number, 2);
    EXPECT_STREQ(lumo_disc_path(m, 1), "x/Game (Disc 2).cue") << "a match keeps the default";

    // An unknown name becomes the current disc's own path.
    const std::string third = f.dir.file("third.bin");
    write_file(third, std::string("3"));
    lumo_game_select(m, third.c_str());
    EXPECT_STREQ(lumo_disc_path(m, 1), third.c_str());
    EXPECT_TRUE(lumo_disc_present(m, 1));
    // The other discs still have their relative default paths, which lead to no file here, so just
    // the one selected counts as present.
    EXPECT_EQ(lumo_discs_present_count(m), 1);
    // Without a hook the disc is taken as a default product.
    EXPECT_EQ(m->disc_verdict, 1);
    EXPECT_STREQ(m->disc_region, "NTSC-U");
}

// Checks the renaming helper alone first, then the search that finds sibling discs by their names.
TEST(LumoDiscs, NameSwapAndFindingTheOthers) {
    struct Case {
        const char* name;
        const char* word;
        bool space;
        int from, to;
        int replaced;
        const char* out;
    };
    // The number must stand alone: CD10 holds no disc 1 and is left as it is. Each match is
    // replaced, in folder names too, with the word's letter case kept, and the new number may be
    // longer than the old, as in CD1 to CD12.
    const Case cases[] = {
        {"Game (Disc 1).cue", "disc", true, 1, 2, 1, "Game (Disc 2).cue"},
        {"Game CD10.bin", "cd", false, 1, 2, 0, "Game CD10.bin"},
        {"DISC 1/disc 1.bin", "disc", true, 1, 3, 2, "DISC 3/disc 3.bin"},
        {"Game CD1.bin", "cd", false, 1, 12, 1, "Game CD12.bin"},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(lumo_disc_name_swap(c.name, c.word, c.space, c.from, c.to, out, sizeof out), c.replaced)
            << c.name;
        // The output is compared just for names that were changed, so nothing is assumed about the
        // buffer when the count is 0.
        if (c.replaced) {
            EXPECT_STREQ(out, c.out);
        }
    }
    // The result needs 17 characters and a terminating zero. Eight bytes cannot hold that, so the
    // call reports 0 replacements.
    char small[8];
    EXPECT_EQ(lumo_disc_name_swap("Game (Disc 1).cue", "disc", true, 1, 2, small, sizeof small), 0);

    DiscFixture f([](LumoHostDesc& d) { d.discs = kSet, d.disc_count = 3; });
    const std::string one = f.dir.file("Game (Disc 1).cue");
    const std::string two = f.dir.file("Game (Disc 2).cue");
    write_file(one, std::string("1"));
    write_file(two, std::string("2"));
    // Just the first disc is given a path. The second is found by swapping the number in that
    // name, and the return value counts the discs found.
    lumo_disc_set_path(f.model.get(), 0, one.c_str());
    EXPECT_EQ(lumo_discs_find_others(f.model.get()), 1) << "disc 3 is nowhere";
    EXPECT_STREQ(lumo_disc_path(f.model.get(), 1), two.c_str());
}

// Scripts the hook's answer and checks what the model makes of it, then does the same for an SBI
// file.
TEST(LumoDiscs, IdentifyThroughTheHookAndLeave) {
    TempDir dir;
    const std::string disc = dir.file("game.cue");
    write_file(disc, std::string("cue"));
    struct Case {
        const char* what;
        std::function<void(FakeHostHooks&)> script;
        int verdict;
        bool leave;
    };
    const Case cases[] = {
        {"accepted", [](FakeHostHooks& h) { h.disc_answer = 1, h.disc.verdict = 1, std::strcpy(h.disc.title, "Game"); }, 1, false},
        {"refused", [](FakeHostHooks& h) { h.disc_answer = 1, h.disc.verdict = 3; }, 3, false},
        {"leave", [](FakeHostHooks& h) { h.disc_answer = 1, h.disc.leave = 1, h.disc.verdict = 1; }, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DiscFixture f([](LumoHostDesc& d) { fake_hooks_install(d); d.host_keeps_choices = 1; });
        // Has to follow the fixture, whose constructor resets the fakes, and come before the
        // selection that asks the hook.
        c.script(fake_hooks());
        // A marker value that shows whether identifying a disc disturbs unrelated settings.
        f.model->settings.volume = 77;
        f.model->host.disc_identify = f.desc.disc_identify;
        lumo_game_select(f.model.get(), disc.c_str());
        EXPECT_EQ(f.model->disc_verdict, c.verdict);
        EXPECT_EQ(f.model->leave_now != 0, c.leave);
        EXPECT_EQ(f.model->exit_request, c.leave ? kLumoExitQuit : kLumoKeepRunning);
        EXPECT_EQ(f.model->settings.volume, 77) << "the settings are untouched";
        // The two questions part ways in the leave case: the verdict of 1 still allows play, but
        // the disc does not count as ready because the launcher is about to quit.
        EXPECT_EQ(lumo_can_play(f.model.get()), c.verdict == 1);
        EXPECT_EQ(lumo_disc_ready_or_rom(f.model.get()), c.verdict == 1 && !c.leave);
    }
    // An SBI file attaches through the hook.
    DiscFixture f([](LumoHostDesc& d) { fake_hooks_install(d); d.host_keeps_choices = 1; });
    fake_hooks().sbi_answer = 1;
    fake_hooks().sbi_result = disc + ".withsbi";
    write_file(fake_hooks().sbi_result, std::string("x"));
    lumo_game_select(f.model.get(), disc.c_str());
    // A disc has to be selected first for the SBI file to attach to. The game path then becomes
    // the file the hook names, not the .SBI file, and the extension is accepted in capitals.
    lumo_game_select(f.model.get(), dir.file("game.SBI").c_str());
    EXPECT_STREQ(f.model->game_path, fake_hooks().sbi_result.c_str());
}

// Goes from a host without a BIOS hook, through refusals, to a retail BIOS that has to be built in
// first.
TEST(LumoBios, CheckSelectAndSwitch) {
    TempDir dir;
    const std::string lower = dir.file("bios.bin");
    // Differs from the other name by letter case alone, so a path compare that ignored case would
    // miss the second selection.
    const std::string upper = dir.file("BIOS.bin");
    write_file(lower, std::string("b"));
    write_file(upper, std::string("B"));
    {
        DiscFixture f([](LumoHostDesc& d) { d.needs_bios = 1; });
        EXPECT_STREQ(f.model->bios_message, "Using OpenBIOS.");
        EXPECT_TRUE(f.model->bios_usable);
        lumo_bios_select(f.model.get(), lower.c_str());
        EXPECT_STREQ(f.model->settings.bios_path, lower.c_str());
        // File names are case-sensitive here: the other file is a change.
        lumo_bios_select(f.model.get(), upper.c_str());
        EXPECT_STREQ(f.model->settings.bios_path, upper.c_str());
        lumo_bios_select(f.model.get(), dir.file("gone.bin").c_str());
        EXPECT_STREQ(f.model->bios_message, "BIOS file not found.");
    }
    struct Case {
        const char* what;
        const char* hook_message;
        const char* message;
    };
    const Case refusals[] = {{"the hook's own words", "Wrong region.", "Wrong region."},
                             {"the default words", "", "That file is not a usable BIOS."}};
    for (const Case& c : refusals) {
        SCOPED_TRACE(c.what);
        DiscFixture f(bios_host);
        // A result that is zero throughout is a refusal; the message, if there is one, is copied
        // in next.
        fake_hooks().bios = LumoBiosCheck{};
        std::strcpy(fake_hooks().bios.message, c.hook_message);
        lumo_bios_select(f.model.get(), lower.c_str());
        EXPECT_STREQ(f.model->settings.bios_path, "") << "the old BIOS stays";
        EXPECT_STREQ(f.model->bios_message, c.message);
        EXPECT_TRUE(f.model->bios_rejected);
    }
    // A retail BIOS: the prompt, then the BIOS job; a failure puts the old one back.
    for (int succeed = 1; succeed >= 0; --succeed) {
        SCOPED_TRACE(succeed);
        DiscFixture f(bios_host);
        f.model->wizard_open = 0; // outside the setup wizard the switch asks first
        // Puts an accepted BIOS in place first, so that a failed switch has something to go back
        // to.
        fake_hooks().bios = LumoBiosCheck{1, 0, "", 0, 0};
        lumo_bios_select(f.model.get(), lower.c_str());
        ASSERT_STREQ(f.model->settings.bios_path, lower.c_str());
        // This result is not accepted outright as the one above was; it leads to the question
        // whether to build the BIOS in.
        fake_hooks().bios = LumoBiosCheck{0, 0, "", 1, 0};
        fake_hooks().bios_prepare.succeed = succeed;
        lumo_bios_select(f.model.get(), upper.c_str());
        EXPECT_TRUE(f.model->bios_switch_prompt);
        EXPECT_STREQ(f.model->bios_message,
                     "This retail BIOS is not compiled into the current build. Generate & rebuild "
                     "to add it (or Use OpenBIOS).");
        // The job starts with the answer to the prompt, not with the selection.
        lumo_bios_switch_confirm(f.model.get());
        EXPECT_TRUE(f.model->job_busy);
        EXPECT_STREQ(f.model->job_text, "Compiling your BIOS for this build…");
        f.finish_job();
        EXPECT_STREQ(f.model->settings.bios_path, succeed ? upper.c_str() : lower.c_str());
        EXPECT_FALSE(f.model->bios_switch_pending);
        // Success is reported in job_text and failure in job_status, and the other one is left
        // empty.
        EXPECT_STREQ(f.model->job_text, succeed ? "BIOS ready." : "");
        EXPECT_STREQ(f.model->job_status, succeed ? "" : "BIOS prepare failed.");
    }
}

// With the setup wizard open there is no prompt: the path changes on selection, and the old one is
// kept until a build settles the matter.
TEST(LumoBios, TheWizardSwitchesAtOnceAndAFailedBuildPutsTheOldBack) {
    TempDir dir;
    const std::string old_bios = dir.file("open.bin");
    const std::string retail = dir.file("retail.bin");
    write_file(old_bios, std::string("o"));
    write_file(retail, std::string("r"));
    DiscFixture f(bios_host);
    // The rest relies on a new model starting with the wizard open, so the test stops here if it
    // does not.
    ASSERT_TRUE(f.model->wizard_open);
    fake_hooks().bios = LumoBiosCheck{1, 0, "", 0, 0};
    lumo_bios_select(f.model.get(), old_bios.c_str());
    fake_hooks().bios = LumoBiosCheck{0, 0, "", 1, 0};
    lumo_bios_select(f.model.get(), retail.c_str());
    EXPECT_FALSE(f.model->bios_switch_prompt);
    // Pending means that the new path is already in the settings but can still be undone from
    // previous_bios_path.
    EXPECT_TRUE(f.model->bios_switch_pending);
    EXPECT_STREQ(f.model->settings.bios_path, retail.c_str());
    EXPECT_STREQ(f.model->previous_bios_path, old_bios.c_str());
    EXPECT_STREQ(f.model->bios_message,
                 "This retail BIOS is not compiled into the current build. Generate & rebuild to "
                 "add it (or Use OpenBIOS).");
    fake_hooks().rebuild.succeed = 0;
    // An ordinary rebuild, not the BIOS job of the test above, also settles a pending switch: when
    // it fails, the old path returns and the pending mark is cleared.
    ASSERT_EQ(lumo_job_begin(f.model.get(), kLumoJobRebuild, "", "", "busy"), 1);
    f.finish_job();
    EXPECT_STREQ(f.model->job_status, "Rebuild failed.");
    EXPECT_STREQ(f.model->settings.bios_path, old_bios.c_str());
    EXPECT_FALSE(f.model->bios_switch_pending);
}
