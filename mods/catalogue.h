// The catalogue of installed package versions under the mods root, the package the engine
// adds itself, and the user's per-package and per-feature state with its accessors.
#pragma once

#include "mods/manifest.h"

#include <map>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

struct FeatureState {
    uint8_t enabled = 0;
    // 1 once the user or state.toml set the feature; until then the manifest's default holds.
    uint8_t explicit_choice = 0;
    std::map<std::string, std::string> values;    // option id -> value text
    std::map<std::string, std::string> resources; // resource id -> path text
};

struct PackageState {
    std::string version; // empty: none chosen
    std::map<std::string, FeatureState> features;
};

inline constexpr const char* kModsEnginePackageId = "korvath.diagnostics.coverage";

// Rebuilds the runtime's catalogue from <root>/packages.
bool mods_scan_packages(std::string* error);
// Every entry of a folder as folder/name, without "." and "..".  A folder that does not
// exist gives an empty list and no error.
std::vector<std::filesystem::path> mods_list_entries(const std::filesystem::path& folder,
                                                     std::error_code& error);

const ModManifest* mods_active_manifest(const std::string& package_id);
std::vector<const ModManifest*> mods_list_packages();
std::vector<std::pair<const ModManifest*, const ModFeature*>> mods_list_features();
// mods_list_packages without the engine's own package unless coverage is exposed or on.
std::vector<const ModManifest*> mods_visible_packages();

// These create the entries they read, so the next state write stores them.
PackageState& mods_package_state(const ModManifest& manifest);
FeatureState& mods_feature_state(const ModManifest& manifest, const std::string& feature_id);
std::string mods_option_value(const ModManifest& manifest, const std::string& feature_id,
                              const ModOption& option);
