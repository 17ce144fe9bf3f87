/*
 * Builds heap blocks for file contents, growing byte data, owned strings and sibling paths. A
 * failed allocation goes to host_fatal_error on the spot, so callers need not test for it. The
 * functions keep no state of their own; they share the malloc family, so a string made by one can
 * be released or replaced by another.
 */
#include "services/text_heap.h"

#include "runtime/host_link.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

char* text_read_file(const char* path, size_t* size) {
    if (!path) return nullptr;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    // A folder opens here too, but is no file to read.
    struct stat st;
    if (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode) || fseeko(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return nullptr;
    }
    const off_t end = ftello(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return nullptr;
    }
    const size_t length = static_cast<size_t>(end);
    // The extra byte holds the NUL. An empty file therefore still gives a valid one-byte block,
    // with size 0.
    char* data = static_cast<char*>(std::malloc(length + 1));
    if (!data) {
        std::fclose(f);
        host_fatal_error("malloc failed");
    }
    if (std::fread(data, 1, length, f) != length) {
        std::free(data);
        std::fclose(f);
        host_fatal_error("fread failed");
    }
    std::fclose(f);
    data[length] = '\0';
    if (size) *size = length;
    return data;
}

void text_buffer_append(TextBuffer* buffer, const void* bytes, size_t count) {
    if (!buffer || count == 0) return;
    const size_t length = buffer->length + count;
    // Unsigned addition wraps on overflow, and a wrapped sum is smaller than either operand.
    if (length < count) host_fatal_error("memory allocation failed");
    if (length > buffer->capacity) {
        // From capacity 8, a ninth byte grows the block to 8 + 4 + 8 = 20. An append needing 50
        // would take 50 exactly.
        const size_t grown = buffer->capacity + buffer->capacity / 2 + 8;
        const size_t capacity = grown > length ? grown : length;
        void* data = std::realloc(buffer->data, capacity);
        if (!data) host_fatal_error("memory allocation failed");
        buffer->data = static_cast<unsigned char*>(data);
        buffer->capacity = capacity;
    }
    std::memcpy(buffer->data + buffer->length, bytes, count);
    buffer->length = length;
}

void text_free_ptr(char** pointer) {
    if (!pointer) return;
    std::free(*pointer);
    *pointer = nullptr;
}

void text_set_owned(char** owned, const char* text) {
    if (!owned) return;
    char* copy = nullptr;
    if (text) {
        const size_t length = std::strlen(text) + 1;
        copy = static_cast<char*>(std::malloc(length));
        if (!copy) host_fatal_error("memory allocation failed");
        std::memcpy(copy, text, length);
    }
    // Freed only after the copy is made, so text may point into the old string.
    std::free(*owned);
    *owned = copy;
}

char* text_path_sibling(const char* path, const char* name) {
    if (!name) name = "";
    size_t folder = 0;
    for (size_t i = 0; path && path[i]; ++i) {
        // Ends one past the last separator: "a/b/c.txt" gives 4, which keeps "a/b/".
        if (path[i] == '/' || path[i] == '\\') folder = i + 1;
    }
    const size_t name_length = std::strlen(name);
    char* result = static_cast<char*>(std::malloc(folder + name_length + 1));
    if (!result) host_fatal_error("memory allocation failed");
    if (folder > 0) std::memcpy(result, path, folder);
    std::memcpy(result + folder, name, name_length + 1);
    return result;
}
