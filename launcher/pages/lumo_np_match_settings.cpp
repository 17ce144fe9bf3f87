/*
 * Draws the match settings block and keeps the model's delay, prediction and rollback in step with
 * the provider. A guest's copy is refreshed from the provider on each draw and its controls are
 * disabled. The host's copy is read once, after which edits go from field to clamp to model to
 * provider; lumo_np_match_settings_reread has to be called when the modal opens to make the host
 * read again. The manual switches live in the model alone and are used by the match start.
 */
#include "launcher/pages/lumo_np_match_settings.h"

#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>

namespace {

// Whether the block has read the provider since the modal opened.
bool g_read_since_open = false;

constexpr float kFieldWidth = 140.0f;
constexpr float kTipWrap = 360.0f;

constexpr const char* kDelaySwitchTip =
    "Off (default): at match start the host sets input delay from the highest peer latency in "
    "the lobby.\n\nOn: use the frame value to the right for every player.";
// The literal is split after some escapes because a hex escape swallows every hex digit that
// follows: \xA7 directly before 59 would read as one value too large for a char. The rollback
// bands repeat those in lumo_np_auto_input_delay and have to change together with them.
constexpr const char* kDelayHelp =
    "Committed input delay D (send lead / buffer).\n\nWith rollback (Disable Rollback off), auto "
    "D from max peer RTT (\xC2\xA7"
    "59/\xC2\xA7"
    "60 WAN-aware):\n  0\xE2\x80\x93"
    "50 ms \xE2\x86\x92 4, "
    "50\xE2\x80\x93"
    "80 \xE2\x86\x92 5, 80\xE2\x80\x93"
    "120 \xE2\x86\x92 7,\n  120\xE2\x80\x93"
    "160 "
    "\xE2\x86\x92 8, 160\xE2\x80\x93"
    "200 \xE2\x86\x92 9, 200+ \xE2\x86\x92 10.\nForced TURN floors at 6 "
    "(lobby RTT underestimates the relay path).\n\nWith delay-sync (Disable Rollback on), auto D "
    "covers one-way RTT at 60 Hz plus a 3-frame jitter pad:\n  D = ceil(RTT_ms / 33.3) + 3  (min "
    "3, max 20)\n\nToo low stalls when packets arrive late. Too high adds input lag for everyone.";
constexpr const char* kPredictionSwitchTip =
    "Rollback invent runway P. Off (default): host sets P from peer RTT at match start. On: use "
    "the frame value to the right.\n\nLocked when Disable Rollback is on (delay-sync).";
// The automatic rule quoted here is the one in lumo_np_auto_prediction, so both have to change
// together.
constexpr const char* kPredictionHelp =
    "How far ahead of the remote tip a peer may invent hold-last inputs before stalling "
    "(phase_lock).\n\nTip: prediction should be 4 + delay.\n\nAuto (checkbox off): P = 4 + D "
    "(clamped 6..16).\nManual: keep the same relationship unless you are deliberately "
    "tuning.\n\nOutside this window the fast peer freezes until the buffer refills; sustained "
    "freezes raise delay.";
constexpr const char* kMultitapTip =
    "Host-enforced DualShock sticks on multitap tap seats for this match "
    "(match_caps.multitap_analog). Off = faithful digital taps. Peers apply the host setting at "
    "launch.";

// Refers to the item drawn just before, so it must follow that item directly. Disabled items do
// not report hovering by default; the flag lets guests read the tips too.
void wrapped_tip(const char* text) {
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        lumo_ui_wrapped_tooltip(text, kTipWrap);
}

// A missing slot leaves the model's value alone. Frame values are clamped to what the fields can
// hold, so an answered delay of 0 shows as 2.
void read_provider(LumoModel* m, const LumoNetplayProvider* np) {
    void* ctx = np->context;
    if (np->np_input_delay) m->input_delay = lumo_np_clamp_input_delay(np->np_input_delay(ctx));
    if (np->np_prediction)
        m->input_prediction = lumo_np_clamp_input_prediction(np->np_prediction(ctx));
    if (np->np_rollback) m->rollback = np->np_rollback(ctx) != 0;
}

void connection_type(const LumoNetplayProvider* np) {
    // All three reading slots are needed to draw the list; the setter is optional, and without it
    // a choice has no effect.
    if (!np->np_connection_type_count || !np->np_connection_type_get || !np->np_connection_type)
        return;
    void* ctx = np->context;
    const int count = np->np_connection_type_count(ctx);
    if (count <= 0) return;
    const int current = np->np_connection_type(ctx);
    // Stays on show when no listed entry carries the current id.
    const char* preview = "Unsupported connection type";
    for (int i = 0; i < count; ++i) {
        int id = 0;
        const char* name = np->np_connection_type_get(ctx, i, &id);
        if (name && id == current) preview = name;
    }
    if (!ImGui::BeginCombo("Connection type", preview)) return;
    for (int i = 0; i < count; ++i) {
        int id = 0;
        const char* name = np->np_connection_type_get(ctx, i, &id);
        if (!name) continue;
        // The index keeps entries with equal names apart for ImGui.
        ImGui::PushID(i);
        if (ImGui::Selectable(name, id == current) && np->np_set_connection_type)
            np->np_set_connection_type(ctx, id);
        ImGui::PopID();
    }
    ImGui::EndCombo();
}

// A frame field whose every change and finished edit is clamped, stored and sent; a disabled
// one never stores, whatever reaches it.
void frame_field(const char* id, bool enabled, int* value, int (*clamp)(int),
                 void (*send)(void*, int), void* ctx) {
    ImGui::BeginDisabled(!enabled);
    ImGui::SetNextItemWidth(kFieldWidth);
    // Editing works on a copy, so the model holds only clamped values.
    int edit = *value;
    const bool changed = ImGui::InputInt(id, &edit, 1, 1);
    // Asks about the last item, so it has to come before anything else is drawn.
    const bool finished = ImGui::IsItemDeactivatedAfterEdit();
    ImGui::EndDisabled();
    // Enabled is tested again here because greying out the field is only its look and input; the
    // store must not depend on it. With the delay clamp an entered 25 is stored and sent as 20.
    if (!enabled || (!changed && !finished)) return;
    *value = clamp(edit);
    if (send) send(ctx, *value);
}

// A row's label, "(frames)" and its manual switch; the field follows on the same line.
bool manual_switch(const LumoTheme* theme, const char* label, const char* id, uint8_t* flag,
                   const char* tip) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "(frames)");
    // Returns the state after the click, so the field beside it is enabled in the same frame. The
    // flag is written only on a click.
    bool on = *flag != 0;
    if (ImGui::Checkbox(id, &on)) *flag = on;
    wrapped_tip(tip);
    ImGui::SameLine();
    return on;
}

void help_button(const char* id, const char* text) {
    ImGui::SameLine();
    // The button does nothing when clicked; it only carries the tip. Text after ## is its id and
    // is not shown.
    ImGui::SmallButton(id);
    wrapped_tip(text);
}

} // namespace

// The automatic delay of 4..20 and prediction of 6..16 lie inside these ranges, so reading them
// back does not alter them.
int lumo_np_clamp_input_delay(int frames) { return std::clamp(frames, 2, 20); }
int lumo_np_clamp_input_prediction(int frames) { return std::clamp(frames, 2, 16); }

void lumo_np_match_settings_reread() { g_read_since_open = false; }

void lumo_page_match_settings(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                              bool host) {
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "MATCH SETTINGS");
    if (!host) {
        ImGui::SameLine(0, 0);
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), " (set by the host)");
    }
    if (!np) return;
    // The host is read once, since reading on each draw would replace the model's values with the
    // provider's. A guest's read sets the flag too, so a guest who becomes host keeps the last
    // values until a reread is asked for.
    if (!host || !g_read_since_open) {
        read_provider(m, np);
        g_read_since_open = true;
    }
    void* ctx = np->context;
    ImGui::BeginDisabled(!host);
    connection_type(np);

    const bool manual_delay = manual_switch(theme, "Manual Input Delay", "##manual_input_delay",
                                            &m->manual_input_delay, kDelaySwitchTip);
    // Both conditions are passed because frame_field decides about storing by this argument, not
    // by the disabled block around it.
    frame_field("##lobby_input_delay", host && manual_delay, &m->input_delay,
                lumo_np_clamp_input_delay, np->np_set_input_delay, ctx);
    help_button("?##input_delay_help", kDelayHelp);

    const bool rollback = m->rollback != 0;
    // Disabled blocks nest: this can add a lock for delay-sync but does not lift the guest's.
    ImGui::BeginDisabled(!rollback);
    const bool manual_prediction =
        manual_switch(theme, "Manual Input Prediction", "##manual_input_prediction",
                      &m->manual_input_prediction, kPredictionSwitchTip);
    frame_field("##lobby_input_prediction", host && rollback && manual_prediction,
                &m->input_prediction, lumo_np_clamp_input_prediction, np->np_set_prediction, ctx);
    help_button("?##input_prediction_help", kPredictionHelp);
    ImGui::EndDisabled();

    if (lumo_psx_multitap_available(m)) {
        // The provider's answer wins over the local setting, so a guest sees the host's choice; a
        // click updates both.
        bool analog = np->np_multitap_analog ? np->np_multitap_analog(ctx) != 0
                                             : m->settings.psx_multitap_analog != 0;
        if (ImGui::Checkbox("Multitap analog (hack)", &analog)) {
            m->settings.psx_multitap_analog = analog;
            if (np->np_set_multitap_analog) np->np_set_multitap_analog(ctx, analog);
        }
        wrapped_tip(kMultitapTip);
    }
    ImGui::EndDisabled();
}
