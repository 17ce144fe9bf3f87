// A temporary mods root that the runtime object points at, and installed-package fixtures.
#pragma once

#include "mods/runtime.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>

// A manifest whose sections after the target are `sections`, as written.
inline std::string manifest_text(const std::string& id, const std::string& version,
                                 const std::string& name, const std::string& sections,
                                 const std::string& game_id = "glimmerfen") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version + "\"\nname = \"" +
           name + "\"\n[[target]]\ngame_id = \"" + game_id + "\"\nrom_sha256 = \"" +
           std::string(64, 'a') + "\"\n" + sections;
}

// A [[feature]] section named "Feat <id>".
inline std::string feature(const std::string& id, const std::string& extra = "") {
    return "[[feature]]\nid = \"" + id + "\"\nname = \"Feat " + id + "\"\n" + extra;
}

inline std::string package_manifest(const std::string& id, const std::string& version,
                                    const std::string& extra = "") {
    return manifest_text(id, version, "Pack", "[[feature]]\nid = \"main\"\nname = \"Main\"\n" + extra);
}

class ModsRoot {
  public:
    ModsRoot() {
        std::filesystem::create_directories(path());
        mods_runtime() = ModRuntime{};
        mods_runtime().root = path();
        mods_runtime().game_id = "glimmerfen";
        mods_runtime().target_sha256 = std::string(64, 'b');
    }
    ~ModsRoot() { mods_runtime() = ModRuntime{}; }

    // The mods root, one folder below the scratch folder, so that nothing written beside it
    // goes unseen.
    std::filesystem::path path() const { return std::filesystem::path(dir_.path()) / "mods"; }
    std::filesystem::path outside() const { return dir_.path(); }
    std::string file(const std::string& name) const { return (path() / name).string(); }

    // packages/<folder>/<version_folder>/manifest.toml
    std::filesystem::path install(const std::string& folder, const std::string& version_folder,
                                  const std::string& manifest) const {
        const std::filesystem::path dir = path() / "packages" / folder / version_folder;
        std::filesystem::create_directories(dir);
        write_file((dir / "manifest.toml").string(), manifest);
        return dir / "manifest.toml";
    }

  private:
    TempDir dir_;
};
