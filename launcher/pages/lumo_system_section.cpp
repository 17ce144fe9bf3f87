/*
 * Draws the SYSTEM section in one of two forms: a row for a BIOS the host names, or a form that
 * follows the console profile. Both begin with the same choice line, which leaves the cursor where
 * the caller must draw its button next. The state is read from the model on every draw, and a
 * click ends in a pick or select call, where an empty path stands for no file chosen. The
 * optimisation controls appear only in the PlayStation form.
 */
#include "launcher/pages/lumo_system_section.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_platform.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Lowered to the text line of a framed widget, so the label lines up with the button on its row.
void dim_label(const char* text, const LumoTheme* theme) {
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s", text);
}

// "BIOS", then the current choice cut from its start to leave room for a button of that width
// at the right edge; the button's cursor is placed there.
void choice_line(const char* choice, bool chosen, float button, const LumoTheme* theme) {
    dim_label("BIOS", theme);
    ImGui::SameLine(0, lumo_ui_metric(theme, kLumoMetricColumnGap));
    const float gap = lumo_ui_metric(theme, kLumoMetricGapSmall);
    char shown[192];
    // The text keeps at least 50 pixels even when the button leaves less room.
    lumo_ui_ellipsize_left(choice, std::max(50.0f, ImGui::GetContentRegionAvail().x - button - gap),
                           shown, sizeof shown);
    ImGui::TextColored(lumo_ui_colour(theme, chosen ? kLumoColText : kLumoColDimText), "%s", shown);
    // Right-aligns the button: with the content ending at 600 and a width of 96 it starts at 504.
    // The larger value wins, so it never moves back over the text.
    ImGui::SameLine();
    ImGui::SetCursorPosX(
        std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - button));
}

void pgo_controls(LumoModel* m, const LumoTheme* theme) {
    ImGui::Dummy(ImVec2(0, 14));
    page_wrapped(theme, kLumoColDimText,
                 "Train this PC on the intro FMV, then rebuild with profile-guided optimization. "
                 "Safe for rollback netplay \xE2\x80\x94 each peer may optimize independently.");
    ImGui::Dummy(ImVec2(0, 8));
    // A size text of "--" counts as an image that cannot be read and keeps the button off.
    const bool readable = std::strcmp(m->game_size_text, "--") != 0;
    const bool ready = m->game_selected && m->game_path[0] && readable && !m->job_busy;
    // The click only opens a prompt; no job is started here.
    if (page_button("Optimize FMV Playback", ImVec2(0, 34), ready)) lumo_pgo_prompt_open(m);
    if (ready) {
        page_disabled_tip(
            "Instrument \xE2\x86\x92 play intro (~3 min) \xE2\x86\x92 rebuild with PGO. "
            "Uses existing generated C (no setup wizard).");
    } else {
        page_disabled_tip(m->job_busy ? "A build job is already running."
                                      : "Select a disc image first.");
    }
}

void profile_form(LumoModel* m, const LumoTheme* theme) {
    const bool gba = lumo_profile_is(m, "gba"), psx = lumo_profile_is(m, "psx");
    const char* path = m->settings.bios_path;
    const bool chosen = path[0] != 0;
    const float left = ImGui::GetCursorPosX();
    choice_line(chosen ? path : gba ? "Retail GBA BIOS required" : "OpenBIOS", chosen, 96, theme);
    if (ImGui::Button("Browse", ImVec2(96, 34)))
        lumo_pick_bios(m, gba ? "Select Game Boy Advance BIOS (gba_bios.bin)" : "Select BIOS file");
    // Without a chosen file the other profiles have nothing to clear. The PlayStation form goes
    // on, as its button and optimisation controls are shown either way.
    if (!psx && !chosen) return;
    // The width of "BIOS" plus the column gap puts the following controls under the choice text.
    // The same value must be given to Unindent.
    const float indent =
        lumo_ui_metric(theme, kLumoMetricColumnGap) + ImGui::CalcTextSize("BIOS").x;
    ImGui::SetCursorPosX(left);
    ImGui::Indent(indent);
    if (psx) {
        // Greyed while no file is chosen, since OpenBIOS is then already in use.
        if (page_button("Use OpenBIOS", ImVec2(0, 34), chosen)) lumo_bios_select(m, "");
        page_disabled_tip(chosen ? "Switch to bundled OpenBIOS (no rebuild)."
                                 : "OpenBIOS is already selected.");
        if (m->host.pgo_hook) pgo_controls(m, theme);
    } else {
        if (ImGui::Button("Clear", ImVec2(0, 34))) lumo_bios_select(m, "");
        page_disabled_tip(gba ? "Remove this selection. A retail GBA BIOS is required before the "
                                "game can launch."
                              : "Stop using this BIOS and go back to the one included with this "
                                "build.");
    }
    ImGui::Unindent(indent);
}

} // namespace

void lumo_page_bios_row(LumoModel* m, const LumoTheme* theme) {
    char name[160];
    // The bounded copy also bounds the texts built from it: "Select ", 159 bytes and the
    // terminator need 167, and the title holds 176.
    text_copy_utf8(name, sizeof name, lumo_str_or_empty(m->host.bios_name));
    const char* path = m->settings.bios_path;
    const bool chosen = path[0] != 0;
    choice_line(chosen           ? path
                : m->bios_usable ? "Found automatically"
                                 : "Not selected",
                chosen, 120, theme);
    char title[176];
    std::snprintf(title, sizeof title, "Select %s", name);
    if (ImGui::Button("Select BIOS...", ImVec2(120, 34))) lumo_pick_bios(m, title);

    char status[256 + 16];
    // A message in the model takes the place of the plain "OK" or "required" line.
    if (m->bios_message[0]) {
        std::snprintf(status, sizeof status, "%s", m->bios_message);
    } else {
        std::snprintf(status, sizeof status, "%s %s", name, m->bios_usable ? "OK" : "required");
    }
    // A rejected file shows as a warning even while a usable BIOS is at hand.
    const bool bad = !m->bios_usable || m->bios_rejected;
    page_wrapped(theme, bad ? kLumoColWarning : kLumoColSuccess, status);
    // Only a file chosen by hand can be forgotten; one found automatically gets no Clear button.
    if (!chosen) return;
    if (ImGui::Button("Clear", ImVec2(0, 34))) lumo_bios_select(m, "");
    char tip[256];
    std::snprintf(
        tip, sizeof tip,
        "Forget this file and look for %s automatically (beside the game, then in bios/).", name);
    page_disabled_tip(tip);
}

void lumo_page_system(LumoModel* m, const LumoTheme* theme) {
    // Pads the buttons of both forms, so the pop must stay after the branch.
    ImGui::PushStyleVar(ImGuiStyleVar_FramePadding, ImVec2(14, 8));
    if (lumo_str_or_empty(m->host.bios_name)[0]) {
        lumo_page_bios_row(m, theme);
    } else {
        profile_form(m, theme);
    }
    ImGui::PopStyleVar();
}

void lumo_section_system_draw(LumoModel* m, const LumoTheme* theme) {
    // The result does not decide whether the content is drawn; it has to be handed back to the
    // matching end call.
    const bool filled = lumo_section_frame_begin("system", "SYSTEM", false);
    lumo_page_system(m, theme);
    lumo_section_frame_end(filled);
}
