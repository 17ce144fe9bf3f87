// What changes when a file or folder does, read without opening it: for caches that must
// notice a change made behind their back.
#pragma once

#include <cstdint>

struct FileStamp {
    bool exists = false;
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modified_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of a path, links followed; all zero (exists false) when it cannot be read.
FileStamp file_stamp(const char* path);
