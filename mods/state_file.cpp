/*
 * Loads and saves the runtime's mod choices as TOML-style text in state.toml under the runtime
 * root. Reading empties the package and shared-resource maps, then feeds each line to a reader
 * that remembers the current section and ids and stores values straight into the runtime. Writing
 * formats the same maps and swaps the result in through a staged file. The reader depends on ids
 * coming before the values that belong to them, which is the order the formatter emits.
 */
#include "mods/state_file.h"

#include "mods/runtime.h"
#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace fs = std::filesystem;

namespace {

// Always returns false, so a caller can report and leave in one statement; with a null error the
// message is dropped.
bool fail(std::string* error, const std::string& message) {
    if (error) *error = message;
    return false;
}

enum class Section { None, Package, Feature, Values, Resource, Shared };

struct StateReader {
    explicit StateReader(ModRuntime& runtime) : rt(runtime) {}
    ModRuntime& rt;
    Section section = Section::None;
    std::string package, feature, resource, shared_key;

    // Creates the package and feature entries when absent. While either id is unknown it returns
    // null, and callers then drop the line.
    FeatureState* current_feature() {
        if (package.empty() || feature.empty()) return nullptr;
        return &rt.package_states[package].features[feature];
    }

    // The first feature of the package's active manifest that declares the resource.
    std::string feature_declaring(const std::string& resource_id) {
        if (const ModManifest* m = mods_active_manifest(package))
            for (const ModResource& r : m->resources)
                if (r.id == resource_id) return r.feature;
        return {};
    }

    void header(const std::string& line) {
        // Each of these tables names its own ids. Without the clearing, a [[resource]] lacking
        // feature_id would attach to the previous feature instead of being looked up in the
        // manifest.
        if (line == "[[package]]" || line == "[[feature]]" || line == "[[resource]]") {
            section = line == "[[package]]"   ? Section::Package
                      : line == "[[feature]]" ? Section::Feature
                                              : Section::Resource;
            package.clear();
            feature.clear();
            resource.clear();
        } else if (line == "[feature.values]") {
            // The ids are kept, because this subtable has none of its own and its keys belong to
            // the feature just read.
            section = Section::Values;
        } else if (line == "[[shared_resource]]") {
            section = Section::Shared;
            resource.clear();
            shared_key.clear();
        }
    }

    void key_line(const std::string& key, const std::string& raw) {
        // Handled before the string parse because true and false are written without quotes. A
        // stored false counts as an explicit choice too.
        if (section == Section::Feature && key == "enabled") {
            uint8_t on;
            if (!mods_parse_bool(raw, on)) return;
            if (FeatureState* f = current_feature()) {
                f->enabled = on;
                f->explicit_choice = 1;
            }
            return;
        }
        std::string value;
        if (!mods_parse_string(raw, value)) return;
        switch (section) {
        case Section::None: return;
        case Section::Package:
            if (key == "id") {
                package = value;
                rt.package_states[package];
            } else if (key == "version" && !package.empty()) {
                rt.package_states[package].version = value;
            }
            return;
        case Section::Feature:
        case Section::Resource:
            if (key == "package_id") {
                package = value;
                rt.package_states[package];
            } else if (key == (section == Section::Feature ? "id" : "feature_id")) {
                feature = value;
                if (!package.empty()) current_feature();
            } else if (section == Section::Resource && key == "id") {
                resource = value;
                // With package_id "p" and id "r" but no feature_id so far, a manifest resource "r"
                // declared by feature "f" makes "f" the current feature.
                if (!package.empty() && feature.empty()) feature = feature_declaring(value);
                // Keeps a path already stored for this id; otherwise adds an empty one, which
                // mods_format_state skips.
                if (FeatureState* f = current_feature()) f->resources.try_emplace(resource);
            } else if (section == Section::Resource && key == "path" && !resource.empty()) {
                if (FeatureState* f = current_feature()) f->resources[resource] = value;
            }
            return;
        case Section::Values:
            if (FeatureState* f = current_feature()) f->values[key] = value;
            return;
        case Section::Shared:
            if (key == "id") shared_key = value;
            else if (key == "path" && !shared_key.empty()) rt.shared_resources[shared_key] = value;
            return;
        }
    }

    void line(const std::string& raw) {
        const std::string text = mods_trim(mods_strip_comment(raw));
        if (text.empty()) return;
        // Splitting at the first '=' keeps later ones in the value: path = "a=b" yields the key
        // path and the value "a=b".
        const size_t eq = text.find('=');
        if (eq == std::string::npos) return header(text);
        key_line(mods_trim(text.substr(0, eq)), mods_trim(text.substr(eq + 1)));
    }
};

} // namespace

bool mods_read_state(std::string* error) {
    ModRuntime& rt = mods_runtime();
    rt.package_states.clear();
    rt.shared_resources.clear();
    const fs::path path = mods_long_path(rt.root / "state.toml");
    std::error_code ec;
    // Examines the link itself, so a dangling state.toml link goes on to the read instead of
    // passing for a missing file, which counts as success with empty state.
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    std::string bytes;
    if (mods_read_text(path, bytes) != MODS_READ_OK) return fail(error, "cannot read mod state");
    mods_parse_state_text(bytes.data(), bytes.size());
    return true;
}

// Adds to the runtime's maps without clearing them, so a caller replacing the state must empty
// them first, as mods_read_state does.
void mods_parse_state_text(const char* text, size_t size) {
    StateReader reader(mods_runtime());
    const std::string_view bytes(text, size);
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        // A last line without a newline still counts: for "a\nb" the second pass finds none, takes
        // end as 3 and reads "b".
        if (end == std::string_view::npos) end = bytes.size();
        reader.line(std::string(bytes.substr(start, end - start)));
        start = end + 1;
    }
}

// A raw newline would split the value for the line-based reader, and a raw quote would end it
// early. The text C:\x comes out as "C:\\x".
std::string mods_toml_quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '"': out += "\\\""; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out + "\"";
}

std::string mods_format_state() {
    const ModRuntime& rt = mods_runtime();
    std::string out = "format_version = 1\n";
    auto field = [&](const char* key, const std::string& value) {
        out += key;
        out += " = " + mods_toml_quote(value) + "\n";
    };
    for (const auto& [key, path] : rt.shared_resources) {
        out += "\n[[shared_resource]]\n";
        field("id", key);
        field("path", path);
    }
    for (const auto& [id, state] : rt.package_states) {
        out += "\n[[package]]\n";
        field("id", id);
        field("version", state.version);
    }
    for (const auto& [package_id, state] : rt.package_states) {
        for (const auto& [feature_id, feature] : state.features) {
            out += "\n[[feature]]\n";
            field("package_id", package_id);
            field("id", feature_id);
            // Has to precede [feature.values], since the reader treats enabled as the switch only
            // while in the [[feature]] section.
            out += feature.enabled ? "enabled = true\n" : "enabled = false\n";
            if (!feature.values.empty()) {
                out += "\n[feature.values]\n";
                for (const auto& [option_id, value] : feature.values)
                    out += option_id + " = " + mods_toml_quote(value) + "\n";
            }
            for (const auto& [resource_id, path] : feature.resources) {
                if (path.empty()) continue;
                out += "\n[[resource]]\n";
                field("package_id", package_id);
                field("feature_id", feature_id);
                field("id", resource_id);
                field("path", path);
            }
        }
    }
    return out;
}

bool mods_write_state(std::string* error) {
    const ModRuntime& rt = mods_runtime();
    const std::string out = mods_format_state();
    std::error_code ec;
    fs::create_directories(mods_long_path(rt.root), ec);
    const std::string target = mods_long_path(rt.root / "state.toml").string();
    // Staging beside the target keeps the rename within one directory, and a failed stage returns
    // before state.toml is touched.
    const std::string staged = target + ".tmp";
    switch (atomic_file_stage(staged.c_str(), out.data(), out.size())) {
    case ATOMIC_STAGE_OK: break;
    case ATOMIC_STAGE_OPEN_FAILED: return fail(error, "cannot write mod state");
    default: return fail(error, "cannot finish writing mod state");
    }
    // One rename replaces the old state; it is never deleted first.
    if (!atomic_file_replace(staged.c_str(), target.c_str()))
        return fail(error, std::string("cannot publish mod state: ") + std::strerror(errno));
    return true;
}
