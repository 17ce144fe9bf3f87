// The launcher's edits of settings files that other programs share (config.ini and the
// keybinds files): one key of one section is set and every other line kept, and pad
// profiles are read back.
#pragma once

#include <cstddef>
#include <string>

// Sets the key to the value (absent: empty) in [section] of the file, as the line
// "key = value": every active line of the key in every section of that name is replaced,
// else the first section's commented-out one ("#" before the key), else the line goes behind
// that section's last filled line; a missing section is appended.  Line ends become LF.  The file is replaced whole and never left half written;
// a file that cannot be read or written, or a section, key or value holding CR or LF,
// leaves it as it was.
void lumo_ini_set(const char* path, const char* section, const char* key, const char* value);

// The value of the first active line of the key in a section of that name (whole, any
// case), without the blanks around it; false when the file or the key is missing.
bool lumo_ini_get(const char* path, const char* section, const char* key, std::string* value);

// The key of the pad profile [Controller.<guid>] in config.ini, cut to size - 1; non-zero
// when it is non-empty.  out is left empty when nothing is found.
int lumo_ini_get_controller(const char* guid, const char* key, char* out, size_t size);

// Skips leading blanks and tabs and cuts trailing blanks, tabs, CR and LF in place.
char* binds_trim(char* text);
