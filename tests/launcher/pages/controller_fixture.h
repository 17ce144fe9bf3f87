// The controller pages over a console's binding files in a scratch folder, with the pad list
// the frame loop would publish, and the lookups their tests share.
#pragma once

#include "launcher/lumo_bind_paths.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_default_keybinds.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "tests/launcher/pages/page_fixture.h"

#include <imgui_internal.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

struct ControllerPage : PageFixture {
    explicit ControllerPage(const char* system = "SUPER NINTENDO",
                            const std::function<void(LumoHostDesc&)>& adjust = {},
                            const char* config_text = nullptr)
        : PageFixture(1100, 880) {
        desc.system_name = system;
        desc.max_players = 2;
        desc.has_key_bindings = 1;
        if (adjust) adjust(desc);
        if (config_text) write(config(), config_text);
        build();
        g_lumo_pads = LumoConnectedPads{};
        if (std::strcmp(model->profile->id, "snes") == 0) {
            // The default layout would read the program folder's keybinds.ini.
            lumo_binds_remember_config_path(config().c_str());
            lumo_binds_remember_bindings_path(keys().c_str());
            // The keys an earlier test bound stay in memory, and a missing file gets them.
            for (int player = 1; player <= 8; ++player)
                binds_default_reset_player(player);
            binds_default_init(config().c_str());
            lumo_binds_refresh_all(model.get());
        } else {
            lumo_binds_init(model.get(), config().c_str(), keys().c_str());
        }
        lumo_binds_refresh_hotkeys(model.get());
    }
    ~ControllerPage() { g_lumo_pads = LumoConnectedPads{}; }

    // Fitted children take their height from the frame before: three frames settle nesting.
    template <typename Draw> std::string settle(Draw&& page) {
        draw(page);
        draw(page);
        return draw(page);
    }

    std::string config() { return dir.file("config.ini"); }
    std::string keys() { return dir.file("keybinds.ini"); }
    static void write(const std::string& path, const char* text) { std::ofstream(path) << text; }
    static std::string read(const std::string& path) {
        std::ostringstream out;
        out << std::ifstream(path).rdbuf();
        return out.str();
    }
    // A pad in the published list.
    static void plug(uint32_t id, const char* name, const char* guid) {
        LumoPadInfo& pad = g_lumo_pads.pads[g_lumo_pads.count++];
        pad = LumoPadInfo{};
        pad.instance_id = id;
        std::snprintf(pad.name, sizeof pad.name, "%s", name);
        std::snprintf(pad.guid, sizeof pad.guid, "%s", guid);
    }
};

// Where the control with that label was drawn in that window last frame, in screen space;
// the control takes keyboard focus for it (one frame later).
template <typename Draw>
ImRect control_rect(ControllerPage& f, const char* window, const char* label, Draw&& draw,
                    int scope = -1) {
    if (!f.page.focus(window, label, scope)) return ImRect();
    f.draw(draw);
    f.draw(draw);
    ImGuiWindow* w = PageDriver::window(window);
    if (!w) return ImRect();
    const ImRect rel = w->NavRectRel[0];
    return ImRect(rel.Min.x + w->Pos.x, rel.Min.y + w->Pos.y, rel.Max.x + w->Pos.x,
                  rel.Max.y + w->Pos.y);
}

// Keyboard focus on a control inside a table (tables scope their controls' ids), optionally
// inside a PushID(int) of the page; takes effect from the next frame.
inline bool focus_in_table(const char* window_name, const char* table, const char* label,
                           int scope = -1) {
    ImGuiWindow* w = PageDriver::window(window_name);
    if (!w) return false;
    ImGuiID seed = ImHashStr(table, 0, w->ID);
    if (scope >= 0) seed = ImHashData(&scope, sizeof scope, seed);
    ImGui::SetFocusID(ImHashStr(label, 0, seed), w);
    GImGui->NavWindow = w;
    GImGui->NavDisableHighlight = false;
    GImGui->NavDisableMouseHover = true;
    return true;
}

// Focus, then Space down for a frame and up for the next.
template <typename Draw>
bool press_in_table(ControllerPage& f, const char* window, const char* table, const char* label,
                    Draw&& draw, int scope = -1) {
    if (!focus_in_table(window, table, label, scope)) return false;
    f.ui.set_key(ImGuiKey_Space, true);
    f.draw(draw);
    f.ui.set_key(ImGuiKey_Space, false);
    f.draw(draw);
    return true;
}

// Every line of an INI file is blank, a comment, a [section] or key = value.
inline bool ini_well_formed(const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line.front() == '[' && line.back() == ']') continue;
        if (line.find('=') == std::string::npos) return false;
    }
    return true;
}
