// What the user chose, remembered in rom.cfg, disc.cfg and bios.cfg: one path per line, in
// the working folder, the executable's folder and the last build result's folder.  rom.cfg
// is the file the host's own ROM choice and the setup menu read.
#pragma once

#include <cstddef>

struct LumoHostDesc;
struct LumoModel;

// 1 with a remembered game in out, 0 to keep the given path.
int lumo_cached_game_path(const LumoHostDesc* desc, const char* given, char* out, size_t size);
// 1 with the first line of the file when it names a file that opens.
int lumo_cfg_read_path(const char* name, char* out, size_t size);
// Writes "value\n" to folder/name, or deletes the file for an empty value.
void lumo_cfg_write_path(const char* folder, const char* name, const char* value);
// The running executable's folder; 1 when it fits.
int lumo_exe_dir(char* out, size_t size);
void lumo_cfg_files_write(LumoModel* model);
void lumo_rom_cfg_save(const LumoModel* model);
void lumo_commit_selection(LumoModel* model);
