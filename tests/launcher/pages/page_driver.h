// Drives launcher pages in the headless ImGui context: finds the windows a frame drew and
// clicks at a point, so tests read the model after a press as a user would make it.
#pragma once

#include "launcher/pages/lumo_sections.h"
#include "tests/support/imgui_frame.h"

#include <imgui_internal.h>

#include <cstring>
#include <string>

// The window drawn in the last frame whose name contains part ("dash_l" finds the child
// "##launcher/body_.../dash_l_..."), or null.
inline ImGuiWindow* page_window(const char* part) {
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows)
        if (window->Active && std::strstr(window->Name, part)) return window;
    return nullptr;
}

// The child window drawn for the id ("set_r" and not "set_r_extras"), or null.
inline ImGuiWindow* page_child(const char* id) {
    const std::string part = std::string("/") + id + "_";
    for (ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
        if (!window->Active) continue;
        const char* at = std::strstr(window->Name, part.c_str());
        if (at && std::strlen(at + part.size()) == 8) return window;
    }
    return nullptr;
}

inline bool page_tooltip_shown() { return page_window("##Tooltip_") != nullptr; }

// Two frames to settle, then a press and a release at the point.
template <typename Draw> void page_click(ImGuiFrame& ui, ImVec2 at, Draw&& draw) {
    ui.io().MousePos = at;
    ui.frame(draw);
    ui.io().MouseDown[0] = true;
    ui.frame(draw);
    ui.io().MouseDown[0] = false;
    ui.frame(draw);
}

template <typename Draw> void page_hover(ImGuiFrame& ui, ImVec2 at, Draw&& draw) {
    ui.io().MousePos = at;
    for (int i = 0; i < 3; ++i)
        ui.frame(draw);
}

// One host option for the extras section: a checkbox that reads as checked.
inline const LumoExtraOption kPageExtraOption = {
    "Widescreen", nullptr, 0,       nullptr, nullptr, 0,       nullptr, [] { return 1; }, nullptr,
    nullptr,      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,          nullptr};
