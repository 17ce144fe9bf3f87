/*
 * Draws the password row, the battery save row and one memory-card slot panel from the model,
 * afresh on each frame. lumo_page_sram chooses rows by which host paths are set, while
 * lumo_page_memcard_slot stands alone and takes its slot by number. Clicks are handed to the
 * lumo_password, lumo_save and lumo_memcard operations, and no file is written here. Paths come
 * from the picker, whose completion may run in a later frame and gets null when nothing was
 * chosen. Two things outlast a frame, both static and without locks: the password edit and the
 * save lookup.
 */
#include "launcher/pages/lumo_save_row.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_theme.h"
#include "launcher/lumo_saves.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_dashboard.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <imgui.h>
#include <string>

namespace {
// The password row's edit state lives for the process, across pages and models.
struct PasswordEdit {
    bool editing = false;
    char buffer[128] = {};
} g_password_edit;

// Has two forms, chosen by g_password_edit.editing: the current password with Edit, or a text
// field with Save and Cancel. The form switches on the frame after a click, because the flag is
// read before the buttons are drawn.
void password_row(LumoModel* m, const LumoTheme* t) {
    const float small = t->metrics[kLumoMetricGapSmall];
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "Password");
    ImGui::SameLine(0, t->metrics[kLumoMetricGapLarge]);
    if (!g_password_edit.editing) {
        if (m->password_display[0])
            ImGui::TextUnformatted(m->password_display);
        else
            ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "(Not set)");
        // The offset is the right edge less the button's 84 units, which right-aligns Edit
        // whatever the password's length.
        ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 84);
        if (ImGui::Button("Edit", ImVec2(84, 30))) {
            // Editing works on a copy, so Cancel only has to clear the flag and the model's
            // password stays untouched. Each Edit click refills the buffer, which discards text
            // left from a cancelled edit.
            text_copy_utf8(g_password_edit.buffer, sizeof g_password_edit.buffer,
                           m->password_display);
            g_password_edit.editing = true;
        }
        return;
    }
    // Leaves room for two 84-unit buttons (168) and the two gaps before them. The floor of 80
    // keeps the width positive in a narrow window, since ImGui reads a negative item width as an
    // offset from the right edge.
    ImGui::SetNextItemWidth(std::max(80.0f, ImGui::GetContentRegionAvail().x - 168 - 2 * small));
    ImGui::InputText("##pwedit", g_password_edit.buffer, sizeof g_password_edit.buffer);
    ImGui::SameLine(0, small);
    if (ImGui::Button("Save", ImVec2(84, 30))) {
        lumo_password_save(m, g_password_edit.buffer);
        g_password_edit.editing = false;
    }
    ImGui::SameLine(0, small);
    if (ImGui::Button("Cancel", ImVec2(84, 30))) g_password_edit.editing = false;
}

void save_line(LumoModel* m, const LumoTheme* t) {
    const float small = t->metrics[kLumoMetricGapSmall];
    const char* path = m->host.save_path ? m->host.save_path : "";
    const bool present = lumo_page_save_present(m);
    const float row_x = ImGui::GetCursorPosX();
    ImGui::AlignTextToFramePadding();
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "Save");
    // Placed from the row's own start rather than after the label, so the value begins 76 units in
    // whatever the label's width.
    ImGui::SameLine(row_x + 76);
    if (!present) {
        ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "no save yet");
    } else {
        char name[128];
        text_copy_utf8(name, sizeof name, lumo_path_file_name(path));
        // Width left for the name once Import, Clear and the gap between them (168 + small) and a
        // column gap before them are taken off. If nothing is left, the test below draws the name
        // whole instead of asking for an ellipsis in a zero or negative width.
        const float room =
            ImGui::GetContentRegionAvail().x - (small + 168) - t->metrics[kLumoMetricColumnGap];
        if (room > 0 && room < ImGui::CalcTextSize(name).x)
            ImGui::TextUnformatted(lumo_ui_ellipsize(name, room, "…").c_str());
        else
            ImGui::TextUnformatted(name);
    }
    ImGui::SameLine(ImGui::GetWindowContentRegionMax().x - 168 - small);
    // Offered even when there is no save yet. A null choice leaves the save as it is.
    if (ImGui::Button("Import", ImVec2(84, 30)))
        lumo_ui_pick_file(m, "Import SRAM save", {"*.srm", "*.sav"}, "Battery save (.srm .sav)",
                          [m](const char* chosen) {
                              if (chosen) lumo_save_import(m, chosen);
                          });
    ImGui::SameLine(0, small);
    if (page_button("Clear", ImVec2(84, 30), present)) lumo_save_clear(m);
}

int used_blocks(uint16_t mask) {
    // Counts bits 0 to 14, one for each block, and ignores bit 15: 0x8003 gives 2.
    int count = 0;
    for (int i = 0; i < 15; ++i)
        count += (mask >> i) & 1;
    return count;
}
} // namespace

bool lumo_page_save_present(const LumoModel* m) {
    static int frame = -1;
    static std::string path;
    static bool present = false;
    const char* now = m && m->host.save_path ? m->host.save_path : "";
    // The cache is keyed by frame and path, so a changed path is looked up again even within the
    // same frame. A file created or removed after the first call of a frame shows up on the next
    // one. The starting value of -1 matches no frame count, which forces the first lookup. An
    // empty path gives false without touching the disk.
    if (frame != ImGui::GetFrameCount() || path != now) {
        uint64_t length = 0;
        frame = ImGui::GetFrameCount();
        path = now;
        present = now[0] && lumo_file_length(now, &length);
    }
    return present;
}

void lumo_page_sram(LumoModel* m, const LumoTheme* t) {
    if (!m) return;
    if (!t) t = &lumo_theme_current();
    // Either password path brings up the password row. The spacer is added only when a save row
    // follows it.
    if (page_filled(m->host.password_text_path) || page_filled(m->host.password_save_path)) {
        password_row(m, t);
        if (!page_filled(m->host.save_path)) return;
        ImGui::Dummy(ImVec2(0, 4));
    }
    if (page_filled(m->host.save_path)) save_line(m, t);
}

void lumo_page_memcard_slot(LumoModel* m, const LumoTheme* t, int slot) {
    // The slot indexes the settings arrays below, so it is checked before any use.
    if (!m || slot < 0 || slot > 1) return;
    if (!t) t = &lumo_theme_current();
    // Both slots draw widgets with the same labels, and ImGui tells widgets apart by id, so the
    // slot number goes into the id.
    ImGui::PushID(slot);
    const uint16_t used = lumo_memcard_flags(m, slot);
    const bool enabled = m->settings.memcard_slot_flag[slot] != 0;
    const LumoTexture& picture = g_lumo_textures.memcard;
    // Requiring a size of at least 1 also keeps the division by picture.height below from dividing
    // by zero.
    const bool has_picture = picture.id != 0 && picture.width >= 1 && picture.height >= 1;
    float h = 108;
    if (g_lumo_dash_save_compact) {
        const ImVec2 room = ImGui::GetContentRegionAvail();
        // The picture takes about half the width at the fallback shape (1.108 is 1 / 0.902) and
        // leaves 110 units below it, held between 92 and 200. With 300 x 400 free, the height is
        // min(166, 290) = 166 and the fallback width 150.
        h = std::clamp(std::min(room.x * 0.5f * 1.1081082f, room.y - 110), 92.0f, 200.0f);
    }
    const float w = has_picture ? picture.width * h / picture.height : h * 0.902439f;
    const ImVec2 top = ImGui::GetCursorPos();
    if (has_picture)
        ImGui::Image(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(picture.id)), ImVec2(w, h));
    else
        ImGui::Dummy(ImVec2(w, h));
    // The text beside the picture is placed by hand from top. The cursor is later set below the
    // picture, so the text's height does not move the block strip.
    ImGui::SetCursorPos(ImVec2(top.x + w + 14, top.y));
    bool on = enabled;
    if (ImGui::Checkbox("Enabled", &on)) lumo_memcard_toggle_slot(m, slot);
    const float name_y = top.y + ImGui::GetFrameHeight() + 10;
    ImGui::SetCursorPos(ImVec2(top.x + w + 14, name_y));
    char name[40];
    text_copy_utf8(name, sizeof name, lumo_path_file_name(m->settings.memcard_path[slot]));
    if (!name[0]) std::snprintf(name, sizeof name, "%s %d", "Memory Card", slot + 1);
    ImGui::TextColored(lumo_ui_colour(t, enabled ? kLumoColPrimary : kLumoColDimText), "%s", name);
    ImGui::SetCursorPos(ImVec2(top.x + w + 14, name_y + ImGui::GetFontSize() + 6));
    ImGui::TextColored(lumo_ui_colour(t, kLumoColDimText), "%d / 15", used_blocks(used));

    ImGui::SetCursorPos(ImVec2(top.x, top.y + h + 14));
    // Dims the block strip and the buttons of a disabled slot, which still take clicks.
    // GetColorU32 applies this alpha to the colours given to the draw list.
    ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * (enabled ? 1.0f : 0.4f));
    // Fifteen squares and fourteen 4-unit gaps (56) have to fit: 300 units free gives squares of
    // about 16.3, and from 326 up they stay at 18.
    const float side = std::min(18.0f, (ImGui::GetContentRegionAvail().x - 56) / 15);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    for (int i = 0; i < 15; ++i) {
        const ImVec2 a(origin.x + i * (side + 4), origin.y);
        const ImVec2 b(a.x + side, a.y + side);
        const bool set = (used >> i) & 1;
        draw->AddRectFilled(a, b, ImGui::GetColorU32(lumo_ui_colour(t, set ? kLumoColPrimary : kLumoColControl)), 3);
        draw->AddRect(a, b, ImGui::GetColorU32(lumo_ui_colour(t, kLumoColBorder)), 3, 0, 1);
    }
    // Draw-list shapes take no layout space, so this reserves the strip's area for what follows.
    ImGui::Dummy(ImVec2(side * 15 + 56, side));
    ImGui::Dummy(ImVec2(0, g_lumo_dash_save_compact
                               ? std::max(16.0f, ImGui::GetContentRegionAvail().y - 32)
                               : 16.0f));
    const float small = t->metrics[kLumoMetricGapSmall];
    const float half = (ImGui::GetContentRegionAvail().x - small) / 2;
    static const char* const kCardPatterns[] = {"*.mcd", "*.mcr", "*.mc"};
    const std::vector<std::string> patterns(std::begin(kCardPatterns), std::end(kCardPatterns));
    // The completion holds copies of m and slot because it may run after this call has returned,
    // so the model has to outlive a pending pick.
    if (ImGui::Button("Browse", ImVec2(half, 32)))
        lumo_ui_pick_file(m, "Select memory card image", patterns, "PS1 memory card (.mcd .mcr .mc)",
                          [m, slot](const char* path) {
                              if (path) lumo_memcard_set_path(m, slot, path);
                          });
    ImGui::SameLine(0, small);
    if (ImGui::Button("New", ImVec2(half, 32)))
        lumo_ui_pick_save_file(m, "Create new memory card", patterns, "PS1 memory card (.mcd)",
                               [m, slot](const char* path) {
                                   if (path) lumo_memcard_create(m, slot, path);
                               });
    ImGui::PopStyleVar();
    ImGui::PopID();
}
