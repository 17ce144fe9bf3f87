/*
 * Reads and writes single keys of INI files in a temporary folder, and compares whole files to
 * show that a write leaves the other lines alone.
 */
#include "platform/private_profile.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(PrivateProfile, ReadsWithoutRegardToCaseAndFallsBack) {
    TempDir dir;
    const std::string path = dir.file("update.ini");
    // The same key stands in [other] with 5, so a lookup that ignored the section would show.
    write_file(path, "; kept\r\n[other]\r\nCheckOnStart=5\r\n[update]\r\ncheckonstart = 0\r\n"
                     "SkipVersion = \"v0.3\"\r\nCount = 12abc\r\nWord = yes\r\nEmpty = \"\"\r\n");
    // The fallback 7 is for a missing key alone. A value that does not start with a number gives
    // 0, and "12abc" gives 12. Surrounding quotes are dropped from the text.
    const struct {
        const char* key;
        int number;
        const char* text;
    } cases[] = {{"CheckOnStart", 0, "0"}, {"SKIPVERSION", 0, "v0.3"}, {"Count", 12, "12abc"},
                 {"Word", 0, "yes"},       {"Empty", 0, ""},          {"Missing", 7, "dflt"}};
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(private_profile_int(path.c_str(), "Update", c.key, 7), c.number) << c.key;
        EXPECT_EQ(private_profile_string(path.c_str(), "Update", c.key, "dflt", out, sizeof out),
                  std::strlen(c.text));
        EXPECT_STREQ(out, c.text) << c.key;
    }
    // Four bytes hold three characters and the terminator; the result counts the characters
    // stored, not the five of the value.
    char cut[4];
    EXPECT_EQ(private_profile_string(path.c_str(), "Update", "Count", "", cut, sizeof cut), 3u);
    EXPECT_STREQ(cut, "12a");
    // A missing file and a null path both give the fallback.
    EXPECT_EQ(private_profile_int(dir.file("absent.ini").c_str(), "Update", "CheckOnStart", 1), 1);
    EXPECT_EQ(private_profile_int(nullptr, "Update", "CheckOnStart", 1), 1);
}

TEST(PrivateProfile, WritesKeepEveryOtherLine) {
    TempDir dir;
    const std::string path = dir.file("update.ini");
    write_file(path, "; Pellam's note\r\n[Update]\r\nCheckOnStart=1\r\n[Menu]\r\nSkipVersion=mine\r\n");
    // The new key goes under its header with the file's own CRLF. The key of the same name in
    // [Menu] must stay.
    ASSERT_TRUE(private_profile_write(path.c_str(), "update", "SkipVersion", "v0.3"));
    EXPECT_EQ(read_file(path), "; Pellam's note\r\n[Update]\r\nSkipVersion = v0.3\r\nCheckOnStart=1\r\n"
                               "[Menu]\r\nSkipVersion=mine\r\n");
    // An existing key keeps its spelling even though the caller writes it in lower case.
    ASSERT_TRUE(private_profile_write(path.c_str(), "Update", "skipversion", "v0.4"));
    EXPECT_NE(read_file(path).find("SkipVersion = v0.4\r\n"), std::string::npos);

    const std::string fresh = dir.file("fresh.ini");
    // A file that does not exist yet is created, with LF ends.
    ASSERT_TRUE(private_profile_write(fresh.c_str(), "Update", "SkipVersion", "v1.0"));
    EXPECT_EQ(read_file(fresh), "[Update]\nSkipVersion = v1.0\n");
    // The LF would split the value into a line of its own.
    EXPECT_FALSE(private_profile_write(fresh.c_str(), "Update", "SkipVersion", "a\nb"));
    EXPECT_FALSE(private_profile_write(dir.file("no/such/folder.ini").c_str(), "Update", "K", "v"));
}
