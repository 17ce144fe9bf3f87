/*
 * Turns a single stat call into a FileStamp, folding the modification time into one count of
 * nanoseconds.
 */
#include "platform/file_stamp.h"

#include <sys/stat.h>

FileStamp file_stamp(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0) return FileStamp{};
    return FileStamp{true, uint64_t(st.st_dev), uint64_t(st.st_ino), uint64_t(st.st_size),
                     int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
