/*
 * Checks the text helpers: walkers that cut a buffer in place, parsing of key lines and booleans,
 * bounded appending, growing buffers, file reading, owned strings and UTF-8 measuring. The walkers
 * and text_split_key_value write into the text they are given, so the tests hand them writable
 * copies. Helpers that return or fill heap memory leave it to the caller, and the tests release it
 * with std::free or text_free_ptr.
 */
#include "services/text.h"
#include "services/text_heap.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Walks a copy of the text with the walker; "<null>" marks a null result and ends the walk.
template <typename Walk>
std::vector<std::string> walk(const std::string& text, Walk next, int limit = 8) {
    // The walker moves the cursor and ends items inside this buffer, so a string literal could not
    // be used. Items are copied into strings before the buffer goes away.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char* cursor = buffer.data();
    std::vector<std::string> items;
    // The token walker keeps returning an empty text at the end instead of null, so the limit is
    // what stops its walk.
    for (int i = 0; i < limit; ++i) {
        const char* item = next(&cursor);
        items.push_back(item ? item : "<null>");
        if (!item) break;
    }
    return items;
}

using Items = std::vector<std::string>;
} // namespace

TEST(Text, LinesTokensAndFields) {
    // A # cuts the line even without a space before it, and blanks around the rest are trimmed,
    // the carriage return included. A blank line is still returned, as an empty item.
    EXPECT_EQ(walk("key = value # note\nx=a#b\n  \tindented \t\r\n\nlast", text_next_line),
              (Items{"key = value", "x=a", "indented", "", "last", "<null>"}));
    // The text after the last newline counts as a line, although it is empty.
    EXPECT_EQ(walk("one\n", text_next_line), (Items{"one", "", "<null>"}));

    // Tokens end with the empty text and stay there.
    EXPECT_EQ(walk("a \"b c\" d", text_next_token, 5), (Items{"a", "b c", "d", "", ""}));
    // A quote that is not closed runs to the end of the text.
    EXPECT_EQ(walk("  \"open quote", text_next_token, 2), (Items{"open quote", ""}));

    // Blanks before a field are skipped, while those before the comma stay, as in "b ".
    EXPECT_EQ(walk(" a, b ,c", [](char** c) { return text_split_at(c, ','); }),
              (Items{"a", "b ", "c", "<null>"}));
}

TEST(Text, KeyValueLines) {
    struct Case {
        const char* line;
        const char* key;
        const char* value; // null: no '='
    };
    // The split is at the first '=', so a later one belongs to the value. A null value tells a
    // line without '=' from one whose value is empty.
    const Case cases[] = {
        {"key = value", "key", "value"},
        {"key\t=\tvalue = more", "key", "value = more"},
        {"x=", "x", ""},
        {"=y", "", "y"},
        {"no equals here", "no equals here", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // Copies the terminator as well; the split then shortens the key in place, which is why
        // line.data() is compared with the key afterwards.
        std::vector<char> line(c.line, c.line + std::strlen(c.line) + 1);
        const char* value = text_split_key_value(line.data());
        EXPECT_STREQ(line.data(), c.key);
        EXPECT_STREQ(value, c.value);
    }
    // The reader's way: a line with a trailing comment.
    std::vector<char> text = {'k', ' ', '=', ' ', 'v', ' ', '#', 'c', '\0'};
    // The line walker removes the comment first and the split works on what is left, "k = v".
    char* cursor = text.data();
    char* line = text_next_line(&cursor);
    EXPECT_STREQ(text_split_key_value(line), "v");
    EXPECT_STREQ(line, "k");
}

TEST(Text, WordsWithoutRegardToCase) {
    struct Case {
        const char* word;
        bool is_bool, value;
    };
    const Case cases[] = {{"ON", true, true},   {"Yes", true, true},    {"1", true, true},
                          {"true", true, true}, {"FALSE", true, false}, {"off", true, false},
                          {"No", true, false},  {"0", true, false},     {"enabled", false, false},
                          {"01", false, false}, {"", false, false},     {"on ", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // Starts as the opposite of the expected value, so a parser that returns true without
        // storing anything is caught. For a word that is no boolean it starts true and must stay
        // true.
        bool value = !c.value;
        EXPECT_EQ(text_parse_bool(c.word, &value), c.is_bool);
        if (c.is_bool)
            EXPECT_EQ(value, c.value);
        else
            EXPECT_EQ(value, !c.value) << "nothing is stored for a non-boolean word";
    }
    EXPECT_TRUE(text_equal_nocase("Shader_Preset", "sHADER_pRESET"));
    EXPECT_FALSE(text_equal_nocase("abc", "abcd"));
    EXPECT_FALSE(text_equal_nocase("\xC4", "\xE4")); // only A-Z fold
    const char* text = "Video.Filter";
    // The result points into the same text, just behind the six characters of the prefix.
    EXPECT_EQ(text_skip_prefix(text, "Video."), text + 6);
    EXPECT_EQ(text_skip_prefix(text, "video."), nullptr);
    EXPECT_EQ(text_skip_prefix_nocase(text, "video."), text + 6);
    // The text is shorter than the prefix, so the comparison has to stop at its end.
    EXPECT_EQ(text_skip_prefix_nocase("Vid", "video."), nullptr);

    char padded[] = " \t name = x \r\n";
    text_trim(padded);
    EXPECT_STREQ(padded, "name = x");
    char blank[] = " \t\n";
    text_trim(blank);
    EXPECT_STREQ(blank, "");
}

TEST(Text, AppendStaysInsideTheBuffer) {
    char buffer[12] = "abc";
    text_appendf(buffer, sizeof buffer, "-%d-", 42);
    EXPECT_STREQ(buffer, "abc-42-");
    // Seven characters are in use and one byte is kept for the terminator, so 12 - 7 - 1 = 4
    // characters of the new text fit: "over".
    text_appendf(buffer, sizeof buffer, "%s", "overflowing");
    EXPECT_STREQ(buffer, "abc-42-over");
    text_appendf(buffer, sizeof buffer, "%s", "more"); // already full
    EXPECT_STREQ(buffer, "abc-42-over");
}

TEST(TextHeap, BufferGrowth) {
    TextBuffer buffer = {};
    const char bytes[] = "0123456789X";
    text_buffer_append(&buffer, bytes, 10);
    // The first append reserves exactly what it needs. The eleventh byte then raises the capacity
    // to 23, more than needed, so that small appends do not reallocate every time.
    EXPECT_EQ(buffer.capacity, 10u);
    text_buffer_append(&buffer, bytes + 10, 1);
    EXPECT_EQ(buffer.capacity, 23u);
    EXPECT_EQ(buffer.length, 11u);
    // Built from data and length, since length says where the contents end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data), buffer.length), "0123456789X");
    text_buffer_append(&buffer, bytes, 0);
    EXPECT_EQ(buffer.length, 11u);
    std::free(buffer.data);
}

TEST(TextHeap, ReadingFiles) {
    TempDir dir;
    write_file(dir.file("empty.ini"), std::string());
    // The length is given because the contents hold a zero byte, where a plain literal would stop.
    write_file(dir.file("bytes.bin"), std::string("a\0b\r\n", 5));
    // Starts at 99 to show that reading an empty file stores a 0. Such a file gives an empty text,
    // whereas null is kept for failure.
    size_t size = 99;
    char* empty = text_read_file(dir.file("empty.ini").c_str(), &size);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(size, 0u);
    EXPECT_STREQ(empty, "");
    std::free(empty);
    char* bytes = text_read_file(dir.file("bytes.bin").c_str(), &size);
    ASSERT_NE(bytes, nullptr);
    // Reads one byte past the size to check the added terminator. The zero byte and the line
    // ending come back unchanged.
    EXPECT_EQ(std::string(bytes, size + 1), std::string("a\0b\r\n\0", 6));
    std::free(bytes);
    EXPECT_EQ(text_read_file(dir.file("missing.ini").c_str(), &size), nullptr);
    EXPECT_EQ(text_read_file(dir.path().c_str(), &size), nullptr) << "a folder is no file";
}

TEST(TextHeap, OwnedTextsAndSiblings) {
    struct Case {
        const char* path;
        const char* name;
        const char* sibling;
    };
    // Both kinds of slash end the folder part. A path without one gives the bare name, and a path
    // that ends in a slash keeps it and gets the name appended.
    const Case cases[] = {{"shaders/crt.glslp", "crt.glsl", "shaders/crt.glsl"},
                          {"crt.glslp", "crt.glsl", "crt.glsl"},
                          {"C:\\presets\\a\\crt.glslp", "x.glsl", "C:\\presets\\a\\x.glsl"},
                          {"/abs/", "x", "/abs/x"}};
    for (const Case& c : cases) {
        char* sibling = text_path_sibling(c.path, c.name);
        EXPECT_STREQ(sibling, c.sibling);
        std::free(sibling);
    }

    char* owned = nullptr;
    text_set_owned(&owned, "first");
    EXPECT_STREQ(owned, "first");
    text_set_owned(&owned, owned); // its own text: copied before the old one is freed
    EXPECT_STREQ(owned, "first");
    text_set_owned(&owned, "second");
    EXPECT_STREQ(owned, "second");
    text_free_ptr(&owned);
    EXPECT_EQ(owned, nullptr);
    // A second call on the pointer, now null, must do nothing.
    text_free_ptr(&owned);
}

// "aé€😀" is 1 + 2 + 3 + 4 bytes; a stray continuation byte adds no character.
TEST(Text, Utf8CountsAndFitsWholeCharacters) {
    const char* text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
    // fit gives the longest whole characters within the limit, count the characters begun within
    // it. At limit 5 the three-byte character at offset 3 is cut, so fit stays 3 while count is 3
    // characters. At limit 20 fit stops at the end of the text, 10.
    const struct {
        size_t limit, fit, count;
    } cases[] = {{0, 0, 0}, {1, 1, 1}, {2, 1, 2}, {3, 3, 2}, {5, 3, 3}, {6, 6, 3}, {9, 6, 4},
                 {10, 10, 4}, {20, 10, 4}};
    for (const auto& c : cases) {
        EXPECT_EQ(text_utf8_fit(text, c.limit), c.fit) << c.limit;
        // text_utf8_count goes by the length it is given, so the limit is cut to the 10 bytes the
        // text has.
        EXPECT_EQ(text_utf8_count(text, c.limit < 10 ? c.limit : 10), c.count) << c.limit;
    }
    // Two continuation bytes around an x leave one character.
    EXPECT_EQ(text_utf8_count("\x80x\xBF", 3), 1u);
}
