// The host hooks of the tests' own: preparation, generation, rebuild, the toolchain, discs
// and the BIOS.  Each job hook reports the progress a test scripts, then succeeds or fails
// with the texts it was given; a test may hold the hooks to see a job while it runs.  One
// process-wide set, reset with fake_hooks_reset().
#pragma once

#include "launcher/lumo_discs.h"
#include "launcher/lumo_records.h"

#include <string>
#include <utility>
#include <vector>

struct FakeJobScript {
    int succeed = 1;
    std::string result; // written into the result buffer
    std::string error;  // written into the error buffer, success or not
    std::vector<std::pair<float, std::string>> progress;
    int pause_ms = 0;        // after each progress line, so that a window shows the job running
    bool echo_input = false; // the result is the job's input (a generate that keeps the ROM)
};

struct FakeHostHooks {
    FakeJobScript prepare; // generate_hook and prepare_hook
    FakeJobScript rebuild;
    FakeJobScript toolchain;
    FakeJobScript bios_prepare;
    int toolchain_ready = 0;

    int disc_answer = 0;
    LumoDiscIdentity disc{};
    int bios_answer = -1; // negative: no BIOS hook is installed
    LumoBiosCheck bios{};
    int sbi_answer = 0;
    std::string sbi_result;

    int toolchain_mode = -1;
    std::string toolchain_zip;
    std::vector<std::string> calls; // "<hook> <input>" in call order
};

FakeHostHooks& fake_hooks();
void fake_hooks_reset();
// Installs every hook the set scripts into the description: the pipeline (with
// pipeline_offered), the toolchain (with toolchain_offered), disc identification, the SBI
// attach and, when bios_answer is 0 or more, the BIOS check.
void fake_hooks_install(LumoHostDesc& desc);
// The SNES setup build as the host describes it when the setup pack and its build folder
// are found: fake_hooks_install, then the setup flags and the host's step texts, with no
// BIOS, discs or BIOS preparation.  Its jobs report a few progress lines with a pause after
// each; the generate step hands the ROM back and the rebuild a relaunch script's path.
void fake_hooks_install_snes_setup(LumoHostDesc& desc);
// A host with assist tools: three assist actions with default keys (F1 to F3) and pad
// buttons, its own disclosure text and a fast-forward range of 2x to 8x.
void fake_hooks_install_assist(LumoHostDesc& desc);
// While held, every job hook waits before it returns.
void fake_hooks_hold();
void fake_hooks_release();
// The calls so far, taken under the hooks' lock.
std::vector<std::string> fake_hooks_calls();
