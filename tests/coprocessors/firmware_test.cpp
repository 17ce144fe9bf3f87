/*
 * Checks where firmware files are looked for, in what order, and how an unreadable file or one of
 * the wrong size is handled. The fixture points the search at a temporary ROM folder and clears
 * the environment variable before and after each test, so one test's settings do not reach the
 * next.
 */
#include "coprocessors/firmware.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace {

void write_bytes(const std::string& path, size_t size, u8 fill) {
    // The stream closes on return, so the file is complete before the loader opens it.
    std::ofstream out(path, std::ios::binary);
    out << std::string(size, char(fill));
}

struct Firmware : ::testing::Test {
    TempDir dir;
    // The names are tried in this order, and 16 is the exact size a file must have.
    const FirmwareFile file{"test", "ORRIN_TEST_FIRMWARE", {"first.rom", "second.rom"}, 16};

    void SetUp() override {
        unsetenv(file.env);
        // Only the folder of this path matters; no game file is written.
        firmware_set_rom_path(dir.file("game.sfc").c_str());
    }
    void TearDown() override {
        unsetenv(file.env);
        firmware_set_rom_path(nullptr);
    }
};

TEST_F(Firmware, TheSwitchComesFirstThenTheRomFolderThenTheExecutables) {
    setenv(file.env, "/somewhere/own.rom", 1);
    const std::vector<std::string> places = firmware_candidates(file);
    // Stops here if the list is too short to index up to 4.
    ASSERT_GE(places.size(), 5u);
    EXPECT_EQ(places[0], "/somewhere/own.rom");
    EXPECT_EQ(places[1], dir.file("first.rom"));
    EXPECT_EQ(places[2], dir.file("second.rom"));
    EXPECT_NE(places[3].find("first.rom"), std::string::npos);
    EXPECT_NE(places[4].find("second.rom"), std::string::npos);
}

TEST_F(Firmware, ANamedFileThatIsNotThereIsSaid) {
    setenv(file.env, dir.file("nowhere.rom").c_str(), 1);
    write_bytes(dir.file("first.rom"), 16, 0x11);
    std::vector<u8> bytes;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(firmware_load(file, &bytes)) << "the next place is still tried";
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[test] ORRIN_TEST_FIRMWARE names " + dir.file("nowhere.rom") +
                       ", which cannot be read"),
              std::string::npos)
        << err;
}

TEST_F(Firmware, LoadsTheFirstFileOfTheRightSize) {
    std::vector<u8> bytes;
    EXPECT_FALSE(firmware_load(file, &bytes)) << "nothing there";
    write_bytes(dir.file("second.rom"), 16, 0x22);
    ASSERT_TRUE(firmware_load(file, &bytes));
    EXPECT_EQ(bytes, std::vector<u8>(16, 0x22));
    write_bytes(dir.file("first.rom"), 16, 0x11);
    ASSERT_TRUE(firmware_load(file, &bytes));
    EXPECT_EQ(bytes[0], 0x11);

    // A file of the wrong length is refused, said, and not passed over for another.
    for (size_t size : {15u, 17u}) {
        SCOPED_TRACE(size);
        write_bytes(dir.file("first.rom"), size, 0x11);
        testing::internal::CaptureStderr();
        // The wrong length of first.rom ends the search, though a good second.rom lies beside it.
        EXPECT_FALSE(firmware_load(file, &bytes));
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[test] " + dir.file("first.rom") +
                           " cannot be used: the file must be exactly 16 bytes"),
                  std::string::npos)
            << err;
        // The bytes of the load before must not survive a refusal.
        EXPECT_TRUE(bytes.empty());
    }
}

} // namespace
