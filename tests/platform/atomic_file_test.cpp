/*
 * Runs the whole-file replacing write on real files, with a fresh temporary folder for each case.
 * The tests look at the bytes under the target name, at the previous bytes kept under .bak, and at
 * the folder listing, which gives away leftovers. The failure cases check that what stood there
 * before the call still stands, and the link cases which file the bytes really reach.
 */
#include "platform/atomic_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace {
// A set does not depend on the order of iteration, so one comparison covers the whole folder and a
// stray file fails it. Subfolders are listed by name but not entered.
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

    // Only one older generation is kept: this write moves "first" to the backup, and the next one
    // puts "second" in its place. Writing no bytes is a proper write too, with a backup like the
    // others.
    ASSERT_TRUE(write_text(path, "second\n"));
    EXPECT_EQ(read_file(path), "second\n");
    EXPECT_EQ(read_file(path + ".bak"), "first\n");
    ASSERT_TRUE(write_text(path, ""));
    EXPECT_EQ(read_file(path), "");
    EXPECT_EQ(read_file(path + ".bak"), "second\n");
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"rom.cfg", "rom.cfg.bak"}))
        << "no temporary file is left behind";

    // The new contents must take over the mode of the file they replace; otherwise a private
    // settings file could become readable to others on the next save.
    std::filesystem::permissions(path, std::filesystem::perms(0600));
    ASSERT_TRUE(write_text(path, "third\n"));
    EXPECT_EQ(std::filesystem::status(path).permissions(), std::filesystem::perms(0600));
}

TEST(AtomicFile, FailureLeavesEverythingAsItWas) {
    TempDir dir;
    // The parent folder does not exist, and the listing below shows that it is not created either.
    EXPECT_FALSE(write_text(dir.file("missing/rom.cfg"), "x"));
    // A folder in the way can be neither backed up nor replaced.
    std::filesystem::create_directory(dir.file("keybinds.ini"));
    EXPECT_FALSE(write_text(dir.file("keybinds.ini"), "x"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.file("keybinds.ini")));
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"keybinds.ini"}));
    EXPECT_FALSE(atomic_file_write("", "x", 1));
    EXPECT_FALSE(atomic_file_write(dir.file("a").c_str(), nullptr, 1));
}

TEST(AtomicFile, TheTemporaryIsMadeAfreshAndNeverThroughALink) {
    struct Case {
        const char* name;
        // One flag is set in each row; it says what already sits at the temporary's path when the
        // write starts.
        bool stale_file, link_to_victim, dangling_link;
        bool written;
    };
    for (const Case& c : {Case{"a stale temporary of ours", true, false, false, true},
                          Case{"a link to another file", false, true, false, false},
                          Case{"a dangling link", false, false, true, false}}) {
        TempDir dir;
        const std::string path = dir.file("config.ini"), temporary = path + ".tmp";
        const std::string victim = dir.file("victim"), nowhere = dir.file("nowhere");
        ASSERT_TRUE(write_text(victim, "keep me\n"));
        std::filesystem::remove(victim + ".bak");
        // The unnamed stream is closed at the end of the statement, so the half file is on disk
        // before the write under test.
        if (c.stale_file) std::ofstream(temporary) << "half a file";
        if (c.link_to_victim) std::filesystem::create_symlink(victim, temporary);
        // Nothing creates the link's target, so if it turns up later, the write went through the
        // link.
        if (c.dangling_link) std::filesystem::create_symlink(nowhere, temporary);
        testing::internal::CaptureStderr();
        EXPECT_EQ(write_text(path, "new\n"), c.written) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(read_file(victim), "keep me\n") << c.name;
        EXPECT_FALSE(std::filesystem::exists(nowhere)) << c.name;
        if (c.written) {
            EXPECT_EQ(read_file(path), "new\n") << c.name;
            EXPECT_FALSE(std::filesystem::exists(temporary)) << c.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(path)) << c.name;
            // The message names the temporary, which is the file that could not be made, and not
            // the target.
            EXPECT_EQ(said, "Unable to write " + temporary + "\n") << c.name;
        }
    }
}

// A settings file kept elsewhere and linked into place stays linked: the file behind the link
// takes the bytes and gets the backup.
TEST(AtomicFile, ALinkedFileStaysALink) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("kept"));
    const std::string real = dir.file("kept/config.ini"), link = dir.file("config.ini");
    ASSERT_TRUE(write_text(real, "old\n"));
    // The link's text is relative to the folder that holds the link, not to the working folder, so
    // it has to be resolved from there.
    std::filesystem::create_symlink("kept/config.ini", link);
    ASSERT_TRUE(write_text(link, "new\n"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(read_file(real), "new\n");
    EXPECT_EQ(read_file(real + ".bak"), "old\n");
    // No backup or temporary may land beside the link; they belong in the folder of the real file.
    EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"config.ini", "kept"}));

    // A link naming nothing is no file to keep: it is replaced by one.
    const std::string dangling = dir.file("dangling.ini");
    std::filesystem::create_symlink("kept/none.ini", dangling);
    ASSERT_TRUE(write_text(dangling, "x\n"));
    EXPECT_FALSE(std::filesystem::is_symlink(dangling));
    EXPECT_EQ(read_file(dangling), "x\n");
}
