// The mod runtime's single state object.
#pragma once

#include "mods/catalogue.h"
#include "mods/manifest.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct ModDiagnostic {
    std::string package_id;
    std::string feature_id;
    std::string related_package_id;
    std::string related_feature_id;
    std::string key; // "target:", "requires:", "resource:" or "plugin:" and a subject
    std::string message;
};

struct PluginActivation {
    std::string plugin_id;
    std::string package_id;
    std::string feature_id;
    void (*activate)() = nullptr;
};

struct ModPlan {
    uint8_t ok = 1;
    std::vector<ModDiagnostic> diagnostics;
    std::vector<PluginActivation> activations; // by plugin id
};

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
