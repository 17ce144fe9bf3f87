// The menu's font has the printable ASCII characters only; texts from outside are folded.
#pragma once

#include <cstddef>

// Copies the UTF-8 text as ASCII: dashes (U+2013, U+2014) become "-", the ellipsis "...",
// curly single quotes "'", curly double quotes '"'; every other character beyond ASCII is
// dropped.  Copying stops while fewer than 5 bytes of room remain, so the result holds at
// most capacity - 2 characters; it is always terminated.
void menu_fold_utf8_to_ascii(const char* source, char* destination, size_t capacity);

// Upper-cases the ASCII letters in place.
void menu_upper_ascii(char* text);
