#include "launcher/pages/lumo_np_frame.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_emoji_text.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_page_text.h"

#include <imgui.h>

void lumo_page_np_name_button(LumoModel* m, float back_left, float top) {
    if (!m || !m->host.netplay_available) return;
    if (m->view != kLumoViewLobbyBrowser && m->view != kLumoViewNetplayMode) return;
    const char* name = lumo_np_display_name(m);
    char label[96];
    lumo_ui_emoji_text(page_filled(name) ? name : "Set player name", label, sizeof label);
    ImGui::SetCursorScreenPos(ImVec2(back_left - 6 - 170, top));
    ImGui::PushID("##np_name");
    if (ImGui::Button(label, ImVec2(170, 34))) lumo_np_adopt_account_name(m);
    ImGui::PopID();
}

