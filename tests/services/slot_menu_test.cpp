/*
 * Drives the save-state menu through pad words, key codes and made-up times, and checks its
 * selection, messages, canvas pixels and the files it writes. The menu is one set of global state
 * shared by the tests, so the fixture closes it and lets go of the held buttons before each test.
 * open_at then opens it with the chord, releases the chord and walks to an entry. After that a
 * button acts when it goes down, so tests send a pad word of 0 between two presses of the same
 * button. Slot files land in a relative saves folder inside a temporary working directory.
 */
#include "machine_fixture.h"

#include "runtime/frame.h"
#include "runtime/save_ram.h"
#include "runtime/state_file.h"
#include "services/osd.h"
#include "services/slot_menu.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

constexpr u16 kChord = 0x804, kB = 0x001, kUp = 0x010, kDown = 0x020, kA = 0x100, kX = 0x200;

// A closed menu, a machine to save, and a scratch working folder for the slot files.
class SlotMenu : public ::testing::Test {
  protected:
    // Declared first and so destroyed last, after TearDown has left the folder.
    TempDir dir;
    std::string previous;
    TestMachine tm{CHIP_LOROM, patterned_rom(0x8000)};
    GameInfo info{};

    void SetUp() override {
        previous = fs::current_path();
        fs::current_path(dir.path());
        info.save_prefix = "save";
        rt_attach_game_info(&info);
        if (slot_menu_is_open()) slot_menu_close();
        // Closing can leave buttons blocked until they are released, and the chord counts as held
        // until a word without it is seen. These two calls with 0 clear both.
        slot_menu_filter_pad(0);
        slot_menu_try_open(0);
    }
    void TearDown() override {
        if (slot_menu_is_open()) slot_menu_close();
        slot_menu_set_capture(nullptr);
        // info is a member of this fixture, so the runtime must let go of it before the fixture is
        // destroyed.
        rt_attach_game_info(nullptr);
        fs::current_path(previous);
    }
    // Entry must be 0 to 12: the selection wraps inside that range, so another number would loop
    // forever. A failed ASSERT_EQ leaves this helper only, and the calling test goes on.
    void open_at(int entry) {
        ASSERT_EQ(slot_menu_try_open(kChord), 1);
        // The menu first sees the chord held, then released; without this the chord's buttons
        // could still count as down when the test sends its own.
        slot_menu_on_pad(kChord, 0);
        slot_menu_on_pad(0, 0);
        while (slot_menu_selected() != entry)
            slot_menu_move(1);
    }
    static u32 canvas_at(int x, int y) {
        u32* p = nullptr;
        int w = 0, h = 0;
        EXPECT_EQ(slot_menu_image(&p, &w, &h), 1);
        return p[y * w + x];
    }
};

TEST_F(SlotMenu, OpensOnTheChordEdgeOnly) {
    // 0x800 is one half of the chord and does not open the menu.
    EXPECT_EQ(slot_menu_try_open(0x800), 0);
    EXPECT_EQ(slot_menu_try_open(kChord), 1);
    EXPECT_EQ(slot_menu_try_open(kChord), 0) << "already open";
    slot_menu_on_pad(kChord, 0);
    // B is the new button in this word; the chord bits were already down.
    slot_menu_on_pad(kChord | kB, 0); // B closes
    EXPECT_FALSE(slot_menu_is_open());
    EXPECT_EQ(slot_menu_try_open(kChord), 0) << "the chord is still held from before";
    // Opens nothing, but records the release that lets the next chord count as a fresh press.
    EXPECT_EQ(slot_menu_try_open(0), 0);
    EXPECT_EQ(slot_menu_try_open(kChord), 1);
}

TEST_F(SlotMenu, HoldingADirectionRepeatsAfter350ThenEvery90) {
    open_at(0);
    struct Step {
        u16 pad;
        u64 now;
        int selected;
    };
    // The press at 1000 moves at once, 1350 is the first repeat and 1440 and 1530 follow 90 apart.
    // Up at 1531 moves at once and starts its own delay, so 1600, just 69 later, does nothing. The
    // release at 1700 makes 1701 a new press.
    const Step steps[] = {{kDown, 1000, 1}, {kDown, 1349, 1}, {kDown, 1350, 2}, {kDown, 1439, 2},
                          {kDown, 1440, 3}, {kDown, 1530, 4}, {kUp, 1531, 3},   {kUp, 1600, 3},
                          {0, 1700, 3},     {kUp, 1701, 2}};
    for (const Step& s : steps) {
        slot_menu_on_pad(s.pad, s.now);
        EXPECT_EQ(slot_menu_selected(), s.selected) << "at " << s.now;
    }
}

TEST_F(SlotMenu, SelectionWrapsOverThirteenEntriesAndKeysSelect) {
    open_at(0);
    // Steps back from entry 0 to the last one, 12.
    slot_menu_on_key('q', 0);
    EXPECT_EQ(slot_menu_selected(), 12);
    slot_menu_move(1);
    EXPECT_EQ(slot_menu_selected(), 0);
    slot_menu_move(-1);
    EXPECT_EQ(slot_menu_selected(), 12);
    for (auto [key, entry] : {std::pair{'1', 0}, {'9', 8}, {'0', 9}, {'-', 10}, {'=', 11}}) {
        slot_menu_on_key(key, 0);
        EXPECT_EQ(slot_menu_selected(), entry) << char(key);
    }
    // The second argument marks a key repeat; '2' would otherwise select entry 1.
    slot_menu_on_key('2', 1); // repeats are ignored
    EXPECT_EQ(slot_menu_selected(), 11);
    // 27 is the Escape key.
    slot_menu_on_key(27, 0);
    EXPECT_FALSE(slot_menu_is_open());
}

TEST_F(SlotMenu, SavingWritesTheStateAndAThumbnail) {
    std::vector<u32> frame(256 * 224, 0x00336699u);
    slot_menu_feed_frame(frame.data(), 256, 224);
    open_at(2);
    slot_menu_on_pad(kX, 10);
    EXPECT_STREQ(slot_menu_message(), "SAVED SLOT 03");
    EXPECT_TRUE(slot_menu_is_open());
    ASSERT_TRUE(fs::exists("saves/save2.sav"));
    std::ifstream thumb("saves/save2.sav.thumb", std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(thumb), {});
    // A 12-byte header and 128 x 112 pixels of 4 bytes: 12 + 57344 = 57356. The fed frame is
    // halved in both directions.
    EXPECT_EQ(bytes.size(), 57356u);
    EXPECT_EQ(bytes.substr(0, 4), "STHB");
    u32 first_pixel = 0;
    std::memcpy(&first_pixel, bytes.data() + 12, 4);
    EXPECT_EQ(first_pixel, 0xFF336699u) << "scaled with the alpha made opaque";
    // Rows are 112 pixels apart, so this is the same spot of the box one row below the first.
    EXPECT_EQ(canvas_at(108 + 10, 52 + 112 + 10), 0xFF336699u)
        << "the second row shows the thumbnail";
    int w = 0, h = 0;
    EXPECT_EQ(osd_image(nullptr, &w, &h), 1) << "the toast is up";
    // Twelve characters at 16 pixels each plus 8 make 200.
    EXPECT_EQ(w, 16 * 12 + 8) << "Slot 3 saved";
}

TEST_F(SlotMenu, TheTwelfthSlotAndTheQuickSlotAreDifferentFiles) {
    open_at(11);
    slot_menu_on_pad(kX, 10);
    EXPECT_STREQ(slot_menu_message(), "SAVED SLOT 12");
    EXPECT_TRUE(fs::exists("saves/save11.sav"));
    EXPECT_FALSE(fs::exists("saves/savequick.sav"));
    slot_menu_move(1);
    // Releases X, so that the word at time 30 is a new press; without it the quick slot would not
    // be saved.
    slot_menu_on_pad(0, 20);
    slot_menu_on_pad(kX, 30);
    EXPECT_STREQ(slot_menu_message(), "QUICK STATE SAVED");
    EXPECT_TRUE(fs::exists("saves/savequick.sav"));
}

TEST_F(SlotMenu, LoadingAnEmptySlotSaysSoAndStaysOpen) {
    open_at(4);
    slot_menu_on_pad(kA, 10);
    EXPECT_STREQ(slot_menu_message(), "SLOT 05 IS EMPTY");
    EXPECT_TRUE(slot_menu_is_open());
    // The value 1 goes into the state and 2 overwrites it in memory, so reading 1 at the end
    // proves that the load restored work RAM.
    g_ram[9] = 1;
    slot_menu_on_pad(0, 20);
    slot_menu_on_pad(kX, 30);
    g_ram[9] = 2;
    slot_menu_on_pad(0, 40);
    slot_menu_on_pad(kA, 50);
    EXPECT_FALSE(slot_menu_is_open()) << "a successful load closes the menu";
    EXPECT_EQ(g_ram[9], 1);
}

TEST_F(SlotMenu, AForeignShortOrLongThumbnailShowsThePlaceholder) {
    struct Case {
        const char* name;
        u32 width, height;
        size_t pixel_bytes;
        u32 shown;
    };
    const size_t exact = 128 * 112 * 4;
    // Bytes of 0x7F make the pixel 0x7F7F7F7F, shown with its alpha raised to 0xFF. The foreign
    // picture has as many bytes as its own header asks for, so it is turned down for its size
    // alone.
    for (const Case& c : {Case{"fits", 128, 112, exact, 0xFF7F7F7Fu},
                          Case{"foreign size", 160, 144, 160 * 144 * 4, 0xFF242A35u},
                          Case{"one byte short", 128, 112, exact - 1, 0xFF242A35u},
                          Case{"one byte long", 128, 112, exact + 1, 0xFF242A35u}}) {
        fs::create_directories("saves");
        // Gives the slot a state file beside the thumbnail; its content is not loaded here.
        std::ofstream("saves/save0.sav") << "x";
        std::ofstream thumb("saves/save0.sav.thumb", std::ios::binary);
        // Written in little-endian order the first word gives the bytes STHB.
        const u32 header[3] = {0x42485453u, c.width, c.height};
        thumb.write(reinterpret_cast<const char*>(header), sizeof header);
        thumb.write(std::string(c.pixel_bytes, '\x7F').data(), std::streamsize(c.pixel_bytes));
        // The data must be on disk before open_at makes the menu read it.
        thumb.close();
        open_at(0);
        EXPECT_EQ(canvas_at(110, 52 + 10), c.shown) << c.name;
        slot_menu_close();
    }
}

TEST_F(SlotMenu, ASaveFolderTooLongForItsPathsIsRefusedWithoutWriting) {
    const std::string folder = "saves/" + std::string(130, 'f');
    // g_save_dir points into the local string, so it must be set back before the string goes away
    // at the end of the test.
    g_save_dir = folder.c_str();
    std::vector<u32> frame(256 * 224, 0x00336699u);
    slot_menu_feed_frame(frame.data(), 256, 224);
    open_at(2);
    testing::internal::CaptureStdout();
    slot_menu_on_pad(kX, 10);
    const std::string said = testing::internal::GetCapturedStdout();
    EXPECT_STREQ(slot_menu_message(), "SAVE FAILED: SLOT 03");
    // The log counts slots from 0 while the menu message counts from 1.
    EXPECT_NE(said.find("Saving slot 2 refused"), std::string::npos) << said;
    EXPECT_EQ(slot_save_with_thumb(2), 0);
    // Folders may exist afterwards; just regular files count as something written.
    size_t files = 0;
    for (const auto& entry : fs::recursive_directory_iterator("saves"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 0u);
    g_save_dir = "saves";
}

TEST_F(SlotMenu, ButtonsHeldAtCloseStayOutUntilReleased) {
    open_at(0);
    // B closes the menu with Up still down, so both bits are held back. A was not down at that
    // moment and passes at once; a held bit passes again after one word without it, as B does
    // below while Up stays blocked.
    slot_menu_on_pad(kB | kUp, 0);
    ASSERT_FALSE(slot_menu_is_open());
    EXPECT_EQ(slot_menu_filter_pad(kB | kUp | kA), kA);
    EXPECT_EQ(slot_menu_filter_pad(kUp), 0) << "B released, Up still held";
    EXPECT_EQ(slot_menu_filter_pad(kB | kUp), kB);
    EXPECT_EQ(slot_menu_filter_pad(0), 0);
    EXPECT_EQ(slot_menu_filter_pad(kUp), kUp);
}

} // namespace
