// In-place routines on NUL-terminated 8-bit text, for the readers of the settings files and
// of shader presets.  Nothing here allocates.
//
// A cursor is a pointer to a char pointer that the walking routines advance; a null cursor
// value means the text is exhausted.  The walkers write NUL bytes into the text they walk:
// it must be writable, and it is consumed.
#pragma once

#include <cstddef>

// Appends formatted text behind what the buffer already holds, never past its capacity: the
// result is always NUL-terminated and cut when it does not fit.  A buffer that is already
// full is left as it is.
void text_appendf(char* buffer, size_t capacity, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// The next line: up to the next line feed (the cursor moves behind it) or the end (the
// cursor becomes null); cut at its first '#', trailing blanks, tabs, CR and LF removed,
// leading blanks and tabs skipped.  Null when exhausted.
char* text_next_line(char** cursor);

// The next blank-separated word, or double-quoted string without its quotes (no escapes; an
// unclosed quote runs to the end).  The empty text at the end; null for a null cursor.
char* text_next_token(char** cursor);

// The next field up to the separator, leading blanks and tabs skipped, trailing ones kept.
// Null when exhausted.
char* text_split_at(char** cursor, char separator);

// Splits "key = value" in place at the first '=': the key (the line itself) loses the blanks
// before the '=', and the value, returned, begins after the blanks behind it.  Null when the
// line holds no '='.
char* text_split_key_value(char* line);

// The position behind the prefix when the text begins with it, else null.
const char* text_skip_prefix(const char* text, const char* prefix);
const char* text_skip_prefix_nocase(const char* text, const char* prefix);

// Equal without regard to ASCII case (only A-Z fold).  A null text equals only a null text.
bool text_equal_nocase(const char* a, const char* b);

// "1", "true", "yes", "on" and "0", "false", "no", "off", whole word, any case: true and the
// value stored.  Anything else: false, nothing stored.
bool text_parse_bool(const char* word, bool* value);

// Removes leading and trailing white space in place, moving the rest to the start.
void text_trim(char* text);

// The byte length of the longest prefix of whole UTF-8 characters that fits in `limit`
// bytes; a byte that starts no valid sequence counts as one character.
size_t text_utf8_fit(const char* text, size_t limit);
// The characters (code points) in the first `length` bytes: every byte but a UTF-8
// continuation byte starts one.
size_t text_utf8_count(const char* text, size_t length);
// Copies as many whole UTF-8 characters as fit in capacity - 1 bytes, always terminated.
void text_copy_utf8(char* to, size_t capacity, const char* from);
