#include "platform/atomic_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace {
std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

bool write_text(const std::string& path, const std::string& text) {
    return atomic_file_write(path.c_str(), text.data(), text.size());
}
} // namespace

TEST(AtomicFile, ReplacesAndKeepsThePreviousFile) {
    TempDir dir;
    const std::string path = dir.file("rom.cfg");
    ASSERT_TRUE(write_text(path, "first\n"));
    EXPECT_EQ(read_file(path), "first\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"rom.cfg"}));

    ASSERT_TRUE(write_text(path, "second\n"));
    EXPECT_EQ(read_file(path), "second\n");
    EXPECT_EQ(read_file(path + ".bak"), "first\n");
    ASSERT_TRUE(write_text(path, ""));
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(read_file(path + ".bak"), "second\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"rom.cfg", "rom.cfg.bak"}))
        << "no temporary file is left behind";

    std::filesystem::permissions(path, std::filesystem::perms(0600));
    ASSERT_TRUE(write_text(path, "third\n"));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
}

TEST(AtomicFile, FailureLeavesEverythingAsItWas) {
    TempDir dir;
    EXPECT_FALSE(write_text(dir.file("missing/rom.cfg"), "x"));
    // A folder in the way can be neither backed up nor replaced.
    std::filesystem::create_directory(dir.file("keybinds.ini"));
    EXPECT_FALSE(write_text(dir.file("keybinds.ini"), "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("keybinds.ini")));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"keybinds.ini"}));
    EXPECT_FALSE(atomic_file_write("", "x", 1));
    EXPECT_FALSE(atomic_file_write(dir.file("a").c_str(), nullptr, 1));
}
