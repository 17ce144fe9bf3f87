/*
 * Shows the result of the disc check and runs the two BIOS dialogs, all from state held in the
 * model. The verdict panel goes from a centred headline through an optional disc picker to a
 * three-column checklist, and ends with a warning text when netplay is affected. Both dialogs go
 * through one shared routine that takes a table of texts and callbacks. That routine runs each
 * frame and brings ImGui's popup state into line with a prompt flag in the model.
 */
#include "launcher/pages/lumo_disc_verdicts.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_page_textures.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <algorithm>
#include <cstdio>
#include <imgui.h>

namespace {
constexpr const char* kDash = "—";

// Holds pointers, not copies: the text is a literal and the icon belongs to the shared page
// textures, so use it within the frame.
struct Headline {
    const char* text;
    ImVec4 colour;
    const LumoTexture* icon;
};

Headline headline(const LumoModel* m, const LumoTheme* t) {
    const LumoPageTextures& tex = lumo_page_textures();
    // Tested before the verdict, so a verdict value left in the model cannot show while no game is
    // selected.
    if (!m->game_selected) return {"No disc selected", lumo_ui_colour(t, kLumoColDimText), &tex.verdict_none};
    switch (m->disc_verdict) {
    case 1: return {"Disc verified", lumo_ui_colour(t, kLumoColSuccess), &tex.verdict_ok};
    case 2: return {"Disc verified (warnings)", lumo_ui_colour(t, kLumoColWarning), &tex.verdict_warn};
    case 3: return {"Disc verification failed", ImVec4(0.945f, 0.322f, 0.322f, 1.0f), &tex.verdict_bad};
    // Catches 0 and unknown values as well as a disc that was checked but not recognized.
    default: return {"Disc not recognized", lumo_ui_colour(t, kLumoColWarning), &tex.verdict_none};
    }
}

void headline_line(const LumoModel* m, const LumoTheme* t, float width) {
    const Headline h = headline(m, t);
    const float icon_h = 1.35f * ImGui::GetFontSize();
    // A texture without an id or with an empty size counts as missing, which also avoids dividing
    // by a zero height below.
    const bool icon = h.icon->id != 0 && h.icon->width > 0 && h.icon->height > 0;
    // Scales the icon to the line height and keeps its proportions: a font size of 20 gives a
    // height of 27, and a 64 by 32 texture becomes 54 wide. Without a texture this reserves room
    // for whichever substitute is drawn further down.
    const float icon_w = icon ? icon_h * h.icon->width / h.icon->height
                         : m->game_selected ? ImGui::GetFontSize()
                                            : icon_h;
    // The 6 is the same spacing that SameLine uses before the text; change both together or the
    // headline drifts off centre.
    const float unit = icon_w + 6 + ImGui::CalcTextSize(h.text).x;
    // Half of the spare width goes to the left: 400 for a unit of 200 shifts it by 100. A headline
    // wider than the panel starts at the left edge instead of moving outside it.
    const float x = ImGui::GetCursorPosX() + std::max(0.0f, (width - unit) / 2);
    ImGui::SetCursorPosX(x);
    if (icon)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(h.icon->id)),
                     ImVec2(icon_w, icon_h));
    else if (!m->game_selected)
        ImGui::Dummy(ImVec2(icon_h, icon_h));
    else
        lumo_ui_status_mark(m->disc_verdict == 1, t);
    ImGui::SameLine(0, 6);
    ImGui::TextColored(h.colour, "%s", h.text);
    ImGui::Dummy(ImVec2(0, 8));
}

void disc_selection(LumoModel* m, const LumoTheme* t, float width) {
    const int count = lumo_disc_count(m);
    // With fewer than two discs there is nothing to choose, and the picker is also withheld while
    // a game runs.
    if (count < 2 || m->host.in_game) return;
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "Disc Selection");
    ImGui::Dummy(ImVec2(0, 4));
    const int current = lumo_disc_current(m);
    ImGui::SetNextItemWidth(width);
    // A negative index means no current disc: the preview stays blank and no entry below is
    // highlighted. The "##" prefix gives the combo an ID without a visible label.
    if (ImGui::BeginCombo("##disc_selection", current >= 0 ? lumo_disc_label(m, current) : "")) {
        for (int i = 0; i < count; ++i) {
            // The index keeps ImGui IDs distinct even when two discs share a label.
            ImGui::PushID(i);
            if (ImGui::Selectable(lumo_disc_label(m, i), i == current)) lumo_disc_switch(m, i);
            if (i == current) ImGui::SetItemDefaultFocus();
            ImGui::PopID();
        }
        ImGui::EndCombo();
    }
    ImGui::Dummy(ImVec2(0, 10));
}

// The two BIOS modals share one layout; what differs is in here.
struct BiosModal {
    // Serves as both the window title and the popup ID, so the open, query and begin calls must
    // all use it.
    const char* name;
    float wrap;
    const char* text;
    // Heading above the path when one is set; `none` replaces both lines when the path is empty.
    const char* selection;
    const char* none;
    void (*act)(LumoModel*);
    void (*builtin)(LumoModel*);
    void (*cancel)(LumoModel*);
};

// Joins two steps into one function that fits the `builtin` slot: the pending switch is cancelled
// first, then the selection is changed.
void switch_builtin(LumoModel* m) {
    lumo_bios_switch_cancel(m);
    lumo_bios_select(m, "");
}

void bios_modal(LumoModel* m, const LumoTheme* t, bool wanted, const char* path,
                const BiosModal& modal) {
    // Opens once, on the first frame the prompt is wanted; the check stops OpenPopup from being
    // issued again while it is up. The 0.5 pivot centres the window on the viewport, and the
    // Appearing condition lets the user move it afterwards.
    if (wanted && !ImGui::IsPopupOpen(modal.name)) {
        ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                                ImVec2(0.5f, 0.5f));
        ImGui::OpenPopup(modal.name);
    }
    // EndPopup may be called only when this returned true. Past this point each path must reach
    // it, including the early exit below.
    if (!ImGui::BeginPopupModal(modal.name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // The buttons do not close the popup themselves. It closes here, on the first frame in which
    // the caller's flag is no longer set.
    if (!wanted) {
        ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + modal.wrap);
    // A prepare hint from the model takes precedence over the dialog's own explanation.
    ImGui::TextUnformatted(lumo_bios_prepare_available(m) ? lumo_bios_prepare_hint(m) : modal.text);
    ImGui::Dummy(ImVec2(0, 8));
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(t, kLumoColDimText));
    // `path` is read without a null check, so callers must pass a string, which may be empty.
    if (path[0]) {
        ImGui::TextUnformatted(modal.selection);
        ImGui::TextUnformatted(path);
    } else {
        ImGui::TextUnformatted(modal.none);
    }
    ImGui::PopStyleColor();
    if (m->bios_message[0]) {
        ImGui::Dummy(ImVec2(0, 6));
        ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(t, kLumoColWarning));
        ImGui::TextUnformatted(m->bios_message);
        ImGui::PopStyleColor();
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(0, 12));
    const bool callback = m->host.prepare_hook || m->host.generate_hook;
    // Two ways to enable the button: a prepare step is available, or a selected game has a path
    // and the host supplies at least one of the hooks.
    const bool can = lumo_bios_prepare_available(m) ||
                     (m->game_selected && m->game_path[0] && callback);
    if (page_button(lumo_bios_prepare_available(m) ? lumo_bios_button_label(m)
                                                   : "Generate & rebuild…",
                    ImVec2(200, 32), can))
        modal.act(m);
    // When a hook exists, the missing piece must be the disc image; otherwise the host cannot
    // generate at all. The tip names whichever applies.
    if (!can)
        page_disabled_tip(callback ? "Select a disc image first"
                                   : "Generate is unavailable (project/SDK not found).\nLaunch "
                                     "from Wayfarer, or run the game from its source tree "
                                     "(src/current).");
    ImGui::SameLine();
    if (ImGui::Button("Use OpenBIOS", ImVec2(130, 32))) modal.builtin(m);
    ImGui::SameLine();
    if (ImGui::Button("Cancel", ImVec2(100, 32))) modal.cancel(m);
    ImGui::EndPopup();
}
} // namespace

void lumo_page_verdict_row(const char* label, const char* value, const LumoTheme* theme,
                           bool show_mark, bool mark_ok) {
    // Must be called between BeginTable and EndTable of a table with three columns. Null texts
    // become empty cells, and the "%s" format keeps percent signs in a label literal.
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s", label ? label : "");
    ImGui::TableSetColumnIndex(1);
    ImGui::TextUnformatted(value ? value : "");
    ImGui::TableSetColumnIndex(2);
    if (show_mark) lumo_ui_status_mark(mark_ok, theme);
}

void lumo_page_disc_verdicts(LumoModel* m, const LumoTheme* t, float width) {
    if (!m || !t) return;
    ImGui::PushID("disc_verdicts");
    headline_line(m, t, width);
    disc_selection(m, t, width);
    const bool chosen = m->game_selected != 0;
    // Fits the longest label plus padding but never drops below 96: a text of 70 gives 96, one of
    // 90 gives 108.
    const float key_width = std::max(96.0f, ImGui::CalcTextSize("ISO header").x + 18);
    if (ImGui::BeginTable("verdict_checklist", 3, ImGuiTableFlags_SizingStretchProp,
                          ImVec2(width, 0))) {
        ImGui::TableSetupColumn("k", ImGuiTableColumnFlags_WidthFixed, key_width);
        ImGui::TableSetupColumn("v", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("m", ImGuiTableColumnFlags_WidthFixed, 28);
        // Before a disc is chosen the same four labels appear with dashes and no marks, so the
        // checklist keeps its shape.
        if (!chosen) {
            for (const char* label : {"Serial", "Region", "ISO header", "SBI File"})
                lumo_page_verdict_row(label, kDash, t, false, false);
        } else {
            lumo_page_verdict_row("Serial", m->disc_serial[0] ? m->disc_serial : kDash, t, true,
                                  m->disc_serial[0] != '\0');
            lumo_page_verdict_row("Region", m->disc_region[0] ? m->disc_region : kDash, t, true,
                                  m->disc_region[0] != '\0');
            lumo_page_verdict_row("ISO header", m->disc_known ? "OK" : "Mismatch", t, true,
                                  m->disc_known != 0);
            // 2 is present and 1 is missing; other values read "N/A" and get no mark, so a disc to
            // which this does not apply is not shown as failing.
            const int sbi = m->disc_extra;
            lumo_page_verdict_row("SBI File", sbi == 2 ? "OK" : sbi == 1 ? "Missing" : "N/A", t,
                                  sbi == 1 || sbi == 2, sbi == 2);
            // The disc check names no track count; its message alone brings the row.
            if (m->host.netplay_available && m->disc_detail[0])
                lumo_page_verdict_row("Tracks", kDash, t, true, m->disc_netplay_ok != 0);
        }
        ImGui::EndTable();
    }
    // Stands outside the table so the message can wrap over the full panel width. It appears only
    // when the netplay check did not pass.
    if (m->host.netplay_available && chosen && m->disc_detail[0] && !m->disc_netplay_ok) {
        ImGui::Dummy(ImVec2(0, 4));
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
        ImGui::TextColored(lumo_ui_colour(t, kLumoColWarning), "%s", m->disc_detail);
        ImGui::PopTextWrapPos();
    }
    ImGui::PopID();
}

void lumo_page_bios_switch_modal(LumoModel* m, const LumoTheme* t) {
    if (!m || !t) return;
    // Built once and shared by all frames; it holds just literals and function pointers, while the
    // changing path and flag are passed separately.
    static const BiosModal kModal = {
        "Switch BIOS?", 420,
        "This retail BIOS is not compiled into the current build yet. Generate & rebuild will "
        "emit its BIOS C and rebuild the game binary with your current disc and toolchain. "
        "OpenBIOS switches never need this — use Use OpenBIOS instead.",
        "Selected:", "Selected: OpenBIOS", lumo_bios_switch_confirm, switch_builtin,
        lumo_bios_switch_cancel};
    // Shows the BIOS still waiting for confirmation, not the one stored in the settings.
    bios_modal(m, t, m->bios_switch_prompt != 0, m->pending_bios_path, kModal);
}

void lumo_page_bios_not_ready_modal(LumoModel* m, const LumoTheme* t) {
    if (!m || !t) return;
    static const BiosModal kModal = {
        "BIOS not ready to Play", 440,
        "The selected retail BIOS is not compiled into this build. Generate & rebuild with it "
        "(same disc and toolchain), switch to OpenBIOS to Play without rebuilding, or cancel and "
        "keep the current selection.",
        "Current selection:", "Current selection: OpenBIOS", lumo_bios_prompt_generate,
        lumo_bios_prompt_use_builtin, lumo_bios_prompt_close};
    // Here the path is the stored selection, since this prompt concerns the BIOS already chosen.
    bios_modal(m, t, m->bios_prompt != 0, m->settings.bios_path, kModal);
}
