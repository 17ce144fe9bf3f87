/*
 * Draws the assist page straight from the model each frame, writing an edit back to the settings
 * in the same frame the widget reports it. The host description decides which parts appear: its
 * own explanatory text or a stock one, the speed slider and the action table.
 */
#include "launcher/pages/lumo_assist_page.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_hotkeys.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

void lumo_page_assist_tools(LumoModel* model, const LumoTheme* theme) {
    if (!model) return;
    ImGui::BeginChild("assist_tools_page", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground);
    lumo_ui_section_header("ASSIST TOOLS / CHEATS");
    // ImGui edits a bool while the setting is an integer, so the value is stored only on a click.
    bool on = model->settings.assist_tools_flag != 0;
    if (ImGui::Checkbox("Enable Assist Tools / Cheats", &on))
        model->settings.assist_tools_flag = on ? 1 : 0;
    ImGui::Dummy(ImVec2(0, 6));
    const char* about = model->host.assist_mode_text;
    page_wrapped(theme, kLumoColDimText,
                 page_filled(about)
                     ? about
                     : "This optional host mode enables game-specific convenience "
                       "features. The game window should disclose when it is active.");
    // A host that counts fast-forward in fractions has the FAST FORWARD section instead.
    const LumoHostDesc& host = model->host;
    // Needs a real range: 2 to 8 shows a slider reading "2x" to "8x", while equal ends hide it.
    if (host.fast_forward_scale <= 1 && host.fast_forward_min < host.fast_forward_max) {
        ImGui::Dummy(ImVec2(0, 8));
        ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColAccent));
        ImGui::TextUnformatted("FAST-FORWARD SPEED");
        ImGui::PopStyleColor();
        page_wrapped(theme, kLumoColDimText,
                     "Target emulation speed while Fast-forward is held or latched.");
        ImGui::SetNextItemWidth(360);
        int speed = model->settings.fast_forward;
        // The clamp flag also holds values typed with Ctrl+click to the host's range. A stored
        // speed outside it stays as it is until the player moves the slider.
        if (ImGui::SliderInt("##assist_fast_forward_speed", &speed, host.fast_forward_min,
                             host.fast_forward_max, "%dx", ImGuiSliderFlags_AlwaysClamp))
            model->settings.fast_forward = speed;
    }
    if (host.has_assist_actions) {
        ImGui::Dummy(ImVec2(0, 8));
        lumo_page_assist_binds(model, theme, "assist_binds", 0, true);
    }
    ImGui::EndChild();
}
