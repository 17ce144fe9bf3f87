/*
 * Pushes written bytes past the stream buffer and the kernel's cache to the disk, and does the
 * same for a folder's entries.
 */
#include "platform/file_sync.h"

#include <fcntl.h>
#include <string>
#include <unistd.h>

bool platform_commit_file(std::FILE* file) {
    // The stream's own buffer goes first: fsync sees only what has already reached the descriptor.
    if (std::fflush(file) != 0) return false;
    return fsync(fileno(file)) == 0;
}

void platform_sync_folder_of(const char* path) {
    std::string folder(path);
    const size_t slash = folder.find_last_of('/');
    // "a.ini" gives ".", "/a.ini" gives "/", and "/x/a.ini" gives "/x".
    folder = slash == std::string::npos ? "." : slash == 0 ? "/" : folder.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
