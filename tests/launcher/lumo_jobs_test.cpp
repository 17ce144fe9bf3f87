/*
 * Runs the launcher's background jobs against scripted host hooks and checks what they leave in
 * the model. A test builds a JobFixture, scripts the hooks, starts a job on the fixture's model
 * and polls from its own thread until job_busy falls, reading texts, progress and results in
 * between. The scripts and the call log are shared by the whole program, so a fixture resets them
 * when it is built and lets held hooks go when it is destroyed. Holding the hooks freezes a job
 * midway, so that its state can be checked.
 */
#include "launcher/lumo_jobs.h"

#include "fake_host_hooks.h"
#include "launcher/lumo_model.h"
#include "mods/snes_mod_runtime.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

namespace {
using namespace std::chrono_literals;

struct JobFixture {
    TempDir dir;
    std::string game;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();

    // The reset comes first, so hooks are scripted inside adjust or after construction. adjust
    // runs last before init and can undo the defaults above it, such as the missing toolchain and
    // BIOS hooks.
    explicit JobFixture(const std::function<void(LumoHostDesc&)>& adjust = {}) {
        fake_hooks_reset();
        game = dir.file("game.sfc");
        write_file(game, std::string(1024, 'g'));
        desc.system_name = "SUPER NINTENDO";
        desc.host_keeps_choices = 1; // nothing written beside the test program
        fake_hooks_install(desc);
        desc.toolchain_offered = 0;
        desc.bios_prepare_hook = nullptr;
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, game.c_str());
    }
    ~JobFixture() {
        // The release must come before finish(): a hook still held would keep the job busy until
        // the polling limit. The members are destroyed after this body, so the model and the
        // folder outlast the job.
        fake_hooks_release();
        finish();
    }
    // Polls until the job is over; the texts the busy line showed, in order.
    std::vector<std::string> finish() {
        // The bound of 20000 polls with 100us sleeps lets a stuck job fail a test after some
        // seconds instead of hanging it. Equal texts in a row are kept once, and the list is empty
        // when no job was running.
        std::vector<std::string> lines;
        for (int i = 0; model->job_busy && i < 20000; ++i) {
            lumo_job_poll(model.get());
            // Read after the poll, so the last entry is the text that the finishing poll left
            // behind.
            if (lines.empty() || lines.back() != model->job_text) lines.push_back(model->job_text);
            if (model->job_busy) std::this_thread::sleep_for(100us);
        }
        return lines;
    }
    // Polls until the busy line reads the text (the hooks being held).
    bool wait_for_text(const char* text) {
        for (int i = 0; i < 20000; ++i) {
            lumo_job_poll(model.get());
            if (std::strcmp(model->job_text, text) == 0) return true;
            std::this_thread::sleep_for(100us);
        }
        return false;
    }
};

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}
} // namespace

TEST(LumoJobs, TheSnesRoadGeneratesThenRebuildsThenRestarts) {
    // With chain_rebuild, one start leads through both hooks; with restart_after_build, the
    // finished build asks the launcher to exit and names its result as the program to relaunch.
    JobFixture f([](LumoHostDesc& d) { d.chain_rebuild = 1, d.restart_after_build = 1; });
    fake_hooks().prepare.result = f.game; // the sources are made from the same ROM
    fake_hooks().rebuild.result = f.dir.file("build/Orrin");
    lumo_job_start_prepare(f.model.get(), f.game.c_str());
    EXPECT_TRUE(f.model->job_busy);
    // job_busy has to stay set while the sources hand over to the build, or finish() would return
    // early and the last line would not be the restart text.
    const auto lines = f.finish();
    EXPECT_TRUE(contains(lines, "Sources ready — starting build…"));
    EXPECT_EQ(lines.back(), "Build complete — restarting…");
    EXPECT_EQ(f.model->exit_request, kLumoExitRebuild);
    EXPECT_STREQ(f.model->relaunch_path, f.dir.file("build/Orrin").c_str());
    EXPECT_TRUE(f.model->prepared);
    EXPECT_STREQ(f.model->job_status, "");
    EXPECT_EQ(fake_hooks_calls(),
              (std::vector<std::string>{"generate " + f.game, "rebuild " + f.game}));
}

TEST(LumoJobs, ProgressWhileRunningAndASecondStart) {
    JobFixture f;
    fake_hooks().rebuild.progress = {{0.5f, "Compiling"}};
    fake_hooks().rebuild.result = "out";
    // Held before the start; otherwise the worker could run past "Compiling" between two polls and
    // the wait below would miss it.
    fake_hooks_hold();
    lumo_job_start_rebuild(f.model.get());
    EXPECT_STREQ(f.model->job_text, "Building game…");
    ASSERT_TRUE(f.wait_for_text("Compiling"));
    EXPECT_FLOAT_EQ(f.model->job_progress, 0.5f);
    lumo_job_start_rebuild(f.model.get()); // busy: nothing happens
    lumo_job_start_prepare(f.model.get(), f.game.c_str());
    EXPECT_STREQ(f.model->job_text, "Compiling");
    fake_hooks_release();
    f.finish();
    // One call in total shows that the two starts made while busy were dropped, not queued for
    // later.
    EXPECT_EQ(fake_hooks_calls().size(), 1u);
    EXPECT_STREQ(f.model->job_text, "Build complete.");
    EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);
    EXPECT_FLOAT_EQ(f.model->job_progress, -1.0f);

    // An unknown fraction keeps the bar unknown; an empty text keeps the line.
    fake_hooks().rebuild.progress = {{-1.0f, "Linking"}, {-1.0f, ""}};
    // This job is still held when the test ends; the fixture's destructor releases it and polls it
    // to its end.
    fake_hooks_hold();
    lumo_job_start_rebuild(f.model.get());
    ASSERT_TRUE(f.wait_for_text("Linking"));
    EXPECT_FLOAT_EQ(f.model->job_progress, -1.0f);
}

TEST(LumoJobs, FailuresAndMissingHooks) {
    struct Case {
        const char* what;
        int32_t kind;
        std::function<void(FakeHostHooks&)> script;
        const char* status;
    };
    // The host's own error text wins over the built-in one: "cmake said no" is shown as it is,
    // while a bare failure gives "Rebuild failed.". A prepare hook that reports success but names
    // no path counts as a failure too.
    const Case cases[] = {
        {"a rebuild with the host's text", kLumoJobRebuild, [](FakeHostHooks& h) { h.rebuild = {0, "", "cmake said no", {}}; }, "cmake said no"},
        {"a rebuild without one", kLumoJobRebuild, [](FakeHostHooks& h) { h.rebuild.succeed = 0; }, "Rebuild failed."},
        {"a prepare without one", kLumoJobPrepare, [](FakeHostHooks& h) { h.prepare.succeed = 0; }, "Disc prepare failed."},
        {"a prepare that names no result", kLumoJobPrepare, [](FakeHostHooks&) {}, "Disc prepare failed."},
        {"a toolchain without one", kLumoJobToolchain, [](FakeHostHooks& h) { h.toolchain.succeed = 0; }, "Toolchain install failed."},
        {"a BIOS with the host's text", kLumoJobBios, [](FakeHostHooks& h) { h.bios_prepare = {0, "", "bad BIOS", {}}; }, "bad BIOS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture has just switched the toolchain and the BIOS hook off; installing the hooks
        // again brings them back for the rows that use them.
        JobFixture f([](LumoHostDesc& d) { fake_hooks_install(d); });
        c.script(fake_hooks());
        ASSERT_EQ(lumo_job_begin(f.model.get(), c.kind, f.game.c_str(), "", "busy"), 1);
        f.finish();
        EXPECT_STREQ(f.model->job_status, c.status);
        EXPECT_STREQ(f.model->job_text, "");
    }
    const char* const missing[6] = {"No prepare callback.",      "No rebuild callback.",
                                    "No toolchain ensure callback.", "No PGO optimize callback.",
                                    "No FMV timing optimize callback.", "No BIOS prepare callback."};
    for (int32_t kind = 0; kind < 6; ++kind) {
        SCOPED_TRACE(kind);
        // Without pipeline_offered, init drops the host's pipeline hooks. lumo_job_begin still
        // returns 1, because the lack of a hook is reported like any failed job, through
        // job_status once the job is over.
        JobFixture f([](LumoHostDesc& d) { d.pipeline_offered = 0; });
        ASSERT_EQ(lumo_job_begin(f.model.get(), kind, f.game.c_str(), "", "busy"), 1);
        f.finish();
        const char* expected = kind == kLumoJobToolchain ? "No toolchain ensure callback." : missing[kind];
        EXPECT_STREQ(f.model->job_status, expected);
    }
}

TEST(LumoJobs, ToolchainModes) {
    struct Case {
        const char* what;
        std::function<void(LumoHostDesc&, LumoModel&)> given;
        // 0 installs from the chosen zip, 1 downloads a first toolchain and 2 downloads an update.
        int mode; // -1: no job starts
        const char* title;
        const char* busy;
        const char* text_after;
        const char* status_after;
    };
    const Case cases[] = {
        {"not offered", [](LumoHostDesc& d, LumoModel&) { d.toolchain_offered = 0; }, -1, "", "", "", ""},
        {"already there", [](LumoHostDesc&, LumoModel& m) { m.toolchain_ready = 1; }, -1, "", "",
         "Using existing portable toolchain.", ""},
        {"no install hook", [](LumoHostDesc& d, LumoModel&) { d.toolchain_install_hook = nullptr; }, -1, "", "", "",
         "Toolchain install is not available in this build."},
        {"no zip and no download", [](LumoHostDesc&, LumoModel& m) { m.toolchain_auto_download = 0; }, -1, "", "", "",
         "Select a cmake-clang-v1 toolchain zip, or enable automatic download."},
        {"download and install", [](LumoHostDesc&, LumoModel&) {}, 1, "Installing build tools…",
         "Downloading portable cmake/clang…", "Build tools ready — continue with BIOS and disc.", ""},
        {"download and update",
         [](LumoHostDesc&, LumoModel& m) { m.toolchain_ready = 1, m.toolchain_update_available = 1; }, 2,
         "Updating build tools…", "Downloading toolchain update…", "Build tools ready — continue with BIOS and disc.", ""},
        {"install from a zip",
         [](LumoHostDesc&, LumoModel& m) { m.toolchain_auto_download = 0, std::strcpy(m.toolchain_zip, "tools.zip"); },
         0, "Installing build tools…", "Installing toolchain from zip…", "Build tools ready — continue with BIOS and disc.", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        JobFixture f([](LumoHostDesc& d) { d.toolchain_offered = 1; });
        // These edits reach the model after init has run, so its clamps and its toolchain check do
        // not touch them.
        c.given(f.model->host, *f.model);
        lumo_toolchain_install(f.model.get());
        EXPECT_EQ(f.model->job_busy != 0, c.mode >= 0);
        if (c.mode >= 0) {
            EXPECT_STREQ(f.model->job_title, c.title);
            EXPECT_STREQ(f.model->job_text, c.busy);
            f.finish();
            EXPECT_EQ(fake_hooks().toolchain_mode, c.mode);
            // The zip path is handed to the hook in mode 0 alone; a download gets an empty path.
            EXPECT_EQ(fake_hooks().toolchain_zip, c.mode == 0 ? "tools.zip" : "");
            EXPECT_TRUE(f.model->toolchain_ready);
            EXPECT_FALSE(f.model->toolchain_update_available);
        }
        EXPECT_STREQ(f.model->job_text, c.text_after);
        EXPECT_STREQ(f.model->job_status, c.status_after);
    }
    JobFixture f([](LumoHostDesc& d) { d.toolchain_offered = 1; });
    f.model->toolchain_ready = f.model->toolchain_update_available = 1;
    lumo_toolchain_keep_current(f.model.get());
    EXPECT_TRUE(f.model->toolchain_keep_current);
    EXPECT_STREQ(f.model->job_text, "Keeping current toolchain — continue with BIOS and disc.");
}

TEST(LumoJobs, ThreadThatCannotStart) {
    // The threadsafe style runs the program again for the child, so the fork does not inherit a
    // half-used set of threads. In the child, exit codes 3 and 4 mean that the limit could not be
    // set up, and 1 that the model was wrong: a failed start must leave it idle, with the reason
    // in job_status.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    JobFixture f;
    // No thread can be made by a user allowed no processes; root is never limited.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) _exit(3);
            const rlimit none = {};
            if (setrlimit(RLIMIT_NPROC, &none) != 0) _exit(4);
            lumo_job_start_rebuild(f.model.get());
            _exit(!f.model->job_busy && f.model->job_text[0] == '\0' &&
                          std::strcmp(f.model->job_status, "Failed to start prepare thread.") == 0
                      ? 0
                      : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(LumoJobs, OwnershipWaitingAndImports) {
    JobFixture f;
    auto other = std::make_unique<LumoModel>();
    lumo_model_init(other.get(), nullptr, &f.desc, nullptr);
    fake_hooks().rebuild.result = "out";
    fake_hooks_hold();
    lumo_job_start_rebuild(f.model.get());
    // lumo_job_wait blocks this thread while the hook is held, so another thread has to let the
    // hook go.
    std::thread releaser([] {
        std::this_thread::sleep_for(20ms);
        fake_hooks_release();
    });
    lumo_job_wait(); // the window closing: the worker ends before the run goes on
    releaser.join();
    // The busy flag is faked so that a poll by the wrong model has something to clear. That poll
    // comes while the finished build still waits for its owner, and the owner's poll afterwards
    // must still find the result.
    other->job_busy = 1;
    lumo_job_poll(other.get()); // not its job
    EXPECT_TRUE(other->job_busy);
    lumo_job_poll(f.model.get());
    EXPECT_FALSE(f.model->job_busy);
    EXPECT_STREQ(f.model->job_text, "Build complete.");

    // An import prepared now and launched on the next frame.
    struct Importer {
        // Succeeds only when the package, the chosen file and a non-empty game path arrive intact,
        // so the final status also proves that the arguments survived the trip to the worker.
        static int import(void*, const char* package, const char*, const char*, const char* chosen,
                          const char* game, ModProgressCallback progress, void* user, char*, size_t) {
            progress(user, 0.5, "Importing");
            return std::strcmp(package, "pkg") == 0 && std::strcmp(chosen, "/x/res.bin") == 0 && game[0];
        }
    };
    // Declared after the fixture and so destroyed before it; the import has to be over by then,
    // which finish() below sees to.
    ModProvider provider{};
    provider.provider_import_resource = Importer::import;
    f.model->host.mods = &provider;
    // A package name of 96 characters is refused whole rather than cut short, and the reason goes
    // to mods_status, not to job_status.
    const std::string long_name(96, 'n');
    lumo_job_start_import(f.model.get(), long_name.c_str(), "f", "r", "/x/res.bin");
    EXPECT_STREQ(f.model->mods_status, "The selected resource path is too long or invalid.");
    lumo_job_start_import(f.model.get(), "pkg", "f", "r", "/x/res.bin");
    EXPECT_TRUE(f.model->job_busy);
    EXPECT_STREQ(f.model->job_title, "Importing game content");
    lumo_job_poll(f.model.get());
    EXPECT_TRUE(f.model->job_busy) << "the thread waits for the next frame";
    // Stands for the next frame: the start marks the model busy, and this call lets the import go
    // on.
    lumo_job_import_retry(f.model.get());
    f.finish();
    EXPECT_STREQ(f.model->mods_status, "Content imported. Changes apply on PLAY.");
}

TEST(LumoJobs, ReadinessChecks) {
    JobFixture f([](LumoHostDesc& d) { d.has_expected_crc32 = 1; });
    EXPECT_FALSE(lumo_can_play(f.model.get())) << "an expectation the game fails";
    f.model->host.has_expected_crc32 = 0;
    EXPECT_TRUE(lumo_can_play(f.model.get()));
    EXPECT_TRUE(lumo_can_confirm_selection(f.model.get()));
    // "--" is the size text of a game that could not be read. On this host, which needs no BIOS,
    // it stops play but not Generate; the next test shows it blocking Generate on a host that
    // needs one.
    std::strcpy(f.model->game_size_text, "--");
    EXPECT_FALSE(lumo_can_play(f.model.get()));
    EXPECT_TRUE(lumo_generate_available(f.model.get()));
    EXPECT_TRUE(lumo_disc_ready_or_rom(f.model.get()));
    EXPECT_TRUE(lumo_toolchain_ready(f.model.get()));
    EXPECT_EQ(lumo_generate_blocked_reason(f.model.get()), nullptr);

    // The shared copy.
    const std::string from = f.dir.file("from.bin");
    write_file(from, std::string(20000, 'c'));
    EXPECT_TRUE(lumo_copy_file(from.c_str(), f.dir.file("to.bin").c_str()));
    EXPECT_EQ(read_file(f.dir.file("to.bin")), std::string(20000, 'c'));
    EXPECT_FALSE(lumo_copy_file(f.dir.file("none").c_str(), f.dir.file("to2.bin").c_str()));
    EXPECT_FALSE(lumo_copy_file(from.c_str(), f.dir.file("no/such/folder").c_str()));
}

TEST(LumoJobs, GenerateAndWhatBlocksIt) {
    JobFixture f([](LumoHostDesc& d) {
        fake_hooks().bios_answer = 1;
        fake_hooks_install(d);
        d.toolchain_offered = 0;
        d.needs_bios = 1;
        d.host_keeps_choices = 1;
    });
    LumoModel* m = f.model.get();
    fake_hooks().bios = LumoBiosCheck{0, 0, "Retail BIOS.", 1, 0};
    std::snprintf(m->settings.bios_path, sizeof m->settings.bios_path, "%s", "retail.bin");
    lumo_bios_check(m);
    ASSERT_TRUE(lumo_bios_needs_prepare(m));
    EXPECT_TRUE(lumo_bios_needs_attention(m));
    EXPECT_EQ(lumo_generate_blocked_reason(m), nullptr) << "the BIOS can be prepared";
    m->host.bios_prepare_hook = nullptr;
    EXPECT_STREQ(lumo_generate_blocked_reason(m), nullptr);
    // From here the obstacles pile up and none is taken away before the next is added, so the
    // answers show their rank: a running job hides a missing generate hook, which hides a missing
    // disc.
    std::strcpy(m->game_size_text, "--");
    EXPECT_STREQ(lumo_generate_blocked_reason(m), "Select a disc image first");
    m->host.generate_hook = nullptr;
    EXPECT_STREQ(lumo_generate_blocked_reason(m), "Generate is unavailable (project/SDK not found)");
    m->job_busy = 1;
    EXPECT_STREQ(lumo_generate_blocked_reason(m), "Wait for the current job to finish");
    m->job_busy = 0;

    // With the BIOS hook back, Generate prepares the BIOS first.
    m->host.bios_prepare_hook = f.desc.bios_prepare_hook;
    // The generate hook is still null and the size text still "--", yet a job starts: preparing
    // the BIOS comes first and needs neither of them.
    lumo_generate_start(m);
    EXPECT_TRUE(m->job_busy);
    EXPECT_STREQ(m->job_title, "Prepare this BIOS");
    EXPECT_STREQ(m->job_text, "Compiling your BIOS for this build…");
    f.finish();
    EXPECT_TRUE(contains(fake_hooks_calls(), "bios retail.bin"));
    EXPECT_STREQ(m->job_text, "BIOS ready.");
}
