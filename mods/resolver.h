// Whether the user's mod choices can run with the game about to start: the plan with its
// diagnostics and plugin activations, the switching rules that keep the state coherent,
// lookups, resource paths and the check of a chosen resource.
#pragma once

#include "mods/manifest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct RomKnownDump;

struct ModDiagnostic {
    std::string package_id;
    std::string feature_id;
    std::string related_package_id;
    std::string related_feature_id;
    std::string key; // "target:", "requires:", "resource:" or "plugin:" and a subject
    std::string message;
};

using ModPluginActivate = void (*)();

struct PluginActivation {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    ModPluginActivate activate = nullptr;
};

struct ModPlan {
    uint8_t ok = 1;
    std::vector<ModDiagnostic> diagnostics;
    std::vector<PluginActivation> activations; // by plugin id
};

// The plugins this executable provides, by id; empty in this system.
std::map<std::string, ModPluginActivate>& mods_trusted_plugins();

// The caller's known-dump rows, used only to explain a wrong ROM.
struct ModRomCatalog {
    const RomKnownDump* rows = nullptr;
    int count = 0;
    uint32_t generation = 0;
};
extern ModRomCatalog g_mod_rom_catalog;

ModPlan mods_resolve();
// Reading creates the state entries and takes the manifest's default until the user chose.
bool mods_feature_enabled(const ModManifest& manifest, const ModFeature& feature);
void mods_enable_feature(const ModManifest& manifest, const ModFeature& feature, int depth);
void mods_disable_plugin_rivals(const ModManifest& manifest, const ModFeature& feature);
void mods_settle_requirements();
// Turns a feature off as the user's explicit choice.
void mods_disable_feature(const ModManifest& manifest, const ModFeature& feature);

const ModFeature* mods_find_feature(const ModManifest& manifest, const std::string& feature_id);
const ModOption* mods_find_option(const ModManifest& manifest, const std::string& feature_id,
                                  const std::string& option_id);
const ModResource* mods_find_resource(const ModManifest& manifest, const std::string& feature_id,
                                      const std::string& resource_id);
// "package/feature"; a reference without '/' names the feature of that id in the package of
// the same id.
std::pair<const ModManifest*, const ModFeature*> mods_split_feature_ref(const std::string& ref);
std::string mods_feature_label(const std::string& ref);

bool mods_resource_is_folder(const ModResource& resource);
std::string mods_resource_path(const ModManifest& manifest, const ModFeature& feature,
                               const ModResource& resource);
bool mods_validate_resource_path(const ModResource& resource, const std::string& path,
                                 std::string* status);
// SHA-256 as 64 lower-case digits, without a 512-byte header when size % 32768 == 512.
bool mods_hash_rom(const std::filesystem::path& path, std::string& sha256, std::string* error);
