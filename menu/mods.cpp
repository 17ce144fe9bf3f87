/*
 * Draws and runs the mods page on top of a mod provider, a table of C functions of which each may
 * be missing. menu_mods_start or menu_mods_set_provider supplies it, and without one the page
 * neither draws nor acts. Every action and drawing first rebuilds the list of features, since rows
 * are numbered by it; mods_open then chooses between the list and one mod's page. Changes go to
 * the provider and then through menu_mods_commit, which reports its own failure, so success is
 * announced only when it returns true.
 */
#include "menu/mods.h"

#include "menu/ascii_fold.h"
#include "menu/dispatch.h"
#include "menu/draw.h"
#include "menu/file_dialog.h"
#include "menu/rom_check.h"
#include "menu/screen_state.h"
#include "menu/setup_state.h"
#include "menu/test_mode.h"
#include "menu/title_profile.h"
#include "menu/toast.h"
#include "menu/ui_sound.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static ModProvider* g_menu_mods_provider;
static char g_menu_mods_root[1300];
// Maps a place in the shown list to the provider's feature index; only the first
// g_menu_mods_listed_count entries count.
static int g_menu_mods_listed[kMenuModsMaxListed];
static int g_menu_mods_listed_count;
// Set by the first A on REMOVE THE MOD; the second A removes it.
static bool g_menu_mods_remove_confirm;

namespace {
// Two fixed rows come before the mods, so the mod at place 3 of the list is on row 5.
constexpr int kRowAddMod = 0, kRowOpenFolder = 1, kListFixedRows = 2;
const char* const kModPatterns[] = {"*.snesmod"};
constexpr const char* kModsFolder = "mods/preloaded"; // in the game folder, as Orrin has it

// The remainder of a negative number is negative in C++, hence the second step: with 5 rows, -1
// becomes 4 and 5 becomes 0. The count must be above zero.
int wrap(int value, int count) { return ((value % count) + count) % count; }

ModProvider* provider() { return g_menu_mods_provider; }

// The text of the provider's last error, "" without one.
const char* last_error() {
    ModProvider* p = provider();
    const char* text = p && p->provider_error ? p->provider_error(p->context) : nullptr;
    return text ? text : "";
}

// A missing provider or function counts as no features, so the loops over them simply do not run.
int feature_count() {
    ModProvider* p = provider();
    return p && p->provider_feature_count ? p->provider_feature_count(p->context) : 0;
}

// The record is emptied before the call, so without a provider the caller gets a blank feature and
// not the one read before.
bool read_feature(int index, ModFeatureInfo* out) {
    ModProvider* p = provider();
    *out = ModFeatureInfo{};
    return p && p->provider_feature_get && p->provider_feature_get(p->context, index, out);
}

bool read_option(const ModFeatureInfo& f, int index, ModOptionInfo* out) {
    ModProvider* p = provider();
    *out = ModOptionInfo{};
    return p && p->provider_feature_option_get &&
           p->provider_feature_option_get(p->context, f.package_id, f.feature_id, index, out);
}

// False past the last choice; the loops over choices rely on that to end.
bool read_choice(const ModFeatureInfo& f, const ModOptionInfo& o, int index, ModChoiceInfo* out) {
    ModProvider* p = provider();
    *out = ModChoiceInfo{};
    return p && p->provider_feature_choice_get &&
           p->provider_feature_choice_get(p->context, f.package_id, f.feature_id, o.id, index, out);
}

bool switch_feature(const ModFeatureInfo& f, int on) {
    ModProvider* p = provider();
    return p && p->provider_feature_enable &&
           p->provider_feature_enable(p->context, f.package_id, f.feature_id, on);
}

// Folding comes first, so that the plain letters it makes are upper-cased too.
void fold_upper(const char* text, char* out, size_t capacity) {
    menu_fold_utf8_to_ascii(text, out, capacity);
    menu_upper_ascii(out);
}

// Switches the feature to the opposite of its state and commits; the change sound only when
// both held.
void toggle_feature(const ModFeatureInfo& f) {
    if (!switch_feature(f, f.enabled ? 0 : 1)) {
        menu_show_mods_error();
        return;
    }
    // A failed commit has already shown its error and played its sound.
    if (menu_mods_commit()) menu_play(kMenuSoundChange);
}

bool option_decided_elsewhere(const ModOptionInfo& o) { return o.read_only != 0; }
// 0 is on/off, 1 a choice from a list and 2 a whole number; other types can be shown but not
// changed here.
bool option_type_known(const ModOptionInfo& o) { return o.type >= 0 && o.type <= 2; }

// Rows of the open page: USE IT, the options, REMOVE THE MOD when the package may go.
int page_rows(const ModFeatureInfo& f, bool* removable) {
    *removable = menu_mods_feature_package(f);
    // Three options and a removable package give 5 rows: USE IT is 0, the options are 1 to 3 and
    // REMOVE THE MOD is 4. A negative option count is taken as none.
    return 1 + std::max(0, static_cast<int>(f.option_count)) + (*removable ? 1 : 0);
}

// Handles the list of mods. Up and down wrap around the ends, and an action that does not fit the
// focused row does nothing.
void list_action(int action) {
    MenuUiState& ui = menu_ui();
    const int rows = g_menu_mods_listed_count + kListFixedRows;
    if (action == kMenuB) {
        ui.page_active = 0;
        menu_play(kMenuSoundBack);
    } else if (action == kMenuUp || action == kMenuDown) {
        ui.page_row = wrap(ui.page_row + (action == kMenuUp ? -1 : 1), rows);
        menu_play(kMenuSoundMove);
    } else if (ui.page_row == kRowAddMod && action == kMenuA) {
        menu_open_file_dialog(kMenuPickAddMod, kModPatterns, 1, "Korvath mod (.snesmod)");
        menu_play(kMenuSoundAccept);
    } else if (ui.page_row == kRowOpenFolder && action == kMenuA) {
        menu_open_game_folder(kModsFolder, "THE MODS FOLDER OPENED.");
        menu_play(kMenuSoundAccept);
    } else if (ui.page_row >= kListFixedRows && ui.page_row < rows) {
        const int listed = ui.page_row - kListFixedRows;
        ModFeatureInfo f;
        if (action == kMenuA) {
            // This is the place in the shown list, not the provider's index; menu_mods_feature
            // translates it.
            ui.mods_open = listed;
            ui.page_row = 0;
            ui.mods_scroll = 0;
            menu_play(kMenuSoundAccept);
        } else if ((action == kMenuLeft || action == kMenuRight)) {
            // Left and right do the same here: both flip the state, so left does not mean off.
            if (menu_mods_feature(listed, &f))
                toggle_feature(f);
            else
                menu_show_mods_error();
        }
    }
}

void remove_mod(const ModFeatureInfo& mod) {
    MenuUiState& ui = menu_ui();
    // Cleared first, so that after a failed removal the question is asked again.
    g_menu_mods_remove_confirm = false;
    // Its features off first: the runtime refuses to remove a package that still runs.
    const int count = feature_count();
    // A package can hold several features, so all those with its id are gone through, not just the
    // one whose page is open.
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo f;
        if (read_feature(i, &f) && f.enabled && std::strcmp(f.package_id, mod.package_id) == 0)
            switch_feature(f, 0);
    }
    ModProvider* p = provider();
    // The provider itself is not checked here, because menu_mods_page_action returns early without
    // one.
    if (!p->provider_remove || !p->provider_remove(p->context, mod.package_id, mod.version)) {
        menu_show_mods_error();
        return;
    }
    // The page is closed and the list rebuilt even when the commit fails: the package has left the
    // provider, and mods_open could now mean another mod.
    const bool committed = menu_mods_commit();
    ui.mods_open = -1;
    ui.page_row = 0;
    ui.mods_scroll = 0;
    menu_mods_list_features();
    if (!committed) return;
    menu_toast("THE MOD IS GONE.");
    menu_play(kMenuSoundAccept);
}

void page_action(int action) {
    MenuUiState& ui = menu_ui();
    ModFeatureInfo f;
    // The open mod may have dropped out of the list since the last action; the page then closes
    // and the action is not used.
    if (!menu_mods_feature(ui.mods_open, &f)) {
        ui.mods_open = -1;
        ui.page_row = 0;
        ui.mods_scroll = 0;
        return;
    }
    bool removable = false;
    const int rows = page_rows(f, &removable);
    // The number of rows can change between actions, so the focus is brought back into range
    // before it is compared.
    const int row = std::clamp(ui.page_row, 0, rows - 1);
    const bool on_remove = removable && row == rows - 1;
    // The second A must land on REMOVE THE MOD too: an A on another row (the mouse can move the
    // focus without an action) starts over.
    if (!on_remove) g_menu_mods_remove_confirm = false;
    if (action == kMenuB) {
        // Puts the focus back on the row of the mod whose page was open.
        ui.page_row = kListFixedRows + ui.mods_open;
        ui.mods_open = -1;
        ui.mods_scroll = 0;
        menu_play(kMenuSoundBack);
    } else if (action == kMenuUp || action == kMenuDown) {
        ui.page_row = wrap(row + (action == kMenuUp ? -1 : 1), rows);
        menu_play(kMenuSoundMove);
    } else if (row == 0 && (action == kMenuLeft || action == kMenuRight || action == kMenuA)) {
        toggle_feature(f);
    } else if (on_remove && action == kMenuA) {
        // Moving away with up or down between the two presses clears the flag in
        // menu_mods_page_action, so the second A must follow the first.
        if (!g_menu_mods_remove_confirm) {
            g_menu_mods_remove_confirm = true;
            menu_play(kMenuSoundMove);
        } else {
            remove_mod(f);
        }
    } else if (row >= 1 && row <= f.option_count &&
               (action == kMenuLeft || action == kMenuRight || action == kMenuA)) {
        ModOptionInfo o;
        // Option k sits on row k + 1, below USE IT. A steps forward, as right does.
        if (read_option(f, row - 1, &o))
            menu_mods_cycle_option(f, o, action == kMenuLeft ? -1 : 1);
        else
            menu_show_mods_error();
    }
}

// Rows of the list or the open page, and the scroll that keeps the focused one in the window.
int visible_rows_and_scroll(int rows) {
    // Changes page_row and mods_scroll, so it must run before anything that draws from them. The
    // scroll moves only as far as needed: in a window of 6 rows, a focus on row 7 sets it to 2 and
    // shows rows 2 to 7. It never passes the focus, so at least one row is visible when there are
    // rows.
    MenuUiState& ui = menu_ui();
    ui.page_row = std::clamp(ui.page_row, 0, std::max(0, rows - 1));
    if (ui.page_row < ui.mods_scroll) ui.mods_scroll = ui.page_row;
    if (ui.page_row >= ui.mods_scroll + kMenuModsVisibleRows)
        ui.mods_scroll = ui.page_row - (kMenuModsVisibleRows - 1);
    return std::min(rows - ui.mods_scroll, kMenuModsVisibleRows);
}

struct RowDraw {
    int rows;    // all the rows, for the pitch and MORE BELOW
    int visible; // drawn
};

void draw_row(const RowDraw& d, int row, const char* label, const char* value, bool arrows,
              MenuColor color, uint64_t frame) {
    const MenuUiState& ui = menu_ui();
    // Rows outside the window are dropped here, so callers can pass all their rows without
    // checking the scroll.
    const int relative = row - ui.mods_scroll;
    if (relative < 0 || relative >= d.visible) return;
    char shown[160];
    fold_upper(label, shown, sizeof shown);
    // From six rows on the pitch is that of a full window, so the spacing does not change with the
    // number of rows.
    menu_draw_setting_row(relative, d.rows >= 6 ? kMenuModsVisibleRows : d.rows, shown, value,
                          arrows, ui.page_active && ui.page_row == row, color, frame);
}

// The marks of rows outside the window, and the description under the rows.
void draw_tail(const RowDraw& d, const char* description, MenuColor color) {
    const int scroll = menu_ui().mods_scroll;
    // The description goes under the last drawn row: at a pitch of 50 with 4 rows visible, y is 3
    // * 50 + 256 = 406, and MORE BELOW stands at 378.
    const int y =
        menu_setting_row_pitch(d.rows >= 6 ? kMenuModsVisibleRows : d.rows) * (d.visible - 1) + 256;
    if (scroll > 0) menu_draw_text("MORE ABOVE", 1032, 192, 2, kMenuSlate);
    if (scroll + d.visible < d.rows)
        menu_draw_text("MORE BELOW", 1032, static_cast<float>(y - 28), 2, kMenuSlate);
    menu_draw_description(description, static_cast<float>(y), color);
}

// "NAME BY AUTHOR, V1.0. DESCRIPTION", folded and upper-cased.
void feature_line(const ModFeatureInfo& f, const char* empty_description, char* out, size_t size) {
    char line[1024];
    // An empty author or version drops its lead-in as well: "Big Map" with no author, version 1.2
    // and the text "More rooms" becomes "BIG MAP, V1.2. MORE ROOMS".
    std::snprintf(line, sizeof line, "%s%s%s%s%s. %s", f.name, f.author[0] ? " BY " : "", f.author,
                  f.version[0] ? ", V" : "", f.version,
                  f.description[0] ? f.description : empty_description);
    fold_upper(line, out, size);
}

// The first diagnostic's message (or the status text) when the feature needs attention.
bool attention_text(const ModFeatureInfo& f, char* out, size_t size) {
    // Used without a check, because menu_draw_mods_page draws nothing when there is no provider.
    ModProvider* p = provider();
    const int diagnostics =
        p->provider_diagnostic_count
            ? p->provider_diagnostic_count(p->context, f.package_id, f.feature_id)
            : 0;
    // On false the output is left untouched, and the caller writes its own description.
    if (!f.needs_attention && diagnostics <= 0) return false;
    ModDiagnosticInfo d{};
    const bool read = diagnostics > 0 && p->provider_diagnostic_get &&
                      p->provider_diagnostic_get(p->context, f.package_id, f.feature_id, 0, &d);
    // The status text also stands in when a diagnostic is counted but cannot be read.
    fold_upper(read ? d.message : f.status, out, size);
    return true;
}

void draw_list(uint64_t frame, char* description, size_t size, MenuColor* color) {
    const MenuUiState& ui = menu_ui();
    const int rows = g_menu_mods_listed_count + kListFixedRows;
    // Fixes the scroll before the rows below are drawn from it.
    const RowDraw d{rows, visible_rows_and_scroll(rows)};
    draw_row(d, kRowAddMod, "ADD A MOD", "PRESS A", false, kMenuPale, frame);
    draw_row(d, kRowOpenFolder, "OPEN MODS FOLDER", "PRESS A", false, kMenuPale, frame);
    for (int i = 0; i < g_menu_mods_listed_count; ++i) {
        ModFeatureInfo f;
        // An unreadable feature leaves its row blank instead of moving the later ones up, so the
        // rows still match what list_action opens.
        if (!menu_mods_feature(i, &f)) continue;
        // Red for attention wins over the green of a mod that is on.
        const MenuColor value = f.needs_attention ? kMenuRed : f.enabled ? kMenuGreen : kMenuPale;
        draw_row(d, kListFixedRows + i, f.name, f.enabled ? "ON" : "OFF", true, value, frame);
    }
    if (!ui.page_active) {
        std::snprintf(
            description, size, "%s",
            g_menu_mods_listed_count > 0
                ? "MODS MADE FOR THIS PORT (.SNESMOD FILES). THE GAME TURNS ON THE ONES SET "
                  "ON WHEN IT STARTS."
                : "NO MODS YET. A MOD MADE FOR THIS PORT IS A .SNESMOD FILE: ADD IT HERE.");
    } else if (ui.page_row == kRowAddMod) {
        std::snprintf(
            description, size,
            "PRESS A TO CHOOSE A .SNESMOD FILE. IT IS CHECKED, THEN COPIED INTO THE GAME'S "
            "MODS FOLDER.");
    } else if (ui.page_row == kRowOpenFolder) {
        std::snprintf(description, size,
                      "PRESS A TO OPEN THE FOLDER WHERE THE GAME KEEPS ITS MODS.");
    } else {
        ModFeatureInfo f;
        if (menu_mods_feature(ui.page_row - kListFixedRows, &f)) {
            // A problem replaces the usual description and colours it red.
            if (attention_text(f, description, size))
                *color = kMenuRed;
            else
                feature_line(f, "A: ITS OPTIONS. LEFT/RIGHT: ON/OFF.", description, size);
        }
    }
    draw_tail(d, description, *color);
}

void draw_page(const ModFeatureInfo& f, uint64_t frame, char* description, size_t size,
               MenuColor* color) {
    const MenuUiState& ui = menu_ui();
    bool removable = false;
    const int rows = page_rows(f, &removable);
    const RowDraw d{rows, visible_rows_and_scroll(rows)};
    draw_row(d, 0, "USE IT", f.enabled ? "ON" : "OFF", true,
             f.needs_attention ? kMenuRed : kMenuPale, frame);
    ModOptionInfo focused_option{};
    bool option_focused = false;
    for (int k = 0; k < f.option_count; ++k) {
        ModOptionInfo o;
        // Skipping keeps the numbering, so an option after an unreadable one still has its own
        // row.
        if (!read_option(f, k, &o)) continue;
        char value[160];
        menu_mods_format_option(f, o, value, sizeof value);
        // Arrows show only where left and right can change the value; menu_mods_cycle_option turns
        // the other options down with a message.
        const bool live = !option_decided_elsewhere(o) && option_type_known(o);
        draw_row(d, 1 + k, o.label, value, live, live ? kMenuPale : kMenuSlate, frame);
        if (ui.page_row == 1 + k) {
            // Copied, because o ends with this pass of the loop and the description is chosen
            // after it.
            focused_option = o;
            option_focused = true;
        }
    }
    if (removable) {
        draw_row(d, rows - 1, "REMOVE THE MOD",
                 g_menu_mods_remove_confirm ? "A AGAIN: SURE?" : "PRESS A", false,
                 g_menu_mods_remove_confirm ? kMenuGold : kMenuPale, frame);
    }
    // A problem comes before the focused option's text, so it is shown whichever row has the
    // focus.
    if (attention_text(f, description, size)) {
        *color = kMenuRed;
    } else if (option_focused) {
        fold_upper(focused_option.description[0] ? focused_option.description
                                                 : focused_option.label,
                   description, size);
    } else if (removable && ui.page_row == rows - 1) {
        std::snprintf(description, size,
                      "TAKES THE MOD OUT OF THIS GAME. THE .SNESMOD FILE YOU ADDED IT FROM IS NOT "
                      "TOUCHED.");
    } else {
        feature_line(f, "", description, size);
    }
    draw_tail(d, description, *color);
}
} // namespace

bool menu_mods_start() {
    // Calling this again after a success changes nothing. After a failure the provider stays null,
    // so a later call tries from the start.
    if (g_menu_mods_provider) return true;
    const MenuSetupState& setup = menu_setup();
    const char* game_id = menu_game_id();
    // The runtime is started only when the game id is known and the game's executable is in the
    // game folder.
    if (!*game_id ||
        !menu_is_file((std::string(setup.game_folder) + kMenuOrrinExecutable).c_str()))
        return false;
    std::snprintf(g_menu_mods_root, sizeof g_menu_mods_root, "%s%s", setup.game_folder,
                  kModsFolder);
    if (!snes_mod_runtime_initialize_c(g_menu_mods_root, game_id, menu_expected_sha256())) {
        std::fprintf(stderr, "[menu] the mod runtime did not start: %s\n",
                     snes_mod_runtime_last_error_c());
        return false;
    }
    g_menu_mods_provider = snes_mod_runtime_launcher_provider_c();
    return g_menu_mods_provider != nullptr;
}

ModProvider* menu_mods_provider() { return g_menu_mods_provider; }

// The list and the pending removal belong to the provider before, so both are dropped. A null
// provider switches the page off.
void menu_mods_set_provider(ModProvider* provider) {
    g_menu_mods_provider = provider;
    g_menu_mods_listed_count = 0;
    g_menu_mods_remove_confirm = false;
    std::snprintf(g_menu_mods_root, sizeof g_menu_mods_root, "%s%s", menu_setup().game_folder,
                  kModsFolder);
}

const char* menu_mods_root() { return g_menu_mods_root; }

int menu_mods_list_features() {
    ModProvider* p = provider();
    g_menu_mods_listed_count = 0;
    const bool locks = p && p->provider_flags.locks_unavailable != 0;
    const int count = feature_count();
    for (int i = 0; i < count && g_menu_mods_listed_count < kMenuModsMaxListed; ++i) {
        ModFeatureInfo f;
        if (!read_feature(i, &f)) continue;
        // An unavailable feature is left out, unless it is on and the provider does not lock such
        // features; then it stays listed and can still be switched off.
        if (f.not_available && (!f.enabled || locks)) continue;
        // If the provider's features 0 and 2 are kept, place 1 of the list leads to index 2.
        g_menu_mods_listed[g_menu_mods_listed_count++] = i;
    }
    return g_menu_mods_listed_count;
}

// A place outside the list returns false without touching the output.
bool menu_mods_feature(int listed, ModFeatureInfo* out) {
    if (listed < 0 || listed >= g_menu_mods_listed_count) return false;
    return read_feature(g_menu_mods_listed[listed], out);
}

void menu_mods_page_action(int action) {
    if (!provider()) return;
    // Rebuilt first, so that the row numbers used below match what the provider holds now.
    menu_mods_list_features();
    // Any action but A withdraws the question; page_action also does so for an A on another row.
    if (action != kMenuA) g_menu_mods_remove_confirm = false;
    if (menu_ui().mods_open < 0)
        list_action(action);
    else
        page_action(action);
}

void menu_mods_install(const char* path) {
    ModProvider* p = provider();
    if (!p) {
        menu_toast("BUILD THE GAME FIRST: MODS ARE ADDED TO IT.");
        menu_play(kMenuSoundBack);
        return;
    }
    // Taken before the install to tell the messages apart: more features afterwards means a mod
    // was added, the same number or fewer that one was updated.
    const int before = feature_count();
    if (!p->provider_install || !p->provider_install(p->context, path)) {
        menu_show_mods_error();
        return;
    }
    if (!menu_mods_commit()) return;
    menu_mods_list_features();
    menu_toast(feature_count() > before ? "MOD ADDED. TURN IT ON IN THE LIST." : "MOD UPDATED.");
    menu_play(kMenuSoundAccept);
}

// Works out the next value as text, hands it to the provider and commits. The step is -1 or 1 from
// the page. Nothing is sent when there is no other value to go to.
void menu_mods_cycle_option(const ModFeatureInfo& f, const ModOptionInfo& o, int step) {
    if (option_decided_elsewhere(o)) {
        menu_toast("ANOTHER OPTION OF THIS MOD DECIDES THIS ONE NOW.");
        menu_play(kMenuSoundBack);
        return;
    }
    char value[128];
    switch (o.type) {
    case 0:
        // Whatever is not exactly "true" counts as off, so it becomes "true".
        std::snprintf(value, sizeof value, "%s",
                      std::strcmp(o.value, "true") == 0 ? "false" : "true");
        break;
    case 1: {
        int count = 0, current = 0;
        ModChoiceInfo c;
        // One pass counts the choices and finds the present one; a value that matches none is
        // treated as the first.
        while (read_choice(f, o, count, &c)) {
            if (std::strcmp(c.value, o.value) == 0) current = count;
            ++count;
        }
        // With three choices, a step forward from 2 gives 0 and a step back from 0 gives 2. The
        // choice has to be read again, because the read that ended the loop emptied c.
        if (count < 2 || !read_choice(f, o, wrap(current + step, count), &c)) return;
        std::snprintf(value, sizeof value, "%s", c.value);
        break;
    }
    case 2: {
        // A step past the 64-bit range is outside the range too.
        const long long now = std::strtoll(o.value, nullptr, 10);
        long long delta = 0, next = 0;
        // An option step below 1 counts as 1. A result out of range is dropped, not cut to the
        // limit: at 95 with a step of 10 and a maximum of 100, the value stays 95.
        if (__builtin_mul_overflow(static_cast<long long>(step), std::max<long long>(1, o.step),
                                   &delta) ||
            __builtin_add_overflow(now, delta, &next) || next < o.min || next > o.max)
            return;
        std::snprintf(value, sizeof value, "%lld", next);
        break;
    }
    default:
        menu_toast("THIS ONE IS SET IN THE MOD'S OWN FILES.");
        menu_play(kMenuSoundBack);
        return;
    }
    ModProvider* p = provider();
    if (!p->provider_feature_set_option ||
        !p->provider_feature_set_option(p->context, f.package_id, f.feature_id, o.id, value)) {
        menu_show_mods_error();
        return;
    }
    if (menu_mods_commit()) menu_play(kMenuSoundChange);
}

void menu_mods_format_option(const ModFeatureInfo& f, const ModOptionInfo& o, char* out,
                             size_t capacity) {
    if (o.type == 0) {
        std::snprintf(out, capacity, "%s", std::strcmp(o.value, "true") == 0 ? "ON" : "OFF");
        return;
    }
    // A value that matches no choice falls through to the end and is shown as it is stored.
    if (o.type == 1) {
        ModChoiceInfo c;
        for (int i = 0; read_choice(f, o, i, &c); ++i) {
            if (std::strcmp(c.value, o.value) == 0) {
                fold_upper(c.label, out, capacity);
                return;
            }
        }
    }
    if (o.type == 2 && o.display_scale > 1) {
        // The sign once, in front: -150 at 100 is "-1.50".
        const long long value = std::strtoll(o.value, nullptr, 10);
        // Negated as unsigned, because the lowest 64-bit value has no positive counterpart in long
        // long.
        const unsigned long long size = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                                  : static_cast<unsigned long long>(value);
        const auto scale = static_cast<unsigned long long>(o.display_scale);
        // Two decimals, cut and not rounded: 7 at a scale of 8 is 0.87.
        std::snprintf(out, capacity, "%s%llu.%02llu", value < 0 ? "-" : "", size / scale,
                      (size % scale) * 100 / scale);
        return;
    }
    fold_upper(o.value, out, capacity);
}

// Looks the feature's package up by id and gives its removable flag; false when it is not found or
// the provider cannot list packages.
bool menu_mods_feature_package(const ModFeatureInfo& f) {
    ModProvider* p = provider();
    if (!p || !p->provider_package_count || !p->provider_package_get) return false;
    const int count = p->provider_package_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModPackageInfo package{};
        if (p->provider_package_get(p->context, i, &package) &&
            std::strcmp(package.id, f.package_id) == 0)
            return package.removable != 0;
    }
    return false;
}

bool menu_mods_commit() {
    // With writes not allowed this counts as a success, so the page carries on as usual without
    // committing.
    if (!menu_writes_allowed()) return true;
    ModProvider* p = provider();
    if (p && p->provider_commit && p->provider_commit(p->context, nullptr)) return true;
    menu_show_mods_error();
    return false;
}

// Must be called before another provider call, which could replace the error text. It plays the
// back sound itself, so callers add none.
void menu_show_mods_error() {
    const char* text = last_error();
    char shown[160];
    fold_upper(*text ? text : "THAT DID NOT WORK.", shown, sizeof shown);
    menu_toast(shown);
    menu_play(kMenuSoundBack);
}

bool menu_mods_remove_pending() { return g_menu_mods_remove_confirm; }

// False while the list is shown, with the output untouched. If the open mod has gone, the title is
// "MODS" until the drawing closes its page.
bool menu_mods_page_title(char* out, size_t capacity) {
    if (menu_ui().mods_open < 0) return false;
    menu_mods_list_features();
    ModFeatureInfo f;
    fold_upper(menu_mods_feature(menu_ui().mods_open, &f) ? f.name : "MODS", out, capacity);
    return true;
}

void menu_draw_mods_page(uint64_t frame) {
    if (!provider()) return;
    menu_mods_list_features();
    MenuUiState& ui = menu_ui();
    char description[1024] = "";
    MenuColor color = kMenuPale;
    ModFeatureInfo f;
    // Checked before the choice below, so a mod that has gone gives way to the list in the same
    // frame.
    if (ui.mods_open >= 0 && !menu_mods_feature(ui.mods_open, &f)) {
        ui.mods_open = -1;
        ui.page_row = 0;
        ui.mods_scroll = 0;
    }
    if (ui.mods_open < 0)
        draw_list(frame, description, sizeof description, &color);
    else
        draw_page(f, frame, description, sizeof description, &color);
}
