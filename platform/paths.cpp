#include "platform/paths.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

size_t platform_executable_path(char* out, size_t capacity) {
    if (!out || capacity == 0) return 0;
    char buffer[PATH_MAX + 1];
    const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
    if (n <= 0) {
        out[0] = '\0';
        return 0;
    }
    const size_t length = static_cast<size_t>(n);
    if (length >= capacity) {
        std::memcpy(out, buffer, capacity - 1);
        out[capacity - 1] = '\0';
        return capacity;
    }
    std::memcpy(out, buffer, length);
    out[length] = '\0';
    return length;
}

bool platform_full_path(const char* path, char* out, size_t capacity) {
    if (!path || !*path || !out || capacity == 0) return false;
    std::string joined;
    if (path[0] != '/') {
        char cwd[PATH_MAX];
        if (!getcwd(cwd, sizeof cwd)) return false;
        joined = cwd;
        joined += '/';
    }
    joined += path;

    // Fold the components by name; ".." above the root stays at the root.
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= joined.size()) {
        size_t end = joined.find('/', start);
        if (end == std::string::npos) end = joined.size();
        const std::string part = joined.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string full;
    for (const std::string& part : parts)
        full += "/" + part;
    if (full.empty() || joined.back() == '/') full += '/';

    if (full.size() >= capacity) return false;
    std::memcpy(out, full.c_str(), full.size() + 1);
    return true;
}

bool file_exists(const char* path) {
    if (!path || !*path) return false;
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

bool platform_temp_dir(char* out, size_t capacity) {
    const char* tmpdir = std::getenv("TMPDIR");
    struct stat st;
    std::string dir = tmpdir && tmpdir[0] == '/' && stat(tmpdir, &st) == 0 && S_ISDIR(st.st_mode)
                          ? tmpdir
                          : "/tmp";
    if (dir.back() != '/') dir += '/';
    if (!out || dir.size() >= capacity) return false;
    std::memcpy(out, dir.c_str(), dir.size() + 1);
    return true;
}

std::vector<std::string> path_list_entries(const std::string& list) {
    std::vector<std::string> entries;
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return entries;
}
