// The mod runtime's single state object.
#pragma once

#include "mods/catalogue.h"
#include "mods/manifest.h"
#include "mods/resolver.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

using ModCatalog = std::map<std::string, std::map<std::string, ModManifest>>;

struct ModRuntime {
    std::filesystem::path root;
    std::string game_id;
    std::string target_sha256;
    ModCatalog catalog;
    std::map<std::string, PackageState> package_states;
    std::map<std::string, std::string> shared_resources; // shared key -> path
    ModPlan plan;
    ModPlan committed_plan;
    std::string last_error;
    uint8_t initialised = 0;
};

// The one object of the process, built on first use.
ModRuntime& mods_runtime();

// Resets the runtime and opens it on a mods root for one game: scan, read state.toml,
// resolve, register the package variants.
bool mods_initialize(const std::filesystem::path& root, const std::string& game_id,
                     const std::string& target_sha256, std::string* error);
// Just before the game starts: check the ROM, resolve, refuse conflicts, write state.toml,
// publish the MSU-1 pack and the coverage switch, register variants.
bool mods_commit(const std::filesystem::path& rom_path, std::string* error);
void mods_refresh_plan();
bool mods_apply_environment(std::string* error);
void mods_apply_variants();
