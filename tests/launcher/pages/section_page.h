// A settings section drawn alone in the host window, and a press of one of its controls by
// label inside a string id scope, which the page driver's presses do not reach.
#pragma once

#include "tests/launcher/pages/page_fixture.h"

#include <imgui_internal.h>

#include <functional>
#include <string>

struct SectionPage : PageFixture {
    std::function<void(LumoModel*, const LumoTheme*)> section;

    explicit SectionPage(std::function<void(LumoModel*, const LumoTheme*)> draw)
        : section(std::move(draw)) {}
    std::function<void()> body() {
        return [this] { section(model.get(), &theme); };
    }
    std::string draw_section() { return draw(body()); }

    // Keyboard focus on the control from the next frame, which also shows its tooltip;
    // scope null: none.
    void focus_in(const char* scope, const char* label, const char* window = "##host") {
        // Two frames first: a new window puts the nav cursor on its first item.
        draw_section();
        draw_section();
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w) return;
        const ImGuiID seed = scope ? ImHashStr(scope, 0, w->ID) : w->ID;
        ImGui::SetFocusID(ImHashStr(label, 0, seed), w);
        GImGui->NavWindow = w;
        GImGui->NavDisableHighlight = false;
        GImGui->NavDisableMouseHover = true;
    }
    // Focus, then Space down and up.
    void press_in(const char* scope, const char* label, const char* window = "##host") {
        focus_in(scope, label, window);
        page.key(ImGuiKey_Space, [&] { host(body()); });
        // A focused control counts as hovered, and the tooltip it shows would end the text
        // log of later frames.
        GImGui->NavId = 0;
    }
};
