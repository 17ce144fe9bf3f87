// The built-in HD mode-7 feature as the launcher sees it: over no mod runtime, over the
// runtime's own table on a scratch mods root, and over a provider of the test's own that
// records the context word and fails on request.
#include "host/hd_mode7_feature.h"

#include "host/config.h"
#include "host/config_write.h"
#include "mods/mods_root.h"
#include "support/fake_mod_provider.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Calls the table returned by hdmode7_provider_decorate through its function pointers and checks
// both the answers and their effect on g_config and g_settings_changed. The built-in package keeps
// its state in those globals, while the wrapped provider keeps its own behind the context word.
// Calls by index count the wrapped entries first and the built-in one after them. Calls by id are
// answered by the built-in package when they name it, and go to the wrapped provider otherwise.
const std::string kTarget(64, 'a');

class HdMode7Feature : public ::testing::Test {
  protected:
    // Sets the three mode-7 values after config_reset, so the expected numbers in the tests do not
    // hang on the defaults. Clearing g_settings_changed lets a test see only the changes it makes
    // itself.
    void SetUp() override {
        config_reset();
        g_config.Mode7Enabled = 1;
        g_config.Mode7Scale = 8;
        g_config.Mode7Supersample = 1;
        g_settings_changed = 0;
    }
    void TearDown() override { g_settings_changed = 0; }

    // The runtime's table over the mods root with packages a, b and c installed.
    const ModProvider* runtime_with_three(const ModsRoot& root) {
        // The packages are installed before the runtime is initialised on that root, so its list
        // already holds them when the table is handed out.
        for (const char* id : {"pack.a", "pack.b", "pack.c"})
            root.install(id, "1.0.0", package_manifest(id, "1.0.0"));
        // A fatal ASSERT cannot be used in a function that returns a value, so this only records a
        // failure; callers assert that the returned table is not null.
        EXPECT_EQ(snes_mod_runtime_initialize_c(root.path().c_str(), "glimmerfen", kTarget.c_str()),
                  1)
            << snes_mod_runtime_last_error_c();
        return snes_mod_runtime_launcher_provider_c();
    }
};

// Compares whole records, including the bytes after a string's terminator. That is stricter than
// comparing fields, and it is why the callers fill the output with a pattern first: a byte the
// provider did not write shows up as a difference.
template <typename T> bool same_bytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(HdMode7Feature, WithoutAModRuntimeItIsTheOnlyPackage) {
    const ModProvider* p = hdmode7_provider_decorate(nullptr);
    EXPECT_EQ(p->provider_package_count(p->context), 1);
    EXPECT_EQ(p->provider_feature_count(p->context), 1);
    EXPECT_EQ(p->provider_commit(p->context, "game.sfc"), 1);

    ModPackageInfo package;
    std::memset(&package, 0xAA, sizeof package);
    ASSERT_EQ(p->provider_package_get(p->context, 0, &package), 1);
    ModPackageInfo expected{};
    std::strcpy(expected.id, "snes-hd-mode7");
    std::strcpy(expected.version, "1");
    std::strcpy(expected.name, "High-resolution Mode 7");
    std::strcpy(expected.author, "korvath contributors");
    std::strcpy(expected.description,
                "Render rotating and perspective backgrounds with finer detail and optional edge "
                "smoothing. Window size and display filtering are separate. Sprites and text "
                "keep their original detail. Unsupported scenes or devices keep native "
                "rendering.");
    expected.enabled = 1;
    expected.option_count = 2;
    EXPECT_TRUE(same_bytes(package, expected)) << "cleared first, every other field zero";
    // A null output and an index one past the end both answer 0.
    EXPECT_EQ(p->provider_package_get(p->context, 0, nullptr), 0);
    EXPECT_EQ(p->provider_package_get(p->context, 1, &package), 0);

    ModFeatureInfo feature;
    std::memset(&feature, 0xAA, sizeof feature);
    ASSERT_EQ(p->provider_feature_get(p->context, 0, &feature), 1);
    EXPECT_STREQ(feature.feature_id, "gpu-mode7");
    EXPECT_STREQ(feature.package_id, "snes-hd-mode7");
    EXPECT_STREQ(feature.package_name, "High-resolution Mode 7");
    EXPECT_STREQ(feature.name, "High-resolution Mode 7");
    EXPECT_STREQ(feature.group, "Presentation");
    EXPECT_STREQ(feature.status, "Enabled");
    EXPECT_STREQ(feature.description, expected.description);
    EXPECT_EQ(feature.enabled, 1);
    EXPECT_EQ(feature.option_count, 2);
    EXPECT_EQ(feature.not_available, 0);
    EXPECT_EQ(feature.credit_count, 0);

    // With nothing wrapped, the slots the feature has no answer for stay null, so a caller has to
    // test such a pointer before calling through it.
    EXPECT_EQ(p->provider_version_count, nullptr);
    EXPECT_EQ(p->provider_install, nullptr);
    EXPECT_EQ(p->provider_remove, nullptr);
    EXPECT_EQ(p->provider_error, nullptr);
    EXPECT_EQ(p->provider_diagnostic_count, nullptr);
    EXPECT_EQ(p->provider_feature_choice_get, nullptr);
    EXPECT_EQ(p->archive_extension, nullptr);
    EXPECT_EQ(p->provider_enable(p->context, "other", 1), 0) << "nothing to forward to";
}

TEST_F(HdMode7Feature, OptionRecords) {
    const ModProvider* p = hdmode7_provider_decorate(nullptr);
    // Both values differ from their defaults, 12 against 8 and 3 against 1, so a record that mixed
    // up value and default_value would fail.
    g_config.Mode7Scale = 12;
    g_config.Mode7Supersample = 3;
    struct Row {
        int index;
        const char* id;
        const char* label;
        const char* value;
        const char* default_value;
        int64_t max;
    } rows[] = {{0, "scale", "HD detail", "12", "8", 64},
                {1, "supersample", "Edge smoothing", "3", "1", 4}};
    // Each option is read by package, by feature and with a null feature id, and the three records
    // must agree byte for byte. Only the first is filled with a pattern; the comparison then
    // covers the others.
    for (const Row& row : rows) {
        ModOptionInfo by_package, by_feature, by_null_feature;
        std::memset(&by_package, 0xAA, sizeof by_package);
        ASSERT_EQ(p->provider_option_get(p->context, "snes-hd-mode7", row.index, &by_package), 1);
        ASSERT_EQ(p->provider_feature_option_get(p->context, "snes-hd-mode7", "gpu-mode7",
                                                 row.index, &by_feature),
                  1);
        ASSERT_EQ(p->provider_feature_option_get(p->context, "snes-hd-mode7", nullptr, row.index,
                                                 &by_null_feature),
                  1);
        EXPECT_STREQ(by_package.id, row.id);
        EXPECT_STREQ(by_package.label, row.label);
        EXPECT_STREQ(by_package.value, row.value);
        EXPECT_STREQ(by_package.default_value, row.default_value);
        EXPECT_EQ(by_package.type, 2);
        EXPECT_EQ(by_package.min, 1);
        EXPECT_EQ(by_package.max, row.max);
        EXPECT_EQ(by_package.step, 1);
        EXPECT_EQ(by_package.choice_count, 0);
        EXPECT_EQ(by_package.group[0], '\0');
        EXPECT_NE(by_package.description[0], '\0');
        EXPECT_TRUE(same_bytes(by_package, by_feature));
        EXPECT_TRUE(same_bytes(by_package, by_null_feature));
    }
    ModOptionInfo out;
    // The two options have indexes 0 and 1, so 2 and -1 lie just outside the range on either side.
    EXPECT_EQ(hdmode7_option_info(2, &out), 0);
    EXPECT_EQ(hdmode7_option_info(-1, &out), 0);
    EXPECT_EQ(hdmode7_option_info(0, nullptr), 0);
}

TEST_F(HdMode7Feature, SettingOptionsFollowsTheDigitRules) {
    const ModProvider* p = hdmode7_provider_decorate(nullptr);
    // scale and supersample are what g_config must hold after the call. A refused value leaves the
    // starting 8 and 1: "65" is over the maximum of 64, so the result is 0 and scale stays 8. The
    // long run of zeros before 7 is taken, so the value counts and not the number of digits.
    struct Case {
        const char* option;
        const char* value;
        int result;
        u32 scale, supersample;
    } cases[] = {
        {"scale", "16", 1, 16, 1},       {"scale", "64", 1, 64, 1},
        {"scale", "65", 0, 8, 1},        {"scale", "0", 0, 8, 1},
        {"scale", "", 0, 8, 1},          {"scale", "8x", 0, 8, 1},
        {"scale", nullptr, 0, 8, 1},     {"scale", "000000000000000000007", 1, 7, 1},
        {"scale", "-3", 0, 8, 1},        {"supersample", "4", 1, 8, 4},
        {"supersample", "5", 0, 8, 1},   {"supersample", "0", 0, 8, 1},
        {"speed", "2", 0, 8, 1},         {nullptr, "2", 0, 8, 1},
    };
    // Both entry points, by package and by feature, have to apply the same rules, so the whole
    // table is run through each.
    for (int via_feature = 0; via_feature < 2; ++via_feature) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.option ? c.option : "(null)") + " = " +
                         (c.value ? c.value : "(null)") + (via_feature ? " by feature" : ""));
            // Every case starts from the same state; otherwise the 64 taken by one case would
            // still be there when the next refused value expects 8.
            g_config.Mode7Scale = 8;
            g_config.Mode7Supersample = 1;
            g_settings_changed = 0;
            const int result =
                via_feature ? p->provider_feature_set_option(p->context, "snes-hd-mode7",
                                                             "gpu-mode7", c.option, c.value)
                            : p->provider_set_option(p->context, "snes-hd-mode7", c.option,
                                                     c.value);
            EXPECT_EQ(result, c.result);
            EXPECT_EQ(g_config.Mode7Scale, c.scale);
            EXPECT_EQ(g_config.Mode7Supersample, c.supersample);
            EXPECT_EQ(g_settings_changed, c.result) << "only a taken value marks a change";
        }
    }
}

TEST_F(HdMode7Feature, DisablingShowsNativeResolutionAndReachesConfigIni) {
    WorkingTempDir dir;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // WriteConfigFile reads or replaces it. It starts with 1, which makes the 0 found later proof
    // that the line was rewritten from g_config.
    std::ofstream("config.ini") << "[Graphics]\nMode7Enabled = 1\n";
    const ModProvider* p = hdmode7_provider_decorate(nullptr);
    ASSERT_EQ(p->provider_feature_enable(p->context, "snes-hd-mode7", "gpu-mode7", 0), 1);
    EXPECT_EQ(g_config.Mode7Enabled, 0);
    EXPECT_EQ(g_settings_changed, 1);
    ModFeatureInfo feature;
    ASSERT_EQ(p->provider_feature_get(p->context, 0, &feature), 1);
    EXPECT_STREQ(feature.status, "Native resolution");
    EXPECT_EQ(feature.enabled, 0);
    ModPackageInfo package;
    ASSERT_EQ(p->provider_package_get(p->context, 0, &package), 1);
    EXPECT_EQ(package.enabled, 0);

    // What the shut-down does with a changed setting.
    testing::internal::CaptureStderr();
    WriteConfigFile("config.ini");
    testing::internal::GetCapturedStderr();
    std::stringstream text;
    text << std::ifstream("config.ini").rdbuf();
    EXPECT_NE(text.str().find("Mode7Enabled = 0\n"), std::string::npos) << text.str();

    // The argument 7 is stored as 1, so g_config holds a plain flag whatever non-zero number the
    // caller passes.
    EXPECT_EQ(p->provider_enable(p->context, "snes-hd-mode7", 7), 1);
    EXPECT_EQ(g_config.Mode7Enabled, 1) << "any non-zero enables";
}

TEST_F(HdMode7Feature, OverTheRuntimeItComesLastAndMovesWithInstalls) {
    ModsRoot root;
    const ModProvider* runtime = runtime_with_three(root);
    ASSERT_NE(runtime, nullptr);
    const ModProvider* p = hdmode7_provider_decorate(runtime);
    // Three installed packages and the built-in one: indexes 0 to 2 belong to the runtime and 3 is
    // the built-in package.
    EXPECT_EQ(p->provider_package_count(p->context), 4);
    ModPackageInfo package;
    ASSERT_EQ(p->provider_package_get(p->context, 3, &package), 1);
    EXPECT_STREQ(package.id, "snes-hd-mode7");
    ASSERT_EQ(p->provider_package_get(p->context, 0, &package), 1);
    EXPECT_STREQ(package.id, "pack.a");
    // The runtime also lists the engine's own feature.
    const int features = runtime->provider_feature_count(runtime->context);
    EXPECT_EQ(p->provider_feature_count(p->context), features + 1);
    ModFeatureInfo feature;
    ASSERT_EQ(p->provider_feature_get(p->context, features, &feature), 1);
    EXPECT_STREQ(feature.feature_id, "gpu-mode7");

    // The install goes through the decorated table to the runtime, and the counts are asked for
    // afresh afterwards. The built-in package moves from index 3 to 4, so an index must not be
    // kept across an install.
    ASSERT_EQ(p->provider_install(p->context, ORRIN_MOD_ARCHIVE_DIR "/deflate6.snesmod"), 1)
        << p->provider_error(p->context);
    EXPECT_EQ(p->provider_package_count(p->context), 5);
    ASSERT_EQ(p->provider_package_get(p->context, 4, &package), 1);
    EXPECT_STREQ(package.id, "snes-hd-mode7");
    ASSERT_EQ(p->provider_package_get(p->context, 3, &package), 1);
    EXPECT_STREQ(package.id, "pack.c");
    // features was read before the install. The new package brings one feature, so the runtime now
    // has features + 1 and the built-in one sits at that index.
    EXPECT_EQ(p->provider_feature_count(p->context), features + 2);
    ASSERT_EQ(p->provider_feature_get(p->context, features + 1, &feature), 1);
    EXPECT_STREQ(feature.feature_id, "gpu-mode7");
}

TEST_F(HdMode7Feature, OtherCallsAnswerAsTheRuntimeDoes) {
    ModsRoot root;
    const ModProvider* r = runtime_with_three(root);
    ASSERT_NE(r, nullptr);
    const ModProvider* p = hdmode7_provider_decorate(r);
    // The same context word is used with both tables, which works because the decorated table
    // carries on the word of the provider it wraps.
    void* c = p->context;

    ModOptionInfo a, b;
    // Both records get the same pattern, so they still compare equal when a refused call leaves
    // its output untouched.
    std::memset(&a, 0x55, sizeof a);
    std::memset(&b, 0x55, sizeof b);
    EXPECT_EQ(p->provider_option_get(c, nullptr, 0, &a), r->provider_option_get(c, nullptr, 0, &b));
    EXPECT_TRUE(same_bytes(a, b));
    EXPECT_EQ(p->provider_option_get(c, "pack.a", 0, &a), r->provider_option_get(c, "pack.a", 0, &b));
    EXPECT_EQ(p->provider_feature_option_get(c, "pack.a", "main", 0, &a),
              r->provider_feature_option_get(c, "pack.a", "main", 0, &b));
    EXPECT_TRUE(same_bytes(a, b));
    EXPECT_EQ(p->provider_feature_option_get(c, "snes-hd-mode7", "other", 0, &a),
              r->provider_feature_option_get(c, "snes-hd-mode7", "other", 0, &b))
        << "another feature id of the package goes to the runtime";
    // A null package id is not the built-in package even when the option is called scale: the
    // runtime answers, and Mode7Scale is still 8 afterwards.
    EXPECT_EQ(p->provider_set_option(c, nullptr, "scale", "16"),
              r->provider_set_option(c, nullptr, "scale", "16"));
    EXPECT_EQ(p->provider_feature_set_option(c, nullptr, nullptr, "scale", "16"),
              r->provider_feature_set_option(c, nullptr, nullptr, "scale", "16"));
    EXPECT_EQ(g_config.Mode7Scale, 8u);
    EXPECT_EQ(p->provider_enable(c, nullptr, 1), r->provider_enable(c, nullptr, 1));
    // The package id alone is not enough: with a different feature id the call goes to the runtime
    // and Mode7Enabled keeps its 1.
    EXPECT_EQ(p->provider_feature_enable(c, "snes-hd-mode7", "other", 0),
              r->provider_feature_enable(c, "snes-hd-mode7", "other", 0));
    EXPECT_EQ(g_config.Mode7Enabled, 1);

    // Another package's feature is switched by the runtime, and read back alike.
    EXPECT_EQ(p->provider_feature_enable(c, "pack.a", "main", 1), 1);
    ModPackageInfo pa, pb;
    // Index 0 means the same package in both tables because the built-in one is added at the end.
    // Reading through both shows that the switch made through the decorated table reached the
    // runtime's own state.
    ASSERT_EQ(p->provider_package_get(c, 0, &pa), 1);
    ASSERT_EQ(r->provider_package_get(c, 0, &pb), 1);
    EXPECT_TRUE(same_bytes(pa, pb));
    EXPECT_EQ(pa.enabled, 1);
    ModFeatureInfo fa, fb;
    ASSERT_EQ(p->provider_feature_get(c, 0, &fa), 1);
    ASSERT_EQ(r->provider_feature_get(c, 0, &fb), 1);
    EXPECT_TRUE(same_bytes(fa, fb));
    EXPECT_EQ(p->provider_commit(c, nullptr), r->provider_commit(c, nullptr));

    // The built-in package reaching the slots that were not wrapped: the runtime knows none.
    EXPECT_EQ(p->provider_version_count(c, "snes-hd-mode7"), 0);
    ModVersionInfo version;
    EXPECT_EQ(p->provider_version_get(c, "snes-hd-mode7", 0, &version), 0);
    EXPECT_EQ(p->provider_remove(c, "snes-hd-mode7", "1"), 0);
    // The error text is read straight after the call that failed, since the failing
    // provider_select below replaces it.
    EXPECT_STREQ(p->provider_error(c), "Cannot remove package version.");
    EXPECT_EQ(p->provider_select(c, "snes-hd-mode7", "1"), 0);
    EXPECT_STREQ(p->provider_error(c), "Unknown package version.");
    EXPECT_EQ(p->provider_diagnostic_count(c, "snes-hd-mode7", "gpu-mode7"), 0);
    EXPECT_EQ(p->provider_feature_resource_count(c, "snes-hd-mode7", "gpu-mode7"), 0);
    EXPECT_EQ(p->provider_install(c, "missing.snesmod"), 0);
    EXPECT_STREQ(p->archive_extension, ".snesmod");
}

TEST_F(HdMode7Feature, ForwardsTheContextWordAndPassesErrorsThrough) {
    FakeModProvider fake;
    fake.packages.resize(2);
    std::strcpy(fake.packages[0].id, "one");
    std::strcpy(fake.packages[1].id, "two");
    fake.features.resize(1);
    std::strcpy(fake.features[0].info.package_id, "one");
    std::strcpy(fake.features[0].info.feature_id, "f");
    // From here on the fake refuses these two calls with the given texts, which must come out of
    // provider_error unchanged.
    fake.fail("provider_feature_enable", "It refused.");
    fake.fail("provider_commit", "Commit refused.");
    const ModProvider* p = hdmode7_provider_decorate(fake.table());
    // The word must be handed on as it is, because the fake's functions find their own data
    // through it; an address of the decorator's own would send them to the wrong object.
    EXPECT_EQ(p->context, &fake);
    EXPECT_EQ(p->provider_package_count(p->context), 3) << "the fake reads its own context";
    ModPackageInfo package;
    ASSERT_EQ(p->provider_package_get(p->context, 1, &package), 1);
    EXPECT_STREQ(package.id, "two");
    ASSERT_EQ(p->provider_package_get(p->context, 2, &package), 1);
    EXPECT_STREQ(package.id, "snes-hd-mode7");
    // One feature of the fake plus the built-in one.
    EXPECT_EQ(p->provider_feature_count(p->context), 2);

    EXPECT_EQ(p->provider_feature_enable(p->context, "one", "f", 1), 0);
    EXPECT_STREQ(p->provider_error(p->context), "It refused.");
    EXPECT_EQ(p->provider_commit(p->context, "game.sfc"), 0);
    EXPECT_STREQ(p->provider_error(p->context), "Commit refused.");
    // A switch refused by the wrapped provider changes none of the host's own settings, so it must
    // not mark them for saving.
    EXPECT_EQ(g_settings_changed, 0);
}

} // namespace
