// Reads and writes of one key in an INI file in the way of the Windows private-profile calls
// that update.ini was designed around: sections and keys without regard to case, a
// missing file or key gives the default, and a write keeps every other line, since another
// program edits the same file.
#pragma once

#include <cstddef>

// The key's value as a decimal integer (a value that is no number reads 0); the fallback
// when the file, the section or the key is missing.
int private_profile_int(const char* path, const char* section, const char* key, int fallback);
// The key's value, one pair of enclosing double quotes removed, cut to capacity - 1 bytes;
// the fallback when it is missing.  Returns the length copied.
size_t private_profile_string(const char* path, const char* section, const char* key,
                              const char* fallback, char* out, size_t capacity);
// Sets the key (adding it, and its section, when missing) and replaces the file whole.
bool private_profile_write(const char* path, const char* section, const char* key,
                           const char* value);
