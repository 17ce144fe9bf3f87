/*
 * Uses the mod runtime as a C host would, through the function pointers in ModProvider and the
 * snes_mod_runtime_* calls. A provider test installs packages, calls start(), passes p->context to
 * each entry, and reads results from fixed-size records and failures from provider_error. The
 * other tests reach frame hooks, the ROM catalogue and APU write filters without a provider. The
 * runtime, the catalogue and the hook lists are global, so a test that registers a hook or filter
 * clears the list again.
 */
#include "mods/snes_mod_runtime.h"

#include "machine_fixture.h"
#include "mods/hooks.h"
#include "mods/runtime.h"
#include "mods_root.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>

namespace fs = std::filesystem;

// C linkage keeps the symbol name unmangled, which it must be to link with a definition compiled
// as C.
extern "C" size_t mods_c_header_provider_words(void);

namespace {

const std::string kTarget(64, 'a');

// Uses EXPECT because gtest's ASSERT macros return without a value and do not compile in a
// function that returns one. After a failed start the provider is null, so callers assert on the
// pointer before using it.
ModProvider* start(const ModsRoot& root) {
    EXPECT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen", kTarget.c_str()), 1)
        << snes_mod_runtime_last_error_c();
    return snes_mod_runtime_launcher_provider_c();
}

// Every byte of the record after each text's terminator, and every non-text field listed as
// zero, must be zero.
template <typename T> void fill(T& record) { std::memset(&record, 0xAA, sizeof record); }

// A field filled to its last byte has no terminator and counts as a failure. With capacity 4, "ab"
// followed by two zeros passes, while "ab", a zero and a leftover 0xAA does not.
bool zero_after_text(const char* field, size_t capacity) {
    const size_t n = strnlen(field, capacity);
    if (n == capacity) return false;
    for (size_t i = n; i < capacity; ++i)
        if (field[i]) return false;
    return true;
}

bool zero_bytes(const void* p, size_t n) {
    const unsigned char* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

TEST(ModCInterface, HeaderCompilesAsC) { EXPECT_EQ(mods_c_header_provider_words(), 36u); }

TEST(ModCInterface, RecordsAreClearedAndTextsCutOnCharacters) {
    ModsRoot root;
    // Both names take 200 bytes, more than the name field holds. One is plain ASCII, the other is
    // 100 two-byte UTF-8 characters, so only the second can be cut in mid-character.
    const std::string long_name(200, 'n');
    std::string accented;
    for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";
    root.install("long", "1", manifest_text("long", "1", long_name, feature("a")));
    root.install("wide", "1", manifest_text("wide", "1", accented, feature("a")));
    ModProvider* p = start(root);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->provider_package_count(p->context), 2);
    ModPackageInfo info;
    // The 0xAA pattern makes any byte that the getter leaves alone show up as non-zero.
    fill(info);
    ASSERT_EQ(p->provider_package_get(p->context, 0, &info), 1);
    // 127 bytes of text fit, with the terminator after them.
    EXPECT_EQ(std::string(info.name), std::string(127, 'n'));
    EXPECT_TRUE(zero_after_text(info.id, sizeof info.id));
    EXPECT_TRUE(zero_after_text(info.description, sizeof info.description));
    EXPECT_TRUE(zero_bytes(info.credits, sizeof info.credits));
    EXPECT_EQ(info.credit_count, 0);
    // One check runs over two fields, so source_url has to follow source_label directly in the
    // record.
    EXPECT_TRUE(zero_bytes(info.source_label, sizeof info.source_label + sizeof info.source_url));
    EXPECT_STREQ(info.status, "Installed");
    EXPECT_EQ(info.removable, 1);
    fill(info);
    ASSERT_EQ(p->provider_package_get(p->context, 1, &info), 1);
    // A cut at 127 bytes would keep the first half of character 64. Stepping back to a whole
    // character gives 63 * 2 = 126 bytes.
    EXPECT_EQ(std::strlen(info.name), 126u); // 63 whole characters
    EXPECT_EQ(std::string(info.name), accented.substr(0, 126));

    ModFeatureInfo feat;
    // The feature record is filled with the pattern too, as its flags must be written as 0 and not
    // merely left alone.
    fill(feat);
    ASSERT_EQ(p->provider_feature_get(p->context, 0, &feat), 1);
    EXPECT_TRUE(zero_bytes(feat.credits, sizeof feat.credits));
    EXPECT_EQ(feat.camera_controls, 0);
    EXPECT_EQ(feat.quick_mod, 0);
    EXPECT_EQ(feat.keeps_vsync_off, 0);
    EXPECT_TRUE(zero_after_text(feat.group, sizeof feat.group));
}

TEST(ModCInterface, EnginePackageIsHiddenButItsFeatureListed) {
    ModsRoot root;
    ModProvider* p = start(root);
    ASSERT_NE(p, nullptr);
    // The package list leaves the engine's own package out while the feature list keeps its
    // feature. A host cannot assume that the package_id of a feature appears among the packages.
    EXPECT_EQ(p->provider_package_count(p->context), 0);
    ASSERT_EQ(p->provider_feature_count(p->context), 1);
    ModFeatureInfo f;
    ASSERT_EQ(p->provider_feature_get(p->context, 0, &f), 1);
    EXPECT_STREQ(f.package_id, "korvath.diagnostics.coverage");
    EXPECT_EQ(f.not_available, 1);
    EXPECT_STREQ(f.status, "Disabled (default)");
    EXPECT_STREQ(p->archive_extension, ".snesmod");
    EXPECT_STREQ(p->archive_description, "Korvath mod package (.snesmod)");
    // An entry of the table can be null, so a host has to test this one before calling it.
    EXPECT_EQ(p->provider_load_error_count, nullptr);
    EXPECT_EQ(p->provider_flags.prepare_before_play, 0);
    // The engine package cannot be removed; the last error stays.
    mods_runtime().last_error = "before";
    // The planted text shows that this refusal returns 0 without setting a message, unlike the
    // refusals for ordinary packages.
    EXPECT_EQ(p->provider_remove(p->context, "korvath.diagnostics.coverage", "1.0.0"), 0);
    EXPECT_EQ(mods_runtime().last_error, "before");
}

TEST(ModCInterface, VersionsRemovalDescriptionsAndOptions) {
    ModsRoot root;
    // `requires` takes package/feature pairs separated by commas. Both versions of pkg share this
    // body, so only the version number tells them apart.
    const std::string body =
        feature("a", "description = \"D\"\nrequires = \"lib1/x, lib2/y\"\n") + feature("b") +
        "[[option]]\nfeature = \"a\"\nid = \"level\"\nlabel = \"Level\"\ntype = \"integer\"\n"
        "max = 3\ndefault = 1\n";
    root.install("pkg", "1", manifest_text("pkg", "1", "Pkg", body));
    root.install("pkg", "2", manifest_text("pkg", "2", "Pkg", body));
    root.install("lib1", "1", manifest_text("lib1", "1", "L1", feature("x")));
    root.install("lib2", "1", manifest_text("lib2", "1", "L2", feature("y")));
    ModProvider* p = start(root);
    ASSERT_NE(p, nullptr);
    void* c = p->context;
    // Enabling a feature of pkg without choosing a version uses version 2. That version becomes
    // selected and not removable, while version 1 can still go.
    ASSERT_EQ(p->provider_feature_enable(c, "pkg", "a", 1), 1);
    ASSERT_EQ(p->provider_version_count(c, "pkg"), 2);
    ModVersionInfo v1, v2;
    ASSERT_EQ(p->provider_version_get(c, "pkg", 0, &v1), 1);
    ASSERT_EQ(p->provider_version_get(c, "pkg", 1, &v2), 1);
    EXPECT_STREQ(v2.version, "2");
    EXPECT_EQ(v2.selected, 1);
    EXPECT_EQ(v2.removable, 0);
    EXPECT_EQ(v1.selected, 0);
    EXPECT_EQ(v1.removable, 1);
    // Two refusals with their own texts: the version exists but a feature is on, and the version
    // does not exist at all.
    EXPECT_EQ(p->provider_remove(c, "pkg", "2"), 0);
    EXPECT_STREQ(p->provider_error(c), "Disable this package's features before removing it.");
    EXPECT_EQ(p->provider_remove(c, "pkg", "7"), 0);
    EXPECT_STREQ(p->provider_error(c), "Cannot remove package version.");
    EXPECT_EQ(p->provider_select(c, "pkg", "7"), 0);
    EXPECT_STREQ(p->provider_error(c), "Unknown package version.");
    EXPECT_EQ(p->provider_set_option(c, "pkg", "level", "2"), 0);
    EXPECT_STREQ(p->provider_error(c), "Package-level options are not used; edit the feature.");

    ModFeatureInfo f;
    // Features of other packages, the engine's included, share this list, so the wanted one is
    // searched by its ids. An index still at -1 means it was not found.
    int index = -1;
    for (int i = 0; i < p->provider_feature_count(c); ++i) {
        p->provider_feature_get(c, i, &f);
        if (std::string(f.package_id) == "pkg" && std::string(f.feature_id) == "a") index = i;
    }
    ASSERT_GE(index, 0);
    // The loop runs on after a match and overwrites f, so the record has to be fetched again.
    ASSERT_EQ(p->provider_feature_get(c, index, &f), 1);
    // The manifest only says "D". One sentence for each requirement is added, using the name of
    // the required package: L1 for lib1/x and L2 for lib2/y.
    EXPECT_STREQ(f.description, "D Requires L1. Requires L2.");
    EXPECT_EQ(f.enabled, 1);
    EXPECT_STREQ(f.status, "Enabled");

    // The option allows at most 3, so 9 is refused. The message uses the option's label, and the
    // value read next is still the default 1.
    EXPECT_EQ(p->provider_feature_set_option(c, "pkg", "a", "level", "9"), 0);
    EXPECT_STREQ(p->provider_error(c), "Level is outside its allowed range");
    ModOptionInfo o;
    ASSERT_EQ(p->provider_feature_option_get(c, "pkg", "a", 0, &o), 1);
    EXPECT_STREQ(o.value, "1");
    // An option declared as "integer" is reported as type 2.
    EXPECT_EQ(o.type, 2);
    ASSERT_EQ(p->provider_feature_set_option(c, "pkg", "a", "level", "3"), 1);
    ASSERT_EQ(p->provider_feature_option_get(c, "pkg", "a", 0, &o), 1);
    EXPECT_STREQ(o.value, "3");
    // Setting a value leaves default_value alone, so a host can still show or restore the default.
    EXPECT_STREQ(o.default_value, "1");

    // With its feature off, the removal refused above now succeeds, and it deletes the version's
    // folder from disk as well.
    ASSERT_EQ(p->provider_feature_enable(c, "pkg", "a", 0), 1);
    ASSERT_EQ(p->provider_remove(c, "pkg", "2"), 1);
    EXPECT_EQ(p->provider_version_count(c, "pkg"), 1);
    EXPECT_FALSE(fs::exists(root.path() / "packages/pkg/2"));
}

TEST(ModCInterface, NullArgumentsAndThrowsStayInside) {
    ModsRoot root;
    root.install("pkg", "1", package_manifest("pkg", "1"));
    ModProvider* p = start(root);
    ASSERT_NE(p, nullptr);
    void* c = p->context;
    // Planted so that the check after the calls can tell whether one of them wrote a message. Null
    // pointers and bad indexes must give 0 and nothing else.
    mods_runtime().last_error = "untouched";
    ModPackageInfo pi;
    ModFeatureInfo fi;
    ModOptionInfo oi;
    ModChoiceInfo ci;
    ModDiagnosticInfo di;
    ModResourceInfo ri;
    ModVersionInfo vi;
    EXPECT_EQ(p->provider_package_get(c, 0, nullptr), 0);
    EXPECT_EQ(p->provider_package_get(c, -1, &pi), 0);
    EXPECT_EQ(p->provider_feature_get(c, -1, &fi), 0);
    EXPECT_EQ(p->provider_feature_get(c, 99, &fi), 0);
    EXPECT_EQ(p->provider_version_get(c, nullptr, 0, &vi), 0);
    EXPECT_EQ(p->provider_feature_option_get(c, "pkg", nullptr, 0, &oi), 0);
    EXPECT_EQ(p->provider_feature_choice_get(c, "pkg", "main", "x", -1, &ci), 0);
    EXPECT_EQ(p->provider_diagnostic_get(c, "pkg", "main", -1, &di), 0);
    EXPECT_EQ(p->provider_feature_resource_get(c, nullptr, "main", 0, &ri), 0);
    EXPECT_EQ(p->provider_feature_enable(c, nullptr, "main", 1), 0);
    EXPECT_EQ(p->provider_install(c, nullptr), 0);
    EXPECT_EQ(mods_runtime().last_error, "untouched");

    // A link loop under packages/ makes the rescan's status query throw.
    fs::create_symlink("loop", root.path() / "packages" / "loop");
    testing::internal::CaptureStderr();
    // Enabling still works with the loop in place. The install that follows is the call that runs
    // into it.
    EXPECT_EQ(p->provider_enable(c, "pkg", 1), 1);
    const char* archive = ORRIN_MOD_ARCHIVE_DIR "/stored.snesmod";
    EXPECT_EQ(p->provider_install(c, archive), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind from position 0 is a test for a prefix. The rest of the line is the exception's own
    // text, which differs between standard libraries.
    EXPECT_EQ(err.rfind("mods: provider_install failed: ", 0), 0u) << err;
    // A C caller cannot catch an exception, so it is turned into a return of 0, a line on stderr
    // and this message.
    EXPECT_EQ(std::string(p->provider_error(c)).rfind("Mods are unavailable: ", 0), 0u);
}

void throwing_hook() { throw std::runtime_error("hook broke"); }
int g_later_calls = 0;
void later_hook() { ++g_later_calls; }

TEST(ModCInterface, AThrowingFrameHookIsReported) {
    // The throwing hook must come first, or the counter could not show whether the tick went on
    // after the throw.
    mods_frame_hooks() = {throwing_hook, later_hook};
    testing::internal::CaptureStderr();
    snes_mod_runtime_frame_tick_c();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "mods: snes_mod_runtime_frame_tick_c failed: hook broke\n");
    // The first throw ends the tick, so hooks further down the list do not run in that frame.
    EXPECT_EQ(g_later_calls, 0);
    EXPECT_STREQ(snes_mod_runtime_last_error_c(), "Mods are unavailable: hook broke");
    // The list is global, and a throwing hook left in it would break the next tick in this
    // process.
    mods_frame_hooks().clear();
}

TEST(ModCInterface, RomCatalogueCountsItsGenerations) {
    // The counter is global and may already have moved, so the checks are relative to its value
    // here.
    const uint32_t before = g_mod_rom_catalog.generation;
    // Only a non-null address is needed. No RomKnownDump lives there, so the count of 0 passed
    // with it must keep the rows from being read.
    const RomKnownDump* any = reinterpret_cast<const RomKnownDump*>(&before);
    snes_mod_runtime_set_rom_catalog_c(any, 0);
    EXPECT_EQ(g_mod_rom_catalog.rows, nullptr);
    EXPECT_EQ(g_mod_rom_catalog.count, 0);
    EXPECT_EQ(g_mod_rom_catalog.generation, before + 1);
    // Rows and count are cleared together: a null table with a count of 3 is stored as count 0.
    // The generation still goes up, as it does for each call here.
    snes_mod_runtime_set_rom_catalog_c(nullptr, 3);
    EXPECT_EQ(g_mod_rom_catalog.count, 0);
    EXPECT_EQ(g_mod_rom_catalog.generation, before + 2);
}

TEST(ModCInterface, InstallChooseAndCommitSurviveARestart) {
    ModsRoot root;
    ModProvider* p = start(root);
    ASSERT_NE(p, nullptr);
    void* c = p->context;
    // The path is joined by the preprocessor, so the macro has to expand to a string literal.
    ASSERT_EQ(p->provider_install(c, ORRIN_MOD_ARCHIVE_DIR "/deflate6.snesmod"), 1) << p->provider_error(c);
    ASSERT_EQ(p->provider_package_count(c), 1);
    ModPackageInfo info;
    ASSERT_EQ(p->provider_package_get(c, 0, &info), 1);
    EXPECT_STREQ(info.id, "fixture.pack");
    EXPECT_STREQ(info.version, "2.6");
    ASSERT_EQ(p->provider_feature_enable(c, "fixture.pack", "main", 1), 1);
    ASSERT_EQ(p->provider_feature_set_option(c, "fixture.pack", "main", "speed", "3"), 1);
    // The file has to exist, because the resource is expected to read back as valid after the
    // restart.
    write_file(root.file("notes.txt"), "n");
    ASSERT_EQ(p->provider_feature_resource_set_path(c, "fixture.pack", "main", "notes",
                                                    root.file("notes.txt").c_str()),
              1);
    ASSERT_EQ(p->provider_commit(c, nullptr), 1) << p->provider_error(c);

    // Initialising again on the same root stands in for a restart. p and c are used afterwards
    // without being fetched again, so the provider and its context must outlive it.
    ASSERT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen", kTarget.c_str()), 1);
    ModFeatureInfo f;
    ASSERT_EQ(p->provider_feature_get(c, 0, &f), 1);
    EXPECT_STREQ(f.package_id, "fixture.pack");
    EXPECT_EQ(f.enabled, 1);
    ModOptionInfo o;
    ASSERT_EQ(p->provider_feature_option_get(c, "fixture.pack", "main", 0, &o), 1);
    EXPECT_STREQ(o.value, "3");
    ModResourceInfo r;
    ASSERT_EQ(p->provider_feature_resource_get(c, "fixture.pack", "main", 0, &r), 1);
    EXPECT_EQ(std::string(r.path), root.file("notes.txt"));
    EXPECT_EQ(r.valid, 1);
    EXPECT_STREQ(r.status, "Selected");
}

// Counts each call of the filter, whether it swallows the write or lets it through.
int g_filtered = 0;
// A non-zero result swallows the write. Only 0x2140, the first APU port, matches.
int swallow_port0(uint16_t address, uint8_t) {
    ++g_filtered;
    return address == 0x2140;
}

TEST(ModCInterface, AnApuFilterSwallowsPortWrites) {
    TestMachine machine(CHIP_LOROM, std::vector<u8>(0x8000, 0));
    mods_apu_write_filters() = {swallow_port0};
    // Reset here so that the count also holds when gtest repeats the test in one process.
    g_filtered = 0;
    rt_io_write(0x2140, 0x55);
    rt_io_write(0x2141, 0x66);
    // Both writes were offered to the filter, but only the one to port 0 was held back from the
    // APU.
    EXPECT_EQ(g_filtered, 2);
    EXPECT_EQ(machine.apu.input[0], 0);
    EXPECT_EQ(machine.apu.input[1], 0x66);
    mods_apu_write_filters().clear();
    // The same write arrives once the list is empty, which shows that the filter was what stopped
    // it.
    rt_io_write(0x2140, 0x55);
    EXPECT_EQ(machine.apu.input[0], 0x55);
}

} // namespace
