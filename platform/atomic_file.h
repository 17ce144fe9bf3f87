// Replacing a file of the user's without ever leaving it half written.
#pragma once

#include <cstddef>

// Writes the bytes to "<path>.tmp", commits them to disk, keeps the previous file as
// "<path>.bak" and renames the new one into place.  False, with the previous file untouched
// and no temporary left behind, when any step fails; each failure says which on stderr
// ("Unable to write", "Unable to rotate ... to ...", "Unable to publish").  The temporary is
// created exclusively: a stale one of ours is removed first, and anything else in its place
// (a symbolic link, another's file) fails the write untouched.  A path that is a symbolic
// link keeps being one: the file it names is replaced, beside which the temporary and the
// backup are made.
bool atomic_file_write(const char* path, const void* data, size_t size);

// Moves a complete file over another in one step and commits the move to disk.
bool atomic_file_replace(const char* from, const char* to);

enum AtomicStage { ATOMIC_STAGE_OK, ATOMIC_STAGE_OPEN_FAILED, ATOMIC_STAGE_WRITE_FAILED };
// Writes the bytes to a fresh temporary file (a stale one is removed first; a link planted
// in its place is never followed) and commits them to disk, for a later
// atomic_file_replace.  The temporary stays whatever happens, so nothing written is lost.
AtomicStage atomic_file_stage(const char* temporary, const void* data, size_t size);
