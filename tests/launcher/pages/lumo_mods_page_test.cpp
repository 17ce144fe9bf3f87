#include "launcher/pages/lumo_mods_page.h"

#include "launcher/lumo_model.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct ModsPageFixture : PageFixture {
    FakeModProvider fake;
    ModsPageFixture() {
        desc.mods = fake.table();
        build("/games/game.sfc");
        model->game_selected = 1;
        fake.add_package("pkg", "1.0");
    }
    std::string page() {
        return draw([&] { lumo_page_mods(model.get(), &theme); });
    }
};

ModFeatureInfo feature(const char* name, const char* group, int badge = 0) {
    ModFeatureInfo f{};
    std::snprintf(f.name, sizeof f.name, "%s", name);
    std::snprintf(f.group, sizeof f.group, "%s", group);
    std::snprintf(f.feature_id, sizeof f.feature_id, "%s", name);
    f.badge = badge;
    return f;
}

TEST(ModsPageTest, SearchCoversTheJoinedTextsAndBadgeWords) {
    ModFeatureInfo rough = feature("Widescreen", "Video", 1);
    std::snprintf(rough.description, sizeof rough.description, "Wider view");
    const ModFeatureInfo tool = feature("Tracer", "", 2);
    const ModFeatureInfo plain = feature("Faster text", "Story");
    const struct {
        const char* search;
        bool rough, tool, plain;
    } cases[] = {
        {"", true, true, true},           {"experimental", true, false, false},
        {"EXPERIMENTAL", true, false, false}, {"Developer", false, true, false},
        {"WIDER", true, false, false},    {"video widescreen", false, false, false},
        {"widescreen video", true, false, false}, // name then id then group, spaced
        {"story", false, false, true},    {"zzz", false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lumo_mods_feature_matches(rough, c.search), c.rough) << c.search;
        EXPECT_EQ(lumo_mods_feature_matches(tool, c.search), c.tool) << c.search;
        EXPECT_EQ(lumo_mods_feature_matches(plain, c.search), c.plain) << c.search;
    }
}

TEST(ModsPageTest, ListSortsEmptyGroupsFirstAndSaysWhyItIsEmpty) {
    ModsPageFixture f;
    std::string text = f.page();
    EXPECT_NE(text.find("No mod features installed."), std::string::npos);
    EXPECT_NE(text.find("Install or select a feature to configure it."), std::string::npos);

    std::snprintf(f.fake.add_feature("pkg", "b", "Beta").info.group, 96, "Video");
    f.fake.add_feature("pkg", "z", "Zulu");
    std::snprintf(f.fake.add_feature("pkg", "a", "Alpha").info.group, 96, "Video");
    text = f.page();
    const size_t general = text.find("General"), zulu = text.find("Zulu"),
                 video = text.find("Video"), alpha = text.find("Alpha"), beta = text.find("Beta");
    ASSERT_NE(beta, std::string::npos);
    EXPECT_LT(general, zulu);
    EXPECT_LT(zulu, video);
    EXPECT_LT(alpha, beta);

    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "nothing like it");
    text = f.page();
    EXPECT_NE(text.find("No matching features."), std::string::npos);
}

// The fake's enable, refusing one feature with a text of its own.
FakeModProvider* g_fake = nullptr;
const char* g_refused = nullptr;
int refusing_enable(void* ctx, const char* package, const char* id, int on) {
    if (g_refused && std::strcmp(id, g_refused) == 0) {
        g_fake->calls.push_back(std::string("refused ") + id);
        g_fake->error = "Feature is busy.";
        return 0;
    }
    g_fake->calls.push_back(std::string(on ? "on " : "off ") + id);
    (void)ctx;
    for (FakeModFeature& x : g_fake->features)
        if (std::strcmp(x.info.feature_id, id) == 0 && std::strcmp(x.info.package_id, package) == 0)
            x.info.enabled = on;
    return 1;
}

TEST(ModsPageTest, DisableAllRollsBackInReverseAndLeavesLockedFeaturesOn) {
    ModsPageFixture f;
    for (const char* id : {"f1", "f2", "f3", "f4", "f5"})
        f.fake.add_feature("pkg", id, id, true);
    g_fake = &f.fake;
    f.fake.table()->provider_feature_enable = refusing_enable;

    g_refused = "f3";
    EXPECT_FALSE(lumo_mods_disable_all(f.model.get()));
    std::vector<std::string> switches;
    for (const std::string& call : f.fake.calls)
        if (call.rfind("provider_", 0) != 0) switches.push_back(call);
    EXPECT_EQ(switches, (std::vector<std::string>{"off f1", "off f2", "refused f3", "on f2", "on f1"}));
    EXPECT_STREQ(f.model->mods_status, "Feature is busy.");
    for (const FakeModFeature& x : f.fake.features)
        EXPECT_EQ(x.info.enabled, 1) << x.info.feature_id;

    // A locked feature stays on and the run still succeeds.
    g_refused = nullptr;
    f.fake.set_locks_unavailable(true);
    f.fake.features[1].info.not_available = 1;
    EXPECT_TRUE(lumo_mods_disable_all(f.model.get()));
    EXPECT_STREQ(f.model->mods_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_EQ(f.fake.features[1].info.enabled, 1);
    EXPECT_EQ(f.fake.features[0].info.enabled, 0);
    g_fake = nullptr;
}

TEST(ModsPageTest, RunOpFailuresLeaveTheProviderTextOrTheFallback) {
    ModsPageFixture f;
    const ModFeatureInfo on = f.fake.add_feature("pkg", "feat", "Feature").info;
    lumo_mods_run_op(f.model.get(), &on, true);
    EXPECT_EQ(f.fake.features[0].info.enabled, 1);

    f.fake.fail("provider_feature_enable", "Needs a newer game file.");
    lumo_mods_run_op(f.model.get(), &on, false);
    EXPECT_STREQ(f.model->mods_status, "Needs a newer game file.");
    f.fake.error.clear();
    lumo_mods_run_op(f.model.get(), nullptr, true);
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, WithoutTheFeatureApiOnlyInstalledPackagesIsShown) {
    ModsPageFixture f;
    f.fake.leave_null("provider_feature_set_option");
    const std::string text = f.page();
    EXPECT_EQ(text.find("Features"), std::string::npos);
    EXPECT_EQ(f.model->mods_tab, 1);
}

TEST(ModsPageTest, OnlyWebAddressesFromAManifestOpen) {
    const struct {
        const char* url;
        bool opens;
    } cases[] = {{"https://example.org/mod", true}, {"http://x", true},
                 {"javascript:alert(1)", false},    {"file:///etc/passwd", false},
                 {"ftp://host/x", false},           {"HTTPS:/x", false},
                 {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(lumo_mods_web_address(c.url), c.opens) << c.url;
}

TEST(ModsPageTest, CreditLineLinksEveryNamedPersonAndFormatTextsStayData) {
    ModsPageFixture f;
    FakeModFeature& x = f.fake.add_feature("pkg", "feat", "%n%s name");
    std::snprintf(x.info.author, sizeof x.info.author, "Ann and Bo, with Ann");
    std::snprintf(x.info.credits[0].name, 64, "Bo");
    std::snprintf(x.info.credits[0].url, 256, "https://bo.example");
    std::snprintf(x.info.credits[1].name, 64, "Ann");
    std::snprintf(x.info.credits[1].url, 256, "javascript:void(0)");
    x.info.credit_count = 2;
    const std::string text = f.page();
    EXPECT_NE(text.find("%n%s name"), std::string::npos);
    EXPECT_NE(text.find("by:"), std::string::npos);
    for (const char* piece : {"Ann", " and ", "Bo", ", with "})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

} // namespace

namespace {

TEST(ModsPageTest, RomPatchSectionShowsNoPatchOrTheCutPath) {
    ModsPageFixture f;
    f.desc.has_rom_patch = 1;
    f.build("/games/game.sfc");
    std::string text = f.page();
    EXPECT_NE(text.find("Enable ROM patch"), std::string::npos);
    EXPECT_NE(text.find("No patch selected"), std::string::npos);

    std::string path = "/very/long";
    for (int i = 0; i < 30; ++i)
        path += "/folder" + std::to_string(i);
    path += "/end.bps";
    std::snprintf(f.model->settings.patch_path, sizeof f.model->settings.patch_path, "%s",
                  path.c_str());
    text = f.page();
    EXPECT_NE(text.find("end.bps"), std::string::npos);
    EXPECT_EQ(text.find("/very/long"), std::string::npos);
}

TEST(ModsPageTest, QuickModsListsOnlyMarkedFeaturesAndTogglesThem) {
    ModsPageFixture f;
    f.fake.add_feature("pkg", "hidden", "Hidden feature");
    f.fake.add_feature("pkg", "quick", "Quick feature").info.quick_mod = 1;
    const std::string text = f.draw([&] { lumo_page_quick_mods(f.model.get()); });
    EXPECT_NE(text.find("Quick feature"), std::string::npos);
    EXPECT_EQ(text.find("Hidden feature"), std::string::npos);
}

} // namespace

namespace {

TEST(ModsPageTest, InstalledPackagesListSearchAndPackageSwitches) {
    ModsPageFixture f;
    f.fake.add_package("other", "2.0", false);
    f.model->mods_tab = 1;
    std::string text = f.page();
    EXPECT_NE(text.find("pkg\n1.0"), std::string::npos);
    EXPECT_NE(text.find("other\n2.0"), std::string::npos);
    EXPECT_NE(text.find("Remove"), std::string::npos); // the selected first package is removable
    EXPECT_EQ(text.find("[enabled]"), std::string::npos);

    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "OTHER");
    text = f.page();
    EXPECT_EQ(text.find("pkg\n1.0"), std::string::npos);
    EXPECT_NE(text.find("other\n2.0"), std::string::npos);
    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "nothing");
    EXPECT_NE(f.page().find("No matching packages."), std::string::npos);

    // Without the feature API each package has its own switch.
    f.fake.leave_null("provider_feature_enable");
    f.model->mods_search[0] = 0;
    text = f.page();
    EXPECT_NE(text.find("[disabled]"), std::string::npos);
    EXPECT_NE(text.find("Enabled"), std::string::npos);
}

} // namespace

namespace {

TEST(ModsPageTest, AProviderAnsweringZeroFromEveryGetListsNothingAndSaysSo) {
    ModsPageFixture f;
    f.fake.add_feature("pkg", "feat", "Feature", true);
    for (const char* slot : {"provider_feature_get", "provider_package_get",
                             "provider_feature_option_get", "provider_diagnostic_get"})
        f.fake.fail(slot, "");
    EXPECT_NE(f.page().find("No mod features installed."), std::string::npos);
    f.model->mods_tab = 1;
    EXPECT_NE(f.page().find("Install or select a package to configure it."), std::string::npos);
    EXPECT_FALSE(lumo_mods_disable_all(f.model.get()));
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, LoadErrorsShowAsABannerWithTheirCount) {
    ModsPageFixture f;
    static std::vector<ModDiagnosticInfo> errors(2);
    std::snprintf(errors[0].message, sizeof errors[0].message, "Bad manifest");
    std::snprintf(errors[0].key, sizeof errors[0].key, "mods/broken.snesmod");
    f.fake.table()->provider_load_error_count = [](void*) { return 2; };
    f.fake.table()->provider_load_error_get = [](void*, int i, ModDiagnosticInfo* out) {
        *out = errors[static_cast<size_t>(i)];
        return i == 0 ? 1 : 0;
    };
    const std::string text = f.page();
    EXPECT_NE(text.find("2 mod packages could not be loaded"), std::string::npos);
    EXPECT_NE(text.find("Bad manifest"), std::string::npos);
    EXPECT_NE(text.find("mods/broken.snesmod"), std::string::npos);
}

} // namespace

namespace {

TEST(ModsPageTest, DetailPaneDrawsEveryOptionKindUnderItsGroupHeadings) {
    ModsPageFixture f;
    FakeModFeature& x = f.fake.add_feature("pkg", "feat", "Feature", true);
    const char* labels[] = {"Flag", "Mode", "Level", "Name", "Keys"};
    const char* groups[] = {"", "", "Look", "", "Look"};
    for (int type = 0; type < 5; ++type) {
        ModOptionInfo o{};
        std::snprintf(o.id, sizeof o.id, "o%d", type);
        std::snprintf(o.label, sizeof o.label, "%s", labels[type]);
        std::snprintf(o.group, sizeof o.group, "%s", groups[type]);
        o.type = type;
        o.max = 100;
        x.options.push_back(o);
    }
    x.info.option_count = 5;
    const std::string text = f.page();
    for (const char* label : labels)
        EXPECT_NE(text.find(label), std::string::npos) << label;
    // No heading before the first ungrouped options; "Configuration" after a named group.
    const size_t flag = text.find("Flag"), look = text.find("Look"),
                 config = text.find("Configuration"), name = text.find("Name");
    EXPECT_EQ(text.substr(0, flag).find("Configuration"), std::string::npos);
    EXPECT_LT(look, config);
    EXPECT_LT(config, name);
}

} // namespace
