/*
 * Draws the mods page from the provider's callbacks, holding no list of its own: each frame asks
 * the provider for counts and records and draws what comes back. lumo_page_mods puts the ROM patch
 * box and load errors on top, then chooses the feature tab or the package tab, both built as a
 * filtered list on the left and a detail pane on the right. Selection, search text and status text
 * live in LumoModel, so they outlast a frame and both tabs share the search and status. Changes go
 * straight to the provider; a refusal puts its reason in mods_status, and enabling, option and
 * package changes also trigger the BIOS check.
 */
#include "launcher/pages/lumo_mods_page.h"

#include "launcher/lumo_input_capture.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_netplay_glue.h"
#include "launcher/lumo_patch.h"
#include "launcher/lumo_platform.h"
#include "launcher/pages/lumo_mod_files.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_mod_options.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_page_text.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// The tag is the short form for a list row, the word the long form for the detail pane and for
// searching. The colour is a theme index that coloured() resolves, not a packed colour value.
struct Badge {
    const char* tag;
    const char* word;
    int colour;
    const char* explanation;
};
// The order matters: badge_of finds an entry as badge number minus one, so EXP must stay first for
// 1 and DEV second for 2.
constexpr Badge kBadges[2] = {
    {"EXP", "EXPERIMENTAL", kLumoColWarning,
     "Works, but has not been validated on this game. Expect rough edges, and turn it off if "
     "something looks wrong."},
    {"DEV", "DEVELOPER", kLumoColAccent,
     "A work-in-progress instrument rather than a player feature. Released builds do not "
     "include it -- you are seeing it because this is a local build."},
};
// Any number other than 1 or 2 gives null, which callers take as "no badge"; a third badge needs
// both a new table entry and a wider test here.
const Badge* badge_of(const ModFeatureInfo& f) {
    return f.badge == 1 || f.badge == 2 ? &kBadges[f.badge - 1] : nullptr;
}

// Copies with truncation: the result is terminated within size bytes, and a null text becomes an
// empty string.
void put(char* out, size_t size, const char* text) {
    std::snprintf(out, size, "%s", text ? text : "");
}

// Uses TextUnformatted because names and messages from manifests may hold a percent sign, which a
// format call would try to interpret.
void coloured(const LumoTheme* theme, int colour, const char* text) {
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, colour));
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
}
void heading(const LumoTheme* theme, const char* text) {
    coloured(theme, kLumoColFocus, text);
    ImGui::Separator();
}

// A package without a display name is shown by its id, so the row and the "From" line are not left
// blank.
const char* package_label(const ModFeatureInfo& f) {
    return f.package_name[0] ? f.package_name : f.package_id;
}

// Clears the record before asking, so a failed fetch cannot leave the previous feature's fields
// behind. A provider without the callback counts as a failed fetch.
bool fetch_feature(const ModProvider* p, int index, ModFeatureInfo* out) {
    *out = ModFeatureInfo{};
    return p->provider_feature_get && p->provider_feature_get(p->context, index, out) != 0;
}

// The callback holds on to the model pointer, so the model must still exist when the picker
// reports back. An empty or null path means nothing was picked and leaves the status text alone.
void install_pick(LumoModel* model) {
    const ModProvider* p = model->host.mods;
    const char* extension =
        p->archive_extension && p->archive_extension[0] ? p->archive_extension : ".zip";
    const char* description = p->archive_description && p->archive_description[0]
                                  ? p->archive_description
                                  : "Mod package";
    lumo_ui_pick_file(model, "Install Mod Package", {std::string("*") + extension}, description,
                      [model](const char* path) {
                          if (!path || !path[0]) return;
                          // The provider is read from the model again when the callback runs
                          // instead of being captured, so the pointer is checked as it stands at
                          // that moment.
                          const ModProvider* mods = model->host.mods;
                          if (mods && mods->provider_install &&
                              mods->provider_install(mods->context, path))
                              put(model->mods_status, sizeof model->mods_status,
                                  "Package installed. Changes apply when you press PLAY.");
                          else
                              lumo_mods_error_text(model);
                      });
}

// Falls back to ".zip" just as install_pick does; the two must agree or the button would promise
// another file type than the picker filters for.
std::string install_label(const ModProvider* p) {
    return std::string("Install ") +
           (p->archive_extension && p->archive_extension[0] ? p->archive_extension : ".zip");
}

// Draws nothing, not even the separator, when the provider lacks either callback or reports no
// errors.
void load_errors(const ModProvider* p, const LumoTheme* theme) {
    if (!p->provider_load_error_count || !p->provider_load_error_get) return;
    const int count = p->provider_load_error_count(p->context);
    if (count <= 0) return;
    char title[128];
    // ImGui derives the header's identity from this text, so when the count changes, say from 1 to
    // 2, the header counts as a new one and starts open again.
    std::snprintf(title, sizeof title,
                  count == 1 ? "%d mod package could not be loaded"
                             : "%d mod packages could not be loaded",
                  count);
    if (ImGui::CollapsingHeader(title, ImGuiTreeNodeFlags_DefaultOpen)) {
        page_wrapped(theme, kLumoColDimText,
                         "These are not installed. Fix the manifest and restart, or run: vessik "
                         "validate <path>");
        for (int i = 0; i < count; ++i) {
            // The record is made afresh for each error, so a key from the error before cannot show
            // up under this one.
            ModDiagnosticInfo d{};
            if (!p->provider_load_error_get(p->context, i, &d)) continue;
            page_wrapped(theme, kLumoColWarning, d.message);
            if (d.key[0]) page_wrapped(theme, kLumoColDimText, d.key);
        }
    }
    ImGui::Separator();
}

// Pairs a copy of the feature with its provider index. Sorting changes the position but not the
// index: a feature fetched as number 4 that sorts to the top still selects 4, which is what
// mods_selected_feature stores.
struct Entry {
    int index;
    ModFeatureInfo info;
};

void feature_row(LumoModel* model, const LumoTheme* theme, const Entry& e) {
    const ModFeatureInfo& f = e.info;
    // Every row uses the same "##enabled" label, so package and feature id together keep the check
    // boxes apart. Both are needed, as two packages may use the same feature id; the two PopID
    // calls at the end must match.
    ImGui::PushID(f.package_id);
    ImGui::PushID(f.feature_id);
    // A local copy, refilled from the provider's record each frame: if the provider refuses the
    // change, the box falls back to the old state by itself.
    bool on = f.enabled != 0;
    if (ImGui::Checkbox("##enabled", &on)) lumo_mods_run_op(model, &f, on);
    // Must come directly after the check box, since IsItemHovered asks about the last item drawn.
    // The manifest texts go in as arguments and never as the format string.
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s %s\n%s%s%s", f.enabled ? "Disable" : "Enable", f.name, f.description,
                          f.status[0] ? "\n" : "", f.status);
    if (f.needs_attention) {
        ImGui::SameLine();
        coloured(theme, kLumoColWarning, "!");
        if (f.status[0] && ImGui::IsItemHovered()) lumo_mods_tooltip(f.status);
    }
    if (const Badge* b = badge_of(f)) {
        ImGui::SameLine();
        coloured(theme, b->colour, b->tag);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s\n%s", b->word, b->explanation);
    }
    ImGui::SameLine();
    char label[320];
    // The label has two lines, the name above the package and version, which is why the row is
    // given a height of 44. Overlong text is cut at the buffer's end.
    std::snprintf(label, sizeof label, "%s\n%s%s%s", f.name, package_label(f),
                  f.version[0] ? "  " : "", f.version);
    if (lumo_ui_data_selectable(label, e.index == model->mods_selected_feature,
                                ImVec2(0.0f, 44.0f)))
        model->mods_selected_feature = e.index;
    ImGui::PopID();
    ImGui::PopID();
}

// Expects a provider that passed lumo_mods_feature_api and a freshly fetched record; only the
// optional callbacks are tested here.
void feature_detail(LumoModel* model, const LumoTheme* theme, const ModFeatureInfo& f) {
    const ModProvider* p = model->host.mods;
    coloured(theme, kLumoColAccent, f.name);
    if (model->quick_mods_shown && p->provider_set_quick_mod) {
        bool quick = f.quick_mod != 0;
        // The provider is called only in the frame in which the box is clicked, because the left
        // side of && is false otherwise. The error text is then set only when that call returns 0.
        if (ImGui::Checkbox("Show in Quick Mods", &quick) &&
            !p->provider_set_quick_mod(p->context, f.package_id, f.feature_id, quick ? 1 : 0))
            lumo_mods_error_text(model);
    }
    const Badge* b = badge_of(f);
    if (b) {
        ImGui::SameLine();
        coloured(theme, b->colour, b->word);
    }
    if (f.group[0]) {
        ImGui::SameLine();
        coloured(theme, kLumoColDimText, f.group);
    }
    char from[256];
    std::snprintf(from, sizeof from, "%s %s%s%s", "From", package_label(f),
                  f.version[0] ? " " : "", f.version);
    coloured(theme, kLumoColDimText, from);
    lumo_page_mod_credit(f.author, f.credits, f.credit_count, theme);
    if (f.source_url[0]) {
        coloured(theme, kLumoColDimText, "Source: ");
        ImGui::SameLine(0.0f, 0.0f);
        lumo_page_mod_link(f.source_label[0] ? f.source_label : "Project page", f.source_url,
                           theme);
    }
    if (b) page_wrapped(theme, b->colour, b->explanation);
    if (f.description[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(f.description);
        ImGui::PopTextWrapPos();
    }
    if (f.camera_controls) {
        ImGui::Separator();
        coloured(theme, kLumoColFocus, "3D camera controls");
        page_wrapped(theme, kLumoColDimText,
                         f.enabled ? "This mod adds live camera input. Review the current "
                                     "right-stick and keyboard bindings before playing."
                                   : "Enable this feature to expose its camera bindings on the "
                                     "Controller page.");
        // The test on enabled comes first, so the button is not even drawn for a disabled feature;
        // the text above tells the user to enable it instead.
        if (f.enabled && ImGui::Button("Review Camera Bindings"))
            lumo_open_controller_page(model, 0);
    }
    lumo_page_mod_files(model, theme, f.package_id, &f);
    lumo_page_mod_validation(model, theme, &f);
    if (f.option_count <= 0 || !p->provider_feature_option_get) return;
    ImGui::Separator();
    // Starts out empty, so leading options without a group get no heading. Options keep the
    // provider's order: groups "", "Video", "Video", "" give the headings "Video" and then
    // "Configuration", and a group that returns later gets its heading again.
    std::string group;
    for (int i = 0; i < f.option_count; ++i) {
        ModOptionInfo o{};
        if (!p->provider_feature_option_get(p->context, f.package_id, f.feature_id, i, &o))
            continue;
        if (group != o.group) {
            ImGui::Dummy(ImVec2(0, 6.0f));
            heading(theme, o.group[0] ? o.group : "Configuration");
            group = o.group;
        }
        lumo_page_mod_option(model, &f, &o);
    }
}

} // namespace

// The feature view needs all five callbacks. If one is missing, lumo_page_mods falls back to the
// package view, which then also shows the enable box and options of each package. A null provider
// gives false.
bool lumo_mods_feature_api(const ModProvider* p) {
    return p && p->provider_feature_count && p->provider_feature_get &&
           p->provider_feature_option_get && p->provider_feature_enable &&
           p->provider_feature_set_option;
}

// Joins the text fields with blanks and looks for the search text as one substring, ignoring case.
// Words are not matched separately: "wide screen" finds only that exact sequence, though it may
// run across the blank between two neighbouring fields. An empty or null search matches
// everything.
bool lumo_mods_feature_matches(const ModFeatureInfo& f, const char* search) {
    if (!search || !search[0]) return true;
    std::string hay = f.name;
    for (const char* part : {f.feature_id, f.group, f.author, f.description, f.package_name,
                             f.package_id, f.status})
        hay += std::string(" ") + part;
    // Adds the long word, so typing "experimental" lists all features with that badge.
    if (const Badge* b = badge_of(f)) hay += std::string(" ") + b->word;
    return lumo_str_lower(hay.c_str()).find(lumo_str_lower(search)) != std::string::npos;
}

// Compares group, name, package id and feature id in turn, and the first difference decides. The
// group must stay the first key, because the feature list draws one header per run of equal
// groups. The comparison is by bytes, so capitals sort before small letters and an empty group
// comes first.
bool lumo_mods_feature_before(const ModFeatureInfo& a, const ModFeatureInfo& b) {
    const char* left[] = {a.group, a.name, a.package_id, a.feature_id};
    const char* right[] = {b.group, b.name, b.package_id, b.feature_id};
    for (size_t i = 0; i < 4; ++i) {
        const int order = std::strcmp(left[i], right[i]);
        if (order) return order < 0;
    }
    // Equal in all four keys means neither comes before the other; std::sort requires this, and
    // returning true here would break it.
    return false;
}

// Decides what lumo_page_mod_link may hand to the system's URL opener. The prefix test is
// case-sensitive and looks at nothing beyond the scheme.
bool lumo_mods_web_address(const char* url) {
    return url && (std::strncmp(url, "http://", 7) == 0 || std::strncmp(url, "https://", 8) == 0);
}

void lumo_page_mod_link(const char* label, const char* url, const LumoTheme* theme) {
    // Anything but an http or https address becomes plain text that cannot be clicked, with the
    // raw address in the tooltip.
    if (!lumo_mods_web_address(url)) {
        ImGui::TextUnformatted(label);
        if (url && url[0] && ImGui::IsItemHovered()) lumo_mods_tooltip(url);
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColAccent));
    // The address serves as the ID so that links with the same label, such as two called "Project
    // page", stay separate items.
    ImGui::PushID(url);
    if (lumo_ui_data_selectable(label, false, ImGui::CalcTextSize(label))) sdl3_open_url(url);
    ImGui::PopID();
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) lumo_mods_tooltip(url);
}

// Prints the author line and turns each credited name found in it into a link, going from left to
// right. With author "Red & Blue" and a link for "Blue", the first pass finds it at offset 6,
// prints "Red & " dimmed and then the link; the position is then at the end and the loop stops.
void lumo_page_mod_credit(const char* author, const ModCredit* links, int count,
                          const LumoTheme* theme) {
    if (!author || !author[0]) return;
    coloured(theme, kLumoColDimText, "by: ");
    const char* at = author;
    // At most the first 8 credits are read, and a negative count becomes 0, which leaves the whole
    // line as plain text.
    count = std::clamp(count, 0, 8);
    auto same_line = [] { ImGui::SameLine(0.0f, 0.0f); };
    while (*at) {
        const char* found = nullptr;
        const ModCredit* link = nullptr;
        for (int i = 0; links && i < count; ++i) {
            // Skipping empty names is also what lets the loop end: strstr finds an empty name at
            // the current position and its length of 0 would never move that position on.
            if (!links[i].name[0] || !links[i].url[0]) continue;
            const char* hit = std::strstr(at, links[i].name);
            // The earliest hit wins. The comparison is strict, so when two names start at the same
            // place the one listed first is taken.
            if (hit && (!found || hit < found)) {
                found = hit;
                link = &links[i];
            }
        }
        // Called before each piece because "by: " or the previous link has just ended its line;
        // zero spacing lets the pieces read as one sentence.
        same_line();
        if (!found) {
            coloured(theme, kLumoColDimText, at);
            return;
        }
        if (found > at) {
            ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColDimText));
            ImGui::TextUnformatted(at, found);
            ImGui::PopStyleColor();
            same_line();
        }
        // The offset within the author line tells apart two occurrences of the same name, which
        // would otherwise share one ID through their common address.
        ImGui::PushID(static_cast<int>(found - author));
        lumo_page_mod_link(link->name, link->url, theme);
        ImGui::PopID();
        at = found + std::strlen(link->name);
    }
}

// Draws the status text first, so it appears even when the provider offers no diagnostics; the
// "Validation" heading comes only with at least one entry.
void lumo_page_mod_validation(LumoModel* model, const LumoTheme* theme,
                              const ModFeatureInfo* f) {
    if (!model || !f) return;
    if (f->status[0]) page_wrapped(theme, f->needs_attention ? kLumoColWarning : kLumoColDimText, f->status);
    const ModProvider* p = model->host.mods;
    if (!p || !p->provider_diagnostic_count || !p->provider_diagnostic_get) return;
    const int count = p->provider_diagnostic_count(p->context, f->package_id, f->feature_id);
    if (count < 1) return;
    heading(theme, "Validation");
    for (int i = 0; i < count; ++i) {
        ModDiagnosticInfo d{};
        if (!p->provider_diagnostic_get(p->context, f->package_id, f->feature_id, i, &d)) continue;
        // Only severity 2 gets the warning colour; all other values are dimmed.
        page_wrapped(theme, d.severity == 2 ? kLumoColWarning : kLumoColDimText, d.message);
        char line[320];
        if (d.key[0]) {
            std::snprintf(line, sizeof line, "Resource: %s", d.key);
            page_wrapped(theme, kLumoColDimText, line);
        }
        if (d.related_feature_id[0]) {
            std::snprintf(line, sizeof line, "Also involved: %s%s%s", d.related_package_id,
                          d.related_package_id[0] ? " / " : "", d.related_feature_id);
            page_wrapped(theme, kLumoColDimText, line);
        }
    }
}

// The single route for switching a feature, used by the list rows and by Quick Mods. The
// conditions run from left to right and stop at the first failure, so the provider is called only
// for a listed feature and when lumo_disc_ready_or_rom agrees. Any failure, a null feature
// included, ends in the error text.
void lumo_mods_run_op(LumoModel* model, const ModFeatureInfo* feature, bool enable) {
    if (!model) return;
    const ModProvider* p = model->host.mods;
    const bool done = feature && p && p->provider_feature_enable && lumo_disc_ready_or_rom(model) &&
                      lumo_mods_feature_listed(p, feature) &&
                      p->provider_feature_enable(p->context, feature->package_id,
                                                 feature->feature_id, enable ? 1 : 0);
    if (!done)
        lumo_mods_error_text(model);
    else if (enable)
        lumo_mods_ask_required(model, feature->package_id, feature->feature_id, 0);
    lumo_mods_recheck_bios(model);
}

// All or nothing: either every enabled, unlocked feature is switched off, or those already
// switched are turned on again and false is returned.
bool lumo_mods_disable_all(LumoModel* model) {
    const ModProvider* p = model ? model->host.mods : nullptr;
    if (!p || !p->provider_feature_count || !p->provider_feature_get || !p->provider_feature_enable)
        return false;
    // All records are fetched before the first change, so switching cannot shift the indices
    // during the walk, and a failed fetch ends the call with nothing changed.
    std::vector<ModFeatureInfo> snapshot(
        static_cast<size_t>(std::max(0, p->provider_feature_count(p->context))));
    for (size_t i = 0; i < snapshot.size(); ++i) {
        if (!fetch_feature(p, static_cast<int>(i), &snapshot[i])) {
            lumo_mods_error_text(model);
            return false;
        }
    }
    // Points into snapshot, which must therefore not grow or shrink from here on.
    std::vector<const ModFeatureInfo*> switched;
    for (const ModFeatureInfo& f : snapshot) {
        // Locked features are passed over and stay enabled; they do not make the call fail.
        if (!f.enabled || lumo_mods_feature_locked(p, &f)) continue;
        if (p->provider_feature_enable(p->context, f.package_id, f.feature_id, 0)) {
            switched.push_back(&f);
            continue;
        }
        // The reason is copied before the rollback, because the provider calls below may replace
        // its error text.
        const std::string kept = p->provider_error ? lumo_str_or_empty(p->provider_error(p->context)) : "";
        // Undoes in reverse order: if A and B went off and C refuses, B comes back first and then
        // A, so each feature returns to the surroundings it was switched off in.
        for (auto it = switched.rbegin(); it != switched.rend(); ++it)
            p->provider_feature_enable(p->context, (*it)->package_id, (*it)->feature_id, 1);
        if (kept.empty())
            lumo_mods_error_text(model);
        else
            put(model->mods_status, sizeof model->mods_status, kept.c_str());
        return false;
    }
    lumo_mods_recheck_bios(model);
    put(model->mods_status, sizeof model->mods_status,
        "All mod features disabled. Changes apply on PLAY.");
    return true;
}

// Gathers, filters and sorts the features, settles the selection, and only then draws the list and
// the detail pane. Nothing is drawn while the wizard is open or the feature callbacks are
// incomplete.
void lumo_page_mod_features(LumoModel* model, const LumoTheme* theme) {
    if (!model || model->wizard_open) return;
    const ModProvider* p = model->host.mods;
    if (!lumo_mods_feature_api(p)) return;
    if (ImGui::Button(install_label(p).c_str())) install_pick(model);
    ImGui::SameLine();
    if (ImGui::Button("Disable all")) lumo_mods_disable_all(model);
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("Disable every installed mod feature");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", "Search features, groups, packages...",
                             model->mods_search, sizeof model->mods_search);
    if (model->mods_status[0]) page_wrapped(theme, kLumoColWarning, model->mods_status);

    const int count = p->provider_feature_count(p->context);
    int32_t& selected = model->mods_selected_feature;
    // Brings the stored index back into range after the list has shrunk: with 5 features left, a
    // selection of 7 becomes 4.
    if (count < 1)
        selected = 0;
    else if (selected >= count)
        selected = count - 1;
    std::vector<Entry> list;
    // Counts listed features before the search is applied, which lets the empty list below tell
    // "No matching features." from "No mod features installed."
    int listed = 0, first_listed = -1;
    bool selection_listed = false;
    for (int i = 0; i < count; ++i) {
        Entry e{i, {}};
        if (!fetch_feature(p, i, &e.info) || !lumo_mods_feature_listed(p, &e.info)) continue;
        ++listed;
        if (first_listed < 0) first_listed = i;
        // Noted before the search test, so a search that hides the selected feature does not
        // change the selection and its details stay open.
        if (i == selected) selection_listed = true;
        if (lumo_mods_feature_matches(e.info, model->mods_search)) list.push_back(e);
    }
    std::sort(list.begin(), list.end(), [](const Entry& a, const Entry& b) {
        return lumo_mods_feature_before(a.info, b.info);
    });
    // Moves the selection only if it points at something that is not listed: to the first row
    // shown, or, when the search hides every row, to the first listed feature.
    if (!selection_listed && listed > 0) selected = list.empty() ? first_listed : list[0].index;

    ImGui::BeginChild("##mod_feature_list", ImVec2(330.0f, 0.0f), true);
    const bool searching = model->mods_search[0] != 0;
    // Each pass handles one run of equal groups, i up to but not including end. The entry at i
    // always equals its own group, so end moves by at least one and the loop advances.
    for (size_t i = 0; i < list.size();) {
        const char* group = list[i].info.group;
        size_t end = i;
        while (end < list.size() && std::strcmp(list[end].info.group, group) == 0)
            ++end;
        // Forces the header open in every frame of a search, so that matches cannot stay hidden
        // under a group the user had closed.
        if (searching) ImGui::SetNextItemOpen(true);
        const bool open =
            group[0] ? lumo_ui_data_header(group, ImGuiTreeNodeFlags_DefaultOpen)
                     : ImGui::CollapsingHeader("General##general", ImGuiTreeNodeFlags_DefaultOpen);
        if (open)
            for (size_t k = i; k < end; ++k)
                feature_row(model, theme, list[k]);
        i = end;
    }
    if (list.empty())
        coloured(theme, kLumoColDimText, listed ? "No matching features." : "No mod features installed.");
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_feature_detail", ImVec2(0.0f, 0.0f), true);
    ModFeatureInfo f{};
    // Fetched again instead of taken from the list, because a click on a row above may just have
    // changed the selection or the enabled state.
    if (!listed || !fetch_feature(p, selected, &f) || !lumo_mods_feature_listed(p, &f))
        coloured(theme, kLumoColDimText, "Install or select a feature to configure it.");
    else
        feature_detail(model, theme, f);
    ImGui::EndChild();
}

namespace {

// Serves both for packages and for package options, whose callers fill the four slots differently;
// the pointers must not be null, since they are joined into a std::string.
bool package_matches(const char* name, const char* id, const char* author,
                     const char* description, const char* search) {
    if (!search || !search[0]) return true;
    const std::string hay = std::string(name) + " " + id + " " + author + " " + description;
    return lumo_str_lower(hay.c_str()).find(lumo_str_lower(search)) != std::string::npos;
}

// Fits the LumoModChoiceFetch signature; the feature id is left unnamed because a package option
// belongs to no feature.
bool package_choice(const LumoModel* model, const char* package_id, const char*,
                    const char* option_id, int index, ModChoiceInfo* out) {
    const ModProvider* p = model ? model->host.mods : nullptr;
    return p && p->provider_choice_get &&
           p->provider_choice_get(p->context, package_id, option_id, index, out) != 0;
}

// The package-level counterpart of the option loop in feature_detail, with the search applied to
// each option as well. Drawn only when the provider lacks the feature callbacks.
void package_options(LumoModel* model, const LumoTheme* theme, const ModPackageInfo& pkg) {
    const ModProvider* p = model->host.mods;
    if (!p->provider_option_get) return;
    std::string group;
    for (int i = 0; i < pkg.option_count; ++i) {
        ModOptionInfo o{};
        if (!p->provider_option_get(p->context, pkg.id, i, &o)) continue;
        // Description and group share the description slot of package_matches. Package id and
        // author are searched too, so a search for either keeps all options of the package
        // visible.
        const std::string about = std::string(o.description) + " " + o.group;
        if (!package_matches(o.label, pkg.id, pkg.author, about.c_str(), model->mods_search))
            continue;
        if (group != o.group) {
            heading(theme, o.group[0] ? o.group : "General");
            group = o.group;
        }
        ImGui::PushID(o.id);
        // The widget edits this copy in place; the provider's own value changes only through
        // provider_set_option below.
        char value[128];
        put(value, sizeof value, o.value);
        const bool changed =
            lumo_page_mod_option_widget(model, &o, pkg.id, nullptr, package_choice, value,
                                        sizeof value);
        if (o.description[0] && ImGui::IsItemHovered()) lumo_mods_tooltip(o.description);
        if (changed) {
            if (!p->provider_set_option ||
                !p->provider_set_option(p->context, pkg.id, o.id, value))
                lumo_mods_error_text(model);
            // Runs after a refusal too, as in lumo_mods_run_op.
            lumo_mods_recheck_bios(model);
        }
        ImGui::PopID();
    }
}

// With features set, the enable box and the options are left out, because switching and
// configuring then happen per feature on the other tab.
void package_detail(LumoModel* model, const LumoTheme* theme, const ModPackageInfo& pkg,
                    bool features) {
    const ModProvider* p = model->host.mods;
    coloured(theme, kLumoColAccent, pkg.name);
    ImGui::SameLine();
    coloured(theme, kLumoColDimText, pkg.version);
    lumo_page_mod_credit(pkg.author, pkg.credits, pkg.credit_count, theme);
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(pkg.description);
    ImGui::PopTextWrapPos();
    if (pkg.source_url[0]) {
        coloured(theme, kLumoColDimText, "Source: ");
        ImGui::SameLine(0.0f, 0.0f);
        lumo_page_mod_link(pkg.source_label[0] ? pkg.source_label : "Project page",
                           pkg.source_url, theme);
    }
    if (pkg.license[0]) {
        char line[96];
        std::snprintf(line, sizeof line, "License: %s", pkg.license);
        coloured(theme, kLumoColDimText, line);
    }
    if (!features) {
        bool on = pkg.enabled != 0;
        if (ImGui::Checkbox("Enabled", &on)) {
            if (!p->provider_enable || !p->provider_enable(p->context, pkg.id, on ? 1 : 0))
                lumo_mods_error_text(model);
            lumo_mods_recheck_bios(model);
        }
    }
    // The version combo appears only if there is a choice, meaning more than one installed
    // version, and all three callbacks exist.
    if (p->provider_version_count && p->provider_version_get && p->provider_select &&
        p->provider_version_count(p->context, pkg.id) > 1) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(170.0f);
        // A custom preview means that BeginCombo draws no text of its own.
        // lumo_ui_data_combo_preview supplies it below, outside this block, so that it also
        // appears while the combo is closed.
        if (ImGui::BeginCombo("##mod_version", nullptr, ImGuiComboFlags_CustomPreview)) {
            const int count = p->provider_version_count(p->context, pkg.id);
            for (int i = 0; i < count; ++i) {
                ModVersionInfo v{};
                if (!p->provider_version_get(p->context, pkg.id, i, &v)) continue;
                ImGui::PushID(i);
                if (lumo_ui_data_selectable(v.version, v.selected != 0) &&
                    !p->provider_select(p->context, pkg.id, v.version))
                    lumo_mods_error_text(model);
                // Puts the focus on the current version in the first frame of the open list only;
                // doing so in every frame would interfere with keyboard navigation.
                if (v.selected && ImGui::IsWindowAppearing()) ImGui::SetItemDefaultFocus();
                ImGui::PopID();
            }
            ImGui::EndCombo();
        }
        lumo_ui_data_combo_preview(pkg.version);
        if (ImGui::IsItemHovered()) ImGui::SetTooltip("Select an installed version (rollback)");
    }
    if (pkg.removable) {
        ImGui::SameLine();
        // The popup is found by this name, so it must be the same string as in BeginPopupModal,
        // and both calls must run under the same ID stack.
        if (ImGui::Button("Remove")) ImGui::OpenPopup("Remove mod package?");
        if (ImGui::BeginPopupModal("Remove mod package?", nullptr,
                                   ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::Text("Remove %s %s from this installation?", pkg.name, pkg.version);
            if (ImGui::Button("Cancel", ImVec2(110.0f, 0.0f))) ImGui::CloseCurrentPopup();
            ImGui::SameLine();
            if (ImGui::Button("Remove", ImVec2(110.0f, 0.0f))) {
                if (p->provider_remove && p->provider_remove(p->context, pkg.id, pkg.version)) {
                    // Moves the selection up one place, 3 to 2, while 0 stays 0. In the next frame
                    // lumo_page_mod_packages checks whether that entry is usable and picks another
                    // if not.
                    if (model->mods_selected_package > 0) --model->mods_selected_package;
                } else {
                    lumo_mods_error_text(model);
                }
                ImGui::CloseCurrentPopup();
            }
            ImGui::EndPopup();
        }
    }
    ImGui::Separator();
    if (!features) package_options(model, theme, pkg);
}

// Succeeds only if the record was fetched and lumo_mods_feature_usable accepts the package, so
// callers skip both cases alike. The caller must have checked that provider_package_get exists.
bool fetch_package(const ModProvider* p, int index, ModPackageInfo* out) {
    *out = ModPackageInfo{};
    return p->provider_package_get(p->context, index, out) != 0 &&
           lumo_mods_feature_usable(p, out->id);
}

} // namespace

void lumo_page_mod_packages(LumoModel* model, const LumoTheme* theme) {
    if (!model || model->wizard_open) return;
    const ModProvider* p = model->host.mods;
    if (!p || !p->provider_package_count || !p->provider_package_get) return;
    const bool features = lumo_mods_feature_api(p);
    if (ImGui::Button(install_label(p).c_str())) install_pick(model);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(300.0f);
    ImGui::InputTextWithHint("##mod_search", "Search mods and options...", model->mods_search,
                             sizeof model->mods_search);
    if (model->mods_status[0]) {
        ImGui::SameLine();
        coloured(theme, kLumoColWarning, model->mods_status);
    }
    const int count = p->provider_package_count(p->context);
    int32_t& selected = model->mods_selected_package;
    ImGui::BeginChild("##mod_list", ImVec2(300.0f, 0.0f), true);
    // The first usable package is noted before the search is applied, so it can serve as the
    // fallback selection even if the search hides it.
    int first = -1, drawn = 0;
    bool selection_usable = false;
    for (int i = 0; i < count; ++i) {
        ModPackageInfo pkg;
        if (!fetch_package(p, i, &pkg)) continue;
        if (first < 0) first = i;
        if (i == selected) selection_usable = true;
        if (!package_matches(pkg.name, pkg.id, pkg.author, pkg.description, model->mods_search))
            continue;
        ++drawn;
        char label[256];
        if (features)
            std::snprintf(label, sizeof label, "%s\n%s", pkg.name, pkg.version);
        else
            std::snprintf(label, sizeof label, "%s\n%s  %s", pkg.name, pkg.version,
                          pkg.enabled ? "[enabled]" : "[disabled]");
        // The index keeps rows apart when two packages have the same name and version and hence
        // the same label.
        ImGui::PushID(i);
        if (lumo_ui_data_selectable(label, i == selected, ImVec2(0.0f, 52.0f))) selected = i;
        ImGui::PopID();
        if (pkg.needs_attention) page_wrapped(theme, kLumoColWarning, pkg.status);
    }
    if (!drawn) coloured(theme, kLumoColDimText, "No matching packages.");
    // No range clamp is needed: a selection of 6 among 4 packages never matches an index in the
    // loop, so it falls back to the first usable one here.
    if (!selection_usable && first >= 0) selected = first;
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##mod_detail", ImVec2(0.0f, 0.0f), true);
    ModPackageInfo pkg;
    if (first < 0 || !fetch_package(p, selected, &pkg))
        coloured(theme, kLumoColDimText, "Install or select a package to configure it.");
    else
        package_detail(model, theme, pkg, features);
    ImGui::EndChild();
}

// Works without a mod provider; it depends only on has_rom_patch and the patch settings.
void lumo_page_rom_patch(LumoModel* model, const LumoTheme* theme) {
    if (!model || !model->host.has_rom_patch) return;
    ImGui::BeginChild("##rom_patch", ImVec2(0.0f, 170.0f), true);
    lumo_ui_section_header("ROM PATCH");
    bool on = model->settings.patch_enabled != 0;
    if (ImGui::Checkbox("Enable ROM patch", &on)) lumo_patch_toggle(model);
    const float right = ImGui::GetContentRegionMax().x;
    // Sets the two buttons against the right edge: 95 for Browse, 70 for Clear and 8 between them
    // make 173, so with an edge at 600 the first starts at 427. The numbers must follow the button
    // sizes and the spacing below.
    ImGui::SameLine(right - 95.0f - 70.0f - 8.0f);
    if (ImGui::Button("Browse...", ImVec2(95.0f, 28.0f)))
        lumo_ui_pick_file(model, "Select ROM patch", {"*.ips", "*.ips32", "*.bps"}, "ROM patches",
                          [model](const char* path) {
                              if (path && path[0]) lumo_patch_set_file(model, path);
                          });
    ImGui::SameLine(0.0f, 8.0f);
    // Read once and kept, because Clear may change the path between BeginDisabled and EndDisabled;
    // testing the path again could leave the pair unbalanced.
    const bool has_patch = model->settings.patch_path[0] != 0;
    if (!has_patch) ImGui::BeginDisabled();
    if (ImGui::Button("Clear", ImVec2(70.0f, 28.0f))) lumo_patch_clear(model);
    if (!has_patch) ImGui::EndDisabled();
    char shown[384];
    lumo_ui_ellipsize_left(has_patch ? model->settings.patch_path : "No patch selected",
                           ImGui::GetContentRegionAvail().x, shown, sizeof shown);
    coloured(theme, kLumoColDimText, shown);
    if (has_patch && ImGui::IsItemHovered()) lumo_mods_tooltip(model->settings.patch_path);
    if (model->host.patch_help && model->host.patch_help[0]) {
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextUnformatted(model->host.patch_help);
        ImGui::PopTextWrapPos();
    }
    if (model->patch_status[0]) coloured(theme, kLumoColFocus, model->patch_status);
    ImGui::EndChild();
}

// A flat list of the features marked for quick access. The section header is drawn even if there
// is no model or provider, and nothing below it.
void lumo_page_quick_mods(LumoModel* model) {
    lumo_ui_section_header("Quick Mods");
    const ModProvider* p = model ? model->host.mods : nullptr;
    if (!p || !p->provider_feature_count || !p->provider_feature_get || !p->provider_feature_enable)
        return;
    // Copies are collected before drawing, so a toggle in the loop below cannot disturb the list
    // being walked.
    std::vector<ModFeatureInfo> quick;
    const int count = p->provider_feature_count(p->context);
    for (int i = 0; i < count; ++i) {
        ModFeatureInfo f{};
        if (fetch_feature(p, i, &f) && f.quick_mod && lumo_mods_feature_listed(p, &f))
            quick.push_back(f);
    }
    std::sort(quick.begin(), quick.end(), lumo_mods_feature_before);
    // Held for the whole list so that BeginDisabled and EndDisabled pair up even if a toggle
    // changes the answer.
    const bool ready = lumo_disc_ready_or_rom(model);
    if (!ready) ImGui::BeginDisabled();
    ImGui::BeginChild("##quick_mod_list", ImVec2(0.0f, 0.0f), false);
    for (const ModFeatureInfo& f : quick) {
        ImGui::PushID(f.package_id);
        ImGui::PushID(f.feature_id);
        // A feature that needs attention explains itself through its own status; the others show
        // the last general message, if there is one.
        const char* tip = f.needs_attention ? f.status : model->mods_status;
        bool on = f.enabled != 0;
        const bool toggle = lumo_ui_data_checkbox(f.name, &on);
        // Hovering over a disabled item normally does not count; the flag lets the reason be read
        // while the list is greyed out.
        if (tip[0] && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            lumo_mods_tooltip(tip);
        if (toggle) lumo_mods_run_op(model, &f, !f.enabled);
        ImGui::PopID();
        ImGui::PopID();
    }
    ImGui::EndChild();
    if (!ready) ImGui::EndDisabled();
}

// The ROM patch box comes first and does not need a provider; everything after it does.
void lumo_page_mods(LumoModel* model, const LumoTheme* theme) {
    if (!model) return;
    const ModProvider* p = model->host.mods;
    if (model->host.has_rom_patch) {
        lumo_page_rom_patch(model, theme);
        if (p) ImGui::Dummy(ImVec2(0.0f, 8.0f));
    }
    if (!p) return;
    load_errors(p, theme);
    const bool features = lumo_mods_feature_api(p);
    // Without the feature callbacks the feature tab would draw nothing and the tab buttons are
    // hidden, so the package tab is forced before the choice below.
    if (!features) model->mods_tab = 1;
    if (features) {
        if (ImGui::RadioButton("Features", model->mods_tab == 0)) model->mods_tab = 0;
        ImGui::SameLine();
        if (ImGui::RadioButton("Installed packages", model->mods_tab == 1)) model->mods_tab = 1;
    }
    if (model->mods_tab == 0)
        lumo_page_mod_features(model, theme);
    else
        lumo_page_mod_packages(model, theme);
}
