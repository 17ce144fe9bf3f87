/*
 * Checks how cartridge save RAM travels between a TestMachine and saves/save.srm, mostly along the
 * paths where something goes wrong. A save goes through save.srm.tmp and moves the previous file
 * to save.srm.bak; the failure tests block one of those steps and then expect the old file to be
 * intact. Paths are relative, so the fixture changes the working folder of the whole process and
 * resets g_save_dir around each test. Error texts are compared in full, which makes the messages
 * part of what is tested.
 */
#include "machine_fixture.h"

#include "runtime/frame.h"
#include "runtime/save_ram.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

// A fresh folder per test; the working folder moves into it for the duration.
class SaveRam : public ::testing::Test {
  protected:
    fs::path dir, previous;
    // The process id and test name keep simultaneous runs apart; remove_all clears what an earlier
    // process with the same id may have left.
    void SetUp() override {
        previous = fs::current_path();
        dir = fs::temp_directory_path() /
              ("orrin-sram-" + std::to_string(getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        fs::current_path(dir);
        g_save_dir = "saves";
    }
    void TearDown() override {
        // Leaves the folder before deleting it, and gives the next test a working folder that
        // still exists.
        fs::current_path(previous);
        std::error_code ec;
        // A test may have made saves/ read-only, and its entries can't be deleted without write
        // permission. The error code also covers tests that never created the folder.
        fs::permissions(dir / "saves", fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(dir, ec);
        g_save_dir = "saves";
    }
};

TEST_F(SaveRam, SavingTwiceKeepsTheFirstAsBackup) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 4);
    std::copy_n("ABCD", 4, tm.sram.begin());
    ASSERT_TRUE(rt_save_sram());
    EXPECT_EQ(read_file("saves/save.srm"), "ABCD");
    std::copy_n("WXYZ", 4, tm.sram.begin());
    ASSERT_TRUE(rt_save_sram());
    EXPECT_EQ(read_file("saves/save.srm"), "WXYZ");
    EXPECT_EQ(read_file("saves/save.srm.bak"), "ABCD");
    EXPECT_FALSE(fs::exists("saves/save.srm.tmp"));

    // Wiping the RAM first means that WXYZ can only come from the file.
    std::fill(tm.sram.begin(), tm.sram.end(), 0);
    rt_load_sram();
    EXPECT_EQ(std::string(tm.sram.begin(), tm.sram.end()), "WXYZ");
}

TEST_F(SaveRam, NoSaveRamSavesNothingAndSucceeds) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000));
    EXPECT_TRUE(rt_save_sram());
    EXPECT_FALSE(fs::exists("saves"));
}

TEST_F(SaveRam, AtomicWriteOfNothingMakesAnEmptyFileAndRefusesBadArguments) {
    // A null pointer is accepted only together with length 0; the last call below pairs it with
    // length 1 and is refused.
    EXPECT_TRUE(rt_write_file_atomic("empty.bin", nullptr, 0));
    EXPECT_TRUE(fs::exists("empty.bin"));
    EXPECT_EQ(fs::file_size("empty.bin"), 0u);
    const u8 byte = 1;
    EXPECT_FALSE(rt_write_file_atomic(nullptr, &byte, 1));
    EXPECT_FALSE(rt_write_file_atomic("", &byte, 1));
    EXPECT_FALSE(rt_write_file_atomic("x.bin", nullptr, 1));
}

TEST_F(SaveRam, ShortFileLoadsWhatIsThereAndSaysSo) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 8);
    fs::create_directories("saves");
    // Three bytes for a RAM of eight: a, b and c arrive although the read is reported as an error,
    // and the fourth byte is 0. The expected string needs its explicit length 4 to include that
    // zero.
    write_file("saves/save.srm", "abc");
    testing::internal::CaptureStderr();
    rt_load_sram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error reading saves/save.srm\n");
    EXPECT_EQ(std::string(tm.sram.begin(), tm.sram.begin() + 4), std::string("abc\0", 4));
}

// Migration copies saves/<id>.srm to saves/save.srm when the latter is missing, and loads it in
// the same call.
TEST_F(SaveRam, LegacyFileIsMigratedOnceAndKept) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 4);
    GameInfo info{};
    info.id = "glimmerfen";
    rt_attach_game_info(&info);
    fs::create_directories("saves");
    write_file("saves/glimmerfen.srm", "OLD!");
    testing::internal::CaptureStderr();
    rt_load_sram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[saves] migrated legacy saves/glimmerfen.srm -> saves/save.srm\n");
    EXPECT_EQ(std::string(tm.sram.begin(), tm.sram.end()), "OLD!");
    EXPECT_EQ(read_file("saves/save.srm"), "OLD!");
    EXPECT_EQ(read_file("saves/glimmerfen.srm"), "OLD!") << "the legacy file stays";
    EXPECT_FALSE(fs::exists("saves/save.srm.tmp"));

    testing::internal::CaptureStderr();
    rt_load_sram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "nothing to migrate the second time";

    // With save.srm gone and the legacy file still present, only the changed folder name can hold
    // the migration back.
    g_save_dir = "elsewhere";
    fs::remove("saves/save.srm");
    testing::internal::CaptureStderr();
    rt_load_sram();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "another save folder never migrates";
    rt_attach_game_info(nullptr);
}

TEST_F(SaveRam, ABackupThatCannotBeReplacedLosesNothing) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 4);
    std::copy_n("GOOD", 4, tm.sram.begin());
    ASSERT_TRUE(rt_save_sram());
    fs::remove("saves/save.srm.bak");
    // The inner folder matters: a directory with contents can be neither deleted by a plain remove
    // nor replaced by renaming a file over it.
    fs::create_directories("saves/save.srm.bak/inside"); // a folder where the backup must go
    std::copy_n("NEW!", 4, tm.sram.begin());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rt_save_sram());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Unable to rotate saves/save.srm to saves/save.srm.bak\n");
    EXPECT_EQ(read_file("saves/save.srm"), "GOOD");
    EXPECT_FALSE(fs::exists("saves/save.srm.tmp"));
}

TEST_F(SaveRam, AnUnwritableTemporaryLosesNothing) {
    TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 4);
    std::copy_n("GOOD", 4, tm.sram.begin());
    ASSERT_TRUE(rt_save_sram());
    // A directory at this path makes opening it for writing fail, so the save has to give up
    // before it touches save.srm.
    fs::create_directories("saves/save.srm.tmp/inside"); // the temporary cannot be created
    std::copy_n("NEW!", 4, tm.sram.begin());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(rt_save_sram());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to write saves/save.srm.tmp\n");
    EXPECT_EQ(read_file("saves/save.srm"), "GOOD");
}

TEST_F(SaveRam, AReadOnlyFolderLosesNothing) {
    // In this style the child process runs the test again from its start, so it builds its own
    // folder, named by its own process id, with the same file and mode before it reaches the
    // statement below.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    fs::create_directories("saves");
    write_file("saves/save.srm", "GOOD");
    chmod("saves", 0555);
    // Root ignores folder permissions, so the save runs as an ordinary user when we are root.
    EXPECT_EXIT(
        {
            if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
            TestMachine tm(CHIP_LOROM, patterned_rom(0x8000), 4);
            std::copy_n("NEW!", 4, tm.sram.begin());
            const bool saved = rt_save_sram();
            std::exit(!saved && read_file("saves/save.srm") == "GOOD" &&
                              !fs::exists("saves/save.srm.tmp")
                          ? 0
                          : 1);
        },
        ::testing::ExitedWithCode(0), "^Unable to write saves/save\\.srm\\.tmp\n$");
}

} // namespace
