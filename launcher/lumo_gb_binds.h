// The Game Boy's (and Game Boy Color's) keys in flat lines of its runtime_prefs.ini: two
// keys per input, "keyboard.<input>.<slot>=key:<scancode>".  A key is held by one slot only.
// Saving replaces those lines and keeps the rest.  Process-wide tables; UI thread only.
// Inputs 0..7 (up, down, left, right, a, b, start, select), slots 0 and 1.
#pragma once

#include <cstdint>

constexpr int kGbInputs = 8;

// Defaults, the file when a path is given, then every key kept by one slot only.
void binds_gb_init(const char* path);
int32_t binds_gb_get_key(const char* path, int input, int slot);
// Refuses keys above 511; the key leaves every other slot.
void binds_gb_set_key(const char* path, int input, int slot, int32_t key);
void binds_gb_reset(const char* path);
void binds_gb_load(const char* path);
void binds_gb_save(const char* path);
// A key several slots hold stays with the first slot (slots 0 before slots 1) that does not
// hold it by default, else with the first that does.
void binds_gb_dedupe();
