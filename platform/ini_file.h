// The INI line layer: finds and changes one key of a settings file held as text, keeping
// every other byte (comments, unknown keys, the order of lines, each line's own ending and
// the key's own spelling).
//
// Lines end at LF; the last may have none.  A CR before the LF belongs to the line end.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

enum IniHeader { kIniNotHeader, kIniOtherSection, kIniWantedSection };

// How one line (its bytes without LF) stands to the wanted section.  Readers differ in how
// they see a section line, so the caller names the rule of the reader the file is for.
using IniHeaderRule = IniHeader (*)(std::string_view line, const char* section);

// The common rule: after leading blanks and tabs a '[' opens a section; it is the wanted one
// when the line begins with "[section]" compared without regard to case (so "[Controls]"
// never matches "[ControlsP2]").
IniHeader ini_header_rule_prefix(std::string_view line, const char* section);

// Whether a line of the text opens the section by the rule (a section without keys counts).
bool ini_has_section(std::string_view text, const char* section, IniHeaderRule rule);

struct IniSpan {
    size_t offset;
    size_t length;
};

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
