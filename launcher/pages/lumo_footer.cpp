/*
 * Draws a thin gradient rule and, below it, one row of controls: options for the current view on
 * the left, then either the netplay row or the session buttons and the play button on the right. A
 * press on the play button passes the BIOS prompt and the patch check before the mod job is asked
 * to play. While that button is disabled, hovering it shows a reason worked out from the same
 * model. The preparing screen stands apart from the row: it reads the globally published job and
 * writes nothing to it but the cancel flag.
 */
#include "launcher/pages/lumo_footer.h"

#include "launcher/lumo_discs.h"
#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_patch.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_np_frame.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr float kRowHeight = 46.0f;
constexpr float kRuleHeight = 1.5f;
constexpr float kPlayWidth = 210.0f;
constexpr float kSideWidth = 170.0f;

// The result points into the host description or at a literal, so the caller must not free it.
const char* noun(const LumoModel* m) {
    return page_filled(m->host.media_noun) ? m->host.media_noun : "ROM";
}

void left_side(LumoModel* m, const LumoTheme* theme, float left, float row_top) {
    if (m->view == kLumoViewDashboard) {
        // A checkbox is one frame height tall, so half the spare height centres it: with a frame
        // height of 26 it starts (46 - 26) * 0.5 = 10 below the row's top.
        ImGui::SetCursorScreenPos(
            ImVec2(left, row_top + (kRowHeight - ImGui::GetFrameHeight()) * 0.5f));
        bool skip = m->settings.skip_launcher != 0;
        if (ImGui::Checkbox("Skip launcher on boot", &skip)) lumo_skip_launcher_toggle(m);
        const LumoHostDesc& h = m->host;
        // The getter is required but the setter is not. Without a setter a click has no lasting
        // effect, because the box is filled from the getter again on the next frame.
        if (page_filled(h.update_option_text) && h.update_option_get) {
            ImGui::SameLine(0, 28.0f);
            bool on = h.update_option_get() != 0;
            if (ImGui::Checkbox(h.update_option_text, &on) && h.update_option_set)
                h.update_option_set(on ? 1 : 0);
            if (page_filled(h.update_option_help) && ImGui::IsItemHovered())
                ImGui::SetTooltip("%s", h.update_option_help);
        }
    } else if (m->view == kLumoViewSettings && lumo_has_host_defaults(m)) {
        // 6 is half of what the 34-high button leaves free in the 46-high row.
        ImGui::SetCursorScreenPos(ImVec2(left, row_top + 6.0f));
        if (ImGui::Button("Restore Defaults", ImVec2(150, 34))) lumo_restore_prompt_open(m);
    }
    (void)theme;
}

// Start, the right face button or Backspace move the focus to PLAY, the next widget.
void focus_shortcut() {
    const ImGuiIO& io = ImGui::GetIO();
    // Backspace belongs to a text field being edited, and Cancel closes popups, so the shortcut
    // stands back for both.
    if (io.WantTextInput || ImGui::IsAnyItemActive() ||
        ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId))
        return;
    // The false turns off key repeat. SetKeyboardFocusHere aims at the next widget submitted, so
    // nothing may be drawn between this call and the play button.
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Backspace), false) ||
        ImGui::IsNavInputTest(ImGuiNavInput_Cancel, ImGuiInputReadMode_Pressed))
        ImGui::SetKeyboardFocusHere();
}

void play_pressed(LumoModel* m) {
    // The play button is also enabled when the BIOS needs attention, so this case has to be caught
    // before a launch is tried.
    if (lumo_bios_needs_attention(m)) {
        lumo_bios_prompt_open(m);
        return;
    }
    if (lumo_patch_prepare(m)) {
        lumo_mod_job_play(m);
    } else if (m->host.has_rom_patch && m->settings.patch_enabled) {
        // When the patch could not be prepared but is switched on, the user is taken to the mods
        // view. With the patch off, or without patch support, the press ends here with no change
        // of view.
        lumo_set_view(m, kLumoViewMods);
    }
}

void blocked_tooltip(const LumoModel* m) {
    char text[1400];
    lumo_play_blocked_text(m, text, sizeof text);
    lumo_ui_wrapped_tooltip(text, ImGui::GetFontSize() * 32.0f);
}

// Positions are counted back from the right edge: with right at 1000 the play button starts at 790
// and the side button at 790 - 12 - 170 = 608. In a game the side button is QUIT GAME, which also
// keeps NETPLAY from showing.
void right_side(LumoModel* m, float right, float row_top) {
    const float play_left = right - kPlayWidth;
    if (m->host.in_game) {
        ImGui::SetCursorScreenPos(ImVec2(play_left - 12.0f - kSideWidth, row_top));
        if (ImGui::Button("QUIT GAME", ImVec2(kSideWidth, kRowHeight)))
            m->exit_request = kLumoExitQuit;
    } else if (m->host.netplay_available && m->view >= kLumoViewDashboard &&
               m->view <= kLumoViewControllers) {
        ImGui::SetCursorScreenPos(ImVec2(play_left - 12.0f - kSideWidth, row_top));
        if (ImGui::Button("NETPLAY", ImVec2(kSideWidth, kRowHeight)))
            lumo_set_view(m, kLumoViewNetplayMode);
    }
    // Leaving before focus_shortcut matters: with no play button to follow, the focus would go to
    // whatever widget came next.
    if (m->view == kLumoViewNetplayMode) return;
    focus_shortcut();
    ImGui::SetCursorScreenPos(ImVec2(play_left, row_top));
    const bool enabled = lumo_can_play(m) || lumo_bios_needs_attention(m);
    if (lumo_ui_card_button("##play", m->host.in_game ? "RESUME" : "PLAY",
                            ImVec2(kPlayWidth, kRowHeight), enabled, true))
        play_pressed(m);
    // Applies to the item submitted last, so it has to stay directly behind the play button.
    ImGui::SetItemDefaultFocus();
    // ImGui reports a disabled item as not hovered unless AllowWhenDisabled is passed, and the
    // reason is needed exactly then.
    if (enabled || !ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) return;
    blocked_tooltip(m);
    // A disabled button returns no press, so the mouse click is read directly while the pointer is
    // over it.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && m->host.pipeline_offered)
        m->wizard_open = 1;
}

} // namespace

// The tests run from the BIOS to the game to running work, and the first match wins, so their
// order decides which obstacle the user hears of. A null or zero-sized buffer is left alone;
// otherwise one branch writes a terminated text, cut to size if needed.
void lumo_play_blocked_text(const LumoModel* m, char* out, size_t size) {
    if (!out || size == 0) return;
    const char* n = noun(m);
    if (page_filled(m->host.bios_name) && lumo_bios_unusable(m)) {
        std::snprintf(out, size, "Select the %s first", m->host.bios_name);
    } else if (m->host.needs_bios && !m->bios_usable) {
        std::snprintf(out, size,
                      "Select a valid BIOS first (or Use OpenBIOS when this build allows it).");
    } else if (!m->game_selected || std::strcmp(m->game_size_text, "--") == 0) {
        // A size text of "--" counts as no valid file, even with a game selected.
        std::snprintf(out, size, "Select a valid %s first", n);
    } else if (lumo_disc_media(m) && (m->disc_verdict == 0 || m->disc_verdict == 3)) {
        // For disc media, verdicts 0 and 3 stop here; other values go on to the later tests.
        std::snprintf(out, size, "Select a verified %s first", n);
    } else if (m->job_busy) {
        std::snprintf(out, size, "Wait for the current setup job to finish");
    } else if (m->game_message[0]) {
        char status[64];
        lumo_game_status_text(m, status, sizeof status);
        std::snprintf(out, size, "%s\n%s", status, m->game_message);
    } else {
        std::snprintf(out, size, "Select a valid %s first", n);
    }
}

void lumo_page_footer(LumoModel* model, const LumoTheme* theme, float height) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    ImDrawList* list = ImGui::GetWindowDrawList();
    // ImGui takes the corners clockwise from the upper left, so equal colours on each side make a
    // purely horizontal fade.
    list->AddRectFilledMultiColor(top, ImVec2(top.x + width, top.y + kRuleHeight),
                                  lumo_ui_color_alpha(lumo_ui_colour(theme, 6), 0.2f),
                                  lumo_ui_color_alpha(lumo_ui_colour(theme, 10), 0.7f),
                                  lumo_ui_color_alpha(lumo_ui_colour(theme, 10), 0.7f),
                                  lumo_ui_color_alpha(lumo_ui_colour(theme, 6), 0.2f));
    // Centres the row in the space below the rule: a height of 70 puts it 1.5 + (70 - 1.5 - 46) *
    // 0.5 = 12.75 below the top.
    const float row_top = top.y + kRuleHeight + (height - kRuleHeight - kRowHeight) * 0.5f;
    left_side(model, theme, top.x, row_top);
    // True means the netplay row has taken the right side's place, so the play button and its
    // focus shortcut are left out.
    if (lumo_page_np_footer(model, theme, top.x, row_top, kRowHeight, width)) return;
    right_side(model, top.x + width, row_top);
}

void lumo_page_preparing(const LumoTheme* theme) {
    LumoModJob* job = g_lumo_mod_job;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    lumo_page_gradient_band(viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(420, 0));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, lumo_ui_colour(theme, 0));
    ImGui::Begin("Preparing game##launch_commit", nullptr,
                 ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoCollapse |
                     ImGuiWindowFlags_NoSavedSettings);
    ImGui::TextUnformatted("Preparing your game...");
    // Works on a copy of the progress, and a null job is given the same -1 that stands for an
    // unknown fraction.
    const LumoModJobProgress progress =
        job ? lumo_mod_job_progress_copy(job) : LumoModJobProgress{-1.0f, ""};
    // An unknown fraction becomes the negated running time, for example -12.5 after 12.5 seconds,
    // so the bar gets a different negative value each frame.
    const float fraction =
        progress.fraction >= 0 ? progress.fraction : -static_cast<float>(ImGui::GetTime());
    lumo_ui_progress_bar(fraction, ImVec2(-1, 12));
    if (progress.text[0]) ImGui::TextWrapped("%s", progress.text);
    ImGui::TextUnformatted(job && job->close_when_done
                               ? "Closing when preparation finishes."
                               : "Checking and preparing your selected content. Please wait.");
    // Only a job marked as a progress operation can be cancelled here. Once the flag is set the
    // button gives way to text, so the request cannot be repeated.
    if (job && job->progress_operation) {
        if (!job->cancel.load()) {
            if (ImGui::Button("Cancel")) job->cancel.store(1);
        } else {
            ImGui::TextUnformatted("Canceling preparation...");
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
}
