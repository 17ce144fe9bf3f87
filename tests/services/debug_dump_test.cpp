// The frame BMPs, the frame dump and the state dump: which files appear when, and what they
// hold.
#include "services/debug_dump.h"

#include "machine_fixture.h"
#include "rom_runner.h"
#include "support/temp_dir.h"

#include "runtime/frame.h"
#include "services/bmp_file.h"
#include "services/hashes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <unistd.h>

namespace {

// Gives bare names of files and folders alike, without descending. The set makes comparisons
// independent of the directory's order.
std::set<std::string> files_in(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Sets variables for one scope. The destructor removes them and does not bring back an earlier
// value.
class Env {
  public:
    Env(std::initializer_list<std::pair<const char*, const char*>> vars) {
        for (const auto& [name, value] : vars) {
            names_.push_back(name);
            setenv(name, value, 1);
        }
    }
    ~Env() {
        for (const char* name : names_)
            unsetenv(name);
    }

  private:
    // Only the pointers are kept, so the names must outlive the object, as string literals do. The
    // values may be temporaries, because setenv copies them.
    std::vector<const char*> names_;
};

class FrameBmps : public ::testing::Test {
  protected:
    // The hook counts calls and remembers what it has written across tests, so each case must
    // start from zero.
    void SetUp() override { diag_frame_bmp_reset(); }
    void TearDown() override {
        diag_frame_bmp_reset();
        g_frame_counter = 0;
    }
    // The output pitch is 16 bytes, or four pixels, for a picture two pixels wide. Row 1 therefore
    // starts at output_[4], and a copy that ignored the pitch would put it at output_[2].
    void present() { diag_frame_bmp_hook(output_.data(), 16, picture_, 2, 2); }

    TempDir dir_;
    u32 picture_[4] = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    std::vector<u32> output_ = std::vector<u32>(8, 0);
};

TEST_F(FrameBmps, CopiesAtThePitchAndRewritesTheSingleFileEverySixtiethCall) {
    const std::string path = dir_.file("one.bmp");
    Env env{{"KORVATH_FRAME_BMP", path.c_str()}};
    // The first 59 calls write nothing; the 60th does.
    for (int call = 1; call < 60; ++call)
        present();
    EXPECT_FALSE(std::filesystem::exists(path));
    present();
    EXPECT_EQ(read_bytes(path), bmp_file_encode(picture_, 8, 2, 2, 32, BmpRowOrder::TopDown));
    EXPECT_EQ(output_[4], 0x708090u) << "row 1 at the output pitch";
    // With the file gone, its return at call 120 proves a second write.
    std::filesystem::remove(path);
    for (int call = 61; call < 120; ++call)
        present();
    EXPECT_FALSE(std::filesystem::exists(path));
    present();
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST_F(FrameBmps, SingleFileAtAFrameIsWrittenOnce) {
    const std::string path = dir_.file("at.bmp");
    Env env{{"KORVATH_FRAME_BMP", path.c_str()}, {"KORVATH_FRAME_BMP_FRAME", "5"}};
    g_frame_counter = 4;
    present();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The counter jumps from 4 to 7 and never equals 5. The picture is still due, so the test is
    // for reaching the frame, not for matching it.
    g_frame_counter = 7;
    present();
    ASSERT_TRUE(std::filesystem::exists(path));
    std::filesystem::remove(path);
    // Frame 8 is past 5 too, but the single picture has been written and must not come again.
    g_frame_counter = 8;
    present();
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(FrameBmps, SeriesFollowsStartStepAndEnd) {
    Env env{{"KORVATH_FRAME_BMP_DIR", dir_.path().c_str()},
            {"KORVATH_FRAME_BMP_START", "100"},
            {"KORVATH_FRAME_BMP_STEP", "50"},
            {"KORVATH_FRAME_BMP_END", "200"}};
    // Frames 0 to 149 pass the start at 100 and stop just short of the next picture at 150.
    for (u32 f = 0; f <= 149; ++f) {
        g_frame_counter = f;
        present();
    }
    EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"frame_000100.bmp"}));
    // A counter that jumps ahead writes each frame it passed.
    g_frame_counter = 260;
    // From 150 on, the jump to 260 passes 150, 200 and 250. The end at 200 is inclusive, so 200 is
    // written and 250 is not.
    present();
    EXPECT_EQ(files_in(dir_.path()),
              (std::set<std::string>{"frame_000100.bmp", "frame_000150.bmp", "frame_000200.bmp"}));
}

// Numbers beyond an int are held at the int's limits, so the series never counts past them.
TEST_F(FrameBmps, SeriesWithAHugeStepWritesItsStartOnly) {
    Env env{{"KORVATH_FRAME_BMP_DIR", dir_.path().c_str()},
            {"KORVATH_FRAME_BMP_START", "1"},
            {"KORVATH_FRAME_BMP_STEP", "9223372036854775807"}};
    // Frame 0 lies before the start and frame 1 is written. With the step held at 2147483647 the
    // next picture would fall on 2147483648, one beyond an int, so even the largest counter must
    // add nothing.
    for (u32 f : {0u, 1u, 2u, 0xFFFFFFFFu}) {
        g_frame_counter = f;
        present();
    }
    EXPECT_EQ(files_in(dir_.path()), (std::set<std::string>{"frame_000001.bmp"}));
}

class FrameDumps : public ::testing::Test {
  protected:
    // framedump_begin installs the global frame callback, so the dump has to end before another
    // test runs frames.
    void TearDown() override { framedump_end(); }
    TempDir dir_;
};

TEST_F(FrameDumps, WritesTheRangeOfFramesWithTheirCrc) {
    const std::string folder = dir_.file("dump");
    // The end is given in hexadecimal, so the range is 10 to 12 with both ends included.
    Env env{{"KORVATH_FRAMEDUMP_START", "10"}, {"KORVATH_FRAMEDUMP_END", "0xC"}};
    ASSERT_TRUE(framedump_begin(folder.c_str()));
    EXPECT_EQ(g_frame_callback, framedump_on_frame);
    std::vector<u8> wram(kWramSize);
    // One frame is offered on either side of the range, and each gets its own first byte so that
    // the dumps differ.
    for (u32 frame = 9; frame <= 13; ++frame) {
        wram[0] = u8(frame);
        framedump_on_frame(frame, wram.data());
        const u32 pixel = frame;
        framedump_write_pixels(frame, &pixel, 4, 1, 1);
    }
    EXPECT_EQ(files_in(folder),
              (std::set<std::string>{"frame_000010.json", "frame_000010_wram.bin",
                                     "frame_000011.json", "frame_000011_wram.bin",
                                     "frame_000012.json", "frame_000012_wram.bin"}))
        << "no pictures without KORVATH_FRAMEDUMP_PIXELS";
    // The loop left 13 in the buffer; setting 11 again rebuilds the memory as it was at frame 11.
    wram[0] = 11;
    char crc[16];
    std::snprintf(crc, sizeof crc, "0x%08X", crc32_compute(wram.data(), wram.size()));
    EXPECT_EQ(read_file(folder + "/frame_000011.json"),
              std::string("{\n  \"frame\": 11,\n  \"wram_size\": 131072,\n  \"crc32_wram\": \"") +
                  crc + "\"\n}\n");
    EXPECT_EQ(read_bytes(folder + "/frame_000011_wram.bin"), wram);
}

// Only the text "1" switches an output on. With pixels "yes" neither the picture nor the video
// files appear, even though video is "1".
TEST_F(FrameDumps, PicturesAndVideoNeedExactlyOne) {
    auto ppu = std::make_unique<Ppu>();
    ppu->vram[1] = 0xABCD;
    ppu->cgram[255] = 0x7FFF;
    ppu->regs.bgmode = 7;
    ppu->regs.hofs[2] = 300;
    ppu->regs.w34sel = 0x21;
    const u32 picture[2] = {1, 2};
    struct Case {
        const char* pixels;
        const char* video;
        std::set<std::string> files;
    };
    const Case cases[] = {
        {"1", nullptr, {"frame_000000.bmp"}},
        {"yes", "1", {}},
        {"1",
         "1",
         {"frame_000000.bmp", "frame_000000_vram.bin", "frame_000000_cgram.bin",
          "frame_000000_ppu.json"}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        Env env{{"KORVATH_FRAMEDUMP_PIXELS", c.pixels}};
        // Env covers only the pixel variable, so this one is removed by hand below, before the
        // next row.
        if (c.video) setenv("KORVATH_FRAMEDUMP_VIDEO", c.video, 1);
        ASSERT_TRUE(framedump_begin(dir.path().c_str()));
        framedump_write_pixels(0, picture, 8, 2, 1);
        framedump_write_video(0, ppu.get());
        EXPECT_EQ(files_in(dir.path()), c.files) << c.pixels << " " << (c.video ? c.video : "-");
        unsetenv("KORVATH_FRAMEDUMP_VIDEO");
        // Only the last row expects the memory files, so the other rows end here.
        if (c.files.size() < 4) continue;
        const std::vector<u8> vram = read_bytes(dir.file("frame_000000_vram.bin"));
        ASSERT_EQ(vram.size(), 65536u);
        // Video memory is dumped as little-endian words: word 1 holds 0xABCD, which puts CD in
        // byte 2 and AB in byte 3.
        EXPECT_EQ(vram[2], 0xCD);
        EXPECT_EQ(vram[3], 0xAB);
        EXPECT_EQ(read_bytes(dir.file("frame_000000_cgram.bin")).size(), 512u);
        // windowsel packs the window registers together, with w34sel in the second byte: 0x21 << 8
        // is 8448. The third hscroll entry is the 300 set above.
        EXPECT_EQ(read_file(dir.file("frame_000000_ppu.json")),
                  "{\"frame\":0,\"bgmode\":7,\"bg_tile_address\":0,\"bg_maps\":[0,0,0,0],"
                  "\"hscroll\":[0,0,300,0],\"vscroll\":[0,0,0,0],\"screen_enabled\":[0,0],"
                  "\"screen_windowed\":[0,0],\"cgadsub\":0,\"cgwsel\":0,\"fixed_color\":0,"
                  "\"windowsel\":8448,\"window_positions\":[0,0,0,0]}\n");
    }
}

class StateDumps : public ::testing::Test {
  protected:
    std::vector<u32> frame_ = std::vector<u32>(260 * 3, 0);
    // Each pixel stores its row from bit 16 up and its column in the low bits, so a dumped byte
    // tells where it came from. Rows are 260 pixels long, four more than the dump keeps.
    StateDumps() {
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 260; ++x)
                frame_[size_t(y * 260 + x)] = u32(y) << 16 | u32(x);
    }
};

// The files of a full dump. Save RAM and a SuperFX board each add one more.
const std::set<std::string> kStateFiles = {"s.fb.bgrx",   "s.fb.bmp",  "s.wram.bin",  "s.vram.bin",
                                           "s.cgram.bin", "s.oam.bin", "s.regs.json", "s.ppuw.tsv",
                                           "s.dma.tsv",   "s.apu.tsv", "s.info.json"};

TEST_F(StateDumps, FileSetWithAndWithoutSaveRam) {
    for (u32 sram : {0u, 2048u}) {
        TempDir dir;
        TestMachine machine(1, patterned_rom(0x8000), sram);
        g_ram[5] = 0x5A;
        DmaChannel& c = machine.dma.channels[7];
        c = DmaChannel{};
        c.mode = 1, c.direction = 1, c.b_address = 0x18, c.a_bank = 0x7E, c.a_address = 0x1234;
        c.size = 0x100, c.hdma_enabled = 1;
        g_frame_counter = 77;
        // The counter, the log's frame and the dump's frame agree on 77, the number the logged
        // write must carry in the table.
        g_ppu_write_log_frame = 77;
        g_ppu_write_log_line = 10;
        ppu_write_log_add(0x420C, 0x03);
        // The 2 is the first column to keep and the 3 the number of rows, while the pitch covers
        // all 260 pixels. Columns 2 to 257 make 256 pixels of four bytes, or 1024 bytes a row.
        ASSERT_EQ(state_dump(dir.path().c_str(), "s", frame_.data(), 260 * 4, 2, 3, 77), 0);
        // The counter is global, so it goes back to zero for the tests that follow.
        g_frame_counter = 0;
        std::set<std::string> expected = kStateFiles;
        if (sram) expected.insert("s.sram.bin");
        EXPECT_EQ(files_in(dir.path()), expected) << sram;
        EXPECT_EQ(read_bytes(dir.file("s.wram.bin"))[5], 0x5A);
        EXPECT_EQ(read_bytes(dir.file("s.oam.bin")).size(), 544u);
        const std::vector<u8> raw = read_bytes(dir.file("s.fb.bgrx"));
        ASSERT_EQ(raw.size(), 3u * 1024);
        // The first kept pixel is column 2 of row 0, so its low byte is 2. One row further on,
        // byte 2 of the pixel holds the row number 1.
        EXPECT_EQ(raw[0], 2) << "rows start at the first column";
        EXPECT_EQ(raw[1024 + 2], 1);
        EXPECT_EQ(read_bytes(dir.file("s.fb.bmp")),
                  bmp_file_encode(frame_.data() + 2, 260 * 4, 256, 3, 24, BmpRowOrder::BottomUp));
        const std::string info = read_file(dir.file("s.info.json"));
        EXPECT_NE(info.find("\"frame\": 77, \"fb_width\": 256, \"fb_height\": 3,"),
                  std::string::npos);
        EXPECT_NE(info.find("\"sram_size\": " + std::to_string(sram) + ","), std::string::npos);
        const std::string regs = read_file(dir.file("s.regs.json"));
        EXPECT_EQ(regs.rfind("{\n  \"frame\": 77,\n", 0), 0u);
        // The registers appear in decimal: 0x18 is 24, 0x7E is 126, 0x1234 is 4660 and 0x100 is
        // 256.
        EXPECT_NE(regs.find("    {\"ch\": 7, \"mode\": 1, \"indirect\": 0, \"fromB\": 1, "
                            "\"bAdr\": 24, \"aBank\": 126, \"aAdr\": 4660, \"indBank\": 0, "
                            "\"size\": 256, \"hdmaActive\": 1}\n  ]\n}\n"),
                  std::string::npos)
            << regs;
        const std::string writes = read_file(dir.file("s.ppuw.tsv"));
        EXPECT_EQ(writes.rfind("# frame\tline\taddr\tvalue\tsource\n", 0), 0u);
        EXPECT_NE(writes.find("\n77\t10\t420C\t03\tcpu\n"), std::string::npos) << writes;
        // Filling in a channel's registers transfers nothing, so the DMA table holds its heading
        // alone.
        EXPECT_EQ(read_file(dir.file("s.dma.tsv")),
                  "# frame\tline\tphase\tchannel\tdir\tsource\tbreg\tdest\tsize\n");
        EXPECT_EQ(read_file(dir.file("s.apu.tsv")).rfind("# frame\tscanline\thclock\tevent", 0),
                  0u);
    }
}

TEST_F(StateDumps, ASuperFxBoardAddsItsStartLog) {
    TempDir dir;
    RomRunner runner("superfx_plot.sfc");
    runner.run_frames(8);
    ASSERT_EQ(state_dump(dir.path().c_str(), "s", nullptr, 0, 0, 0, 8), 0);
    std::istringstream rows(read_file(dir.file("s.gsu.tsv")));
    std::string line;
    ASSERT_TRUE(std::getline(rows, line));
    EXPECT_EQ(line, "# start_master\tstop_master\tclocks\tpc24");
    int count = 0;
    while (std::getline(rows, line)) {
        unsigned long long start = 0, stop = 0;
        long long clocks = 0;
        unsigned pc = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "%llu\t%llu\t%lld\t%06X", &start, &stop, &clocks, &pc), 4)
            << line;
        // A stop of 0 marks a start without a recorded end, and its clocks read -1. Otherwise they
        // are the difference of the two times.
        EXPECT_EQ(clocks, stop ? (long long)(stop - start) : -1) << line;
        ++count;
    }
    EXPECT_GE(count, 1) << "the ROM starts the GSU";
}

TEST_F(StateDumps, WithoutPixelsOrMachine) {
    TempDir dir;
    // Without a machine the video memories and registers have no source and their files are left
    // out. Work RAM is still dumped, and without pixels both frame buffer files are missing too.
    g_machine = nullptr; // whatever an earlier test built
    ASSERT_EQ(state_dump(dir.path().c_str(), "s", nullptr, 0, 0, 0, 3), 0);
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"s.wram.bin", "s.ppuw.tsv", "s.dma.tsv",
                                                           "s.apu.tsv", "s.info.json"}));
    EXPECT_NE(read_file(dir.file("s.info.json")).find("\"fb_height\": 0,"), std::string::npos);
}

TEST_F(StateDumps, EmptyFolderIsTheWorkingFolder) {
    TempDir dir;
    const std::string previous = std::filesystem::current_path().string();
    std::filesystem::current_path(dir.path());
    const int result = state_dump("", "here", nullptr, 0, 0, 0, 0);
    // Restored before the checks, which find the file through the temporary folder's path.
    std::filesystem::current_path(previous);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(std::filesystem::exists(dir.file("here.info.json")));
}

TEST_F(StateDumps, NamesThatLeaveTheFolderAreRefused) {
    TempDir dir;
    const std::string inner = dir.file("dumps");
    std::filesystem::create_directory(inner);
    // The names cover a parent folder, a subfolder, an empty name, a drive prefix and an absolute
    // path. Each must be refused as a whole.
    for (const char* name : {"../escape", "a/b", "..", "", "c:\\x", "/tmp/abs"})
        EXPECT_EQ(state_dump(inner.c_str(), name, nullptr, 0, 0, 0, 0), -1) << name;
    EXPECT_TRUE(files_in(inner).empty());
    // The parent is checked as well, because "../escape" would have left its files there and not
    // in the inner folder.
    EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"dumps"}));
}

// The folder is not created on demand, so no file can be opened and the result is -1.
TEST_F(StateDumps, AFailedFileMakesThePartialResult) {
    TempDir dir;
    EXPECT_EQ(state_dump(dir.file("missing").c_str(), "s", nullptr, 0, 0, 0, 0), -1);
}

} // namespace
