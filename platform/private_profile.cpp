#include "platform/private_profile.h"

#include "platform/atomic_file.h"
#include "platform/ini_file.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {
bool read_text(const char* path, std::string* text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    *text = bytes.str();
    return true;
}

bool find_value(const char* path, const char* section, const char* key, std::string* value) {
    std::string text;
    IniSpan span;
    if (!path || !read_text(path, &text) ||
        !ini_find_value(text, section, key, ini_header_rule_prefix, &span))
        return false;
    *value = text.substr(span.offset, span.length);
    return true;
}
} // namespace

int private_profile_int(const char* path, const char* section, const char* key, int fallback) {
    std::string value;
    if (!find_value(path, section, key, &value)) return fallback;
    return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

size_t private_profile_string(const char* path, const char* section, const char* key,
                              const char* fallback, char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    std::string value;
    if (!find_value(path, section, key, &value)) value = fallback ? fallback : "";
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    const size_t n = value.size() < capacity - 1 ? value.size() : capacity - 1;
    std::memcpy(out, value.data(), n);
    out[n] = '\0';
    return n;
}

bool private_profile_write(const char* path, const char* section, const char* key,
                           const char* value) {
    if (!path) return false;
    std::string text, changed;
    read_text(path, &text);
    const char* newline = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    return ini_set_value(text, section, key, value, ini_header_rule_prefix, newline, &changed) &&
           atomic_file_write(path, changed.data(), changed.size());
}
