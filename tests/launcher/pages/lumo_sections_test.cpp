/*
 * Checks the data and rules that decide which launcher sections exist, where they stand and when
 * they are shown, without drawing anything. SectionModel fills a host description, lets the test
 * adjust it and initialises a real model from it; the lookup and visibility functions are then
 * called on that model directly. The remaining tests read the section table, the column
 * arithmetic, the pak kinds and the VSync choices, which need no model. Row order, ids and stored
 * values are compared exactly, so a change to those tables has to be made here too.
 */
#include "launcher/pages/lumo_sections.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_profiles.h"

#include "page_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {

struct SectionModel {
    LumoHostDesc desc{};
    std::unique_ptr<LumoModel> model = std::make_unique<LumoModel>();
    // The adjustment runs before lumo_model_init, so the model is initialised from the changed
    // description.
    explicit SectionModel(const char* system,
                          const std::function<void(LumoHostDesc&)>& adjust = {}) {
        desc.system_name = system;
        desc.host_keeps_choices = 1;
        // An empty std::function is the default and would throw if called.
        if (adjust) adjust(desc);
        lumo_model_init(model.get(), nullptr, &desc, nullptr);
    }
};

} // namespace

TEST(LumoSections, TableRowsInOrder) {
    // tested says whether the row has a visibility function. A row without one, such as game,
    // needs only to be listed and present in the table to be found.
    struct Row {
        const char* id;
        int32_t group, column;
        bool tested;
    };
    const Row rows[] = {{"game", 0, 0, false},
                        {"controller", 0, 1, false},
                        {"identity", 0, 1, true},
                        {"save", 0, 2, true},
                        {"tpak", 0, 1, true},
                        {"video", 1, 0, false},
                        {"audio", 1, 1, false},
                        {"input", 1, 1, true},
                        {"system", 1, 1, true},
                        {"solar", 1, 1, true},
                        {"extras", 1, 1, true},
                        {"hotkeys", 1, 2, false},
                        {"controller_config", 2, 2, false}};
    int i = 0;
    for (const Row& row : rows) {
        const LumoSection& s = g_lumo_section_table[i++];
        // Stops the test if the table is shorter than expected, before the null id is compared or
        // the loop walks past the end.
        ASSERT_NE(s.id, nullptr);
        EXPECT_STREQ(s.id, row.id);
        EXPECT_EQ(s.group, row.group) << row.id;
        EXPECT_EQ(s.column, row.column) << row.id;
        EXPECT_EQ(s.visible != nullptr, row.tested) << row.id;
        EXPECT_NE(s.draw, nullptr) << row.id;
    }
    // After the thirteen rows i is 13, and the entry there must be the null id that ends the
    // table. A row added at the end fails here.
    EXPECT_EQ(g_lumo_section_table[i].id, nullptr);
}

// A section is found only if the host's list names it, the table has a row for it and that row's
// test, if there is one, passes. Each failing lookup breaks one of these; a null list finds
// nothing.
TEST(LumoSections, FindNeedsTheListTheTableAndTheTest) {
    SectionModel snes("SUPER NINTENDO");
    const char* const list[] = {"game", "save", "extras", "unknown", nullptr};
    // Compares addresses: the result is the table's own row, not a copy.
    EXPECT_EQ(lumo_section_find(list, "game", snes.model.get()), &g_lumo_section_table[0]);
    EXPECT_EQ(lumo_section_find(list, "controller", snes.model.get()), nullptr); // not listed
    EXPECT_EQ(lumo_section_find(list, "unknown", snes.model.get()), nullptr);    // no row
    EXPECT_EQ(lumo_section_find(list, "extras", snes.model.get()), nullptr);     // test fails
    EXPECT_EQ(lumo_section_find(list, "Game", snes.model.get()), nullptr);       // exact text
    EXPECT_EQ(lumo_section_find(nullptr, "game", snes.model.get()), nullptr);

    // The same list and id now succeed, because the host supplies one extra option.
    SectionModel extras("SUPER NINTENDO", [](LumoHostDesc& d) {
        d.extras = &kPageExtraOption;
        d.extras_count = 1;
    });
    EXPECT_STREQ(lumo_section_find(list, "extras", extras.model.get())->id, "extras");
}

TEST(LumoSections, VisibilityTests) {
    struct Case {
        const char* name;
        const char* system;
        std::function<void(LumoHostDesc&)> adjust;
        int (*test)(const LumoModel*);
        int expected;
    };
    // Static, so the lambdas below can use it without a capture.
    static const char* const save_path = "saves/save.srm";
    // An empty adjustment leaves the description as SectionModel made it. The near misses matter
    // most: an extras pointer with a count of zero stays hidden, and four ports without
    // accessories show no paks, while PLAYSTATION shows its save section even without a save path.
    const Case cases[] = {
        {"snes save without a save file", "SUPER NINTENDO", {}, lumo_section_save_visible, 0},
        {"snes save with one", "SUPER NINTENDO", [](LumoHostDesc& d) { d.save_path = save_path; },
         lumo_section_save_visible, 1},
        {"memory cards always", "PLAYSTATION", {}, lumo_section_save_visible, 1},
        {"identity off", "SUPER NINTENDO", {}, lumo_section_identity_visible, 0},
        {"identity on", "SUPER NINTENDO", [](LumoHostDesc& d) { d.has_identity = 1; },
         lumo_section_identity_visible, 1},
        {"solar on", "SUPER NINTENDO", [](LumoHostDesc& d) { d.has_solar_sensor = 1; },
         lumo_section_solar_visible, 1},
        {"extras without a count", "SUPER NINTENDO",
         [](LumoHostDesc& d) { d.extras = &kPageExtraOption; }, lumo_section_extras_visible, 0},
        {"paks without port accessories", "NINTENDO 64", [](LumoHostDesc& d) { d.port_count = 4; },
         lumo_section_tpak_visible, 0},
        {"snes has no input section", "SUPER NINTENDO", {}, lumo_section_input_visible, 0},
        {"system without an external BIOS", "SUPER NINTENDO", {}, lumo_section_system_visible, 0},
    };
    for (const Case& c : cases) {
        SectionModel m(c.system, c.adjust);
        EXPECT_EQ(c.test(m.model.get()), c.expected) << c.name;
    }

    // A port whose pak is off shows nothing; switching one on shows the section.
    SectionModel n64("NINTENDO 64", [](LumoHostDesc& d) {
        d.has_port_accessories = 1;
        d.port_count = 4;
        d.max_players = 4;
    });
    // Every port starts switched off, so the later change to port 1 alone proves that a single
    // active pak is enough.
    for (int port = 0; port < 4; ++port)
        n64.model->settings.pak_state[port] = -1;
    EXPECT_EQ(lumo_section_tpak_visible(n64.model.get()), 0);
    n64.model->settings.pak_state[1] = 1;
    EXPECT_EQ(lumo_section_tpak_visible(n64.model.get()), 1);
}

// Three 300-wide columns take 900, so a width of 1000 holds three, 700 holds two and 400 holds
// one. Widths of 200 and 100 are narrower than one column and must still give 1, never 0.
TEST(LumoSections, MemoryCardColumnsPerRow) {
    struct Case {
        int columns;
        float width;
        int per_row;
    };
    // Two card slots and the extra column in a 700-wide area: 300-wide columns, two a row.
    for (const Case& c : {Case{3, 700, 2}, Case{2, 700, 2}, Case{3, 1000, 3}, Case{2, 400, 1},
                          Case{1, 200, 1}, Case{3, 100, 1}})
        EXPECT_EQ(lumo_save_columns_per_row(c.columns, c.width, 8), c.per_row)
            << c.columns << " in " << c.width;
}

TEST(LumoSections, PakKindsAndVSyncChoices) {
    EXPECT_STREQ(lumo_pak_kind_row(1).label, "Transfer Pak");
    EXPECT_NE(lumo_pak_kind_row(1).slot_draw, nullptr);
    // Kinds without a row of their own, negative ones included, get the None row, whose slot_draw
    // is null; a caller has to test that pointer before using it.
    for (int32_t kind : {0, 2, -1}) {
        EXPECT_STREQ(lumo_pak_kind_row(kind).label, "None");
        EXPECT_EQ(lumo_pak_kind_row(kind).slot_draw, nullptr);
    }
    // Joining the four labels lets one comparison check both their wording and their order.
    const std::string order = std::string(g_lumo_vsync_choices[0].label) + "," +
                              g_lumo_vsync_choices[1].label + "," + g_lumo_vsync_choices[2].label +
                              "," + g_lumo_vsync_choices[3].label;
    EXPECT_EQ(order, "Off,On,Adaptive,VRR");
    // A choice's value is not its position in the list: Off stands first but has the value 2, and
    // VRR stands at index 3 with the value 4.
    EXPECT_EQ(g_lumo_vsync_choices[0].value, 2);
    EXPECT_EQ(g_lumo_vsync_choices[3].value, 4);
}
