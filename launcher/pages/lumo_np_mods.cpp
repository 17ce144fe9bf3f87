/*
 * Draws the lobby's mod windows and works out which files the local player still has to select.
 * The host switches installed features through the mod provider and the lobby is told of each
 * successful change; a guest sees the host's plan, read from the netplay provider, with download
 * buttons. lumo_np_needed_files combines that plan with the installed mods, and its result feeds
 * both the room view and the "Mod files needed" window. That window remembers the last set in
 * g_needed to decide when to open by itself. Both windows step aside while the file picker is
 * open.
 */
#include "launcher/pages/lumo_np_mods.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_pickers.h"
#include "launcher/lumo_theme.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_mod_options.h"
#include "launcher/pages/lumo_np_glue.h"
#include "launcher/pages/lumo_np_moderation.h"
#include "launcher/pages/lumo_widgets.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

constexpr float kIndent = 24.0f;

// What "Mod files needed" asked for last, and whether it is open.
struct NeededState {
    // The whole needed set as one string from key_list; any difference means the set changed.
    std::string keys;
    // The size of that set, kept to tell a grown set from one that shrank.
    size_t count = 0;
    // Outlives single frames, so the window returns after the file picker closes.
    bool open = false;
} g_needed;

// Texts wrap at the list's width: the modals size themselves to their content.
constexpr float kWrap = 520.0f;

bool fetch_plan(const LumoNetplayProvider* np, int index, LumoLobbyModEntry* out) {
    *out = LumoLobbyModEntry{};
    return np->np_lobby_mod_get(np->context, index, out) != 0;
}

// Zero without a provider or without either slot, so loops over it do not reach fetch_plan with a
// null provider.
int plan_count(const LumoNetplayProvider* np) {
    return np && np->np_lobby_mod_count && np->np_lobby_mod_get ? np->np_lobby_mod_count(np->context)
                                                                : 0;
}

// While this is true both windows are closed but their open flags are kept; only one modal can be
// open at a time, and they come back afterwards.
bool picker_open() { return lumo_picker_builtin().open; }

// ---- host: the picker over the installed features -------------------------------------

void switch_feature(LumoModel* m, const LumoNetplayProvider* np, const ModFeatureInfo& f, bool on) {
    const ModProvider* p = m->host.mods;
    // A missing slot is handled like a failed switch. The caller has already checked that a mod
    // provider exists.
    if (!p->provider_feature_enable ||
        !p->provider_feature_enable(p->context, f.package_id, f.feature_id, on ? 1 : 0)) {
        lumo_mods_error_text(m);
        return;
    }
    // The lobby hears of the change only after it took effect, so a failed switch announces
    // nothing.
    if (np && np->np_lobby_mods_changed) np->np_lobby_mods_changed(np->context);
    // Runs only for switching on; a feature being switched off has no requirements to ask about.
    if (on) lumo_mods_ask_required(m, f.package_id, f.feature_id, 0);
}

void feature_options(LumoModel* m, const ModFeatureInfo& f) {
    const ModProvider* p = m->host.mods;
    // Options appear only under an enabled feature.
    if (!f.enabled || f.option_count <= 0 || !p->provider_feature_option_get) return;
    ImGui::Indent(kIndent);
    for (int i = 0; i < f.option_count; ++i) {
        // Started from zero on each pass, and an option the provider cannot deliver is left out.
        ModOptionInfo o{};
        if (p->provider_feature_option_get(p->context, f.package_id, f.feature_id, i, &o))
            lumo_page_mod_option(m, &f, &o);
    }
    ImGui::Unindent(kIndent);
}

void host_picker(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    const ModProvider* p = m->host.mods;
    lumo_np_wrapped(theme, kLumoColText, "Everyone in this lobby runs the mods you pick here.",
                    kWrap);
    ImGui::BeginChild("##lobby_mod_list", ImVec2(520, 300), true);
    // Counting is pointless without the getter, so either slot missing gives an empty list.
    const int count = p->provider_feature_count && p->provider_feature_get
                          ? p->provider_feature_count(p->context)
                          : 0;
    int rows = 0;
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo f{};
        // Unlisted features are skipped but still use up an index, so i stays the provider's index
        // and not the row number.
        if (!p->provider_feature_get(p->context, i, &f) || !lumo_mods_feature_listed(p, &f))
            continue;
        ++rows;
        // The checkboxes all share the id "##en", so the index has to tell them apart.
        ImGui::PushID(i);
        bool on = f.enabled != 0;
        // The click changes a copy; f keeps the state read before it, so the options below follow
        // in the next frame.
        if (ImGui::Checkbox("##en", &on)) switch_feature(m, np, f, on);
        if (f.needs_attention) {
            ImGui::SameLine();
            lumo_np_text(theme, kLumoColWarning, "!");
            // Asks about the "!" just drawn, so it must stay directly behind it.
            if (f.status[0] && ImGui::IsItemHovered()) lumo_mods_tooltip(f.status);
        }
        ImGui::SameLine();
        lumo_np_text(theme, kLumoColText, lumo_np_field(f.name));
        ImGui::SameLine();
        char from[300];
        // Falls back to the package id when the package has no name.
        std::snprintf(from, sizeof from, "(%s %s)", f.package_name[0] ? f.package_name : f.package_id,
                      f.version);
        lumo_np_dim(theme, from);
        feature_options(m, f);
        ImGui::PopID();
    }
    if (rows == 0)
        lumo_np_dim(theme, lumo_mods_count_listed(p) > 0
                               ? "No mods enabled \xE2\x80\x94 vanilla match."
                               : "No mod features installed.");
    ImGui::EndChild();
}

// ---- guest: the host's plan ------------------------------------------------------------

struct PlanRead {
    // The provider's own count, not derived from the rows drawn, so an entry skipped in the list
    // does not change it.
    int missing = 0;
    int transfer = -1; // 0..99 while a transfer runs
    // Has to be known before the rows are drawn, because each row's button depends on it.
    bool downloads = true;
    // Raised by plan_row, so it is complete only after all rows have been drawn.
    bool other_image = false;
    // Rows really drawn; 0 with nothing missing means a match without mods.
    int rows = 0;
};

void get_button(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np, int index,
                const LumoLobbyModEntry& e, int progress, bool downloads) {
    const float size = ImGui::GetFrameHeight();
    // Right-aligned, but not left of the cursor, so a long row pushes the button on instead of
    // being covered. With a right edge of 512 and a size of 20 it sits at 488, or at 500 if the
    // text ends there.
    ImGui::SameLine(std::max(ImGui::GetCursorPosX(), ImGui::GetWindowContentRegionMax().x - size - 4));
    const std::string name(lumo_np_field(e.name)), version(lumo_np_field(e.version));
    char tip[320];
    // Only 0..99 is a running download and replaces the button by a bar; -1, -2 and 100 all show
    // the button.
    if (progress >= 0 && progress <= 99) {
        lumo_ui_progress_bar(static_cast<float>(progress) / 100.0f, ImVec2(size * 2, size * 0.5f));
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Downloading\xE2\x80\xA6 %d%%", progress);
        return;
    }
    if (!downloads)
        std::snprintf(tip, sizeof tip, "%s %s cannot be downloaded from the host in this build",
                      name.c_str(), version.c_str());
    else if (e.installed)
        std::snprintf(tip, sizeof tip,
                      "Get %s %s from the host again (replaces your copy \xE2\x80\x94 use this if "
                      "the mod is not working)",
                      name.c_str(), version.c_str());
    else
        std::snprintf(tip, sizeof tip, "Download %s %s from the host", name.c_str(),
                      version.c_str());
    if (!lumo_ui_icon_button("##get", size, downloads, theme, tip)) return;
    // A missing slot gives -1 and ends in the general failure message. Here -2 means another
    // download is running, whereas from np_lobby_mod_state it means this one failed.
    const int answer = np->np_download_one ? np->np_download_one(np->context, index) : -1;
    if (answer == -2)
        std::snprintf(m->mods_status, sizeof m->mods_status,
                      "Already downloading \xE2\x80\x94 let it finish, then get %s.", name.c_str());
    else if (answer != 0)
        std::snprintf(m->mods_status, sizeof m->mods_status, "Could not start the download for %s.",
                      name.c_str());
    else
        m->mods_status[0] = '\0';
}

void plan_row(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np, int index,
              const LumoLobbyModEntry& e, PlanRead* read) {
    ++read->rows;
    ImGui::PushID(index);
    ImGui::AlignTextToFramePadding(); // the row's texts sit level with its button
    lumo_np_text(theme, e.installed ? kLumoColAccent : kLumoColWarning, e.installed ? "OK" : "--");
    ImGui::SameLine();
    lumo_np_text(theme, kLumoColText, lumo_np_field(e.name));
    ImGui::SameLine();
    // The index is the entry's place in the host's plan and is used for both the state query and
    // the download request, so it must not be replaced by a row count.
    const int progress = np->np_lobby_mod_state ? np->np_lobby_mod_state(np->context, index) : -1;
    std::string status(lumo_np_field(e.status));
    // A failed download replaces the entry's own status; "not installed" only fills in when there
    // is none.
    if (progress == -2)
        status = "download failed";
    else if (status.empty() && !e.installed)
        status = "not installed";
    // Recognised by the word "image" in the status text, in lower case, so rewording that status
    // changes this result. It is tested after the replacement above, so a failed download does not
    // count.
    if (!e.installed && status.find("image") != std::string::npos) read->other_image = true;
    // Version 1.2 without a status of its own and not installed reads "1.2", a dash, then "not
    // installed"; the dash is left out when the status is empty.
    const std::string detail = lumo_np_field(e.version) +
                               (status.empty() ? "" : "  \xE2\x80\x94 ") + status +
                               (e.built_in ? "  [built-in]" : "");
    lumo_np_dim(theme, detail);
    get_button(m, theme, np, index, e, progress, read->downloads);
    const std::string runs = lumo_np_field(e.host_runs);
    ImGui::Indent(kIndent);
    // One line per newline-separated piece, empty ones skipped: "a\n\nb" gives two lines. Stepping
    // past the separator also ends the loop, since the last piece puts at beyond the size.
    for (size_t at = 0; at < runs.size();) {
        size_t end = runs.find('\n', at);
        if (end == std::string::npos) end = runs.size();
        if (end > at) lumo_np_dim(theme, "host runs: " + runs.substr(at, end - at));
        at = end + 1;
    }
    ImGui::Unindent(kIndent);
    ImGui::PopID();
}

// Called only with missing above 0, which also means the provider is present: without one
// guest_plan sets missing to 0.
void download_controls(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                       const PlanRead& read) {
    char text[400];
    std::snprintf(text, sizeof text, "%d mod(s) unavailable. The match cannot start until they are.",
                  read.missing);
    lumo_np_wrapped(theme, kLumoColWarning, text, kWrap);
    // Shown before the download offer because fetching the mods does not cure this case.
    if (read.other_image)
        lumo_np_wrapped(
            theme, kLumoColWarning,
            "One or more mods target a different dump of this game than yours. Downloading "
            "will not help \xE2\x80\x94 the host and you need the same disc image.",
            kWrap);
    if (!read.downloads) {
        lumo_np_wrapped(
            theme, kLumoColDimText,
            "This build cannot download mods from the host yet. Install them yourself to "
            "play. You can stay in the lobby \xE2\x80\x94 the match simply will not start "
            "until every player has them.",
            kWrap);
        // Without download support the buttons below would have nothing to do.
        return;
    }
    std::snprintf(text, sizeof text,
                  "Download All fetches the %d missing mod(s) one after another; the arrow beside "
                  "a row fetches just that one. Downloading runs the host's code on your machine "
                  "\xE2\x80\x94 only accept mods from a host you trust.",
                  read.missing);
    lumo_np_wrapped(theme, kLumoColDimText, text, kWrap);
    // While a transfer runs, Cancel takes the place of the download button, so a second one cannot
    // be started from here.
    if (read.transfer >= 0 && read.transfer <= 99) {
        lumo_ui_progress_bar(static_cast<float>(read.transfer) / 100.0f, ImVec2(320, 0));
        ImGui::SameLine();
        // The button is tested first so that it is drawn even if the provider has no cancel slot.
        if (ImGui::Button("Cancel", ImVec2(100, 0)) && np->np_cancel_transfer)
            np->np_cancel_transfer(np->context);
    } else if (ImGui::Button(read.missing > 1 ? "Download All" : "Download", ImVec2(200, 0))) {
        // A success clears the old message; a missing slot and a refusal share one text.
        if (np->np_download_all && np->np_download_all(np->context) == 0)
            m->mods_status[0] = '\0';
        else
            lumo_np_set(m->mods_status,
                        "The download did not start. Leave and re-join to be offered "
                        "these mods, or install them yourself.");
    }
}

void guest_plan(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np) {
    const ModProvider* p = m->host.mods;
    lumo_np_wrapped(
        theme, kLumoColText,
        "The host picks this lobby's mods. You will run this set when the match starts.", kWrap);
    PlanRead read;
    read.missing = np && np->np_lobby_mods_missing ? np->np_lobby_mods_missing(np->context) : 0;
    read.transfer = np && np->np_transfer_progress ? np->np_transfer_progress(np->context) : -1;
    // Downloads count as possible unless the provider says otherwise, so a missing slot keeps the
    // buttons enabled.
    read.downloads = !np || !np->np_can_download || np->np_can_download(np->context) != 0;
    ImGui::BeginChild("##lobby_plan_list", ImVec2(520, 260), true);
    const int count = plan_count(np);
    for (int i = 0; i < count; ++i) {
        LumoLobbyModEntry e;
        if (!fetch_plan(np, i, &e)) continue;
        const std::string id(lumo_np_field(e.package_id));
        // An installed entry that cannot be used here is left out. One not installed is always
        // listed, since its row is where the guest can fetch it.
        if (e.installed && !lumo_mods_feature_usable(p, id.c_str())) continue;
        plan_row(m, theme, np, i, e, &read);
    }
    if (read.rows == 0)
        lumo_np_dim(theme, "The host has not enabled any mods \xE2\x80\x94 vanilla match.");
    ImGui::EndChild();
    if (read.missing > 0)
        download_controls(m, theme, np, read);
    else if (read.rows > 0)
        lumo_np_text(theme, kLumoColAccent, "You have every mod this lobby needs.");
    char error[256] = {};
    if (np && np->np_transfer_error && np->np_transfer_error(np->context, error, sizeof error)) {
        // Terminated by hand before it is read as a string, so a message that fills the buffer
        // still ends inside it.
        error[sizeof error - 1] = '\0';
        if (error[0])
            lumo_np_wrapped(theme, kLumoColWarning, "Transfer failed: " + std::string(error),
                            kWrap);
    }
}

// The needed-file key of one entry: "package/feature".
std::string entry_key(const LumoModLobbyEntry& e) { return e.package_id + "/" + e.feature_id; }

// Feature "f" of package "p" with resource "r" adds "p/f/r;". The order counts too, so the same
// files in another order read as a change.
std::string key_list(const std::vector<LumoModLobbyEntry>& needed) {
    std::string keys;
    for (const LumoModLobbyEntry& e : needed)
        keys += entry_key(e) + "/" + lumo_np_field(e.resource.id) + ";";
    return keys;
}

void needed_row(LumoModel* m, const LumoTheme* theme, const LumoModLobbyEntry& e, int index) {
    ImGui::PushID(index);
    ImGui::Separator();
    lumo_np_text(theme, kLumoColText, lumo_np_field(e.resource.label));
    ImGui::SameLine();
    lumo_np_dim(theme, "(" + e.package_name + ")");
    if (e.resource.description[0]) {
        // The wrap position is measured from the window's left edge, so the cursor is added to
        // give 520 of text width.
        ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + 520.0f);
        lumo_np_dim(theme, lumo_np_field(e.resource.description));
        ImGui::PopTextWrapPos();
    }
    const std::string status = lumo_np_field(e.resource.status);
    lumo_np_text(theme, kLumoColWarning, status.empty() ? "Not selected" : status);
    // A file can be set and still be listed as needed, in which case the button offers to change
    // it.
    if (ImGui::Button(e.resource.path[0] ? "Change file" : "Select file"))
        lumo_mods_pick_resource(m, e.package_id.c_str(), e.feature_id.c_str(), &e.resource, nullptr);
    ImGui::PopID();
}

} // namespace

void lumo_page_lobby_mods(LumoModel* m, const LumoTheme* theme, const LumoNetplayProvider* np,
                          bool local_is_host) {
    // The helpers behind this page use the mod provider without testing it, so this check has to
    // stay in front of them.
    if (!m || !m->host.mods) return;
    if (!lumo_np_begin_modal("Lobby Mods", m->lobby_mods_open && !picker_open())) return;
    if (local_is_host)
        host_picker(m, theme, np);
    else
        guest_plan(m, theme, np);
    // Messages from a switch or download above appear in the same frame, since they are written
    // while the body is drawn.
    if (m->mods_status[0]) lumo_np_wrapped(theme, kLumoColWarning, m->mods_status, kWrap);
    if (ImGui::Button("Close", ImVec2(120, 0))) m->lobby_mods_open = 0;
    ImGui::EndPopup();
}

// Lists the files that the lobby's plan needs from installed mods; the result is built anew on
// each call, and is empty without a mod provider or its two resource slots.
std::vector<LumoModLobbyEntry> lumo_np_needed_files(const LumoModel* m,
                                                    const LumoNetplayProvider* np) {
    std::vector<LumoModLobbyEntry> out;
    const ModProvider* p = m ? m->host.mods : nullptr;
    if (!p || !p->provider_feature_resource_count || !p->provider_feature_resource_get)
        return out;
    const int count = plan_count(np);
    for (int i = 0; i < count; ++i) {
        LumoLobbyModEntry e;
        // A mod not installed yet is skipped; its files can only be asked for once it is there.
        if (!fetch_plan(np, i, &e) || !e.installed) continue;
        // Terminated in place because the entry is copied and handed on as a whole below.
        e.package_id[sizeof e.package_id - 1] = '\0';
        e.name[sizeof e.name - 1] = '\0';
        const std::string keys = lumo_np_field(e.resource_keys);
        // Splits at commas: "a,b" gives a and b. The last key puts at one past the size and ends
        // the loop; an empty text passes once and is skipped as an empty key.
        for (size_t at = 0; at <= keys.size();) {
            size_t end = keys.find(',', at);
            if (end == std::string::npos) end = keys.size();
            std::string key(keys.substr(at, end - at));
            at = end + 1;
            if (key.empty()) continue;
            // "package/feature", or a feature of the entry's own package.
            LumoLobbyModEntry owner = e;
            // For "other/feat" the copy's package becomes "other" and the key "feat"; plain "feat"
            // keeps the entry's package. Changing a fresh copy for each key keeps one key's
            // package from reaching the next.
            const size_t slash = key.find('/');
            if (slash != std::string::npos) {
                lumo_np_set(owner.package_id, key.substr(0, slash).c_str());
                key.erase(0, slash + 1);
            }
            lumo_mods_collect_entries(p, &owner, &out, key.c_str());
        }
    }
    return out;
}

// Turns a guest's hint, a list of keys separated by semicolons, into one line of labels.
// guest_states shows it behind the guest's name; keys that yield no label leave no gap in the
// line.
std::string lumo_np_member_hint_labels(const LumoModel* m, const char* hint, size_t size) {
    std::vector<std::string> labels;
    const ModProvider* p = m ? m->host.mods : nullptr;
    const std::string text = lumo_np_field(hint, size);
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find(';', at);
        if (end == std::string::npos) end = text.size();
        const std::string key(text.substr(at, end - at));
        at = end + 1;
        if (!key.empty()) lumo_mods_entries_for_key(p, &labels, key.c_str());
    }
    std::string joined;
    for (const std::string& label : labels)
        joined += (joined.empty() ? "" : ", ") + label;
    return joined;
}

void lumo_page_mod_files_needed(LumoModel* m, const LumoTheme* theme,
                                const LumoNetplayProvider* np, bool local_is_host) {
    if (!m || !m->host.mods) return;
    // Worked out again on each draw, so a row goes away as soon as its file no longer counts as
    // needed.
    const std::vector<LumoModLobbyEntry> needed = lumo_np_needed_files(m, np);
    const std::string keys = key_list(needed);
    if (keys != g_needed.keys) {
        // Opens by itself when the set grows or when nothing was needed before. Going from 3 files
        // to 2 does not reopen it after "Later", nor does swapping one file for another.
        if (needed.size() > g_needed.count || g_needed.keys.empty()) g_needed.open = true;
        g_needed.keys = keys;
        g_needed.count = needed.size();
    }
    // Has to come before the modal call, so the window closes as soon as the last file is settled.
    if (needed.empty()) g_needed.open = false;
    if (!lumo_np_begin_modal("Mod files needed", g_needed.open && !picker_open())) return;
    lumo_np_wrapped(theme, kLumoColText,
                    local_is_host ? "Mods enabled for this lobby use files from your own copy of "
                                    "other games. Select them before you start the match."
                                  : "The host enabled mods that use files from your own copy of "
                                    "other games. Select them so the match can start.",
                    kWrap);
    for (size_t i = 0; i < needed.size(); ++i)
        needed_row(m, theme, needed[i], static_cast<int>(i));
    ImGui::Separator();
    // Only the flag is cleared; the remembered keys stay, so the same set does not open the window
    // again in the next frame.
    if (ImGui::Button("Later", ImVec2(120, 0))) g_needed.open = false;
    ImGui::EndPopup();
}
