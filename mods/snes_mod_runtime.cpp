/*
 * Presents the mod runtime to C callers through a few exported functions and a table of callbacks
 * for the launcher. A callback finds its subject by ids or by index, then fills a fixed-size
 * record or changes the package state, and the changing ones rebuild the plan before they return.
 * Initialisation must succeed before the table is handed out. Plugins are activated from the
 * committed plan, so the commit has to come before the activation.
 */
#include "mods/snes_mod_runtime.h"

#include "mods/hooks.h"
#include "mods/installer.h"
#include "mods/runtime.h"
#include "services/coverage.h"
#include "services/text.h"

#include <cstring>

namespace fs = std::filesystem;

// The launcher reads these records by layout, so a changed field stops the build here until the
// size is updated on purpose.
static_assert(sizeof(ModPackageInfo) == 4148);
static_assert(sizeof(ModVersionInfo) == 40);
static_assert(sizeof(ModFeatureInfo) == 4420);
static_assert(sizeof(ModOptionInfo) == 1144);
static_assert(sizeof(ModChoiceInfo) == 256);
static_assert(sizeof(ModDiagnosticInfo) == 900);
static_assert(sizeof(ModResourceInfo) == 2348);
// Counted in pointers so that the check holds for any pointer width; with 8-byte pointers it is
// 288 bytes.
static_assert(sizeof(ModProvider) == 36 * sizeof(void*));

namespace {

// The size comes from the array type, so the copy limit cannot disagree with the field, and
// passing a plain pointer does not compile.
template <size_t N> void put(char (&field)[N], const std::string& text) {
    text_copy_utf8(field, N, text.c_str());
}

// Fields a callback does not set read as zero or as empty text, and counters raised with += start
// from zero.
template <typename T> T* cleared(T* record) {
    std::memset(record, 0, sizeof *record);
    return record;
}

// Clearing the message keeps the text of an earlier refusal from being shown after a success.
int succeed() {
    mods_runtime().last_error.clear();
    return 1;
}

// A callback that returns a plain 0 instead leaves last_error as it was, so a 0 does not always
// come with a new message.
int refuse(const std::string& message) {
    mods_runtime().last_error = message;
    return 0;
}

// Building a std::string from a null pointer is undefined, so null from the C side becomes empty
// text here.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// Every change to package state ends here, so the page reads a plan that matches it.
int replanned() {
    // The old plan is replaced, so diagnostic counts and indices read before the change no longer
    // apply.
    mods_refresh_plan();
    return succeed();
}

void switch_feature(const ModManifest& m, const ModFeature& f, int enable) {
    if (enable) mods_enable_feature(m, f, 0);
    else mods_disable_feature(m, f);
}

// The catalog maps a package id to its versions, and both keys must be present.
bool known_version(const char* package, const char* version) {
    const auto it = mods_runtime().catalog.find(package);
    return it != mods_runtime().catalog.end() && it->second.count(version);
}

bool feature_on_in(const ModManifest& m) {
    bool on = false;
    // The call stands to the left of the ||, so each feature is read even after one was found on.
    // That matters because mods_feature_enabled also brings the stored default up to date.
    for (const ModFeature& f : m.features) on = mods_feature_enabled(m, f) || on;
    return on;
}

// A null feature accepts any feature of the package. Only the owning side of a diagnostic is
// compared, which is enough for plugin clashes because mods_resolve raises those once for each
// side.
bool plan_names(const std::string& package, const std::string* feature) {
    for (const ModDiagnostic& d : mods_runtime().plan.diagnostics)
        if (d.package_id == package && (!feature || d.feature_id == *feature)) return true;
    return false;
}

int options_of(const ModManifest& m, const std::string& feature) {
    int n = 0;
    for (const ModOption& o : m.options) n += o.feature == feature;
    return n;
}

// The feature of an active manifest, by ids; null when either is unknown.
std::pair<const ModManifest*, const ModFeature*> feature_of(const char* package, const char* feature) {
    const ModManifest* m = mods_active_manifest(package);
    const ModFeature* f = m ? mods_find_feature(*m, feature) : nullptr;
    return {f ? m : nullptr, f};
}

// The pointers refer into the current plan and are valid only until it is next refreshed.
std::vector<const ModDiagnostic*> diagnostics_of(const char* package, const char* feature) {
    std::vector<const ModDiagnostic*> list;
    for (const ModDiagnostic& d : mods_runtime().plan.diagnostics)
        if (d.package_id == package && d.feature_id == feature) list.push_back(&d);
    return list;
}

// Keeps the manifest's order, so an index into this list names the same resource from call to call
// while the manifest stays the same.
std::vector<const ModResource*> resources_of(const ModManifest& m, const std::string& feature) {
    std::vector<const ModResource*> list;
    for (const ModResource& r : m.resources)
        if (r.feature == feature) list.push_back(&r);
    return list;
}

int package_count(void*) {
    return mods_guard("provider_package_count", 0, [] { return int(mods_visible_packages().size()); });
}

int package_get(void*, int index, ModPackageInfo* out) {
    return mods_guard("provider_package_get", 0, [&] {
        if (!out || index < 0) return 0;
        const std::vector<const ModManifest*> list = mods_visible_packages();
        // The list is built anew for each call, so an index past its end, perhaps kept from before
        // a removal, is answered with 0.
        if (size_t(index) >= list.size()) return 0;
        const ModManifest& m = *list[size_t(index)];
        cleared(out);
        put(out->id, m.id);
        put(out->version, m.version);
        put(out->name, m.name);
        put(out->author, m.author);
        put(out->description, m.description);
        put(out->license, m.license);
        out->enabled = feature_on_in(m);
        // Summed feature by feature, so an option whose feature id matches no feature is not
        // counted.
        for (const ModFeature& f : m.features) out->option_count += options_of(m, f.id);
        out->removable = !m.engine_owned;
        out->needs_attention = plan_names(m.id, nullptr);
        // Attention takes precedence over enabled: a package with a diagnostic reads "Needs
        // attention" even while its features are on.
        put(out->status, out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Installed");
        return 1;
    });
}

// Options are read through feature_option_get and feature_choice_get, so the package-level pair
// reports nothing for any index.
int option_get(void*, const char*, int, ModOptionInfo*) { return 0; }
int choice_get(void*, const char*, const char*, int, ModChoiceInfo*) { return 0; }

int set_option(void*, const char*, const char*, const char*) {
    return mods_guard("provider_set_option", 0,
                      [] { return refuse("Package-level options are not used; edit the feature."); });
}

int version_count(void*, const char* package) {
    return mods_guard("provider_version_count", 0, [&] {
        if (!package) return 0;
        const auto it = mods_runtime().catalog.find(package);
        return it == mods_runtime().catalog.end() ? 0 : int(it->second.size());
    });
}

int version_get(void*, const char* package, int index, ModVersionInfo* out) {
    return mods_guard("provider_version_get", 0, [&] {
        if (!package || !out || index < 0) return 0;
        const auto it = mods_runtime().catalog.find(package);
        if (it == mods_runtime().catalog.end() || size_t(index) >= it->second.size()) return 0;
        // The map is ordered by version text and not by number, so "1.10" comes before "1.9".
        auto version = it->second.begin();
        std::advance(version, index);
        const ModManifest* active = mods_active_manifest(package);
        cleared(out);
        put(out->version, version->first);
        // Addresses are compared, which relies on mods_active_manifest returning a pointer into
        // the catalog itself.
        out->selected = active == &version->second;
        // Only the selected version with a feature on is held back, the same rule that
        // remove_version applies. When selected is set, active cannot be null.
        out->removable = !(out->selected && feature_on_in(*active));
        return 1;
    });
}

int install(void*, const char* archive) {
    return mods_guard("provider_install", 0, [&] {
        if (!archive) return 0;
        ModRuntime& rt = mods_runtime();
        std::string id, version, error;
        // The scan runs only after a successful install, and whichever step fails leaves its
        // reason in error.
        if (!mods_install_archive(rt.root, fs::path(archive), &id, &version, &error, false) ||
            !mods_scan_packages(&error))
            return refuse(error);
        // The installed version becomes the selected one; a package seen for the first time gets
        // its state entry here.
        rt.package_states[id].version = version;
        return replanned();
    });
}

int remove_version(void*, const char* package, const char* version) {
    return mods_guard("provider_remove", 0, [&] {
        if (!package || !version) return 0;
        ModRuntime& rt = mods_runtime();
        const ModManifest* active = mods_active_manifest(package);
        // The engine's own package is refused without a message.
        if (active && active->engine_owned) return 0;
        // Other versions of the package may be removed while the selected one has features on.
        if (active && active->version == version && feature_on_in(*active))
            return refuse("Disable this package's features before removing it.");
        std::error_code ec;
        // The catalog is asked first, so remove_all never runs for a package or version it does
        // not hold. The comma expression performs the removal and then yields ec, which is true on
        // failure.
        if (!known_version(package, version) ||
            (fs::remove_all(rt.root / "packages" / package / version, ec), ec))
            return refuse("Cannot remove package version.");
        std::string error;
        if (!mods_scan_packages(&error)) return refuse(error);
        return replanned();
    });
}

int enable_package(void*, const char* package, int enable) {
    return mods_guard("provider_enable", 0, [&] {
        const ModManifest* m = package ? mods_active_manifest(package) : nullptr;
        if (!m) return 0;
        // Switching a feature on turns off its plugin rivals, even within this package. If two
        // otherwise unrelated features share a plugin, the later in file order ends up on.
        for (const ModFeature& f : m->features)
            switch_feature(*m, f, enable);
        // Settled once after the loop, because switching features off may leave others, also in
        // other packages, without something they require.
        mods_settle_requirements();
        return replanned();
    });
}

int select_version(void*, const char* package, const char* version) {
    return mods_guard("provider_select", 0, [&] {
        if (!package || !version) return 0;
        // Checked before the assignment, since the subscript below would create a state entry for
        // an unknown package.
        if (!known_version(package, version)) return refuse("Unknown package version.");
        mods_runtime().package_states[package].version = version;
        return replanned();
    });
}

int commit(void*, const char* rom) {
    return mods_guard("provider_commit", 0, [&] {
        std::string error;
        // A null ROM name becomes an empty path, which mods_commit takes as no ROM to check.
        if (!mods_commit(fs::path(text_or_empty(rom)), &error)) return refuse(error);
        return succeed();
    });
}

// The pointer refers to last_error's own buffer, so a caller must copy the text before a later
// call changes it. After a success the text is empty.
const char* error_text(void*) {
    return mods_guard("provider_error", static_cast<const char*>(nullptr),
                      [] { return mods_runtime().last_error.c_str(); });
}

int feature_count(void*) {
    return mods_guard("provider_feature_count", 0, [] { return int(mods_list_features().size()); });
}

int feature_get(void*, int index, ModFeatureInfo* out) {
    return mods_guard("provider_feature_get", 0, [&] {
        if (!out || index < 0) return 0;
        const auto list = mods_list_features();
        if (size_t(index) >= list.size()) return 0;
        const ModManifest& m = *list[size_t(index)].first;
        const ModFeature& f = *list[size_t(index)].second;
        cleared(out);
        put(out->feature_id, f.id);
        put(out->package_id, m.id);
        put(out->version, m.version);
        put(out->package_name, m.name);
        put(out->name, f.name);
        put(out->author, m.author);
        put(out->group, f.group);
        std::string description = f.description;
        for (const std::string& ref : f.requires_refs)
            description += (description.empty() ? "Requires " : " Requires ") + mods_feature_label(ref) + ".";
        put(out->description, description);
        out->enabled = mods_feature_enabled(m, f);
        out->badge = f.experimental ? 1 : 0;
        out->not_available = m.engine_owned && !coverage_mod_exposed();
        out->option_count = options_of(m, f.id);
        // Passing the feature id narrows the question to this feature, where package_get asks
        // about the whole package.
        out->needs_attention = plan_names(m.id, &f.id);
        std::string status = out->needs_attention ? "Needs attention" : out->enabled ? "Enabled" : "Disabled";
        // For the engine's own package this replaces the text chosen above, even "Needs
        // attention"; the needs_attention flag stays set.
        if (m.engine_owned)
            status = std::string(out->enabled ? "Capturing" : "Disabled") + " (" + coverage_source_name() + ")";
        put(out->status, status);
        return 1;
    });
}

int feature_option_get(void*, const char* package, const char* feature, int index, ModOptionInfo* out) {
    return mods_guard("provider_feature_option_get", 0, [&] {
        if (!package || !feature || !out || index < 0) return 0;
        const auto [m, f] = feature_of(package, feature);
        if (!m) return 0;
        int seen = 0;
        for (const ModOption& o : m->options) {
            // The counter moves only on a matching feature, because || skips the right side
            // otherwise. With options of A, B and A, index 1 for A passes the first, ignores the
            // second and takes the third.
            if (o.feature != feature || seen++ != index) continue;
            cleared(out);
            put(out->id, o.id);
            put(out->label, o.label);
            put(out->description, o.description);
            put(out->group, o.group);
            put(out->value, mods_option_value(*m, f->id, o));
            put(out->default_value, o.default_value);
            // Any type above MOD_OPTION_CHOICE is reported as 2, the integer type.
            out->type = o.type <= MOD_OPTION_CHOICE ? o.type : 2;
            out->min = o.min;
            out->max = o.max;
            out->step = o.step;
            out->choice_count = int32_t(o.choices.size());
            return 1;
        }
        return 0;
    });
}

int feature_choice_get(void*, const char* package, const char* feature, const char* option, int index,
                       ModChoiceInfo* out) {
    return mods_guard("provider_feature_choice_get", 0, [&] {
        if (!package || !feature || !option || !out || index < 0) return 0;
        const ModManifest* m = mods_active_manifest(package);
        const ModOption* o = m ? mods_find_option(*m, feature, option) : nullptr;
        // Options without choices give 0 for any index.
        if (!o || size_t(index) >= o->choices.size()) return 0;
        cleared(out);
        put(out->value, o->choices[size_t(index)].value);
        put(out->label, o->choices[size_t(index)].label);
        return 1;
    });
}

// One switch can move several features: turning on also turns on what is required and turns off
// plugin rivals, and settling then turns off those left without a requirement. The caller should
// read all feature states again.
int feature_enable(void*, const char* package, const char* feature, int enable) {
    return mods_guard("provider_feature_enable", 0, [&] {
        if (!package || !feature) return 0;
        const auto [m, f] = feature_of(package, feature);
        if (!m) return 0;
        switch_feature(*m, *f, enable);
        mods_settle_requirements();
        return replanned();
    });
}

int feature_set_option(void*, const char* package, const char* feature, const char* option,
                       const char* value) {
    return mods_guard("provider_feature_set_option", 0, [&] {
        if (!package || !feature || !option || !value) return 0;
        const auto [m, f] = feature_of(package, feature);
        const ModOption* o = m ? mods_find_option(*m, feature, option) : nullptr;
        if (!o) return 0;
        std::string message;
        // The value is checked before it is stored, so a refused one leaves the earlier value in
        // place and its reason in last_error.
        if (!mods_check_option_value(*o, value, &message)) return refuse(message);
        mods_feature_state(*m, f->id).values[o->id] = value;
        return replanned();
    });
}

int diagnostic_count(void*, const char* package, const char* feature) {
    return mods_guard("provider_diagnostic_count", 0, [&] {
        if (!package || !feature) return 0;
        return int(diagnostics_of(package, feature).size());
    });
}

int diagnostic_get(void*, const char* package, const char* feature, int index, ModDiagnosticInfo* out) {
    return mods_guard("provider_diagnostic_get", 0, [&] {
        if (!package || !feature || !out || index < 0) return 0;
        const auto list = diagnostics_of(package, feature);
        // Index and list belong to the current plan; an index kept from before a change may now
        // name another diagnostic or none.
        if (size_t(index) >= list.size()) return 0;
        const ModDiagnostic& d = *list[size_t(index)];
        cleared(out);
        out->severity = 2;
        put(out->key, d.key);
        put(out->message, d.message);
        put(out->related_package_id, d.related_package_id);
        put(out->related_feature_id, d.related_feature_id);
        return 1;
    });
}

int resource_count(void*, const char* package, const char* feature) {
    return mods_guard("provider_feature_resource_count", 0, [&] {
        if (!package || !feature) return 0;
        const auto [m, f] = feature_of(package, feature);
        return m ? int(resources_of(*m, f->id).size()) : 0;
    });
}

int resource_get(void*, const char* package, const char* feature, int index, ModResourceInfo* out) {
    return mods_guard("provider_feature_resource_get", 0, [&] {
        if (!package || !feature || !out || index < 0) return 0;
        const auto [m, f] = feature_of(package, feature);
        if (!m) return 0;
        const auto list = resources_of(*m, f->id);
        if (size_t(index) >= list.size()) return 0;
        const ModResource& r = *list[size_t(index)];
        const std::string path = mods_resource_path(*m, *f, r);
        std::string status;
        // The first look at a ROM may read and hash the whole file. Later looks reuse the cached
        // hash while size and write time stay the same, so refreshing the page costs little.
        const bool valid = mods_validate_resource_path(r, path, &status);
        cleared(out);
        put(out->id, r.id);
        put(out->label, r.label);
        put(out->description, r.description);
        put(out->path, path);
        put(out->status, status);
        put(out->file_patterns, r.file_patterns);
        put(out->file_description, r.file_description);
        out->required = r.required;
        out->valid = valid;
        put(out->format, r.format);
        return 1;
    });
}

int resource_set_path(void*, const char* package, const char* feature, const char* resource,
                      const char* path) {
    return mods_guard("provider_feature_resource_set_path", 0, [&] {
        if (!package || !feature || !resource || !path) return 0;
        const auto [m, f] = feature_of(package, feature);
        const ModResource* r = m ? mods_find_resource(*m, feature, resource) : nullptr;
        if (!r) return 0;
        // A shared path goes to the runtime's map, so resources in other packages with the same
        // key see it too. The path is not checked here: an unsuitable one is stored, the call
        // still returns 1, and the trouble shows in the resource's status and, for a required
        // resource of an enabled feature, in the plan.
        if (!r->shared_key.empty()) mods_runtime().shared_resources[r->shared_key] = path;
        else mods_feature_state(*m, f->id).resources[r->id] = path;
        return replanned();
    });
}

// The initialiser goes by position and must follow the field order of ModProvider. Callbacks with
// the same signature, such as package_count and feature_count, could be swapped without a compile
// error.
ModProvider g_provider = {
    nullptr,          package_count,      package_get,      option_get,     choice_get,
    version_count,    version_get,        install,          remove_version, enable_package,
    select_version,   set_option,         commit,           error_text,     feature_count,
    feature_get,      feature_option_get, feature_choice_get, feature_enable, feature_set_option,
    diagnostic_count, diagnostic_get,     ".snesmod",       "Korvath mod package (.snesmod)",
    nullptr,          resource_count,     resource_get,     resource_set_path,
    nullptr,          nullptr,            {0, 0},           nullptr,        nullptr,
    nullptr,          nullptr,            nullptr};

} // namespace

extern "C" {

// A null root means the folder "mods" under the working directory. A null game id or hash becomes
// empty text, which mods_initialize refuses; the reason is then read through
// snes_mod_runtime_last_error_c.
int snes_mod_runtime_initialize_c(const char* root, const char* game_id, const char* sha256) {
    return mods_guard("snes_mod_runtime_initialize_c", 0, [&] {
        return mods_initialize(fs::path(root ? root : "mods"), text_or_empty(game_id),
                               text_or_empty(sha256), nullptr)
                   ? 1
                   : 0;
    });
}

// Returns 1 without doing anything when the runtime was not initialised, as mods_commit treats
// that as success.
int snes_mod_runtime_commit_c(const char* rom) {
    return mods_guard("snes_mod_runtime_commit_c", 0,
                      [&] { return mods_commit(fs::path(text_or_empty(rom)), nullptr) ? 1 : 0; });
}

// The text belongs to the runtime and may change or move with the next call, so it has to be
// copied to be kept.
const char* snes_mod_runtime_last_error_c(void) {
    return mods_guard("snes_mod_runtime_last_error_c", static_cast<const char*>(nullptr),
                      [] { return mods_runtime().last_error.c_str(); });
}

// Returns null until an initialisation has succeeded, which a caller must test. The table itself
// is static, so the pointer stays valid for the whole process.
ModProvider* snes_mod_runtime_launcher_provider_c(void) {
    return mods_guard("snes_mod_runtime_launcher_provider_c", static_cast<ModProvider*>(nullptr),
                      [] { return mods_runtime().initialised ? &g_provider : nullptr; });
}

// The rows are not copied, so the caller must keep them alive while they are set. A null pointer
// or a count below 1 clears both fields together. Raising the generation makes cached wrong-ROM
// explanations be worked out again from the new rows.
void snes_mod_runtime_set_rom_catalog_c(const RomKnownDump* rows, int count) {
    g_mod_rom_catalog.rows = count < 1 ? nullptr : rows;
    g_mod_rom_catalog.count = count < 1 || !rows ? 0 : count;
    ++g_mod_rom_catalog.generation;
}

void snes_mod_runtime_activate_plugins_c(void) {
    mods_guard("snes_mod_runtime_activate_plugins_c", 0, [] {
        if (!mods_runtime().initialised) return 0;
        // Both lists are emptied before anything registers, so a repeated activation does not
        // leave the same hook in them twice.
        mods_frame_hooks().clear();
        mods_apu_write_filters().clear();
        for (ModFrameHook callback : mods_activation_callbacks())
            if (callback) callback();
        // These come from the plan kept by mods_commit, not from the one the launcher page
        // refreshes. Before a commit has stored a plan the list is empty, and only the callbacks
        // above run.
        for (const PluginActivation& a : mods_runtime().committed_plan.activations)
            if (a.activate) a.activate();
        return 0;
    });
}

} // extern "C"
