/*
 * Splits, compares and trims text for settings readers by writing NUL bytes into the caller's
 * buffer and returning pointers into it. A reader typically takes lines with text_next_line and
 * then cuts each line with the token, field or key-value routine; the results live only as long as
 * that buffer. The comparison routines build on one case-folding prefix test, and the UTF-8
 * routines keep characters whole when text is cut.
 */
#include "services/text.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {
bool is_blank(char c) {
    return c == ' ' || c == '\t';
}
// The terminating NUL is not a blank, so the walk stops there at the latest.
char* skip_blanks(char* p) {
    while (is_blank(*p))
        ++p;
    return p;
}
// Independent of the locale, unlike tolower; bytes outside A-Z pass unchanged.
char fold(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

void text_appendf(char* buffer, size_t capacity, const char* format, ...) {
    if (!buffer || capacity == 0 || !format) return;
    const size_t used = std::strlen(buffer);
    if (used + 1 >= capacity) return;
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer + used, capacity - used, format, args);
    va_end(args);
}

char* text_next_line(char** cursor) {
    if (!cursor || !*cursor) return nullptr;
    char* line = *cursor;
    if (char* newline = std::strchr(line, '\n')) {
        *newline = '\0';
        *cursor = newline + 1;
    } else {
        *cursor = nullptr;
    }
    // The line feed is already a NUL here, so the search cannot reach the next line. Quotes do not
    // protect a '#'.
    if (char* comment = std::strchr(line, '#')) *comment = '\0';
    size_t length = std::strlen(line);
    while (length > 0 &&
           (is_blank(line[length - 1]) || line[length - 1] == '\r' || line[length - 1] == '\n'))
        line[--length] = '\0';
    return skip_blanks(line);
}

char* text_next_token(char** cursor) {
    if (!cursor || !*cursor) return nullptr;
    char* p = skip_blanks(*cursor);
    char* token = p;
    if (*p == '"') {
        token = ++p;
        while (*p && *p != '"')
            ++p;
    } else {
        while (*p && !is_blank(*p))
            ++p;
    }
    // Steps over the closing quote or blank, but never over the final NUL. The cursor thus stays
    // non-null at the end, and callers must stop at an empty token, which "" in quotes also
    // yields.
    if (*p) *p++ = '\0';
    *cursor = skip_blanks(p);
    return token;
}

char* text_split_at(char** cursor, char separator) {
    if (!cursor || !*cursor) return nullptr;
    char* field = skip_blanks(*cursor);
    // With a NUL separator strchr finds the terminator itself; the second test keeps the cursor
    // from moving behind the text.
    if (char* end = std::strchr(field, separator); end && separator != '\0') {
        *end = '\0';
        *cursor = end + 1;
    } else {
        *cursor = nullptr;
    }
    return field;
}

char* text_split_key_value(char* line) {
    if (!line) return nullptr;
    char* equals = std::strchr(line, '=');
    if (!equals) return nullptr;
    char* key_end = equals;
    // The bound matters for a line such as "= 5", whose key becomes the empty text.
    while (key_end > line && is_blank(key_end[-1]))
        --key_end;
    *key_end = '\0';
    return skip_blanks(equals + 1);
}

const char* text_skip_prefix(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    const size_t length = std::strlen(prefix);
    return std::strncmp(text, prefix, length) == 0 ? text + length : nullptr;
}

const char* text_skip_prefix_nocase(const char* text, const char* prefix) {
    if (!text || !prefix) return nullptr;
    for (; *prefix; ++text, ++prefix) {
        // A text shorter than the prefix fails here at its NUL, before anything behind it is read.
        if (fold(*text) != fold(*prefix)) return nullptr;
    }
    return text;
}

bool text_equal_nocase(const char* a, const char* b) {
    if (!a || !b) return a == b;
    const char* rest = text_skip_prefix_nocase(a, b);
    return rest && *rest == '\0';
}

bool text_parse_bool(const char* word, bool* value) {
    static const char* const kFalse[] = {"0", "false", "no", "off"};
    static const char* const kTrue[] = {"1", "true", "yes", "on"};
    for (int i = 0; i < 4; ++i) {
        const bool is_false = text_equal_nocase(word, kFalse[i]);
        if (is_false || text_equal_nocase(word, kTrue[i])) {
            if (value) *value = !is_false;
            return true;
        }
    }
    return false;
}

void text_trim(char* text) {
    if (!text) return;
    char* start = text;
    while (std::isspace(static_cast<unsigned char>(*start)))
        ++start;
    size_t length = std::strlen(start);
    while (length > 0 && std::isspace(static_cast<unsigned char>(start[length - 1])))
        --length;
    // The ranges may overlap, hence memmove; the terminator is not moved but written afterwards.
    std::memmove(text, start, length);
    text[length] = '\0';
}

size_t text_utf8_fit(const char* text, size_t limit) {
    size_t at = 0;
    while (text[at]) {
        const unsigned char lead = static_cast<unsigned char>(text[at]);
        // The top bits of the lead byte give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte counts as one.
        size_t n = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 1;
        // A NUL is no continuation byte, so a sequence cut off by the end of the text stops the
        // loop there.
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) {
                n = 1; // a broken sequence: its lead byte stands alone
                break;
            }
        // A character that would cross the limit is left out whole: "a" and a two-byte character
        // with a limit of 2 give 1.
        if (at + n > limit) break;
        at += n;
    }
    return at;
}

size_t text_utf8_count(const char* text, size_t length) {
    size_t count = 0;
    for (size_t i = 0; i < length; ++i)
        count += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    return count;
}

void text_copy_utf8(char* to, size_t capacity, const char* from) {
    if (!capacity) return;
    // One byte is kept for the terminator; a capacity of 1 gives the empty text.
    const size_t n = text_utf8_fit(from, capacity - 1);
    std::memcpy(to, from, n);
    to[n] = 0;
}
