// A temporary mods root that the runtime object points at, and installed-package fixtures.
#pragma once

#include "mods/runtime.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <string>

inline std::string package_manifest(const std::string& id, const std::string& version,
                                    const std::string& extra = "") {
    return "format_version = 1\nid = \"" + id + "\"\nversion = \"" + version +
           "\"\nname = \"Pack\"\n[[target]]\ngame_id = \"glimmerfen\"\nrom_sha256 = \"" +
           std::string(64, 'a') + "\"\n[[feature]]\nid = \"main\"\nname = \"Main\"\n" + extra;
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
