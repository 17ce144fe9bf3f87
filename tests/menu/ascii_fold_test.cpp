#include "menu/ascii_fold.h"

#include <gtest/gtest.h>

#include <string>

TEST(MenuFold, Utf8ToAscii) {
    struct Case {
        const char* from;
        size_t capacity;
        const char* to;
    };
    const Case cases[] = {
        {"Pad \xE2\x80\x93 One \xE2\x80\x94 Two\xE2\x80\xA6", 64, "Pad - One - Two..."},
        {"\xE2\x80\x98q\xE2\x80\x99 \xE2\x80\x9Cqq\xE2\x80\x9D", 64, "'q' \"qq\""},
        {"Caf\xC3\xA9 \xF0\x9F\x8E\xAE pad", 64, "Caf  pad"}, // accents and emoji dropped
        {"a\xE2\x80\xA2"
         "b\xE2\x80",
         64, "ab"}, // other E2 80, a cut one
        {"\xE2\x80"
         "A",
         64, "A"}, // no continuation: kept
        {"\x80\xBF"
         "ok",
         64, "ok"},                       // stray continuation bytes
        {"abcdefghij", 8, "abcd"},        // room for 5 bytes needed
        {"abc\xE2\x80\xA6", 8, "abc..."}, // at most capacity - 2
        {"abcd", 4, ""},
    };
    for (const Case& c : cases) {
        char out[64];
        menu_fold_utf8_to_ascii(c.from, out, c.capacity);
        EXPECT_STREQ(out, c.to) << c.from;
    }
    char one[1] = {'x'};
    menu_fold_utf8_to_ascii("abc", one, sizeof one);
    EXPECT_EQ(one[0], '\0');
}
