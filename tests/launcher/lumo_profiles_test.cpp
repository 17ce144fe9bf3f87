/*
 * Pins the console profile table and the lookup that picks a profile for a host description. The
 * lookup tries the system name first and falls back to the capability flags, with snes as the
 * answer when neither points elsewhere. The table is read by position, so the order of its rows is
 * part of what is fixed: row 1 is psx, row 3 n64 and row 10 smsgg. The capture order in turn holds
 * indexes into the psx buttons.
 */
#include "launcher/lumo_profiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {
// The braces zero the other fields, so a case starts with its capability flags off and the name
// alone can decide.
LumoHostDesc named(const char* system_name) {
    LumoHostDesc desc{};
    desc.system_name = system_name;
    return desc;
}
} // namespace

TEST(LumoProfiles, ChosenBySystemNameThenByCapabilities) {
    struct Case {
        const char* system_name;
        // A pointer to member lets one column name whichever int32_t field the case switches on.
        int32_t LumoHostDesc::*flag; // set besides the name, or null
        const char* id;
    };
    // Case is ignored, but the whole name must agree: "GAME BOY COLOR" is not taken for "game
    // boy", and one trailing space is enough to lose the match. Then any one of five flags leads
    // to psx, while has_shaders alone still leaves snes.
    const Case cases[] = {
        {"PLAYSTATION", nullptr, "psx"},
        {"super nintendo", nullptr, "snes"},
        {"Super Nintendo", nullptr, "snes"},
        {"SUPER NINTENDO ", nullptr, "snes"}, // no name matches: the flags decide
        {"SUPER NINTENDO ", &LumoHostDesc::has_renderer_choice, "psx"},
        {"Nintendo 64", nullptr, "n64"},
        {"sega genesis", nullptr, "genesis"},
        {"Genesis", nullptr, "genesis"},
        {"Game Boy Advance", nullptr, "gba"},
        {"Nintendo Entertainment System", nullptr, "nes"},
        {"nintendo", nullptr, "nes"},
        {"Famicom", nullptr, "nes"},
        {"FAMICOM DISK SYSTEM", nullptr, "nes"},
        {"GAME BOY COLOR", nullptr, "gbc"},
        {"game boy", nullptr, "gb"},
        {"Nintendo DS", nullptr, "nds"},
        {"master system", nullptr, "smsgg"},
        {"Virtual Boy", nullptr, "vb"},
        {"VIRTUAL BOY", &LumoHostDesc::needs_bios, "vb"}, // a name beats the flags
        {"", nullptr, "snes"},
        {nullptr, nullptr, "snes"},
        {"", &LumoHostDesc::uses_pad_types, "psx"},
        {"", &LumoHostDesc::needs_bios, "psx"},
        {"", &LumoHostDesc::has_window_size, "psx"},
        {"", &LumoHostDesc::has_renderer_choice, "psx"},
        {"", &LumoHostDesc::has_supersampling, "psx"},
        {"", &LumoHostDesc::has_shaders, "snes"},
    };
    for (const Case& c : cases) {
        LumoHostDesc desc = named(c.system_name);
        if (c.flag) desc.*c.flag = 1;
        EXPECT_STREQ(lumo_profile_for_host(&desc)->id, c.id)
            << (c.system_name ? c.system_name : "(null)");
    }
    EXPECT_STREQ(lumo_profile_for_host(nullptr)->id, "snes");
}

TEST(LumoProfiles, TableRows) {
    struct Row {
        const char* id;
        const char* system_name;
        int buttons;
        int max_players;
        int pad_class;
        uint32_t row_mask;
        int patterns;
        int save_kind, save_slots;
    };
    // Rows are compared by index, so a profile added or moved in the table needs the same change
    // here.
    const Row rows[kLumoProfileCount] = {
        {"snes", "SUPER NINTENDO", 12, 8, 1, 51199, 4, 1, 1},
        {"psx", "PLAYSTATION", 24, 8, 2, 967569, 5, 2, 2},
        {"gba", "GAME BOY ADVANCE", 10, 1, 0, 1013, 3, 1, 1},
        {"n64", "NINTENDO 64", 18, 4, 1, 0, 3, 1, 1},
        {"nes", "NINTENDO ENTERTAINMENT SYSTEM", 8, 4, 0, 0, 1, 1, 1},
        {"genesis", "SEGA GENESIS", 12, 4, 1, 0, 4, 1, 1},
        {"gb", "GAME BOY", 8, 1, 2, 0, 3, 1, 1},
        {"gbc", "GAME BOY COLOR", 8, 1, 2, 0, 3, 1, 1},
        {"nds", "NINTENDO DS", 12, 1, 0, 0, 2, 0, 0},
        {"vb", "VIRTUAL BOY", 14, 4, 1, 2047, 3, 1, 1},
        {"smsgg", "MASTER SYSTEM", 12, 2, 0, 2047, 0, 0, 0},
    };
    for (int i = 0; i < kLumoProfileCount; ++i) {
        const LumoConsoleProfile& p = g_lumo_profiles[i];
        const Row& r = rows[i];
        SCOPED_TRACE(r.id);
        EXPECT_STREQ(p.id, r.id);
        EXPECT_STREQ(p.system_name, r.system_name);
        EXPECT_EQ(p.button_count, r.buttons);
        EXPECT_EQ(p.max_players, r.max_players);
        EXPECT_EQ(p.pad_class, r.pad_class);
        EXPECT_EQ(p.settings_row_mask, r.row_mask);
        EXPECT_EQ(p.file_pattern_count, r.patterns);
        EXPECT_EQ(p.save_kind, r.save_kind);
        EXPECT_EQ(p.save_slot_count, r.save_slots);
        // A button's index equals its position, which is what allows an index to be used directly
        // as a subscript into buttons.
        for (int b = 0; b < p.button_count; ++b)
            EXPECT_EQ(p.buttons[b].index, b);
        EXPECT_STREQ(p.controller_sections[0], "controller_config");
        EXPECT_EQ(p.controller_sections[1], nullptr);
        EXPECT_STREQ(p.dashboard_sections[0], "game");
        // Wrapping one side in std::string makes == compare the text; two plain pointers would
        // compare addresses.
        const bool no_alt = r.id == std::string("snes") || r.id == std::string("vb") ||
                            r.id == std::string("smsgg");
        if (no_alt)
            EXPECT_EQ(p.alt_id, nullptr);
        else
            EXPECT_STREQ(p.alt_id, p.id);
        EXPECT_STREQ(p.media_noun, i == 1 ? "Disc" : "ROM");
    }
    const LumoConsoleProfile& smsgg = g_lumo_profiles[10];
    EXPECT_EQ(smsgg.file_patterns, nullptr);
    EXPECT_EQ(smsgg.file_description, nullptr);

    const LumoConsoleProfile& snes = g_lumo_profiles[0];
    EXPECT_STREQ(snes.buttons[10].name, "Start");
    EXPECT_STREQ(snes.file_patterns[3], "*.swc");
    EXPECT_STREQ(snes.settings_sections[2], "extras");
    // Groups times group size gives 12, the same as the profile's button count, so the grid has
    // one cell for each button.
    EXPECT_EQ(snes.button_grid_groups * snes.button_grid_group_size, 12);
    const LumoConsoleProfile& n64 = g_lumo_profiles[3];
    EXPECT_EQ(n64.button_grid[0], 4);
    EXPECT_EQ(n64.button_grid[17], 9);
    EXPECT_STREQ(n64.wordmark_picture, "wordmark_n64.tga");
    EXPECT_STREQ(n64.dashboard_sections[2], "tpak");
    EXPECT_STREQ(g_lumo_profiles[5].pad_types[1].name, "6-Button");
    EXPECT_EQ(g_lumo_profiles[5].pad_types[1].button_count, 12);
    EXPECT_STREQ(g_lumo_profiles[6].screen_models[6], "Super Game Boy (No Border)");
    EXPECT_STREQ(g_lumo_profiles[4].renderer_names[1], "Software");
}

TEST(LumoProfiles, GuidedCaptureOrderVisitsEveryPsxButtonOnce) {
    bool seen[kLumoInputs] = {};
    for (int32_t index : g_lumo_psx_capture_order) {
        // These bounds are asserted rather than expected because index is used as a subscript into
        // seen right after; a bad value must stop the test first.
        ASSERT_GE(index, 0);
        ASSERT_LT(index, kLumoInputs);
        EXPECT_FALSE(seen[index]) << index;
        seen[index] = true;
    }
    // Two lookups in a row: the ninth capture step gives a button index, and that index gives the
    // name.
    EXPECT_STREQ(g_lumo_profiles[1].buttons[g_lumo_psx_capture_order[8]].name, "Cross");
}
