// The mod runtime's C interface as the host's start-up uses it.
#pragma once

#include "services/romid.h"

extern "C" {
// The known dumps the runtime checks ROM resources against; the rows stay the caller's.
void snes_mod_runtime_set_rom_catalog_c(const RomKnownDump* rows, int count);
int snes_mod_runtime_initialize_c(const char* mods_root, const char* game_id,
                                  const char* rom_sha256);
int snes_mod_runtime_commit_c(const char* rom_path);
void snes_mod_runtime_activate_plugins_c();
const char* snes_mod_runtime_last_error_c();
}
