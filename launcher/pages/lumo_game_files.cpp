/*
 * Draws the game panel for one frame and builds the requests that let the user choose another game
 * file. The panel first sums the height of what goes under the cover, gives the cover what is
 * left, then draws status, facts, browse controls, notices and saves from the model. Nothing here
 * is kept between frames: the model, g_lumo_textures and g_lumo_native_picker_failed hold the
 * state. Both pick routes, lumo_ui_pick and the built-in browser, start from the same request and
 * hand a returned path to lumo_game_select.
 */
#include "launcher/pages/lumo_game_files.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/lumo_patch.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_cover_gallery.h"
#include "launcher/pages/lumo_disc_verdicts.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_save_row.h"
#include "launcher/pages/lumo_widgets.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <imgui.h>
#include <sys/stat.h>

namespace {
const char* noun_of(const LumoModel* m) {
    return page_filled(m->host.media_noun) ? m->host.media_noun : "ROM";
}

// The filled test comes before stat because the path may come from getenv, which gives null for an
// unset variable. stat follows symbolic links, so a link to a file passes, while a directory or a
// vanished file does not.
bool regular_file(const char* path) {
    struct stat info {};
    return page_filled(path) && ::stat(path, &info) == 0 && S_ISREG(info.st_mode);
}

// One path is enough. This test both reserves height in rest_height and opens the saves block
// below, so the two places have to keep using the same condition.
bool password_offered(const LumoModel* m) {
    return page_filled(m->host.password_text_path) || page_filled(m->host.password_save_path);
}

// The built-in browser's row, shown when no desktop file picker can: asked once a frame, as
// the question searches PATH.
bool fallback_row() { return g_lumo_native_picker_failed || !lumo_native_dialogs_available(); }

// Height of everything under the cover, so that the cover takes what is left.
float rest_height(const LumoModel* m, float wrap, bool fallback) {
    // The numbers are fixed pixel allowances, one for each block that lumo_page_game_files may
    // draw. A block added there without an allowance here would leave the cover too tall for the
    // panel. Two discs with a save present give 372 + 62 + 96 = 530.
    const bool disc = lumo_disc_media(m);
    float rest = disc ? 372.0f : 198.0f;
    if (lumo_disc_count(m) >= 2) rest += 62;
    if (lumo_page_save_present(m)) rest += 96;
    if (password_offered(m)) rest += 96;
    if (page_filled(m->host.bios_name) && lumo_bios_unusable(m)) rest += 110;
    if (m->msu1_patch_offered) rest += 198;
    if (fallback) rest += 84;
    // Measured with the panel's wrap width, because the message's height depends on how many lines
    // it breaks into.
    if (m->job_status[0])
        rest += ImGui::CalcTextSize(m->job_status, nullptr, false, wrap).y +
                ImGui::GetStyle().ItemSpacing.y;
    // Only cartridge_status prints this message, so disc games reserve nothing for it. The extra
    // 40 leaves room for the gap and the "Copy details" button.
    if (!disc && m->game_message[0])
        rest += ImGui::CalcTextSize(m->game_message, nullptr, false, wrap).y + 40;
    return rest;
}

void cartridge_status(LumoModel* m, const LumoTheme* t, float width) {
    char status[64];
    lumo_game_status_text(m, status, sizeof status);
    const bool good = lumo_game_verified(m);
    const float dot = ImGui::GetFontSize();
    // Mark, gap and text are centred as one unit, with the mark counted as one font size wide. The
    // 6 must match the SameLine spacing below. With a font size of 16, a text 100 wide and a width
    // of 300, the unit is 122 and the shift 89.
    const float unit = dot + 6 + ImGui::CalcTextSize(status).x;
    // The lower bound of 0 makes a status wider than the panel start at the left edge instead of
    // outside it.
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + std::max(0.0f, (width - unit) / 2));
    lumo_ui_status_mark(good, t);
    ImGui::SameLine(0, 6);
    ImGui::TextColored(lumo_ui_colour(t, good ? kLumoColSuccess : kLumoColWarning), "%s", status);
    if (!m->game_message[0]) return;
    ImGui::Dummy(ImVec2(0, 4));
    page_wrapped(t, kLumoColDimText, m->game_message);
    if (ImGui::SmallButton("Copy details")) {
        char report[2048];
        // The report is composed only on the click, not on each frame.
        lumo_game_report(m, report, sizeof report);
        ImGui::SetClipboardText(report);
    }
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Copy this file's checksums and the required ROM");
}

void facts_table(const LumoModel* m, const LumoTheme* t) {
    // When BeginTable returns false the table must not be ended, hence the early return.
    if (!ImGui::BeginTable("meta", 2, ImGuiTableFlags_SizingStretchProp)) return;
    ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, 76);
    ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
    // Values go through TextUnformatted, so a percent sign in a file name is printed and not read
    // as a format.
    auto row = [t](const char* label, const char* value) {
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "%s", label);
        ImGui::TableSetColumnIndex(1);
        ImGui::TextUnformatted(value);
    };
    if (!lumo_disc_media(m) && page_filled(m->host.subtitle)) row("Region", m->host.subtitle);
    row("File", m->game_file_name);
    ImGui::EndTable();
}

void browse(LumoModel* m, const LumoTheme* t, float width, bool fallback) {
    const bool sbi = m->host.sbi_attach != nullptr;
    // 0 stands for "no number": with fewer than two discs the labels leave it out. With the noun
    // "Disc", number 2 and an SBI handler, the button reads "Browse For Disc 2 / SBI" and the
    // dialog title "Select Disc 2".
    const int number = lumo_disc_count(m) >= 2 ? lumo_disc_number(m, lumo_disc_current(m)) : 0;
    char label[48];
    char title[64];
    if (number >= 1) {
        std::snprintf(label, sizeof label, "Browse For %s %d%s", noun_of(m), number,
                      sbi ? " / SBI" : "");
        std::snprintf(title, sizeof title, "Select %s %d", noun_of(m), number);
    } else {
        std::snprintf(label, sizeof label, "Browse For %s%s", noun_of(m), sbi ? " / SBI" : "");
        std::snprintf(title, sizeof title, "Select %s%s", noun_of(m), sbi ? " / SBI" : "");
    }
    const PageGamePatterns p = page_game_patterns(m);
    if (ImGui::Button(label, ImVec2(width, 34)))
        lumo_pick_game_file(m, title, p.patterns, p.count, p.description, false);
    // Everything below is the built-in browser's row; its height was reserved from the same flag.
    if (!fallback) return;
    page_wrapped(t, kLumoColDimText, g_lumo_native_picker_failed
                                  ? "The desktop file picker could not run."
                                  : "No desktop file picker (zenity/kdialog) found.");
    char builtin[64];
    std::snprintf(builtin, sizeof builtin, "Browse For %s (built-in)", noun_of(m));
    if (ImGui::Button(builtin, ImVec2(width, 28))) {
        char plain[64];
        std::snprintf(plain, sizeof plain, "Select %s", noun_of(m));
        // This request goes straight to the built-in browser and not through lumo_ui_pick, so it
        // needs its own completion.
        LumoPickRequest request =
            lumo_game_file_pick_request(m, plain, p.patterns, p.count, p.description, false);
        // A null path leaves the current game as it is. The callback holds the bare model pointer,
        // so the model has to outlive the pending pick.
        request.on_done = [m](const char* path) {
            if (path) lumo_game_select(m, path);
        };
        lumo_picker_builtin_open(m, std::move(request));
    }
}

void msu1_offer(LumoModel* m, const LumoTheme* t, float width) {
    ImGui::Dummy(ImVec2(0, 10));
    // The child takes its background and border colours when it begins, so both are pushed before
    // that call, and the pop count has to match the two pushes.
    ImGui::PushStyleColor(ImGuiCol_ChildBg, lumo_ui_colour(t, kLumoColSurface));
    ImGui::PushStyleColor(ImGuiCol_Border, lumo_ui_colour(t, kLumoColWarning));
    lumo_ui_begin_fit_child("msu1_patch_block", width, true);
    ImGui::PopStyleColor(2); // the block's own frame only, not its buttons'
    {
        ImGui::TextColored(lumo_ui_colour(t, kLumoColWarning), "MSU-1 patch available");
        page_wrapped(t, kLumoColDimText,
                     page_filled(m->host.msu1_note)
                         ? m->host.msu1_note
                         : "An MSU-1 patch exists for this game. Patch a copy beside your ROM (the "
                           "original is never modified)?");
        ImGui::Dummy(ImVec2(0, 8));
        // A width of -FLT_MIN makes ImGui stretch the button to the right edge of the block.
        if (ImGui::Button("Patch ROM", ImVec2(-FLT_MIN, 32))) lumo_msu1_patch_rom(m);
        ImGui::Dummy(ImVec2(0, t->metrics[kLumoMetricGapTiny]));
        if (ImGui::Button("Skip (Play Unpatched)", ImVec2(-FLT_MIN, 32))) lumo_msu1_patch_skip(m);
    }
    lumo_ui_end_fit_child();
}
} // namespace

LumoPickRequest lumo_game_file_pick_request(const LumoModel* m, const char* title,
                                            const char* const* patterns, int pattern_count,
                                            const char* description, bool embedded) {
    LumoPickRequest request;
    request.title = page_filled(title) ? title : "Select game file";
    // A null array adds no patterns whatever the count says, and null entries inside it are
    // skipped.
    for (int i = 0; patterns && i < pattern_count; ++i)
        if (patterns[i]) request.patterns.emplace_back(patterns[i]);
    if (description) request.description = description;
    // The model may be null here. A chosen game that has since been moved or deleted fails the
    // file test, and the environment hint gets its turn.
    if (m && m->game_selected && regular_file(m->game_path)) {
        request.start_path = m->game_path;
    } else {
        const char* hint = std::getenv("TESSEL_DISC_HINT");
        if (regular_file(hint)) request.start_path = hint;
    }
    request.embedded = embedded;
    return request;
}

void lumo_pick_game_file(LumoModel* m, const char* title, const char* const* patterns,
                         int pattern_count, const char* description, bool embedded) {
    if (!m) return;
    LumoPickRequest request =
        lumo_game_file_pick_request(m, title, patterns, pattern_count, description, embedded);
    // The request builder leaves on_done unset, so it is filled in before the request is moved
    // away.
    request.on_done = [m](const char* path) {
        if (path) lumo_game_select(m, path);
    };
    lumo_ui_pick(m, std::move(request));
}

void lumo_page_game_files(LumoModel* m, const LumoTheme* t, bool fill) {
    if (!m) return;
    if (!t) t = &lumo_theme_current();
    // Read before the child opens, so it still includes the child's own padding, which is
    // subtracted for top and bottom below.
    const float given = ImGui::GetContentRegionAvail().y;
    if (fill)
        ImGui::BeginChild("game", ImVec2(0, 0), true);
    else
        lumo_ui_begin_fit_child("game", 0, true);
    const float width = ImGui::GetContentRegionAvail().x;
    const bool disc = lumo_disc_media(m);
    // One answer serves both the height sum and browse, so the reserved space and the drawn row
    // agree within the frame.
    const bool fallback = fallback_row();
    // With 400 given, a padding of 8 and a rest of 198 the cover gets 400 - 16 - 198 = 186. With
    // 800 given the result of 586 is cut to 368.
    const float cover = std::min(368.0f, given - 2.0f * ImGui::GetStyle().WindowPadding.y -
                                             rest_height(m, width, fallback));
    // Under 96 pixels the cover and its gap are dropped altogether; this also catches a negative
    // height in a short window.
    if (cover >= 96) {
        if (disc)
            lumo_page_cover_gallery(m, cover, width);
        else
            lumo_ui_cover_image(g_lumo_textures.boxart, cover, width);
        ImGui::Dummy(ImVec2(0, 10));
    }
    if (disc)
        lumo_page_disc_verdicts(m, t, width);
    else
        cartridge_status(m, t, width);
    ImGui::Dummy(ImVec2(0, 10));
    facts_table(m, t);
    ImGui::Dummy(ImVec2(0, 12));
    // While a disc game is running, the notice takes the place of both browse buttons.
    if (disc && m->host.in_game)
        ImGui::TextDisabled("This disc was chosen before the game started. To change it, quit and "
                            "start again.");
    else
        browse(m, t, width, fallback);
    if (page_filled(m->host.bios_name) && lumo_bios_unusable(m)) {
        ImGui::Dummy(ImVec2(0, 10));
        char needed[160];
        std::snprintf(needed, sizeof needed, "%s required", m->host.bios_name);
        page_wrapped(t, kLumoColWarning, needed);
        if (m->bios_message[0]) page_wrapped(t, kLumoColDimText, m->bios_message);
        page_wrapped(t, kLumoColDimText, "Select it in Settings > System.");
    }
    if (m->job_status[0]) page_wrapped(t, kLumoColWarning, m->job_status);
    if (m->msu1_patch_offered) msu1_offer(m, t, width);
    if (lumo_page_save_present(m) || password_offered(m)) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Separator, lumo_ui_colour(t, kLumoColBorder));
        ImGui::Separator();
        ImGui::PopStyleColor();
        ImGui::Dummy(ImVec2(0, 6));
        lumo_page_sram(m, t);
    }
    // The closing call has to pair with the branch taken at the top; ImGui wants EndChild whatever
    // BeginChild returned.
    if (fill)
        ImGui::EndChild();
    else
        lumo_ui_end_fit_child();
}
