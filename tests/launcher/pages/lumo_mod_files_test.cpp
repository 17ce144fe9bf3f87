/*
 * Checks how the mods page handles folders and the files that mod features need. Paths are turned
 * into file addresses and folders are vetted before being opened; required files are asked for
 * through a fake dialog and handed to a fake provider, and the page's text shows which of them can
 * be cleared. FilesFixture gives the later tests one feature with three files, required, optional,
 * required, and they reach these by index, so that order matters. The dialog's answer is static
 * and outlives a test, so a test sets it before it relies on it.
 */
#include "launcher/pages/lumo_mod_files.h"

#include "launcher/lumo_model.h"
#include "launcher/lumo_online_provider.h"
#include "launcher/pages/lumo_mods_page.h"
#include "support/fake_mod_provider.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// A drive letter gets an empty host and so three slashes, while a network path gives its server
// name as the host after two. Bytes outside the plain set are escaped one by one: the two bytes of
// the accented letter become %C3%A9, and # becomes %23 because it would otherwise start a
// fragment.
TEST(ModFilesTest, FileAddressesForDrivesNetworkAndUnixPaths) {
    const struct {
        const char* path;
        const char* uri;
    } cases[] = {
        {"C:\\Games\\mods\\hd pack", "file:///C:/Games/mods/hd%20pack"},
        {"\\\\server\\share\\x", "file://server/share/x"},
        {"/home/u/x", "file:///home/u/x"},
        {"/home/u/caf\xc3\xa9 #1", "file:///home/u/caf%C3%A9%20%231"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(lumo_mods_file_uri(c.path), c.uri) << c.path;

    // A relative folder is named from the working folder.
    const std::string here = lumo_mods_file_uri(std::filesystem::current_path().c_str());
    // Dot parts are resolved as well: both spellings must end in the same address.
    for (const char* relative : {"relative/dir", "./a/../relative/dir"})
        EXPECT_EQ(lumo_mods_file_uri(relative), here + "/relative/dir") << relative;
}

// A plain file and a link are refused alike, even though the link leads to a real folder.
TEST(ModFilesTest, OnlyARealFolderOpens) {
    TempDir dir;
    const std::filesystem::path root = dir.path(), folder = root / "pack";
    std::filesystem::create_directory(folder);
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before it is looked at.
    std::ofstream(root / "file.bin") << "x";
    std::filesystem::create_directory_symlink(folder, root / "link");

    std::string uri, error;
    EXPECT_TRUE(lumo_mods_folder_uri(folder.c_str(), &uri, &error));
    EXPECT_EQ(uri, lumo_mods_file_uri(folder.c_str()));
    for (const char* name : {"file.bin", "link"}) {
        EXPECT_FALSE(lumo_mods_folder_uri((root / name).c_str(), &uri, &error));
        EXPECT_EQ(error, "The selected folder does not exist.") << name;
        // The address still held the good folder from the call above, so an empty one shows that a
        // refusal clears it.
        EXPECT_EQ(uri, "");
    }
    EXPECT_FALSE(lumo_mods_folder_uri("", &uri, &error));
    EXPECT_EQ(error, "No folder selected.");
}

struct FilesFixture : PageFixture {
    FakeModProvider fake;
    FilesFixture() {
        // The provider has to be set up and entered in the host description before build makes the
        // model from it.
        fake.offer_resources();
        desc.mods = fake.table();
        build("/games/game.sfc");
        model->game_selected = 1;
        fake.add_package("pkg", "1.0");
        FakeModFeature& x = fake.add_feature("pkg", "feat", "Feature");
        // The last argument marks a file as required. The index follows the order of these calls:
        // 0 Base ROM, 1 Texture pack, 2 Music file.
        fake.add_resource(x, "rom", "Base ROM", true);
        fake.add_resource(x, "pack", "Texture pack", false);
        fake.add_resource(x, "music", "Music file", true);
    }
};

TEST(ModFilesTest, SwitchingOnAsksForEachMissingRequiredFileUntilACancel) {
    FilesFixture f;
    FakeDialogs::answer = "/data/base.sfc";
    // A copy of the feature's description, so the call does not work on the record that the
    // provider changes meanwhile.
    const ModFeatureInfo feature = f.fake.features[0].info;
    const std::string before = FakeDialogs::answer;
    lumo_mods_run_op(f.model.get(), &feature, true);
    // The dialog answers at once, with the same path for both required files; the optional
    // one between them is not asked for.
    EXPECT_EQ(f.fake.calls_of("provider_feature_resource_set_path").size(), 2u);
    EXPECT_EQ(std::string(f.fake.features[0].resources[0].path), before);
    EXPECT_EQ(std::string(f.fake.features[0].resources[2].path), before);
    EXPECT_STREQ(f.model->mods_status, "Music file verified. Changes apply on PLAY.");

    // Cancelling the second file names it.
    f.fake.features[0].resources[2].path[0] = 0;
    f.fake.features[0].resources[2].valid = 0;
    // An empty answer plays the part of a dialog closed without a choice.
    FakeDialogs::answer.clear();
    lumo_mods_ask_required(f.model.get(), "pkg", "feat", 0);
    EXPECT_STREQ(f.model->mods_status, "Music file not selected. Select it under Files before PLAY.");
    EXPECT_EQ(FakeDialogs::last_title, "Music file");

    // A refusal leaves the provider's text.
    FakeDialogs::answer = "/data/bad.ogg";
    f.fake.fail("provider_feature_resource_set_path", "Not an OGG file.");
    lumo_mods_ask_required(f.model.get(), "pkg", "feat", 0);
    EXPECT_STREQ(f.model->mods_status, "Not an OGG file.");
}

TEST(ModFilesTest, LobbyListsNameRequiredFilesOnce) {
    FilesFixture f;
    std::vector<std::string> labels;
    // Asking twice for one key must not list a file twice, and the optional Texture pack stays
    // out. A key whose feature the provider does not know adds the part after the slash, "plain";
    // a key without a slash adds nothing.
    lumo_mods_entries_for_key(f.fake.table(), &labels, "pkg/feat");
    lumo_mods_entries_for_key(f.fake.table(), &labels, "pkg/feat");
    lumo_mods_entries_for_key(f.fake.table(), &labels, "pkg/plain");
    lumo_mods_entries_for_key(f.fake.table(), &labels, "no-slash");
    EXPECT_EQ(labels, (std::vector<std::string>{"Base ROM", "Music file", "plain"}));

    // With Base ROM valid, only Music file is still missing, so two identical calls must leave a
    // single entry.
    f.fake.features[0].resources[0].valid = 1;
    LumoLobbyModEntry entry{};
    std::snprintf(entry.package_id, sizeof entry.package_id, "pkg");
    std::snprintf(entry.name, sizeof entry.name, "Package");
    std::vector<LumoModLobbyEntry> entries;
    lumo_mods_collect_entries(f.fake.table(), &entry, &entries, "feat");
    lumo_mods_collect_entries(f.fake.table(), &entry, &entries, "feat");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_STREQ(entries[0].resource.label, "Music file");
    EXPECT_EQ(entries[0].package_name, "Package");
}

// Base ROM and Texture pack have a path and Music file has none, so both "Change file" and "Select
// file" appear. Two files could be cleared, but only the optional one may offer it.
TEST(ModFilesTest, FilesBlockOffersClearOnlyForOptionalFiles) {
    FilesFixture f;
    std::snprintf(f.fake.features[0].resources[0].path, 1024, "/data/base.sfc");
    std::snprintf(f.fake.features[0].resources[1].path, 1024, "/data/pack.zip");
    const ModFeatureInfo feature = f.fake.features[0].info;
    const std::string text =
        f.draw([&] { lumo_page_mod_files(f.model.get(), &f.theme, "pkg", &feature); });
    EXPECT_NE(text.find("Texture pack (optional)"), std::string::npos);
    EXPECT_NE(text.find("Change file"), std::string::npos);
    EXPECT_NE(text.find("Select file"), std::string::npos);
    size_t clears = 0;
    // Steps one character past each hit, so every occurrence is counted once and the loop ends
    // when find gives npos.
    for (size_t at = text.find("Clear selection"); at != std::string::npos;
         at = text.find("Clear selection", at + 1))
        ++clears;
    EXPECT_EQ(clears, 1u);
}

} // namespace
