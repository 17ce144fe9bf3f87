/*
 * Lays out the launcher's dashboard and settings pages as Dear ImGui child windows, filling them
 * with the sections the model's profile lists. Each page function looks its sections up first,
 * then picks an arrangement from the space it has and from which sections came back non-null. The
 * file-level flags are hints to the section drawing code, so they are assigned before the sections
 * that depend on them are drawn. On the settings page the screen positions of both columns are
 * carried along by hand, because panels are later stacked under the right column.
 */
#include "launcher/pages/lumo_dashboard.h"

#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_display_section.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

bool g_lumo_settings_two_columns = false;
bool g_lumo_dash_game_alone = false;
bool g_lumo_dash_save_compact = false;

namespace {

constexpr float kDashSplitWidth = 820.0f;
constexpr float kDashLeftWidth = 400.0f;
constexpr float kShortColumnHeight = 240.0f;
constexpr ImGuiWindowFlags kClear = ImGuiWindowFlags_NoBackground;

void draw(const LumoSection* row, LumoModel* m, const LumoTheme* theme) {
    if (row) row->draw(m, theme);
}

// Sections after the first of a column stand a gap (0: a spacing line) below the one before.
struct Stack {
    // `any` turns true with the first section drawn. A null section returns before the spacing, so
    // a missing one leaves no double gap.
    LumoModel* model;
    const LumoTheme* theme;
    float gap;
    bool any = false;
    void add(const LumoSection* row) {
        if (!row) return;
        if (any && gap > 0) ImGui::Dummy(ImVec2(0, gap));
        if (any && gap <= 0) ImGui::Spacing();
        row->draw(model, theme);
        any = true;
    }
};

// Pass the same `fixed` to end_column, since each kind of child has its own closing call.
void begin_column(const char* id, float width, bool fixed) {
    if (fixed) {
        ImGui::BeginChild(id, ImVec2(width, kShortColumnHeight), false, kClear);
    } else {
        lumo_ui_begin_fit_child(id, width, false, kClear);
    }
}

void end_column(bool fixed) {
    if (fixed) {
        ImGui::EndChild();
    } else {
        lumo_ui_end_fit_child();
    }
}

} // namespace

// Unlike lumo_ui_display_column_tall, this reads the model without a null check, so the caller
// must pass a valid one.
bool lumo_settings_audio_tall(const LumoModel* m) {
    const LumoHostDesc& h = m->host;
    return h.audio_device_count > 0 || h.has_spu_hq || h.msu1_supported;
}

void lumo_page_dashboard(LumoModel* model, const LumoTheme* theme, float width) {
    const char* const* ids = model->profile ? model->profile->dashboard_sections : nullptr;
    const LumoSection* game = lumo_section_find(ids, "game", model);
    const LumoSection* controller = lumo_section_find(ids, "controller", model);
    const LumoSection* save = lumo_section_find(ids, "save", model);
    const LumoSection* tpak = lumo_section_find(ids, "tpak", model);
    const LumoSection* identity = lumo_section_find(ids, "identity", model);
    const float gap = lumo_ui_metric(theme, kLumoMetricColumnGap);
    // Cleared on each call, because the wide layout without a save section sets it and leaves it
    // set.
    g_lumo_dash_game_alone = false;

    // Too narrow to split: one column in a fixed order, with a gap of 0 so that Stack uses plain
    // spacing.
    if (width < kDashSplitWidth) {
        Stack column{model, theme, 0};
        for (const LumoSection* row : {game, controller, tpak, identity, save})
            column.add(row);
        return;
    }

    if (!save) {
        g_lumo_dash_game_alone = true;
        // With no save section the left child takes the full remaining height instead of fitting
        // its content. ImGui requires EndChild after BeginChild whatever it returned, hence no
        // test of the result.
        ImGui::BeginChild("dash_l", ImVec2(kDashLeftWidth, ImGui::GetContentRegionAvail().y), false,
                          kClear);
        draw(game, model, theme);
        ImGui::EndChild();
        if (!controller) return;
        ImGui::SameLine(0, gap);
        ImGui::BeginChild("dash_r", ImVec2(0, 0), false, kClear);
        Stack right{model, theme, gap};
        for (const LumoSection* row : {controller, tpak, identity})
            right.add(row);
        ImGui::EndChild();
        return;
    }

    lumo_ui_begin_fit_child("dash_l", kDashLeftWidth, false, kClear);
    draw(game, model, theme);
    lumo_ui_end_fit_child();
    if (!controller) return;
    ImGui::SameLine(0, gap);
    Stack right{model, theme, gap};
    if (lumo_player_count(model) <= 2) {
        lumo_ui_begin_fit_child("dash_r", 0, false, kClear);
        for (const LumoSection* row : {controller, tpak, identity, save})
            right.add(row);
        lumo_ui_end_fit_child();
        return;
    }
    // Many players: the controller section scrolls in its own child above a compact save row.
    ImGui::BeginChild("dash_r", ImVec2(0, std::max(80.0f, ImGui::GetContentRegionAvail().y)), false,
                      kClear | ImGuiWindowFlags_NoScrollbar);
    // Leaves 300 plus one gap below for the sections that follow. With 700 available and a gap of
    // 20 the controller gets 380; with 350 it gets the minimum of 100.
    ImGui::BeginChild("dash_ctrl",
                      ImVec2(0, std::max(100.0f, ImGui::GetContentRegionAvail().y - 300.0f - gap)),
                      false, kClear);
    draw(controller, model, theme);
    ImGui::EndChild();
    // The controller was drawn outside the stack, so the flag is set by hand to get a gap before
    // the next section.
    right.any = true;
    right.add(tpak);
    right.add(identity);
    // Raised just around the save section's draw, so no other section sees it.
    g_lumo_dash_save_compact = true;
    right.add(save);
    g_lumo_dash_save_compact = false;
    ImGui::EndChild();
}

void lumo_page_settings(LumoModel* model, const LumoTheme* theme) {
    const float gap = lumo_ui_metric(theme, kLumoMetricColumnGap);
    const float available = ImGui::GetContentRegionAvail().x;
    const float half = (available - gap) * 0.5f;
    // Two columns need room for the longest label, a control and some gaps. If that text is 190
    // wide and the gap 20, half must reach 400: 900 available gives 440 and two columns, 800 gives
    // 390 and one.
    const bool two =
        half >= ImGui::CalcTextSize("Affine background smoothing").x + 150.0f + 3.0f * gap;
    g_lumo_settings_two_columns = two;
    const float column = two ? half : available;

    const char* const* ids = model->profile ? model->profile->settings_sections : nullptr;
    const LumoSection* video = lumo_section_find(ids, "video", model);
    const LumoSection* audio = lumo_section_find(ids, "audio", model);
    const LumoSection* hotkeys = lumo_section_find(ids, "hotkeys", model);

    const float left_x = ImGui::GetCursorScreenPos().x;
    float left_bottom = ImGui::GetCursorScreenPos().y;
    if (video) {
        // A short column gets the fixed height in two-column mode, so two short ones end level.
        const bool fixed = two && !lumo_ui_display_column_tall(model);
        begin_column("set_l", column, fixed);
        video->draw(model, theme);
        end_column(fixed);
        // Must be read straight after the child closes, while it is still ImGui's last item; the
        // Dummy below would replace it.
        left_bottom = ImGui::GetItemRectMax().y;
        if (two) {
            ImGui::SameLine(0, gap);
        } else {
            ImGui::Dummy(ImVec2(0, gap));
        }
    }
    float right_x = ImGui::GetCursorScreenPos().x;
    float right_bottom = ImGui::GetCursorScreenPos().y;
    if (audio) {
        const bool fixed = two && !lumo_settings_audio_tall(model);
        begin_column("set_r", column, fixed);
        audio->draw(model, theme);
        end_column(fixed);
        right_x = ImGui::GetItemRectMin().x;
        right_bottom = ImGui::GetItemRectMax().y;
    }

    bool hotkeys_drawn = false;
    for (const char* const* id = ids; id && *id; ++id) {
        if (std::strcmp(*id, "video") == 0 || std::strcmp(*id, "audio") == 0) continue;
        const LumoSection* row = lumo_section_find(ids, *id, model);
        if (!row) continue;
        const bool is_hotkeys = std::strcmp(row->id, "hotkeys") == 0;
        // Hotkeys join the right column for the "psx" profile alone; other sections go there when
        // their column is 1.
        if (is_hotkeys ? !lumo_profile_is(model, "psx") : row->column != 1) continue;
        hotkeys_drawn = hotkeys_drawn || is_hotkeys;
        if (!audio) {
            row->draw(model, theme);
            continue;
        }
        char child[64];
        std::snprintf(child, sizeof child, "set_r_%s", row->id);
        // After a child ends, ImGui's cursor returns to the left margin, so each further panel is
        // placed explicitly under the previous one.
        ImGui::SetCursorScreenPos(ImVec2(right_x, right_bottom + gap));
        lumo_ui_begin_fit_child(child, column, false, kClear);
        row->draw(model, theme);
        lumo_ui_end_fit_child();
        right_bottom = ImGui::GetItemRectMax().y;
    }
    if (audio) {
        // Continue below the lower column: bottoms of 500 and 620 with a gap of 20 give 640. The
        // empty Dummy submits an item there, so ImGui extends the parent's content to that point.
        ImGui::SetCursorScreenPos(ImVec2(left_x, std::max(left_bottom, right_bottom) + gap));
        ImGui::Dummy(ImVec2(0, 0));
    }
    // Full-width fallback for hotkeys that the loop did not place.
    if (hotkeys && !hotkeys_drawn) hotkeys->draw(model, theme);
}
