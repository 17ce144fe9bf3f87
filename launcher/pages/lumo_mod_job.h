// The mod job: a provider's commit run on a worker thread while the preparing screen shows
// its progress, PLAY with mods, the synchronous commit, and the one rule that turns a failed
// provider call into the Mods page's status text.
//
// One record per launcher run, owned by the frame loop and published in g_lumo_mod_job.
// Two threads only: the UI thread and the worker.  The worker writes succeeded, message and
// done (done last); the UI reads them once done is seen and the thread is joined.  `lock`
// guards progress alone.  While busy no page is drawn, so the UI makes no provider call.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

struct LumoModel;

struct LumoModJobProgress {
    float fraction; // 0..1, or -1 when unknown
    char text[1024];
};

using LumoModJobOperation = int (*)(void* context, const char* path);
using LumoModJobProgressOperation = int (*)(void* context, const char* path,
                                            ModProgressCallback progress, void* user);
using LumoModJobErrorText = const char* (*)(void* context);

struct LumoModJob {
    std::thread worker;
    std::atomic<uint8_t> done{0};
    std::atomic<uint8_t> cancel{0};
    std::mutex lock;
    LumoModJobProgress progress{-1.0f, ""};
    uint8_t busy = 0;
    uint8_t start_requested = 0;
    std::atomic<uint8_t> succeeded{0};
    LumoModJobOperation operation = nullptr;
    LumoModJobProgressOperation progress_operation = nullptr; // present = cancellable
    LumoModJobErrorText error_text = nullptr;
    void* context = nullptr;
    std::string path;
    char message[1024] = "";
    // The last preparation request.
    const ModProvider* request_provider = nullptr;
    std::string request_path;
    void* request_token = nullptr;
    uint8_t request_made = 0;
    uint8_t play_after = 0;
    uint8_t request_failed = 0;
    char request_message[1024] = "";
    uint8_t close_when_done = 0;

    LumoModJob() = default;
    LumoModJob(const LumoModJob&) = delete;
    LumoModJob& operator=(const LumoModJob&) = delete;
    // No worker outlives the record: cancels what can be cancelled and joins.
    ~LumoModJob();
};

// The record of the running launcher, or null outside a run.
extern LumoModJob* g_lumo_mod_job;

// Sets a job up for the frame loop to start; false when busy, without an operation, or on an
// error (its text in message).  play_after is the caller's to set before.
bool lumo_mod_job_begin(LumoModJob* job, LumoModJobOperation operation,
                        LumoModJobErrorText error_text, void* context, const char* path,
                        LumoModJobProgressOperation progress_operation);
// Starts the worker when one is requested; a thread that cannot start ends the job as failed.
void lumo_mod_job_start_thread(LumoModJob* job);
void lumo_mod_job_worker(LumoModJob* job);
// The progress callback handed to the provider (user = the job): 1 go on, 0 stop.
int lumo_mod_job_progress(void* job, double fraction, const char* text);
// A copy of the progress taken whole under the job's lock, for the preparing screen.
LumoModJobProgress lumo_mod_job_progress_copy(LumoModJob* job);
bool lumo_mod_job_request(LumoModJob* job, const ModProvider* provider, const char* path,
                          void* token);
bool lumo_mod_job_call_prepare(LumoModJob* job, const ModProvider* provider, void** token);
// 1 already prepared, 2 a commit job was set up, 3 failed (text in request_message).
int lumo_mod_job_prepare_check(LumoModJob* job, const ModProvider* provider, const char* path,
                               bool play_after);
// Cancels a cancellable worker and joins it; the record can then be dropped.
void lumo_mod_job_destroy(LumoModJob* job);

// The frame loop's completion step, once the worker has finished: joins it and clears busy.
// Closing (close_when_done or *quit_requested) sets *quit_requested.  Otherwise a success
// clears the status and plays when PLAY started it and no Cancel came; a cancel that came too
// late to stop a commit still reports the success, since the commit is in force.  A cancelled
// or failed job puts its text into mods_status and brings the Mods page forward.  True when a
// job was completed.
bool lumo_mod_job_complete(LumoModJob* job, LumoModel* model, uint8_t* quit_requested);
// The frame loop's idle preparation for the chosen game, after its own checks (job idle, no
// exit or quit asked, no ImGui item active, no popup open).  A request that failed is not
// retried for the same provider and path.
void lumo_mod_job_idle_prepare(LumoModJob* job, LumoModel* model);

// PLAY with mods: commits (here or through the job) and sets exit_request to 1 on success.
// Ignored while a job runs.
void lumo_mod_job_play(LumoModel* model);
// Commits the mods for the chosen game here and checks the BIOS; false with mods_status set.
bool lumo_mods_apply(LumoModel* model);
// The status rule for a failed provider call: the provider's error text, else "The mod
// operation failed.", into mods_status.
void lumo_mods_error_text(LumoModel* model);
