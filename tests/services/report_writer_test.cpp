#include "support/report_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string escaped(const char* text, size_t limit) {
    return capture_report([&](ReportWriter* w) { report_json_text(w, text, limit); });
}

TEST(ReportJsonText, EscapesEveryByteTheWayJsonNeeds) {
    const struct {
        const char* text;
        const char* json;
    } cases[] = {
        {"plain", "plain"},
        {"a\\b\"c", "a\\\\b\\\"c"},
        {"\n\r\t", "\\n\\r\\t"},
        {"\x01\x1f\x7f", "\\u0001\\u001f\x7f"},
        {"gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80",
         "gr\xc3\xbc\xc3\x9f \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"", ""},
        {nullptr, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(escaped(c.text, 256), c.json) << (c.text ? c.text : "(null)");
}

// The last character may begin no later than seven bytes before the end of the buffer:
// 121, 249 and 505 bytes before it for the buffers of 128, 256 and 512 bytes.
TEST(ReportJsonText, CutsBeforeACharacterThatWouldBeginInTheLastSixBytes) {
    for (const size_t limit : {size_t(128), size_t(256), size_t(512)}) {
        SCOPED_TRACE(limit);
        const size_t last = limit - 7;
        const std::string as(2000, 'a');
        EXPECT_EQ(escaped(as.c_str(), limit), std::string(last + 1, 'a'));
        // A six-byte escape still fits where the last character may begin...
        const std::string control = std::string(last, 'a') + "\x01zzz";
        EXPECT_EQ(escaped(control.c_str(), limit), std::string(last, 'a') + "\\u0001");
        // ...and one byte later nothing begins any more.
        const std::string late = std::string(last + 1, 'a') + "\"zzz";
        EXPECT_EQ(escaped(late.c_str(), limit), std::string(last + 1, 'a'));
    }
}

TEST(ReportJsonText, NeverCutsAUtf8CharacterApart) {
    const std::string euro = "\xe2\x82\xac";
    // A character that begins in time is copied whole, though it reaches past the cut.
    const std::string begins = std::string(121, 'a') + euro + "tail";
    EXPECT_EQ(escaped(begins.c_str(), 128), std::string(121, 'a') + euro);
    // One that begins too late is left out whole.
    const std::string late = std::string(122, 'a') + euro;
    EXPECT_EQ(escaped(late.c_str(), 128), std::string(122, 'a'));
    // A lead byte without its continuation stays a byte of its own.
    EXPECT_EQ(escaped("x\xe2\x82", 128), "x\xe2\x82");
}

} // namespace
