/*
 * Drives the Mods page, its detail pane, the Quick Mods panel and the helpers behind them against
 * a fake provider. A case fills the fake with packages, features and options, sets the tab or the
 * search in the model, and then draws the page, presses an item or calls a helper directly. The
 * outcome is read from the drawn text, from the status line in the model, and from the calls and
 * records kept by the fake. Two switches on the fake shape many cases: fail() makes a slot refuse
 * with a given text, and leave_null() takes a slot out of the table, which changes what the page
 * offers.
 */
#include "launcher/pages/lumo_mods_page.h"

#include "launcher/lumo_jobs.h"
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_sections.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <tuple>
#include <string>
#include <vector>

namespace {

// Sets the provider before build() and installs one package, pkg 1.0, for the features to belong
// to. Its page() hides the base fixture's member of that name, so a case that needs the driver has
// to write f.PageFixture::page.
struct ModsPageFixture : PageFixture {
    FakeModProvider fake;
    ModsPageFixture() {
        desc.mods = fake.table();
        build("/games/game.sfc");
        model->game_selected = 1;
        fake.add_package("pkg", "1.0");
    }
    // Two frames: child windows are laid out and what the first changed shows in the second.
    std::string page() {
        draw([&] { lumo_page_mods(model.get(), &theme); });
        return draw([&] { lumo_page_mods(model.get(), &theme); });
    }
};

// Uses the name as the id too, so the name stands twice in the text that is searched. Badge 1 is
// found as "experimental" and 2 as "developer"; 0 adds no word.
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
    // The search is one run of text, not a set of words. The text for rough begins "Widescreen
    // Widescreen Video", so "widescreen video" is found and "video widescreen" is not. Case is
    // ignored, and an empty search matches all three.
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
    // With nothing installed both halves of the page say so, the list with the first text and the
    // detail pane with the second.
    std::string text = f.page();
    EXPECT_NE(text.find("No mod features installed."), std::string::npos);
    EXPECT_NE(text.find("Install or select a feature to configure it."), std::string::npos);

    // The group is written into the fake's own record. Zulu gets none, so it has to come first,
    // under "General".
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

    // Features exist but the search hides them, which calls for another text than an empty
    // installation.
    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "nothing like it");
    text = f.page();
    EXPECT_NE(text.find("No matching features."), std::string::npos);
}

// The fake's enable, refusing one feature with a text of its own.
FakeModProvider* g_fake = nullptr;
// The id that refusing_enable turns down; with null it accepts all of them.
const char* g_refused = nullptr;
// Takes the place of the fake's enable slot. A provider slot is a plain function pointer that
// cannot carry a capture, so the fake and the refused id are reached through globals, and g_fake
// has to be set before the first call. It logs "on", "off" or "refused" with the id and returns 1,
// or 0 with the error text set.
int refusing_enable(void* ctx, const char* package, const char* id, int on) {
    if (g_refused && std::strcmp(id, g_refused) == 0) {
        g_fake->calls.push_back(std::string("refused ") + id);
        g_fake->error = "Feature is busy.";
        return 0;
    }
    g_fake->calls.push_back(std::string(on ? "on " : "off ") + id);
    (void)ctx;
    // An id is unique within its package alone, so both have to match.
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
    // Changes the slot in the very table the page was given, so nothing has to be built again.
    f.fake.table()->provider_feature_enable = refusing_enable;

    // f1 and f2 go off, then f3 refuses. The two already switched are put back, the last one
    // first, while f4 and f5 are not touched at all.
    g_refused = "f3";
    EXPECT_FALSE(lumo_mods_disable_all(f.model.get()));
    std::vector<std::string> switches;
    // The replacement's entries lack the "provider_" prefix of the fake's own log, so this leaves
    // the switching alone, in order.
    for (const std::string& call : f.fake.calls)
        if (call.rfind("provider_", 0) != 0) switches.push_back(call);
    EXPECT_EQ(switches, (std::vector<std::string>{"off f1", "off f2", "refused f3", "on f2", "on f1"}));
    EXPECT_STREQ(f.model->mods_status, "Feature is busy.");
    // A failed run must leave no feature half way: the five are on again, as before it.
    for (const FakeModFeature& x : f.fake.features)
        EXPECT_EQ(x.info.enabled, 1) << x.info.feature_id;

    // A locked feature stays on and the run still succeeds.
    g_refused = nullptr;
    f.fake.set_locks_unavailable(true);
    // Index 1 is f2. Being locked, it is passed over and does not count as a failure, unlike the
    // refusal above that undid the whole run.
    f.fake.features[1].info.not_available = 1;
    EXPECT_TRUE(lumo_mods_disable_all(f.model.get()));
    EXPECT_STREQ(f.model->mods_status, "All mod features disabled. Changes apply on PLAY.");
    EXPECT_EQ(f.fake.features[1].info.enabled, 1);
    EXPECT_EQ(f.fake.features[0].info.enabled, 0);
    // The fake lives in this case's fixture, so the global may not keep pointing at it.
    g_fake = nullptr;
}

TEST(ModsPageTest, RunOpFailuresLeaveTheProviderTextOrTheFallback) {
    ModsPageFixture f;
    const ModFeatureInfo on = f.fake.add_feature("pkg", "feat", "Feature").info;
    // The record says off and the wanted state is on; the call follows its last argument.
    lumo_mods_run_op(f.model.get(), &on, true);
    EXPECT_EQ(f.fake.features[0].info.enabled, 1);

    f.fake.fail("provider_feature_enable", "Needs a newer game file.");
    lumo_mods_run_op(f.model.get(), &on, false);
    EXPECT_STREQ(f.model->mods_status, "Needs a newer game file.");
    // Emptied first, so the text for the null feature can come from nothing but the page's own
    // fallback.
    f.fake.error.clear();
    lumo_mods_run_op(f.model.get(), nullptr, true);
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, WithoutTheFeatureApiOnlyInstalledPackagesIsShown) {
    ModsPageFixture f;
    // One missing slot is enough for the page to treat the feature functions as absent as a whole.
    f.fake.leave_null("provider_feature_set_option");
    const std::string text = f.page();
    EXPECT_EQ(text.find("Features"), std::string::npos);
    // The model started on the other tab; drawing the page moved it, so the selection cannot stay
    // on a tab that is not shown.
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
    // Ann stands in the line twice, and the credits below list Bo first. The names therefore have
    // to be found in the line by their text, and what lies between them is kept as it is.
    std::snprintf(x.info.author, sizeof x.info.author, "Ann and Bo, with Ann");
    std::snprintf(x.info.credits[0].name, 64, "Bo");
    std::snprintf(x.info.credits[0].url, 256, "https://bo.example");
    std::snprintf(x.info.credits[1].name, 64, "Ann");
    std::snprintf(x.info.credits[1].url, 256, "javascript:void(0)");
    // The entries were filled in by hand, so their number has to be set by hand as well.
    x.info.credit_count = 2;
    const std::string text = f.page();
    // The name holds conversions and still has to come out letter for letter.
    EXPECT_NE(text.find("%n%s name"), std::string::npos);
    EXPECT_NE(text.find("by:"), std::string::npos);
    for (const char* piece : {"Ann", " and ", "Bo", ", with "})
        EXPECT_NE(text.find(piece), std::string::npos) << piece;
}

} // namespace

namespace {

// ImGui takes "##" in a label for an id marker and "###" for a new id; a manifest's names are
// shown whole all the same, wherever the page draws them.
TEST(ModsPageTest, NamesHoldingHashMarksAreShownWhole) {
    ModsPageFixture f;
    f.fake.offer_every_slot();
    FakeModFeature& x = f.fake.add_feature("pkg", "feat", "Mode ## 7");
    FakeModProvider::copy(x.info.group, "Look ## 2");
    FakeModProvider::copy(x.info.source_label, "Page ### 5");
    FakeModProvider::copy(x.info.source_url, "https://example.org/mode");
    FakeModProvider::copy(FakeModProvider::add_option(x, "flag", 0, "true").label, "Flag ### 3");
    // The current choice is "warm", so its label shows in the closed combo, while the label of
    // "cold" can be seen after the press that opens the list.
    FakeModProvider::add_option(x, "tint", 1, "warm",
                                {{"warm", "Warm ## 4"}, {"cold", "Cold ### 4"}});
    const auto draw = [&] { lumo_page_mods(f.model.get(), &f.theme); };
    std::string text = f.page();
    // A list row reads name, line break, package and version, which tells the row apart from the
    // feature's title in the detail pane.
    for (const char* name :
         {"Mode ## 7\npkg  1.0", "Look ## 2", "Page ### 5", "Flag ### 3", "Warm ## 4"})
        EXPECT_TRUE(has(text, name)) << name << "\n" << text;
    ASSERT_TRUE(f.PageFixture::page.press_scoped("##mod_feature_detail", {"tint"}, "##choice",
                                                 [&] { f.host(draw); }));
    EXPECT_TRUE(has(f.draw(draw), "Cold ### 4"));

    f.fake.add_package("pack ## two", "2.0");
    // The package's version and the version list have to agree, or the text would not stand in all
    // the places counted below.
    FakeModProvider::copy(f.fake.packages[0].version, "1.0 ## rc");
    f.fake.add_versions("pkg", {"1.0 ## rc", "0.9 ### old"});
    f.model->mods_tab = 1;
    text = f.page();
    EXPECT_TRUE(has(text, "pack ## two\n2.0")) << text;
    // In the package's row, beside its name and in the version list's preview.
    size_t versions = 0;
    for (size_t at = text.find("1.0 ## rc"); at != std::string::npos;
         at = text.find("1.0 ## rc", at + 1))
        ++versions;
    EXPECT_EQ(versions, 3u) << text;
    // The older version is not drawn until the list is open, so its name is checked after this
    // press.
    ASSERT_TRUE(f.press("##mod_detail", "##mod_version", draw));
    EXPECT_TRUE(has(f.draw(draw), "0.9 ### old"));
}

// Two groups whose names share what follows "###" are two headers: closing one leaves the
// other's features listed.
TEST(ModsPageTest, GroupsWhoseNamesShareAnIdMarkCloseApart) {
    // As plain labels both would hash from "###part" and get the same ID, so opening or closing
    // one header would act on the other.
    ModsPageFixture f;
    FakeModProvider::copy(f.fake.add_feature("pkg", "a", "Alpha").info.group, "Light###part");
    FakeModProvider::copy(f.fake.add_feature("pkg", "b", "Beta").info.group, "Sound###part");
    const auto draw = [&] { lumo_page_mods(f.model.get(), &f.theme); };
    std::string text = f.page();
    ASSERT_TRUE(has(text, "Light###part") && has(text, "Sound###part")) << text;
    ImGuiWindow* list = page_window("##mod_feature_list");
    ASSERT_NE(list, nullptr);
    // The header's ID is made from the whole name as data, "###" included, and the press has to
    // aim at that same ID.
    ASSERT_TRUE(f.PageFixture::page.press_id(list->Name, page_data_id(list->ID, "Light###part"),
                                             [&] { f.host(draw); }));
    text = f.page();
    // Checked with the row's second line, because the detail pane may go on showing Alpha after
    // its row is gone.
    EXPECT_FALSE(has(text, "Alpha\npkg  1.0")) << text;
    EXPECT_TRUE(has(text, "Beta\npkg  1.0")) << text;
}

TEST(ModsPageTest, RomPatchSectionShowsNoPatchOrTheCutPath) {
    ModsPageFixture f;
    // Set before a second build(), so that the page is made anew with the patch section.
    f.desc.has_rom_patch = 1;
    f.build("/games/game.sfc");
    std::string text = f.page();
    EXPECT_NE(text.find("Enable ROM patch"), std::string::npos);
    EXPECT_NE(text.find("No patch selected"), std::string::npos);

    // Comes to 278 characters. The cut takes them from the front, since the file name at the end
    // is what tells one patch from another.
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
    // Installed like the other but not marked, so the panel must leave it out.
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
    // While the feature functions are there, switching belongs to the features, and a package's
    // row carries no such mark.
    EXPECT_EQ(text.find("[enabled]"), std::string::npos);

    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "OTHER");
    text = f.page();
    // Rows are checked as name and version together, because the detail pane may still show the
    // selected package that the search hides.
    EXPECT_EQ(text.find("pkg\n1.0"), std::string::npos);
    EXPECT_NE(text.find("other\n2.0"), std::string::npos);
    std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "nothing");
    EXPECT_NE(f.page().find("No matching packages."), std::string::npos);

    // Without the feature API each package has its own switch.
    f.fake.leave_null("provider_feature_enable");
    // The last search matched nothing and would hide the rows that are now to show their marks.
    f.model->mods_search[0] = 0;
    text = f.page();
    EXPECT_NE(text.find("[disabled]"), std::string::npos);
    EXPECT_NE(text.find("Enabled"), std::string::npos);
}

} // namespace

namespace {

TEST(ModsPageTest, AProviderAnsweringZeroFromEveryGetListsNothingAndSaysSo) {
    ModsPageFixture f;
    // The fake does hold a package and a feature; what fails is reading them. The page has to go
    // by the answer of each get and not by the count, or it would draw rows from records that were
    // not filled in.
    f.fake.add_feature("pkg", "feat", "Feature", true);
    for (const char* slot : {"provider_feature_get", "provider_package_get",
                             "provider_feature_option_get", "provider_diagnostic_get"})
        f.fake.fail(slot, "");
    EXPECT_NE(f.page().find("No mod features installed."), std::string::npos);
    f.model->mods_tab = 1;
    EXPECT_NE(f.page().find("Install or select a package to configure it."), std::string::npos);
    // A feature that cannot be read cannot be switched off, so the run must report failure and not
    // success over an empty list.
    EXPECT_FALSE(lumo_mods_disable_all(f.model.get()));
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, LoadErrorsShowAsABannerWithTheirCount) {
    ModsPageFixture f;
    // Static, because the functions below become plain function pointers and may therefore capture
    // nothing.
    static std::vector<ModDiagnosticInfo> errors(2);
    std::snprintf(errors[0].message, sizeof errors[0].message, "Bad manifest");
    std::snprintf(errors[0].key, sizeof errors[0].key, "mods/broken.snesmod");
    f.fake.table()->provider_load_error_count = [](void*) { return 2; };
    f.fake.table()->provider_load_error_get = [](void*, int i, ModDiagnosticInfo* out) {
        *out = errors[static_cast<size_t>(i)];
        // The second entry answers zero although the count says 2. The banner's number follows the
        // count, and the message that can be read is still shown.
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
    // The type runs through the five kinds in order: on/off, choice, integer, text and binding.
    // The groups change from none to "Look", to none and back, so headings have to appear between
    // the options.
    for (int type = 0; type < 5; ++type) {
        ModOptionInfo o{};
        std::snprintf(o.id, sizeof o.id, "o%d", type);
        std::snprintf(o.label, sizeof o.label, "%s", labels[type]);
        std::snprintf(o.group, sizeof o.group, "%s", groups[type]);
        o.type = type;
        // Given to all five, though it matters to the integer, whose range would otherwise be 0 to
        // 0.
        o.max = 100;
        x.options.push_back(o);
    }
    // The options were pushed straight into the list, so the count in the record has to be set
    // here.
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

namespace {

// A package of a provider without the feature API: its own switch and options.
struct PackageOptionsFixture : ModsPageFixture {
    // Slots are offered first and one is taken out afterwards. Without that one the page turns to
    // the package's own switch and options, which are drawn on tab 1. Speed has no group but a
    // description, tint a group, so a search can tell them apart.
    PackageOptionsFixture() {
        fake.offer_every_slot();
        fake.leave_null("provider_feature_set_option");
        std::snprintf(fake.packages[0].name, sizeof fake.packages[0].name, "Package");
        std::snprintf(fake.add_package_option("pkg", "speed", 2, "3").description, 512, "How fast");
        std::snprintf(
            fake.add_package_option("pkg", "tint", 1, "warm", {{"warm", "Warm"}, {"cold", "Cold"}})
                .group,
            96, "Look");
        model->mods_tab = 1;
    }
};

TEST(ModsPageTest, PackageOptionsShowUnderTheirGroupsAndFollowTheSearch) {
    PackageOptionsFixture f;
    // An option without a group after the grouped tint. A heading has to end the "Look" part; here
    // it reads "General", where the features' pane says "Configuration".
    std::snprintf(f.fake.add_package_option("pkg", "late", 2, "1").label, 128, "Late");
    std::string text = f.page();
    // No heading before the first ungrouped option; "General" after a named group.
    const size_t speed = text.find("speed"), look = text.find("Look"), warm = text.find("Warm"),
                 general = text.find("General"), late = text.find("Late");
    ASSERT_NE(late, std::string::npos) << text;
    EXPECT_LT(speed, look);
    EXPECT_LT(look, warm);
    EXPECT_LT(warm, general);
    EXPECT_LT(general, late);

    // The search matches an option by its label, description or group.
    for (const auto& [search, shows_speed, shows_tint] :
         {std::tuple{"fast", true, false}, std::tuple{"LOOK", false, true},
          std::tuple{"tint", false, true}, std::tuple{"pkg", true, true}}) {
        // "fast" stands in the description of speed, "LOOK" is the group of tint whatever the
        // case, and "pkg" is the package itself, which brings back both options. "Warm" is the
        // shown choice of tint and stands for its row.
        std::snprintf(f.model->mods_search, sizeof f.model->mods_search, "%s", search);
        text = f.page();
        EXPECT_EQ(has(text, "speed"), shows_speed) << search;
        EXPECT_EQ(has(text, "Warm"), shows_tint) << search;
    }
}

TEST(ModsPageTest, PackageSwitchAndOptionChangesReachTheProviderOrTheStatus) {
    PackageOptionsFixture f;
    f.page();
    ASSERT_TRUE(
        f.press("##mod_detail", "Enabled", [&] { lumo_page_mods(f.model.get(), &f.theme); }));
    // One press may give one call. The 1 at the end of the logged text is the wanted state, on.
    ASSERT_EQ(f.fake.calls_of("provider_enable").size(), 1u) << f.page();
    EXPECT_EQ(f.fake.calls_of("provider_enable").back(), "provider_enable pkg 1");
    EXPECT_EQ(f.fake.packages[0].enabled, 1);

    // From here on the fake refuses, so the next press reaches the provider and changes nothing
    // but the status.
    f.fake.fail("provider_enable", "Package is locked.");
    ASSERT_TRUE(
        f.press("##mod_detail", "Enabled", [&] { lumo_page_mods(f.model.get(), &f.theme); }));
    EXPECT_STREQ(f.model->mods_status, "Package is locked.");

    // A package option pressed on the page: refused without a text, the fallback.
    f.fake.fail("provider_set_option", "");
    // Given a label, since the check box is found under the option's id and then its label.
    std::snprintf(f.fake.add_package_option("pkg", "flag", 0, "false").label, 128, "Flag");
    // Emptied, because "Package is locked." is still there from the press before.
    f.model->mods_status[0] = 0;
    f.page();
    ASSERT_TRUE(f.PageFixture::page.press_scoped("##mod_detail", {"flag", "Flag"}, "##data", [&] {
        f.host([&] { lumo_page_mods(f.model.get(), &f.theme); });
    }));
    // A refused call is logged too. The stored "false" was sent as its opposite, in words and not
    // as 1.
    EXPECT_EQ(f.fake.calls_of("provider_set_option").back(), "provider_set_option pkg flag true");
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, PickingTheCurrentVersionAgainStillAsksTheProvider) {
    ModsPageFixture f;
    f.fake.offer_every_slot();
    // The first entry is the version that pkg already has.
    f.fake.add_versions("pkg", {"1.0", "0.9"});
    f.model->mods_tab = 1;
    const auto draw = [&] { lumo_page_mods(f.model.get(), &f.theme); };
    f.page();
    ASSERT_TRUE(f.press("##mod_detail", "##mod_version", draw));
    ImGuiWindow* list = page_window("##Combo_");
    ASSERT_NE(list, nullptr);
    // Row 0 is the current version. The pick must not be swallowed as no change, since the
    // provider decides what selecting means.
    f.PageFixture::page.press_id(list->Name, page_data_id(page_index_scope(list->ID, 0), "1.0"),
                                 [&] { f.host(draw); });
    EXPECT_EQ(f.fake.calls_of("provider_select").back(), "provider_select pkg 1.0");

    f.fake.fail("provider_select", "Unknown package version.");
    // The first pick closed the list, so it is opened again and its window looked up anew before
    // row 1 is pressed.
    ASSERT_TRUE(f.press("##mod_detail", "##mod_version", draw));
    list = page_window("##Combo_");
    ASSERT_NE(list, nullptr);
    f.PageFixture::page.press_id(list->Name, page_data_id(page_index_scope(list->ID, 1), "0.9"),
                                 [&] { f.host(draw); });
    EXPECT_STREQ(f.model->mods_status, "Unknown package version.");
}

TEST(ModsPageTest, ShowInQuickModsIsOfferedOnlyWhenTheDashboardShowsThePanel) {
    ModsPageFixture f;
    f.fake.offer_every_slot();
    f.fake.add_feature("pkg", "feat", "Feature");
    const auto draw = [&] { lumo_page_mods(f.model.get(), &f.theme); };
    EXPECT_FALSE(has(f.page(), "Show in Quick Mods"));
    // Set by hand here. With the panel not on the dashboard, the switch would have no effect the
    // user could see, so it is not offered.
    f.model->quick_mods_shown = 1;
    EXPECT_TRUE(has(f.page(), "Show in Quick Mods"));
    ASSERT_TRUE(f.press("##mod_feature_detail", "Show in Quick Mods", draw));
    EXPECT_EQ(f.fake.calls_of("provider_set_quick_mod").back(),
              "provider_set_quick_mod pkg feat 1");
    EXPECT_EQ(f.fake.features[0].info.quick_mod, 1);
    // The mark has gone from the page through the provider to the panel, which now lists the
    // feature.
    EXPECT_TRUE(has(f.draw([&] { lumo_page_quick_mods(f.model.get()); }), "Feature"));

    // The next press would take the mark away. It is refused, so the feature stays marked and the
    // reason is shown.
    f.fake.fail("provider_set_quick_mod", "Quick Mods are full.");
    f.page();
    ASSERT_TRUE(f.press("##mod_feature_detail", "Show in Quick Mods", draw));
    EXPECT_STREQ(f.model->mods_status, "Quick Mods are full.");
    EXPECT_EQ(f.fake.features[0].info.quick_mod, 1);

    // Without the slot there is nothing to change.
    f.fake.leave_null("provider_set_quick_mod");
    EXPECT_FALSE(has(f.page(), "Show in Quick Mods"));
}

TEST(ModsPageTest, QuickModsSitsInTheSaveRowAndIsDisabledWhileTheDiscIsNotReady) {
    ModsPageFixture f;
    f.desc.system_name = "PLAYSTATION";
    f.desc.console_id = "psx";
    // The description is changed after the fixture's first build(), so the model has to be built
    // again. The null argument leaves it without a game path.
    f.desc.save_extra_column = 1;
    f.build(nullptr);
    f.fake.add_feature("pkg", "quick", "Quick feature").info.quick_mod = 1;
    const auto draw = [&] { lumo_section_save_draw(f.model.get(), &f.theme); };
    std::string text = f.draw(draw);
    EXPECT_TRUE(has(text, "Quick feature")) << text;
    // ImGui puts a child window's own name after a slash and its ID after an underscore, so this
    // part finds the child without the full name.
    ImGuiWindow* panel = page_window("/mcp2_");
    ASSERT_NE(panel, nullptr) << "the panel after the two card slots";
    EXPECT_FLOAT_EQ(panel->Size.y, 250.0f);

    // No disc ready: a press on the row changes nothing.
    ASSERT_FALSE(lumo_disc_ready_or_rom(f.model.get()));
    // What the press did is judged by the provider's log and not by its return value, as the row
    // may be disabled.
    const auto press_row = [&] {
        f.draw(draw);
        ASSERT_NE(page_window("##quick_mod_list"), nullptr);
        f.PageFixture::page.press_scoped(page_window("##quick_mod_list")->Name,
                                         {"pkg", "quick", "Quick feature"}, "##data",
                                         [&] { f.host(draw); });
    };
    press_row();
    EXPECT_EQ(f.fake.calls_of("provider_feature_enable").size(), 0u);
    // A selected game and a disc verdict of 1 together make the row usable. The same press now
    // gives the single call in the log, which also proves that the earlier one left nothing
    // behind.
    f.model->game_selected = 1;
    f.model->disc_verdict = 1;
    press_row();
    EXPECT_EQ(f.fake.calls_of("provider_feature_enable"),
              std::vector<std::string>{"provider_feature_enable pkg quick 1"});

    // Without the extra column there is no place for the panel, although the feature is still
    // marked.
    f.desc.save_extra_column = 0;
    f.build(nullptr);
    EXPECT_FALSE(has(f.draw(draw), "Quick feature"));
}

TEST(ModsPageTest, EveryGetAnsweringZeroLeavesTheFallbackAndNoCrash) {
    ModsPageFixture f;
    f.fake.offer_every_slot();
    f.fake.add_versions("pkg", {"1.0", "0.9"});
    FakeModFeature& x = f.fake.add_feature("pkg", "feat", "Feature", true);
    // One resource, choice, version, load error and package option are added, so that the slots
    // refused below have something to be asked for.
    f.fake.add_resource(x, "rom", "Base ROM", true);
    FakeModProvider::add_option(x, "o", 1, "a", {{"a", "A"}});
    f.fake.load_errors.push_back(ModDiagnosticInfo{2, "k", "Broken", "", ""});
    f.fake.add_package_option("pkg", "speed", 1, "1", {{"1", "One"}});
    for (const char* slot :
         {"provider_package_get", "provider_option_get", "provider_choice_get",
          "provider_version_get", "provider_feature_get", "provider_feature_option_get",
          "provider_feature_choice_get", "provider_diagnostic_get", "provider_feature_resource_get",
          "provider_load_error_get"})
        f.fake.fail(slot, "");
    for (const uint8_t tab : {0, 1}) {
        // Each tab has its own reading code, so both are drawn with the slots refusing.
        f.model->mods_tab = tab;
        const std::string text = f.page();
        EXPECT_TRUE(has(text, tab == 0 ? "No mod features installed." : "No matching packages."))
            << text;
        // The number comes from the count, which still answers, so the banner stands even though
        // the entry cannot be read. With one package the wording is singular.
        EXPECT_TRUE(has(text, "1 mod package could not be loaded"));
    }
    // Taking this slot out leads the page down another path, to the package's own switch and
    // options, which must cope with the refusing slots as well.
    f.fake.leave_null("provider_feature_set_option"); // the package tab's own switch and options
    EXPECT_TRUE(has(f.page(), "Install or select a package to configure it."));
    EXPECT_FALSE(lumo_mods_disable_all(f.model.get()));
    EXPECT_STREQ(f.model->mods_status, "The mod operation failed.");
}

TEST(ModsPageTest, OpenFolderOnAFileSaysTheFolderDoesNotExist) {
    ModsPageFixture f;
    f.fake.offer_every_slot();
    FakeModFeature& x = f.fake.add_feature("pkg", "feat", "Feature");
    ModResourceInfo& r = f.fake.add_resource(x, "pack", "Texture folder", false);
    // A resource of this format is a folder, which is what brings the "Open folder" button into
    // its row.
    std::snprintf(r.format, sizeof r.format, "directory");
    // The path exists but is a file, so a check for mere existence would let it through. The
    // status has to speak of a missing folder all the same.
    const std::string file = std::string(f.dir.path()) + "/not-a-folder.bin";
    std::ofstream(file) << "x";
    std::snprintf(r.path, sizeof r.path, "%s", file.c_str());
    f.page();
    ASSERT_TRUE(
        f.PageFixture::page.press_scoped("##mod_feature_detail", {"pack"}, "Open folder", [&] {
            f.host([&] { lumo_page_mods(f.model.get(), &f.theme); });
        }));
    EXPECT_STREQ(f.model->mods_status,
                 "Could not open folder: The selected folder does not exist.");
}

} // namespace
