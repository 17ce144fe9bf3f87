/*
 * Runs one slow host hook at a time on a worker thread and brings its outcome back to the launcher
 * model. A start function fills the global record through prepare_job, lumo_job_launch starts
 * run_worker on it, and lumo_job_poll, called repeatedly, copies progress and finally the result
 * into the model. apply_result then updates the texts, wizard and BIOS state, and may chain a disc
 * prepare into a rebuild. lumo_job_run_pipeline chooses which stage to start, and the query
 * functions near the end decide which launcher actions are open. The worker takes its inputs from
 * the record, not from the model.
 */
#include "launcher/lumo_jobs.h"

#include "launcher/lumo_choice_files.h"
#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "mods/snes_mod_runtime.h"
#include "services/text.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

namespace {
// The one job of the program.  The inputs are written before the worker starts and only
// read by it; everything below `progress` passes between the threads under g_lumo_job_lock.
struct LumoJob {
    uint64_t owner; // run number of the model that started it; 0 once the poll took it
    char input_path[512];
    // Empty when the toolchain is downloaded; the hook then gets a null pointer.
    char toolchain_zip[512];
    char import_names[3][96];
    char import_resource[1024];
    int32_t kind;
    // 0 installs from the chosen zip, 1 downloads a first toolchain, 2 downloads an update.
    int32_t toolchain_mode;
    LumoHostDesc host; // a copy: the worker never reaches into the model
    // Set while an import is prepared but its worker is not started; lumo_job_import_retry clears
    // it.
    int32_t launch_pending;

    char result_path[512];
    char error[256];
    char progress_text[256];
    // Negative means that no fraction is known.
    float progress;
    int32_t success;
    // Success and both result texts are meaningful once this is set.
    int32_t done;
    int32_t progress_updated;
};

std::mutex g_lumo_job_lock;
LumoJob g_job;
// Raised before use, so the first run is 1 and a model's job_run of 0 means that it has not
// started a job.
uint64_t g_last_run = 0;

// The worker thread; a job still running when the program ends is waited for, not cut off.
struct Worker {
    // Destroying a joinable std::thread ends the program, hence the join. The object is declared
    // after the lock and the record, so it is destroyed before them and the worker can still
    // finish with both.
    std::thread thread;
    ~Worker() {
        if (thread.joinable()) thread.join();
    }
} g_worker;

// The size comes from the array type, so a target has to be a real array, not a pointer; a null
// source gives an empty text.
template <size_t N> void copy(char (&to)[N], const char* from) {
    text_copy_utf8(to, N, from ? from : "");
}

bool filled(const char* text) { return text && text[0]; }

const char* text_or(const char* text, const char* fallback) {
    return filled(text) ? text : fallback;
}

// Call with the lock held. The test for 0 keeps a model without a job from matching a record that
// was released with owner 0.
bool owns(const LumoModel* m) { return m->job_run != 0 && g_job.owner == m->job_run; }

// Fits the mod provider's callback, which reports a double, to the job's float one.
int import_progress(void* job, double fraction, const char* text) {
    return lumo_job_progress(job, static_cast<float>(fraction), text);
}

void run_worker(LumoJob* job) {
    // The hook writes into buffers of the worker's own; they reach the record under the lock.
    char result[512] = {};
    // Zeroed, so a hook that fails without writing a message leaves an empty text and apply_result
    // puts in its own.
    char error[256] = {};
    const LumoHostDesc& h = job->host;
    int ok = 0;
    bool missing = false;
    // The hook runs without the lock: lumo_job_progress takes it from inside the hook, and a
    // std::mutex cannot be taken twice by one thread.
    switch (job->kind) {
    case kLumoJobPrepare:
        // The generate hook wins when both exist; the prepare hook gets no progress callback, so
        // its job shows no fraction.
        if (h.generate_hook)
            ok = h.generate_hook(job->input_path, result, sizeof result, error, sizeof error,
                                 lumo_job_progress, job);
        else if (h.prepare_hook)
            ok = h.prepare_hook(job->input_path, result, sizeof result, error, sizeof error);
        else
            missing = true;
        break;
    case kLumoJobRebuild:
    case kLumoJobPgo:
    case kLumoJobFmvTiming: {
        // The three build kinds share one signature and differ in the hook picked.
        const LumoJobHook hook = job->kind == kLumoJobRebuild ? h.rebuild_hook
                                 : job->kind == kLumoJobPgo   ? h.pgo_hook
                                                              : h.fmv_timing_hook;
        if (hook)
            ok = hook(job->input_path, result, sizeof result, error, sizeof error,
                      lumo_job_progress, job);
        else
            missing = true;
        break;
    }
    case kLumoJobToolchain:
        if (h.toolchain_install_hook)
            ok = h.toolchain_install_hook(job->toolchain_mode,
                                          job->toolchain_zip[0] ? job->toolchain_zip : nullptr,
                                          error, sizeof error, lumo_job_progress, job);
        else
            missing = true;
        break;
    case kLumoJobBios:
        if (h.bios_prepare_hook)
            ok = h.bios_prepare_hook(job->input_path, error, sizeof error, lumo_job_progress, job);
        else
            missing = true;
        break;
    case kLumoJobImport:
        // The game image goes in as input_path, next to the resource that the user chose.
        if (h.mods && h.mods->provider_import_resource)
            ok = h.mods->provider_import_resource(
                h.mods->context, job->import_names[0], job->import_names[1], job->import_names[2],
                job->import_resource, job->input_path, import_progress, job, error, sizeof error);
        else
            missing = true;
        break;
    default: missing = true; break;
    }
    if (missing) {
        static const char* const kMissing[6] = {
            "No prepare callback.",       "No rebuild callback.",
            "No toolchain ensure callback.", "No PGO optimize callback.",
            "No FMV timing optimize callback.", "No BIOS prepare callback."};
        // A kind outside 0 to 5 leaves the error empty, so apply_result shows its own failure
        // text.
        std::snprintf(error, sizeof error, "%s",
                      job->kind >= 0 && job->kind < 6 ? kMissing[job->kind] : "");
        ok = 0;
    }
    // Ends both texts even if a hook filled its buffer to the last byte.
    result[sizeof result - 1] = error[sizeof error - 1] = '\0';
    // These two hooks hand back no path, so a fixed word marks their success.
    if (ok && (job->kind == kLumoJobToolchain || job->kind == kLumoJobBios))
        std::snprintf(result, sizeof result, "ok");
    // Texts and flags are published under one lock, so a poll that sees done also sees the
    // complete result.
    std::lock_guard<std::mutex> lock(g_lumo_job_lock);
    std::memcpy(job->result_path, result, sizeof result);
    std::memcpy(job->error, error, sizeof error);
    job->success = ok != 0;
    job->done = 1;
}

// Fills the record; the thread is left to lumo_job_launch.
bool prepare_job(LumoModel* m, int32_t kind, const char* input, const char* title,
                 const char* text) {
    if (m->job_busy) return false;
    {
        std::lock_guard<std::mutex> lock(g_lumo_job_lock);
        // An import waiting for its launch counts as running too, because done is still 0.
        if (g_job.owner != 0 && !g_job.done) return false; // another model's job runs
    }
    // The join comes before the record is cleared, so no worker can still be using it.
    lumo_job_wait(); // a finished worker that was never polled
    std::lock_guard<std::mutex> lock(g_lumo_job_lock);
    std::memset(&g_job, 0, sizeof g_job);
    m->job_run = ++g_last_run;
    g_job.owner = m->job_run;
    g_job.kind = kind;
    g_job.progress = -1.0f;
    // A shallow copy: what its pointers refer to, such as the mods table, has to outlive the
    // worker.
    g_job.host = m->host;
    copy(g_job.input_path, input);
    m->job_busy = 1;
    m->spinner_phase = 0.0f;
    m->job_progress = -1.0f;
    m->job_status[0] = '\0';
    copy(m->job_title, title);
    copy(m->job_text, text);
    return true;
}

// Brings the wizard back at its BIOS and disc step when the run was requested from it or preparing
// is mandatory. The request is used up either way, so one run reopens it once.
void wizard_step(LumoModel* m) {
    if (m->pipeline_requested || m->host.prepare_required) {
        m->wizard_open = 1;
        m->wizard_toolchain_step = 1;
    }
    m->pipeline_requested = 0;
}

// Settles a BIOS switch as accepted by dropping both remembered paths; the callers save the
// settings files right after.
void clear_switch(LumoModel* m) {
    m->bios_switch_pending = 0;
    m->bios_switch_prompt = 0;
    m->previous_bios_path[0] = '\0';
    m->pending_bios_path[0] = '\0';
}

// The chained build keeps the chain's line until its hook reports progress of its own.
void start_rebuild(LumoModel* m, const char* text) {
    char input[512];
    copy(input, m->game_path);
    lumo_job_begin(m, kLumoJobRebuild, input, "", text);
}

// Runs after the poll has cleared job_busy and released the lock, so it may start another job.
void apply_result(LumoModel* m, int32_t kind, bool ok, const char* result, const char* error) {
    const LumoHostDesc& h = m->host;
    switch (kind) {
    case kLumoJobImport:
        m->job_title[0] = m->job_text[0] = '\0';
        // Import outcomes go to the mods status line, not to job_status.
        copy(m->mods_status, ok ? "Content imported. Changes apply on PLAY."
                                : text_or(error, "Content import failed; previous selection retained."));
        break;
    case kLumoJobToolchain:
        m->job_title[0] = '\0';
        if (ok) {
            // A finished install also settles any update question and moves the wizard on to step
            // 1.
            m->toolchain_ready = 1;
            m->toolchain_update_available = 0;
            m->toolchain_keep_current = 0;
            m->wizard_toolchain_step = 1;
            m->job_status[0] = '\0';
            copy(m->job_text, "Build tools ready — continue with BIOS and disc.");
        } else {
            m->job_text[0] = '\0';
            copy(m->job_status, text_or(error, "Toolchain install failed."));
        }
        break;
    case kLumoJobBios:
        m->job_title[0] = '\0';
        if (ok) {
            // A pending switch becomes final once the new BIOS has been prepared; a failure goes
            // back to the saved one below.
            if (m->bios_switch_pending) {
                clear_switch(m);
                lumo_cfg_files_write(m);
            }
            lumo_bios_check(m);
            m->job_status[0] = '\0';
            copy(m->job_text, text_or(h.bios_ready_text, "BIOS ready."));
        } else {
            lumo_bios_restore_saved(m);
            m->job_text[0] = '\0';
            copy(m->job_status, text_or(error, "BIOS prepare failed."));
        }
        wizard_step(m);
        break;
    case kLumoJobPrepare:
        // Success without a result path is treated as a failure, since there would be no image to
        // select.
        if (ok && filled(result)) {
            lumo_game_select(m, result);
            m->job_status[0] = '\0';
            // Leaves before the BIOS switch and the pipeline request are settled: both stay
            // pending, and the outcome of the rebuild decides them.
            if (h.chain_rebuild && h.rebuild_hook) {
                start_rebuild(m, text_or(h.rebuild_chain_text, "Sources ready — starting build…"));
                break;
            }
            if (m->bios_switch_pending) {
                clear_switch(m);
                lumo_cfg_files_write(m);
            }
            m->pipeline_requested = 0;
            m->prepared = 1;
            copy(m->job_text, text_or(h.rebuild_chain_text, "Disc ready."));
        } else {
            lumo_bios_restore_saved(m);
            m->job_text[0] = '\0';
            copy(m->job_status, text_or(error, "Disc prepare failed."));
            wizard_step(m);
        }
        break;
    default: { // the build kinds
        static const char* const kDone[3] = {"Build complete.", "FMV optimize complete.",
                                             "FMV timing applied."};
        static const char* const kRestart[3] = {"Build complete — restarting…",
                                                "FMV optimize complete — restarting…",
                                                "FMV timing applied — restarting…"};
        static const char* const kFailed[3] = {"Rebuild failed.", "FMV optimize failed.",
                                               "FMV timing apply failed."};
        // Indexes the text tables above: rebuild 0, PGO 1, and whatever else reaches this case 2.
        const int k = kind == kLumoJobRebuild ? 0 : kind == kLumoJobPgo ? 1 : 2;
        const char* done_text[3] = {h.rebuild_done_text, h.pgo_done_text, h.fmv_timing_done_text};
        // As with the disc, a build without a path to relaunch counts as failed.
        if (ok && filled(result)) {
            copy(m->relaunch_path, result);
            if (m->bios_switch_pending) {
                clear_switch(m);
                lumo_cfg_files_write(m);
            }
            m->pipeline_requested = 0;
            lumo_cfg_files_write(m);
            m->prepared = 1;
            copy(m->job_text, text_or(done_text[k], kDone[k]));
            m->job_status[0] = '\0';
            // The restart text replaces the host's own done text, and the exit request asks the
            // launcher to leave for the new build.
            if (h.restart_after_build) {
                copy(m->job_text, kRestart[k]);
                m->exit_request = kLumoExitRebuild;
            }
        } else {
            lumo_bios_restore_saved(m);
            m->job_text[0] = '\0';
            copy(m->job_status, text_or(error, kFailed[k]));
            wizard_step(m);
        }
        break;
    }
    }
}
} // namespace

// Called on the worker's thread. Reports are not queued: a later one replaces an earlier one that
// was not polled yet. An empty text keeps the last line, and a negative fraction leaves the
// model's bar where it was. The answer is 0 for a null job, else 1.
int lumo_job_progress(void* job, float fraction, const char* text) {
    auto* record = static_cast<LumoJob*>(job);
    if (!record) return 0;
    std::lock_guard<std::mutex> lock(g_lumo_job_lock);
    record->progress = fraction;
    if (filled(text)) copy(record->progress_text, text);
    record->progress_updated = 1;
    return 1;
}

// Blocks until the hook returns. Do not call it with the lock held: the worker needs that lock to
// publish its result, and both threads would wait forever.
void lumo_job_wait() {
    if (g_worker.thread.joinable()) g_worker.thread.join();
}

int lumo_job_launch(LumoModel* m) {
    if (!m) return 0;
    try {
        // Assigning to a std::thread that is still joinable ends the program, so the old one is
        // joined first.
        lumo_job_wait();
        g_worker.thread = std::thread(run_worker, &g_job);
        return 1;
    } catch (const std::system_error&) {
        std::lock_guard<std::mutex> lock(g_lumo_job_lock);
        // Releases the record; otherwise its unfinished job would make prepare_job refuse the next
        // start.
        g_job.owner = 0;
        copy(m->job_status, "Failed to start prepare thread.");
        m->job_busy = 0;
        m->job_text[0] = '\0';
        return 0;
    }
}

int lumo_job_begin(LumoModel* m, int32_t kind, const char* input, const char* title,
                   const char* text) {
    // Callers that need more fields in the record call prepare_job and lumo_job_launch themselves
    // and fill them in between.
    if (!m || !prepare_job(m, kind, input, title, text)) return 0;
    return lumo_job_launch(m);
}

void lumo_job_poll(LumoModel* m) {
    if (!m || !m->job_busy) return;
    // Advances per call, not by time: about 50 polls make one turn.
    m->spinner_phase += 0.02f;
    if (m->spinner_phase > 1.0f) m->spinner_phase = 0.0f;
    int32_t kind = 0;
    bool ok = false;
    char result[512];
    char error[256];
    {
        std::lock_guard<std::mutex> lock(g_lumo_job_lock);
        // A record owned by another model's run is left for that model to take.
        if (!owns(m)) return;
        if (g_job.progress_updated) {
            // A report without a known fraction must not overwrite the last one shown.
            if (g_job.progress >= 0.0f) m->job_progress = g_job.progress;
            if (g_job.progress_text[0]) copy(m->job_text, g_job.progress_text);
            g_job.progress_updated = 0;
        }
        if (!g_job.done || g_job.launch_pending) return;
        ok = g_job.success != 0;
        kind = g_job.kind;
        // Taken out under the lock, because a chained job started by apply_result clears the
        // record.
        std::memcpy(result, g_job.result_path, sizeof result);
        std::memcpy(error, g_job.error, sizeof error);
        g_job.owner = 0;
    }
    // Done is set in the worker's last step, so this join is short.
    lumo_job_wait();
    // Has to be cleared before apply_result; prepare_job refuses a busy model and a chained
    // rebuild would not start.
    m->job_busy = 0;
    m->job_progress = -1.0f;
    apply_result(m, kind, ok, result, error);
}

void lumo_job_start_prepare(LumoModel* m, const char* path) {
    if (!m || m->job_busy || !filled(path)) return;
    if (!m->host.generate_hook && !m->host.prepare_hook) return;
    char input[512];
    // Copied first, so a path that points into the model stays intact whatever lumo_game_select
    // changes.
    copy(input, path);
    if (!m->game_selected || std::strcmp(m->game_path, input) != 0) lumo_game_select(m, input);
    // The selection is saved before the job starts, so it does not depend on the job's outcome.
    lumo_cfg_files_write(m);
    lumo_job_begin(m, kLumoJobPrepare, input, "",
                   text_or(m->host.prepare_busy_text, "Preparing disc image…"));
}

void lumo_job_start_rebuild(LumoModel* m) {
    if (!m || m->job_busy) return;
    // Unlike the other starters this does not test for its hook; without one the worker reports
    // "No rebuild callback."
    start_rebuild(m, text_or(m->host.rebuild_busy_text, "Building game…"));
}

void lumo_toolchain_install(LumoModel* m) {
    if (!m || m->job_busy) return;
    const LumoHostDesc& h = m->host;
    // A host without a toolchain has nothing to install, so the wizard moves straight on.
    if (!h.toolchain_offered) {
        m->toolchain_ready = 1;
        m->wizard_toolchain_step = 1;
        return;
    }
    // An update that the user declined counts as no update.
    const bool update = m->toolchain_update_available && !m->toolchain_keep_current;
    const int mode = update ? 2 : 1;
    const char* title = update ? "Updating build tools…" : "Installing build tools…";
    const char* download = update ? "Downloading toolchain update…" : "Downloading portable cmake/clang…";
    // A toolchain already in place ends the call here unless an update is wanted. The host's hook
    // is asked as well, since the model's flag may lag behind it.
    if (!update && (m->toolchain_ready || (h.toolchain_ready_hook && h.toolchain_ready_hook()))) {
        m->toolchain_ready = 1;
        m->wizard_toolchain_step = 1;
        m->job_status[0] = '\0';
        copy(m->job_text, "Using existing portable toolchain.");
        return;
    }
    if (!h.toolchain_install_hook) {
        copy(m->job_status, "Toolchain install is not available in this build.");
        return;
    }
    if ((!m->toolchain_ready || update) && !m->toolchain_auto_download && !m->toolchain_zip[0]) {
        copy(m->job_status, "Select a cmake-clang-v1 toolchain zip, or enable automatic download.");
        return;
    }
    const bool automatic = m->toolchain_auto_download != 0;
    if (!prepare_job(m, kLumoJobToolchain, "", title,
                     automatic ? download : "Installing toolchain from zip…"))
        return;
    // No worker exists between prepare_job and the launch, so these fields are written without the
    // lock. A zip gives mode 0 even for an update; mode 1 or 2 goes with the automatic download.
    g_job.toolchain_mode = automatic ? mode : 0;
    if (!automatic) copy(g_job.toolchain_zip, m->toolchain_zip);
    lumo_job_launch(m);
}

void lumo_toolchain_keep_current(LumoModel* m) {
    if (!m || !m->host.toolchain_offered || !m->toolchain_ready || !m->toolchain_update_available)
        return;
    // Makes the update test false in both lumo_toolchain_install and lumo_toolchain_ready.
    m->toolchain_keep_current = 1;
    m->wizard_toolchain_step = 1;
    m->job_status[0] = '\0';
    copy(m->job_text, "Keeping current toolchain — continue with BIOS and disc.");
}

void lumo_job_start_pgo(LumoModel* m) {
    if (!m || m->job_busy || !m->host.pgo_hook) return;
    // The prompt closes even when the start is refused below for want of a game.
    m->pgo_prompt = 0;
    if (!m->game_selected) {
        copy(m->job_status, "Select a disc image before optimizing FMV.");
        return;
    }
    char input[512];
    copy(input, m->game_path);
    lumo_job_begin(m, kLumoJobPgo, input, "Optimize FMV Playback",
                   text_or(m->host.pgo_busy_text, "Optimizing FMV (instrument → train → rebuild)…"));
}

void lumo_job_start_fmv_timing(LumoModel* m) {
    if (!m || m->job_busy || !m->host.fmv_timing_hook) return;
    m->fmv_timing_prompt = 0;
    if (!m->game_selected) {
        copy(m->job_status, "Select a disc image before applying FMV timing.");
        return;
    }
    char input[512];
    copy(input, m->game_path);
    lumo_job_begin(m, kLumoJobFmvTiming, input, "Apply FMV Timing Opt",
                   text_or(m->host.fmv_timing_busy_text, "Regenerating sources and rebuilding…"));
}

void lumo_job_start_import(LumoModel* m, const char* name1, const char* name2, const char* name3,
                           const char* resource) {
    if (!m || m->job_busy || !m->host.mods || !m->host.mods->provider_import_resource) return;
    const char* game = lumo_effective_game_path(m);
    if (!game[0]) {
        copy(m->mods_status, "Select your game image before importing content.");
        return;
    }
    const char* names[3] = {name1, name2, name3};
    // The limits are the sizes of the record's arrays, where a longer path would be cut and name a
    // different file. An array of 96 holds 95 characters and the ending zero. The three names may
    // be empty but not null.
    bool valid = filled(resource) && std::strlen(resource) < 1024 && std::strlen(game) < 512;
    for (const char* name : names)
        valid = valid && name && std::strlen(name) < 96;
    if (!valid) {
        copy(m->mods_status, "The selected resource path is too long or invalid.");
        return;
    }
    char input[512];
    copy(input, game);
    if (!prepare_job(m, kLumoJobImport, input, "Importing game content",
                     "Checking your files and preparing content..."))
        return;
    for (int i = 0; i < 3; ++i)
        copy(g_job.import_names[i], names[i]);
    copy(g_job.import_resource, resource);
    // The worker is not started here. The model stays busy and the poll does not finish the job
    // until lumo_job_import_retry launches it.
    g_job.launch_pending = 1;
}

void lumo_job_import_retry(LumoModel* m) {
    if (!m || !m->job_busy) return;
    {
        std::lock_guard<std::mutex> lock(g_lumo_job_lock);
        if (!owns(m) || !g_job.launch_pending) return;
        // Cleared under the lock, so a second call finds nothing to launch. The lock is released
        // before the launch, whose failure path takes it again.
        g_job.launch_pending = 0;
    }
    // A failed launch writes to job_status; the text is repeated where import messages are shown.
    if (!lumo_job_launch(m)) copy(m->mods_status, m->job_status);
}

void lumo_job_run_pipeline(LumoModel* m) {
    if (!m || m->job_busy) return;
    const LumoHostDesc& h = m->host;
    if (!h.pipeline_offered) {
        // Without a pipeline nothing could prepare a newly chosen BIOS, so the saved one comes
        // back.
        lumo_bios_restore_saved(m);
        m->pipeline_requested = 0;
        return;
    }
    m->wizard_open = 0;
    lumo_bios_close_prompts(m);
    // With a BIOS hook and a chosen BIOS the run ends at this stage; the toolchain and disc stages
    // below are not reached by this call.
    if (h.bios_prepare_hook && m->settings.bios_path[0]) {
        char bios[512];
        copy(bios, m->settings.bios_path);
        lumo_job_begin(m, kLumoJobBios, bios, lumo_bios_prepare_label(m),
                       text_or(h.bios_busy_text, "Compiling your BIOS for this build…"));
        return;
    }
    if (h.toolchain_offered) {
        // The hook can raise the flag but not lower it.
        if (h.toolchain_ready_hook && h.toolchain_ready_hook()) m->toolchain_ready = 1;
        if (!m->toolchain_ready) {
            if (m->pipeline_requested || h.prepare_required) {
                m->wizard_open = 1;
                m->wizard_toolchain_step = 0;
            }
            m->pipeline_requested = 0;
            // With the wizard open the user can still complete the step, so the pending BIOS
            // choice is kept; otherwise it is undone.
            if (!m->wizard_open) lumo_bios_restore_saved(m);
            return;
        }
    }
    // Without a game or a way to prepare one, the wizard opens at step 1 instead of starting a
    // job.
    if (!m->game_selected || (!h.generate_hook && !h.prepare_hook)) {
        lumo_bios_restore_saved(m);
        m->wizard_open = 1;
        m->wizard_toolchain_step = 1;
        m->pipeline_requested = 0;
        return;
    }
    lumo_cfg_files_write(m);
    char game[512];
    copy(game, m->game_path);
    lumo_job_start_prepare(m, game);
}

namespace {
// A set of four with three discs found is incomplete; a game that is not an active set does not
// count as one.
bool set_incomplete(const LumoModel* m) {
    return lumo_disc_set_active(m) && lumo_discs_present_count(m) < m->disc_count;
}

// A selected game whose size text is still "--" counts as not usable.
bool has_size(const LumoModel* m) {
    return m->game_selected && std::strcmp(m->game_size_text, "--") != 0;
}

bool bios_waiting(const LumoModel* m) {
    return m->host.pipeline_offered && m->host.needs_bios && m->settings.bios_path[0] &&
           lumo_bios_needs_prepare(m);
}
} // namespace

void lumo_generate_start(LumoModel* m) {
    if (!m || m->job_busy || !bios_waiting(m)) return;
    const LumoHostDesc& h = m->host;
    // The disc checks apply when there is no BIOS hook. With one, the pipeline stops after the
    // BIOS stage and needs no disc.
    if (!h.bios_prepare_hook) {
        if (!h.generate_hook && !h.prepare_hook) return;
        if (!has_size(m) || set_incomplete(m)) return;
        if (lumo_disc_media(m) && !lumo_disc_accepted(m)) return;
    }
    // Remembered because the pipeline closes the wizard; wizard_step uses it to open the wizard
    // again.
    if (m->wizard_open) m->pipeline_requested = 1;
    lumo_job_run_pipeline(m);
}

void lumo_pgo_prompt_open(LumoModel* m) {
    if (m && !m->job_busy && m->host.pgo_hook) m->pgo_prompt = 1;
}

void lumo_pgo_prompt_close(LumoModel* m) {
    if (m) m->pgo_prompt = 0;
}

void lumo_fmv_timing_prompt_close(LumoModel* m) {
    if (m) m->fmv_timing_prompt = 0;
}

// Tells whether the toolchain step may go on, not whether tools are installed: with automatic
// download enabled it is true before any install. With it disabled, a missing or outdated
// toolchain needs a chosen zip.
bool lumo_toolchain_ready(const LumoModel* m) {
    if (!m) return false;
    if (!m->host.toolchain_offered) return true;
    if (m->job_busy) return false;
    const bool update = m->toolchain_update_available && !m->toolchain_keep_current;
    if ((!m->toolchain_ready || update) && !m->toolchain_auto_download)
        return m->toolchain_zip[0] != '\0';
    return true;
}

bool lumo_can_confirm_selection(const LumoModel* m) {
    if (!m || m->job_busy || !m->game_selected) return false;
    if (m->host.needs_bios && !m->bios_usable) return false;
    if (set_incomplete(m)) return false;
    if (m->host.prepare_required && !m->prepared) return false;
    if (lumo_disc_media(m)) {
        if (!lumo_disc_accepted(m)) return false;
        // Netplay additionally needs a title read from the disc.
        if (m->host.netplay_available && !m->disc_title[0]) return false;
    }
    return true;
}

bool lumo_can_play(const LumoModel* m) {
    if (!m || !m->game_selected || std::strcmp(m->game_size_text, "--") == 0) return false;
    // A patch that is enabled but has no file blocks play.
    if (m->host.has_rom_patch && m->settings.patch_enabled && !m->settings.patch_path[0])
        return false;
    if (lumo_disc_media(m)) {
        if (!lumo_disc_accepted(m)) return false;
    } else if (lumo_has_expectation(m) && m->game_status != kLumoGameVerified) {
        return false;
    }
    if (m->host.needs_bios && !m->bios_usable) return false;
    return !m->job_busy;
}

bool lumo_disc_ready_or_rom(const LumoModel* m) {
    if (!m || m->leave_now || m->job_busy) return false;
    if (!lumo_disc_media(m)) return true;
    // For a disc the verdict must be exactly 1.
    return m->game_selected && m->disc_verdict == 1;
}

bool lumo_generate_available(const LumoModel* m) {
    // Offered when preparing is optional; a host that requires it goes through the wizard.
    return m && m->host.pipeline_offered && !m->host.prepare_required &&
           (m->host.generate_hook || m->host.prepare_hook);
}

// Tests in the same order as lumo_generate_start and has to be kept in step with it. Null means
// either that no BIOS is waiting or that nothing blocks the start.
const char* lumo_generate_blocked_reason(const LumoModel* m) {
    if (!m || !bios_waiting(m)) return nullptr;
    if (m->job_busy) return "Wait for the current job to finish";
    if (m->host.bios_prepare_hook) return nullptr;
    if (!m->host.generate_hook && !m->host.prepare_hook)
        return "Generate is unavailable (project/SDK not found)";
    if (!has_size(m)) return "Select a disc image first";
    if (set_incomplete(m)) return "Locate every disc of the set first";
    if (lumo_disc_media(m) && !lumo_disc_accepted(m)) return "Disc image not accepted";
    return nullptr;
}

bool lumo_copy_file(const char* source, const char* target) {
    if (!filled(source) || !filled(target)) return false;
    // The source is opened first, so a missing one leaves an existing target untouched; a later
    // failure can leave a partial target.
    std::FILE* in = std::fopen(source, "rb");
    if (!in) return false;
    std::FILE* out = std::fopen(target, "wb");
    if (!out) {
        std::fclose(in);
        return false;
    }
    char block[8192];
    bool ok = true;
    size_t got;
    while (ok && (got = std::fread(block, 1, sizeof block, in)) > 0)
        ok = std::fwrite(block, 1, got, out) == got;
    // fread returns 0 at the end and on an error alike, so the error flag has to be asked.
    ok = ok && !std::ferror(in);
    std::fclose(in);
    // The close is evaluated first, so the file is closed even after a failed copy. Its result
    // counts because buffered bytes may be written here and fail, for example on a full disk.
    ok = std::fclose(out) == 0 && ok;
    return ok;
}
