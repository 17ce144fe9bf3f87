/*
 * Turns the feature switches into a launch plan: it walks the features of the active manifests,
 * records a diagnostic for each unmet condition it finds and gathers the plugin activations. The
 * switching functions write the same FeatureState entries that the plan is built from, so a caller
 * switches first, settles the requirements and then resolves again. For an engine-owned package
 * the coverage service has the last word on whether a feature is on. Resource paths come from
 * feature state or from the runtime's shared map, and ROM hashes are cached between checks.
 */
#include "mods/resolver.h"

#include "mods/installer.h"
#include "mods/runtime.h"
#include "services/coverage.h"
#include "services/hashes.h"
#include "services/romid.h"

#include <sys/stat.h>

namespace fs = std::filesystem;

ModRomCatalog g_mod_rom_catalog;

namespace {

// Size and modified tell whether sha256 still describes the file. The explanation holds only for
// the expected hash in explained_for and the catalog generation stored beside it.
struct RomHashEntry {
    uint64_t size = 0;
    int64_t modified = 0; // last write, nanoseconds
    std::string sha256;
    std::string explained_for;
    std::string explanation;
    uint32_t generation = 0;
};

// The key is the path text as given, so two spellings of one file are hashed separately.
std::map<std::string, RomHashEntry>& rom_hash_cache() {
    static std::map<std::string, RomHashEntry> cache;
    return cache;
}

void set_off(const ModManifest& m, const ModFeature& f) {
    FeatureState& s = mods_feature_state(m, f.id);
    // Both fields are needed: without explicit_choice the next mods_feature_enabled would put the
    // manifest's default back.
    s.enabled = 0;
    s.explicit_choice = 1;
    if (m.engine_owned) coverage_set_mod_enabled(false);
}

// Every feature of every active manifest, packages by id, features in file order.
template <typename Fn> void each_feature(Fn&& fn) {
    // The loop runs over the catalog and not over the package states, so a callback may switch
    // features during the walk.
    for (const auto& entry : mods_runtime().catalog) {
        const ModManifest* m = mods_active_manifest(entry.first);
        if (!m) continue;
        for (const ModFeature& f : m->features) fn(*m, f);
    }
}

bool passes(std::string* status, const char* text) {
    if (status) *status = text;
    return true;
}

bool fails(std::string* status, const std::string& text) {
    if (status) *status = text;
    return false;
}

} // namespace

// A function-local static is built on the first call, so a static initialiser in another source
// file can register a plugin whatever the initialisation order.
std::map<std::string, ModPluginActivate>& mods_trusted_plugins() {
    static std::map<std::string, ModPluginActivate> plugins;
    return plugins;
}

// Reading also writes: while the user has made no choice, the stored flag is overwritten with the
// manifest's default. For an engine-owned package the flag is pushed to the coverage service and
// that service's answer is returned, which may differ from the stored flag.
bool mods_feature_enabled(const ModManifest& m, const ModFeature& f) {
    FeatureState& s = mods_feature_state(m, f.id);
    if (!s.explicit_choice) s.enabled = f.default_enabled;
    if (!m.engine_owned) return s.enabled != 0;
    coverage_set_mod_enabled(s.enabled != 0);
    return coverage_enabled() != 0;
}

// The pointer refers into the manifest's own vector and lives no longer than it. With duplicate
// ids the first in file order is found.
const ModFeature* mods_find_feature(const ModManifest& m, const std::string& feature_id) {
    for (const ModFeature& f : m.features)
        if (f.id == feature_id) return &f;
    return nullptr;
}

// Both ids are compared, so two features of one package may use the same option id.
const ModOption* mods_find_option(const ModManifest& m, const std::string& feature_id,
                                  const std::string& option_id) {
    for (const ModOption& o : m.options)
        if (o.feature == feature_id && o.id == option_id) return &o;
    return nullptr;
}

const ModResource* mods_find_resource(const ModManifest& m, const std::string& feature_id,
                                      const std::string& resource_id) {
    for (const ModResource& r : m.resources)
        if (r.feature == feature_id && r.id == resource_id) return &r;
    return nullptr;
}

// The cut is at the first slash: "a/b/c" looks for feature "b/c" in package "a". The two pointers
// are either both set or both null, so callers test just one.
std::pair<const ModManifest*, const ModFeature*> mods_split_feature_ref(const std::string& ref) {
    const size_t slash = ref.find('/');
    const std::string package = slash == std::string::npos ? ref : ref.substr(0, slash);
    const std::string feature = slash == std::string::npos ? ref : ref.substr(slash + 1);
    const ModManifest* m = mods_active_manifest(package);
    const ModFeature* f = m ? mods_find_feature(*m, feature) : nullptr;
    if (!f) return {nullptr, nullptr};
    return {m, f};
}

std::string mods_feature_label(const std::string& ref) {
    const auto [m, f] = mods_split_feature_ref(ref);
    if (!m) return ref;
    if (m->name.empty()) return f->name;
    if (m->features.size() == 1) return m->name;
    return m->name + " (" + f->name + ")";
}

// A problem does not end the walk, so one plan can list the troubles of several features. A
// feature without a matching target is checked no further and claims no plugin. A failed
// requirement or resource does not stop the claims, so activations may be filled while ok is 0;
// mods_commit refuses such a plan.
ModPlan mods_resolve() {
    ModRuntime& rt = mods_runtime();
    ModPlan plan;
    std::map<std::string, PluginActivation> claims;
    auto raise = [&](ModDiagnostic d) {
        plan.ok = 0;
        plan.diagnostics.push_back(std::move(d));
    };
    each_feature([&](const ModManifest& m, const ModFeature& f) {
        if (!mods_feature_enabled(m, f)) return;
        bool targeted = false;
        // Game id and ROM hash must match within the same target. A manifest without targets
        // matches nothing, so its enabled features end in the diagnostic below.
        for (const ModTarget& t : m.targets)
            targeted |= t.game_id == rt.game_id && t.rom_sha256 == rt.target_sha256;
        if (!targeted) {
            raise({m.id, f.id, "", "", "target:" + rt.game_id,
                   "This feature does not support the selected stock ROM."});
            return;
        }
        // Direct requirements are enough here: a required feature that is on gets its own visit
        // and reports its own.
        for (const std::string& ref : f.requires_refs) {
            const auto [rm, rf] = mods_split_feature_ref(ref);
            if (!rm) {
                raise({m.id, f.id, "", "", "requires:" + ref,
                       "Requires " + ref + ", which is not installed."});
            } else if (!mods_feature_enabled(*rm, *rf)) {
                raise({m.id, f.id, rm->id, rf->id, "requires:" + ref,
                       "Requires " + mods_feature_label(ref) + ", which is turned off."});
            }
        }
        for (const ModResource& r : m.resources) {
            // A bad path on an optional resource raises nothing in the plan.
            if (r.feature != f.id || !r.required) continue;
            std::string status;
            if (!mods_validate_resource_path(r, mods_resource_path(m, f, r), &status))
                raise({m.id, f.id, "", "", "resource:" + r.id, status});
        }
        for (const std::string& plugin : f.plugins) {
            const auto trusted = mods_trusted_plugins().find(plugin);
            if (trusted == mods_trusted_plugins().end() || !trusted->second) {
                raise({m.id, f.id, "", "", "plugin:" + plugin,
                       "The executable does not provide this trusted plugin."});
                continue;
            }
            const auto claim = claims.find(plugin);
            // The first claimant in walk order keeps the plugin, and a later one adds a diagnostic
            // for either side so that both features show the clash. If A, B and C claim one plugin
            // in that order, A/B and A/C give four diagnostics and B/C gives none.
            if (claim != claims.end()) {
                const PluginActivation& c = claim->second;
                const char* clash = "Two enabled features claim the same trusted plugin.";
                raise({m.id, f.id, c.package_id, c.feature_id, "plugin:" + plugin, clash});
                raise({c.package_id, c.feature_id, m.id, f.id, "plugin:" + plugin, clash});
                continue;
            }
            claims[plugin] = {plugin, m.id, f.id, trusted->second};
        }
    });
    for (auto& [id, activation] : claims) plan.activations.push_back(activation);
    return plan;
}

// The feature is marked on before its requirements are followed, so a plain cycle finds it on and
// stops. The depth limit ends the other cycles: two features that require each other and share a
// plugin keep switching each other off. Counting from 0, a feature at depth 17 is still switched
// on, but its requirements are not followed.
void mods_enable_feature(const ModManifest& m, const ModFeature& f, int depth) {
    FeatureState& s = mods_feature_state(m, f.id);
    s.enabled = 1;
    s.explicit_choice = 1;
    if (m.engine_owned) coverage_set_mod_enabled(true);
    mods_disable_plugin_rivals(m, f);
    if (depth > 16) return;
    for (const std::string& ref : f.requires_refs) {
        const auto [rm, rf] = mods_split_feature_ref(ref);
        if (rm && !mods_feature_enabled(*rm, *rf)) mods_enable_feature(*rm, *rf, depth + 1);
    }
}

void mods_disable_feature(const ModManifest& m, const ModFeature& f) { set_off(m, f); }

// Rivals are other features with at least one plugin id in common. One that is already off is left
// alone, so it gains no explicit choice and goes on following its manifest's default.
void mods_disable_plugin_rivals(const ModManifest& m, const ModFeature& f) {
    each_feature([&](const ModManifest& gm, const ModFeature& g) {
        if (gm.id == m.id && g.id == f.id) return;
        bool shared = false;
        for (const std::string& plugin : g.plugins) {
            for (const std::string& mine : f.plugins) shared |= plugin == mine;
            if (shared) break;
        }
        if (shared && mods_feature_enabled(gm, g)) set_off(gm, g);
    });
}

// Walks are repeated until one changes nothing, because switching a feature off can break one
// already passed. If A requires B, B requires C and C is off, the first walk passes A and turns B
// off, the second turns A off and the third ends the loop. A requirement that is not installed
// switches nothing off here; mods_resolve reports it.
void mods_settle_requirements() {
    for (bool changed = true; changed;) {
        changed = false;
        each_feature([&](const ModManifest& m, const ModFeature& f) {
            if (!mods_feature_enabled(m, f)) return;
            for (const std::string& ref : f.requires_refs) {
                const auto [rm, rf] = mods_split_feature_ref(ref);
                if (rm && !mods_feature_enabled(*rm, *rf)) {
                    set_off(m, f);
                    changed = true;
                    return;
                }
            }
        });
    }
}

bool mods_resource_is_folder(const ModResource& r) {
    return r.format == "directory" || r.format == "folder";
}

// An empty result means that nothing is selected.
std::string mods_resource_path(const ModManifest& m, const ModFeature& f, const ModResource& r) {
    ModRuntime& rt = mods_runtime();
    if (r.shared_key.empty()) {
        const FeatureState& s = mods_feature_state(m, f.id);
        const auto it = s.resources.find(r.id);
        return it != s.resources.end() ? it->second : std::string();
    }
    const auto shared = rt.shared_resources.find(r.shared_key);
    // An entry counts even when its path is empty, so a cleared shared path is not replaced by an
    // older per-feature one from the search below.
    if (shared != rt.shared_resources.end()) return shared->second;
    for (const auto& entry : rt.catalog) {
        const ModManifest* other = mods_active_manifest(entry.first);
        if (!other) continue;
        for (const ModResource& o : other->resources) {
            if (o.shared_key != r.shared_key) continue;
            const FeatureState& s = mods_feature_state(*other, o.feature);
            const auto it = s.resources.find(o.id);
            if (it != s.resources.end() && !it->second.empty()) {
                // A path chosen before the key was shared is adopted for every package.
                return rt.shared_resources[r.shared_key] = it->second;
            }
        }
    }
    return {};
}

bool mods_hash_rom(const fs::path& path, std::string& sha256, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!mods_read_file(path, bytes, error)) return false;
    // A file of 524800 bytes is 16 * 32768 + 512, so its first 512 bytes are skipped; one of
    // 524288 bytes is hashed whole.
    const size_t skip = bytes.size() >= 512 && bytes.size() % 32768 == 512 ? 512 : 0;
    uint8_t digest[32];
    sha256_digest(bytes.data() + skip, bytes.size() - skip, digest);
    static const char hex[] = "0123456789abcdef";
    sha256.clear();
    for (uint8_t b : digest) {
        sha256 += hex[b >> 4];
        sha256 += hex[b & 15];
    }
    return true;
}

// The cheap checks come first and the file is read only for a resource with a normalized SHA-256.
// The status, when given, is filled on success as well as on failure.
bool mods_validate_resource_path(const ModResource& r, const std::string& path,
                                 std::string* status) {
    const bool folder = mods_resource_is_folder(r);
    if (path.empty()) {
        if (!r.required) return passes(status, "Not selected");
        return fails(status, folder ? "Required: select a folder" : "Required: select a file");
    }
    std::error_code ec;
    const fs::file_status st = fs::status(fs::path(path), ec);
    if (folder && !fs::is_directory(st)) return fails(status, "Folder not found");
    if (!folder && (!fs::exists(st) || fs::is_directory(st))) return fails(status, "File not found");
    if (!folder && r.size) {
        const uintmax_t size = fs::file_size(path, ec);
        if (ec || size != r.size) return fails(status, "File size does not match");
    }
    // A SHA-1 alone is not checked here; it only changes the wording.
    if (r.normalized_sha256.empty())
        return passes(status, r.normalized_sha1.empty() ? "Selected"
                                                        : "Selected; identity verified at launch");
    // Files up to 0x4000000 bytes (64 MiB) go on to hashing. A folder that declares a normalized
    // SHA-256 fails at this point too, as it is no regular file.
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        uint64_t(info.st_size) > 0x4000000)
        return fails(status, "ROM size is invalid");
    const int64_t modified = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    // The lookup creates a blank entry for a new path, and its empty sha256 counts as out of date.
    RomHashEntry& entry = rom_hash_cache()[path];
    if (entry.sha256.empty() || entry.size != uint64_t(info.st_size) || entry.modified != modified) {
        std::string sha;
        if (!mods_hash_rom(path, sha, nullptr)) {
            // The erase ends the life of the object behind entry, so the function must return
            // without touching it again.
            rom_hash_cache().erase(path);
            return fails(status, "Cannot read ROM");
        }
        // A fresh hash also drops the old explanation, which described the earlier content.
        entry = RomHashEntry{uint64_t(info.st_size), modified, sha, "", "", 0};
    }
    if (entry.sha256 == r.normalized_sha256) return passes(status, "ROM verified");
    // Without a status nobody would read the explanation, so the classification is skipped.
    if (!status) return false;
    if (entry.explained_for != r.normalized_sha256 ||
        entry.generation != g_mod_rom_catalog.generation || entry.explanation.empty()) {
        char text[256] = "";
        const RomVerdict verdict =
            romid_classify_file(path.c_str(), g_mod_rom_catalog.rows, g_mod_rom_catalog.count,
                                r.normalized_sha256.c_str(), nullptr, nullptr, nullptr, text,
                                sizeof text);
        // The general message stands in when the classifier returns 0 or leaves the text empty. It
        // is never empty, so the result is cached either way.
        entry.explanation = verdict != 0 && text[0]
                                ? std::string(text)
                                : std::string("Wrong ROM: select the original supported version");
        entry.explained_for = r.normalized_sha256;
        entry.generation = g_mod_rom_catalog.generation;
    }
    return fails(status, entry.explanation);
}
