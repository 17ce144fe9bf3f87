// What the binding stores share about their files: read as lines, rewritten whole and
// atomically, and keyed lines found and replaced in place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The file's lines split at LF, a CR before the LF dropped and the empty piece behind a final
// LF not kept.  Each line is cut to `limit` bytes; the rest of an over-long line is dropped.
// False when the file cannot be read (lines left empty).
bool bind_file_lines(const char* path, size_t limit, std::vector<std::string>* lines);
// The same split of text held in memory.
void bind_split_lines(std::string_view text, size_t limit, std::vector<std::string>* lines);

// Every line followed by LF, through the atomic writer.  False when it could not be written.
bool bind_file_write_lines(const char* path, const std::vector<std::string>& lines);
bool bind_file_write(const char* path, const std::string& text);

// Leading blanks and tabs skipped, trailing blanks, tabs, CR and LF cut.
std::string bind_trim(std::string_view text);
// Leading and trailing white space cut.
std::string bind_trim_space(std::string_view text);
std::string bind_lower(std::string_view text);

// The first line in [begin, end) that, after blanks and tabs, begins with the key (exact)
// followed by blanks or tabs and '='; end when there is none.
size_t bind_find_key_line(const std::vector<std::string>& lines, size_t begin, size_t end,
                          std::string_view key);
// Behind the last line in [begin, end) that holds more than blanks and tabs; begin when none
// does.
size_t bind_filled_end(const std::vector<std::string>& lines, size_t begin, size_t end);

// The name and the value on either side of the line's first '='.  False without one.
bool bind_split(std::string_view line, std::string* name, std::string* value);

// The SDL scancode name of a key, or "None" for 0 and for a key SDL has no name for.
const char* bind_key_name(int code);

// A decimal integer (leading sign allowed), clamped to the int32 range; 0 for no digits.
int bind_decimal(std::string_view text);
