#include "launcher/lumo_ini.h"

#include "launcher/lumo_bind_file.h"
#include "launcher/lumo_bind_paths.h"
#include "platform/atomic_file.h"
#include "platform/file_stamp.h"
#include "platform/ini_file.h"
#include "services/text.h"
#include "services/text_heap.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {
bool holds_line_break(const char* text) { return std::strpbrk(text, "\r\n") != nullptr; }

bool equal_nocase(std::string_view a, const char* b) {
    return text_equal_nocase(std::string(a).c_str(), b);
}

// A header names its section up to the first ']' (or the line end) and must name the
// section whole.
IniHeader launcher_header_rule(std::string_view line, const char* section) {
    const size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || line[at] != '[') return kIniNotHeader;
    std::string_view name = line.substr(at + 1);
    name = name.substr(0, name.find(']'));
    return equal_nocase(name, section) ? kIniWantedSection : kIniOtherSection;
}

// The live lines of the key in every section of the name (a name may open more than one), in
// the order of the file.
std::vector<IniSpan> live_key_lines(std::string_view text, const char* section, const char* key) {
    std::vector<IniSpan> lines;
    IniSection found;
    for (size_t from = 0;
         ini_find_section(text.substr(from), section, launcher_header_rule, &found);) {
        size_t at = from + found.body.offset;
        const size_t end = at + found.body.length;
        for (IniSpan old; ini_find_key_line(text, IniSpan{at, end - at}, key, kIniKeyActive, &old);
             at = old.offset + old.length)
            lines.push_back(old);
        from = end;
    }
    return lines;
}

// The whole file, empty when it is missing; false when it is there but cannot be read, so
// that a write now would lose every line of it.
bool file_bytes(const char* path, std::string* text) {
    size_t size = 0;
    char* bytes = text_read_file(path, &size);
    *text = bytes ? std::string(bytes, size) : std::string();
    std::free(bytes);
    struct stat st;
    return bytes || stat(path, &st) != 0;
}

// The file as it was last read, read again only when its identity, size or time changed:
// the pad synchronisation asks config.ini for every player on every frame.
const std::string& cached_bytes(const char* path) {
    static struct {
        std::string path;
        FileStamp stamp;
        std::string text;
    } cache;
    const FileStamp stamp = file_stamp(path);
    if (!stamp.exists) {
        cache.path.clear();
        cache.text.clear();
        return cache.text;
    }
    if (cache.path != path || cache.stamp != stamp) {
        file_bytes(path, &cache.text);
        cache.path = path;
        cache.stamp = stamp;
    }
    return cache.text;
}

// The lines, each ended by one LF: a CR before an LF goes, and so does the empty line behind
// a final LF.
std::string lines_of(std::string_view text) {
    std::vector<std::string> split;
    bind_split_lines(text, SIZE_MAX, &split);
    std::string lines;
    for (const std::string& line : split)
        lines.append(line).push_back('\n');
    return lines;
}

// A file that is there but marked read-only, or that this process may not write.
bool write_protected(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0) return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(path, W_OK) != 0;
}
} // namespace

void lumo_ini_set(const char* path, const char* section, const char* key, const char* value) {
    if (!path || !*path || !section || !key || !*key) return;
    if (!value) value = "";
    if (holds_line_break(section) || holds_line_break(key) || holds_line_break(value)) return;
    std::string before;
    if (write_protected(path) || !file_bytes(path, &before)) return;

    std::string text = lines_of(before);
    char line[768];
    std::snprintf(line, sizeof line, "%s = %s", key, value);
    IniSection found;
    if (!ini_find_section(text, section, launcher_header_rule, &found)) {
        if (!text.empty() && text != "\n" && !text.ends_with("\n\n")) text += '\n';
        char header[96];
        std::snprintf(header, sizeof header, "[%s]", section);
        text += std::string(header) + "\n" + line + "\n";
    } else if (const std::vector<IniSpan> live = live_key_lines(text, section, key); !live.empty()) {
        // Every live line of the key takes the value: the game reads such a file to its end
        // and keeps the last one, so editing only the first would lose the change.
        for (auto old = live.rbegin(); old != live.rend(); ++old)
            text.replace(old->offset, old->length, line);
    } else if (IniSpan old; ini_find_key_line(text, found.body, key, kIniKeyCommented, &old)) {
        text.replace(old.offset, old.length, line);
    } else {
        text.insert(found.filled_end, std::string(line) + "\n");
    }

    if (text != before) atomic_file_write(path, text.data(), text.size());
}

char* binds_trim(char* text) {
    while (*text == ' ' || *text == '\t')
        ++text;
    size_t length = std::strlen(text);
    while (length > 0 && std::strchr(" \t\r\n", text[length - 1]))
        text[--length] = '\0';
    return text;
}

bool lumo_ini_get(const char* path, const char* section, const char* key, std::string* value) {
    if (!path || !section || !key || !*key) return false;
    const std::string& text = cached_bytes(path);
    IniSpan span;
    const bool found = ini_find_value(text, section, key, launcher_header_rule, &span);
    if (found && value) value->assign(text, span.offset, span.length);
    return found;
}

int lumo_ini_get_controller(const char* guid, const char* key, char* out, size_t size) {
    if (out && size > 0) out[0] = '\0';
    if (!guid || !key || !out || size == 0) return 0;
    char section[96];
    std::snprintf(section, sizeof section, "Controller.%s", guid);
    std::string value;
    if (!lumo_ini_get(lumo_binds_config_path(), section, key, &value)) return 0;
    text_copy_utf8(out, size, value.c_str());
    return out[0] != '\0';
}
