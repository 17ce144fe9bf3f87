/*
 * Plays the launcher's host for tests: each job hook logs its call and then acts out a script that
 * the test filled in beforehand. The hooks are plain functions, so scripts, answers and the call
 * log sit in one process-wide g_hooks, with g_lock guarding the log and the hold flag. A test
 * resets the set, writes its scripts, installs the hooks into a description, and may then hold the
 * jobs, read the log and release them. The choice to install the BIOS check is made at
 * installation, so bios_answer has to be set before that.
 */
#include "fake_host_hooks.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

namespace {
FakeHostHooks g_hooks;
std::mutex g_lock;
// Waiters recheck g_held under g_lock after each wake, so a spurious wake lets no job through.
std::condition_variable g_wake;
bool g_held = false;

// A null input is logged as "(null)", so "generate (null)" and "generate " with an empty path stay
// distinct.
void record(const char* hook, const char* input) {
    std::lock_guard<std::mutex> lock(g_lock);
    g_hooks.calls.push_back(std::string(hook) + " " + (input ? input : "(null)"));
}

// The common body of the job hooks. The hold comes after the progress loop, so a held job has
// reported its lines but not yet filled its buffers. The succeed flag only sets the return value;
// it does not choose which texts are written.
int run(const FakeJobScript& script, const char* input, char* result, size_t result_size,
        char* error, size_t error_size, LumoProgressFn progress, void* user) {
    for (const auto& [fraction, text] : script.progress) {
        if (progress) progress(user, fraction, text.c_str());
        // The pause follows the last progress line too, so two lines at 400 ms keep a job running
        // for at least 800 ms.
        if (script.pause_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(script.pause_ms));
    }
    {
        // The wait gives up g_lock while it sleeps, which lets fake_hooks_release take it and
        // clear the flag.
        std::unique_lock<std::mutex> lock(g_lock);
        g_wake.wait(lock, [] { return !g_held; });
    }
    // Hooks without a result pass null and 0 here. With echo_input set, a null input falls back to
    // the scripted result.
    if (result && result_size)
        std::snprintf(result, result_size, "%s",
                      script.echo_input && input ? input : script.result.c_str());
    if (error && error_size) std::snprintf(error, error_size, "%s", script.error.c_str());
    return script.succeed;
}

int generate(const char* input, char* result, size_t rs, char* error, size_t es,
             LumoProgressFn progress, void* user) {
    record("generate", input);
    return run(g_hooks.prepare, input, result, rs, error, es, progress, user);
}

int rebuild(const char* input, char* result, size_t rs, char* error, size_t es,
            LumoProgressFn progress, void* user) {
    record("rebuild", input);
    return run(g_hooks.rebuild, input, result, rs, error, es, progress, user);
}

int toolchain_install(int mode, const char* zip, char* error, size_t es, LumoProgressFn progress,
                      void* user) {
    record("toolchain", zip);
    {
        // Stored before run, so a test can read the mode and zip while the job is held.
        std::lock_guard<std::mutex> lock(g_lock);
        g_hooks.toolchain_mode = mode;
        g_hooks.toolchain_zip = zip ? zip : "";
    }
    return run(g_hooks.toolchain, zip, nullptr, 0, error, es, progress, user);
}

// Leaves no entry in the call log, however often it is asked.
int toolchain_ready() { return g_hooks.toolchain_ready; }

int bios_prepare(const char* bios, char* error, size_t es, LumoProgressFn progress, void* user) {
    record("bios", bios);
    return run(g_hooks.bios_prepare, bios, nullptr, 0, error, es, progress, user);
}

int disc_identify(const char* path, LumoDiscIdentity* out) {
    record("identify", path);
    // An answer of 0 leaves the caller's record untouched, whereas bios_check fills its record
    // whatever it answers.
    if (g_hooks.disc_answer) *out = g_hooks.disc;
    return g_hooks.disc_answer;
}

int bios_check(const char* path, LumoBiosCheck* out) {
    record("bios_check", path);
    *out = g_hooks.bios;
    return g_hooks.bios_answer;
}

// Logs the SBI path but not the disc, and writes exactly one of the two buffers, depending on
// sbi_answer.
int sbi_attach(const char* disc, const char* sbi, char* result, size_t rs, char* error,
               size_t es) {
    record("sbi", sbi);
    (void)disc;
    if (g_hooks.sbi_answer)
        std::snprintf(result, rs, "%s", g_hooks.sbi_result.c_str());
    else
        std::snprintf(error, es, "%s", "That SBI file does not belong to this disc.");
    return g_hooks.sbi_answer;
}
} // namespace

FakeHostHooks& fake_hooks() { return g_hooks; }

void fake_hooks_reset() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_hooks = FakeHostHooks{};
    // Lifts a hold left by an earlier test, which would otherwise block the next test's jobs.
    g_held = false;
}

void fake_hooks_install(LumoHostDesc& desc) {
    desc.pipeline_offered = 1;
    desc.generate_hook = generate;
    desc.rebuild_hook = rebuild;
    desc.bios_prepare_hook = bios_prepare;
    desc.toolchain_offered = 1;
    desc.toolchain_ready_hook = toolchain_ready;
    desc.toolchain_install_hook = toolchain_install;
    desc.disc_identify = disc_identify;
    desc.sbi_attach = sbi_attach;
    if (g_hooks.bios_answer >= 0) desc.bios_check = bios_check;
}

void fake_hooks_install_assist(LumoHostDesc& desc) {
    // The description keeps pointers to these arrays, so they are static and outlive the call.
    static const char* const names[] = {"Refill health", "Skip cutscene", "Show map secrets"};
    static const int32_t keys[8] = {0x4000003A, 0x4000003B, 0x4000003C}; // F1, F2, F3
    static const int32_t buttons[8] = {9, 10, 4};
    desc.has_assist_actions = 1;
    desc.assist_names = names;
    desc.assist_count = 3;
    desc.assist_default_keys = keys;
    desc.assist_default_buttons = buttons;
    desc.assist_mode_text = "Assist tools refill health, skip cutscenes and reveal map secrets. "
                            "The game shows ASSIST in its corner while any of them is on.";
    desc.fast_forward_min = 2;
    desc.fast_forward_max = 8;
}

void fake_hooks_install_snes_setup(LumoHostDesc& desc) {
    fake_hooks_install(desc);
    // These must follow fake_hooks_install, which would set them again. A BIOS check stays
    // installed if bios_answer asked for one.
    desc.bios_prepare_hook = nullptr;
    desc.disc_identify = nullptr;
    desc.sbi_attach = nullptr;
    desc.system_name = "SUPER NINTENDO";
    desc.media_noun = "ROM";
    desc.wizard_generate = desc.chain_rebuild = desc.restart_after_build = 1;
    desc.setup_mode = desc.prepare_required = 1;
    desc.rebuild_title = "Generate C sources & rebuild";
    desc.rebuild_label = "Generate & rebuild…";
    desc.rebuild_help = "Regenerates sources with the local korvath SDK, then quits and rebuilds "
                        "via a helper so the running .exe is not locked. You must legally own "
                        "this ROM.";
    desc.prepare_busy_text = "Generating sources…";
    desc.rebuild_chain_text = "Sources ready — building…";
    desc.rebuild_busy_text = "Scheduling rebuild…";
    // The scripts go into the shared set, so a later fake_hooks_reset wipes them.
    FakeHostHooks& h = g_hooks;
    h.toolchain.progress = {{0.25f, "Downloading portable cmake/clang…"},
                            {0.75f, "Unpacking cmake-clang-v1…"}};
    h.prepare.progress = {{-1.0f, "Generating sources…"},
                          {0.5f, "Recompiling the game from your ROM"}};
    h.prepare.echo_input = true;
    h.rebuild.progress = {{-1.0f, "Sources ready — building…"}};
    h.rebuild.result = "build/rebuild-and-relaunch.sh";
    h.toolchain.pause_ms = h.prepare.pause_ms = h.rebuild.pause_ms = 400;
}

void fake_hooks_hold() {
    std::lock_guard<std::mutex> lock(g_lock);
    g_held = true;
}

void fake_hooks_release() {
    {
        std::lock_guard<std::mutex> lock(g_lock);
        g_held = false;
    }
    // More than one job may be waiting on the same flag, hence notify_all.
    g_wake.notify_all();
}

std::vector<std::string> fake_hooks_calls() {
    std::lock_guard<std::mutex> lock(g_lock);
    return g_hooks.calls;
}
