/* Compiled as C: the mod runtime's public header must stay plain C. */
#include "mods/snes_mod_runtime.h"

size_t mods_c_header_provider_words(void) { return sizeof(ModProvider) / sizeof(void*); }
