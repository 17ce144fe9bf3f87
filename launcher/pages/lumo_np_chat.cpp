/*
 * Draws a chat log with its input line and sends what is typed, without knowing which chat it
 * serves. A caller gets a LumoChatView, the provider's three chat operations, from one of the two
 * view functions and passes it to lumo_page_chat with a LumoChatPanel of captions and pointers to
 * state the caller owns. The edit buffer, scroll mark and refocus flag are changed through those
 * pointers, so they must outlive the frame and be separate for each chat.
 */
#include "launcher/pages/lumo_np_chat.h"

#include "launcher/lumo_emoji_text.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_widgets.h"
#include "services/text.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr float kSendWidth = 72.0f;
constexpr float kMinLogHeight = 80.0f;

// System lines are drawn before the mute check and get no player menu. The local player's own
// messages are not tested for muting. A wrap position of 0 wraps at the right edge of the log.
void draw_entry(LumoModel* m, const LumoTheme* theme, const LumoChatEntry& entry) {
    const std::string text = lumo_np_field(entry.text);
    if (entry.system) {
        ImGui::PushTextWrapPos(0.0f);
        lumo_np_player_line(theme, kLumoColDimText, text);
        ImGui::PopTextWrapPos();
        return;
    }
    const std::string account = lumo_np_field(entry.account_id);
    if (!entry.local && lumo_moderation_is_muted(account.c_str())) return;
    const std::string full_name = lumo_np_field(entry.sender);
    const char* name = full_name.empty() ? "?" : full_name.c_str();
    lumo_np_player_line(theme, entry.local ? kLumoColAccent : kLumoColPrimary, name);
    if (!entry.local) {
        lumo_np_player_menu(m, theme, account.c_str(), name,
                            lumo_np_field(entry.message_id).c_str());
    }
    ImGui::SameLine(0.0f, 6.0f);
    ImGui::PushTextWrapPos(0.0f);
    lumo_np_player_text(text.c_str());
    ImGui::PopTextWrapPos();
}

} // namespace

bool lumo_np_server_chat_view(const LumoNetplayProvider* np, LumoChatView* out) {
    if (!np || !np->np_server_chat_send || !np->np_server_chat_count || !np->np_server_chat_get)
        return false;
    *out = {np->context, np->np_server_chat_send, np->np_server_chat_count, np->np_server_chat_get};
    return true;
}

bool lumo_np_room_chat_view(const LumoNetplayProvider* np, LumoChatView* out) {
    if (!np || !np->np_chat_send || !np->np_chat_count || !np->np_chat_get) return false;
    *out = {np->context, np->np_chat_send, np->np_chat_count, np->np_chat_get};
    return true;
}

// Works on a trimmed copy, so a refused message stays in the edit field exactly as typed. Blank
// input returns false without touching the status.
bool lumo_np_chat_send(LumoModel* m, const LumoChatView& view, const LumoChatPanel& panel) {
    char trimmed[1024];
    text_copy_utf8(trimmed, sizeof trimmed, panel.edit);
    text_trim(trimmed);
    if (!trimmed[0]) return false;
    char utf8[1024];
    lumo_ui_emoji_text_to_utf8(trimmed, utf8, sizeof utf8);
    if (view.send(view.context, utf8) != 0) {
        lumo_np_set(m->netplay_status, panel.failure);
        return false;
    }
    panel.edit[0] = 0;
    return true;
}

void lumo_page_chat(LumoModel* m, const LumoTheme* theme, const LumoChatView& view,
                    const LumoChatPanel& panel) {
    ImGui::PushID(panel.id);
    ImGui::TextColored(lumo_ui_colour(theme, kLumoColAccent), "%s", panel.title);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Leaves room for the input line: 400 pixels with a 24 pixel frame give 400 - 24 - 10 = 366.
    // In a very short panel the log stays at 80.
    const float log_height =
        std::max(kMinLogHeight, ImGui::GetContentRegionAvail().y - ImGui::GetFrameHeight() - 10.0f);
    ImGui::BeginChild("##chat_log", ImVec2(0, log_height), true);
    const int count = std::max(0, view.count(view.context));
    // Starting from the saved mark means an empty or unreadable log causes no scroll.
    float last_stamp = *panel.scroll_mark;
    for (int i = 0; i < count; ++i) {
        LumoChatEntry entry{};
        if (!view.get(view.context, i, &entry)) continue;
        last_stamp = entry.stamp;
        ImGui::PushID(i);
        draw_entry(m, theme, entry);
        ImGui::PopID();
    }
    if (count == 0)
        ImGui::TextColored(lumo_ui_colour(theme, kLumoColDimText), "%s", panel.placeholder);
    // Jumps to the end only when the newest stamp changed, so a reader who scrolled up is left
    // alone until something arrives. It has to run inside the child, after the entries. Muted
    // messages move the mark too.
    if (last_stamp != *panel.scroll_mark) {
        ImGui::SetScrollHereY(1.0f);
        *panel.scroll_mark = last_stamp;
    }
    ImGui::EndChild();

    // Enter takes the focus away from the field, so the flag set below gives it back on the next
    // frame. The focus call must come directly before the input it is meant for.
    if (*panel.refocus) {
        ImGui::SetKeyboardFocusHere();
        *panel.refocus = 0;
    }
    ImGui::SetNextItemWidth(
        std::max(40.0f, ImGui::GetContentRegionAvail().x - kSendWidth - style.ItemSpacing.x));
    const bool entered = ImGui::InputTextWithHint(
        "##chat_edit", panel.hint, panel.edit, panel.edit_size,
        ImGuiInputTextFlags_EnterReturnsTrue | ImGuiInputTextFlags_CallbackEdit,
        lumo_ui_emoji_input_callback);
    ImGui::SameLine();
    const bool clicked = ImGui::Button("Send", ImVec2(kSendWidth, 0));
    if (entered) *panel.refocus = 1;
    if (entered || clicked) lumo_np_chat_send(m, view, panel);
    ImGui::PopID();
}
