// ROM patches applied at PLAY (BPS, IPS, IPS32) into a cache named by the hashes of source
// and patch, and the host's MSU-1 variant written once beside the game.  The readers never
// read or write outside their buffers and refuse a result above kLumoPatchMaxResult before
// allocating it.
#pragma once

#include <cstddef>
#include <cstdint>

struct LumoModel;

// The largest cartridge image of the consoles the launcher serves.
constexpr uint64_t kLumoPatchMaxResult = 512ull * 1024 * 1024;

// Each answers true with a new buffer (free with std::free) in *result; false leaves
// nothing allocated.  lumo_patch_apply picks the reader by the patch's first bytes.
bool lumo_patch_apply(const uint8_t* source, size_t source_length, const uint8_t* patch,
                      size_t patch_length, uint8_t** result, size_t* result_length);
bool lumo_patch_apply_bps(const uint8_t* source, size_t source_length, const uint8_t* patch,
                          size_t patch_length, uint8_t** result, size_t* result_length);
bool lumo_patch_apply_ips(const uint8_t* source, size_t source_length, const uint8_t* patch,
                          size_t patch_length, uint8_t** result, size_t* result_length);

void lumo_patch_set_file(LumoModel* model, const char* path);
void lumo_patch_toggle(LumoModel* model);
void lumo_patch_clear(LumoModel* model);
// At PLAY: true when the game may start (unpatched, or with a checked cached result).
bool lumo_patch_prepare(LumoModel* model);

void lumo_msu1_patch_rom(LumoModel* model);
void lumo_msu1_patch_skip(LumoModel* model);
