/*
 * Scans package folders under a ModsRoot and checks what the catalogue then lists, which version
 * is active and what state it keeps. A scan reads packages/<id>/<version>/manifest.toml and adds
 * the built-in engine package; the list calls and mods_active_manifest() answer from its result.
 * The selected versions and option values live apart from it in mods_runtime().package_states, so
 * they outlast a new scan. Each test makes its own root and scans before it asks.
 */
#include "mods/catalogue.h"

#include "mods_root.h"
#include "services/coverage.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Writes each manifest as id@version in the order given, so one comparison covers both content and
// order.
std::vector<std::string> ids(const std::vector<const ModManifest*>& list) {
    std::vector<std::string> out;
    for (const ModManifest* m : list) out.push_back(m->id + "@" + m->version);
    return out;
}

TEST(ModCatalogue, EmptyRootHoldsOnlyTheHiddenEnginePackage) {
    ModsRoot root;
    std::string error;
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    EXPECT_TRUE(fs::is_directory(root.path() / "packages"));
    EXPECT_EQ(ids(mods_list_packages()),
              std::vector<std::string>{"korvath.diagnostics.coverage@1.0.0"});
    const ModManifest* engine = mods_active_manifest(kModsEnginePackageId);
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engine->engine_owned, 1);
    EXPECT_EQ(engine->targets[0].game_id, "glimmerfen");
    EXPECT_EQ(engine->targets[0].rom_sha256, std::string(64, 'b'));
    EXPECT_EQ(engine->features[0].name, "Coverage Capture");
    EXPECT_EQ(engine->features[0].group, "Developer");

    EXPECT_TRUE(mods_visible_packages().empty());
    // The engine package becomes visible when the first or the third argument is 1; with 0 in both
    // places it is hidden again. It stays in mods_list_packages() and can be looked up by id while
    // hidden.
    coverage_set_launch_override(1, -1, -1);
    EXPECT_EQ(mods_visible_packages().size(), 1u);
    coverage_set_launch_override(0, -1, 1);
    EXPECT_EQ(mods_visible_packages().size(), 1u);
    coverage_set_launch_override(0, -1, 0);
    EXPECT_TRUE(mods_visible_packages().empty());
    coverage_set_launch_override(0, -1, -1);
}

TEST(ModCatalogue, ScanStopsAtTheFirstBadPackage) {
    // Folder names must equal the manifest's id and version exactly, so Demo.pack does not stand
    // for demo.pack. The engine's id is refused even when the folders match.
    struct Case {
        const char* what;
        const char* folder;
        const char* version_folder;
        std::string manifest;
        std::string message; // "%s" stands for the manifest's path
    } cases[] = {
        {"package folder case", "Demo.pack", "1.0", package_manifest("demo.pack", "1.0"),
         "package directory does not match manifest: %s"},
        {"version folder", "demo.pack", "1.1", package_manifest("demo.pack", "1.0"),
         "package directory does not match manifest: %s"},
        {"engine id", "korvath.diagnostics.coverage", "1.0.0",
         package_manifest("korvath.diagnostics.coverage", "1.0.0"),
         "Coverage Capture is an engine-owned mod; it cannot be replaced by a package."},
        {"parse error", "demo.pack", "1.0", "format_version = 3\n",
         "invalid or unsupported manifest field 'format_version' on line 1"},
    };
    for (const Case& c : cases) {
        ModsRoot root;
        const fs::path manifest = root.install(c.folder, c.version_folder, c.manifest);
        std::string expected = c.message;
        // The path is known only once the root exists, so it is put into the message here.
        // Messages without the mark are compared as they are.
        if (const size_t at = expected.find("%s"); at != std::string::npos)
            expected.replace(at, 2, manifest.string());
        std::string error;
        EXPECT_FALSE(mods_scan_packages(&error)) << c.what;
        EXPECT_EQ(error, expected) << c.what;
        // After a failed scan not even the engine package can be found, so a caller cannot count
        // on it being there.
        EXPECT_EQ(mods_active_manifest(kModsEnginePackageId), nullptr) << c.what;
    }
}

TEST(ModCatalogue, StrayEntriesAreSkipped) {
    ModsRoot root;
    root.install("demo.pack", "1.0", package_manifest("demo.pack", "1.0"));
    fs::create_directories(root.path() / "packages" / "demo.pack" / "2.0"); // no manifest
    // Here manifest.toml is a folder, so the name alone does not make a package.
    fs::create_directories(root.path() / "packages" / "other" / "1.0" / "manifest.toml");
    write_file(root.file("packages/stray.txt"), "x");
    write_file(root.file("packages/demo.pack/notes.txt"), "x");
    std::string error;
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    EXPECT_EQ(ids(mods_list_packages()),
              (std::vector<std::string>{"demo.pack@1.0", "korvath.diagnostics.coverage@1.0.0"}));
    EXPECT_EQ(mods_active_manifest("demo.pack")->folder, root.path() / "packages/demo.pack/1.0");
    // One feature belongs to the package and one to the engine. The assertion guards the index
    // below.
    ASSERT_EQ(mods_list_features().size(), 2u);
    EXPECT_EQ(mods_list_features()[0].second->id, "main");
}

TEST(ModCatalogue, ActiveVersionFollowsTheSelectionAndFallsBack) {
    ModsRoot root;
    root.install("demo.pack", "9", package_manifest("demo.pack", "9"));
    const fs::path ten = root.install("demo.pack", "10", package_manifest("demo.pack", "10"));
    std::string error;
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    // Without a selection the last version in byte order is active, here "9".
    EXPECT_EQ(mods_active_manifest("demo.pack")->version, "9"); // byte order: "10" < "9"
    mods_runtime().package_states["demo.pack"].version = "10";
    EXPECT_EQ(mods_active_manifest("demo.pack")->version, "10");
    // install() returns the manifest's path, so its parent is the whole version folder. With
    // version 10 gone, 9 is active again, but the selection still says 10.
    fs::remove_all(ten.parent_path());
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    EXPECT_EQ(mods_active_manifest("demo.pack")->version, "9");
    EXPECT_EQ(mods_runtime().package_states["demo.pack"].version, "10");
    EXPECT_EQ(mods_active_manifest("absent"), nullptr);
}

TEST(ModCatalogue, ReadingStateCreatesEntries) {
    ModsRoot root;
    root.install("demo.pack", "1.0",
                 package_manifest("demo.pack", "1.0",
                                  "[[option]]\nfeature = \"main\"\nid = \"o\"\nlabel = \"O\"\n"
                                  "default = true\n"));
    std::string error;
    ASSERT_TRUE(mods_scan_packages(&error)) << error;
    const ModManifest& m = *mods_active_manifest("demo.pack");
    // The read itself is the step under test: it returns the manifest's default as text and leaves
    // an entry with the version and the feature behind. at() below would throw if there were none.
    EXPECT_EQ(mods_option_value(m, "main", m.options[0]), "true");
    const PackageState& state = mods_runtime().package_states.at("demo.pack");
    EXPECT_EQ(state.version, "1.0");
    ASSERT_EQ(state.features.count("main"), 1u);
    // A stored value goes before the manifest's default.
    mods_runtime().package_states["demo.pack"].features["main"].values["o"] = "false";
    EXPECT_EQ(mods_option_value(m, "main", m.options[0]), "false");
}

TEST(ModCatalogue, ListingAMissingFolderIsNoError) {
    ModsRoot root;
    std::error_code ec;
    EXPECT_TRUE(mods_list_entries(root.path() / "absent", ec).empty());
    EXPECT_FALSE(ec);
    write_file(root.file("file"), "x");
    // A path that exists but is no folder does set the error, unlike a missing one, which counts
    // as an empty list.
    mods_list_entries(root.path() / "file", ec);
    EXPECT_TRUE(ec);
}

} // namespace
