// The menu's open-file dialogs: test mode answers at once, the platform dialog answers from
// a thread of its own through the pick lock, and a cancel leaves no answer.
#include "menu/file_dialog.h"

#include "menu_folder.h"
#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {
std::atomic<bool> g_cancel, g_returned;
// Plain globals, written on the dialog's thread before it stores g_returned. The test loads that
// flag before it reads them, which gives the order between the threads.
std::thread::id g_dialog_thread;
std::string g_label, g_patterns;

bool fake_open_file(const OpenFileRequest* request, char* out, size_t capacity) {
    g_dialog_thread = std::this_thread::get_id();
    g_label = request->filters[0].label;
    g_patterns = request->filters[0].patterns;
    // The path is filled in even for a cancel, so only the false return tells the menu to drop it.
    std::snprintf(out, capacity, "/saves/picked save.srm");
    const bool chosen = !g_cancel.load();
    g_returned.store(true);
    return chosen;
}

// The answer, or -1 once the dialog has returned and none came within a moment after.
int wait_for_answer(char* path, size_t size) {
    // The dialog returns before the menu can post its answer, so polling goes on for about 50 ms
    // after g_returned is set: 25 rounds of 2 ms. If the dialog never returns, the loop gives up
    // after about ten seconds.
    int grace = 50;
    for (int waited = 0; waited < 10000 && grace > 0; waited += 2) {
        const int code = menu_take_dialog_answer(path, size);
        if (code >= 0) return code;
        if (g_returned.load()) grace -= 2;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return -1;
}

const char* const kSavePatterns[] = {"*.srm", "*.sav"};
} // namespace

TEST(MenuFileDialog, TestModeAnswersWithPellamPickInTheSamePass) {
    menu_mode(true, false);
    setenv("PELLAM_PICK", "/roms/game.sfc", 1);
    menu_open_file_dialog(kMenuPickSetupRom, kSavePatterns, 2, "SNES ROM (.sfc, .smc)");
    char path[1200];
    EXPECT_EQ(menu_take_dialog_answer(path, sizeof path), kMenuPickSetupRom);
    EXPECT_STREQ(path, "/roms/game.sfc");
    EXPECT_EQ(menu_take_dialog_answer(path, sizeof path), -1) << "taken once";
    unsetenv("PELLAM_PICK");
    menu_open_file_dialog(kMenuPickSetupRom, kSavePatterns, 2, "SNES ROM (.sfc, .smc)");
    EXPECT_EQ(menu_take_dialog_answer(path, sizeof path), -1) << "no PELLAM_PICK, no answer";
}

TEST(MenuFileDialog, ThePlatformDialogAnswersFromItsOwnThread) {
    menu_mode(false, false);
    const PlatformDialogs fake{fake_open_file, nullptr, nullptr};
    platform_dialogs_install(&fake);
    for (bool cancel : {false, true}) {
        // Both flags are set before the dialog opens. A g_returned left true from the first round
        // would start the grace period too early in the second.
        g_cancel = cancel;
        g_returned = false;
        menu_open_file_dialog(kMenuPickImportSave, kSavePatterns, 2, "SNES save (.srm, .sav)");
        char path[1200] = "";
        const int code = wait_for_answer(path, sizeof path);
        EXPECT_TRUE(g_returned.load());
        EXPECT_NE(g_dialog_thread, std::this_thread::get_id());
        EXPECT_EQ(g_label, "SNES save (.srm, .sav)");
        // The separate patterns reach the platform joined by semicolons.
        EXPECT_EQ(g_patterns, "*.srm;*.sav");
        if (cancel) {
            EXPECT_EQ(code, -1) << "a cancel does nothing";
        } else {
            EXPECT_EQ(code, kMenuPickImportSave);
            EXPECT_STREQ(path, "/saves/picked save.srm");
        }
    }
    // fake is a local, so it is uninstalled before it goes out of scope.
    platform_dialogs_install(nullptr);
}
