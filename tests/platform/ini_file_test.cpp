#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A reader that knows its sections only in lower case, as the game's keybinds.ini reader.
IniHeader lower_case_rule(std::string_view line, const char* section) {
    if (line.empty() || line[0] != '[') return kIniNotHeader;
    return line.substr(1) == std::string(section) + "]" ? kIniWantedSection : kIniOtherSection;
}
} // namespace

TEST(IniFile, HeaderRules) {
    struct Case {
        const char* line;
        IniHeader prefix; // for the section "Graphics"
    };
    const Case cases[] = {{"[Graphics]", kIniWantedSection},
                          {" \t[graphics] ; video", kIniWantedSection},
                          {"[Graphics]x", kIniWantedSection},
                          {"[GraphicsHD]", kIniOtherSection},
                          {"[Graphic]", kIniOtherSection},
                          {"[", kIniOtherSection},
                          {"; [Graphics]", kIniNotHeader},
                          {"Graphics = [Graphics]", kIniNotHeader},
                          {"", kIniNotHeader}};
    for (const Case& c : cases)
        EXPECT_EQ(ini_header_rule_prefix(c.line, "Graphics"), c.prefix) << c.line;
}

// The caller's rule decides what a section is, for reading and for inserting alike.
TEST(IniFile, TheReadersRuleDecides) {
    const std::string text = "[Player1]\nup = W\n[player2]\nup = I\n";
    EXPECT_FALSE(ini_has_section(text, "player1", lower_case_rule));
    EXPECT_TRUE(ini_has_section(text, "player1", ini_header_rule_prefix));
    EXPECT_TRUE(ini_has_section(text, "player2", lower_case_rule));
    IniSpan span{};
    EXPECT_FALSE(ini_find_value(text, "player1", "up", lower_case_rule, &span));
    ASSERT_TRUE(ini_find_value(text, "player2", "UP", lower_case_rule, &span));
    EXPECT_EQ(text.substr(span.offset, span.length), "I");

    std::string out;
    ASSERT_TRUE(ini_set_value(text, "player1", "up", "Up", lower_case_rule, "\n", &out));
    EXPECT_EQ(out, text + "[player1]\nup = Up\n");
    ASSERT_TRUE(ini_set_value(text, "player2", "down", "K", lower_case_rule, "\n", &out));
    EXPECT_EQ(out, "[Player1]\nup = W\n[player2]\ndown = K\nup = I\n");
}

TEST(IniFile, RefusesWhatWouldMakeLinesOfItsOwn) {
    const std::string text = "[General]\r\nA = 1\r\n";
    std::string out = "untouched";
    EXPECT_FALSE(
        ini_set_value(text, "General", "A", "1\n[Other]", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_FALSE(ini_set_value(text, "General\r", "A", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_FALSE(ini_set_value(text, "General", "A\n", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_FALSE(ini_set_value(text, "General", "", "1", ini_header_rule_prefix, "\r\n", &out));
    EXPECT_EQ(out, "untouched");
    EXPECT_FALSE(ini_find_value(text, "General", "", ini_header_rule_prefix, nullptr));
    EXPECT_TRUE(ini_find_value(text, "General", "A", ini_header_rule_prefix, nullptr));
}

TEST(IniFile, SectionSpansAndKeyLines) {
    const std::string text =
        "[A]\nx = 1\n[Graphics]\n# Shader = old\n Scale=2\n\n \t\n[B]\ny = 2\n";
    IniSection section{};
    ASSERT_TRUE(ini_find_section(text, "graphics", ini_header_rule_prefix, &section));
    EXPECT_EQ(text.substr(section.header.offset, section.header.length), "[Graphics]");
    EXPECT_EQ(text.substr(section.body.offset, section.body.length),
              "# Shader = old\n Scale=2\n\n \t\n");
    // Keys go behind the last filled line, ahead of the blank lines that close the section.
    EXPECT_EQ(text.substr(section.filled_end, 3), "\n \t");

    IniSpan line{};
    EXPECT_TRUE(ini_find_key_line(text, section.body, "SCALE", kIniKeyActive, &line));
    EXPECT_EQ(text.substr(line.offset, line.length), " Scale=2");
    EXPECT_FALSE(ini_find_key_line(text, section.body, "Shader", kIniKeyActive, &line));
    ASSERT_TRUE(ini_find_key_line(text, section.body, "Shader", kIniKeyCommented, &line));
    EXPECT_EQ(text.substr(line.offset, line.length), "# Shader = old");
    EXPECT_FALSE(ini_find_key_line(text, section.body, "x", kIniKeyActive, &line));
    EXPECT_FALSE(ini_find_key_line(text, section.body, "Scal", kIniKeyActive, &line));

    // An empty section at the end of a text without a final LF.
    ASSERT_TRUE(ini_find_section("[A]\nx=1\n[B]", "B", ini_header_rule_prefix, &section));
    EXPECT_EQ(section.body.length, 0u);
    EXPECT_EQ(section.filled_end, 11u);
    EXPECT_FALSE(ini_find_section(text, "C", ini_header_rule_prefix, &section));
}
