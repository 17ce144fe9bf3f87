/*
 * Lets the player ignore, block or report others, with windows driven by flags in the model. The
 * context menu changes the moderation list at once, while a report only fills the report fields
 * and raises its flag. The two page functions are called while drawing, open or close their popup
 * through lumo_np_begin_modal according to that flag, and end the popup themselves when it is
 * open. A report leaves through the provider, and its outcome goes to the dialog on failure or to
 * the netplay status line on success.
 */
#include "launcher/pages/lumo_np_moderation.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_online_provider.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <cstring>
#include <string>

namespace {

struct Reason {
    const char* code;
    const char* label;
};
// The position is the index kept in report_reason. The size comes from kLumoReportReasons: a
// further row needs that constant raised, and raising it alone leaves null texts at the end.
constexpr Reason kReasons[kLumoReportReasons] = {
    {"harassment", "Harassment"},         {"hate_speech", "Hate speech"},
    {"threats", "Threats"},               {"sexual_content", "Sexual content"},
    {"spam", "Spam"},                     {"cheating_claim", "Cheating claim"},
    {"other", "Something else"},
};

// The values exchanged with the moderation list; setting kNone is how a player is taken off it.
constexpr int kNone = 0, kIgnored = 1, kBlocked = 2;

constexpr float kWrap = 460.0f;

void menu_items(LumoModel* m, const std::string& id, const std::string& name,
                const std::string& message) {
    // Read once, so both items of this frame are judged by the same state even after a click
    // changes it.
    const int state = lumo_moderation_state(id.c_str());
    // Ticked for a blocked player as well but disabled then, because toggling it would set kNone
    // and lift the block.
    if (ImGui::MenuItem("Ignore Player", nullptr, state != kNone, state != kBlocked))
        lumo_moderation_set(id.c_str(), name.c_str(), state == kNone ? kIgnored : kNone);
    page_disabled_tip(state == kBlocked ? "Already blocked, which includes this"
                                        : "Hide their chat. They can still be in your lobby.");
    // Blocking replaces an ignore, and unblocking goes to none, not back to ignored.
    if (ImGui::MenuItem("Block Player", nullptr, state == kBlocked))
        lumo_moderation_set(id.c_str(), name.c_str(), state == kBlocked ? kNone : kBlocked);
    page_disabled_tip("Hide their chat, hide them from the lists, and ask the matchmaker not to "
                      "pair you.");
    const LumoNetplayProvider* np = lumo_np_ops(m);
    // The message id is empty when the menu belongs to a name without a chat line, and then there
    // is nothing to report.
    if (!message.empty() && np && np->np_report) {
        ImGui::Separator();
        if (ImGui::MenuItem("Report Message...")) {
            // The dialog's fields are set afresh here, so a new report does not inherit the
            // reason, note or error of the previous one.
            lumo_np_set(m->report_message_id, message.c_str());
            lumo_np_set(m->report_player_name, name.empty() ? "Player" : name.c_str());
            m->report_reason = 0;
            m->report_note[0] = '\0';
            m->report_status_text[0] = '\0';
            m->report_modal_open = 1;
        }
        page_disabled_tip("Send this line to the server's moderation queue. The server records "
                          "what IT relayed, not text from here.");
    }
    ImGui::Separator();
    // Only the flag is raised: this context menu is itself an open popup, and lumo_np_begin_modal
    // waits until it has closed.
    if (ImGui::MenuItem("Moderation list...")) m->moderation_modal_open = 1;
}

// Expects report_reason to be a valid index; lumo_page_report corrects it before drawing the
// button that leads here.
void send_report(LumoModel* m) {
    const LumoNetplayProvider* np = lumo_np_ops(m);
    char note[sizeof m->report_note];
    // Converted into a separate buffer, so after a failed send the note is still in the field as
    // typed.
    lumo_ui_emoji_text_to_utf8(m->report_note, note, sizeof note);
    const char* ids[1] = {m->report_message_id};
    if (!np || !np->np_report ||
        np->np_report(np->context, ids, 1, kReasons[m->report_reason].code, note) != 0) {
        // The dialog stays open on failure, so the player can try again.
        lumo_np_set(m->report_status_text, "Could not send the report. Are you still connected?");
        return;
    }
    m->report_modal_open = 0;
    // The dialog closes on success, so the confirmation goes to the status line outside it.
    lumo_np_set(m->netplay_status, "Report sent to the moderation queue.");
}

// One row of the list; true when it was removed (the list changed under the loop).
bool list_row(const LumoTheme* theme, int index) {
    char id[40] = {}, label[64] = {};
    int state = 0;
    if (!lumo_moderation_get(index, id, sizeof id, label, sizeof label, &state)) return false;
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    lumo_np_player_line(theme, kLumoColText, label[0] ? label : "(unknown)");
    ImGui::TableNextColumn();
    lumo_np_text(theme, state == kBlocked ? kLumoColWarning : kLumoColDimText,
                 state == kBlocked ? "Blocked" : "Ignored");
    ImGui::TableNextColumn();
    // The row index gives each Remove button its own id; with equal labels they would clash.
    ImGui::PushID(index);
    const bool removed = ImGui::Button("Remove", ImVec2(84, 0));
    ImGui::PopID();
    // The id and label are local copies, so they do not depend on the list entry being removed.
    if (removed) lumo_moderation_set(id, label, kNone);
    return removed;
}

} // namespace

const char* lumo_np_report_reason_code(int index) {
    return index >= 0 && index < kLumoReportReasons ? kReasons[index].code : nullptr;
}

const char* lumo_np_report_reason_label(int index) {
    return index >= 0 && index < kLumoReportReasons ? kReasons[index].label : nullptr;
}

bool lumo_np_begin_modal(const char* name, bool wanted, float width) {
    // One modal at a time: opening a second would close the one open, so it waits its turn.
    if (wanted && !ImGui::IsPopupOpen(name) &&
        !ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupId | ImGuiPopupFlags_AnyPopupLevel))
        ImGui::OpenPopup(name);
    // Centred only on appearing, so the window can be moved afterwards.
    ImGui::SetNextWindowPos(ImGui::GetMainViewport()->GetCenter(), ImGuiCond_Appearing,
                            ImVec2(0.5f, 0.5f));
    // A height of 0 lets ImGui fit that axis to the content.
    if (width > 0) ImGui::SetNextWindowSize(ImVec2(width, 0));
    const ImGuiWindowFlags flags = width > 0 ? 0 : ImGuiWindowFlags_AlwaysAutoResize;
    // Null for the open flag means no close button in the title bar, which leaves closing to the
    // caller's flag.
    if (!ImGui::BeginPopupModal(name, nullptr, flags)) return false;
    if (wanted) return true;
    // A popup can be closed this way only between its begin and end, so one last frame is begun
    // for it. EndPopup belongs here because callers skip theirs on false.
    ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return false;
}

void lumo_np_player_menu(LumoModel* m, const LumoTheme* theme, const char* account_id,
                         const char* name, const char* message_id) {
    if (!m || m->netplay_mode != 2) return;
    // Attaches to the item drawn last. The popup name is fixed, so names drawn in one loop need
    // distinct ids pushed by the caller, or they share one menu.
    if (!ImGui::BeginPopupContextItem("##player_menu")) return;
    // The parameters are bare pointers without a size, so the size of the matching member field is
    // passed along.
    const std::string id = lumo_np_field(account_id, sizeof LumoNetplayMember::account_id);
    const std::string who = lumo_np_field(name, sizeof LumoNetplayMember::name);
    lumo_np_player_line(theme, kLumoColDimText, who.empty() ? "Player" : who);
    ImGui::Separator();
    // Moderation is keyed by account id, so without one the menu only explains itself.
    if (id.empty()) {
        lumo_np_dim(theme, "Signed-out players cannot be ignored:");
        lumo_np_dim(theme, "there is no account to remember.");
    } else {
        menu_items(m, id, who, lumo_np_field(message_id, sizeof m->report_message_id));
    }
    ImGui::EndPopup();
}

void lumo_page_moderation(LumoModel* m, const LumoTheme* theme) {
    if (!m || !lumo_np_begin_modal("Ignored & Blocked", m->moderation_modal_open)) return;
    if (lumo_moderation_count() > 0) {
        lumo_np_wrapped(
            theme, kLumoColDimText,
            "Names are only labels -- the list follows the account, so renaming does not "
            "escape it.",
            kWrap);
        if (ImGui::BeginTable("##mod_list", 3, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH,
                              ImVec2(460, 0))) {
            ImGui::TableSetupColumn("Player", ImGuiTableColumnFlags_WidthStretch);
            ImGui::TableSetupColumn("State", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed, 90);
            ImGui::TableHeadersRow();
            // Stops after a removal because the following entries have moved up; the remaining
            // rows are drawn again in the next frame.
            for (int i = 0; i < lumo_moderation_count(); ++i)
                if (list_row(theme, i)) break;
            ImGui::EndTable();
        }
    } else {
        lumo_np_text(theme, kLumoColText, "Nobody is ignored or blocked.");
        lumo_np_dim(theme, "Right-click a player's name to add one.");
    }
    if (ImGui::Button("Close", ImVec2(120, 0))) m->moderation_modal_open = 0;
    ImGui::EndPopup();
}

void lumo_page_report(LumoModel* m, const LumoTheme* theme) {
    if (!m || !lumo_np_begin_modal("Report Message", m->report_modal_open)) return;
    lumo_np_text(theme, kLumoColText, "Reporting a message from");
    lumo_np_player_line(theme, kLumoColAccent,
                        lumo_np_field(m->report_player_name, sizeof m->report_player_name));
    // Guards the table lookups below and in send_report against an index outside 0..6.
    if (m->report_reason < 0 || m->report_reason >= kLumoReportReasons) m->report_reason = 0;
    lumo_np_text(theme, kLumoColText, "Reason");
    ImGui::SetNextItemWidth(300);
    if (ImGui::BeginCombo("##report_reason", kReasons[m->report_reason].label)) {
        for (int i = 0; i < kLumoReportReasons; ++i)
            if (ImGui::Selectable(kReasons[i].label, i == m->report_reason)) m->report_reason = i;
        ImGui::EndCombo();
    }
    lumo_np_text(theme, kLumoColText, "Anything to add (optional)");
    ImGui::SetNextItemWidth(460);
    ImGui::InputTextWithHint("##report_note", "What happened, in a sentence", m->report_note,
                             sizeof m->report_note);
    lumo_np_wrapped(
        theme, kLumoColDimText,
        "The server already has the message and records its own copy, along with a little of "
        "the conversation around it. Nothing is sent from here except the reason and your "
        "note.",
        kWrap);
    if (m->report_status_text[0])
        lumo_np_wrapped(theme, kLumoColWarning, m->report_status_text, kWrap);
    if (ImGui::Button("Cancel", ImVec2(120, 0))) m->report_modal_open = 0;
    ImGui::SameLine();
    const LumoNetplayProvider* np = lumo_np_ops(m);
    // Checked on each draw, so the button follows the provider coming or going while the dialog is
    // open; send_report tests the provider again.
    const bool can_send = np && np->np_report && m->report_message_id[0];
    // Sending only clears the open flag; the popup itself closes in the next lumo_np_begin_modal,
    // which is why EndPopup still follows.
    if (page_button("Send Report", ImVec2(140, 0), can_send)) send_report(m);
    ImGui::EndPopup();
}
