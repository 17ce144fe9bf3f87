#include "platform/atomic_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool write_all(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A copy for file systems without hard links.
bool copy_file(const char* from, const char* to) {
    const int in = open(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    bool ok = out >= 0;
    unsigned char buffer[16384];
    while (ok) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        ok = write_all(out, buffer, static_cast<size_t>(n));
    }
    close(in);
    if (out >= 0 && close(out) != 0) ok = false;
    if (!ok && out >= 0) unlink(to);
    return ok;
}

void sync_folder_of(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : path.substr(0, slash);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

// The temporary is made afresh, never opened through whatever stands in its place: a stale
// one of ours (a regular file we own) goes first, and a link too when the caller asks (the
// link itself is removed, never followed); anything else makes the write fail.
int create_temporary(const std::string& temporary, bool replace_links) {
    struct stat st;
    if (lstat(temporary.c_str(), &st) == 0 &&
        ((S_ISREG(st.st_mode) && st.st_uid == geteuid()) || (replace_links && S_ISLNK(st.st_mode))))
        unlink(temporary.c_str());
    return open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

// The previous file becomes the backup; a hard link keeps the file itself in place until
// the rename replaces it.
bool keep_backup(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
    const std::string backup = path + ".bak";
    if (unlink(backup.c_str()) != 0 && errno != ENOENT) return false;
    return link(path.c_str(), backup.c_str()) == 0 || copy_file(path.c_str(), backup.c_str());
}
// A file the user made a symbolic link stays one: the file it names is the one replaced (a
// link naming nothing is replaced itself).
std::string link_target(const char* path) {
    struct stat st;
    if (lstat(path, &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char* resolved = realpath(path, nullptr);
    if (!resolved) return path;
    std::string target = resolved;
    std::free(resolved);
    return target;
}
} // namespace

bool atomic_file_write(const char* path, const void* data, size_t size) {
    if (!path || !*path || (!data && size > 0)) return false;
    const std::string target = link_target(path), temporary = target + ".tmp";
    const int fd = create_temporary(temporary, false);
    if (fd < 0) {
        std::fprintf(stderr, "Unable to write %s\n", temporary.c_str());
        return false;
    }
    // The replacement keeps the permissions the user gave the previous file.
    struct stat previous;
    bool ok = (stat(path, &previous) != 0 || fchmod(fd, previous.st_mode & 07777) == 0) &&
              write_all(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "Unable to write %s\n", temporary.c_str());
        unlink(temporary.c_str());
        return false;
    }
    if (!keep_backup(target)) {
        std::fprintf(stderr, "Unable to rotate %s to %s.bak\n", path, path);
        unlink(temporary.c_str());
        return false;
    }
    // The target itself never left its place, so a failed rename leaves it as it was.
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        std::fprintf(stderr, "Unable to publish %s\n", path);
        unlink(temporary.c_str());
        return false;
    }
    sync_folder_of(target);
    return true;
}

bool atomic_file_replace(const char* from, const char* to) {
    if (!from || !to || rename(from, to) != 0) return false;
    sync_folder_of(to);
    return true;
}

AtomicStage atomic_file_stage(const char* temporary, const void* data, size_t size) {
    if (!temporary || !*temporary || (!data && size > 0)) return ATOMIC_STAGE_OPEN_FAILED;
    const int fd = create_temporary(temporary, true);
    if (fd < 0) return ATOMIC_STAGE_OPEN_FAILED;
    bool ok = write_all(fd, static_cast<const unsigned char*>(data), size) && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    return ok ? ATOMIC_STAGE_OK : ATOMIC_STAGE_WRITE_FAILED;
}
