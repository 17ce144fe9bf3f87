/*
 * Follows a mod job from the request, through the worker, to the result that the UI thread puts
 * into the model. A play or idle request asks the provider whether preparation is needed; if so
 * the job turns busy, start() launches the worker, and finish() joins it and lets
 * lumo_mod_job_complete set status line, view and exit request. The fake provider can hold a
 * commit at a gate, which lets a test act at a known moment while the worker runs. Cancel, late
 * cancel, closing, failures, exceptions and overlong texts are each carried to that end.
 */
#include "launcher/pages/lumo_mod_job.h"

#include "launcher/lumo_model.h"
#include "support/fake_mod_provider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace {
constexpr int32_t kViewDashboard = 0, kViewMods = 4;

// A SNES model on the fake provider with a chosen game and the job published, as the frame
// loop has it; start() and finish() are the loop's steps around the worker.
struct ModJobFixture {
    FakeModProvider fake;
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    LumoModJob job;
    uint8_t quit = 0;

    ModJobFixture() {
        desc.system_name = "SUPER NINTENDO";
        desc.host_keeps_choices = 1;
        desc.mods = fake.table();
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
        choose_game("/games/game.sfc");
        g_lumo_mod_job = &job;
    }
    ~ModJobFixture() {
        fake.open_gate(); // a failed check must not leave the worker waiting
        g_lumo_mod_job = nullptr;
    }
    void choose_game(const char* path) {
        model->game_selected = 1;
        std::snprintf(model->game_path, sizeof model->game_path, "%s", path);
    }
    void start() {
        // A quit asked for before the job began is carried into it, so that completion can act on
        // it.
        job.close_when_done |= quit;
        lumo_mod_job_start_thread(&job);
    }
    void finish() {
        // A test may have joined the worker itself to look at the record, and joining a second
        // time would throw.
        if (job.worker.joinable()) job.worker.join();
        // ASSERT needs a function returning void and leaves only finish(), not the test that
        // called it.
        ASSERT_TRUE(lumo_mod_job_complete(&job, model.get(), &quit));
        EXPECT_FALSE(job.busy);
    }
};

// A fraction of -1 stands for no usable value; the ends 0 and 1 themselves are kept. NaN is
// neither below 0 nor above 1, so it is caught only by a check that asks whether the value lies
// inside the range. The return value 1 tells the operation to go on.
TEST(LumoModJob, ProgressKeepsOnlyFractionsWithinZeroToOne) {
    const struct {
        double given;
        float shown;
    } cases[] = {{1.5, -1.0f}, {-0.2, -1.0f}, {std::nan(""), -1.0f},
                 {0.0, 0.0f},  {1.0, 1.0f},   {0.25, 0.25f}};
    LumoModJob job;
    for (const auto& c : cases) {
        EXPECT_EQ(lumo_mod_job_progress(&job, c.given, "step"), 1);
        const LumoModJobProgress p = lumo_mod_job_progress_copy(&job);
        EXPECT_EQ(p.fraction, c.shown) << c.given;
        EXPECT_STREQ(p.text, "step");
    }
    const std::string long_text(2000, 'p');
    lumo_mod_job_progress(&job, 0.5, long_text.c_str());
    // 2000 characters are cut to 1023, which leaves room for the terminator in a buffer of 1024.
    EXPECT_EQ(std::strlen(lumo_mod_job_progress_copy(&job).text), 1023u);

    // Once cancelled, a report stops the operation and leaves the bar as it was.
    job.cancel = 1;
    EXPECT_EQ(lumo_mod_job_progress(&job, 0.75, "later"), 0);
    EXPECT_EQ(lumo_mod_job_progress_copy(&job).fraction, 0.5f);
}

TEST(LumoModJob, SlowCancellableCommitStopsAtCancel) {
    ModJobFixture f;
    f.fake.slow_commit(true);
    // An answer of 0 means that the commit is still to be done, so PLAY starts a job. 1 means
    // ready, and 2 that the check itself failed.
    f.fake.ask_preparation(0);
    lumo_mod_job_play(f.model.get());
    ASSERT_TRUE(f.job.busy);
    f.start();
    // The worker now stands inside the commit, so the progress read next has been reported and the
    // job cannot end before Cancel is set.
    f.fake.wait_until_committing();
    EXPECT_EQ(lumo_mod_job_progress_copy(&f.job).fraction, 0.5f);
    EXPECT_STREQ(lumo_mod_job_progress_copy(&f.job).text, "Working");

    lumo_mod_job_play(f.model.get()); // PLAY while busy does nothing
    f.job.cancel = 1;                 // the preparing screen's Cancel
    // The gate stays shut, so the join inside returns only because the commit noticed the cancel.
    // The player is taken to the mods view and the game does not start.
    f.finish();
    EXPECT_STREQ(f.model->mods_status, "Preparation canceled.");
    EXPECT_EQ(f.model->view, kViewMods);
    EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);
    // One question to the provider in total shows that the second PLAY was dropped. The commit
    // went through the variant that reports progress, not the plain one.
    EXPECT_EQ(f.fake.calls_of("provider_prepare_commit").size(), 1u);
    EXPECT_EQ(f.fake.calls_of("provider_commit_progress").size(), 1u);
    EXPECT_EQ(f.fake.calls_of("provider_commit").size(), 0u);
}

// A commit that ran to its end is in force: it is reported as a success even when Cancel
// came too late, and only the PLAY it was started for is dropped.
TEST(LumoModJob, SlowCommitThatFinishesIsASuccess) {
    const struct {
        const char* name;
        bool cancellable, cancel, close;
        int32_t exit_request;
        uint8_t quit;
    } cases[] = {
        {"plain", false, false, false, kLumoExitPlay, 0},
        {"plain cancelled", false, true, false, kLumoKeepRunning, 0},
        {"progress, cancelled after its end", true, true, false, kLumoKeepRunning, 0},
        {"closing", false, false, true, kLumoKeepRunning, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModJobFixture f;
        std::snprintf(f.model->mods_status, sizeof f.model->mods_status, "old");
        f.fake.slow_commit(c.cancellable);
        f.fake.ask_preparation(0);
        lumo_mod_job_play(f.model.get());
        f.start();
        f.fake.wait_until_committing();
        // The plain commit cannot hear a cancel, so it may be set while the commit runs. The
        // cancellable one would stop at it, so there it is set only after the worker has ended.
        if (c.cancel && !c.cancellable) f.job.cancel = 1;
        if (c.close) f.job.close_when_done = 1;
        f.fake.open_gate();
        // The outcome is read from the record below, and joining first makes sure the worker has
        // finished writing it.
        f.job.worker.join();
        ASSERT_TRUE(f.job.succeeded);
        if (c.cancel && c.cancellable) f.job.cancel = 1;
        f.finish();
        EXPECT_EQ(f.model->exit_request, c.exit_request);
        EXPECT_EQ(f.quit, c.quit);
        EXPECT_EQ(f.model->view, kViewDashboard);
        // The old status must be gone after a success; the closing case is left out of this check.
        if (!c.close) {
            EXPECT_STREQ(f.model->mods_status, "");
        }
    }
}

// The idle check comes round again and again, so a failure has to be remembered for its provider
// and game, or the same error would keep returning. Both places of failure are covered: the
// worker's commit and the check on the UI thread.
TEST(LumoModJob, FailureWithoutErrorTextIsNotRetried) {
    int token = 0;
    const struct {
        const char* name;
        int prepare_answer;
        const char* failing_slot;
    } cases[] = {
        {"commit fails", 0, "provider_commit"},
        {"preparation check fails", 2, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ModJobFixture f;
        f.fake.ask_preparation(c.prepare_answer, &token);
        if (c.failing_slot) f.fake.fail(c.failing_slot, "");
        lumo_mod_job_idle_prepare(&f.job, f.model.get());
        // Only the failing commit gets as far as a job; a failed check is reported at once,
        // without a worker.
        if (f.job.busy) {
            f.start();
            f.finish();
        }
        EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
        EXPECT_EQ(f.model->view, kViewMods);
        EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);

        // The same provider and game again: nothing asked, nothing started.
        f.model->mods_status[0] = '\0';
        lumo_mod_job_idle_prepare(&f.job, f.model.get());
        EXPECT_FALSE(f.job.busy);
        EXPECT_STREQ(f.model->mods_status, "");
        EXPECT_EQ(f.fake.calls_of("provider_prepare_commit").size(), 1u);

        // Another game is a new request.
        f.choose_game("/games/other.sfc");
        lumo_mod_job_idle_prepare(&f.job, f.model.get());
        if (f.job.busy) {
            f.start();
            f.finish();
        }
        EXPECT_EQ(f.fake.calls_of("provider_prepare_commit").size(), 2u);
    }
}

TEST(LumoModJob, IdlePreparationThatIsReadyClearsTheStatus) {
    ModJobFixture f;
    f.fake.ask_preparation(1);
    std::snprintf(f.model->mods_status, sizeof f.model->mods_status, "old");
    lumo_mod_job_idle_prepare(&f.job, f.model.get());
    EXPECT_FALSE(f.job.busy);
    EXPECT_STREQ(f.model->mods_status, "");
    EXPECT_EQ(f.fake.calls_of("provider_prepare_commit"),
              std::vector<std::string>{"provider_prepare_commit /games/game.sfc"});

    // Not while a netplay view is in front, nor in game.
    f.choose_game("/games/other.sfc");
    f.model->view = 7;
    lumo_mod_job_idle_prepare(&f.job, f.model.get());
    f.model->view = kViewDashboard;
    f.model->host.in_game = 1;
    lumo_mod_job_idle_prepare(&f.job, f.model.get());
    EXPECT_EQ(f.fake.calls_of("provider_prepare_commit").size(), 1u);
}

// 2000 characters end as 1023 in the job's record and 255 in the status line. The worker leaves
// its text in message, a commit on the UI thread in request_message.
TEST(LumoModJob, LongErrorIsCutForTheJobAndTheStatusLine) {
    const std::string error(2000, 'e');
    for (const bool on_worker : {true, false}) {
        SCOPED_TRACE(on_worker ? "worker" : "ui thread");
        ModJobFixture f;
        f.fake.fail("provider_commit", error);
        // This flag alone decides the route: with it PLAY hands the commit to the worker, without
        // it the commit runs inside lumo_mod_job_play.
        if (on_worker) f.fake.table()->provider_flags.prepare_before_play = 1;
        lumo_mod_job_play(f.model.get());
        if (on_worker) {
            f.start();
            f.finish();
            EXPECT_EQ(std::strlen(f.job.message), 1023u);
        } else {
            EXPECT_EQ(std::strlen(f.job.request_message), 1023u);
        }
        EXPECT_EQ(std::strlen(f.model->mods_status), 255u);
        EXPECT_EQ(f.model->view, kViewMods);
        EXPECT_EQ(f.model->exit_request, kLumoKeepRunning);
    }
}

TEST(LumoModJob, PlayWithoutPreparationCommitsOnTheUiThread) {
    ModJobFixture f;
    std::snprintf(f.model->mods_status, sizeof f.model->mods_status, "old");
    lumo_mod_job_play(f.model.get());
    EXPECT_FALSE(f.job.busy);
    EXPECT_EQ(f.model->exit_request, kLumoExitPlay);
    EXPECT_STREQ(f.model->mods_status, "");
    EXPECT_EQ(f.fake.calls_of("provider_commit"),
              std::vector<std::string>{"provider_commit /games/game.sfc"});

    // Without a provider PLAY just plays; without a published job it commits here.
    ModJobFixture bare;
    bare.model->host.mods = nullptr;
    lumo_mod_job_play(bare.model.get());
    EXPECT_EQ(bare.model->exit_request, kLumoExitPlay);

    ModJobFixture unpublished;
    g_lumo_mod_job = nullptr;
    // The commit is made to fail because only then does its text prove that it ran although no job
    // was published.
    unpublished.fake.fail("provider_commit", "Broken plan.");
    lumo_mod_job_play(unpublished.model.get());
    EXPECT_EQ(unpublished.model->exit_request, kLumoKeepRunning);
    EXPECT_STREQ(unpublished.model->mods_status, "Broken plan.");
}

// The worker function is called directly on the test's thread, so each result can be read at once.
// An exception leaving a real thread would end the program, so it has to become a text like any
// other failure; one that is not a std::exception gets a fixed wording.
TEST(LumoModJob, WorkerTurnsEveryOutcomeIntoAText) {
    struct Case {
        const char* name;
        LumoModJobOperation operation;
        LumoModJobErrorText error_text;
        bool succeeded;
        const char* message;
    };
    const Case cases[] = {
        {"success", [](void*, const char*) { return 1; }, nullptr, true, ""},
        {"no getter", [](void*, const char*) { return 0; }, nullptr, false,
         "The mod operation failed."},
        {"empty error", [](void*, const char*) { return 0; }, [](void*) { return ""; }, false,
         "The mod operation failed."},
        {"error", [](void*, const char*) { return 0; }, [](void*) { return "No room."; }, false,
         "No room."},
        {"exception with text",
         [](void*, const char*) -> int { throw std::runtime_error("Disk gone."); }, nullptr,
         false, "Disk gone."},
        {"other exception", [](void*, const char*) -> int { throw 7; }, nullptr, false,
         "The mod operation raised an exception."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LumoModJob job;
        ASSERT_TRUE(lumo_mod_job_begin(&job, c.operation, c.error_text, nullptr, nullptr, nullptr));
        // A record takes one job at a time: while it is busy a second begin is refused and the
        // first stays in place.
        EXPECT_FALSE(lumo_mod_job_begin(&job, c.operation, nullptr, nullptr, nullptr, nullptr));
        lumo_mod_job_worker(&job);
        EXPECT_TRUE(job.done);
        EXPECT_EQ(job.succeeded != 0, c.succeeded);
        EXPECT_STREQ(job.message, c.message);
    }
    LumoModJob job;
    // Without an operation there is nothing to run, so begin must refuse and not leave the record
    // busy.
    EXPECT_FALSE(lumo_mod_job_begin(&job, nullptr, nullptr, nullptr, "x", nullptr));
    EXPECT_FALSE(job.busy);
}

TEST(LumoModJob, PreparationCallbackThatRaisesFailsTheRequest) {
    // Zeroed, so there is no error getter that could supply a text. One callback raises a
    // std::exception with an empty text, the other a bare int, and neither may get past the call.
    ModProvider provider{};
    provider.provider_flags.prepare_before_play = 1;
    provider.provider_commit = [](void*, const char*) { return 1; };
    provider.provider_prepare_commit = [](void*, const char*) -> int { throw 1; };
    provider.provider_job_handle = [](void*) -> void* { throw std::runtime_error(""); };
    LumoModJob job;
    void* token = nullptr;
    EXPECT_FALSE(lumo_mod_job_call_prepare(&job, &provider, &token));
    EXPECT_STREQ(job.request_message, "The mod operation failed.");
    EXPECT_TRUE(job.request_failed);
    // Cleared so that the second check of this flag can only see what lumo_mod_job_prepare_check
    // does. Its answer of 3 reports the exception, and no job is started.
    job.request_failed = 0;
    EXPECT_EQ(lumo_mod_job_prepare_check(&job, &provider, "/g.sfc", true), 3);
    EXPECT_STREQ(job.request_message, "The mod preparation callback raised an exception.");
    EXPECT_TRUE(job.request_failed);
    EXPECT_FALSE(job.busy);
}

TEST(LumoModJob, DestroyingTheRecordStopsAndJoinsTheWorker) {
    // Outlives the inner block, because the worker calls into the provider until the job's
    // destructor has joined it.
    FakeModProvider fake;
    fake.slow_commit(true);
    ModProvider* p = fake.table();
    {
        LumoModJob job;
        ASSERT_TRUE(lumo_mod_job_begin(&job, p->provider_commit, p->provider_error, p->context,
                                       "/g.sfc", p->provider_commit_progress));
        lumo_mod_job_start_thread(&job);
        fake.wait_until_committing();
    } // the gate never opens: only the cancel ends the commit
    // Read without further waiting: the destructor has returned, so the worker can no longer write
    // to the provider.
    EXPECT_EQ(fake.error, "Stopped.");
    EXPECT_EQ(fake.calls_of("provider_commit_progress").size(), 1u);
}
} // namespace
