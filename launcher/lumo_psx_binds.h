// The PlayStation's bindings as its runtime reads them: a keyboard file with two keys per
// input for five players, and a pad-binds store (input.ini) with the PlayStation spec.
// Process-wide tables, loaded on first use; every change writes the whole file.  UI thread
// only.  Players 0..4, inputs 0..23, slot 0 the first key and 1 the second.
#pragma once

#include <cstdint>

struct PadBindSpec;

constexpr int kPsxKeyPlayers = 5;
constexpr int kPsxInputs = 24;

extern const PadBindSpec g_psx_pad_spec;
// input.ini beside the bindings path (default "keybinds.ini").
const char* binds_psx_store();

// Mouse buttons 1..5 as keys of this file.
constexpr int32_t kPsxMouseFirst = 513, kPsxMouseLast = 517;

void binds_psx_load(const char* path);
// Reads the file over the tables; the number of key lines naming an input that only the
// PlayStation layout has.
int binds_psx_parse(const char* path);
int32_t binds_psx_key_from_name(const char* text);
// "Mouse1".."Mouse5", the SDL scancode name, or "None".
const char* binds_psx_key_name(int32_t code);
void binds_psx_defaults();
void binds_psx_save(const char* path);
int32_t binds_psx_get_key(const char* path, int player, int input, int slot);
// A key is held by one slot of an input: setting one clears the other when it is equal.
void binds_psx_set_key(const char* path, int player, int input, int slot, int32_t code);
void binds_psx_reset_player(const char* path, int player);
void binds_psx_write(const char* path);
