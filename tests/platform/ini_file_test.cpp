/*
 * Runs the INI text helpers on strings in memory: header rules and key rules classify one line,
 * and the find, set, insert and append calls apply such a rule to a whole text. Places come back
 * as byte offsets and lengths, so the checks cut them out again with substr and compare the
 * result. Expected texts are exact down to their line ends, which pins where a new line goes and
 * which bytes must survive an edit. One test publishes to disk, inside a temporary folder.
 */
#include "platform/ini_file.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {
// A reader that knows its sections only in lower case, as the game's keybinds.ini reader.
IniHeader lower_case_rule(std::string_view line, const char* section) {
    // The empty check has to come first, since line[0] on an empty view is undefined. A blank
    // before the bracket already makes the line no header here, unlike under the two library
    // rules.
    if (line.empty() || line[0] != '[') return kIniNotHeader;
    // For the section "player1" the line "[player1]" leaves "player1]", an exact match.
    // "[Player1]" differs in one letter and counts as some other section.
    return line.substr(1) == std::string(section) + "]" ? kIniWantedSection : kIniOtherSection;
}
} // namespace

// Both rules skip leading blanks and ignore case. They part over what follows the bracket: the
// prefix rule accepts anything there, the config rule only a # comment or nothing.
TEST(IniFile, HeaderRules) {
    struct Case {
        const char* line;
        IniHeader prefix, config; // for the section "Graphics"
    };
    // "[GraphicsHD]" and "[Graphic]" guard the end of the name from both sides, so a comparison
    // that stops early would fail one of them. A lone "[" names nothing, yet counts as another
    // section rather than as an ordinary line.
    const Case cases[] = {{"[Graphics]", kIniWantedSection, kIniWantedSection},
                          {" \t[graphics] ; video", kIniWantedSection, kIniOtherSection},
                          {" \t[graphics] # video\r", kIniWantedSection, kIniWantedSection},
                          {"[Graphics]x", kIniWantedSection, kIniOtherSection},
                          {"[GraphicsHD]", kIniOtherSection, kIniOtherSection},
                          {"[Graphic]", kIniOtherSection, kIniOtherSection},
                          {"[ Graphics]", kIniOtherSection, kIniOtherSection},
                          {"[", kIniOtherSection, kIniOtherSection},
                          {"; [Graphics]", kIniNotHeader, kIniNotHeader},
                          {"# [Graphics]", kIniNotHeader, kIniNotHeader},
                          {"Graphics = [Graphics]", kIniNotHeader, kIniNotHeader},
                          {"", kIniNotHeader, kIniNotHeader}};
    for (const Case& c : cases) {
        EXPECT_EQ(ini_header_rule_prefix(c.line, "Graphics"), c.prefix) << c.line;
        EXPECT_EQ(ini_header_rule_config(c.line, "Graphics"), c.config) << c.line;
    }
}

// The caller's rule decides what a section is, for reading and for inserting alike.
TEST(IniFile, TheReadersRuleDecides) {
    // Only the first header has a capital, so the two rules disagree about player1 and agree about
    // player2.
    const std::string text = "[Player1]\nup = W\n[player2]\nup = I\n";
    EXPECT_FALSE(ini_has_section(text, "player1", lower_case_rule));
    EXPECT_TRUE(ini_has_section(text, "player1", ini_header_rule_prefix));
    EXPECT_TRUE(ini_has_section(text, "player2", lower_case_rule));
    IniSpan span{};
    // "up" does stand under [Player1], but a section the rule rejects hides its keys as well.
    EXPECT_FALSE(ini_find_value(text, "player1", "up", lower_case_rule, &span));
    // The rule governs section names only: the key "UP" still finds "up".
    ASSERT_TRUE(ini_find_value(text, "player2", "UP", lower_case_rule, &span));
    EXPECT_EQ(text.substr(span.offset, span.length), "I");

    std::string out;
    // As the rule sees no player1, a new section goes to the end, although [Player1] exists. The
    // text ends in LF, so the header follows at once with no blank line between.
    ASSERT_TRUE(ini_set_value(text, "player1", "up", "Up", lower_case_rule, "\n", &out));
    EXPECT_EQ(out, text + "[player1]\nup = Up\n");
    // The section exists but the key does not, so the new line goes directly under the header,
    // ahead of "up = I".
    ASSERT_TRUE(ini_set_value(text, "player2", "down", "K", lower_case_rule, "\n", &out));
    EXPECT_EQ(out, "[Player1]\nup = W\n[player2]\ndown = K\nup = I\n");
}

TEST(IniFile, RefusesWhatWouldMakeLinesOfItsOwn) {
    const std::string text = "[General]\r\nA = 1\r\n";
    // The preset content shows that a refused edit leaves the output alone; a call that cleared it
    // first would fail below.
    std::string out = "untouched";
    // Written as given, this value would end its line after the 1 and open a section [Other].
    EXPECT_FALSE(
        ini_set_value(text, "General", "A", "1\n[Other]", ini_header_rule_prefix, "\r\n", &out));
    // A lone CR in the section name is refused as well, and so is an LF in the key on the next
    // line.
    EXPECT_FALSE(ini_set_value(text, "General\r", "A", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_FALSE(ini_set_value(text, "General", "A\n", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_FALSE(ini_set_value(text, "General", "", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_EQ(out, "untouched");
    // An empty key matches nothing, even in a section that exists. The null span asks only whether
    // the key is there, as the next line shows with a hit.
    EXPECT_FALSE(ini_find_value(text, "General", "", ini_header_rule_prefix, nullptr));
    EXPECT_TRUE(ini_find_value(text, "General", "A", ini_header_rule_prefix, nullptr));
}

// Which lines set the key "Volume" for each rule, and where the value lies.
TEST(IniFile, KeyRules) {
    struct Case {
        const char* line;
        const char* plain;  // the value the common rule sees; null: not the key's line
        const char* config; // the value config.ini's reader sees
        // True when the line is a setting switched off by a leading #, in the form "# key =
        // value".
        bool commented;
    };
    // The plain rule takes the rest of the line as the value, so "80 # loud" stays whole; the
    // config rule cuts at the # and trims to "80". "# Volume up or down (0=mute)" holds both the
    // key and an equals sign, but with words between them it is prose, not a disabled setting. A
    // leading semicolon does not count as disabled either.
    const Case cases[] = {
        {"Volume = 80", "80", "80", false},
        {"  volume=80  \r", "80", "80", false},
        {"Volume\t =\t80 # loud", "80 # loud", "80", false},
        {"Volume = # none", "# none", "", false},
        {"Volume", nullptr, nullptr, false},
        {"VolumeUp = Keypad +", nullptr, nullptr, false},
        {"Vol#ume = 80", nullptr, nullptr, false},
        {"# Volume = 80", nullptr, nullptr, true},
        {" #\tvolume= 80", nullptr, nullptr, true},
        {"# Volume up or down (0=mute)", nullptr, nullptr, false},
        {"; Volume = 80", nullptr, nullptr, false},
        {"", nullptr, nullptr, false},
    };
    for (const Case& c : cases) {
        const std::string_view line = c.line;
        IniSpan span{};
        const bool plain = ini_key_rule_plain(line, "Volume", &span);
        EXPECT_EQ(plain, c.plain != nullptr) << c.line;
        // Both conditions are needed: a null expectation cannot be compared as a string, and the
        // span means something only after a match.
        if (plain && c.plain) {
            EXPECT_EQ(line.substr(span.offset, span.length), c.plain) << c.line;
        }
        const bool config = ini_key_rule_config(line, "Volume", &span);
        EXPECT_EQ(config, c.config != nullptr) << c.line;
        if (config && c.config) {
            EXPECT_EQ(line.substr(span.offset, span.length), c.config) << c.line;
        }
        // The line serves as a whole text whose body is one span from 0 to its size, which is of
        // zero length for the empty case.
        EXPECT_EQ(
            ini_find_key_line(line, IniSpan{0, line.size()}, "Volume", kIniKeyCommented, nullptr),
            c.commented)
            << c.line;
    }
    // The value changes; the key keeps its spelling and the comment stays.
    const std::string line = "  volume=80 # loud";
    // In this line the value starts at offset 9 and is 2 long, so the two blanks, the lower-case
    // key and " # loud" lie outside the replaced bytes.
    IniSpan span{};
    ASSERT_TRUE(ini_key_rule_config(line, "Volume", &span));
    EXPECT_EQ(ini_replace_span(line, span, "45"), "  volume=45 # loud");
}

TEST(IniFile, LinesKeepTheirEnds) {
    // Mixes the cases on purpose: a CRLF end, an empty line, an LF end and a last line without
    // any. The bodies start at offsets 0, 3, 4 and 6.
    const std::string text = "a\r\n\nb\nlast";
    const std::vector<IniLine> lines = ini_split_lines(text);
    // Must stop the test on a mismatch, because the loop indexes the two four-element arrays by
    // the number of lines.
    ASSERT_EQ(lines.size(), 4u);
    const char* const bodies[] = {"a", "", "b", "last"};
    const char* const ends[] = {"\r\n", "\n", "\n", ""};
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].body, bodies[i]);
        EXPECT_EQ(lines[i].end, ends[i]);
        EXPECT_EQ(text.substr(lines[i].offset, lines[i].body.size()), bodies[i]);
        joined += std::string(lines[i].body) + std::string(lines[i].end);
    }
    // Bodies and ends together give the text back byte for byte, so code that rebuilds a text from
    // its lines loses nothing.
    EXPECT_EQ(joined, text);
    // No text means no lines, not one empty line.
    EXPECT_TRUE(ini_split_lines("").empty());
    EXPECT_EQ(ini_split_lines("\r").at(0).body, "\r"); // a CR alone ends no line
}

// An editor's UTF-8 byte-order mark is no part of the first line, and an edit keeps it.
TEST(IniFile, AByteOrderMarkLeavesTheFirstHeaderAHeader) {
    // The hex escape ends at "[", which is no hex digit, so the mark is exactly three bytes.
    const std::string text = "\xEF\xBB\xBF[Video]\nVSync=1\n";
    EXPECT_EQ(ini_bom_length(text), 3u);
    // Two of the three bytes are no mark: the result is 0, not a partial length.
    EXPECT_EQ(ini_bom_length("\xEF\xBB"), 0u);
    EXPECT_EQ(ini_bom_length("[Video]"), 0u);
    const std::vector<IniLine> lines = ini_split_lines(text);
    ASSERT_EQ(lines.size(), 2u);
    // Offsets count from the start of the text with the mark included. The value "1" below
    // therefore lies at 3 + 8 + 6 = 17, and its span can be used on the unstripped text.
    EXPECT_EQ(lines[0].offset, 3u);
    EXPECT_EQ(lines[0].body, "[Video]");
    for (IniHeaderRule rule : {ini_header_rule_prefix, ini_header_rule_config}) {
        EXPECT_TRUE(ini_has_section(text, "Video", rule));
        IniSpan value{};
        ASSERT_TRUE(ini_find_value(text, "Video", "VSync", rule, &value));
        EXPECT_EQ(text.substr(value.offset, value.length), "1");
        std::string out;
        ASSERT_TRUE(ini_set_value(text, "Video", "VSync", "0", rule, "\n", &out));
        EXPECT_EQ(out, "\xEF\xBB\xBF[Video]\nVSync=0\n");
    }
}

TEST(IniFile, SectionEndsAndAppendedSections) {
    struct Case {
        const char* text;
        const char* section;
        bool found;
        // The text afterwards; when the section is absent it must equal the input.
        const char* after;
    };
    // In the first case the key lands behind the blank line that closes [A], right ahead of [B].
    // With two [A] headers the first one takes the key. "x = 1" and "[A]" at the very end lack a
    // line end, so one is added before the key; otherwise the two would run together.
    const Case cases[] = {
        {"[A]\nx = 1\n\n[B]\ny = 2\n", "a", true, "[A]\nx = 1\n\nk = v\n[B]\ny = 2\n"},
        {"[A]\nx = 1\n[B]\n[A]\n", "A", true, "[A]\nx = 1\nk = v\n[B]\n[A]\n"},
        {"[B]\n[A]\nx = 1", "A", true, "[B]\n[A]\nx = 1\nk = v\n"},
        {"[A]", "A", true, "[A]\nk = v\n"},
        {"[B]\nx = 1", "A", false, "[B]\nx = 1"},
    };
    for (const Case& c : cases) {
        // The insert edits its argument in place, so each case works on a fresh copy.
        std::string text = c.text;
        EXPECT_EQ(
            ini_insert_at_section_end(&text, c.section, ini_header_rule_config, "k = v\n", "\n"),
            c.found)
            << c.text;
        EXPECT_EQ(text, c.after) << c.text;
    }
    // Even an empty text gets the separating line end in front of the header.
    std::string text;
    ini_append_section(&text, "A", "k = v\n", "\n");
    EXPECT_EQ(text, "\n[A]\nk = v\n");
    // Two line ends go in here: the first finishes "x = 1", the second makes the blank line ahead
    // of [A]. They come from the last argument, while the key line brings its own.
    text = "[B]\nx = 1";
    ini_append_section(&text, "A", "k = v\r\n", "\r\n");
    EXPECT_EQ(text, "[B]\nx = 1\r\n\r\n[A]\r\nk = v\r\n");
}

TEST(IniFile, PublishReplacesTheFileWholeOrNotAtAll) {
    TempDir dir;
    const std::string path = dir.file("config.ini");
    write_file(path, "old\n");
    ASSERT_TRUE(ini_publish(path.c_str(), "new\n"));
    EXPECT_EQ(read_file(path), "new\n");
    // The parent folder does not exist: publishing fails and must not create it, which the next
    // line checks.
    EXPECT_FALSE(ini_publish(dir.file("missing/config.ini").c_str(), "new\n"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
}

TEST(IniFile, SectionSpansAndKeyLines) {
    const std::string text =
        "[A]\nx = 1\n[Graphics]\n# Shader = old\n Scale=2\n\n \t\n[B]\ny = 2\n";
    IniSection section{};
    // The header span leaves out the line end. The body runs from the next line up to the
    // following header, blank lines included.
    ASSERT_TRUE(ini_find_section(text, "graphics", ini_header_rule_prefix, &section));
    EXPECT_EQ(text.substr(section.header.offset, section.header.length), "[Graphics]");
    EXPECT_EQ(text.substr(section.body.offset, section.body.length),
              "# Shader = old\n Scale=2\n\n \t\n");
    // Keys go behind the last filled line, ahead of the blank lines that close the section.
    EXPECT_EQ(text.substr(section.filled_end, 3), "\n \t");

    IniSpan line{};
    EXPECT_TRUE(ini_find_key_line(text, section.body, "SCALE", kIniKeyActive, &line));
    EXPECT_EQ(text.substr(line.offset, line.length), " Scale=2");
    // A commented-out key is no active one; only the search for commented keys finds it.
    EXPECT_FALSE(ini_find_key_line(text, section.body, "Shader", kIniKeyActive, &line));
    ASSERT_TRUE(ini_find_key_line(text, section.body, "Shader", kIniKeyCommented, &line));
    EXPECT_EQ(text.substr(line.offset, line.length), "# Shader = old");
    // "x" stands in [A], outside the span handed in, so the search has to stay within the body.
    // "Scal" then checks that a key must match in full.
    EXPECT_FALSE(ini_find_key_line(text, section.body, "x", kIniKeyActive, &line));
    EXPECT_FALSE(ini_find_key_line(text, section.body, "Scal", kIniKeyActive, &line));

    // An empty section at the end of a text without a final LF.
    ASSERT_TRUE(ini_find_section("[A]\nx=1\n[B]", "B", ini_header_rule_prefix, &section));
    EXPECT_EQ(section.body.length, 0u);
    // The text is 11 bytes long, so a key for this section would go to its very end.
    EXPECT_EQ(section.filled_end, 11u);
    EXPECT_FALSE(ini_find_section(text, "C", ini_header_rule_prefix, &section));
}
