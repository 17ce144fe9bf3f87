// Where the running program lives and what a path means in full.  The host was designed
// around the Windows calls for these; this is their Linux form.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// The executable's full path.  Returns its length, the capacity when it does not fit (the
// output then holds as much as fits), or 0 when the system cannot tell.
size_t platform_executable_path(char* out, size_t capacity);

// The full form of a path as a Windows full-path resolution gives it: a relative path is
// joined to the working folder and "." and ".." are folded by name, without resolving links
// and without the file having to exist.  False when the working folder is unknown or the
// result does not fit; the output is written only on success.
bool platform_full_path(const char* path, char* out, size_t capacity);

// The file can be opened for reading.
bool file_exists(const char* path);

// The user's folder for temporary files with a closing '/': $TMPDIR when it names a folder
// by an absolute path, else "/tmp/".  False when it does not fit.
bool platform_temp_dir(char* out, size_t capacity);

// The entries of a search list such as PATH, split at each ':', in order; empty ones too.
std::vector<std::string> path_list_entries(const std::string& list);
