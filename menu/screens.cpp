/*
 * Draws one pass of the menu from the current state. menu_draw_screen picks the screen; the setup
 * screen then branches on the build state, and the options screen on the visible section. Rows
 * that can be clicked register their rectangle while they are drawn, so the mouse follows the same
 * layout as the picture. Focus, captures and confirmations are only read from menu_ui here, and
 * blinking is worked out from its frame counter, so no drawing function keeps a timer of its own.
 */
#include "menu/screens.h"

#include "menu/ascii_fold.h"
#include "menu/controls.h"
#include "menu/draw.h"
#include "menu/mods.h"
#include "menu/pages.h"
#include "menu/screen_state.h"
#include "menu/settings.h"
#include "menu/setup_state.h"
#include "menu/title_profile.h"
#include "menu/update_check.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {
// Each menu_draw_hint_bar call gives the number of hints as a literal, so a hint added to or taken
// from one of these arrays needs the number at its call changed as well.
constexpr MenuHint kSetupIdleHints[] = {{"+", "CHOOSE"}, {"A", "OK"}, {"B", "QUIT"}};
constexpr MenuHint kSetupDoneHints[] = {{"A", "CONTINUE"}};
constexpr MenuHint kSetupFailedHints[] = {{"A", "TRY AGAIN"}, {"B", "QUIT"}, {"START", "CLASSIC SETUP"}};
constexpr MenuHint kPickerHints[] = {{"A", "I PLAY WITH THIS"}, {"B", "BACK"}};
constexpr MenuHint kOptionsHints[] = {
    {"+", "CHOOSE"}, {"A", "OK"}, {"B", "BACK"}, {"L R", "SECTION"}, {"START", "PLAY"}};

// The last part of a path, folded, cut to `keep` characters and "..." beyond `limit`.
void file_name(const char* path, size_t limit, size_t keep, char* out, size_t size) {
    // Both kinds of slash end a folder name. A path without any is used whole, and one that ends
    // in a slash gives an empty name.
    const char* name = path;
    for (const char* c = path; *c; ++c) {
        if (*c == '/' || *c == '\\') name = c + 1;
    }
    char folded[256];
    menu_fold_utf8_to_ascii(name, folded, sizeof folded);
    menu_upper_ascii(folded);
    // The length is measured after the fold, since a UTF-8 letter can take several bytes. Callers
    // pass a `keep` three below `limit`, so the dots fit: with 24 and 21, a name of 24 characters
    // stays whole and one of 25 becomes 21 characters and "...".
    if (std::strlen(folded) > limit)
        std::snprintf(out, size, "%.*s...", static_cast<int>(keep), folded);
    else
        std::snprintf(out, size, "%s", folded);
}

void draw_title() {
    const MenuUiState& ui = menu_ui();
    menu_draw_logo();
    static const char* const kItems[] = {"START GAME", "OPTIONS"};
    for (int i = 0; i < 2; ++i) {
        const float y = static_cast<float>(420 + 60 * i);
        const bool focused = ui.title_focus == i;
        // The rectangles are 48 high at a pitch of 60, so 12 pixels between the two items belong
        // to neither. The index i is the same number that title_focus holds.
        menu_hit_add(464, y - 12, 352, 48, kMenuHitTitleItem, i, 0);
        if (focused)
            menu_draw_cursor_arrow(static_cast<float>(476 + menu_blink(ui.frame)), y - 4, kMenuGold);
        menu_draw_title_text(kItems[i], 520, y, focused ? kMenuWhite : kMenuDim);
    }
    char version[48];
    std::snprintf(version, sizeof version, "V%s", menu_setup().version);
    menu_draw_text_right(version, 1232, 664, 2, {128, 112, 176});
}

// Serves both the first build and the rebuild after an update; new_version changes only the texts,
// while the two rows and the ROM check stay the same.
void draw_setup_idle() {
    const MenuUiState& ui = menu_ui();
    const MenuSetupState& setup = menu_setup();
    const bool update = setup.new_version;
    menu_draw_title_text(update ? "NEW VERSION INSTALLED" : "FIRST-TIME SETUP", 248, 296, kMenuGold);
    menu_draw_text(update ? "BUILD THE GAME ONCE MORE TO FINISH."
                          : "THIS PORT IS BUILT FROM YOUR OWN CARTRIDGE.",
                   248, 340, 2, kMenuPale);
    char line[96];
    if (update)
        std::snprintf(line, sizeof line, "YOUR SAVES AND SETTINGS ARE KEPT.");
    else
        std::snprintf(line, sizeof line, "CHOOSE YOUR %s (USA) ROM.", kMenuGameName);
    menu_draw_text_clipped(line, 248, 364, 2, kMenuPale, 48);
    static const char* const kItems[] = {"CHOOSE ROM FILE", "BUILD THE GAME"};
    for (int i = 0; i < 2; ++i) {
        const float y = static_cast<float>(412 + 44 * i);
        const bool focused = ui.setup_focus == i;
        menu_hit_add(228, y - 10, 824, 36, kMenuHitSetupItem, i, 0);
        if (focused) {
            menu_fill(228, y - 10, 824, 36, kMenuFocusBar);
            menu_draw_cursor_arrow(static_cast<float>(236 + menu_blink(ui.frame)), y - 8, kMenuGold);
        }
        // BUILD THE GAME stays slate until the ROM has passed its check, even with the focus on
        // it; the bar and the arrow still show where the focus is.
        const MenuColor color = i == 1 && !setup.rom_ok ? kMenuSlate
                                : focused              ? kMenuWhite
                                                       : kMenuDim;
        menu_draw_text(kItems[i], 272, y, 2, color);
    }
    // The file name or PRESS A stands at the right of the first row, so it shares that row's y of
    // 412. The check's result goes below the rows, with a check mark only when the ROM was
    // accepted.
    if (setup.rom_path[0]) {
        char name[64];
        file_name(setup.rom_path, 24, 21, name, sizeof name);
        menu_draw_text_right(name, 1032, 412, 2, kMenuWhite);
        if (setup.rom_ok) {
            menu_draw_check_mark(248, 508);
            menu_draw_text(setup.rom_status, 284, 512, 2, kMenuGreen);
        } else {
            menu_draw_text(setup.rom_status, 248, 512, 2, kMenuRed);
        }
    } else {
        menu_draw_text_right("PRESS A", 1032, 412, 2, kMenuGold);
    }
    menu_draw_text("NO GAME DATA COMES WITH THIS PACK.", 248, 556, 2, kMenuDim);
    menu_draw_text("BUILDING TAKES A FEW MINUTES, ONLY ONCE.", 248, 580, 2, kMenuDim);
    menu_draw_hint_bar(kSetupIdleHints, 3);
}

void draw_setup_building() {
    const uint64_t frame = menu_ui().frame;
    // One copy for the whole pass, so the steps, the bar, the percentage and the status text all
    // come from the same reading while the build thread goes on writing.
    const MenuBuildProgress progress = menu_build_progress();
    menu_draw_title_text("BUILDING THE GAME", 248, 296, kMenuGold);
    static const char* const kSteps[] = {"CHECK THE SETUP PACK", "READ YOUR ROM",
                                         "TURN THE GAME INTO C CODE", "COMPILE THE GAME"};
    // Step i runs from entry i up to entry i + 1, which is why four steps need five entries. At
    // 0.32 the first step is done, the second is running and the other two are still slate.
    static const float kThresholds[] = {0, 0.3f, 0.34f, 0.6f, 1.0f};
    // The fraction is whatever number the build printed, so it is held to 0..1 before the steps,
    // the bar and the percentage use it.
    const float fraction = std::clamp(progress.fraction, 0.0f, 1.0f);
    for (int i = 0; i < 4; ++i) {
        const float y = static_cast<float>(340 + 30 * i);
        if (fraction >= kThresholds[i + 1]) {
            menu_draw_check_mark(248, y - 4);
            menu_draw_text(kSteps[i], 288, y, 2, kMenuGreen);
        } else if (fraction >= kThresholds[i]) {
            if ((frame / 15) % 2) menu_fill(252, y, 16, 16, kMenuGold);
            menu_draw_text(kSteps[i], 288, y, 2, kMenuWhite);
        } else {
            menu_draw_text(kSteps[i], 288, y, 2, kMenuSlate);
        }
    }
    // Rounded to the nearest of 32 blocks: 0.32 gives 10.74, cut to 10 blocks, and 32% in the text
    // below.
    const int filled = static_cast<int>(fraction * 32 + 0.5f);
    for (int i = 0; i < 32; ++i)
        menu_fill(static_cast<float>(248 + 24 * i), 476, 18, 28, i < filled ? kMenuGreen : MenuColor{38, 48, 96});
    char text[64];
    std::snprintf(text, sizeof text, "%d%%", static_cast<int>(fraction * 100 + 0.5f));
    menu_draw_text_right(text, 1032, 520, 2, kMenuWhite);
    char status[40];
    std::snprintf(status, sizeof status, "%.34s", progress.status);
    menu_upper_ascii(status);
    // The precision takes 0 to 3 characters of "...", one more every 20 frames, then starts again.
    // With the status cut to 34 characters, the line is at most 37 long.
    std::snprintf(text, sizeof text, "%s%.*s", status, static_cast<int>((frame / 20) % 4), "...");
    menu_draw_text(text, 248, 520, 2, kMenuPale);
    menu_draw_text("PLEASE WAIT. THIS HAPPENS ONLY ONCE.", 248, 572, 2, kMenuDim);
    menu_draw_empty_hint_bar();
}

void draw_setup_done() {
    const MenuSetupState& setup = menu_setup();
    menu_draw_title_text("READY TO PLAY!", 248, 296, kMenuGreen);
    menu_draw_text("THE GAME WAS BUILT FROM YOUR ROM.", 248, 352, 2, kMenuPale);
    menu_draw_text(setup.new_version ? "THE UPDATE IS DONE." : "YOU WILL NOT SEE THIS SCREEN AGAIN.",
                   248, 376, 2, kMenuPale);
    if ((menu_ui().frame / 30) % 2) menu_draw_title_text("PRESS A", 248, 440, kMenuWhite);
    menu_draw_hint_bar(kSetupDoneHints, 1);
}

void draw_setup_failed() {
    const MenuBuildProgress progress = menu_build_progress();
    menu_draw_title_text("THE BUILD STOPPED", 248, 296, kMenuRed);
    menu_draw_text(menu_build_failure_text(menu_setup().build_exit), 248, 344, 2, kMenuPale);
    float y = 384;
    // The log runs from oldest to newest. Empty entries take no height, so a build that failed
    // after one line shows it at the top and leaves no gap.
    for (const char* line : progress.log) {
        if (!*line) continue;
        menu_draw_text_clipped(line, 248, y, 2, kMenuDim, 50);
        y += 26;
    }
    menu_draw_text("PRESS A TO TRY AGAIN.", 248, 572, 2, kMenuWhite);
    menu_draw_hint_bar(kSetupFailedHints, 3);
}

void draw_setup() {
    menu_draw_logo();
    menu_draw_panel(208, 264, 864, 360);
    // The build thread changes the state, so it is loaded once and the whole panel follows that
    // one value. A state other than the three named shows the ROM choice.
    switch (menu_setup().build_state.load()) {
    case kMenuBuildRunning: draw_setup_building(); break;
    case kMenuBuildDone: draw_setup_done(); break;
    case kMenuBuildFailed: draw_setup_failed(); break;
    default: draw_setup_idle(); break;
    }
}

// What player 2 may not take, and what a player used last time.
bool keyboard_source(int kind) { return kind == kMenuSourceKeyboard || kind == kMenuSourceKeysAndPad; }

void draw_picker() {
    const MenuUiState& ui = menu_ui();
    const int player = ui.picker_player;
    menu_draw_logo();
    menu_draw_panel(208, 264, 864, 360);
    char title[48];
    std::snprintf(title, sizeof title, "WHO IS PLAYER %d?", player + 1);
    menu_draw_title_text(title, 248, 296, kMenuGold);
    menu_draw_text("PRESS A OR START ON YOUR CONTROLLER,", 248, 344, 2, kMenuPale);
    menu_draw_text("OR ENTER ON THE KEYBOARD, OR CLICK A NAME.", 248, 368, 2, kMenuPale);
    const MenuPlayerSource* first = menu_player_source(0);
    const MenuPlayerSource* self = menu_player_source(player);
    // The keyboard takes the first row, and at most four pads follow. With six pads connected
    // there are still five rows, the last at y 544, inside the panel.
    const int rows = std::min(5, 1 + menu_pad_count());
    for (int j = 0; j < rows; ++j) {
        const float y = static_cast<float>(416 + 32 * j);
        const MenuPad* pad = j > 0 ? menu_pad(j - 1) : nullptr;
        // The row number sent to the mouse is the pad's index, so the keyboard is -1.
        menu_hit_add(240, y - 8, 800, 30, kMenuHitPickerRow, j - 1, 0);
        char name[64];
        const char* full = pad ? pad->name : "KEYBOARD";
        // A name of up to 30 characters is shown whole; a longer one keeps 27 and gets three dots,
        // again 30.
        if (std::strlen(full) > 30)
            std::snprintf(name, sizeof name, "%.27s...", full);
        else
            std::snprintf(name, sizeof name, "%s", full);
        // Only player 2 (index 1) can find a row taken. Player 1's pad is matched by id, so
        // another pad with the same name stays free, and the keyboard is also taken when player 1
        // uses it together with a pad.
        const bool taken = player == 1 && (pad ? first->kind == kMenuSourceOnePad && first->pad_id == pad->id
                                               : keyboard_source(first->kind));
        if (taken) {
            menu_fill(252, y + 2, 12, 12, kMenuSlate);
            menu_draw_text(name, 288, y, 2, kMenuSlate);
            menu_draw_text("PLAYER 1", 904, y, 2, kMenuSlate);
            continue;
        }
        menu_fill(252, y + 2, 12, 12, (ui.frame / 20) % 2 ? kMenuGreen : MenuColor{52, 120, 64});
        menu_draw_text(name, 288, y, 2, kMenuWhite);
        // The earlier choice is recognised by guid rather than by id. A taken row never gets this
        // mark, because the loop has already moved on.
        const bool last = pad ? self->kind == kMenuSourceOnePad && std::strcmp(self->guid, pad->guid) == 0
                              : keyboard_source(self->kind);
        if (last) menu_draw_text("LAST TIME", 888, y, 2, kMenuDim);
    }
    menu_draw_hint_bar(kPickerHints, 2);
}

void save_line(char* out, size_t size) {
    char path[1200];
    menu_save_path(path, sizeof path);
    struct stat info;
    char when[64] = "NO SAVE YET";
    // The time shown is the file's last change in local time. If the file cannot be looked up, the
    // text set above stays. tm_year counts from 1900 and tm_mon from 0, hence the additions.
    if (stat(path, &info) == 0) {
        struct tm local;
        const time_t seconds = info.st_mtime;
        localtime_r(&seconds, &local);
        std::snprintf(when, sizeof when, "SAVED %04d-%02d-%02d %02d:%02d", local.tm_year + 1900,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min);
    }
    std::snprintf(out, size, "%s. THE GAME'S OWN BATTERY SAVE: IMPORT, DELETE OR FIND IT.", when);
}

void skipped_version(char* out, size_t size) {
    char value[48];
    // A missing key and an empty one both read NONE. The copy must be tested first, since value
    // holds nothing usable when it fails.
    if (!menu_ini_copy(menu_update_ini(), "Update", "SkipVersion", value, sizeof value) || !value[0])
        std::snprintf(value, sizeof value, "NONE");
    std::snprintf(out, size, "%s", value);
}

void action_value(const MenuSetting& setting, char* out, size_t size, MenuColor* color) {
    const MenuUiState& ui = menu_ui();
    const MenuSetupState& setup = menu_setup();
    *color = kMenuPale;
    std::snprintf(out, size, "PRESS A");
    // For an action row, current holds the action's number, not a choice. PRESS A in pale was set
    // beforehand, so a case writes only what differs.
    switch (setting.current) {
    case kMenuActionCheckNow: menu_update_check_value(out, size, color); break;
    case kMenuActionSkippedVersion: skipped_version(out, size); break;
    case kMenuActionDeleteSave:
        if (!menu_save_exists()) {
            std::snprintf(out, size, "NO SAVE YET");
            *color = kMenuSlate;
            break;
        }
        // With a save present, deleting asks for the second A in the same way as restoring the
        // defaults. Without one it breaks out above, so a waiting confirmation is not shown for
        // it.
        [[fallthrough]];
    case kMenuActionRestoreDefaults:
        if (ui.confirm) {
            std::snprintf(out, size, "A AGAIN: SURE?");
            *color = kMenuGold;
        }
        break;
    case kMenuActionGameRom:
        if (!setup.rom_path[0]) {
            std::snprintf(out, size, "NOT SET");
            *color = kMenuGold;
        } else {
            file_name(setup.rom_path, 18, 15, out, size);
            *color = setup.rom_ok ? kMenuGreen : kMenuRed;
        }
        break;
    case kMenuActionFilterFile: {
        const MenuSetting* filter = menu_setting(kMenuSettingFilter);
        // The file name appears only while the filter is set to the user's own file, whose path is
        // that choice's value; with another filter the row keeps PRESS A.
        if (std::strcmp(filter->choice_labels[filter->current], "OWN FILE") == 0)
            file_name(filter->choice_values[filter->current], 18, 15, out, size);
        break;
    }
    default: break;
    }
    menu_upper_ascii(out);
}

void row_description(const MenuSetting& setting, char* out, size_t size) {
    const MenuSetupState& setup = menu_setup();
    std::snprintf(out, size, "%s", setting.description ? setting.description : "");
    // The filter row is recognised by its address, so settings must refer to the real table entry
    // and not to a copy. Choice 0 keeps the ordinary description.
    if (&setting == menu_setting(kMenuSettingFilter) && setting.current != 0) {
        std::snprintf(out, size, "FILE: %s", setting.choice_values[setting.current]);
        menu_upper_ascii(out);
    } else if (setting.kind == kMenuSettingAction && setting.current == kMenuActionGameRom &&
               setup.rom_path[0]) {
        std::snprintf(out, size, "%s", setup.rom_status);
    } else if (setting.kind == kMenuSettingAction && setting.current == kMenuActionCheckNow) {
        menu_update_check_description(out, size);
    }
}

// Only the saves section writes to the buffer; the others return fixed text and leave it
// untouched. The caller must therefore use the returned pointer and not read the buffer itself.
const char* section_description(int section, char* buffer, size_t size) {
    switch (section) {
    case kMenuSectionVideo: return "HOW THE GAME LOOKS. PRESS A TO CHANGE.";
    case kMenuSectionSound: return "HOW THE GAME SOUNDS. PRESS A TO CHANGE.";
    case kMenuSectionSystem: return "HOW THE GAME STARTS AND SAVES.";
    case kMenuSectionSaves: save_line(buffer, size); return buffer;
    case kMenuSectionUpdates: return "NEW VERSIONS OF THE GAME. YOUR SAVES ARE ALWAYS KEPT.";
    default: return "";
    }
}

void draw_settings_list(int section, MenuSetting* settings, int count) {
    const MenuUiState& ui = menu_ui();
    for (int i = 0; i < count; ++i) {
        const MenuSetting& s = settings[i];
        const bool focused = ui.page_active && ui.page_row == i;
        const float y = static_cast<float>(216 + i * menu_setting_row_pitch(count));
        char value[64];
        MenuColor color = kMenuPale;
        switch (s.kind) {
        case kMenuSettingChoice:
            menu_draw_setting_row(i, count, s.label, s.choice_labels[s.current], true, focused,
                                  kMenuPale, ui.frame);
            break;
        case kMenuSettingSlider:
            menu_draw_setting_row(i, count, s.label, "", false, focused, kMenuPale, ui.frame);
            // A slider moves in steps of 5%, and each of the ten blocks stands for two steps,
            // rounded up. A current of 13 lights 7 blocks and reads 65%; a current of 1 already
            // lights one.
            for (int j = 0; j < 10; ++j)
                menu_fill(static_cast<float>(880 + 22 * j), y - 2, 16, 20,
                          j < (s.current + 1) / 2 ? kMenuGreen : MenuColor{38, 48, 96});
            std::snprintf(value, sizeof value, "%d%%", s.current * 5);
            menu_draw_text_right(value, 1184, y, 2, kMenuPale);
            break;
        // The row can still take the focus, but it is slate and shows its first label whatever
        // current says.
        case kMenuSettingUnavailable:
            menu_draw_setting_row(i, count, s.label, s.choice_labels[0], true, focused, kMenuSlate,
                                  ui.frame);
            break;
        default:
            action_value(s, value, sizeof value, &color);
            menu_draw_setting_row(i, count, s.label, value, false, focused, color, ui.frame);
            break;
        }
    }
    char text[256];
    const char* description = text;
    // The count is tested before the clamp, because std::clamp needs its upper bound to be no
    // lower than 0, and an empty section would give -1.
    if (ui.page_active && count > 0)
        row_description(settings[std::clamp(ui.page_row, 0, count - 1)], text, sizeof text);
    else
        description = section_description(section, text, sizeof text);
    // The divider stays at 468 for short lists and moves down with long ones. The text below gets
    // the lines of 24 that fit above 604: four at 468, but two if the divider is at 520. One line
    // is kept in any case.
    const int y = std::max(468, (count - 1) * menu_setting_row_pitch(count) + 256);
    menu_fill(480, static_cast<float>(y), 712, 4, kMenuFocusBar);
    const int lines = std::clamp((604 - (y + 20)) / 24, 1, 4);
    menu_draw_text_wrapped(description, 480, static_cast<float>(y + 20), 44, 2, kMenuPale, 24, lines);
}

void draw_about() {
    const MenuUiState& ui = menu_ui();
    char line[64];
    std::snprintf(line, sizeof line, "%s TESSEL", kMenuGameName);
    menu_draw_text_clipped(line, 480, 212, 2, kMenuWhite, 36);
    std::snprintf(line, sizeof line, "V%s", menu_setup().version);
    menu_draw_text_right(line, 1192, 212, 2, kMenuGold);
    menu_draw_text_wrapped(kMenuAboutParagraph, 480, 248, 44, 2, kMenuPale, 24, 5);
    menu_draw_text(kMenuCreditLine, 480, 376, 2, kMenuDim);
    // The two links are page rows 0 and 1, and the description below tests the same numbers, so a
    // new link needs changes in both places.
    menu_draw_page_row(0, 416, "SOURCE ON GITHUB", "OPEN", false, ui.page_active && ui.page_row == 0,
                       kMenuLavender, ui.frame);
    menu_draw_page_row(1, 452, kMenuSupportLabel, "OPEN", false, ui.page_active && ui.page_row == 1,
                       kMenuGold, ui.frame);
    char text[256];
    if (!ui.page_active)
        std::snprintf(text, sizeof text, "A ON A LINK OPENS IT IN YOUR BROWSER.");
    else if (ui.page_row == 0)
        std::snprintf(text, sizeof text, "%s: THE CODE, EVERY CHANGE, AND WHERE TO REPORT A PROBLEM.",
                      kMenuRepositoryUrl);
    else
        std::snprintf(text, sizeof text, "%s", kMenuSupportDescription);
    menu_upper_ascii(text);
    menu_draw_description(text, 496, kMenuPale);
}

// The text under the CONTROLS and HOTKEYS pages, gold while a capture runs.
void draw_page_note(const char* text, float divider) {
    menu_fill(480, divider, 712, 4, kMenuFocusBar);
    menu_draw_text_wrapped(text, 480, divider + 12, 44, 2, menu_capture_running() ? kMenuGold : kMenuPale,
                           22, 2);
}

void draw_options() {
    const MenuUiState& ui = menu_ui();
    menu_draw_title_text("OPTIONS", 48, 40, kMenuGold);
    char line[64];
    std::snprintf(line, sizeof line, "%s TESSEL", kMenuGameName);
    menu_draw_text(line, 48, 76, 2, kMenuLavender);
    menu_draw_panel(48, 120, 360, 496);
    const int sections = menu_visible_section_count();
    // Eight sections at 56 put the last bar's lower edge at 572, inside the panel that ends at
    // 616. A ninth would reach 628, so from nine on the pitch is 46, which brings that edge to
    // 548.
    const int pitch = sections < 9 ? 56 : 46;
    for (int i = 0; i < sections; ++i) {
        const float y = static_cast<float>(152 + i * pitch);
        const bool current = i == ui.section_index;
        if (current) {
            // While the page has the focus, the current section keeps a darker bar without the
            // arrow, so only one side looks active.
            menu_fill(68, y - 12, 320, 40, ui.page_active ? MenuColor{34, 44, 104} : kMenuFocusBar);
            if (!ui.page_active)
                menu_draw_cursor_arrow(static_cast<float>(76 + menu_blink(ui.frame)), y - 8, kMenuGold);
        }
        menu_draw_text(menu_section_name(menu_visible_section(i)), 112, y, 2,
                       current ? kMenuWhite : kMenuDim);
        menu_hit_add(68, y - 12, 320, 40, kMenuHitSectionTab, i, 0);
    }
    menu_draw_panel(440, 120, 792, 496);
    // section_index counts the visible sections only; this turns it into the section's own number,
    // which the switch and the name lookup need.
    const int section = menu_visible_section(ui.section_index);
    char mod_title[160];
    // The title is asked for only in the MODS section, and mod_title is read only when that call
    // returned true.
    const bool mod_page = section == kMenuSectionMods && menu_mods_page_title(mod_title, sizeof mod_title);
    menu_draw_title_text(mod_page ? mod_title : menu_section_name(section), 480, 152, kMenuGold);
    menu_fill(480, 188, 712, 4, kMenuFocusBar);
    int count = 0;
    MenuSetting* settings = menu_section_settings(section, &count);
    switch (section) {
    // The page function draws the page and returns its note. As an argument it runs first, so the
    // divider and the note are drawn after the page.
    case kMenuSectionControls: draw_page_note(menu_draw_controls_page(ui.frame), 558); break;
    case kMenuSectionHotkeys: draw_page_note(menu_draw_hotkeys_page(ui.frame), 554); break;
    case kMenuSectionAbout: draw_about(); break;
    case kMenuSectionMods: menu_draw_mods_page(ui.frame); break;
    case kMenuSectionAssist: break;
    default: draw_settings_list(section, settings, count); break;
    }
    menu_draw_hint_bar(kOptionsHints, 5);
}
} // namespace

void menu_draw_screen() {
    switch (menu_ui().screen) {
    case kMenuScreenPicker: draw_picker(); break;
    case kMenuScreenSetup: draw_setup(); break;
    case kMenuScreenOptions: draw_options(); break;
    // A screen value without a case of its own shows the title.
    default: draw_title(); break;
    }
}
