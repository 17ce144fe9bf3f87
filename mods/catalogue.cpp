/*
 * Reads the installed packages from <root>/packages/<id>/<version>/manifest.toml into the
 * runtime's catalogue and answers which version of each is active. mods_scan_packages rebuilds the
 * catalogue; the list functions go through mods_active_manifest, which weighs it against the
 * user's stored state. The manifests and features they return are pointers into the catalogue, so
 * they end with the next scan. The state accessors work on the separate package_states, which a
 * scan leaves alone.
 */
#include "mods/catalogue.h"

#include "mods/runtime.h"
#include "services/coverage.h"

namespace fs = std::filesystem;

namespace {

bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

// Asking an entry's type may fail for reasons other than absence; that is raised.
fs::file_type entry_type(const fs::path& path) {
    // An absent path is no error here: it comes back as a type that equals neither directory nor
    // regular, so the callers skip it.
    std::error_code ec;
    const fs::file_status st = fs::status(mods_long_path(path), ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw fs::filesystem_error("status", path, ec);
    return st.type();
}

ModManifest engine_package(const ModRuntime& rt) {
    ModManifest m;
    m.engine_owned = 1;
    m.id = kModsEnginePackageId;
    m.version = "1.0.0";
    m.name = "Developer diagnostics";
    m.author = "korvath";
    m.description = "Local diagnostics shared by every SNES game.";
    m.targets.push_back({rt.game_id, rt.target_sha256});
    ModFeature f;
    f.id = "capture";
    f.name = "Coverage Capture";
    f.group = "Developer";
    f.description = "Record interpreted code and AOT candidates to local files. Checkpoints are "
                    "saved automatically during play and on exit.";
    m.features.push_back(std::move(f));
    return m;
}

} // namespace

std::vector<fs::path> mods_list_entries(const fs::path& folder, std::error_code& error) {
    std::vector<fs::path> entries;
    error.clear();
    fs::directory_iterator it(mods_long_path(folder), error);
    if (error) {
        if (error == std::errc::no_such_file_or_directory) error.clear();
        return entries;
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        // Rebuilt from the caller's folder, so the paths do not carry the form that mods_long_path
        // gave the iterator.
        entries.push_back(folder / it->path().filename());
        if (error) break;
    }
    return entries;
}

bool mods_scan_packages(std::string* error) {
    ModRuntime& rt = mods_runtime();
    // Emptied before anything can fail: a scan that returns false leaves a partial catalogue
    // without the engine's package.
    rt.catalog.clear();
    const fs::path packages = rt.root / "packages";
    std::error_code ec;
    fs::create_directories(mods_long_path(packages), ec);
    if (ec) return fail(error, "cannot create mods directory: " + ec.message());

    const std::vector<fs::path> package_dirs = mods_list_entries(packages, ec);
    if (ec) return fail(error, "cannot scan mods directory: " + ec.message());
    for (const fs::path& package_dir : package_dirs) {
        if (entry_type(package_dir) != fs::file_type::directory) continue;
        const std::vector<fs::path> version_dirs = mods_list_entries(package_dir, ec);
        if (ec) return fail(error, "cannot scan mods directory: " + ec.message());
        for (const fs::path& version_dir : version_dirs) {
            const fs::path manifest_path = version_dir / "manifest.toml";
            // The directory test must come first. On POSIX, asking for a manifest below a plain
            // file fails with "not a directory", which entry_type throws instead of reporting as
            // absence.
            if (entry_type(version_dir) != fs::file_type::directory ||
                entry_type(manifest_path) != fs::file_type::regular)
                continue;
            ModManifest m;
            if (!mods_parse_manifest(manifest_path, m, error)) return false;
            // With the folder names tied to id and version, two folders cannot claim the same
            // catalogue entry.
            if (package_dir.filename().string() != m.id ||
                version_dir.filename().string() != m.version)
                return fail(error, "package directory does not match manifest: " +
                                       manifest_path.string());
            if (m.id == kModsEnginePackageId)
                return fail(error, "Coverage Capture is an engine-owned mod; it cannot be "
                                   "replaced by a package.");
            m.folder = version_dir;
            const std::string id = m.id, version = m.version;
            rt.catalog[id][version] = std::move(m);
        }
    }
    // Added last and on every successful scan, so it is there even with no packages installed.
    rt.catalog[kModsEnginePackageId]["1.0.0"] = engine_package(rt);
    return true;
}

const ModManifest* mods_active_manifest(const std::string& package_id) {
    ModRuntime& rt = mods_runtime();
    const auto package = rt.catalog.find(package_id);
    // Null only when the package has no installed version. A stored choice that is no longer
    // installed is passed over but not changed, so it counts again if that version returns;
    // meanwhile the last version in the map's order is used.
    if (package == rt.catalog.end() || package->second.empty()) return nullptr;
    const auto state = rt.package_states.find(package_id);
    if (state != rt.package_states.end() && !state->second.version.empty()) {
        const auto chosen = package->second.find(state->second.version);
        if (chosen != package->second.end()) return &chosen->second;
    }
    return &package->second.rbegin()->second;
}

std::vector<const ModManifest*> mods_list_packages() {
    std::vector<const ModManifest*> list;
    for (const auto& [id, versions] : mods_runtime().catalog)
        if (const ModManifest* m = mods_active_manifest(id)) list.push_back(m);
    return list;
}

std::vector<std::pair<const ModManifest*, const ModFeature*>> mods_list_features() {
    std::vector<std::pair<const ModManifest*, const ModFeature*>> list;
    for (const ModManifest* m : mods_list_packages())
        for (const ModFeature& f : m->features) list.emplace_back(m, &f);
    return list;
}

std::vector<const ModManifest*> mods_visible_packages() {
    std::vector<const ModManifest*> list = mods_list_packages();
    if (coverage_mod_exposed() || coverage_enabled()) return list;
    std::erase_if(list, [](const ModManifest* m) { return m->engine_owned != 0; });
    return list;
}

PackageState& mods_package_state(const ModManifest& manifest) {
    PackageState& state = mods_runtime().package_states[manifest.id];
    // The first access pins the version: from then on mods_active_manifest prefers it while it is
    // installed, even when a version that sorts after it is added.
    if (state.version.empty()) state.version = manifest.version;
    return state;
}

FeatureState& mods_feature_state(const ModManifest& manifest, const std::string& feature_id) {
    return mods_package_state(manifest).features[feature_id];
}

std::string mods_option_value(const ModManifest& manifest, const std::string& feature_id,
                              const ModOption& option) {
    FeatureState& feature = mods_feature_state(manifest, feature_id);
    const auto value = feature.values.find(option.id);
    // The default is returned without being stored, so an unset option follows the manifest if its
    // default changes.
    return value != feature.values.end() ? value->second : option.default_value;
}
