// The launcher's test script: VEX_SCRIPT holds commands separated by ';', run one a frame
// after the frame is drawn and before it is shown.  Commands switch views, arm captures,
// synthesise keys, clicks, text and pad input, resize the window, wait, take PNG shots of
// the window and end the launcher.  The script's place is kept for the whole process, so a
// second launcher run goes on where the first stopped.  Main thread only.
#pragma once

#include <cstdint>

struct LumoPlatform;
struct LumoModel;

constexpr int kLumoScriptTextBytes = 2048;
constexpr int kLumoScriptCommands = 64;

// Reads VEX_SCRIPT (when set and not empty) into the process-wide script.
void lumo_script_load();
// Forgets the script and its place, as at the start of a process.
void lumo_script_forget();
// One step; true when the script has ended, which also sets exit_request to 2.
bool lumo_script_step(LumoPlatform* platform, LumoModel* model);
// One step without a model: commands that need one wait.  True when the script has ended.
bool lumo_script_step_no_model(LumoPlatform* platform);
bool lumo_script_run_command(LumoPlatform* platform, LumoModel* model);
// The current GL colour buffer as an RGB PNG, top row first.
bool lumo_script_screenshot(const char* path, int width, int height);
// A key press for the launcher window; its release comes with the next step.
void lumo_inject_key(LumoPlatform* platform, uint32_t key);
