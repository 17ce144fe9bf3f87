/*
 * Covers the lobby mods dialog as guest and host see it, the dialog for files a player still has
 * to choose, and the texts the room page builds from both. Two fakes supply the data: room holds
 * the lobby's plan, its members and the state of transfers, while mods holds what is installed on
 * this machine. A guest's view comes from setting the plan against the installed mods; the host's
 * view edits the installed features and tells the room that they changed.
 */
#include "launcher/pages/lumo_np_mods.h"

#include "launcher/lumo_model.h"
#include "launcher/pages/lumo_np_launch.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/fake_online_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Starts with a chosen game, a guest's role and one package whose feature has two files. Base ROM
// is marked as required and Texture pack is not, which is why only the first is asked for later.
// Both providers must be in the description before build().
struct ModsFixture : PageFixture {
    FakeOnlineProvider room;
    FakeModProvider mods;
    ModsFixture() {
        mods.offer_resources();
        desc.mods = mods.table();
        desc.netplay = &room.table;
        desc.netplay_available = 1;
        build();
        model->game_selected = 1;
        std::snprintf(model->game_size_text, sizeof model->game_size_text, "2.0 MB");
        mods.add_package("pkg", "1.0");
        FakeModFeature& x = mods.add_feature("pkg", "feat", "Big Heads");
        mods.add_resource(x, "rom", "Base ROM", true);
        mods.add_resource(x, "pack", "Texture pack", false);
        model->lobby_mods_open = 1;
        room.is_host = 0;
    }
    // The plan and its states are parallel lists, so they grow together. In plan_state -1 means no
    // download, -2 a failed one, and 40 a transfer in progress. Finish with the returned reference
    // before adding another entry, since growing the list may move its entries.
    LumoLobbyModEntry& plan(const char* id, const char* name, int installed) {
        room.plan.push_back(fake_plan_entry(id, name, installed));
        room.plan_state.push_back(-1);
        return room.plan.back();
    }
    std::string lobby(bool host) {
        return draw([&] { lumo_page_lobby_mods(model.get(), &theme, &room.table, host); });
    }
    // Clicks the first row's switch of the host's list.
    void click_first_switch() {
        lobby(true); // a modal takes its place once it knows its size
        ImGuiWindow* list = page_child("##lobby_mod_list");
        ASSERT_TRUE(list);
        // Half a frame height in from the list's top left corner falls on the switch, whatever the
        // font size.
        const float half = ImGui::GetFrameHeight() * 0.5f;
        page_click(ui, ImVec2(list->DC.CursorStartPos.x + half, list->DC.CursorStartPos.y + half),
                   [&] { host([&] { lumo_page_lobby_mods(model.get(), &theme, &room.table, true); }); });
    }
    // scope picks a row by its plan index, needed because every row's button is labelled "##get".
    // The default of -1 is for buttons that belong to no row.
    bool press_lobby(const char* window, const char* label, bool host, int scope = -1) {
        return press(window, label,
                     [&] { lumo_page_lobby_mods(model.get(), &theme, &room.table, host); }, scope);
    }
    // Draws a frame before looking, so each call also moves the dialog on by one frame.
    bool needed_shown(bool host) {
        needed(host);
        return page_window("Mod files needed") != nullptr;
    }
    std::string needed(bool host) {
        return draw([&] { lumo_page_mod_files_needed(model.get(), &theme, &room.table, host); });
    }
};

TEST(NpModsTest, GuestSeesMissingModsATransferAndItsFailure) {
    ModsFixture f;
    // Each line of host_runs is shown with a "host runs:" of its own.
    std::snprintf(f.plan("pkg", "Big Heads", 1).host_runs, 192, "patch sprites\nhook audio");
    f.plan("music", "Music Pack", 0);
    // A status text takes the place of "not installed" behind the version.
    std::snprintf(f.plan("hd", "HD Pack", 0).status, 96, "made for another image");
    f.plan("gone", "Locked Away", 1); // installed but not usable here: skipped
    f.room.plan_state[1] = 40;
    f.room.mods_missing = 2;
    f.room.transfer_progress = 40;
    f.room.transfer_error = "package hash does not match what the host announced";
    f.mods.add_package("gone", "1.0");
    FakeModFeature& locked = f.mods.add_feature("gone", "x", "Locked");
    // Together with set_locks_unavailable() below, this makes the installed feature unusable here,
    // which hides its plan entry.
    locked.info.not_available = 1;
    f.mods.set_locks_unavailable(true);

    const std::string text = f.lobby(false);
    for (const char* part :
         {"The host picks this lobby's mods.", "OK", "Big Heads", "1.0", "host runs: patch sprites",
          "host runs: hook audio", "--", "Music Pack", "1.0  \xE2\x80\x94 not installed",
          "1.0  \xE2\x80\x94 made for another image",
          "2 mod(s) unavailable. The match cannot start until they are.",
          "One or more mods target a different dump of this game",
          "Download All fetches the 2 missing mod(s)",
          "Transfer failed: package hash does not match what the host announced"})
        EXPECT_TRUE(has(text, part)) << part << "\n" << text;
    EXPECT_FALSE(has(text, "Locked Away"));
    EXPECT_FALSE(has(text, "[ Download All ]")); // a transfer runs: Cancel instead
    // While a transfer runs the dialog offers Cancel where Download All would be.
    ASSERT_TRUE(f.press_lobby("Lobby Mods", "Cancel", false));
    EXPECT_EQ(f.room.transfers_cancelled, 1);

    // A failed row and the row's own button.
    f.room.transfer_progress = -1;
    f.room.plan_state[1] = -2;
    EXPECT_TRUE(has(f.lobby(false), "1.0  \xE2\x80\x94 download failed"));
    // -2 from the provider means that another download is running and gets its own message. Any
    // other failure, such as the 5 below, gets the general one.
    f.room.download_one_result = -2;
    ASSERT_TRUE(f.press_lobby("##lobby_plan_list", "##get", false, 1));
    // The button passes the plan index, here 1 for Music Pack. The fake records the request
    // although it refuses it.
    EXPECT_EQ(f.room.downloads, std::vector<int>{1});
    EXPECT_STREQ(f.model->mods_status,
                 "Already downloading \xE2\x80\x94 let it finish, then get Music Pack.");
    f.room.download_one_result = 5;
    ASSERT_TRUE(f.press_lobby("##lobby_plan_list", "##get", false, 1));
    EXPECT_STREQ(f.model->mods_status, "Could not start the download for Music Pack.");

    f.room.download_all_result = 1;
    ASSERT_TRUE(f.press_lobby("Lobby Mods", "Download All", false));
    EXPECT_STREQ(f.model->mods_status,
                 "The download did not start. Leave and re-join to be offered these mods, or "
                 "install them yourself.");
    // A start that succeeds also clears the message left by the failed one.
    f.room.download_all_result = 0;
    ASSERT_TRUE(f.press_lobby("Lobby Mods", "Download All", false));
    EXPECT_STREQ(f.model->mods_status, "");
}

TEST(NpModsTest, APackageThatDoesNotMatchTheAnnouncedHashFailsTheTransfer) {
    ModsFixture f;
    f.plan("music", "Music Pack", 0);
    f.room.mods_missing = 1;
    f.room.announced_hash = {"sha256:aa11"};
    // The hashes differ, so the download starts but its package is turned down.
    f.room.received_hash = {"sha256:ff00"};
    f.lobby(false);
    ASSERT_TRUE(f.press_lobby("##lobby_plan_list", "##get", false, 0));
    const std::string text = f.lobby(false);
    EXPECT_TRUE(has(text, "1.0  \xE2\x80\x94 download failed")) << text;
    EXPECT_TRUE(has(text, "Transfer failed: the package does not match the hash its host announced"))
        << text;
    // Starting the download worked, so the error appears as a failed transfer and the status line
    // stays empty.
    EXPECT_STREQ(f.model->mods_status, "");
}

TEST(NpModsTest, GuestPlanEndings) {
    // plan tells whether there is an entry at all, missing whether it lacks its mod, and downloads
    // whether the provider can fetch mods. The not_shown text "[ Download" matches both the row's
    // button and Download All.
    struct Case {
        int plan, missing, downloads;
        const char* shown;
        const char* not_shown;
    };
    for (const Case& c :
         {Case{1, 0, 1, "You have every mod this lobby needs.", "[ Download"},
          Case{0, 0, 1, "The host has not enabled any mods \xE2\x80\x94 vanilla match.",
               "You have every mod"},
          Case{1, 1, 0, "This build cannot download mods from the host yet.", "[ Download"},
          Case{1, 1, 1, "[ Download ]", "[ Download All ]"}}) {
        ModsFixture f;
        if (c.plan) f.plan("pkg", "Big Heads", c.missing ? 0 : 1);
        f.room.mods_missing = c.missing;
        f.room.can_download = c.downloads;
        const std::string text = f.lobby(false);
        EXPECT_TRUE(has(text, c.shown)) << c.shown << "\n" << text;
        // One failure ends the test here, so that later cases do not add their page texts to the
        // output.
        if (::testing::Test::HasFailure()) return;
        EXPECT_FALSE(has(text, c.not_shown)) << c.not_shown << "\n" << text;
    }
}

TEST(NpModsTest, HostPicksFeaturesAndTellsTheProvider) {
    ModsFixture f;
    // This is the path the file dialog returns when enabling the feature asks for its required
    // file.
    FakeDialogs::answer = "/games/base.sfc";
    const std::string text = f.lobby(true);
    EXPECT_TRUE(has(text, "Everyone in this lobby runs the mods you pick here.")) << text;
    EXPECT_TRUE(has(text, "Big Heads")) << text;
    EXPECT_TRUE(has(text, "(pkg 1.0)")) << text;
    f.click_first_switch();
    EXPECT_TRUE(f.mods.features[0].info.enabled);
    EXPECT_EQ(f.room.mods_changed, 1);
    // Turning it on asked for its required file.
    EXPECT_STREQ(f.mods.features[0].resources[0].path, "/games/base.sfc");

    // The feature is on by now, so this click tries to turn it off. That goes through the same
    // provider call, and its refusal must reach the status line without telling the room of a
    // change.
    f.mods.fail("provider_feature_enable", "That feature is locked.");
    f.click_first_switch();
    EXPECT_STREQ(f.model->mods_status, "That feature is locked.");
    EXPECT_EQ(f.room.mods_changed, 1);
    EXPECT_TRUE(has(f.lobby(true), "That feature is locked."));

    ASSERT_TRUE(f.press_lobby("Lobby Mods", "Close", true));
    EXPECT_EQ(f.model->lobby_mods_open, 0);
}

TEST(NpModsTest, HostWithoutFeaturesAndPagesWithoutProviders) {
    ModsFixture f;
    f.mods.features.clear();
    EXPECT_TRUE(has(f.lobby(true), "No mod features installed."));
    // Every online slot absent: the guest plan draws its fallback.
    LumoNetplayProvider empty{};
    // A provider with every slot null must still give the guest a page, the one for an empty plan.
    const std::string text =
        f.draw([&] { lumo_page_lobby_mods(f.model.get(), &f.theme, &empty, false); });
    EXPECT_TRUE(has(text, "vanilla match.")) << text;
    EXPECT_TRUE(lumo_np_needed_files(f.model.get(), &empty).empty());
    // No mod provider: no modal at all.
    PageFixture bare;
    // This fixture has no mod provider, so the dialog must stay away even though its open flag is
    // set.
    bare.build();
    bare.model->lobby_mods_open = 1;
    EXPECT_FALSE(has(
        bare.draw([&] { lumo_page_lobby_mods(bare.model.get(), &bare.theme, &empty, false); }),
        "vanilla"));
}

TEST(NpModsTest, NeededFilesOpenOnceAndAgainOnlyWhenTheListGrows) {
    ModsFixture f;
    // The keys are separated by commas. The empty one and the repeated one are dropped, leaving
    // one feature and its one required file.
    std::snprintf(f.plan("pkg", "Big Heads", 1).resource_keys, 192, "feat,,feat");
    f.plan("pkg", "Not installed", 0).resource_keys[0] = 'x';

    // The second entry is not installed, so its key adds nothing to the list.
    const std::vector<LumoModLobbyEntry> needed = lumo_np_needed_files(f.model.get(), &f.room.table);
    ASSERT_EQ(needed.size(), 1u);
    EXPECT_EQ(needed[0].package_name, "Big Heads");
    EXPECT_STREQ(needed[0].resource.label, "Base ROM");

    std::string text = f.needed(false);
    EXPECT_TRUE(has(text, "The host enabled mods that use files from your own copy")) << text;
    EXPECT_TRUE(has(text, "Base ROM")) << text;
    EXPECT_TRUE(has(text, "(Big Heads)")) << text;
    EXPECT_TRUE(has(text, "Not selected")) << text;
    EXPECT_TRUE(has(text, "Select file")) << text;
    f.needed(false); // a modal takes its place once it knows its size
    // Later puts the dialog off for the list as it stands; the two checks below make sure it does
    // not come back by itself.
    ASSERT_TRUE(f.press("Mod files needed", "Later",
                        [&] { lumo_page_mod_files_needed(f.model.get(), &f.theme, &f.room.table, false); }));
    f.needed(false); // the frame that closes it
    EXPECT_FALSE(f.needed_shown(false));
    EXPECT_FALSE(f.needed_shown(false));

    // A second required file: it opens again, for the host with the host's words.
    f.mods.add_resource(f.mods.features[0], "music", "Music file", true);
    text = f.needed(true);
    EXPECT_TRUE(has(text, "Mods enabled for this lobby use files from your own copy")) << text;
    EXPECT_TRUE(has(text, "Music file")) << text;
    LumoLobbyRoomView v;
    // The room page takes the same list from the snapshot, as a count and as names joined with
    // commas.
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    EXPECT_EQ(v.local_needed_count, 2);
    EXPECT_STREQ(v.local_needed_names, "Base ROM, Music file");

    // Every file chosen: nothing needed, and the modal closes.
    for (ModResourceInfo& r : f.mods.features[0].resources)
        r.valid = 1;
    // The dialog notices in this frame that nothing is needed any more, and the check below draws
    // the next.
    f.needed(true);
    EXPECT_FALSE(f.needed_shown(true));
}

TEST(NpModsTest, MemberHintsNameTheirResourcesOnce) {
    ModsFixture f;
    f.mods.add_package("other", "2.0");
    FakeModFeature& y = f.mods.add_feature("other", "plain", "Plain");
    (void)y;
    // Hints are package/feature pairs separated by semicolons. pkg/feat turns into its required
    // file's label, and the repeat is dropped. other/plain has no files, so its feature key stands
    // in. nokey has no slash and is left out.
    EXPECT_EQ(lumo_np_member_hint_labels(f.model.get(), "pkg/feat;;pkg/feat;other/plain;nokey", 256),
              "Base ROM, plain");
    char unterminated[8];
    // Exactly eight characters fill the array and leave no room for a terminator, so the size
    // argument alone ends the reading.
    std::memcpy(unterminated, "pkg/feat", 8);
    EXPECT_EQ(lumo_np_member_hint_labels(f.model.get(), unterminated, sizeof unterminated),
              "Base ROM");

    f.room.members.push_back(fake_member(0, "Host", "", 1));
    LumoNetplayMember guest = fake_member(1, "Ann", "");
    guest.ready = 1;
    guest.mods_known = 1;
    guest.files_to_select = 1;
    std::snprintf(guest.mod_hint, sizeof guest.mod_hint, "pkg/feat");
    LumoNetplayMember lacking = guest;
    std::snprintf(lacking.name, sizeof lacking.name, "Bo");
    lacking.seat = 2;
    // Bo differs from Ann in lacking a mod. That makes him not ready in spite of the ready flag,
    // and keeps him out of the list of players who still have files to choose, so each list ends
    // up with one name.
    lacking.mods_missing = 1;
    f.room.members.push_back(guest);
    f.room.members.push_back(lacking);
    f.room.seat_count = 3;
    LumoLobbyRoomView v;
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    EXPECT_EQ(v.needs_files_count, 1);
    EXPECT_STREQ(v.needs_files_text, "Ann (Base ROM)");
    EXPECT_EQ(v.not_ready_count, 1);
    EXPECT_STREQ(v.not_ready_names, "Bo");
}

} // namespace

namespace {

// Every text of the plan and the members filled to the end with no terminator, and hints
// that are all separators: nothing is read past a field.
TEST(NpModsTest, UnterminatedProviderTextsStayInsideTheirFields) {
    ModsFixture f;
    // An installed entry has its resource keys read and a missing one shows its status, so both
    // kinds are tried.
    for (int installed = 0; installed < 2; ++installed) {
        LumoLobbyModEntry& e = f.plan("", "", installed);
        std::memset(e.package_id, 'p', sizeof e.package_id);
        std::memset(e.version, 'v', sizeof e.version);
        std::memset(e.name, 'n', sizeof e.name);
        std::memset(e.status, 'i', sizeof e.status);
        std::memset(e.host_runs, 'h', sizeof e.host_runs);
        std::memset(e.resource_keys, ',', sizeof e.resource_keys);
    }
    f.room.mods_missing = 1;
    // Longer than the page's buffer: 255 of the 300 characters are shown, which leaves room for a
    // terminator.
    f.room.transfer_error = std::string(300, 'e');
    const std::string text = f.lobby(false);
    EXPECT_TRUE(has(text, std::string(64, 'n').c_str())) << text;
    // Finding 64 letters but not 65 pins the length to the whole field and no further.
    EXPECT_FALSE(has(text, std::string(65, 'n').c_str())) << text;
    EXPECT_TRUE(has(text, ("host runs: " + std::string(192, 'h')).c_str())) << text;
    EXPECT_TRUE(has(text, ("Transfer failed: " + std::string(255, 'e')).c_str())) << text;
    // Keys made of nothing but commas name no feature, so no file is needed.
    EXPECT_TRUE(lumo_np_needed_files(f.model.get(), &f.room.table).empty());

    LumoNetplayMember guest = fake_member(1, "", "");
    std::memset(guest.name, 'g', sizeof guest.name);
    std::memset(guest.mod_hint, ';', sizeof guest.mod_hint);
    guest.mods_known = 1;
    guest.files_to_select = 3;
    f.room.members.push_back(guest);
    LumoLobbyRoomView v;
    lumo_np_room_snapshot(f.model.get(), &f.room.table, &v);
    // The hint holds only separators, so the brackets stay empty behind the full 64-letter name.
    EXPECT_EQ(std::string(v.needs_files_text), std::string(64, 'g') + " ()");
}

} // namespace
