/*
 * Fetches the latest release's description on a thread of its own and turns the result into the
 * texts of the UPDATES page. The caller sets the state to checking and then calls
 * menu_start_update_check; the thread fills update_tag and update_ok and sets the state to done as
 * its last act. The value function reads those two fields only after it has seen that state.
 */
#include "menu/update_check.h"

#include "menu/ini_store.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/title_profile.h"
#include "platform/release_check.h"
#include "services/text.h"

#include <atomic>
#include <cstdio>
#include <pthread.h>
#include <thread>

static std::thread g_menu_check_thread;
static std::atomic<bool> g_menu_check_stop;
// Read when a check begins, so a new value counts from the next check on.
static std::atomic<int> g_menu_check_wait_ms{kMenuUpdateWaitMs};

namespace {
void check_thread() {
    pthread_setname_np(pthread_self(), "check");
    const std::string url = std::string(kMenuReleaseApi) + "/repos/" + kMenuReleaseRepository +
                            "/releases/latest";
    const char* const options[] = {"-m", "15", "-H", "User-Agent: Korvath-menu", nullptr};
    ReleaseRequest request{url.c_str(), options, nullptr, g_menu_check_wait_ms.load()};
    request.cancel = &g_menu_check_stop;
    ReleaseAnswer answer;
    MenuSetupState& setup = menu_setup();
    char tag[32] = "";
    const bool found = release_fetch(&request, &answer) && menu_release_tag(answer.body, tag, sizeof tag);
    int parts[3];
    std::snprintf(setup.update_tag, sizeof setup.update_tag, "%s", tag);
    setup.update_ok = found && release_tag_version(tag, parts) >= 2;
    // Must stay last: the atomic store publishes the plain fields written above to a reader that
    // sees the state done.
    setup.update_state.store(kMenuUpdateDone);
}
} // namespace

bool menu_release_tag(const std::string& answer, char* tag, size_t capacity) {
    // A failed search passes npos down the chain to the one test below. In {"tag_name": "v1.2.0"}
    // the key is at 1, the colon at 11 and the quotes at 13 and 20, so 20 - 13 - 1 = 6 characters
    // are copied.
    const size_t key = answer.find("\"tag_name\"");
    const size_t colon = key == std::string::npos ? key : answer.find(':', key + 10);
    const size_t open = colon == std::string::npos ? colon : answer.find('"', colon + 1);
    const size_t close = open == std::string::npos ? open : answer.find('"', open + 1);
    if (close == std::string::npos) return false;
    std::snprintf(tag, capacity, "%.*s", static_cast<int>(close - open - 1), answer.c_str() + open + 1);
    return true;
}

void menu_start_update_check() {
    // A check before this one has ended (the state was not checking), so this returns at once.
    if (g_menu_check_thread.joinable()) g_menu_check_thread.join();
    // Clears what an earlier stop left behind, which would otherwise cancel the new check.
    g_menu_check_stop.store(false);
    g_menu_check_thread = std::thread(check_thread);
}

void menu_update_check_stop() {
    g_menu_check_stop.store(true);
    if (g_menu_check_thread.joinable()) g_menu_check_thread.join();
}

void menu_update_check_set_wait_ms(int wait_ms) { g_menu_check_wait_ms.store(wait_ms); }

void menu_update_check_value(char* out, size_t size, MenuColor* color) {
    const MenuSetupState& setup = menu_setup();
    const int state = setup.update_state.load();
    if (state == kMenuUpdateIdle) {
        std::snprintf(out, size, "PRESS A");
    } else if (state == kMenuUpdateChecking) {
        // The precision picks 0 to 3 dots, one more every 15 frames: none at frame 0, three at
        // frame 45, none again at 60.
        std::snprintf(out, size, "CHECKING%.*s", static_cast<int>((menu_ui().frame / 15) % 4), "...");
    } else if (menu_newer_version_known()) {
        std::snprintf(out, size, "%s IS OUT", setup.update_tag);
        *color = kMenuGold;
    } else if (setup.update_ok) {
        std::snprintf(out, size, "UP TO DATE");
        *color = kMenuGreen;
    } else {
        std::snprintf(out, size, "NO CONNECTION");
        *color = kMenuRed;
    }
}

void menu_update_check_description(char* out, size_t size) {
    if (!menu_newer_version_known()) return;
    char skipped[48];
    // A skipped version outranks CHECK ON START in the choice of text below.
    const bool skip = menu_ini_copy(menu_update_ini(), "Update", "SkipVersion", skipped, sizeof skipped) &&
                      text_equal_nocase(skipped, menu_setup().update_tag);
    int count = 0;
    const MenuSetting* updates = menu_section_settings(kMenuSectionUpdates, &count);
    // Relies on CHECK ON START being the first setting of its section.
    const bool on_start = count > 0 && updates[0].current == 1;
    std::snprintf(out, size, "%s",
                  skip       ? "YOU SKIPPED THIS VERSION. CLEAR SKIPPED VERSION BELOW TO GET IT."
                  : on_start ? "START THE GAME: IT OFFERS THE UPDATE RIGHT AWAY."
                             : "TURN ON CHECK ON START, THEN START THE GAME: IT OFFERS THE UPDATE.");
}
