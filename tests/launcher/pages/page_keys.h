// Drives a page in the headless ImGui context as a keyboard user would: the text a frame
// drew (ImGui's text log), keyboard focus put on a control by its label, Space to press it,
// and the hover text a focused control shows.
#pragma once

#include "tests/launcher/pages/page_driver.h"
#include "tests/support/imgui_frame.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>
#include <initializer_list>
#include <string>

class PageDriver {
  public:
    explicit PageDriver(ImGuiFrame& ui) : ui_(ui) {}

    // One frame; returns every text it drew, tooltips and button labels included, one
    // item a line.
    template <typename Draw> std::string frame(Draw&& draw) {
        std::string text;
        ui_.frame([&] {
            ImGui::LogToClipboard();
            draw();
            ImGui::LogFinish();
        });
        const char* logged = ImGui::GetClipboardText();
        return logged ? logged : "";
    }

    // The window by name, or the child window of that id.
    static ImGuiWindow* window(const char* name) {
        if (ImGuiWindow* found = ImGui::FindWindowByName(name)) return found;
        return page_child(name);
    }

    // Gives keyboard focus to the control with that label in that window (as the arrows
    // would); false when the window is not there.  Takes effect from the next frame.
    // A scope is an ImGui::PushID(int) the page made around the control.
    bool focus(const char* window_name, const char* label, int scope = -1) {
        ImGuiWindow* w = window(window_name);
        if (!w) return false;
        const ImGuiID seed = scope < 0 ? w->ID : ImHashData(&scope, sizeof scope, w->ID);
        const ImGuiID id = ImHashStr(label, 0, seed);
        ImGui::SetFocusID(id, w);
        GImGui->NavWindow = w;
        GImGui->NavDisableHighlight = false;
        GImGui->NavDisableMouseHover = true;
        return true;
    }

    // Focus on a control whose id sits inside string scopes (ImGui::PushID of a text) in
    // the window, then a press as below.
    template <typename Draw>
    bool press_scoped(const char* window_name, std::initializer_list<const char*> scopes,
                      const char* label, Draw&& draw) {
        ImGuiWindow* w = window(window_name);
        if (!w) return false;
        ImGuiID seed = w->ID;
        for (const char* scope : scopes)
            seed = ImHashStr(scope, 0, seed);
        return press_id(window_name, ImHashStr(label, 0, seed), draw);
    }

    // Focus on the control with that id in the window, then a press as below.
    template <typename Draw> bool press_id(const char* window_name, ImGuiID id, Draw&& draw) {
        ImGuiWindow* w = window(window_name);
        if (!w) return false;
        ImGui::SetFocusID(id, w);
        GImGui->NavWindow = w;
        GImGui->NavDisableHighlight = false;
        GImGui->NavDisableMouseHover = true;
        key(ImGuiKey_Space, draw);
        return true;
    }

    // Focus, then Space down for one frame and up for the next: a press of the control.
    template <typename Draw>
    bool press(const char* window_name, const char* label, Draw&& draw, int scope = -1) {
        if (!focus(window_name, label, scope)) return false;
        ui_.set_key(ImGuiKey_Space, true);
        ui_.frame(draw);
        ui_.set_key(ImGuiKey_Space, false);
        ui_.frame(draw);
        return true;
    }

    // A key down for one frame and up for the next.
    template <typename Draw> void key(ImGuiKey_ k, Draw&& draw) {
        ui_.set_key(k, true);
        ui_.frame(draw);
        ui_.set_key(k, false);
        ui_.frame(draw);
    }

  private:
    ImGuiFrame& ui_;
};

// The id of what a data-labelled widget drew for the text inside the scope (a window's id,
// or page_index_scope of one).
inline ImGuiID page_data_id(ImGuiID scope, const char* text) {
    return ImHashStr("##data", 0, ImHashData(text, std::strlen(text), scope));
}
// The scope of a PushID(index) inside another.
inline ImGuiID page_index_scope(ImGuiID scope, int index) {
    return ImHashData(&index, sizeof index, scope);
}

inline bool has(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}
