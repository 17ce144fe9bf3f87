/*
 * One pass through lumo_page_main draws a whole frame: a gradient band, then a bare window with
 * the header, the page chosen by the model's view, the footer and the popups. State lives in the
 * model, and buttons change it while they are drawn, so a view picked in the header is the one the
 * body shows in that same frame. The netplay guard has to run before both, or they could show a
 * view that does not fit the lobby state. Popups follow flags in the model and come last, so a
 * flag raised earlier in the frame opens its popup at once.
 */
#include "launcher/pages/lumo_main_view.h"

#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/pages/lumo_assist_page.h"
#include "launcher/pages/lumo_dashboard.h"
#include "launcher/pages/lumo_disc_verdicts.h"
#include "launcher/pages/lumo_emoji_text.h"
#include "launcher/pages/lumo_footer.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_mods_page.h"
#include "launcher/pages/lumo_np_browser.h"
#include "launcher/pages/lumo_np_entry.h"
#include "launcher/pages/lumo_np_frame.h"
#include "launcher/pages/lumo_np_match_settings.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_np_room.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_sections.h"
#include "launcher/pages/lumo_setup_wizard.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"
#include "mods/snes_mod_runtime.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Header buttons are placed by absolute position from these sizes, so a changed width moves the
// dashboard row, Back and the player name button together.
constexpr float kNavWidth = 110.0f;
constexpr float kNavHeight = 34.0f;
constexpr float kNavGap = 6.0f;
// Left free under the body and also handed to the footer as its height; the two uses have to
// agree, or the footer overlaps the page or leaves a hole.
constexpr float kFooterHeight = 92.0f;

// The host's page data is an untyped pointer read here as a zero-terminated string. The same text
// decides whether the Credits button shows.
const char* credits_text(const LumoModel* m) {
    return static_cast<const char*>(m->host.main_page_data);
}

// In a lobby the room is the only netplay view; out of one the room gives way to the list.
// Either way the match settings read the provider afresh in the room to come.
void netplay_view_guard(LumoModel* m) {
    if (!m->host.netplay_available) return;
    const LumoNetplayProvider* np = m->host.netplay;
    // The provider's answer wins when it has the callback; the model's own flag counts only
    // without a provider or without np_in_lobby.
    const bool in_lobby =
        np && np->np_in_lobby ? np->np_in_lobby(np->context) != 0 : m->in_lan_lobby != 0;
    if (in_lobby) {
        // Returning here limits the reread and the view change to the frame of entry. Without it,
        // both would run again on each frame spent in the room.
        if (m->view == kLumoViewLobbyRoom) return;
        lumo_np_match_settings_reread();
        lumo_set_view(m, kLumoViewLobbyRoom);
    } else if (m->view == kLumoViewLobbyRoom) {
        // When the provider reports that the lobby is gone, the model's flag may still be set, so
        // it is cleared along with the two panels, which would otherwise be open in the next room.
        m->in_lan_lobby = 0;
        m->lobby_settings_open = 0;
        m->lobby_mods_open = 0;
        lumo_np_match_settings_reread();
        lumo_set_view(m, kLumoViewLobbyBrowser);
        // Cleared after the view change, so it ends at 0 whatever lumo_set_view does with it.
        m->lobby_list_requested = 0;
    }
}

bool nav_button(const char* label, bool enabled = true) {
    return page_button(label, ImVec2(kNavWidth, kNavHeight), enabled);
}

// ImGui lays a row out from left to right, so the row's width is worked out first to make it end
// at the right edge. With four buttons it is 4 * 110 + 3 * 6 = 458 pixels; Settings alone takes
// 110.
void dashboard_nav(LumoModel* m, float right, float top) {
    const bool mods = m->host.mods != nullptr;
    const bool assist = m->host.has_assist_actions != 0;
    const bool credits = page_filled(credits_text(m));
    // These are the same conditions as the ifs below. A button added there but not counted here
    // would push the row past the right edge.
    const int shown = 1 + (mods ? 1 : 0) + (assist ? 1 : 0) + (credits ? 1 : 0);
    ImGui::SetCursorScreenPos(ImVec2(
        right - (static_cast<float>(shown) * kNavWidth + static_cast<float>(shown - 1) * kNavGap),
        top));
    if (nav_button("Settings")) lumo_set_view(m, kLumoViewSettings);
    if (mods) {
        ImGui::SameLine(0, kNavGap);
        // Mods stays visible but disabled until a disc or ROM is ready, and the tip tells the
        // player why.
        const bool ready = lumo_disc_ready_or_rom(m);
        if (nav_button("Mods", ready)) lumo_set_view(m, kLumoViewMods);
        if (!ready) page_disabled_tip("Please select a valid game disc first.");
    }
    if (assist) {
        ImGui::SameLine(0, kNavGap);
        if (nav_button("Assist Tools")) lumo_set_view(m, kLumoViewAssist);
    }
    if (credits) {
        ImGui::SameLine(0, kNavGap);
        if (nav_button("Credits")) lumo_set_view(m, kLumoViewCredits);
    }
}

// The summary is converted before it is measured, so the width used for right alignment is that of
// the text really drawn. It is centred on the height of a nav button: a 16 pixel line starts (34 -
// 16) / 2 = 9 pixels below the top.
void lobby_mods_label(const LumoModel* m, const LumoTheme* theme, float right, float top) {
    char summary[300];
    lumo_lobby_mods_summary(m, summary, sizeof summary);
    char label[300];
    lumo_ui_emoji_text(summary, label, sizeof label);
    const ImVec2 size = ImGui::CalcTextSize(label);
    ImGui::SetCursorScreenPos(ImVec2(right - size.x, top + (kNavHeight - size.y) * 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 10));
    ImGui::TextUnformatted(label);
    ImGui::PopStyleColor();
}

// The console's brand picture, centred against the title block, before the title.
void brand_image(const LumoModel* m) {
    const LumoTexture& brand = g_lumo_textures.brand;
    // Without a loaded picture the cursor stays put and the title starts at the left edge.
    if (brand.id == 0 || brand.width <= 0) return;
    float width = 44, height = 33;
    // A picture named by the profile gets a box 32 high, as wide as its proportions ask but at
    // most 130. A 256x64 picture gets 128; a 400x80 one would need 160 and is held to 130. Other
    // pictures keep the 44x33 box.
    if (m->profile && page_filled(m->profile->brand_picture) && brand.height > 0) {
        height = 32;
        width = std::min(130.0f, static_cast<float>(brand.width) * 32.0f /
                                     static_cast<float>(brand.height));
    }
    const float font = ImGui::GetFontSize();
    // Height of the title line, the item spacing and one normal text line; the 1.55 has to match
    // the title's font scale in header(). With a font of 16 and spacing of 4 this is 44.8, so a 32
    // high picture starts 6.4 down.
    const float block = 1.55f * font + ImGui::GetStyle().ItemSpacing.y + font;
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + (block - height) * 0.5f));
    lumo_ui_texture_fit(brand, width, height);
    ImGui::SameLine(0, 12);
    // SameLine goes back to the line of the picture, which was moved down for centring; only its x
    // is kept, so the title starts at the true top.
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, top.y));
}

// The corner and the right edge are taken before anything is drawn, because the navigation is
// placed from them after the title has moved the cursor.
void header(LumoModel* m, const LumoTheme* theme) {
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const float right = top.x + ImGui::GetContentRegionAvail().x;

    brand_image(m);
    // The group keeps the title and the line under it in one column beside the picture; a second
    // line would otherwise start at the window's left edge.
    ImGui::BeginGroup();
    char text[1024];
    lumo_ui_emoji_text(m->host.title ? m->host.title : "(null)", text, sizeof text);
    ImGui::SetWindowFontScale(1.55f);
    ImGui::TextUnformatted(text);
    ImGui::SetWindowFontScale(1.0f);
    const LumoTexture& wordmark = g_lumo_textures.wordmark;
    // The wordmark picture replaces the system name, which is drawn only when no such texture is
    // loaded. The text buffer can be reused because the title is already drawn.
    if (wordmark.id != 0) {
        ImGui::Dummy(ImVec2(0, 2));
        lumo_ui_texture_fit(wordmark, 240, 20);
    } else if (page_filled(m->host.system_name)) {
        lumo_ui_emoji_text(m->host.system_name, text, sizeof text);
        ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 12));
        ImGui::TextUnformatted(text);
        ImGui::PopStyleColor();
    }
    ImGui::EndGroup();
    // Saved before the navigation moves the cursor, so that the rule goes under the title block
    // and not under the button row.
    const ImVec2 after = ImGui::GetCursorScreenPos();

    const float row_top = top.y + kNavGap;
    const int32_t view = m->view;
    if (view == kLumoViewDashboard) {
        dashboard_nav(m, right, row_top);
    } else if (view == kLumoViewLobbyRoom) {
        // The room has no Back button: while the lobby lasts, the guard would return the view to
        // the room on the next frame.
        lobby_mods_label(m, theme, right, row_top);
    } else {
        lumo_page_np_name_button(m, right - kNavWidth, row_top);
        // Set again so that Back lands in its place wherever the name button left the cursor. Back
        // leads from the lobby list and sign-in to the netplay mode page, and from other views to
        // the dashboard.
        ImGui::SetCursorScreenPos(ImVec2(right - kNavWidth, row_top));
        if (nav_button("< Back"))
            lumo_set_view(m, view == kLumoViewLobbyBrowser || view == kLumoViewSignIn
                                 ? kLumoViewNetplayMode
                                 : kLumoViewDashboard);
    }

    // The rule under the header: an accent gradient with a glow over its left half.
    ImGui::SetCursorScreenPos(ImVec2(after.x, after.y + 8.0f));
    const ImVec2 rule = ImGui::GetCursorScreenPos();
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec4 accent = lumo_ui_colour(theme, 10);
    ImDrawList* list = ImGui::GetWindowDrawList();
    // Drawn before the gradient, so the glow lies beneath it.
    lumo_ui_glow_rect(list, rule, ImVec2(rule.x + width * 0.5f, rule.y + 2.0f), 0, accent, 0.5f, 3);
    const ImU32 left = lumo_ui_color_alpha(accent, 0.9f);
    const ImU32 fade = lumo_ui_color_alpha(accent, 0.15f);
    // The corner colours run clockwise from the upper left, so the first and last are the strong
    // left side.
    list->AddRectFilledMultiColor(rule, ImVec2(rule.x + width, rule.y + 2.0f), left, fade, fade,
                                  left);
    // Draw list calls take no room in the layout; this item reserves the rule's two pixels.
    ImGui::Dummy(ImVec2(width, 2.0f));
    // ImGui adds its spacing after the rule, so that is taken off here: with a spacing of 4 the
    // filler is 8 high and ends 12 below the rule.
    ImGui::Dummy(ImVec2(0, 12.0f - ImGui::GetStyle().ItemSpacing.y));
}

void credits_page(const LumoModel* m, const LumoTheme* theme) {
    lumo_ui_begin_fit_child("credits_page", 0, true);
    lumo_ui_section_header("CREDITS");
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, 11));
    ImGui::PushTextWrapPos(0.0f);
    const char* text = credits_text(m);
    ImGui::TextUnformatted(page_filled(text) ? text : "Credits have not been supplied for this title.");
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    lumo_ui_end_fit_child();
}

// Draws just the controller_config section, and only if the profile's null-ended list names it.
// Without a profile, a list or a matching section the page stays empty.
void controller_page(LumoModel* m, const LumoTheme* theme) {
    const char* const* ids = m->profile ? m->profile->controller_sections : nullptr;
    for (const char* const* id = ids; id && *id; ++id) {
        if (std::strcmp(*id, "controller_config") != 0) continue;
        if (const LumoSection* row = lumo_section_find(ids, *id, m)) row->draw(m, theme);
        return;
    }
}

void body(LumoModel* m, const LumoTheme* theme, float width) {
    // At least 80 pixels, so a low window still has a usable page: 600 left gives 508, while 150
    // left gives 80 instead of 58.
    const float height = std::max(80.0f, ImGui::GetContentRegionAvail().y - kFooterHeight);
    ImGui::BeginChild("body", ImVec2(0, height), false, ImGuiWindowFlags_NoBackground);
    switch (m->view) {
    case kLumoViewDashboard: lumo_page_dashboard(m, theme, width); break;
    case kLumoViewSettings: lumo_page_settings(m, theme); break;
    case kLumoViewControllers: controller_page(m, theme); break;
    case kLumoViewMods: lumo_page_mods(m, theme); break;
    case kLumoViewAssist: lumo_page_assist_tools(m, theme); break;
    case kLumoViewCredits: credits_page(m, theme); break;
    case kLumoViewLobbyBrowser: lumo_page_lobby_browser(m, theme); break;
    case kLumoViewLobbyRoom: lumo_page_lobby_room(m, theme); break;
    case kLumoViewNetplayMode: lumo_page_netplay_mode(m, theme); break;
    case kLumoViewSignIn: lumo_page_sign_in(m, theme); break;
    default: break;
    }
    // ImGui wants EndChild whatever BeginChild returned, which is why its result is not tested.
    ImGui::EndChild();
}

// A confirmation that opens in the frame its flag is set and closes once the flag clears,
// by its own buttons or from elsewhere.
template <typename Draw> void confirm_modal(const char* name, const uint8_t& flag, Draw&& draw) {
    // The name is both the title and the popup's ImGui id, so two prompts must not share one. The
    // flag is a reference because draw may clear it, and the test after draw has to see the new
    // value.
    if (flag && !ImGui::IsPopupOpen(name)) ImGui::OpenPopup(name);
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Appearing, ImVec2(0.5f, 0.5f));
    if (!ImGui::BeginPopupModal(name, nullptr, ImGuiWindowFlags_AlwaysAutoResize)) return;
    // If the flag was cleared elsewhere, the popup is still open for this frame; its buttons are
    // left out and it closes below.
    if (flag) draw();
    if (!flag) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

void wrapped(const char* text, const LumoTheme* theme, int colour) {
    // The wrap position is an x within the window, so 460 is added to the cursor. These popups
    // size themselves to their content, and unwrapped text would stretch them to its full length.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 460.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
}

void gap(float pixels) { ImGui::Dummy(ImVec2(0, pixels)); }

// The two FMV rebuild prompts share one form.
struct RebuildPrompt {
    // The name doubles as the popup id, and the four texts are zero-terminated literals. Neither
    // function pointer may be null, as the buttons call them unchecked.
    const char* name;
    const char* what;
    const char* expect;
    const char* peers;
    const char* start;
    float start_width;
    void (*begin)(LumoModel*);
    void (*close)(LumoModel*);
};

constexpr RebuildPrompt kPgoPrompt = {
    "Optimize FMV Playback?",
    "This will rebuild an instrumented binary, run the intro FMV in PGO training mode (video "
    "window open \xE2\x80\x94 do not close or interact with it), then rebuild the game with "
    "those profiles. Existing generated C is reused; the setup wizard is not run.",
    "Expect several minutes. Keep this launcher open until training finishes, then the "
    "optimized binary relaunches.",
    "Each peer may run this independently for rollback netplay. Digests must still match.",
    "Start training",
    160.0f,
    lumo_job_start_pgo,
    lumo_pgo_prompt_close,
};

constexpr RebuildPrompt kFmvTimingPrompt = {
    "Apply FMV Timing Opt?",
    "This regenerates game C from game.toml (including load_charge_batch for VLC leaves), "
    "then rebuilds. It does not disable load-delay and does not run PGO training.",
    "Expect a few minutes for generate + rebuild. The launcher will relaunch the new binary "
    "when done.",
    "Both peers need the same load_charge_batch setting for matching rollback digests.",
    "Generate & rebuild",
    180.0f,
    lumo_job_start_fmv_timing,
    lumo_fmv_timing_prompt_close,
};

// The buttons do not close the popup themselves; it stays until begin, close or other code clears
// the flag behind wanted. That must therefore be the model's own field, not a copy.
void rebuild_prompt(LumoModel* m, const LumoTheme* theme, const RebuildPrompt& p,
                    const uint8_t& wanted) {
    confirm_modal(p.name, wanted, [&] {
        wrapped(p.what, theme, 11);
        gap(8);
        wrapped(p.expect, theme, 14);
        gap(6);
        wrapped(p.peers, theme, 12);
        gap(12);
        if (ImGui::Button(p.start, ImVec2(p.start_width, 32))) p.begin(m);
        ImGui::SameLine();
        if (ImGui::Button("Cancel", ImVec2(100, 32))) p.close(m);
    });
}

// Runs on each frame without a busy mod job, since an ImGui popup has to be submitted again in
// each frame it is to show.
void modals(LumoModel* m, const LumoTheme* theme) {
    lumo_page_setup_wizard(m, theme);
    lumo_page_bios_switch_modal(m, theme);
    lumo_page_bios_not_ready_modal(m, theme);
    rebuild_prompt(m, theme, kPgoPrompt, m->pgo_prompt);
    rebuild_prompt(m, theme, kFmvTimingPrompt, m->fmv_timing_prompt);
    lumo_ui_builtin_picker_modal(m, theme);
    confirm_modal("Skip the launcher on boot?", m->skip_launcher_prompt, [&] {
        wrapped("The launcher will no longer appear - the game boots straight in. Run with "
                "\"--launcher\" or set \"SkipLauncher = 0\" in config.ini to bring it back.",
                theme, 11);
        if (ImGui::Button("Cancel", ImVec2(120, 0))) lumo_skip_launcher_prompt_close(m);
        ImGui::SameLine();
        if (ImGui::Button("Skip on Boot", ImVec2(140, 0))) lumo_skip_launcher_confirm(m);
    });
    confirm_modal("Restore default settings?", m->restore_prompt, [&] {
        wrapped("This resets display, audio, controller, and launcher choices. Your selected "
                "ROM, SRAM, and save states are not changed.",
                theme, 11);
        if (ImGui::Button("Cancel", ImVec2(120, 0))) lumo_restore_prompt_close(m);
        ImGui::SameLine();
        if (ImGui::Button("Restore Defaults", ImVec2(150, 0))) lumo_restore_defaults(m);
    });
    lumo_page_netplay_entry_modals(m, theme);
    lumo_page_moderation(m, theme);
    lumo_page_report(m, theme);
}

} // namespace

void lumo_lobby_mods_summary(const LumoModel* m, char* out, size_t size) {
    // With no room even for the terminator nothing is written; longer results are cut to fit.
    if (!out || size == 0) return;
    const ModProvider* p = m ? m->host.mods : nullptr;
    if (!p) {
        std::snprintf(out, size, "LOBBY");
        return;
    }
    // A provider without a count callback gives 0 and so ends as a vanilla match, not as LOBBY.
    const int total = p->provider_feature_count ? p->provider_feature_count(p->context) : 0;
    int enabled = 0;
    // As large as the name field it is copied from, so the name is not shortened here.
    char first[sizeof(ModFeatureInfo::name)] = "";
    for (int i = 0; i < total; ++i) {
        ModFeatureInfo info{};
        if (!p->provider_feature_get || !p->provider_feature_get(p->context, i, &info)) continue;
        // An enabled feature that the mods page does not list is left out of the count as well as
        // the name.
        if (!info.enabled || !lumo_mods_feature_listed(p, &info)) continue;
        // The old count is tested, so only the first enabled feature leaves its name. With three
        // enabled and the first called A, the label reads "Mods: A +2 more".
        if (enabled++ == 0) std::snprintf(first, sizeof first, "%s", info.name);
    }
    if (enabled == 0)
        std::snprintf(out, size, "Mods: vanilla match");
    else if (enabled == 1)
        std::snprintf(out, size, "Mods: %s", first);
    else
        std::snprintf(out, size, "Mods: %s +%d more", first, enabled - 1);
}

void lumo_page_main(LumoModel* model, const LumoTheme* theme, float width, float height) {
    (void)height;
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    // Drawn before the window, which has no background of its own and lets the band show through.
    lumo_page_gradient_band(viewport->Pos, viewport->Size);
    ImGui::SetNextWindowPos(viewport->Pos);
    ImGui::SetNextWindowSize(viewport->Size);
    ImGui::Begin("##launcher", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoBringToFrontOnFocus |
                     ImGuiWindowFlags_NoBackground);
    netplay_view_guard(model);
    header(model, theme);
    body(model, theme, width);
    lumo_page_footer(model, theme, kFooterHeight);
    // Nothing may open over the preparing screen.
    if (!g_lumo_mod_job || !g_lumo_mod_job->busy) modals(model, theme);
    ImGui::End();
}
