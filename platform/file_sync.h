// Getting written bytes onto the disk before a file is put in place.
#pragma once

#include <cstdio>

// Flushes the stream and commits the file's data to the disk.
bool platform_commit_file(std::FILE* file);
// Commits a folder's entries (after a rename into it).  Best effort.
void platform_sync_folder_of(const char* path);
