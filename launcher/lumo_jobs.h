// Lumo's background jobs: one at a time on a worker thread that runs the host's hook, with
// progress and the result handed to the UI thread under the job lock by the per-frame poll;
// the pipeline that picks the next job, and the readiness checks the pages' buttons use.
#pragma once

#include <cstdint>

struct LumoModel;

enum LumoJobKind : int32_t {
    kLumoJobPrepare = 0,
    kLumoJobRebuild = 1,
    kLumoJobToolchain = 2,
    kLumoJobPgo = 3,
    kLumoJobFmvTiming = 4,
    kLumoJobBios = 5,
    kLumoJobImport = 6,
};

// Fills the job record for this model and launches it; 0 while a job runs or when the thread
// cannot start.  The start operations below all come here.
int lumo_job_begin(LumoModel* model, int32_t kind, const char* input, const char* title,
                   const char* text);
void lumo_job_start_prepare(LumoModel* model, const char* path);
void lumo_job_start_rebuild(LumoModel* model);
void lumo_toolchain_install(LumoModel* model);
void lumo_toolchain_keep_current(LumoModel* model);
void lumo_job_start_pgo(LumoModel* model);
void lumo_job_start_fmv_timing(LumoModel* model);
void lumo_job_start_import(LumoModel* model, const char* name1, const char* name2,
                           const char* name3, const char* resource);
void lumo_job_import_retry(LumoModel* model);
void lumo_job_run_pipeline(LumoModel* model);
void lumo_generate_start(LumoModel* model);
int lumo_job_launch(LumoModel* model);
// Per frame while a job runs.
void lumo_job_poll(LumoModel* model);
// Blocks until the worker, if any, has ended; the window calls it when it closes.
void lumo_job_wait();
// The hooks' progress callback; user is the job record.
int lumo_job_progress(void* job, float fraction, const char* text);

void lumo_pgo_prompt_open(LumoModel* model);
void lumo_pgo_prompt_close(LumoModel* model);
void lumo_fmv_timing_prompt_close(LumoModel* model);

bool lumo_toolchain_ready(const LumoModel* model);
bool lumo_can_confirm_selection(const LumoModel* model);
bool lumo_can_play(const LumoModel* model);
bool lumo_disc_ready_or_rom(const LumoModel* model);
bool lumo_generate_available(const LumoModel* model);
// Null when nothing blocks "Generate & rebuild".
const char* lumo_generate_blocked_reason(const LumoModel* model);

// Copies a file in 8 KiB blocks; true when every block was written.
bool lumo_copy_file(const char* source, const char* target);
