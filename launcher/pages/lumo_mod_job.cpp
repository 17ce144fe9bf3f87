/*
 * Runs a mod provider's commit either directly on the calling thread or as a job on a worker, and
 * turns the outcome into a request to play or a status text. A job goes through fixed steps: begin
 * fills the record, start_thread launches the worker, the worker calls the provider and raises
 * done, and complete joins it and acts on the result. Two entries lead there: idle_prepare, which
 * remembers provider, path and token so that an unchanged request is not repeated, and play, which
 * also starts the game afterwards. Apart from progress and cancel, the shared record is filled
 * before the thread starts and read after done.
 */
#include "launcher/pages/lumo_mod_job.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "services/text.h"

#include <exception>
#include <system_error>

LumoModJob* g_lumo_mod_job = nullptr;

namespace {
constexpr const char* kFailed = "The mod operation failed.";
constexpr const char* kRaised = "The mod operation raised an exception.";
constexpr const char* kPrepareRaised = "The mod preparation callback raised an exception.";
constexpr const char* kCanceled = "Preparation canceled.";
constexpr int32_t kViewMods = 4;

// Cut at a character boundary: these texts are drawn.
template <size_t N> void put(char (&field)[N], const char* text) {
    text_copy_utf8(field, N, text ? text : "");
}

// Null and empty text both become the general failure sentence, so a failure is not shown as a
// blank status.
template <size_t N> void put_or_failed(char (&field)[N], const char* text) {
    put(field, text && *text ? text : kFailed);
}

// Null when the provider or its callback is missing; callers pass the result through
// put_or_failed, which accepts that.
const char* provider_error_text(const ModProvider* provider) {
    return provider && provider->provider_error ? provider->provider_error(provider->context)
                                                : nullptr;
}

bool netplay_view(int32_t view) { return view == 3 || (view >= 7 && view <= 9); }

// A failed or cancelled job, or a set-up that could not be made: its text into the status
// line and the Mods page forward.
void show_failure(LumoModJob* job, LumoModel* model) {
    if (!model) return;
    // request_message wins over message, so a new attempt has to empty it first, as play and
    // prepare_check do; otherwise an old preparation text would hide the worker's error.
    put(model->mods_status, job->request_message[0] ? job->request_message : job->message);
    lumo_set_view(model, kViewMods);
}

void play_now(LumoModel* model) {
    model->mods_status[0] = '\0';
    model->exit_request = kLumoExitPlay;
}
} // namespace

LumoModJob::~LumoModJob() { lumo_mod_job_destroy(this); }

bool lumo_mod_job_begin(LumoModJob* job, LumoModJobOperation operation,
                        LumoModJobErrorText error_text, void* context, const char* path,
                        LumoModJobProgressOperation progress_operation) {
    // A busy job is refused before any field is touched, because the worker may be reading path
    // and context.
    if (!job || job->busy || !operation) return false;
    try {
        // Copying the path can throw. It happens before busy is set, so a failure here leaves the
        // job idle.
        job->path = path ? path : "";
        job->operation = operation;
        job->error_text = error_text;
        job->context = context;
        job->progress_operation = progress_operation;
        job->cancel = 0;
        {
            std::lock_guard<std::mutex> hold(job->lock);
            job->progress.fraction = -1.0f;
            job->progress.text[0] = '\0';
        }
        job->message[0] = '\0';
        job->succeeded = 0;
        job->done = 0;
        // busy goes up before the thread exists: it covers the whole span from this set-up until
        // lumo_mod_job_complete, and start_requested is what makes the next
        // lumo_mod_job_start_thread call act.
        job->busy = 1;
        job->start_requested = 1;
        return true;
    } catch (const std::exception& e) {
        put_or_failed(job->message, e.what());
        return false;
    }
}

void lumo_mod_job_start_thread(LumoModJob* job) {
    if (!job || !job->start_requested) return;
    // Cleared first, so one request launches at most one worker even if creating the thread fails.
    job->start_requested = 0;
    // The frame loop joins before it completes a job; a worker left over is finished.
    if (job->worker.joinable()) job->worker.join();
    try {
        job->worker = std::thread(lumo_mod_job_worker, job);
    } catch (const std::exception& e) {
        // busy stays set while done is raised by hand, so lumo_mod_job_complete handles this like
        // a worker that ran and failed.
        put_or_failed(job->message, e.what());
        job->succeeded = 0;
        job->done = 1;
    }
}

void lumo_mod_job_worker(LumoModJob* job) {
    bool ok = false;
    // An exception leaving a thread's function would end the process, so both handlers turn it
    // into a failed result with a text.
    try {
        const char* path = job->path.c_str();
        const int result =
            job->progress_operation
                ? job->progress_operation(job->context, path, lumo_mod_job_progress, job)
                : job->operation(job->context, path);
        ok = result != 0;
        if (!ok) put_or_failed(job->message, job->error_text ? job->error_text(job->context) : nullptr);
    } catch (const std::exception& e) {
        ok = false;
        put_or_failed(job->message, e.what());
    } catch (...) {
        ok = false;
        put(job->message, kRaised);
    }
    // The message and succeeded are written before done, since done tells the UI thread that the
    // result can be collected.
    job->succeeded = ok ? 1 : 0;
    job->done = 1;
}

int lumo_mod_job_progress(void* user, double fraction, const char* text) {
    auto* job = static_cast<LumoModJob*>(user);
    // A cancel is answered before the lock is taken, so the last progress shown stays as it was.
    if (!job || job->cancel) return 0;
    try {
        std::lock_guard<std::mutex> hold(job->lock);
        // NaN fails both comparisons and reads as unknown too.
        job->progress.fraction =
            fraction >= 0.0 && fraction <= 1.0 ? static_cast<float>(fraction) : -1.0f;
        put(job->progress.text, text);
        // cancel is read again because it may have been set while this report was being stored.
        return job->cancel ? 0 : 1;
    } catch (const std::system_error&) {
        // A lock that cannot be taken loses one report, never the job.
        return job->cancel ? 0 : 1;
    }
}

LumoModJobProgress lumo_mod_job_progress_copy(LumoModJob* job) {
    LumoModJobProgress copy{-1.0f, ""};
    if (!job) return copy;
    std::lock_guard<std::mutex> hold(job->lock);
    copy = job->progress;
    return copy;
}

bool lumo_mod_job_request(LumoModJob* job, const ModProvider* provider, const char* path,
                          void* token) {
    if (!job) return false;
    try {
        // The string copy comes first because it can throw; the provider, token and flags then
        // still describe the previous request.
        job->request_path = path ? path : "";
        job->request_provider = provider;
        job->request_token = token;
        job->request_made = 1;
        job->request_failed = 0;
        return true;
    } catch (const std::exception& e) {
        put_or_failed(job->request_message, e.what());
        return false;
    }
}

bool lumo_mod_job_call_prepare(LumoModJob* job, const ModProvider* provider, void** token) {
    if (!job || !token) return false;
    // Provider code may throw anything, so both handlers leave a text and fall through to mark the
    // request failed. A provider without the callback gives a null token and still counts as
    // success.
    try {
        *token = provider && provider->provider_job_handle
                     ? provider->provider_job_handle(provider->context)
                     : nullptr;
        return true;
    } catch (const std::exception& e) {
        put_or_failed(job->request_message, e.what());
    } catch (...) {
        put(job->request_message, kPrepareRaised);
    }
    job->request_failed = 1;
    return false;
}

int lumo_mod_job_prepare_check(LumoModJob* job, const ModProvider* provider, const char* path,
                               bool play_after) {
    if (!job) return 3;
    job->request_message[0] = '\0';
    if (!provider || !provider->provider_prepare_commit) {
        put(job->request_message, kFailed);
        return 3;
    }
    try {
        const int answer = provider->provider_prepare_commit(provider->context, path ? path : "");
        // An answer of 1 needs no commit, 0 asks for one, and other values are errors. Such an
        // error returns 3 without setting request_failed, unlike an exception, so idle preparation
        // may ask again once the token changes.
        if (answer == 1) return 1;
        if (answer == 0) {
            // Set before begin, which leaves it alone; idle preparation passes false, so its
            // finished job does not start the game.
            job->play_after = play_after ? 1 : 0;
            // When begin fails, its text is in message while request_message is still empty, which
            // is why show_failure falls back to message.
            return lumo_mod_job_begin(job, provider->provider_commit, provider->provider_error,
                                      provider->context, path, provider->provider_commit_progress)
                       ? 2
                       : 3;
        }
        put_or_failed(job->request_message, provider_error_text(provider));
        return 3;
    } catch (const std::exception& e) {
        put_or_failed(job->request_message, e.what());
    } catch (...) {
        put(job->request_message, kPrepareRaised);
    }
    job->request_failed = 1;
    return 3;
}

void lumo_mod_job_destroy(LumoModJob* job) {
    if (!job) return;
    // Only an operation with progress can be stopped early; a plain one is waited for.
    if (job->progress_operation) job->cancel = 1;
    // A std::thread destroyed while joinable ends the process, so this waits even for an operation
    // that cannot be stopped. A second call, as from the destructor, finds nothing left to join.
    if (job->worker.joinable()) job->worker.join();
    std::string().swap(job->path);
}

bool lumo_mod_job_complete(LumoModJob* job, LumoModel* model, uint8_t* quit_requested) {
    if (!job || !job->busy || !job->done) return false;
    // done is raised just before the worker returns, so the join is short, and after it the
    // message can be read without a lock.
    if (job->worker.joinable()) job->worker.join();
    job->busy = 0;
    // Closing comes before the result is looked at: no status is written and play_after is not
    // followed.
    if (job->close_when_done || (quit_requested && *quit_requested)) {
        if (quit_requested) *quit_requested = 1;
        return true;
    }
    if (job->succeeded) {
        if (model) {
            model->mods_status[0] = '\0';
            if (job->play_after && !job->cancel) model->exit_request = kLumoExitPlay;
        }
        return true;
    }
    // Written to request_message so that it takes precedence over whatever error the stopped
    // operation reported.
    if (job->cancel) put(job->request_message, kCanceled);
    show_failure(job, model);
    return true;
}

void lumo_mod_job_idle_prepare(LumoModJob* job, LumoModel* model) {
    // The busy test also keeps the provider calls below from running beside a commit on the
    // worker.
    if (!job || !model || job->busy || model->exit_request != kLumoKeepRunning ||
        !model->game_selected || model->job_busy || netplay_view(model->view) || model->host.in_game)
        return;
    const ModProvider* provider = model->host.mods;
    if (!provider || !provider->provider_flags.prepare_before_play || !provider->provider_commit ||
        !provider->provider_prepare_commit || !provider->provider_job_handle)
        return;
    const char* path = lumo_effective_game_path(model);
    if (!path || !*path) return;
    // Compared before lumo_mod_job_request overwrites the remembered provider and path.
    const bool same = job->request_made && job->request_provider == provider &&
                      job->request_path == path;
    if (same && job->request_failed) return;
    void* token = nullptr;
    if (!lumo_mod_job_call_prepare(job, provider, &token)) {
        lumo_mod_job_request(job, provider, path, nullptr);
        // Must follow lumo_mod_job_request, which resets request_failed to 0; in the other order
        // the throwing callback would be called again on each idle pass.
        job->request_failed = 1;
        show_failure(job, model);
        return;
    }
    // With the same provider, path and token nothing has changed since the last request. A new
    // token for the same path leads to a fresh check.
    if (same && job->request_token == token) return;
    if (!lumo_mod_job_request(job, provider, path, token)) {
        show_failure(job, model);
        return;
    }
    // Answer 2 needs nothing here: the job is set up and its outcome arrives through
    // lumo_mod_job_complete.
    switch (lumo_mod_job_prepare_check(job, provider, path, false)) {
    case 1: model->mods_status[0] = '\0'; break;
    case 3: show_failure(job, model); break;
    default: break;
    }
}

void lumo_mod_job_play(LumoModel* model) {
    if (!model) return;
    LumoModJob* job = g_lumo_mod_job;
    // Without a job record the commit and the BIOS check run synchronously, and lumo_mods_apply
    // has already set the status if it fails.
    if (!job) {
        if (lumo_mods_apply(model)) model->exit_request = kLumoExitPlay;
        return;
    }
    if (job->busy) return;
    // An explicit play lifts the block that a failed idle request left behind, so the same path is
    // tried again.
    job->request_failed = 0;
    job->request_message[0] = '\0';
    const ModProvider* provider = model->host.mods;
    if (!provider || !provider->provider_commit) {
        play_now(model);
        return;
    }
    const char* found = lumo_effective_game_path(model);
    const char* path = found ? found : "";
    // This branch commits on the calling thread, so the call returns only when the provider is
    // finished.
    if (model->host.in_game || !provider->provider_flags.prepare_before_play) {
        if (provider->provider_commit(provider->context, path)) {
            play_now(model);
            return;
        }
        put_or_failed(job->request_message, provider_error_text(provider));
    } else if (provider->provider_prepare_commit && provider->provider_job_handle) {
        void* token = nullptr;
        if (lumo_mod_job_call_prepare(job, provider, &token) &&
            lumo_mod_job_request(job, provider, path, token)) {
            const int answer = lumo_mod_job_prepare_check(job, provider, path, true);
            if (answer == 1) play_now(model);
            // Answer 2 returns as well: play_after was set, so the game starts when the job
            // completes. Answer 3, or a failed step in the condition above, reaches show_failure.
            if (answer != 3) return;
        }
    } else {
        // Without the preparation callbacks the commit goes straight to the worker.
        job->play_after = 1;
        if (lumo_mod_job_begin(job, provider->provider_commit, provider->provider_error,
                               provider->context, path, provider->provider_commit_progress))
            return;
    }
    show_failure(job, model);
}

bool lumo_mods_apply(LumoModel* model) {
    if (!model) return true;
    const ModProvider* provider = model->host.mods;
    // A provider without a commit callback has nothing to apply, so only the BIOS check can still
    // fail.
    if (provider && provider->provider_commit &&
        !provider->provider_commit(provider->context, lumo_effective_game_path(model))) {
        lumo_mods_error_text(model);
        return false;
    }
    if (model->host.needs_bios && (model->host.bios_check || model->host.bios_check_for_game)) {
        lumo_bios_check(model);
        if (lumo_bios_unusable(model)) {
            put(model->mods_status, model->bios_message);
            return false;
        }
    }
    return true;
}

void lumo_mods_error_text(LumoModel* model) {
    if (!model) return;
    put_or_failed(model->mods_status, provider_error_text(model->host.mods));
}
