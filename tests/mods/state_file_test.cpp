/*
 * Checks how the mod state moves between ModRuntime and state.toml in both directions. One fixed
 * text pins the exact output, and other inputs are read and written back so that the output shows
 * what the reader accepted. The failure tests put directories or links where the writer needs
 * plain files, because it writes state.toml.tmp first and then publishes it as state.toml. Tests
 * fill or inspect the global mods_runtime(), and ModsRoot supplies the folder.
 */
#include "mods/state_file.h"

#include "mods_root.h"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// Compared byte for byte, so blank lines and order count: shared resources, packages, then each
// feature followed by its values and resources. In this raw string the escapes in the last path
// are literal backslashes, just as they stand in the file.
const char* const kExampleState = R"(format_version = 1

[[shared_resource]]
id = "snes.rom"
path = "/roms/stock.sfc"

[[package]]
id = "demo.pack"
version = "1.0.0"

[[package]]
id = "gone.pack"
version = ""

[[feature]]
package_id = "demo.pack"
id = "main"
enabled = true

[feature.values]
mode = "fast"
speed.level = "3"

[[resource]]
package_id = "demo.pack"
feature_id = "main"
id = "rom"
path = "/x/\"q\"\\b\nc"

[[feature]]
package_id = "demo.pack"
id = "off"
enabled = false
)";

// Builds the state that kExampleState describes, so the two must change together.
void fill_example(ModRuntime& rt) {
    rt.shared_resources["snes.rom"] = "/roms/stock.sfc";
    PackageState& demo = rt.package_states["demo.pack"];
    demo.version = "1.0.0";
    FeatureState& main = demo.features["main"];
    main.enabled = 1;
    main.explicit_choice = 1;
    // Given in the opposite order to the file, where "mode" comes before "speed.level".
    main.values = {{"speed.level", "3"}, {"mode", "fast"}};
    // Here the compiler resolves the escapes, so the path holds real quotes, one backslash and a
    // line break. The file must show each of them escaped.
    main.resources = {{"rom", "/x/\"q\"\\b\nc"}};
    demo.features["off"].explicit_choice = 1;
    // Indexing alone creates the entry. A package with no version and no features still gets its
    // own block, with an empty version.
    rt.package_states["gone.pack"];
}

// Equal sizes are checked before the lookups. Only then does finding each id of `a` in `b` prove
// that both hold the same ids.
bool same_state(const ModRuntime& a, const ModRuntime& b) {
    if (a.shared_resources != b.shared_resources) return false;
    if (a.package_states.size() != b.package_states.size()) return false;
    for (const auto& [id, pa] : a.package_states) {
        const auto it = b.package_states.find(id);
        if (it == b.package_states.end() || pa.version != it->second.version ||
            pa.features.size() != it->second.features.size())
            return false;
        for (const auto& [fid, fa] : pa.features) {
            const auto f = it->second.features.find(fid);
            if (f == it->second.features.end() || fa.enabled != f->second.enabled ||
                fa.explicit_choice != f->second.explicit_choice || fa.values != f->second.values ||
                fa.resources != f->second.resources)
                return false;
        }
    }
    return true;
}

TEST(ModStateFile, WritesTheExampleExactlyAndReadsItBack) {
    ModsRoot root;
    fill_example(mods_runtime());
    std::string error;
    ASSERT_TRUE(mods_write_state(&error)) << error;
    EXPECT_EQ(read_file(root.file("state.toml")), kExampleState);
    // The temporary must be gone once the state has been published.
    EXPECT_FALSE(fs::exists(root.file("state.toml.tmp")));

    // A separate ModRuntime keeps the expected state apart from the global one, which is cleared
    // and then rebuilt from the file.
    ModRuntime expected;
    fill_example(expected);
    mods_runtime().package_states.clear();
    ASSERT_TRUE(mods_read_state(&error)) << error;
    EXPECT_TRUE(same_state(mods_runtime(), expected));
}

TEST(ModStateFile, LenientReaderKeepsWhatItUnderstands) {
    // In the unknown-header case, [[weird]] does not close package p, so the version "2" below it
    // still goes to p. The unquoted `id = bare` is ignored and the id stays p. A format_version of
    // 7 is accepted and written back as 1.
    struct Case {
        const char* what;
        std::string text;
        std::string written; // what the writer gives for the state read
    } cases[] = {
        {"bare number in values",
         "[[feature]]\npackage_id = \"p\"\nid = \"f\"\n[feature.values]\nn = 3\ns = \"3\"\n",
         "format_version = 1\n\n[[package]]\nid = \"p\"\nversion = \"\"\n\n[[feature]]\n"
         "package_id = \"p\"\nid = \"f\"\nenabled = false\n\n[feature.values]\ns = \"3\"\n"},
        {"unknown header keeps the section",
         "format_version = 7\n[[package]]\nid = \"p\"\n[[weird]]\nversion = \"2\"\nbogus = \"x\"\n"
         "garbage line\nid = bare\n",
         "format_version = 1\n\n[[package]]\nid = \"p\"\nversion = \"2\"\n"},
        {"resource found through the active manifest",
         "[[resource]]\npackage_id = \"demo.pack\"\nid = \"rom\"\npath = \"/r.sfc\"\n",
         "format_version = 1\n\n[[package]]\nid = \"demo.pack\"\nversion = \"\"\n\n[[feature]]\n"
         "package_id = \"demo.pack\"\nid = \"extra\"\nenabled = false\n\n[[resource]]\n"
         "package_id = \"demo.pack\"\nfeature_id = \"extra\"\nid = \"rom\"\npath = \"/r.sfc\"\n"},
        {"resource no feature declares is dropped",
         "[[resource]]\npackage_id = \"demo.pack\"\nid = \"nope\"\npath = \"/r.sfc\"\n",
         "format_version = 1\n\n[[package]]\nid = \"demo.pack\"\nversion = \"\"\n"},
        {"package not installed is kept",
         "[[package]]\nid = \"gone\"\nversion = \"3\"\n[[feature]]\npackage_id = \"gone\"\n"
         "id = \"f\"\nenabled = true\n",
         "format_version = 1\n\n[[package]]\nid = \"gone\"\nversion = \"3\"\n\n[[feature]]\n"
         "package_id = \"gone\"\nid = \"f\"\nenabled = true\n"},
        {"enabled needs both ids", "[[feature]]\nenabled = true\nid = \"f\"\n",
         "format_version = 1\n"},
        {"shared resource", "[[shared_resource]]\nid = \"k\"\npath = \"/a\"\n[[shared_resource]]\n"
                            "path = \"/b\"\n",
         "format_version = 1\n\n[[shared_resource]]\nid = \"k\"\npath = \"/a\"\n"},
    };
    for (const Case& c : cases) {
        ModsRoot root;
        // Gives the reader a manifest in which feature "extra" declares "rom". A resource entry
        // without a feature_id can then be placed under "extra", while "nope" has no such owner.
        root.install("demo.pack", "1.0",
                     package_manifest("demo.pack", "1.0",
                                      "[[feature]]\nid = \"extra\"\nname = \"Extra\"\n"
                                      "[[external_rom]]\nfeature = \"extra\"\nid = \"rom\"\n"
                                      "label = \"ROM\"\n"));
        std::string error;
        // Must come before the read, because the lookup of a resource's feature goes through the
        // scanned manifests.
        ASSERT_TRUE(mods_scan_packages(&error)) << error;
        write_file(root.file("state.toml"), c.text);
        ASSERT_TRUE(mods_read_state(&error)) << c.what << ": " << error;
        EXPECT_EQ(read_file(root.file("state.toml")), c.text) << c.what; // reading never writes
        ASSERT_TRUE(mods_write_state(&error)) << c.what << ": " << error;
        EXPECT_EQ(read_file(root.file("state.toml")), c.written) << c.what;
    }
}

TEST(ModStateFile, MissingAndUnreadableFiles) {
    ModsRoot root;
    // A leftover entry shows that reading replaces the old state. A missing file counts as success
    // and gives an empty state.
    mods_runtime().package_states["stale"];
    std::string error;
    EXPECT_TRUE(mods_read_state(&error));
    EXPECT_TRUE(mods_runtime().package_states.empty());
    // A directory in the file's place cannot be read as a file, whatever rights the test runs
    // with.
    fs::create_directory(root.file("state.toml"));
    EXPECT_FALSE(mods_read_state(&error));
    EXPECT_EQ(error, "cannot read mod state");
}

TEST(ModStateFile, AFailedWriteNeverLosesTheStateOnDisk) {
    ModsRoot root;
    write_file(root.file("state.toml"), kExampleState);
    mods_runtime().package_states["new.pack"].version = "2";
    std::string error;

    // The temporary cannot be made: the earlier file stays as it was.
    fs::create_directories(root.file("state.toml.tmp") + "/held");
    EXPECT_FALSE(mods_write_state(&error));
    EXPECT_EQ(error, "cannot write mod state");
    EXPECT_EQ(read_file(root.file("state.toml")), kExampleState);
    fs::remove_all(root.file("state.toml.tmp"));

    // The publish fails: the new state waits in the temporary file.
    fs::remove(root.file("state.toml"));
    // A file cannot be renamed over a directory, so the temporary gets written but the last step
    // fails.
    fs::create_directories(root.file("state.toml") + "/held");
    EXPECT_FALSE(mods_write_state(&error));
    // Only the start is compared, as the reason after it comes from the system.
    EXPECT_EQ(error.rfind("cannot publish mod state: ", 0), 0u) << error;
    EXPECT_NE(read_file(root.file("state.toml.tmp")).find("id = \"new.pack\""), std::string::npos);
    EXPECT_TRUE(fs::exists(root.file("state.toml") + "/held"));

    // A planted link in the temporary's place is replaced, never written through.
    fs::remove_all(root.file("state.toml"));
    write_file(root.file("victim"), "keep");
    // The failed publish left this file behind, and create_symlink fails if the name is taken.
    fs::remove(root.file("state.toml.tmp"));
    fs::create_symlink(root.file("victim"), root.file("state.toml.tmp"));
    ASSERT_TRUE(mods_write_state(&error)) << error;
    // Had the writer opened the link, the state text would have replaced "keep" in its target.
    EXPECT_EQ(read_file(root.file("victim")), "keep");
}

TEST(ModStateFile, QuoteReadsBackUnchanged) {
    // The last two texts carry an explicit length, without which "x\0y" would end at the zero
    // byte. The text "\\n" is a backslash and an n, which must not come back as a line break.
    for (const std::string& text : {std::string(""), std::string("plain"), std::string("a\"b\\c"),
                                   std::string("\n\r\t"), std::string("\\n"),
                                   std::string("\x01\xff", 2), std::string("x\0y", 3)}) {
        std::string back;
        ASSERT_TRUE(mods_parse_string(mods_toml_quote(text), back)) << text;
        EXPECT_EQ(back, text);
    }
    // Pins the quoted form itself, since a round trip would also pass if both directions shared
    // the same mistake.
    EXPECT_EQ(mods_toml_quote("a\"b\\c\nd"), "\"a\\\"b\\\\c\\nd\"");
}

} // namespace
