// The MODS page on a provider table of the test's own (what it asks of the table, its
// answers and its toasts) and on the real runtime for the start.
#include "menu/mods.h"

#include "menu/dispatch.h"
#include "menu/file_dialog.h"
#include "menu/rom_check.h"
#include "menu/ui_sound.h"
#include "menu_screen.h"
#include "support/fake_mod_provider.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// Sounds are told apart by these three numbers alone, so the checks below work only while the
// menu's sounds differ in at least one of them.
bool same(const MenuBlip& a, const MenuBlip& b) {
    return a.f1 == b.f1 && a.f2 == b.f2 && a.ms == b.ms;
}

// Asks the visible list and not the provider, so it notices a section that was started but never
// listed, or the other way round.
bool mods_listed() {
    for (int i = 0; i < menu_visible_section_count(); ++i)
        if (menu_visible_section(i) == kMenuSectionMods) return true;
    return false;
}

struct ModsPage : ::testing::Test {
    MenuFolder folder;
    FakeModProvider fake;

    void SetUp() override {
        // The second flag allows writing to disk. It is off here, so a test that wants
        // provider_commit called must switch it on with menu_mode(true, true).
        menu_mode(true, false);
        menu_reset_state(folder.path());
        menu_mods_set_provider(fake.table());
        // The first flag says whether MODS is listed; it has to be listed before the next line
        // opens it.
        menu_build_section_list(true, false);
        menu_open_section(kMenuSectionMods, true);
    }
    // The provider is global state of the menu and would outlast the fixture's fake, so it is
    // taken back before the fake is destroyed.
    void TearDown() override { menu_mods_set_provider(nullptr); }

    // menu.pack 1.0 with "colours" (off) and "music" (on); the list's row on colours.
    void two_features() {
        fake.add_package("menu.pack", "1.0");
        fake.add_feature("menu.pack", "colours", "Colours");
        fake.add_feature("menu.pack", "music", "Music", true);
        // Rows 0 and 1 add a mod and open the folder, so feature i sits on row i + 2: colours on
        // 2, music on 3.
        menu_ui().page_row = 2;
    }
    // Goes through the menu's own dispatch but draws nothing; a test that looks at what drawing
    // does must call canvas.draw() itself.
    void press(std::initializer_list<int> actions) {
        for (int a : actions)
            menu_dispatch_action(a);
    }
};

TEST_F(ModsPage, ListsEveryFeatureButThoseNotAvailableAndOffOrLocked) {
    // The rule behind the table: a feature is listed if it is available, or if it is on and not
    // locked. So one that is not available but on keeps its row, {true, true, false, true}, and
    // loses it as soon as locks holds too, {true, true, true, false}.
    struct Case {
        bool not_available, enabled, locks, listed;
    } const cases[] = {
        {false, false, false, true}, {false, true, true, true}, {true, false, false, false},
        {true, true, false, true},   {true, true, true, false}, {true, false, true, false},
    };
    for (const Case& c : cases) {
        // Hides the fixture's fake, so each case counts the features of its own provider only.
        FakeModProvider fake;
        fake.add_package("p", "1");
        fake.add_feature("p", "shown", "Shown");
        fake.add_feature("p", "rule", "Rule", c.enabled).info.not_available = c.not_available;
        fake.set_locks_unavailable(c.locks);
        menu_mods_set_provider(fake.table());
        // "shown" is there in each case, which makes 1 the count without "rule" and 2 the count
        // with it.
        EXPECT_EQ(menu_mods_list_features(), c.listed ? 2 : 1)
            << c.not_available << c.enabled << c.locks;
    }
    // 300 features are more than the list takes. It keeps the first ones in the provider's order:
    // the last one kept is f255, counted from f0, so the limit is 256.
    FakeModProvider many;
    for (int i = 0; i < 300; ++i)
        many.add_feature("p", ("f" + std::to_string(i)).c_str(), "F");
    menu_mods_set_provider(many.table());
    EXPECT_EQ(menu_mods_list_features(), kMenuModsMaxListed);
    ModFeatureInfo last;
    ASSERT_TRUE(menu_mods_feature(kMenuModsMaxListed - 1, &last));
    EXPECT_STREQ(last.feature_id, "f255");
}

TEST_F(ModsPage, OptionsStepByTheirType) {
    using Choices = std::vector<std::pair<const char*, const char*>>;
    // Three choices, so that a wrong wrap shows: left from dusk, index 0, must give noon, index 2.
    // The unknown value "odd" counts as index 0, so right gives dawn, index 1.
    const Choices three = {{"dusk", "Dusk"}, {"dawn", "Dawn"}, {"noon", "Noon"}};
    struct Case {
        const char* name;
        // 0 is a switch, 1 a choice, 2 an integer; 3 stands for a type the page shows but does not
        // step.
        int type;
        const char* value;
        Choices choices;
        // Used by the integers. In the case "a step past the range" the value is INT64_MAX - 1 and
        // the step INT64_MAX, so their sum does not fit in 64 bits: the page must compare the step
        // with the room left, here 1, before it adds. A step of 0 counts as 1, which takes -3 to
        // -2.
        int64_t min, max, step;
        int read_only, action;
        const char* stored; // null: nothing is stored
        // An empty text means that no toast may appear. With stored null as well, the press must
        // pass without any effect, sound included.
        const char* toast;
    } const cases[] = {
        {"true turns false", 0, "true", {}, 0, 1, 1, 0, kMenuRight, "false", ""},
        {"anything else turns true", 0, "no", {}, 0, 1, 1, 0, kMenuLeft, "true", ""},
        {"the next choice", 1, "dusk", three, 0, 0, 1, 0, kMenuA, "dawn", ""},
        {"back past the first", 1, "dusk", three, 0, 0, 1, 0, kMenuLeft, "noon", ""},
        {"an unknown value counts as the first", 1, "odd", three, 0, 0, 1, 0, kMenuRight, "dawn",
         ""},
        {"one choice does not change",
         1,
         "dusk",
         {{"dusk", "Dusk"}},
         0,
         0,
         1,
         0,
         kMenuRight,
         nullptr,
         ""},
        {"an integer at its maximum stays", 2, "4", {}, 0, 4, 1, 0, kMenuRight, nullptr, ""},
        {"an integer at its minimum stays", 2, "0", {}, 0, 4, 1, 0, kMenuLeft, nullptr, ""},
        {"down by the step", 2, "4", {}, 0, 4, 2, 0, kMenuLeft, "2", ""},
        {"a step below 1 counts as 1", 2, "-3", {}, -5, 4, 0, 0, kMenuRight, "-2", ""},
        {"a step past the range",
         2,
         "9223372036854775806",
         {},
         0,
         INT64_MAX,
         INT64_MAX,
         0,
         kMenuRight,
         nullptr,
         ""},
        {"decided by another option",
         0,
         "true",
         {},
         0,
         1,
         1,
         1,
         kMenuRight,
         nullptr,
         "ANOTHER OPTION OF THIS MOD DECIDES THIS ONE NOW."},
        {"another type",
         3,
         "abc",
         {},
         0,
         1,
         1,
         0,
         kMenuRight,
         nullptr,
         "THIS ONE IS SET IN THE MOD'S OWN FILES."},
    };
    for (const Case& c : cases) {
        // A new fake for each case, so calls_of() starts from nothing and a size of 1 means this
        // one press.
        FakeModProvider fake;
        fake.add_package("p", "1");
        ModOptionInfo& o = FakeModProvider::add_option(fake.add_feature("p", "f", "F"), "opt",
                                                       c.type, c.value, c.choices);
        o.min = c.min;
        o.max = c.max;
        o.step = c.step;
        o.read_only = c.read_only;
        menu_mods_set_provider(fake.table());
        // mods_open is the index of the feature whose page is open, -1 for the list. On the page
        // row 0 is USE IT, so row 1 is the first option.
        menu_ui().mods_open = 0;
        menu_ui().page_row = 1;
        // Clears what the case before left behind; otherwise its toast could pass for this one's.
        menu_toast("");
        // The last blip stays readable after it was played, so silence can be proved only by a
        // count that has not moved.
        const int blips = menu_blips_played();
        menu_dispatch_action(c.action);
        const auto stored = fake.calls_of("provider_feature_set_option");
        if (c.stored) {
            ASSERT_EQ(stored.size(), 1u) << c.name;
            // The fake records a call as the slot's name and its arguments with spaces between:
            // package, feature, option, value.
            EXPECT_EQ(stored[0], std::string("provider_feature_set_option p f opt ") + c.stored)
                << c.name;
            EXPECT_TRUE(same(menu_last_blip(), kMenuSoundChange)) << c.name;
        } else {
            EXPECT_TRUE(stored.empty()) << c.name;
        }
        EXPECT_STREQ(menu_toast_text(), c.toast) << c.name;
        if (*c.toast) {
            EXPECT_TRUE(same(menu_last_blip(), kMenuSoundBack)) << c.name;
        }
        // An option at its end, or with a single choice, is neither a change nor an error, so it
        // makes no sound at all.
        if (!c.stored && !*c.toast) {
            EXPECT_EQ(menu_blips_played(), blips) << c.name << ": no sound";
        }
        EXPECT_TRUE(fake.calls_of("provider_commit").empty())
            << c.name << ": nothing written in test mode";
    }
}

// Runs without the fixture, so it sets the provider and takes it back by itself.
TEST(ModsFormat, ValuesAsShown) {
    FakeModProvider fake;
    FakeModFeature& f = fake.add_feature("p", "f", "F");
    struct Case {
        int type;
        const char* value;
        // The integer is divided by the scale and shown with two decimals: 1234 at 100 is 12.34,
        // and 5 at 3 is 1.66, cut off and not rounded up to 1.67. At scale 1, 7 stays a bare 7.
        int64_t scale;
        // Text is shown in plain capitals. A known choice shows its label, and the accented letter
        // in it drops out, giving TRS CLAIR; an unknown one shows its raw value, ODD; a long dash
        // turns into a hyphen.
        const char* shown;
    } const cases[] = {
        {0, "true", 0, "ON"},
        {0, "false", 0, "OFF"},
        {0, "yes", 0, "OFF"},
        {1, "clear", 0, "TRS CLAIR"},
        {1, "odd", 0, "ODD"},
        {2, "1234", 100, "12.34"},
        {2, "5", 100, "0.05"},
        {2, "5", 3, "1.66"},
        {2, "7", 1, "7"},
        {2, "-150", 100, "-1.50"},
        {3, "low \xe2\x80\x94 high", 0, "LOW - HIGH"},
    };
    menu_mods_set_provider(fake.table());
    for (const Case& c : cases) {
        // Both lists are emptied, so the option and the label found belong to this case and not to
        // an earlier one of the same name.
        f.options.clear();
        f.choices.clear();
        ModOptionInfo& o = FakeModProvider::add_option(f, "opt", c.type, c.value,
                                                       {{"clear", "Tr\xc3\xa8s clair"}});
        o.display_scale = c.scale;
        char shown[64];
        menu_mods_format_option(fake.features[0].info, o, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown) << c.value;
    }
    menu_mods_set_provider(nullptr);
}

TEST_F(ModsPage, ASwitchIsCommittedOnlyWhereWritesAreAllowed) {
    two_features();
    press({kMenuRight});
    EXPECT_EQ(fake.calls_of("provider_feature_enable"),
              std::vector<std::string>{"provider_feature_enable menu.pack colours 1"});
    // The provider is told of the switch at once, so it holds while the menu runs; the commit that
    // would put it on disk is missing while writes are off.
    EXPECT_TRUE(fake.calls_of("provider_commit").empty());
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundChange));
    menu_mode(true, true);
    press({kMenuLeft});
    EXPECT_EQ(fake.calls_of("provider_feature_enable").back(),
              "provider_feature_enable menu.pack colours 0");
    // Exactly one commit for two switches: the one made while writes were off is not followed up
    // by a commit of its own.
    EXPECT_EQ(fake.calls_of("provider_commit"), std::vector<std::string>{"provider_commit (null)"});
}

TEST_F(ModsPage, EveryFailureEndsInTheRuntimesWordsAndTheBackSound) {
    struct Case {
        const char* slot;
        // What provider_error answers once the slot has failed. An empty answer, or no
        // provider_error slot at all, must lead to the page's own words, THAT DID NOT WORK.
        const char* error;
        const char* toast;
        std::vector<int> actions; // -1: the dialog answers with an archive
        // provider_commit is reached only with writes allowed, so its case is the only one that
        // sets this.
        bool saving;
        bool no_error_slot;
    } const cases[] = {
        {"provider_feature_enable",
         "Nope \xe2\x80\x94 not now.",
         "NOPE - NOT NOW.",
         {kMenuRight},
         false,
         false},
        {"provider_feature_enable", "Nope", "THAT DID NOT WORK.", {kMenuRight}, false, true},
        {"provider_feature_set_option",
         "",
         "THAT DID NOT WORK.",
         {kMenuA, kMenuDown, kMenuRight},
         false,
         false},
        {"provider_feature_option_get",
         "no option",
         "NO OPTION",
         {kMenuA, kMenuDown, kMenuRight},
         false,
         false},
        {"provider_install", "unsafe ZIP path: ../a", "UNSAFE ZIP PATH: ../A", {-1}, false, false},
        {"provider_remove",
         "Cannot remove package version.",
         "CANNOT REMOVE PACKAGE VERSION.",
         {kMenuA, kMenuUp, kMenuA, kMenuA},
         false,
         false},
        {"provider_commit",
         "state.toml cannot be written",
         "STATE.TOML CANNOT BE WRITTEN",
         {kMenuRight},
         true,
         false},
    };
    for (const Case& c : cases) {
        FakeModProvider fake;
        fake.add_package("menu.pack", "1.0");
        FakeModProvider::add_option(fake.add_feature("menu.pack", "colours", "Colours"), "opt", 0,
                                    "true");
        fake.add_feature("menu.pack", "music", "Music", true);
        fake.fail(c.slot, c.error);
        if (c.no_error_slot) fake.leave_null("provider_error");
        // The fixture's SetUp is repeated for each case, because the writing flag and the provider
        // change and the page must start closed, on the list.
        menu_mode(true, c.saving);
        menu_reset_state(folder.path());
        menu_mods_set_provider(fake.table());
        menu_build_section_list(true, false);
        menu_open_section(kMenuSectionMods, true);
        // On colours. From here A, down, right steps its option, while A, up, A, A wraps up to
        // REMOVE THE MOD, asks and confirms.
        menu_ui().page_row = 2;
        for (int a : c.actions) {
            if (a < 0)
                menu_dialog_answer(kMenuPickAddMod, "/x/a.snesmod");
            else
                menu_dispatch_action(a);
        }
        EXPECT_STREQ(menu_toast_text(), c.toast) << c.slot;
        EXPECT_TRUE(same(menu_last_blip(), kMenuSoundBack)) << c.slot;
        // One call means that a failure is not tried again. For provider_feature_option_get it
        // also means that opening the page, moving down and stepping cost a single read.
        EXPECT_EQ(fake.calls_of(c.slot).size(), 1u) << c.slot;
    }
    menu_mods_set_provider(nullptr);
}

TEST_F(ModsPage, NoEmptySlotIsCalled) {
    // Each slot is left null once while the others work. A slot the page starts to use needs a
    // line here, or its null case goes untried.
    const char* const slots[] = {"provider_package_count",
                                 "provider_package_get",
                                 "provider_install",
                                 "provider_remove",
                                 "provider_commit",
                                 "provider_error",
                                 "provider_feature_count",
                                 "provider_feature_get",
                                 "provider_feature_option_get",
                                 "provider_feature_choice_get",
                                 "provider_feature_enable",
                                 "provider_feature_set_option",
                                 "provider_diagnostic_count",
                                 "provider_diagnostic_get"};
    MenuCanvas canvas;
    for (const char* slot : slots) {
        FakeModProvider fake;
        fake.add_package("p", "1");
        FakeModFeature& f = fake.add_feature("p", "f", "F", true);
        // The fake gives the page a reason to use the slots: a choice option for the choices, a
        // diagnostic with needs_attention for the diagnostics, and a feature that is on, which has
        // to be switched off before its package is removed.
        FakeModProvider::add_option(f, "c", 1, "a", {{"a", "A"}, {"b", "B"}});
        f.diagnostics.push_back(ModDiagnosticInfo{2, "k", "Broken", "", ""});
        f.info.needs_attention = 1;
        fake.leave_null(slot);
        // Writes are allowed, so that the walk gets as far as provider_commit.
        menu_mode(true, true);
        menu_reset_state(folder.path());
        menu_mods_set_provider(fake.table());
        menu_build_section_list(true, false);
        menu_open_section(kMenuSectionMods, true);
        // Drawing asks the provider too, so the page is drawn after each part of the walk and not
        // only at its end.
        canvas.draw();
        // With the features there, this lands on row 2 and switches the feature; the next A opens
        // its page, down and right step the option, and the last down stops on REMOVE THE MOD for
        // the two As.
        press({kMenuDown, kMenuDown, kMenuRight});
        canvas.draw();
        press({kMenuA});
        canvas.draw();
        press({kMenuDown, kMenuRight, kMenuDown});
        canvas.draw();
        press({kMenuA, kMenuA});
        menu_dialog_answer(kMenuPickAddMod, "/x/a.snesmod");
        canvas.draw();
        // A call through a null slot would end the test program, so coming this far is most of the
        // proof. The check below makes sure that the page did work with the slots that were left.
        EXPECT_TRUE(fake.calls_of(slot).empty()) << slot;
        EXPECT_FALSE(fake.calls.empty()) << slot;
    }
    menu_mods_set_provider(nullptr);
}

TEST_F(ModsPage, RemovingTakesTwoAPressesAndSwitchesThePackageOffFirst) {
    two_features();
    // A second package, on as well, that must come through the removal untouched: its feature x
    // appears in none of the calls checked below.
    fake.add_package("other", "2");
    fake.add_feature("other", "x", "X", true);
    press({kMenuA}); // colours' page: USE IT, REMOVE THE MOD
    ASSERT_EQ(menu_ui().mods_open, 0);
    // The page has two rows, so up from USE IT wraps to REMOVE THE MOD, row 1. This A only asks.
    press({kMenuUp, kMenuA});
    EXPECT_TRUE(menu_mods_remove_pending());
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundMove));
    // Ends on the very row it started from, so it is the action that cancels and not the place of
    // the focus.
    press({kMenuDown, kMenuUp});
    EXPECT_FALSE(menu_mods_remove_pending()) << "any other action cancels";
    press({kMenuA});
    // No action is dispatched here, so nothing has cancelled yet: the A that follows must itself
    // notice that it is on another row. It then does what row 0 does and switches colours on.
    menu_ui().page_row = 0; // as a pointer moves the focus
    press({kMenuA});
    EXPECT_FALSE(menu_mods_remove_pending()) << "an A on another row cancels";
    EXPECT_TRUE(fake.calls_of("provider_remove").empty());
    menu_ui().page_row = 1;
    press({kMenuA, kMenuA});
    EXPECT_FALSE(menu_mods_remove_pending());
    // The package goes as a whole: music is switched off too, although the removal was asked for
    // on the page of colours.
    EXPECT_EQ(fake.calls_of("provider_feature_enable"),
              (std::vector<std::string>{"provider_feature_enable menu.pack colours 1",
                                        "provider_feature_enable menu.pack colours 0",
                                        "provider_feature_enable menu.pack music 0"}))
        << "the A on USE IT switched colours on; removing switches every feature off first";
    EXPECT_EQ(fake.calls_of("provider_remove"),
              std::vector<std::string>{"provider_remove menu.pack 1.0"});
    EXPECT_STREQ(menu_toast_text(), "THE MOD IS GONE.");
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundAccept));
    // The feature the page belonged to no longer exists, so the menu returns to the list, on its
    // first row.
    EXPECT_EQ(menu_ui().mods_open, -1);
    EXPECT_EQ(menu_ui().page_row, 0);
    EXPECT_EQ(menu_mods_list_features(), 1);

    // A package that may not be removed has no REMOVE row: A on the last row is an option's.
    fake.packages.back().removable = 0;
    menu_ui().page_row = 2;
    // The first A opens x's page, which has USE IT as its only row, so up stays there and both As
    // work the switch. The count of 1 is the removal from before.
    press({kMenuA, kMenuUp, kMenuA, kMenuA});
    EXPECT_EQ(fake.calls_of("provider_remove").size(), 1u);
}

TEST_F(ModsPage, PageAndListMoves) {
    two_features();
    FakeModProvider::add_option(fake.features[1], "o", 0, "true");
    press({kMenuDown, kMenuA}); // music's page: USE IT, o, REMOVE
    ASSERT_EQ(menu_ui().mods_open, 1);
    press({kMenuUp});
    // Three rows, 0 to 2: up from the first wraps to the last, and down from there back to 0.
    EXPECT_EQ(menu_ui().page_row, 2);
    press({kMenuDown});
    EXPECT_EQ(menu_ui().page_row, 0);
    press({kMenuB});
    EXPECT_EQ(menu_ui().mods_open, -1);
    // The page of feature 1 returns to row 1 + 2 = 3, and not to the top of the list.
    EXPECT_EQ(menu_ui().page_row, 3) << "back on the mod's row";
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundBack));
    press({kMenuDown});
    EXPECT_EQ(menu_ui().page_row, 0) << "four rows wrap";
    press({kMenuB});
    // B closes one level at a time: first the page to the list, then the list to the sections.
    EXPECT_EQ(menu_ui().page_active, 0);

    // A page whose feature went away closes to the list.
    menu_ui().page_active = 1;
    // Opens music's page by hand and then takes the feature away, so mods_open points past the
    // end. The key press must look the feature up again, close the page and switch nothing.
    menu_ui().mods_open = 1;
    menu_ui().page_row = 1;
    fake.features.pop_back();
    press({kMenuRight});
    EXPECT_EQ(menu_ui().mods_open, -1);
    EXPECT_EQ(menu_ui().page_row, 0);
    EXPECT_TRUE(fake.calls_of("provider_feature_enable").empty());
}

TEST_F(ModsPage, OpenModsFolderMakesTheFolderWithItsParents) {
    // Row 1 opens the folder. No provider_install may come of it, as the last check shows, since
    // that belongs to row 0.
    menu_ui().page_row = 1;
    press({kMenuA});
    EXPECT_TRUE(std::filesystem::is_directory(folder.path() + "mods/preloaded"));
    EXPECT_STREQ(menu_toast_text(), "THE MODS FOLDER OPENED.");
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundAccept));
    EXPECT_TRUE(fake.calls_of("provider_install").empty());
}

TEST_F(ModsPage, AddingTellsANewModFromAnUpdate) {
    two_features();
    // The fake brings in one more feature and no new package entry, so the page can tell a new mod
    // from an update only by the features before and after the install.
    fake.on_install = [](FakeModProvider& f, const std::string&) {
        f.add_feature("new", "n", "N");
    };
    // Hands over the dialog's answer directly, so no dialog is opened and the path need not exist.
    menu_dialog_answer(kMenuPickAddMod, "/x/new.snesmod");
    EXPECT_EQ(fake.calls_of("provider_install"),
              std::vector<std::string>{"provider_install /x/new.snesmod"});
    EXPECT_STREQ(menu_toast_text(), "MOD ADDED. TURN IT ON IN THE LIST.");
    EXPECT_TRUE(same(menu_last_blip(), kMenuSoundAccept));
    // The install still succeeds but leaves the features as they were, which is how an update
    // looks.
    fake.on_install = nullptr;
    menu_dialog_answer(kMenuPickAddMod, "/x/new.snesmod");
    EXPECT_STREQ(menu_toast_text(), "MOD UPDATED.");

    // An answer can arrive with no runtime behind it; it must end in a toast and not in a call
    // through a null provider.
    menu_mods_set_provider(nullptr);
    menu_dialog_answer(kMenuPickAddMod, "/x/new.snesmod");
    EXPECT_STREQ(menu_toast_text(), "BUILD THE GAME FIRST: MODS ARE ADDED TO IT.");
}

TEST_F(ModsPage, TwelveFeaturesScrollOneRowAtATimeFromTheNinth) {
    for (int i = 0; i < 12; ++i)
        fake.add_feature("p", ("f" + std::to_string(i)).c_str(), "F");
    MenuCanvas canvas;
    // Indexed by row - 1. Rows 0 to 8 fit, so the scroll is 0 up to row 8 and then row - 8: 1 on
    // row 9, 5 on row 13, the last of the 14 rows (two fixed ones and twelve features).
    const int scroll_after[] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4, 5};
    for (int row = 1; row < 14; ++row) {
        press({kMenuDown});
        // The scroll is read after a draw, as a player would see it, and not straight after the
        // key.
        canvas.draw();
        EXPECT_EQ(menu_ui().page_row, row % 14);
        EXPECT_EQ(menu_ui().mods_scroll, scroll_after[row - 1]) << "row " << row;
    }
    press({kMenuDown});
    canvas.draw();
    EXPECT_EQ(menu_ui().page_row, 0);
    EXPECT_EQ(menu_ui().mods_scroll, 0) << "wrapped to the top";
}

TEST(ModsStart, OnlyWithABuiltGameAndAGoodIdentity) {
    MenuFolder folder;
    menu_mode(true, false);
    menu_reset_state(folder.path());
    const std::string good =
        "game_id = \"glimmerfen\"\nexpected_sha256 = \"" + std::string(64, 'a') + "\"\n";
    struct Case {
        const char* name;
        bool built;
        std::string identity;
        bool started;
    } const cases[] = {
        {"no built game", false, good, false},
        {"no game id", true, "expected_sha256 = " + std::string(64, 'a'), false},
        {"a garbled SHA-256", true,
         "game_id=glimmerfen\r\nexpected_sha256 = \"zz" + std::string(62, 'a') + "\"", false},
        {"built, with its identity", true, good, true},
    };
    for (const Case& c : cases) {
        // A runtime that has started stays, so without this a case after a successful one would
        // count as started whatever its files say.
        menu_mods_set_provider(nullptr);
        // remove() returns false when there is no such file, so the first pass needs no check of
        // its own.
        std::filesystem::remove(folder.file("orrin"));
        if (c.built) folder.write("orrin", "");
        folder.write("rom_identity.txt", c.identity);
        // Must follow the write and come before the start: it reads the identity that
        // menu_mods_start() goes by.
        menu_read_rom_identity();
        EXPECT_EQ(menu_mods_start(), c.started) << c.name;
        menu_build_section_list(menu_mods_provider() != nullptr, false);
        EXPECT_EQ(mods_listed(), c.started) << c.name;
    }
    EXPECT_EQ(std::string(menu_mods_root()), folder.path() + "mods/preloaded");
    ModProvider* started = menu_mods_provider();
    // The identity is emptied under a running provider. The start must still report success and
    // keep the same pointer, since the page goes on using it.
    folder.write("rom_identity.txt", "");
    EXPECT_TRUE(menu_mods_start()) << "once started it stays";
    EXPECT_EQ(menu_mods_provider(), started);
    menu_mods_set_provider(nullptr);
}
} // namespace
