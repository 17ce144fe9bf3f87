/*
 * Feeds lumo_model_init with host descriptors and settings that are missing, out of range or at
 * odds with each other, and checks what the model keeps in their place. A test fills a descriptor
 * and settings, build() turns them into a model, and the checks read the model's host and
 * settings. The large table changes a few fields per row from a zeroed SNES host; the tests after
 * it cover absent input, restoring and exporting settings and the skip-launcher prompt. The last
 * one fills the settings with pseudo-random bytes to check many ranges at once.
 */
#include "launcher/lumo_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

namespace {
// A model is large; each test keeps its own on the heap.
std::unique_ptr<LumoModel> build(const LumoSettings* settings, const LumoHostDesc* desc,
                                 const char* path = nullptr) {
    // Null settings, descriptor and path are passed on as they are; coping with them is the job of
    // init.
    auto model = std::make_unique<LumoModel>();
    lumo_model_init(model.get(), settings, desc, path);
    return model;
}

// Apart from the name, all is zero: switches are off, lists and hooks are null. A row therefore
// has to turn on the switch whose clamp it wants to see.
LumoHostDesc snes_host() {
    LumoHostDesc desc{};
    desc.system_name = "SUPER NINTENDO";
    return desc;
}

// One answer inside the 1..8 player range and one outside it, for the override rows.
int32_t seven() { return 7; }
int32_t twelve() { return 12; }
int ready() { return 1; }
int not_ready() { return 0; }
const char* missing_tools() { return "The build tools are missing."; }
// Returning 1 reports an update, and the two texts are the installed and the latest version.
int update_found(char* installed, size_t, char* latest, size_t) {
    std::strcpy(installed, "1.0");
    std::strcpy(latest, "1.1");
    return 1;
}
// Not meant to be called: the row that uses it needs a non-null pointer that init can drop.
int dummy_prepare(const char*, char*, size_t, char*, size_t) { return 1; }

// Shared by several unrelated lists; the rows using it care about the pointer and the count, not
// about the names.
const char* const kThreeNames[] = {"A", "B", "C"};
// OpenGL stands at index 1 so that falling back to it can be told from falling back to the first
// entry.
const char* const kRendererNames[] = {"Software", "OpenGL 3.3", "Vulkan"};
const char* const kRendererIds[] = {"soft", "gl", "vk"};
// The gap at 3 gives a row a value that lies within the range but is not on the list.
const int32_t kResValues[] = {1, 2, 4};
const int32_t kFilterValues[] = {3, 7};
// A key is 10 plus its index and a button 20 plus its index, so a value copied from the wrong slot
// or the wrong table shows at once.
const int32_t kAssistKeys[8] = {10, 11, 12, 13, 14, 15, 16, 17};
const int32_t kAssistButtons[8] = {20, 21, 22, 23, 24, 25, 26, 27};
// The second entry has no path and the third has one, to show that the set ends at the gap instead
// of skipping over it.
const LumoDiscEntry kDiscs[] = {{1, "Disc 1", "one.cue"}, {2, "Disc 2", ""}, {3, "", "three.cue"}};
const LumoKnownDump kDump = {"Glimmerfen (USA)", "", "", "", 1, ""};
} // namespace

TEST(LumoModelInit, ClampsHostAndSettings) {
    // given edits the inputs before init and expect reads the finished model. A row starts from
    // fresh inputs, so rows can be added or moved freely.
    struct Case {
        const char* what;
        std::function<void(LumoHostDesc&, LumoSettings&)> given;
        std::function<void(const LumoModel&)> expect;
    };
    // Zero players means unset and becomes 2, while other values are clamped to 1..8: 12 gives 8
    // and -3 gives 1.
    const Case cases[] = {
        {"max players 0 gives 2", [](LumoHostDesc& d, LumoSettings&) { d.max_players = 0; },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 2); }},
        {"max players 12 gives 8", [](LumoHostDesc& d, LumoSettings&) { d.max_players = 12; },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 8); }},
        {"a one-player profile caps the limit",
         [](LumoHostDesc& d, LumoSettings&) {
             // The profile of this system allows one player, and that limit beats the host's 4.
             d.system_name = "GAME BOY";
             d.max_players = 4;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 1); }},
        {"negative max players becomes 1",
         [](LumoHostDesc& d, LumoSettings&) { d.max_players = -3; },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 1); }},
        {"the player override replaces the limit",
         [](LumoHostDesc& d, LumoSettings&) {
             // The answer of the hook may be higher than the host's own number: 2 becomes 7.
             d.max_players = 2;
             d.player_count_override = seven;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 7); }},
        {"an override outside 1..8 is ignored",
         [](LumoHostDesc& d, LumoSettings&) {
             // An answer of 12 is thrown away, not clamped to 8, so the host's 3 stays.
             d.max_players = 3;
             d.player_count_override = twelve;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.host.max_players, 3); }},
        {"absent texts take their defaults", [](LumoHostDesc&, LumoSettings&) {},
         [](const LumoModel& m) {
             // These texts are null in the descriptor; init puts real strings in their place.
             EXPECT_STREQ(m.host.title, "Unknown Game");
             EXPECT_STREQ(m.host.subtitle, "");
             EXPECT_STREQ(m.host.media_noun, "ROM");
         }},
        {"default pad type clamped", [](LumoHostDesc& d, LumoSettings&) { d.default_pad_type = 9; },
         [](const LumoModel& m) { EXPECT_EQ(m.host.default_pad_type, 2); }},
        {"an empty known-dump list is cleared",
         [](LumoHostDesc& d, LumoSettings&) {
             // Pointer and count have to agree. With a count of 0 the pointer goes too, so a test
             // of the pointer alone is enough to tell that there is no list.
             d.known_dumps = &kDump;
             d.known_dump_count = 0;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.host.known_dumps, nullptr); }},
        {"game patterns without a pointer lose their count",
         [](LumoHostDesc& d, LumoSettings&) { d.game_pattern_count = 3; },
         [](const LumoModel& m) { EXPECT_EQ(m.host.game_pattern_count, 0); }},
        {"view sizes need netplay",
         [](LumoHostDesc& d, LumoSettings&) {
             // The list is valid in itself, but the host does not offer netplay, so pointer and
             // count are dropped together.
             d.netplay_view_sizes = kThreeNames;
             d.netplay_view_size_count = 3;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.netplay_view_sizes, nullptr);
             EXPECT_EQ(m.host.netplay_view_size_count, 0);
         }},
        {"texture filters need all three",
         [](LumoHostDesc& d, LumoSettings&) {
             // Names and a count are given but no values, and a choice without a value could not
             // be stored.
             d.texture_filter_names = kThreeNames;
             d.texture_filter_count = 3;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.texture_filter_names, nullptr);
             EXPECT_EQ(m.host.texture_filter_count, 0);
         }},
        {"a disc with an empty path ends the set",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Disc 2 has an empty path, so the count falls from 3 to 1 and disc 3 is not reached.
             // Disc number 5 is then clamped to the one disc left, at index 0.
             d.discs = kDiscs;
             d.disc_count = 3;
             s.disc_number = 5;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.disc_count, 1);
             EXPECT_EQ(m.current_disc, 0);
         }},
        {"the lowest disc number is the first disc",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Disc numbers start at 1 and current_disc at 0. Taking 1 from INT32_MIN would
             // overflow a 32-bit integer, so the number has to be clamped before it is turned into
             // an index.
             d.discs = kDiscs;
             d.disc_count = 1;
             s.disc_number = INT32_MIN;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.current_disc, 0); }},
        {"without discs there is no current disc",
         [](LumoHostDesc&, LumoSettings& s) { s.disc_number = 2; },
         [](const LumoModel& m) { EXPECT_EQ(m.current_disc, -1); }},
        {"the pipeline is ignored unless offered",
         [](LumoHostDesc& d, LumoSettings&) {
             // pipeline_offered stays 0, and that alone discards the hook, the label and the
             // toolchain offer.
             d.prepare_hook = dummy_prepare;
             d.rebuild_label = "Go";
             d.toolchain_offered = 1;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.prepare_hook, nullptr);
             EXPECT_EQ(m.host.rebuild_label, nullptr);
             EXPECT_EQ(m.host.toolchain_offered, 0);
             // With no toolchain offered there is nothing to wait for, so it counts as ready and
             // the wizard's step as done.
             EXPECT_TRUE(m.toolchain_ready);
             EXPECT_TRUE(m.wizard_toolchain_step);
         }},
        {"assist count and pointer action",
         [](LumoHostDesc& d, LumoSettings&) {
             // The count is clamped to the 8 slots and the action to the last index: 11 gives 8,
             // and 8 gives 7. As 7 is below the count, it stays.
             d.assist_count = 11;
             d.pointer_assist_action = 8;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.assist_count, 8);
             EXPECT_EQ(m.host.pointer_assist_action, 7);
         }},
        {"a pointer action beyond the count is none",
         [](LumoHostDesc& d, LumoSettings&) {
             // Action 3 is a valid slot but not below the count of 2, so it becomes -1. Zero could
             // not mean none, as it is the first action.
             d.assist_count = 2;
             d.pointer_assist_action = 3;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.host.pointer_assist_action, -1); }},
        {"fast-forward range, scale and multiplier",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The missing minimum becomes 2, and the maximum of 1 is raised to meet it. A scale
             // of 5000 is replaced by 1 rather than clamped, and the multiplier of 0 rises to the
             // minimum.
             d.fast_forward_max = 1;
             d.fast_forward_scale = 5000;
             s.fast_forward = 0;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.fast_forward_min, 2);
             EXPECT_EQ(m.host.fast_forward_max, 2);
             EXPECT_EQ(m.host.fast_forward_scale, 1);
             EXPECT_EQ(m.settings.fast_forward, 2);
         }},
        {"fast-forward above the maximum",
         [](LumoHostDesc& d, LumoSettings& s) {
             // With a valid range of 3..8 the multiplier 20 stops at 8; the hold switch is brought
             // back to 1.
             d.fast_forward_min = 3;
             d.fast_forward_max = 8;
             s.fast_forward = 20;
             s.fast_forward_hold = 5;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.fast_forward, 8);
             EXPECT_EQ(m.settings.fast_forward_hold, 1);
         }},
        {"port count and extras",
         [](LumoHostDesc& d, LumoSettings&) {
             // The four extras come without a list, so their count drops to 0, as it does for the
             // game patterns.
             d.port_count = 9;
             d.extras_count = 4;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.host.port_count, 4);
             EXPECT_EQ(m.host.extras_count, 0);
         }},
        {"rewind interval 30 kept, depth 120 becomes 50",
         [](LumoHostDesc&, LumoSettings& s) {
             // An interval of 30 is one of the accepted ones. A depth of 120 is not, and it falls
             // back to 50 instead of moving to the nearest accepted depth.
             s.rewind_interval = 30;
             s.rewind_depth = 120;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.rewind_interval, 30);
             EXPECT_EQ(m.settings.rewind_depth, 50);
         }},
        {"rewind interval 20 becomes 15",
         [](LumoHostDesc&, LumoSettings& s) {
             // An interval that is not accepted gives 15, the same value that an unset one gets.
             // The depth of 200 is the highest accepted and stays.
             s.rewind_interval = 20;
             s.rewind_depth = 200;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.rewind_interval, 15);
             EXPECT_EQ(m.settings.rewind_depth, 200);
         }},
        {"no ROM patch without the host's patching",
         [](LumoHostDesc&, LumoSettings& s) {
             // The path and the checksum are cleared along with the switch, so nothing of an old
             // patch is left for a host that cannot apply it.
             s.patch_enabled = 1;
             std::strcpy(s.patch_path, "fix.ips");
             std::strcpy(s.patch_result_sha1, "abc");
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.patch_enabled, 0);
             EXPECT_STREQ(m.settings.patch_path, "");
             EXPECT_STREQ(m.settings.patch_result_sha1, "");
         }},
        {"a patch switch needs a patch file",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Here the host can patch, but the path is empty, so the switch goes off.
             d.has_rom_patch = 1;
             s.patch_enabled = 1;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.patch_enabled, 0); }},
        {"assist defaults fill unbound actions",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Key 99 in slot 0 is the user's and stays. Slot 1 is unbound and takes 11 and 21.
             // Slot 2 lies beyond the count of 2 and stays 0, although the model's own table of
             // defaults is filled up to slot 7.
             d.assist_count = 2;
             d.assist_default_keys = kAssistKeys;
             d.assist_default_buttons = kAssistButtons;
             s.assist_key[0] = 99;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.assist_key[0], 99);
             EXPECT_EQ(m.settings.assist_key[1], 11);
             EXPECT_EQ(m.settings.assist_key[2], 0);
             EXPECT_EQ(m.settings.assist_button[1], 21);
             EXPECT_EQ(m.assist_default_key[7], 17);
         }},
        {"without host defaults the bindings are the defaults",
         [](LumoHostDesc&, LumoSettings& s) { s.assist_key[3] = 44; },
         [](const LumoModel& m) { EXPECT_EQ(m.assist_default_key[3], 44); }},
        {"scaling filter: linear wins over sharp",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The value 3 is first brought to 1. The two filters exclude each other, so sharp
             // scaling is then switched off.
             d.has_scaling_filter = 1;
             s.linear_filtering = 3;
             s.sharp_scaling = 1;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.linear_filtering, 1);
             EXPECT_EQ(m.settings.sharp_scaling, 0);
         }},
        {"frame blend and run-ahead",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The blend is a switch, so 7 gives 1; run-ahead stops at 4. This happens only when
             // the host has the row: the next case leaves the same 9 alone.
             d.has_frame_blend = 1;
             d.has_run_ahead = 1;
             s.frame_blend = 7;
             s.run_ahead = 9;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.frame_blend, 1);
             EXPECT_EQ(m.settings.run_ahead, 4);
         }},
        {"run-ahead untouched without the row",
         [](LumoHostDesc&, LumoSettings& s) { s.run_ahead = 9; },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.run_ahead, 9); }},
        {"the netplay session is always cleared",
         [](LumoHostDesc&, LumoSettings& s) {
             // A session belongs to a single launch, so whatever the host hands in is wiped.
             s.netplay_launch.settled = 1;
             s.netplay_launch.session_number = 5;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.netplay_launch.settled, 0);
             EXPECT_EQ(m.settings.netplay_launch.session_number, 0u);
         }},
        {"aspect lock only with the host's lock; card slot flags",
         [](LumoHostDesc&, LumoSettings& s) {
             s.aspect_lock = 1;
             // The flags are clamped to 0..1, not tested for being non-zero: -4 gives 0 and 7
             // gives 1.
             s.memcard_slot_flag[0] = -4;
             s.memcard_slot_flag[1] = 7;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.aspect_lock, 0);
             EXPECT_EQ(m.settings.memcard_slot_flag[0], 0);
             EXPECT_EQ(m.settings.memcard_slot_flag[1], 1);
         }},
        {"pad types from the host's default",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Without a profile list the host's default overwrites the stored types, even the 1
             // set for slot 5.
             d.uses_pad_types = 1;
             d.default_pad_type = 2;
             s.pad_type[5] = 1;
         },
         [](const LumoModel& m) {
             for (int32_t type : m.settings.pad_type)
                 EXPECT_EQ(type, 2);
         }},
        {"pad types from a profile list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // This profile brings its own list of pad types: 1 is on it and stays, 5 is not and
             // falls to 0.
             d.system_name = "SEGA GENESIS";
             d.uses_pad_types = d.pad_types_from_profile = 1;
             s.pad_type[0] = 1;
             s.pad_type[1] = 5;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.pad_type[0], 1);
             EXPECT_EQ(m.settings.pad_type[1], 0);
         }},
        {"pad types without a profile list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The SNES profile has no such list, and the input source takes part in the result.
             // Type 0 with source 0 gives 1, type 1 with source 1 gives 2, and type 3 is kept.
             d.uses_pad_types = d.pad_types_from_profile = 1;
             s.input_source[1] = 1;
             s.pad_type[1] = 1;
             s.pad_type[2] = 3;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.pad_type[0], 1);
             EXPECT_EQ(m.settings.pad_type[1], 2);
             EXPECT_EQ(m.settings.pad_type[2], 3);
         }},
        {"accessory ports capped by the port count",
         [](LumoHostDesc& d, LumoSettings&) {
             // Eight players would ask for more, but no more ports are shown than the host has: 3.
             d.max_players = 8;
             d.port_count = 3;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.accessory_ports, 3); }},
        {"PlayStation without multitap has two ports",
         [](LumoHostDesc& d, LumoSettings&) {
             // Four ports are within the general limit, but the host declares no multitap, so this
             // system is held to two.
             d.system_name = "PLAYSTATION";
             d.max_players = 4;
             d.port_count = 4;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.accessory_ports, 2); }},
        {"aspect index against the host's names",
         [](LumoHostDesc& d, LumoSettings& s) {
             // With named aspects the last valid index is the count less one: 7 gives 2.
             d.aspect_names = kThreeNames;
             d.aspect_count = 3;
             s.display_aspect = 7;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.display_aspect, 2); }},
        {"aspect lowered to an allowed built-in",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Bit n of the mask allows aspect n, so a mask of 2 allows aspect 1. The search goes
             // down from 5 and stops there.
             d.aspect_mask = 2;
             s.display_aspect = 5;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.display_aspect, 1); }},
        {"aspect with only bit 2",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Mask 4 allows aspect 2, but from 1 the search goes down, not up, and ends at 0,
             // which needs no bit of its own.
             d.aspect_mask = 4;
             s.display_aspect = 1;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.display_aspect, 0); }},
        {"screen layout without layouts",
         [](LumoHostDesc&, LumoSettings& s) { s.screen_layout = 3; },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.screen_layout, 0); }},
        {"screen layout against the list",
         [](LumoHostDesc& d, LumoSettings& s) {
             d.screen_layout_names = kThreeNames;
             d.screen_layout_count = 3;
             s.screen_layout = -2;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.screen_layout, 0); }},
        {"window width",
         [](LumoHostDesc& d, LumoSettings& s) {
             // 1000 is not one of the offered widths and falls to 960, the smallest of them.
             d.has_window_size = 1;
             s.window_width = 1000;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.window_width, 960); }},
        {"supersampling and internal resolution",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Supersampling is a plain range and stops at 4. The internal resolution has to be on
             // the list 1, 2, 4, so 3 is replaced by the first entry.
             d.has_supersampling = 1;
             d.internal_res_names = kThreeNames;
             d.internal_res_values = kResValues;
             d.internal_res_count = 3;
             s.supersampling = 9;
             s.internal_res = 3;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.supersampling, 4);
             EXPECT_EQ(m.settings.internal_res, 1);
         }},
        {"supersampling 0 becomes 1",
         [](LumoHostDesc& d, LumoSettings& s) {
             d.has_supersampling = 1;
             s.supersampling = 0;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.supersampling, 1); }},
        {"screen model: four without the profile's list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Without a list in the profile there are four models, so the last index is 3.
             d.has_screen_model = 1;
             s.screen_model = 6;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.screen_model, 3); }},
        {"screen model: the profile's seven",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The same 6 is valid here, as this profile lists seven models.
             d.system_name = "GAME BOY";
             d.has_screen_model = 1;
             s.screen_model = 6;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.screen_model, 6); }},
        {"texture filter value from the list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The setting holds a value from the list, not an index. With a count of 2 the list
             // is 3 and 7; 5 is neither, so the first value is taken.
             d.has_texture_filter = 1;
             d.texture_filter_names = kThreeNames;
             d.texture_filter_values = kFilterValues;
             d.texture_filter_count = 2;
             s.texture_filter = 5;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.texture_filter, 3); }},
        {"texture filter without a list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Without a list the filter is a mere switch, and 5 becomes 1.
             d.has_texture_filter = 1;
             s.texture_filter = 5;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.texture_filter, 1); }},
        {"FMV filter",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Zero lies below the range 1..4 but gives 4, not the nearest end.
             d.has_fmv_filter = 1;
             s.fmv_filter = 0;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.fmv_filter, 4); }},
        {"renderer by id, then the id from the index",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The stored id wins over the stored index: "vk" is found at 2 and replaces the 0.
             // This keeps the choice right when the host changes the order of its list.
             d.has_renderer_choice = 1;
             d.renderer_names = kRendererNames;
             d.renderer_ids = kRendererIds;
             d.renderer_count = 3;
             std::strcpy(s.renderer_id, "vk");
             s.renderer_index = 0;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.renderer_index, 2);
             EXPECT_STREQ(m.settings.renderer_id, "vk");
         }},
        {"an unknown renderer id falls to the first",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Index 2 would be valid, but with an unknown id it is not trusted. Both fields move
             // to the first entry, so that they agree again.
             d.has_renderer_choice = 1;
             d.renderer_ids = kRendererIds;
             d.renderer_count = 3;
             std::strcpy(s.renderer_id, "dx");
             s.renderer_index = 2;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.renderer_index, 0);
             EXPECT_STREQ(m.settings.renderer_id, "soft");
         }},
        {"renderer names only: OpenGL is the fallback",
         [](LumoHostDesc& d, LumoSettings& s) {
             // There are no ids to look up, and index 8 is out of range. The fallback is the
             // OpenGL entry at index 1, not the first one.
             d.has_renderer_choice = 1;
             d.renderer_names = kRendererNames;
             d.renderer_count = 3;
             s.renderer_index = 8;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.renderer_index, 1); }},
        {"renderer with neither list",
         [](LumoHostDesc& d, LumoSettings& s) {
             // With no lists at all the index is kept to 0 or 1.
             d.has_renderer_choice = 1;
             s.renderer_index = 4;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.renderer_index, 1); }},
        {"present target",
         [](LumoHostDesc& d, LumoSettings& s) {
             // A target that is not accepted is dropped to 0 instead of being moved to a nearby
             // one.
             d.has_frame_interpolation = 1;
             s.present_target = 100;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.present_target, 0); }},
        {"VSync 4 without VRR",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Mode 4 needs VRR. Without it the setting goes to 1, not to the next lower mode, 3.
             d.has_vsync_choice = 1;
             s.vsync = 4;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.vsync, 1); }},
        {"VSync 4 with VRR",
         [](LumoHostDesc& d, LumoSettings& s) {
             d.has_vsync_choice = d.has_vrr = 1;
             s.vsync = 4;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.vsync, 4); }},
        {"language",
         [](LumoHostDesc& d, LumoSettings& s) {
             d.language_names = kThreeNames;
             d.language_count = 3;
             s.language = -1;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.language, 0); }},
        {"dead zone steps: 37 gives 35 for both",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Steps are multiples of five, so 37 gives 35. Both sticks share the first value, and
             // the 90 of the second is lost.
             d.deadzone_steps = 1;
             s.deadzone[0] = 37;
             s.deadzone[1] = 90;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.deadzone[0], 35);
             EXPECT_EQ(m.settings.deadzone[1], 35);
         }},
        {"dead zone steps: 80 gives 50",
         [](LumoHostDesc& d, LumoSettings& s) {
             // Above the range the value stops at 50, and the second entry follows although it was
             // 0.
             d.deadzone_steps = 1;
             s.deadzone[0] = 80;
         },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.deadzone[1], 50); }},
        {"mouse defaults on first use",
         [](LumoHostDesc& d, LumoSettings& s) {
             // The mouse settings are all zero, which is read as never set. Sensitivity 0 is
             // therefore not clamped to the lowest 0.01; a whole set of defaults is written
             // instead.
             d.has_keyboard_mouse = 1;
             s.input_source[0] = 2;
         },
         [](const LumoModel& m) {
             EXPECT_EQ(m.settings.input_source[0], 1);
             EXPECT_EQ(m.settings.mouse_mode, 1);
             EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.06f);
             EXPECT_EQ(m.settings.mouse_invert_y, 1);
             EXPECT_EQ(m.settings.mouse_button[1], 2);
             EXPECT_EQ(m.settings.mouse_button[2], -1);
         }},
        {"mouse sensitivity clamped",
         [](LumoHostDesc& d, LumoSettings& s) {
             // A sensitivity that was set is clamped to the top of its range, and the other
             // defaults are not what is tested here.
             d.has_keyboard_mouse = 1;
             s.mouse_sensitivity = 3.0f;
         },
         [](const LumoModel& m) { EXPECT_FLOAT_EQ(m.settings.mouse_sensitivity, 0.5f); }},
        {"gyro sensitivity",
         [](LumoHostDesc& d, LumoSettings& s) {
             // 0.1 is below the range and rises to 0.25, while the 0 in the next row counts as
             // unset and becomes 1.
             d.has_gyro = 1;
             s.gyro_sensitivity = 0.1f;
         },
         [](const LumoModel& m) { EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 0.25f); }},
        {"gyro sensitivity 0 becomes 1", [](LumoHostDesc& d, LumoSettings&) { d.has_gyro = 1; },
         [](const LumoModel& m) { EXPECT_FLOAT_EQ(m.settings.gyro_sensitivity, 1.0f); }},
        {"netplay view size without sizes",
         [](LumoHostDesc&, LumoSettings& s) { s.netplay_view_size = 3; },
         [](const LumoModel& m) { EXPECT_EQ(m.settings.netplay_view_size, 0); }},
        {"wizard of a setup build; toolchain not ready",
         [](LumoHostDesc& d, LumoSettings&) {
             // The three switches offer the toolchain in a setup build, while the hook says it is
             // not there. The wizard has to open on that step, with the host's status text on the
             // busy line.
             d.pipeline_offered = d.setup_mode = d.toolchain_offered = 1;
             d.toolchain_ready_hook = not_ready;
             d.toolchain_status_text = missing_tools;
         },
         [](const LumoModel& m) {
             EXPECT_TRUE(m.wizard_open);
             EXPECT_FALSE(m.toolchain_ready);
             EXPECT_FALSE(m.wizard_toolchain_step);
             EXPECT_STREQ(m.job_text, "The build tools are missing.");
         }},
        {"a toolchain update keeps the wizard on its step",
         [](LumoHostDesc& d, LumoSettings&) {
             // The toolchain is ready, but an update was found, so the step is not counted as
             // done: the user still has to choose between updating and keeping the current one.
             d.pipeline_offered = d.toolchain_offered = 1;
             d.toolchain_ready_hook = ready;
             d.toolchain_update_hook = update_found;
         },
         [](const LumoModel& m) {
             EXPECT_TRUE(m.wizard_open); // no game selected
             EXPECT_TRUE(m.toolchain_update_available);
             EXPECT_STREQ(m.toolchain_latest_version, "1.1");
             EXPECT_FALSE(m.wizard_toolchain_step);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both inputs live until the end of the round, so pointers from the descriptor that the
        // model holds on to are still good when expect runs.
        LumoHostDesc desc = snes_host();
        LumoSettings settings{};
        c.given(desc, settings);
        const auto model = build(&settings, &desc);
        c.expect(*model);
    }
}

TEST(LumoModelInit, AbsentInputsTakeDefaults) {
    const auto model = build(nullptr, nullptr);
    EXPECT_STREQ(model->host.title, "Unknown Game");
    EXPECT_EQ(model->host.max_players, 2);
    EXPECT_EQ(model->host.pointer_assist_action, -1);
    // With no system name to look up, the SNES profile is the fallback.
    EXPECT_STREQ(model->profile->id, "snes");
    EXPECT_FALSE(model->game_selected);
    EXPECT_EQ(model->settings.rewind_depth, 50);
    EXPECT_EQ(model->settings.rewind_interval, 15);
    EXPECT_EQ(model->exit_request, kLumoKeepRunning);
    // A negative progress means unknown; 0 would show a job that has just begun.
    EXPECT_FLOAT_EQ(model->job_progress, -1.0f);
    EXPECT_TRUE(model->toolchain_auto_download);
    EXPECT_TRUE(model->wizard_toolchain_step);
    EXPECT_EQ(model->selected_lobby, -1);
    EXPECT_STREQ(model->preferred_port, "7777");
    EXPECT_STREQ(model->join_port, "7777");
    EXPECT_STREQ(model->public_ip, "Detecting...");
    EXPECT_STREQ(model->advertised_ip, "127.0.0.1");
    EXPECT_EQ(model->input_delay, 6);
    EXPECT_EQ(model->input_prediction, 10);
    EXPECT_TRUE(model->rollback);
    // Without a player name the lobby name stays empty instead of becoming a bare "'s Lobby".
    EXPECT_STREQ(model->host_lobby_name, "");
    // The placeholder binding texts of the snes profile's twelve inputs.
    EXPECT_STREQ(model->key_text[0][0], "Up");
    // Index 11 is the last of the twelve inputs. Player 2 starts unbound, and slots past the
    // profile's inputs keep an empty text.
    EXPECT_STREQ(model->key_text[0][11], "RShift");
    EXPECT_STREQ(model->key_text[1][4], "(unbound)");
    EXPECT_STREQ(model->pad_source_text[1][11], "(unbound)");
    EXPECT_STREQ(model->key_text[0][12], "");
    lumo_model_init(nullptr, nullptr, nullptr, nullptr); // no model: nothing happens
}

TEST(LumoModelInit, GameAndTextsAreTaken) {
    LumoHostDesc desc = snes_host();
    desc.title = "Glimmerfen";
    desc.game_path_given = 1;
    desc.cover_path = "covers";
    LumoSettings settings{};
    std::strcpy(settings.player_name, "Ada");
    // Passing a path is what selects the game; the flag set above only records that the path was
    // given to the host.
    const auto model = build(&settings, &desc, "roms/glimmerfen.sfc");
    EXPECT_TRUE(model->game_selected);
    EXPECT_STREQ(model->game_path, "roms/glimmerfen.sfc");
    EXPECT_TRUE(model->game_path_given);
    EXPECT_STREQ(model->cover_path, "covers");
    EXPECT_STREQ(model->host.title, "Glimmerfen");
    // The lobby name is made from the player's name, and the edit field starts with the same name.
    EXPECT_STREQ(model->host_lobby_name, "Ada's Lobby");
    EXPECT_STREQ(model->player_name_edit, "Ada");
}

TEST(LumoModelDefaults, RestoreAndExport) {
    LumoHostDesc desc = snes_host();
    LumoSettings defaults{};
    defaults.volume = 80;
    defaults.rewind_depth = 75; // not a depth: restored as 50
    // 4 is an accepted interval, so it must come through the restore unchanged, next to a depth
    // that does not.
    defaults.rewind_interval = 4;
    defaults.run_ahead = -2;
    desc.host_defaults = &defaults;
    LumoSettings settings{};
    // Different from the default of 80, so that a restore can be seen and, further down, the lack
    // of one as well.
    settings.volume = 20;
    const auto model = build(&settings, &desc);
    ASSERT_TRUE(lumo_has_host_defaults(model.get()));

    lumo_restore_prompt_open(model.get());
    EXPECT_TRUE(model->restore_prompt);
    // Restoring also closes the prompt, so the caller need not do it. The host's defaults are
    // clamped like any settings.
    lumo_restore_defaults(model.get());
    EXPECT_FALSE(model->restore_prompt);
    EXPECT_EQ(model->settings.volume, 80);
    EXPECT_EQ(model->settings.rewind_depth, 50);
    EXPECT_EQ(model->settings.rewind_interval, 4);
    // Restoring brings run-ahead from -2 to 0 although this host has no run-ahead row; init leaves
    // the field alone in that case.
    EXPECT_EQ(model->settings.run_ahead, 0);

    LumoSettings out{};
    lumo_model_export_settings(model.get(), &out);
    // The comparison covers the whole struct, any padding included, so the export has to be a
    // complete copy.
    EXPECT_EQ(std::memcmp(&out, &model->settings, sizeof out), 0);
    lumo_model_export_settings(model.get(), nullptr);

    // Without host defaults nothing opens and nothing changes.
    LumoHostDesc bare = snes_host();
    const auto plain = build(&settings, &bare);
    EXPECT_FALSE(lumo_has_host_defaults(plain.get()));
    lumo_restore_prompt_open(plain.get());
    EXPECT_FALSE(plain->restore_prompt);
    lumo_restore_defaults(plain.get());
    EXPECT_EQ(plain->settings.volume, 20);
    EXPECT_FALSE(lumo_has_host_defaults(nullptr));
}

TEST(LumoModelDefaults, SkipLauncherAsksOnlyToTurnOn) {
    const auto model = build(nullptr, nullptr);
    // From off, the toggle only opens the prompt; the setting changes in the confirm call. Closing
    // the prompt leaves it off, so the next toggle asks again.
    lumo_skip_launcher_toggle(model.get());
    EXPECT_TRUE(model->skip_launcher_prompt);
    EXPECT_EQ(model->settings.skip_launcher, 0);
    lumo_skip_launcher_prompt_close(model.get());
    EXPECT_FALSE(model->skip_launcher_prompt);
    lumo_skip_launcher_toggle(model.get());
    lumo_skip_launcher_confirm(model.get());
    EXPECT_EQ(model->settings.skip_launcher, 1);
    EXPECT_FALSE(model->skip_launcher_prompt);
    lumo_skip_launcher_toggle(model.get()); // on: off at once, no prompt
    EXPECT_EQ(model->settings.skip_launcher, 0);
    EXPECT_FALSE(model->skip_launcher_prompt);
    lumo_skip_launcher_toggle(nullptr);
}

// Whatever bytes the host's settings hold, the model comes out within every range.
TEST(LumoModelInit, AnySettingsComeOutClamped) {
    LumoHostDesc desc = snes_host();
    // Many clamps run only when the host has the matching row, so these switches are turned on
    // first. A new range checked below needs its switch in this list, or the random value would
    // come through untouched.
    for (int32_t LumoHostDesc::*flag :
         {&LumoHostDesc::has_scaling_filter, &LumoHostDesc::has_frame_blend,
          &LumoHostDesc::has_run_ahead, &LumoHostDesc::has_window_size,
          &LumoHostDesc::has_supersampling, &LumoHostDesc::has_screen_model,
          &LumoHostDesc::has_texture_filter, &LumoHostDesc::has_fmv_filter,
          &LumoHostDesc::has_renderer_choice, &LumoHostDesc::has_frame_interpolation,
          &LumoHostDesc::has_vsync_choice, &LumoHostDesc::deadzone_steps,
          &LumoHostDesc::has_keyboard_mouse, &LumoHostDesc::has_gyro,
          &LumoHostDesc::uses_pad_types})
        desc.*flag = 1;
    // Allows aspect 2; aspect 0 is allowed anyway, which gives the two results accepted below.
    desc.aspect_mask = 4;
    // A fixed seed makes a failing round repeat exactly. It runs on from round to round, so the
    // rounds differ.
    uint32_t seed = 12345;
    for (int round = 0; round < 64; ++round) {
        // Left without a value because the loop below writes each of its bytes.
        LumoSettings settings;
        auto* bytes = reinterpret_cast<uint8_t*>(&settings);
        for (size_t i = 0; i < sizeof settings; ++i) {
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat after a short period, so the byte is taken
            // from bits 16 to 23.
            bytes[i] = static_cast<uint8_t>(seed >> 16);
        }
        const auto model = build(&settings, &desc);
        const LumoSettings& s = model->settings;
        SCOPED_TRACE(round);
        EXPECT_TRUE(s.rewind_depth % 50 == 0 && s.rewind_depth >= 50 && s.rewind_depth <= 200);
        EXPECT_NE(std::string("1 4 8 12 15 30").find(std::to_string(s.rewind_interval)),
                  std::string::npos);
        EXPECT_TRUE(s.run_ahead >= 0 && s.run_ahead <= 4);
        EXPECT_TRUE(s.window_width == 960 || s.window_width == 1280 || s.window_width == 1600 ||
                    s.window_width == 1920);
        EXPECT_TRUE(s.supersampling >= 1 && s.supersampling <= 4);
        // The SNES profile has no model list, so the last index is 3.
        EXPECT_TRUE(s.screen_model >= 0 && s.screen_model <= 3);
        EXPECT_TRUE(s.texture_filter == 0 || s.texture_filter == 1);
        EXPECT_TRUE(s.fmv_filter >= 1 && s.fmv_filter <= 4);
        EXPECT_TRUE(s.renderer_index == 0 || s.renderer_index == 1);
        // has_vrr is off, so mode 4 must not appear.
        EXPECT_TRUE(s.vsync >= 1 && s.vsync <= 3);
        EXPECT_TRUE(s.display_aspect == 0 || s.display_aspect == 2);
        EXPECT_TRUE(s.deadzone[0] % 5 == 0 && s.deadzone[0] >= 0 && s.deadzone[0] <= 50);
        EXPECT_EQ(s.deadzone[1], s.deadzone[0]);
        // Random bytes can form a NaN, which fails both comparisons, so this also checks that init
        // replaces one.
        EXPECT_TRUE(s.mouse_sensitivity >= 0.01f && s.mouse_sensitivity <= 0.5f);
        EXPECT_TRUE(s.gyro_sensitivity >= 0.25f && s.gyro_sensitivity <= 4.0f);
        EXPECT_TRUE(s.frame_blend == 0 || s.frame_blend == 1);
        EXPECT_FALSE(s.linear_filtering && s.sharp_scaling);
        // The host gives no fast-forward range, so minimum and maximum are both 2 and no other
        // value is left.
        EXPECT_EQ(s.fast_forward, 2);
        // The random bytes may hold no zero at all; a length below the array size shows that init
        // has ended the text inside it.
        EXPECT_LT(std::strlen(s.player_name), sizeof s.player_name);
        EXPECT_LT(std::strlen(s.pad_guid[7]), sizeof s.pad_guid[7]);
        EXPECT_LT(std::strlen(model->player_name_edit), sizeof model->player_name_edit);
    }
}
