// The Mods page over both provider tables: the fake and the mod runtime's own, as Orrin hands
// it in.  Each case is stated once, as packages and features, and drawn and pressed through
// the page as a user would.
#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_mods_page.h"
#include "tests/launcher/pages/mod_tables.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

namespace {

// Runs a case over a Table, which supplies add(), start() and kName. The cases add their packages,
// call start(), and then work through the page. The helpers read the outcome back through the
// provider's own functions, so both tables are judged by what they report and not by their
// internals.
template <typename Table> struct ModsOverTables : ::testing::Test {
    Table table;
    PageFixture f;

    // Takes the provider table and builds the page on it, with a game marked as selected. The
    // cases add their packages before this call.
    void start() {
        f.desc.mods = table.start();
        ASSERT_NE(f.desc.mods, nullptr);
        f.build("/games/game.sfc");
        f.model->game_selected = 1;
    }
    void page_draw() { lumo_page_mods(f.model.get(), &f.theme); }
    // Two frames, so that what the first changed shows in the second.
    std::string page() {
        f.draw([&] { page_draw(); });
        return f.draw([&] { page_draw(); });
    }
    // Draws the page before pressing, so that the item exists and reflects what the case has just
    // changed in the model.
    bool press(const char* window, const char* label, int scope = -1) {
        page();
        return f.press(
            window, label, [&] { page_draw(); }, scope);
    }
    // The scopes are the ID levels between the window and the label. They are needed where several
    // rows hold an item of the same label, such as "##data".
    bool press_scoped(const char* window, std::initializer_list<const char*> scopes,
                      const char* label) {
        page();
        return f.page.press_scoped(window, scopes, label, [&] { f.host([&] { page_draw(); }); });
    }
    // Fetches a fresh record at each call, so a case sees the state after an action and not a copy
    // from before it.
    ModFeatureInfo feature(int index) {
        ModFeatureInfo out{};
        f.desc.mods->provider_feature_get(f.desc.mods->context, index, &out);
        return out;
    }
    // Looks a feature up by its name because its index depends on the table: the runtime lists a
    // feature of its own beside the installed ones. An unknown name gives a zeroed record.
    ModFeatureInfo feature_named(const char* name) {
        const int count = f.desc.mods->provider_feature_count(f.desc.mods->context);
        for (int i = 0; i < count; ++i)
            if (feature(i).name == std::string(name)) return feature(i);
        return {};
    }
    ModPackageInfo package(int index) {
        ModPackageInfo out{};
        f.desc.mods->provider_package_get(f.desc.mods->context, index, &out);
        return out;
    }
};

// GoogleTest calls GetName for the types in the list, so a failure names the table it happened on
// instead of a number.
struct TableNames {
    template <typename T> static std::string GetName(int) { return T::kName; }
};
using Tables = ::testing::Types<FakeModTable, RuntimeModTable>;
TYPED_TEST_SUITE(ModsOverTables, Tables, TableNames);

// One package with one feature that is switched on. The feature's fields run id, name, group,
// experimental, enabled, options and description; an empty group is listed under "General".
ModPackageSpec brass() {
    return {"pack.a", "1.0.0", "Brass Band", {{"horns", "Louder horns", "", false, true, {}, {}}}};
}

TYPED_TEST(ModsOverTables, BothTabsListWhatIsInstalled) {
    this->table.add(brass());
    this->start();
    // Tab 0 lists features and tab 1 packages.
    this->f.model->mods_tab = 0;
    const std::string features = this->page();
    EXPECT_TRUE(has(features, "Louder horns")) << features;

    this->f.model->mods_tab = 1;
    const std::string packages = this->page();
    EXPECT_TRUE(has(packages, "Brass Band")) << packages;
    EXPECT_FALSE(has(packages, "Louder horns")) << "features stay on their tab";
}

TYPED_TEST(ModsOverTables, InstallingAnArchiveThroughThePageListsItsFeatures) {
    this->start();
    std::string text = this->page();
    EXPECT_TRUE(has(text, "No mod features installed."));
    EXPECT_TRUE(has(text, "Install or select a feature to configure it."));

    // The file dialog is replaced: the answer is the path a pick returns, and an empty answer is a
    // cancelled pick. It is static, so each part of the case sets it anew before pressing.
    FakeDialogs::answer = archive_path();
    ASSERT_TRUE(this->press("##host", "Install .snesmod"));
    EXPECT_STREQ(this->f.model->mods_status,
                 "Package installed. Changes apply when you press PLAY.");
    text = this->page();
    EXPECT_TRUE(has(text, "Richer colours")) << text;
    EXPECT_TRUE(has(text, "Fen music")) << text;
    EXPECT_EQ(FakeDialogs::last_title, "Install Mod Package");

    // A refused archive leaves the table's own text.
    FakeDialogs::answer = ORRIN_MOD_ARCHIVE_DIR "/menu_slip.snesmod";
    ASSERT_TRUE(this->press("##host", "Install .snesmod"));
    // The wording is the table's own, so the case checks what it may not be: empty, the success
    // text, or the page's fallback, which would mean that the reason got lost.
    const std::string refused = this->f.model->mods_status;
    EXPECT_FALSE(refused.empty());
    EXPECT_NE(refused, "Package installed. Changes apply when you press PLAY.");
    EXPECT_NE(refused, "The mod operation failed.");

    // A cancelled pick installs nothing and leaves the status alone.
    FakeDialogs::answer.clear();
    // Emptied first, because the text of the refusal would otherwise still stand here and hide
    // whether the cancelled pick wrote anything.
    this->f.model->mods_status[0] = 0;
    ASSERT_TRUE(this->press("##host", "Install .snesmod"));
    EXPECT_STREQ(this->f.model->mods_status, "");
}

TYPED_TEST(ModsOverTables, GroupsSortWithGeneralFirstAndTheSearchFindsBadgeWords) {
    // Beta is declared before Alpha, and Zulu, the last by name, has no group. Sorting by name
    // alone or keeping the declared order would both fail the checks below.
    this->table.add({"pack.v",
                     "1.0.0",
                     "Visuals",
                     {{"b", "Beta", "Video", false, false, {}, {}},
                      {"z", "Zulu", "", false, false, {}, {}},
                      {"a", "Alpha", "Video", true, false, {}, {}}}});
    this->start();
    std::string text = this->page();
    const size_t general = text.find("General"), zulu = text.find("Zulu"),
                 video = text.find("Video"), alpha = text.find("Alpha"), beta = text.find("Beta");
    // With beta known to be found, the chain below also proves the other names: npos is the
    // largest size_t, so a missing one would break a comparison.
    ASSERT_NE(beta, std::string::npos) << text;
    EXPECT_LT(general, zulu);
    EXPECT_LT(zulu, video);
    EXPECT_LT(video, alpha);
    EXPECT_LT(alpha, beta);
    EXPECT_TRUE(has(text, "EXP"));

    for (const char* search : {"experimental", "EXPERIMENTAL", "eXpErImEnTaL"}) {
        // Alpha alone carries the experimental flag. Its badge reads "EXP" in the list, yet the
        // search goes by the whole word and ignores case.
        std::snprintf(this->f.model->mods_search, sizeof this->f.model->mods_search, "%s", search);
        text = this->page();
        // List rows read "name\npackage  version"; the detail pane may still show another.
        EXPECT_TRUE(has(text, "Alpha\nVisuals")) << search;
        EXPECT_FALSE(has(text, "Beta\nVisuals")) << search;
        EXPECT_FALSE(has(text, "Zulu\nVisuals")) << search;
    }
    std::snprintf(this->f.model->mods_search, sizeof this->f.model->mods_search, "nothing like it");
    EXPECT_TRUE(has(this->page(), "No matching features."));
}

TYPED_TEST(ModsOverTables, FeatureSwitchesAndDisableAllReachTheTable) {
    this->table.add({"pack.s",
                     "1.0.0",
                     "Switches",
                     {{"one", "First", "", false, true, {}, {}},
                      {"two", "Second", "", false, true, {}, {}},
                      {"off", "Third", "", false, false, {}, {}}}});
    this->start();
    // A copy from before the switch. It still says off afterwards, which is why the check fetches
    // the feature again by name.
    const ModFeatureInfo third = this->feature_named("Third");
    lumo_mods_run_op(this->f.model.get(), &third, true);
    EXPECT_EQ(this->feature_named("Third").enabled, 1);

    // First and Second are on from their specs and Third since the call above, so the button has
    // three features to switch off.
    ASSERT_TRUE(this->press("##host", "Disable all"));
    EXPECT_STREQ(this->f.model->mods_status, "All mod features disabled. Changes apply on PLAY.");
    for (const char* name : {"First", "Second", "Third"})
        EXPECT_EQ(this->feature_named(name).enabled, 0) << name;
}

TYPED_TEST(ModsOverTables, AnOptionEditedInTheDetailPaneIsStoredAsText) {
    // An option's fields run id, label, type, value, min, max, choices and step. Type 0 is the
    // on/off kind and 2 the integer.
    this->table.add({"pack.o",
                     "1.0.0",
                     "Options",
                     {{"main",
                       "Main",
                       "",
                       false,
                       true,
                       {{"vivid", "Vivid skies", 0, "false", 0, 0, {}, 1},
                        {"glow", "Glow", 2, "2", 0, 4, {}, 1}},
                       ""}}});
    this->start();
    const std::string text = this->page();
    EXPECT_TRUE(has(text, "Vivid skies")) << text;
    EXPECT_TRUE(has(text, "Glow")) << text;
    // The check box lies under two ID levels, the option's id and then its label.
    ASSERT_TRUE(this->press_scoped("##mod_feature_detail", {"vivid", "Vivid skies"}, "##data"));
    const ModFeatureInfo main = this->feature_named("Main");
    ModOptionInfo vivid{};
    const ModProvider* p = this->f.desc.mods;
    // Index 0 is vivid, the first option declared. The press turns its "false" into the text
    // "true".
    ASSERT_EQ(
        p->provider_feature_option_get(p->context, main.package_id, main.feature_id, 0, &vivid), 1);
    EXPECT_STREQ(vivid.value, "true");
}

TYPED_TEST(ModsOverTables, OneInstalledVersionShowsNoVersionCombo) {
    this->table.add(brass());
    this->start();
    this->f.model->mods_tab = 1;
    // The item is there to be pressed even with one version, but the press opens no list. ImGui
    // puts "##Combo_" in the name of a combo's list window, which is what the check looks for.
    ASSERT_TRUE(this->press("##mod_detail", "##mod_version"));
    EXPECT_EQ(page_window("##Combo_"), nullptr) << "one version: no combo";
}

TYPED_TEST(ModsOverTables, PickingAnOlderVersionSelectsIt) {
    ModPackageSpec older = brass(), newer = brass();
    newer.version = "1.1.0";
    older.features[0].enabled = newer.features[0].enabled = false;
    this->table.add(older);
    this->table.add(newer);
    this->start();
    this->f.model->mods_tab = 1;
    // Two versions under one id make one package, and before any pick it stands at the newer one.
    EXPECT_STREQ(this->package(0).version, "1.1.0");
    ASSERT_TRUE(this->press("##mod_detail", "##mod_version"));
    ImGuiWindow* list = page_window("##Combo_");
    ASSERT_NE(list, nullptr);
    // The position of a version in the list is the table's affair, so it is looked up. The index
    // is needed because the list's rows are told apart by it.
    int older_index = -1;
    const ModProvider* p = this->f.desc.mods;
    for (int i = 0; i < p->provider_version_count(p->context, "pack.a"); ++i) {
        ModVersionInfo v{};
        if (p->provider_version_get(p->context, "pack.a", i, &v) &&
            std::string(v.version) == "1.0.0")
            older_index = i;
    }
    ASSERT_GE(older_index, 0);
    // Rebuilds the row's ID the way the page nests it: the list window, then the row's index, then
    // the version text.
    this->f.page.press_id(list->Name,
                          page_data_id(page_index_scope(list->ID, older_index), "1.0.0"),
                          [&] { this->f.host([&] { this->page_draw(); }); });
    EXPECT_STREQ(this->package(0).version, "1.0.0") << this->f.model->mods_status;
    EXPECT_TRUE(has(this->page(), "1.0.0"));
}

TYPED_TEST(ModsOverTables, RemoveAsksFirstAndRefusesWhileFeaturesAreOn) {
    this->table.add(brass()); // its feature is on
    // Its feature is off, so nothing stands against removing this package.
    ModPackageSpec quiet = {
        "pack.q", "2.0.0", "Quiet", {{"hush", "Hush", "", false, false, {}, {}}}};
    this->table.add(quiet);
    this->start();
    this->f.model->mods_tab = 1;
    this->f.model->mods_selected_package = 0;
    // The two tables may list the packages in a different order, so the case notes which came
    // first and picks its indices from that.
    const std::string first = this->package(0).id;

    // This press opens the question and removes nothing yet. The page has to be drawn once more
    // before the question's text and buttons can be used.
    ASSERT_TRUE(this->press("##mod_detail", "Remove"));
    const std::string modal = this->page();
    const std::string name = this->package(0).name, version = this->package(0).version;
    EXPECT_TRUE(has(modal, ("Remove " + name + " " + version + " from this installation?").c_str()))
        << modal;
    ASSERT_TRUE(this->press("Remove mod package?", "Cancel"));
    EXPECT_EQ(this->f.desc.mods->provider_package_count(this->f.desc.mods->context), 2);

    // The package whose feature is on is refused with the table's text.
    const bool brass_first = first == "pack.a";
    if (!brass_first) this->f.model->mods_selected_package = 1;
    ASSERT_TRUE(this->press("##mod_detail", "Remove"));
    this->page();
    ASSERT_TRUE(this->press("Remove mod package?", "Remove"));
    EXPECT_STREQ(this->f.model->mods_status, "Disable this package's features before removing it.");
    EXPECT_EQ(this->f.desc.mods->provider_package_count(this->f.desc.mods->context), 2);
    EXPECT_EQ(page_window("Remove mod package?"), nullptr) << "closed either way";

    // The other goes, and a selection above the first moves up one.
    this->f.model->mods_selected_package = brass_first ? 1 : 0;
    ASSERT_TRUE(this->press("##mod_detail", "Remove"));
    this->page();
    ASSERT_TRUE(this->press("Remove mod package?", "Remove"));
    EXPECT_EQ(this->f.desc.mods->provider_package_count(this->f.desc.mods->context), 1);
    // Brass Band is left at index 0 in both orders. Where it came first, the selection was 1 and
    // has to drop, as index 1 no longer exists; otherwise it was 0 and now falls on the package
    // that moved up.
    EXPECT_EQ(this->f.model->mods_selected_package, 0);
    EXPECT_STREQ(this->package(0).id, "pack.a");
}

TYPED_TEST(ModsOverTables, FiveHundredFeaturesWithLongDescriptionsAndFormatNames) {
    // The names hold printf conversions and must be drawn as data. Taken as a format, "%n" would
    // write through an argument that was not passed.
    ModPackageSpec big = {"pack.big", "1.0.0", "%n%s pack", {}};
    // Far longer than the record's field, which keeps 511 characters and the terminator.
    const std::string description(2048, 'd');
    for (int i = 0; i < 500; ++i) {
        char id[16], name[32];
        std::snprintf(id, sizeof id, "f%03d", i);
        // Doubled percent signs come out single, so the first name is the literal text "%n%s 000".
        std::snprintf(name, sizeof name, "%%n%%s %03d", i);
        big.features.push_back({id, name, i % 2 ? "Odd" : "", false, false, {}, description});
    }
    this->table.add(big);
    this->start();
    const std::string text = this->page();
    for (const char* name : {"%n%s 000", "%n%s 250", "%n%s 499"})
        EXPECT_TRUE(has(text, name)) << name;
    // The selected feature's description, cut to its record.
    EXPECT_TRUE(has(text, std::string(511, 'd').c_str()));
    EXPECT_FALSE(has(text, std::string(512, 'd').c_str()));
    // The runtime lists its own capture feature beside them.
    EXPECT_GE(this->f.desc.mods->provider_feature_count(this->f.desc.mods->context), 500);
}

TYPED_TEST(ModsOverTables, ATypedIntegerIsClampedAndSnappedWhenTheEditEnds) {
    // Starts at 20, in a range of 0..100 with steps of 10.
    ModOptionSpec level{"level", "Level", 2, "20", 0, 100, {}, 10};
    this->table.add(
        {"pack.i", "1.0.0", "Integers", {{"main", "Main", "", false, true, {level}, ""}}});
    this->start();
    const ModProvider* p = this->f.desc.mods;
    const ModFeatureInfo main = this->feature_named("Main");
    const auto draw = [&] { this->f.host([&] { this->page_draw(); }); };
    // Asks the provider and not the page, so text still being edited cannot be mistaken for a
    // stored value.
    const auto stored = [&] {
        ModOptionInfo o{};
        p->provider_feature_option_get(p->context, main.package_id, main.feature_id, 0, &o);
        return std::string(o.value);
    };
    for (const auto& [typed, kept] : {std::pair{"57", "50"}, std::pair{"130", "100"},
                                      std::pair{"-5", "0"}, std::pair{"12abc", "10"}}) {
        // Space starts the edit with the old text selected; what is typed replaces it (the
        // field takes no letters); Enter ends it.
        const std::string before = stored();
        ASSERT_TRUE(this->press_scoped("##mod_feature_detail", {"level"}, "##integer"));
        // Characters are queued here and reach the field in the next frame.
        for (const char* c = typed; *c; ++c)
            ImGui::GetIO().AddInputCharacter(static_cast<unsigned>(*c));
        this->f.ui.frame(draw);
        EXPECT_EQ(stored(), before) << "nothing is sent while typing";
        this->f.page.key(ImGuiKey_Enter, draw);
        // "12abc" gives 10 here because the field drops the letters, leaving 12, which snaps down.
        // Handed straight to the parser, the same text would end at the minimum.
        EXPECT_EQ(stored(), kept) << typed;
    }
    // The step buttons move by the step at once.
    ASSERT_TRUE(this->press_scoped("##mod_feature_detail", {"level"}, "+"));
    // The loop's last entry left 10, so plus gives 20 and minus returns to 10. Reordering the
    // entries above changes both numbers.
    EXPECT_EQ(stored(), "20");
    ASSERT_TRUE(this->press_scoped("##mod_feature_detail", {"level"}, "-"));
    EXPECT_EQ(stored(), "10");
}

} // namespace
