/*
 * Checks the text functions behind the update check, each called directly with no process or file
 * involved. They read version numbers and JSON fields, turn release notes into plain dialog text,
 * wrap it, and find the archive's digest in the notes. The functions that produce text write into
 * a buffer of the caller's, so many cases are about its size: the result must fit with its closing
 * zero, and no character may be cut in half. Two helpers, wrap and clean, supply such a buffer and
 * return its text as a string.
 */
#include "host/update_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Three bytes in UTF-8 but one column on screen, which the wrapping tests depend on.
const std::string kBullet = "\xE2\x80\xA2";

// The buffer is exactly as large as the capacity passed on, so a small capacity tests the real
// limit.
std::string wrap(const std::string& text, size_t capacity = 8192, int width = 90) {
    std::vector<char> out(capacity);
    update_wrap_text(text.c_str(), out.data(), capacity, width);
    return out.data();
}

// Lines with the donation word are dropped from the notes. The default is an empty word, and the
// notes must then come through without that filter.
std::string clean(const std::string& notes, size_t capacity = 4096, const char* donation = "") {
    std::vector<char> out(capacity);
    update_clean_release_notes(notes.c_str(), out.data(), capacity, donation);
    return out.data();
}
} // namespace

TEST(UpdateText, VersionNumbers) {
    // The number is major times 1000000 plus minor times 1000 plus patch, so V2.10.7-beta gives
    // 2010007 and ranks above any 2.9 release with a patch below 1000. A missing patch counts as
    // 0. A text without at least two numbers gives 0, the same as 0.0.0, and so does a null
    // pointer.
    const struct {
        const char* text;
        long long number;
    } cases[] = {{"0.2.4", 2004},   {"v0.2.4", 2004}, {"v0.3", 3000}, {"1.2", 1002000},
                 {"1", 0},          {"", 0},          {"abc", 0},     {"V2.10.7-beta", 2010007},
                 {"0.0.0", 0},      {nullptr, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(update_version_number(c.text), c.number) << (c.text ? c.text : "(null)");
}

TEST(UpdateText, RawReaderCopiesUpToTheNextQuote) {
    char out[16];
    const char* end = nullptr;
    const char* text = "{ \"tag_name\" : \"v0.3\", \"name\": \"a\\\"b\" }";
    ASSERT_TRUE(update_json_string_field(text, "tag_name", out, sizeof out, &end));
    EXPECT_STREQ(out, "v0.3");
    // The end pointer stops on the closing quote, not after it, so a caller can go on searching
    // from there.
    EXPECT_EQ(*end, '"');
    ASSERT_TRUE(update_json_string_field(text, "name", out, sizeof out, nullptr));
    EXPECT_STREQ(out, "a\\") << "an escaped quote ends the raw value";

    // Sixteen bytes hold 15 characters and the zero. The value is cut after e, and end points to
    // the f, the first character left out; this tells a cut value from a complete one.
    ASSERT_TRUE(update_json_string_field("\"k\":\"0123456789abcdefXYZ", "k", out, sizeof out, &end));
    EXPECT_STREQ(out, "0123456789abcde") << "cut to the capacity";
    EXPECT_EQ(*end, 'f');
    // This value has exactly 15 characters, so it fits. With no closing quote the reader stops at
    // the end of the text and still reports success.
    EXPECT_TRUE(update_json_string_field("\"k\":\"open to the end", "k", out, sizeof out, &end));
    EXPECT_EQ(*end, '\0');
    // An empty value counts as not found, like a number or a missing key.
    EXPECT_FALSE(update_json_string_field("\"k\":\"\"", "k", out, sizeof out, nullptr));
    EXPECT_FALSE(update_json_string_field("\"k\": 12", "k", out, sizeof out, nullptr));
    EXPECT_FALSE(update_json_string_field("{\"other\":\"x\"}", "k", out, sizeof out, nullptr));
    // A failed call leaves an empty string, not the value of the call before.
    EXPECT_STREQ(out, "");
}

// Escapes, surrogate pairs and broken escapes of the decoding reader.
TEST(UpdateText, DecodingReaderEscapes) {
    const struct {
        const char* json;
        std::string decoded;
        bool found;
    } cases[] = {
        {R"("body": "a\nb\tc\r\nd")", "a\nb c\nd", true},
        {R"("body"::  "q\"q \\ \/ \x")", "q\"q \\ / x", true},
        {R"("body":"\u00e9\u20ac")", "\xC3\xA9\xE2\x82\xAC", true},
        {R"("body":"\ud83d\ude00!")", "\xF0\x9F\x98\x80!", true},
        {R"("body":"\ud83d-\ude00\ud83dx")", "?-??x", true},
        {R"("body":"\ud83d\u0041")", "?A", true},
        {R"("body":"\u12 \u")", "12 ", true},
        {R"("body":"\u0000")", "?", true},
        {R"("body": 5)", "", false},
        {R"("body":"")", "", false},
        {R"("body":"unclosed)", "unclosed", true},
        {R"("body":"end\)", "end", true},
        {R"({"x":1})", "", false},
    };
    for (const auto& c : cases) {
        char out[64];
        EXPECT_EQ(update_json_unescape_field(c.json, "body", out, sizeof out), c.found) << c.json;
        EXPECT_EQ(std::string(out), c.decoded) << c.json;
    }
    // What does not fit is dropped whole, never cut inside a character.
    char small[4];
    // Three bytes are free besides the zero. After the a two are left, too few for the three bytes
    // of the euro sign, so it is skipped and b and c still fit.
    EXPECT_TRUE(update_json_unescape_field(R"("body":"a\u20acbc")", "body", small, sizeof small));
    EXPECT_STREQ(small, "abc");
}

TEST(UpdateText, ReleaseNotesBecomeDialogText) {
    // The traps are a star that opens a line without being a bullet, and a bracket pair with a
    // blank before the parenthesis, which is no link. Both must stay as written. Lines about the
    // setup pack's download, the digest and the donation word go. Several blank lines shrink to
    // one, and those at the start and end vanish.
    const std::string notes = "\n\n## What's new\n"
                              "- **Faster** saves with `quick` slots\n"
                              "* a single *star* stays\n"
                              "\n\n\n"
                              "See [the guide](https://example.org/guide) and [x] (y).\n"
                              "Download the setup pack from the page.\n"
                              "SHA-256: 0123abcd\n"
                              "Support us on Patreon\n"
                              "### Fixes\n\n";
    EXPECT_EQ(clean(notes, 4096, "Patreon"), "What's new\n" + kBullet +
                                                 " Faster saves with quick slots\n"
                                                 "* a single *star* stays\n"
                                                 "\n"
                                                 "See the guide and [x] (y).\n"
                                                 "Fixes");
    EXPECT_EQ(clean("", 4096), "");
    EXPECT_EQ(clean("\n\n\n", 4096), "");
}

TEST(UpdateText, NotesPastTheBudgetPointToTheReleasePage) {
    std::string notes;
    // About 50 characters a line make nearly 5000 in all, well past the 1500 the notes may take.
    for (int i = 0; i < 100; ++i)
        notes += "- change number " + std::to_string(i) + " makes the game a little better\n";
    const std::string cleaned = clean(notes);
    const std::string tail = "...\n(The full notes are on the release page.)";
    ASSERT_GE(cleaned.size(), tail.size());
    EXPECT_EQ(cleaned.substr(cleaned.size() - tail.size()), tail);
    EXPECT_LE(cleaned.size(), 1500 + tail.size());
    EXPECT_EQ(cleaned.find(kBullet + " change number 0 "), 0u);

    // A small capacity has a budget of 200 less, and the pointer only when it fits.
    const std::string small = clean(notes, 300);
    // With a capacity of 300 the budget is 100 characters, and the closing lines of 45 fit after
    // it.
    EXPECT_LE(small.size(), 299u);
    EXPECT_NE(small.find("(The full notes are on the release page.)"), std::string::npos);
    // Here the budget would fall below zero and the 45 characters do not fit either, so nothing is
    // written.
    EXPECT_EQ(clean(notes, 40), "");
}

TEST(UpdateText, WrapAtNinetyColumns) {
    const std::string words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda "
                              "mu nu xi omicron pi rho sigma tau upsilon";
    // The first line ends at column 87; with sigma it would reach 93.
    EXPECT_EQ(wrap(words),
              "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho\n"
              "sigma tau upsilon");
    // Lines that continue a bullet are indented by two blanks, which count towards the width. The
    // bullet counts as one column despite its three bytes.
    EXPECT_EQ(wrap(kBullet + " " + words + " " + words),
              kBullet + " alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho\n"
                        "  sigma tau upsilon alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu\n"
                        "  xi omicron pi rho sigma tau upsilon");
    // A word longer than the line is cut at 90, and its remaining five letters share the next line
    // with what follows.
    EXPECT_EQ(wrap(std::string(95, 'x') + " y"), std::string(90, 'x') + "\nxxxxx y");
    // Columns count characters: 89 "é" and a blank fit in one line of 90.
    std::string accents;
    for (int i = 0; i < 89; ++i)
        accents += "\xC3\xA9";
    EXPECT_EQ(wrap(accents + " end"), accents + "\nend");
    std::string long_accents;
    for (int i = 0; i < 92; ++i)
        long_accents += "\xC3\xA9";
    // The cut falls after 90 characters, which are 180 bytes here, and never between the two bytes
    // of one.
    EXPECT_EQ(wrap(long_accents), long_accents.substr(0, 180) + "\n" + long_accents.substr(180));
    // Line feeds of the input stay; an exact fit needs no break.
    EXPECT_EQ(wrap("one\n\ntwo\n"), "one\n\ntwo\n");
    EXPECT_EQ(wrap(std::string(90, 'a') + " b"), std::string(90, 'a') + "\nb");
    EXPECT_EQ(wrap("ab cd", 8192, 2), "ab\ncd");
}

TEST(UpdateText, WrapEndsWhereTheNextPieceWouldNotFit) {
    // The first two words and the line feed take 9 bytes. The third with its line feed would make
    // 14, so the text ends at a whole word.
    EXPECT_EQ(wrap("aaaa bbbb cccc", 12, 4), "aaaa\nbbbb");
    // Four letters and the zero would fill these five bytes exactly, yet the word is left out: the
    // function keeps some room in reserve. Seven bytes are enough.
    EXPECT_EQ(wrap("aaaa", 5, 4), "");
    EXPECT_EQ(wrap("aaaa", 7, 4), "aaaa");
}

TEST(UpdateText, DigestFromTheNotes) {
    const std::string digest(64, 'a');
    char out[65];
    // The digest has to stand on a line with SHA-256 and be exactly 64 digits long. A run of 65 is
    // refused, not cut to 64. Capitals come out in lower case, and hex letters in a file name
    // before the digest do not disturb the search.
    const struct {
        std::string notes;
        bool found;
    } cases[] = {
        {"Notes\nSHA-256: " + std::string(64, 'A') + "\n", true},
        {"SHA-256 (Glimmerfen-linux-x64.zip) = " + digest, true},
        {"Notes only", false},
        {"SHA-256: " + std::string(63, 'a'), false},
        {"SHA-256: " + std::string(65, 'a'), false},
        {"digest " + digest, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(update_notes_sha256(c.notes.c_str(), out), c.found) << c.notes;
        // Without a digest the result is an empty string, so the caller never sees a partial one.
        EXPECT_EQ(std::string(out), c.found ? digest : "") << c.notes;
    }
}
