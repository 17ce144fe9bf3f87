/*
 * Checks how paths are made absolute and where the executable and the temporary folder are found,
 * with both full-sized and too small buffers. Expected values for relative paths are built from
 * the current folder, and TMPDIR is changed and put back within one test.
 */
#include "platform/paths.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

TEST(Paths, FullPathFoldsNamesWithoutTouchingTheDisk) {
    const std::string cwd = std::filesystem::current_path().string();
    struct Case {
        const char* path;
        std::string full;
    };
    // Folding works on the text alone: "roms/none" need not exist for the ".." behind it to cancel
    // it. ".." at the root stays at the root, and a doubled slash at the end shrinks to one.
    const Case cases[] = {
        {"/a/b/../c.sfc", "/a/c.sfc"},
        {"/../x", "/x"},
        {"/a/./b//", "/a/b/"},
        {"/", "/"},
        {"roms/none/../game.sfc", cwd + "/roms/game.sfc"},
        {"..", std::filesystem::path(cwd).parent_path().string()},
        {"C:\\roms\\game.sfc", cwd + "/C:\\roms\\game.sfc"}, // a backslash is a name here
    };
    for (const Case& c : cases) {
        char out[1024];
        ASSERT_TRUE(platform_full_path(c.path, out, sizeof out)) << c.path;
        EXPECT_EQ(out, c.full) << c.path;
    }
    // "/abcdef" needs 8 bytes with its terminator and 6 are given, so the call fails and leaves
    // the buffer as it was.
    char small[6] = "keep";
    EXPECT_FALSE(platform_full_path("/abcdef", small, sizeof small));
    EXPECT_STREQ(small, "keep");
    EXPECT_FALSE(platform_full_path("", small, sizeof small));
}

TEST(Paths, ExecutableAndFiles) {
    char exe[1024];
    const size_t length = platform_executable_path(exe, sizeof exe);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(length, std::strlen(exe));
    EXPECT_EQ(std::filesystem::path(exe).filename(), "platform_tests");
    EXPECT_TRUE(std::filesystem::path(exe).is_absolute());

    // With 8 bytes the path is cut to 7 characters and a terminator. A result equal to the
    // capacity is thus the sign of a cut, since a full path returns its own length.
    char cut[8];
    EXPECT_EQ(platform_executable_path(cut, sizeof cut), sizeof cut)
        << "a cut path reports the capacity";
    EXPECT_EQ(std::strlen(cut), sizeof cut - 1);

    TempDir dir;
    write_file(dir.file("there.sfc"), std::string("x"));
    EXPECT_TRUE(file_exists(dir.file("there.sfc").c_str()));
    EXPECT_FALSE(file_exists(dir.file("gone.sfc").c_str()));
    EXPECT_FALSE(file_exists(""));
    EXPECT_FALSE(file_exists(nullptr));
}

TEST(Paths, TemporaryFolderEndsInASeparator) {
    TempDir dir;
    const char* saved = std::getenv("TMPDIR");
    // Copied, because setenv may invalidate the pointer getenv gave.
    const std::string old = saved ? saved : "";
    const struct {
        std::string tmpdir;
        std::string folder;
    } cases[] = {{dir.path(), dir.path() + "/"}, {dir.path() + "/", dir.path() + "/"},
                 {"relative", "/tmp/"}, {dir.file("missing"), "/tmp/"}, {"", "/tmp/"}};
    // A separator is added only where it is missing. A relative, missing or empty TMPDIR falls
    // back to "/tmp/".
    for (const auto& c : cases) {
        setenv("TMPDIR", c.tmpdir.c_str(), 1);
        char out[1024];
        ASSERT_TRUE(platform_temp_dir(out, sizeof out)) << c.tmpdir;
        EXPECT_EQ(out, c.folder) << c.tmpdir;
    }
    char small[4];
    setenv("TMPDIR", dir.path().c_str(), 1);
    EXPECT_FALSE(platform_temp_dir(small, sizeof small));
    // An unset variable differs from an empty one, so it is removed again rather than set to "".
    if (saved)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
}
