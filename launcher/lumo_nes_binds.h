// The NES's keybinds.ini as its runtime reads it: keys of four players, the light-gun
// options, twelve camera keys and fixed gamepad sections.  Changes set single lines and
// keep the rest of the file.  Process-wide tables, loaded on first use; UI thread only.
// Players 0..3, inputs 0..7 (up, down, left, right, a, b, start, select), camera keys 0..11.
#pragma once

#include <cstdint>

constexpr int kNesPlayers = 4;
constexpr int kNesInputs = 8;
constexpr int kNesCameraKeys = 12;

// Defaults, then the file; camera keys the file lacks are added to it.  A missing file is
// written whole.
void binds_nes_load(const char* path);
void binds_nes_parse(const char* path);
void binds_nes_save(const char* path);
int32_t binds_nes_get_key(const char* path, int player, int input);
void binds_nes_set_key(const char* path, int player, int input, int32_t key);
void binds_nes_reset_player(const char* path, int player);
int32_t binds_nes_get_camera_key(const char* path, int index);
void binds_nes_set_camera_key(const char* path, int index, int32_t key);
void binds_nes_reset_camera(const char* path);
void binds_nes_get_zapper(const char* path, bool* mouse, bool* crosshair);
// Without loading: both options into memory and into [zapper].
void binds_nes_set_zapper_option(const char* path, bool mouse, bool crosshair);
