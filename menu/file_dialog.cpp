/*
 * Runs a file dialog on a detached thread and hands the result to the main loop through one locked
 * slot. A dialog that returns false or an empty path posts nothing, so callers poll
 * menu_take_dialog_answer and must not count on a reply. A second answer replaces one not yet
 * taken.
 */
#include "menu/file_dialog.h"

#include "menu/test_mode.h"
#include "platform/dialogs.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

static std::mutex g_menu_pick_lock;
static int g_menu_pick_code = -1;
static char g_menu_pick_path[1200];
static std::string g_menu_script_pick;
static bool g_menu_script_pick_set;

namespace {
void answer(int code, const char* path) {
    std::lock_guard<std::mutex> lock(g_menu_pick_lock);
    g_menu_pick_code = code;
    std::snprintf(g_menu_pick_path, sizeof g_menu_pick_path, "%s", path);
}
} // namespace

void menu_open_file_dialog(int code, const char* const* patterns, int pattern_count,
                           const char* filter_name) {
    if (menu_test_mode()) {
        const char* pick = g_menu_script_pick_set ? g_menu_script_pick.c_str()
                                                  : std::getenv("PELLAM_PICK");
        if (pick) answer(code, pick);
        return;
    }
    // One filter: the patterns' extensions joined with ';'.
    std::string joined;
    for (int i = 0; i < pattern_count; ++i) {
        if (!joined.empty()) joined += ';';
        joined += patterns[i];
    }
    const std::string label = filter_name && *filter_name ? filter_name : "Files";
    // The thread outlives this call, so it captures copies of the strings; filter and request only
    // point into those copies.
    std::thread([code, label, joined] {
        const FileDialogFilter filter{label.c_str(), joined.c_str()};
        const OpenFileRequest request{label.c_str(), &filter, 1};
        char path[1200];
        if (platform_open_file_dialog(&request, path, sizeof path) && path[0]) answer(code, path);
    }).detach();
}

void menu_set_pick_answer(const char* path) {
    std::lock_guard<std::mutex> lock(g_menu_pick_lock);
    g_menu_script_pick = path;
    g_menu_script_pick_set = true;
}

// Only the code tells whether an answer waits: the path of the last one is copied out again even
// when -1 is returned.
int menu_take_dialog_answer(char* path, size_t size) {
    std::lock_guard<std::mutex> lock(g_menu_pick_lock);
    const int code = g_menu_pick_code;
    std::snprintf(path, size, "%s", g_menu_pick_path);
    g_menu_pick_code = -1;
    return code;
}
