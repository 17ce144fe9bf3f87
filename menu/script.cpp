/*
 * Plays a scripted run of the menu: in each loop pass menu_script_run takes the due steps from the
 * stored text, and run_command turns each into the menu call it stands for, such as an action, a
 * pointer event or a captured key. Steps run strictly in text order, so one that is not due yet,
 * or that asks to run again, holds back those behind it. menu_script_load comes first; until then
 * the script counts as done. The position and the screenshot counters are plain statics without a
 * lock.
 */
#include "menu/script.h"

#include "menu/controls.h"
#include "menu/dispatch.h"
#include "menu/file_dialog.h"
#include "menu/input.h"
#include "menu/pages.h"
#include "menu/screen_state.h"
#include "menu/setup_state.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static std::string g_menu_script;
static size_t g_menu_script_at;
static bool g_menu_script_done = true;
static int g_menu_shots, g_menu_shot_due;

namespace {
bool starts(const char* text, const char* prefix, const char** rest) {
    const size_t n = std::strlen(prefix);
    if (std::strncmp(text, prefix, n) != 0) return false;
    *rest = text + n;
    return true;
}

// False when the step must run again in the next pass.
bool run_command(const char* command) {
    // The index is the number handed to menu_dispatch_action, so the order here must match the
    // numbers it expects.
    static const char* const kActions[] = {"up", "down", "left", "right", "a",
                                           "b",  "l",    "r",    "start", "select"};
    for (int i = 0; i < 10; ++i) {
        if (std::strcmp(command, kActions[i]) == 0) {
            menu_dispatch_action(i);
            return true;
        }
    }
    const bool picker = menu_ui().screen == kMenuScreenPicker;
    const char* rest = nullptr;
    if (std::strcmp(command, "quit") == 0) {
        menu_ui().quit = 1;
    } else if (std::strcmp(command, "kbd") == 0) {
        if (picker) menu_picker_choose(nullptr);
    } else if (starts(command, "pad", &rest)) {
        const int n = std::atoi(rest);
        if (picker && n >= 0 && n < menu_pad_count()) menu_picker_choose(menu_pad(n));
    } else if (starts(command, "hot=", &rest)) {
        menu_capture_hotkey(rest);
    } else if (starts(command, "name=", &rest)) {
        menu_capture_rename(rest);
    } else if (starts(command, "pick=", &rest)) {
        menu_set_pick_answer(rest);
    } else if (starts(command, "key=", &rest) || starts(command, "btn=", &rest)) {
        menu_capture_assign(rest);
    } else if (starts(command, "click=", &rest) || starts(command, "move=", &rest)) {
        const bool click = command[0] == 'c';
        char* end = nullptr;
        const float x = std::strtof(rest, &end);
        // "click=120x80" stops the first strtof at the 'x', giving x 120 and y 80; without an 'x'
        // there, y is 0.
        const float y = end && *end == 'x' ? std::strtof(end + 1, nullptr) : 0.0f;
        menu_pointer_event(click ? kMenuPointerClick : kMenuPointerMotion, x, y);
    } else if (std::strcmp(command, "rclick") == 0) {
        if (menu_ui().key_capture < 0) menu_pointer_event(kMenuPointerRightClick, 0, 0);
    } else if (std::strcmp(command, "wheelup") == 0) {
        menu_pointer_event(kMenuPointerWheelUp, 0, 0);
    } else if (std::strcmp(command, "wheeldown") == 0) {
        menu_pointer_event(kMenuPointerWheelDown, 0, 0);
    } else if (std::strcmp(command, "prepdone") == 0) {
        menu_setup().build_state.store(kMenuBuildDone);
    } else if (std::strcmp(command, "shot") == 0) {
        g_menu_shot_due = ++g_menu_shots;
    } else if (std::strcmp(command, "waitbuild") == 0) {
        // While the build runs this is false, which keeps g_menu_script_at on this step, so the
        // steps behind it wait too.
        return menu_setup().build_state.load() != kMenuBuildRunning;
    }
    return true;
}
} // namespace

void menu_script_load(const char* text) {
    g_menu_script = text ? text : "";
    g_menu_script_at = 0;
    g_menu_script_done = g_menu_script.empty();
    g_menu_shots = g_menu_shot_due = 0;
}

void menu_script_run(uint64_t frame) {
    while (!g_menu_script_done && g_menu_script_at < g_menu_script.size()) {
        const size_t end = g_menu_script.find(',', g_menu_script_at);
        const std::string step = g_menu_script.substr(
            g_menu_script_at, end == std::string::npos ? std::string::npos : end - g_menu_script_at);
        const size_t colon = step.find(':');
        if (colon == std::string::npos) {
            g_menu_script_done = true;
            return;
        }
        // For "120:a" strtoull stops at the colon and gives 120: at frame 119 the step stays put,
        // from 120 on it runs.
        if (std::strtoull(step.c_str(), nullptr, 10) > frame) return;
        const std::string command = step.substr(colon + 1, 39);
        if (!run_command(command.c_str())) return;
        // Moves on only after the command has finished; behind the last step this is the text's
        // size, which ends the loop.
        g_menu_script_at = end == std::string::npos ? g_menu_script.size() : end + 1;
    }
    g_menu_script_done = true;
}

bool menu_script_done() { return g_menu_script_done; }

int menu_script_take_shot() {
    const int shot = g_menu_shot_due;
    g_menu_shot_due = 0;
    return shot;
}
