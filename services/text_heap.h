// Text helpers that allocate.  A failed allocation or read ends the program through the
// host's fatal error; results are freed with free().
#pragma once

#include <cstddef>

// A growable byte buffer (bytes, not a string: appending adds no terminator).
struct TextBuffer {
    unsigned char* data; // heap, owned; null while empty
    size_t length;
    size_t capacity;
};

// The whole file in a new heap block with a NUL behind it, its size in *size when asked.
// Null when the file cannot be opened, is not a regular file or has no size.
char* text_read_file(const char* path, size_t* size);

// Appends the bytes; a full buffer grows to the larger of the new length and
// capacity + capacity / 2 + 8.
void text_buffer_append(TextBuffer* buffer, const void* bytes, size_t count);

// Frees the heap text and sets the pointer to null.
void text_free_ptr(char** pointer);

// Replaces an owned text by a heap copy of the new one (null clears it).
void text_set_owned(char** owned, const char* text);

// The folder part of the path (through its last '/' or '\') followed by the name; only the
// name when the path has no separator.
char* text_path_sibling(const char* path, const char* name);
