// The two provider tables the Mods page runs over in tests: the fake (every optional slot
// filled) and the mod runtime's own table on a scratch mods root.  Both are filled from one
// description of packages, so a typed test states its case once and checks the page over
// each table.
#pragma once

#include "mods/snes_mod_runtime.h"
#include "support/fake_mod_provider.h"
#include "tests/mods/mods_root.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One option as both tables take it. The value is text for all three types, such as "true" or "3".
// The runtime table writes min, max and step for integers alone, while the fake copies them for
// any type.
struct ModOptionSpec {
    std::string id, label;
    int type = 0; // 0 boolean, 1 choice, 2 integer
    std::string value;
    int64_t min = 0, max = 0;
    std::vector<std::pair<std::string, std::string>> choices; // value, label
    int64_t step = 1;
};

// Filled by position in archive_package(), so a new field in the middle would shift the values
// given there.
struct ModFeatureSpec {
    std::string id, name, group;
    bool experimental = false, enabled = false;
    std::vector<ModOptionSpec> options;
    std::string description;
};

struct ModPackageSpec {
    std::string id, version, name;
    std::vector<ModFeatureSpec> features;
};

// What tests/mods/make_archives.py writes as menu_v1.snesmod.
inline ModPackageSpec archive_package() {
    return {"menu.pack",
            "1.0.0",
            "Brighter Fen",
            {{"colours", "Richer colours", "", false, false, {}, {}},
             {"music", "Fen music", "", false, false, {}, {}}}};
}
// The macro has to expand to a string literal, since the file name is joined to it by the
// compiler.
inline std::string archive_path() { return ORRIN_MOD_ARCHIVE_DIR "/menu_v1.snesmod"; }

// The install hook captures this object's address, so the object must stay where it was built for
// as long as its table is in use.
class FakeModTable {
  public:
    static constexpr const char* kName = "fake";
    FakeModTable() {
        // Comes first, so that the install slot set below replaces the one filled here.
        fake_.offer_every_slot();
        // The fixture archive installs; any other is refused as the installer would.
        fake_.table()->provider_install = [](void* ctx, const char* path) {
            FakeModProvider& fake = *static_cast<FakeModProvider*>(ctx);
            fake.calls.push_back(std::string("provider_install ") + (path ? path : ""));
            // The path is compared by its characters, because one side is a std::string. A null
            // path is logged as empty and then refused.
            if (!path || path != archive_path()) {
                fake.error = "The archive could not be installed.";
                return 0;
            }
            fake.on_install(fake, path);
            return 1;
        };
        fake_.on_install = [this](FakeModProvider&, const std::string&) { add(archive_package()); };
    }
    void add(const ModPackageSpec& spec) {
        // A known id means a further version of the same package: it is listed and selected, and
        // the features of the new spec are not read.
        if (fake_.versions.count(spec.id) || has_package(spec.id)) {
            // A package added once has no version list yet, so its current version is listed
            // first. Adding 1.0.0 and then 1.1.0 lists 1.0.0, adds 1.1.0 and selects it; a third
            // add skips this step.
            if (!fake_.versions.count(spec.id))
                fake_.add_versions(spec.id.c_str(), {version_of(spec.id).c_str()});
            fake_.add_versions(spec.id.c_str(), {spec.version.c_str()}, spec.version.c_str());
            fake_.table()->provider_select(fake_.table()->context, spec.id.c_str(),
                                           spec.version.c_str());
            return;
        }
        ModPackageInfo& p = fake_.add_package(spec.id.c_str(), spec.version.c_str());
        FakeModProvider::copy(p.name, spec.name.c_str());
        for (const ModFeatureSpec& f : spec.features) {
            FakeModFeature& x =
                fake_.add_feature(spec.id.c_str(), f.id.c_str(), f.name.c_str(), f.enabled);
            FakeModProvider::copy(x.info.package_name, spec.name.c_str());
            FakeModProvider::copy(x.info.group, f.group.c_str());
            x.info.badge = f.experimental ? 1 : 0;
            FakeModProvider::copy(x.info.description, f.description.c_str());
            for (const ModOptionSpec& o : f.options) {
                // These pointers borrow from the spec's strings, which outlive the call that takes
                // them.
                std::vector<std::pair<const char*, const char*>> choices;
                for (const auto& [v, l] : o.choices)
                    choices.emplace_back(v.c_str(), l.c_str());
                ModOptionInfo& info =
                    FakeModProvider::add_option(x, o.id.c_str(), o.type, o.value.c_str(), choices);
                FakeModProvider::copy(info.label, o.label.c_str());
                info.min = o.min;
                info.max = o.max;
                info.step = o.step;
            }
        }
    }
    // The packages are already in the fake, so there is nothing to scan; the method exists to
    // match RuntimeModTable::start().
    ModProvider* start() { return fake_.table(); }
    FakeModProvider& fake() { return fake_; }

  private:
    FakeModProvider fake_;
    bool has_package(const std::string& id) const {
        for (const ModPackageInfo& p : fake_.packages)
            if (id == p.id) return true;
        return false;
    }
    // In add() this runs after has_package() has found the id, so the empty answer is not reached
    // from there.
    std::string version_of(const std::string& id) const {
        for (const ModPackageInfo& p : fake_.packages)
            if (id == p.id) return p.version;
        return "";
    }
};

// Writes packages as manifests on disk and lets the runtime read them, so add() has to come before
// the start() that should see them.
class RuntimeModTable {
  public:
    static constexpr const char* kName = "runtime";
    void add(const ModPackageSpec& spec) {
        std::string sections;
        for (const ModFeatureSpec& f : spec.features) {
            // Texts go between the quotes as they are, so a spec must not contain a quote or a
            // backslash.
            sections += "[[feature]]\nid = \"" + f.id + "\"\nname = \"" + f.name + "\"\n";
            if (!f.group.empty()) sections += "group = \"" + f.group + "\"\n";
            if (f.experimental) sections += "experimental = true\n";
            if (f.enabled) sections += "default_enabled = true\n";
            if (!f.description.empty()) sections += "description = \"" + f.description + "\"\n";
        }
        for (const ModFeatureSpec& f : spec.features)
            for (const ModOptionSpec& o : f.options) {
                // Indexed by the option's type, which must therefore be 0, 1 or 2.
                static const char* const kTypes[] = {"boolean", "choice", "integer"};
                sections += "[[option]]\nfeature = \"" + f.id + "\"\nid = \"" + o.id +
                            "\"\nlabel = \"" + o.label + "\"\ntype = \"" + kTypes[o.type] + "\"\n";
                // A choice's default is a quoted string, while a boolean or integer stands bare,
                // as in default = true or default = 3.
                sections +=
                    o.type == 1 ? "default = \"" + o.value + "\"\n" : "default = " + o.value + "\n";
                if (o.type == 2)
                    sections += "min = " + std::to_string(o.min) +
                                "\nmax = " + std::to_string(o.max) +
                                "\nstep = " + std::to_string(o.step) + "\n";
                // In TOML a nested table belongs to the latest [[option]] above it, so the choices
                // must follow their own option before the next one begins.
                for (const auto& [v, l] : o.choices)
                    sections += "[[option.choice]]\nvalue = \"" + v + "\"\nlabel = \"" + l + "\"\n";
            }
        root_.install(spec.id, spec.version,
                      manifest_text(spec.id, spec.version, spec.name, sections));
    }
    // Scans the root; the table is null when the runtime refused to start.
    ModProvider* start() {
        if (!snes_mod_runtime_initialize_c(root_.path().c_str(), "glimmerfen",
                                           std::string(64, 'a').c_str()))
            return nullptr;
        return snes_mod_runtime_launcher_provider_c();
    }

  private:
    ModsRoot root_;
};
