/*
 * Runs mod start-up, commit and the variant registry against package trees that each test builds,
 * then checks return codes, error texts, environment and files on disk. The commit tests
 * initialise on a root, read or edit the state that mods_runtime() exposes, and only then call
 * mods_commit, so the order of these steps matters. The registry tests work on the global
 * g_variant_registry, partly by direct calls and partly by letting initialise register a package's
 * variants. Runtime, registry and environment outlive a single test, which is why the registry is
 * reset at both ends and the environment variable is removed again.
 */
#include "mods/runtime.h"

#include "mods/snes_mod_runtime.h"
#include "mods/variant_registry.h"
#include "mods_root.h"
#include "services/hashes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Shaped like a SHA-256 in hex: 64 lower-case digits. Initialise refuses other lengths and
// upper-case digits, so a replacement must keep this form.
const std::string kTarget(64, 'a');

// Hands the result back instead of asserting, so that the caller's ASSERT_TRUE can stop the test
// and print the error text.
bool init(const ModsRoot& root, std::string* error = nullptr) {
    return mods_initialize(root.path(), "glimmerfen", kTarget, error);
}

TEST(ModRuntime, InitialiseRefusesABadIdentity) {
    // Three ways to miss the required form: one digit short, the right length in upper case, and
    // empty.
    for (const std::string& sha : {std::string(63, 'a'), std::string(64, 'A'), std::string()}) {
        ModsRoot root;
        std::string error;
        EXPECT_FALSE(mods_initialize(root.path(), "glimmerfen", sha, &error));
        EXPECT_EQ(error, "invalid SNES mod target identity");
        EXPECT_EQ(mods_runtime().last_error, "invalid SNES mod target identity");
        EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
    }
    ModsRoot root;
    // An empty second argument is refused even with a valid hash. The next call on the same root
    // succeeds, so a refused start must not block a later one.
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "", kTarget.c_str()), 0);
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen", kTarget.c_str()), 1);
    EXPECT_NE(snes_mod_runtime_launcher_provider_c(), nullptr);
    // A failed initialise after a good one resets everything.
    root.install("bad", "1", "format_version = 9\n");
    // One installed manifest that cannot be read is enough to fail the whole start. The message
    // names the field and its line in that manifest.
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen", kTarget.c_str()), 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(),
                 "invalid or unsupported manifest field 'format_version' on line 1");
    EXPECT_EQ(snes_mod_runtime_launcher_provider_c(), nullptr);
    // The built-in package needs no install, so its missing manifest shows that the reset reaches
    // further than the installed packages.
    EXPECT_EQ(mods_active_manifest("korvath.diagnostics.coverage"), nullptr);
}

TEST(ModRuntime, CommitBeforeInitialiseWritesNothing) {
    ModsRoot root;
    // With nothing initialised, commit reports success, and the absence of state.toml is what
    // proves it did no work.
    EXPECT_EQ(snes_mod_runtime_commit_c(nullptr), 1);
    EXPECT_FALSE(fs::exists(root.file("state.toml")));
}

TEST(ModRuntime, FailedCommitsLeaveStateTomlAsItWas) {
    ModsRoot root;
    // The feature is on by default and its resource is not marked `required = false`. No path is
    // ever chosen for it, which gives the one diagnostic, keyed "resource:r".
    root.install("need", "1",
                 manifest_text("need", "1", "Need",
                               feature("a", "default_enabled = true\n") +
                                   "[[resource]]\nfeature = \"a\"\nid = \"r\"\nlabel = \"R\"\n"));
    // The writer builds its text from the runtime state, so the comment line would not survive a
    // rewrite.
    write_file(root.file("state.toml"), "format_version = 1\n# kept\n");
    struct stat before;
    ASSERT_EQ(stat(root.file("state.toml").c_str(), &before), 0);
    std::string error;
    ASSERT_TRUE(init(root, &error)) << error;
    // An empty ROM path passes over the ROM check, so this call gets as far as the unresolved
    // resource.
    EXPECT_FALSE(mods_commit("", &error));
    EXPECT_EQ(error, "Resolve the highlighted mod conflicts before Play.");
    ASSERT_EQ(mods_runtime().plan.diagnostics.size(), 1u);
    EXPECT_EQ(mods_runtime().plan.diagnostics[0].key, "resource:r");

    write_file(root.file("other.sfc"), std::string(1024, 'o'));
    // The resource is still unresolved here, yet the ROM error comes back: the ROM is checked
    // before the conflicts.
    EXPECT_FALSE(mods_commit(root.file("other.sfc"), &error));
    EXPECT_EQ(error, "The selected ROM does not match this mod catalog target.");
    EXPECT_FALSE(mods_commit(root.file("absent.sfc"), &error));
    EXPECT_EQ(error, "cannot open " + root.file("absent.sfc"));

    struct stat after;
    ASSERT_EQ(stat(root.file("state.toml").c_str(), &after), 0);
    EXPECT_EQ(read_file(root.file("state.toml")), "format_version = 1\n# kept\n");
    // Equal contents alone would not reveal a rewrite with the same bytes, so the modification
    // time is compared down to nanoseconds.
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST(ModRuntime, CommitPublishesTheFirstEnabledMsu1Pack) {
    const std::string pack = "[[resource]]\nfeature = \"a\"\nid = \"pack\"\nlabel = \"Pack\"\n"
                             "format = \"folder\"\nidentity = \"snes.msu1.pack\"\n"
                             "required = false\n"; // checked at commit, not by the resolver
    // Besides the values listed at `env`, "x" stands for the value set before the commit, which a
    // failed commit must leave alone.
    struct Case {
        const char* what;
        bool a_on, b_on, b_valid, optional;
        bool ok;
        const char* env; // "a", "b" or "" for unset
    } cases[] = {
        {"both on: the first by id", true, true, true, false, true, "a"},
        {"both on, the second invalid: both checked", true, true, false, false, false, "x"},
        {"only the second", false, true, true, false, true, "b"},
        {"none on", false, false, true, false, true, ""},
        {"optional pack without a path", true, false, true, true, true, ""},
    };
    for (const Case& c : cases) {
        ModsRoot root;
        root.install("pack.a", "1", manifest_text("pack.a", "1", "A", feature("a") + pack));
        root.install("pack.b", "1", manifest_text("pack.b", "1", "B", feature("a") + pack));
        fs::create_directories(root.file("msu/a"));
        fs::create_directories(root.file("msu/b"));
        std::string error;
        ASSERT_TRUE(init(root, &error)) << error;
        ModRuntime& rt = mods_runtime();
        // The choices go into package_states after initialise, so mods_commit has to work from the
        // state as it is at the call, not as it was at start-up.
        rt.package_states["pack.a"].features["a"] = {c.a_on, 1, {}, {}};
        if (!c.optional) rt.package_states["pack.a"].features["a"].resources["pack"] = root.file("msu/a");
        rt.package_states["pack.b"].features["a"] = {c.b_on, 1, {}, {}};
        // msu/none is not created, so a pack pointing there fails the folder check. In the second
        // case pack.a is valid and comes first, but the commit still fails: checking does not stop
        // at the first usable pack.
        rt.package_states["pack.b"].features["a"].resources["pack"] =
            c.b_valid ? root.file("msu/b") : root.file("msu/none");
        // A known old value separates the outcomes. A commit that succeeds with no pack must
        // remove it, and a commit that fails must keep it.
        setenv("KORVATH_MSU1", "x", 1);
        EXPECT_EQ(mods_commit("", &error), c.ok) << c.what << ": " << error;
        const char* env = std::getenv("KORVATH_MSU1");
        const std::string want = std::string(c.env) == "a"   ? root.file("msu/a")
                                 : std::string(c.env) == "b" ? root.file("msu/b")
                                 : std::string(c.env) == "x" ? "x"
                                                             : "";
        // getenv gives null for an unset variable, and std::string cannot be built from null, so
        // unset is turned into the empty text that `want` holds for "".
        EXPECT_EQ(env ? std::string(env) : std::string(), want) << c.what;
        if (!c.ok) {
            EXPECT_EQ(error, "Folder not found") << c.what;
        }
    }
    unsetenv("KORVATH_MSU1");
}

// Clearing the whole record leaves the texts other than id empty, which is what makes the registry
// fill in its defaults. The id must fit its field, as strcpy does not check the length.
VariantDescriptor named(const char* id) {
    VariantDescriptor d;
    std::memset(&d, 0, sizeof d);
    std::strcpy(d.id, id);
    return d;
}

TEST(ModVariantRegistry, FillsDropsAndCompacts) {
    g_variant_registry = VariantRegistry{};
    VariantEntry* a = variant_registry_find_or_add("A");
    std::strcpy(a->descriptor.id, "A");
    a->builtin = 1;
    const VariantDescriptor p = named("P");
    ASSERT_NE(variant_registry_add_package(&p), nullptr);
    // B is added after P on purpose. The table is now A, P, B, so dropping the package variant
    // leaves a gap in the middle.
    VariantEntry* b = variant_registry_find_or_add("B");
    std::strcpy(b->descriptor.id, "B");
    b->builtin = 1;

    testing::internal::CaptureStderr();
    const VariantDescriptor clash = named("A");
    EXPECT_EQ(variant_registry_add_package(&clash), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[variant] package variant 'A' collides with the title's builtin variant; ignored\n");
    // Adding the same id again reuses slot 1. Empty fields are filled on the way: the group
    // becomes "default" and the display name is taken from the id.
    const VariantEntry* again = variant_registry_add_package(&p);
    EXPECT_EQ(again, &g_variant_registry.entries[1]); // overwritten in place
    EXPECT_STREQ(again->status, "not yet checked");
    EXPECT_STREQ(again->descriptor.selector_group, "default");
    EXPECT_STREQ(again->descriptor.display_name, "P");

    // `current` points into the array. When P goes, B moves from slot 2 to slot 1 and the pointer
    // has to move with it.
    g_variant_registry.current = &g_variant_registry.entries[2]; // B
    variant_registry_drop_packages();
    ASSERT_EQ(g_variant_registry.count, 2u);
    EXPECT_STREQ(g_variant_registry.entries[1].descriptor.id, "B");
    EXPECT_EQ(g_variant_registry.current, &g_variant_registry.entries[1]);

    ASSERT_NE(variant_registry_add_package(&p), nullptr);
    // The order is now A, B, P, with P last and current. Dropping the current entry itself sends
    // `current` back to slot 0.
    g_variant_registry.current = &g_variant_registry.entries[2]; // P
    variant_registry_drop_packages();
    EXPECT_EQ(g_variant_registry.current, &g_variant_registry.entries[0]);
    g_variant_registry = VariantRegistry{};
}

TEST(ModVariantRegistry, PackagesRegisterAtMostThirtyTwo) {
    g_variant_registry = VariantRegistry{};
    ModsRoot root;
    std::string variants = "[[external_rom]]\nfeature = \"a\"\nid = \"rom\"\nlabel = \"R\"\nsha256 = \"" +
                           std::string(64, 'c') + "\"\n[[patch]]\nfeature = \"a\"\nid = \"fix\"\n"
                           "file = \"p/fix.bps\"\ntarget_sha256 = \"" + std::string(64, 'd') + "\"\n";
    // One variant more than the registry holds, all sharing a single ROM and a single patch.
    for (int i = 1; i <= 33; ++i)
        variants += "[[variant]]\nfeature = \"a\"\nid = \"v" + std::to_string(i) +
                    "\"\nmodule = \"m\"\nselector_order = -2\nsource_rom = \"rom\"\npatch = \"fix\"\n"
                    "boot_pokes = \"0x7E0010=5\"\n";
    root.install("many", "1", manifest_text("many", "1", "Many", feature("a") + variants));
    // Capture has to start before init, because the variants are registered, and the overflow
    // reported, during initialise.
    testing::internal::CaptureStderr();
    std::string error;
    ASSERT_TRUE(init(root, &error)) << error;
    // v33 being the one left out shows that variants register in manifest order. Overflow is only
    // reported, and the start still succeeds.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[variant] registry full (32); 'v33' dropped\n"),
              std::string::npos);
    ASSERT_EQ(g_variant_registry.count, 32u);
    const VariantDescriptor& d = g_variant_registry.entries[0].descriptor;
    EXPECT_STREQ(d.package, "many");
    EXPECT_EQ(d.selector_order, -2);
    EXPECT_EQ(d.source_sha256_set, 1);
    // The 64 hex digits become 32 bytes, so "cc" at the end of the text is byte 31, 0xCC.
    EXPECT_EQ(d.source_sha256[31], 0xCC);
    EXPECT_EQ(d.patch_sha256_set, 1);
    // The manifest gives the patch as p/fix.bps, and the descriptor holds it joined to the folder
    // of the installed version.
    EXPECT_EQ(std::string(d.patch_path), (root.path() / "packages/many/1/p/fix.bps").string());
    EXPECT_EQ(d.boot_poke_count, 1);
    EXPECT_EQ(d.boot_pokes[0].address, 0x7E0010u);
    g_variant_registry = VariantRegistry{};
}

} // namespace
