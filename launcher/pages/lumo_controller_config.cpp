/*
 * Draws the controller page for the selected player as a stack of panels, rebuilt each frame from
 * the model. Settings widgets edit local copies; a change goes out through the lumo_set_,
 * lumo_toggle_, lumo_binds_ or lumo_capture_ calls, and the page reads the result back from the
 * model. Clicking a binding only begins a capture, and later frames show its prompt from the
 * model's capture fields. What outlives a frame here is the auto-map run, the rename dialogs and
 * the end times of the saved notes. PlayStation bindings have their own two tables, while the
 * other consoles share one layout, the only one that advances the auto-map run.
 */
#include "launcher/pages/lumo_controller_config.h"

#include "launcher/imgui_compat.h"
#include "launcher/lumo_binds.h"
#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_pads.h"
#include "launcher/lumo_saves.h"
#include "launcher/lumo_settings_ops.h"
#include "launcher/pages/lumo_capture_filters.h"
#include "launcher/pages/lumo_controller_section.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_hotkeys.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_widgets.h"
#include "mods/snes_mod_runtime.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

// The player whose run is going and the number of inputs asked for so far. A player of -1 means no
// run, since player_of yields only 0 to 7 and so cannot match it.
LumoAutoMap g_lumo_auto_map = {-1, -1};

namespace {
// Rows times columns must equal the 24 inputs listed in kPsxOrder. Each input stands there once,
// which psx_table relies on when it uses the input number as the cell's ImGui ID.
constexpr int kPsxRows = 8;
constexpr int kPsxColumns = 3;
// Column by column, 8 rows each.
constexpr int kPsxOrder[kPsxColumns * kPsxRows] = {0,  1,  2,  3,  16, 17, 18, 19, 6,  5,  7,  4,
                                                   20, 21, 22, 23, 8,  9,  10, 11, 14, 15, 12, 13};

// The gamepad default is display text only; nothing here binds it.
struct CameraAction {
    const char* name;
    const char* pad_default;
};
// The position in this list is also the row number given to lumo_capture_begin_keyfile and the
// index into camera_key_text. Reordering the names alone would put them beside other actions'
// keys.
constexpr CameraAction kCameraActions[12] = {{"Look up", "Right stick up"},
                                             {"Look down", "Right stick down"},
                                             {"Look left", "Right stick left"},
                                             {"Look right", "Right stick right"},
                                             {"Roll left", "-"},
                                             {"Roll right", "-"},
                                             {"Zoom in", "-"},
                                             {"Zoom out", "-"},
                                             {"Sprites smaller", "-"},
                                             {"Sprites larger", "-"},
                                             {"Reset view", "-"},
                                             {"Toggle 3D view", "-"}};

// The row number doubles as the index into settings.mouse_button, so the order here has to match
// that array.
const char* const kMouseRows[3] = {"Left click", "Right click", "Middle click"};
constexpr const char* kListening = "Listening... (Esc cancels, Backspace unbinds)";

// One rename dialog: its buffer and whether it should be open.
struct RenameDialog {
    // Filled by open_rename and edited in place by the dialog, so it keeps the half-typed name
    // between frames.
    char name[64];
    // A request as much as a state: rename_modal opens the popup when it finds this set, and
    // clears it when the popup goes away.
    bool open;
};
// The SNES "Rename Controller" and the two "Rename Gamepad" dialogs.
RenameDialog g_rename[3];
// "Input Profile Saved!" until this ImGui time, for n64 and the two psx surfaces.
double g_saved_until[3];

// The first value also stands for a model with no profile or a profile with no id.
enum Console { kOther, kSnes, kN64, kPsx };

// A null profile or id becomes an empty string, which matches none of the names and falls through
// to kOther.
Console console(const LumoModel* m) {
    const char* id = m->profile && m->profile->id ? m->profile->id : "";
    if (std::strcmp(id, "snes") == 0) return kSnes;
    if (std::strcmp(id, "n64") == 0) return kN64;
    if (std::strcmp(id, "psx") == 0) return kPsx;
    return kOther;
}

// The clamp keeps the result usable as an index into the per-player arrays. It is zero-based,
// while the lumo_binds_ calls that take a player count from 1, hence the + 1 at those calls.
int player_of(const LumoModel* m) { return std::clamp(m->selected_player, 0, 7); }

// Never returns null: a missing profile, an index out of range and a nameless button all give "?".
// Callers can therefore print or measure the result without a check.
const char* button_name(const LumoModel* m, int input) {
    if (!m->profile || input < 0 || input >= m->profile->button_count) return "?";
    const char* name = m->profile->buttons[input].name;
    return name ? name : "?";
}

// An instance of 0 means the player has no pad, which counts as idle, so nobody waits for the
// release of a pad that is not there.
bool pad_idle(const LumoModel* m, int player) {
    const int32_t pad = m->pad_instance[player];
    return pad == 0 || lumo_pad_idle(static_cast<uint32_t>(pad)) != 0;
}

// Has to come straight after the button it describes, because an item tooltip belongs to the last
// item submitted.
void tip(bool enabled, const char* text) {
    if (enabled) lumo_imgui_set_item_tooltip(text);
}

// SameLine puts the note to the right of whatever was drawn last, so the call must directly follow
// the button row. The index picks the end time: 0 for n64, 1 for the psx pad table, 2 for the psx
// key table.
void saved_note(const LumoTheme* theme, int which) {
    if (ImGui::GetTime() < g_saved_until[which]) {
        ImGui::SameLine();
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColSuccess), "Input Profile Saved!");
    }
}

// ImGui time is in seconds: a save at 10.0 shows the note until 12.5, and another save in between
// starts the 2.5 seconds again.
void mark_saved(int which) { g_saved_until[which] = ImGui::GetTime() + 2.5; }

// Starts the edit from the current name and only raises the flag. The popup itself is opened by
// rename_modal, which profile_buttons calls later in the same frame, so that OpenPopup and
// BeginPopupModal run under the same ID stack and agree on the popup's ID.
void open_rename(LumoModel* m, int which) {
    text_copy_utf8(g_rename[which].name, sizeof g_rename[which].name, m->pad_name[player_of(m)]);
    g_rename[which].open = true;
}

// Opens with its flag; "Cancel", the close box, or "OK" / Enter on a non-empty name close it.
void rename_modal(LumoModel* m, int which, const char* title, const char* prompt,
                  const char* input_id, bool centred) {
    RenameDialog& d = g_rename[which];
    // The flag stays set for as long as the dialog is up, so the second test keeps OpenPopup from
    // being called again every frame.
    if (d.open && !ImGui::IsPopupOpen(title)) ImGui::OpenPopup(title);
    if (centred) {
        const ImGuiViewport* view = ImGui::GetMainViewport();
        // Must precede BeginPopupModal, as it applies to the next window. The pivot of 0.5 puts
        // the window's middle on the viewport's middle, and the Appearing condition leaves the
        // window where the user drags it afterwards.
        ImGui::SetNextWindowPos(
            ImVec2(view->Pos.x + view->Size.x / 2, view->Pos.y + view->Size.y / 2),
            ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    }
    bool keep = true;
    if (!ImGui::BeginPopupModal(title, &keep, ImGuiWindowFlags_AlwaysAutoResize)) {
        // The flag follows the popup here. When ImGui has closed it, for instance through the
        // title bar's close box, the flag drops too; otherwise the next frame would open the
        // dialog again. EndPopup is skipped because it may only follow a Begin that returned true.
        d.open = d.open && ImGui::IsPopupOpen(title);
        return;
    }
    ImGui::TextUnformatted(prompt);
    ImGui::SetNextItemWidth(320.0f);
    // Focus goes to the next item, so this must stand before the InputText, and only in the first
    // frame, or the field would seize the focus from the buttons.
    if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
    const bool entered =
        ImGui::InputText(input_id, d.name, sizeof d.name, ImGuiInputTextFlags_EnterReturnsTrue);
    // Read after the InputText so that it judges the text as it stands this frame. An empty name
    // disables OK and makes Enter do nothing, leaving the dialog open.
    const bool named = d.name[0] != '\0';
    bool close = !keep || ImGui::Button("Cancel", ImVec2(120.0f, 0));
    ImGui::SameLine();
    const bool ok = page_button("OK", ImVec2(120.0f, 0), named);
    if (named && (ok || entered)) {
        const int player = player_of(m) + 1;
        // The same number selects the buffer in g_rename and the console whose rename is called,
        // so the callers' 0, 1 and 2 must keep this meaning.
        if (which == 0)
            lumo_binds_snes_rename_pad(m, player, d.name);
        else if (which == 1)
            lumo_binds_n64_rename_pad(m, player, d.name);
        else
            lumo_binds_psx_rename_pad(m, player, d.name);
        close = true;
    }
    // Flag and popup have to go together: with the flag left set, the next frame would reopen what
    // was just closed. CloseCurrentPopup works on the popup being drawn, so it must come before
    // EndPopup.
    if (close) {
        d.open = false;
        ImGui::CloseCurrentPopup();
    }
    ImGui::EndPopup();
}

// Draws the row of buttons for saved pad profiles and then the console's rename dialog. The dialog
// call runs every frame, whether or not a button was clicked, because an open modal has to be
// submitted each frame. The PlayStation row has no save button, as that one sits under its binding
// table.
void profile_buttons(LumoModel* m, const LumoTheme* theme) {
    const Console c = console(m);
    if (c == kOther) return;
    const bool usable = lumo_selected_player_has_gamepad(m);
    const int player = player_of(m) + 1;
    if (c == kSnes) {
        if (page_button("Save Profile", ImVec2(0, 0), usable))
            lumo_binds_snes_save_pad_profile(m, player);
        tip(usable, "Store this controller's mapping, name and deadzone so it comes back next "
                    "time it is selected");
        ImGui::SameLine();
        if (page_button("Rename", ImVec2(0, 0), usable)) open_rename(m, 0);
        ImGui::SameLine();
        if (page_button("Delete Profile", ImVec2(130.0f, 0), usable))
            lumo_binds_snes_delete_pad_profile(m, player);
        tip(usable, "Forget this controller's saved profile. The mapping in use is not changed.");
    } else if (c == kN64) {
        if (page_button("Save Profile", ImVec2(0, 0), usable)) {
            lumo_binds_n64_save_pad_profile(m, player);
            mark_saved(0);
        }
        ImGui::SameLine();
        if (page_button("Rename Gamepad", ImVec2(0, 0), usable)) open_rename(m, 1);
        ImGui::SameLine();
        if (page_button("Delete Gamepad", ImVec2(0, 0), usable))
            lumo_binds_n64_delete_pad_profile(m, player);
        tip(usable, "Forget this controller's saved mapping, name and deadzone.");
    } else {
        if (page_button("Rename Gamepad", ImVec2(0, 0), usable)) open_rename(m, 2);
        ImGui::SameLine();
        if (page_button("Delete Gamepad", ImVec2(0, 0), usable))
            lumo_binds_psx_delete_pad_profile(m, player);
    }
    // Placed before the dialog call so that the note still lands beside the last button.
    if (c == kN64) saved_note(theme, 0);
    if (c == kSnes)
        rename_modal(m, 0, "Rename Controller",
                     "Display name for this controller:", "##snes_rename_pad", false);
    else if (c == kN64)
        rename_modal(m, 1, "Rename Gamepad", "Display name for this gamepad:", "##n64_rename_pad",
                     false);
    else
        rename_modal(m, 2, "Rename Gamepad", "Display name for this gamepad:", "##rename_pad",
                     true);
}

void source_panel(LumoModel* m, const LumoTheme* theme) {
    const int p = player_of(m);
    // Asks for the names only while the player has a stored pad id but no name for it, which
    // spares the call in every other frame.
    if (console(m) == kPsx && m->settings.pad_guid[p][0] && !m->pad_name[p][0])
        lumo_binds_psx_refresh_pad_names(m);
    lumo_ui_begin_fit_child("cfg_src", 0, true);
    char title[48];
    std::snprintf(title, sizeof title, "%s %d", "CONTROLLER - PLAYER", p + 1);
    lumo_ui_section_header(title);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Input source");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(200.0f);
    if (ImGui::BeginCombo("##csrc", lumo_label_input_source(m, p))) {
        lumo_page_device_kind(m, p);
        ImGui::EndCombo();
    }
    profile_buttons(m, theme);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Deadzone");
    ImGui::SameLine();
    // The slider works on a copy and the setter is called only on a change. The range is chosen
    // anew each frame: with 70 stored it runs to 100, and once 50 or less is stored it ends at 50
    // again.
    int deadzone = m->settings.deadzone[p];
    ImGui::SetNextItemWidth(240.0f);
    // A stored value beyond 50 widens the range instead of being cut back.
    if (ImGui::SliderInt("##dz", &deadzone, 0, deadzone <= 50 ? 50 : 100, "%d%%",
                         ImGuiSliderFlags_AlwaysClamp))
        lumo_set_deadzone(m, p, deadzone);
    lumo_ui_end_fit_child();
}

// Shows the chooser for the pak kind and, below it, whatever that kind draws for itself.
void pak_panel(LumoModel* m, const LumoTheme* theme) {
    const int p = player_of(m);
    lumo_ui_begin_fit_child("cfg_pak", 0, true);
    lumo_ui_section_header("CONTROLLER PAK");
    lumo_page_pak_kind(m, p, ImGui::GetContentRegionAvail().x);
    ImGui::Dummy(ImVec2(0, 8.0f));
    // The kind's table row may carry a drawing function; a kind with a null one adds nothing below
    // the chooser.
    if (const auto draw = lumo_pak_kind_row(lumo_pak_state(m, p)).slot_draw) draw(m, theme, p);
    lumo_ui_end_fit_child();
}

void mouse_panel(LumoModel* m) {
    LumoSettings& s = m->settings;
    lumo_ui_begin_fit_child("cfg_mouse", 0, true);
    lumo_ui_section_header("MOUSE");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Sensitivity");
    ImGui::SameLine();
    float sensitivity = s.mouse_sensitivity;
    if (ImGui::SliderFloat("##msens", &sensitivity, 0.01f, 0.5f, "%.2f"))
        lumo_set_mouse_sensitivity(m, sensitivity);
    // The copies only give the checkboxes something to draw and flip. Checkbox returns true in the
    // frame of the click, so each click makes one toggle call, and the flipped copy is dropped.
    bool invert_x = s.mouse_invert_x != 0, invert_y = s.mouse_invert_y != 0;
    if (ImGui::Checkbox("Invert X", &invert_x)) lumo_toggle_mouse_invert_x(m);
    ImGui::SameLine();
    if (ImGui::Checkbox("Invert Y", &invert_y)) lumo_toggle_mouse_invert_y(m);
    // Without a profile the count is 0, so the lists below offer "None" alone.
    const int buttons = m->profile ? m->profile->button_count : 0;
    for (int row = 0; row < 3; ++row) {
        // The three combos share the label "##mbtn"; the row number is what gives them different
        // IDs.
        ImGui::PushID(row);
        ImGui::AlignTextToFramePadding();
        ImGui::TextUnformatted(kMouseRows[row]);
        ImGui::SameLine(120.0f);
        const int current = s.mouse_button[row];
        // -1 stands for no button. A stored index beyond this profile's list is also shown as
        // "None", and it stays stored until the user picks something else.
        const char* preview = current >= 0 && current < buttons ? button_name(m, current) : "None";
        if (ImGui::BeginCombo("##mbtn", preview)) {
            if (ImGui::Selectable("None", current < 0)) lumo_set_mouse_button(m, row, -1);
            for (int b = 0; b < buttons; ++b) {
                // Two buttons can carry the same name, "?" for instance, so the index keeps their
                // entries apart.
                ImGui::PushID(b);
                if (ImGui::Selectable(button_name(m, b), current == b))
                    lumo_set_mouse_button(m, row, b);
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        ImGui::PopID();
    }
    lumo_ui_end_fit_child();
}

// Paints a bar with a needle for an output between -1536 and 1536, the range to which motion_panel
// clamps it.
void gyro_meter(const LumoTheme* theme, float output, bool has_gyro) {
    const float width = std::min(ImGui::GetContentRegionAvail().x, 360.0f);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, 26.0f);
    // Draw list calls do not move the layout cursor. This item reserves the area, so that the text
    // after the meter starts below it.
    ImGui::InvisibleButton("##gyro_meter", size);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const ImVec2 end(at.x + size.x, at.y + size.y);
    draw->AddRectFilled(at, end, ImGui::GetColorU32(ImGuiCol_FrameBg), 4.0f);
    draw->AddRect(at, end, ImGui::GetColorU32(ImGuiCol_Border), 4.0f);
    const float centre = at.x + width / 2;
    const ImU32 tick = ImGui::ColorConvertFloat4ToU32(lumo_ui_colour(theme, kLumoColDimText));
    // Offsets as shares of the whole width, measured from the centre, whose own tick is drawn
    // thicker.
    for (const float share : {-0.4f, -0.2f, 0.0f, 0.2f, 0.4f}) {
        const float x = centre + width * share;
        draw->AddLine(ImVec2(x, at.y + 4), ImVec2(x, end.y - 4), tick, share == 0.0f ? 2.0f : 1.0f);
    }
    // Full output reaches the edge, half a width from the centre. At a width of 360, an output of
    // 768 puts the needle 360 * 0.5 / 2 = 90 pixels to the right.
    const float x = centre + width * (output / 1536.0f) / 2;
    const ImU32 needle = ImGui::ColorConvertFloat4ToU32(
        lumo_ui_colour(theme, has_gyro ? kLumoColAccent : kLumoColDimText));
    // The bar runs from the centre to the needle. For a negative output the needle lies on the
    // left, so min and max put the rectangle's corners in order.
    if (output != 0.0f)
        draw->AddRectFilled(ImVec2(std::min(centre, x), at.y + size.y / 2 - 1.5f),
                            ImVec2(std::max(centre, x), at.y + size.y / 2 + 1.5f), needle);
    draw->AddLine(ImVec2(x, at.y + 2), ImVec2(x, end.y - 2), needle, 2.0f);
}

void motion_panel(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("cfg_motion", 0, true);
    lumo_ui_section_header("MOTION");
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted("Gyro sensitivity");
    ImGui::SameLine();
    float sensitivity = m->settings.gyro_sensitivity;
    if (ImGui::SliderFloat("##gyrosens", &sensitivity, 0.25f, 4.0f, "%.2fx"))
        lumo_set_gyro_sensitivity(m, sensitivity);
    const int p = player_of(m);
    // Source 2 is a gamepad; with another source there is no pad to read, and the panel shows the
    // text for a missing controller.
    const LumoPadInfo* pad = m->settings.input_source[p] == 2 ? lumo_player_pad(m, p) : nullptr;
    const bool has_gyro = pad && pad->gyro_valid;
    const float rate = has_gyro ? pad->gyro_z : 0.0f;
    // A positive sensor rate gives a negative output. At sensitivity 1.5 a rate of -2 rad/s gives
    // 2 * 128 * 1.5 = 384; at 4.0 a rate of 3 rad/s already reaches the limit of -1536. With no
    // gyro the rate is 0 and the needle rests in the centre.
    const float output =
        std::clamp(-rate * 128.0f * m->settings.gyro_sensitivity, -1536.0f, 1536.0f);
    const ImVec4 dim = lumo_ui_colour(theme, kLumoColDimText);
    if (has_gyro)
        ImGui::TextUnformatted(pad->name);
    else
        ImGui::TextColored(dim, "%s",
                           pad ? "Selected controller has no gyro sensor"
                               : "No gyro controller detected");
    gyro_meter(theme, output, has_gyro);
    ImGui::Text("Output %+.0f / 1536   Sensor %+.2f rad/s", output, rate);
    ImGui::PushStyleColor(ImGuiCol_Text, dim);
    ImGui::TextWrapped("A compatible controller motion sensor is used automatically. Mouse drag "
                       "remains available as a fallback.");
    ImGui::PopStyleColor();
    lumo_ui_end_fit_child();
}

// True as soon as one feature is both enabled and marked as having camera controls. A host without
// a mod provider, or a provider lacking either callback, counts as having none.
bool camera_mod_enabled(const LumoModel* m) {
    const ModProvider* mods = m->host.mods;
    if (!mods || !mods->provider_feature_count || !mods->provider_feature_get) return false;
    const int count = mods->provider_feature_count(mods->context);
    for (int i = 0; i < count; ++i) {
        // Cleared for each feature, so no value of the previous one is carried over; a feature
        // whose query fails is passed over.
        ModFeatureInfo feature{};
        if (mods->provider_feature_get(mods->context, i, &feature) && feature.enabled &&
            feature.camera_controls)
            return true;
    }
    return false;
}

void camera_panel(LumoModel* m, const LumoTheme* theme) {
    // Comes first because the table below prints camera_key_text.
    lumo_binds_nes_refresh_keys(m);
    lumo_ui_begin_fit_child("cfg_camera", 0, true);
    lumo_ui_section_header("3D CAMERA");
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColDimText));
    ImGui::TextWrapped("These keys work while the enabled 3D camera mod runs. Right-stick look "
                       "is the gamepad default; the keyboard actions use the numpad.");
    ImGui::PopStyleColor();
    if (ImGui::BeginTable("camera_binds", 3, ImGuiTableFlags_RowBg)) {
        ImGui::TableSetupColumn("Action");
        ImGui::TableSetupColumn("Keyboard");
        ImGui::TableSetupColumn("Gamepad default");
        ImGui::TableHeadersRow();
        for (int row = 0; row < 12; ++row) {
            // Different actions can show the same key text and so the same label; the row number
            // keeps their buttons distinct.
            ImGui::PushID(row);
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(kCameraActions[row].name);
            ImGui::TableNextColumn();
            char label[64];
            std::snprintf(label, sizeof label, "%s##cam",
                          m->keyfile_active && m->keyfile_row == row ? "[ press a key... ]"
                                                                     : m->camera_key_text[row]);
            // Only begins the capture. From then on keyfile_active and keyfile_row make this row
            // show the prompt in place of its key.
            if (ImGui::Button(label, ImVec2(-1, 0))) lumo_capture_begin_keyfile(m, row);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(kCameraActions[row].pad_default);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (ImGui::Button("Reset Camera Bindings")) lumo_binds_nes_reset_keys(m);
    if (m->keyfile_active) ImGui::TextUnformatted(kListening);
    lumo_ui_end_fit_child();
}

// Tells whether the running capture waits for exactly this cell. Key captures must match the slot
// as well, while pad captures have one slot per input and ignore it. Assist captures are left out,
// whatever index they hold.
bool captured(const LumoModel* m, int input, int slot, bool pad) {
    return m->capture_active && !m->capture_assist && m->capture_index == input &&
           (m->capture_from_pad != 0) == pad && (pad || m->capture_key_slot == slot);
}

// A slot counts as empty when its text is blank or is exactly "(unbound)", so that placeholder
// must stay the same wherever the texts are made. The text must not be null.
bool bound(const char* text) { return text[0] && std::strcmp(text, "(unbound)") != 0; }

// A pad capture that waits until the pad is let go when it is held now.
void begin_pad_capture(LumoModel* m, int input) {
    lumo_capture_begin_button_pad(m, input);
    const int p = player_of(m);
    // Tested after the begin call, so the wait is set only when a capture is really active.
    if (m->capture_active && m->pad_instance[p] != 0 && !pad_idle(m, p)) m->map_all_wait_idle = 1;
}

// Under either PlayStation table; a pad waits for release when it is held.
void psx_table_buttons(LumoModel* m, const LumoTheme* theme, bool pad) {
    const int p = player_of(m);
    if (ImGui::Button("Map All Bindings")) {
        lumo_capture_map_all_start(m);
        if (pad && m->capture_active && m->pad_instance[p] != 0 && !pad_idle(m, p))
            m->map_all_wait_idle = 1;
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) lumo_binds_reset_player(m, p + 1);
    ImGui::SameLine();
    // The pad and key tables keep separate end times, so a save made in one does not show its note
    // under the other.
    const int which = pad ? 1 : 2;
    if (ImGui::Button("Save Profile")) {
        if (pad)
            lumo_binds_psx_save_pad_profile(m, p + 1);
        else
            lumo_binds_psx_save_keys(m, p + 1);
        mark_saved(which);
    }
    saved_note(theme, which);
}

// The 24 inputs in three columns of eight, each cell its name and then its buttons.
template <typename Cell> void psx_table(const LumoModel* m, const char* id, Cell&& cell) {
    // The widest name of all 24 is measured first, so the buttons start at the same distance from
    // the cell edge in every column.
    float widest = 0;
    for (const int input : kPsxOrder)
        lumo_ui_widest_text(button_name(m, input), &widest);
    if (!ImGui::BeginTable(id, kPsxColumns, ImGuiTableFlags_SizingStretchSame)) return;
    for (int row = 0; row < kPsxRows; ++row) {
        ImGui::TableNextRow();
        for (int col = 0; col < kPsxColumns; ++col) {
            // ImGui fills the table row by row, while kPsxOrder lists it column by column. Row 1
            // of column 2 reads entry 2 * 8 + 1 = 17, which is input 9.
            const int input = kPsxOrder[col * kPsxRows + row];
            ImGui::TableNextColumn();
            // Many cells can show the same text, such as "(unbound)", so the input number tells
            // their buttons apart. The cell callbacks rely on this scope.
            ImGui::PushID(input);
            ImGui::AlignTextToFramePadding();
            // SetCursorPosX counts from the window's edge and not the cell's, so the cell's own
            // start is noted here and added back below.
            const float x = ImGui::GetCursorPosX();
            ImGui::TextUnformatted(button_name(m, input));
            ImGui::SameLine();
            ImGui::SetCursorPosX(x + widest + 12.0f);
            cell(input);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// One button per input, showing the pad source or the prompt of the capture that waits for it. The
// line under the table repeats the prompt, with a suffix while the map-all run is going.
void psx_pad_table(LumoModel* m, const LumoTheme* theme) {
    const int p = player_of(m);
    psx_table(m, "psx_pad_binds", [&](int input) {
        const char* text = m->pad_source_text[p][input];
        if (captured(m, input, 0, true))
            text = m->map_all_wait_idle ? "[ release button... ]" : "[ press a button... ]";
        else if (!bound(text))
            text = "(unbound)";
        char label[64];
        std::snprintf(label, sizeof label, "%s##pad", text);
        if (ImGui::Button(label, ImVec2(140.0f, 0))) begin_pad_capture(m, input);
    });
    psx_table_buttons(m, theme, true);
    if (!m->capture_active || m->capture_assist) return;
    const char* suffix = m->map_all_active ? " \xE2\x80\x94 Map All" : "";
    const ImVec4 accent = lumo_ui_colour(theme, kLumoColAccent);
    if (m->map_all_wait_idle)
        ImGui::TextColored(accent, "Release Button (Esc cancels, Backspace unbinds)%s", suffix);
    else
        ImGui::TextColored(accent, "Map an input to %s (Esc cancels, Backspace unbinds)%s",
                           m->capture_index <= 23 ? button_name(m, m->capture_index) : "?", suffix);
}

// Where else among the player's 48 key slots this text stands, as input names.
int other_slots(const LumoModel* m, int input, int slot, char* names, size_t size) {
    // Compares by the displayed text. If "X" is the primary key of input 3 and the alternate of
    // inputs 3 and 5, the primary slot of 3 gets a count of 2 and the names of inputs 3 and 5.
    const int p = player_of(m);
    const char* text = slot ? m->alt_key_text[p][input] : m->key_text[p][input];
    names[0] = '\0';
    // Empty slots all carry the same placeholder and would otherwise be reported as duplicates of
    // each other. The list was emptied just before, so the caller can print it in this case too.
    if (!bound(text)) return 0;
    int found = 0;
    for (int other = 0; other < kLumoInputs; ++other)
        for (int s = 0; s < 2; ++s) {
            // Skips only this very slot; the same input's other slot still counts as a duplicate.
            if (other == input && s == slot) continue;
            const char* t = s ? m->alt_key_text[p][other] : m->key_text[p][other];
            if (std::strcmp(t, text) != 0) continue;
            // Once the list has 160 characters no more names are added, but the count goes on.
            if (found++ == 0 || std::strlen(names) < 160)
                text_appendf(names, size, "%s%s", names[0] ? ", " : "", button_name(m, other));
        }
    // The last name added may run past the limit, so the tail is cut off here.
    if (std::strlen(names) > 160) names[160] = '\0';
    return found;
}

// Draws one of the two key buttons of an input: a left click starts a rebind, a right click clears
// the slot, and the warning colour marks a key used more than once.
void psx_key_slot(LumoModel* m, const LumoTheme* theme, int input, int slot) {
    const int p = player_of(m);
    const char* stored = slot ? m->alt_key_text[p][input] : m->key_text[p][input];
    // The shown text and the stored one are kept apart: the first may be a prompt or a
    // placeholder, while clearing and the tooltip go by the stored key.
    const char* text = stored;
    if (captured(m, input, slot, false))
        text = "[ press... ]";
    else if (!bound(stored))
        text = slot ? "-" : "(unbound)";
    char others[200];
    const int twins = other_slots(m, input, slot, others, sizeof others);
    char label[64];
    // Both slots of an input can show the same text, so the slot number is part of the hidden
    // label.
    std::snprintf(label, sizeof label, "%s##k%d", text, slot);
    if (twins > 0) ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColWarning));
    if (ImGui::Button(label, ImVec2(112.0f, 0))) lumo_capture_begin_button_mode(m, input, slot);
    // Uses the same unchanged condition as the push above, which keeps the style stack balanced.
    if (twins > 0) ImGui::PopStyleColor();
    // Mouse buttons can be bound too, so while some capture waits a right click may be its answer
    // and must not also clear a slot.
    const bool any_capture = m->capture_active || m->keyfile_active || m->hotkey_active;
    // Refers to the button just drawn, so no other item may come between them. Key 0 is what
    // clears the slot.
    if (ImGui::IsItemClicked(ImGuiMouseButton_Right) && !any_capture && bound(stored))
        lumo_binds_psx_set_key(m, p + 1, input, slot, 0);
    if (!lumo_imgui_tooltip_hovered()) return;
    const char* which = slot ? "Alternate" : "Primary";
    const char* key = bound(stored) ? stored : "(unbound)";
    if (twins > 0)
        ImGui::SetTooltip("%s bind: %s\nAlso bound to: %s\nClick to rebind (key or mouse button), "
                          "right-click to clear",
                          which, key, others);
    else
        ImGui::SetTooltip(
            "%s bind: %s\nClick to rebind (key or mouse button), right-click to clear", which, key);
}

void psx_key_table(LumoModel* m, const LumoTheme* theme) {
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText),
                       "  (click to rebind, right-click to clear; yellow = bound more than once)");
    psx_table(m, "psx_key_binds", [&](int input) {
        psx_key_slot(m, theme, input, 0);
        ImGui::SameLine(0, 6.0f);
        psx_key_slot(m, theme, input, 1);
    });
    psx_table_buttons(m, theme, false);
    if (!m->capture_active || m->capture_assist) return;
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent),
                       "Map %s to %s (Esc cancels, Backspace unbinds)%s",
                       m->capture_key_slot ? "an alternate key / mouse button" : "a key",
                       m->capture_index <= 23 ? button_name(m, m->capture_index) : "?",
                       m->map_all_active ? " \xE2\x80\x94 Map All" : "");
}

// Which table appears depends on whether the selected player has a gamepad now, looked up each
// frame.
void psx_bindings(LumoModel* m, const LumoTheme* theme) {
    const bool pad = lumo_selected_player_has_gamepad(m);
    char title[48];
    std::snprintf(title, sizeof title, "%s - PLAYER %d",
                  pad ? "GAMEPAD BINDINGS" : "KEYBOARD BINDINGS", player_of(m) + 1);
    lumo_ui_section_header(title);
    if (pad)
        psx_pad_table(m, theme);
    else
        psx_key_table(m, theme);
}

// The other consoles' bindings: one slot per input in the settings record (generic), or the
// console's files with one or two key slots.
struct BindLayout {
    // When set, bindings are read from the settings record and formatted in bind_cell; otherwise
    // the model holds ready-made texts.
    bool generic;
    bool pad_mode;
    // With two slots, bind_cell shows the primary and alternate keys.
    int slots;
    int inputs;
    // Columns times rows is at least the number of inputs, and exactly that number when the grid
    // is used.
    int columns;
    int rows;
    bool grid;
};

// Decides slots and table shape from the model and the available width. It is worked out anew each
// frame, so the columns follow the window.
BindLayout bind_layout(const LumoModel* m, float width) {
    BindLayout l{};
    const int p = player_of(m);
    l.generic = m->host.has_assist_actions != 0;
    l.pad_mode = m->settings.input_source[p] == 2;
    const int key_slots = m->profile && m->profile->pad_class >= 2 ? 2 : 1;
    l.slots = l.generic ? 1 : key_slots;
    l.inputs = lumo_pad_button_count(m, p);
    const LumoConsoleProfile* profile = m->profile;
    // The profile's grid is used only when its groups cover exactly the inputs on show; otherwise
    // the cells would not pair up with the inputs, and the layout by width takes over.
    l.grid = profile && profile->button_grid && profile->button_grid_groups > 0 &&
             profile->button_grid_groups * profile->button_grid_group_size == l.inputs;
    if (l.grid) {
        l.columns = profile->button_grid_groups;
        l.rows = profile->button_grid_group_size;
        return l;
    }
    float widest = 0;
    for (int i = 0; i < l.inputs; ++i)
        lumo_ui_widest_text(button_name(m, i), &widest);
    const float label = std::max(widest + 20.0f, 70.0f);
    // With a widest name of 60 the label takes 80, so a one-slot cell needs 80 + 160 + 16 = 256
    // and a two-slot cell 338. A width of 800 then holds 3 or 2 columns. The numbers repeat the
    // button widths and gap of bind_cell and must change with them.
    const float cell =
        l.slots == 1 ? label + 160.0f + 16.0f : label + 118.0f + 6.0f + 118.0f + 16.0f;
    l.columns = std::min(4, std::max(1, static_cast<int>(width / cell)));
    // Rounds up: 13 inputs in 3 columns take 5 rows, the last of them partly empty.
    l.rows = (l.inputs + l.columns - 1) / std::max(1, l.columns);
    return l;
}

// The input shown in cell k: grid order fills column by column.
int input_at(const LumoModel* m, const BindLayout& l, int k) {
    if (!l.grid) return k;
    // Cells are numbered row by row, but the grid lists whole columns. With 3 columns of 4 rows,
    // cell 4 is row 1 of column 1 and reads entry 1 + 4 * 1 = 5.
    return m->profile->button_grid[k / l.columns + l.rows * (k % l.columns)];
}

// Draws an input's name and its one or two buttons. It depends on the caller's PushID, because the
// labels alone can repeat between inputs.
void bind_cell(LumoModel* m, const BindLayout& l, int input, float label_width) {
    const int p = player_of(m);
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(button_name(m, input));
    ImGui::SameLine(label_width);
    char text[64];
    char label[80];
    // With one slot, the text comes from the capture prompt, the settings record or the model's
    // texts, in that order, and the button starts a capture for the pad or the keyboard as the
    // input source says.
    if (l.slots == 1) {
        const bool pad = l.pad_mode;
        if (captured(m, input, 0, pad))
            std::snprintf(text, sizeof text, "%s",
                          pad ? "[ press a button... ]" : "[ press a key... ]");
        else if (l.generic && pad)
            lumo_binding_text(m->settings.pad_binding[p][input], text, sizeof text);
        else if (l.generic)
            lumo_binds_key_text(m->settings.key_binding[p][input], text, sizeof text);
        else
            std::snprintf(text, sizeof text, "%s",
                          pad ? m->pad_source_text[p][input] : m->key_text[p][input]);
        std::snprintf(label, sizeof label, "%s##b", text);
        if (ImGui::Button(label, ImVec2(160.0f, 0))) {
            if (pad)
                lumo_capture_begin_button_pad(m, input);
            else
                lumo_capture_begin_button(m, input);
        }
    } else {
        for (int slot = 0; slot < 2; ++slot) {
            if (slot) ImGui::SameLine(0, 6.0f);
            const char* stored = slot ? m->alt_key_text[p][input] : m->key_text[p][input];
            std::snprintf(label, sizeof label, "%s##b%d",
                          captured(m, input, slot, false) ? "[ press a key... ]" : stored, slot);
            if (ImGui::Button(label, ImVec2(118.0f, 0)))
                lumo_capture_begin_button_mode(m, input, slot);
        }
    }
}

// Ends the run only; a capture that is already waiting stays active.
void auto_map_stop() { g_lumo_auto_map = {-1, -1}; }

// Asks for the next input whenever nothing is waiting and, on a pad, the pad is let go.
void auto_map_step(LumoModel* m, const BindLayout& l) {
    LumoAutoMap& a = g_lumo_auto_map;
    const int p = player_of(m);
    // A run belongs to the player who started it, and it pauses while another player is selected.
    if (a.player != p) return;
    // Escape stops it, whether the interface saw the key or a waiting capture took it.
    if (lumo_capture_take_escape() ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), true)) {
        auto_map_stop();
        return;
    }
    // Holds the run while a capture is unanswered. On a pad it also waits for release, so one long
    // press does not answer several inputs.
    if (m->capture_active || (l.pad_mode && !pad_idle(m, p))) return;
    // Reached only after the last capture is over, because the test above returns while it is
    // still waiting.
    if (a.step >= l.inputs) {
        auto_map_stop();
        return;
    }
    // Grid order is the profile's list, column after column.
    const int input = l.grid ? m->profile->button_grid[a.step] : a.step;
    if (l.pad_mode)
        lumo_capture_begin_button_pad(m, input);
    else
        lumo_capture_begin_button(m, input);
    // Counts up even if the call above left no capture active, so the run moves on to the next
    // input. It also makes the count read from 1: the first of 12 inputs shows as 1/12.
    ++a.step;
}

void generic_bindings(LumoModel* m, const LumoTheme* theme) {
    const int p = player_of(m);
    const BindLayout l = bind_layout(m, ImGui::GetContentRegionAvail().x);
    // Consoles that keep bindings in their own files need their texts brought up to date before
    // the table prints them.
    if (!l.generic) lumo_binds_refresh_player(m, p + 1);
    // Runs before the table, so a capture begun here shows its prompt in the same frame.
    auto_map_step(m, l);
    const bool pad_bindings = m->profile && m->profile->pad_class >= 1;
    char title[48];
    std::snprintf(title, sizeof title, "%s - PLAYER %d",
                  l.generic || pad_bindings ? "INPUT BINDINGS" : "KEYBOARD BINDINGS", p + 1);
    lumo_ui_section_header(title);
    float widest = 0;
    for (int i = 0; i < l.inputs; ++i)
        lumo_ui_widest_text(button_name(m, i), &widest);
    // The same formula as in bind_layout, whose column count assumes this label width.
    const float label_width = std::max(widest + 20.0f, 70.0f);
    if (l.inputs > 0 && ImGui::BeginTable("binds", l.columns, ImGuiTableFlags_SizingStretchSame)) {
        // Goes through every cell of the table, including the spare ones: 13 inputs in 3 by 5
        // leave two cells empty. The check after TableNextColumn skips those, as well as grid
        // entries that name no input on show.
        for (int k = 0; k < l.columns * l.rows; ++k) {
            ImGui::TableNextColumn();
            const int input = input_at(m, l, k);
            if (k >= l.inputs || input < 0 || input >= l.inputs) continue;
            ImGui::PushID(input);
            bind_cell(m, l, input, label_width);
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    // Taken once for both buttons, so exactly one of them is drawn, even in the frame in which a
    // click starts the run.
    const bool running = g_lumo_auto_map.player == p;
    if (!running && ImGui::Button("Auto Map All")) {
        lumo_capture_take_escape(); // an Escape of an earlier capture is not this run's
        // Only arms the run; the first capture begins in the next frame, in auto_map_step. A run
        // of another player is replaced, as there is a single one.
        g_lumo_auto_map = {p, 0};
    }
    if (running && ImGui::Button("Cancel Auto Map")) {
        // Both calls are needed. Stopping alone would leave the current capture waiting, and
        // cancelling alone would let the run ask for the next input.
        auto_map_stop();
        lumo_capture_cancel(m);
    }
    ImGui::SameLine();
    if (ImGui::Button("Reset to Defaults")) {
        // The two resets count players differently: from 0 for the settings record, from 1 for the
        // console's files.
        if (l.generic)
            lumo_player_bindings_reset(m, p);
        else
            lumo_binds_reset_player(m, p + 1);
    }
    const char* suffix = l.pad_mode ? " on the controller" : "";
    // Reads the run again, because the buttons above may have started or stopped it in this frame.
    if (g_lumo_auto_map.player == p) {
        if (m->capture_active && !m->capture_assist)
            ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "Auto Map %d/%d - press %s%s",
                               g_lumo_auto_map.step, l.inputs, button_name(m, m->capture_index),
                               suffix);
        else if (l.pad_mode && !pad_idle(m, p))
            ImGui::TextColored(lumo_ui_colour(theme, kLumoColWarning),
                               "Auto Map - release the controller to continue");
    } else if (m->capture_active && !m->capture_assist) {
        ImGui::TextUnformatted(kListening);
    }
}

// The PlayStation tables have their own map-all run inside the capture code, so the auto-map run
// above serves only the other consoles.
void bindings_panel(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("cfg_binds", 0, true);
    if (console(m) == kPsx)
        psx_bindings(m, theme);
    else
        generic_bindings(m, theme);
    lumo_ui_end_fit_child();
}

void zapper_panel(LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("cfg_zapper", 0, true);
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "ZAPPER (LIGHT GUN)");
    ImGui::TextUnformatted("The mouse is the Zapper: move to aim, left-click to fire.");
    bool mouse = m->zapper_mouse_on != 0, crosshair = m->zapper_crosshair_on != 0;
    if (ImGui::Checkbox("Mouse acts as the Zapper", &mouse)) lumo_zapper_toggle_mouse(m);
    if (ImGui::Checkbox("Show crosshair (hides the OS cursor)", &crosshair))
        lumo_zapper_toggle_crosshair(m);
    lumo_ui_end_fit_child();
}

// The spacer goes before each panel after the first, inside that panel's condition, so a hidden
// panel leaves no empty space.
void gap(const LumoTheme* theme) {
    ImGui::Dummy(ImVec2(0, lumo_ui_metric(theme, kLumoMetricGapSmall)));
}
} // namespace

// Puts the panels together, with the source panel first, as it is the only one without a
// condition. The rest depend on what the host offers, on the player's input source and on the
// player number: motion and camera appear for the first player alone. A null model draws nothing.
void lumo_page_controller_config(LumoModel* m, const LumoTheme* theme) {
    if (!m) return;
    const int p = player_of(m);
    source_panel(m, theme);
    if (p < lumo_port_count(m)) {
        gap(theme);
        pak_panel(m, theme);
    }
    // Source 1 is the keyboard and mouse, so the panel goes away when the player changes to
    // another source.
    if (m->host.has_keyboard_mouse && m->settings.input_source[p] == 1) {
        gap(theme);
        mouse_panel(m);
    }
    if (p == 0 && m->host.has_gyro) {
        gap(theme);
        motion_panel(m, theme);
    }
    if (p == 0 && camera_mod_enabled(m)) {
        gap(theme);
        camera_panel(m, theme);
    }
    if (m->host.has_key_bindings) {
        gap(theme);
        bindings_panel(m, theme);
    }
    if (m->host.has_zapper) {
        gap(theme);
        zapper_panel(m, theme);
    }
    if (m->host.assist_names && m->host.assist_count > 0) {
        gap(theme);
        // The shortcut list gets its frame here, and the begin and end calls must stay paired
        // around it.
        lumo_ui_begin_fit_child("cfg_assist_binds", 0, true);
        lumo_page_host_shortcuts(m, theme);
        lumo_ui_end_fit_child();
    }
}

void lumo_section_controller_config_draw(LumoModel* m, const LumoTheme* theme) {
    lumo_page_controller_config(m, theme);
}
