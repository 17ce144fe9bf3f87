/*
 * Turns a file's bytes into a vector of lines and back, and does the small text work needed on
 * those lines: trimming, key lookup, splitting at '=' and number parsing. Reading goes from
 * text_read_file through bind_split_lines; writing joins the lines and ends in the atomic writer,
 * so a CRLF file that is read and rewritten comes back with plain LF ends. No state is kept
 * between calls, and the positions returned are indexes into the caller's vector, which go stale
 * once lines are inserted or removed before them.
 */
#include "launcher/lumo_bind_file.h"

#include "platform/atomic_file.h"
#include "platform/sdl3_compat.h"
#include "services/text_heap.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

void bind_split_lines(std::string_view text, size_t limit, std::vector<std::string>* lines) {
    lines->clear();
    for (size_t start = 0; start < text.size();) {
        size_t lf = text.find('\n', start);
        const bool ended = lf != std::string_view::npos;
        // An unended last piece runs to the end of the text, and start then becomes size + 1,
        // which stops the loop. "a\r\n\r\nb" gives "a", "" and "b"; a CR at the very end with no
        // LF behind it stays in its line.
        if (!ended) lf = text.size();
        size_t end = lf;
        if (ended && end > start && text[end - 1] == '\r') --end;
        lines->emplace_back(text.substr(start, std::min(end - start, limit)));
        start = lf + 1;
    }
}

bool bind_file_lines(const char* path, size_t limit, std::vector<std::string>* lines) {
    lines->clear();
    size_t size = 0;
    char* bytes = path && *path ? text_read_file(path, &size) : nullptr;
    if (!bytes) return false;
    bind_split_lines(std::string_view(bytes, size), limit, lines);
    std::free(bytes);
    return true;
}

bool bind_file_write(const char* path, const std::string& text) {
    if (!path || !*path) return false;
    return atomic_file_write(path, text.data(), text.size());
}

bool bind_file_write_lines(const char* path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text.append(line).push_back('\n');
    return bind_file_write(path, text);
}

std::string bind_trim(std::string_view text) {
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end + 1 - start));
}

std::string bind_trim_space(std::string_view text) {
    const char* space = " \t\r\n\v\f";
    const size_t start = text.find_first_not_of(space);
    if (start == std::string_view::npos) return {};
    return std::string(text.substr(start, text.find_last_not_of(space) + 1 - start));
}

std::string bind_lower(std::string_view text) {
    std::string out(text);
    // Only ASCII letters change, whatever the locale, so the bytes of UTF-8 sequences pass through
    // as they are.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

size_t bind_find_key_line(const std::vector<std::string>& lines, size_t begin, size_t end,
                          std::string_view key) {
    for (size_t i = begin; i < end; ++i) {
        std::string_view line = lines[i];
        const size_t at = line.find_first_not_of(" \t");
        if (at == std::string_view::npos || line.substr(at, key.size()) != key) continue;
        // What follows the key must be blanks and then '=', so a search for "Up" passes over
        // "UpLeft=1" and stops at "Up = 1".
        line.remove_prefix(at + key.size());
        const size_t next = line.find_first_not_of(" \t");
        if (next != std::string_view::npos && line[next] == '=') return i;
    }
    return end;
}

size_t bind_filled_end(const std::vector<std::string>& lines, size_t begin, size_t end) {
    size_t filled = begin;
    for (size_t i = begin; i < end; ++i)
        if (lines[i].find_first_not_of(" \t") != std::string::npos) filled = i + 1;
    return filled;
}

bool bind_split(std::string_view line, std::string* name, std::string* value) {
    // Neither side is trimmed: "A = b=c" gives "A " and " b=c". Without '=' both outputs keep what
    // they held.
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    *name = std::string(line.substr(0, eq));
    *value = std::string(line.substr(eq + 1));
    return true;
}

int bind_decimal(std::string_view text) {
    // strtoll needs a terminated string, which a view does not promise. It stops at the first
    // character that is no digit, so "12px" gives 12.
    const std::string copy(text);
    const long long value = std::strtoll(copy.c_str(), nullptr, 10);
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

const char* bind_key_name(int code) {
    const char* name = code > 0 ? sdl3_scancode_name(static_cast<uint32_t>(code)) : "";
    return *name ? name : "None";
}
