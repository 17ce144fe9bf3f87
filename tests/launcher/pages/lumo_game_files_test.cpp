/*
 * Follows a game file from its path to what the player reads and clicks on the page: its status,
 * the report on a bad file, the picker and its built-in fallback, the cover and the MSU-1 patch
 * offer. The host description is filled in first, the model is built from it, and the page is then
 * drawn so that its text can be searched or a button pressed. Results are read back from the
 * model, the clipboard or the disk. The cover texture and the picker failure flag are globals, so
 * the tests that set them also put them back.
 */
#include "launcher/pages/lumo_game_files.h"

#include "launcher/lumo_game.h"
#include "launcher/pages/lumo_frame_loop.h"
#include "tests/launcher/pages/page_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {
// The content of the one correct ROM. The fixture computes the expected CRC-32 from these bytes,
// so a file of the same size filled with another letter counts as wrong.
const std::string kRomBytes(4096, 'g');

// A page whose host expects the checksum of kRomBytes. The constructor writes the ROM but neither
// builds the model nor chooses the file, so a test can still change desc and then pass its own
// path to build.
struct GamePage : PageFixture {
    std::string rom = dir.file("Glimmerfen.sfc");
    // The lambda captures this, so it is valid only for the object it was made in; a copied page
    // would still draw the first one.
    std::function<void()> page_draw = [this] { lumo_page_game_files(model.get(), &theme, true); };

    explicit GamePage(float width = 1100, float height = 880) : PageFixture(width, height) {
        write_file(rom, kRomBytes);
        desc.has_expected_crc32 = 1;
        desc.expected_crc32 = lumo_crc32(kRomBytes.data(), kRomBytes.size());
    }
    // Draws twice and returns the second text, so that a change which the first draw makes to the
    // page's state already shows in the result.
    std::string frame() {
        draw(page_draw);
        return draw(page_draw);
    }
};

// The status test copies this table and points the second entry's crc32 at a checksum it computes
// at run time.
const LumoKnownDump kDumps[] = {
    {"Glimmerfen (USA)", "", "", "", 1, nullptr},
    {"Glimmerfen (Europe)", "", "", "", 0, "The European release runs at 50 Hz."},
};
} // namespace

TEST(LumoGameFiles, StatusByWhatTheFileIs) {
    const std::string european(4096, 'e');
    // Eight hexadecimal digits and the terminating null. The table entry keeps only a pointer to
    // this buffer, so it has to live as long as dumps.
    char european_crc[9];
    std::snprintf(european_crc, sizeof european_crc, "%08X",
                  lumo_crc32(european.data(), european.size()));
    LumoKnownDump dumps[2] = {kDumps[0], kDumps[1]};
    dumps[1].crc32 = european_crc;
    // The archive row starts with the ZIP local file header signature and goes on with filler, so
    // no real archive is needed. A null name stands for no chosen file.
    const struct {
        const char* name;
        std::string bytes;
        const char* status;
        const char* message; // a part of the message under it; null: no message
    } cases[] = {
        {"Glimmerfen.sfc", kRomBytes, "ROM verified", nullptr},
        {"europe.sfc", european, "Wrong ROM", "This is Glimmerfen (Europe)."},
        {"game.zip", std::string("PK\x03\x04", 4) + std::string(200, 'z'), "Archive, not a ROM",
         "Extract it first"},
        {"empty.sfc", "", "ROM unreadable", "This file is empty."},
        {nullptr, "", "No ROM loaded", nullptr},
    };
    for (const auto& c : cases) {
        GamePage f;
        f.desc.known_dumps = dumps;
        f.desc.known_dump_count = 2;
        std::string path;
        if (c.name) {
            path = f.dir.file(c.name);
            write_file(path, c.bytes);
        }
        // Null, not an empty path, tells build that no game is chosen.
        f.build(c.name ? path.c_str() : nullptr);
        const std::string text = f.frame();
        EXPECT_TRUE(has(text, c.status)) << c.status << "\n" << text;
        // The button comes and goes with the message: it is there for the wrong, archived and
        // empty files, and absent for the verified ROM and when no file is chosen.
        EXPECT_EQ(has(text, "Copy details"), c.message != nullptr) << text;
        if (c.message) {
            EXPECT_TRUE(has(text, c.message)) << text;
        }
        EXPECT_TRUE(has(text, c.name ? c.name : "(none)")) << text; // the File row
        EXPECT_TRUE(has(text, "Browse For ROM")) << text;
    }
}

TEST(LumoGameFiles, CopyDetailsPutsTheReportOnTheClipboard) {
    GamePage f;
    const std::string wrong = f.dir.file("hack.sfc");
    write_file(wrong, std::string(4096, 'h'));
    f.build(wrong.c_str());
    f.frame();
    ASSERT_TRUE(f.press("game", "Copy details", f.page_draw));
    char report[2048];
    lumo_game_report(f.model.get(), report, sizeof report);
    // Without this check, an empty report and an empty clipboard would compare equal and the test
    // would pass.
    ASSERT_TRUE(report[0]);
    EXPECT_STREQ(ImGui::GetClipboardText(), report);
}

// A chosen game that is a file wins over the hint. With no game, the hint is used if it is a file.
// A folder gives no start path in either place, so the picker gets an empty string.
TEST(LumoGameFiles, PickStartsAtTheGameOrAnExistingHintFile) {
    GamePage f;
    const std::string folder = f.dir.file("discs");
    std::filesystem::create_directory(folder);
    const std::string hint = f.dir.file("hint.cue");
    write_file(hint, "FILE");
    const struct {
        const char* game; // chosen game
        const char* hint; // TESSEL_DISC_HINT; null: unset
        std::string start;
    } cases[] = {
        {f.rom.c_str(), hint.c_str(), f.rom},
        {nullptr, hint.c_str(), hint},
        {nullptr, folder.c_str(), ""},
        {folder.c_str(), nullptr, ""},
        {"/no/such/file.sfc", f.dir.file("gone.cue").c_str(), ""},
    };
    for (const auto& c : cases) {
        if (c.hint)
            setenv("TESSEL_DISC_HINT", c.hint, 1);
        else
            unsetenv("TESSEL_DISC_HINT");
        f.build(c.game);
        // The null in the middle is skipped and does not end the list: a count of 3 gives the two
        // patterns checked below.
        const char* patterns[] = {"*.sfc", nullptr, "*.smc"};
        const LumoPickRequest request =
            lumo_game_file_pick_request(f.model.get(), nullptr, patterns, 3, "SNES ROM", true);
        EXPECT_EQ(request.start_path, c.start) << (c.game ? c.game : "(none)");
        EXPECT_EQ(request.title, "Select game file");
        EXPECT_EQ(request.patterns, (std::vector<std::string>{"*.sfc", "*.smc"}));
        EXPECT_TRUE(request.embedded);
    }
    // The environment belongs to the whole process, so a hint left set would reach later tests.
    unsetenv("TESSEL_DISC_HINT");
}

TEST(LumoGameFiles, BrowseSelectsThePickedFile) {
    GamePage f;
    f.build();
    f.frame();
    // The answer has to be in place before the press, because the dialog is opened and answered
    // within it.
    FakeDialogs::answer = f.rom;
    ASSERT_TRUE(f.press("game", "Browse For ROM", f.page_draw));
    EXPECT_EQ(FakeDialogs::last_title, "Select ROM");
    EXPECT_STREQ(f.model->game_path, f.rom.c_str());
    EXPECT_TRUE(has(f.frame(), "ROM verified"));
}

TEST(LumoGameFiles, BuiltInBrowserRowWhenNoDesktopPickerRuns) {
    GamePage f;
    f.build();
    // From here on the fake reports no desktop picker, so the row must change its label and open
    // the built-in browser instead.
    FakeDialogs::install(false);
    std::string text = f.frame();
    EXPECT_TRUE(has(text, "No desktop file picker (zenity/kdialog) found.")) << text;
    ASSERT_TRUE(f.press("game", "Browse For ROM (built-in)", f.page_draw));
    EXPECT_TRUE(lumo_picker_builtin().open);
    EXPECT_FALSE(lumo_picker_builtin().embedded);
    EXPECT_STREQ(lumo_picker_builtin().title, "Select ROM");
    // Closing the browser with a path acts as the player's choice and puts that path into the
    // model.
    lumo_picker_builtin_close(f.rom.c_str());
    EXPECT_STREQ(f.model->game_path, f.rom.c_str());

    // A native dialog that could not run: the same row, with the failure's text.
    FakeDialogs::install(true);
    g_lumo_native_picker_failed = true;
    text = f.frame();
    EXPECT_TRUE(has(text, "The desktop file picker could not run.")) << text;
    g_lumo_native_picker_failed = false;
    EXPECT_FALSE(has(f.frame(), "(built-in)"));
}

// The cover takes the height the rest of the page leaves, and is left out below 96.
TEST(LumoGameFiles, CoverOnlyWhenThereIsRoom) {
    for (const float height : {880.0f, 300.0f}) {
        GamePage f(1100, height);
        f.build(f.rom.c_str());
        // The id 77 is just a marker that drew_texture can look for among the drawn textures.
        g_lumo_textures.boxart = LumoTexture{77, 64, 64};
        f.frame();
        // 400 is not the page's limit; it only tells the tall window (880, cover drawn) from the
        // short one (300, cover left out).
        EXPECT_EQ(drew_texture(77), height > 400) << height;
        g_lumo_textures.boxart = LumoTexture{};
    }
}

TEST(LumoGameFiles, Msu1OfferPatchesACopyBesideTheRom) {
    GamePage f;
    // The explicit length of 15 is needed because the patch holds null bytes: 5 for PATCH, 3 for
    // the offset, 2 for the size, 2 of data and 3 for EOF.
    const std::string ips = f.dir.file("msu1.ips");
    // One record: offset 0, two bytes "MS".
    write_file(ips, std::string("PATCH\x00\x00\x00\x00\x02MSEOF", 15));
    f.desc.msu1_supported = 1;
    f.desc.msu1_patch_path = ips.c_str();
    f.build(f.rom.c_str());
    std::string text = f.frame();
    ASSERT_TRUE(has(text, "MSU-1 patch available")) << text;
    EXPECT_TRUE(has(text, "Patch a copy beside your ROM")) << text;
    ASSERT_TRUE(f.press("msu1_patch_block", "Patch ROM", f.page_draw));
    const std::string patched = f.dir.file("Glimmerfen.msu1.sfc");
    // After patching, the model has moved on to the copy, which differs from the ROM only in its
    // first two bytes.
    EXPECT_STREQ(f.model->game_path, patched.c_str());
    EXPECT_EQ(read_file(patched), "MS" + kRomBytes.substr(2));
    EXPECT_EQ(read_file(f.rom), kRomBytes); // the original is never touched
}
