/*
 * Shows the file slots of a mod feature and fills them. A row's button and the chain that asks for
 * required files both go through lumo_mods_pick_resource, whose request outlives the frame and
 * ends in lumo_mods_verify_file, where the path goes to the provider or to an import job. Slots
 * are read from the provider anew for each use, and messages to the player go into the model's
 * mods_status. The last two functions reduce required slots to lists without repeated labels.
 */
#include "launcher/pages/lumo_mod_files.h"

#include "launcher/lumo_game.h"
#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/lumo_online_provider.h"
#include "launcher/pages/lumo_mod_job.h"
#include "launcher/pages/lumo_mod_options.h"
#include "launcher/pages/lumo_picker_front.h"
#include "launcher/pages/lumo_widgets.h"
#include "platform/sdl3_compat.h"
#include "services/cmdline.h"

#include <imgui.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace {

// The format is a literal with one %s and the label is its argument, so a percent sign in a label
// or path prints as it is. A new message replaces the last one and is cut to the field's size.
void put(LumoModel* model, const char* format, const char* label) {
    std::snprintf(model->mods_status, sizeof model->mods_status, format, label);
}

// The provider's callbacks are optional. The rows and lumo_mods_ask_required call these three
// without another test, so this check has to come first.
bool resource_slots(const ModProvider* p) {
    return p && p->provider_feature_resource_count && p->provider_feature_resource_get &&
           p->provider_feature_resource_set_path;
}

// Either exact spelling means a folder; other formats get the file picker.
bool folder_resource(const ModResourceInfo& r) {
    return std::strcmp(r.format, "directory") == 0 || std::strcmp(r.format, "folder") == 0;
}

// Every resource of the feature that can be fetched, in order.
std::vector<ModResourceInfo> resources_of(const ModProvider* p, const char* package,
                                          const char* feature) {
    std::vector<ModResourceInfo> list;
    // Setting a path is not required here, so the lists below also work with a provider that can
    // only report its slots.
    if (!p || !p->provider_feature_resource_count || !p->provider_feature_resource_get) return list;
    const int count = p->provider_feature_resource_count(p->context, package, feature);
    for (int i = 0; i < count; ++i) {
        ModResourceInfo r{};
        // A slot that cannot be read is skipped, so a place in this list may differ from the
        // provider's index.
        if (p->provider_feature_resource_get(p->context, package, feature, i, &r))
            list.push_back(r);
    }
    return list;
}

void resource_row(LumoModel* model, const LumoTheme* theme, const char* package_id,
                  const ModFeatureInfo* feature, const ModResourceInfo& r) {
    const ModProvider* p = model->host.mods;
    // Rows repeat the same button labels; the resource id keeps their ImGui ids apart.
    ImGui::PushID(r.id);
    if (r.required)
        ImGui::TextUnformatted(r.label);
    else
        ImGui::Text("%s %s", r.label, "(optional)");
    ImGui::PushTextWrapPos(0.0f);
    if (r.description[0]) ImGui::TextUnformatted(r.description);
    const bool texture_pack = std::strcmp(r.file_description, "HD texture pack") == 0;
    ImVec4 colour = lumo_ui_colour(theme, kLumoColDimText);
    // A valid slot is green for a texture pack and accent coloured otherwise. An invalid one warns
    // only if it is required or has a path, and its status does not begin with one of the two
    // not-installed texts. An optional slot without a path stays dim, while a required one with an
    // empty status reads "Not selected" in the warning colour.
    if (r.valid)
        colour = texture_pack ? ImVec4(0.25f, 0.8f, 0.35f, 1.0f) : lumo_ui_colour(theme, kLumoColAccent);
    else if (std::strncmp(r.status, "Not installed", 13) != 0 &&
             std::strncmp(r.status, "No texture pack installed", 25) != 0 &&
             (r.required || r.path[0]))
        colour = lumo_ui_colour(theme, kLumoColWarning);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(r.status[0] ? r.status : "Not selected");
    ImGui::PopStyleColor();
    ImGui::PopTextWrapPos();
    if (r.path[0]) {
        ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColDimText));
        ImGui::TextUnformatted(lumo_path_file_name(r.path));
        ImGui::PopStyleColor();
        // The hover test refers to the file name just drawn; the tooltip gives its full path.
        if (ImGui::IsItemHovered()) lumo_mods_tooltip(r.path);
    }
    const bool folder = folder_resource(r);
    const char* pick = texture_pack ? "Select Texture Pack Folder"
                       : r.path[0]  ? (folder ? "Change folder" : "Change file")
                                    : (folder ? "Select folder" : "Select file");
    if (ImGui::Button(pick)) lumo_mods_pick_resource(model, package_id, feature->feature_id, &r, {});
    // Only an optional slot can be emptied; a required one can only be changed. The empty path
    // passed below is the request to clear.
    if (!r.required && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Clear selection")) {
            if (p->provider_feature_resource_set_path(p->context, package_id, feature->feature_id,
                                                      r.id, ""))
                put(model, "%s selection cleared. Changes apply on PLAY.", r.label);
            else
                lumo_mods_error_text(model);
        }
    }
    // r is the copy read before any click, so after a clear this button and the old path remain
    // until the next frame.
    if (folder && r.path[0]) {
        ImGui::SameLine();
        if (ImGui::Button("Open folder")) {
            std::string uri, error;
            if (lumo_mods_folder_uri(r.path, &uri, &error)) {
                if (sdl3_open_url(uri.c_str())) {
                    put(model, "%s opened.", r.label);
                } else {
                    // The text in error decides whether a failure is reported, so an empty message
                    // from SDL is replaced; otherwise the click would seem to do nothing.
                    error = sdl3_error();
                    if (error.empty()) error = "The system folder opener failed.";
                }
            }
            if (!error.empty()) put(model, "Could not open folder: %s", error.c_str());
        }
    }
    ImGui::PopID();
}

} // namespace

std::string lumo_mods_file_uri(const char* path) {
    // A relative path is taken from the working folder; the address names the folder in full.
    char full[1024];
    // A leading slash of either kind or a drive letter counts as rooted on any platform, so such a
    // path does not get the working folder put in front.
    const bool rooted =
        path && (path[0] == '/' || path[0] == '\\' ||
                 (std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':'));
    // path now points into full, which is why the buffer is declared outside this statement. If
    // the call fails, the relative path is used as it is.
    if (path && !rooted && path_make_absolute(path, full, sizeof full)) path = full;
    std::string text = std::filesystem::path(path ? path : "").lexically_normal().string();
    std::replace(text.begin(), text.end(), '\\', '/');
    // Reading the second character is in bounds because the first is known not to be the
    // terminator.
    const bool network = path && (path[0] == '/' || path[0] == '\\') &&
                         (path[1] == '/' || path[1] == '\\');
    // Normalising may fold the two leading slashes of a network path into one, which would turn
    // the server into a local folder; the lost slash is put back.
    if (network && text.rfind("//", 0) != 0) text = (text[0] == '/' ? "/" : "//") + text;
    // A network path brings its own two slashes, a rooted one its third, and a drive path none, so
    // the prefix makes up the difference.
    std::string uri = text.rfind("//", 0) == 0 ? "file:" : text[0] == '/' ? "file://" : "file:///";
    static const char* hex = "0123456789ABCDEF";
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // A colon stays only as the second character with a slash after it, as in "C:/"; elsewhere
        // it becomes %3A.
        const bool drive = c == ':' && i == 1 && text.size() >= 3 && text[2] == '/';
        if (std::isalnum(c) || std::strchr("-._~/", c) || drive) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            // The high half of the byte, then the low: a space, 0x20, gives 2 and 0, hence %20.
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Both strings must be given and are cleared first, so text from an earlier call cannot pass for
// this one's result. The address is set only when true is returned.
bool lumo_mods_folder_uri(const char* path, std::string* uri, std::string* error) {
    uri->clear();
    error->clear();
    if (!path || !path[0]) {
        *error = "No folder selected.";
        return false;
    }
    // The error codes cover the file system queries, but building or converting a path can still
    // throw, and that has to end as a message as well.
    try {
        std::error_code ec;
        const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
        std::filesystem::file_status status;
        if (!ec) status = std::filesystem::symlink_status(absolute, ec);
        if (ec) {
            *error = ec.message();
            return false;
        }
        if (std::filesystem::is_directory(status)) {
            *uri = lumo_mods_file_uri(path);
            return true;
        }
        *error = "The selected folder does not exist.";
    } catch (const std::exception& e) {
        *error = std::string("Invalid folder path: ") + e.what();
    }
    return false;
}

// Receives the picker's answer; a null or empty path means nothing was picked.
void lumo_mods_verify_file(const LumoModPickRequest& request, const char* path) {
    bool verified = false;
    const ModProvider* p = request.provider;
    if (path && path[0]) {
        if (request.import) {
            // The import has only been started here, so verified stays false and a follow-up must
            // not take the file as accepted.
            lumo_job_start_import(request.model, request.package_id.c_str(),
                                  request.feature_id.c_str(), request.resource_id.c_str(), path);
        } else if (p->provider_feature_resource_set_path(p->context, request.package_id.c_str(),
                                                         request.feature_id.c_str(),
                                                         request.resource_id.c_str(), path)) {
            put(request.model, "%s verified. Changes apply on PLAY.", request.label.c_str());
            verified = true;
        } else {
            lumo_mods_error_text(request.model);
        }
    }
    // Comes last, so that a follow-up opening the next picker finds this file's result already
    // stored. A null path tells it of a cancel; a path with false means refused or handed to an
    // import.
    if (request.follow_up) request.follow_up(path && path[0] ? path : nullptr, verified);
}

void lumo_mods_pick_resource(LumoModel* model, const char* package_id, const char* feature_id,
                             const ModResourceInfo* resource, LumoModPickFollowUp follow_up) {
    const ModProvider* p = model ? model->host.mods : nullptr;
    if (!p || !p->provider_feature_resource_set_path || !resource) return;
    // The picker may answer after the caller's strings and resource are gone, so the request keeps
    // copies and the callback shares ownership of it. Model and provider stay plain pointers and
    // must outlive the picker. A resource marked for import is treated as an ordinary file when
    // the provider has no import callback.
    auto request = std::make_shared<LumoModPickRequest>();
    *request = {model,      p, package_id, feature_id, resource->id, resource->label,
                resource->import && p->provider_import_resource, std::move(follow_up)};
    auto done = [request](const char* path) { lumo_mods_verify_file(*request, path); };
    if (folder_resource(*resource)) {
        lumo_ui_pick_folder(model, resource->label, done);
        return;
    }
    std::vector<std::string> patterns;
    // Splits at commas and drops empty pieces: "*.iso,,*.bin" gives two patterns. Spaces are not
    // trimmed.
    for (const char* at = resource->file_patterns; *at;) {
        const char* comma = std::strchr(at, ',');
        const std::string piece = comma ? std::string(at, comma) : std::string(at);
        if (!piece.empty()) patterns.push_back(piece);
        if (!comma) break;
        at = comma + 1;
    }
    lumo_ui_pick_file(model, resource->label, patterns,
                      resource->file_description[0] ? resource->file_description : nullptr, done);
}

// Opens one picker, for the first required slot without a path at or after first, and goes on from
// the answer. With slots 1 and 2 of three empty it asks for 1, and once that is verified starts
// again at 2. A cancel, a refused file or an import ends the chain.
void lumo_mods_ask_required(LumoModel* model, const char* package_id, const char* feature_id,
                            int first) {
    const ModProvider* p = model ? model->host.mods : nullptr;
    if (!resource_slots(p)) return;
    const int count = p->provider_feature_resource_count(p->context, package_id, feature_id);
    for (int i = std::max(0, first); i < count; ++i) {
        ModResourceInfo r{};
        if (!p->provider_feature_resource_get(p->context, package_id, feature_id, i, &r) ||
            !r.required || r.path[0])
            continue;
        // Copied for the callback, which may run after the caller's pointers and r have gone.
        const std::string package = package_id, feature = feature_id, label = r.label;
        lumo_mods_pick_resource(model, package_id, feature_id, &r,
                                [=](const char* path, bool verified) {
                                    if (verified)
                                        lumo_mods_ask_required(model, package.c_str(),
                                                               feature.c_str(), i + 1);
                                    else if (!path)
                                        put(model,
                                            "%s not selected. Select it under Files before PLAY.",
                                            label.c_str());
                                });
        // One picker at a time; later slots wait for the callback.
        return;
    }
}

void lumo_page_mod_files(LumoModel* model, const LumoTheme* theme, const char* package_id,
                         const ModFeatureInfo* feature) {
    const ModProvider* p = model ? model->host.mods : nullptr;
    // A feature without slots gets no separator or heading either.
    if (!resource_slots(p) || !feature ||
        p->provider_feature_resource_count(p->context, package_id, feature->feature_id) <= 0)
        return;
    ImGui::Separator();
    ImGui::PushStyleColor(ImGuiCol_Text, lumo_ui_colour(theme, kLumoColFocus));
    ImGui::TextUnformatted("Files");
    ImGui::PopStyleColor();
    // The rows draw from a copied list, so a button that changes the provider's data midway does
    // not disturb the loop.
    for (const ModResourceInfo& r : resources_of(p, package_id, feature->feature_id))
        resource_row(model, theme, package_id, feature, r);
}

void lumo_mods_entries_for_key(const ModProvider* provider, std::vector<std::string>* out,
                               const char* key) {
    // The key splits at its first slash, so "a/b/c" means package "a" and feature "b/c". A key
    // without a slash adds nothing.
    const char* slash = key ? std::strchr(key, '/') : nullptr;
    if (!slash || !out) return;
    const std::string package(key, slash), feature(slash + 1);
    std::vector<std::string> labels;
    for (const ModResourceInfo& r : resources_of(provider, package.c_str(), feature.c_str()))
        if (r.required) labels.push_back(r.label);
    // A feature without required files is still listed, under its own id.
    if (labels.empty()) labels.push_back(feature);
    for (const std::string& label : labels)
        if (std::find(out->begin(), out->end(), label) == out->end()) out->push_back(label);
}

void lumo_mods_collect_entries(const ModProvider* provider, const LumoLobbyModEntry* entry,
                               std::vector<LumoModLobbyEntry>* out, const char* feature_id) {
    if (!entry || !out || !feature_id) return;
    for (const ModResourceInfo& r : resources_of(provider, entry->package_id, feature_id)) {
        // Unlike lumo_mods_entries_for_key, this leaves out files that are already valid, and a
        // feature with nothing lacking adds no entry.
        if (!r.required || r.valid) continue;
        // Only the label is compared, so two features that need a file of the same label share one
        // entry, that of the first.
        const bool known = std::any_of(out->begin(), out->end(), [&](const LumoModLobbyEntry& e) {
            return std::strcmp(e.resource.label, r.label) == 0;
        });
        if (!known) out->push_back({entry->package_id, feature_id, entry->name, r});
    }
}
