// Replacing a file of the user's without ever leaving it half written.
#pragma once

#include <cstddef>

// Writes the bytes to a temporary file beside the path, flushes them to disk, keeps the
// previous file as "<path>.bak" and renames the new one into place.  False, with the
// previous file untouched and no temporary left behind, when any step fails.
bool atomic_file_write(const char* path, const void* data, size_t size);
