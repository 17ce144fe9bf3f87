/*
 * Small ImGui helpers that pages call while a window is being drawn, plus one lookup of game-file
 * patterns. The fit-child pair carries a height from one frame to the next through the parent
 * window's state storage, while the other helpers keep nothing between calls.
 */
#include "launcher/pages/lumo_page_text.h"

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

bool page_filled(const char* text) { return text && text[0]; }

void page_wrapped(const LumoTheme* theme, int colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(text ? text : "");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

bool page_button(const char* label, ImVec2 size, bool enabled) {
    ImGui::BeginDisabled(!enabled);
    // A control that was focused before it became disabled still sees the activate key.
    const bool pressed = ImGui::Button(label, size) && enabled;
    ImGui::EndDisabled();
    return pressed;
}

void page_disabled_tip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) ImGui::SetTooltip("%s", text);
}

PageFitChild page_begin_fit_child(const char* id, float width, ImGuiWindowFlags flags) {
    // Taken before BeginChild, so storage and key belong to the parent window; inside the child
    // both calls would give the child's own.
    PageFitChild child{ImGui::GetStateStorage(), ImGui::GetID(id)};
    const float height = child.storage->GetFloat(child.key, 0.0f);
    // With no height stored yet, the first frame uses 1 pixel, because ImGui reads 0 as "fill the
    // remaining space".
    ImGui::BeginChild(id, ImVec2(width, height > 0.0f ? height : 1.0f), true,
                      flags | ImGuiWindowFlags_NoScrollbar);
    return child;
}

void page_end_fit_child(const PageFitChild& child) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The cursor already stands one item spacing below the last item. With padding 8, content 100
    // and spacing 4 it is at 112, so 112 - 4 + 8 stores 116.
    child.storage->SetFloat(child.key, ImGui::GetCursorPosY() - style.ItemSpacing.y +
                                           style.WindowPadding.y);
    ImGui::EndChild();
}

PageGamePatterns page_game_patterns(const LumoModel* m) {
    if (m->host.game_pattern_count > 0)
        return {m->host.game_patterns, m->host.game_pattern_count, m->host.game_description};
    if (m->profile && m->profile->file_patterns && m->profile->file_pattern_count > 0)
        return {m->profile->file_patterns, m->profile->file_pattern_count,
                m->profile->file_description};
    return {nullptr, 0, nullptr};
}
