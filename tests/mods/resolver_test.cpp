/*
 * Installs small packages in a temporary mods root and checks how the resolver turns feature
 * states into diagnostics, activations and checked resource paths. The state lives in one global
 * runtime object: ModsRoot resets it and points it at a scratch folder, Installed adds the
 * manifests and scans them, and the tests then change feature states and resolve. Because a new
 * fixture wipes that object, two must not be alive at once, so tests that loop build one per
 * iteration. The file and hash tests need no packages and use ModsRoot alone.
 */
#include "mods/resolver.h"

#include "mods/runtime.h"
#include "mods/snes_mod_runtime.h"
#include "mods/state_file.h"
#include "mods_root.h"
#include "services/hashes.h"
#include "services/romid.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Must equal the rom_sha256 that manifest_text writes, or the fixtures would not support the
// selected ROM.
const std::string kTarget(64, 'a');

// A root whose runtime targets the fixtures' ROM, with packages installed and scanned.
struct Installed {
    // As a member it is built before the constructor body runs, so the runtime is already reset
    // when the target is set. Its destructor resets the runtime again when the fixture goes.
    ModsRoot root;
    explicit Installed(const std::vector<std::pair<std::string, std::string>>& packages) {
        // Replaces the 64 b's that ModsRoot sets, which match no fixture manifest.
        mods_runtime().target_sha256 = kTarget;
        // The version folder is always "1", in line with the version the packages in these tests
        // declare.
        for (const auto& [id, text] : packages) root.install(id, "1", text);
        std::string error;
        // ASSERT cannot be used in a constructor, because it returns a value from it, so a failed
        // scan is only recorded here.
        EXPECT_TRUE(mods_scan_packages(&error)) << error;
    }
    // Dereferences the lookup at once, so the id must name an installed package; f needs a
    // declared feature in the same way.
    const ModManifest& m(const std::string& id) { return *mods_active_manifest(id); }
    const ModFeature& f(const std::string& package, const std::string& id) {
        return *mods_find_feature(m(package), id);
    }
    // Writes the state directly, without the side effects of mods_enable_feature, which turns
    // requirements on and rivals off. Tests use it to set up conflicting or broken states that
    // enabling would not leave behind.
    void set(const std::string& package, const std::string& id, bool on) {
        FeatureState& s = mods_feature_state(m(package), id);
        s.enabled = on;
        s.explicit_choice = 1;
    }
    bool on(const std::string& package, const std::string& id) {
        return mods_feature_enabled(m(package), f(package, id));
    }
};

// Flattens each diagnostic into one line so that a whole plan can be compared at once, order
// included. A diagnostic with no related feature shows as "[/]".
std::vector<std::string> lines(const ModPlan& plan) {
    std::vector<std::string> out;
    for (const ModDiagnostic& d : plan.diagnostics)
        out.push_back(d.package_id + "/" + d.feature_id + " [" + d.related_package_id + "/" +
                      d.related_feature_id + "] " + d.key + ": " + d.message);
    return out;
}

// The first case shows that a wrong target hides the rest: feature a also lacks a requirement and
// a resource, yet gets only the target line, and c, which is off, gets none. In the last case two
// features name the same absent plugin, and each is told it is not provided rather than that they
// conflict.
TEST(ModResolver, DiagnosticsByCase) {
    const std::string on = "default_enabled = true\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> packages;
        std::vector<std::string> expected;
    } cases[] = {
        {"another game: one target diagnostic per enabled feature",
         {{"other", manifest_text("other", "1", "Other",
                                  feature("a", on + "requires = \"gone/x\"\n") + feature("b", on) +
                                      feature("c") +
                                      "[[resource]]\nfeature = \"a\"\nid = \"r\"\nlabel = \"R\"\n",
                                  "another-game")}},
         {"other/a [/] target:glimmerfen: This feature does not support the selected stock ROM.",
          "other/b [/] target:glimmerfen: This feature does not support the selected stock ROM."}},
        {"requirement not installed",
         {{"main", manifest_text("main", "1", "Main", feature("a", on + "requires = \"p/b\"\n"))}},
         {"main/a [/] requires:p/b: Requires p/b, which is not installed."}},
        {"requirement off, one-feature package",
         {{"main", manifest_text("main", "1", "Main", feature("a", on + "requires = \"p/b\"\n"))},
          {"p", manifest_text("p", "1", "Pkg", feature("b"))}},
         {"main/a [p/b] requires:p/b: Requires Pkg, which is turned off."}},
        {"requirement off, two-feature package",
         {{"main", manifest_text("main", "1", "Main", feature("a", on + "requires = \"p/b\"\n"))},
          {"p", manifest_text("p", "1", "Pkg", feature("b") + feature("c"))}},
         {"main/a [p/b] requires:p/b: Requires Pkg (Feat b), which is turned off."}},
        {"required resource missing, optional one ignored",
         {{"main", manifest_text("main", "1", "Main",
                                 feature("a", on) +
                                     "[[resource]]\nfeature = \"a\"\nid = \"need\"\nlabel = \"N\"\n"
                                     "[[resource]]\nfeature = \"a\"\nid = \"opt\"\nlabel = \"O\"\n"
                                     "required = false\n")}},
         {"main/a [/] resource:need: Required: select a file"}},
        {"a plugin the executable lacks",
         {{"main", manifest_text("main", "1", "Main",
                                 feature("a", on) + feature("b", on) +
                                     "[[plugin]]\nfeature = \"a\"\nid = \"p.x\"\n"
                                     "[[plugin]]\nfeature = \"b\"\nid = \"p.x\"\n")}},
         {"main/a [/] plugin:p.x: The executable does not provide this trusted plugin.",
          "main/b [/] plugin:p.x: The executable does not provide this trusted plugin."}},
    };
    for (const Case& c : cases) {
        // Lives for one iteration, so its destructor clears the runtime before the next case
        // installs its packages.
        Installed s(c.packages);
        const ModPlan plan = mods_resolve();
        EXPECT_EQ(lines(plan), c.expected) << c.what;
        // Each case here expects at least one diagnostic, so the plan must not be ok in any of
        // them.
        EXPECT_EQ(plan.ok, c.expected.empty()) << c.what;
    }
}

// Does nothing, as these tests need only an entry in the plugin table and look at the planned
// activations.
void plugin_activate() {}

TEST(ModResolver, PluginClaimsMirrorAndEnablingTurnsTheRivalOff) {
    // The table is kept apart from the runtime object, so the entry survives the reset done by the
    // fixture on the next line.
    mods_trusted_plugins()["p.x"] = plugin_activate;
    Installed s({{"one", manifest_text("one", "1", "One",
                                   feature("a") + "[[plugin]]\nfeature = \"a\"\nid = \"p.x\"\n")},
             {"two", manifest_text("two", "1", "Two",
                                   feature("b") + "[[plugin]]\nfeature = \"b\"\nid = \"p.x\"\n")}});
    // Both are set directly, since enabling the second through the resolver would turn the first
    // off and leave no conflict to report.
    s.set("one", "a", true);
    s.set("two", "b", true);
    const ModPlan both = mods_resolve();
    // The conflict is reported once from each side, the later claimant first, so that either
    // feature can show what it clashes with.
    EXPECT_EQ(lines(both),
              (std::vector<std::string>{
                  "two/b [one/a] plugin:p.x: Two enabled features claim the same trusted plugin.",
                  "one/a [two/b] plugin:p.x: Two enabled features claim the same trusted plugin."}));
    // The first claimant in package order keeps the plugin; the second gets a diagnostic but no
    // activation.
    ASSERT_EQ(both.activations.size(), 1u);
    EXPECT_EQ(both.activations[0].package_id, "one");

    mods_enable_feature(s.m("two"), s.f("two", "b"), 0);
    EXPECT_FALSE(s.on("one", "a"));
    // The rival is switched off but still counts as explicitly chosen, so its off state is a
    // recorded choice and not a default.
    EXPECT_EQ(mods_feature_state(s.m("one"), "a").explicit_choice, 1);
    const ModPlan after = mods_resolve();
    EXPECT_TRUE(after.ok);
    ASSERT_EQ(after.activations.size(), 1u);
    EXPECT_EQ(after.activations[0].feature_id, "b");
    // ModsRoot does not reset this table, and the case with a missing plugin needs "p.x" to be
    // absent.
    mods_trusted_plugins().clear();
}

// Builds f0 to f19, each requiring the next, to find where enabling stops following requirements.
TEST(ModResolver, ChainIsFollowedToDepthSeventeenAndSettledBack) {
    std::string features;
    for (int i = 0; i < 20; ++i)
        features += feature("f" + std::to_string(i),
                            i < 19 ? "requires = \"chain/f" + std::to_string(i + 1) + "\"\n" : "");
    Installed s({{"chain", manifest_text("chain", "1", "Chain", features)}});
    mods_enable_feature(s.m("chain"), s.f("chain", "f0"), 0);
    // Starting from depth 0 at f0, the walk turns on f0 to f17 and leaves f18 and f19 off. Only
    // f17 then has an unmet requirement, hence the single diagnostic.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(s.on("chain", "f" + std::to_string(i)), i < 18) << i;
    EXPECT_EQ(lines(mods_resolve()),
              std::vector<std::string>{"chain/f17 [chain/f18] requires:chain/f18: Requires Chain "
                                       "(Feat f18), which is turned off."});
    mods_settle_requirements();
    // Once f17 goes off, f16 loses its requirement, and so on down to f0. Requirements are
    // declared after the features that need them, so one pass from the front would stop after f17;
    // settling has to go on until nothing changes.
    for (int i = 0; i < 20; ++i) EXPECT_FALSE(s.on("chain", "f" + std::to_string(i))) << i;
}

// Feature a needs b and b needs c, which is off. With order ABC, a is seen while b is still on, so
// it must be looked at again; with BAC, b is already off when a is reached. Both must end the same
// way.
TEST(ModResolver, SettleTurnsOffWhatLostItsRequirementInEitherOrder) {
    for (const char* order : {"ABC", "BAC"}) {
        std::string features;
        for (const char* p = order; *p; ++p) {
            // Adding 32 turns an ASCII capital into its small letter: 'A' is 65 and becomes 97,
            // 'a'.
            const std::string id(1, char(*p + 32));
            const std::string next = id == "a" ? "b" : id == "b" ? "c" : "";
            features += feature(id, next.empty() ? "" : "requires = \"abc/" + next + "\"\n");
        }
        Installed s({{"abc", manifest_text("abc", "1", "ABC", features)}});
        s.set("abc", "a", true);
        s.set("abc", "b", true);
        s.set("abc", "c", false);
        mods_settle_requirements();
        EXPECT_FALSE(s.on("abc", "a")) << order;
        EXPECT_FALSE(s.on("abc", "b")) << order;
    }
}

TEST(ModResolver, ReferencesAndLabels) {
    Installed s({{"solo", manifest_text("solo", "1", "Solo", feature("solo"))},
                 {"p", manifest_text("p", "1", "Pkg", feature("b") + feature("c"))}});
    // A reference without a slash names the feature whose id equals the package id. Comparing
    // addresses shows that the result points into the active manifest.
    EXPECT_EQ(mods_split_feature_ref("solo").second, &s.f("solo", "solo"));
    // A package with one feature is labelled by its name alone; with two or more, the feature name
    // follows in brackets.
    EXPECT_EQ(mods_feature_label("solo"), "Solo");
    EXPECT_EQ(mods_feature_label("p/b"), "Pkg (Feat b)");
    EXPECT_EQ(mods_split_feature_ref("p/c/d").second, nullptr); // names feature "c/d" of p
    EXPECT_EQ(mods_split_feature_ref("nobody/b").first, nullptr);
    // An unknown reference comes back as written, so a message can still name it.
    EXPECT_EQ(mods_feature_label("nobody/b"), "nobody/b");
}

// Both packages declare the same shared_key, but only "two" has a path chosen. Looking up the
// resource for "one" must find that path and also record it under the key.
TEST(ModResolver, SharedResourcePathIsAdopted) {
    const std::string res = "[[resource]]\nfeature = \"a\"\nid = \"rom\"\nlabel = \"R\"\nshared_key = \"snes.rom\"\n";
    Installed s({{"one", manifest_text("one", "1", "One", feature("a") + res)},
             {"two", manifest_text("two", "1", "Two", feature("a") + res)}});
    mods_feature_state(s.m("two"), "a").resources["rom"] = "/chosen.sfc";
    const ModResource& r = s.m("one").resources[0];
    EXPECT_EQ(mods_resource_path(s.m("one"), s.f("one", "a"), r), "/chosen.sfc");
    EXPECT_EQ(mods_runtime().shared_resources.at("snes.rom"), "/chosen.sfc");
}

// Fields not set here keep the defaults of ModResource. A size of 0 or an empty hash means that
// nothing is checked for it.
ModResource resource(const std::string& format, uint64_t size = 0, const std::string& sha256 = "",
                     const std::string& sha1 = "", bool required = true) {
    ModResource r;
    r.id = "r";
    r.format = format;
    r.size = size;
    r.normalized_sha256 = sha256;
    r.normalized_sha1 = sha1;
    r.required = required;
    return r;
}

// Gives lower-case hexadecimal, the high half of each byte first, so 0x3f becomes "3f".
std::string sha_of(const std::string& bytes) {
    uint8_t digest[32];
    sha256_digest(bytes.data(), bytes.size(), digest);
    std::string hex;
    for (uint8_t b : digest) {
        static const char d[] = "0123456789abcdef";
        hex += d[b >> 4];
        hex += d[b & 15];
    }
    return hex;
}

TEST(ModResolver, ResourceStatusTexts) {
    ModsRoot root;
    write_file(root.file("a.bin"), "12345");
    fs::create_directory(root.file("dir"));
    const std::string rom(2048, 'r');
    write_file(root.file("rom.sfc"), rom);
    // 1,536 bytes: whole here, but headered by the ROM identification's own rule, which
    // then finds the expected dump and leaves the fallback text.
    const std::string headered = std::string(512, 'h') + std::string(1024, 'g');
    write_file(root.file("headered.sfc"), headered);
    struct Case {
        ModResource r;
        std::string path;
        bool ok;
        std::string status;
    } cases[] = {
        {resource(""), "", false, "Required: select a file"},
        {resource("folder"), "", false, "Required: select a folder"},
        {resource("", 0, "", "", false), "", true, "Not selected"},
        {resource("directory"), root.file("a.bin"), false, "Folder not found"},
        {resource("folder"), root.file("absent"), false, "Folder not found"},
        {resource("folder"), root.file("dir"), true, "Selected"},
        {resource(""), root.file("dir"), false, "File not found"},
        {resource(""), root.file("absent"), false, "File not found"},
        {resource("", 6), root.file("a.bin"), false, "File size does not match"},
        {resource("", 5), root.file("a.bin"), true, "Selected"},
        {resource("", 0, "", std::string(40, 'a')), root.file("a.bin"), true,
         "Selected; identity verified at launch"},
        {resource("", 0, sha_of(rom)), root.file("rom.sfc"), true, "ROM verified"},
        {resource("", 0, sha_of(headered.substr(512))), root.file("headered.sfc"), false,
         "Wrong ROM: select the original supported version"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop, so a text left by the former case cannot pass for this one.
        std::string status;
        // Cases have no name, so the expected status serves as the label on failure.
        EXPECT_EQ(mods_validate_resource_path(c.r, c.path, &status), c.ok) << c.status;
        EXPECT_EQ(status, c.status);
    }
}

TEST(ModResolver, RomChecksUseTheCacheAndExplainWrongRoms) {
    ModsRoot root;
    const std::string path = root.file("game.sfc");
    // Equal lengths matter: the size must stay the same so that only the time can reveal the
    // change.
    const std::string first(4096, 'x'), second(4096, 'y');
    write_file(path, first);
    const ModResource wants_first = resource("", 0, sha_of(first));
    std::string status;
    EXPECT_TRUE(mods_validate_resource_path(wants_first, path, &status));

    // Same size and last-write time: the cached hash stands.
    struct stat before;
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    write_file(path, second);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    // Puts back the old times after the rewrite. The path, size and time now match the cached
    // entry, so the new content goes unnoticed and the next check still passes.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    EXPECT_TRUE(mods_validate_resource_path(wants_first, path, &status));
    // Touched: hashed again, and now wrong, with an explanation.
    const struct timespec later[2] = {before.st_atim, {before.st_mtim.tv_sec + 5, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
    EXPECT_FALSE(mods_validate_resource_path(wants_first, path, &status));
    EXPECT_FALSE(status.empty());
    // Kept for comparison with the text given once the catalogue knows this dump.
    const std::string unknown = status;

    // A new ROM catalogue makes a new explanation.
    const std::string second_sha = sha_of(second);
    const RomKnownDump rows[] = {{"The Other Dump", second_sha.c_str(), "", "", ""}};
    snes_mod_runtime_set_rom_catalog_c(rows, 1);
    // The file has not changed since the last check, only the catalogue has, so an explanation
    // kept from before must not be reused.
    EXPECT_FALSE(mods_validate_resource_path(wants_first, path, &status));
    EXPECT_NE(status, unknown);
    EXPECT_NE(status.find("The Other Dump"), std::string::npos) << status;
    // Removes the catalogue before the local rows and strings it was given go out of scope.
    snes_mod_runtime_set_rom_catalog_c(nullptr, 0);

    // Past 64 MiB nothing is read.
    const std::string huge = root.file("huge.sfc");
    std::FILE* f = std::fopen(huge.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // 0x4000000 is 67,108,864, exactly 64 MiB. Writing one byte at that offset makes the file one
    // byte larger than the limit without writing the rest.
    std::fseek(f, 0x4000000, SEEK_SET);
    std::fputc(0, f);
    std::fclose(f);
    EXPECT_FALSE(mods_validate_resource_path(wants_first, huge, &status));
    // The resource sets no size of its own, so this text comes from the general ROM limit and not
    // from the size comparison.
    EXPECT_EQ(status, "ROM size is invalid");
}

TEST(ModResolver, RomHashSkipsOnlyItsOwnHeaderSize) {
    ModsRoot root;
    // 1,049,088 is 1 MiB plus 512 and loses its header. 1,050,112 is 1 MiB plus 1,536, so it
    // leaves 1,536 modulo 32,768 and is hashed whole, although it leaves 512 modulo 1,024. A file
    // of exactly 512 bytes is all header and gives the hash of no bytes, and 100 is too short to
    // have one.
    for (const size_t size : {size_t(1049088), size_t(1050112), size_t(512), size_t(100)}) {
        std::string bytes(size, 0);
        for (size_t i = 0; i < size; ++i) bytes[i] = char(i * 7 + size);
        write_file(root.file("rom"), bytes);
        std::string sha, error;
        ASSERT_TRUE(mods_hash_rom(root.file("rom"), sha, &error)) << error;
        const bool skips = size >= 512 && size % 32768 == 512;
        // The expected hash is computed from the bytes in memory, so a header wrongly kept or
        // dropped changes the length hashed and shows as a different value.
        EXPECT_EQ(sha, sha_of(skips ? bytes.substr(512) : bytes)) << size;
    }
    std::string sha, error;
    // An absent file must fail with its path in the message rather than give the hash of empty
    // input.
    EXPECT_FALSE(mods_hash_rom(root.file("absent"), sha, &error));
    EXPECT_EQ(error, "cannot open " + root.file("absent"));
}

} // namespace
