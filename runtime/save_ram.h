// The cartridge's battery-backed save RAM, kept in "save.srm" in the save folder.
#pragma once

#include "runtime/types.h"

extern const char* g_save_dir; // "saves" unless the host changes it

// Creates the save folder when it is missing.
void rt_make_save_dirs();
void rt_load_sram();
bool rt_save_sram();
// Writes a whole file safely: a flushed ".tmp" beside it, the previous file kept as ".bak",
// then the rename.  The target always holds either the old or the new contents.
bool rt_write_file_atomic(const char* path, const u8* data, u64 size);
