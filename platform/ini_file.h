// The INI line layer: finds and changes keys of a settings file held as text, keeping every
// other byte (comments, unknown keys, the order of lines, each line's own ending and the
// key's own spelling): lines with their ends, section headers and key lines by the rules of
// the file's own reader, values replaced in place, lines put at the end of a section or in a
// section appended, and the whole text published in one step.
//
// Lines end at LF; the last may have none.  A CR before the LF belongs to the line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

enum IniHeader { kIniNotHeader, kIniOtherSection, kIniWantedSection };

// 3 when the text begins with the UTF-8 byte-order mark some editors write, else 0.  The
// line layer starts the first line behind it and keeps its bytes, so a file saved that way
// still has its first section header.
size_t ini_bom_length(std::string_view text);

// How one line (its bytes without LF) stands to the wanted section.  Readers differ in how
// they see a section line, so the caller names the rule of the reader the file is for.
using IniHeaderRule = IniHeader (*)(std::string_view line, const char* section);

// The common rule: after leading blanks and tabs a '[' opens a section; it is the wanted one
// when the line begins with "[section]" compared without regard to case (so "[Controls]"
// never matches "[ControlsP2]").
IniHeader ini_header_rule_prefix(std::string_view line, const char* section);

// config.ini's rule: after leading blanks and tabs a '[' opens a section; it is the wanted one
// when the line without its comment ('#' on) and its surrounding white space is "[section]"
// as a whole, compared without regard to case.
IniHeader ini_header_rule_config(std::string_view line, const char* section);

// Whether a line of the text opens the section by the rule (a section without keys counts).
bool ini_has_section(std::string_view text, const char* section, IniHeaderRule rule);

struct IniSpan {
    size_t offset;
    size_t length;
};

// One line of a text at its offset: its bytes without the line end, and the end itself
// ("\n", "\r\n", or empty for a last line without one).
struct IniLine {
    size_t offset;
    std::string_view body;
    std::string_view end;
};
std::vector<IniLine> ini_split_lines(std::string_view text);

// How a reader sees a live line of a key (a line without its end): true, with the value's
// span within the line, when the line sets the key.  The common rule: the first character after blanks and tabs is not '#' or ';', the line
// begins with the key (any case), then blanks or tabs, then '='; the value runs from behind
// the '=' and its blanks to the end, trailing blanks, tabs and CR dropped.
bool ini_key_rule_plain(std::string_view line, std::string_view key, IniSpan* value);
// config.ini's rule: a '#' anywhere starts a comment; otherwise as the common rule, the value
// ending before the comment and the white space in front of it.
bool ini_key_rule_config(std::string_view line, std::string_view key, IniSpan* value);
// The line with the span replaced by the value: the rest, and so the key's own spelling,
// stays as it is.
std::string ini_replace_span(std::string_view line, IniSpan span, std::string_view value);

// The value of the first line of the key in any section the rule accepts (a later section
// with the same header is searched too).  In such a section, a line whose first character
// after blanks and tabs is not '#' or ';' and that begins with the key (any case), then
// blanks or tabs, then '=', holds the key; the value begins behind the '=' and its blanks
// and ends before trailing blanks, tabs and CR.  False when no line holds it.
bool ini_find_value(std::string_view text, const char* section, const char* key, IniHeaderRule rule,
                    IniSpan* value);

// The first section the rule accepts: its header line (without the LF), its body (every line
// behind the header up to the next header line or the end of the text), and the offset
// behind the last body line that holds more than blanks, tabs and CR (behind the header's
// LF when there is none), where a key goes to stay ahead of the blank lines that close the
// section.  False when no header line is accepted.
struct IniSection {
    IniSpan header;
    IniSpan body;
    size_t filled_end;
};
bool ini_find_section(std::string_view text, const char* section, IniHeaderRule rule,
                      IniSection* out);

enum IniKeyLine { kIniKeyActive, kIniKeyCommented };
// The first line of the span that holds the key (any case) followed by blanks or tabs and
// '=': after leading blanks and tabs, an active line begins with the key itself, a
// commented one with '#' and any blanks and tabs before it.  The line is given without its
// LF.
bool ini_find_key_line(std::string_view text, IniSpan span, const char* key, IniKeyLine kind,
                       IniSpan* line);

// The text with the key set to the value.  A key that is found has only its value replaced.
// Otherwise the line "key = value" and the newline go in behind the first header line the
// rule accepts (a header that ends the text gets a newline first), or, without one, the
// header, a newline and the line are appended, behind a newline when the text is not empty
// and does not end with LF.  False, with *out untouched, when the section, key or value
// holds a CR or LF, which would change the lines around it.
bool ini_set_value(std::string_view text, const char* section, const char* key, const char* value,
                   IniHeaderRule rule, const char* newline, std::string* out);

// Puts the block of whole lines at the end of the first section the rule accepts: in front of
// the next header line, or at the end of the text (behind a newline when the text does not
// end with LF).  False, with the text untouched, when the rule accepts no section.
bool ini_insert_at_section_end(std::string* text, const char* section, IniHeaderRule rule,
                               std::string_view lines, const char* newline);

// Appends a blank line, the header "[section]" and the block of whole lines (behind a newline
// first when the text does not end with LF).
void ini_append_section(std::string* text, const char* section, std::string_view lines,
                        const char* newline);

// Replaces the file with the text in one step (atomic_file_write); false, with the previous
// file whole, when that fails.
bool ini_publish(const char* path, std::string_view text);
