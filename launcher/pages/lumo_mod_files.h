// The files a mod feature needs (its resources): the Files block of the feature detail, the
// pick and verification of a file or folder through the provider, the walk that asks in turn
// for each missing required file, "Open folder" through a file:// address, and the lists the
// lobby's mod check builds from the same records.  UI thread only.
#pragma once

#include "mods/snes_mod_runtime.h"

#include <functional>
#include <string>
#include <vector>

struct LumoModel;
struct LumoTheme;
struct LumoLobbyModEntry;

// Receives the chosen path (null when cancelled) and whether the provider accepted it.
using LumoModPickFollowUp = std::function<void(const char* path, bool verified)>;

struct LumoModPickRequest {
    LumoModel* model = nullptr;
    const ModProvider* provider = nullptr;
    std::string package_id, feature_id, resource_id, label;
    bool import = false;
    LumoModPickFollowUp follow_up;
};

struct LumoModLobbyEntry {
    std::string package_id, feature_id, package_name;
    ModResourceInfo resource;
};

// The feature's Files block, when the provider has the three resource slots and the feature
// has resources.
void lumo_page_mod_files(LumoModel* model, const LumoTheme* theme, const char* package_id,
                         const ModFeatureInfo* feature);
void lumo_mods_pick_resource(LumoModel* model, const char* package_id, const char* feature_id,
                             const ModResourceInfo* resource, LumoModPickFollowUp follow_up);
void lumo_mods_verify_file(const LumoModPickRequest& request, const char* path);
void lumo_mods_ask_required(LumoModel* model, const char* package_id, const char* feature_id,
                            int first);

// A folder's file:// address; false with the reason in *error.
bool lumo_mods_folder_uri(const char* path, std::string* uri, std::string* error);
std::string lumo_mods_file_uri(const char* path);

// Labels of the required files of "package/feature" (or the feature id), each once.
void lumo_mods_entries_for_key(const ModProvider* provider, std::vector<std::string>* out,
                               const char* key);
// The package's feature's required files that are not valid yet, each label once.
void lumo_mods_collect_entries(const ModProvider* provider, const LumoLobbyModEntry* entry,
                               std::vector<LumoModLobbyEntry>* out, const char* feature_id);
