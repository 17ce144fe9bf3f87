// The texts of the update check: the two readers of string fields in a release
// description, the version number of a tag, the cleaning of the release notes for the
// dialog and the wrap of the dialog text.
#pragma once

#include <cstddef>

// The raw characters of the first string field of the key: from the first double quote
// after the quoted key up to the next one or the end of the text, escapes left as they are
// (an escaped quote ends the value).  True when at least one character was copied; *end,
// when given, is where reading stopped.
bool update_json_string_field(const char* text, const char* key, char* out, size_t capacity,
                              const char** end);

// The first string field of the key with its escapes decoded: \n a line feed, \t a blank,
// \r nothing, \uXXXX as UTF-8 (a surrogate pair as one character, a lone or broken one as
// "?"), any other escaped character itself.  Blanks, tabs and colons may stand between the
// key and the opening quote; anything else means the field is absent.  What does not fit is
// dropped.  True when at least one byte was written.
bool update_json_unescape_field(const char* text, const char* key, char* out, size_t capacity);

// major * 1000000 + minor * 1000 + patch of a version text ("0.2.4" 2004, "v1.2" 1002000);
// 0 when it holds fewer than two numbers.
long long update_version_number(const char* text);

// The release notes (Markdown) as dialog text: headings lose their '#', "- " bullets become
// "• ", bold marks, backquotes and link addresses go, setup-pack, donation and SHA-256 lines
// are dropped, empty lines collapse, and notes past the budget end with a pointer to the
// release page.  Lines naming the donation label (when not empty) are dropped.
void update_clean_release_notes(const char* markdown, char* out, size_t capacity,
                                const char* donation_label);

// Wraps each line at `width` characters (code points): at the last blank before the width,
// else hard at the width; continuation lines of a "•" bullet are indented by two blanks.
// Ends the output where the next piece would not fit.
void update_wrap_text(const char* text, char* out, size_t capacity, int width);

// The archive's SHA-256 as the release notes publish it: the first line that begins with
// "SHA-256" and holds 64 hexadecimal digits, in lower case.  False when there is none.
bool update_notes_sha256(const char* notes, char out[65]);
