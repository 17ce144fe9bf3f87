// Until the package catalogue lands the runtime holds no packages: initialising and
// committing succeed with nothing to apply.
#include "mods/snes_mod_runtime.h"

#include "mods/hooks.h"

namespace {
const RomKnownDump* g_catalog = nullptr;
int g_catalog_count = 0;
} // namespace

extern "C" {
void snes_mod_runtime_set_rom_catalog_c(const RomKnownDump* rows, int count) {
    g_catalog = rows;
    g_catalog_count = count;
}

int snes_mod_runtime_initialize_c(const char*, const char*, const char*) { return 1; }
int snes_mod_runtime_commit_c(const char*) { return 1; }
void snes_mod_runtime_activate_plugins_c() {}
const char* snes_mod_runtime_last_error_c() { return mods_last_error().c_str(); }
}
